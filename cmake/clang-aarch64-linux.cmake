# Cross build for Linux on aarch64 with clang, the results run under
# qemu-user (packages clang-14, qemu-user, and Debian's aarch64 cross
# libraries and binutils: libc6-dev-arm64-cross, libstdc++-12-dev-arm64-cross,
# binutils-aarch64-linux-gnu, libgcc-12-dev-arm64-cross, which
# g++-aarch64-linux-gnu brings with the start files clang links):
#
#   cmake --preset linux-arm64 && cmake --build --preset linux-arm64 && ctest --preset linux-arm64
#
# clang 14 is the code generator of the Windows ARM64 DLL (clang-cl-14,
# clang-cl-aarch64.cmake): no ARM64 Windows runs here, so the library's code
# for ARM64 is tested as this build, the whole suite and the example under
# qemu.  TEQIP_AARCH64_COMPILER=gcc builds the same with Debian's
# aarch64-linux-gnu-gcc/g++ instead.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(TEQIP_AARCH64_TRIPLE aarch64-linux-gnu)
set(TEQIP_AARCH64_COMPILER clang CACHE STRING "Compiler of the aarch64 build: clang or gcc")
if(TEQIP_AARCH64_COMPILER STREQUAL "gcc")
  find_program(CMAKE_C_COMPILER NAMES ${TEQIP_AARCH64_TRIPLE}-gcc REQUIRED)
  find_program(CMAKE_CXX_COMPILER NAMES ${TEQIP_AARCH64_TRIPLE}-g++ REQUIRED)
else()
  find_program(CMAKE_C_COMPILER NAMES clang-14 clang REQUIRED)
  find_program(CMAKE_CXX_COMPILER NAMES clang++-14 clang++ REQUIRED)
  # clang finds Debian's cross GCC installation (/usr/lib/gcc-cross) for the
  # start files, libgcc and libstdc++, and its assembler and linker
  # (aarch64-linux-gnu-as, -ld) by the triple.
  set(CMAKE_C_COMPILER_TARGET ${TEQIP_AARCH64_TRIPLE})
  set(CMAKE_CXX_COMPILER_TARGET ${TEQIP_AARCH64_TRIPLE})
endif()

# Libraries, headers and packages of the target only: the host's GoogleTest
# and Google Benchmark are x86-64.  GoogleTest is built from Debian's sources
# (cmake/TeqipGoogleTest.cmake); Google Benchmark is not found, so the
# benchmarks are off.
set(CMAKE_FIND_ROOT_PATH /usr/${TEQIP_AARCH64_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest, gtest_discover_tests and add_test run the programs under qemu-user,
# which finds the dynamic loader and the target's libraries under -L.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(TEQIP_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${TEQIP_QEMU_AARCH64};-L;/usr/${TEQIP_AARCH64_TRIPLE}"
      CACHE STRING "Runs the cross-built programs" FORCE)
endif()
