#!/usr/bin/env bash
# Builds the release archives from this source tree:
#
#   scripts/release.sh [OUT_DIR]      (default: dist/)
#
# writes into OUT_DIR, and nothing else there:
#   teqip_pelfunc-<version>-windows-x64-msvc.zip     clang-cl DLL, its PDB, .lib
#   teqip_pelfunc-<version>-windows-x64-mingw.zip    MinGW DLL (stripped), its
#                                                    .dll.debug, .dll.a, .pc
#   teqip_pelfunc-<version>-windows-arm64-msvc.zip   clang-cl DLL for ARM64,
#                                                    its PDB, .lib
#   teqip_pelfunc-<version>-standins-windows-x64.zip the stand-ins teqimg.dll
#                                                    and teqstd.dll (MinGW),
#                                                    MSVC and MinGW import
#                                                    libraries, .pc files
#   teqip_pelfunc-<version>-source.tar.gz            the sources, no .git
#   SHA256SUMS                                       for sha256sum -c
# Each zip holds one folder of the zip's name with bin/, lib/ (import
# libraries, lib/cmake/teqip_pelfunc/, and for MinGW lib/pkgconfig/),
# include/, LICENSE and a README.md of its own (cmake/zip-README.md.in); the
# library zips hold the library alone, with CHANGELOG.md, and the stand-ins
# only the stand-ins.  Unpacked side by side under one folder, each kind of
# project finds its own through one CMAKE_PREFIX_PATH.
#
# The same sources give the same bytes, in any folder and at any time: every
# time stamp is the commit's (SOURCE_DATE_EPOCH), members are in name order
# with fixed owners and modes, and the builds are reproducible
# (cmake/TeqipRelease.cmake).  In a git checkout the sources are its tracked
# files and the time is the last commit's; the source archive carries that
# time in .source-date-epoch, so that the same command run in the unpacked
# source archive rebuilds every file bit for bit.  <version> is
# project(VERSION) of the top CMakeLists.txt.
#
# Needs cmake, ninja, the MinGW-w64 compilers and binutils, clang-cl
# (clang-14, llvm-14), lld-link 19 (lld-19), tar, gzip and zip.
set -euo pipefail
cd -P "$(dirname "${BASH_SOURCE[0]}")/.."
source_dir=$PWD
out=${1:-dist}
mkdir -p "$out"
out=$(cd "$out" && pwd)

