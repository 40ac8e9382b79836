#!/usr/bin/python3
"""The overlap verdict, proven exact for every input of its domain.

Theorem (teqip_pelfunc.h, Overlap).  Let a and b be two window records and c
their common rectangle (teqimg_windowConst_gcr: the intersection of their
rectangles).  Where both windows use their storage as it is laid out:

  D1  one block of memory is described by one root address (that of root
      pel (0, 0), firstPel - (rootY * pitch + rootX) * pelSize), so windows
      with different root addresses share no byte,
  D2  and windows with one root address have one pitch
  D3  and one pel size;
  D4  the pel size is above 0;
  D5  every pel lies at a root column in [0, |pitch|) (rootX >= 0
  D6  and rootX + width <= |pitch|, so a window with a pel has a pitch
      other than 0);
  D7  every root row fits in 32 bits (rootY + height <= 2^31);
  D8  and the block does not wrap around the address space: root pel (0, 0)
  D9  and every byte of the windows' pels lie at addresses from 0 to
      2^64 - 1, reached from firstPel without wrapping past either end
      (the proof needs this only of the pels under c);

teqip_pelfunc_checkMemoryOverlap(a, b) returns PELFUNC_E_MEMORY_OVERLAP
exactly when a pel of a under c and a pel of b under c share a byte; and
teqip_pelfunc_gcr1s1d(a, b) refuses them exactly when they share a byte and
do not start at one address (in place).

How it is proven: every statement below is one question to Z3 over integers
("is there a counterexample?"), answered "no" (unsat) within a time limit.
First lemmas about the integer model (L1-L7), each with one sentence of what
it means; then the bridge from the code's wrapping 32- and 64-bit steps to
that model (B1-B4); then the theorem from those (T1-T4); then
every condition is dropped in turn and Z3 must show two windows and their
common rectangle for which the theorem then fails.  The code's steps are
those of overlap_model.py, which overlap_against_library.py compares with
the built library.

Prints "ok - ..." or "not ok - ..." for each step and exits non-zero on any
failure; a solver that runs out of time is a failure.
"""

import sys
import time

import z3

from overlap_model import (INT32_MAX, INT32_MIN, M, PELFUNC_E_MEMORY_OVERLAP, Rect, Window,
                           byte_address, bytes_apart, check_memory_overlap, common_rect,
                           gcr1s1d, greater, intersect, magnitude, pel_address, pel_under,
                           root_address, root_pel_address, root_rect, shares_byte,
                           shares_byte_at, u64, wrapped_difference)

TIMEOUT_MS = 20000  # per proof; each takes at most a few seconds
SEARCH_TIMEOUT_MS, SEARCH_TRIES = 6000, 4  # per search for a counterexample
failures = 0


def report(ok, what, seconds, detail=""):
    global failures
    print(f"{'ok' if ok else 'not ok'} - proof: {what} ({seconds:.2f} s)")
    if detail:
        print(detail)
    if not ok:
        failures += 1


def solve(*facts, timeout_ms=TIMEOUT_MS, seed=0):
    """Z3's answer for the facts, asked in a context of its own, so that no
    question's time depends on those asked before it."""
    context = z3.Context()
    solver = z3.Solver(ctx=context)
    solver.set("timeout", timeout_ms)
    solver.set("random_seed", seed)
    solver.add(*[f.translate(context) for f in facts])
    start = time.monotonic()
    result = solver.check()
    return result, solver, time.monotonic() - start


def find(*facts):
    """Values that meet the facts.  Z3's search for them is quick or long by
    chance, so it gets a few short tries with other random seeds."""
    seconds = 0
    for seed in range(SEARCH_TRIES):
        result, solver, took = solve(*facts, timeout_ms=SEARCH_TIMEOUT_MS, seed=seed)
        seconds += took
        if result != z3.unknown:
            break
    return result, solver, seconds


