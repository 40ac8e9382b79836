#!/usr/bin/env bash
# Runs every test of the project: installs what a fresh Debian machine lacks,
# then builds and tests each configuration.  Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

log() { printf '\n==== %s\n' "$*"; }

# ---- Tools ------------------------------------------------------------------
packages=(cmake ninja-build g++ clang libclang-rt-14-dev googletest libbenchmark-dev valgrind)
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

# ---- Configurations ---------------------------------------------------------
passed=0
failed=0
# Builds and tests one preset, adding its ctest counts to the totals.
run_preset() {
  local preset=$1 out
  log "preset $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  out=$(mktemp)
  set +e
  ctest --preset "$preset" -j "$(nproc)" 2>&1 | tee "$out"
  local rc=${PIPESTATUS[0]}
  set -e
  local total fails
  total=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\)/\2/p' "$out" | tail -1)
  fails=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\)/\1/p' "$out" | tail -1)
  rm -f "$out"
  passed=$((passed + ${total:-0} - ${fails:-0}))
  failed=$((failed + ${fails:-0}))
  if ((rc != 0)); then
    ((failed += ${fails:-0} == 0 ? 1 : 0))
    summary
    exit "$rc"
  fi
}

summary() { printf '\ntests: %d passed, %d failed\n' "$passed" "$failed"; }

run_preset default
run_preset clang
run_preset sanitize

summary
