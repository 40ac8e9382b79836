#!/usr/bin/env bash
# Runs every test of the project: installs what a fresh Debian machine lacks,
# then builds and tests each configuration.  Exits non-zero on any failure.
#
#   TEQIP_BUILD_ROOT  where the build trees go (default: build)
#   TEQIP_STAGES      the stages to run, space-separated (default: all)
#   TEQIP_SKIP_WINDOWS=1  leaves out the Windows build under Wine (for a user
#                     without root or Wine); the run then says so loudly, and
#                     it is refused when CI=true
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/wine_prefix.sh

build_root=${TEQIP_BUILD_ROOT:-build}
all_stages="default clang sanitize tsan fuzz valgrind windows windows-clangcl buildtypes artifacts consumer subproject release docs picture lint"
stages=${TEQIP_STAGES:-$all_stages}
jobs=$(nproc)

log() { printf '\n==== %s\n' "$*"; }

# ---- Tools ------------------------------------------------------------------
packages=(cmake ninja-build g++ clang libclang-rt-14-dev googletest libbenchmark-dev valgrind)
# Install, docs and style checks.
packages+=(pkgconf doxygen clang-format-14 clang-tidy-14)
# Renders the example's picture (docs/model.svg) to prove that it draws.
packages+=(librsvg2-bin)
# The Windows DLLs: MinGW-w64 cross compiler and Wine to run the tests.
skip_windows=${TEQIP_SKIP_WINDOWS:-0}
[[ $skip_windows == 0 ]] || skip_windows=1
if ((skip_windows)) && [[ ${CI:-} == true ]]; then
  echo "TEQIP_SKIP_WINDOWS is refused in CI: the Windows DLLs are the real target" >&2
  exit 1
