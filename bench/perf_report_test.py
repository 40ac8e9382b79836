#!/usr/bin/env python3
"""Checks of bench/perf_report.py and of the bench/results.py and
bench/sections.py that it puts together, on small made-up results: which
column of the timing loop's output is whose, the median over the placement
runs, the limit against the reference revision, and how the pages are put
together from docs/performance/notes.md.  Prints "ok - ..." or "not ok - ..." for
each check; exits non-zero on any failure.

    bench/perf_report_test.py"""

import os
import sys
import tempfile
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import perf_report  # noqa: E402
import results  # noqa: E402
import sections  # noqa: E402

NOTES = os.path.join(HERE, "..", "docs", "performance", "notes.md")


def write_run(directory, name, rows):
    """One output file of the timing loop: {case: (floor, [export ns of each
    library])}, every spread 1 %."""
    with open(os.path.join(directory, name), "w") as f:
        for case, (floor, times) in rows.items():
            values = " ".join(f"{t:.2f}" for t in [floor] + times)
            spreads = " ".join("1.0" for _ in range(1 + len(times)))
            f.write(f"{case} {values} | {spreads}\n")


def beyond(found, width):
    """{(build, case)} of the cells beyond the limit in one width."""
    return {(build, case) for (w, build), (_, cells, _) in found.items() if w == width
            for case, _ in cells}


def check_reference_columns_and_limit(tmp):
    # Linux: the current library, then the reference; Wine: MinGW, clang-cl,
    # then the reference's MinGW and clang-cl.  Three placement runs, the
    # third slow on one case: the median keeps it out.
    d = os.path.join(tmp, "stores-8")
    os.makedirs(d)
    for seed in (1, 2, 3):
        slow = 3.0 if seed == 3 else 1.0
        linux = {
            "e/within5percent/1x1": (50.0, [104.0, 100.0]),   # 4 %, 4 ns: within 5 %
            "e/beyond5percent/1x1": (50.0, [106.0 * slow, 100.0]),  # 6 %, 6 ns
            "e/within1ns/1x1": (1.0, [2.9, 2.0]),             # 45 %, 0.9 ns: within 1 ns
            "e/beyondBoth/1x1": (5.0, [11.2, 10.0]),          # 12 %, 1.2 ns
        }
        write_run(d, f"gcc.{seed}.txt", linux)
        write_run(d, f"clang.{seed}.txt", linux)
        write_run(d, f"windows.{seed}.txt", {
            # MinGW as fast as its reference; clang-cl 4 % slower than its,
            # then 11 %.
            "e/dlls/1x1": (50.0, [100.0, 120.0, 100.0, 115.0]),
            "e/dllsBeyond/1x1": (50.0, [100.0, 100.0, 100.0, 90.0]),
        })
    runs, counts = results.store_runs([f"8={d}"], against=True)
    assert counts == {3}, counts
    cell = runs["8"]["gcc"]["e/beyond5percent/1x1"]
    assert (cell.time, cell.reference, cell.floor) == (106.0, 100.0, 50.0), vars(cell)
    # Under Wine each DLL has a column of its own and its reference's.
    got = {b: (c.time, c.reference) for b in ("mingw", "clangcl")
           for c in [runs["8"][b]["e/dlls/1x1"]]}
    assert got == {"mingw": (100.0, 100.0), "clangcl": (120.0, 115.0)}, got
    found = sections.against_cells(runs)
    got = beyond(found, "8")
    want = {(build, case) for build in ("gcc", "clang")
            for case in ("e/beyond5percent/1x1", "e/beyondBoth/1x1")}
    want.add(("clangcl", "e/dllsBeyond/1x1"))
    assert got == want, f"beyond the limit: {sorted(got)}, not {sorted(want)}"
    # The worst is the cell furthest beyond its limit: 1.2 ns over 10 ns
    # beyond 11 ns, not 6 ns over 100 ns beyond 105.
    (worst, _), _, _ = found[("8", "gcc")]
    assert worst == "e/beyondBoth/1x1", worst


