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

// x - y + z in 32 bits with wrap-around, not widened.
inline int32_t wrappedShift(int32_t x, int32_t y, int32_t z) {
    return static_cast<int32_t>(static_cast<uint32_t>(x) - static_cast<uint32_t>(y) +
                                static_cast<uint32_t>(z));
}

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

// Forces inlining, so that each export becomes one straight routine in which
// the compiler knows its window count and source count: the loops over the
// windows and pairs unroll, and the window and output pointers stay in
// registers instead of going through arrays.  clang-cl, Clang in MSVC mode,
// defines _MSC_VER and not __GNUC__, and takes the GNU spelling; cl has its
// own for inlining and no unroll hint.
#if defined(__GNUC__) || defined(__clang__)
#define PELFUNC_INLINE inline __attribute__((always_inline))
#define PELFUNC_UNROLL _Pragma("GCC unroll 16")
#elif defined(_MSC_VER)
#define PELFUNC_INLINE __forceinline
#define PELFUNC_UNROLL
#else
#define PELFUNC_INLINE inline
#define PELFUNC_UNROLL
#endif

// The overlap test within one root storage: steps of the test after the
// root addresses were found equal.  rootA is the root rectangle of the first
// window, which receives the intersection; only an intersection with width 0
// and height 0 both counts as apart.
PELFUNC_INLINE int32_t overlapInOneStorage(rect32 &rootA, const rect32 &rootB) {
    const int32_t status = teqstd_rect32_intersect(&rootA, &rootB);
    if (status < 0) return status;
    // Width and height side by side as one 64-bit value: zero exactly when
    // both are zero, and tested with one load.
    const uint64_t size = static_cast<uint64_t>(static_cast<uint32_t>(rootA.height)) << 32U |
                          static_cast<uint32_t>(rootA.width);
    if (size != 0) return PELFUNC_E_MEMORY_OVERLAP;
    return status;
}

// The overlap test: whether winA and winB share memory under commonRect.
// Different root storages never overlap and cost no service call; within one
// storage the two root rectangles are intersected.  Pitch and pel size are
// not compared, and start addresses are not looked at.
PELFUNC_INLINE int32_t pelfunc_checkRectOverlap(const windowConst *winA, const windowConst *winB,
                                                const rect32 *commonRect) {
    if (rootAddress(*winA) != rootAddress(*winB)) return 0;
    // Copies of the common rectangle with their corners moved: cheaper than
    // four fields each from registers.
    rect32 rootA = *commonRect;
    rect32 rootB = *commonRect;
    rootA.x = wrappedShift(commonRect->x, winA->x, winA->rootX);
    rootA.y = wrappedShift(commonRect->y, winA->y, winA->rootY);
    rootB.x = wrappedShift(commonRect->x, winB->x, winB->rootX);
    rootB.y = wrappedShift(commonRect->y, winB->y, winB->rootY);
    return overlapInOneStorage(rootA, rootB);
}

// The common-rectangle procedure over windowCount windows (2 to 6), the first
// sourceCount of them sources and the rest destinations.  Outputs are written
// only once every rectangle service has succeeded; a refused pair comes back
// with every output written.  The pairs tested are those with a destination
// in them, the earlier window first, skipping equal start addresses (in
// place); sources may share memory with each other.  One function, read top
// to bottom; its unrolled loops over windows and pairs are what clang-tidy
// counts as complexity.
template <int windowCount, int sourceCount>
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
PELFUNC_INLINE int32_t pelfunc_gcrWindows(const windowConst *const (&windows)[windowCount],
                                          uint64_t *const (&outAddresses)[windowCount],
                                          int32_t checkOverlap, int32_t *outWidth,
                                          int32_t *outHeight, int32_t *outEmpty) {
    rect32 rects[windowCount];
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
    // A copy whose address no service sees, so that it can live in registers.
    const rect32 common = rects[0];

    // The size goes out before emptiness is decided: an empty rectangle still
    // reports the width and height the intersection left.
    if (outWidth != nullptr) *outWidth = common.width;
    if (outHeight != nullptr) *outHeight = common.height;
    if (common.width == 0 || common.height == 0) {
        PELFUNC_UNROLL
        for (int k = 0; k < windowCount; ++k) *outAddresses[k] = 0;
        if (outEmpty != nullptr) *outEmpty = 1;
        return status;
    }
    if (outEmpty != nullptr) *outEmpty = 0;

    // With one pair there is nothing to share between pairs: its test finds
    // the root addresses and rectangles itself, and not at all in place.
    constexpr bool onePair = windowCount == 2;
    uint64_t starts[windowCount];
    uint64_t roots[windowCount];
    PELFUNC_UNROLL
    for (int k = 0; k < windowCount; ++k) {
        const windowConst &w = *windows[k];
        starts[k] = pelAddress(w, common.x, common.y);
        *outAddresses[k] = starts[k];
        if (onePair) continue;
        // While this window's fields are in registers: the compilers do not
        // share them between pairs.  The rectangles are reused as the root
        // rectangles, rects[0] too, since common holds its copy.
        roots[k] = rootAddress(w);
        rects[k].x = wrappedShift(common.x, w.x, w.rootX);
        rects[k].y = wrappedShift(common.y, w.y, w.rootY);
    }
    if (checkOverlap == 0) return status;
    if (onePair) {
        if (starts[0] == starts[1]) return status;
        return pelfunc_checkRectOverlap(windows[0], windows[1], &rects[0]);
    }

    // Which tested pairs lie in one root storage and which in different ones,
    // bit p for pair p, settled before the first service call so that only
    // these two masks are kept across the calls.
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
    // No pair to intersect: 0 after a pair of different storages, else the
    // intersection's status (every pair in place).
    if (oneStorage == 0) return otherStorages != 0 ? 0 : status;
    PELFUNC_UNROLL
    for (int k = 0; k < windowCount; ++k) {
        rects[k].width = common.width;
        rects[k].height = common.height;
    }
    bit = 1;
    PELFUNC_UNROLL
    for (int i = 0; i < windowCount - 1; ++i) {
        PELFUNC_UNROLL
        for (int j = 0; j < windowCount; ++j) {
            if (j <= i || j < sourceCount) continue;
            if ((oneStorage & bit) != 0) {
                // The intersection lands in a copy, except for window i's
                // last pair, after which its root rectangle is not needed.
                rect32 copy = rects[i];
                status = overlapInOneStorage(j == windowCount - 1 ? rects[i] : copy, rects[j]);
                if (status < 0) return status;
            }
            bit <<= 1U;
        }
    }
    // The status is that of the last test that ran: an intersection when the
    // last tested pair lies in one storage (the masks are disjoint, so its
    // mask is the larger), else 0.
    return oneStorage > otherStorages ? status : 0;
}

