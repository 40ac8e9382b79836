#!/usr/bin/env python3
"""Writes the performance pages, docs/performance.md and
docs/performance/stores.md, and the plot of the library's share of the pel
work, from

  - one benchmark run (Google Benchmark JSON) against the default stand-ins;
  - one callgrind run of the driver (one dump per case) for the default build
    and one for each other toolchain build;
  - the hand-written timing loop's output for the stand-ins' own accesses
    (default) and each way the stand-in services may store a rectangle: a
    folder per width with gcc, clang and windows runs (the MinGW DLL and the
    clang-cl DLL), each either one file (gcc.txt) or one per placement seed
    (gcc.1.txt, gcc.2.txt, ...), of which each case's median is taken; with
    --against, each run's libraries are followed by the reference's of the
    same builds, in the same order;
  - the pages' words (docs/performance/notes.md): each "<!-- page: FILE -->"
    line starts the words of the page FILE (under --docs), each
    "<!-- figures: NAME -->" line is where the figures NAME go, once each,
    on their page; other HTML comments are for the editors and left out.

    perf_report.py --bench JSON --callgrind DIR --calls N --repetitions R --rounds N
                   [--toolchain ID=DIR]... [--stores WIDTH=DIR]... [--against FILE]
                   --notes MD --plot SVG --docs DIR

bench/results.py reads the results, bench/sections.py makes the pages'
sections from them; this puts them into the pages."""

import argparse
import math
import os
import re
import sys

import results
import sections
from sections import MAIN_PAGE, STORES_PAGE

# The pages, under --docs, and the figures that each shows.
PAGE_FIGURES = {
    MAIN_PAGE: ("measured", "exports", "share"),
    STORES_PAGE: ("measured", "limits", "against", "stores", "toolchains", "forwarding",
                  "against-tables", "pelwork", "bounds"),
}


MARKER = re.compile(r"<!--\s*(page|figures):\s*([^\s>]+)\s*-->|<!--.*?-->", re.S)


def write_pages(notes, docs, blocks):
    """Writes each page of the notes under docs, with its figures in their
    places; fails on a page or figure that is not one, a figure out of its
    page or used twice, and on a page or figure missing."""
    with open(notes) as f:
        text = f.read()
    pages, page, used, pos = {}, None, set(), 0

    def fail(message):
        sys.exit(f"perf_report: {notes}: {message}")

    for m in MARKER.finditer(text + "<!-- -->"):
        chunk = text[pos:m.start()]
        pos = m.end()
        if page is None:
            if chunk.strip():
                fail("words before the first <!-- page: FILE --> line")
        else:
            pages[page].append(chunk)
        kind, name = m.group(1), m.group(2)
        if kind == "page":
            if name not in PAGE_FIGURES or name in pages:
                fail(f"page {name}: " + ("twice" if name in pages else
                                         "not one of " + ", ".join(PAGE_FIGURES)))
            page = name
            pages[page] = []
        elif kind == "figures":
            if page is None or name not in PAGE_FIGURES[page]:
                fail(f"figures {name}: not on page {page} (its figures: "
                     + ", ".join(PAGE_FIGURES.get(page, ())) + ")")
            if (page, name) in used:
                fail(f"figures {name}: twice on page {page}")
            used.add((page, name))
            pages[page].append("\n".join(blocks[name]))
    missing = [f"{p}: {n}" for p, names in PAGE_FIGURES.items() for n in names
               if p in pages and (p, n) not in used]
    missing += [f"page {p}" for p in PAGE_FIGURES if p not in pages]
    if missing:
        fail("no place for " + "; ".join(missing))
    for page, chunks in pages.items():
        body = re.sub(r"\n{3,}", "\n\n", "".join(chunks).strip("\n")) + "\n"
        path = os.path.join(docs, page)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(body)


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
    parser.add_argument("--rounds", type=int, required=True)
    parser.add_argument("--stores", action="append", default=[], metavar="WIDTH=DIR")
    parser.add_argument("--against", metavar="FILE",
                        help="the reference revision: its name, commit and subject, a line each")
    parser.add_argument("--notes", required=True)
    parser.add_argument("--plot", required=True)
    parser.add_argument("--docs", required=True, help="the folder the pages are written to")
    args = parser.parse_args()
    calls = args.calls
    context, times, counters = results.bench_times(args.bench)
    counts = results.instruction_counts(args.callgrind, calls)
    *where, compiler = results.machine(context)
    against = None
    if args.against:
        with open(args.against) as f:
            against = (f.read().splitlines() + ["?"] * 3)[:3]
    # The export paths in the order the driver ran them: exports by ordinal,
    # paths in the order of bench/bench_cases.h.
    cases = [key for key in results.driver_cases(args.callgrind) if f"{key}/1x1" in times]

    blocks = {
        "measured": sections.measured(context, where, compiler),
        "exports": sections.exports_section(cases, times, counts, args.repetitions),
        "forwarding": sections.forwarding_table(times),
        "bounds": sections.bounds_section(times, counters),
    }
    # Against each way the services store a rectangle, and the reference.
    runs, run_counts = results.store_runs(args.stores, against is not None)
    blocks["stores"], summary = sections.stores_section(runs, cases, args.rounds, run_counts)
    blocks["limits"] = sections.limits_section(runs, summary)
    found = sections.against_cells(runs) if against else {}
    blocks["against"] = sections.against_section(runs, against, found, run_counts)
    blocks["against-tables"] = sections.against_tables(runs, cases, against)
    toolchains = [(build, results.instruction_counts(directory, calls))
                  for build, directory in (e.split("=", 1) for e in args.toolchain)]
    compilers = (compiler, results.compiler_version("clang++"), results.compiler_version("clang++-19"))
    blocks["toolchains"], missed = sections.toolchains_section(toolchains, compilers)
    # What a user pays.
    pel = sections.pel_work(times)
    blocks["share"], shares = sections.share_section(pel, os.path.relpath(args.plot, args.docs),
                                                     MAIN_PAGE)
    share_plot(shares, args.plot)
    blocks["pelwork"] = sections.pelwork_section(pel, shares)

    write_pages(args.notes, args.docs, blocks)
    if against:
        print(sections.against_report(against, found))
    if missed:
        print("instruction budgets missed:\n  " + "\n  ".join(missed), file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
