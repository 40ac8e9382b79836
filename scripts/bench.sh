#!/usr/bin/env bash
# Measures the library and rewrites docs/performance.md and its plot: builds
# preset gcc in its own tree, runs the benchmark (time per call of
# every export beside its floor, the bounds-check comparison and the pel
# work), counts the library's own instructions per call under callgrind for
# the default build and for each other compiler and level (the aarch64
# build under qemu-user, whose count is first checked against callgrind's on
# the default build), and times the
# Linux gcc and clang builds and the Windows DLLs (MinGW and clang-cl, under
# Wine) with the hand-written timing loop against stand-in services that
# store a rectangle in each of three ways.  The words of the page are
# docs/performance/notes.md's.  Not part of the test command's pass/fail;
# the instruction budgets that the page shows (bench/budgets.py) are the test
# command's stage budgets too.  Takes a few minutes.
#
#   TEQIP_BUILD_ROOT        where the build trees go (default: build)
#   TEQIP_BENCH_REPETITIONS repetitions of each benchmark (default: 5)
#   TEQIP_BENCH_ROUNDS      rounds of the hand-written timing loop (default: 21)
#   TEQIP_BENCH_REPORT_ONLY set: measure nothing, write the page again from the
#                           last run's results (kept in $TEQIP_BUILD_ROOT/bench-results),
#                           for instance after editing docs/performance/notes.md
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/wine_prefix.sh

build_root=${TEQIP_BUILD_ROOT:-build}
dir=$build_root/bench
repetitions=${TEQIP_BENCH_REPETITIONS:-5}
rounds=${TEQIP_BENCH_ROUNDS:-21}
calls=1000
out=$(realpath -m "$build_root/bench-results")
toolchain_configs=(gcc-O2 gcc-O3 clang-O2 clang19-O2 clang-O3 gcc-O2-untuned gcc-O3-untuned)
store_widths=(16 8 4)

# Writes the page and its plot from the results in $out.
report() {
  local args=() cfg width
  for cfg in "${toolchain_configs[@]}"; do
    [[ -d $out/cg-$cfg ]] && args+=(--toolchain "$cfg=$out/cg-$cfg")
  done
  [[ -d $out/cg-clang-aarch64 ]] && args+=(--toolchain "clang-aarch64=$out/cg-clang-aarch64")
  for width in "${store_widths[@]}"; do
    [[ -d $out/stores-$width ]] && args+=(--stores "$width=$out/stores-$width")
  done
  mkdir -p docs
  /usr/bin/python3 -B bench/perf_report.py --bench "$out/bench.json" --callgrind "$out/callgrind" \
    --calls "$calls" --repetitions "$repetitions" --rounds "$rounds" "${args[@]}" \
    --notes docs/performance/notes.md --plot docs/performance-share.svg --out docs/performance.md
  echo "wrote docs/performance.md and docs/performance-share.svg"
}
if [[ -n ${TEQIP_BENCH_REPORT_ONLY:-} ]]; then
  report
  exit
fi

packages=(cmake ninja-build g++ clang clang-19 libbenchmark-dev valgrind python3-minimal
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine wine64 clang-14 lld-14 llvm-14
  qemu-user g++-aarch64-linux-gnu libc6-dev-arm64-cross libstdc++-12-dev-arm64-cross)
missing=()
for pkg in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "missing packages: ${missing[*]} (run as root, or install them first)" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
jobs=$(nproc)
rm -rf "$out"
mkdir -p "$out"

# One CPU, so that export and floor run under the same conditions: the last
# of those this script may run on (under `taskset -c 11-14 ./scripts/bench.sh`
# CPU 14, and the builds use the four).
pin=()
command -v taskset >/dev/null &&
  pin=(taskset -c "$(/usr/bin/python3 -c 'import os; print(max(os.sched_getaffinity(0)))')")

# Counts the library's own instructions on every path: one callgrind dump
# per case, in $out/$2.
count_instructions() {
  local driver name=$2
  driver=$(realpath "$1/bench/pelfunc_callgrind_driver")
  mkdir -p "$out/$name"
  (cd "$out/$name" && valgrind --tool=callgrind --collect-atstart=no \
    "$driver" "$calls" 2>callgrind.log) ||
    { cat "$out/$name/callgrind.log" >&2; exit 1; }
}

cmake --preset gcc -B "$dir" -DTEQIP_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$dir" -j "$jobs" --target pelfunc_bench pelfunc_callgrind_driver pelfunc_qemu_count_driver

