#!/usr/bin/env python3
"""Reads the results of bench/bench.sh's runs for the performance pages and
the budgets: the callgrind dumps of the driver, the benchmark's JSON, the
hand-written timing loop's output and the machine's and compilers' names.

The library's own instructions are those that callgrind attributes to
libteqip_pelfunc itself; the sibling libraries' are counted apart."""

import glob
import json
import os
import re
import statistics
import subprocess
import sys

LIBRARY = "libteqip_pelfunc"
SERVICES = ("libteqstd", "libteqimg")
SCALES = ("1x1", "2^30")
# The builds of a store-width run: (id, file, column of the export times,
# column of the reference's export times).
STORE_BUILDS = (("gcc", "gcc", 0, 1), ("clang", "clang", 0, 1), ("mingw", "windows", 0, 2),
                ("clangcl", "windows", 1, 3))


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


def driver_cases(directory):
    """The export paths ("export/path") of the driver's dumps in directory,
    in the order it ran them (bench/bench_cases.h's: exports by ordinal, each
    export's paths in their order), which is the pages' order."""
    def number(path):  # callgrind.out.PID.N, the Nth dump
        parts = os.path.basename(path).split(".")
        return int(parts[3]) if len(parts) > 3 and parts[3].isdigit() else 0

    cases = []
    for path in sorted(glob.glob(os.path.join(directory, "callgrind.out.*")), key=number):
        case, _ = callgrind_costs(path)
        key = "/".join(case.split("/")[:2]) if case else None
        if key and key not in cases:
            cases.append(key)
    return cases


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


def machine(context):
    """The CPU, its count, the kernel and g++ of the run that measured, as
    bench/bench.sh put them into the benchmark's context: the page names
    that machine, not the one that writes it."""
    return (context.get("cpu_model", "an unrecorded CPU"), context.get("num_cpus", "?"),
            context.get("kernel", "?"), context.get("gcc", "an unrecorded g++"))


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


class Cell:
    """One case of one build in a store-width run: the median over the runs
    of the export's median time, of the floor's and, with a reference, of
    the reference's; the median over the runs of the larger spread over the
    rounds of export and floor; and the export over the reference in each
    run."""

    def __init__(self, time, floor, spread, reference=None, run_ratios=()):
        self.time, self.floor, self.spread = time, floor, spread
        self.reference, self.run_ratios = reference, list(run_ratios)


def run_files(directory, name):
    """The timing loop's output files of one build: name.txt, or one per
    placement seed, name.1.txt, name.2.txt, ..."""
    files = glob.glob(os.path.join(directory, f"{name}.txt"))
    files += sorted(glob.glob(os.path.join(directory, f"{name}.[0-9]*.txt")),
                    key=lambda p: int(p.rsplit(".", 2)[1]))
    return files


def store_runs(entries, against):
    """{width: {build: {case: Cell}}} of the store-width runs, and the number
    of runs of each build that were taken."""
    runs, counts = {}, set()
    for entry in entries:
        width, directory = entry.split("=", 1)
        runs[width] = {}
        for build, name, column, reference in STORE_BUILDS:
            files = run_files(directory, name)
            if not files:
                continue
            loops = [timing_loop(path) for path in files]
            need = 1 + (reference if against else column)
            for path, loop in zip(files, loops):
                if any(len(v[1]) < need for v in loop.values()):
                    sys.exit(f"perf_report: {path} has no column {need} of export times"
                             + (" (the reference's: was it run with TEQIP_BENCH_AGAINST?)"
                                if against else ""))
            counts.add(len(files))
            cells = {}
            for case in loops[0]:
                if not all(case in loop for loop in loops):
                    continue
                rows = [loop[case] for loop in loops]
                cell = Cell(statistics.median(r[1][column] for r in rows),
                            statistics.median(r[0] for r in rows),
                            statistics.median(max(r[2][0], r[2][1 + column])
                                              if len(r[2]) > 1 + column else float("nan")
                                              for r in rows))
                if against:
                    cell.reference = statistics.median(r[1][reference] for r in rows)
                    cell.run_ratios = [r[1][column] / r[1][reference] for r in rows]
                cells[case] = cell
            runs[width][build] = cells
    return runs, counts
