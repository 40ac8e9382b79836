#!/usr/bin/env bash
# Adopts the library as another module of the toolkit would: builds it,
# checks that a default install lays nothing of the stand-ins into a prefix
# (they would shadow the toolkit's own sibling libraries), installs it with
# the stand-ins (TEQIP_INSTALL_STANDINS=ON, which the consumers link) into a
# fresh temporary prefix, checks what was installed, then
# builds and runs tests/consumer against the installed CMake package and a C
# program with one pkg-config compile line.
#
#   scripts/consumer.sh native  <build root>
#   scripts/consumer.sh windows <build root>   (cross-built, run under Wine)
#   scripts/consumer.sh windows-clangcl <build root>
#
# windows-clangcl installs the MinGW build and then the clang-cl build of the
# library (preset windows-clangcl) into one prefix, as a toolkit that builds
# modules with both toolchains would: the package must hand each consumer the
# import library of its toolchain.  A MinGW project (tests/consumer) and a
# freestanding clang-cl one linked by lld-link against teqip_pelfunc.lib
# (tests/msvc_consumer) then run under Wine against the clang-cl DLL; the
# latter is built with /Gv, /Gz, /Zp1 and an open pack(push, 1) too, with the
# stand-ins from the MinGW build, and once more by Ninja Multi-Config with
# vcpkg's configuration mapping, in Debug, Release and MinSizeRel.  The
# ARM64 build (preset windows-arm64-clangcl) goes into a prefix of its own:
# with both prefixes on CMAKE_PREFIX_PATH, tests/msvc_consumer for ARM64
# must find the ARM64 one and configure and link against it (stage
# arm64-wine runs it), and an x64 project with the ARM64 prefix first the x64
# one.
#
# Prints "ok - <check>" or "not ok - <check>" for each check; exits non-zero
# when any fails.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source_dir=$PWD

usage="usage: scripts/consumer.sh native|windows|windows-clangcl <build root>"
leg=${1:?$usage}
build_root=${2:?$usage}
case $leg in
  native) preset=gcc ;;
  windows | windows-clangcl) preset=windows ;;
  *) echo "unknown leg $leg" >&2; exit 2 ;;
esac
mkdir -p "$build_root"
work=$(cd "$build_root" && pwd)/consumer-$leg
build=$work/library
prefix=$work/prefix
source scripts/checks.sh

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }

