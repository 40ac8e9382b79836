"""The overlap verdict as the library's code computes it, and the bytes it is about.

One set of functions serves two callers: the proof (overlap_proof.py) calls
them on Z3 integer terms, the comparison with the built library
(overlap_against_library.py) on Python integers.  So the model that is proven
is the model that is compared with the code; neither can drift from the other.

Integers throughout.  Where the C++ wraps, the model says so: unsigned
arithmetic is arithmetic modulo 2^N, a 32-bit field widened to 64 bits keeps
its value modulo 2^64, and a uint32_t read as int32_t is its value taken into
[-2^31, 2^31).
"""

import z3

M = 2**64  # the 64-bit address space
INT32_MIN, INT32_MAX = -(2**31), 2**31 - 1

PELFUNC_E_MEMORY_OVERLAP = -2147481951
TEQIMG_E_SIZE = -2002  # teqimg_windowConst_gcr: a window of negative size
TEQSTD_E_NEGATIVE = -1002  # teqstd_rect32_init: a rectangle of negative size


# ---- Either Python integers or Z3 terms --------------------------------------------


def _concrete(*values):
    return all(isinstance(v, (bool, int)) for v in values)


def ite(cond, then, other):
    if _concrete(cond):
        return then if cond else other
    return z3.If(cond, then, other)


def all_of(*conds):
    if _concrete(*conds):
        return all(conds)
    return z3.And(*conds)


def any_of(*conds):
    if _concrete(*conds):
        return any(conds)
    return z3.Or(*conds)


def negate(cond):
    return (not cond) if _concrete(cond) else z3.Not(cond)


def greater(a, b):
    return ite(a >= b, a, b)


def lesser(a, b):
    return ite(a <= b, a, b)


def magnitude(v):
    return ite(v < 0, -v, v)


# ---- C's wrap-around ------------------------------------------------------------------


def u32(v):
    """static_cast<uint32_t>, or a uint32_t sum, difference or product."""
    return v % 2**32


def u64(v):
    """static_cast<uint64_t>, or a uint64_t sum, difference or product."""
    return v % M


def s32(v):
    """A uint32_t read as int32_t."""
    return (v + 2**31) % 2**32 - 2**31


widen = u64  # int32_t -> int64_t -> uint64_t: the value modulo 2^64


# ---- Records --------------------------------------------------------------------------


class Rect:
    def __init__(self, x, y, width, height):
        self.x, self.y, self.width, self.height = x, y, width, height

    def __repr__(self):
        return f"{{x {self.x}, y {self.y}, width {self.width}, height {self.height}}}"


class Window:
    """The fields of a windowConst that the overlap test reads."""

    FIELDS = ("width", "height", "x", "y", "rootX", "rootY", "pitch", "firstPel", "pelSize")

    def __init__(self, **fields):
        for name in self.FIELDS:
            setattr(self, name, fields[name])

    @classmethod
    def symbolic(cls, name):
        return cls(**{f: z3.Int(f"{name}.{f}") for f in cls.FIELDS})

    def rect(self):
        return Rect(self.x, self.y, self.width, self.height)

    def fits_record(self):
        """Every field within its C type."""
        fields = [getattr(self, f) for f in self.FIELDS if f != "firstPel"]
        return all_of(*[all_of(INT32_MIN <= v, v <= INT32_MAX) for v in fields],
                      0 <= self.firstPel, self.firstPel < M)

    def __repr__(self):
        return "{" + ", ".join(f"{f} {getattr(self, f)}" for f in self.FIELDS) + "}"


# ---- The services (the stand-ins, services/) ------------------------------------------


def has_negative_size(r):
    return any_of(r.width < 0, r.height < 0)


def intersect(a, b):
    """rect_math.h's intersect: edges in 64 bits, where the sums of 32-bit
    fields are exact; no pel in common gives width 0 and height 0."""
    left, top = greater(a.x, b.x), greater(a.y, b.y)
    right = lesser(a.x + a.width, b.x + b.width)
    bottom = lesser(a.y + a.height, b.y + b.height)
    met = all_of(right > left, bottom > top)
    return Rect(left, top, ite(met, right - left, 0), ite(met, bottom - top, 0))


def common_rect(a, b):
    """teqimg_windowConst_gcr's rectangle (when neither size is negative)."""
    return intersect(a.rect(), b.rect())


# ---- The library's steps (geometry/teqip_pelfunc.cpp) ----------------------------------


def wrapped_difference(x, y):
    return widen(s32(u32(u32(x) - u32(y))))


