#!/usr/bin/env bash
# Runs every test of the project: installs what a fresh Debian machine lacks,
# then builds and tests each configuration.  Exits non-zero on any failure.
#
#   TEQIP_BUILD_ROOT  where the build trees go (default: build)
#   TEQIP_STAGES      the stages to run, space-separated (default: all)
#   TEQIP_SKIP_WINDOWS=1  leaves out the Windows build under Wine (for a user
#                     without root or Wine); the run then says so loudly, and
#                     it is refused when CI=true
#   TEQIP_JOBS        how many builds and tests run at once (default: the
#                     CPUs this process may use, nproc); without it
#                     CMAKE_BUILD_PARALLEL_LEVEL caps the builds and
#                     CTEST_PARALLEL_LEVEL the tests
#   TEQIP_KEEP_BUILD=1  keeps every build tree; by default a stage's trees
#                     go when it ends, unless a later stage of the run reads
#                     them (a Wine prefix goes once its tests are done, always)
#
#   scripts/test.sh --list   prints the stage table: name, then what it proves
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/wine_prefix.sh
source scripts/install_tools.sh

# ---- The stages ---------------------------------------------------------------
# One line per stage, in the order a full run takes them:
#   name | what it needs | its build trees | what it proves
# What it needs: @NAME for the list tools_NAME below, else "command:package"
# (a command on PATH that the Debian package brings) or "package" alone where
# the package has no command of its own, which dpkg is then asked about.
# Its build trees: the folders of the build root it makes or reads (globs;
# "-" for none); a tree goes at the end of the last stage of the run that
# names it, and a stage that leaves a tree its line does not name fails.
# What it proves: the line that the stage table of docs/testing.md holds
# (stage docs compares them).  A new stage: a line here and a function
# stage_NAME below.
read -r -d '' stage_table <<'TABLE' || true
default         | @suite /usr/bin/python3:python3 | gcc | the whole suite built by GCC with warnings as errors (preset `gcc`); an edit of any file its configure reads configures again
proof           | @build /usr/bin/python3:python3 python3-z3 | proof proof-portable | the overlap verdict proven exact (Z3) for every input of the header's domain, and the proof's model the same as both forms of the library
clang           | @suite @clang | clang | the whole suite built by clang
sanitize        | @suite | sanitize sanitize-portable | the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, every error fatal, for the vector code and the plain-C++ code
tsan            | @suite | tsan | the whole suite under ThreadSanitizer, every export called from many threads at once
fuzz            | @suite @clang libclang-rt-14-dev | fuzz | the contract model holds for 20000 seeded libFuzzer inputs after the seed corpus
valgrind        | @suite valgrind:valgrind | gcc | every test program of the `gcc` tree and the example run under memcheck without an error, such as a read of uninitialised memory
budgets         | @build libbenchmark-dev @clang clang++-19:clang-19 valgrind:valgrind /usr/bin/python3:python3 | count-* | the library's own instructions per call on every budget path are within budget for gcc -O2 and -O3, clang 14 and clang 19
windows         | @suite @windows /usr/bin/python3:python3 | windows | the MinGW DLL passes the whole suite and the example under Wine
portable        | @suite @windows | portable-* | the plain-C++ code (no GNU extensions, as MSVC's `cl` gets) passes the whole suite, natively and as the MinGW DLL
windows-clangcl | @suite @clang @windows_clangcl | windows-clangcl windows-clangcl-suite consumer-windows-clangcl | the clang-cl DLL passes the MinGW-built suite under Wine, and one prefix of both builds serves both toolchains' consumers
arm64           | @build googletest @arm64 | linux-arm64 linux-arm64-gcc big-endian windows-arm64-clangcl | the code on ARM64: the suite under qemu (clang 14, gcc), big-endian rectangles whole, no x18 in the ARM64 DLL
arm64-wine      | @suite @windows_clangcl qemu-aarch64:qemu-user qemu-user-binfmt timeout:coreutils | gcc arm64-wine | the Windows ARM64 DLL runs under the arm64 Wine and answers every export as the Linux build and the x64 DLLs do
buildtypes      | @suite @clang @windows_clangcl | release-* debug-* | Release builds (gcc, clang, both DLLs) pass the whole suite; the Release and Debug DLLs pass the artifact check
hardening       | @suite dpkg-buildflags:dpkg-dev @windows | hardening-* | packagers' hardening flags break neither the suite nor the artifacts, and no `/RTC` reaches the clang-cl library
artifacts       | @build @windows_clangcl | gcc windows windows-clangcl windows-arm64-clangcl artifacts-lld-link-14 | the built libraries export, import and load as they must: names, ordinals, no entry point, no data of their own
consumer        | @build pkg-config:pkgconf @windows | consumer-native consumer-windows | the installed package is found and linked by CMake and by pkg-config, natively and under Wine
subproject      | @build @windows | subproject-native subproject-windows | another project builds the library inside its own build (FetchContent, add_subdirectory) without GoogleTest
release         | @build pkg-config:pkgconf @release | release | the release archives are the same byte for byte when rebuilt, and work unpacked as users take them
docs            | @suite @clang libclang-rt-14-dev doxygen:doxygen /usr/bin/python3:python3 python3-markdown-it | docs docs-targets | the reference builds without a warning; the pages' links, commands, counts and stage table hold
picture         | @build rsvg-convert:librsvg2-bin | gcc picture | `docs/model.svg` is what the example draws, and it renders
headers         | g++:g++ @clang @windows_clangcl | - | each public header compiles alone, warning-free, in every C and C++ standard with gcc, clang and clang-cl
lint            | @build @clang clang-format-14:clang-format-14 clang-tidy-14:clang-tidy-14 | lint | every C and C++ file is formatted (clang-format 14), and the library's sources pass clang-tidy
TABLE
# Of the needs: proof takes Z3's Python module for the system's python3;
# budgets takes Google Benchmark's package, which bench/ needs to configure,
# and builds with gcc, clang 14 and clang 19; the arm64 Wine of arm64-wine is
# unpacked, not installed (scripts/arm64_wine.sh), and its programs run
# through qemu-user, registered by qemu-user-binfmt's entry; docs lists the
# targets of every preset a page names, the fuzzer's too (clang, its
# runtimes, the suite).
# Field $2 (1 name, 2 needs, 3 trees, 4 claim) of stage $1's line.
stage_field() {
  local name needs trees claim
  while IFS='|' read -r name needs trees claim; do
    name=${name// /}
    [[ $name == "$1" ]] || continue
    local -a words
    case $2 in
      2) read -ra words <<<"$needs" ;;
      3) read -ra words <<<"$trees" ;;
      4) claim=${claim# }; echo "$claim"; return 0 ;;
    esac
    echo "${words[*]}"  # quoted: a glob of the trees stays a glob
    return 0
  done <<<"$stage_table"
  echo "unknown stage: $1 (stages: $all_stages)" >&2
  return 1
}
all_stages=$(sed -n 's/^\([a-z0-9-]*\) *|.*/\1/p' <<<"$stage_table" | tr '\n' ' ')
all_stages=${all_stages% }
if [[ ${1:-} == --list ]]; then
  for stage in $all_stages; do printf '%s\t%s\n' "$stage" "$(stage_field "$stage" 4)"; done
  exit 0