def check_no_reference_column(tmp):
    d = os.path.join(tmp, "stores-4")
    os.makedirs(d)
    write_run(d, "gcc.txt", {"e/p/1x1": (5.0, [6.0])})
    try:
        results.store_runs([f"4={d}"], against=True)
    except SystemExit as e:
        assert "no column 2" in str(e), e
        return
    raise AssertionError("a run without the reference's column was taken")


def notes_text(placed):
    """Notes with the pages of perf_report and the figures placed as given:
    {page: [figure names]}."""
    out = ["<!-- for the editors -->"]
    for page, names in placed.items():
        out += [f"<!-- page: {page} -->", f"# {page}", "", "Words.  <!-- an editor's note -->"]
        out += [f"<!-- figures: {n} -->" for n in names]
    return "\n".join(out) + "\n"


def write_pages(tmp, text):
    os.makedirs(tmp, exist_ok=True)
    notes = os.path.join(tmp, "notes.md")
    with open(notes, "w") as f:
        f.write(text)
    docs = os.path.join(tmp, "docs")
    blocks = {n: [f"## {n}", "", f"figures of {n}"]
              for names in perf_report.PAGE_FIGURES.values() for n in names}
    perf_report.write_pages(notes, docs, blocks)
    return docs


def check_pages(tmp):
    docs = write_pages(tmp, notes_text(perf_report.PAGE_FIGURES))
    for page, names in perf_report.PAGE_FIGURES.items():
        with open(os.path.join(docs, page)) as f:
            text = f.read()
        assert text.startswith(f"# {page}\n"), text[:80]
        assert "<!--" not in text, "an editor's comment on the page"
        positions = [text.index(f"figures of {n}\n") for n in names]
        assert positions == sorted(positions), f"{page}: figures out of their order"


def check_pages_refused(tmp):
    main, stores = perf_report.MAIN_PAGE, perf_report.STORES_PAGE
    figures = perf_report.PAGE_FIGURES
    faults = {
        "a figure left out": {main: figures[main][1:], stores: figures[stores]},
        "a figure twice": {main: figures[main] + figures[main][:1], stores: figures[stores]},
        "a figure on the other page": {main: figures[main] + ("stores",), stores: figures[stores]},
        "a page left out": {main: figures[main]},
    }
    for k, (what, placed) in enumerate(faults.items()):
        try:
            write_pages(os.path.join(tmp, str(k)), notes_text(placed))
        except SystemExit:
            continue
        raise AssertionError(f"notes with {what} were taken")
    try:
        write_pages(os.path.join(tmp, "words"), "Words first.\n" + notes_text(figures))
    except SystemExit:
        return
    raise AssertionError("notes with words before the first page were taken")


def check_notes(tmp):
    # The notes of the repository give every figure its place: else the
    # bench script would fail only after its measurements.
    with open(NOTES) as f:
        write_pages(tmp, f.read())


def main():
    checks = [
        ("each build's current and reference columns, the median over the runs, the limit "
         "of 5 % or 1 ns", check_reference_columns_and_limit),
        ("a run without the reference's column is refused", check_no_reference_column),
        ("the pages from the notes: titles, figures in their places, no editors' comments",
         check_pages),
        ("notes without a figure's place, with one twice or on the wrong page, without a "
         "page, or with words before the first page are refused", check_pages_refused),
        ("docs/performance/notes.md places every figure of both pages", check_notes),
    ]
    failed = 0
    for name, check in checks:
        with tempfile.TemporaryDirectory() as tmp:
            try:
                check(tmp)
                print(f"ok - perf_report: {name}")
            except (Exception, SystemExit) as e:
                failed += 1
                detail = "".join(traceback.format_exception_only(type(e), e)).strip()
                print(f"not ok - perf_report: {name}: {detail}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
