# shellcheck shell=bash
# Counts the library's own instructions per call, for bench/budgets.sh and
# bench/bench.sh, sourced at the top of the source tree: a build of
# bench/builds.py configured with the library and the counting driver only,
# and the driver's calls counted under callgrind, or under qemu-user for a
# build that valgrind does not run (bench/qemu_count.py), one dump per case.
# The counts are deterministic.

# Calls of each case.
counted_calls=1000

# count_callgrind DRIVER DIR: the calls of callgrind driver DRIVER
# (bench/callgrind_driver.cpp) under callgrind, one dump per case in DIR,
# made anew, with the number of calls in DIR/calls.
count_callgrind() {
  local driver
  driver=$(realpath "$1")
  rm -rf "$2"
  mkdir -p "$2"
  echo "$counted_calls" >"$2/calls"
  (cd "$2" && valgrind --tool=callgrind --collect-atstart=no "$driver" "$counted_calls" 2>callgrind.log) ||
    { cat "$2/callgrind.log" >&2; return 1; }
}

# count_build ID TREE DIR: configures and builds build ID of bench/builds.py
# in tree TREE (with $jobs jobs) and counts its driver's calls into DIR.
# What the configure and the build print goes to TREE/count.log, shown when
# either fails.
count_build() {
  local id=$1 tree=$2 dir=$3 line counter target=pelfunc_callgrind_driver
  local -a words
  line=$(/usr/bin/python3 -B bench/builds.py | grep "^$id ") ||
    { echo "no build $id in bench/builds.py" >&2; return 1; }
  read -ra words <<<"$line"
  counter=${words[1]}
  [[ $counter == qemu ]] && target=pelfunc_qemu_count_driver
  mkdir -p "$tree"
  if ! { cmake "${words[@]:2}" -B "$tree" -DTEQIP_BUILD_TESTS=OFF -DTEQIP_BUILD_EXAMPLES=OFF \
    -DTEQIP_BUILD_DOCS=OFF -DTEQIP_INSTALL=OFF -DTEQIP_BUILD_BENCHMARKS=ON &&
    cmake --build "$tree" -j "${jobs:-$(nproc)}" --target "$target"; } >"$tree/count.log" 2>&1; then
    cat "$tree/count.log" >&2
    echo "$id: the counting driver did not build" >&2
    return 1
  fi
  if [[ $counter == callgrind ]]; then
    count_callgrind "$tree/bench/$target" "$dir"
    return
  fi
  rm -rf "$dir"
  /usr/bin/python3 -B bench/qemu_count.py --calls "$counted_calls" --out "$dir" \
    --qemu "$(sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:STRING=//p' "$tree/CMakeCache.txt" | tr ';' ' ')" \
    "$tree/bench/$target"
}
