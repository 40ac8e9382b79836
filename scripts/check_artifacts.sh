#!/usr/bin/env bash
# Checks the built pel-function library itself, with the toolchain's own
# binary tools: what a program that links it sees, whatever the sources say.
#
#   scripts/check_artifacts.sh <build tree>...
#
# A Windows tree (bin/teqip_pelfunc.dll, from MinGW-w64 or from clang-cl and
# lld-link, for x86-64 or ARM64; read with objdump and windres, and
# llvm-readobj for the import and export tables) fails on:
#   - a machine type other than the tree's architecture (0x8664 x86-64,
#     0xAA64 ARM64: CMAKE_SYSTEM_PROCESSOR in its CMakeCache.txt, or the
#     architecture its CMake package's version file was made for);
#   - an export directory other than link.exe's: ordinal base 1 and exactly
#     one entry in its address table per export of the export list, none of
#     them empty (lld-link 14 makes base 0 with an empty slot 0);
#   - exports other than those of the export list (geometry/teqip_pelfunc.def),
#     each by name at its ordinal there; an export that is data or a
#     forwarder, not code;
#   - a DLL imported other than teqimg.dll and teqstd.dll (a C runtime such
#     as vcruntime140.dll, ucrtbase.dll, api-ms-win-crt-*, msvcrt.dll, or
#     kernel32.dll), or a call imported from either that is not one of its
#     four services, or one by ordinal;
#   - an entry point other than 0, a TLS directory (TLS callbacks run at load);
#   - any of the loader's protections missing from DllCharacteristics:
#     DYNAMIC_BASE, HIGH_ENTROPY_VA, NX_COMPAT;
#   - writable data of its own (.data, .bss), .tls, .CRT, .ctors or .dtors;
#   - no version resource, or one whose FILEVERSION, FileVersion and
#     ProductVersion are not the tree's project version (CMAKE_PROJECT_VERSION
#     in its CMakeCache.txt; in an installed or unpacked package, the version
#     of its CMake package), whose InternalName and OriginalFilename are not
#     the library's, whose CompanyName and LegalCopyright are not the holder
#     and the copyright line of LICENSE, or whose FILEFLAGS has VS_FF_DEBUG
#     in any but a Debug tree (CMAKE_BUILD_TYPE; a package is taken for a
#     Release build) or lacks it in one.
# An ordinal is the export's index in the address table plus the ordinal
# base, both fields of the export directory, which the linker fills in.
# The MinGW binutils read x86-64 images only: an ARM64 DLL is read with the
# objdump of binutils-multiarch, and its version resource copied into a .res
# file for windres (scripts/version_res.py).  objdump 2.40 lists only the
# first import of each DLL of an ARM64 image, so the import and export
# tables of every DLL are read with llvm-readobj.
# A Linux tree (geometry/libteqip_pelfunc.so, read with readelf and nm) fails
# on:
#   - defined dynamic symbols other than the functions of the export list;
#   - NEEDED libraries other than the two stand-ins and the C library;
#   - any code run at load or unload: DT_INIT, DT_FINI or an init/fini array
#     (the library links without the C runtime's start files, so it has none);
#   - writable or thread-local data.
# ELF numbers no exports, so there the names are compared as sets, whatever
# the order of the ordinals.
#
# Tools can be overridden with OBJDUMP (x86-64 PE), OBJDUMP_MULTIARCH
# (other PE), WINDRES and READOBJ (PE), READELF and NM (ELF).
set -euo pipefail

