#!/usr/bin/env bash
# Proves the release archives as their users take them:
#
#   scripts/check_release.sh <build root>
#
#    scripts/check_release.sh --compare <release folder> <release folder>
#
# compares two releases only, as step 1 does (a published one and its
# rebuild, say), and exits non-zero on any difference.
#
# 1. scripts/release.sh from this checkout, then again from its unpacked
#    source archive, in another folder and some seconds later: every file of
#    the two runs must be the same byte for byte (on a difference it names
#    the file and its differing members, and diffoscope shows where they
#    part), every archive's BUILDINFO the same (on a difference it names the
#    lines), and SHA256SUMS must check; the comparison shown to name a
#    BUILDINFO line and a member that differ; each BUILDINFO names the
#    checkout's commit and time and the packages of the tools that the
#    archive is made with;
# 2. every zip unpacked side by side under one folder whose name has a space,
#    OUT/Program Files/teqip, as the pages say: each into one folder; the
#    three DLLs through the artifact check (and the check shown to refuse an
#    x64 DLL in the ARM64 folder); each library zip's README command that
#    resolves its example address run as written, giving
#    teqip_pelfunc_gcr2s1d and a line of geometry/teqip_pelfunc.cpp (the PDB
#    with llvm-symbolizer, teqip_pelfunc.dll.debug with addr2line); every
#    README's links resolving inside its own folder (scripts/check_docs.py
#    --folder, shown to fail on a folder that lacks a linked file);
# 3. projects that take the archives in through one CMAKE_PREFIX_PATH to that
#    folder, with the project's own toolchain files, each finding its own
#    zip: tests/consumer (MinGW) and a project made of the MinGW README's
#    CMake lines, run under Wine with only the DLLs that
#    $<TARGET_RUNTIME_DLLS> copied beside them; the MinGW README's
#    pkg-config commands as written, run under Wine; tests/msvc_consumer
#    (clang-cl) with the stand-ins, linking the MSVC import libraries, run
#    under Wine; tests/msvc_consumer for ARM64, configured and linked
#    against the ARM64 zip and the ARM64 stand-ins' zip (stage arm64-wine
#    runs ARM64 code; this check does not); each library zip's README
#    command for cross-building from Linux, run as written in a project of
#    its CMake lines, finding that zip's own package;
# 4. the same MinGW and clang-cl projects with the stand-ins merged into the
#    library folders instead (bin/, lib/, include/ copied in), the other way
#    the pages allow;
# 5. the README's first command in the unpacked source archive;
# 6. a release of the next minor version (the sources with project(VERSION)
#    raised): its version files accept a request for <major>.0 and refuse
#    the next minor and the next major version, and tests/consumer, which
#    asks for 1.0, finds it, builds and runs under Wine.
#
# Prints "ok - <check>" or "not ok - <check>" for each check.
set -euo pipefail
compare=()
if [[ ${1:-} == --compare ]]; then
  [[ $# == 3 && -d $2 && -d $3 ]] ||
    { echo "usage: scripts/check_release.sh --compare <release folder> <release folder>" >&2; exit 2; }
  compare=("$(cd "$2" && pwd)" "$(cd "$3" && pwd)")
fi
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source_dir=$PWD
source scripts/checks.sh

# The BUILDINFO of a release archive, on stdout.
buildinfo_of() { # archive
  local file=${1##*/}
  case $file in
    *-source.tar.gz) tar -xzOf "$1" "${file%-source.tar.gz}/BUILDINFO" ;;
    *.zip) unzip -p "$1" "${file%.zip}/BUILDINFO" ;;
    *) return 1 ;;
  esac
}
# Names the members of two archives that differ and shows where.
show_difference() { # archive archive scratch-folder
  local a=$1 b=$2 scratch=$3 member
  rm -rf "$scratch"
  case $a in
    *.zip) mkdir -p "$scratch/a" "$scratch/b"
      unzip -q -o "$a" -d "$scratch/a" && unzip -q -o "$b" -d "$scratch/b" ;;
    *.tar.gz) mkdir -p "$scratch/a" "$scratch/b"
      tar -xzf "$a" -C "$scratch/a" && tar -xzf "$b" -C "$scratch/b" ;;
  esac
  if [[ -d $scratch/a ]]; then
    diff -rq "$scratch/a" "$scratch/b" || true
    # The listings: names, order, times and modes.
    diff <(zipinfo -l "$a" 2>/dev/null | tail -n +2 || tar -tvzf "$a") \
      <(zipinfo -l "$b" 2>/dev/null | tail -n +2 || tar -tvzf "$b") || true
    while read -r member; do
      diffoscope --text - "$scratch/a/$member" "$scratch/b/$member" 2>&1 | head -40 || true
    done < <(cd "$scratch/a" && find . -type f | while read -r f; do
      cmp -s "$f" "$scratch/b/$f" || echo "$f"; done)
  else
    diffoscope --text - "$a" "$b" 2>&1 | head -40 || true
  fi
  rm -rf "$scratch"
}
# Compares two releases, file by file (those SHA256SUMS of the first lists,
# and SHA256SUMS): each archive's BUILDINFO line by line, then every file
# byte for byte.
compare_releases() { # first-folder second-folder scratch-folder
  local first=$1 second=$2 scratch=$3 file lines
  local -a names
  [[ -f $first/SHA256SUMS ]] || { not_ok "$first holds no SHA256SUMS, which lists the archives"; return; }
  mapfile -t names < <(awk '{ print $2 }' "$first/SHA256SUMS")
  mkdir -p "$scratch"
  for file in "${names[@]}" SHA256SUMS; do
    if [[ $file != SHA256SUMS ]]; then
      if ! buildinfo_of "$first/$file" >"$scratch/first.buildinfo" 2>/dev/null ||
        ! buildinfo_of "$second/$file" >"$scratch/second.buildinfo" 2>/dev/null; then
        not_ok "BUILDINFO: $file lacks one in one of the two"
      elif lines=$(diff --unchanged-line-format= --old-line-format='line %dn, first:  %L' \
        --new-line-format='line %dn, second: %L' "$scratch/first.buildinfo" "$scratch/second.buildinfo"); then
        ok "same BUILDINFO: $file"
      else
        printf '  %s\n' "${lines//$'\n'/$'\n'  }"
        not_ok "same BUILDINFO: $file differs, $(head -n 1 <<<"$lines" | cut -d, -f1) first"
      fi
    fi
    if cmp -s "$first/$file" "$second/$file"; then
      ok "reproducible: $file"
    else
      show_difference "$first/$file" "$second/$file" "$scratch/diff"
      not_ok "reproducible: $file differs between the two runs"
    fi
  done
  rm -rf "$scratch"
}

