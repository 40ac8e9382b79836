#!/usr/bin/env python3
"""The sections of the performance pages, each a list of Markdown lines,
made from the results that bench/results.py reads."""

import datetime
import os
import re
import textwrap

from budgets import BOUND, BUDGET_PATHS, BUDGETS, figures, over_budget
from builds import BUILDS
from results import SCALES, STORE_BUILDS

# Against each store width of the services: the largest ratio to the floor
# of a path with a service call, and the largest gap between the two DLLs.
STORES_LIMIT = 1.6
DLL_GAP_LIMIT = 1.10
# Against the reference revision: a cell passes within 5 % or 1 ns of the
# reference's time, whichever is larger.
AGAINST_RATIO = 1.05
AGAINST_NS = 1.0
STORE_WIDTHS = {"default": "the stand-ins' own accesses", "16": "one 16-byte store",
                "8": "two 8-byte stores", "4": "four 4-byte stores"}
STORE_LABELS = {"gcc": "Linux gcc", "clang": "Linux clang", "mingw": "MinGW DLL",
                "clangcl": "clang-cl DLL"}
# The pages, under --docs.
MAIN_PAGE = "performance.md"
STORES_PAGE = "performance/stores.md"
# The one path that makes no service call: its floor is an empty call.
NO_SERVICE_CALL = "getTwoSourceDestRect/sourceCount"


def para(*parts):
    """The lines of one paragraph of the pages, wrapped as the words are;
    a link stays on one line, as the reference's filter reads it
    (docs/doxygen_filter.py)."""
    text = re.sub(r"\[[^\]]*\]\([^)]*\)", lambda m: m.group(0).replace(" ", "\0"), " ".join(parts))
    lines = textwrap.wrap(text, 78, break_long_words=False, break_on_hyphens=False)
    return [line.replace("\0", " ") for line in lines]


def link(page, target):
    """target (a path under the docs folder) as a link from page."""
    return os.path.relpath(target, os.path.dirname(page) or ".")


def exports_section(cases, times, counts, repetitions):
    """Every export path against its floor at the default stand-ins, at 1x1,
    with its own instructions, and what the 2^30 figures add."""
    lines = [
        "## Every export against its floor",
        "",
        "Google Benchmark (`bench/pelfunc_bench.cpp`) against the default stand-ins:",
        f"time per call in ns, the median of {repetitions} repetitions, the repetitions",
        "of all benchmarks interleaved at random; the ratio is time / floor.  Own",
        "instructions: executed inside `libteqip_pelfunc` itself per call (callgrind,",
        "per-object attribution; what the services execute is not counted).",
        "",
        "Paths: `otherStorages` every window in a root storage of its own;",
        "`oneStorage` one storage, windows side by side, so every pair test runs the",
        "intersection and passes; `overlap` the first destination overlaps the first",
        "source (refused at the first test); `inPlace` each destination is the source",
        "of its number; `empty` the common rectangle is empty; for",
        "`getTwoSourceDestRect`: destination bound or not, a source whose trim is",
        "refused, a refused source count.  Windows of 1 by 1 pels; below the table,",
        "the same paths with windows of 2^15 by 2^15 pels (2^30).",
        "",
        "| export / path | time 1x1 | floor 1x1 | ratio | own instructions |",
        "|---|---:|---:|---:|---:|",
    ]
    nan = float("nan")
    for key in cases:
        t, fl = times.get(f"{key}/1x1", nan), times.get(f"floor/{key}/1x1", nan)
        own = counts.get(f"{key}/1x1", (nan, 0))[0]
        lines.append(f"| `{key}` | {t:.1f} | {fl:.1f} | {t / fl:.2f} | {own:.0f} |")

    ratios = sorted((times[f"{k}/{s}"] / times[f"floor/{k}/{s}"], f"{k}/{s}")
                    for k in cases for s in SCALES if k != NO_SERVICE_CALL)
    differ = [f"`{k}` {counts.get(f'{k}/1x1', (nan,))[0]:.0f} / "
              f"{counts.get(f'{k}/2^30', (nan,))[0]:.0f}" for k in cases
              if not counts.get(f"{k}/1x1", (0,))[0] == counts.get(f"{k}/2^30", (1,))[0]]
    moves = sorted(abs(times[f"{k}/2^30"] / times[f"{k}/1x1"] - 1) for k in cases)
    lines += [""] + para(
        "Paths with a service call, at both sizes: median ratio to the floor",
        f"{ratios[len(ratios) // 2][0]:.2f}, largest {ratios[-1][0]:.2f} (`{ratios[-1][1]}`).",
        f"The limit of {STORES_LIMIT} of the floor is judged on the quieter store-width runs",
        f"([in detail]({link(MAIN_PAGE, STORES_PAGE)}#at-a-glance)).")
    lines += [""] + para(
        "Constant cost: with 2^30-pel windows the own instructions are",
        "those of 1x1 on every path" if not differ else
        "NOT those of 1x1 on " + ", ".join(differ) + " (1x1 / 2^30)",
        f"and the times differ from those at 1x1 by at most {100 * moves[-1]:.0f} %, by",
        f"{100 * moves[len(moves) // 2]:.0f} % on the median path (machine noise: the same",
        "case, run again, moves as much; the instruction counts do not).")
    return lines


