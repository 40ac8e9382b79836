#!/usr/bin/python3
"""The proof's model of the code (overlap_model.py) against the built library.

    overlap_against_library.py LIBRARY_DIR...

For each directory holding a built libteqip_pelfunc.so (beside the stand-in
services it loads), calls teqip_pelfunc_checkMemoryOverlap and
teqip_pelfunc_gcr1s1d on seeded random pairs of window records and compares
every status and output with the model's.  The records are drawn to reach
what the proof is about: pairs in one root storage (equal root addresses,
one pitch and pel size or not), client rectangles that meet, starts in
place, fields at the 32-bit limits, addresses near 0 and 2^64, and records
outside the domain, where the model is still the code's.  A drift of the
model or a fault of the library fails it; so does a draw that misses one of
the outcomes.  Prints "ok - ..." or "not ok - ..." per library.
"""

import ctypes
import os
import random
import sys

from overlap_model import (INT32_MAX, INT32_MIN, M, PELFUNC_E_MEMORY_OVERLAP, Window,
                           check_memory_overlap, common_rect, gcr1s1d, pel_address,
                           root_address)

PAIRS = 4000
SEED = 40


class WindowConst(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int32), ("height", ctypes.c_int32), ("x", ctypes.c_int32),
                ("y", ctypes.c_int32), ("rootX", ctypes.c_int32), ("rootY", ctypes.c_int32),
                ("reserved0", ctypes.c_uint8 * 8), ("pitch", ctypes.c_int32),
                ("reserved1", ctypes.c_uint8 * 4), ("firstPel", ctypes.c_uint64),
                ("pelSize", ctypes.c_int32), ("reserved2", ctypes.c_uint8 * 4)]


assert ctypes.sizeof(WindowConst) == 56


class Library:
    """libteqip_pelfunc.so of a build tree, with the stand-ins it loads."""

    def __init__(self, directory):
        path = os.path.join(directory, "libteqip_pelfunc.so")
        self.lib = ctypes.CDLL(path)
        window = ctypes.POINTER(WindowConst)
        self.lib.teqip_pelfunc_checkMemoryOverlap.argtypes = [window, window]
        self.lib.teqip_pelfunc_checkMemoryOverlap.restype = ctypes.c_int32
        u64p, i32p = ctypes.POINTER(ctypes.c_uint64), ctypes.POINTER(ctypes.c_int32)
        self.lib.teqip_pelfunc_gcr1s1d.argtypes = [window, window, u64p, u64p, i32p, i32p, i32p]
        self.lib.teqip_pelfunc_gcr1s1d.restype = ctypes.c_int32

    @staticmethod
    def record(w):
        return WindowConst(width=w.width, height=w.height, x=w.x, y=w.y, rootX=w.rootX,
                           rootY=w.rootY, pitch=w.pitch, firstPel=w.firstPel,
                           pelSize=w.pelSize)

    def check_memory_overlap(self, a, b):
        ra, rb = self.record(a), self.record(b)
        return self.lib.teqip_pelfunc_checkMemoryOverlap(ctypes.byref(ra), ctypes.byref(rb))

    def gcr1s1d(self, a, b):
        """(status, start in a, start in b, width, height, empty); an output
        that the call did not write keeps the sentinel -7."""
        ra, rb = self.record(a), self.record(b)
        outs = [ctypes.c_uint64(M - 7), ctypes.c_uint64(M - 7)]
        sizes = [ctypes.c_int32(-7) for _ in range(3)]
        status = self.lib.teqip_pelfunc_gcr1s1d(ctypes.byref(ra), ctypes.byref(rb),
                                                *[ctypes.byref(o) for o in outs],
                                                *[ctypes.byref(v) for v in sizes])
        return (status, outs[0].value, outs[1].value, *[v.value for v in sizes])


def field(rng):
    """A 32-bit field: mostly small, often at or near a limit."""
    pick = rng.random()
    if pick < 0.55:
        return rng.randint(-12, 12)
    if pick < 0.8:
        return rng.choice([INT32_MIN + rng.randint(0, 3), INT32_MAX - rng.randint(0, 3)])
    return rng.randint(INT32_MIN, INT32_MAX)


