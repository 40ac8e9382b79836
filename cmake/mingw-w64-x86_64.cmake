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
# Prefixes the user names (CMAKE_PREFIX_PATH, on the command line or in the
# environment) hold Windows packages such as the unpacked release archives:
# each becomes a root of its own, so that
#   cmake -B build -DCMAKE_TOOLCHAIN_FILE=.../mingw-w64-x86_64.cmake -DCMAKE_PREFIX_PATH=<folder>
# searches <folder> as it is rather than under the MinGW root (vcpkg's
# toolchain does the same for its installed tree).  Safe: CMake leaves a path
# that lies under a root as it is and puts every other search path only
# under the roots, so the host's own prefixes (/usr, /usr/local) are still
# searched only as <root>/usr..., and the host's Linux packages (GoogleTest's
# in /usr/lib/...) stay out of reach, unless /usr itself is named.
set(teqip_user_prefixes ${CMAKE_PREFIX_PATH})
if(DEFINED ENV{CMAKE_PREFIX_PATH})
  string(REPLACE ":" ";" teqip_env_prefixes "$ENV{CMAKE_PREFIX_PATH}")
  list(APPEND teqip_user_prefixes ${teqip_env_prefixes})
endif()
foreach(teqip_prefix IN LISTS teqip_user_prefixes)
  if(IS_ABSOLUTE "${teqip_prefix}")
    list(APPEND CMAKE_FIND_ROOT_PATH "${teqip_prefix}")
  endif()
endforeach()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No libgcc, libstdc++ or libwinpthread DLL beside every program and DLL.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# ctest, gtest_discover_tests and add_test run the .exe files under Wine.
include("${CMAKE_CURRENT_LIST_DIR}/TeqipWine.cmake")
