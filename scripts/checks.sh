# Sourced by the check scripts (consumer.sh, subproject.sh): every check
# prints "ok - <check>" or "not ok - <check>", which the test command counts,
# and failures counts the second kind.
failures=0

ok() { echo "ok - $*"; }
not_ok() { echo "not ok - $*"; failures=$((failures + 1)); }
# check <description> <command...>: one check, its output shown only on failure.
check() {
  local what=$1 out
  shift
  if out=$("$@" 2>&1); then ok "$what"; else printf '%s\n' "$out"; not_ok "$what"; fi
}
