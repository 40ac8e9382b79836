// The pel-function library: common rectangles, start addresses and the
// memory-overlap test.  No state, no allocation, constant cost.
//
// Address arithmetic wraps: coordinate differences in 32 bits, products and
// sums in 64 bits.  Signed overflow would be undefined, so every wrapping step
// is done in unsigned types and only reinterpreted as signed where a value is
// widened with its sign.
#include "teqip_pelfunc.h"

#include "teqimg.h"
#include "teqstd.h"

namespace {

// x - y in 32 bits with wrap-around, read as signed and widened with its sign.
inline uint64_t wrappedDifference(int32_t x, int32_t y) {
    const auto difference =
        static_cast<int32_t>(static_cast<uint32_t>(x) - static_cast<uint32_t>(y));
    return static_cast<uint64_t>(static_cast<int64_t>(difference));
}

// Sign-extends a 32-bit field into the 64-bit wrap-around domain.
inline uint64_t widen(int32_t value) { return static_cast<uint64_t>(static_cast<int64_t>(value)); }

// The byte address of the client pel (px, py) in window w.
inline uint64_t pelAddress(const windowConst &w, int32_t px, int32_t py) {
    const uint64_t pelOffset =
        wrappedDifference(py, w.y) * widen(w.pitch) + wrappedDifference(px, w.x);
    return w.firstPel + pelOffset * widen(w.pelSize);
}

// The byte address of pel (0, 0) of window w's root storage.  Two windows lie
// in one root storage exactly when these are equal.
inline uint64_t rootByteOffset(const windowConst &w) {
    const uint64_t rootPelOffset = widen(w.pitch) * widen(w.rootY) + widen(w.rootX);
    return rootPelOffset * widen(w.pelSize);
}
inline uint64_t rootAddress(const windowConst &w) { return w.firstPel - rootByteOffset(w); }

// rootAddress(a) == rootAddress(b), as a.firstPel moved by the difference of
// the two root offsets against b.firstPel: the addition and the compare take
// the two firstPel fields from memory themselves, where two differences need
// both in registers first (2 instructions fewer on every overlap test of
// two windows, with either compiler).
inline bool inOneStorage(const windowConst &a, const windowConst &b) {
    return a.firstPel + (rootByteOffset(b) - rootByteOffset(a)) == b.firstPel;
}

// Forces inlining, so that each export becomes one straight routine in which
// the compiler knows its window count and source count: the loops over the
// windows and pairs unroll, and the window and output pointers stay in
// registers instead of going through arrays.  clang-cl, Clang in MSVC mode,
// defines _MSC_VER and not __GNUC__, and takes the GNU spelling; cl has its
// own for inlining and no unroll hint.
#if defined(__GNUC__) || defined(__clang__)
#define PELFUNC_INLINE inline __attribute__((always_inline))
#define PELFUNC_NOINLINE __attribute__((noinline))
#define PELFUNC_UNROLL _Pragma("GCC unroll 16")
#elif defined(_MSC_VER)
#define PELFUNC_INLINE __forceinline
#define PELFUNC_NOINLINE __declspec(noinline)
#define PELFUNC_UNROLL
#else
#define PELFUNC_INLINE inline
#define PELFUNC_NOINLINE
#define PELFUNC_UNROLL
#endif

// Rectangles passed between the library and the sibling libraries.  A load
// takes its data from a store still on its way to the cache only when that
// one store holds every byte of the load; a load that spans several stores
// waits until they have reached the cache, a dozen cycles or more, and
// everything computed from it waits too.  The sibling libraries may store a
// rectangle with one 16-byte store, two of 8 bytes or four of 4, and load it
// so too.  So a rectangle that a service has just written is read one 4-byte
// field at a time, each load inside whichever store wrote it: volatile, since
// the compilers would otherwise merge the loads of a copy into one or two
// wider ones.  And a rectangle that a service will read is written with one
// 16-byte store, which holds every load the service may make of it.
inline rect32 fieldsOf(const rect32 &r) {
    const volatile rect32 &fields = r;
    return rect32{fields.x, fields.y, fields.width, fields.height};
}

#if defined(__GNUC__) || defined(__clang__)
// A rectangle as one 16-byte vector, which is moved with one 16-byte load or
// store.  The unaligned type is how it is read and written in a rect32 (may
// alias one, 4-byte aligned like one).
typedef int32_t RectVector __attribute__((vector_size(16)));
typedef int32_t RectInMemory __attribute__((vector_size(16), aligned(4), may_alias));
inline void storeRect(rect32 &out, int32_t x, int32_t y, int32_t width, int32_t height) {
    *reinterpret_cast<RectInMemory *>(&out) = RectVector{x, y, width, height};
}
inline void copyRect(rect32 &out, const rect32 &in) {
    *reinterpret_cast<RectInMemory *>(&out) = *reinterpret_cast<const RectInMemory *>(&in);
}
// Window w's root rectangle under the common rectangle c, made whole in r
// as vector arithmetic: a record's x, y, rootX and rootY lie side by side,
// so one 16-byte load takes all four, and c's corner moves by (rootX - x,
// rootY - y).  Lanes in memory order on every target; unsigned, since the
// arithmetic wraps.
static_assert(offsetof(windowConst, y) == offsetof(windowConst, x) + 4 &&
                  offsetof(windowConst, rootX) == offsetof(windowConst, x) + 8 &&
                  offsetof(windowConst, rootY) == offsetof(windowConst, x) + 12,
              "x, y, rootX and rootY of a window record lie side by side");
typedef uint32_t Lanes __attribute__((vector_size(16)));
typedef uint32_t LanesInMemory __attribute__((vector_size(16), aligned(4), may_alias));
inline void storeRootRectOf(rect32 &r, const windowConst &w, const rect32 &c) {
    const Lanes common{static_cast<uint32_t>(c.x), static_cast<uint32_t>(c.y),
                       static_cast<uint32_t>(c.width), static_cast<uint32_t>(c.height)};
    const Lanes corners = *reinterpret_cast<const LanesInMemory *>(&w.x);  // x, y, rootX, rootY
#if defined(__clang__)
    const Lanes roots = __builtin_shufflevector(corners, corners, 2, 3, 0, 1);
    const Lanes shift = __builtin_shufflevector(roots - corners, Lanes{}, 0, 1, 4, 5);
#else
    const Lanes roots = __builtin_shuffle(corners, Lanes{2, 3, 0, 1});
    const Lanes shift = __builtin_shuffle(roots - corners, Lanes{}, Lanes{0, 1, 4, 5});
#endif
    *reinterpret_cast<LanesInMemory *>(&r) = common + shift;
}
#else
inline void storeRect(rect32 &out, int32_t x, int32_t y, int32_t width, int32_t height) {
    out = rect32{x, y, width, height};
}
inline void copyRect(rect32 &out, const rect32 &in) { out = in; }
// x - y + z in 32 bits with wrap-around, not widened.
inline int32_t wrappedShift(int32_t x, int32_t y, int32_t z) {
    return static_cast<int32_t>(static_cast<uint32_t>(x) - static_cast<uint32_t>(y) +
                                static_cast<uint32_t>(z));
}

inline void storeRootRectOf(rect32 &r, const windowConst &w, const rect32 &c) {
    r = rect32{wrappedShift(c.x, w.x, w.rootX), wrappedShift(c.y, w.y, w.rootY), c.width, c.height};
}
#endif

// How many integer arguments a call passes in registers on x86-64: 4 in
// the Windows x64 convention, 6 in System V.  Elsewhere (ARM64, with eight
// and ten callee-saved registers) 0, so that nothing below is kept in a
// stack slot for it: that is measured on x86-64 only.
#if defined(__x86_64__) || defined(_M_X64)
#if defined(_WIN64)
constexpr int registerArguments = 4;
#else
constexpr int registerArguments = 6;
#endif
#else
constexpr int registerArguments = 0;
#endif

// std::conditional, without the standard library's headers, which a
// freestanding build may not have.
template <bool first, typename First, typename Second>
struct Select {
    using type = First;
};
template <typename First, typename Second>
struct Select<false, First, Second> {
    using type = Second;
};

// A failing service is rare: marked so, the compilers lay out the code of
// success as the straight path.
#if defined(__GNUC__) || defined(__clang__)
#define PELFUNC_FAILED(status) __builtin_expect((status) < 0, 0)
#else
#define PELFUNC_FAILED(status) ((status) < 0)
#endif

// The overlap test within one root storage: steps of the test after the
// root addresses were found equal.  rootA is the root rectangle of the first
// window, which receives the intersection; only an intersection with width 0
// and height 0 both counts as apart.  The intersection service may use its
// second rectangle as it likes once it has read it, so every call gets a
// rootB of its own that nothing reads afterwards.
PELFUNC_INLINE int32_t overlapInOneStorage(rect32 &rootA, const rect32 &rootB) {
    const int32_t status = teqstd_rect32_intersect(&rootA, &rootB);
    if (PELFUNC_FAILED(status)) return status;
    // Two 4-byte loads, which the service's stores forward whatever their
    // width, and no wider value made of them that a compiler could load in
    // one piece.
    if ((rootA.width | rootA.height) != 0) return PELFUNC_E_MEMORY_OVERLAP;
    return status;
}

// The overlap test of two windows known to lie in one root storage (the
// internal routine's steps after its root-address compare, which its callers
// make earlier): their root rectangles under commonRect intersected.
PELFUNC_INLINE int32_t pelfunc_checkRectOverlap(const windowConst *winA, const windowConst *winB,
                                                const rect32 *commonRect) {
    const rect32 common = fieldsOf(*commonRect);
    rect32 rootA;
    rect32 rootB;
    storeRootRectOf(rootA, *winA, common);
    storeRootRectOf(rootB, *winB, common);
    return overlapInOneStorage(rootA, rootB);
}

// Steps 1 and 2 of the common-rectangle procedure: one rectangle per window,
// all made first, then intersected in order into the first.  The status of
// the last intersection, or the first failing one.
template <int windowCount>
PELFUNC_INLINE int32_t intersectWindows(const windowConst *const (&windows)[windowCount],
                                        rect32 *const (&rects)[windowCount]) {
    PELFUNC_UNROLL
    for (int k = 0; k < windowCount; ++k) {
        const windowConst &w = *windows[k];
        const int32_t status = teqstd_rect32_init(rects[k], w.x, w.y, w.width, w.height);
        if (PELFUNC_FAILED(status)) return status;
    }
    int32_t status = 0;
    PELFUNC_UNROLL
    for (int k = 1; k < windowCount; ++k) {
        status = teqstd_rect32_intersect(rects[0], rects[k]);
        if (PELFUNC_FAILED(status)) return status;
    }
    return status;
}

// The outputs of a common rectangle with pels, in their order: the size, the
// empty flag and the start addresses.
template <int windowCount, typename Kept>
PELFUNC_INLINE void writeOutputs(const rect32 &common, const uint64_t (&starts)[windowCount],
                                 const Kept (&outAddresses)[windowCount], int32_t *outWidth,
                                 int32_t *outHeight, int32_t *outEmpty) {
    if (outWidth != nullptr) *outWidth = common.width;
    if (outHeight != nullptr) *outHeight = common.height;
    if (outEmpty != nullptr) *outEmpty = 0;
    PELFUNC_UNROLL
    for (int k = 0; k < windowCount; ++k) *outAddresses[k] = starts[k];
}

// The one-destination procedure as each compiler does it best (-O2):
// - clang: its pass over the sources told that a source in place and one
//   in the destination's storage are the rare cases.  So laid out, clang
//   keeps fewer values in stack slots on the path of other storages:
//   gcr2s1d 170 -> 166 instructions, gcr3s1d 223 -> 209, and 1 to 14 fewer
//   on their paths of one storage and in place.  gcc is 1 to 2 worse so.
// - gcc: the status of the way out without intersections settled before
//   the outputs.  gcc then sets it on the branch of the pass that it came
//   by, where it is known (0 after a source of other storages), instead of
//   testing the mask after the outputs: gcr2s1d 160 -> 157, gcr3s1d 205 ->
//   202, at most 1 more on the other paths.  clang is 3 and 6 worse so.
#if defined(__clang__)
#define PELFUNC_RARE_SOURCE(condition) __builtin_expect((condition), 0)
constexpr bool statusBeforeOutputs = false;
#else
#define PELFUNC_RARE_SOURCE(condition) (condition)
constexpr bool statusBeforeOutputs = true;
#endif

// The outputs of one destination when no source lies in its storage, and
// the status: 0 after a pair of different storages (a bit in `tested`),
// else, every source in place, the intersection's.
template <int windowCount, typename Kept>
PELFUNC_INLINE int32_t outputsWithoutIntersections(unsigned tested, int32_t status,
                                                   const rect32 &common,
                                                   const uint64_t (&starts)[windowCount],
                                                   const Kept (&outAddresses)[windowCount],
                                                   int32_t *outWidth, int32_t *outHeight,
                                                   int32_t *outEmpty) {
    if constexpr (statusBeforeOutputs) {
        const int32_t result = tested != 0 ? 0 : status;
        writeOutputs(common, starts, outAddresses, outWidth, outHeight, outEmpty);
        return result;
    }
    writeOutputs(common, starts, outAddresses, outWidth, outHeight, outEmpty);
    return tested != 0 ? 0 : status;
}

// The steps after the common rectangle with one destination, the last
// window: each source in order against it.  Start and root addresses of
// every window first, one window at a time; a source that starts where the
// destination does is skipped; the root rectangles only for sources in the
// destination's storage, and the destination's if there is one.  All of it
// before the first output.  Bit k of the masks is source k's pair.
template <int windowCount, typename Kept>
PELFUNC_INLINE int32_t oneDestinationTests(const windowConst *const (&windows)[windowCount],
                                           rect32 (&rects)[windowCount], const rect32 &common,
                                           int32_t status, const Kept (&outAddresses)[windowCount],
                                           int32_t *outWidth, int32_t *outHeight,
                                           int32_t *outEmpty) {
    constexpr int dst = windowCount - 1;
    uint64_t starts[windowCount];
    starts[dst] = pelAddress(*windows[dst], common.x, common.y);
    const uint64_t dstRoot = rootAddress(*windows[dst]);
    unsigned tested = 0;
    unsigned oneStorage = 0;
    PELFUNC_UNROLL
    for (int k = 0; k < dst; ++k) {
        starts[k] = pelAddress(*windows[k], common.x, common.y);
        if (PELFUNC_RARE_SOURCE(starts[k] == starts[dst])) continue;
        tested |= 1U << k;
        if (PELFUNC_RARE_SOURCE(rootAddress(*windows[k]) == dstRoot)) oneStorage |= 1U << k;
    }
    // No source in the destination's storage: a way out of its own, so that
    // this path tests no mask bit after the outputs.
    if (oneStorage == 0)
        return outputsWithoutIntersections(tested, status, common, starts, outAddresses, outWidth,
                                           outHeight, outEmpty);
    PELFUNC_UNROLL
    for (int k = 0; k < dst; ++k)
        if ((oneStorage & 1U << k) != 0) storeRootRectOf(rects[k], *windows[k], common);
    storeRootRectOf(rects[dst], *windows[dst], common);
    writeOutputs(common, starts, outAddresses, outWidth, outHeight, outEmpty);

    PELFUNC_UNROLL
    for (int k = 0; k < dst; ++k) {
        if ((oneStorage & 1U << k) == 0) continue;
        // The destination's root rectangle, fresh for each test but the
        // last, which may take the one the others were copied from.
        rect32 dstCopy;
        if (k != dst - 1) copyRect(dstCopy, rects[dst]);
        status = overlapInOneStorage(rects[k], k != dst - 1 ? dstCopy : rects[dst]);
        if (PELFUNC_FAILED(status)) return status;
    }
    // The last tested pair is the highest bit of `tested`: in one storage
    // (the masks of the two kinds are disjoint, so its mask is the larger)
    // its intersection's status, else 0.
    return oneStorage > (tested & ~oneStorage) ? status : 0;
}

// The steps after the common rectangle with several destinations: every
// pair with a destination in it is tested, the earlier window first.  The
// start addresses, root addresses and root rectangles of all windows are
// read before any output is written, the root rectangles whole, each with
// one store, where the window rectangles were (rects[0] too: common holds
// its copy).
template <int windowCount, int sourceCount, typename Kept>
// NOLINTNEXTLINE(readability-function-cognitive-complexity): unrolled loops over the pairs
PELFUNC_INLINE int32_t allPairTests(const windowConst *const (&windows)[windowCount],
                                    rect32 (&rects)[windowCount], const rect32 &common,
                                    int32_t status, const Kept (&outAddresses)[windowCount],
                                    int32_t *outWidth, int32_t *outHeight, int32_t *outEmpty) {
    uint64_t starts[windowCount];
    uint64_t roots[windowCount];
    PELFUNC_UNROLL
    for (int k = 0; k < windowCount; ++k) {
        const windowConst &w = *windows[k];
        starts[k] = pelAddress(w, common.x, common.y);
        roots[k] = rootAddress(w);
        storeRootRectOf(rects[k], w, common);
    }

    // Which tested pairs lie in one root storage and which in different ones,
    // bit p for pair p, settled before the outputs and the first service call
    // so that only these two masks are kept across them.
    unsigned oneStorage = 0;
    unsigned otherStorages = 0;
    unsigned bit = 1;
    PELFUNC_UNROLL
    for (int i = 0; i < windowCount - 1; ++i) {
        PELFUNC_UNROLL
        for (int j = 0; j < windowCount; ++j) {
            if (j <= i || j < sourceCount) continue;
            if (starts[i] != starts[j]) {
                if (roots[i] == roots[j])
                    oneStorage |= bit;
                else
                    otherStorages |= bit;
            }
            bit <<= 1U;
        }
    }
    writeOutputs(common, starts, outAddresses, outWidth, outHeight, outEmpty);

    // No pair to intersect: 0 after a pair of different storages, else the
    // intersection's status (every pair in place).
    if (oneStorage == 0) return otherStorages != 0 ? 0 : status;
    bit = 1;
    PELFUNC_UNROLL
    for (int i = 0; i < windowCount - 1; ++i) {
        PELFUNC_UNROLL
        for (int j = 0; j < windowCount; ++j) {
            if (j <= i || j < sourceCount) continue;
            if ((oneStorage & bit) != 0) {
                // The intersection lands in the first rectangle and the
                // service may leave anything in the second, so each is a
                // fresh copy unless no later pair reads its window's root
                // rectangle: window i's after its pair with the last window,
                // window j's after the last pair of all.
                const bool lastOfI = j == windowCount - 1;
                const bool lastOfJ = lastOfI && i == windowCount - 2;
                rect32 firstCopy;
                rect32 secondCopy;
                if (!lastOfI) copyRect(firstCopy, rects[i]);
                if (!lastOfJ) copyRect(secondCopy, rects[j]);
                status = overlapInOneStorage(lastOfI ? rects[i] : firstCopy,
                                             lastOfJ ? rects[j] : secondCopy);
                if (PELFUNC_FAILED(status)) return status;
            }
            bit <<= 1U;
        }
    }
    // The status is that of the last test that ran: an intersection when the
    // last tested pair lies in one storage (the masks are disjoint, so its
    // mask is the larger), else 0.
    return oneStorage > otherStorages ? status : 0;
}

// The same pointer, passed through a step the compiler cannot see into.
// Nothing is done to it and no instruction is made, but the compiler no
// longer knows where it points, so it loads again what it reaches instead
// of keeping values loaded through it before in registers; and the copy
// begins where the step is, so the pointer need not be held from the
// routine's entry up to there.  Either would cost callee-saved registers,
// saved and restored on every path.
template <typename T>
inline T *opaqueCopy(T *p) {
#if defined(__GNUC__) || defined(__clang__)
    __asm__("" : "+r"(p));
#endif
    return p;
}

// Where outEmpty, passed on the stack, is taken from the caller's frame
// after the common rectangle instead of held from the entry on in a saved
// register, which is where each compiler measures it to pay: two windows
// (gcc gcr1s1d 2 to 3 fewer) and, with clang, the all-pair tests (gcr3s3d
// 12 pairs 589 -> 577).  It costs the one-destination procedure 2 to 5 with
// either compiler and gcc's all-pair tests 5.
#if defined(__clang__)
constexpr bool allPairsTakeOutEmptyLate = true;
#else
constexpr bool allPairsTakeOutEmptyLate = false;
#endif
template <int windowCount, int sourceCount>
constexpr bool takesOutEmptyLate = windowCount == 2 ||
                                   (allPairsTakeOutEmptyLate && windowCount - sourceCount > 1);

// One rectangle per window, whose address the services see.  Two windows
// have two locals: clang makes a local's address afresh for every call, but
// holds that of an array's second element in a callee-saved register across
// the calls (gcr1s1d 3 fewer).  More windows have an array, which their
// tests take.
template <int windowCount>
PELFUNC_INLINE rect32 *windowRect(int k, rect32 &first, rect32 &second,
                                  rect32 (&array)[windowCount]) {
    if constexpr (windowCount == 2) return k == 0 ? &first : &second;
    return &array[k];
}

// The common-rectangle procedure over windowCount windows (2 to 6), the first
// sourceCount of them sources and the rest destinations.  A failing rectangle
// service before the common rectangle is known leaves every output as it was;
// from then on the outputs are written (size, then the empty flag and the
// start addresses), and a refused pair or a failing intersection in a pair
// test comes back with all of them written.  Every field of a record that the
// call uses is read before its first output is written and never after, so
// that outputs may point into the records (a caller narrowing its windows in
// place) and the result is as if every record had been read first.  The
// pairs tested are those with a destination in them, the earlier window
// first, skipping equal start addresses (in place); sources may share memory
// with each other.  Specialised at compile time: two windows test their one
// pair below; with one destination the pairs are the sources' in order,
// each against it (oneDestinationTests); with more, all of them
// (allPairTests).  outWidth and outHeight are written through their kept
// copies, which clang-tidy does not follow.
template <int windowCount, int sourceCount>
// NOLINTBEGIN(readability-non-const-parameter)
PELFUNC_INLINE int32_t pelfunc_gcrWindows(const windowConst *const (&windows)[windowCount],
                                          uint64_t *const (&outAddresses)[windowCount],
                                          int32_t checkOverlap, int32_t *outWidth,
                                          int32_t *outHeight, int32_t *outEmpty) {
    // NOLINTEND(readability-non-const-parameter)
    // The outputs are needed only once the services have run.  Those passed
    // in registers are kept in stack slots, one store and one load each,
    // rather than in registers saved and restored around the whole call;
    // the rest are in the caller's frame already, and a slot of their own
    // would only copy them.  The address outputs follow the windows, the
    // size outputs the addresses.  Measured (x86-64 System V): gcr1s1d 5 to
    // 10 instructions fewer, gcr2s1d 2 to 3; gcr3s1d, with two address
    // outputs in registers and two not, 4 more.
    constexpr int addressesEnd = 2 * windowCount;
    using Kept =
        typename Select<addressesEnd <= registerArguments, uint64_t *volatile, uint64_t *>::type;
    using KeptSize =
        typename Select<addressesEnd + 2 <= registerArguments, int32_t *volatile, int32_t *>::type;
    Kept keptAddresses[windowCount];
    PELFUNC_UNROLL
    for (int k = 0; k < windowCount; ++k) keptAddresses[k] = outAddresses[k];
    KeptSize keptWidth = outWidth;
    KeptSize keptHeight = outHeight;
    // Two locals for two windows, an array for more (windowRect).
    rect32 first;
    rect32 second;
    rect32 array[windowCount];
    rect32 *rects[windowCount];
    PELFUNC_UNROLL
    for (int k = 0; k < windowCount; ++k) rects[k] = windowRect(k, first, second, array);
    const int32_t status = intersectWindows(windows, rects);
    if (PELFUNC_FAILED(status)) return status;
    // A copy whose address no service sees, so that it can live in registers.
    const rect32 common = fieldsOf(*rects[0]);
    if constexpr (takesOutEmptyLate<windowCount, sourceCount>) outEmpty = opaqueCopy(outEmpty);

    // The size goes out before emptiness is decided: an empty rectangle still
    // reports the width and height the intersection left.  An empty one needs
    // nothing more of the records.
    if (common.width == 0 || common.height == 0) {
        int32_t *const width = keptWidth;
        int32_t *const height = keptHeight;
        if (width != nullptr) *width = common.width;
        if (height != nullptr) *height = common.height;
        PELFUNC_UNROLL
        for (int k = 0; k < windowCount; ++k) *keptAddresses[k] = 0;
        if (outEmpty != nullptr) *outEmpty = 1;
        return status;
    }

    if constexpr (windowCount - sourceCount > 1) {
        return allPairTests<windowCount, sourceCount>(windows, array, common, status, keptAddresses,
                                                      keptWidth, keptHeight, outEmpty);
    }
    // Everything the rest of the call needs of the records is read before
    // the first output is written, since an output may lie in a record.
    uint64_t starts[windowCount];
    PELFUNC_UNROLL
    for (int k = 0; k < windowCount; ++k) starts[k] = pelAddress(*windows[k], common.x, common.y);
    if (checkOverlap == 0) {
        writeOutputs(common, starts, keptAddresses, keptWidth, keptHeight, outEmpty);
        return status;
    }
    if constexpr (windowCount == 2) {
        // One pair: in place, or in different storages, it needs no service
        // call, and nothing of the records but the start addresses and, for
        // a tested pair, the root addresses.
        if (starts[0] == starts[1]) {
            writeOutputs(common, starts, keptAddresses, keptWidth, keptHeight, outEmpty);
            return status;
        }
        // The root addresses and rectangles read the records afresh, so that
        // no pitch or pel size is kept from the start addresses: gcc then
        // saves three callee-saved registers fewer (gcr1s1d 95 -> 87 in
        // place, 111 -> 106 in other storages, 138 -> 133 refused); clang
        // 1 fewer in other storages and refused than with the fields read
        // through a volatile view, which costs gcc 2 to 16.
        const windowConst &a = *opaqueCopy(windows[0]);
        const windowConst &b = *opaqueCopy(windows[1]);
        if (!inOneStorage(a, b)) {
            writeOutputs(common, starts, keptAddresses, keptWidth, keptHeight, outEmpty);
            return 0;
        }
        // The common corner read again, field by field, from the service's
        // rectangle, which still holds it: no register keeps it across the
        // root addresses (gcr1s1d: gcc 2 to 3 fewer, clang 4).
        const volatile rect32 &intersected = first;
        const rect32 under{intersected.x, intersected.y, common.width, common.height};
        storeRootRectOf(first, a, under);
        storeRootRectOf(second, b, under);
        writeOutputs(common, starts, keptAddresses, keptWidth, keptHeight, outEmpty);
        return overlapInOneStorage(first, second);
    } else {
        return oneDestinationTests(windows, array, common, status, keptAddresses, keptWidth,
                                   keptHeight, outEmpty);
    }
}

// The two overlap exports: the image library's common rectangle, then the
// test.  They have no outputs, so the records may be read on either side of
// the service call: the root addresses are compared before it, so that for
// windows in different storages nothing is kept across it.
PELFUNC_INLINE int32_t windowsCommonRect(const windowConst *winA, const windowConst *winB,
                                         rect32 &common) {
    uint64_t scratch;  // the image library may write here; never read
    return teqimg_windowConst_gcr(winA, winB, &common, &scratch);
}

// The test of two windows in one storage, after the service call.
PELFUNC_INLINE int32_t overlapOfOneStorage(const windowConst *winA, const windowConst *winB) {
    rect32 common;
    const int32_t status = windowsCommonRect(winA, winB, common);
    if (PELFUNC_FAILED(status)) return status;
    return pelfunc_checkRectOverlap(winA, winB, &common);
}

// The same as a routine of its own, entered by a jump: windows in different
// storages then run a routine with no register to save across the call.
PELFUNC_NOINLINE int32_t overlapOfOneStorageOutOfLine(const windowConst *winA,
                                                      const windowConst *winB) {
    return overlapOfOneStorage(winA, winB);
}

// The overlap test of two windows; outOfLine: windows in one storage are
// tested in the routine above.
template <bool outOfLine>
PELFUNC_INLINE int32_t checkWindowsOverlap(const windowConst *winA, const windowConst *winB) {
    if (inOneStorage(*winA, *winB))
        return outOfLine ? overlapOfOneStorageOutOfLine(winA, winB)
                         : overlapOfOneStorage(winA, winB);
    rect32 common;
    const int32_t status = windowsCommonRect(winA, winB, common);
    // Not marked unlikely: clang then makes it without a branch (1 fewer).
    return status < 0 ? status : 0;
}

PELFUNC_INLINE int32_t pelfunc_gcrTwoWindow(const windowConst *winA, const windowConst *winB,
                                            uint64_t *outA, uint64_t *outB, int32_t *outWidth,
                                            int32_t *outHeight, int32_t *outEmpty,
                                            int32_t checkOverlap) {
    const windowConst *const windows[] = {winA, winB};
    uint64_t *const outAddresses[] = {outA, outB};
    return pelfunc_gcrWindows<2, 1>(windows, outAddresses, checkOverlap, outWidth, outHeight,
                                    outEmpty);
}

// The destination-rectangle export once the source count is known to be 2.
// gcc for Windows makes the frame before the count is tested, where it
// could be left for the refused count alone (it does not shrink-wrap on
// that target): there the rest is a routine of its own, reached by a jump,
// and the refusal costs four instructions.
#if defined(_WIN32) && defined(__GNUC__) && !defined(__clang__)
constexpr bool destRectOutOfLine = true;
#define PELFUNC_DEST_RECT PELFUNC_NOINLINE
#else
constexpr bool destRectOutOfLine = false;
#define PELFUNC_DEST_RECT PELFUNC_INLINE
#endif
PELFUNC_DEST_RECT int32_t destRectOfTwoSources(imageConst src0Image, imageConst src1Image,
                                               imageConst dstImage, rect32 *outRect) {
    // What is needed after a service call is kept in stack slots: one
    // store and one load each, against a saved register's three; outRect
    // where it is passed in a register (the export's fifth argument, on
    // Windows in the caller's frame already, or this routine's fourth).
    imageConst volatile keptSource1 = src1Image;
    imageConst volatile keptDestination = dstImage;
    constexpr int outRectArgument = destRectOutOfLine ? 3 : 4;
    typename Select<(outRectArgument < registerArguments), rect32 *volatile, rect32 *>::type
        keptOut = outRect;
    int32_t isBound = 0;
    rect32 source0;
    rect32 source1;
    int32_t status = teqimg_imageConst_getWindow(src0Image, &source0);
    if (PELFUNC_FAILED(status)) return status;
    status = teqimg_imageConst_getWindow(keptSource1, &source1);
    if (PELFUNC_FAILED(status)) return status;

    // A source whose window the trim refuses counts as the null rectangle, so
    // the destination rectangle comes out empty; the trim's status is dropped.
    if (teqstd_rect32_trim(&source0, 0, 0, 0, 0, 1) < 0) {
        status = teqstd_rect32_initNull(&source0);
        if (PELFUNC_FAILED(status)) return status;
    }
    if (teqstd_rect32_trim(&source1, 0, 0, 0, 0, 1) < 0) {
        status = teqstd_rect32_initNull(&source1);
        if (PELFUNC_FAILED(status)) return status;
    }

    status = teqimg_imageConst_getIsBound(keptDestination, &isBound);
    if (PELFUNC_FAILED(status)) return status;

    // The result is made in the first source's rectangle.
    status = teqstd_rect32_intersect(&source0, &source1);
    if (PELFUNC_FAILED(status)) return status;
    if (isBound != 0) {
        // Fetched and met even when the result is already empty, so that a
        // failing fetch is reported whatever the sources hold.
        rect32 destination;
        const int32_t windowStatus = teqimg_imageConst_getWindow(keptDestination, &destination);
        if (PELFUNC_FAILED(windowStatus)) return windowStatus;
        status = teqstd_rect32_intersect(&source0, &destination);
        if (PELFUNC_FAILED(status)) return status;
    }
    // Out of the service's rectangle field by field, and into the caller's
    // whole, since the caller may hand it to a service next.
    const rect32 result = fieldsOf(source0);
    storeRect(*keptOut, result.x, result.y, result.width, result.height);
    return status;
}

}  // namespace