def prove(what, claim):
    """Passes when Z3 finds no counterexample to claim, its free names
    standing for every value."""
    result, solver, seconds = solve(z3.Not(claim))
    detail = ""
    if result == z3.sat:
        detail = f"  counterexample: {solver.model()}"
    elif result == z3.unknown:
        detail = f"  the solver gave up: {solver.reason_unknown()}"
    report(result == z3.unsat, what, seconds, detail)


class Lemma:
    """A statement for every value of its parameters, proven once and then
    used at the terms of the theorem (at)."""

    def __init__(self, name, meaning, params, hypotheses, conclusion):
        self.name, self.meaning, self.params = name, meaning, params
        self.claim = z3.Implies(z3.And(*hypotheses), conclusion)

    def prove(self):
        prove(f"{self.name}: {self.meaning}", self.claim)

    def at(self, *terms):
        assert len(terms) == len(self.params)
        return z3.substitute(self.claim, *zip(self.params, terms))


def ints(names):
    return [z3.Int(n) for n in names.split()]


def window_params(name):
    w = Window.symbolic(name)
    return w, [getattr(w, f) for f in Window.FIELDS]


def fields(w):
    return [getattr(w, f) for f in Window.FIELDS]


def in_rect(r, px, py):
    return pel_under(r, px, py)


def root_pel(w, px, py):
    """The root pel of w's client pel (px, py), in exact integers."""
    return px - w.x + w.rootX, py - w.y + w.rootY


def exact_root_rect(w, c):
    return Rect(c.x - w.x + w.rootX, c.y - w.y + w.rootY, c.width, c.height)


# ---- The domain ---------------------------------------------------------------------


class At:
    """Where a condition about every pel under c, or about the shared bytes,
    is taken: at the pels given (window, pel, whether it is one under c) and
    with `shares` for "the windows share a byte"."""

    def __init__(self, pels, shares):
        self.pels, self.shares = pels, shares


def both(cond):
    return lambda a, b, at: z3.And(cond(a), cond(b))


def no_wrap_of_pels(a, b, at):
    return z3.And(*[z3.Implies(under, z3.And(0 <= byte_address(w, px, py),
                                             byte_address(w, px, py) + w.pelSize <= M))
                    for w, (px, py), under in at.pels])


DOMAIN = [
    ("D1 different root addresses share no byte",
     lambda a, b, at: z3.Implies(root_pel_address(a) != root_pel_address(b), z3.Not(at.shares))),
    ("D2 one root address, one pitch",
     lambda a, b, at: z3.Implies(root_pel_address(a) == root_pel_address(b), a.pitch == b.pitch)),
    ("D3 one root address, one pel size",
     lambda a, b, at: z3.Implies(root_pel_address(a) == root_pel_address(b),
                                 a.pelSize == b.pelSize)),
    ("D4 pel size above 0", both(lambda w: w.pelSize > 0)),
    ("D5 rootX >= 0", both(lambda w: w.rootX >= 0)),
    ("D6 rootX + width <= |pitch|", both(lambda w: w.rootX + w.width <= magnitude(w.pitch))),
    ("D7 rootY + height <= 2^31", both(lambda w: w.rootY + w.height <= 2**31)),
    ("D8 root pel (0, 0) at an address in [0, 2^64)",
     both(lambda w: z3.And(0 <= root_pel_address(w), root_pel_address(w) < M))),
    ("D9 every byte of the windows' pels at an address in [0, 2^64)", no_wrap_of_pels),
]


def domain(a, b, at, leave_out=None):
    return z3.And(a.fits_record(), b.fits_record(),
                  *[cond(a, b, at) for name, cond in DOMAIN if name != leave_out])


# ---- Lemmas of the integer model ----------------------------------------------------

p, X1, Y1, X2, Y2 = ints("p X1 Y1 X2 Y2")
L1 = Lemma("L1", "with one pitch and every column in [0, |pitch|), the offset row * pitch + "
           "column of a root pel names it: two root pels at one offset are one",
           [p, X1, Y1, X2, Y2],
           [0 <= X1, X1 < magnitude(p), 0 <= X2, X2 < magnitude(p), Y1 * p + X1 == Y2 * p + X2],
           z3.And(X1 == X2, Y1 == Y2))