def pel_address(w, px, py):
    pel_offset = u64(u64(wrapped_difference(py, w.y) * widen(w.pitch)) + wrapped_difference(px, w.x))
    return u64(w.firstPel + u64(pel_offset * widen(w.pelSize)))


def root_address(w):
    root_pel_offset = u64(u64(widen(w.pitch) * widen(w.rootY)) + widen(w.rootX))
    return u64(w.firstPel - u64(root_pel_offset * widen(w.pelSize)))


def root_rect(w, c):
    """storeRootRect: c's corner moved by (rootX - x, rootY - y) in 32 bits."""
    return Rect(s32(u32(u32(u32(c.x) - u32(w.x)) + u32(w.rootX))),
                s32(u32(u32(u32(c.y) - u32(w.y)) + u32(w.rootY))), c.width, c.height)


def root_rects_overlap(w_a, w_b, c):
    """overlapOfRootRects: the intersection has width or height other than 0."""
    shared = intersect(root_rect(w_a, c), root_rect(w_b, c))
    return any_of(shared.width != 0, shared.height != 0)


def check_memory_overlap(a, b):
    """The status of teqip_pelfunc_checkMemoryOverlap(a, b)."""
    c = common_rect(a, b)
    return ite(any_of(has_negative_size(a.rect()), has_negative_size(b.rect())), TEQIMG_E_SIZE,
               ite(root_address(a) != root_address(b), 0,
                   ite(root_rects_overlap(a, b, c), PELFUNC_E_MEMORY_OVERLAP, 0)))


def gcr1s1d(a, b):
    """teqip_pelfunc_gcr1s1d(a, b): (status, start in a, start in b, width,
    height, empty); the outputs are None when it fails before writing them."""
    c = common_rect(a, b)
    empty = any_of(c.width == 0, c.height == 0)
    start_a = ite(empty, 0, pel_address(a, c.x, c.y))
    start_b = ite(empty, 0, pel_address(b, c.x, c.y))
    tested = all_of(negate(empty), start_a != start_b,
                    root_address(a) == root_address(b))
    refused = all_of(tested, root_rects_overlap(a, b, c))
    failed = any_of(has_negative_size(a.rect()), has_negative_size(b.rect()))
    status = ite(failed, TEQSTD_E_NEGATIVE, ite(refused, PELFUNC_E_MEMORY_OVERLAP, 0))
    return status, start_a, start_b, c.width, c.height, ite(empty, 1, 0)


# ---- The bytes ------------------------------------------------------------------------


def pel_under(c, px, py):
    return all_of(c.x <= px, px < c.x + c.width, c.y <= py, py < c.y + c.height)


def byte_address(w, px, py):
    """The address of client pel (px, py) of w as a C programmer computes it,
    without wrap-around: firstPel + ((py - y) * pitch + px - x) * pelSize."""
    return w.firstPel + ((py - w.y) * w.pitch + (px - w.x)) * w.pelSize


def root_pel_address(w):
    """The address of root pel (0, 0), without wrap-around."""
    return w.firstPel - (w.rootY * w.pitch + w.rootX) * w.pelSize


def shares_byte_at(a, b, c, pel_a, pel_b, byte_a, byte_b):
    """Byte byte_a of a's pel pel_a and byte byte_b of b's pel pel_b, both
    pels under c, are one byte of memory (whose addresses are modulo 2^64)."""
    return all_of(pel_under(c, *pel_a), pel_under(c, *pel_b), 0 <= byte_a, byte_a < a.pelSize,
                  0 <= byte_b, byte_b < b.pelSize,
                  u64(byte_address(a, *pel_a) + byte_a) == u64(byte_address(b, *pel_b) + byte_b))


def bytes_apart(start_a, size_a, start_b, size_b):
    """Bytes [start_a, start_a + size_a) and [start_b, start_b + size_b),
    taken modulo 2^64, have none in common (sizes below 2^64)."""
    return any_of(size_a <= 0, size_b <= 0,
                  all_of(u64(start_b - start_a) >= size_a, u64(start_a - start_b) >= size_b))


def shares_byte(a, b, c):
    """Whether a and b share a byte under c, by enumerating c's pels: for
    concrete windows whose common rectangle is small."""
    pels = [(px, py) for py in range(c.y, c.y + c.height) for px in range(c.x, c.x + c.width)]
    return any(not bytes_apart(byte_address(a, *pa), a.pelSize, byte_address(b, *pb), b.pelSize)
               for pa in pels for pb in pels)