fi

build_root=${TEQIP_BUILD_ROOT:-build}
stages=${TEQIP_STAGES:-$all_stages}
jobs=${TEQIP_JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}
test_jobs=${TEQIP_JOBS:-${CTEST_PARALLEL_LEVEL:-$(nproc)}}
for n in "$jobs" "$test_jobs"; do
  [[ $n =~ ^[1-9][0-9]*$ ]] ||
    { echo "TEQIP_JOBS and the parallel levels are positive numbers, not '$n'" >&2; exit 2; }
done
# The scripts that the stages call, and builds started without -j, keep to it.
export TEQIP_JOBS=$jobs CMAKE_BUILD_PARALLEL_LEVEL=$jobs CTEST_PARALLEL_LEVEL=$test_jobs

log() { printf '\n==== %s\n' "$*"; }

# ---- Tools ------------------------------------------------------------------
# What each stage needs, as "command:package" (a command on PATH that the
# Debian package brings) or "package" alone where the package has no command
# of its own, which dpkg is then asked about.  Only the asked stages' needs
# are checked and installed, so that one stage runs on a machine that has
# just its tools.
skip_windows=${TEQIP_SKIP_WINDOWS:-0}
[[ $skip_windows == 0 ]] || skip_windows=1
if ((skip_windows)) && [[ ${CI:-} == true ]]; then
  echo "TEQIP_SKIP_WINDOWS is refused in CI: the Windows DLLs are the real target" >&2
  exit 1
fi
# timeout bounds the programs that the stages run outside ctest.
tools_build=(cmake:cmake ninja:ninja-build g++:g++ timeout:coreutils)
# The suite: GoogleTest, and Google Benchmark for the benchmarks' own tests.
tools_suite=("${tools_build[@]}" googletest libbenchmark-dev)
tools_clang=(clang:clang)
# The MinGW-w64 cross compiler and Wine to run its programs.
tools_mingw=(x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64
             x86_64-w64-mingw32-objdump:binutils-mingw-w64-x86-64 wine:wine wine64)
