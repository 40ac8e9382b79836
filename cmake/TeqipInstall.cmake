# cmake --install: the library (with its import library on Windows), its two
# public headers, a CMake package and a pkg-config file.
#
#   find_package(teqip_pelfunc 1.0 CONFIG REQUIRED)
#   target_link_libraries(app PRIVATE teqip::pelfunc)
#
# The stand-ins of the sibling libraries bear the names of the toolkit's own
# (teqimg, teqstd) and would overwrite or shadow them in a toolkit's prefix:
# they, their headers, targets (teqip::teqimg, teqip::teqstd) and pkg-config
# files, component standins, are installed only when asked for, by
# TEQIP_INSTALL_STANDINS=ON (for a prefix of their own, as the consumer tests
# use) or by name (cmake --install <build> --component standins).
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

# A toolchain without a C runtime builds no stand-ins but freestanding ones
# (services/CMakeLists.txt): else the library alone.
set(TEQIP_HAS_STANDINS ON)
if(TEQIP_NO_C_RUNTIME AND NOT TEQIP_FREESTANDING_STANDINS)
  set(TEQIP_HAS_STANDINS OFF)
endif()
if(NOT TEQIP_HAS_STANDINS)
  set(TEQIP_INSTALL_TARGETS teqip_pelfunc)
else()
  set(TEQIP_INSTALL_TARGETS teqip_pelfunc teqimg teqstd)
endif()
if(TEQIP_INSTALL_STANDINS)
  set(TEQIP_STANDINS_UNLESS_ASKED "")
else()
  set(TEQIP_STANDINS_UNLESS_ASKED EXCLUDE_FROM_ALL)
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