// The two overlap exports: the image library's common rectangle, then the test.
PELFUNC_INLINE int32_t checkWindowsOverlap(const windowConst *winA, const windowConst *winB) {
    rect32 common;
    uint64_t scratch;  // the image library may write here; never read
    const int32_t status = teqimg_windowConst_gcr(winA, winB, &common, &scratch);
    if (status < 0) return status;
    return pelfunc_checkRectOverlap(winA, winB, &common);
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

}  // namespace

extern "C" {

int32_t teqip_pelfunc_checkMemoryOverlap(const windowConst *winA, const windowConst *winB) {
    return checkWindowsOverlap(winA, winB);
}

int32_t teqip_pelfunc_checkMemoryOverlapImage(imageConst imageA, imageConst imageB) {
    windowConst windowA;
    windowConst windowB;
    int32_t status = teqimg_windowConst_init(&windowA, imageA);
    if (status < 0) return status;
    status = teqimg_windowConst_init(&windowB, imageB);
    if (status < 0) return status;
    return checkWindowsOverlap(&windowA, &windowB);
}

int32_t teqip_pelfunc_gcr1s1d(const windowConst *src, const windowConst *dst, uint64_t *outSrc,
                              uint64_t *outDst, int32_t *outWidth, int32_t *outHeight,
                              int32_t *outEmpty) {
    return pelfunc_gcrTwoWindow(src, dst, outSrc, outDst, outWidth, outHeight, outEmpty, 1);
}

int32_t teqip_pelfunc_gcr2s1d(const windowConst *src0, const windowConst *src1,
                              const windowConst *dst, uint64_t *outSrc0, uint64_t *outSrc1,
                              uint64_t *outDst, int32_t *outWidth, int32_t *outHeight,
                              int32_t *outEmpty) {
    const windowConst *const windows[] = {src0, src1, dst};
    uint64_t *const outAddresses[] = {outSrc0, outSrc1, outDst};
    return pelfunc_gcrWindows<3, 2>(windows, outAddresses, 1, outWidth, outHeight, outEmpty);
}

int32_t teqip_pelfunc_gcr3s1d(const windowConst *src0, const windowConst *src1,
                              const windowConst *src2, const windowConst *dst, uint64_t *outSrc0,
                              uint64_t *outSrc1, uint64_t *outSrc2, uint64_t *outDst,
                              int32_t *outWidth, int32_t *outHeight, int32_t *outEmpty) {
    const windowConst *const windows[] = {src0, src1, src2, dst};
    uint64_t *const outAddresses[] = {outSrc0, outSrc1, outSrc2, outDst};
    return pelfunc_gcrWindows<4, 3>(windows, outAddresses, 1, outWidth, outHeight, outEmpty);
}

int32_t teqip_pelfunc_gcr3s3d(const windowConst *src0, const windowConst *src1,
                              const windowConst *src2, const windowConst *dst0,
                              const windowConst *dst1, const windowConst *dst2, uint64_t *outSrc0,
                              uint64_t *outSrc1, uint64_t *outSrc2, uint64_t *outDst0,
                              uint64_t *outDst1, uint64_t *outDst2, int32_t *outWidth,
                              int32_t *outHeight, int32_t *outEmpty) {
    const windowConst *const windows[] = {src0, src1, src2, dst0, dst1, dst2};
    uint64_t *const outAddresses[] = {outSrc0, outSrc1, outSrc2, outDst0, outDst1, outDst2};
    return pelfunc_gcrWindows<6, 3>(windows, outAddresses, 1, outWidth, outHeight, outEmpty);
}

int32_t teqip_pelfunc_gcrTwoWindowIgnoreOverlap(const windowConst *winA, const windowConst *winB,
                                                uint64_t *outA, uint64_t *outB, int32_t *outWidth,
                                                int32_t *outHeight, int32_t *outEmpty) {
    return pelfunc_gcrTwoWindow(winA, winB, outA, outB, outWidth, outHeight, outEmpty, 0);
}

int32_t teqip_pelfunc_getTwoSourceDestRect(imageConst src0Image, imageConst src1Image,
                                           imageConst dstImage, int32_t sourceCount,
                                           rect32 *outRect) {
    if (sourceCount != 2) return PELFUNC_E_SOURCE_COUNT;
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
    *outRect = source0;
    return status;
}

}  // extern "C"
