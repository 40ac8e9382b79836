#!/usr/bin/env bash
# Takes the library in as a module of the toolkit that vendors its source tree
# would: tests/subproject, a C++17 module, through FetchContent (from the
# checkout's path), through add_subdirectory, and as a static library
# (BUILD_SHARED_LIBS=OFF), on a machine where GoogleTest and Google Benchmark
# cannot be found.  Checks that only the three libraries come along, that the
# module's settings and cache are left alone, and that its C program builds
# and runs against teqip::pelfunc.  The native leg also proves the README's
# first command without GoogleTest: the example builds and runs, the tests are
# off with one line, and asking for them fails.
#
#   scripts/subproject.sh native  <build root>
#   scripts/subproject.sh windows <build root>   (cross-built, run under Wine)
#
# Prints "ok - <check>" or "not ok - <check>" for each check; exits non-zero
# when any fails.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source_dir=$PWD

leg=${1:?usage: scripts/subproject.sh native|windows <build root>}
build_root=${2:?usage: scripts/subproject.sh native|windows <build root>}
case $leg in
  native | windows) ;;
  *) echo "unknown leg $leg" >&2; exit 2 ;;
esac
mkdir -p "$build_root"
work=$(cd "$build_root" && pwd)/subproject-$leg
rm -rf "$work"
mkdir -p "$work"
source scripts/checks.sh
source scripts/wine_prefix.sh

# GoogleTest and Google Benchmark made unfindable: no package, and the
# GoogleTest sources looked for where there are none.
no_test_tools=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
               -DTEQIP_GOOGLETEST_SOURCE_DIR="$work/no-googletest")
module_args=(-S tests/subproject -G Ninja -DTEQIP_SOURCE_DIR="$source_dir" "${no_test_tools[@]}"
             -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)
if [[ $leg == native ]]; then
  nm=nm
  dll_names() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
