#!/usr/bin/env bash
# Runs every test of the project: installs what a fresh Debian machine lacks,
# then builds and tests each configuration.  Exits non-zero on any failure.
#
#   TEQIP_BUILD_ROOT  where the build trees go (default: build)
#   TEQIP_STAGES      the stages to run, space-separated (default: all)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build_root=${TEQIP_BUILD_ROOT:-build}
all_stages="default clang sanitize"
stages=${TEQIP_STAGES:-$all_stages}
jobs=$(nproc)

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

# ---- Bookkeeping ------------------------------------------------------------
passed=0
failed=0
summary() { printf '\ntests: %d passed, %d failed\n' "$passed" "$failed"; }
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
  cmake --preset "$preset" -B "$dir" "$@" >/dev/null || fail "configure $preset"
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

for stage in $stages; do
  "stage_$stage"
done

summary
