#!/usr/bin/env bash
# The library's own instructions per call on the budget paths against
# their budgets (bench/budgets.py), for each budgeted build of
# bench/builds.py (gcc -O2 and -O3, clang 14 -O2 and clang 19 -O2), each in a
# tree of its own with the library and the callgrind driver only, counted by
# bench/count.sh as bench/bench.sh counts them; the counts are
# deterministic, so a change that costs instructions (an inlining or an
# unrolling lost) fails here.
#
#   bench/budgets.sh <build root>            count and check
#   bench/budgets.sh --rebase <build root>   count and write the counts into
#                                            bench/budgets.py (after an
#                                            intended change; commit it)
#
# Prints "ok - ..." or "not ok - ..." for each build and path; exits non-zero
# on any count above its budget.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source bench/count.sh

usage="usage: bench/budgets.sh [--rebase] <build root>"
mode=--check
if [[ ${1:-} == --rebase ]]; then
  mode=--rebase
  shift
fi
build_root=${1:?$usage}
jobs=${TEQIP_JOBS:-$(nproc)}

trees=()
mapfile -t builds < <(/usr/bin/python3 -B bench/builds.py --budgeted | cut -d' ' -f1)
((${#builds[@]})) || { echo "not ok - budgets: no budgeted build in bench/builds.py"; exit 1; }
for build in "${builds[@]}"; do
  tree=$build_root/count-$build
  count_build "$build" "$tree" "$tree/callgrind" ||
    { echo "not ok - budgets $build: the callgrind driver did not build or run"; exit 1; }
  trees+=("$build=$tree")
done
# -B: the imports of bench/budgets.py leave no __pycache__ in the sources.
exec /usr/bin/python3 -B bench/budgets.py "$mode" "${trees[@]}"
