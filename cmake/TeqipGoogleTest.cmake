# GoogleTest for the test suite: a parent project's GTest:: targets if it has
# them, else built from the sources that Debian's googletest package ships (so
# that the same suite builds natively, with sanitizers and cross-compiled),
# else an installed GTest package.

set(TEQIP_GOOGLETEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH
    "GoogleTest source tree (Debian: package googletest)")
# What is missing, in one line (an error message wraps after 75 characters).
set(TEQIP_GOOGLETEST_MISSING "GoogleTest not found (Debian package googletest)")

# teqip_googletest_found(<var>): whether teqip_use_googletest() will succeed.
function(teqip_googletest_found out)
  if(NOT TARGET GTest::gtest AND NOT EXISTS "${TEQIP_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
    find_package(GTest QUIET)
    if(NOT GTest_FOUND)
      set(${out} OFF PARENT_SCOPE)
      return()
    endif()
  endif()
  set(${out} ON PARENT_SCOPE)
endfunction()

# Makes GTest::gtest, GTest::gtest_main, GTest::gmock and GTest::gmock_main, or
# fails the configure with TEQIP_GOOGLETEST_MISSING.
function(teqip_use_googletest)
  if(NOT TARGET GTest::gtest)
    if(EXISTS "${TEQIP_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
      # Normal variables, which GoogleTest's options honour (its nested
      # projects too, by the policy default): nothing of this goes into the
      # cache, where a parent project's own GoogleTest would see it.
      set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
      set(INSTALL_GTEST OFF)
      set(BUILD_GMOCK ON)
      set(gtest_force_shared_crt ON)
      add_subdirectory("${TEQIP_GOOGLETEST_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/_deps/googletest"
                       EXCLUDE_FROM_ALL)
      # GoogleTest 1.11 and newer define the GTest:: aliases themselves.
      foreach(lib IN ITEMS gtest gtest_main gmock gmock_main)
        if(NOT TARGET GTest::${lib})
          add_library(GTest::${lib} ALIAS ${lib})
        endif()
      endforeach()
    else()
      find_package(GTest QUIET)
      if(NOT GTest_FOUND)
        message(FATAL_ERROR "${TEQIP_GOOGLETEST_MISSING}, which the tests need")
      endif()
    endif()
  endif()
endfunction()
