// The pel-function library: common rectangles, start addresses and the
// memory-overlap test.  No state, no allocation, constant cost.
//
// What a call goes through, in order:
//
//   checkMemoryOverlap       checkWindowsOverlap: teqimg_windowConst_gcr, then
//                            pelfunc_checkRectOverlap: rootAddress of both
//                            windows; in one storage storeRootRect of both
//                            and overlapOfRootRects
//   checkMemoryOverlapImage  teqimg_windowConst_init twice, then the same
//   gcr1s1d,                 pelfunc_gcrTwoWindow: intersectWindows; empty:
//   gcrTwoWindowIgnoreOverlap  writeEmpty; else pelAddress of both windows,
//                            for a tested pair rootAddress of both and, in
//                            one storage, storeRootRect of both;
//                            writeOutputs; overlapOfRootRects
//   gcr2s1d, gcr3s1d,        pelfunc_gcrWindows: the same steps over every
//   gcr3s3d                  window, then each pair with a destination in
//                            it, in order, through overlapOfRootRects
//   getTwoSourceDestRect     the source count, then destRectOfTwoSources
//
// Rules the code keeps for its contract:
// - Address arithmetic wraps: coordinate differences in 32 bits, products
//   and sums in 64 bits.  Signed overflow would be undefined, so every
//   wrapping step is done in unsigned types and only reinterpreted as signed
//   where a value is widened with its sign.
// - Every field of a record that a call uses is read before its first
//   output is written, since an output may lie in a record (a caller
//   narrowing its windows in place): the result is as if every record had
//   been read first.
// - The intersection service may leave anything in its second rectangle, so
//   every intersection gets a second rectangle that nothing reads again.
//
// Rules the code keeps for speed (docs/performance.md measures each):
// - Every routine is inlined into its export and the loops over windows and
//   pairs are unrolled (PELFUNC_INLINE, PELFUNC_UNROLL), so that each export
//   is one straight routine in which the window and source counts are
//   constants and the window and output pointers stay in registers.  The
//   loops have constant trip counts, which every compiler unrolls.
// - Two windows take a routine of their own (pelfunc_gcrTwoWindow), which
//   computes root addresses and root rectangles only for a pair it tests.
// - Store forwarding: a load takes its data from a store still on its way to
//   the cache only when that one store holds every byte of the load; a load
//   that spans several stores waits until they have reached the cache, a
//   dozen cycles or more.  The sibling libraries may store and load a
//   rectangle with one 16-byte access, two of 8 bytes or four of 4.  So a
//   rectangle that a service has written is read one field at a time
//   (fieldsOf), and one that a service will read is written with one 16-byte
//   store (storeRect, storeRootRect).
#include "teqip_pelfunc.h"

#include "teqimg.h"
#include "teqstd.h"