die() {
  echo "release.sh: $*" >&2
  exit 1
}
# Runs a command, showing its output only when it fails.
quietly() {
  "$@" >"$work/log" 2>&1 || {
    cat "$work/log" >&2
    return 1
  }
}
version=$(sed -n '/^project(teqip_pelfunc/,/)/s/^ *VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
[[ -n $version ]] || die "no project(VERSION) in CMakeLists.txt"
name=teqip_pelfunc-$version

# ---- The sources and their time ---------------------------------------------
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
work=$(cd -P "$work" && pwd) # the folder the compilers see and record
files=$work/files
if [[ $(git rev-parse --show-toplevel 2>/dev/null) == "$source_dir" ]]; then
  git ls-files -z | while IFS= read -r -d '' file; do
    if [[ -f $file ]]; then printf '%s\n' "$file"; fi # not one deleted since the commit
  done >"$files"
  epoch=$(git log -1 --format=%ct)
  if [[ -n $(git status --porcelain --untracked-files=no) ]]; then
    echo "release.sh: WARNING: uncommitted changes; these archives are not those of commit" \
      "$(git rev-parse --short HEAD)" >&2
  fi
elif [[ -f .source-date-epoch ]]; then
  # An unpacked source archive: every file but build folders and the output.
  find . -type f ! -path './build/*' ! -path './build-*/*' ! -path './dist/*' \
    ! -path "./${out#"$source_dir"/}/*" |
    sed 's|^\./||' | grep -vx '.source-date-epoch' >"$files" || true
  epoch=$(<.source-date-epoch)
else
  die "neither a git checkout nor an unpacked source archive (no .source-date-epoch)"
fi
[[ $epoch =~ ^[0-9]+$ ]] || die "bad commit time '$epoch'"
export SOURCE_DATE_EPOCH=$epoch
LC_ALL=C sort -o "$files" "$files"

# The builds run from this copy, so that they see exactly what the source
# archive holds, with their build folders at fixed places inside it.
stage=$work/$name
mkdir -p "$stage"
tar -cf - -T "$files" | tar -xf - -C "$stage"
echo "$epoch" >"$stage/.source-date-epoch"

# Name order, the commit's time, owner 0, modes 644 and 755 (755 where any
# execute bit is set), no atime or ctime.
deterministic_tar() { # archive folder (inside $work)
  tar -C "$work" --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
    --mtime="@$epoch" --mode=u=rwX,go=rX -cf - "$2" | gzip -9 -n >"$1"
}
# Name order, no directory entries, no extra fields (owners, Unix times),
# times in UTC, modes 644.
deterministic_zip() { # archive folder (inside $work)
  local archive=$1 folder=$2
  find "$work/$folder" -type f -exec chmod 0644 {} + -exec touch -h -d "@$epoch" {} +
  (cd "$work" && find "$folder" -type f | LC_ALL=C sort |
    TZ=UTC zip -q -X -D -9 "$archive" -@)
}

deterministic_tar "$work/$name-source.tar.gz" "$name"
echo "source archive: $(tar -tzf "$work/$name-source.tar.gz" | wc -l) members"

# ---- The DLLs ---------------------------------------------------------------
build_and_install() { # preset build-folder package-folder
  local preset=$1 build=$stage/build/$2 package=$work/$3 component
  quietly cmake -S "$stage" --preset "$preset" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DTEQIP_RELEASE_BUILD=ON -DTEQIP_BUILD_TESTS=OFF -DTEQIP_BUILD_EXAMPLES=OFF \
    -DTEQIP_BUILD_DOCS=OFF -DTEQIP_BUILD_BENCHMARKS=OFF -DCMAKE_INSTALL_DOCDIR=. ||
    die "configure $preset"
  quietly cmake --build "$build" || die "build $preset"
  for component in runtime development; do
    quietly cmake --install "$build" --prefix "$package" --component "$component" ||
      die "install $preset ($component)"
  done
}
# The RVA of teqip_pelfunc_gcr2s1d in a DLL, from its export table.
gcr2s1d_rva() {
  llvm-readobj-14 --coff-exports "$1" |
    awk '$1 == "Name:" { name = $2 } $1 == "RVA:" && name == "teqip_pelfunc_gcr2s1d" { print $2; exit }'
}
# The zip's README.md from cmake/zip-README.md.in: the template's own
# comment dropped, the blocks of other kinds of zip too, the names filled in.
# For a library zip, the example address lies 16 bytes into
# teqip_pelfunc_gcr2s1d: image base plus the RVA of its export.
zip_readme() { # kind folder
  local kind=$1 folder=$work/$2 base="" rva="" address=""
  if [[ -f $folder/bin/teqip_pelfunc.dll ]]; then
    base=$(objdump -p "$folder/bin/teqip_pelfunc.dll" 2>/dev/null | awk '$1 == "ImageBase" { print $2 }')
    rva=$(gcr2s1d_rva "$folder/bin/teqip_pelfunc.dll")
    [[ -n $base && -n $rva ]] || die "$2: no image base or no export teqip_pelfunc_gcr2s1d"
    printf -v address '0x%x' $((16#$base + rva + 16))
    printf -v base '0x%x' $((16#$base))
    printf -v rva '%x' $((rva + 16))
  fi
  awk -v kind="$kind" '
    NR == 1 && /^<!--/ { header = 1 }
    header { if (/-->/) header = 0; next }
    /^<!-- zips: .* -->$/ { keep = (" " substr($0, 12, length($0) - 15) " ") ~ (" " kind " "); inside = 1; next }
    /^<!-- end -->$/ { inside = 0; next }
    !inside || keep' "$source_dir/cmake/zip-README.md.in" |
    sed -e "s|@VERSION@|$version|g" -e "s|@VERSION_MAJOR_MINOR@|${version%.*}|g" \
      -e "s|@FOLDER@|$2|g" -e "s|@IMAGE_BASE@|$base|g" -e "s|@EXAMPLE_RVA@|$rva|g" \
      -e "s|@EXAMPLE_ADDRESS@|$address|g" | cat -s >"$folder/README.md"
  ! grep -n '@[A-Z_]*@\|<!--' "$folder/README.md" || die "$2: README.md left unfilled"
}

mingw=$name-windows-x64-mingw
build_and_install windows mingw "$mingw"
# The debug information goes to teqip_pelfunc.dll.debug, which the stripped
# DLL names (.gnu_debuglink, with its CRC) for gdb and addr2line.  objcopy
# stamps the PE header of what it writes with the time of day unless
# SOURCE_DATE_EPOCH (exported above) gives it the commit's.
(
  cd "$work/$mingw/bin"
  x86_64-w64-mingw32-objcopy --only-keep-debug teqip_pelfunc.dll teqip_pelfunc.dll.debug
  x86_64-w64-mingw32-objcopy --strip-all --add-gnu-debuglink=teqip_pelfunc.dll.debug \
    teqip_pelfunc.dll
) || die "splitting the MinGW DLL's debug information"

msvc=$name-windows-x64-msvc
build_and_install windows-clangcl msvc "$msvc"
arm64=$name-windows-arm64-msvc
build_and_install windows-arm64-clangcl arm64-msvc "$arm64"

# The stand-ins of the MinGW build (component standins), stripped, with
# MSVC import libraries beside MinGW's.  The lists in services/*.def are the
# calls the library imports only; a program calls more of the stand-ins
# (teqimg_image_create, ...), so their .lib files are made from every name
# the stand-in DLLs export, read from their export tables.
standins=$name-standins-windows-x64
quietly cmake --install "$stage/build/mingw" --prefix "$work/$standins" --component standins ||
  die "install windows (standins)"
(
  cd "$work/$standins"
  # The package reads teqip_pelfuncStandins.cmake on Windows; the targets
  # file, which CMake installs because teqip_pelfunc's export needs the
  # stand-ins in an export set, would give MSVC projects MinGW's libraries.
  rm -f lib/cmake/teqip_pelfunc/teqip_pelfuncStandinTargets*.cmake
  for service in teqimg teqstd; do
    x86_64-w64-mingw32-objcopy --strip-all "bin/$service.dll"
    {
      echo "LIBRARY $service.dll"
      echo "EXPORTS"
      llvm-readobj-14 --coff-exports "bin/$service.dll" | awk '$1 == "Name:" { print "    " $2 }'
    } >"$work/$service.def"
    llvm-dlltool-14 -m i386:x86-64 -d "$work/$service.def" -l "lib/$service.lib"
  done
  cp "$stage/records/teqip_records.h" include/
  cp "$stage/LICENSE" .
) || die "the stand-ins' folder"

zip_readme msvc "$msvc"
zip_readme mingw "$mingw"
zip_readme arm64 "$arm64"
zip_readme standins "$standins"

for folder in "$msvc" "$mingw" "$arm64"; do
  found=$(find "$work/$folder" -name 'teqimg*' -o -name 'teqstd*')
  [[ -z $found ]] || die "$folder holds stand-in files: ${found//"$work/"/}"
done
for folder in "$msvc" "$mingw" "$arm64" "$standins"; do
  # A folder of this build named in a member would make it this build's own.
  leaks=$(grep -rlaF -e "$work" -e "${work//\//\\}" -e "$source_dir" "$work/$folder" || true)
  [[ -z $leaks ]] || die "the build or source folder is named in: ${leaks//"$work/"/}"
  deterministic_zip "$work/$folder.zip" "$folder"
done

# ---- Out --------------------------------------------------------------------
archives=("$msvc.zip" "$mingw.zip" "$arm64.zip" "$standins.zip" "$name-source.tar.gz")
(cd "$work" && sha256sum "${archives[@]}" >SHA256SUMS)
for file in "${archives[@]}" SHA256SUMS; do
  mv -f "$work/$file" "$out/$file"
done
echo "release $version (SOURCE_DATE_EPOCH=$epoch) in $out:"
cat "$out/SHA256SUMS"
