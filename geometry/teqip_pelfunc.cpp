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

// Where the pels of `common` (client coordinates) lie in w's root storage.
inline rect32 rootRect(const windowConst &w, const rect32 &common) {
    return rect32{wrappedShift(common.x, w.x, w.rootX), wrappedShift(common.y, w.y, w.rootY),
                  common.width, common.height};
}

// The overlap test: whether winA and winB share memory under commonRect.
// Different root storages never overlap and cost no service call; within one
// storage the two root rectangles are intersected, and only an intersection
// with width 0 and height 0 both counts as apart.  Pitch and pel size are not
// compared, and start addresses are not looked at.
int32_t pelfunc_checkRectOverlap(const windowConst *winA, const windowConst *winB,
                                 const rect32 *commonRect) {
    if (rootAddress(*winA) != rootAddress(*winB)) return 0;
    rect32 rootA = rootRect(*winA, *commonRect);
    const rect32 rootB = rootRect(*winB, *commonRect);
    const int32_t status = teqstd_rect32_intersect(&rootA, &rootB);
    if (status < 0) return status;
    if (rootA.width != 0 || rootA.height != 0) return PELFUNC_E_MEMORY_OVERLAP;
    return status;
}

// The common-rectangle procedure over windowCount windows (2 to 6), the first
// sourceCount of them sources and the rest destinations.  Outputs are written
// only once every rectangle service has succeeded; a refused pair comes back
// with every output written.
constexpr int maxWindows = 6;

// The overlap test on every pair with a destination in it, the earlier window
// first; the first refusal ends it.  Sources may share memory with each
// other; windows that start at the same address are an operation in place.
int32_t checkDestinationPairs(const windowConst *const windows[], const uint64_t starts[],
                              int windowCount, int sourceCount, const rect32 &common,
                              int32_t status) {
    for (int i = 0; i < windowCount - 1; ++i) {
        for (int j = (i + 1 > sourceCount ? i + 1 : sourceCount); j < windowCount; ++j) {
            if (starts[i] == starts[j]) continue;
            const int32_t pairStatus = pelfunc_checkRectOverlap(windows[i], windows[j], &common);
            if (pairStatus < 0) return pairStatus;
            status = pairStatus;
        }
    }
    return status;
}

int32_t pelfunc_gcrWindows(const windowConst *const windows[], uint64_t *const outAddresses[],
                           int windowCount, int sourceCount, int32_t checkOverlap,
                           int32_t *outWidth, int32_t *outHeight, int32_t *outEmpty) {
    rect32 rects[maxWindows];
    for (int k = 0; k < windowCount; ++k) {
        const windowConst &w = *windows[k];
        const int32_t status = teqstd_rect32_init(&rects[k], w.x, w.y, w.width, w.height);
        if (status < 0) return status;
    }
    int32_t status = 0;
    for (int k = 1; k < windowCount; ++k) {
        status = teqstd_rect32_intersect(&rects[0], &rects[k]);
        if (status < 0) return status;
    }
    const rect32 &common = rects[0];

    // The size goes out before emptiness is decided: an empty rectangle still
    // reports the width and height the intersection left.
    if (outWidth != nullptr) *outWidth = common.width;
    if (outHeight != nullptr) *outHeight = common.height;

    if (common.width == 0 || common.height == 0) {
        // An empty common rectangle reports zero addresses and tests nothing.
        for (int k = 0; k < windowCount; ++k) *outAddresses[k] = 0;
        if (outEmpty != nullptr) *outEmpty = 1;
        return status;
    }

    if (outEmpty != nullptr) *outEmpty = 0;
    uint64_t starts[maxWindows];
    for (int k = 0; k < windowCount; ++k) {
        starts[k] = pelAddress(*windows[k], common.x, common.y);
        *outAddresses[k] = starts[k];
    }

    if (checkOverlap == 0) return status;
    return checkDestinationPairs(windows, starts, windowCount, sourceCount, common, status);
}

// The two overlap exports: the image library's common rectangle, then the test.
int32_t checkWindowsOverlap(const windowConst *winA, const windowConst *winB) {
    rect32 common;
    uint64_t scratch;  // the image library may write here; never read
    const int32_t status = teqimg_windowConst_gcr(winA, winB, &common, &scratch);
    if (status < 0) return status;
    return pelfunc_checkRectOverlap(winA, winB, &common);
}

int32_t pelfunc_gcrTwoWindow(const windowConst *winA, const windowConst *winB, uint64_t *outA,
                             uint64_t *outB, int32_t *outWidth, int32_t *outHeight,
                             int32_t *outEmpty, int32_t checkOverlap) {
    const windowConst *const windows[] = {winA, winB};
    uint64_t *const outAddresses[] = {outA, outB};
    return pelfunc_gcrWindows(windows, outAddresses, 2, 1, checkOverlap, outWidth, outHeight,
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
    return pelfunc_gcrWindows(windows, outAddresses, 3, 2, 1, outWidth, outHeight, outEmpty);
}

int32_t teqip_pelfunc_gcr3s1d(const windowConst *src0, const windowConst *src1,
                              const windowConst *src2, const windowConst *dst, uint64_t *outSrc0,
                              uint64_t *outSrc1, uint64_t *outSrc2, uint64_t *outDst,
                              int32_t *outWidth, int32_t *outHeight, int32_t *outEmpty) {
    const windowConst *const windows[] = {src0, src1, src2, dst};
    uint64_t *const outAddresses[] = {outSrc0, outSrc1, outSrc2, outDst};
    return pelfunc_gcrWindows(windows, outAddresses, 4, 3, 1, outWidth, outHeight, outEmpty);
}

int32_t teqip_pelfunc_gcr3s3d(const windowConst *src0, const windowConst *src1,
                              const windowConst *src2, const windowConst *dst0,
                              const windowConst *dst1, const windowConst *dst2, uint64_t *outSrc0,
                              uint64_t *outSrc1, uint64_t *outSrc2, uint64_t *outDst0,
                              uint64_t *outDst1, uint64_t *outDst2, int32_t *outWidth,
                              int32_t *outHeight, int32_t *outEmpty) {
    const windowConst *const windows[] = {src0, src1, src2, dst0, dst1, dst2};
    uint64_t *const outAddresses[] = {outSrc0, outSrc1, outSrc2, outDst0, outDst1, outDst2};
    return pelfunc_gcrWindows(windows, outAddresses, 6, 3, 1, outWidth, outHeight, outEmpty);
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
    rect32 *const sources[] = {&source0, &source1};
    for (rect32 *source : sources) {
        if (teqstd_rect32_trim(source, 0, 0, 0, 0, 1) < 0) {
            status = teqstd_rect32_initNull(source);
            if (status < 0) return status;
        }
    }

    status = teqimg_imageConst_getIsBound(dstImage, &isBound);
    if (status < 0) return status;

    rect32 result = source0;
    status = teqstd_rect32_intersect(&result, &source1);
    if (status < 0) return status;
    if (isBound != 0) {
        // Fetched and met even when the result is already empty, so that a
        // failing fetch is reported whatever the sources hold.
        rect32 destination;
        const int32_t windowStatus = teqimg_imageConst_getWindow(dstImage, &destination);
        if (windowStatus < 0) return windowStatus;
        status = teqstd_rect32_intersect(&result, &destination);
        if (status < 0) return status;
    }
    *outRect = result;
    return status;
}

}  // extern "C"