def size(rng):
    """A width or height: mostly small and positive, at times 0, negative or huge."""
    pick = rng.random()
    if pick < 0.85:
        return rng.randint(1, 6)
    if pick < 0.92:
        return 0
    if pick < 0.94:
        return -rng.randint(1, 3)
    return INT32_MAX - rng.randint(0, 3)


def clamp(v):
    return max(INT32_MIN, min(INT32_MAX, v))


def address(rng):
    pick = rng.random()
    if pick < 0.4:
        return rng.randint(0, 2**16)
    if pick < 0.7:
        return M - 1 - rng.randint(0, 2**16)
    return rng.randrange(M)


def draw_window(rng, near=None):
    """A record; near another one, its client rectangle usually meets it."""
    w = Window(width=size(rng), height=size(rng), x=field(rng), y=field(rng), rootX=field(rng),
               rootY=field(rng), pitch=field(rng) or 1, firstPel=address(rng),
               pelSize=rng.choice([1, 2, 3, 4, 8, field(rng), INT32_MAX]))
    if near is not None:
        w.x = clamp(near.x + rng.randint(-3, 3))
        w.y = clamp(near.y + rng.randint(-3, 3))
        if rng.random() < 0.7:  # one storage, described alike
            w.pitch, w.pelSize = near.pitch, near.pelSize
        if rng.random() < 0.7:  # root rectangles near each other, often meeting
            w.rootX = clamp(near.rootX - near.x + w.x + rng.randint(-2, 2))
            w.rootY = clamp(near.rootY - near.y + w.y + rng.randint(-2, 2))
        if rng.random() < 0.8:  # one root address
            offset = (w.rootY * w.pitch + w.rootX) * w.pelSize
            w.firstPel = (root_address(near) + offset) % M
    return w


def draw_pair(rng):
    a = draw_window(rng)
    b = draw_window(rng, near=a)
    if rng.random() < 0.1:  # in place: b starts where a does under their common rectangle
        c = common_rect(a, b)
        if c.width > 0 and c.height > 0:
            b.firstPel = (b.firstPel + pel_address(a, c.x, c.y) - pel_address(b, c.x, c.y)) % M
    return a, b


def outcome(a, b, status):
    if status == PELFUNC_E_MEMORY_OVERLAP:
        return "overlap"
    if status < 0:
        return "failed"
    if root_address(a) != root_address(b):
        return "different root addresses"
    return "one root address, apart"


def compare(directory):
    library = Library(directory)
    rng = random.Random(SEED)
    mismatches, seen, in_place = [], {}, 0
    for _ in range(PAIRS):
        a, b = draw_pair(rng)
        for name, model, code in (("checkMemoryOverlap", check_memory_overlap(a, b),
                                   library.check_memory_overlap(a, b)),
                                  ("gcr1s1d", gcr1s1d(a, b), library.gcr1s1d(a, b))):
            status = model[0] if name == "gcr1s1d" else model
            if name == "gcr1s1d" and status < 0 and status != PELFUNC_E_MEMORY_OVERLAP:
                model = (status, M - 7, M - 7, -7, -7, -7)  # nothing written
            if model != code:
                mismatches.append(f"  {name}(a {a}, b {b}): model {model}, library {code}")
            if name == "checkMemoryOverlap":
                kind = outcome(a, b, status)
                seen[kind] = seen.get(kind, 0) + 1
            elif model[1] == model[2] and status >= 0 and model[5] == 0:
                in_place += 1
    counts = ", ".join(f"{kind} {count}" for kind, count in sorted(seen.items()))
    what = f"model against {directory}: {PAIRS} pairs ({counts}; in place {in_place})"
    # Each outcome in at least one pair of 50, or the comparison says little.
    missing = [k for k in ("overlap", "failed", "different root addresses",
                           "one root address, apart") if seen.get(k, 0) < PAIRS // 50]
    if mismatches or missing or in_place < PAIRS // 50:
        print(f"not ok - {what}")
        print("\n".join(mismatches[:10]))
        if missing or in_place < PAIRS // 50:
            print(f"  too few pairs drawn of: {', '.join(missing) or 'in place'}")
        return False
    print(f"ok - {what}")
    return True


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    results = [compare(d) for d in sys.argv[1:]]
    sys.exit(0 if all(results) else 1)
