#!/usr/bin/python3
"""Checks that every file of the sources that the configure step reads is an
input of it, so that the build configures again after an edit of the file.

    scripts/check_configure_inputs.py TREE

configures the build tree TREE again with a trace of the commands CMake runs
and asks CMake's file API for the configure step's inputs.  CMake tracks the
files it runs itself (CMakeLists.txt, include()) and configure_file()
templates; a file read with file(READ), file(STRINGS) and the like is an
input only once the project adds it to CMAKE_CONFIGURE_DEPENDS.  Without
that, an edit of it leaves the tree as it was configured (a stale Linux
version script after an edit of the .def export list).  Files of the build
tree and outside the sources are left out.  Prints "ok - ..." or
"not ok - ..." lines; exits non-zero on any fault.
"""

import glob
import json
import os
import subprocess
import sys

# file() subcommands whose second argument is a file they read.
READS = {"READ", "STRINGS", "MD5", "SHA1", "SHA224", "SHA256", "SHA384", "SHA512",
         "SHA3_224", "SHA3_256", "SHA3_384", "SHA3_512", "TIMESTAMP", "SIZE",
         "READ_SYMLINK"}


def under(path, folder):
    return os.path.commonpath([path, folder]) == folder


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    tree = os.path.realpath(sys.argv[1])
    query = os.path.join(tree, ".cmake", "api", "v1", "query")
    os.makedirs(query, exist_ok=True)
    open(os.path.join(query, "cmakeFiles-v1"), "w").close()
    trace = os.path.join(tree, "configure_trace.json")
    configure = subprocess.run(
        ["cmake", "--trace-expand", "--trace-format=json-v1", "--trace-redirect=" + trace, tree],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if configure.returncode != 0:
        print(configure.stderr, end="")
        print(f"not ok - configure inputs: {tree} did not configure")
        return 1

    replies = sorted(glob.glob(os.path.join(tree, ".cmake", "api", "v1", "reply",
                                            "cmakeFiles-v1-*.json")), key=os.path.getmtime)
    if not replies:
        print(f"not ok - configure inputs: no file-API reply in {tree}")
        return 1
    with open(replies[-1], encoding="utf-8") as f:
        files = json.load(f)
    source = os.path.realpath(files["paths"]["source"])
    inputs = {os.path.realpath(os.path.join(source, i["path"])) for i in files["inputs"]}

    reads = {}
    with open(trace, encoding="utf-8") as f:
        for line in f:
            entry = json.loads(line)
            args = entry.get("args", [])
            if entry.get("cmd", "").lower() != "file" or len(args) < 2 or args[0] not in READS:
                continue
            # A relative name is taken from the calling list file's folder,
            # which is where CMake looks for it outside a function.
            path = os.path.realpath(os.path.join(os.path.dirname(entry["file"]), args[1]))
            if under(path, source) and not under(path, tree):
                reads.setdefault(path, f"{os.path.relpath(entry['file'], source)}:{entry['line']}")

    faults = 0
    for path, where in sorted(reads.items()):
        if path not in inputs:
            print(f"not ok - configure inputs: {os.path.relpath(path, source)}, read at {where}, "
                  "is not a configure input (add it to CMAKE_CONFIGURE_DEPENDS)")
            faults += 1
    if faults:
        return 1
    if not reads:
        # The tree reads at least the export list; finding nothing means the
        # trace was not read as expected.
        print(f"not ok - configure inputs: no file read found in the trace of {tree}")
        return 1
    names = ", ".join(os.path.relpath(p, source) for p in sorted(reads))
    print(f"ok - configure inputs: every file the configure of {tree} reads is an input ({names})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
