// all_exports.h - the library's eight exports behind one call, for the tests
// that run every export the same way (threads, allocation counting, guarded
// pages, fuzzing).
#ifndef TEQIP_TESTS_ALL_EXPORTS_H
#define TEQIP_TESTS_ALL_EXPORTS_H

#include <cstdint>
#include <ostream>

#include "teqip_pelfunc.h"

namespace all_exports {

enum class Export {
    checkMemoryOverlap,
    checkMemoryOverlapImage,
    gcr1s1d,
    gcr2s1d,
    gcr3s1d,
    gcr3s3d,
    gcrTwoWindowIgnoreOverlap,
    getTwoSourceDestRect,
};
constexpr int exportCount = 8;
constexpr Export everyExport[exportCount] = {Export::checkMemoryOverlap,
                                             Export::checkMemoryOverlapImage,
                                             Export::gcr1s1d,
                                             Export::gcr2s1d,
                                             Export::gcr3s1d,
                                             Export::gcr3s3d,
                                             Export::gcrTwoWindowIgnoreOverlap,
                                             Export::getTwoSourceDestRect};

inline const char *name(Export e) {
    switch (e) {
        case Export::checkMemoryOverlap: return "checkMemoryOverlap";
        case Export::checkMemoryOverlapImage: return "checkMemoryOverlapImage";
        case Export::gcr1s1d: return "gcr1s1d";
        case Export::gcr2s1d: return "gcr2s1d";
        case Export::gcr3s1d: return "gcr3s1d";
        case Export::gcr3s3d: return "gcr3s3d";
        case Export::gcrTwoWindowIgnoreOverlap: return "gcrTwoWindowIgnoreOverlap";
        case Export::getTwoSourceDestRect: return "getTwoSourceDestRect";
    }
    return "?";
}

inline void PrintTo(Export e, std::ostream *out) { *out << name(e); }

// How many window records an export takes (0 for those that take images),
// and how many of them are sources.
inline int windowCount(Export e) {
    switch (e) {
        case Export::checkMemoryOverlap:
        case Export::gcr1s1d:
        case Export::gcrTwoWindowIgnoreOverlap: return 2;
        case Export::gcr2s1d: return 3;
        case Export::gcr3s1d: return 4;
        case Export::gcr3s3d: return 6;
        default: return 0;
    }
}
inline int sourceCount(Export e) {
    switch (e) {
        case Export::gcr2s1d: return 2;
        case Export::gcr3s1d:
        case Export::gcr3s3d: return 3;
        default: return 1;
    }
}
inline bool isCommonRect(Export e) {
    return windowCount(e) != 0 && e != Export::checkMemoryOverlap;
}

// The most service calls a call of each export may make.
inline int serviceCallBound(Export e) {
    switch (e) {
        case Export::checkMemoryOverlap: return 2;
        case Export::checkMemoryOverlapImage: return 4;
        case Export::gcr1s1d: return 4;
        case Export::gcr2s1d: return 7;
        case Export::gcr3s1d: return 10;
        case Export::gcr3s3d: return 23;
        case Export::gcrTwoWindowIgnoreOverlap: return 3;
        case Export::getTwoSourceDestRect: return 10;
    }
    return 0;
}

// Everything a call may be given.  Windows are used in order (sources first),
// images as imageA, imageB or src0, src1, dst.
struct Inputs {
    const windowConst *windows[6];
    imageConst images[3];
    int32_t sourceCount;  // of getTwoSourceDestRect
};
struct Outputs {
    uint64_t *addresses[6];
    int32_t *width;
    int32_t *height;
    int32_t *empty;
    rect32 *rect;
};

inline int32_t call(Export e, const Inputs &in, const Outputs &out) {
    const windowConst *const *w = in.windows;
    uint64_t *const *a = out.addresses;
    switch (e) {
        case Export::checkMemoryOverlap: return teqip_pelfunc_checkMemoryOverlap(w[0], w[1]);
        case Export::checkMemoryOverlapImage:
            return teqip_pelfunc_checkMemoryOverlapImage(in.images[0], in.images[1]);
        case Export::gcr1s1d:
            return teqip_pelfunc_gcr1s1d(w[0], w[1], a[0], a[1], out.width, out.height, out.empty);
        case Export::gcr2s1d:
            return teqip_pelfunc_gcr2s1d(w[0], w[1], w[2], a[0], a[1], a[2], out.width, out.height,
                                         out.empty);
        case Export::gcr3s1d:
            return teqip_pelfunc_gcr3s1d(w[0], w[1], w[2], w[3], a[0], a[1], a[2], a[3], out.width,
                                         out.height, out.empty);
        case Export::gcr3s3d:
            return teqip_pelfunc_gcr3s3d(w[0], w[1], w[2], w[3], w[4], w[5], a[0], a[1], a[2], a[3],
                                         a[4], a[5], out.width, out.height, out.empty);
        case Export::gcrTwoWindowIgnoreOverlap:
            return teqip_pelfunc_gcrTwoWindowIgnoreOverlap(w[0], w[1], a[0], a[1], out.width,
                                                           out.height, out.empty);
        case Export::getTwoSourceDestRect:
            return teqip_pelfunc_getTwoSourceDestRect(in.images[0], in.images[1], in.images[2],
                                                      in.sourceCount, out.rect);
    }
    return 0;
}

// The outputs of one call held by value, for comparing calls.
struct Result {
    int32_t status = 0;
    uint64_t addresses[6] = {};
    int32_t width = 0, height = 0, empty = 0;
    rect32 rect{};

    Outputs outputs() {
        return Outputs{{&addresses[0], &addresses[1], &addresses[2], &addresses[3], &addresses[4],
                        &addresses[5]},
                       &width,
                       &height,
                       &empty,
                       &rect};
    }
    bool operator==(const Result &o) const {
        for (int k = 0; k < 6; ++k)
            if (addresses[k] != o.addresses[k]) return false;
        return status == o.status && width == o.width && height == o.height && empty == o.empty &&
               rect.x == o.rect.x && rect.y == o.rect.y && rect.width == o.rect.width &&
               rect.height == o.rect.height;
    }
};

// A Result whose every output holds a pattern that no call writes by chance,
// so that an output left untouched is seen.
inline Result sentinels() {
    Result r;
    for (uint64_t &a : r.addresses) a = 0xA5A5A5A5A5A5A5A5u;
    r.width = r.height = r.empty = static_cast<int32_t>(0xA5A5A5A5u);
    r.rect = rect32{r.width, r.width, r.width, r.width};
    return r;
}

// Runs one call with every output fed from a Result that starts as `fill`.
inline Result run(Export e, const Inputs &in, const Result &fill = Result{}) {
    Result r = fill;
    r.status = call(e, in, r.outputs());
    return r;
}

}  // namespace all_exports

#endif
