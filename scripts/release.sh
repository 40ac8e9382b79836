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
#   teqip_pelfunc-<version>-standins-windows-arm64.zip  the stand-ins for
#                                                    ARM64 (clang-cl,
#                                                    freestanding), .lib
#   teqip_pelfunc-<version>-source.tar.gz            the sources, no .git
#   SHA256SUMS                                       for sha256sum -c
# Each zip holds one folder of the zip's name with bin/, lib/ (import
# libraries, lib/cmake/teqip_pelfunc/, and for MinGW lib/pkgconfig/),
# include/, LICENSE, BUILDINFO and a README.md of its own
# (cmake/zip-README.md.in); the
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
# Every archive, the source archive too, holds a BUILDINFO that says how its
# bytes were made, as a Debian .buildinfo does: the source commit,
# SOURCE_DATE_EPOCH, every program that ran to make its members and the
# archive itself, and the Debian package and version of each of them and of
# every system file they read (headers, libraries, CMake's modules).  The
# programs are those that actually ran, traced with strace: the CMake caches
# name only the tools that CMake calls itself, not those that they call in
# turn (windres runs MinGW's gcc as its preprocessor, llvm-rc runs clang).
# BUILDINFO names no folder of the build and no time but the commit's, so
# that it is the same for every run of one commit with the same packages.
#
# Needs cmake, ninja, the MinGW-w64 compilers and binutils, clang-cl
# (clang-14, llvm-14), lld-link 19 (lld-19), tar, gzip, zip and strace.
set -euo pipefail
cd -P "$(dirname "${BASH_SOURCE[0]}")/.."
source_dir=$PWD
out=${1:-dist}
mkdir -p "$out"
out=$(cd "$out" && pwd)
# One locale for every user: the same messages and sort order, and no locale
# files read, whose packages BUILDINFO would list.
export LC_ALL=C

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
source scripts/release_names.sh
[[ -n $version ]] || die "no project(VERSION) in CMakeLists.txt"
for tool in strace dpkg-query; do
  command -v "$tool" >/dev/null || die "needs $tool (BUILDINFO)"
done

# ---- The sources, their commit and time -------------------------------------
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
work=$(cd -P "$work" && pwd) # the folder the compilers see and record
files=$work/files
if [[ $(git rev-parse --show-toplevel 2>/dev/null) == "$source_dir" ]]; then
  git ls-files -z | while IFS= read -r -d '' file; do
    if [[ -f $file ]]; then printf '%s\n' "$file"; fi # not one deleted since the commit
  done >"$files"
  epoch=$(git log -1 --format=%ct)
  commit=$(git rev-parse HEAD)
  if [[ -n $(git status --porcelain --untracked-files=no) ]]; then
    echo "release.sh: WARNING: uncommitted changes; these archives are not those of commit" \
      "$(git rev-parse --short HEAD)" >&2
    commit+=" (with uncommitted changes)"
  fi
elif [[ -f .source-date-epoch ]]; then
  # An unpacked source archive: every file but build folders, the output and
  # the two files that the release writes into it.
  find . -type f ! -path './build/*' ! -path './build-*/*' ! -path './dist/*' \
    ! -path "./${out#"$source_dir"/}/*" |
    sed 's|^\./||' | grep -vx -e '.source-date-epoch' -e BUILDINFO >"$files" || true
  epoch=$(<.source-date-epoch)
  commit=$(sed -n 's/^Source-Commit: //p' BUILDINFO 2>/dev/null) ||
    die "an unpacked source archive without BUILDINFO, which names its commit"
else
  die "neither a git checkout nor an unpacked source archive (no .source-date-epoch)"
fi
[[ $epoch =~ ^[0-9]+$ ]] || die "bad commit time '$epoch'"
[[ $commit =~ ^[0-9a-f]{40}( \(with\ uncommitted\ changes\))?$ ]] || die "bad commit '$commit'"
export SOURCE_DATE_EPOCH=$epoch
LC_ALL=C sort -o "$files" "$files"

stage=$work/$name
# The steps below run under strace in a shell of their own (traced), which
# gets these variables and the functions from the environment.
export source_dir work files epoch version name stage "${release_keys[@]}"
export -f die quietly

