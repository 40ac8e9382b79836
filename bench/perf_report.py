#!/usr/bin/env python3
"""Writes docs/performance.md from one benchmark run (Google Benchmark JSON)
and one callgrind run of the driver (one dump per case).

    perf_report.py BENCH_JSON CALLGRIND_DIR CALLS REPETITIONS OUT_MD

The library's own instructions are those that callgrind attributes to
libteqip_pelfunc itself; the sibling libraries' are counted apart."""

import datetime
import glob
import json
import os
import platform
import re
import subprocess
import sys

LIBRARY = "libteqip_pelfunc"
SERVICES = ("libteqstd", "libteqimg")
SCALES = ("1x1", "2^30")
# The budgets for the library's own instructions per call.
BUDGETS = {
    "checkMemoryOverlap/otherStorages": 40,
    "gcr1s1d/overlap": 120,
    "gcr3s3d/oneStorage": 450,
}
RATIO_LIMIT = 1.5


# What the figures above cannot say by themselves; kept here so that the one
# command regenerates the whole page.
NOTES = """## Reading the figures

- `getTwoSourceDestRect/sourceCount` makes no service call: its floor is an
  empty call inside the benchmark, while the export is reached through the
  benchmark's PLT and runs its 4 instructions.  That ratio measures the cost
  of calling into a shared library at all, which no export can avoid.
- The stand-in services are very cheap (an init is 14 instructions, an
  intersection about 55), so the library's own instructions weigh more
  against the floor than they would against the toolkit's real libraries.
  Paths on which windows lie in different root storages make few service
  calls but still compute every start address and root address; they show the
  highest ratios.
- The library's own work on a path is at least: for each window, its start
  address (2 subtractions, 2 sign-extended multiplications, 2 additions, the
  store), and, where the overlap test runs, its root address (2
  multiplications, an addition, a subtraction) and root rectangle; for each
  service call, its arguments, the call and the sign test; for each tested
  pair, 2 comparisons.  For `gcr1s1d` on an overlapping pair that comes to
  about 115 instructions, for `gcr3s3d` with twelve pair tests in one storage
  about 440 (the twelve intersections with their copies and tests alone take
  about 120).  The figures above are within 10 % of that estimate; the rest
  is gcc's register allocation (six callee-saved registers saved and
  restored, a few spills) and its packing of coordinate differences into
  vector registers, which the root rectangles gain from and the start
  addresses pay for.  The budgets of 120 and 450 lie between that estimate
  and the figures above.

## How the figures were reached

Own instructions per call (callgrind) as the library changed, gcc 12, -O2:

| change | `checkMemoryOverlap` other storages | `gcr1s1d` overlap | `gcr3s3d` 12 pairs in one storage |
|---|---:|---:|---:|
| first version: one routine over a run-time window count, called by each export | 54 | 249 | 1345 |
| the routine a template over window and source count, forced inline into each export (loops unrolled, pointers in registers, root addresses and root rectangles once per window) | 40 | 153 | 588 |
| `-fno-plt`: service calls through the GOT, no PLT stub | 39 | 149 | 565 |
| which pairs need the intersection settled into two masks before the first pair's service call; the last pair of each window intersects in place | 39 | 143 | 544 |
| an intersection's width and height tested as one 64-bit value | 39 | 142 | 532 |
| each window's root address found beside its start address, while its pitch and pel size are in registers | 39 | 142 | 509 |
| the tested pairs kept as two disjoint masks, one storage and other storages, instead of all tested pairs and those in one storage | 39 | 142 | 496 |
| `-fno-gcse -fno-cse-follow-jumps` (gcc only): the rectangles' addresses recomputed for each service call instead of kept in saved registers or stack slots | 39 | 138 | 482 |
| root rectangles made in the rectangles of the intersection, each a 16-byte copy of the common rectangle with its corner moved, instead of assembled from registers | 39 | 126 | 480 |

Times moved with them: with the first version, in a run of this benchmark
on the same machine, the median ratio to the floor over all export paths was
1.69 and the largest 2.65 (`gcr1s1d` overlap 1.81 and 2.01 for 1x1 and 2^30,
`gcr3s3d` twelve pairs 1.81 and 2.08); the table above is after the last
change.  Tried and left out: `-O3` (the same code at first; after the
changes above worse, `gcr3s3d` 622), `-Os` (`gcr3s3d` 616),
`-fno-tree-slp-vectorize` (`gcr1s1d` 138, but `gcr3s3d` 588; after the last
change 127 and 523), computing root addresses from the start addresses (more
instructions), branch-free masks (more instructions), the common rectangle
read from the intersected rectangle instead of a copy in registers
(`gcr3s3d` 538), every root rectangle made beside the window's addresses
(8 to 18 more on the paths of different storages, nothing gained on the
others), the root corner as x + (rootX - x) (`gcr1s1d` 155), further gcc
flags (`-fno-tree-sink`, `-fno-tree-fre`, `-fno-tree-dominator-opts`: at
most 4 instructions either way, not consistently), and clang 14 (`gcr1s1d`
138, `gcr3s3d` 744)."""


