#!/usr/bin/env python3
"""The library's own instructions per call on the budget paths: the
counts each budgeted build was re-based at, the budgets they give, and the
check of new counts against them.  The one place of the budgets: stage
`budgets` of the test command (bench/budgets.sh) and the page's toolchain
table (bench/sections.py) both read them from here.

    budgets.py --check ID=TREE...    every path of every build against its
                                     budget: "ok - ..." / "not ok - ..." lines,
                                     non-zero exit on any count above one
    budgets.py --rebase ID=TREE...   writes the counts as the new COUNTED
                                     table into this file

TREE is a build tree whose callgrind driver (bench/pelfunc_callgrind_driver)
has been run under callgrind with its dumps in TREE/callgrind, as
bench/budgets.sh does (through bench/count.sh); the driver's call count is
read from TREE/callgrind/calls."""

import math
import os
import re
import subprocess
import sys

from builds import BUILDS
from results import instruction_counts

# The paths, in table order: (case of the callgrind driver, label).
BUDGET_PATHS = (
    ("checkMemoryOverlap/otherStorages", "overlap, other storages"),
    ("checkMemoryOverlapImage/oneStorage", "overlap image, apart in one storage"),
    ("gcr1s1d/overlap", "gcr1s1d refused"),
    ("gcr3s3d/oneStorage", "gcr3s3d 12 pair tests"),
    ("getTwoSourceDestRect/destBound", "dest rect, bound"),
    ("gcr1s1d/otherStorages", "gcr1s1d other storages"),
    ("gcr1s1d/inPlace", "gcr1s1d in place"),
    ("gcr2s1d/otherStorages", "gcr2s1d other storages"),
    ("gcr3s1d/otherStorages", "gcr3s1d other storages"),
)
# The bound of the work the contract mandates on each path, the same for
# every build: the loads of the fields, the arithmetic, the stores of outputs
# and rectangles, the compares and branches (System V).
BOUND = (26, 70, 121, 500, 67, 96, 81, 134, 171)

# What each budgeted build (bench/builds.py) counted at its last re-base (the larger of the 1 by 1 and
# the 2^30-pel windows, which are equal), and the compiler that built it.
# Written by `bench/budgets.sh --rebase`; edit by hand only to explain.
# BEGIN COUNTED
COUNTED = {
    "gcc-O2": (35, 77, 146, 534, 75, 118, 98, 172, 225),
    "gcc-O3": (35, 77, 146, 534, 75, 118, 98, 172, 225),
    "clang-O2": (35, 72, 143, 652, 73, 115, 100, 189, 249),
    "clang19-O2": (35, 76, 146, 654, 77, 118, 102, 190, 247),
}
COUNTED_WITH = {
    "gcc-O2": "g++ (Debian 12.2.0-14+deb12u1) 12.2.0",
    "gcc-O3": "g++ (Debian 12.2.0-14+deb12u1) 12.2.0",
    "clang-O2": "Debian clang version 14.0.6",
    "clang19-O2": "Debian clang version 19.1.7 (3~deb12u1)",
}
# END COUNTED


def budget(counted):
    """A count's budget: the count plus a margin meant to hold across a
    compiler's point release, 3 % rounded up and at least 2 instructions.
    A lost inlining crosses it (docs/testing.md, the instruction budgets)."""
    return counted + max(2, math.ceil(0.03 * counted))


# Each budgeted build's budgets, in the order of BUDGET_PATHS.
BUDGETS = {build: tuple(budget(c) for c in counts) for build, counts in COUNTED.items()}


def figures(counts):
    """The figures of one build from its instruction counts
    ({case/scale: (own, services)}, results.instruction_counts): the
    larger of the two scales, NaN for a path the driver did not count."""
    scales = ("1x1", "2^30")
    return tuple(max(counts.get(f"{key}/{s}", (float("nan"), 0))[0] for s in scales)
                 for key, _ in BUDGET_PATHS)


def over_budget(build, build_figures):
    """[(case, figure, budget)] of the paths of `build` above their budget (a
    path without a count too)."""
    return [(key, f, b) for (key, _), f, b in zip(BUDGET_PATHS, build_figures, BUDGETS[build])
            if not f <= b]


def shown(figure):
    return f"{figure:.0f}" if figure == int(figure) else f"{figure:.2f}"


def tree_figures(tree):
    directory = os.path.join(tree, "callgrind")
    with open(os.path.join(directory, "calls")) as f:
        calls = int(f.read())
    return figures(instruction_counts(directory, calls))