s, O1, O2, k1, k2 = ints("s O1 O2 k1 k2")
L2 = Lemma("L2", "byte k of the pel at offset O lies at O * pelSize + k, so with a pel size "
           "above 0 pels at different offsets share no byte",
           [s, O1, O2, k1, k2], [0 <= k1, k1 < s, 0 <= k2, k2 < s, O1 * s + k1 == O2 * s + k2],
           O1 == O2)

lw, lw_fields = window_params("w")
px, py = ints("px py")
X, Y = root_pel(lw, px, py)
L3 = Lemma("L3", "a pel's address is root pel (0, 0)'s plus the offset of its root pel "
           "times the pel size", lw_fields + [px, py], [],
           byte_address(lw, px, py) == root_pel_address(lw) + (Y * lw.pitch + X) * lw.pelSize)

u1, v1, u2, v2, rw, rh, X, Y = ints("u1 v1 u2 v2 rw rh X Y")
rect1, rect2 = Rect(u1, v1, rw, rh), Rect(u2, v2, rw, rh)
shared = intersect(rect1, rect2)
L4a = Lemma("L4a", "two rectangles of one size that share a pel intersect with width and "
            "height above 0", [u1, v1, u2, v2, rw, rh, X, Y],
            [rw >= 0, rh >= 0, in_rect(rect1, X, Y), in_rect(rect2, X, Y)],
            z3.And(shared.width > 0, shared.height > 0))
L4b = Lemma("L4b", "when their intersection has a width or height other than 0, its corner "
            "is a pel of both", [u1, v1, u2, v2, rw, rh],
            [rw >= 0, rh >= 0, z3.Or(shared.width != 0, shared.height != 0)],
            z3.And(in_rect(rect1, greater(u1, u2), greater(v1, v2)),
                   in_rect(rect2, greater(u1, u2), greater(v1, v2))))

la, la_fields = window_params("a")
lb, lb_fields = window_params("b")
lc = common_rect(la, lb)
px, py, X, Y = ints("px py X Y")
L5a = Lemma("L5a", "a pel under the common rectangle is a pel of the window, and its root pel "
            "lies in the window's root rectangle", la_fields + lb_fields + [px, py],
            [pel_under(lc, px, py)],
            z3.And(la.x <= px, px < la.x + la.width, la.y <= py, py < la.y + la.height,
                   in_rect(exact_root_rect(la, lc), *root_pel(la, px, py))))
L5b = Lemma("L5b", "a root pel of the window's root rectangle is the root pel of a pel under "
            "the common rectangle", la_fields + lb_fields + [X, Y],
            [in_rect(exact_root_rect(la, lc), X, Y)],
            pel_under(lc, X - la.rootX + la.x, Y - la.rootY + la.y))

A, B, sa, sb, ka, kb = ints("A B sa sb ka kb")
sizes = [0 < sa, sa < 2**31, 0 < sb, sb < 2**31]
L6a = Lemma("L6a", "(for the counterexamples) two pels' bytes, at addresses modulo 2^64, that "
            "bytes_apart calls apart have no byte in common", [A, B, sa, sb, ka, kb],
            [*sizes, 0 <= ka, ka < sa, 0 <= kb, kb < sb, bytes_apart(A, sa, B, sb)],
            u64(A + ka) != u64(B + kb))
L6b = Lemma("L6b", "(for the counterexamples) and those it does not call apart have one",
            [A, B, sa, sb], [*sizes, z3.Not(bytes_apart(A, sa, B, sb))],
            z3.Or(z3.And(u64(B - A) < sa, u64(A + u64(B - A)) == u64(B)),  # byte of a, b's 0
                  z3.And(u64(A - B) < sb, u64(A) == u64(B + u64(A - B)))))  # a's 0, byte of b