def share_section(pel, plot, page):
    """The plot of the library's share of a pel operation, with the range
    of the shares."""
    shares = {k: 100 * v["library"] / (v["library"] + v["pels"]) for k, v in pel.items()}
    if not shares:
        return [], {}
    lo, hi = min(shares, key=shares.get), max(shares, key=shares.get)
    return ["## What a user pays", ""] + para(
        "The example's two-source add (`examples/pel_sum.c`: each destination pel",
        "the sum of the two source pels, saturated), as `bench/pel_work.h` runs it:",
        "`teqip_pelfunc_gcr2s1d` on three images of the stand-in image library, each",
        "in a storage of its own, then the pel loop over the common rectangle from",
        "the start addresses it returned.  The library call's share of the time of",
        f"call and loop together is {shares[hi]:.3g} % for {hi[0]}x{hi[0]} tiles of",
        f"{hi[1]}-byte pels and {shares[lo]:.3g} % for {lo[0]}x{lo[0]} tiles of {lo[1]}-byte",
        f"pels ([the figures]({link(page, STORES_PAGE)}#the-librarys-share-of-a-pel-operation)).",
    ) + [
        "",
        f"![The library's share against tile size]({link(page, plot)})",
    ], shares


def pelwork_section(pel, shares):
    lines = [
        "## The library's share of a pel operation",
        "",
        "The figures of the plot on the main page: `teqip_pelfunc_gcr2s1d` and the pel",
        "loop of the example's two-source add over one tile, timed apart, in ns.",
        "",
        "| tile | bytes per pel | library call ns | pel loop ns | library share |",
        "|---|---:|---:|---:|---:|",
    ]
    for side, size in sorted(pel):
        v = pel[(side, size)]
        lines.append(f"| {side}x{side} | {size} | {v['library']:.1f} | {v['pels']:.1f} | "
                     f"{shares[(side, size)]:.3g} % |")
    return lines