# The export list: "ordinal name" per export, in ordinal order, and the names
# alone in that order.
mapfile -t numbered < <(cmake -P "$(dirname "${BASH_SOURCE[0]}")/../cmake/TeqipExports.cmake")
((${#numbered[@]})) || { echo "no exports in geometry/teqip_pelfunc.def" >&2; exit 2; }
exports=("${numbered[@]#* }")
teqimg_calls="teqimg_windowConst_init teqimg_windowConst_gcr teqimg_imageConst_getWindow teqimg_imageConst_getIsBound"
teqstd_calls="teqstd_rect32_init teqstd_rect32_intersect teqstd_rect32_initNull teqstd_rect32_trim"

licence=$(dirname "${BASH_SOURCE[0]}")/../LICENSE
problems=0
problem() {
  echo "  FAIL: $*" >&2
  problems=$((problems + 1))
}
in_list() { # word list...
  local word=$1 item
  shift
  for item in "$@"; do [[ $item == "$word" ]] && return 0; done
  return 1
}

# The COFF machine field of a PE image, as 0x.... (od, so that no tool's
# list of known machines stands between the check and the bytes).
pe_machine() {
  local pe
  pe=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  [[ $(od -An -c -j"$pe" -N2 "$1" | tr -d ' ') == PE ]] || return 1
  printf '0x%04X\n' "$(od -An -tu2 -j$((pe + 4)) -N2 "$1" | tr -d ' ')"
}
# The machine field for an architecture's names (CMake's, the package's).
machine_of() {
  case ${1,,} in
    amd64 | x86_64 | x64 | x86-64) echo 0x8664 ;;
    arm64 | aarch64) echo 0xAA64 ;;
    *) echo "unknown architecture '$1'" ;;
  esac
}

