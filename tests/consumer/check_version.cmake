# Which requested versions the installed package accepts: the same major
# version, no newer minor or patch, nothing of another major.
#   cmake -DVERSION_FILE=<prefix>/lib/cmake/teqip_pelfunc/teqip_pelfuncConfigVersion.cmake
#         -P check_version.cmake
# Prints "ok - ..." or "not ok - ..." per case; fails on any "not ok".
cmake_minimum_required(VERSION 3.20)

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

set(failures 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 request)
  list(GET fields 1 expected)
  string(REPLACE "." ";" parts "${request}.0.0")
  list(GET parts 0 PACKAGE_FIND_VERSION_MAJOR)
  list(GET parts 1 PACKAGE_FIND_VERSION_MINOR)
  list(GET parts 2 PACKAGE_FIND_VERSION_PATCH)
  set(PACKAGE_FIND_VERSION "${request}")
  set(PACKAGE_VERSION_COMPATIBLE "")
  set(PACKAGE_VERSION_UNSUITABLE FALSE)
  include("${VERSION_FILE}")
  if(PACKAGE_VERSION_COMPATIBLE AND NOT PACKAGE_VERSION_UNSUITABLE)
    set(accepted TRUE)
  else()
    set(accepted FALSE)
  endif()
  if(accepted STREQUAL expected)
    message("ok - package ${installed} accepts request ${request}: ${accepted}")
  else()
    message("not ok - package ${installed} accepts request ${request}: ${accepted}, expected ${expected}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} version cases failed")
endif()