# ---- Tracing ----------------------------------------------------------------
# traced KEY... -- FUNCTION [ARGUMENTS...]: runs one of the functions below
# under strace and files the trace under each KEY, the archives whose bytes
# the step makes (source, or a key of release_keys).  Every process is
# followed; only calls that succeed are written down: each program run
# (execve) and each file opened.
trace_count=0
traced() {
  local keys=() key dir
  while [[ $1 != -- ]]; do
    keys+=("$1")
    shift
  done
  shift
  trace_count=$((trace_count + 1))
  dir=$work/trace/$trace_count
  mkdir -p "$dir"
  for key in "${keys[@]}"; do echo "$dir" >>"$work/trace/$key"; done
  strace -ff -qq -z --seccomp-bpf -e trace=execve,open,openat -e signal=none -s 4096 \
    -o "$dir/pid" -- "$BASH" -c 'set -euo pipefail; "$@"' traced "$@"
}
strace -f -qq -e trace=execve -o /dev/null -- true ||
  die "strace cannot trace here (ptrace refused?): BUILDINFO needs it"

# The builds run from this copy, so that they see exactly what the source
# archive holds, with their build folders at fixed places inside it.
copy_sources() {
  mkdir -p "$stage"
  tar -cf - -T "$files" | tar -xf - -C "$stage"
  echo "$epoch" >"$stage/.source-date-epoch"
}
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
export -f copy_sources deterministic_tar deterministic_zip
# The archiving step of one archive, traced on a scratch archive: BUILDINFO,
# a member, is written after the trace and before the archive is made.
trace_archiving() { # key folder
  local scratch=$work/scratch-archive
  if [[ $1 == source ]]; then
    traced "$1" -- deterministic_tar "$scratch" "$2"
  else
    traced "$1" -- deterministic_zip "$scratch" "$2"
  fi
  rm -f "$scratch"
}

# ---- BUILDINFO --------------------------------------------------------------
# With /usr merged, /bin/tar and /usr/bin/tar are one file, which a program
# runs by either name as PATH has it; BUILDINFO names it with /usr.
merged_tops=" "
usr_names=(-e '')
for top in /bin /sbin /lib /lib32 /lib64 /libx32; do
  if [[ -L $top && $top -ef /usr$top ]]; then
    merged_tops+="$top "
    usr_names+=(-e "s#^\([a-z]*\) $top/#\1 /usr$top/#")
  fi
