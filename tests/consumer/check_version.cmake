# Which requested versions the installed package accepts: the same major
# version, an older minor too, no newer minor or patch, nothing of another
# major; which target architectures: only its own; and which toolchains:
# those whose targets file lies beside it (tried on a copy of the version
# files in SCRATCH, an empty folder of the caller's, with and without each
# targets file).
#   cmake -DVERSION_FILE=<prefix>/lib/cmake/teqip_pelfunc/teqip_pelfuncConfigVersion.cmake
#         -DSCRATCH=<folder> -P check_version.cmake
# Prints "ok - ..." or "not ok - ..." per case; fails on any "not ok".
cmake_minimum_required(VERSION 3.20)

# The version and architecture cases ask as a project of a toolchain whose
# build the package holds.
get_filename_component(version_dir "${VERSION_FILE}" DIRECTORY)
if(EXISTS "${version_dir}/teqip_pelfuncTargets.cmake")
  set(MSVC OFF)
else()
  set(MSVC ON)
endif()
include("${VERSION_FILE}")  # sets PACKAGE_VERSION for an unset request
set(installed "${PACKAGE_VERSION}")
string(REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)" _ "${installed}")
set(major ${CMAKE_MATCH_1})
set(minor ${CMAKE_MATCH_2})
set(patch ${CMAKE_MATCH_3})
math(EXPR next_major "${major} + 1")
math(EXPR next_minor "${minor} + 1")
math(EXPR next_patch "${patch} + 1")

# request | accepted?
set(cases
  "${major}|TRUE"
  "${major}.${minor}|TRUE"
  "${installed}|TRUE"
  "${major}.${minor}.${next_patch}|FALSE"
  "${major}.${next_minor}|FALSE"
  "${next_major}.0|FALSE")
if(major GREATER 0)
  math(EXPR previous_major "${major} - 1")
  list(APPEND cases "${previous_major}.0|FALSE")
endif()
if(minor GREATER 0)
  # A project written for the first release of this major version.
  list(APPEND cases "${major}.0|TRUE")
endif()

set(failures 0)
# Runs the version file as find_package would, with the request and project
# settings of the caller's scope, and reports whether it accepted.
function(check_acceptance what expected)
  set(PACKAGE_VERSION_COMPATIBLE "")
  set(PACKAGE_VERSION_UNSUITABLE FALSE)
  include("${VERSION_FILE}")
  if(PACKAGE_VERSION_COMPATIBLE AND NOT PACKAGE_VERSION_UNSUITABLE)
    set(accepted TRUE)
  else()
    set(accepted FALSE)
  endif()
  if(accepted STREQUAL expected)
    message("ok - ${what}: ${accepted}")
  else()
    message("not ok - ${what}: ${accepted}, expected ${expected}")
    math(EXPR failures "${failures} + 1")
    set(failures ${failures} PARENT_SCOPE)
  endif()
endfunction()
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 request)
  list(GET fields 1 expected)
  string(REPLACE "." ";" parts "${request}.0.0")
  list(GET parts 0 PACKAGE_FIND_VERSION_MAJOR)
  list(GET parts 1 PACKAGE_FIND_VERSION_MINOR)
  list(GET parts 2 PACKAGE_FIND_VERSION_PATCH)
  set(PACKAGE_FIND_VERSION "${request}")
  check_acceptance("package ${installed} accepts request ${request}" ${expected})
endforeach()
# The target architecture of the requesting project: the package's own is
# accepted however a toolchain spells it, any other refused.  The compiler's
# architecture counts before CMAKE_SYSTEM_PROCESSOR, which a toolchain file
# may have copied from another.
file(STRINGS "${VERSION_FILE}" built_for REGEX "^set\\(_teqip_built_for ")
string(REGEX REPLACE ".*\"(.*)\".*" "\\1" built_for "${built_for}")
string(TOLOWER "${built_for}" built_for)
if(built_for MATCHES "^(x86_64|amd64|x64)$")
  set(arch_cases
    "CMAKE_C_COMPILER_ARCHITECTURE_ID=x64|TRUE"
    "CMAKE_CXX_COMPILER_ARCHITECTURE_ID=x64|TRUE"
    "CMAKE_SYSTEM_PROCESSOR=AMD64|TRUE"
    "CMAKE_SYSTEM_PROCESSOR=x86_64|TRUE"
    "CMAKE_C_COMPILER_ARCHITECTURE_ID=ARM64|FALSE"
    "CMAKE_CXX_COMPILER_ARCHITECTURE_ID=ARM64,CMAKE_SYSTEM_PROCESSOR=AMD64|FALSE"
    "CMAKE_SYSTEM_PROCESSOR=aarch64|FALSE"
    "CMAKE_C_COMPILER_ARCHITECTURE_ID=X86|FALSE")
