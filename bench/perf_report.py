#!/usr/bin/env python3
"""Writes docs/performance.md from one benchmark run (Google Benchmark JSON),
one callgrind run of the driver (one dump per case) for the default build and
one for each other toolchain build, the hand-written timing loop's output for
each Windows DLL under Wine, and a plot of the library's share of the pel work.

    perf_report.py --bench JSON --callgrind DIR --calls N --repetitions R
                   [--toolchain ID=DIR]... [--windows ID=FILE]... --plot SVG --out MD

The library's own instructions are those that callgrind attributes to
libteqip_pelfunc itself; the sibling libraries' are counted apart."""

import argparse
import datetime
import math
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
# The five paths of the budgets for the library's own instructions per call,
# and the budgets of each compiler (any optimisation level).
BUDGET_PATHS = (
    ("checkMemoryOverlap/otherStorages", "overlap, other storages"),
    ("checkMemoryOverlapImage/oneStorage", "overlap image, apart in one storage"),
    ("gcr1s1d/overlap", "gcr1s1d refused"),
    ("gcr3s3d/oneStorage", "gcr3s3d 12 pair tests"),
    ("getTwoSourceDestRect/destBound", "dest rect, bound"),
)
BUDGETS = {"gcc": (40, 85, 130, 505, 70), "clang": (37, 75, 137, 580, 70)}
# The toolchain builds that scripts/bench.sh counts, in table order:
# (compiler, label, whether the budgets apply).
TOOLCHAINS = {
    "gcc-O2": ("gcc", "gcc -O2 (RelWithDebInfo: the presets)", True),
    "gcc-O3": ("gcc", "gcc -O3 (Release)", True),
    "clang-O2": ("clang", "clang -O2 (RelWithDebInfo)", True),
    "clang-O3": ("clang", "clang -O3 (Release)", True),
    "gcc-O2-untuned": ("gcc", "gcc -O2 without the GCC options", False),
    "gcc-O3-untuned": ("gcc", "gcc -O3 without the GCC options", False),
}
WINDOWS_DLLS = {
    "mingw": "MinGW-w64 gcc DLL (preset `windows`)",
    "clangcl": "clang-cl DLL (preset `windows-clangcl`)",
}
RATIO_LIMIT = 1.5
# The exports and paths in the order of bench/bench_cases.h.
EXPORTS = ("checkMemoryOverlap", "checkMemoryOverlapImage", "gcr1s1d", "gcr2s1d", "gcr3s1d",
           "gcr3s3d", "gcrTwoWindowIgnoreOverlap", "getTwoSourceDestRect")
PATHS = ("otherStorages", "oneStorage", "overlap", "inPlace", "empty", "destBound",
         "destUnbound", "trimRefused", "sourceCount")
# The one path that makes no service call: its floor is an empty call.
NO_SERVICE_CALL = "getTwoSourceDestRect/sourceCount"


