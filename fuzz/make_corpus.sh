#!/usr/bin/env bash
# Writes the fuzz target's seed corpus (fuzz/corpus/): one small input for
# each kind of situation the decoder in pelfunc_fuzz.cpp knows.  Bytes are
# given in decoding order; the comments name what they decode into.
set -euo pipefail
out=${1:-"$(dirname "${BASH_SOURCE[0]}")/corpus"}
mkdir -p "$out"

# The exports by name, in the order of their ordinals in the export list: the
# decoder reads one script per export, in that order.
def=geometry/teqip_pelfunc.def
mapfile -t exports < <(cmake -P "$(dirname "${BASH_SOURCE[0]}")/../cmake/TeqipExports.cmake" |
  sed 's/^[0-9]* teqip_pelfunc_//')
((${#exports[@]})) || { echo "no exports in $def" >&2; exit 1; }
# every BYTES: the same script for every export.
every() {
  local e
  for e in "${exports[@]}"; do printf '%s ' "$1"; done
}
# only NAME BYTES: sets $scripts to that script for export NAME and a truthful
# fake for every other export.
only() {
  local e found=0
  scripts=""
  for e in "${exports[@]}"; do
    if [[ $e == "$1" ]]; then
      scripts+="$2 "
      found=1
    else
      scripts+="0 "
    fi
  done
  ((found)) || { echo "no export $1 in $def" >&2; exit 1; }
}

# seed NAME BYTE...: one input file from byte values 0-255.
seed() {
  local name=$1 hex=""
  shift
  for b in "$@"; do hex+=$(printf '\\x%02x' "$b"); done
  printf "$hex" >"$out/$name"
}

# Storages: kind, base (2 bytes), pitch (int8), pel size.
top_down="0 1 2 20 1   0 3 4 240 4"   # pitch 20, size 1; pitch -16, size 4
bottom_up="0 1 2 236 2  0 3 4 24 1"   # pitch -20, size 2; pitch 24, size 1
# Windows: mode (storage = mode % 2), width, height, rootX, rootY, x * 16, y * 16.
overlapping="0 6 6 2 3 0 0   2 6 6 4 5 0 0   5 0   1 5 5 1 2 16 0   0 4 4 10 10 0 0   3 3 3 0 0 0 16"
in_place="0 6 6 2 3 0 0   5 0   5 0   2 6 6 9 3 0 0   5 3   1 6 6 0 0 0 0"
apart="0 6 6 0 0 0 0   2 6 6 8 0 0 0   1 6 6 0 0 0 0   4 6 6 0 7 0 0   3 6 6 9 9 0 0   0 6 6 12 1 0 0"
# Images: window (% 6), extreme rect (bit 3), bound flag (bits 4-5), unwritten flag (bit 6).
images="0 1 3"
truthful=$(every 0)

seed overlap_one_storage $top_down $overlapping $images 0 0 $truthful
seed bottom_up_aliased_outputs $bottom_up $overlapping $images 0 3 $truthful
seed in_place $top_down $in_place 0 2 1 0 0 $truthful
seed apart_no_optional_outputs $bottom_up $apart 0 1 2 0 28 $truthful
# Every field at a limit: mode 6 reads nine extreme values (table indices) and
# an 8-byte first pel.
extreme="6 4 1 5 4 5 4 5 6 0 0 0 0 0 0 0 128"
seed extreme_records 3 255 255 255 255 255 255 255 127 5 4  0 3 4 240 4 \
  $extreme $extreme 5 0 $extreme 5 1 $extreme 0 1 2 0 0 $truthful
# Another pitch and pel size at the same root address (mode 7 reads two more).
seed pitch_differs $top_down 0 6 6 2 3 0 0 0  7 6 6 4 5 0 0 10 2  0 6 6 0 0 0 0 \
  5 1 5 0 5 2 $images 0 0 $truthful
# Scripts: head >= 96, then (head % 6) + 1 entries of service, occurrence, kind
# (0 status, 1 rectangle, 2 both), status index, rectangle (4 extreme values).
failing="101 4 5 0 1   5 1 0 0   0 0 0 1   1 0 1 1 0 2 4   5 3 2 6 1 1 2 2   7 0 0 7"
seed scripted_failures $top_down $overlapping $images 0 0 $(every "$failing")
positive="97 5 0 0 3   1 0 0 2"
seed scripted_positive $top_down $overlapping $images 0 0 $(every "$positive")
# Rectangles the services would not give: width 0 with a height, and negative.
odd_rects="99 5 0 1 0 0 0 1   4 1 1 1 1 0 2   5 3 1 2 3 0 0   5 2 2 1 0 0 1 3"
seed scripted_rectangles $top_down $overlapping $images 0 0 $(every "$odd_rects")
# Destination rectangle: the sources' rectangles from the table of limits, the
# destination's bound flag -1 and left unwritten; the export's script refuses
# the first source's trim and fails the null rectangle that follows.  Then a
# source count other than 2.
trim="98 7 0 0 0   6 0 2 1 0 0 1 1   0 2 0 1"
only getTwoSourceDestRect "$trim"
seed dest_rect $top_down $overlapping 8 0 0 0 0 25 1 1 1 1 112 0 0 $scripts
seed source_count $top_down $overlapping $images 201 0 $truthful
seed empty