"${pin[@]}" "$dir/bench/pelfunc_bench" --benchmark_repetitions="$repetitions" \
  --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.1 \
  --benchmark_out="$out/bench.json" --benchmark_out_format=json
count_instructions "$dir" callgrind

# Every compiler and level, and gcc without its options (to show what they
# buy), in trees of their own with the library and the driver only.
for cfg in "${toolchain_configs[@]}"; do
  case $cfg in
    gcc-O2*) args=(--preset gcc -DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    gcc-O3*) args=(--preset gcc -DCMAKE_BUILD_TYPE=Release) ;;
    clang-O2) args=(--preset clang -DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    clang-O3) args=(--preset clang -DCMAKE_BUILD_TYPE=Release) ;;
    clang19-O2) args=(--preset clang -DCMAKE_BUILD_TYPE=RelWithDebInfo
                      -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19) ;;
  esac
  tuning=ON
  [[ $cfg == *-untuned ]] && tuning=OFF
  tree=$build_root/bench-$cfg
  cmake "${args[@]}" -B "$tree" -DTEQIP_BUILD_TESTS=OFF -DTEQIP_BUILD_EXAMPLES=OFF \
    -DTEQIP_BUILD_BENCHMARKS=ON -DTEQIP_PELFUNC_GCC_TUNING=$tuning >/dev/null
  cmake --build "$tree" -j "$jobs" --target pelfunc_callgrind_driver >/dev/null
  count_instructions "$tree" "cg-$cfg"
done

# The aarch64 build (preset linux-arm64: clang 14, the Windows ARM64 DLL's
# code generator), which valgrind does not run: counted under qemu-user by
# bench/qemu_count.py, after the same count of the default build under
# qemu-x86_64 has given callgrind's figures on every case.
/usr/bin/python3 bench/qemu_count.py --qemu qemu-x86_64 --calls "$calls" --out "$out/qemu-x86_64" \
  --same-as "$out/callgrind" "$dir/bench/pelfunc_qemu_count_driver"
tree=$build_root/bench-clang-aarch64
cmake --preset linux-arm64 -B "$tree" -DTEQIP_BUILD_TESTS=OFF -DTEQIP_BUILD_EXAMPLES=OFF \
  -DTEQIP_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$tree" -j "$jobs" --target pelfunc_qemu_count_driver >/dev/null
/usr/bin/python3 bench/qemu_count.py --calls "$calls" --out "$out/cg-clang-aarch64" \
  --qemu "$(sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:STRING=//p' "$tree/CMakeCache.txt" | tr ';' ' ')" \
  "$tree/bench/pelfunc_qemu_count_driver"

# Against each way a sibling library may store a rectangle (one 16-byte
# store, two of 8 bytes, four of 4): stand-in services built for each, in
# trees of their own, timed by the hand-written loop with export beside
# floor in one run.  The Linux gcc and clang builds link the library; the
# Windows run, under Wine in a prefix of the tree's own, loads the MinGW DLL
# and the clang-cl DLL side by side, so that the DLLs are timed in one
# process against the same floors.
clangcl=$build_root/bench-windows-clangcl
cmake --preset windows-clangcl -B "$clangcl" >/dev/null
cmake --build "$clangcl" -j "$jobs" --target teqip_pelfunc >/dev/null
for width in "${store_widths[@]}"; do
  mkdir -p "$out/stores-$width"
  for build in gcc clang windows; do
    case $build in
      gcc) preset=gcc ;;
      clang) preset=clang ;;
      windows) preset=windows ;;
    esac
    tree=$build_root/bench-$build-stores$width
    cmake --preset "$preset" -B "$tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEQIP_BUILD_TESTS=OFF \
      -DTEQIP_BUILD_EXAMPLES=OFF -DTEQIP_BUILD_BENCHMARKS=ON -DTEQIP_BENCH_RECT_STORES="$width" >/dev/null
    cmake --build "$tree" -j "$jobs" --target pelfunc_timing >/dev/null
    if [[ $build != windows ]]; then
      "${pin[@]}" "$tree/bench/pelfunc_timing" "$rounds" >"$out/stores-$width/$build.txt"
      continue
    fi
    cp "$clangcl/bin/teqip_pelfunc.dll" "$tree/bin/teqip_pelfunc_clangcl.dll"
    wine_prefix_init "$tree" || { echo "no Wine to run the Windows timing" >&2; exit 1; }
    (cd "$tree/bin" && "${pin[@]}" "${wine_run[@]}" ./pelfunc_timing.exe "$rounds" teqip_pelfunc.dll \
      teqip_pelfunc_clangcl.dll) >"$out/stores-$width/windows.txt"
  done
done

report
