#!/usr/bin/env bash
# Compiles each public header alone, as a module that includes it first
# would, with warnings as errors under the strictest flags a consumer is
# likely to use: GCC and Clang at every C standard from C99 and every C++
# standard from C++11 (Clang also with -Wdocumentation, which reads the
# header's doc comments), and clang-cl at /W4 for the MSVC-style build,
# which also takes the header's Windows branch.  Each header is compiled as
# the shared library's users see it and as a static build's (with
# TEQIP_PELFUNC_STATIC).
#
#   scripts/check_headers.sh [--no-clang-cl]
#
# --no-clang-cl leaves clang-cl out, for a run that leaves Windows out
# (TEQIP_SKIP_WINDOWS=1 ./scripts/test.sh, which says so loudly).
#
# Prints "ok - ..." or "not ok - ..." for each compiler and standard; exits
# non-zero when any fails.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/checks.sh

headers=(geometry/teqip_pelfunc.h records/teqip_records.h)
includes=(-Igeometry -Irecords)
gnu_flags=(-fsyntax-only -Werror -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wcast-qual
           -Wundef)
gnu_cxx_flags=(-Wold-style-cast)
clang_flags=(-Wdocumentation)
c_standards=(c99 c11 c17)
# c++2b: Clang 14's name for C++23.
cxx_standards=(c++11 c++14 c++17 c++20 c++2b)
clang_cl=${CLANG_CL:-clang-cl-14}
with_clang_cl=1
[[ ${1:-} != --no-clang-cl ]] || with_clang_cl=0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One translation unit per header and language, including just that header
# and using each of its value macros (a macro warns only where it is used).
for header in "${headers[@]}"; do
  name=${header##*/}
  {
    printf '#include "%s"\n' "$name"
    sed -n 's/^#define \([A-Z][A-Z0-9_]*\) (.*/\1/p' "$header" | sort -u | while read -r macro; do
      printf 'int32_t use_%s(void);\nint32_t use_%s(void) { return %s; }\n' "$macro" "$macro" "$macro"
    done
  } >"$work/${name%.h}.c"
  cp "$work/${name%.h}.c" "$work/${name%.h}.cpp"
done

# compile_all <compiler and flags...> -- <source suffix>: every header,
# shared and static, with one command line.
compile_all() {
  local suffix=${*: -1} header name
  local -a command=("${@:1:$#-2}")
  for header in "${headers[@]}"; do
    name=${header##*/}
    "${command[@]}" "${includes[@]}" "$work/${name%.h}.$suffix" || return 1
    "${command[@]}" "${includes[@]}" -DTEQIP_PELFUNC_STATIC "$work/${name%.h}.$suffix" || return 1
  done
}

for compiler in gcc clang; do
  extra=()
  [[ $compiler == clang ]] && extra=("${clang_flags[@]}")
  for std in "${c_standards[@]}"; do
    check "headers: $compiler -std=$std" \
      compile_all "$compiler" -x c "-std=$std" "${gnu_flags[@]}" "${extra[@]}" -- c
  done
  cxx=g++
  [[ $compiler == clang ]] && cxx=clang++
  for std in "${cxx_standards[@]}"; do
    check "headers: $cxx -std=$std" \
      compile_all "$cxx" -x c++ "-std=$std" "${gnu_flags[@]}" "${gnu_cxx_flags[@]}" "${extra[@]}" -- cpp
  done
done

((with_clang_cl)) || exit $((failures > 0))
# clang-cl for Windows x86-64, without the SDK (/X), as the library's own
# MSVC-style build; C in its default mode and as C11 and C17, C++ from C++14
# (cl has no C++11 mode).
cl_flags=(/nologo --target=x86_64-pc-windows-msvc /X /Zs /W4 /WX -Wdocumentation)
for std in "" /std:c11 /std:c17; do
  check "headers: clang-cl /TC ${std:-(default C)}" \
    compile_all "$clang_cl" "${cl_flags[@]}" /TC ${std:+"$std"} -- c
done
for std in /std:c++14 /std:c++17 /std:c++20 /std:c++latest; do
  check "headers: clang-cl /TP $std" compile_all "$clang_cl" "${cl_flags[@]}" /TP "$std" -- cpp
done

((failures == 0))
