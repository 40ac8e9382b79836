#!/usr/bin/env bash
# Proves the release archives as their users take them:
#
#   scripts/check_release.sh <build root>
#
# 1. scripts/release.sh from this checkout, then again from its unpacked
#    source archive, in another folder and some seconds later: every file of
#    the two runs must be the same byte for byte (on a difference it names
#    the file and its differing members, and diffoscope shows where they
#    part), and SHA256SUMS must check;
# 2. each zip unpacked into a fresh folder: both DLLs through the artifact
#    check, and each DLL's address of teqip_pelfunc_gcr2s1d resolved to its
#    name and line in geometry/teqip_pelfunc.cpp through the symbols beside
#    it (the PDB with llvm-symbolizer, teqip_pelfunc.dll.debug with
#    x86_64-w64-mingw32-addr2line);
# 3. the stand-ins built from the source archive and added to the MinGW
#    folder (component standins), as a user without the toolkit does; then
#    tests/consumer (MinGW, teqip_pelfunc.dll.a) through find_package and a
#    pkg-config compile line, and tests/msvc_consumer (clang-cl,
#    teqip_pelfunc.lib) through find_package, each run under Wine;
# 4. the README's first command in the unpacked source archive.
#
# Prints "ok - <check>" or "not ok - <check>" for each check.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source_dir=$PWD
build_root=${1:?usage: scripts/check_release.sh <build root>}
mkdir -p "$build_root"
work=$(cd "$build_root" && pwd)/release
source scripts/checks.sh
rm -rf "$work"
mkdir -p "$work"

version=$(sed -n '/^project(teqip_pelfunc/,/)/s/^ *VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
name=teqip_pelfunc-$version
msvc=$name-windows-x64-msvc
mingw=$name-windows-x64-mingw
files=("$msvc.zip" "$mingw.zip" "$name-source.tar.gz" SHA256SUMS)

# ---- Two runs, two folders --------------------------------------------------
check "scripts/release.sh from the checkout" scripts/release.sh "$work/first"
((failures == 0)) || exit 1
unpacked_source=$work/source/$name
check "the source archive unpacks into $name/" bash -c \
  "mkdir -p '$work/source' && tar -xzf '$work/first/$name-source.tar.gz' -C '$work/source' &&
   test -f '$unpacked_source/CMakeLists.txt'"
check "scripts/release.sh from the unpacked source archive" \
  "$unpacked_source/scripts/release.sh" "$work/second"
((failures == 0)) || exit 1

# Names the members of two archives that differ and shows where.
show_difference() { # file
  local a=$work/first/$1 b=$work/second/$1 member
  case $1 in
    *.zip) mkdir -p "$work/diff/a" "$work/diff/b"
      unzip -q -o "$a" -d "$work/diff/a" && unzip -q -o "$b" -d "$work/diff/b" ;;
    *.tar.gz) mkdir -p "$work/diff/a" "$work/diff/b"
      tar -xzf "$a" -C "$work/diff/a" && tar -xzf "$b" -C "$work/diff/b" ;;
  esac
  if [[ -d $work/diff/a ]]; then
    diff -rq "$work/diff/a" "$work/diff/b" || true
    # The listings: names, order, times and modes.
    diff <(zipinfo -l "$a" 2>/dev/null | tail -n +2 || tar -tvzf "$a") \
      <(zipinfo -l "$b" 2>/dev/null | tail -n +2 || tar -tvzf "$b") || true
    while read -r member; do
      diffoscope --text - "$work/diff/a/$member" "$work/diff/b/$member" 2>&1 | head -40 || true
    done < <(cd "$work/diff/a" && find . -type f | while read -r f; do
      cmp -s "$f" "$work/diff/b/$f" || echo "$f"; done)
    rm -rf "$work/diff"
  else
    diffoscope --text - "$a" "$b" 2>&1 | head -40 || true
  fi
}
for file in "${files[@]}"; do
  if cmp -s "$work/first/$file" "$work/second/$file"; then
    ok "reproducible: $file"
  else
    show_difference "$file"
    not_ok "reproducible: $file differs between the two runs"
  fi
