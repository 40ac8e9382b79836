#!/usr/bin/env bash
# Measures the library and rewrites the performance pages, docs/performance.md
# and docs/performance/stores.md, and the plot: builds preset gcc in its own
# tree, runs the benchmark (time per call of every export beside its floor,
# the bounds-check comparison and the pel work), counts the library's own
# instructions per call under callgrind for the default build and for each
# other compiler and level (the aarch64 build under qemu-user, whose count is
# first checked against callgrind's on the default build), and times the
# Linux gcc and clang builds and the Windows DLLs (MinGW and clang-cl, under
# Wine) with the hand-written timing loop against the stand-in services as
# their compiler builds them and against stand-ins that store a rectangle in
# each of three ways; with TEQIP_BENCH_AGAINST, a reference revision's
# library beside the current one in each of those runs.  The words of the
# pages are docs/performance/notes.md's.  Not part of the test command's
# pass/fail; the instruction budgets that the page shows (bench/budgets.py)
# are the test command's stage budgets too.  Takes a few minutes, more with
# TEQIP_BENCH_AGAINST (below).
#
#   TEQIP_BUILD_ROOT        where the build trees go (default: build)
#   TEQIP_BENCH_REPETITIONS repetitions of each benchmark (default: 5)
#   TEQIP_BENCH_ROUNDS      rounds of the hand-written timing loop (default: 21)
#   TEQIP_BENCH_REPORT_ONLY set: measure nothing, write the pages again from the
#                           last run's results (kept in $TEQIP_BUILD_ROOT/bench-results),
#                           for instance after editing docs/performance/notes.md
#   TEQIP_BENCH_AGAINST     a revision of this repository (3e01245, main~1): its
#                           library, built from its own source and CMake in the
#                           build root (git archive; the checkout is not touched)
#                           by gcc, clang, MinGW and clang-cl, is timed beside
#                           the current one in every store-width run, and the
#                           page compares the two cell by cell
#   TEQIP_BENCH_PLACEMENTS  runs of each store-width timing, with placement seeds
#                           1 to N (bench/pelfunc_timing.cpp), each case taken as
#                           its median over them (default: 9 with
#                           TEQIP_BENCH_AGAINST, else one run, nothing moved)
#
# The store-width timing is 4 widths (the stand-ins' own accesses, 16, 8 and
# 4 bytes) times 3 runs (Linux gcc, Linux clang, Wine) times the placements.
# At 21 rounds a Linux run takes about 5 s and a Wine run about 10 s, so
# without TEQIP_BENCH_AGAINST the timing takes about 1.5 minutes of a run's
# few; with it each run times twice the libraries (8 s, 16 s), and 9
# placements make about 20 minutes.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/wine_prefix.sh
source scripts/install_tools.sh
source bench/count.sh

build_root=${TEQIP_BUILD_ROOT:-build}
dir=$build_root/bench
repetitions=${TEQIP_BENCH_REPETITIONS:-5}
rounds=${TEQIP_BENCH_ROUNDS:-21}
placements=${TEQIP_BENCH_PLACEMENTS:-}
against=${TEQIP_BENCH_AGAINST:-}
out=$(realpath -m "$build_root/bench-results")
# The counted builds (bench/builds.py), in the order of the page's table.
mapfile -t counted_builds < <(/usr/bin/python3 -B bench/builds.py | cut -d' ' -f1)
store_widths=(16 8 4)

# Writes the page and its plot from the results in $out.
report() {
  local args=() build width
  for build in "${counted_builds[@]}"; do
    [[ -d $out/cg-$build ]] && args+=(--toolchain "$build=$out/cg-$build")
  done
  for width in default "${store_widths[@]}"; do
    [[ -d $out/stores-$width ]] && args+=(--stores "$width=$out/stores-$width")
  done
  [[ -f $out/against.txt ]] && args+=(--against "$out/against.txt")
  mkdir -p docs
  /usr/bin/python3 -B bench/perf_report.py --bench "$out/bench.json" --callgrind "$out/callgrind" \
    --calls "$counted_calls" --repetitions "$repetitions" --rounds "$rounds" "${args[@]}" \
    --notes docs/performance/notes.md --plot docs/performance-share.svg --docs docs
  echo "wrote docs/performance.md, docs/performance/stores.md and docs/performance-share.svg"
}
if [[ -n ${TEQIP_BENCH_REPORT_ONLY:-} ]]; then
  report
  exit
fi

if [[ -n $against ]]; then
  against_rev=$(git rev-parse --verify --quiet "$against^{commit}") ||
    { echo "TEQIP_BENCH_AGAINST: $against is no revision of this repository" >&2; exit 1; }
  placements=${placements:-9}
