# Settings shared by every target of the project.

option(TEQIP_WERROR "Treat compiler warnings as errors" OFF)

# Warnings for one of our targets (sources we write; not GoogleTest's).
function(teqip_warnings target)
  if(MSVC)
    # cl's command line (clang-cl's too, where -Wall would mean -Weverything).
    target_compile_options(${target} PRIVATE /W4 $<$<CXX_COMPILER_ID:Clang>:-Wpedantic>
                           $<$<BOOL:${TEQIP_WERROR}>:/WX>)
  elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
                           $<$<BOOL:${TEQIP_WERROR}>:-Werror>)
  endif()
endfunction()

# A C-ABI library with no C++ runtime needs: no exceptions, no RTTI, hidden
# symbols unless marked for export.
function(teqip_c_abi_library target)
  teqip_warnings(${target})
  target_compile_features(${target} PRIVATE cxx_std_17)
  set_target_properties(${target} PROPERTIES
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(MSVC)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:/EHs-c- /GR->)
  elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
  endif()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/TeqipExports.cmake)

# The include directories of the export registry that the tests, benchmarks
# and fuzzer share (tests/support/all_exports.h) into out_var.  One of them
# holds teqip_def_exports.h, written here from geometry/teqip_pelfunc.def:
# TEQIP_DEF_EXPORTS(X), X(symbol, ordinal) for each export, against which the
# registry checks its rows when it is compiled.
function(teqip_export_registry_dirs out_var)
  set(dir "${PROJECT_BINARY_DIR}/generated")
  teqip_read_def_exports("${PROJECT_SOURCE_DIR}/geometry/teqip_pelfunc.def" names ordinals)
  set(rows "")
  foreach(name ordinal IN ZIP_LISTS names ordinals)
    string(APPEND rows " \\\n    X(${name}, ${ordinal})")
  endforeach()
  set(content "// Written by CMake from geometry/teqip_pelfunc.def: its exports and ordinals.\n#define TEQIP_DEF_EXPORTS(X)${rows}\n")
  set(header "${dir}/teqip_def_exports.h")
  set(old "")
  if(EXISTS "${header}")
    file(READ "${header}" old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE "${header}" "${content}")
  endif()
  set(${out_var} "${PROJECT_SOURCE_DIR}/tests/support" "${dir}" PARENT_SCOPE)
endfunction()