# Before the clang-cl build is installed, the prefix holds nothing for an
# MSVC project: the package must say so rather than hand it the GNU import
# library.  Succeeds when tests/msvc_consumer fails to configure for that.
msvc_project_refused() {
  local out
  if out=$(cmake -S tests/msvc_consumer -B "$work/msvc-refused" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/clang-cl-x86_64.cmake" \
    -DCMAKE_PREFIX_PATH="$prefix" 2>&1); then
    echo "tests/msvc_consumer configured against a prefix without the MSVC build"
    return 1
  fi
  grep -q 'holds no build of the library for this toolchain' <<<"$out" || {
    printf '%s\n' "$out"
    return 1
  }
}

# The files of a prefix named after a stand-in, one a line.
standin_files() { find "$1" -iname '*teqimg*' -o -iname '*teqstd*'; }
# Nothing of the stand-ins in prefix $1, and the library's own files there.
default_install_has_no_standins() {
  local found
  found=$(standin_files "$1")
  [[ -z $found ]] || { printf 'installed:\n%s\n' "$found"; return 1; }
  test -f "$1/include/teqip_pelfunc.h" -a -f "$1/include/teqip_records.h" \
    -a -f "$1/$(cache_value CMAKE_INSTALL_LIBDIR)/cmake/teqip_pelfunc/teqip_pelfuncConfig.cmake"
}

# ---- Build and install ------------------------------------------------------
rm -rf "$prefix" "$work/prefix-default" "$work/cmake" "$work/pkg-config" "$work/msvc" \
  "$work/msvc-refused" "$work/msvc-multi" "$work/prefix-arm64" "$work/arm64" "$work/x64-after-arm64"
mkdir -p "$work/pkg-config"
check "library configures (preset $preset)" \
  cmake --preset "$preset" -B "$build" -DTEQIP_BUILD_TESTS=OFF -DTEQIP_BUILD_EXAMPLES=OFF \
  -DTEQIP_INSTALL_STANDINS=OFF
check "library builds" cmake --build "$build" -j "${TEQIP_JOBS:-$(nproc)}"
check "cmake --install into a fresh prefix, by default" \
  cmake --install "$build" --prefix "$work/prefix-default"
check "a default install holds no teqimg or teqstd file" \
  default_install_has_no_standins "$work/prefix-default"
check "library configures with TEQIP_INSTALL_STANDINS=ON" \
  cmake "$build" -DTEQIP_INSTALL_STANDINS=ON
check "library builds" cmake --build "$build" -j "${TEQIP_JOBS:-$(nproc)}"
check "cmake --install with the stand-ins into a fresh prefix" \
  cmake --install "$build" --prefix "$prefix"
if [[ $leg == windows-clangcl ]]; then
  check "an MSVC project is told that the prefix lacks the MSVC build" msvc_project_refused
  msvc_build=$work/library-clangcl
  check "library configures (preset windows-clangcl)" \
    cmake --preset windows-clangcl -B "$msvc_build"
  check "library builds with clang-cl and lld-link" cmake --build "$msvc_build" -j "${TEQIP_JOBS:-$(nproc)}"
  # The consumers below must run against the clang-cl DLL.  cmake --install
  # keeps a file whose time stamp equals the new one's to the second, as the
  # MinGW DLL's may, built a moment earlier: it goes first.
  rm -f "$prefix/bin/teqip_pelfunc.dll"
  check "cmake --install of the clang-cl build into the same prefix" \
    cmake --install "$msvc_build" --prefix "$prefix"
fi
((failures == 0)) || exit 1

libdir=$(cache_value CMAKE_INSTALL_LIBDIR)
version_file=$prefix/$libdir/cmake/teqip_pelfunc/teqip_pelfuncConfigVersion.cmake
# CMake's own version check, which the version file includes, holds the number.
version=$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' "${version_file%.cmake}Basic.cmake")
major=${version%%.*}

# ---- What was installed -----------------------------------------------------
for header in teqip_pelfunc.h teqip_records.h teqimg.h teqstd.h; do
  check "header $header installed" test -f "$prefix/include/$header"
done
check "internal header rect_math.h not installed" test ! -e "$prefix/include/rect_math.h"
check "CMake package and version file installed" \
  test -f "$prefix/$libdir/cmake/teqip_pelfunc/teqip_pelfuncConfig.cmake" -a -f "$version_file"
check "version file: compatible within major version $major" \
  cmake -DVERSION_FILE="$version_file" -DSCRATCH="$work/check-version" -P tests/consumer/check_version.cmake

if [[ $leg == native ]]; then
  for lib in teqip_pelfunc teqimg teqstd; do
    real=$prefix/$libdir/lib$lib.so.$version
    check "lib$lib.so -> .so.$major -> .so.$version" \
      test -f "$real" -a "$(readlink "$prefix/$libdir/lib$lib.so")" = "lib$lib.so.$major" \
      -a "$(readlink "$prefix/$libdir/lib$lib.so.$major")" = "lib$lib.so.$version"
    check "SONAME of lib$lib is lib$lib.so.$major" \
      bash -c "readelf -d '$real' | grep -q 'Library soname: \[lib$lib.so.$major\]'"
  done
else
  objdump=$(cache_value TEQIP_OBJDUMP)
  objdump=${objdump:-$(cache_value CMAKE_OBJDUMP)}
  windres=$(cache_value CMAKE_RC_COMPILER)
  for lib in teqip_pelfunc teqimg teqstd; do
    dll=$(find "$prefix/bin" -maxdepth 1 -iname "*$lib.dll" | head -1)
    check "$lib: DLL in bin/, import library in lib/" \
      bash -c "test -n '$dll' && ls '$prefix/$libdir/'*$lib*.a >/dev/null"
    [[ -n $dll ]] || continue
    check "$lib: version resource says $version" \
      bash -c "'$windres' -J coff -i '$dll' -O rc | tr -d ' ' |
               grep -q 'FILEVERSION${version//./,},0' &&
               '$windres' -J coff -i '$dll' -O rc | grep -q '\"FileVersion\", \"$version\"'"
    # The resource must not cost the library its "no code at load".
    [[ $lib != teqip_pelfunc ]] ||
      check "$lib: entry point is still 0" \
        bash -c "'$objdump' -p '$dll' | grep -Eq '^AddressOfEntryPoint[[:space:]]+0+$'"
  done
fi
if [[ $leg == windows-clangcl ]]; then
  cmakedir=$prefix/$libdir/cmake/teqip_pelfunc
  check "both import libraries installed: teqip_pelfunc.dll.a and teqip_pelfunc.lib" \
    test -f "$prefix/$libdir/teqip_pelfunc.dll.a" -a -f "$prefix/$libdir/teqip_pelfunc.lib"
  check "both targets files installed (GNU and MSVC)" \
    test -f "$cmakedir/teqip_pelfuncTargets.cmake" -a -f "$cmakedir/teqip_pelfuncMsvcTargets.cmake"
  check "bin/teqip_pelfunc.dll is the clang-cl build's" \
    cmp "$prefix/bin/teqip_pelfunc.dll" "$msvc_build/bin/teqip_pelfunc.dll"
fi

# ---- A CMake project finds the package --------------------------------------
consumer_args=(-S tests/consumer -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix")
if [[ $leg != native ]]; then
  # The library's own cross toolchain, which also runs the tests under Wine
  # and searches the folders of CMAKE_PREFIX_PATH as given, outside the
  # MinGW root (cmake/mingw-w64-x86_64.cmake).
  consumer_args+=(-DCMAKE_TOOLCHAIN_FILE="$(cache_value CMAKE_TOOLCHAIN_FILE)")
fi
# The package of a configured consumer's tree.
found_package() { sed -n 's/^teqip_pelfunc_DIR:PATH=//p' "$1/CMakeCache.txt"; }
check "find_package(teqip_pelfunc) from tests/consumer" cmake "${consumer_args[@]}"
check "tests/consumer found the package in the prefix" \
  test "$(found_package "$work/cmake")" = "$prefix/$libdir/cmake/teqip_pelfunc"
check "tests/consumer builds against teqip::pelfunc" cmake --build "$work/cmake"
check "tests/consumer runs" ctest --test-dir "$work/cmake" --output-on-failure --no-tests=error

# ---- pkg-config: one compile line -------------------------------------------
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
export PKG_CONFIG_LIBDIR=$PKG_CONFIG_PATH  # only our package, never the machine's
pc_version=$(pkg-config --modversion teqip_pelfunc || true)
check "pkg-config knows teqip_pelfunc $version" test "$pc_version" = "$version"
if [[ $leg == native ]]; then
  check "pkg-config: one compile line" bash -c \
    "cc -std=c99 -Wall -Wextra -Werror tests/consumer/consumer.c -o '$work/pkg-config/consumer' \
       \$(pkg-config --cflags --libs teqip_pelfunc teqimg) \
       -Wl,-rpath,\$(pkg-config --variable=libdir teqip_pelfunc)"
  check "pkg-config: the program runs" "$work/pkg-config/consumer"
else
  cc=$(cache_value CMAKE_C_COMPILER)
  check "pkg-config: one compile line" bash -c \
    "'$cc' -std=c99 -Wall -Wextra -Werror tests/consumer/consumer.c -o '$work/pkg-config/consumer.exe' \
       \$(pkg-config --cflags --libs teqip_pelfunc teqimg)"
  # Windows looks for DLLs on the PATH (under Wine: WINEPATH); the consumer
  # project's emulator, with its Wine prefix, runs the program.
  IFS=';' read -r -a emulator <<<"$(sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' \
                                      "$work/cmake/CMakeCache.txt")"
  check "pkg-config: the program runs under Wine" \
    env WINEPATH="$prefix/bin" "${emulator[@]:-wine}" "$work/pkg-config/consumer.exe"
fi

# ---- An MSVC-style project: clang-cl, lld-link, teqip_pelfunc.lib ----------
if [[ $leg == windows-clangcl ]]; then
  msvc_args=(-S tests/msvc_consumer -B "$work/msvc" -G Ninja
             -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/clang-cl-x86_64.cmake"
             -DCMAKE_PREFIX_PATH="$prefix")
  check "find_package(teqip_pelfunc) from tests/msvc_consumer (clang-cl)" cmake "${msvc_args[@]}"
  check "tests/msvc_consumer builds with clang-cl and lld-link" cmake --build "$work/msvc"
  check "tests/msvc_consumer linked teqip_pelfunc.lib, not the MinGW import library" \
    bash -c "grep -q '$prefix/$libdir/teqip_pelfunc\.lib' '$work/msvc/build.ninja' &&
             ! grep -q 'teqip_pelfunc\.dll\.a' '$work/msvc/build.ninja'"
  check "tests/consumer (MinGW) linked teqip_pelfunc.dll.a" \
    grep -q "$prefix/$libdir/teqip_pelfunc\.dll\.a" "$work/cmake/build.ninja"
  # The program and the DLLs lie in different folders: WINEPATH finds these.
  check "tests/msvc_consumer runs under Wine (also built with /Gv, /Gz, /Zp1, pack(push, 1))" \
    env WINEPATH="$prefix/bin" ctest --test-dir "$work/msvc" --output-on-failure --no-tests=error

  # As a Visual Studio or vcpkg project generates it: several configurations,
  # MinSizeRel among them, mapped to the package's as vcpkg's toolchain does.
  multi_args=(-S tests/msvc_consumer -B "$work/msvc-multi" -G "Ninja Multi-Config"
              -DCMAKE_CONFIGURATION_TYPES="Debug;Release;MinSizeRel;RelWithDebInfo"
              -DCMAKE_MAP_IMPORTED_CONFIG_MINSIZEREL="MinSizeRel;Release;"
              -DCMAKE_MAP_IMPORTED_CONFIG_RELWITHDEBINFO="RelWithDebInfo;Release;"
              -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/clang-cl-x86_64.cmake"
              -DCMAKE_PREFIX_PATH="$prefix")
  check "find_package(teqip_pelfunc) from tests/msvc_consumer (Ninja Multi-Config, vcpkg mapping)" \
    cmake "${multi_args[@]}"
  for config in Debug Release MinSizeRel; do
    check "tests/msvc_consumer builds in $config" cmake --build "$work/msvc-multi" --config "$config"
    check "tests/msvc_consumer ($config) runs under Wine" \
      env WINEPATH="$prefix/bin" ctest --test-dir "$work/msvc-multi" -C "$config" \
      --output-on-failure --no-tests=error
  done

  # ARM64 beside x64: each project finds its own prefix.
  arm64_build=$work/library-arm64
  prefix_arm64=$work/prefix-arm64
  check "library configures (preset windows-arm64-clangcl)" \
    cmake --preset windows-arm64-clangcl -B "$arm64_build"
  check "library builds for ARM64 with clang-cl and lld-link" cmake --build "$arm64_build" -j "${TEQIP_JOBS:-$(nproc)}"
  check "cmake --install of the ARM64 build into a prefix of its own" \
    cmake --install "$arm64_build" --prefix "$prefix_arm64"
  check "find_package(teqip_pelfunc) from tests/msvc_consumer for ARM64, the x64 prefix first" \
    cmake -S tests/msvc_consumer -B "$work/arm64" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/clang-cl-aarch64.cmake" \
    -DCMAKE_PREFIX_PATH="$prefix;$prefix_arm64" -DMSVC_CONSUMER_STANDINS=OFF
  check "the ARM64 consumer found the ARM64 prefix" \
    test "$(found_package "$work/arm64")" = \
    "$prefix_arm64/$libdir/cmake/teqip_pelfunc"
  check "tests/msvc_consumer for ARM64 links against the ARM64 teqip_pelfunc.lib" \
    bash -c "cmake --build '$work/arm64' && grep -q '$prefix_arm64/$libdir/teqip_pelfunc\.lib' '$work/arm64/build.ninja' &&
             objdump -f '$work/arm64/msvc_consumer.exe' | grep -q 'file format pei-aarch64-little'"
  check "find_package(teqip_pelfunc) from tests/msvc_consumer for x64, the ARM64 prefix first" \
    cmake -S tests/msvc_consumer -B "$work/x64-after-arm64" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/clang-cl-x86_64.cmake" \
    -DCMAKE_PREFIX_PATH="$prefix_arm64;$prefix"
  check "the x64 consumer found the x64 prefix" \
    test "$(found_package "$work/x64-after-arm64")" = \
    "$prefix/$libdir/cmake/teqip_pelfunc"
fi

((failures == 0))