elseif(built_for MATCHES "^(aarch64|arm64)$")
  set(arch_cases
    "CMAKE_C_COMPILER_ARCHITECTURE_ID=ARM64|TRUE"
    "CMAKE_SYSTEM_PROCESSOR=ARM64|TRUE"
    "CMAKE_SYSTEM_PROCESSOR=aarch64|TRUE"
    "CMAKE_C_COMPILER_ARCHITECTURE_ID=x64|FALSE"
    "CMAKE_C_COMPILER_ARCHITECTURE_ID=x64,CMAKE_SYSTEM_PROCESSOR=ARM64|FALSE"
    "CMAKE_SYSTEM_PROCESSOR=AMD64|FALSE")
else()
  message("the package is built for '${built_for}': no architecture cases for it here")
  set(arch_cases "")
endif()
set(PACKAGE_FIND_VERSION "${major}")
set(PACKAGE_FIND_VERSION_MAJOR "${major}")
set(PACKAGE_FIND_VERSION_MINOR 0)
set(PACKAGE_FIND_VERSION_PATCH 0)
foreach(case IN LISTS arch_cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 settings)
  list(GET fields 1 expected)
  string(REPLACE "," ";" settings "${settings}")
  foreach(variable IN ITEMS CMAKE_C_COMPILER_ARCHITECTURE_ID CMAKE_CXX_COMPILER_ARCHITECTURE_ID
                            CMAKE_SYSTEM_PROCESSOR)
    unset(${variable})
  endforeach()
  foreach(setting IN LISTS settings)
    string(REPLACE "=" ";" setting "${setting}")
    list(GET setting 0 variable)
    list(GET setting 1 value)
    set(${variable} "${value}")
  endforeach()
  check_acceptance("package for ${built_for} accepts a project with ${settings}" ${expected})
endforeach()

# The toolchain: the version files copied alone into SCRATCH, then with the
# targets files named by each case (empty stand-ins of them: only their
# presence counts), for an MSVC-style project and another.
# targets files present | MSVC | accepted?
set(toolchain_cases
  "none|ON|FALSE"
  "none|OFF|FALSE"
  "teqip_pelfuncTargets.cmake|OFF|TRUE"
  "teqip_pelfuncTargets.cmake|ON|FALSE"
  "teqip_pelfuncMsvcTargets.cmake|ON|TRUE"
  "teqip_pelfuncMsvcTargets.cmake|OFF|FALSE"
  "teqip_pelfuncTargets.cmake,teqip_pelfuncMsvcTargets.cmake|ON|TRUE"
  "teqip_pelfuncTargets.cmake,teqip_pelfuncMsvcTargets.cmake|OFF|TRUE")
if(NOT SCRATCH)
  message(FATAL_ERROR "SCRATCH is not set: a folder for the toolchain cases")
endif()
unset(CMAKE_C_COMPILER_ARCHITECTURE_ID)
unset(CMAKE_CXX_COMPILER_ARCHITECTURE_ID)
set(CMAKE_SYSTEM_PROCESSOR "${built_for}")
set(real_version_file "${VERSION_FILE}")
foreach(case IN LISTS toolchain_cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 present)
  list(GET fields 1 MSVC)
  list(GET fields 2 expected)
  file(REMOVE_RECURSE "${SCRATCH}")
  file(MAKE_DIRECTORY "${SCRATCH}")
  file(COPY "${real_version_file}" "${version_dir}/teqip_pelfuncConfigVersionBasic.cmake"
       DESTINATION "${SCRATCH}")
  if(NOT present STREQUAL "none")
    string(REPLACE "," ";" present "${present}")
    foreach(targets IN LISTS present)
      file(WRITE "${SCRATCH}/${targets}" "")
    endforeach()
  endif()
  get_filename_component(name "${real_version_file}" NAME)
  set(VERSION_FILE "${SCRATCH}/${name}")
  check_acceptance("package with targets files ${present} accepts a project with MSVC=${MSVC}" ${expected})
endforeach()
set(VERSION_FILE "${real_version_file}")
file(REMOVE_RECURSE "${SCRATCH}")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} version cases failed")
endif()
