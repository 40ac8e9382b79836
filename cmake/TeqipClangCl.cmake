# The MSVC-style toolchain of Debian's LLVM for one Windows target, shared by
# clang-cl-x86_64.cmake and clang-cl-aarch64.cmake, which set
# CMAKE_SYSTEM_NAME, CMAKE_SYSTEM_PROCESSOR, TEQIP_MSVC_TARGET (clang's target
# triple) and TEQIP_DLLTOOL_MACHINE (llvm-dlltool's -m) first.
#
# There is no Windows SDK and no MSVC C runtime on these machines, and the
# library needs neither: it includes no system header, links no default
# library and has no entry point.  So this toolchain builds only what needs no
# C runtime: the library, and import libraries of the two sibling DLLs to
# link it against, or, for ARM64 (TEQIP_FREESTANDING_STANDINS), the
# stand-ins themselves, freestanding, and freestanding C programs
# (tests/msvc_consumer, tests/digest).  The tests and the example, which need
# a C runtime, are built with MinGW-w64 (preset windows) and, for x86-64, run
# against this DLL; so are the x64 stand-ins.
# No program can be linked to test the compiler, so CMake's checks build a
# static library instead.

set(TEQIP_LLVM_BIN /usr/lib/llvm-14/bin)
find_program(CMAKE_C_COMPILER NAMES clang-cl-14 clang-cl PATHS ${TEQIP_LLVM_BIN} REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES clang-cl-14 clang-cl PATHS ${TEQIP_LLVM_BIN} REQUIRED)
# lld-link of LLVM 19 (Debian package lld-19), not 14's: lld-link 14 numbers
# a .def file's exports from ordinal base 0 and leaves slot 0 of the export
# address table empty (one entry more than the .def lists), which link.exe
# never does and some PE readers take for an export more or a broken table.
# lld-link 19 lays the same objects and .def out as link.exe does: base 1,
# one entry per export.  The compiler and the other tools stay LLVM 14's; the
# linker reads their objects alike.  Without lld-19 the link still works,
# but scripts/check_artifacts.sh refuses the DLL's export table.
find_program(CMAKE_LINKER NAMES lld-link PATHS /usr/lib/llvm-19/bin NO_DEFAULT_PATH)
if(NOT CMAKE_LINKER)
  find_program(CMAKE_LINKER NAMES lld-link-14 lld-link PATHS ${TEQIP_LLVM_BIN} REQUIRED)
  message(WARNING "lld-link 19 not found (Debian package lld-19): linking with ${CMAKE_LINKER}, "
                  "whose export table starts at ordinal 0 with an empty slot")
endif()
find_program(CMAKE_AR NAMES llvm-lib-14 llvm-lib PATHS ${TEQIP_LLVM_BIN} REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES llvm-rc-14 llvm-rc PATHS ${TEQIP_LLVM_BIN} REQUIRED)
find_program(CMAKE_MT NAMES llvm-mt-14 llvm-mt PATHS ${TEQIP_LLVM_BIN} REQUIRED)
# Import libraries from .def lists: llvm-lib 14 makes none (no /def), this does.
find_program(TEQIP_DLLTOOL NAMES llvm-dlltool-14 llvm-dlltool PATHS ${TEQIP_LLVM_BIN} REQUIRED)
set(CMAKE_C_COMPILER_TARGET ${TEQIP_MSVC_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${TEQIP_MSVC_TARGET})

set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# Nothing of the C runtime or the SDK: none of CMake's default libraries
# (kernel32.lib ...: none exists here) on the link line, and the compiler
# does not look for system headers (/X ignores INCLUDE).
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "No SDK libraries: there are none" FORCE)
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "No SDK libraries: there are none" FORCE)
set(CMAKE_C_FLAGS_INIT "/X")
set(CMAKE_CXX_FLAGS_INIT "/X")
# Tells the project to build only what needs no C runtime.
set(TEQIP_NO_C_RUNTIME ON)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
