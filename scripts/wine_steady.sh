#!/usr/bin/env bash
# The Windows suite under Wine, ROUNDS times in a row, each time from a new
# Wine prefix, as the test command's windows stage runs it; prints each
# failing round's failed tests and keeps its ctest output.
#
#   scripts/wine_steady.sh ROUNDS [JOBS]     (JOBS: ctest's -j, default nproc)
#
# TEQIP_BUILD_ROOT as for test.sh (the tree is <root>/windows).  Exits
# non-zero when any round failed.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/wine_prefix.sh

rounds=${1:?usage: scripts/wine_steady.sh ROUNDS [JOBS]}
jobs=${2:-$(nproc)}
dir=${TEQIP_BUILD_ROOT:-build}/windows

cmake --preset windows -B "$dir" >/dev/null
cmake --build "$dir" -j "$(nproc)" >/dev/null
failed=0
for ((round = 1; round <= rounds; round++)); do
  wine_prefix_remove "$dir"
  log=$dir/wine_steady_round_$round.log
  if ! wine_prefix_init "$dir" >"$log" 2>&1; then
    echo "round $round: Wine could not create its prefix (see $log)"
    failed=$((failed + 1))
    continue
  fi
  if ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" >>"$log" 2>&1; then
    echo "round $round: passed"
    rm -f "$log"
  else
    failed=$((failed + 1))
    echo "round $round: FAILED (ctest output kept in $log)"
    grep -E '\*\*\*|^wine_run:|^err:' "$log" | sed 's/^/    /' || true
  fi
done
echo "wine_steady: $failed of $rounds rounds failed (ctest -j $jobs)"
((failed == 0))