check_pe() {
  local dll=$1 version=$2 arch=$3 dump headers machine expected_machine
  local objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
  local windres=${WINDRES:-x86_64-w64-mingw32-windres}
  local readobj=${READOBJ:-llvm-readobj-14}
  machine=$(pe_machine "$dll") || { problem "not a PE image"; return 0; }
  expected_machine=$(machine_of "$arch")
  [[ $machine == "$expected_machine" ]] ||
    problem "machine $machine, not $expected_machine: the tree is built for ${arch:-no known architecture}"
  # The DLL is read as what it is, so that the other checks still say what
  # else is wrong with a DLL of the wrong machine.
  [[ $machine == 0x8664 ]] || objdump=${OBJDUMP_MULTIARCH:-objdump}
  dump=$("$objdump" -p "$dll" 2>/dev/null) || { problem "$objdump cannot read it"; return 0; }
  headers=$("$objdump" -h "$dll" 2>/dev/null)
  local tables
  tables=$("$readobj" --coff-imports --coff-exports "$dll") || { problem "$readobj cannot read it"; return 0; }

  local entry
  entry=$(awk '$1 == "AddressOfEntryPoint" { print $2 }' <<<"$dump")
  [[ -n $entry ]] || problem "no AddressOfEntryPoint in the headers"
  [[ -z $entry || $((16#$entry)) -eq 0 ]] || problem "entry point $entry, not 0: code runs at load"
  # The loader's protections: a relocatable image placed at a random address
  # anywhere in the 64-bit space, its data not executable.  A toolchain or
  # flag change could drop any of them without a word.
  local characteristics flag
  characteristics=$(awk '$1 == "DllCharacteristics" { print $2 }' <<<"$dump")
  for flag in HIGH_ENTROPY_VA:0x20 DYNAMIC_BASE:0x40 NX_COMPAT:0x100; do
    (((16#${characteristics:-0} & ${flag#*:}) != 0)) ||
      problem "DllCharacteristics ${characteristics:-missing}: no ${flag%:*}"
  done
  # Data directory entry 9 is the TLS directory.
  awk '$1 == "Entry" && $2 == "9" && $3 !~ /^0+$/ { found = 1 } END { exit !found }' <<<"$dump" &&
    problem "a TLS directory: TLS callbacks run at load and per-thread data is state"

  # The export directory's own fields: the ordinal base and the number of
  # entries in the address table.  Every entry must be one of the export
  # list's functions: llvm-readobj lists each entry by ordinal, an empty one
  # with no name and RVA 0.
  local base entries slots
  base=$(awk '/^Ordinal Base/ { print $3; exit }' <<<"$dump")
  entries=$(awk '/^Number in:/ { on = 1; next } on && /Export Address Table/ { print $4; exit }' <<<"$dump")
  [[ $base =~ ^[0-9]+$ ]] || problem "no ordinal base in the export directory"
  [[ $base == 1 ]] || problem "ordinal base ${base:-missing}, not 1"
  [[ $entries =~ ^[0-9a-fA-F]+$ && $((16#$entries)) -eq ${#exports[@]} ]] ||
    problem "${entries:+$((16#$entries))} entries in the export address table, not ${#exports[@]}"
  mapfile -t slots < <(awk '/^Export \{/ { on = 1; ordinal = ""; name = ""; rva = ""; next }
    on && $1 == "Ordinal:" { ordinal = $2 } on && $1 == "Name:" { name = $2 }
    on && $1 == "RVA:" { rva = $2 }
    on && /^\}/ { on = 0; print ordinal, (name == "" ? "(empty)" : name), rva }' <<<"$tables")
  local slot ordinal name rva
  for slot in "${slots[@]}"; do
    read -r ordinal name rva <<<"$slot"
    [[ $name != "(empty)" && $((rva)) -ne 0 ]] ||
      problem "export address table entry at ordinal $ordinal is empty (name ${name}, RVA $rva)"
  done
  # Names and ordinals, as llvm-readobj pairs the name table with the
  # address table (ordinal = index + base), against the export list's, both
  # in ordinal order.
  local named=()
  for slot in "${slots[@]}"; do named+=("${slot% *}"); done
  if [[ "${named[*]}" != "${numbered[*]}" ]]; then
    problem "exports (ordinal name) are:"
    printf '        %s\n' "${named[@]:-none}" >&2
    echo "      expected:" >&2
    printf '        %s\n' "${numbered[@]}" >&2
  fi

  # Every exported address must lie in .text: an RVA elsewhere is data, one in
  # the export section a forwarder.
  local image_base text_start text_end count rva
  image_base=$((16#$(awk '$1 == "ImageBase" { print $2 }' <<<"$dump")))
  read -r text_start text_end < <(awk '$2 == ".text" { print $4, $3 }' <<<"$headers" |
    while read -r vma size; do echo $((16#$vma - image_base)) $((16#$vma - image_base + 16#$size)); done)
  count=0
  while read -r rva; do
    count=$((count + 1))
    ((16#$rva >= text_start && 16#$rva < text_end)) || problem "export at RVA $rva lies outside .text: data or a forwarder"
  done < <(awk '/^Export Address Table -- Ordinal Base/ { on = 1; next }
    on && NF == 0 { exit }
    on && /Export RVA/ { print $(NF - 2) }' <<<"$dump")
  ((count == ${#exports[@]})) || problem "$count entries of code in the export address table, not ${#exports[@]}"

  # Imports, delay-loaded ones too: "Name: x.dll" followed by its members,
  # "Symbol: name (hint)", or "Symbol:  (ordinal)" for one by ordinal.
  local dll_name member
  local -A seen=()
  while read -r dll_name member; do
    dll_name=${dll_name,,}
    case $dll_name in
      teqimg.dll) allowed=$teqimg_calls ;;
      teqstd.dll) allowed=$teqstd_calls ;;
      *)
        [[ -n ${seen[$dll_name]:-} ]] || problem "imports from $dll_name"
        seen[$dll_name]=1
        continue
        ;;
    esac
    seen[$dll_name]=1
    [[ $member == - ]] && continue
    # shellcheck disable=SC2086
    in_list "$member" $allowed || problem "imports $member from $dll_name"
  done < <(awk '/^(Delay)?Import \{/ { on = 1; dll = ""; next } on && /^\}/ { on = 0; next }
    on && $1 == "Name:" { dll = $2; print dll, "-"; next }
    on && dll != "" && $1 == "Symbol:" { print dll, (NF >= 3 ? $2 : "by-ordinal:" $2) }' <<<"$tables")
  [[ -n ${seen[teqimg.dll]:-} ]] || problem "no import from teqimg.dll"
  [[ -n ${seen[teqstd.dll]:-} ]] || problem "no import from teqstd.dll"

  # Sections: code, read-only data, unwind tables, export and import tables,
  # resources and debug information; nothing written by the library itself.
  local size
  while read -r name size; do
    case $name in
      .data | .bss) ((16#$size == 0)) || problem "$name holds $((16#$size)) bytes: writable data of its own" ;;
      .tls* | .CRT* | .ctors* | .dtors*) problem "section $name: code or data run or set up at load" ;;
    esac
  done < <(awk '$1 ~ /^[0-9]+$/ { print $2, $3 }' <<<"$headers")

  # The version resource (type 16), stamped with the project's version.
  awk '/Resource Directory section:/ { on = 1 } on && /Type Table/ { types = 1; next }
    types && /Entry: ID: 0x0*10,/ { found = 1 } types && /Name Table/ { types = 0 }
    END { exit !found }' <<<"$dump" || problem "no version resource"
  local rc rc_text res
  if [[ $machine == 0x8664 ]]; then
    rc_text=$("$windres" -J coff -i "$dll" -O rc 2>/dev/null) || true
  else
    res=$(mktemp)
    "$(dirname "${BASH_SOURCE[0]}")/version_res.py" "$dll" "$res" &&
      rc_text=$("$windres" -J res -i "$res" -O rc 2>/dev/null) || true
    rm -f "$res"
  fi
  rc=$(tr -d ' ' <<<"$rc_text")
  [[ $rc == *"FILEVERSION${version//./,},0"* ]] ||
    problem "the version resource's FILEVERSION is not $version"

  # Explorer's Copyright field and the Company columns of inventory tools:
  # the licence's copyright line and the holder it names.
  local copyright company value field
  copyright=$(grep -m1 '^Copyright ' "$licence" || true)
  company=$(sed -E 's/^Copyright (\([cC]\) )?[0-9, -]+ //' <<<"$copyright")
  for field in "CompanyName|$company" "LegalCopyright|$copyright" "FileVersion|$version" \
    "ProductVersion|$version" "InternalName|teqip_pelfunc" "OriginalFilename|teqip_pelfunc.dll"; do
    value=$(sed -n "s/^ *VALUE \"${field%%|*}\", \"\(.*\)\"\$/\1/p" <<<"$rc_text")
    [[ -n ${field#*|} && $value == "${field#*|}" ]] ||
      problem "the version resource's ${field%%|*} is '${value}', not '${field#*|}'"
  done
  # VS_FF_DEBUG (0x1) marks a Debug build, and only that.
  local flags
  flags=$(awk '$1 == "FILEFLAGS" { print $2 }' <<<"$rc_text")
  flags=$((${flags:-0} & 1))
  if [[ $build_type == Debug ]]; then
    ((flags)) || problem "a Debug build whose version resource lacks VS_FF_DEBUG"
  else
    ((!flags)) || problem "a ${build_type:-non-Debug} build whose version resource says VS_FF_DEBUG"
  fi
}

check_elf() {
  local so=$1
  local readelf=${READELF:-readelf} nm=${NM:-nm}

  # Defined dynamic symbols: exactly the export list's functions, as sets
  # (both sorted alike).
  local defined=() expected=() kinds sym
  mapfile -t defined < <("$readelf" --dyn-syms -W "$so" |
    awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" && $8 != "" { print $8 }' | sed 's/@.*//' | LC_ALL=C sort -u)
  mapfile -t expected < <(printf '%s\n' "${exports[@]}" | LC_ALL=C sort -u)
  if [[ "${defined[*]}" != "${expected[*]}" ]]; then
    problem "defined dynamic symbols are: ${defined[*]:-none}"
    echo "      expected: ${expected[*]}" >&2
  fi
  kinds=$("$readelf" --dyn-syms -W "$so" |
    awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" && $8 != "" && $4 != "FUNC" { print $8 " (" $4 ")" }')
  [[ -z $kinds ]] || problem "exported symbols that are not functions: $kinds"

  # NEEDED: the two stand-ins and the C library only.
  local needed
  while read -r needed; do
    case $needed in
      libteqimg.so* | libteqstd.so* | libc.so.*) ;;
      *) problem "NEEDED $needed" ;;
    esac
  done < <("$readelf" -dW "$so" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  "$readelf" -dW "$so" | grep -q 'NEEDED.*\[libteqimg\.so' || problem "no NEEDED libteqimg"
  "$readelf" -dW "$so" | grep -q 'NEEDED.*\[libteqstd\.so' || problem "no NEEDED libteqstd"

  # Code run at load or unload: constructors, destructors, _init and _fini.
  local entry
  while read -r entry; do
    problem "dynamic entry $entry: code that runs at load or unload"
  done < <("$readelf" -dW "$so" | grep -oE '\((INIT|FINI|INIT_ARRAY|FINI_ARRAY|PREINIT_ARRAY)(SZ)?\)' | sort -u)
  local section size
  while read -r section size; do
    case $section in
      .init_array | .fini_array | .preinit_array | .ctors | .dtors | .init | .fini)
        problem "section $section: code that runs at load or unload" ;;
      .tdata | .tbss) ((16#$size == 0)) || problem "$section: thread-local data" ;;
    esac
  done < <("$readelf" -SW "$so" | sed 's/^ *\[ *[0-9]*\] *//' | awk '{ print $1, $5 }')

  # Writable data: every data and bss symbol but the linker's own tables.
  "$readelf" -SW "$so" | grep -q '\.symtab' || problem "no symbol table (stripped?): data symbols cannot be checked"
  local runtime="_DYNAMIC _GLOBAL_OFFSET_TABLE_"
  local type
  while read -r type sym; do
    # shellcheck disable=SC2086
    in_list "$sym" $runtime && continue
    problem "writable data symbol $sym (nm type $type)"
  done < <("$nm" --defined-only "$so" | awk '$2 ~ /^[dDbBgGsSuV]$/ { print $2, $3 }')
  "$nm" --defined-only "$so" | grep -Eq ' _GLOBAL__sub_[ID]_' && problem "a static constructor or destructor (_GLOBAL__sub_I/D_)"
  return 0
}

(($#)) || { echo "usage: $0 <build tree>..." >&2; exit 2; }
# One "ok - " or "not ok - " line per tree, for the test command's totals.
total=0
for tree in "$@"; do
  problems=0
  if [[ -f $tree/bin/teqip_pelfunc.dll ]]; then
    file=$tree/bin/teqip_pelfunc.dll
    echo "artifact check: $file"
    if [[ -f $tree/CMakeCache.txt ]]; then
      version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$tree/CMakeCache.txt")
      build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$tree/CMakeCache.txt")
      # The toolchain's target processor, as CMake recorded it.
      arch=$(sed -n 's/^set(CMAKE_SYSTEM_PROCESSOR "\(.*\)")$/\1/p' \
        "$tree"/CMakeFiles/*/CMakeSystem.cmake 2>/dev/null | head -1)
    else # an installed or unpacked package: the release archives are Release builds
      version=$(cat "$tree"/lib/cmake/teqip_pelfunc/teqip_pelfuncConfigVersion*.cmake 2>/dev/null |
        sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' | head -1)
      arch=$(sed -n 's/^set(_teqip_built_for "\(.*\)")$/\1/p' \
        "$tree/lib/cmake/teqip_pelfunc/teqip_pelfuncConfigVersion.cmake" 2>/dev/null)
      build_type=Release
    fi
    check_pe "$file" "$version" "$arch"
  elif [[ -f $tree/geometry/libteqip_pelfunc.so ]]; then
    file=$(readlink -f "$tree/geometry/libteqip_pelfunc.so")
    echo "artifact check: $file"
    check_elf "$file"
  else
    file=$tree
    problem "$tree holds no built teqip_pelfunc library"
  fi
  if ((problems)); then
    echo "not ok - artifacts: $file ($problems problem(s))"
  else
    echo "ok - artifacts: $file"
  fi
  total=$((total + problems))
done
((total == 0))