fi
((skip_windows)) || packages+=(g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine wine64)
# The DLL from the MSVC-style toolchain: clang-cl, lld-link, llvm-rc, llvm-dlltool.
((skip_windows)) || packages+=(clang-14 lld-14 llvm-14)
# The release archives (zip) and the comparison of two builds of them.
((skip_windows)) || packages+=(zip unzip diffoscope-minimal)
missing=()
for pkg in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if ((${#missing[@]})); then
  log "installing ${missing[*]}"
  if [[ $(id -u) -ne 0 ]]; then
    echo "missing packages: ${missing[*]} (run as root, or install them first)" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

# ---- Bookkeeping ------------------------------------------------------------
passed=0
failed=0
windows_skipped_notice() {
  ((skip_windows)) || return 0
  printf '\n!!!! WINDOWS SKIPPED (TEQIP_SKIP_WINDOWS=1): the DLLs were neither built nor tested under Wine !!!!\n' >&2
}
summary() {
  windows_skipped_notice
  printf '\ntests: %d passed, %d failed\n' "$passed" "$failed"
}
# Ends the run after a failed step of a stage.
fail() {
  echo "FAILED: $*" >&2
  failed=$((failed + 1))
  summary
  exit 1
}

# Runs ctest in a build tree and adds its counts to the totals.
run_ctest() {
  local dir=$1 out rc total fails
  shift
  out=$(mktemp)
  set +e
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" "$@" 2>&1 | tee "$out"
  rc=${PIPESTATUS[0]}
  set -e
  total=$(sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)/\2/p' "$out" | tail -1)
  fails=$(sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)/\1/p' "$out" | tail -1)
  rm -f "$out"
  passed=$((passed + ${total:-0} - ${fails:-0}))
  failed=$((failed + ${fails:-0}))
  if ((rc != 0)); then
    ((${fails:-0} > 0)) || failed=$((failed + 1))
    summary
    exit "$rc"
  fi
}

# Configures, builds and tests one configure preset in its own build tree.
run_preset() {
  local preset=$1 dir=$build_root/$1
  shift
  log "preset $preset"
  # Tests asked for: a missing GoogleTest fails the configure, naming its package.
  cmake --preset "$preset" -B "$dir" -DTEQIP_BUILD_TESTS=ON "$@" >/dev/null || fail "configure $preset"
  cmake --build "$dir" -j "$jobs" || fail "build $preset"
  run_ctest "$dir"
}

# ---- Stages -----------------------------------------------------------------
stage_default() { run_preset default; }
stage_clang() { run_preset clang; }
stage_sanitize() {
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  run_preset sanitize
  unset ASAN_OPTIONS UBSAN_OPTIONS
}

# Runs a check script that prints "ok - ..." / "not ok - ..." lines and adds
# their counts to the totals.
run_checks() {
  local what=$1 out rc
  shift
  out=$(mktemp)
  set +e
  "$@" 2>&1 | tee "$out"
  rc=${PIPESTATUS[0]}
  set -e
  local fails
  fails=$(grep -c '^not ok - ' "$out" || true)
  passed=$((passed + $(grep -c '^ok - ' "$out" || true)))
  rm -f "$out"
  ((rc == 0)) && return
  ((fails > 0)) || fails=1  # a script that died before its checks
  failed=$((failed + fails - 1))
  fail "$what"
}

# Runs check script $3 for the native build and, unless Windows is left out,
# for the MinGW build under Wine; $1 names the stage, $2 says what it checks.
run_native_and_windows() {
  local name=$1 what=$2 script=$3
  log "$name: $what (native)"
  run_checks "$name (native)" "$script" native "$build_root"
  if ((skip_windows)); then
    windows_skipped_notice
    return
  fi
  log "$name: $what (Windows, under Wine)"
  run_checks "$name (windows)" "$script" windows "$build_root"
}
# The installed package, found and linked by tests/consumer (CMake) and by
# one pkg-config compile line; for Windows too, cross-built and run under Wine.
stage_consumer() {
  run_native_and_windows consumer "install, find_package, pkg-config" scripts/consumer.sh
}
# The library taken in by another project's build (tests/subproject), through
# FetchContent and add_subdirectory, with GoogleTest and Google Benchmark
# unfindable; natively, where the README's first command is also run without
# GoogleTest, and cross-built, run under Wine.
stage_subproject() {
  run_native_and_windows subproject "FetchContent, add_subdirectory" scripts/subproject.sh
}
# Reference documentation; any Doxygen warning (an undocumented item) fails.
stage_docs() {
  local dir=$build_root/docs
  log "docs"
  cmake --preset default -B "$dir" -DTEQIP_BUILD_TESTS=OFF -DTEQIP_BUILD_EXAMPLES=OFF >/dev/null ||
    fail "configure docs"
  cmake --build "$dir" --target docs || fail "docs: Doxygen warnings"
  echo "ok - docs: $dir/docs/html/index.html"
  passed=$((passed + 1))
  if ! cmp -s docs/model.svg "$dir/docs/html/model.svg" ||
    ! grep -q 'data="model.svg"' "$dir/docs/html/index.html"; then
    fail "docs: the main page does not show docs/model.svg"
  fi
  echo "ok - docs: the main page shows docs/model.svg"
  passed=$((passed + 1))
}
# The picture of the example's runs that the README and the reference show:
# the example redraws it (as ctest's example_pel_sum does in every build),
# it must be the committed docs/model.svg, and rsvg-convert must render it
# to an image of the size it declares with something drawn on it (many times
# the bytes of a blank page of that size).
stage_picture() {
  local dir=$build_root/default out=$build_root/picture width height size blank
  log "picture: docs/model.svg redrawn by the example and rendered"
  cmake --preset default -B "$dir" >/dev/null || fail "configure default"
  cmake --build "$dir" -j "$jobs" --target pel_sum || fail "build pel_sum"
  mkdir -p "$out"
  "$dir/examples/pel_sum" --svg "$out/model.svg" >/dev/null || fail "picture: pel_sum --svg"
  if ! cmp -s docs/model.svg "$out/model.svg"; then
    diff -u docs/model.svg "$out/model.svg" | head -40 || true
    fail "picture: docs/model.svg is stale; redraw it: cmake --build $dir --target model_svg"
  fi
  echo "ok - picture: docs/model.svg is what the example draws"
  passed=$((passed + 1))

  read -r width height < <(sed -n \
    '1s/^<svg [^>]* width="\([0-9]*\)" height="\([0-9]*\)".*/\1 \2/p' "$out/model.svg")
  [[ -n ${height:-} ]] || fail "picture: no width and height on the <svg> element"
  rsvg-convert "$out/model.svg" -o "$out/model.png" || fail "picture: rsvg-convert"
  printf '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d">%s</svg>\n' \
    "$width" "$height" '<rect width="100%" height="100%" fill="#fff"/>' |
    rsvg-convert -o "$out/blank.png" || fail "picture: rsvg-convert (blank)"
  # The PNG header: width and height as big-endian 32-bit words at bytes 16-23.
  local -a ihdr
  read -ra ihdr < <(od -An -tu1 -j16 -N8 "$out/model.png")
  local png_width=$(((ihdr[0] << 24) | (ihdr[1] << 16) | (ihdr[2] << 8) | ihdr[3]))
  local png_height=$(((ihdr[4] << 24) | (ihdr[5] << 16) | (ihdr[6] << 8) | ihdr[7]))
  size=$(stat -c %s "$out/model.png")
  blank=$(stat -c %s "$out/blank.png")
  echo "model.png: ${png_width}x${png_height}, $size bytes (a blank page: $blank bytes)"
  ((png_width == width && png_height == height)) ||
    fail "picture: model.png is ${png_width}x${png_height}, not the ${width}x${height} the SVG declares"
  ((size > 10 * blank)) || fail "picture: model.png holds next to nothing ($size bytes)"
  echo "ok - picture: rendered to $out/model.png, ${width}x${height}"
  passed=$((passed + 1))
}
# clang-format over every C/C++ file, clang-tidy over the library's sources.
stage_lint() {
  local dir=$build_root/lint
  log "lint"
  cmake --preset clang -B "$dir" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DTEQIP_BUILD_TESTS=OFF \
    -DTEQIP_BUILD_EXAMPLES=OFF >/dev/null || fail "configure lint"
  run_checks "lint" scripts/lint.sh "$dir"
}

# The whole suite under ThreadSanitizer; concurrency_tests calls every export
# from many threads at once.
stage_tsan() {
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  run_preset tsan
  unset TSAN_OPTIONS
}
# The libFuzzer target (fuzz/) for a fixed number of inputs after its seed
# corpus, seeded, so every run checks the same inputs.  The corpus is only
# read: new inputs and any crashing one go to a temporary folder, and a
# crashing input is kept in the build tree.
stage_fuzz() {
  local dir=$build_root/fuzz runs=20000 work
  log "fuzz (libFuzzer with ASan and UBSan, $runs inputs)"
  cmake --preset fuzz -B "$dir" >/dev/null || fail "configure fuzz"
  cmake --build "$dir" -j "$jobs" --target pelfunc_fuzz || fail "build fuzz"
  work=$(mktemp -d)
  if "$dir/fuzz/pelfunc_fuzz" -runs=$runs -seed=1 -max_len=512 -artifact_prefix="$work/" \
    "$work" fuzz/corpus >"$work/log" 2>&1; then
    tail -1 "$work/log"
    echo "ok - fuzz: $runs inputs"
    passed=$((passed + 1))
    rm -rf "$work"
  else
    tail -40 "$work/log"
    cp "$work"/crash-* "$work"/oom-* "$work"/timeout-* "$dir/" 2>/dev/null || true
    rm -rf "$work"
    fail "fuzz (crashing input kept in $dir/)"
  fi
}
# Every test program of the default build, each run once whole, under
# valgrind's memcheck: it sees reads of uninitialised memory, which ASan does
# not.  Left out: no_allocation_tests, which replaces the allocator as
# memcheck does (its count runs in every other configuration).
stage_valgrind() {
  local dir=$build_root/default program
  log "valgrind memcheck (default build)"
  cmake --preset default -B "$dir" >/dev/null || fail "configure default"
  cmake --build "$dir" -j "$jobs" || fail "build default"
  local -a programs
  mapfile -t programs < <(ctest --test-dir "$dir" -N -V |
    sed -n 's/^[0-9]*: Test command: \([^ ]*\) "--gtest_filter.*/\1/p' | sort -u |
    grep -v '/no_allocation_tests$')
  ((${#programs[@]})) || fail "valgrind: no test programs found in $dir"
  for program in "${programs[@]}"; do
    if valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
      --track-origins=yes --quiet "$program" --gtest_brief=1; then
      echo "ok - valgrind: ${program##*/}"
      passed=$((passed + 1))
    else
      fail "valgrind: ${program##*/}"
    fi
  done
  # The example, drawing its picture too.
  if valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
    --track-origins=yes --quiet "$dir/examples/pel_sum" --svg "$dir/examples/valgrind_model.svg" >/dev/null; then
    echo "ok - valgrind: pel_sum --svg"
    passed=$((passed + 1))
  else
    fail "valgrind: pel_sum --svg"
  fi
}

# The Windows DLLs, cross-built from the same sources, and the whole suite
# and the example run under Wine (through cmake/wine_run.sh).  The tree's Wine
# prefix is complete before ctest lists the tests, which would otherwise each
# wait for it.
stage_windows() {
  local dir=$build_root/windows
  if ((skip_windows)); then
    windows_skipped_notice
    return
  fi
  log "preset windows (MinGW-w64, tests under Wine)"
  cmake --preset windows -B "$dir" >/dev/null || fail "configure windows"
  cmake --build "$dir" -j "$jobs" || fail "build windows"
  wine_emulator "$dir" || fail "windows: no Wine found to run the tests"
  wine_prefix_init "$dir" || fail "windows: Wine could not create its prefix"
  run_ctest "$dir"
}
# Builds the MinGW suite and example in tree $2 against the DLL of the
# clang-cl tree $1 (TEQIP_PELFUNC_PREBUILT) and runs them under Wine.
run_mingw_suite_against() {
  local dll_tree=$1 suite=$2 name=${2##*/}
  cmake --preset windows -B "$suite" -DTEQIP_PELFUNC_PREBUILT="$(cd "$dll_tree" && pwd)" >/dev/null ||
    fail "configure $name"
  cmake --build "$suite" -j "$jobs" || fail "build $name"
  cmp "$dll_tree/bin/teqip_pelfunc.dll" "$suite/bin/teqip_pelfunc.dll" &&
    cmp "$dll_tree/bin/teqip_pelfunc.dll" "$suite/tests/fake/teqip_pelfunc.dll" ||
    fail "$name: the programs would not load the clang-cl DLL"
  wine_prefix_init "$suite" || fail "$name: Wine could not create its prefix"
  run_ctest "$suite"
}
# The DLL from the MSVC-style toolchain (preset windows-clangcl: clang-cl,
# lld-link), which builds the library alone: the MinGW-built suite and
# example run under Wine against it, in a tree of their own that links its
# import library teqip_pelfunc.lib; then the package of both toolchains in
# one prefix serves a MinGW and a clang-cl consumer (scripts/consumer.sh).
stage_windows-clangcl() {
  local dir=$build_root/windows-clangcl suite=$build_root/windows-clangcl-suite
  if ((skip_windows)); then
    windows_skipped_notice
    return
  fi
  log "preset windows-clangcl (clang-cl, lld-link)"
  cmake --preset windows-clangcl -B "$dir" >/dev/null || fail "configure windows-clangcl"
  cmake --build "$dir" -j "$jobs" || fail "build windows-clangcl"

  log "MinGW suite and example under Wine against the clang-cl DLL"
  run_mingw_suite_against "$dir" "$suite"

  log "consumer: both toolchains' builds in one prefix, a MinGW and a clang-cl consumer (under Wine)"
  run_checks "consumer (windows-clangcl)" scripts/consumer.sh windows-clangcl "$build_root"
}
# The build types users make besides the presets' RelWithDebInfo: Release
# (gcc -O3, clang -O3, the MinGW DLL, the clang-cl DLL), each with the whole
# suite (the clang-cl DLL's under Wine, run by the MinGW programs), and Debug
# DLLs from both Windows toolchains; every DLL through the artifact check.
stage_buildtypes() {
  local preset dir suite
  for preset in default clang; do
    dir=$build_root/release-$preset
    log "preset $preset, Release"
    cmake --preset "$preset" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTEQIP_BUILD_TESTS=ON >/dev/null ||
      fail "configure $preset (Release)"
    cmake --build "$dir" -j "$jobs" || fail "build $preset (Release)"
    run_ctest "$dir"
  done
  if ((skip_windows)); then
    windows_skipped_notice
    return
  fi
  dir=$build_root/release-windows
  log "preset windows, Release (tests under Wine)"
  cmake --preset windows -B "$dir" -DCMAKE_BUILD_TYPE=Release >/dev/null || fail "configure windows (Release)"
  cmake --build "$dir" -j "$jobs" || fail "build windows (Release)"
  wine_prefix_init "$dir" || fail "windows (Release): Wine could not create its prefix"
  run_ctest "$dir"

  dir=$build_root/release-windows-clangcl suite=$build_root/release-windows-clangcl-suite
  log "preset windows-clangcl, Release; the MinGW suite under Wine against it"
  cmake --preset windows-clangcl -B "$dir" -DCMAKE_BUILD_TYPE=Release >/dev/null ||
    fail "configure windows-clangcl (Release)"
  cmake --build "$dir" -j "$jobs" || fail "build windows-clangcl (Release)"
  run_mingw_suite_against "$dir" "$suite"

  local -a trees=("$build_root/release-windows" "$build_root/release-windows-clangcl")
  for preset in windows windows-clangcl; do
    dir=$build_root/debug-$preset
    log "preset $preset, Debug: the library"
    cmake --preset "$preset" -B "$dir" -DCMAKE_BUILD_TYPE=Debug >/dev/null || fail "configure $preset (Debug)"
    cmake --build "$dir" -j "$jobs" --target teqip_pelfunc || fail "build $preset (Debug)"
    trees+=("$dir")
  done
  log "artifacts: the Release and Debug DLLs"
  run_checks "artifacts (Release, Debug)" scripts/check_artifacts.sh "${trees[@]}"
}
# The release archives (scripts/release.sh) built twice, from the checkout and
# from their own source archive, byte for byte the same; then unpacked and
# taken in as users do: the artifact check, symbols, a MinGW and a clang-cl
# consumer under Wine, the README's first command (scripts/check_release.sh).
stage_release() {
  if ((skip_windows)); then
    windows_skipped_notice
    return
  fi
  log "release: reproducible archives, unpacked and used"
  run_checks "release" scripts/check_release.sh "$build_root"
}
# The built libraries as a program sees them: exports, imports, entry point,
# no data or constructors of their own (scripts/check_artifacts.sh).
stage_artifacts() {
  local trees=("$build_root/default") preset dir
  ((skip_windows)) || trees+=("$build_root/windows" "$build_root/windows-clangcl")
  log "artifacts$( ((skip_windows)) && echo ' (Linux only: WINDOWS SKIPPED)')"
  for dir in "${trees[@]}"; do
    preset=${dir##*/}
    [[ -f $dir/CMakeCache.txt ]] || cmake --preset "$preset" -B "$dir" >/dev/null || fail "configure $preset"
    cmake --build "$dir" -j "$jobs" --target teqip_pelfunc >/dev/null || fail "build $preset"
  done
  run_checks "artifacts" scripts/check_artifacts.sh "${trees[@]}"
}

((skip_windows)) && windows_skipped_notice
for stage in $stages; do
  "stage_$stage"
done

summary