L7 = Lemma("L7", "(why the domain lists no pitch other than 0) D5 and D6 leave a window with "
           "a pel no pitch of 0", lw_fields,
           [lw.width > 0, lw.rootX >= 0, lw.rootX + lw.width <= magnitude(lw.pitch)],
           lw.pitch != 0)

LEMMAS = [L1, L2, L3, L4a, L4b, L5a, L5b, L6a, L6b, L7]

# ---- The bridge from the code's arithmetic ------------------------------------------

ax, ay, aw, ah, bx, by, bw, bh = ints("ax ay aw ah bx by bw bh")
int32s = [ax, ay, aw, ah, bx, by, bw, bh]
r_a, r_b = Rect(ax, ay, aw, ah), Rect(bx, by, bw, bh)
met = intersect(r_a, r_b)
B1 = Lemma("B1", "the services' intersection is exact: the edges of 32-bit rectangles fit in "
           "their 64 bits and the result's fields in 32", int32s,
           [*[z3.And(INT32_MIN <= v, v <= INT32_MAX) for v in int32s], aw >= 0, ah >= 0,
            bw >= 0, bh >= 0],
           z3.And(*[z3.And(-(2**63) <= e, e < 2**63)
                    for e in (ax + aw, bx + bw, ay + ah, by + bh)],
                  *[z3.And(INT32_MIN <= v, v <= INT32_MAX)
                    for v in (met.x, met.y, met.width, met.height)]))

B2 = Lemma("B2", "rootAddress, in wrapping uint64_t steps, is root pel (0, 0)'s address "
           "modulo 2^64", lw_fields, [lw.fits_record()],
           root_address(lw) == u64(root_pel_address(lw)))

px, py = ints("px py")
pel_of_window = [lw.fits_record(), lw.x <= px, px < lw.x + lw.width, lw.y <= py,
                 py < lw.y + lw.height]
B3a = Lemma("B3a", "wrappedDifference does not wrap for a pel of the window: it is the "
            "difference modulo 2^64", lw_fields + [px, py], pel_of_window,
            z3.And(wrapped_difference(px, lw.x) == u64(px - lw.x),
                   wrapped_difference(py, lw.y) == u64(py - lw.y)))
B3b = Lemma("B3b", "so pelAddress, in wrapping uint64_t steps, is the pel's address modulo "
            "2^64", lw_fields + [px, py], [*pel_of_window, B3a.at(*lw_fields, px, py)],
            pel_address(lw, px, py) == u64(byte_address(lw, px, py)))

B4 = Lemma("B4", "storeRootRect's 32-bit corner does not wrap: under a common rectangle with "
           "pels it is the exact root corner (D5, D6, D7)", la_fields + lb_fields,
           [la.fits_record(), lb.fits_record(), lc.width > 0, lc.height > 0, la.rootX >= 0,
            la.rootX + la.width <= magnitude(la.pitch), la.rootY + la.height <= 2**31],
           z3.And(root_rect(la, lc).x == exact_root_rect(la, lc).x,
                  root_rect(la, lc).y == exact_root_rect(la, lc).y))

BRIDGE = [B1, B2, B3a, B3b, B4]

# ---- The theorem --------------------------------------------------------------------
#
# In the integer model the verdict reads: one root pel (0, 0) address, and
# root rectangles (c moved into each window's root coordinates) that share a
# pel.  T1 and T2 prove that this model verdict holds exactly when the
# windows share a byte; T3 that checkMemoryOverlap's status says overlap
# exactly when the model verdict holds; T4 that gcr1s1d refuses exactly when
# the model verdict holds and the two start apart.  Together: shared byte
# => model (T1) => overlap (T3), and overlap => model (T3) => shared byte
# (T2); gcr1s1d likewise with T4.

