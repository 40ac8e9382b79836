#!/usr/bin/env bash
# Runs the Windows ARM64 DLL as built, as a Windows-on-ARM program loads it:
# under Debian's arm64 Wine, which runs here on x86-64 through qemu-user.
#
#   scripts/arm64_wine.sh <build root> [SEED...]      (default seeds: 1 2 3)
#
# Needs root (binfmt_misc), qemu-user and qemu-user-binfmt, apt-get, the
# MinGW-w64 and clang-cl toolchains and the amd64 Wine of the x64 stages.
#
# 1. The arm64 Wine is fetched and unpacked into <build root>/arm64-wine/wine,
#    never installed: apt would replace the amd64 wine64 that the x64 stages
#    need (Multi-Arch: foreign) and pull in some 300 packages.  apt-get runs
#    with a state of its own in the build tree (lists, cache, no dpkg status),
#    so the machine's apt lists and architectures stay as they are; a re-run
#    uses the unpacked tree.  libfreetype6 stays out: with it wineboot
#    restarts explorer.exe without end.  Debian's wineserver script names
#    the host's wineserver64 (amd64, which refuses aa64 programs) by
#    absolute path: the unpacked copy is pointed at its own.
# 2. Wine starts aarch64 processes of its own, so qemu-aarch64 must be
#    registered with binfmt_misc (qemu-aarch64 -L ... wine64 alone fails with
#    "could not exec the wine loader").  The script mounts binfmt_misc and
#    registers the entry of /usr/share/binfmts/qemu-aarch64 only where they
#    are missing, and undoes what it did when it ends, on failure too.
# 3. Every build of the digest driver (tests/digest/) prints the same digest
#    of every export's answers for each seed: the Linux build (preset gcc,
#    whose suite the stage arm64-wine runs first), the MinGW DLL and the
#    clang-cl DLL under the amd64 Wine, and the ARM64 DLL, with its
#    freestanding stand-ins, under the arm64 Wine, where the driver also
#    checks that every export call leaves x18 as it found it.
# 4. tests/msvc_consumer, freestanding, built for ARM64 against the installed
#    ARM64 package (the stand-ins too) runs under the arm64 Wine.
#
# Every program under Wine runs with a time limit; the Wine prefixes live in
# the build trees and are removed at the end.  Prints "ok - <check>" or
# "not ok - <check>" for each check; exits non-zero when any fails.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source_dir=$PWD
source scripts/checks.sh
source scripts/wine_prefix.sh