fi
if [[ -n $placements ]] && ! [[ $placements =~ ^[1-9][0-9]*$ ]]; then
  echo "TEQIP_BENCH_PLACEMENTS: $placements is no number of runs" >&2
  exit 1
fi

packages=(cmake ninja-build g++ clang clang-19 libbenchmark-dev valgrind python3-minimal
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine wine64 clang-14 lld-14 llvm-14
  qemu-user g++-aarch64-linux-gnu libc6-dev-arm64-cross libstdc++-12-dev-arm64-cross)
install_missing "${packages[@]}" || exit 1
jobs=$(nproc)
rm -rf "$out"
mkdir -p "$out"

# One CPU, so that export and floor run under the same conditions: the last
# of those this script may run on (under `taskset -c 11-14 ./bench/bench.sh`
# CPU 14, and the builds use the four).
pin=()
command -v taskset >/dev/null &&
  pin=(taskset -c "$(/usr/bin/python3 -c 'import os; print(max(os.sched_getaffinity(0)))')")

cmake --preset gcc -B "$dir" -DTEQIP_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$dir" -j "$jobs" --target pelfunc_bench pelfunc_callgrind_driver pelfunc_qemu_count_driver

# The machine goes into the results, so that the page names the machine that
# measured, whichever writes the page.
"${pin[@]}" "$dir/bench/pelfunc_bench" --benchmark_repetitions="$repetitions" \
  --benchmark_context=cpu_model="$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)" \
  --benchmark_context=kernel="$(uname -r)" --benchmark_context=gcc="$(g++ --version | head -1)" \
  --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.1 \
  --benchmark_out="$out/bench.json" --benchmark_out_format=json
count_callgrind "$dir/bench/pelfunc_callgrind_driver" "$out/callgrind"

# Every build of bench/builds.py, in trees of their own with the library and
# the driver only (bench/count.sh): every compiler and level, gcc without
# its options (to show what they buy), and the aarch64 build (preset
# linux-arm64: clang 14, the Windows ARM64 DLL's code generator), which
# valgrind does not run: counted under qemu-user by bench/qemu_count.py,
# after the same count of the default build under qemu-x86_64 has given
# callgrind's figures on every case.
/usr/bin/python3 -B bench/qemu_count.py --qemu qemu-x86_64 --calls "$counted_calls" \
  --out "$out/qemu-x86_64" --same-as "$out/callgrind" "$dir/bench/pelfunc_qemu_count_driver"
for build in "${counted_builds[@]}"; do
  count_build "$build" "$build_root/count-$build" "$out/cg-$build" || exit 1
done

# Against each way a sibling library may store a rectangle (one 16-byte
# store, two of 8 bytes, four of 4) and against the stand-ins as the compiler
# builds them (default): stand-in services built for each, in trees of their
# own, timed by the hand-written loop with export beside floor in one
# process.  A Linux run loads a copy of its tree's library; a Windows run,
# under Wine in a prefix of the tree's own, loads copies of the MinGW DLL and
# the clang-cl DLL side by side, so that the DLLs are timed in one process
# against the same floors.  With TEQIP_BENCH_AGAINST each run loads the
# reference's library of the same build beside each of them.
clangcl=$build_root/bench-windows-clangcl
cmake --preset windows-clangcl -B "$clangcl" >/dev/null
cmake --build "$clangcl" -j "$jobs" --target teqip_pelfunc >/dev/null

# The library file $2 (libteqip_pelfunc.so or teqip_pelfunc.dll) that tree
# $1 built, wherever its revision's CMake puts it.
built_library() {
  local found
  found=$(find "$1" -name "$2" -not -path '*/CMakeFiles/*' | head -n 1)
  [[ -n $found ]] || { echo "no $2 in $1" >&2; exit 1; }
  realpath "$found"
}
# The libraries that library $1 imports, on one line.
imports() {
  case $1 in
    *.dll) x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' ;;
    *) readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' ;;
  esac | sort | tr '\n' ' '
}
# Copies the reference's library $1 to $2, after checking that it imports
# what the current library $3 imports by the same names: only then does it
# bind to the run's stand-ins, which the process has loaded already.
copy_against() {
  if [[ $(imports "$1") != "$(imports "$3")" ]]; then
    echo "TEQIP_BENCH_AGAINST: $1 imports $(imports "$1")where $3 imports $(imports "$3")" >&2
    exit 1
  fi
  cp "$1" "$2"
}