a, b = Window.symbolic("a"), Window.symbolic("b")
c = common_rect(a, b)
exact_a, exact_b = exact_root_rect(a, c), exact_root_rect(b, c)
exact_shared = intersect(exact_a, exact_b)
model_overlap = z3.And(root_pel_address(a) == root_pel_address(b), exact_shared.width > 0,
                       exact_shared.height > 0)
overlap = check_memory_overlap(a, b) == PELFUNC_E_MEMORY_OVERLAP

pel_a, pel_b = tuple(ints("pa.x pa.y")), tuple(ints("pb.x pb.y"))
byte_a, byte_b = ints("byte.a byte.b")
shares_here = shares_byte_at(a, b, c, pel_a, pel_b, byte_a, byte_b)
here = At([(a, pel_a, True), (b, pel_b, True)], shares_here)

# The shared pel that T2 shows: the corner of the root rectangles'
# intersection, taken back to each window's client coordinates.
corner = (greater(exact_a.x, exact_b.x), greater(exact_a.y, exact_b.y))
back_a = (corner[0] - a.rootX + a.x, corner[1] - a.rootY + a.y)
back_b = (corner[0] - b.rootX + b.x, corner[1] - b.rootY + b.y)
shares_there = shares_byte_at(a, b, c, back_a, back_b, 0, 0)
there = At([(a, back_a, True), (b, back_b, True)], shares_there)

# For the code's steps alone no condition about shared bytes or about every
# pel is needed: they are taken nowhere.
nowhere = At([], z3.BoolVal(False))


def theorem():
    Xa, Ya = root_pel(a, *pel_a)
    Xb, Yb = root_pel(b, *pel_b)
    prove("T1: two windows of the domain that share a byte under c have one root address "
          "and root rectangles that share a pel",
          z3.Implies(z3.And(domain(a, b, here), shares_here,
                            L3.at(*fields(a), *pel_a), L3.at(*fields(b), *pel_b),
                            L2.at(a.pelSize, Ya * a.pitch + Xa, Yb * a.pitch + Xb, byte_a,
                                  byte_b),
                            L1.at(a.pitch, Xa, Ya, Xb, Yb),
                            L5a.at(*fields(a), *fields(b), *pel_a),
                            L5a.at(*fields(b), *fields(a), *pel_b),
                            L4a.at(exact_a.x, exact_a.y, exact_b.x, exact_b.y, c.width, c.height,
                                   Xa, Ya)),
                     model_overlap))
    prove("T2: and two windows of the domain with one root address whose root rectangles "
          "share a pel share byte 0 of the pels at the corner of their intersection",
          z3.Implies(z3.And(domain(a, b, there), model_overlap,
                            L4b.at(exact_a.x, exact_a.y, exact_b.x, exact_b.y, c.width,
                                   c.height),
                            L5b.at(*fields(a), *fields(b), *corner),
                            L5b.at(*fields(b), *fields(a), *corner),
                            L3.at(*fields(a), *back_a), L3.at(*fields(b), *back_b)),
                     shares_there))
    code = [B2.at(*fields(a)), B2.at(*fields(b)), B4.at(*fields(a), *fields(b)),
            B4.at(*fields(b), *fields(a))]
    prove("T3: checkMemoryOverlap says overlap exactly when they have one root address and "
          "root rectangles that share a pel",
          z3.Implies(z3.And(domain(a, b, nowhere), *code), overlap == model_overlap))

    # In place: gcr1s1d tests the pair only when its start addresses, those
    # of the pels at c's corner, differ.
    refused = gcr1s1d(a, b)[0] == PELFUNC_E_MEMORY_OVERLAP
    has_pels = z3.And(c.width > 0, c.height > 0)
    at_corner = At([(a, (c.x, c.y), has_pels), (b, (c.x, c.y), has_pels)], z3.BoolVal(False))
    starts = [z3.Implies(has_pels, z3.And(L5a.at(*fields(a), *fields(b), c.x, c.y),
                                          L5a.at(*fields(b), *fields(a), c.x, c.y),
                                          B3a.at(*fields(w), c.x, c.y),
                                          B3b.at(*fields(w), c.x, c.y)))
              for w in (a, b)]
    in_place = byte_address(a, c.x, c.y) == byte_address(b, c.x, c.y)
    prove("T4: gcr1s1d refuses them exactly when, besides, they do not start at one address",
          z3.Implies(z3.And(domain(a, b, at_corner), *code, *starts),
                     refused == z3.And(model_overlap, z3.Not(in_place))))


