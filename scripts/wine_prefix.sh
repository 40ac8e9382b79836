# shellcheck shell=bash
# Shell functions for a cross-built tree's Wine prefix; sourced by test.sh and
# wine_steady.sh.  A tree's emulator (CMAKE_CROSSCOMPILING_EMULATOR, set by
# cmake/mingw-w64-x86_64.cmake) is cmake/wine_run.sh PREFIX WINE.

# Reads the emulator of build tree $1 into the array wine_run.
wine_emulator() {
  local emulator
  emulator=$(sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' "$1/CMakeCache.txt")
  [[ -n $emulator ]] || return 1
  IFS=';' read -ra wine_run <<<"$emulator"
}

# Creates the Wine prefix of build tree $1 and waits until it is complete, so
# that no test program starts while Wine is still setting the prefix up.
# Prints Wine's output only when it fails.  The output goes to a file, not a
# pipe: the Wine processes that wineboot leaves running (wineserver,
# services.exe, explorer.exe) hold its standard output open until they end.
wine_prefix_init() {
  local out status=0
  wine_emulator "$1" || return 1
  out=$(mktemp)
  "${wine_run[@]}" wineboot --init >"$out" 2>&1 || status=$?
  ((status == 0)) || cat "$out" >&2
  rm -f "$out"
  return "$status"
}

# Ends the Wine processes of build tree $1's prefix and removes the prefix.
wine_prefix_remove() {
  local prefix=$1/wineprefix wineserver
  [[ -d $prefix ]] || return 0
  wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
  WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null || true
  WINEPREFIX=$prefix "$wineserver" -w 2>/dev/null || true
  # A Wine process may still be writing into the prefix as it ends.
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    rm -rf "$prefix" 2>/dev/null && return 0
    sleep 0.5
  done
  rm -rf "$prefix"
}
