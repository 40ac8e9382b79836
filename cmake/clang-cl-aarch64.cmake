# Cross build of the pel-function DLL for Windows on ARM64 with the
# MSVC-style toolchain of Debian's LLVM (packages clang-14, lld-14, llvm-14,
# and lld-19 for the linker): clang-cl, lld-link, llvm-rc, llvm-lib and
# llvm-mt, target
# aarch64-pc-windows-msvc.
#
#   cmake --preset windows-arm64-clangcl && cmake --build --preset windows-arm64-clangcl
#
# gives bin/teqip_pelfunc.dll (machine ARM64) and its MSVC import library
# lib/teqip_pelfunc.lib.  What the toolchain builds and why: TeqipClangCl.cmake.
# It also builds the stand-ins, freestanding (services/CMakeLists.txt).  Its
# programs run under Debian's arm64 Wine, which scripts/arm64_wine.sh unpacks
# and passes as CMAKE_CROSSCOMPILING_EMULATOR (stage arm64-wine); the DLL is
# also checked by its structure (scripts/check_artifacts.sh) and its code
# tested as the Linux aarch64 build.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ARM64)
set(TEQIP_MSVC_TARGET aarch64-pc-windows-msvc)
set(TEQIP_DLLTOOL_MACHINE arm64)
include("${CMAKE_CURRENT_LIST_DIR}/TeqipClangCl.cmake")
