#!/usr/bin/env python3
"""Writes docs/performance.md from one benchmark run (Google Benchmark JSON),
one callgrind run of the driver (one dump per case) for the default build and
one for each other toolchain build, the hand-written timing loop's output for
each way the stand-in services store a rectangle (a folder per store width
with gcc.txt, clang.txt and windows.txt: the MinGW DLL and the clang-cl
DLL), the page's prose (a markdown file) and
a plot of the library's share of the pel work.

    perf_report.py --bench JSON --callgrind DIR --calls N --repetitions R --rounds N
                   [--toolchain ID=DIR]... [--stores WIDTH=DIR]... --notes MD
                   --plot SVG --out MD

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

# The nine budget paths, the bound of the mandated work on each and every
# budgeted build's budgets, which stage budgets of the test command checks
# too.
from budgets import BOUND, BUDGET_PATHS, BUDGETS, BUILDS, figures, over_budget

LIBRARY = "libteqip_pelfunc"
SERVICES = ("libteqstd", "libteqimg")
SCALES = ("1x1", "2^30")
# The toolchain builds that scripts/bench.sh counts, in table order: the
# budgeted builds (BUILDS), then the others, which have no budgets.
TOOLCHAINS = dict(BUILDS, **{
    "clang-O3": "clang 14 -O3 (Release)",
    "gcc-O2-untuned": "gcc -O2 without the GCC options",
    "gcc-O3-untuned": "gcc -O3 without the GCC options",
    # The aarch64 build, counted under qemu-user (bench/qemu_count.py).
    "clang-aarch64": "clang -O2, aarch64 (the ARM64 DLL's code generator; counted under qemu)",
})
# Against each store width of the services: the largest ratio to the floor
# of a path with a service call, and the largest gap between the two DLLs.
STORES_LIMIT = 1.6
DLL_GAP_LIMIT = 1.10
STORE_WIDTHS = {"16": "one 16-byte store", "8": "two 8-byte stores", "4": "four 4-byte stores"}
# The builds of a store-width run: (id, file, column of the export times).
STORE_BUILDS = (("gcc", "gcc.txt", 0), ("clang", "clang.txt", 0), ("mingw", "windows.txt", 0),
                ("clangcl", "windows.txt", 1))
STORE_LABELS = {"gcc": "Linux gcc", "clang": "Linux clang", "mingw": "MinGW DLL",
                "clangcl": "clang-cl DLL"}
DEF_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "geometry",
                        "teqip_pelfunc.def")


def def_exports(path):
    """The exports of the export list, without their teqip_pelfunc_ prefix,
    in the order of their ordinals."""
    numbered = []
    with open(path) as f:
        for line in f:
            m = re.match(r"^\s+teqip_pelfunc_(\w+)\s+@(\d+)", line)
            if m:
                numbered.append((int(m.group(2)), m.group(1)))
    if not numbered:
        sys.exit(f"perf_report: no exports in {path}")
    return tuple(name for _, name in sorted(numbered))


# The exports in the order of their ordinals (the page's order), and the paths
# in the order of bench/bench_cases.h.
EXPORTS = def_exports(DEF_FILE)
PATHS = ("otherStorages", "oneStorage", "overlap", "inPlace", "empty", "destBound",
         "destUnbound", "trimRefused", "sourceCount")
# The one path that makes no service call: its floor is an empty call.
NO_SERVICE_CALL = "getTwoSourceDestRect/sourceCount"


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


def timing_loop(path):
    """{case: (floor ns, [export ns of each library], [spread % of the floor
    and of each library])} from the timing loop."""
    times = {}
    with open(path) as f:
        for line in f:
            medians, _, spreads = line.partition("|")
            parts = medians.split()
            if len(parts) >= 3:
                times[parts[0]] = (float(parts[1]), [float(v) for v in parts[2:]],
                                   [float(v) for v in spreads.split()])
    return times


def store_runs(entries):
    """{width: {build: {case: (export ns, floor ns, largest spread %)}}} of
    the store-width runs."""
    runs = {}
    for entry in entries:
        width, directory = entry.split("=", 1)
        runs[width] = {}
        for build, name, column in STORE_BUILDS:
            path = os.path.join(directory, name)
            if not os.path.exists(path):
                continue
            loop = timing_loop(path)
            if all(len(v[1]) > column for v in loop.values()):
                runs[width][build] = {
                    k: (v[1][column], v[0],
                        max(v[2][0], v[2][1 + column]) if len(v[2]) > 1 + column else float("nan"))
                    for k, v in loop.items()}
    return runs


def ratio_table(cases, time_of):
    """Rows of time, floor and ratio for both scales, and the worst ratio of
    a path with a service call."""
    rows, worst = [], (0.0, "")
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
        rows.append(row)
    return rows, worst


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


def notes(path):
    """The page's prose, kept in its own markdown file so that the words are
    edited where words live; an HTML comment at its top is for its editors."""
    with open(path) as f:
        text = f.read()
    return re.sub(r"\A<!--.*?-->\s*", "", text, flags=re.S).rstrip("\n")


def worst_ratio(build_times, key):
    """The larger ratio to the floor of the two scales, and its time and floor."""
    best = None
    for scale in SCALES:
        t, fl = build_times.get(f"{key}/{scale}", (float("nan"), float("nan")))[:2]
        if best is None or t / fl > best[0]:
            best = (t / fl, t, fl, scale)
    return best


def dll_gap(windows_a, windows_b, key):
    """The larger of the two DLLs' times over the smaller, at the scale where
    they differ most."""
    gaps = []
    for scale in SCALES:
        a = windows_a[f"{key}/{scale}"][0]
        b = windows_b[f"{key}/{scale}"][0]
        gaps.append((max(a, b) / min(a, b), "clang-cl" if b > a else "MinGW"))
    return max(gaps)


def stores_section(runs, cases, rounds):
    """The tables of the store-width runs, and per width the worst ratio of
    each build and the worst DLL gap: {width: {build or 'gap': (value, case)}}."""
    lines = [
        "## Against each way a service stores a rectangle",
        "",
        "The toolkit's real sibling libraries may store a `rect32` with one 16-byte",
        "store, two of 8 bytes or four of 4, and load it so too; which one, the",
        "library cannot know.  So the stand-in services are built once for each",
        "(`TEQIP_BENCH_RECT_STORES`, `services/rect_stores.h`) and every export is",
        "timed against each by `pelfunc_timing` (`bench/pelfunc_timing.cpp`), a",
        "hand-written timing loop: each case calibrated to batches of about a",
        f"millisecond, then {rounds} rounds in which every case runs one batch of its",
        "floor and one of each library's export; medians in ns per call.  The Linux",
        "gcc and clang builds (RelWithDebInfo) link the library; under Wine, which",
        "runs the DLLs' code natively, one MinGW-built program loads the MinGW DLL",
        "and the clang-cl DLL side by side, so that the DLLs are timed in one process",
        "against the same floors.",
        "",
        f"Each cell is the time at 1x1 and, in brackets, the larger ratio to the floor of",
        f"1x1 and 2^30; bold over {STORES_LIMIT}.  The last column is the slower DLL's time",
        f"over the faster one's, at the scale where they differ most; bold over "
        f"{DLL_GAP_LIMIT:.2f}.",
        "",
    ]
    summary = {}
    for width, builds in runs.items():
        summary[width] = {}
        shown = [b for b, _, _ in STORE_BUILDS if b in builds]
        lines += [
            f"### Services that use {STORE_WIDTHS.get(width, width + '-byte accesses')}",
            "",
            "| export / path | floor, Linux gcc | "
            + " | ".join(STORE_LABELS[b] for b in shown)
            + " | floor, Wine | DLL gap |",
            "|---|" + "---:|" * (len(shown) + 3),
        ]
        for key in cases:
            if not all(f"{key}/1x1" in builds[b] for b in shown):
                continue
            cells = []
            for b in shown:
                ratio, _, _, _ = worst_ratio(builds[b], key)
                t = builds[b][f"{key}/1x1"][0]
                mark = "**" if ratio > STORES_LIMIT and key != NO_SERVICE_CALL else ""
                cells.append(f"{t:.1f} ({mark}{ratio:.2f}{mark})")
                if key != NO_SERVICE_CALL and ratio > summary[width].get(b, (0, ""))[0]:
                    summary[width][b] = (ratio, key)
            gap = ""
            if "mingw" in builds and "clangcl" in builds:
                g, slower = dll_gap(builds["mingw"], builds["clangcl"], key)
                mark = "**" if g > DLL_GAP_LIMIT else ""
                gap = f"{mark}{g:.2f}{mark} {slower}"
                if g > summary[width].get("gap", (0, ""))[0]:
                    summary[width]["gap"] = (g, key)
            floor_linux = builds["gcc"][f"{key}/1x1"][1] if "gcc" in builds else float("nan")
            floor_wine = builds["mingw"][f"{key}/1x1"][1] if "mingw" in builds else float("nan")
            lines.append(f"| `{key}` | {floor_linux:.1f} | " + " | ".join(cells)
                         + f" | {floor_wine:.1f} | {gap} |")
        worst = "; ".join(f"{STORE_LABELS[b]} {summary[width][b][0]:.2f} (`{summary[width][b][1]}`)"
                          for b in shown if b in summary[width])
        spreads = "; ".join(
            f"{STORE_LABELS[b]} {max(v[2] for v in builds[b].values()):.1f} %" for b in shown)
        lines += ["", f"Largest ratio to the floor of a path with a service call: {worst}.",
                  "Largest spread over the rounds of any time or floor (interquartile range over",
                  f"the median): {spreads}."]
        if "gap" in summary[width]:
            g, k = summary[width]["gap"]
            lines.append(f"Largest gap between the DLLs: {g:.2f} (`{k}`).")
        lines.append("")

    return lines, summary


def forwarding_table(times):
    """This machine's store-then-load latencies (pelfunc_bench's forwarding/
    cases, 100 steps per iteration), one row per store width."""
    steps = {}
    for name, t in times.items():
        parts = name.split("/")
        if parts[0] == "forwarding" and len(parts) == 3:
            steps.setdefault(parts[1], {})[parts[2]] = t / 100
    if not steps:
        return []
    loads = ["4 at 0", "4 at 12", "8 at 8", "16"]
    lines = [
        "## Stores and loads on this machine",
        "",
        "One store of a rectangle's 16 bytes, then one load from them whose result the",
        "next store writes (`bench/store_forwarding.h`): the time of each pair, in ns,",
        "for each width of store and each load.  The rows of 16-byte stores include",
        "moving the value into a vector register and, for the 16-byte load, back:",
        f"{steps.get('16', {}).get('moves only', float('nan')):.2f} ns of moves alone.",
        "",
        "| stores | " + " | ".join(f"load {l}" for l in loads) + " |",
        "|---|" + "---:|" * len(loads),
    ]
    for width in ("16", "8", "4"):
        if width in steps:
            lines.append(f"| {STORE_WIDTHS[width]} | "
                         + " | ".join(f"{steps[width].get(l, float('nan')):.2f}" for l in loads)
                         + " |")
    lines.append("")
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--bench", required=True)
    parser.add_argument("--callgrind", required=True)
    parser.add_argument("--calls", type=int, required=True)
    parser.add_argument("--repetitions", type=int, required=True)
    parser.add_argument("--toolchain", action="append", default=[], metavar="ID=DIR")
    parser.add_argument("--rounds", type=int, required=True)
    parser.add_argument("--stores", action="append", default=[], metavar="WIDTH=DIR")
    parser.add_argument("--notes", required=True)
    parser.add_argument("--plot", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    calls, repetitions, out = args.calls, args.repetitions, args.out
    context, times, counters = bench_times(args.bench)
    counts = instruction_counts(args.callgrind, calls)
    model, cpus, kernel = machine()
    compiler = compiler_version("g++")

    # Exports by ordinal, paths in the order of bench/bench_cases.h: the
    # benchmarks ran interleaved.
    cases = sorted({"/".join(name.split("/")[:2]) for name in times
                    if name.split("/")[0] in EXPORTS and len(name.split("/")) == 3},
                   key=lambda k: (EXPORTS.index(k.split("/")[0]), PATHS.index(k.split("/")[1])))
    lines = [
        "# Performance",
        "",
        "Cost per call of every export, on every path that matters, beside its",
        "floor: the very service calls that the export makes on that path, made",
        "directly from the benchmark, and the reads, field by field, of every",
        "rectangle those services hand back that the export must read (the common",
        "rectangle, each pair test's intersection, the destination rectangle):",
        "what any caller of those services pays (`bench/bench_cases.h`; a test",
        "checks against the fake's call log that floor and export make the same",
        "calls).  Our stand-in sibling libraries (`services/`) serve both.",
        "",
        "Regenerate with `./scripts/bench.sh` (a few minutes): it builds preset",
        "`gcc`, runs `pelfunc_bench` and the callgrind driver, counts the",
        "nine budget paths for each compiler and level, times the Linux builds and",
        "the Windows DLLs against services that store a rectangle in each of three",
        "ways, and rewrites this file and its plot.  The words around the figures",
        "are `docs/performance/notes.md`'s: edit them there.",
        "",
        f"Measured {datetime.date.today().isoformat()} on {model} ({cpus} CPUs, Linux "
        f"{kernel}), {compiler}, preset `gcc` (RelWithDebInfo: -O2).",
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
    rows, worst = ratio_table(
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
        f"{worst[0]:.2f} (`{worst[1]}`).  This run serves the default stand-ins; the limit, "
        f"{STORES_LIMIT} of the floor, is set for the runs against each store width below.",
        "",
        "Constant cost: own instruction counts for 1x1 and 2^30 windows are "
        f"{'the same on every path' if same_counts else 'NOT the same on every path'}; "
        f"the times differ by at most {100 * spread:.0f} % (machine noise: the same case, run",
        "again, moves as much; the instruction counts do not).",
        "",
    ]

    # Against each way the services store a rectangle.
    runs = store_runs(args.stores)
    section, summary = stores_section(runs, cases, args.rounds)
    lines += section

    # Every compiler and level on the nine budget paths.
    lines += [
        "## Toolchains",
        "",
        "Own instructions per call on the nine budget paths (callgrind driver,",
        "Linux builds of the same source), the budgets of each budgeted build",
        "(`bench/budgets.py`: its count at the last re-base plus 3 %, at least 2,",
        "which stage `budgets` of the test command checks) and the bound of the",
        "mandated work.",
        f"gcc: {compiler}; clang: {compiler_version('clang++')}; "
        f"clang 19: {compiler_version('clang++-19')}.",
        "",
        "| build | " + " | ".join(label for _, label in BUDGET_PATHS) + " | budgets met |",
        "|---|" + "---:|" * len(BUDGET_PATHS) + "---|",
    ]
    missed = []
    for cfg, directory in (e.split("=", 1) for e in args.toolchain):
        label = TOOLCHAINS.get(cfg, cfg)
        build_figures = figures(instruction_counts(directory, calls))
        met = None
        if cfg in BUDGETS:
            over = [f"{key} {f:.0f} > {b}" for key, f, b in over_budget(cfg, build_figures)]
            met = not over
            missed += [f"{cfg}: {o}" for o in over]
        lines.append(f"| {label} | " + " | ".join(f"{f:.0f}" for f in build_figures) + " | "
                     + ("yes" if met else "NO" if met is not None else "(no budget)") + " |")
    for build, budget in BUDGETS.items():
        lines.append(f"| budget, {BUILDS[build]} | " + " | ".join(f"≤ {b}" for b in budget) + " | |")
    lines.append("| bound | " + " | ".join(f"{b}" for b in BOUND) + " | |")
    if any(e.startswith("clang-aarch64=") for e in args.toolchain):
        lines += [
            "",
            "The aarch64 row: the driver's calls (`bench/qemu_count_driver.cpp`) built by",
            "preset `linux-arm64` and counted under qemu-user, which logs every executed",
            "instruction (`bench/qemu_count.py`); counted so, the default x86-64 build gives",
            "callgrind's own and service counts on every case, which `scripts/bench.sh`",
            "checks first.  The budgets are the x86-64 code's.",
        ]
    lines += [
        "",
        "Each build's largest ratio to its floor against each store width of the services",
        f"(limit {STORES_LIMIT}), and the largest gap between the two DLLs' times (limit "
        f"{DLL_GAP_LIMIT:.2f}):",
        "",
        "| build | " + " | ".join(STORE_WIDTHS.get(w, w) for w in runs) + " |",
        "|---|" + "---:|" * len(runs),
    ]
    for build, label in STORE_LABELS.items():
        lines.append(f"| {label} | " + " | ".join(
            f"{summary[w][build][0]:.2f} (`{summary[w][build][1]}`)" if build in summary[w] else "-"
            for w in runs) + " |")
    lines.append("| DLL gap | " + " | ".join(
        f"{summary[w]['gap'][0]:.2f} (`{summary[w]['gap'][1]}`)" if "gap" in summary[w] else "-"
        for w in runs) + " |")
    lines.append("")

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
    ]
    lines += forwarding_table(times)
    lines += [
        notes(args.notes),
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
    if missed:
        print("instruction budgets missed:\n  " + "\n  ".join(missed), file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
