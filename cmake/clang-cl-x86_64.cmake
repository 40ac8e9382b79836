# Cross build of the pel-function DLL for Windows x86-64 with the MSVC-style
# toolchain of Debian's LLVM (packages clang-14, lld-14, llvm-14, and lld-19
# for the linker): clang-cl, lld-link, llvm-rc, llvm-lib and llvm-mt, target
# x86_64-pc-windows-msvc.
#
#   cmake --preset windows-clangcl && cmake --build --preset windows-clangcl
#
# gives bin/teqip_pelfunc.dll and its MSVC import library lib/teqip_pelfunc.lib.
# What the toolchain builds and why: TeqipClangCl.cmake.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(TEQIP_MSVC_TARGET x86_64-pc-windows-msvc)
# llvm-dlltool's name of the machine, for import libraries from .def lists.
set(TEQIP_DLLTOOL_MACHINE i386:x86-64)
include("${CMAKE_CURRENT_LIST_DIR}/TeqipClangCl.cmake")
# Programs of this toolchain (the freestanding consumer of tests/msvc_consumer)
# run under Wine as MinGW's do.
include("${CMAKE_CURRENT_LIST_DIR}/TeqipWine.cmake")
