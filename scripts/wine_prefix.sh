# shellcheck shell=bash
# Shell functions for a cross-built tree's Wine prefix; sourced by test.sh and
# wine_steady.sh.  A tree's emulator (CMAKE_CROSSCOMPILING_EMULATOR, set by
# cmake/TeqipWine.cmake for the x86-64 Windows toolchains) is
# cmake/wine_run.sh PREFIX WINE.

# Reads the emulator of build tree $1 into the array wine_run.
wine_emulator() {
  local emulator
  emulator=$(sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' "$1/CMakeCache.txt")
  [[ -n $emulator ]] || return 1
  IFS=';' read -ra wine_run <<<"$emulator"
}

# Creates the Wine prefix of build tree $1 before any test runs, so that
# ctest's first programs do not wait for it (cmake/wine_run.sh makes it
# complete on first use).  Prints Wine's output only when it fails.
wine_prefix_init() {
  wine_emulator "$1" || return 1
  "${wine_run[@]}" wineboot --init >/dev/null
}

# Ends the Wine processes of build tree $1's prefix and removes the prefix.
wine_prefix_remove() {
  local prefix=$1/wineprefix wineserver
  wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
  if [[ -d $prefix ]]; then
    WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null || true
    WINEPREFIX=$prefix "$wineserver" -w 2>/dev/null || true
  fi
  # A Wine process may still be writing into the prefix as it ends.
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    rm -rf "$prefix" "$prefix.complete" "$prefix.lock" "$prefix.log" 2>/dev/null && return 0
    sleep 0.5
  done
  rm -rf "$prefix"
}