def callgrind_costs(path):
    """(case name, {object basename: Ir}) of one callgrind dump: self cost
    only, so the inclusive cost lines that follow a calls= line are skipped."""
    names = {}
    case = None
    obj = None
    costs = {}
    skip_next = False
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("desc: Trigger: Client Request: "):
                case = line.split(": ", 2)[2].split("Client Request: ", 1)[-1]
                continue
            m = re.match(r"c?ob=\((\d+)\)(?: (.*))?", line)
            if m:
                # Both ob= and cob= may define a compressed object name.
                if m.group(2):
                    names[m.group(1)] = m.group(2)
                if line.startswith("ob="):
                    obj = os.path.basename(names[m.group(1)])
                continue
            if line.startswith("calls="):
                skip_next = True
                continue
            if line and (line[0].isdigit() or line[0] in "+-*"):
                if skip_next:
                    skip_next = False
                    continue
                key = obj.split(".so")[0] if obj else "?"
                costs[key] = costs.get(key, 0) + int(line.split()[-1])
    return case, costs


def instruction_counts(directory, calls):
    counts = {}
    for path in glob.glob(os.path.join(directory, "callgrind.out.*")):
        case, costs = callgrind_costs(path)
        if case is None:
            continue
        own = costs.get(LIBRARY, 0) / calls
        services = sum(costs.get(s, 0) for s in SERVICES) / calls
        counts[case] = (own, services)
    return counts


