# cmake --install: the library (with its import library on Windows), its two
# public headers, a CMake package and a pkg-config file.
#
#   find_package(teqip_pelfunc 1.0 CONFIG REQUIRED)
#   target_link_libraries(app PRIVATE teqip::pelfunc)
#
# The stand-ins of the sibling libraries bear the names of the toolkit's own
# (teqimg, teqstd) and would overwrite or shadow them in a toolkit's prefix:
# they, their headers, targets (teqip::teqimg, teqip::teqstd) and pkg-config
# files are installed only with TEQIP_INSTALL_STANDINS=ON, for a prefix of
# their own (the consumer tests use one).
#
# The package is compatible within one major version, as the SONAME is.
#
# On Windows the MinGW and the MSVC-style build install into one prefix side
# by side: each brings its import library (teqip_pelfunc.dll.a, or
# teqip_pelfunc.lib) and its own targets file, and the package hands a
# consumer the one of its own toolchain.  Both DLLs are the same library,
# bound to by name: whichever lies in bin/ serves programs of either.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TEQIP_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/teqip_pelfunc" CACHE STRING
    "Where the CMake package goes, relative to the prefix")

# A toolchain without a C runtime builds no stand-ins: the library alone.
if(TEQIP_INSTALL_STANDINS AND NOT TEQIP_NO_C_RUNTIME)
  set(TEQIP_INSTALL_TARGETS teqip_pelfunc teqimg teqstd)
  set(TEQIP_INSTALL_STANDIN_NAMES teqimg teqstd)
else()
  set(TEQIP_INSTALL_TARGETS teqip_pelfunc)
  set(TEQIP_INSTALL_STANDIN_NAMES "")
endif()
if(MSVC)
  set(TEQIP_TARGETS_FILE teqip_pelfuncMsvcTargets.cmake)
else()
  set(TEQIP_TARGETS_FILE teqip_pelfuncTargets.cmake)
endif()

# teqip::pelfunc; the stand-ins keep their names, teqip::teqimg, teqip::teqstd.
set_target_properties(teqip_pelfunc PROPERTIES EXPORT_NAME pelfunc)
foreach(target IN LISTS TEQIP_INSTALL_TARGETS)
  target_include_directories(${target} INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endforeach()
if(NOT WIN32)
  # The library imports from its siblings by name; installed side by side it
  # finds them without a search path of the caller's.
  set_target_properties(teqip_pelfunc PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()

install(TARGETS ${TEQIP_INSTALL_TARGETS}
  EXPORT teqip_pelfuncTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
          NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)

# rect_math.h is internal to the stand-ins and the tests: not installed.
install(FILES
  "${PROJECT_SOURCE_DIR}/geometry/teqip_pelfunc.h"
  "${PROJECT_SOURCE_DIR}/records/teqip_records.h"
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
foreach(standin IN LISTS TEQIP_INSTALL_STANDIN_NAMES)
  install(FILES "${PROJECT_SOURCE_DIR}/services/${standin}.h"
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
endforeach()

install(EXPORT teqip_pelfuncTargets
  FILE ${TEQIP_TARGETS_FILE}
  NAMESPACE teqip::
  DESTINATION ${TEQIP_INSTALL_CMAKEDIR}
  COMPONENT development)

configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/teqip_pelfuncConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/teqip_pelfuncConfig.cmake"
  INSTALL_DESTINATION ${TEQIP_INSTALL_CMAKEDIR})
write_basic_package_version_file("${PROJECT_BINARY_DIR}/teqip_pelfuncConfigVersion.cmake"
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  "${PROJECT_BINARY_DIR}/teqip_pelfuncConfig.cmake"
  "${PROJECT_BINARY_DIR}/teqip_pelfuncConfigVersion.cmake"
  DESTINATION ${TEQIP_INSTALL_CMAKEDIR} COMPONENT development)

# pkg-config: one file per library, so that a program asks for what it calls.
# Not for MSVC projects, which do not use it.
if(NOT MSVC)
# The paths are relative to the file's own place (pcfiledir), so the prefix
# can be moved.
file(RELATIVE_PATH TEQIP_PC_PREFIX_FROM_PCDIR
  "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" TEQIP_PC_PREFIX_FROM_PCDIR "${TEQIP_PC_PREFIX_FROM_PCDIR}")
foreach(pc IN ITEMS teqip_pelfunc ${TEQIP_INSTALL_STANDIN_NAMES})
  set(TEQIP_PC_LIBS_PRIVATE "")
  set(TEQIP_PC_CFLAGS "")
  if(pc STREQUAL "teqip_pelfunc" AND DEFINED TEQIP_PELFUNC_SHARED AND NOT TEQIP_PELFUNC_SHARED)
    set(TEQIP_PC_CFLAGS " -DTEQIP_PELFUNC_STATIC")
  endif()
  if(pc STREQUAL "teqip_pelfunc" AND TEQIP_INSTALL_STANDIN_NAMES)
    set(TEQIP_PC_DESCRIPTION "${PROJECT_DESCRIPTION}")
    set(TEQIP_PC_REQUIRES_PRIVATE "teqimg = ${PROJECT_VERSION}, teqstd = ${PROJECT_VERSION}")
  elseif(pc STREQUAL "teqip_pelfunc")
    # The toolkit's sibling libraries may come without pkg-config files: a
    # static link names them itself.
    set(TEQIP_PC_DESCRIPTION "${PROJECT_DESCRIPTION}")
    set(TEQIP_PC_REQUIRES_PRIVATE "")
    set(TEQIP_PC_LIBS_PRIVATE "-lteqimg -lteqstd")
  elseif(pc STREQUAL "teqimg")
    set(TEQIP_PC_DESCRIPTION "Stand-in for the toolkit's image library")
    set(TEQIP_PC_REQUIRES_PRIVATE "")
  else()
    set(TEQIP_PC_DESCRIPTION "Stand-in for the toolkit's standard-types library")
    set(TEQIP_PC_REQUIRES_PRIVATE "")
  endif()
  set(TEQIP_PC_NAME ${pc})
  configure_file("${CMAKE_CURRENT_LIST_DIR}/teqip_pelfunc.pc.in"
    "${PROJECT_BINARY_DIR}/pkgconfig/${pc}.pc" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/pkgconfig/${pc}.pc"
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
endforeach()
endif()

install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_SOURCE_DIR}/CHANGELOG.md"
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