build_root=${1:?usage: scripts/arm64_wine.sh <build root> [SEED...]}
shift
seeds=("$@")
((${#seeds[@]})) || seeds=(1 2 3)
mkdir -p "$build_root/arm64-wine"
build_root=$(cd "$build_root" && pwd)
work=$build_root/arm64-wine
wine_root=$work/wine
jobs=${TEQIP_JOBS:-$(nproc)}
# Seconds for one program under Wine: a digest run takes under a second, a
# new prefix about 7 s.
limit=120

# ---- 1. The arm64 Wine ------------------------------------------------------
packages=(wine64:arm64 libwine:arm64 libc6:arm64 libgcc-s1:arm64 libunwind8:arm64 liblzma5:arm64)
fetch_wine() {
  local apt=$work/apt deb
  [[ -f $wine_root/.unpacked && $(<"$wine_root/.unpacked") == "${packages[*]}" ]] && return 0
  rm -rf "$wine_root" "$apt"
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/debs" "$wine_root"
  # The machine's sources, everything else private: lists and cache here,
  # no dpkg status (nothing is installed), arm64 beside the native
  # architecture for this apt-get alone.
  cat >"$apt/apt.conf" <<EOF
Dir::State::Lists "$apt/lists";
Dir::Cache "$apt/cache";
Dir::State::Status "/dev/null";
APT::Architectures { "$(dpkg --print-architecture)"; "arm64"; };
APT::Sandbox::User "root";
EOF
  APT_CONFIG=$apt/apt.conf apt-get -q -o DPkg::Lock::Timeout=600 update || return 1
  (cd "$apt/debs" && APT_CONFIG=$apt/apt.conf apt-get -q download "${packages[@]}") || return 1
  for deb in "$apt/debs"/*.deb; do dpkg -x "$deb" "$wine_root" || return 1; done
  sed -i "s|^wineserver64=.*|wineserver64=$wine_root/usr/lib/wine/wineserver64|" \
    "$wine_root/usr/lib/wine/wineserver"
  grep -q "^wineserver64=$wine_root/" "$wine_root/usr/lib/wine/wineserver" || return 1
  rm -rf "$apt"
  echo "${packages[*]}" >"$wine_root/.unpacked"
}
if ! fetch_wine; then
  not_ok "the arm64 Wine is fetched and unpacked into the build tree (${packages[*]})"
  exit 1
fi
ok "the arm64 Wine unpacked in the build tree ($(du -sh "$wine_root" | cut -f1))"
wine=$wine_root/usr/lib/wine/wine64
# qemu-user finds the aarch64 loader and libraries of Wine's processes here.
export QEMU_LD_PREFIX=$wine_root

# ---- 2. binfmt_misc, and undoing it -----------------------------------------
binfmt=/proc/sys/fs/binfmt_misc
mounted_here=0
registered_here=0
arm64_prefixes=()
x64_prefixes=()
# The ids of the processes of this run's arm64 Wine: qemu runs each with the
# unpacked loader's or server's path, inside this build tree, on its
# command line, as do the wine_run.sh processes that started them.
arm64_wine_processes() {
  local entry pid
  for entry in /proc/[0-9]*; do
    pid=${entry#/proc/}
    [[ $pid != "$$" ]] || continue
    tr '\0' ' ' <"$entry/cmdline" 2>/dev/null | grep -qF "$wine_root/usr/lib/wine/" && echo "$pid"
  done
  return 0
}
# Ends them by id: what the servers' -k leaves, such as a process that hangs
# in qemu-user (below).
end_arm64_wine_processes() {
  local pids
  pids=$(arm64_wine_processes)
  [[ -n $pids ]] || return 0
  # shellcheck disable=SC2086 # one id a word
  kill -TERM $pids 2>/dev/null || true
  sleep 2
  pids=$(arm64_wine_processes)
  # shellcheck disable=SC2086
  [[ -z $pids ]] || kill -KILL $pids 2>/dev/null || true
}
# The arm64 prefixes' wineserver is the unpacked one, which the cleanup
# finds first on PATH.
remove_arm64_prefix() { PATH=$wine_root/usr/lib/wine:$PATH wine_prefix_remove "$1"; }
finish() {
  local tree
  for tree in "${x64_prefixes[@]}"; do wine_prefix_remove "$tree"; done
  # Ended first: a hung process could keep its server from ending.
  end_arm64_wine_processes
  for tree in "${arm64_prefixes[@]}"; do remove_arm64_prefix "$tree"; done
  if ((registered_here)); then echo -1 >"$binfmt/qemu-aarch64" || echo "could not unregister qemu-aarch64" >&2; fi
  if ((mounted_here)); then umount "$binfmt" || echo "could not unmount $binfmt" >&2; fi
}
trap finish EXIT
# A stop by signal (a time limit's) ends through the exit trap too.
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP
binfmt_entry=/usr/share/binfmts/qemu-aarch64
magic=$(sed -n 's/^magic //p' "$binfmt_entry")
mask=$(sed -n 's/^mask //p' "$binfmt_entry")
interpreter=$(sed -n 's/^interpreter //p' "$binfmt_entry")
if [[ ! -e $binfmt/register ]]; then
  mount -t binfmt_misc binfmt_misc "$binfmt" || { not_ok "binfmt_misc mounted"; exit 1; }
  mounted_here=1
fi
# An aarch64 ELF interpreter registered by anyone serves; else ours.
aarch64_magic=$(printf '%s' "$magic" | sed 's/\\x//g')
if ! grep -qlx "magic $aarch64_magic" "$binfmt"/* 2>/dev/null; then
  printf ':qemu-aarch64:M:0:%s:%s:%s:P' "$magic" "$mask" "$interpreter" >"$binfmt/register" ||
    { not_ok "qemu-aarch64 registered with binfmt_misc"; exit 1; }
  registered_here=1
fi
ok "qemu-aarch64 runs aarch64 programs through binfmt_misc$( ((registered_here)) && echo ' (registered for this run)')"

# ---- 3. The digest driver in every build ------------------------------------
digest_args=(-DTEQIP_BUILD_DIGEST=ON -DTEQIP_BUILD_EXAMPLES=OFF -DTEQIP_BUILD_DOCS=OFF
             -DTEQIP_BUILD_BENCHMARKS=OFF)
linux=$build_root/gcc
mingw=$work/windows
clangcl=$work/windows-clangcl
arm64=$work/windows-arm64-clangcl
emulator_arm64="$source_dir/cmake/wine_run.sh;$arm64/wineprefix;$wine"
arm64_prefixes=("$arm64")
x64_prefixes=("$mingw" "$clangcl")
# The Linux tree is the test command's own (stage arm64-wine runs its suite
# first); the Windows trees build the libraries and the driver alone.
check "the Linux build (preset gcc) with the digest driver" \
  bash -c "cmake --preset gcc -B '$linux' -DTEQIP_BUILD_DIGEST=ON >/dev/null &&
           cmake --build '$linux' -j '$jobs' --target pelfunc_digest"
check "the MinGW DLL and stand-ins with the digest driver" \
  bash -c "cmake --preset windows -B '$mingw' -DTEQIP_BUILD_TESTS=OFF ${digest_args[*]} >/dev/null &&
           cmake --build '$mingw' -j '$jobs'"
check "the clang-cl x64 DLL and freestanding stand-ins with the digest driver" \
  bash -c "cmake --preset windows-clangcl -B '$clangcl' -DTEQIP_FREESTANDING_STANDINS=ON \
             ${digest_args[*]} >/dev/null && cmake --build '$clangcl' -j '$jobs'"
check "the ARM64 DLL and freestanding stand-ins with the digest driver" \
  bash -c "cmake --preset windows-arm64-clangcl -B '$arm64' -DTEQIP_INSTALL_STANDINS=ON \
             -DCMAKE_CROSSCOMPILING_EMULATOR='$emulator_arm64' ${digest_args[*]} >/dev/null &&
           cmake --build '$arm64' -j '$jobs'"
((failures == 0)) || exit 1
check "the ARM64 stand-ins are ARM64 DLLs that import msvcrt.dll alone" \
  bash -c "for dll in teqimg teqstd; do
             objdump -f '$arm64/bin/'\$dll.dll | grep -q 'file format pei-aarch64-little' || exit 1
             llvm-readobj-14 --coff-imports '$arm64/bin/'\$dll.dll |
               awk '\$1 == \"Name:\" && \$2 != \"msvcrt.dll\" { bad = 1 } END { exit bad }' || exit 1
           done"

# The freestanding consumer for ARM64 (4.), built now so that it runs
# right after the digests, while the arm64 Wine's server still runs.
prefix=$work/prefix-arm64
consumer=$work/msvc-consumer-arm64
rm -rf "$prefix" "$consumer"
check "cmake --install of the ARM64 build with its stand-ins" cmake --install "$arm64" --prefix "$prefix"
check "tests/msvc_consumer for ARM64 configures against the installed package" \
  cmake -S tests/msvc_consumer -B "$consumer" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/clang-cl-aarch64.cmake" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator_arm64"
check "tests/msvc_consumer builds for ARM64 (the stand-ins' consumer too)" cmake --build "$consumer"
# The Windows trees' Wine prefixes, made before the first run.
prefix_init() { # tree
  timeout -k 10 "$limit" bash -c 'source scripts/wine_prefix.sh && wine_prefix_init "$1"' _ "$1"
}
# Setting a prefix up starts Wine's services, which fork.  qemu-user can
# leave a forked child of a multi-threaded process waiting for a lock that
# a thread of the parent held (services.exe then waits for it for ever):
# now and then, under load.  So the arm64 prefix gets three tries, each
# with a time limit, and its processes are ended and the prefix removed
# between them.  Afterwards the server outlives the gaps between the
# programs below (cmake/wine_run.sh), so no service starts again.
arm64_prefix_init() { # tree
  local try
  for try in 1 2 3; do
    prefix_init "$1" && return 0
    echo "arm64 Wine prefix, try $try: not set up within $limit s; its processes ended, again from scratch" |
      tee -a "$work/arm64-prefix-tries.log" >&2
    end_arm64_wine_processes
    remove_arm64_prefix "$1"
  done
  return 1
}
for tree in "$mingw" "$clangcl"; do check "Wine prefix of ${tree##*/}" prefix_init "$tree"; done
rm -f "$work/arm64-prefix-tries.log"
check "Wine prefix of ${arm64##*/} (arm64 Wine)" arm64_prefix_init "$arm64"
# A try that hung is told even when a later one worked.
[[ ! -f $work/arm64-prefix-tries.log ]] || cat "$work/arm64-prefix-tries.log"
((failures == 0)) || exit 1

# Runs the driver of tree $1 (linux, or a Windows tree under its Wine) for
# seed $2 into file $3.
run_digest() {
  local tree=$1 seed=$2 out=$3
  if [[ $tree == "$linux" ]]; then
    timeout -k 10 "$limit" "$tree/tests/digest/pelfunc_digest" "$seed" >"$out"
  else
    wine_emulator "$tree" &&
      timeout -k 10 "$limit" "${wine_run[@]}" "$tree/bin/pelfunc_digest.exe" "$seed" >"$out" </dev/null
  fi
}
# The line of a digest output that names the digest, and its call count.
digest_of() {
  tr -d '\r' <"$1" | sed -n 's/^seed [0-9]*: \([0-9]*\) calls, digest \([0-9a-f]*\)$/\2 (\1 calls)/p'
}
for seed in "${seeds[@]}"; do
  reference=$work/digest-linux-$seed.txt
  if ! run_digest "$linux" "$seed" "$reference" || [[ -z $(digest_of "$reference") ]]; then
    cat "$reference"
    not_ok "seed $seed: the Linux build prints a digest"
    continue
  fi
  ok "seed $seed: the Linux build's digest $(digest_of "$reference")"
  # The case mix must keep producing every kind of answer.
  check "seed $seed: calls succeed, are refused as overlapping, fail in a service, give empty rectangles" \
    awk '/ succeeded, / { ok = $1 > 0 && $3 > 0 && $7 > 0 && $12 > 0 } END { exit !ok }' "$reference"
  for tree in "$mingw" "$clangcl" "$arm64"; do
    name=${tree##*/}
    out=$work/digest-$name-$seed.txt
    if ! run_digest "$tree" "$seed" "$out"; then
      cat "$out"
      not_ok "seed $seed: the $name driver runs under Wine"
      continue
    fi
    # Every line of the Linux build's, the ARM64 build's x18 line besides.
    # (MinGW's C runtime ends its lines with CR LF.)
    if [[ $(tr -d '\r' <"$out" | grep -v '^x18 ') == "$(<"$reference")" ]]; then
      ok "seed $seed: $name prints the Linux build's digest $(digest_of "$out")"
    else
      diff "$reference" "$out" || true
      not_ok "seed $seed: $name prints the Linux build's digest"
    fi
  done
  check "seed $seed: x18 the same before and after each of the ARM64 DLL's export calls" \
    grep -qx "x18 the same after each of the [0-9]* calls" "$work/digest-windows-arm64-clangcl-$seed.txt"
done

# ---- 4. The freestanding consumer for ARM64 ----------------------------------
# This Wine takes WINEPATH's folders in Windows form only.
check "tests/msvc_consumer runs under the arm64 Wine (also /Gv, /Gz, /Zp1, pack(push, 1), the stand-ins' API)" \
  env WINEPATH="Z:${prefix//\//\\}\\bin" ctest --test-dir "$consumer" --output-on-failure --no-tests=error \
  --timeout "$limit"

((failures == 0))