done
check "the second run wrote nothing else" \
  test "$(ls "$work/second" | LC_ALL=C sort | tr '\n' ' ')" = \
  "$(printf '%s\n' "${files[@]}" | LC_ALL=C sort | tr '\n' ' ')"
check "sha256sum -c SHA256SUMS" bash -c "cd '$work/second' && sha256sum -c SHA256SUMS"
cat "$work/first/SHA256SUMS"

# ---- The DLLs and their symbols ---------------------------------------------
for zip in "$msvc" "$mingw"; do
  check "$zip.zip unpacks into one folder" bash -c \
    "mkdir -p '$work/unpacked' && unzip -q '$work/first/$zip.zip' -d '$work/unpacked' &&
     test \"\$(ls '$work/unpacked' | grep -c '^$zip\$')\" = 1"
  echo "$zip.zip:"
  unzip -Z1 "$work/first/$zip.zip" | sed 's/^/  /'
done
# release.sh refuses such members already; this sees what its check would miss.
check "no member names the checkout or the unpacked source archive" bash -c \
  "! grep -rlaF -e '$source_dir' -e '$unpacked_source' -e '$work/' '$work/unpacked'"
check "artifact check of both DLLs from the zips" \
  scripts/check_artifacts.sh "$work/unpacked/$msvc" "$work/unpacked/$mingw"
check "the MSVC DLL names its PDB by file name only" bash -c \
  "x86_64-w64-mingw32-objdump -p '$work/unpacked/$msvc/bin/teqip_pelfunc.dll' |
   grep -q 'format RSDS .* pdb teqip_pelfunc.pdb)\$'"

