#!/usr/bin/env python3
"""Counts the instructions that the library and the sibling libraries
execute on each case of bench/qemu_count_driver.cpp, under qemu-user, for
builds that valgrind does not run (the aarch64 cross build), and writes them
as callgrind dumps, one per case, so that bench/results.py reads them as it
reads callgrind's (perf_report.py --toolchain ID=DIR).

    qemu_count.py --qemu "qemu-aarch64 -L /usr/aarch64-linux-gnu" --calls N --out DIR DRIVER

qemu runs the driver one instruction per translation block (-singlestep;
-one-insn-per-tb from qemu 8.1), unchained, and logs every block it executes
(-d exec,nochain): one line per executed instruction, with its address.
Those between the driver's two marker calls of a case are counted by the
object whose mappings they lie in (the driver prints the mappings and the
marker's address; the log names the marker's function, which finds it in
the log).  Each object's count is the instructions executed in its code:
the same attribution as callgrind's per-object self cost (bench/bench.sh
checks this against callgrind on the x86-64 build with qemu-x86_64)."""

import argparse
import collections
import os
import shlex
import subprocess
import sys
import tempfile


def count(qemu, driver, calls):
    """The driver's printed lines, the marker's address as the log names it,
    and, per counted window, a Counter of the addresses executed in it."""
    windows = []
    with tempfile.TemporaryFile("w+") as out:
        # qemu 8.1 renamed -singlestep.
        usage = subprocess.run(qemu[:1] + ["-h"], capture_output=True, text=True).stdout
        one_per_block = "-one-insn-per-tb" if "-one-insn-per-tb" in usage else "-singlestep"
        command = qemu + [one_per_block, "-d", "exec,nochain", "-D", "/dev/stderr",
                          driver, str(calls)]
        process = subprocess.Popen(command, stdout=out, stderr=subprocess.PIPE, text=True)
        marker = None
        inside = None
        for line in process.stderr:
            # Trace <cpu>: <host code> [<cs_base>/<pc>/<flags>/<cflags>] <symbol>
            if not line.startswith("Trace "):
                continue
            pc = int(line.split("/", 2)[1], 16)
            # qemu names the symbols of the driver itself: the marker's first
            # instruction is the first that runs under its name.
            if marker is None and line.rstrip().endswith("] pelfunc_count_marker"):
                marker = pc
            if pc == marker:
                if inside is None:
                    inside = collections.Counter()
                else:
                    windows.append(inside)
                    inside = None
            elif inside is not None:
                inside[pc] += 1
        if process.wait() != 0:
            sys.exit(f"qemu_count: {' '.join(command)} exited with {process.returncode}")
        out.seek(0)
        printed = out.read().splitlines()
    return printed, marker, windows


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--qemu", required=True, help="the qemu-user command and its options")
    parser.add_argument("--calls", type=int, required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--same-as", metavar="DIR",
                        help="callgrind's dumps of the same driver build: fail unless every "
                        "case's own and service counts equal them")
    parser.add_argument("driver")
    args = parser.parse_args()

    printed, marker, windows = count(shlex.split(args.qemu), args.driver, args.calls)
    mappings = []
    cases = []
    for line in printed:
        words = line.split()
        if words[0] == "code":
            first, end = (int(v, 16) for v in words[1].split("-"))
            mappings.append((first, end, words[2]))
        elif words[0] == "case":
            cases.append(words[1])
        elif words[0] == "marker" and int(words[1], 16) != marker:
            sys.exit(f"qemu_count: the log's marker is {marker}, the driver's {words[1]}")
    if not any(name.startswith("libteqip_pelfunc.") for _, _, name in mappings):
        sys.exit("qemu_count: the driver found no code of libteqip_pelfunc")
    if len(cases) != len(windows):
        sys.exit(f"qemu_count: {len(cases)} cases but {len(windows)} counted windows")

    os.makedirs(args.out, exist_ok=True)
    objects = sorted({name for _, _, name in mappings})
    for number, (case, window) in enumerate(zip(cases, windows), 1):
        costs = dict.fromkeys(objects, 0)
        for pc, n in window.items():
            for first, end, name in mappings:
                if first <= pc < end:
                    costs[name] += n
        with open(os.path.join(args.out, f"callgrind.out.qemu.{number}"), "w") as f:
            f.write("# Instructions executed in each object's code, counted under qemu-user\n")
            f.write(f"# by bench/qemu_count.py: {args.calls} calls of the case.\n")
            f.write(f"cmd: {args.driver} {args.calls}\n")
            f.write(f"desc: Trigger: Client Request: {case}\n")
            f.write("events: Ir\n")
            for index, name in enumerate(objects, 1):
                f.write(f"ob=({index}) {name}\n0 {costs[name]}\n")
    print(f"qemu_count: {len(cases)} cases counted into {args.out}")
    if args.same_as:
        same_as(args.out, args.same_as, args.calls)


def same_as(ours, callgrind, calls):
    """Fails unless callgrind's dumps give the same own and service counts on
    every case as ours (read as the pages read both)."""
    from results import instruction_counts
    mine, theirs = instruction_counts(ours, calls), instruction_counts(callgrind, calls)
    differ = [f"{case}: qemu {mine.get(case)}, callgrind {theirs[case]}"
              for case in theirs if mine.get(case) != theirs[case]]
    if differ or not theirs or set(mine) != set(theirs):
        sys.exit("qemu_count: not callgrind's counts:\n  " + "\n  ".join(differ or ["cases differ"]))
    print(f"qemu_count: own and service counts equal callgrind's on all {len(theirs)} cases")


if __name__ == "__main__":
    main()