# The MSVC-style toolchain: clang-cl, lld-link, llvm-rc, llvm-dlltool; the
# DLL is linked by lld-link 19, whose export table is link.exe's
# (cmake/TeqipClangCl.cmake); binutils-multiarch's objdump reads the ARM64
# DLL, python3 its version resource (scripts/check_artifacts.sh).
tools_clangcl=(clang-cl-14:clang-tools-14 clang-14 lld-link-14:lld-14 llvm-rc-14:llvm-14
               lld-link-19:lld-19 binutils-multiarch /usr/bin/python3:python3)
# The Linux aarch64 cross build: clang 14 (the Windows ARM64 DLL's code
# generator) and Debian's cross GCC, whose package brings the aarch64 C and
# C++ libraries, start files and binutils that clang links with; qemu-user
# runs the programs.
tools_arm64=(clang-14:clang-14 aarch64-linux-gnu-g++:g++-aarch64-linux-gnu libc6-dev-arm64-cross
             libstdc++-12-dev-arm64-cross qemu-aarch64:qemu-user)
# The big-endian probe (scripts/check_big_endian.sh): clang, ld.lld, and
# qemu-aarch64_be from qemu-user.
tools_arm64+=(clang++:clang ld.lld:lld)
tools_windows=()
((skip_windows)) || tools_windows=("${tools_mingw[@]}")
tools_windows_clangcl=()
((skip_windows)) || tools_windows_clangcl=("${tools_mingw[@]}" "${tools_clangcl[@]}")
# The ARM64 DLL's code, read with llvm-objdump.
((skip_windows)) || tools_arm64+=("${tools_clangcl[@]}")
# The release archives (zip), the trace of the programs that make them
# (strace, for their BUILDINFO) and the comparison of two builds of them.
tools_release=()
((skip_windows)) ||
  tools_release=("${tools_windows_clangcl[@]}" zip:zip unzip:unzip strace:strace
                 diffoscope:diffoscope-minimal python3-markdown-it)
# What stage $1 needs, its @lists expanded.
stage_tools() {
  local need needs
  needs=$(stage_field "$1" 2) || return 1
  for need in $needs; do
    if [[ $need == @* ]]; then
      local -n list=tools_${need#@}
      echo "${list[@]}"
      unset -n list
    else
      echo "$need"
    fi
  done
}
all_needs=()
for stage in $stages; do
  needs=$(stage_tools "$stage") || exit 2
  read -ra needs <<<"$needs"
  all_needs+=("${needs[@]}")
done
install_missing "${all_needs[@]}" || exit 1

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

# Runs ctest in a build tree and adds its counts to the totals.  The whole
# output goes to ctest.log in the tree (a file, not a pipe, which a Wine
# process left running would hold open); the screen gets the counts and, for
# a failing run, the first few failed tests' output in full and the rest by
# name and number (ctest_failures), so that the cause is on the first screen.
run_ctest() {
  local dir=$1 out=$1/ctest.log rc total fails
  shift
  echo "ctest in $dir, output in $out"
  set +e
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$test_jobs" "$@" >"$out" 2>&1
  rc=$?
  set -e
  total=$(sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)/\2/p' "$out" | tail -1)
  fails=$(sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)/\1/p' "$out" | tail -1)
  ((rc == 0)) || ctest_failures "$out"
  grep -E 'tests passed, |^Total Test time' "$out" || true
  # A Windows tree's Wine prefix goes with its tests, so that a stage keeps
  # one at a time.
  [[ ! -d $dir/wineprefix ]] || wine_prefix_remove "$dir"
  passed=$((passed + ${total:-0} - ${fails:-0}))
  failed=$((failed + ${fails:-0}))
  if ((rc != 0)); then
    ((${fails:-0} > 0)) || failed=$((failed + 1))
    summary
    exit "$rc"
  fi
}
# Prints what ctest log $1 says of its failed tests: the output of the first
# three in full, less GoogleTest's frame lines, then the names of the first
# ten and how many more failed; without failed tests (ctest itself failed),
# the log's last lines.
ctest_failures() {
  local log=$1
  if ! grep -q '^The following tests FAILED:' "$log"; then
    tail -n 20 "$log"
    return
  fi
  awk -v shown=3 '
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
      block = 0
      if ($0 !~ / Passed +[0-9.]+ sec$/ && ++failures <= shown) { block = 1; print "" }
    }
    /^ +Start +[0-9]+: / { block = 0 }
    /tests passed, .* failed out of / { block = 0 }
    block && !/^(Running main\(\) from |Note: Google Test filter|\[(=+|-+| RUN +|  PASSED  )\]|$)/
    /^The following tests FAILED:/ { listing = 1; print ""; print; next }
    listing && /^\t/ && ++listed <= 10
    END {
      if (listed > 10) printf "\t... and %d more failed tests (all of them: %s)\n", listed - 10, FILENAME
    }' "$log"
}

