#!/usr/bin/env bash
# Runs one cross-built Windows program under Wine, for ctest and the scripts:
#
#   cmake/wine_run.sh PREFIX WINE PROGRAM [ARGUMENTS...]
#
# PREFIX is the build tree's own Wine prefix, WINE the wine64 loader.  Exits
# with the program's status; a failing program is followed on standard error
# by one line with its status, after Wine's own error lines, so that a
# program that never reached its first line still says why.
set -u
[[ $# -ge 3 ]] || {
  echo "usage: $0 PREFIX WINE PROGRAM [ARGUMENTS...]" >&2
  exit 2
}
export WINEPREFIX=$1
wine=$2
shift 2
# Wine's error lines, and none of its fixme or warning chatter: a passing
# program prints none.
export WINEDEBUG=-all,err+all
# No prompts to install Mono or Gecko, which no program here needs.
export WINEDLLOVERRIDES=mscoree,mshtml=

# Address-space randomisation off for Wine and everything it starts.
# Debian's wine64 loader comes without Wine's preloader: it is a program
# linked at 0x7d000000, so the kernel places its program break (the Linux C
# heap of every Wine process) at a random address up to 1 GiB above it.
# Every Windows process has its shared user data page at 0x7ffe0000, inside
# that range; in about one Wine process in a few thousand the heap already
# covers it, Wine cannot map the page (err:virtual:virtual_alloc_first_teb
# "failed to map the shared user data: c0000018", STATUS_CONFLICTING_ADDRESSES)
# and the process ends with status 1 before the program's first line.  With
# randomisation off the break starts right after the loader, 48 MiB below
# that page, in every process.
run_wine() { setarch "$(uname -m)" -R "$wine" "$@"; }

wineserver=${wine%/*}/wineserver
[[ -x $wineserver ]] || wineserver=$(command -v wineserver)

# Before the program, under a lock, so that of the programs that ctest starts
# at the same time one does this and the others wait for it:
#
# - A new prefix is made complete, once.  A program that starts while Wine is
#   still setting a prefix up runs before the prefix's system folders exist.
#
# - A wineserver that outlives the gaps between programs.  Debian's
#   wineserver quits the moment the last program of its prefix ends (its
#   wrapper passes -p0).  A program that starts in that moment reaches a
#   server that is going away ("wine client error:0: recvmsg: Connection
#   reset by peer") and ends with status 1 before its first line; in a test
#   run there is such a moment whenever no program happens to be running, as
#   between test discovery and the tests.  The server started here stays 30
#   seconds after the last program; while one runs, starting another does
#   nothing (status 2).
#
# - With a new server, Wine's own processes (services.exe, explorer.exe, ...)
#   are started by a program that does nothing and has no output.  They live
#   as long as the server and keep the standard output and error of the
#   program that started them open: a test's, which ctest would then wait 30
#   seconds for, or a script's $(...).
#
# Nothing started here may inherit the lock (descriptor 9): the server would
# hold it for as long as it runs.
mkdir -p "$(dirname "$WINEPREFIX")"
(
  flock 9
  if [[ ! -e $WINEPREFIX.complete ]]; then
    run_wine wineboot --init </dev/null >"$WINEPREFIX.log" 2>&1 9>&- || {
      cat "$WINEPREFIX.log" >&2
      echo "wine_run: Wine could not create its prefix $WINEPREFIX" >&2
      exit 1
    }
    # The server that wineboot started ends now that wineboot has.
    "$wineserver" -w 9>&-
    touch "$WINEPREFIX.complete"
  fi
  if "$wineserver" -p30 </dev/null >/dev/null 2>&1 9>&-; then
    run_wine cmd /c exit </dev/null >/dev/null 2>&1 9>&-
  fi
) 9>"$WINEPREFIX.lock" || exit 1

run_wine "$@"
status=$?
((status == 0)) || echo "wine_run: ${1##*/} exited with status $status under Wine (prefix $WINEPREFIX)" >&2
exit "$status"