def bounds_section(times, counters):
    """The library's exact test against a byte-range bounds check."""
    lines = [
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
    situations = [name[len("bounds/"):-len("/library")] for name in times
                  if name.startswith("bounds/") and name.endswith("/library")]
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
    lines += [""] + para(
        f"The bounds check refuses {false_refusals} of the {len(situations)} situations",
        "although the windows share no byte; the library's answer differs from the",
        f"truth in {library_wrong} of them.")
    return lines


def width_heading(width):
    if width == "default":
        return "The stand-ins' own accesses (the compiler's choice)"
    return f"Services that use {STORE_WIDTHS.get(width, width + '-byte accesses')}"


def stores_section(runs, cases, rounds, run_counts):
    """The tables of the store-width runs, and per width the worst ratio of
    each build and the worst DLL gap: {width: {build or 'gap': (value, case)}}."""
    if run_counts == {1}:
        how = "one run of each build"
    else:
        n = "/".join(str(c) for c in sorted(run_counts))
        how = (f"{n} runs of each build, with placement seeds 1 to {n} (which move each library "
               "and each case's data by a gap drawn from the seed, and the stack by a drawn "
               "multiple of 16 bytes); each time is the median over the runs of the case's median")
    lines = ["## Against each way a service stores a rectangle", ""] + para(
        "The toolkit's real sibling libraries may store a `rect32` with one 16-byte",
        "store, two of 8 bytes or four of 4, and load it so too; which one, the",
        "library cannot know.  So the stand-in services are built once for each",
        "(`TEQIP_BENCH_RECT_STORES`, `services/rect_stores.h`), and once with the",
        "accesses their compiler chooses, and every export is timed against each by",
        "`pelfunc_timing` (`bench/pelfunc_timing.cpp`), a hand-written timing loop:",
        "each case calibrated to batches of about a millisecond, then",
        f"{rounds} rounds in which every case runs one batch of its floor and one of each",
        f"library's export; medians in ns per call; {how}.  The Linux gcc and clang",
        "builds (RelWithDebInfo) load their library; under Wine, which runs the DLLs'",
        "code natively, one MinGW-built program loads the MinGW DLL and the clang-cl",
        "DLL side by side, so that the DLLs are timed in one process against the same",
        "floors.") + [""] + para(
        "Each cell is the time at 1x1 and, in brackets, the larger ratio to the floor of",
        f"1x1 and 2^30; bold over {STORES_LIMIT}.  The last column is the slower DLL's time",
        "over the faster one's, at the scale where they differ most; bold over",
        f"{DLL_GAP_LIMIT:.2f}.")
    summary = {}
    for width, builds in runs.items():
        summary[width] = {}
        shown = [b for b, _, _, _ in STORE_BUILDS if b in builds]
        lines += [
            "",
            f"### {width_heading(width)}",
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
                t = builds[b][f"{key}/1x1"].time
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
            floor_linux = builds["gcc"][f"{key}/1x1"].floor if "gcc" in builds else float("nan")
            floor_wine = builds["mingw"][f"{key}/1x1"].floor if "mingw" in builds else float("nan")
            lines.append(f"| `{key}` | {floor_linux:.1f} | " + " | ".join(cells)
                         + f" | {floor_wine:.1f} | {gap} |")
        worst = "; ".join(f"{STORE_LABELS[b]} {summary[width][b][0]:.2f} (`{summary[width][b][1]}`)"
                          for b in shown if b in summary[width])
        spreads = "; ".join(
            f"{STORE_LABELS[b]} {max(c.spread for c in builds[b].values()):.1f} %" for b in shown)
        gap = ""
        if "gap" in summary[width]:
            g, k = summary[width]["gap"]
            gap = f"Largest gap between the DLLs: {g:.2f} (`{k}`)."
        lines += [""] + para(
            f"Largest ratio to the floor of a path with a service call: {worst}.",
            "Largest spread over the rounds of any time or floor (interquartile range over",
            f"the median{', the median over the runs' if run_counts != {1} else ''}):",
            f"{spreads}.", gap)
    return lines, summary


def build_by_width_head(runs, align):
    """The head of a table with a row per build and a column per store width."""
    return ["| build | " + " | ".join(STORE_WIDTHS.get(w, w) for w in runs) + " |",
            "|---|" + f"{align}|" * len(runs)]


def limits_section(runs, summary):
    """Per build and width, the worst ratio to the floor, and the DLL gap."""
    if not runs:
        return ["## At a glance", "", "No store-width runs in these results."]
    lines = ["## At a glance", ""] + para(
        "Each build's largest ratio to its floor on a path with a service call, against",
        f"each store width of the services (limit {STORES_LIMIT}), and the largest gap",
        f"between the two DLLs' times (limit {DLL_GAP_LIMIT:.2f}), from the tables below:",
    ) + [""] + build_by_width_head(runs, "---:")
    for build, label in STORE_LABELS.items():
        lines.append(f"| {label} | " + " | ".join(
            f"{summary[w][build][0]:.2f} (`{summary[w][build][1]}`)" if build in summary[w] else "-"
            for w in runs) + " |")
    lines.append("| DLL gap | " + " | ".join(
        f"{summary[w]['gap'][0]:.2f} (`{summary[w]['gap'][1]}`)" if "gap" in summary[w] else "-"
        for w in runs) + " |")
    return lines


def allowed(reference):
    """The most a cell may take against the reference's time."""
    return max(AGAINST_RATIO * reference, reference + AGAINST_NS)


def iqr(values):
    values = sorted(values)
    n = len(values)
    return values[min((3 * n) // 4, n - 1)] - values[n // 4]


def against_cells(runs):
    """{(width, build): (worst (case, cell), [(case, cell) beyond the limit],
    largest spread over the runs of a cell's new / reference)}; the worst cell
    is the one nearest the limit or furthest beyond it."""
    found = {}
    for width, builds in runs.items():
        for build, cells in builds.items():
            ranked = sorted(cells.items(), key=lambda kv: kv[1].time / allowed(kv[1].reference))
            beyond = [(k, c) for k, c in ranked if c.time > allowed(c.reference)]
            spread = max(iqr(c.run_ratios) for c in cells.values())
            found[(width, build)] = (ranked[-1], beyond[::-1], spread)
    return found


def against_section(runs, against, found, run_counts):
    """The reference comparison's summary: per build and width the worst cell
    and the cells beyond the limit."""
    limit = f"within {100 * (AGAINST_RATIO - 1):.0f} % or {AGAINST_NS:g} ns, whichever is larger"
    if against is None:
        return ["## Against a reference revision", ""] + para(
            "Not in this run.  `TEQIP_BENCH_AGAINST=<revision> ./bench/bench.sh` builds",
            "that revision's library from its own source and times it beside the current",
            "one in every store-width run, in one process, with 9 placement seeds; this",
            "section then shows each cell's new / reference and the cells beyond the limit,",
            f"{limit}.")
    name, commit, subject = against
    if not found:
        return [f"## Against {name}", "", "No store-width runs in these results."]
    shown = f"`{name}`" + (f" (`{commit}`)" if not commit.startswith(name) else "")
    n = "/".join(str(c) for c in sorted(run_counts))
    cells = len(next(iter(next(iter(runs.values())).values())))
    lines = [f"## Against {name}", ""] + para(
        f"The reference: {shown}, \"{subject}\".  Its library, built from its own",
        "source by its own CMake in the same four builds, is timed beside the current",
        "one in every store-width run below, in one process: on Linux both libraries",
        f"of a compiler, under Wine the four DLLs.  {n} runs with placement seeds 1 to {n};",
        "each time is the median over the runs of the case's median.  A cell is the",
        f"current library's time over the reference's; the limit: {limit}.",
    ) + [""] + para(
        "The worst cell of each build and store width (the one nearest the limit or",
        "furthest beyond it), its new / reference and its difference in ns, and how many",
        f"cells of the {cells} are beyond the limit:",
    ) + [""] + build_by_width_head(runs, "---")
    for build, label in STORE_LABELS.items():
        row = []
        for width in runs:
            if (width, build) not in found:
                row.append("-")
                continue
            (case, cell), beyond, _ = found[(width, build)]
            mark = "**" if beyond else ""
            row.append(f"{mark}{cell.time / cell.reference:.2f}, {cell.time - cell.reference:+.1f} ns{mark}"
                       f" `{case}`; {len(beyond)} beyond")
        lines.append(f"| {label} | " + " | ".join(row) + " |")
    beyond = [(w, b, k, c) for (w, b), (_, cells, _) in found.items() for k, c in cells]
    spread = max(((s, w, b) for (w, b), (_, _, s) in found.items()), default=None)
    if spread:
        lines += [""] + para(
            f"Across the runs a cell's new / reference moves by up to {spread[0]:.2f}",
            f"(the largest interquartile range over the runs: {STORE_LABELS[spread[2]]},",
            f"{STORE_WIDTHS.get(spread[1], spread[1])}).")
    if not beyond:
        lines += ["", "No cell is beyond the limit."]
        return lines
    lines += [
        "",
        "The cells beyond the limit:",
        "",
        "| build | services | export / path / size | new ns | reference ns | new / reference | difference ns |",
        "|---|---|---|---:|---:|---:|---:|",
    ]
    for width, build, case, cell in beyond:
        lines.append(f"| {STORE_LABELS[build]} | {STORE_WIDTHS.get(width, width)} | `{case}` | "
                     f"{cell.time:.1f} | {cell.reference:.1f} | {cell.time / cell.reference:.2f} | "
                     f"{cell.time - cell.reference:+.1f} |")
    return lines


def against_tables(runs, cases, against):
    """Every cell's new / reference, per store width."""
    if against is None:
        return []
    lines = [
        f"## Against {against[0]}, cell by cell",
        "",
        "The current library's time over the reference's, with windows of 1x1 / 2^30",
        "pels; bold beyond the limit.",
    ]
    for width, builds in runs.items():
        shown = [b for b, _, _, _ in STORE_BUILDS if b in builds]
        lines += [
            "",
            f"### {width_heading(width)}: new / reference",
            "",
            "| export / path | " + " | ".join(STORE_LABELS[b] for b in shown) + " |",
            "|---|" + "---:|" * len(shown),
        ]
        for key in cases:
            row = []
            for b in shown:
                pair = []
                for scale in SCALES:
                    cell = builds[b].get(f"{key}/{scale}")
                    if cell is None:
                        pair.append("-")
                        continue
                    mark = "**" if cell.time > allowed(cell.reference) else ""
                    pair.append(f"{mark}{cell.time / cell.reference:.2f}{mark}")
                row.append(" / ".join(pair))
            lines.append(f"| `{key}` | " + " | ".join(row) + " |")
    return lines


def against_report(against, found):
    """The comparison in a few lines, for the terminal."""
    out = [f"against {against[0]} ({against[1]}): new / reference, limit "
           f"{100 * (AGAINST_RATIO - 1):.0f} % or {AGAINST_NS:g} ns"]
    for (width, build), ((case, cell), beyond, _) in found.items():
        out.append(f"  {STORE_LABELS[build]}, {STORE_WIDTHS.get(width, width)}: worst `{case}` "
                   f"{cell.time / cell.reference:.2f} ({cell.time - cell.reference:+.1f} ns); "
                   f"{len(beyond)} beyond the limit"
                   + "".join(f"\n    {k} {c.time:.1f} / {c.reference:.1f} ns" for k, c in beyond))
    return "\n".join(out)


def worst_ratio(build_times, key):
    """The larger ratio to the floor of the two scales, and its time and floor."""
    best = None
    for scale in SCALES:
        cell = build_times.get(f"{key}/{scale}")
        t, fl = (cell.time, cell.floor) if cell else (float("nan"), float("nan"))
        if best is None or t / fl > best[0]:
            best = (t / fl, t, fl, scale)
    return best


def dll_gap(windows_a, windows_b, key):
    """The larger of the two DLLs' times over the smaller, at the scale where
    they differ most."""
    gaps = []
    for scale in SCALES:
        a = windows_a[f"{key}/{scale}"].time
        b = windows_b[f"{key}/{scale}"].time
        gaps.append((max(a, b) / min(a, b), "clang-cl" if b > a else "MinGW"))
    return max(gaps)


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


def measured(context, machine, compiler):
    """Where and when the figures were measured."""
    model, cpus, kernel = machine
    date = context.get("date", "")[:10] or datetime.date.today().isoformat()
    return para(
        f"Measured {date} on {model} ({cpus} CPUs, Linux {kernel}); {compiler};",
        "the benchmark and the instruction counts from preset `gcc` (RelWithDebInfo: -O2).")


def toolchains_section(toolchains, compilers):
    """Every compiler and level on the budget paths, from
    [(build id, instruction counts)], against the budgets and the bound; and
    the budgets missed."""
    gcc, clang, clang19 = compilers
    lines = [
        "## Toolchains",
        "",
        "Own instructions per call on the budget paths (callgrind driver,",
        "Linux builds of the same source), the budgets of each budgeted build",
        "(`bench/budgets.py`: its count at the last re-base plus 3 %, at least 2,",
        "which stage `budgets` of the test command checks) and the bound of the",
        "mandated work.",
        f"gcc: {gcc}; clang: {clang}; clang 19: {clang19}.",
        "",
        "| build | " + " | ".join(label for _, label in BUDGET_PATHS) + " | budgets met |",
        "|---|" + "---:|" * len(BUDGET_PATHS) + "---|",
    ]
    missed = []
    for build, counts in toolchains:
        label = BUILDS[build].label if build in BUILDS else build
        build_figures = figures(counts)
        met = None
        if build in BUDGETS:
            over = [f"{key} {f:.0f} > {b}" for key, f, b in over_budget(build, build_figures)]
            met = not over
            missed += [f"{build}: {o}" for o in over]
        lines.append(f"| {label} | " + " | ".join(f"{f:.0f}" for f in build_figures) + " | "
                     + ("yes" if met else "NO" if met is not None else "(no budget)") + " |")
    for build, budget in BUDGETS.items():
        lines.append(f"| budget, {BUILDS[build].label} | " + " | ".join(f"≤ {b}" for b in budget)
                     + " | |")
    lines.append("| bound | " + " | ".join(f"{b}" for b in BOUND) + " | |")
    if any(BUILDS[build].counter == "qemu" for build, _ in toolchains if build in BUILDS):
        lines += [
            "",
            "The aarch64 row: the driver's calls (`bench/qemu_count_driver.cpp`) built by",
            "preset `linux-arm64` and counted under qemu-user, which logs every executed",
            "instruction (`bench/qemu_count.py`); counted so, the default x86-64 build gives",
            "callgrind's own and service counts on every case, which `bench/bench.sh`",
            "checks first.  The budgets are the x86-64 code's.",
        ]
    return lines, missed


def pel_work(times):
    """{(tile side, bytes per pel): {"library": ns, "pels": ns}} of the
    benchmark's pelwork cases."""
    pel = {}
    for name, t in times.items():
        parts = name.split("/")
        if parts[0] == "pelwork" and len(parts) == 4:
            pel.setdefault((int(parts[1]), int(parts[2])), {})[parts[3]] = t
    return pel
