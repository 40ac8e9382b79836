# Cross build for Windows x86-64 with Debian's MinGW-w64 compilers
# (packages g++-mingw-w64-x86-64, binutils-mingw-w64-x86-64), the results run
# under Wine (package wine, which brings wine64):
#
#   cmake --preset windows && cmake --build --preset windows && ctest --preset windows
#
# The posix thread model of the compiler is used: its C++ runtime has
# std::thread and std::mutex, which the win32 model of GCC 12 lacks.  Programs
# are linked statically against the C++ runtime, so that only the DLLs that we
# build ourselves need to sit beside them.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(TEQIP_MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${TEQIP_MINGW_PREFIX}-gcc-posix ${TEQIP_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${TEQIP_MINGW_PREFIX}-g++-posix ${TEQIP_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${TEQIP_MINGW_PREFIX}-windres REQUIRED)
# The binary tools that read the results (the artifact check uses objdump).
find_program(TEQIP_OBJDUMP NAMES ${TEQIP_MINGW_PREFIX}-objdump REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${TEQIP_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No libgcc, libstdc++ or libwinpthread DLL beside every program and DLL.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# ctest, gtest_discover_tests and add_test run the .exe files under Wine.
include("${CMAKE_CURRENT_LIST_DIR}/TeqipWine.cmake")