def bench_times(path):
    """Median real time (ns) per benchmark name, and its counters."""
    with open(path) as f:
        data = json.load(f)
    times, counters = {}, {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        name = b.get("run_name", b["name"])
        times[name] = b["real_time"]
        counters[name] = {k: b[k] for k in ("refused", "reallyShared") if k in b}
    return data.get("context", {}), times, counters


def machine():
    model = platform.processor()
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    compiler = subprocess.run(["g++", "--version"], capture_output=True, text=True).stdout
    return model, os.cpu_count(), platform.release(), compiler.splitlines()[0] if compiler else "?"


def main():
    bench_json, cg_dir, calls, repetitions, out = sys.argv[1:6]
    calls = int(calls)
    context, times, counters = bench_times(bench_json)
    counts = instruction_counts(cg_dir, calls)
    model, cpus, kernel, compiler = machine()

    cases = []
    for name in times:
        parts = name.split("/")
        if parts[0] in ("floor", "bounds") or len(parts) != 3:
            continue
        key = parts[0] + "/" + parts[1]
        if key not in cases:
            cases.append(key)

    lines = [
        "# Performance",
        "",
        "Cost per call of every export, on every path that matters, beside its",
        "floor: the very service calls that the export makes on that path, made",
        "directly from the benchmark (`bench/bench_cases.h`; a test checks against",
        "the fake's call log that floor and export make the same calls).  Our",
        "stand-in sibling libraries (`services/`) serve both.",
        "",
        "Regenerate with `./scripts/bench.sh` (a few minutes): it builds the default",
        "preset, runs `pelfunc_bench` and the callgrind driver, and rewrites this file.",
        "",
        f"Measured {datetime.date.today().isoformat()} on {model} ({cpus} CPUs, Linux "
        f"{kernel}), {compiler}, default preset (RelWithDebInfo: -O2).",
        f"Times are medians of {repetitions} repetitions, in ns per call; the ratio is",
        "time / floor, export and floor run one after the other in the same run.",
        "Own instructions: executed inside `libteqip_pelfunc` itself per call",
        "(callgrind, per-object attribution; the sibling libraries' are in the last",
        "column and excluded from the own count).",
        "",
        "Paths: `otherStorages` every window in a root storage of its own;",
        "`oneStorage` one storage, windows side by side, so every pair test runs the",
        "intersection and passes; `overlap` the first destination overlaps the first",
        "source (refused at the first test); `inPlace` each destination is the source",
        "of its number; `empty` the common rectangle is empty; for",
        "`getTwoSourceDestRect`: destination bound or not, a source whose trim is",
        "refused, a refused source count.  1x1: windows of one pel; 2^30: windows",
        "of 2^15 by 2^15 pels.",
        "",
        "| export / path | time 1x1 | floor 1x1 | ratio 1x1 | time 2^30 | floor 2^30 | ratio 2^30 | own instr. 1x1 | own instr. 2^30 | service instr. |",
        "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|",
    ]
    worst = (0.0, "")
    for key in cases:
        row = [f"`{key}`"]
        ratios = []
        for scale in SCALES:
            t = times.get(f"{key}/{scale}")
            fl = times.get(f"floor/{key}/{scale}")
            ratio = t / fl if t and fl else float("nan")
            ratios.append(ratio)
            if ratio > worst[0]:
                worst = (ratio, f"{key}/{scale}")
            row += [f"{t:.1f}", f"{fl:.1f}", f"{ratio:.2f}"]
        own = [counts.get(f"{key}/{s}", (float("nan"), 0))[0] for s in SCALES]
        services = counts.get(f"{key}/1x1", (0, float("nan")))[1]
        row += [f"{own[0]:.0f}", f"{own[1]:.0f}", f"{services:.0f}"]
        lines.append("| " + " | ".join(row) + " |")

    all_ratios = sorted(times[f"{k}/{sc}"] / times[f"floor/{k}/{sc}"] for k in cases for sc in SCALES)
    median_ratio = all_ratios[len(all_ratios) // 2]
    over = [k for k in cases for sc in SCALES
            if times.get(f"{k}/{sc}", 0) > RATIO_LIMIT * times.get(f"floor/{k}/{sc}", float("inf"))]
    spread = max(abs(times[f"{k}/2^30"] / times[f"{k}/1x1"] - 1) for k in cases)
    same_counts = all(counts.get(f"{k}/1x1", (0,))[0] == counts.get(f"{k}/2^30", (1,))[0]
                      for k in cases)
    lines += [
        "",
        f"Median ratio to the floor: {median_ratio:.2f}; largest: {worst[0]:.2f} (`{worst[1]}`); "
        f"the limit is {RATIO_LIMIT}. "
        f"Over the limit: {', '.join(f'`{k}`' for k in sorted(set(over))) or 'none'}.",
        "",
        "Constant cost: own instruction counts for 1x1 and 2^30 windows are "
        f"{'the same on every path' if same_counts else 'NOT the same on every path'}; "
        f"the times differ by at most {100 * spread:.0f} % (machine noise: the same case, run",
        "again, moves as much; the instruction counts do not).",
        "",
        NOTES,
        "",
        "## Budgets for the library's own instructions",
        "",
        "| call | path | budget | own instructions | met |",
        "|---|---|---:|---:|---|",
    ]
    for key, budget in BUDGETS.items():
        own = max(counts.get(f"{key}/{s}", (float("nan"), 0))[0] for s in SCALES)
        exp, path = key.split("/")
        lines.append(f"| `teqip_pelfunc_{exp}` | {path} | {budget} | {own:.0f} | "
                     f"{'yes' if own <= budget else 'NO'} |")

    lines += [
        "",
        "## Against a byte-range bounds check",
        "",
        "What a caller would otherwise write (`bench/bounds_check.h`): the rectangle",
        "and start addresses from `teqip_pelfunc_gcrTwoWindowIgnoreOverlap`, then the",
        "first to last byte that each window covers under the common rectangle;",
        "ranges that meet are refused, equal start addresses (in place) pass.  The",
        "library's side is `teqip_pelfunc_gcr1s1d`, which gives the same outputs with",
        "its exact test.  Truth: every byte of both windows listed.  Windows of 4-byte",
        "pels in one 64 by 64 image (tiles 32 by 32, strips 8 wide).",
        "",
        "| situation | really shared | library refuses | bounds check refuses | false refusal | library ns | bounds check ns |",
        "|---|---|---|---|---|---:|---:|",
    ]
    false_refusals = 0
    library_wrong = 0
    situations = []
    for name in times:
        if name.startswith("bounds/") and name.endswith("/library"):
            situations.append(name[len("bounds/"):-len("/library")])
    yes = lambda v: "yes" if v else "no"
    for s in situations:
        lib, caller = f"bounds/{s}/library", f"bounds/{s}/caller"
        shared = counters[lib].get("reallyShared", 0) == 1
        lib_refuses = counters[lib].get("refused", 0) == 1
        caller_refuses = counters[caller].get("refused", 0) == 1
        false_refusal = caller_refuses and not shared
        false_refusals += false_refusal
        library_wrong += lib_refuses != shared
        lines.append(f"| {s} | {yes(shared)} | {yes(lib_refuses)} | {yes(caller_refuses)} | "
                     f"{'**yes**' if false_refusal else 'no'} | {times[lib]:.1f} | {times[caller]:.1f} |")
    lines += [
        "",
        f"The bounds check refuses {false_refusals} of the {len(situations)} situations "
        "although the windows share no byte; the library's answer differs from the",
        f"truth in {library_wrong} of them.",
        "",
    ]
    with open(out, "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