# What the figures above cannot say by themselves; kept here so that the one
# command regenerates the whole page.
NOTES = """## Reading the figures

- `getTwoSourceDestRect/sourceCount` makes no service call: its floor is an
  empty call inside the benchmark, while the export is reached through the
  benchmark's PLT and runs its 4 instructions.  That ratio measures the cost
  of calling into a shared library at all, which no export can avoid; the
  limit of 1.5 is for the paths that make a service call.
- The stand-in services are very cheap (an init is 14 instructions, an
  intersection about 55), so the library's own instructions weigh more
  against the floor than they would against the toolchain's real libraries;
  more so under Wine.  Paths on which windows lie in different root storages
  make few service calls but still compute every start address and root
  address; they show the highest ratios, at or a little over the limit of
  1.5 for `gcr3s1d`, `gcr3s3d` and, under Wine, `gcr1s1d`.  Most of that is
  the start addresses, which every caller needs: a build of the MinGW DLL
  that returns right after writing them took 11 of the 15.5 ns that
  `gcr3s3d` other storages spends beyond its floor under Wine.
- The clang-cl DLL is the one over the limit on most paths.  On
  `checkMemoryOverlap` it is a store that cannot be forwarded: clang copies
  the common rectangle, which the stand-in `teqimg_windowConst_gcr` wrote
  with two 8-byte stores, with one 16-byte load, which has to wait for those
  stores to reach the cache (13.0 ns on the overlap path against 8.9 for the
  MinGW DLL).  Every spelling without that load was measured and costs gcc
  more than it saves clang: root rectangles built field by field, or the
  common rectangle passed by value, bring clang-cl to 9.0-9.3 ns but take
  gcc to 70 instructions on that path (59) and 140 on `gcr1s1d` (budget
  130); the first window's root rectangle made in place and the second's
  field by field, for the overlap exports only, bring clang-cl to 9.1 ns,
  but gcc to 66 instructions (more than 10 % up) and the MinGW DLL from 1.22
  to 1.43 times its floor, since gcc then assembles the rectangle from four registers.  So
  the copies stay.
- On the common-rectangle family the clang-cl DLL is slower than the MinGW
  DLL after the last intersection, in the pass over the windows and in the
  mask code alike: a build that returns right after the pass over the
  windows takes 16.9 / 26.1 / 42.8 ns on `gcr2s1d` / `gcr3s1d` / `gcr3s3d`
  other storages (MinGW 14.6 / 22.9 / 37.6, floors 12 / 16 / 27), and the
  mask code adds 4.1 / 2.7 / 3.0 ns (MinGW 2.2 / 1.6 / 4.6).  No stalled
  load shows in its code there, and the Linux clang build (with clang-built
  services) is over the limit on the same paths (1.55-1.61), with 8-12 %
  more instructions there than gcc.  This machine's virtual CPUs expose no
  hardware counters, so what the extra time is spent on is not known.
  Tried and left out: the start addresses as `dy * (pitch * pelSize) +
  dx * pelSize` (one multiplication more, a shorter chain of dependent
  operations) move every ratio by at most 0.05, up on the paths of one
  storage; the outputs written after the pass instead of in it, root
  addresses in a pass of their own before it (gcc `gcr3s3d` 523), the root
  addresses compared before the start addresses in the mask code (clang
  698 on the 12 pairs) and `-fno-tree-slp-vectorize` (MinGW `gcr3s3d`
  other storages 45.0 ns against 42.2) are no better.
- The library's own work on a path is at least: for each window, its start
  address (2 subtractions, 2 sign-extended multiplications, 2 additions, the
  store), and, where the overlap test runs, its root address (2
  multiplications, an addition, a subtraction) and root rectangle; for each
  service call, its arguments, the call and the sign test; for each tested
  pair, 2 comparisons.  For `gcr1s1d` on an overlapping pair that comes to
  about 115 instructions, for `gcr3s3d` with twelve pair tests in one storage
  about 440 (the twelve intersections with their copies and tests alone take
  about 120).  The rest is register allocation: six callee-saved registers
  saved and restored, and a few spills.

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
| one procedure without lambdas or helper types: masks as plain locals, root corners beside the start addresses, loops over pairs with constant trip counts; the overlap test's root rectangles copies of the common rectangle | 39 | 127 | 488 |

The last step is what made clang meet its budgets: its `gcr3s3d` 12-pair
path went from 621 to 564 and `gcr1s1d` overlap from 144 to 129.  What
mattered, measured on the way: clang unrolls a loop over pairs whose inner
trip count depends on the outer index only in part (672 on the 12 pairs,
587 with constant trip counts); root rectangles made in a pass of their own
after the pass over the windows cost clang 592 to 662, since it keeps the
window values that pass needs in stack slots across the mask code.  Made
beside the start addresses, the root corners cost gcc a few instructions on
the paths of different storages, where no root rectangle is needed
(`gcr2s1d` 156 -> 165, `gcr3s1d` 206 -> 211, `gcr3s3d` 334 -> 341); no other
path of gcc -O2 is more than 3 % above its figure before.  The destination
rectangle with both trims written out and the result made in the first
source's rectangle: 89 -> 67 on gcc, 69 -> 67 on clang.

The GCC options, measured in the toolchain table below (rows "without the
GCC options"): `-fno-gcse -fno-cse-follow-jumps` together buy the overlap
image path 5, `gcr1s1d` 4, the 12 pairs 19 and the destination rectangle 7
instructions (`-fno-gcse` alone 8 on the 12 pairs and 1 on the destination
rectangle, `-fno-cse-follow-jumps` alone nothing).
At -O3, gcc's partial redundancy elimination (`-ftree-partial-pre`, on only
at -O3) turns the unrolled mask code into speculative mask values stored to
the stack: with the other two options, 568 on the 12 pairs and 435 on
`gcr3s3d` other storages (341 at -O2); `-fno-tree-partial-pre` gives a
Release build exactly the instruction counts of RelWithDebInfo on every
path.  `[[likely]]` on the pair tests would save clang 12 more
instructions on the 12 pairs; left out, the budget is met without it.

Tried and left out before: `-Os` (`gcr3s3d` 616), `-fno-tree-slp-vectorize`
(`gcr3s3d` 518), computing root addresses from the start addresses (more
instructions), branch-free masks (gcc 516, clang 702), the common rectangle
read from the intersected rectangle instead of a copy in registers
(`gcr3s3d` 538), the masks built in the pass over the windows (clang 627 to
646), further gcc flags (`-fno-tree-sink`, `-fno-tree-fre`,
`-fno-tree-dominator-opts`: at most 4 instructions either way, not
consistently)."""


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
    return model, os.cpu_count(), platform.release()