done
# The absolute paths that the traces of one key show, as "run PATH" (a
# program run) and "read PATH" (a file opened).  The kernel runs the
# interpreter of a script itself, without a call of its own: added as run.
trace_paths() { # key
  local dir kind path interpreter
  while read -r dir; do
    cat "$dir"/pid.*
  done <"$work/trace/$1" |
    sed -n -e 's/^execve("\(\/[^"]*\)".* = 0$/run \1/p' \
      -e 's/^open\(at\)\{0,1\}(\(AT_FDCWD, \)\{0,1\}"\(\/[^"]*\)".*/read \3/p' |
    LC_ALL=C sort -u |
    while read -r kind path; do
      echo "$kind $path"
      if [[ $kind == run ]] && read -r -n 2 interpreter <"$path" 2>/dev/null && [[ $interpreter == '#!' ]]; then
        read -r interpreter _ < <(head -n 1 "$path" | cut -c3-)
        echo "run $interpreter"
      fi
    done | sed "${usr_names[@]}" | LC_ALL=C sort -u
}
# Files of this build, temporary ones and the kernel's: never a package's.
ours() { # path
  case $1 in
    "$work"/* | "$source_dir"/* | "$out"/* | /proc/* | /sys/* | /dev/* | /tmp/*) return 0 ;;
  esac
  return 1
}
# The symbolic links on the way from a path to its file, the path itself
# first if it is one: the packages that ship them chose the file.
links_of() { # path
  local path=$1 target
  while [[ -L $path ]]; do
    echo "$path"
    target=$(readlink "$path")
    [[ $target == /* ]] || target=${path%/*}/$target
    path=$(realpath -ms "$target")
  done
}
# dpkg knows a file of a merged /bin, /sbin or /lib* by the name its package
# gives it, which may lack the /usr: both names are asked, and every answer
# is filed under the name with /usr.
usr_name() { # path
  local top=${1#/}
  top=/${top%%/*}
  if [[ $1 != /usr/* && $merged_tops == *" $top "* ]]; then echo "/usr$1"; else echo "$1"; fi
}
other_name() { # path with /usr
  local rest=${1#/usr} top
  top=${rest#/}
  top=/${top%%/*}
  if [[ $1 == /usr/* && $merged_tops == *" $top "* ]]; then echo "$rest"; fi
}
# The tables that BUILDINFO is made from, for every file that the traces of
# the keys show: $work/real "path<TAB>file" (the file a path leads to),
# $work/links "path<TAB>link" (the links on the way from a program's path
# to its file), $work/owners "file<TAB>package" (the package that a file
# diverted by another package belongs to is that other one), and
# $work/versions "package<TAB>version".
resolve_packages() { # key...
  local key kind path file
  for key in "$@"; do trace_paths "$key" >"$work/paths.$key"; done
  : >"$work/links"
  for key in "$@"; do cat "$work/paths.$key"; done | LC_ALL=C sort -u |
    while read -r kind path; do
      ours "$path" && continue
      [[ -f $path ]] || continue
      printf '%s\t%s\n' "$path" "$(usr_name "$(realpath -e "$path")")"
      if [[ $kind == run ]]; then
        links_of "$path" | while read -r file; do
          printf '%s\t%s\n' "$path" "$(usr_name "$file")" >>"$work/links"
        done
      fi
    done | LC_ALL=C sort -u >"$work/real"
  cut -f2 "$work/real" "$work/links" | LC_ALL=C sort -u | while read -r file; do
    echo "$file"
    other_name "$file"
  done | { xargs -r -d '\n' dpkg-query -S 2>/dev/null || true; } |
    awk -v arch=":$native_arch" -v merged="$merged_tops" '
      function usr(path,   top) {
        top = path; sub(/^\/[^\/]*/, "", top); top = substr(path, 1, length(path) - length(top))
        return (path !~ /^\/usr\// && index(merged, " " top " ")) ? "/usr" path : path
      }
      /^diversion by .* from: / {
        at = index($0, " from: ")
        diverted[usr(substr($0, at + 7))] = substr($0, 14, at - 14)
        next
      }
      /^diversion by / { next }
      {
        at = index($0, ": /")
        file = usr(substr($0, at + 2))
        n = split(substr($0, 1, at - 1), names, ", ")
        for (k = 1; k <= n; k++) { name = names[k]; sub(arch "$", "", name); owners[file, name] = 1 }
      }
      END {
        for (pair in owners) {
          split(pair, f, SUBSEP)
          print f[1] "\t" (f[1] in diverted ? diverted[f[1]] : f[2])
        }
      }' | LC_ALL=C sort -u >"$work/owners"
  cut -f2 "$work/owners" | LC_ALL=C sort -u |
    xargs -r dpkg-query -W -f='${binary:Package}\t${Version}\n' |
    sed "s/:$native_arch\t/\t/" | LC_ALL=C sort -u >"$work/versions"
}
native_arch=$(dpkg --print-architecture)
# Lines of BUILDINFO from the tables, for the paths of one key: "tools", a
# line per program run, its path, the file it leads to and that file's
# package; or "depends", a line per package of those programs, of the links
# that led to them and of the files they read.
buildinfo_lines() { # tools|depends key
  awk -F '\t' -v what="$1" -v paths="$work/paths.$2" -v real="$work/real" -v links="$work/links" \
    -v owners="$work/owners" -v versions="$work/versions" '
    function packages(file,   n, p, k, s) {
      if (!(file in owner)) return "in no Debian package"
      n = split(owner[file], p, SUBSEP)
      for (k = 1; k <= n; k++) s = s (k > 1 ? ", " : "") p[k] " (= " version[p[k]] ")"
      return s
    }
    function needs(file,   n, p, k) {
      if (!(file in owner)) return
      n = split(owner[file], p, SUBSEP)
      for (k = 1; k <= n; k++) print " " p[k] " (= " version[p[k]] ")"
    }
    BEGIN {
      while ((getline line < versions) > 0) { split(line, f, "\t"); version[f[1]] = f[2] }
      while ((getline line < owners) > 0) {
        split(line, f, "\t")
        if (f[1] in owner) owner[f[1]] = owner[f[1]] SUBSEP f[2]
        else owner[f[1]] = f[2]
      }
      while ((getline line < real) > 0) { split(line, f, "\t"); file[f[1]] = f[2] }
      while ((getline line < links) > 0) { split(line, f, "\t"); link[f[1]] = link[f[1]] SUBSEP f[2] }
      while ((getline line < paths) > 0) {
        kind = substr(line, 1, index(line, " ") - 1)
        path = substr(line, index(line, " ") + 1)
        if (!(path in file)) continue
        if (what == "tools") {
          if (kind == "run")
            print " " (file[path] == path ? path : path " -> " file[path]) ": " packages(file[path])
          continue
        }
        needs(file[path])
        if (kind == "run" && path in link) {
          n = split(substr(link[path], 2), hop, SUBSEP)
          for (i = 1; i <= n; i++) needs(hop[i])
        }
      }
    }' | LC_ALL=C sort -u
}
# BUILDINFO of one archive: where it comes from, the programs that made it
# and the packages it was made with.  No path of this build, no time but
# the commit's.
write_buildinfo() { # key archive file
  local origin
  origin=$(. /etc/os-release && echo "${PRETTY_NAME:-$NAME}")
  {
    echo "Format: 1.0"
    echo "Source: teqip_pelfunc"
    echo "Version: $version"
    echo "Archive: $2"
    echo "Source-Commit: $commit"
    echo "Source-Date-Epoch: $epoch"
    echo "Build-Origin: $origin"
    echo "Build-Architecture: $native_arch"
    echo "Build-Command: scripts/release.sh"
    echo "Tools:"
    buildinfo_lines tools "$1"
    echo "Installed-Build-Depends:"
    buildinfo_lines depends "$1" | sed '$!s/$/,/'
  } >"$3"
}

