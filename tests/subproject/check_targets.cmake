# Fails unless a build tree of tests/subproject holds exactly the module's
# program and the library's three shared libraries: no test, benchmark,
# fuzzer, example or docs target of the library's, built by default or not.
# Reads the targets from CMake's file API (query codemodel-v2, made before the
# configure).
#   cmake -DBUILD_DIR=<tree> [-DPELFUNC_TYPE=STATIC_LIBRARY] -P check_targets.cmake
cmake_minimum_required(VERSION 3.20)

set(reply "${BUILD_DIR}/.cmake/api/v1/reply")
file(GLOB index_files "${reply}/index-*.json")
list(SORT index_files)
list(POP_BACK index_files index_file)
if(NOT index_file)
  message(FATAL_ERROR "no file API reply in ${BUILD_DIR} (query codemodel-v2 before configuring)")
endif()
file(READ "${index_file}" index)
string(JSON codemodel_file GET "${index}" reply codemodel-v2 jsonFile)
file(READ "${reply}/${codemodel_file}" codemodel)

set(targets "")
string(JSON count LENGTH "${codemodel}" configurations 0 targets)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON target_file GET "${codemodel}" configurations 0 targets ${i} jsonFile)
  file(READ "${reply}/${target_file}" target)
  string(JSON name GET "${target}" name)
  string(JSON type GET "${target}" type)
  list(APPEND targets "${name}:${type}")
endforeach()
list(SORT targets)

if(NOT PELFUNC_TYPE)
  set(PELFUNC_TYPE SHARED_LIBRARY)
endif()
set(expected consumer:EXECUTABLE teqimg:SHARED_LIBRARY teqip_pelfunc:${PELFUNC_TYPE}
    teqstd:SHARED_LIBRARY)
if(NOT targets STREQUAL expected)
  list(JOIN targets " " targets)
  list(JOIN expected " " expected)
  message(FATAL_ERROR "targets: ${targets}\nexpected only: ${expected}")
endif()
