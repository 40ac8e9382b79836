# The emulator of the two x86-64 Windows toolchain files
# (mingw-w64-x86_64.cmake, clang-cl-x86_64.cmake; ARM64 programs run under
# the arm64 Wine that scripts/arm64_wine.sh unpacks and names): ctest, gtest_discover_tests and add_test run the
# .exe files under Wine through wine_run.sh (beside this file: why it turns
# address-space randomisation off, and how a failing program reports), in a
# Wine prefix of the build tree's own.  wine64 is called directly: Debian's
# wine wrapper warns on every run when the 32-bit Wine is not installed.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(TEQIP_WINE NAMES wine64 wine PATHS /usr/lib/wine /usr/lib64/wine)
  if(TEQIP_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR
      "${CMAKE_CURRENT_LIST_DIR}/wine_run.sh;${CMAKE_BINARY_DIR}/wineprefix;${TEQIP_WINE}"
      CACHE STRING "Runs the cross-built programs" FORCE)
  endif()
endif()