# ---- The source archive -----------------------------------------------------
# Made before the builds put their folders into the copy.
traced source "${release_keys[@]}" -- copy_sources || die "copying the sources"
trace_archiving source "$name"
resolve_packages source
write_buildinfo source "$source_archive" "$stage/BUILDINFO"
! grep -qF -e "$work" -e "$source_dir" "$stage/BUILDINFO" || die "BUILDINFO names the build or source folder"
deterministic_tar "$work/$source_archive" "$name"
echo "source archive: $(tar -tzf "$work/$source_archive" | wc -l) members"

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
# The debug information goes to teqip_pelfunc.dll.debug, which the stripped
# DLL names (.gnu_debuglink, with its CRC) for gdb and addr2line.  objcopy
# stamps the PE header of what it writes with the time of day unless
# SOURCE_DATE_EPOCH (exported above) gives it the commit's.
split_debug_information() { # folder
  cd "$work/$1/bin"
  x86_64-w64-mingw32-objcopy --only-keep-debug teqip_pelfunc.dll teqip_pelfunc.dll.debug
  x86_64-w64-mingw32-objcopy --strip-all --add-gnu-debuglink=teqip_pelfunc.dll.debug \
    teqip_pelfunc.dll
}
# The stand-ins of the MinGW build (component standins), stripped, with
# MSVC import libraries beside MinGW's.  The lists in services/*.def are the
# calls the library imports only; a program calls more of the stand-ins
# (teqimg_image_create, ...), so their .lib files are made from every name
# the stand-in DLLs export, read from their export tables.
make_standins() {
  local service
  quietly cmake --install "$stage/build/mingw" --prefix "$work/$standins" --component standins ||
    die "install windows (standins)"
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
}
# The ARM64 stand-ins of the clang-cl build, built freestanding, with the
# MSVC import libraries that their build made.
make_standins_arm64() {
  quietly cmake --install "$stage/build/arm64-msvc" --prefix "$work/$standins_arm64" \
    --component standins || die "install windows-arm64-clangcl (standins)"
  cd "$work/$standins_arm64"
  # As in the x64 stand-ins' folder: the package reads teqip_pelfuncStandins.cmake.
  rm -f lib/cmake/teqip_pelfunc/teqip_pelfuncStandinTargets*.cmake
  cp "$stage/records/teqip_records.h" include/
  cp "$stage/LICENSE" .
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
  local kind=$1 folder=$work/$2 base="" rva="" address="" toolchain
  # The toolchain file of the cross-building example: the one whose projects
  # find this zip (either kind of x64 project finds the x64 stand-ins).
  case $kind in
    msvc) toolchain='clang-cl-x86_64.cmake' ;;
    mingw | standins) toolchain='mingw-w64-x86_64.cmake' ;;
    arm64 | standins-arm64) toolchain='clang-cl-aarch64.cmake' ;;
    *) die "zip_readme: no toolchain file for the kind $kind" ;;
  esac
  [[ -f $stage/cmake/$toolchain ]] || die "$2: no cmake/$toolchain for its README"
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
    !inside || keep' "$stage/cmake/zip-README.md.in" |
    sed -e "s|@VERSION@|$version|g" -e "s|@VERSION_MAJOR_MINOR@|${version%.*}|g" \
      -e "s|@FOLDER@|$2|g" -e "s|@IMAGE_BASE@|$base|g" -e "s|@EXAMPLE_RVA@|$rva|g" \
      -e "s|@EXAMPLE_ADDRESS@|$address|g" -e "s|@TOOLCHAIN@|$toolchain|g" | cat -s >"$folder/README.md"
  ! grep -n '@[A-Z_]*@\|<!--' "$folder/README.md" || die "$2: README.md left unfilled"
}
export -f build_and_install split_debug_information make_standins make_standins_arm64 gcr2s1d_rva zip_readme

