#!/usr/bin/env python3
"""The builds whose instructions per call are counted: their ids, what each
is, how it is configured and what counts it.  The one table of them: stage
`budgets` of the test command (bench/budgets.sh) counts the budgeted ones,
bench/bench.sh every one, both through bench/count.sh, and the pages'
toolchain table (bench/sections.py) names them in this order.

    builds.py [--budgeted]   one line per build (the budgeted ones only):
                             its id, its counter (callgrind or qemu) and
                             its configure arguments

Each is configured with the library and the counting driver only, as
bench/count.sh does; a build counted under qemu-user runs the driver through
its tree's emulator (bench/qemu_count.py)."""

import collections
import sys

Build = collections.namedtuple("Build", "label counter configure budgeted")

_RELWITHDEBINFO = "-DCMAKE_BUILD_TYPE=RelWithDebInfo"
_RELEASE = "-DCMAKE_BUILD_TYPE=Release"
_UNTUNED = "-DTEQIP_PELFUNC_GCC_TUNING=OFF"
BUILDS = {
    "gcc-O2": Build("gcc -O2 (RelWithDebInfo: the presets)", "callgrind",
                    ("--preset", "gcc", _RELWITHDEBINFO), True),
    "gcc-O3": Build("gcc -O3 (Release)", "callgrind", ("--preset", "gcc", _RELEASE), True),
    "clang-O2": Build("clang 14 -O2 (RelWithDebInfo)", "callgrind",
                      ("--preset", "clang", _RELWITHDEBINFO), True),
    "clang19-O2": Build("clang 19 -O2 (RelWithDebInfo)", "callgrind",
                        ("--preset", "clang", _RELWITHDEBINFO, "-DCMAKE_C_COMPILER=clang-19",
                         "-DCMAKE_CXX_COMPILER=clang++-19"), True),
    "clang-O3": Build("clang 14 -O3 (Release)", "callgrind", ("--preset", "clang", _RELEASE), False),
    "gcc-O2-untuned": Build("gcc -O2 without the GCC options", "callgrind",
                            ("--preset", "gcc", _RELWITHDEBINFO, _UNTUNED), False),
    "gcc-O3-untuned": Build("gcc -O3 without the GCC options", "callgrind",
                            ("--preset", "gcc", _RELEASE, _UNTUNED), False),
    # The Windows ARM64 DLL's code generator, clang 14, for Linux on aarch64.
    "clang-aarch64": Build("clang -O2, aarch64 (the ARM64 DLL's code generator; counted under qemu)",
                           "qemu", ("--preset", "linux-arm64"), False),
}


def main(argv):
    if argv[1:] not in ([], ["--budgeted"]):
        sys.exit(__doc__)
    for build_id, build in BUILDS.items():
        if build.budgeted or not argv[1:]:
            print(build_id, build.counter, *build.configure)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
