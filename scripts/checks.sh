# Sourced by the check scripts (consumer.sh, subproject.sh, check_release.sh):
# every check prints "ok - <check>" or "not ok - <check>", which the test
# command counts, and failures counts the second kind.
failures=0
# The time limit of each test and program a check runs (a consuming
# project's few tests, one program each, under Wine within seconds): a hang
# fails its check instead of holding the run.
check_timeout=180

ok() { echo "ok - $*"; }
not_ok() { echo "not ok - $*"; failures=$((failures + 1)); }
# check <description> <command...>: one check, its output shown only on
# failure.  The output goes to a file, not a pipe: a wineserver that a
# program under Wine leaves running would hold a pipe open, and the check
# would wait for it to end.
check() {
  local what=$1 log
  shift
  log=$(mktemp)
  if "$@" >"$log" 2>&1; then ok "$what"; else cat "$log"; not_ok "$what"; fi
  rm -f "$log"
}