# Configures, builds and tests one configure preset in its own build tree.
run_preset() { run_preset_in "$1" "$build_root/$1" "${@:2}"; }
# The same in build tree $2, with configure arguments $3...
run_preset_in() {
  local preset=$1 dir=$2 name=${2##*/}
  shift 2
  log "preset $preset${*:+ $*}"
  # Tests asked for: a missing GoogleTest fails the configure, naming its package.
  cmake --preset "$preset" -B "$dir" -DTEQIP_BUILD_TESTS=ON "$@" >/dev/null || fail "configure $name"
  cmake --build "$dir" -j "$jobs" || fail "build $name"
  run_ctest "$dir"
}

# ---- Stages -----------------------------------------------------------------
# The test command's own native build: preset gcc (pinned GCC, Ninja,
# warnings as errors), in a tree apart from the users' preset default; and
# every file of the sources its configure reads is an input of the configure,
# so that an edit of one configures again.
stage_default() {
  run_preset gcc
  run_checks "configure inputs (gcc)" scripts/check_configure_inputs.py "$build_root/gcc"
}
# The overlap verdict proven exact for every input of the header's domain
# (tests/proof/overlap_proof.py, with Z3), every condition of the domain
# shown needed, each counterexample run through the library too; then the
# proof's model of the code compared with the library on seeded random
# records, built in its vector form (preset gcc) and its plain one
# (TEQIP_PELFUNC_PORTABLE), each in a tree of its own.
stage_proof() {
  local vector=$build_root/proof plain=$build_root/proof-portable
  log "proof: the overlap verdict (Z3), and its model against the library"
  cmake --preset gcc -B "$vector" -DTEQIP_BUILD_TESTS=OFF -DTEQIP_BUILD_EXAMPLES=OFF >/dev/null ||
    fail "configure proof"
  cmake --preset gcc -B "$plain" -DTEQIP_BUILD_TESTS=OFF -DTEQIP_BUILD_EXAMPLES=OFF \
    -DTEQIP_PELFUNC_PORTABLE=ON >/dev/null || fail "configure proof-portable"
  cmake --build "$vector" -j "$jobs" --target teqip_pelfunc >/dev/null || fail "build proof"
  cmake --build "$plain" -j "$jobs" --target teqip_pelfunc >/dev/null || fail "build proof-portable"
  run_checks "proof" /usr/bin/python3 -B tests/proof/overlap_proof.py --library "$vector/geometry"
  run_checks "proof: the model against the library" /usr/bin/python3 -B \
    tests/proof/overlap_against_library.py "$vector/geometry" "$plain/geometry"
}
stage_clang() { run_preset clang; }
# The suite under ASan and UBSan, for the library's vector code and then for
# its plain-C++ code (TEQIP_PELFUNC_PORTABLE, which no other sanitized build
# compiles): a signed overflow in either fails here.
stage_sanitize() {
  local portable=$build_root/sanitize-portable
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  run_preset sanitize
  run_preset_in sanitize "$portable" -DTEQIP_PELFUNC_PORTABLE=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
  portable_compile_line "$portable"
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
# Reference documentation; any Doxygen warning (an undocumented item, a link
# to a missing heading) fails.
stage_docs() {
  local dir=$build_root/docs
  log "docs"
  # The pages' links and the commands of their code blocks; first, that the
  # check finds each kind of fault.
  run_checks "docs: the check of the pages" \
    scripts/check_docs.py --self-test tests/docs/faulty_page.md --trees "$build_root/docs-targets"
  run_checks "docs: pages" scripts/check_docs.py --trees "$build_root/docs-targets"
  # What bench/perf_report.py makes of timing results and of the words of
  # the performance pages (docs/performance/notes.md).
  run_checks "docs: the performance pages' generator" /usr/bin/python3 -B bench/perf_report_test.py
  cmake --preset gcc -B "$dir" -DTEQIP_BUILD_TESTS=OFF -DTEQIP_BUILD_EXAMPLES=OFF >/dev/null ||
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
  run_checks "docs: the check of the HTML" scripts/check_docs.py --self-test tests/docs/faulty_page.html
  run_checks "docs: HTML links" scripts/check_docs.py --html "$dir/docs/html"
}
# The picture of the example's runs that the README and the reference show:
# the example redraws it (as ctest's example_pel_sum does in every build),
# it must be the committed docs/model.svg, and rsvg-convert must render it
# to an image of the size it declares with something drawn on it (many times
# the bytes of a blank page of that size).
stage_picture() {
  local dir=$build_root/gcc out=$build_root/picture width height size blank
  log "picture: docs/model.svg redrawn by the example and rendered"
  cmake --preset gcc -B "$dir" >/dev/null || fail "configure gcc"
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
  # An input that runs 10 seconds is a failure of its own (libFuzzer's
  # default is 20 minutes), and the whole run is bounded too.
  if timeout -k 10 600 "$dir/fuzz/pelfunc_fuzz" -runs=$runs -seed=1 -max_len=512 -timeout=10 \
    -artifact_prefix="$work/" "$work" fuzz/corpus >"$work/log" 2>&1; then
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
  local dir=$build_root/gcc program limit
  log "valgrind memcheck (gcc build)"
  cmake --preset gcc -B "$dir" >/dev/null || fail "configure gcc"
  cmake --build "$dir" -j "$jobs" || fail "build gcc"
  # Each program whole within the tree's limit for it (cmake/TeqipTestTimeout.cmake).
  limit=$(sed -n 's/^TEQIP_TEST_TIMEOUT_VALGRIND:INTERNAL=//p' "$dir/CMakeCache.txt")
  [[ -n $limit ]] || fail "valgrind: no TEQIP_TEST_TIMEOUT_VALGRIND in $dir"
  local -a programs
  mapfile -t programs < <(ctest --test-dir "$dir" -N -V |
    sed -n 's/^[0-9]*: Test command: \([^ ]*\) "--gtest_filter.*/\1/p' | sort -u |
    grep -v '/no_allocation_tests$')
  ((${#programs[@]})) || fail "valgrind: no test programs found in $dir"
  for program in "${programs[@]}"; do
    if timeout -k 10 "$limit" valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
      --errors-for-leak-kinds=definite --track-origins=yes --quiet "$program" --gtest_brief=1; then
      echo "ok - valgrind: ${program##*/}"
      passed=$((passed + 1))
    else
      fail "valgrind: ${program##*/}"
    fi
  done
  # The example, drawing its picture too.
  if timeout -k 10 "$limit" valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
    --errors-for-leak-kinds=definite --track-origins=yes --quiet "$dir/examples/pel_sum" \
    --svg "$dir/examples/valgrind_model.svg" >/dev/null; then
    echo "ok - valgrind: pel_sum --svg"
    passed=$((passed + 1))
  else
    fail "valgrind: pel_sum --svg"
  fi
}

# The library's own instructions per call on the budget paths, counted
# under callgrind for gcc -O2 and -O3, clang 14 -O2 and clang 19 -O2, each
# against its budgets (bench/budgets.py): a change that costs instructions,
# such as an inlining lost, fails here (bench/budgets.sh).
stage_budgets() {
  log "budgets: own instructions on the budget paths (gcc -O2, -O3, clang 14, clang 19)"
  run_checks "budgets" bench/budgets.sh "$build_root"
}

# Configures and builds preset windows in tree $1 (configure arguments
# $2...), and runs its suite and the example under Wine (through
# cmake/wine_run.sh).  The tree's Wine prefix is complete before ctest lists
# the tests, which would otherwise each wait for it.
run_windows_suite() {
  local dir=$1 name=${1##*/}
  shift
  cmake --preset windows -B "$dir" "$@" >/dev/null || fail "configure $name"
  cmake --build "$dir" -j "$jobs" || fail "build $name"
  wine_prefix_init "$dir" || fail "$name: no Wine found, or Wine could not create its prefix"
  run_ctest "$dir"
}
# The Windows DLL, cross-built from the same sources, with the whole suite
# and the example under Wine.
stage_windows() {
  local dir=$build_root/windows
  if ((skip_windows)); then
    windows_skipped_notice
    return
  fi
  log "preset windows (MinGW-w64, tests under Wine)"
  run_windows_suite "$dir"
  # The Windows configure reads files of its own (LICENSE, for the version
  # resource).
  run_checks "configure inputs (windows)" scripts/check_configure_inputs.py "$dir"
}
# The library's plain-C++ code, which a compiler without the GNU extensions
# (MSVC's cl) gets, built here by gcc and MinGW with TEQIP_PELFUNC_PORTABLE
# (no forced inlining, no unroll hint, no vector types): the whole suite
# natively (preset gcc) and for the MinGW DLL under Wine.  Each tree's
# library compile line must carry the definition, or the stage would test
# the other code a second time.
stage_portable() {
  local dir=$build_root/portable-gcc windows=$build_root/portable-windows
  run_preset_in gcc "$dir" -DTEQIP_PELFUNC_PORTABLE=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
  portable_compile_line "$dir"
  if ((skip_windows)); then
    windows_skipped_notice
    return
  fi
  log "portable: preset windows with TEQIP_PELFUNC_PORTABLE (tests under Wine)"
  run_windows_suite "$windows" -DTEQIP_PELFUNC_PORTABLE=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
  portable_compile_line "$windows"
}
# Passes when the library of tree $1 is compiled with TEQIP_PELFUNC_PORTABLE
# and nothing outside its target (whose version resource gets it too).
portable_compile_line() {
  local db=$1/compile_commands.json others
  grep '"command":.*geometry/teqip_pelfunc\.cpp"' "$db" | grep -q -- '-DTEQIP_PELFUNC_PORTABLE\b' ||
    fail "portable: TEQIP_PELFUNC_PORTABLE is not on the library's compile line (${1##*/})"
  others=$(grep '"command":' "$db" | grep -v '/teqip_pelfunc\.dir/' |
    grep -c -- '-DTEQIP_PELFUNC_PORTABLE\b' || true)
  ((others == 0)) || fail "portable: TEQIP_PELFUNC_PORTABLE reaches $others other compile lines (${1##*/})"
  echo "ok - portable: the library alone compiled with TEQIP_PELFUNC_PORTABLE (${1##*/})"
  passed=$((passed + 1))
}
# The library's code on ARM64: the whole suite, the example and the fuzz
# target on 20000 seeded random inputs after its seed corpus (tests
# fuzz_random_*, without libFuzzer), cross-built for Linux on aarch64 and run
# under qemu-user (the toolchain file's emulator): with clang 14, the code
# generator of the Windows ARM64 DLL, and with Debian's aarch64 gcc.  No
# Windows on ARM64 runs here; of what its calling convention adds, the
# stage checks that the Windows ARM64 DLL's code never names x18, which
# Windows keeps pointing at the thread's TEB (Linux code may use it as a
# scratch register, and the aarch64 library here does).
stage_arm64() {
  local dir=$build_root/windows-arm64-clangcl code instructions
  run_preset linux-arm64
  run_preset linux-arm64-gcc
  log "arm64: the rectangles reach the services whole on a big-endian target (aarch64_be)"
  scripts/check_big_endian.sh "$build_root/big-endian" || fail "arm64: big-endian probe"
  passed=$((passed + 1))
  if ((skip_windows)); then
    windows_skipped_notice
    return
  fi
  log "arm64: the Windows ARM64 DLL's code leaves x18 alone"
  cmake --preset windows-arm64-clangcl -B "$dir" >/dev/null || fail "configure windows-arm64-clangcl"
  cmake --build "$dir" -j "$jobs" --target teqip_pelfunc || fail "build windows-arm64-clangcl"
  code=$(llvm-objdump-14 -d --no-show-raw-insn "$dir/bin/teqip_pelfunc.dll") ||
    fail "arm64: llvm-objdump could not read the ARM64 DLL"
  instructions=$(grep -cE '^ *[0-9a-f]+:' <<<"$code" || true)
  ((instructions > 0)) || fail "arm64: no code in the ARM64 DLL"
  if grep -E '\b[wx]18\b' <<<"$code"; then
    fail "arm64: the ARM64 DLL's code uses x18, the TEB pointer on Windows"
  fi
  echo "ok - arm64: none of the ARM64 DLL's $instructions instructions names x18"
  passed=$((passed + 1))
}
# The Windows ARM64 DLL as built, under Debian's arm64 Wine (unpacked into
# the build tree; qemu-user through binfmt_misc, which scripts/arm64_wine.sh
# sets up only where missing and undoes): the freestanding consumer, and the
# digest driver, whose digest of every export's answers on seeded inputs must
# be that of the Linux build, whose whole suite runs here first, and of the
# x64 DLLs under the amd64 Wine; every ARM64 export call leaves x18 alone.
stage_arm64-wine() {
  if ((skip_windows)); then
    windows_skipped_notice
    return
  fi
  run_preset gcc -DTEQIP_BUILD_DIGEST=ON
  log "arm64-wine: the ARM64 DLL under the arm64 Wine, its digests against the Linux and x64 builds'"
  run_checks "arm64-wine" scripts/arm64_wine.sh "$build_root"
}
# Builds the clang-cl DLL in tree $1 (preset windows-clangcl, configure
# arguments $3...), then the MinGW suite and example in tree $2 against it
# (TEQIP_PELFUNC_PREBUILT), and runs them under Wine.
run_mingw_suite_against() {
  local dll_tree=$1 suite=$2 name=${2##*/}
  shift 2
  cmake --preset windows-clangcl -B "$dll_tree" "$@" >/dev/null || fail "configure ${dll_tree##*/}"
  cmake --build "$dll_tree" -j "$jobs" || fail "build ${dll_tree##*/}"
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
  log "preset windows-clangcl (clang-cl, lld-link); the MinGW suite and example under Wine against it"
  run_mingw_suite_against "$dir" "$suite"

  log "consumer: both toolchains' builds in one prefix, a MinGW and a clang-cl consumer (under Wine)"
  run_checks "consumer (windows-clangcl)" scripts/consumer.sh windows-clangcl "$build_root"
}
# The build types users make besides the presets' RelWithDebInfo: Release
# (gcc -O3, clang -O3, the MinGW DLL, the clang-cl DLL), each with the whole
# suite (the clang-cl DLL's under Wine, run by the MinGW programs), and Debug
# DLLs from both Windows toolchains; every DLL through the artifact check.
stage_buildtypes() {
  local preset dir
  for preset in gcc clang; do
    run_preset_in "$preset" "$build_root/release-$preset" -DCMAKE_BUILD_TYPE=Release
  done
  if ((skip_windows)); then
    windows_skipped_notice
    return
  fi
  log "preset windows, Release (tests under Wine)"
  run_windows_suite "$build_root/release-windows" -DCMAKE_BUILD_TYPE=Release

  log "preset windows-clangcl, Release; the MinGW suite under Wine against it"
  run_mingw_suite_against "$build_root/release-windows-clangcl" "$build_root/release-windows-clangcl-suite" \
    -DCMAKE_BUILD_TYPE=Release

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
# Packagers' hardening flags, which must not break the library: the Linux
# build with dpkg-buildflags' CFLAGS, CXXFLAGS and LDFLAGS, and the MinGW
# build with an MSYS2 package build's (MinGW's ld refuses ELF's -z relro),
# each with the whole suite (the DLL's under Wine) and the artifact check;
# then the MSVC-style Debug build with a packager's /RTC flags besides
# CMake's /RTC1, whose run-time checks call into a C runtime: none may reach
# the library's compile line (clang-cl would ignore them; cl would not).
# Each tree is configured afresh, since the flags are read at the first
# configure only.
stage_hardening() {
  local linux=$build_root/hardening-linux windows=$build_root/hardening-windows
  local clangcl=$build_root/hardening-clangcl mingw_flags="-O2 -pipe -Wp,-D_FORTIFY_SOURCE=2 -fstack-protector-strong"
  local -a trees=("$linux")
  log "hardening: preset gcc with dpkg-buildflags' flags"
  rm -f "$linux/CMakeCache.txt"
  CFLAGS="$(dpkg-buildflags --get CFLAGS)" CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS)" \
    LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" run_preset_in gcc "$linux"
  grep -q '^CMAKE_CXX_FLAGS:STRING=.*-fstack-protector-strong' "$linux/CMakeCache.txt" ||
    fail "hardening: dpkg-buildflags' CXXFLAGS did not reach the Linux build"
  if ((skip_windows)); then
    windows_skipped_notice
  else
    log "hardening: preset windows with MSYS2's flags (tests under Wine)"
    rm -f "$windows/CMakeCache.txt"
    CFLAGS="$mingw_flags" CXXFLAGS="$mingw_flags" LDFLAGS="-pipe" run_windows_suite "$windows"
    trees+=("$windows")

    log "hardening: preset windows-clangcl, Debug, with /RTCsu: the library's compile line"
    rm -f "$clangcl/CMakeCache.txt"
    env CFLAGS="/RTCsu" CXXFLAGS="/RTCsu" cmake --preset windows-clangcl -B "$clangcl" \
      -DCMAKE_BUILD_TYPE=Debug -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null ||
      fail "configure hardening (clang-cl)"
    cmake --build "$clangcl" -j "$jobs" || fail "build hardening (clang-cl)"
    grep -q '^CMAKE_CXX_FLAGS_DEBUG:STRING=.*/RTC1' "$clangcl/CMakeCache.txt" &&
      grep -q '^CMAKE_CXX_FLAGS:STRING=.*/RTCsu' "$clangcl/CMakeCache.txt" ||
      fail "hardening: the clang-cl build was not given /RTC flags"
    if grep '"command":.*geometry/teqip_pelfunc\.cpp"' "$clangcl/compile_commands.json" | grep -q '/RTC'; then
      fail "hardening: /RTC on the library's compile line (clang-cl Debug)"
    fi
    echo "ok - hardening: no /RTC on the library's compile line (clang-cl Debug)"
    passed=$((passed + 1))
    trees+=("$clangcl")
  fi
  log "artifacts: the libraries built with hardening flags"
  run_checks "artifacts (hardening)" scripts/check_artifacts.sh "${trees[@]}"
}
# The public headers, each alone, warning-free under strict consumers' flags.
stage_headers() {
  if ((skip_windows)); then
    log "headers: gcc and clang, every C and C++ standard, warnings as errors"
    windows_skipped_notice
    run_checks "headers" scripts/check_headers.sh --no-clang-cl
  else
    log "headers: gcc, clang and clang-cl, every C and C++ standard, warnings as errors"
    run_checks "headers" scripts/check_headers.sh
  fi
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
# no data or constructors of their own (scripts/check_artifacts.sh), the
# ARM64 DLL too; and the check shown to refuse the export table that
# lld-link 14 makes (ordinal base 0, an empty slot 0).
stage_artifacts() {
  local trees=("$build_root/gcc") preset dir
  ((skip_windows)) ||
    trees+=("$build_root/windows" "$build_root/windows-clangcl" "$build_root/windows-arm64-clangcl")
  log "artifacts$( ((skip_windows)) && echo ' (Linux only: WINDOWS SKIPPED)')"
  for dir in "${trees[@]}"; do
    preset=${dir##*/}
    [[ -f $dir/CMakeCache.txt ]] || cmake --preset "$preset" -B "$dir" >/dev/null || fail "configure $preset"
    cmake --build "$dir" -j "$jobs" --target teqip_pelfunc >/dev/null || fail "build $preset"
  done
  run_checks "artifacts" scripts/check_artifacts.sh "${trees[@]}"
  ((skip_windows)) && return
  dir=$build_root/artifacts-lld-link-14
  cmake --preset windows-clangcl -B "$dir" -DCMAKE_LINKER=/usr/lib/llvm-14/bin/lld-link >/dev/null ||
    fail "configure windows-clangcl with lld-link 14"
  cmake --build "$dir" -j "$jobs" --target teqip_pelfunc >/dev/null || fail "build with lld-link 14"
  if scripts/check_artifacts.sh "$dir" >"$dir/check.log" 2>&1 ||
    ! grep -q 'FAIL: ordinal base 0, not 1' "$dir/check.log"; then
    cat "$dir/check.log"
    fail "artifacts: the check passes the export table of lld-link 14"
  fi
  echo "ok - artifacts: the check refuses lld-link 14's export table (ordinal base 0, empty slot)"
  passed=$((passed + 1))
}

# ---- Cleaning up --------------------------------------------------------------
# The folders of the build root, one a line.
build_trees() { find "$build_root" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' 2>/dev/null | sort; }
# Whether tree $1 is one that a stage of $2... names.
named_by() {
  local tree=$1 stage pattern
  shift
  local -a patterns
  for stage; do
    read -ra patterns <<<"$(stage_field "$stage" 3)"
    for pattern in "${patterns[@]}"; do
      # shellcheck disable=SC2053 # a glob of the stage table
      [[ $tree == $pattern ]] && return 0
    done
  done
  return 1
}
# Every Wine prefix of the build root (about 700 MB each; a tree's emulator
# makes it anew on first use), the check scripts' trees' too.
remove_wine_prefixes() {
  local prefix
  while IFS= read -r prefix; do
    wine_prefix_remove "${prefix%/wineprefix}"
  done < <(find "$build_root" -maxdepth 6 -type d -name wineprefix -prune 2>/dev/null)
}
# After stage $1, with the stages $2... still to run: every Wine prefix goes;
# the stage's trees that no later stage names go too, unless
# TEQIP_KEEP_BUILD=1; and a tree the run made that the stage's line does not
# name fails the stage, so that the table stays true.
clean_after() {
  local stage=$1 tree
  shift
  remove_wine_prefixes
  while IFS= read -r tree; do
    named_by "$tree" "$stage" && continue
    [[ " ${trees_before[*]} " == *" $tree "* ]] && continue
    fail "$stage: made $build_root/$tree, which its line of the stage table (scripts/test.sh) does not name"
  done < <(build_trees)
  [[ ${TEQIP_KEEP_BUILD:-0} == 1 ]] && return
  while IFS= read -r tree; do
    named_by "$tree" "$stage" && ! named_by "$tree" "$@" || continue
    rm -rf "${build_root:?}/$tree"
  done < <(build_trees)
}

# A failed run keeps its trees to look into, but not its Wine prefixes.
trap remove_wine_prefixes EXIT
((skip_windows)) && windows_skipped_notice
read -ra run_stages <<<"$stages"
for ((k = 0; k < ${#run_stages[@]}; ++k)); do
  mapfile -t trees_before < <(build_trees)
  "stage_${run_stages[k]}"
  clean_after "${run_stages[@]:k}"
done

summary