# The reference: revision $against_rev from its own source, in the build
# root, built by its own CMake and presets in the four builds timed below.
# Trees and source made anew, so that no file of another revision is left.
if [[ -n $against ]]; then
  # The name given and the commit, then its subject, for the page.
  git log -1 --format="$against%n%h%n%s" "$against_rev" >"$out/against.txt"
  against_src=$build_root/bench-against-src
  rm -rf "$against_src"
  mkdir -p "$against_src"
  git archive "$against_rev" | tar -x -C "$against_src"
  for build in gcc clang windows windows-clangcl; do
    tree=$build_root/bench-against-$build
    rm -rf "$tree"
    cmake -S "$against_src" --preset "$build" -B "$tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTEQIP_BUILD_TESTS=OFF -DTEQIP_BUILD_EXAMPLES=OFF -DTEQIP_BUILD_BENCHMARKS=OFF \
      -DTEQIP_BUILD_DOCS=OFF >/dev/null
    cmake --build "$tree" -j "$jobs" --target teqip_pelfunc >/dev/null
  done
fi

widths=(default "${store_widths[@]}")
for width in "${widths[@]}"; do
  mkdir -p "$out/stores-$width"
  for build in gcc clang windows; do
    tree=$build_root/bench-$build-stores$width
    cmake --preset "$build" -B "$tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEQIP_BUILD_TESTS=OFF \
      -DTEQIP_BUILD_EXAMPLES=OFF -DTEQIP_BUILD_BENCHMARKS=ON \
      -DTEQIP_BENCH_RECT_STORES="${width#default}" >/dev/null
    cmake --build "$tree" -j "$jobs" --target pelfunc_timing >/dev/null
    if [[ $build != windows ]]; then
      library=$(built_library "$tree" libteqip_pelfunc.so)
      cp "$library" "$tree/bench/libteqip_pelfunc_timed.so"
      if [[ -n $against ]]; then
        reference=$(built_library "$build_root/bench-against-$build" libteqip_pelfunc.so)
        copy_against "$reference" "$tree/bench/libteqip_pelfunc_against.so" "$library"
      fi
      continue
    fi
    cp "$tree/bin/teqip_pelfunc.dll" "$tree/bin/teqip_pelfunc_mingw.dll"
    cp "$clangcl/bin/teqip_pelfunc.dll" "$tree/bin/teqip_pelfunc_clangcl.dll"
    if [[ -n $against ]]; then
      reference=$(built_library "$build_root/bench-against-windows" teqip_pelfunc.dll)
      copy_against "$reference" "$tree/bin/teqip_pelfunc_against_mingw.dll" "$tree/bin/teqip_pelfunc.dll"
      reference=$(built_library "$build_root/bench-against-windows-clangcl" teqip_pelfunc.dll)
      copy_against "$reference" "$tree/bin/teqip_pelfunc_against_clangcl.dll" \
        "$clangcl/bin/teqip_pelfunc.dll"
    fi
    wine_prefix_init "$tree" || { echo "no Wine to run the Windows timing" >&2; exit 1; }
  done
done

# One timing run of every tree per placement seed, the seeds outermost, so
# that a slow spell of the machine falls on every build and width alike.
# The libraries' order in a run is the columns' order that
# bench/perf_report.py reads: the current ones, then the reference's.
for seed in $(seq "${placements:-1}"); do
  placement=()
  [[ -z $placements ]] || placement=(env TEQIP_TIMING_PLACEMENT="$seed")
  file=$seed.txt
  [[ -n $placements ]] || file=txt
  for width in "${widths[@]}"; do
    for build in gcc clang windows; do
      tree=$build_root/bench-$build-stores$width
      result=$out/stores-$width/$build.$file
      if [[ $build != windows ]]; then
        libraries=("$tree/bench/libteqip_pelfunc_timed.so")
        [[ -z $against ]] || libraries+=("$tree/bench/libteqip_pelfunc_against.so")
        "${placement[@]}" "${pin[@]}" "$tree/bench/pelfunc_timing" "$rounds" "${libraries[@]}" >"$result"
        continue
      fi
      libraries=(teqip_pelfunc_mingw.dll teqip_pelfunc_clangcl.dll)
      [[ -z $against ]] || libraries+=(teqip_pelfunc_against_mingw.dll teqip_pelfunc_against_clangcl.dll)
      wine_emulator "$tree"
      (cd "$tree/bin" && "${placement[@]}" "${pin[@]}" "${wine_run[@]}" ./pelfunc_timing.exe "$rounds" \
        "${libraries[@]}") >"$result"
    done
  done
done

report