extern "C" {

int32_t TEQIP_PELFUNC_CALL teqip_pelfunc_checkMemoryOverlap(const windowConst *winA,
                                                            const windowConst *winB) {
    return checkWindowsOverlap<true>(winA, winB);
}

int32_t TEQIP_PELFUNC_CALL teqip_pelfunc_checkMemoryOverlapImage(imageConst imageA,
                                                                 imageConst imageB) {
    imageConst volatile keptB = imageB;  // a stack slot, as in getTwoSourceDestRect
    windowConst windowA;
    windowConst windowB;
    int32_t status = teqimg_windowConst_init(&windowA, imageA);
    if (PELFUNC_FAILED(status)) return status;
    status = teqimg_windowConst_init(&windowB, keptB);
    if (PELFUNC_FAILED(status)) return status;
    return checkWindowsOverlap<false>(&windowA, &windowB);
}

int32_t TEQIP_PELFUNC_CALL teqip_pelfunc_gcr1s1d(const windowConst *src, const windowConst *dst,
                                                 uint64_t *outSrc, uint64_t *outDst,
                                                 int32_t *outWidth, int32_t *outHeight,
                                                 int32_t *outEmpty) {
    return pelfunc_gcrTwoWindow(src, dst, outSrc, outDst, outWidth, outHeight, outEmpty, 1);
}

int32_t TEQIP_PELFUNC_CALL teqip_pelfunc_gcr2s1d(const windowConst *src0, const windowConst *src1,
                                                 const windowConst *dst, uint64_t *outSrc0,
                                                 uint64_t *outSrc1, uint64_t *outDst,
                                                 int32_t *outWidth, int32_t *outHeight,
                                                 int32_t *outEmpty) {
    const windowConst *const windows[] = {src0, src1, dst};
    uint64_t *const outAddresses[] = {outSrc0, outSrc1, outDst};
    return pelfunc_gcrWindows<3, 2>(windows, outAddresses, 1, outWidth, outHeight, outEmpty);
}

int32_t TEQIP_PELFUNC_CALL teqip_pelfunc_gcr3s1d(const windowConst *src0, const windowConst *src1,
                                                 const windowConst *src2, const windowConst *dst,
                                                 uint64_t *outSrc0, uint64_t *outSrc1,
                                                 uint64_t *outSrc2, uint64_t *outDst,
                                                 int32_t *outWidth, int32_t *outHeight,
                                                 int32_t *outEmpty) {
    const windowConst *const windows[] = {src0, src1, src2, dst};
    uint64_t *const outAddresses[] = {outSrc0, outSrc1, outSrc2, outDst};
    return pelfunc_gcrWindows<4, 3>(windows, outAddresses, 1, outWidth, outHeight, outEmpty);
}

int32_t TEQIP_PELFUNC_CALL teqip_pelfunc_gcr3s3d(
    const windowConst *src0, const windowConst *src1, const windowConst *src2,
    const windowConst *dst0, const windowConst *dst1, const windowConst *dst2, uint64_t *outSrc0,
    uint64_t *outSrc1, uint64_t *outSrc2, uint64_t *outDst0, uint64_t *outDst1, uint64_t *outDst2,
    int32_t *outWidth, int32_t *outHeight, int32_t *outEmpty) {
    const windowConst *const windows[] = {src0, src1, src2, dst0, dst1, dst2};
    uint64_t *const outAddresses[] = {outSrc0, outSrc1, outSrc2, outDst0, outDst1, outDst2};
    return pelfunc_gcrWindows<6, 3>(windows, outAddresses, 1, outWidth, outHeight, outEmpty);
}

int32_t TEQIP_PELFUNC_CALL teqip_pelfunc_gcrTwoWindowIgnoreOverlap(
    const windowConst *winA, const windowConst *winB, uint64_t *outA, uint64_t *outB,
    int32_t *outWidth, int32_t *outHeight, int32_t *outEmpty) {
    return pelfunc_gcrTwoWindow(winA, winB, outA, outB, outWidth, outHeight, outEmpty, 0);
}

int32_t TEQIP_PELFUNC_CALL teqip_pelfunc_getTwoSourceDestRect(imageConst src0Image,
                                                              imageConst src1Image,
                                                              imageConst dstImage,
                                                              int32_t sourceCount,
                                                              rect32 *outRect) {
    if (sourceCount != 2) return PELFUNC_E_SOURCE_COUNT;
    return destRectOfTwoSources(src0Image, src1Image, dstImage, outRect);
}

}  // extern "C"