# The address 16 bytes into teqip_pelfunc_gcr2s1d: image base plus the RVA
# of its export.
address_in_gcr2s1d() { # dll
  local base rva
  read -r base rva < <(x86_64-w64-mingw32-objdump -p "$1" | awk '
    $1 == "ImageBase" { base = $2 }
    /^Ordinal Base/ { ordinal_base = $3 }
    /^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
    names && NF == 0 { names = 0 }
    names && $NF == "teqip_pelfunc_gcr2s1d" { gsub(/[][]/, " "); ordinal = $1 + ordinal_base }
    /^Export Address Table -- Ordinal Base/ { table = 1; next }
    table && NF == 0 { table = 0 }
    table && /Export RVA/ { gsub(/[][]/, " "); rva[$3] = $4 }
    END { if (ordinal in rva) print base, rva[ordinal] }')
  [[ -n ${rva:-} ]] && printf '0x%x\n' $((16#$base + 16#$rva + 16))
}
# symbolized <what> <command...>: the command's first two lines must be the
# function's name and a line of geometry/teqip_pelfunc.cpp.
symbolized() {
  local what=$1 out
  shift
  out=$("$@" 2>&1) || true
  printf '  %s: %s\n' "$what" "$(tr '\n' ' ' <<<"$out")"
  [[ $(sed -n 1p <<<"$out") == teqip_pelfunc_gcr2s1d ]] &&
    sed -n 2p <<<"$out" | grep -Eq 'geometry[/\\]teqip_pelfunc\.cpp:[1-9][0-9]*'
}
address=$(address_in_gcr2s1d "$work/unpacked/$msvc/bin/teqip_pelfunc.dll")
if symbolized "$address (PDB)" /usr/lib/llvm-14/bin/llvm-symbolizer \
  --obj="$work/unpacked/$msvc/bin/teqip_pelfunc.dll" "${address:-none}"; then
  ok "llvm-symbolizer resolves an address of the MSVC DLL through its PDB"
else
  not_ok "llvm-symbolizer resolves an address of the MSVC DLL through its PDB"
fi
address=$(address_in_gcr2s1d "$work/unpacked/$mingw/bin/teqip_pelfunc.dll")
if symbolized "$address (.debug)" x86_64-w64-mingw32-addr2line -f \
  -e "$work/unpacked/$mingw/bin/teqip_pelfunc.dll" "${address:-none}"; then
  ok "addr2line resolves an address of the MinGW DLL through teqip_pelfunc.dll.debug"
else
  not_ok "addr2line resolves an address of the MinGW DLL through teqip_pelfunc.dll.debug"
fi

# ---- Consumers against the unpacked folders --------------------------------
standins=$unpacked_source/build/standins
check "the stand-ins build from the source archive (MinGW)" bash -c \
  "cmake -S '$unpacked_source' --preset windows -B '$standins' -DTEQIP_BUILD_TESTS=OFF \
     -DTEQIP_BUILD_EXAMPLES=OFF >/dev/null && cmake --build '$standins' --target teqimg teqstd"
check "cmake --install --component standins into the unpacked MinGW folder" \
  cmake --install "$standins" --component standins --prefix "$work/unpacked/$mingw"
check "the stand-ins left the library of the zip in place" bash -c \
  "unzip -p '$work/first/$mingw.zip' '$mingw/bin/teqip_pelfunc.dll' |
   cmp - '$work/unpacked/$mingw/bin/teqip_pelfunc.dll'"

mingw_toolchain=$source_dir/cmake/mingw-w64-x86_64.cmake
check "find_package from tests/consumer (MinGW) in the unpacked zip" \
  cmake -S tests/consumer -B "$work/consumer" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$mingw_toolchain" \
  -Dteqip_pelfunc_DIR="$work/unpacked/$mingw/lib/cmake/teqip_pelfunc"
check "tests/consumer builds against teqip_pelfunc.dll.a of the zip" bash -c \
  "cmake --build '$work/consumer' &&
   grep -q '$work/unpacked/$mingw/lib/teqip_pelfunc\.dll\.a' '$work/consumer/build.ninja'"
check "tests/consumer runs under Wine" ctest --test-dir "$work/consumer" --output-on-failure --no-tests=error

export PKG_CONFIG_LIBDIR=$work/unpacked/$mingw/lib/pkgconfig PKG_CONFIG_PATH=
IFS=';' read -r -a emulator <<<"$(sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' \
  "$work/consumer/CMakeCache.txt")"
cc=$(sed -n 's/^CMAKE_C_COMPILER:[A-Z]*=//p' "$work/consumer/CMakeCache.txt")
check "pkg-config: one compile line against the zip" bash -c \
  "'$cc' -std=c99 -Wall -Wextra -Werror tests/consumer/consumer.c \
     -o '$work/consumer/pkg-config-consumer.exe' \$(pkg-config --cflags --libs teqip_pelfunc teqimg)"
check "pkg-config: the program runs under Wine" \
  env WINEPATH="$work/unpacked/$mingw/bin" "${emulator[@]:-wine}" "$work/consumer/pkg-config-consumer.exe"

check "find_package from tests/msvc_consumer (clang-cl) in the unpacked zip" \
  cmake -S tests/msvc_consumer -B "$work/msvc-consumer" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/clang-cl-x86_64.cmake" \
  -Dteqip_pelfunc_DIR="$work/unpacked/$msvc/lib/cmake/teqip_pelfunc" -DMSVC_CONSUMER_STANDINS=OFF
check "tests/msvc_consumer builds against teqip_pelfunc.lib of the zip" bash -c \
  "cmake --build '$work/msvc-consumer' &&
   grep -q '$work/unpacked/$msvc/lib/teqip_pelfunc\.lib' '$work/msvc-consumer/build.ninja'"
# The zip's DLL first on the path; the stand-ins from the MinGW folder.
check "tests/msvc_consumer runs under Wine on the zip's DLL" \
  env WINEPATH="$work/unpacked/$msvc/bin;$work/unpacked/$mingw/bin" \
  ctest --test-dir "$work/msvc-consumer" --output-on-failure --no-tests=error

# ---- The README's first command in the source archive -----------------------
readme_command=$(sed -n '/^```sh$/{n;p;q}' "$unpacked_source/README.md" | sed 's/ *#.*//')
check "the README's first command in the unpacked source archive: $readme_command" \
  bash -c "cd '$unpacked_source' && $readme_command"

((failures == 0))