def tree_compiler(tree):
    """The first line of --version of the C++ compiler of build tree `tree`."""
    compiler = "?"
    with open(os.path.join(tree, "CMakeCache.txt")) as f:
        for line in f:
            m = re.match(r"CMAKE_CXX_COMPILER:[A-Z]*=(.*)", line)
            if m:
                compiler = m.group(1)
    try:
        out = subprocess.run([compiler, "--version"], capture_output=True, text=True).stdout
    except OSError:
        return compiler
    return out.splitlines()[0] if out else compiler


def check(trees):
    """Prints one line per build and path; returns the exit status."""
    failures = 0
    for build, tree in trees:
        if build not in BUDGETS:
            print(f"not ok - budgets {build}: no budgets for this build in bench/budgets.py "
                  "(re-base: bench/budgets.sh --rebase)")
            failures += 1
            continue
        build_figures = tree_figures(tree)
        over = {key for key, _, _ in over_budget(build, build_figures)}
        for (key, _), f, b, c in zip(BUDGET_PATHS, build_figures, BUDGETS[build], COUNTED[build]):
            if key in over:
                print(f"not ok - budgets {build} {key}: {shown(f)} instructions, "
                      f"above its budget {b} (counted {c} at the last re-base)")
                failures += 1
            else:
                print(f"ok - budgets {build} {key}: {shown(f)} instructions, budget {b}")
        compiler = tree_compiler(tree)
        if over and compiler != COUNTED_WITH.get(build):
            print(f"# {build} was built by {compiler}; its budgets were counted with "
                  f"{COUNTED_WITH.get(build, '?')}", file=sys.stderr)
    if failures:
        print(f"{failures} instruction counts above their budgets or without one; after an "
              "intended change, re-base: bench/budgets.sh --rebase <build root>",
              file=sys.stderr)
    return 1 if failures else 0


def rebase(trees):
    """Writes the trees' counts as the COUNTED table of this file."""
    counted = dict(COUNTED)
    counted_with = dict(COUNTED_WITH)
    for build, tree in trees:
        if build not in BUILDS or not BUILDS[build].budgeted:
            budgeted = " ".join(b for b in BUILDS if BUILDS[b].budgeted)
            sys.exit(f"budgets: {build} is no budgeted build (those of bench/builds.py: {budgeted})")
        build_figures = tree_figures(tree)
        if any(math.isnan(f) for f in build_figures):
            sys.exit(f"budgets: {build} has no count of some budget path")
        counted[build] = tuple(math.ceil(f) for f in build_figures)
        counted_with[build] = tree_compiler(tree)
    lines = ["COUNTED = {"]
    lines += [f'    "{build}": {counted[build]},' for build in BUILDS if build in counted]
    lines += ["}", "COUNTED_WITH = {"]
    lines += [f'    "{build}": "{counted_with[build]}",' for build in BUILDS if build in counted]
    lines += ["}"]
    path = os.path.abspath(__file__)
    with open(path) as f:
        text = f.read()
    block = re.compile(r"(# BEGIN COUNTED\n).*?(# END COUNTED\n)", re.S)
    if not block.search(text):
        sys.exit(f"budgets: no COUNTED block in {path}")
    with open(path, "w") as f:
        f.write(block.sub(lambda m: m.group(1) + "\n".join(lines) + "\n" + m.group(2), text, count=1))
    header = " ".join(f"{i + 1:>4}" for i in range(len(BUDGET_PATHS)))
    print(f"{'':12} {header}   (paths in the order of BUDGET_PATHS)")
    for build in BUILDS:
        if build not in counted:
            continue
        old = COUNTED.get(build)
        print(f"{build:12} " + " ".join(f"{c:>4}" for c in counted[build]) + "   counted")
        if old and old != counted[build]:
            print(f"{'':12} " + " ".join(f"{c:>4}" for c in old) + "   before")
        print(f"{'':12} " + " ".join(f"{budget(c):>4}" for c in counted[build]) + "   budget")
    print(f"wrote the counts into {os.path.relpath(path)}; commit it with the change that moved them")
    return 0


def main(argv):
    if len(argv) < 3 or argv[1] not in ("--check", "--rebase"):
        sys.exit(__doc__)
    trees = []
    for entry in argv[2:]:
        build, sep, tree = entry.partition("=")
        if not sep:
            sys.exit(__doc__)
        trees.append((build, tree))
    return check(trees) if argv[1] == "--check" else rebase(trees)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