install(TARGETS teqip_pelfunc
  EXPORT teqip_pelfuncTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
          NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
if(MSVC)
  # The PDB beside the DLL, where debuggers look for it first.
  install(FILES "$<TARGET_PDB_FILE:teqip_pelfunc>" DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT runtime OPTIONAL)
endif()
install(FILES
  "${PROJECT_SOURCE_DIR}/geometry/teqip_pelfunc.h"
  "${PROJECT_SOURCE_DIR}/records/teqip_records.h"
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

# The architecture the library is built for, which the version file checks.
set(TEQIP_PACKAGE_ARCH "")
foreach(lang IN ITEMS CXX C)
  if(NOT TEQIP_PACKAGE_ARCH AND CMAKE_${lang}_COMPILER_ARCHITECTURE_ID)
    set(TEQIP_PACKAGE_ARCH "${CMAKE_${lang}_COMPILER_ARCHITECTURE_ID}")
  endif()
endforeach()
if(NOT TEQIP_PACKAGE_ARCH)
  set(TEQIP_PACKAGE_ARCH "${CMAKE_SYSTEM_PROCESSOR}")
endif()
# The architecture as the release archives name it: windows-x64, windows-arm64.
string(TOLOWER "${TEQIP_PACKAGE_ARCH}" TEQIP_PACKAGE_ARCH_NAME)
if(TEQIP_PACKAGE_ARCH_NAME MATCHES "^(x86_64|amd64|x64|x86-64)$")
  set(TEQIP_PACKAGE_ARCH_NAME x64)
elseif(TEQIP_PACKAGE_ARCH_NAME MATCHES "^(aarch64|arm64)$")
  set(TEQIP_PACKAGE_ARCH_NAME arm64)
endif()

# The stand-ins are a component of their own, with a targets file of their
# own: the library's release archives leave them out (beside a toolkit's
# real sibling DLLs a stand-in would shadow one), and scripts/release.sh
# makes an archive of this component alone, the stand-ins archive.
# rect_math.h is internal to the stand-ins and the tests: not installed.
if(TEQIP_HAS_STANDINS)
  install(TARGETS teqimg teqstd
    EXPORT teqip_pelfuncStandinTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT standins ${TEQIP_STANDINS_UNLESS_ASKED}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT standins ${TEQIP_STANDINS_UNLESS_ASKED}
            NAMELINK_COMPONENT standins
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT standins ${TEQIP_STANDINS_UNLESS_ASKED})
  install(FILES
    "${PROJECT_SOURCE_DIR}/services/teqimg.h"
    "${PROJECT_SOURCE_DIR}/services/teqstd.h"
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT standins ${TEQIP_STANDINS_UNLESS_ASKED})
  install(EXPORT teqip_pelfuncStandinTargets
    NAMESPACE teqip::
    DESTINATION ${TEQIP_INSTALL_CMAKEDIR}
    COMPONENT standins ${TEQIP_STANDINS_UNLESS_ASKED})
  if(WIN32)
    # The stand-ins for MSVC-style and MinGW projects alike, from the folder
    # they were installed into (the stand-ins archive's, or one merged with
    # the library's): teqip_pelfuncConfig.cmake prefers this file.
    file(RELATIVE_PATH TEQIP_PREFIX_FROM_CMAKEDIR "/${TEQIP_INSTALL_CMAKEDIR}" "/")
    string(REGEX REPLACE "/$" "" TEQIP_PREFIX_FROM_CMAKEDIR "${TEQIP_PREFIX_FROM_CMAKEDIR}")
    configure_file("${CMAKE_CURRENT_LIST_DIR}/teqip_pelfuncStandins.cmake.in"
      "${PROJECT_BINARY_DIR}/teqip_pelfuncStandins.cmake" @ONLY)
    install(FILES "${PROJECT_BINARY_DIR}/teqip_pelfuncStandins.cmake"
      DESTINATION ${TEQIP_INSTALL_CMAKEDIR}
      COMPONENT standins ${TEQIP_STANDINS_UNLESS_ASKED})
  endif()
endif()

install(EXPORT teqip_pelfuncTargets
  FILE ${TEQIP_TARGETS_FILE}
  NAMESPACE teqip::
  DESTINATION ${TEQIP_INSTALL_CMAKEDIR}
  COMPONENT development)

configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/teqip_pelfuncConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/teqip_pelfuncConfig.cmake"
  INSTALL_DESTINATION ${TEQIP_INSTALL_CMAKEDIR})
# CMake's version check, which the version file includes before it checks
# the architecture the library is built for
# (cmake/teqip_pelfuncConfigVersion.cmake.in).
write_basic_package_version_file("${PROJECT_BINARY_DIR}/teqip_pelfuncConfigVersionBasic.cmake"
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
configure_file("${CMAKE_CURRENT_LIST_DIR}/teqip_pelfuncConfigVersion.cmake.in"
  "${PROJECT_BINARY_DIR}/teqip_pelfuncConfigVersion.cmake" @ONLY)
install(FILES
  "${PROJECT_BINARY_DIR}/teqip_pelfuncConfig.cmake"
  "${PROJECT_BINARY_DIR}/teqip_pelfuncConfigVersion.cmake"
  "${PROJECT_BINARY_DIR}/teqip_pelfuncConfigVersionBasic.cmake"
  DESTINATION ${TEQIP_INSTALL_CMAKEDIR} COMPONENT development)

# pkg-config: one file per library, so that a program asks for what it calls.
# Not for MSVC projects, which do not use it.
if(NOT MSVC)
# The paths are relative to the file's own place (pcfiledir), so the prefix
# can be moved.
file(RELATIVE_PATH TEQIP_PC_PREFIX_FROM_PCDIR
  "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" TEQIP_PC_PREFIX_FROM_PCDIR "${TEQIP_PC_PREFIX_FROM_PCDIR}")
set(TEQIP_PC_STANDINS "")
if(NOT TEQIP_NO_C_RUNTIME)
  set(TEQIP_PC_STANDINS teqimg teqstd)
endif()
foreach(pc IN ITEMS teqip_pelfunc ${TEQIP_PC_STANDINS})
  set(TEQIP_PC_LIBS_PRIVATE "")
  set(TEQIP_PC_CFLAGS "")
  if(pc STREQUAL "teqip_pelfunc" AND DEFINED TEQIP_PELFUNC_SHARED AND NOT TEQIP_PELFUNC_SHARED)
    set(TEQIP_PC_CFLAGS " -DTEQIP_PELFUNC_STATIC")
  endif()
  if(pc STREQUAL "teqip_pelfunc" AND TEQIP_INSTALL_STANDINS)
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
  if(pc STREQUAL "teqip_pelfunc")
    set(component development)
  else()
    set(component standins ${TEQIP_STANDINS_UNLESS_ASKED})
  endif()
  install(FILES "${PROJECT_BINARY_DIR}/pkgconfig/${pc}.pc"
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT ${component})
endforeach()
endif()

install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_SOURCE_DIR}/CHANGELOG.md"
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