namespace {

// Forced inlining and unrolling, in each compiler's spelling.  clang-cl,
// Clang in MSVC mode, defines _MSC_VER and __clang__ and takes the GNU
// spelling; cl has its own for inlining and no unroll hint.  A build with
// TEQIP_PELFUNC_PORTABLE takes the spelling of a compiler with neither.
#if (defined(__GNUC__) || defined(__clang__)) && !defined(TEQIP_PELFUNC_PORTABLE)
#define PELFUNC_INLINE inline __attribute__((always_inline))
#define PELFUNC_UNROLL _Pragma("GCC unroll 16")
#elif defined(_MSC_VER) && !defined(TEQIP_PELFUNC_PORTABLE)
#define PELFUNC_INLINE __forceinline
#define PELFUNC_UNROLL
#else
#define PELFUNC_INLINE inline
#define PELFUNC_UNROLL
#endif

// Rectangles as 16-byte vectors (GNU vector extensions), where the compiler
// has them and __builtin_shufflevector; elsewhere, and with
// TEQIP_PELFUNC_PORTABLE, plain C++ that computes the same.
#if defined(__has_builtin) && !defined(TEQIP_PELFUNC_PORTABLE)
#if __has_builtin(__builtin_shufflevector)
#define PELFUNC_VECTORS 1
#endif
#endif
#ifndef PELFUNC_VECTORS
#define PELFUNC_VECTORS 0
#endif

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
inline uint64_t rootAddress(const windowConst &w) {
    const uint64_t rootPelOffset = widen(w.pitch) * widen(w.rootY) + widen(w.rootX);
    return w.firstPel - rootPelOffset * widen(w.pelSize);
}

// A rectangle that a service has written, read one 4-byte field at a time,
// each load inside whichever store wrote it: volatile, since the compilers
// would otherwise merge the loads of a copy into wider ones.
inline rect32 fieldsOf(const rect32 &r) {
    const volatile rect32 &fields = r;
    return rect32{fields.x, fields.y, fields.width, fields.height};
}

#if PELFUNC_VECTORS
// The unaligned vector types may alias a rect32 and are 4-byte aligned like
// one; lanes are in memory order on every target.
typedef int32_t RectVector __attribute__((vector_size(16)));
typedef int32_t RectInMemory __attribute__((vector_size(16), aligned(4), may_alias));
typedef uint32_t Lanes __attribute__((vector_size(16)));
typedef uint32_t LanesInMemory __attribute__((vector_size(16), aligned(4), may_alias));
static_assert(offsetof(windowConst, y) == offsetof(windowConst, x) + 4 &&
                  offsetof(windowConst, rootX) == offsetof(windowConst, x) + 8 &&
                  offsetof(windowConst, rootY) == offsetof(windowConst, x) + 12,
              "x, y, rootX and rootY of a window record lie side by side");

// out = value with one 16-byte store, which holds every load a service may
// make of it (Clang would make two 8-byte stores of a plain copy).
inline void storeRect(rect32 &out, const rect32 &value) {
    *reinterpret_cast<RectInMemory *>(&out) =
        RectVector{value.x, value.y, value.width, value.height};
}

// Window w's root rectangle under the common rectangle c, stored whole in
// out: where c's pels of w lie in w's root storage, c's corner moved by
// (rootX - x, rootY - y).  One 16-byte load takes the record's x, y, rootX
// and rootY; unsigned, since the arithmetic wraps.
inline void storeRootRect(rect32 &out, const windowConst &w, const rect32 &c) {
    const Lanes common{static_cast<uint32_t>(c.x), static_cast<uint32_t>(c.y),
                       static_cast<uint32_t>(c.width), static_cast<uint32_t>(c.height)};
    const Lanes corners = *reinterpret_cast<const LanesInMemory *>(&w.x);  // x, y, rootX, rootY
    const Lanes roots = __builtin_shufflevector(corners, corners, 2, 3, 0, 1);
    const Lanes shift = __builtin_shufflevector(roots - corners, Lanes{}, 0, 1, 4, 5);
    *reinterpret_cast<LanesInMemory *>(&out) = common + shift;
}
#else
inline void storeRect(rect32 &out, const rect32 &value) { out = value; }

// x - y + z in 32 bits with wrap-around, not widened.
inline int32_t wrappedShift(int32_t x, int32_t y, int32_t z) {
    return static_cast<int32_t>(static_cast<uint32_t>(x) - static_cast<uint32_t>(y) +
                                static_cast<uint32_t>(z));
}

inline void storeRootRect(rect32 &out, const windowConst &w, const rect32 &c) {
    out =
        rect32{wrappedShift(c.x, w.x, w.rootX), wrappedShift(c.y, w.y, w.rootY), c.width, c.height};
}
#endif

// The overlap test's last steps, for two windows in one root storage: their
// root rectangles intersected into the first.  Only an intersection with
// width 0 and height 0 both counts as apart.
PELFUNC_INLINE int32_t overlapOfRootRects(rect32 &rootA, rect32 &rootB) {
    const int32_t status = teqstd_rect32_intersect(&rootA, &rootB);
    if (status < 0) return status;
    const volatile rect32 &shared = rootA;  // two 4-byte loads, as in fieldsOf
    if ((shared.width | shared.height) != 0) return PELFUNC_E_MEMORY_OVERLAP;
    return status;
}

// The overlap test of two windows under commonRect: apart (0) in different
// root storages, else their root rectangles intersected.
PELFUNC_INLINE int32_t pelfunc_checkRectOverlap(const windowConst *winA, const windowConst *winB,
                                                const rect32 *commonRect) {
    if (rootAddress(*winA) != rootAddress(*winB)) return 0;
    const rect32 common = fieldsOf(*commonRect);
    rect32 rootA;
    rect32 rootB;
    storeRootRect(rootA, *winA, common);
    storeRootRect(rootB, *winB, common);
    return overlapOfRootRects(rootA, rootB);
}

inline bool isEmpty(const rect32 &r) { return r.width == 0 || r.height == 0; }

// The outputs of an empty common rectangle: the size as the intersection
// left it, every start address 0, the empty flag 1.
template <int windowCount>
PELFUNC_INLINE void writeEmpty(const rect32 &common, uint64_t *const (&outAddresses)[windowCount],
                               int32_t *outWidth, int32_t *outHeight, int32_t *outEmpty) {
    if (outWidth != nullptr) *outWidth = common.width;
    if (outHeight != nullptr) *outHeight = common.height;
    PELFUNC_UNROLL
    for (int k = 0; k < windowCount; ++k) *outAddresses[k] = 0;
    if (outEmpty != nullptr) *outEmpty = 1;
}

// The outputs of a common rectangle with pels, in their order: the size, the
// empty flag and the start addresses.
template <int windowCount>
PELFUNC_INLINE void writeOutputs(const rect32 &common, const uint64_t (&starts)[windowCount],
                                 uint64_t *const (&outAddresses)[windowCount], int32_t *outWidth,
                                 int32_t *outHeight, int32_t *outEmpty) {
    if (outWidth != nullptr) *outWidth = common.width;
    if (outHeight != nullptr) *outHeight = common.height;
    if (outEmpty != nullptr) *outEmpty = 0;
    PELFUNC_UNROLL
    for (int k = 0; k < windowCount; ++k) *outAddresses[k] = starts[k];
}

// The common-rectangle procedure for two windows, the source (winA) first.
// Its one pair is tested when checkOverlap is non-zero and the two start
// apart.  Outputs and statuses as in pelfunc_gcrWindows.
PELFUNC_INLINE int32_t pelfunc_gcrTwoWindow(const windowConst *winA, const windowConst *winB,
                                            uint64_t *outA, uint64_t *outB, int32_t *outWidth,
                                            int32_t *outHeight, int32_t *outEmpty,
                                            int32_t checkOverlap) {
    rect32 rectA;
    rect32 rectB;
    int32_t status = teqstd_rect32_init(&rectA, winA->x, winA->y, winA->width, winA->height);
    if (status < 0) return status;
    status = teqstd_rect32_init(&rectB, winB->x, winB->y, winB->width, winB->height);
    if (status < 0) return status;
    status = teqstd_rect32_intersect(&rectA, &rectB);
    if (status < 0) return status;
    const rect32 common = fieldsOf(rectA);
    uint64_t *const outAddresses[] = {outA, outB};
    if (isEmpty(common)) {
        writeEmpty(common, outAddresses, outWidth, outHeight, outEmpty);
        return status;
    }
    const uint64_t starts[] = {pelAddress(*winA, common.x, common.y),
                               pelAddress(*winB, common.x, common.y)};
    if (checkOverlap == 0 || starts[0] == starts[1]) {
        writeOutputs(common, starts, outAddresses, outWidth, outHeight, outEmpty);
        return status;
    }
    if (rootAddress(*winA) != rootAddress(*winB)) {
        writeOutputs(common, starts, outAddresses, outWidth, outHeight, outEmpty);
        return 0;
    }
    // The root rectangles where the windows' rectangles were.
    storeRootRect(rectA, *winA, common);
    storeRootRect(rectB, *winB, common);
    writeOutputs(common, starts, outAddresses, outWidth, outHeight, outEmpty);
    return overlapOfRootRects(rectA, rectB);
}

// One rectangle per window, all made first, then intersected in order into
// the first: the common rectangle.  The status of the last intersection, or
// the first failing one.
template <int windowCount>
PELFUNC_INLINE int32_t intersectWindows(const windowConst *const (&windows)[windowCount],
                                        rect32 (&rects)[windowCount]) {
    PELFUNC_UNROLL
    for (int k = 0; k < windowCount; ++k) {
        const windowConst &w = *windows[k];
        const int32_t status = teqstd_rect32_init(&rects[k], w.x, w.y, w.width, w.height);
        if (status < 0) return status;
    }
    int32_t status = 0;
    PELFUNC_UNROLL
    for (int k = 1; k < windowCount; ++k) {
        status = teqstd_rect32_intersect(&rects[0], &rects[k]);
        if (status < 0) return status;
    }
    return status;
}

// The common-rectangle procedure over windowCount windows, the first
// sourceCount of them sources and the rest destinations.  A failing service
// before the common rectangle is known leaves every output as it was; after
// it the outputs are written, and a refused pair or a failing intersection
// in a pair test comes back with all of them written.  The pairs tested are
// those with a destination in them, the earlier window first, in order,
// skipping two that start at the same address (in place); sources may share
// memory with each other.  The status is that of the last test that ran (0
// for windows in different storages), or the intersection's when none ran.
template <int windowCount, int sourceCount>
PELFUNC_INLINE int32_t pelfunc_gcrWindows(const windowConst *const (&windows)[windowCount],
                                          uint64_t *const (&outAddresses)[windowCount],
                                          int32_t *outWidth, int32_t *outHeight,
                                          int32_t *outEmpty) {
    rect32 rects[windowCount];
    const int32_t status = intersectWindows(windows, rects);
    if (status < 0) return status;
    const rect32 common = fieldsOf(rects[0]);
    if (isEmpty(common)) {
        writeEmpty(common, outAddresses, outWidth, outHeight, outEmpty);
        return status;
    }
    // Each window's start and root address, and its root rectangle where
    // its rectangle was (the common rectangle is in `common` now).
    uint64_t starts[windowCount];
    uint64_t roots[windowCount];
    PELFUNC_UNROLL
    for (int k = 0; k < windowCount; ++k) {
        const windowConst &w = *windows[k];
        starts[k] = pelAddress(w, common.x, common.y);
        roots[k] = rootAddress(w);
        storeRootRect(rects[k], w, common);
    }
    writeOutputs(common, starts, outAddresses, outWidth, outHeight, outEmpty);

    int32_t result = status;
    PELFUNC_UNROLL
    for (int i = 0; i < windowCount - 1; ++i) {
        PELFUNC_UNROLL
        for (int j = sourceCount; j < windowCount; ++j) {  // each destination after window i
            if (j <= i || starts[i] == starts[j]) continue;
            if (roots[i] != roots[j]) {
                result = 0;
                continue;
            }
            rect32 rootI;
            rect32 rootJ;
            storeRect(rootI, rects[i]);
            storeRect(rootJ, rects[j]);
            result = overlapOfRootRects(rootI, rootJ);
            if (result < 0) return result;
        }
    }
    return result;
}

// The two overlap exports' steps once their window records are known.
PELFUNC_INLINE int32_t checkWindowsOverlap(const windowConst *winA, const windowConst *winB) {
    rect32 common;
    uint64_t scratch;  // the image library may write here; never read
    const int32_t status = teqimg_windowConst_gcr(winA, winB, &common, &scratch);
    if (status < 0) return status;
    return pelfunc_checkRectOverlap(winA, winB, &common);
}

// The destination-rectangle export once the source count is known to be 2.
PELFUNC_INLINE int32_t destRectOfTwoSources(imageConst src0Image, imageConst src1Image,
                                            imageConst dstImage, rect32 *outRect) {
    int32_t isBound = 0;
    rect32 source0;
    rect32 source1;
    int32_t status = teqimg_imageConst_getWindow(src0Image, &source0);
    if (status < 0) return status;
    status = teqimg_imageConst_getWindow(src1Image, &source1);
    if (status < 0) return status;

    // A source whose window the trim refuses counts as the null rectangle, so
    // the destination rectangle comes out empty; the trim's status is dropped.
    if (teqstd_rect32_trim(&source0, 0, 0, 0, 0, 1) < 0) {
        status = teqstd_rect32_initNull(&source0);
        if (status < 0) return status;
    }
    if (teqstd_rect32_trim(&source1, 0, 0, 0, 0, 1) < 0) {
        status = teqstd_rect32_initNull(&source1);
        if (status < 0) return status;
    }

    status = teqimg_imageConst_getIsBound(dstImage, &isBound);
    if (status < 0) return status;

    // The result is made in the first source's rectangle.
    status = teqstd_rect32_intersect(&source0, &source1);
    if (status < 0) return status;
    if (isBound != 0) {
        // Fetched and met even when the result is already empty, so that a
        // failing fetch is reported whatever the sources hold.
        rect32 destination;
        const int32_t windowStatus = teqimg_imageConst_getWindow(dstImage, &destination);
        if (windowStatus < 0) return windowStatus;
        status = teqstd_rect32_intersect(&source0, &destination);
        if (status < 0) return status;
    }
    // Whole into the caller's rectangle, which the caller may hand to a
    // service next.
    storeRect(*outRect, fieldsOf(source0));
    return status;
}

}  // namespace

