// bounds_check.h - what a caller would write without this library's overlap
// test: a byte-range bounds check, as array libraries' quick "may share
// memory" checks do.  Each window under the common rectangle covers the bytes
// from its first to its last pel; two windows whose byte ranges meet are
// refused, unless they start at the same address (in place).
//
// And the situations on which the two are compared, with the truth found by
// listing every byte that each window covers.
#ifndef TEQIP_BENCH_BOUNDS_CHECK_H
#define TEQIP_BENCH_BOUNDS_CHECK_H

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "teqip_pelfunc.h"
#include "window_record.h"

namespace bench {

struct ByteRange {
    uint64_t first;
    uint64_t last;
};

// The bytes from the first to the last pel that a width by height rectangle
// starting at `start` covers in window w; a negative pitch puts later rows at
// lower addresses.
inline ByteRange byteRangeOf(const windowConst &w, uint64_t start, int32_t width, int32_t height) {
    const int64_t pelSize = w.pelSize;
    const int64_t rowBytes = int64_t{w.pitch} * pelSize;
    const int64_t lastRow = int64_t{height - 1} * rowBytes;
    const int64_t lastColumn = int64_t{width - 1} * pelSize + pelSize - 1;
    return ByteRange{start + uint64_t(std::min<int64_t>(0, lastRow)),
                     start + uint64_t(std::max<int64_t>(0, lastRow) + lastColumn)};
}

// The caller's version of teqip_pelfunc_gcr1s1d: the library's rectangle and
// addresses without its overlap test, then the bounds check.  True: refused.
inline bool boundsCheckRefuses(const windowConst *src, const windowConst *dst) {
    uint64_t startSrc;
    uint64_t startDst;
    int32_t width;
    int32_t height;
    int32_t empty;
    teqip_pelfunc_gcrTwoWindowIgnoreOverlap(src, dst, &startSrc, &startDst, &width, &height,
                                            &empty);
    if (empty != 0 || startSrc == startDst) return false;
    const ByteRange a = byteRangeOf(*src, startSrc, width, height);
    const ByteRange b = byteRangeOf(*dst, startDst, width, height);
    return a.first <= b.last && b.first <= a.last;
}

// This library's answer to the same question.
inline bool libraryRefuses(const windowConst *src, const windowConst *dst) {
    uint64_t startSrc;
    uint64_t startDst;
    int32_t width;
    int32_t height;
    int32_t empty;
    return teqip_pelfunc_gcr1s1d(src, dst, &startSrc, &startDst, &width, &height, &empty) < 0;
}

// Whether the two windows, both with client origin (0, 0), really share a
// byte under their common rectangle (in place counts as not shared: the
// operation may run).
inline bool reallyShareMemory(const windowConst &src, const windowConst &dst) {
    if (src.firstPel == dst.firstPel) return false;
    const int32_t width = std::min(src.width, dst.width);
    const int32_t height = std::min(src.height, dst.height);
    auto eachByte = [&](const windowConst &w, auto &&visit) {
        for (int64_t row = 0; row < height; ++row)
            for (int64_t column = 0; column < width; ++column)
                for (int64_t byte = 0; byte < w.pelSize; ++byte)
                    if (visit(w.firstPel + uint64_t((row * w.pitch + column) * w.pelSize + byte)))
                        return true;
        return false;
    };
    std::unordered_set<uint64_t> bytes;
    eachByte(src, [&](uint64_t address) {
        bytes.insert(address);
        return false;
    });
    return eachByte(dst, [&](uint64_t address) { return bytes.count(address) != 0; });
}

struct Situation {
    const char *name;
    windowConst src;
    windowConst dst;
};

// A width by height window at root (rootX, rootY) of a storage whose pel
// (0, 0) lies at `root`.  Client origin (0, 0).
inline windowConst storageWindow(uint64_t root, int32_t pitch, int32_t pelSize, int32_t rootX,
                                 int32_t rootY, int32_t width, int32_t height) {
    return windowRecord(0, 0, width, height, rootX, rootY, pitch, pelSize, root);
}

// Real situations of pel operations on one 64 by 64 image of 4-byte pels
// (and a second image for the case of different storages).
inline std::vector<Situation> situations() {
    constexpr uint64_t image = 0x10000000;
    constexpr uint64_t other = 0x20000000;
    constexpr int32_t n = 64;
    constexpr int32_t half = n / 2;
    // The same image stored bottom-up: row 0 at the end, a negative pitch.
    constexpr uint64_t bottomUpRow0 = image + uint64_t((n - 1) * n * 4);
    return {
        {"tiles side by side", storageWindow(image, n, 4, 0, 0, half, half),
         storageWindow(image, n, 4, half, 0, half, half)},
        {"tiles one above the other", storageWindow(image, n, 4, 0, 0, half, half),
         storageWindow(image, n, 4, 0, half, half, half)},
        {"column strips", storageWindow(image, n, 4, 16, 0, 8, n),
         storageWindow(image, n, 4, 24, 0, 8, n)},
        // Even rows and odd rows: a storage of double pitch, odd rows in its
        // right half.
        {"interleaved rows", storageWindow(image, 2 * n, 4, 0, 0, n, half),
         storageWindow(image, 2 * n, 4, n, 0, n, half)},
        {"bottom-up tiles side by side", storageWindow(bottomUpRow0, -n, 4, 0, 0, half, half),
         storageWindow(bottomUpRow0, -n, 4, half, 0, half, half)},
        {"in place", storageWindow(image, n, 4, 8, 8, half, half),
         storageWindow(image, n, 4, 8, 8, half, half)},
        {"different storages", storageWindow(image, n, 4, 0, 0, n, n),
         storageWindow(other, n, 4, 0, 0, n, n)},
        {"tiles one pel apart", storageWindow(image, n, 4, 0, 0, half, half),
         storageWindow(image, n, 4, 1, 0, half, half)},
    };
}

}  // namespace bench

#endif
