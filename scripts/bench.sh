#!/usr/bin/env bash
# Measures the library and rewrites docs/performance.md: builds the default
# preset in its own tree, runs the benchmark (time per call of every export
# beside its floor, and the bounds-check comparison), counts the library's
# own instructions per call under callgrind, and writes the tables.  Not part
# of the test command's pass/fail.  Takes a few minutes.
#
#   TEQIP_BUILD_ROOT        where the build tree goes (default: build)
#   TEQIP_BENCH_REPETITIONS repetitions of each benchmark (default: 5)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build_root=${TEQIP_BUILD_ROOT:-build}
dir=$build_root/bench
repetitions=${TEQIP_BENCH_REPETITIONS:-5}
calls=1000

packages=(cmake ninja-build g++ libbenchmark-dev valgrind python3-minimal)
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

cmake --preset default -B "$dir" -DTEQIP_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$dir" -j "$(nproc)" --target pelfunc_bench pelfunc_callgrind_driver

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# One CPU, so that export and floor run under the same conditions.
pin=()
command -v taskset >/dev/null && pin=(taskset -c "$(($(nproc) - 1))")
"${pin[@]}" "$dir/bench/pelfunc_bench" --benchmark_repetitions="$repetitions" \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.1 \
  --benchmark_out="$out/bench.json" --benchmark_out_format=json

(cd "$out" && valgrind --tool=callgrind --collect-atstart=no \
  "$OLDPWD/$dir/bench/pelfunc_callgrind_driver" "$calls" 2>callgrind.log) ||
  { cat "$out/callgrind.log" >&2; exit 1; }

mkdir -p docs
/usr/bin/python3 bench/perf_report.py "$out/bench.json" "$out" "$calls" "$repetitions" \
  docs/performance.md
echo "wrote docs/performance.md"