extern "C" {

int32_t TEQIP_PELFUNC_CALL teqip_pelfunc_checkMemoryOverlap(const windowConst *winA,
                                                            const windowConst *winB) {
    return checkWindowsOverlap(winA, winB);
}

int32_t TEQIP_PELFUNC_CALL teqip_pelfunc_checkMemoryOverlapImage(imageConst imageA,
                                                                 imageConst imageB) {
    windowConst windowA;
    windowConst windowB;
    int32_t status = teqimg_windowConst_init(&windowA, imageA);
    if (status < 0) return status;
    status = teqimg_windowConst_init(&windowB, imageB);
    if (status < 0) return status;
    return checkWindowsOverlap(&windowA, &windowB);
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
    return pelfunc_gcrWindows<3, 2>(windows, outAddresses, outWidth, outHeight, outEmpty);
}

int32_t TEQIP_PELFUNC_CALL teqip_pelfunc_gcr3s1d(const windowConst *src0, const windowConst *src1,
                                                 const windowConst *src2, const windowConst *dst,
                                                 uint64_t *outSrc0, uint64_t *outSrc1,
                                                 uint64_t *outSrc2, uint64_t *outDst,
                                                 int32_t *outWidth, int32_t *outHeight,
                                                 int32_t *outEmpty) {
    const windowConst *const windows[] = {src0, src1, src2, dst};
    uint64_t *const outAddresses[] = {outSrc0, outSrc1, outSrc2, outDst};
    return pelfunc_gcrWindows<4, 3>(windows, outAddresses, outWidth, outHeight, outEmpty);
}

int32_t TEQIP_PELFUNC_CALL teqip_pelfunc_gcr3s3d(
    const windowConst *src0, const windowConst *src1, const windowConst *src2,
    const windowConst *dst0, const windowConst *dst1, const windowConst *dst2, uint64_t *outSrc0,
    uint64_t *outSrc1, uint64_t *outSrc2, uint64_t *outDst0, uint64_t *outDst1, uint64_t *outDst2,
    int32_t *outWidth, int32_t *outHeight, int32_t *outEmpty) {
    const windowConst *const windows[] = {src0, src1, src2, dst0, dst1, dst2};
    uint64_t *const outAddresses[] = {outSrc0, outSrc1, outSrc2, outDst0, outDst1, outDst2};
    return pelfunc_gcrWindows<6, 3>(windows, outAddresses, outWidth, outHeight, outEmpty);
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
