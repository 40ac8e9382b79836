# GoogleTest, built from the sources that Debian's googletest package ships,
# so that the same suite builds natively, with sanitizers and cross-compiled.

set(TEQIP_GOOGLETEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH
    "GoogleTest source tree (Debian: package googletest)")

if(NOT TARGET GTest::gtest)
  if(EXISTS "${TEQIP_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    add_subdirectory("${TEQIP_GOOGLETEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/_deps/googletest"
                     EXCLUDE_FROM_ALL)
    # GoogleTest 1.11 and newer define the GTest:: aliases themselves.
    foreach(lib IN ITEMS gtest gtest_main gmock gmock_main)
      if(NOT TARGET GTest::${lib})
        add_library(GTest::${lib} ALIAS ${lib})
      endif()
    endforeach()
  else()
    find_package(GTest REQUIRED)
  endif()
endif()
