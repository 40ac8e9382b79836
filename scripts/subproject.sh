#!/usr/bin/env bash
# Takes the library in as a module of the toolkit that vendors its source tree
# would: tests/subproject, through FetchContent (from the checkout's path) and
# through add_subdirectory, on a machine where GoogleTest and Google Benchmark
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
module_args=(-S tests/subproject -G Ninja -DTEQIP_SOURCE_DIR="$source_dir" "${no_test_tools[@]}")
[[ $leg == native ]] ||
  module_args+=(-DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake")

# The names of a tree's cache entries, one a line.
cache_names() { sed -n 's/^\([A-Za-z0-9_.+-]*\):[A-Z]*=.*/\1/p' "$1/CMakeCache.txt" | sort; }

# ---- The module without the library: the cache to compare with -------------
check "module configures without the library" \
  cmake "${module_args[@]}" -B "$work/nothing" -DTAKE_IN=nothing
[[ -f $work/nothing/CMakeCache.txt ]] || exit 1

# ---- The library taken in ---------------------------------------------------
for how in fetchcontent add_subdirectory; do
  tree=$work/$how
  mkdir -p "$tree/.cmake/api/v1/query"
  touch "$tree/.cmake/api/v1/query/codemodel-v2"  # the target list, for check_targets
  check "$how: configures without GoogleTest and Google Benchmark, module's settings unchanged" \
    cmake "${module_args[@]}" -B "$tree" -DTAKE_IN=$how
  [[ -f $tree/build.ninja ]] || continue
  check "$how: no target of the library's but its three libraries" \
    cmake -DBUILD_DIR="$tree" -P tests/subproject/check_targets.cmake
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
  check "$how: builds the C program against teqip::pelfunc" cmake --build "$tree" -j "$(nproc)"
  # The tree's Wine prefix is complete before the program runs in it.
  [[ $leg == native ]] || check "$how: Wine prefix of the tree" wine_prefix_init "$tree"
  check "$how: the program runs" ctest --test-dir "$tree" --output-on-failure --no-tests=error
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
