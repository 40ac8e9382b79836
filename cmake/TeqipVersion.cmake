# The one version of the project, project(VERSION) in the top CMakeLists.txt,
# stamped on every shared library we build: on ELF as the file version and a
# SONAME with the major version (libteqip_pelfunc.so.1), on Windows as a
# version resource.  Libraries that stand in for one another (the stand-in
# sibling libraries and the test fake of them) must get the very same SONAME,
# or a program would load both.

set(TEQIP_VERSION_RC_TEMPLATE "${CMAKE_CURRENT_LIST_DIR}/TeqipVersion.rc.in")
if(WIN32)
  enable_language(RC)
  # The resource's LegalCopyright is the licence's copyright line and its
  # CompanyName the holder named there, so that the two never disagree; an
  # edit of the licence configures again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE")
  file(STRINGS "${PROJECT_SOURCE_DIR}/LICENSE" TEQIP_RC_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
  string(REGEX REPLACE "^Copyright (\\([cC]\\) )?[0-9, -]+ " "" TEQIP_RC_COMPANY "${TEQIP_RC_COPYRIGHT}")
  if(NOT TEQIP_RC_COPYRIGHT OR TEQIP_RC_COMPANY STREQUAL TEQIP_RC_COPYRIGHT)
    message(FATAL_ERROR "LICENSE has no line \"Copyright (c) <years> <holder>\" for the version resource")
  endif()
endif()

# teqip_set_library_version(<target> <description>)
function(teqip_set_library_version target description)
  set_target_properties(${target} PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
  if(WIN32)
    # A resource is data: it adds no code and leaves the entry point alone.
    # The file name is taken from the target at generation time, so that a
    # PREFIX or OUTPUT_NAME set after this call is still right.
    set(TEQIP_RC_DESCRIPTION "${description}")
    set(TEQIP_RC_FILE_NAME "$<TARGET_FILE_NAME:${target}>")
    set(TEQIP_RC_INTERNAL_NAME "$<TARGET_FILE_BASE_NAME:${target}>")
    set(rc_template "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc.in")
    set(rc_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc")
    configure_file("${TEQIP_VERSION_RC_TEMPLATE}" "${rc_template}" @ONLY)
    file(GENERATE OUTPUT "${rc_file}" INPUT "${rc_template}")
    target_sources(${target} PRIVATE "${rc_file}")
    set_property(SOURCE "${rc_file}" APPEND PROPERTY COMPILE_DEFINITIONS
                 $<$<CONFIG:Debug>:TEQIP_RC_DEBUG>)
  endif()
endfunction()