def compiler_version(command):
    try:
        text = subprocess.run([command, "--version"], capture_output=True, text=True).stdout
    except OSError:
        return "?"
    return text.splitlines()[0] if text else "?"


def windows_times(path):
    """{case: (export ns, floor ns)} from the timing loop's output."""
    times = {}
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3:
                times[parts[0]] = (float(parts[1]), float(parts[2]))
    return times


def ratio_table(cases, time_of):
    """Rows of time, floor and ratio for both scales, the worst ratio of a
    path with a service call, and the paths over the limit."""
    rows, worst, over = [], (0.0, ""), []
    for key in cases:
        row = [f"`{key}`"]
        for scale in SCALES:
            t, fl = time_of(f"{key}/{scale}")
            ratio = t / fl if t and fl else float("nan")
            row += [f"{t:.1f}", f"{fl:.1f}", f"{ratio:.2f}"]
            if key == NO_SERVICE_CALL:
                continue
            if ratio > worst[0]:
                worst = (ratio, f"{key}/{scale}")
            if ratio > RATIO_LIMIT and key not in over:
                over.append(key)
        rows.append(row)
    return rows, worst, over


def share_plot(shares, path):
    """A small SVG: the library's share of library call plus pel loop, in
    per cent on a log scale, against the tile side, one line per pel size."""
    width, height, left, right, top, bottom = 520, 300, 70, 120, 20, 50
    sides = sorted({side for side, _ in shares})
    sizes = sorted({size for _, size in shares})
    low = 10 ** math.floor(math.log10(min(shares.values())))
    decades = range(int(math.log10(low)), 3)
    x_of = lambda side: left + (width - left - right) * sides.index(side) / max(1, len(sides) - 1)
    y_of = lambda share: top + (height - top - bottom) * (2 - math.log10(share)) / (2 - math.log10(low))
    colours = ["#1f77b4", "#d62728", "#2ca02c"]
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'font-family="sans-serif" font-size="12">',
           f'<rect width="{width}" height="{height}" fill="white"/>']
    for d in decades:
        y = y_of(10 ** d)
        out.append(f'<line x1="{left}" y1="{y:.1f}" x2="{width - right}" y2="{y:.1f}" stroke="#ddd"/>')
        label = f"{10 ** d:g} %"
        out.append(f'<text x="{left - 6}" y="{y + 4:.1f}" text-anchor="end">{label}</text>')
    for side in sides:
        x = x_of(side)
        out.append(f'<text x="{x:.1f}" y="{height - bottom + 18}" text-anchor="middle">'
                   f'{side}x{side}</text>')
    out.append(f'<text x="{(left + width - right) / 2:.1f}" y="{height - 8}" '
               'text-anchor="middle">tile (pels)</text>')
    out.append(f'<text x="14" y="{(top + height - bottom) / 2:.1f}" text-anchor="middle" '
               f'transform="rotate(-90 14 {(top + height - bottom) / 2:.1f})">'
               'library share of call + pel loop</text>')
    for k, size in enumerate(sizes):
        colour = colours[k % len(colours)]
        points = " ".join(f"{x_of(side):.1f},{y_of(shares[(side, size)]):.1f}" for side in sides)
        out.append(f'<polyline points="{points}" fill="none" stroke="{colour}" stroke-width="2"/>')
        for side in sides:
            out.append(f'<circle cx="{x_of(side):.1f}" cy="{y_of(shares[(side, size)]):.1f}" '
                       f'r="3" fill="{colour}"/>')
        y = top + 20 * k + 10
        out.append(f'<line x1="{width - right + 15}" y1="{y}" x2="{width - right + 35}" y2="{y}" '
                   f'stroke="{colour}" stroke-width="2"/>')
        out.append(f'<text x="{width - right + 40}" y="{y + 4}">{size}-byte pels</text>')
    out.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--bench", required=True)
    parser.add_argument("--callgrind", required=True)
    parser.add_argument("--calls", type=int, required=True)
    parser.add_argument("--repetitions", type=int, required=True)
    parser.add_argument("--toolchain", action="append", default=[], metavar="ID=DIR")
    parser.add_argument("--windows", action="append", default=[], metavar="ID=FILE")
    parser.add_argument("--plot", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    calls, repetitions, out = args.calls, args.repetitions, args.out
    context, times, counters = bench_times(args.bench)
    counts = instruction_counts(args.callgrind, calls)
    model, cpus, kernel = machine()
    compiler = compiler_version("g++")

    # In the order of bench/bench_cases.h: the benchmarks ran interleaved.
    cases = sorted({"/".join(name.split("/")[:2]) for name in times
                    if name.split("/")[0] in EXPORTS and len(name.split("/")) == 3},
                   key=lambda k: (EXPORTS.index(k.split("/")[0]), PATHS.index(k.split("/")[1])))
    lines = [
        "# Performance",
        "",
        "Cost per call of every export, on every path that matters, beside its",
        "floor: the very service calls that the export makes on that path, made",
        "directly from the benchmark (`bench/bench_cases.h`; a test checks against",
        "the fake's call log that floor and export make the same calls).  Our",
        "stand-in sibling libraries (`services/`) serve both.",
        "",
        "Regenerate with `./scripts/bench.sh` (a few minutes): it builds the",
        "default preset, runs `pelfunc_bench` and the callgrind driver, counts the",
        "five budget paths for each compiler and level, times the Windows DLLs",
        "under Wine, and rewrites this file and its plot.",
        "",
        f"Measured {datetime.date.today().isoformat()} on {model} ({cpus} CPUs, Linux "
        f"{kernel}), {compiler}, default preset (RelWithDebInfo: -O2).",
        f"Times are medians of {repetitions} repetitions, in ns per call, the",
        "repetitions of all benchmarks interleaved at random; the ratio is",
        "time / floor.  Own instructions: executed inside `libteqip_pelfunc` itself",
        "per call (callgrind, per-object attribution; the sibling libraries' are in",
        "the last column and excluded from the own count).",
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
    rows, worst, over = ratio_table(
        cases, lambda name: (times.get(name), times.get("floor/" + name)))
    for key, row in zip(cases, rows):
        own = [counts.get(f"{key}/{s}", (float("nan"), 0))[0] for s in SCALES]
        services = counts.get(f"{key}/1x1", (0, float("nan")))[1]
        row += [f"{own[0]:.0f}", f"{own[1]:.0f}", f"{services:.0f}"]
        lines.append("| " + " | ".join(row) + " |")

    all_ratios = sorted(times[f"{k}/{sc}"] / times[f"floor/{k}/{sc}"]
                        for k in cases for sc in SCALES if k != NO_SERVICE_CALL)
    median_ratio = all_ratios[len(all_ratios) // 2]
    spread = max(abs(times[f"{k}/2^30"] / times[f"{k}/1x1"] - 1) for k in cases)
    same_counts = all(counts.get(f"{k}/1x1", (0,))[0] == counts.get(f"{k}/2^30", (1,))[0]
                      for k in cases)
    lines += [
        "",
        f"Paths with a service call: median ratio to the floor {median_ratio:.2f}, largest "
        f"{worst[0]:.2f} (`{worst[1]}`); the limit is {RATIO_LIMIT}. "
        f"Over the limit: {', '.join(f'`{k}`' for k in over) or 'none'}.",
        "",
        "Constant cost: own instruction counts for 1x1 and 2^30 windows are "
        f"{'the same on every path' if same_counts else 'NOT the same on every path'}; "
        f"the times differ by at most {100 * spread:.0f} % (machine noise: the same case, run",
        "again, moves as much; the instruction counts do not).",
        "",
    ]

    # The Windows DLLs under Wine.
    lines += [
        "## The Windows DLLs under Wine",
        "",
        "The same cases timed by `pelfunc_timing` (`bench/pelfunc_timing.cpp`), a",
        "MinGW-built program with a hand-written timing loop, under Wine, which runs",
        "the DLLs' code natively.  It imports the library and the stand-in DLLs by",
        "name from its own folder, so the clang-cl DLL is timed by the same program",
        "beside a copy of it.  Each case is calibrated to batches of about a",
        "millisecond; batches of the export and of its floor alternate, and the",
        "medians are given, in ns per call.",
        "",
    ]
    worst_windows = {}
    for entry in args.windows:
        dll, path = entry.split("=", 1)
        wtimes = windows_times(path)
        wcases = [k for k in cases if f"{k}/1x1" in wtimes]
        rows, wworst, wover = ratio_table(wcases, lambda name: wtimes.get(name, (None, None)))
        worst_windows[dll] = (wworst, wover)
        lines += [
            f"### {WINDOWS_DLLS.get(dll, dll)}",
            "",
            "| export / path | time 1x1 | floor 1x1 | ratio 1x1 | time 2^30 | floor 2^30 | ratio 2^30 |",
            "|---|---:|---:|---:|---:|---:|---:|",
        ]
        lines += ["| " + " | ".join(row) + " |" for row in rows]
        lines += [
            "",
            f"Largest ratio of a path with a service call: {wworst[0]:.2f} (`{wworst[1]}`); "
            f"over the limit of {RATIO_LIMIT}: {', '.join(f'`{k}`' for k in wover) or 'none'}.",
            "",
        ]
    if "clangcl" not in worst_windows:
        lines += ["The clang-cl DLL was not measured: there was no `windows-clangcl` build tree.",
                  ""]

    # Every compiler and level on the five budget paths.
    lines += [
        "## Toolchains",
        "",
        "Own instructions per call on the five budget paths (callgrind driver,",
        "Linux builds of the same source), the budgets of each compiler, and each",
        f"Windows DLL's largest ratio to its floor.  gcc: {compiler}; clang: "
        f"{compiler_version('clang++')}.",
        "",
        "| build | " + " | ".join(label for _, label in BUDGET_PATHS) + " | budgets met |",
        "|---|" + "---:|" * len(BUDGET_PATHS) + "---|",
    ]
    for cfg, directory in (e.split("=", 1) for e in args.toolchain):
        family, label, budgeted = TOOLCHAINS.get(cfg, ("?", cfg, False))
        tcounts = instruction_counts(directory, calls)
        figures = [max(tcounts.get(f"{key}/{s}", (float("nan"), 0))[0] for s in SCALES)
                   for key, _ in BUDGET_PATHS]
        met = all(f <= b for f, b in zip(figures, BUDGETS[family])) if budgeted else None
        lines.append(f"| {label} | " + " | ".join(f"{f:.0f}" for f in figures) + " | "
                     + ("yes" if met else "NO" if met is not None else "(no budget)") + " |")
    for family, budget in BUDGETS.items():
        lines.append(f"| budget, {family} | " + " | ".join(f"≤ {b}" for b in budget) + " | |")
    lines += [
        "",
        "| Windows DLL | largest ratio to floor | paths over 1.5 |",
        "|---|---:|---|",
    ]
    for dll, (wworst, wover) in worst_windows.items():
        lines.append(f"| {WINDOWS_DLLS.get(dll, dll)} | {wworst[0]:.2f} (`{wworst[1]}`) | "
                     f"{', '.join(f'`{k}`' for k in wover) or 'none'} |")

    # What a user pays.
    pel = {}
    for name, t in times.items():
        parts = name.split("/")
        if parts[0] == "pelwork" and len(parts) == 4:
            pel.setdefault((int(parts[1]), int(parts[2])), {})[parts[3]] = t
    shares = {k: 100 * v["library"] / (v["library"] + v["pels"]) for k, v in pel.items()}
    share_plot(shares, args.plot)
    lines += [
        "",
        "## What a user pays",
        "",
        "The example's two-source add (`examples/pel_sum.c`: each destination pel",
        "the sum of the two source pels, saturated), as `bench/pel_work.h` runs it:",
        "`teqip_pelfunc_gcr2s1d` on three images of the stand-in image library, each",
        "in a storage of its own, then the pel loop over the common rectangle from",
        "the start addresses it returned.  The share is the library call's part of",
        "the time of the call and the loop together.",
        "",
        "| tile | bytes per pel | library call ns | pel loop ns | library share |",
        "|---|---:|---:|---:|---:|",
    ]
    for side, size in sorted(pel):
        v = pel[(side, size)]
        lines.append(f"| {side}x{side} | {size} | {v['library']:.1f} | {v['pels']:.1f} | "
                     f"{shares[(side, size)]:.3g} % |")
    lines += [
        "",
        f"![The library's share against tile size]({os.path.basename(args.plot)})",
        "",
        NOTES,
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
