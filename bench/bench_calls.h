// bench_calls.h - one export on one path, ready to be called again and again,
// and its floor.  Shared by the benchmark and the instruction-count driver so
// that both measure the very same calls.
#ifndef TEQIP_BENCH_CALLS_H
#define TEQIP_BENCH_CALLS_H

#include "bench_cases.h"
#include "bench_images.h"

namespace bench {

// The outputs that the exports write.
struct Outputs {
    uint64_t addresses[6] = {};
    int32_t width = 0;
    int32_t height = 0;
    int32_t empty = 0;
    rect32 rect{};
};

// The eight exports as pointers: those the program links by default, or
// those of another build of the library loaded beside it.
struct Api {
    decltype(&teqip_pelfunc_checkMemoryOverlap) checkMemoryOverlap =
        teqip_pelfunc_checkMemoryOverlap;
    decltype(&teqip_pelfunc_checkMemoryOverlapImage) checkMemoryOverlapImage =
        teqip_pelfunc_checkMemoryOverlapImage;
    decltype(&teqip_pelfunc_gcr1s1d) gcr1s1d = teqip_pelfunc_gcr1s1d;
    decltype(&teqip_pelfunc_gcr2s1d) gcr2s1d = teqip_pelfunc_gcr2s1d;
    decltype(&teqip_pelfunc_gcr3s1d) gcr3s1d = teqip_pelfunc_gcr3s1d;
    decltype(&teqip_pelfunc_gcr3s3d) gcr3s3d = teqip_pelfunc_gcr3s3d;
    decltype(&teqip_pelfunc_gcrTwoWindowIgnoreOverlap) gcrTwoWindowIgnoreOverlap =
        teqip_pelfunc_gcrTwoWindowIgnoreOverlap;
    decltype(&teqip_pelfunc_getTwoSourceDestRect) getTwoSourceDestRect =
        teqip_pelfunc_getTwoSourceDestRect;
};

inline const Api linkedApi{};

// One call of window-record export E, as a pel operation makes it.
template <Export E>
inline int32_t callWindows(const WindowSet &s, Outputs &o, const Api &api) {
    const windowConst *const *w = s.windows.data();
    uint64_t *a = o.addresses;
    if constexpr (E == Export::checkMemoryOverlap) {
        return api.checkMemoryOverlap(w[0], w[1]);
    } else if constexpr (E == Export::gcr1s1d) {
        return api.gcr1s1d(w[0], w[1], &a[0], &a[1], &o.width, &o.height, &o.empty);
    } else if constexpr (E == Export::gcr2s1d) {
        return api.gcr2s1d(w[0], w[1], w[2], &a[0], &a[1], &a[2], &o.width, &o.height, &o.empty);
    } else if constexpr (E == Export::gcr3s1d) {
        return api.gcr3s1d(w[0], w[1], w[2], w[3], &a[0], &a[1], &a[2], &a[3], &o.width, &o.height,
                           &o.empty);
    } else if constexpr (E == Export::gcr3s3d) {
        return api.gcr3s3d(w[0], w[1], w[2], w[3], w[4], w[5], &a[0], &a[1], &a[2], &a[3], &a[4],
                           &a[5], &o.width, &o.height, &o.empty);
    } else {
        static_assert(E == Export::gcrTwoWindowIgnoreOverlap);
        return api.gcrTwoWindowIgnoreOverlap(w[0], w[1], &a[0], &a[1], &o.width, &o.height,
                                             &o.empty);
    }
}

// The floor of a window-record export.
inline Floor planWindows(Export e, const WindowSet &s) {
    return e == Export::checkMemoryOverlap ? planOverlap(*s.windows[0], *s.windows[1])
                                           : planGcr(s, e != Export::gcrTwoWindowIgnoreOverlap);
}

// Everything one export needs on one path, made once before it is called
// again and again.
struct Prepared {
    Prepared(Export e, Path path, Scale scale) {
        if (e == Export::checkMemoryOverlapImage || e == Export::getTwoSourceDestRect) {
            makeImages(e, path, scale, images);
        } else {
            makeWindows(e, path, scale, windows);
            floor = planWindows(e, windows);
        }
    }

    WindowSet windows;
    ImageSet images;
    Floor floor;
    Outputs out;
};

template <Export E>
inline int32_t callExportOf(Prepared &p, const Api &api) {
    if constexpr (E == Export::checkMemoryOverlapImage) {
        return api.checkMemoryOverlapImage(p.images.a, p.images.b);
    } else if constexpr (E == Export::getTwoSourceDestRect) {
        const DestRectCall &d = p.images.dest;
        return api.getTwoSourceDestRect(d.src0, d.src1, d.dst, d.sourceCount, &p.out.rect);
    } else {
        return callWindows<E>(p.windows, p.out, api);
    }
}
template <Export E>
inline int32_t callExport(Prepared &p) {
    return callExportOf<E>(p, linkedApi);
}

// The service calls alone that export E makes on the prepared path.
template <Export E>
inline int32_t callFloor(Prepared &p) {
    if constexpr (E == Export::checkMemoryOverlap) {
        return floorCheckMemoryOverlap(p.windows.windows[0], p.windows.windows[1], p.floor);
    } else if constexpr (E == Export::checkMemoryOverlapImage) {
        return floorCheckMemoryOverlapImage(p.images.a, p.images.b, p.images.floor);
    } else if constexpr (E == Export::getTwoSourceDestRect) {
        return floorGetTwoSourceDestRect(p.images.dest);
    } else {
        return floorGcr(p.windows, p.floor);
    }
}

using CallFn = int32_t (*)(Prepared &);

// Export e's call and floor as plain functions, for tables of cases.
inline CallFn exportFn(Export e) {
    constexpr CallFn fns[] = {callExport<Export::checkMemoryOverlap>,
                              callExport<Export::checkMemoryOverlapImage>,
                              callExport<Export::gcr1s1d>,
                              callExport<Export::gcr2s1d>,
                              callExport<Export::gcr3s1d>,
                              callExport<Export::gcr3s3d>,
                              callExport<Export::gcrTwoWindowIgnoreOverlap>,
                              callExport<Export::getTwoSourceDestRect>};
    return fns[static_cast<int>(e)];
}
inline CallFn floorFn(Export e) {
    constexpr CallFn fns[] = {callFloor<Export::checkMemoryOverlap>,
                              callFloor<Export::checkMemoryOverlapImage>,
                              callFloor<Export::gcr1s1d>,
                              callFloor<Export::gcr2s1d>,
                              callFloor<Export::gcr3s1d>,
                              callFloor<Export::gcr3s3d>,
                              callFloor<Export::gcrTwoWindowIgnoreOverlap>,
                              callFloor<Export::getTwoSourceDestRect>};
    return fns[static_cast<int>(e)];
}

}  // namespace bench

#endif
