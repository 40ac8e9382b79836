#!/usr/bin/env bash
# The library's own instructions per call on the nine budget paths against
# their budgets (bench/budgets.py), for each budgeted build: gcc -O2
# (RelWithDebInfo) and -O3 (Release), clang 14 -O2 and clang 19 -O2, each in
# a tree of its own with the library and the callgrind driver only.  The
# driver's calls are counted under callgrind as scripts/bench.sh counts them;
# the counts are deterministic, so a change that costs instructions (an
# inlining or an unrolling lost) fails here.
#
#   scripts/budgets.sh <build root>            count and check
#   scripts/budgets.sh --rebase <build root>   count and write the counts into
#                                              bench/budgets.py (after an
#                                              intended change; commit it)
#
# Prints "ok - ..." or "not ok - ..." for each build and path; exits non-zero
# on any count above its budget.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

usage="usage: scripts/budgets.sh [--rebase] <build root>"
mode=--check
if [[ ${1:-} == --rebase ]]; then
  mode=--rebase
  shift
fi
build_root=${1:?$usage}
jobs=${TEQIP_JOBS:-$(nproc)}
# Calls of each case, as scripts/bench.sh makes them.
calls=1000
builds=(gcc-O2 gcc-O3 clang-O2 clang19-O2)

trees=()
for build in "${builds[@]}"; do
  case $build in
    gcc-O2) args=(--preset gcc -DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    gcc-O3) args=(--preset gcc -DCMAKE_BUILD_TYPE=Release) ;;
    clang-O2) args=(--preset clang -DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    clang19-O2) args=(--preset clang -DCMAKE_BUILD_TYPE=RelWithDebInfo
                      -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19) ;;
  esac
  tree=$build_root/budgets-$build
  mkdir -p "$tree"
  if ! cmake "${args[@]}" -B "$tree" -DTEQIP_BUILD_TESTS=OFF -DTEQIP_BUILD_EXAMPLES=OFF \
    -DTEQIP_BUILD_DOCS=OFF -DTEQIP_INSTALL=OFF -DTEQIP_BUILD_BENCHMARKS=ON >"$tree/budgets.log" 2>&1 ||
    ! cmake --build "$tree" -j "$jobs" --target pelfunc_callgrind_driver >>"$tree/budgets.log" 2>&1; then
    cat "$tree/budgets.log"
    echo "not ok - budgets $build: the callgrind driver did not build"
    exit 1
  fi
  driver=$(realpath "$tree/bench/pelfunc_callgrind_driver")
  rm -rf "$tree/callgrind"
  mkdir -p "$tree/callgrind"
  echo "$calls" >"$tree/callgrind/calls"
  # Seconds each; bounded, so that a hang fails the stage.
  if ! (cd "$tree/callgrind" && timeout -k 10 600 valgrind --tool=callgrind --collect-atstart=no \
    "$driver" "$calls" 2>callgrind.log); then
    cat "$tree/callgrind/callgrind.log"
    echo "not ok - budgets $build: the callgrind driver failed"
    exit 1
  fi
  trees+=("$build=$tree")
done
# -B: the import of bench/perf_report.py leaves no __pycache__ in the sources.
exec /usr/bin/python3 -B bench/budgets.py "$mode" "${trees[@]}"
