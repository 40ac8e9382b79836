#!/usr/bin/env bash
# Style and static checks:
#   1. clang-format: every C and C++ file that git tracks is formatted as
#      .clang-format says (a scratch file that git does not track is not the
#      project's; prints the files that are not, and what it would change);
#   2. clang-tidy: the library's own sources (geometry/, services/) have no
#      finding under .clang-tidy, with the compile database of a build tree.
#
#   scripts/lint.sh <build dir with compile_commands.json>
# Prints "ok - ..." or "not ok - ..." for each of the two checks; exits
# non-zero on any unformatted file or finding.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build_dir=${1:?usage: scripts/lint.sh <build dir with compile_commands.json>}
clang_format=${CLANG_FORMAT:-clang-format-14}
clang_tidy=${CLANG_TIDY:-clang-tidy-14}
status=0

mapfile -t sources < <(git ls-files -- \
  '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' | while read -r f; do [[ -f $f ]] && echo "$f"; done)
unformatted=()
for file in "${sources[@]}"; do
  "$clang_format" --dry-run --Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if ((${#unformatted[@]})); then
  echo "clang-format: ${#unformatted[@]} of ${#sources[@]} files not formatted:" >&2
  for file in "${unformatted[@]}"; do
    echo "  $file" >&2
    "$clang_format" "$file" | diff -u "$file" - | head -20 >&2 || true
  done
  echo "fix with: $clang_format -i <file>" >&2
  echo "not ok - clang-format: ${#unformatted[@]} of ${#sources[@]} files not formatted"
  status=1
else
  echo "ok - clang-format: ${#sources[@]} files formatted"
fi

if [[ ! -f $build_dir/compile_commands.json ]]; then
  echo "not ok - clang-tidy: no $build_dir/compile_commands.json (configure with CMAKE_EXPORT_COMPILE_COMMANDS=ON)"
  exit 1
fi
mapfile -t library_sources < <(git ls-files -- 'geometry/*.cpp' 'services/*.cpp')
if "$clang_tidy" -p "$build_dir" --quiet "${library_sources[@]}" 2>/dev/null; then
  echo "ok - clang-tidy: ${#library_sources[@]} library sources clean"
else
  echo "not ok - clang-tidy: findings in the library's sources (above)"
  status=1
fi
exit "$status"