# ---- Every condition earns its place ---------------------------------------------------
#
# For each condition Z3 looks for two windows that meet all the others, with
# a common rectangle of one pel, for which the theorem fails in the way the
# table says; among small client rectangles first, where the condition allows.

MISSED = "they share a byte, the verdict is apart"
WRONG = "the verdict is overlap, they share no byte"
FAILS = {"D1": MISSED, "D2": MISSED, "D3": MISSED, "D4": WRONG, "D5": MISSED, "D6": MISSED,
         "D7": WRONG, "D8": WRONG, "D9": MISSED}


def one_pel(c):
    return (c.x, c.y), z3.And(c.width == 1, c.height == 1)


def small_windows():
    return [z3.And(-8 <= w.x, w.x <= 8, -8 <= w.y, w.y <= 8, 0 <= w.width, w.width <= 8,
                   0 <= w.height, w.height <= 8) for w in (a, b)]


def counterexample(name):
    """Z3's two windows for which the theorem fails without condition name."""
    pel, is_one = one_pel(c)
    every_pel = [(a, pel, True), (b, pel, True)]
    apart = bytes_apart(byte_address(a, *pel), a.pelSize, byte_address(b, *pel), b.pelSize)
    if FAILS[name[:2]] == MISSED:
        at = At(every_pel, shares_here)
        facts = [is_one, shares_here, z3.Not(overlap)]
    else:
        at = At(every_pel, z3.Not(apart))
        facts = [is_one, overlap, apart]
    # Only windows that break the condition can fail the theorem: Z3 looks
    # among them, and among small client rectangles.
    dropped = dict(DOMAIN)[name]
    facts += [domain(a, b, at, name), z3.Not(dropped(a, b, at)), *small_windows()]
    return find(*facts)


def concrete(model, w):
    return Window(**{f: model.eval(getattr(w, f).translate(model.ctx),
                                   model_completion=True).as_long()
                     for f in Window.FIELDS})


def every_condition_needed(library):
    for name, _ in DOMAIN:
        result, solver, seconds = counterexample(name)
        if result != z3.sat:
            report(False, f"{name}: needed, but Z3 found no counterexample without it "
                   f"({result})", seconds)
            continue
        wa, wb = concrete(solver.model(), a), concrete(solver.model(), b)
        cc = common_rect(wa, wb)
        verdict = check_memory_overlap(wa, wb) == PELFUNC_E_MEMORY_OVERLAP
        truth = shares_byte(wa, wb, cc)
        lines = [f"  a {wa}", f"  b {wb}", f"  common rectangle {cc}",
                 f"  the model's verdict: {'overlap' if verdict else 'apart'}; "
                 f"bytes under it: {'shared' if truth else 'none shared'}"]
        ok = verdict != truth and truth == (FAILS[name[:2]] == MISSED)
        if library is not None:
            status = library.check_memory_overlap(wa, wb)
            lines.append(f"  teqip_pelfunc_checkMemoryOverlap: {status}")
            ok = ok and (status == PELFUNC_E_MEMORY_OVERLAP) == verdict
        report(ok, f"{name}: needed; without it {FAILS[name[:2]]}:", seconds, "\n".join(lines))


def main(argv):
    library = None
    if len(argv) == 3 and argv[1] == "--library":
        from overlap_against_library import Library
        library = Library(argv[2])
    elif len(argv) != 1:
        sys.exit("usage: overlap_proof.py [--library DIR]")
    for lemma in LEMMAS + BRIDGE:
        lemma.prove()
    theorem()
    every_condition_needed(library)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