else
  module_args+=(-DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake")
  nm=x86_64-w64-mingw32-nm
  dll_names() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'; }
fi

# The library's one source compiled as C++17 in tree $1.
library_is_cxx17() {
  grep -q -- '"command": .* -std=c++17 .*geometry/teqip_pelfunc\.cpp"' "$1/compile_commands.json"
}
# The static archive in tree $1 defines the exports of the export list and no
# other global symbol (compared as sets), and the program linked it instead of
# importing the shared library.
static_library_linked_in() {
  local archive program defined expected
  archive=$(find "$1" -name 'libteqip_pelfunc.a' | head -1)
  program=$(find "$1" -maxdepth 1 -name 'consumer' -o -maxdepth 1 -name 'consumer.exe' | head -1)
  [[ -n $archive && -n $program ]] || { echo "no archive or program in $1"; return 1; }
  defined=$("$nm" -g --defined-only "$archive" | awk 'NF == 3 { print $3 }' | LC_ALL=C sort)
  expected=$(cmake -P cmake/TeqipExports.cmake | cut -d' ' -f2 | LC_ALL=C sort)
  [[ $defined == "$expected" ]] || { printf 'defined:\n%s\nexpected:\n%s\n' "$defined" "$expected"; return 1; }
  if dll_names "$program" | grep -qi 'teqip_pelfunc'; then
    echo "$program imports the shared library"
    return 1
  fi
  dll_names "$program" | grep -qi 'teqimg' || { echo "$program does not import teqimg"; return 1; }
}

# The names of a tree's cache entries, one a line.
cache_names() { sed -n 's/^\([A-Za-z0-9_.+-]*\):[A-Z]*=.*/\1/p' "$1/CMakeCache.txt" | sort; }

# ---- The module without the library: the cache to compare with -------------
check "module configures without the library" \
  cmake "${module_args[@]}" -B "$work/nothing" -DTAKE_IN=nothing
[[ -f $work/nothing/CMakeCache.txt ]] || exit 1

# ---- The library taken in ---------------------------------------------------
for how in fetchcontent add_subdirectory static; do
  tree=$work/$how
  mkdir -p "$tree/.cmake/api/v1/query"
  touch "$tree/.cmake/api/v1/query/codemodel-v2"  # the target list, for check_targets
  check "$how: configures without GoogleTest and Google Benchmark, module's settings unchanged" \
    cmake "${module_args[@]}" -B "$tree" -DTAKE_IN=$how
  [[ -f $tree/build.ninja ]] || continue
  type=SHARED_LIBRARY
  [[ $how != static ]] || type=STATIC_LIBRARY
  check "$how: no target of the library's but its three libraries" \
    cmake -DBUILD_DIR="$tree" -DPELFUNC_TYPE=$type -P tests/subproject/check_targets.cmake
  check "$how: the library compiles as C++17, the module's standard" library_is_cxx17 "$tree"
  # What the library may add to the cache: its own options, its project's
  # directories, FetchContent's entries for it, and the compilers of the
  # language it needs besides C (C++).
  added=$(comm -13 <(cache_names "$work/nothing") <(cache_names "$tree") |
    grep -Ev '^(TEQIP_[A-Z_]+|teqip_pelfunc_[A-Z_]+|FETCHCONTENT_[A-Z_]+_TEQIP_PELFUNC|CMAKE_CXX_[A-Z_]+)(-ADVANCED)?$' ||
    true)
  if [[ -z $added ]]; then
    ok "$how: the library's cache entries are its own"
  else
    printf 'cache entries the library added:\n%s\n' "$added"
    not_ok "$how: the library's cache entries are its own"
  fi
  check "$how: builds the C program against teqip::pelfunc" cmake --build "$tree" -j "${TEQIP_JOBS:-$(nproc)}"
  # The tree's Wine prefix is complete before the program runs in it.
  [[ $leg == native ]] || check "$how: Wine prefix of the tree" wine_prefix_init "$tree"
  check "$how: the program runs" ctest --test-dir "$tree" --output-on-failure --no-tests=error
  [[ $how != static ]] ||
    check "static: the program holds the library, whose archive defines only the exports" \
      static_library_linked_in "$tree"
done

# ---- The README's first command without GoogleTest --------------------------
if [[ $leg == native ]]; then
  top=$work/top-level
  out=$(cmake --preset default -B "$top" "${no_test_tools[@]}" 2>&1) ||
    { printf '%s\n' "$out"; not_ok "top level: configures without GoogleTest"; exit 1; }
  lines=$(grep -c 'GoogleTest' <<<"$out" || true)
  if [[ $lines == 1 ]] &&
    grep -qxF 'GoogleTest not found (Debian package googletest): the tests are off in this build tree' <<<"$out"; then
    ok "top level without GoogleTest: one line names the Debian package, tests off"
  else
    printf '%s\n' "$out"
    not_ok "top level without GoogleTest: one line names the Debian package, tests off ($lines lines)"
  fi
  what="top level without GoogleTest: run_example builds and runs the example"
  if out=$(cmake --build "$top" --target run_example 2>&1) &&
    grep -q 'pel_sum: all [0-9]* checks passed' <<<"$out"; then
    ok "$what"
  else
    printf '%s\n' "$out"
    not_ok "$what"
  fi
  what="top level without GoogleTest: said once, not again on the next configure"
  if out=$(cmake "$top" 2>&1) && ! grep -q 'GoogleTest' <<<"$out"; then
    ok "$what"
  else
    printf '%s\n' "$out"
    not_ok "$what"
  fi
  if out=$(cmake "$top" -DTEQIP_BUILD_TESTS=ON 2>&1); then
    printf '%s\n' "$out"
    not_ok "top level without GoogleTest: -DTEQIP_BUILD_TESTS=ON fails the configure"
  elif grep -qF 'GoogleTest not found (Debian package googletest), which the tests need' <<<"$out"; then
    ok "top level without GoogleTest: -DTEQIP_BUILD_TESTS=ON fails the configure, naming the package"
  else
    printf '%s\n' "$out"
    not_ok "top level without GoogleTest: -DTEQIP_BUILD_TESTS=ON fails the configure, naming the package"
  fi
fi

((failures == 0))