if ((${#compare[@]})); then
  compare_releases "${compare[@]}" "$(mktemp -d)"
  ((failures == 0))
  exit
fi
build_root=${1:?usage: scripts/check_release.sh <build root>}
mkdir -p "$build_root"
work=$(cd "$build_root" && pwd)/release
rm -rf "$work"
mkdir -p "$work"

source scripts/release_names.sh
zips=("${release_zips[@]}")
files=("${release_archives[@]}" SHA256SUMS)

# ---- Two runs, two folders --------------------------------------------------
check "scripts/release.sh from the checkout" scripts/release.sh "$work/first"
((failures == 0)) || exit 1
unpacked_source=$work/source/$name
check "the source archive unpacks into $name/" bash -c \
  "mkdir -p '$work/source' && tar -xzf '$work/first/$source_archive' -C '$work/source' &&
   test -f '$unpacked_source/CMakeLists.txt'"
check "scripts/release.sh from the unpacked source archive" \
  "$unpacked_source/scripts/release.sh" "$work/second"
((failures == 0)) || exit 1

compare_releases "$work/first" "$work/second" "$work/compare"
check "the second run wrote nothing else" \
  test "$(ls "$work/second" | LC_ALL=C sort | tr '\n' ' ')" = \
  "$(printf '%s\n' "${files[@]}" | LC_ALL=C sort | tr '\n' ' ')"
check "sha256sum -c SHA256SUMS" bash -c "cd '$work/second' && sha256sum -c SHA256SUMS"
cat "$work/first/SHA256SUMS"
check "SHA256SUMS lists the ${#release_archives[@]} archives, which the comparison went through" \
  test "$(awk '{ print $2 }' "$work/first/SHA256SUMS" | tr '\n' ' ')" = "${release_archives[*]} "

# The comparison must see a BUILDINFO line that differs, and a member that
# differs where the BUILDINFO does not: the first run's files with the
# version of zip's package changed in the MinGW zip's BUILDINFO, and one
# byte of the MSVC zip's DLL turned.
tampered=$work/tampered
rm -rf "$tampered" && cp -r "$work/first" "$tampered"
repack() { # zip command (run in the unpacked zip's folder)
  local zip=$1 unpacked=$tampered/unpacked
  shift
  rm -rf "$unpacked" && mkdir -p "$unpacked" && unzip -q "$tampered/$zip.zip" -d "$unpacked" &&
    (cd "$unpacked/$zip" && "$@") && rm "$tampered/$zip.zip" &&
    (cd "$unpacked" && find "$zip" -type f | LC_ALL=C sort | TZ=UTC zip -q -X -D -9 "$tampered/$zip.zip" -@)
}
turn_a_byte() { # file offset
  local byte
  byte=$(od -An -tu1 -j "$2" -N 1 "$1" | tr -d ' ')
  printf "\\$(printf %03o $((byte ^ 0xff)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
if repack "$mingw" sed -i 's/^ zip (= \([^)]*\))/ zip (= \1+other)/' BUILDINFO &&
  repack "$msvc" turn_a_byte bin/teqip_pelfunc.dll 1100 &&
  ! cmp -s "$work/first/$msvc.zip" "$tampered/$msvc.zip"; then
  out=$(failures=0 && compare_releases "$work/first" "$tampered" "$work/compare-tampered" 2>&1 &&
    echo "failures: $failures")
  line=$(buildinfo_of "$work/first/$mingw.zip" | grep -n '^ zip (= ' | cut -d: -f1)
  expected=(
    "^not ok - same BUILDINFO: $mingw.zip differs, line $line first\$"
    "^  line $line, first:   zip (= [^)]*),\$"
    "^  line $line, second:  zip (= [^)]*+other),\$"
    "^not ok - reproducible: $mingw.zip differs"
    "^ok - same BUILDINFO: $msvc.zip\$"
    "^Files .*/$msvc/bin/teqip_pelfunc.dll and .*/$msvc/bin/teqip_pelfunc.dll differ\$"
    "^not ok - reproducible: $msvc.zip differs"
    "^failures: 3\$")
  for file in "${files[@]}"; do
    [[ $file == "$mingw.zip" || $file == "$msvc.zip" ]] || expected+=("^ok - reproducible: $file\$")
  done
  missing=()
  for pattern in "${expected[@]}"; do grep -q -- "$pattern" <<<"$out" || missing+=("$pattern"); done
  if ((${#missing[@]} == 0)); then
    ok "the comparison names the BUILDINFO line (zip's version) and the member (the DLL) that differ"
  else
    printf '%s\n' "$out" "missing: ${missing[*]}" | sed 's/^/    /'
    not_ok "the comparison names the BUILDINFO line (zip's version) and the member (the DLL) that differ"
  fi
else
  not_ok "the tampered copies of the MinGW and MSVC zips could not be made"
fi
rm -rf "$tampered"

# ---- Every zip under one folder, as the pages say ----------------------------
teqip="$work/OUT/Program Files/teqip"
mkdir -p "$teqip"
for zip in "${zips[@]}"; do
  check "$zip.zip unpacks into one folder under OUT/Program Files/teqip" bash -c \
    "unzip -q '$work/first/$zip.zip' -d '$teqip' && test -d '$teqip/$zip' &&
     test \"\$(unzip -Z1 '$work/first/$zip.zip' | cut -d/ -f1 | sort -u)\" = '$zip'"
  echo "$zip.zip:"
  unzip -Z1 "$work/first/$zip.zip" | sed 's/^/  /'
done
check "nothing else under OUT/Program Files/teqip" \
  test "$(ls "$teqip" | LC_ALL=C sort | tr '\n' ' ')" = \
  "$(printf '%s\n' "${zips[@]}" | LC_ALL=C sort | tr '\n' ' ')"
# release.sh refuses such members already; this sees what its check would miss.
check "no member, nor the source archive's BUILDINFO, names the checkout or the unpacked source archive" \
  bash -c "! grep -rlaF -e '$source_dir' -e '$unpacked_source' -e '$work/first' -e '$work/second' \
             '$teqip' '$unpacked_source/BUILDINFO'"

# ---- What each BUILDINFO says -------------------------------------------------
if [[ $(git rev-parse --show-toplevel 2>/dev/null) == "$source_dir" ]]; then
  commit=$(git rev-parse HEAD)
  [[ -z $(git status --porcelain --untracked-files=no) ]] || commit+=" (with uncommitted changes)"
  epoch=$(git log -1 --format=%ct)
else # an unpacked source archive
  commit=$(sed -n 's/^Source-Commit: //p' BUILDINFO)
  epoch=$(<.source-date-epoch)
fi
# The line of BUILDINFO's Tools that a command's file and its package make,
# the package as dpkg tells it (with /usr merged, perhaps by the name
# without /usr) and its version.
tool_line() { # command
  local file package
  file=$(realpath -e "$(command -v "$1")") || { echo "no $1 here"; return 1; }
  package=$(dpkg-query -S "$file" 2>/dev/null || dpkg-query -S "${file#/usr}") || return 1
  package=${package%%: /*}
  package=${package%:"$(dpkg --print-architecture)"}
  echo "$file: $package (= $(dpkg-query -W -f='${Version}' "$package"))"
}
buildinfo_says() { # BUILDINFO archive command...
  local buildinfo=$1 archive=$2 tool line
  shift 2
  cat "$buildinfo"
  grep -qxF "Archive: $archive" "$buildinfo" && grep -qxF "Version: $version" "$buildinfo" &&
    grep -qxF "Source-Commit: $commit" "$buildinfo" && grep -qxF "Source-Date-Epoch: $epoch" "$buildinfo" ||
    { echo "not the archive, version, commit ($commit) or time ($epoch) of this release"; return 1; }
  for tool in "$@"; do
    line=$(tool_line "$tool") || return 1
    grep -qF " $line" <(sed -n '/^Tools:$/,/^[^ ]/p' "$buildinfo") || { echo "no Tools line ' ... $line'"; return 1; }
  done
}
mingw_tools=(x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-ld x86_64-w64-mingw32-objcopy cmake zip)
msvc_tools=(clang-cl-14 /usr/lib/llvm-19/bin/lld-link llvm-rc-14 llvm-dlltool-14 cmake zip)
check "$source_archive: BUILDINFO names this commit, its time, tar and gzip" \
  buildinfo_says "$unpacked_source/BUILDINFO" "$source_archive" tar gzip
check "$mingw.zip: BUILDINFO names this commit, its time, MinGW's compiler, ld, windres, objcopy, cmake and zip" \
  buildinfo_says "$teqip/$mingw/BUILDINFO" "$mingw.zip" "${mingw_tools[@]}" x86_64-w64-mingw32-windres
check "$standins.zip: BUILDINFO names this commit, its time, MinGW's compiler, ld, objcopy, llvm-dlltool, cmake and zip" \
  buildinfo_says "$teqip/$standins/BUILDINFO" "$standins.zip" "${mingw_tools[@]}" llvm-dlltool-14
for zip in "$msvc" "$arm64" "$standins_arm64"; do
  check "$zip.zip: BUILDINFO names this commit, its time, clang-cl, lld-link 19, llvm-rc, llvm-dlltool, cmake and zip" \
    buildinfo_says "$teqip/$zip/BUILDINFO" "$zip.zip" "${msvc_tools[@]}"
done
check "the library zips hold no stand-in, the stand-ins zip no library" bash -c \
  "! find '$teqip/$msvc' '$teqip/$mingw' '$teqip/$arm64' -type f \( -name 'teqimg*' -o -name 'teqstd*' \) |
     grep . && ! find '$teqip/$standins' '$teqip/$standins_arm64' -type f -name 'teqip_pelfunc*' \
       ! -name teqip_pelfuncStandins.cmake | grep ."
check "$standins_arm64.zip: ARM64 stand-in DLLs that import msvcrt.dll alone" bash -c \
  "for dll in teqimg teqstd; do
     objdump -f '$teqip/$standins_arm64/bin/'\$dll.dll | grep -q 'file format pei-aarch64-little' &&
       llvm-readobj-14 --coff-imports '$teqip/$standins_arm64/bin/'\$dll.dll |
       awk '\$1 == \"Name:\" && \$2 != \"msvcrt.dll\" { bad = 1 } END { exit bad }' || exit 1
   done"

# ---- The DLLs and their symbols ---------------------------------------------
check "artifact check of the three DLLs from the zips" \
  scripts/check_artifacts.sh "$teqip/$msvc" "$teqip/$mingw" "$teqip/$arm64"
# The ARM64 folder with the x64 DLL in its place: the check must refuse it
# for its machine type.
not_arm64=$work/arm64-with-x64-dll
rm -rf "$not_arm64" && cp -r "$teqip/$arm64" "$not_arm64" &&
  cp "$teqip/$msvc/bin/teqip_pelfunc.dll" "$not_arm64/bin/"
out=$(scripts/check_artifacts.sh "$not_arm64" 2>&1) || true
if grep -q '^not ok - ' <<<"$out" && grep -q 'FAIL: machine 0x8664, not 0xAA64' <<<"$out"; then
  ok "the artifact check refuses an x64 DLL in the ARM64 folder (machine 0x8664)"
else
  printf '%s\n' "$out"
  not_ok "the artifact check refuses an x64 DLL in the ARM64 folder (machine 0x8664)"
fi
for zip in "$msvc" "$arm64"; do
  check "$zip: the DLL names its PDB by file name only" bash -c \
    "objdump -p '$teqip/$zip/bin/teqip_pelfunc.dll' 2>/dev/null |
     grep -q 'format RSDS .* pdb teqip_pelfunc.pdb)\$'"
done

# The command of a library zip's README that resolves its example address,
# run in the zip's folder as written: its first two lines must be the
# function's name and a line of geometry/teqip_pelfunc.cpp.
readme_symbolized() { # zip program
  local command out
  command=$(grep -m1 "^$2 " "$teqip/$1/README.md") || { echo "no $2 command in $1/README.md"; return 1; }
  out=$(cd "$teqip/$1" && PATH=/usr/lib/llvm-14/bin:$PATH bash -c "$command" 2>&1) || true
  printf '  %s: %s\n' "$command" "$(tr '\n' ' ' <<<"$out")"
  [[ $(sed -n 1p <<<"$out") == teqip_pelfunc_gcr2s1d ]] &&
    sed -n 2p <<<"$out" | grep -Eq 'geometry[/\\]teqip_pelfunc\.cpp:[1-9][0-9]*'
}
check "$msvc: the README's llvm-symbolizer command resolves through the PDB" \
  readme_symbolized "$msvc" llvm-symbolizer
check "$arm64: the README's llvm-symbolizer command resolves through the PDB" \
  readme_symbolized "$arm64" llvm-symbolizer
check "$mingw: the README's addr2line command resolves through teqip_pelfunc.dll.debug" \
  readme_symbolized "$mingw" x86_64-w64-mingw32-addr2line

# ---- Each zip's README -------------------------------------------------------
for zip in "${zips[@]}"; do
  check "$zip/README.md: every link resolves inside the folder" \
    scripts/check_docs.py --folder "$teqip/$zip"
done
# The check must see a link that leads nowhere: the folder without one file
# its README links.
no_pdb=$work/readme-without-pdb
rm -rf "$no_pdb" && cp -r "$teqip/$msvc" "$no_pdb" && rm "$no_pdb/bin/teqip_pelfunc.pdb"
if out=$(scripts/check_docs.py --folder "$no_pdb" 2>&1); then
  printf '%s\n' "$out"
  not_ok "the README check fails on a folder that lacks bin/teqip_pelfunc.pdb"
else
  grep -q 'bin/teqip_pelfunc.pdb: no such file' <<<"$out" &&
    ok "the README check fails on a folder that lacks bin/teqip_pelfunc.pdb" ||
    { printf '%s\n' "$out"; not_ok "the README check fails on a folder that lacks bin/teqip_pelfunc.pdb"; }
fi

# ---- Projects that take the archives in --------------------------------------
mingw_toolchain=$source_dir/cmake/mingw-w64-x86_64.cmake
msvc_toolchain=$source_dir/cmake/clang-cl-x86_64.cmake
arm64_toolchain=$source_dir/cmake/clang-cl-aarch64.cmake
cache_value() { sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"; }
# The folder of the package that a configured project found.
found_package() { # build expected-folder
  local found
  found=$(cache_value "$1" teqip_pelfunc_DIR)
  echo "  teqip_pelfunc_DIR=$found"
  [[ $found == "$2/lib/cmake/teqip_pelfunc" ]]
}
# The DLLs that $<TARGET_RUNTIME_DLLS> copied beside a program: exactly
# these three, each the one of the zip folder named.
dlls_beside() { # folder-of-program library-folder standins-folder
  local listed
  listed=$(cd "$1" && ls ./*.dll | LC_ALL=C sort | tr '\n' ' ')
  [[ $listed == "./teqimg.dll ./teqip_pelfunc.dll ./teqstd.dll " ]] || { echo "beside it: $listed"; return 1; }
  cmp "$1/teqip_pelfunc.dll" "$2/bin/teqip_pelfunc.dll" &&
    cmp "$1/teqimg.dll" "$3/bin/teqimg.dll" && cmp "$1/teqstd.dll" "$3/bin/teqstd.dll"
}
# The MinGW README's CMake lines, as written, in a project of one program.
readme_project() { # folder-with-README project-folder
  mkdir -p "$2"
  cp tests/consumer/consumer.c "$2/my_operation.c"
  {
    echo 'cmake_minimum_required(VERSION 3.21)'
    echo 'project(readme_consumer LANGUAGES C)'
    echo 'add_executable(my_operation my_operation.c)'
    sed -n '/^```cmake$/,/^```$/p' "$1/README.md" | sed '1d;$d'
    echo 'enable_testing()'
    echo 'add_test(NAME my_operation COMMAND my_operation)'
  } >"$2/CMakeLists.txt"
  grep -q 'find_package(teqip_pelfunc' "$2/CMakeLists.txt"
}

# take_in <layout> <prefix> <MinGW folder> <its stand-ins' folder> <MSVC folder> <its stand-ins' folder>
take_in() {
  local layout=$1 prefix=$2 mingw_dir=$3 mingw_standins=$4 msvc_dir=$5 msvc_standins=$6
  local dir=$work/consumers/$1
  rm -rf "$dir"
  mkdir -p "$dir"
  check "$layout: tests/consumer (MinGW toolchain file) configures with CMAKE_PREFIX_PATH" \
    cmake -S tests/consumer -B "$dir/mingw" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$mingw_toolchain" \
    -DCMAKE_PREFIX_PATH="$prefix"
  check "$layout: tests/consumer found the MinGW zip's package" found_package "$dir/mingw" "$mingw_dir"
  check "$layout: tests/consumer builds against teqip_pelfunc.dll.a and teqimg.dll.a" bash -c \
    "cmake --build '$dir/mingw' && grep -qF '$mingw_dir/lib/teqip_pelfunc.dll.a' '$dir/mingw/build.ninja' &&
     grep -qF '$mingw_standins/lib/teqimg.dll.a' '$dir/mingw/build.ninja'"
  check "$layout: \$<TARGET_RUNTIME_DLLS> put the three DLLs beside tests/consumer" \
    dlls_beside "$dir/mingw" "$mingw_dir" "$mingw_standins"
  check "$layout: tests/consumer runs under Wine" \
    env WINEPATH= ctest --timeout "$check_timeout" --test-dir "$dir/mingw" --output-on-failure --no-tests=error

  check "$layout: tests/msvc_consumer (clang-cl toolchain file, stand-ins on) configures with CMAKE_PREFIX_PATH" \
    cmake -S tests/msvc_consumer -B "$dir/msvc" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$msvc_toolchain" \
    -DCMAKE_PREFIX_PATH="$prefix" -DMSVC_CONSUMER_STANDINS=ON
  check "$layout: tests/msvc_consumer found the MSVC zip's package" found_package "$dir/msvc" "$msvc_dir"
  check "$layout: tests/msvc_consumer links teqip_pelfunc.lib and teqimg.lib, no MinGW import library" bash -c \
    "cmake --build '$dir/msvc' && grep -qF '$msvc_dir/lib/teqip_pelfunc.lib' '$dir/msvc/build.ninja' &&
     grep -qF '$msvc_standins/lib/teqimg.lib' '$dir/msvc/build.ninja' && ! grep -q '\\.dll\\.a' '$dir/msvc/build.ninja'"
  check "$layout: \$<TARGET_RUNTIME_DLLS> put the three DLLs beside the stand-ins' MSVC consumer" \
    dlls_beside "$(find "$dir/msvc/standins" -name msvc_consumer_standins.exe -printf '%h')" \
    "$msvc_dir" "$msvc_standins"
  # The consumers that do not call the stand-ins find the DLLs on WINEPATH;
  # the one that does, only those copied beside it.
  check "$layout: tests/msvc_consumer runs under Wine on the MSVC zip's DLL" \
    env WINEPATH="$msvc_dir/bin;$msvc_standins/bin" \
    ctest --timeout "$check_timeout" --test-dir "$dir/msvc" --output-on-failure --no-tests=error
}

take_in side-by-side "$teqip" "$teqip/$mingw" "$teqip/$standins" "$teqip/$msvc" "$teqip/$standins"

dir=$work/consumers/side-by-side
check "side-by-side: the MinGW README's CMake lines make a project" \
  readme_project "$teqip/$mingw" "$dir/readme"
check "side-by-side: the README's project configures with CMAKE_PREFIX_PATH (MinGW)" \
  cmake -S "$dir/readme" -B "$dir/readme/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$mingw_toolchain" \
  -DCMAKE_PREFIX_PATH="$teqip"
check "side-by-side: the README's project found the MinGW zip's package" \
  found_package "$dir/readme/build" "$teqip/$mingw"
check "side-by-side: the README's project builds" cmake --build "$dir/readme/build"
check "side-by-side: \$<TARGET_RUNTIME_DLLS> put the three DLLs beside the README's program" \
  dlls_beside "$dir/readme/build" "$teqip/$mingw" "$teqip/$standins"
check "side-by-side: the README's program runs under Wine" \
  env WINEPATH= ctest --timeout "$check_timeout" --test-dir "$dir/readme/build" --output-on-failure --no-tests=error

# The MinGW README's pkg-config commands as written, with its folder in
# place of C:/Program Files/teqip and the compiler the toolchain file found.
pkg_dir=$dir/pkg-config
mkdir -p "$pkg_dir"
cp tests/consumer/consumer.c "$pkg_dir/my_operation.c"
cc=$(cache_value "$dir/mingw" CMAKE_C_COMPILER)
sed -n '/^## With pkg-config/,/^## /{/^```sh$/,/^```$/p}' "$teqip/$mingw/README.md" | sed '1d;$d' |
  sed -e "s|^teqip=.*|teqip='$teqip'|" -e "s|x86_64-w64-mingw32-gcc |'$cc' -Wall -Wextra -Werror |" \
  >"$pkg_dir/commands.sh"
cat "$pkg_dir/commands.sh"
check "side-by-side: the MinGW README's pkg-config commands compile and link" bash -c \
  "grep -q 'eval .*pkg-config --cflags --libs teqip_pelfunc teqimg' '$pkg_dir/commands.sh' &&
   cd '$pkg_dir' && env -u PKG_CONFIG_PATH PKG_CONFIG_LIBDIR= bash -e commands.sh"
check "side-by-side: its program runs under Wine, the DLLs copied beside it as the README says" bash -c \
  "cp '$teqip/$mingw/bin/teqip_pelfunc.dll' '$teqip/$standins/bin/teqimg.dll' \
      '$teqip/$standins/bin/teqstd.dll' '$pkg_dir/' &&
   timeout -k 10 $check_timeout env WINEPATH= $(cache_value "$dir/mingw" CMAKE_CROSSCOMPILING_EMULATOR | tr ';' ' ') '$pkg_dir/my_operation.exe'"

# ARM64: configures and links only (stage arm64-wine runs it), with the
# ARM64 stand-ins' zip beside.
check "side-by-side: tests/msvc_consumer for ARM64 (clang-cl-aarch64.cmake) configures with CMAKE_PREFIX_PATH" \
  cmake -S tests/msvc_consumer -B "$dir/arm64" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$arm64_toolchain" \
  -DCMAKE_PREFIX_PATH="$teqip" -DMSVC_CONSUMER_STANDINS=ON
check "side-by-side: the ARM64 consumer found the ARM64 zip's package" \
  found_package "$dir/arm64" "$teqip/$arm64"
check "side-by-side: the ARM64 consumer links the ARM64 zip's teqip_pelfunc.lib" bash -c \
  "cmake --build '$dir/arm64' && grep -qF '$teqip/$arm64/lib/teqip_pelfunc.lib' '$dir/arm64/build.ninja' &&
   objdump -f '$dir/arm64/msvc_consumer.exe' | grep -q 'file format pei-aarch64-little'"
check "side-by-side: the ARM64 stand-ins' consumer links their teqimg.lib and gets their DLLs beside it" bash -c \
  "grep -qF '$teqip/$standins_arm64/lib/teqimg.lib' '$dir/arm64/build.ninja' &&
   exe=\$(find '$dir/arm64/standins' -name msvc_consumer_standins.exe) && test -n \"\$exe\" &&
   cmp \"\${exe%/*}/teqimg.dll\" '$teqip/$standins_arm64/bin/teqimg.dll' &&
   cmp \"\${exe%/*}/teqstd.dll\" '$teqip/$standins_arm64/bin/teqstd.dll' &&
   cmp \"\${exe%/*}/teqip_pelfunc.dll\" '$teqip/$arm64/bin/teqip_pelfunc.dll'"

# Each library zip's README command for cross-building from Linux, as
# written, in a project of that README's CMake lines: <sources> is the
# unpacked source archive and the README's prefix this folder.  It must find
# that zip's own package (configured only: the consumers above build).
readme_cross_configure() { # zip
  local tree=$dir/readme-cross-$1 command
  command=$(sed -n '/^Cross-building from Linux/,/^```$/{/^cmake -B build /,/^```$/p}' \
    "$teqip/$1/README.md" | head -n -1)
  [[ $command == *-DCMAKE_TOOLCHAIN_FILE=\<sources\>/* ]] ||
    { echo "no cross-building command in $1/README.md"; return 1; }
  command=${command//<sources>/$(printf '%q' "$unpacked_source")}
  command=${command//\/opt\/Program Files\/teqip/$teqip}
  printf '  %s\n' "$command"
  rm -rf "$tree"
  readme_project "$teqip/$1" "$tree" || return 1
  if ! (cd "$tree" && bash -c "$command" >"$tree.log" 2>&1); then
    cat "$tree.log"
    return 1
  fi
  found_package "$tree/build" "$teqip/$1"
}
for zip in "$msvc" "$mingw" "$arm64"; do
  check "side-by-side: the $zip README's cross-building command finds its own zip" \
    readme_cross_configure "$zip"
done

# ---- The stand-ins merged into the library folders --------------------------
merged="$work/merged/Program Files/teqip"
rm -rf "$work/merged"
mkdir -p "$merged"
for zip in "$msvc" "$mingw"; do
  cp -r "$teqip/$zip" "$merged/"
  check "merged: the stand-ins' bin/, lib/, include/ copied into $zip" bash -c \
    "cp -r '$teqip/$standins/bin' '$teqip/$standins/lib' '$teqip/$standins/include' '$merged/$zip/' &&
     cd '$teqip/$zip' && find . -type f | while read -r f; do cmp -s \"\$f\" '$merged/$zip/'\"\$f\" ||
       { echo \"\$f replaced\"; exit 1; }; done"
done
take_in merged "$merged" "$merged/$mingw" "$merged/$mingw" "$merged/$msvc" "$merged/$msvc"
# ---- The README's first command in the source archive -----------------------
readme_command=$(sed -n '/^```sh$/{n;p;q}' "$unpacked_source/README.md" | sed 's/ *#.*//')
check "the README's first command in the unpacked source archive: $readme_command" \
  bash -c "cd '$unpacked_source' && $readme_command"

# ---- The version files, and a later minor release ---------------------------
# Each library zip's package accepts the requests of its major version up to
# its own, and refuses newer and other major versions.
for zip in "$msvc" "$mingw" "$arm64"; do
  check "$zip: the version file accepts the requests of its major version up to $version, no other" \
    cmake -DVERSION_FILE="$teqip/$zip/lib/cmake/teqip_pelfunc/teqip_pelfuncConfigVersion.cmake" \
    -DSCRATCH="$work/check-version" -P tests/consumer/check_version.cmake
done
# The same sources as the next minor version: a project that asks for
# <major>.0, as tests/consumer asks for 1.0, must still find it.
IFS=. read -r major minor _ <<<"$version"
later=$major.$((minor + 1)).0
later_name=teqip_pelfunc-$later
bumped=$work/later
rm -rf "$bumped" && mkdir -p "$bumped/source"
tar -xzf "$work/first/$source_archive" -C "$bumped/source"
sed -i "/^project(teqip_pelfunc/,/)/s/^\( *VERSION \)$version\b/\1$later/" "$bumped/source/$name/CMakeLists.txt"
check "scripts/release.sh with project(VERSION $later)" bash -c \
  "'$bumped/source/$name/scripts/release.sh' '$bumped/dist' && test -f '$bumped/dist/$later_name-windows-x64-mingw.zip'"
later_teqip="$bumped/OUT/Program Files/teqip"
mkdir -p "$later_teqip"
for zip in windows-x64-msvc windows-x64-mingw windows-arm64-msvc; do
  version_file="$later_teqip/$later_name-$zip/lib/cmake/teqip_pelfunc/teqip_pelfuncConfigVersion.cmake"
  # check_version.cmake's cases follow from the installed version: here
  # they must hold these three.
  check "$later_name-$zip: the version file accepts $major.0 and refuses $major.$((minor + 2)) and $((major + 1)).0" \
    bash -c "unzip -q '$bumped/dist/$later_name-$zip.zip' -d '$later_teqip' &&
      cmake -DVERSION_FILE='$version_file' -DSCRATCH='$work/check-version' -P tests/consumer/check_version.cmake \
        >'$bumped/$zip.log' 2>&1; status=\$?; cat '$bumped/$zip.log'; test \$status = 0 &&
      grep -qx 'ok - package $later accepts request $major.0: TRUE' '$bumped/$zip.log' &&
      grep -qx 'ok - package $later accepts request $major.$((minor + 2)): FALSE' '$bumped/$zip.log' &&
      grep -qx 'ok - package $later accepts request $((major + 1)).0: FALSE' '$bumped/$zip.log'"
done
check "$later: tests/consumer (asks for 1.0) configures against the MinGW and stand-ins zips of $later" \
  bash -c "unzip -q '$bumped/dist/$later_name-standins-windows-x64.zip' -d '$later_teqip' &&
    cmake -S tests/consumer -B '$bumped/consumer' -G Ninja -DCMAKE_TOOLCHAIN_FILE='$mingw_toolchain' \
      -DCMAKE_PREFIX_PATH='$later_teqip'"
check "$later: tests/consumer found the package of $later" \
  found_package "$bumped/consumer" "$later_teqip/$later_name-windows-x64-mingw"
check "$later: tests/consumer builds and runs under Wine" bash -c \
  "cmake --build '$bumped/consumer' && env WINEPATH= ctest --timeout $check_timeout --test-dir '$bumped/consumer' --output-on-failure --no-tests=error"

((failures == 0))