traced mingw standins -- build_and_install windows mingw "$mingw" || exit 1
traced mingw -- split_debug_information "$mingw" ||
  die "splitting the MinGW DLL's debug information"
traced msvc -- build_and_install windows-clangcl msvc "$msvc" || exit 1
traced arm64 standins_arm64 -- build_and_install windows-arm64-clangcl arm64-msvc "$arm64" || exit 1
traced standins -- make_standins || die "the stand-ins' folder"
traced standins_arm64 -- make_standins_arm64 || die "the ARM64 stand-ins' folder"

traced msvc -- zip_readme msvc "$msvc" || exit 1
traced mingw -- zip_readme mingw "$mingw" || exit 1
traced arm64 -- zip_readme arm64 "$arm64" || exit 1
traced standins -- zip_readme standins "$standins" || exit 1
traced standins_arm64 -- zip_readme standins-arm64 "$standins_arm64" || exit 1

for folder in "$msvc" "$mingw" "$arm64"; do
  found=$(find "$work/$folder" -name 'teqimg*' -o -name 'teqstd*')
  [[ -z $found ]] || die "$folder holds stand-in files: ${found//"$work/"/}"
done

# ---- BUILDINFO and the archives ---------------------------------------------
keys=("${release_keys[@]}")
folders=("${release_zips[@]}")
for i in "${!keys[@]}"; do
  trace_archiving "${keys[i]}" "${folders[i]}"
done
resolve_packages "${keys[@]}"
for i in "${!keys[@]}"; do
  folder=${folders[i]}
  write_buildinfo "${keys[i]}" "$folder.zip" "$work/$folder/BUILDINFO"
  # A folder of this build named in a member would make it this build's own.
  leaks=$(grep -rlaF -e "$work" -e "${work//\//\\}" -e "$source_dir" "$work/$folder" || true)
  [[ -z $leaks ]] || die "the build or source folder is named in: ${leaks//"$work/"/}"
  deterministic_zip "$work/$folder.zip" "$folder"
done

# ---- Out --------------------------------------------------------------------
archives=("${release_archives[@]}")
(cd "$work" && sha256sum "${archives[@]}" >SHA256SUMS)
for file in "${archives[@]}" SHA256SUMS; do
  mv -f "$work/$file" "$out/$file"
done
echo "release $version (SOURCE_DATE_EPOCH=$epoch) in $out:"
cat "$out/SHA256SUMS"
