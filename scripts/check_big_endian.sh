#!/usr/bin/env bash
# Builds the library for a big-endian target (clang, aarch64_be-linux-gnu,
# freestanding: no C library or C++ library for it is needed) with the probe
# tests/big_endian/probe.cpp, which stands in for the services and logs the
# rectangles it is handed, and runs it under qemu-user.  The library stores
# rectangles whole, as 16-byte vectors; this shows that every field
# reaches the service where a rect32 keeps it on such a target too.
#
#   scripts/check_big_endian.sh [build dir]   (default: build/big-endian)
# Needs clang, ld.lld and qemu-aarch64_be (Debian: clang, lld, qemu-user).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
dir=${1:-build/big-endian}
mkdir -p "$dir"
flags=(--target=aarch64_be-linux-gnu -ffreestanding -fno-exceptions -fno-rtti
  -fno-asynchronous-unwind-tables -fno-stack-protector -O2 -std=c++17
  -Wall -Wextra -Wpedantic -Werror -Igeometry -Irecords -Iservices)
clang++ "${flags[@]}" -DTEQIP_PELFUNC_BUILDING -c geometry/teqip_pelfunc.cpp -o "$dir/teqip_pelfunc.o"
clang++ "${flags[@]}" -c tests/big_endian/probe.cpp -o "$dir/probe.o"
ld.lld -static -e _start "$dir/teqip_pelfunc.o" "$dir/probe.o" -o "$dir/probe"
# Well under a second; bounded, so that a hang fails the check.
timeout -k 10 60 qemu-aarch64_be "$dir/probe"
