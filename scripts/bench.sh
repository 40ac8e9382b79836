#!/usr/bin/env bash
# Measures the library and rewrites docs/performance.md and its plot: builds
# preset gcc in its own tree, runs the benchmark (time per call of
# every export beside its floor, the bounds-check comparison and the pel
# work), counts the library's own instructions per call under callgrind for
# the default build and for each other compiler and level, and times the
# Windows DLLs under Wine with the hand-written timing loop: the MinGW DLL
# and the clang-cl DLL (preset windows-clangcl), each in a tree of its own.
# Not part of the test command's pass/fail.  Takes a few minutes.
#
#   TEQIP_BUILD_ROOT        where the build trees go (default: build)
#   TEQIP_BENCH_REPETITIONS repetitions of each benchmark (default: 5)
#   TEQIP_BENCH_ROUNDS      rounds of the Windows timing loop (default: 21)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/wine_prefix.sh

build_root=${TEQIP_BUILD_ROOT:-build}
dir=$build_root/bench
repetitions=${TEQIP_BENCH_REPETITIONS:-5}
rounds=${TEQIP_BENCH_ROUNDS:-21}
calls=1000

packages=(cmake ninja-build g++ clang libbenchmark-dev valgrind python3-minimal
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine wine64 clang-14 lld-14 llvm-14)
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
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# One CPU, so that export and floor run under the same conditions.
pin=()
command -v taskset >/dev/null && pin=(taskset -c "$(($(nproc) - 1))")

# Counts the library's own instructions on every path: one callgrind dump
# per case, in $out/$2.
count_instructions() {
  local tree=$1 name=$2
  mkdir -p "$out/$name"
  (cd "$out/$name" && valgrind --tool=callgrind --collect-atstart=no \
    "$OLDPWD/$tree/bench/pelfunc_callgrind_driver" "$calls" 2>callgrind.log) ||
    { cat "$out/$name/callgrind.log" >&2; exit 1; }
}

cmake --preset gcc -B "$dir" -DTEQIP_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$dir" -j "$jobs" --target pelfunc_bench pelfunc_callgrind_driver

"${pin[@]}" "$dir/bench/pelfunc_bench" --benchmark_repetitions="$repetitions" \
  --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.1 \
  --benchmark_out="$out/bench.json" --benchmark_out_format=json
count_instructions "$dir" callgrind

# Every compiler and level, and gcc without its options (to show what they
# buy), in trees of their own with the library and the driver only.
toolchains=()
for cfg in gcc-O2 gcc-O3 clang-O2 clang-O3 gcc-O2-untuned gcc-O3-untuned; do
  case $cfg in
    gcc-O2*) args=(--preset gcc -DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    gcc-O3*) args=(--preset gcc -DCMAKE_BUILD_TYPE=Release) ;;
    clang-O2) args=(--preset clang -DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    clang-O3) args=(--preset clang -DCMAKE_BUILD_TYPE=Release) ;;
  esac
  tuning=ON
  [[ $cfg == *-untuned ]] && tuning=OFF
  tree=$build_root/bench-$cfg
  cmake "${args[@]}" -B "$tree" -DTEQIP_BUILD_TESTS=OFF -DTEQIP_BUILD_EXAMPLES=OFF \
    -DTEQIP_BUILD_BENCHMARKS=ON -DTEQIP_PELFUNC_GCC_TUNING=$tuning >/dev/null
  cmake --build "$tree" -j "$jobs" --target pelfunc_callgrind_driver >/dev/null
  count_instructions "$tree" "cg-$cfg"
  toolchains+=(--toolchain "$cfg=$out/cg-$cfg")
done

# The Windows DLLs under Wine, in a Wine prefix of the tree's own.  The
# timing program binds the DLLs by name from its folder: beside a copy of the
# clang-cl DLL (and the same stand-in DLLs) it times that one.
wtree=$build_root/bench-windows
cmake --preset windows -B "$wtree" -DTEQIP_BUILD_TESTS=OFF -DTEQIP_BUILD_EXAMPLES=OFF \
  -DTEQIP_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$wtree" -j "$jobs" --target pelfunc_timing >/dev/null
wine_prefix_init "$wtree" || { echo "no Wine to run the Windows timing" >&2; exit 1; }
windows=()
"${pin[@]}" "${wine_run[@]}" "$wtree/bin/pelfunc_timing.exe" "$rounds" >"$out/windows-mingw.txt"
windows+=(--windows "mingw=$out/windows-mingw.txt")
clangcl=$build_root/bench-windows-clangcl
cmake --preset windows-clangcl -B "$clangcl" >/dev/null
cmake --build "$clangcl" -j "$jobs" --target teqip_pelfunc >/dev/null
mkdir -p "$out/clangcl"
cp "$wtree"/bin/{pelfunc_timing.exe,teqimg.dll,teqstd.dll} "$clangcl/bin/teqip_pelfunc.dll" \
  "$out/clangcl/"
"${pin[@]}" "${wine_run[@]}" "$out/clangcl/pelfunc_timing.exe" "$rounds" >"$out/windows-clangcl.txt"
windows+=(--windows "clangcl=$out/windows-clangcl.txt")

mkdir -p docs
/usr/bin/python3 bench/perf_report.py --bench "$out/bench.json" --callgrind "$out/callgrind" \
  --calls "$calls" --repetitions "$repetitions" "${toolchains[@]}" "${windows[@]}" \
  --plot docs/performance-share.svg --out docs/performance.md
echo "wrote docs/performance.md and docs/performance-share.svg"
