// A freestanding program for a big-endian target (aarch64_be-linux-gnu,
// run under qemu-user by scripts/check_big_endian.sh): the library linked
// with stand-ins of the services that log the rectangles they are handed,
// field by field as the library's records define them.  The library stores
// rectangles whole, as 16-byte vectors of four lanes: the root rectangles of
// the overlap tests, their copies for the pair tests of the multi-window
// exports, and the destination rectangle of getTwoSourceDestRect.  Lanes or
// wider values laid out for a little-endian target would reach the service
// (or the caller) on a big-endian one with x and y, and width and height,
// swapped.  Every export runs once; exit status 0 when every rectangle and
// output arrives as made, else the number of the first wrong export; a line
// on standard output per export.
#include "teqimg.h"
#include "teqip_pelfunc.h"
#include "teqstd.h"

namespace {

// What the intersection service was handed, in call order.
struct Logged {
    rect32 first;
    rect32 second;
};
constexpr int maxLogged = 32;
Logged logged[maxLogged];
int loggedCount = 0;
rect32 commonOfWindows{};

// What a handle of the image services points at.
struct ProbeImage {
    windowConst window;  // what teqimg_windowConst_init copies
    rect32 rect;         // what teqimg_imageConst_getWindow reports
};
const ProbeImage &imageOf(imageConst handle) {
    return *reinterpret_cast<const ProbeImage *>(handle);
}

long systemCall(long number, long a, long b, long c) {
    register long x8 __asm__("x8") = number;
    register long x0 __asm__("x0") = a;
    register long x1 __asm__("x1") = b;
    register long x2 __asm__("x2") = c;
    __asm__ volatile("svc 0" : "+r"(x0) : "r"(x8), "r"(x1), "r"(x2) : "memory");
    return x0;
}

void say(const char *text) {
    long length = 0;
    while (text[length] != 0) ++length;
    systemCall(64, 1, reinterpret_cast<long>(text), length);  // write
}

[[noreturn]] void leave(int status) {
    systemCall(93, status, 0, 0);  // exit
    for (;;) {
    }
}

bool same(const rect32 &a, const rect32 &b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

int32_t clampedEnd(int32_t start, int32_t size) { return start + size; }

}  // namespace

extern "C" {

// The stand-in services: an intersection of rectangles in the plain way,
// each call logged; windows' common rectangle as the probe sets it; image
// handles that point at a ProbeImage.
int32_t teqstd_rect32_init(rect32 *rect, int32_t x, int32_t y, int32_t width, int32_t height) {
    rect->x = x;
    rect->y = y;
    rect->width = width;
    rect->height = height;
    return 0;
}

int32_t teqstd_rect32_intersect(rect32 *inout, const rect32 *other) {
    if (loggedCount < maxLogged) logged[loggedCount++] = Logged{*inout, *other};
    const int32_t left = inout->x > other->x ? inout->x : other->x;
    const int32_t top = inout->y > other->y ? inout->y : other->y;
    const int32_t right = clampedEnd(inout->x, inout->width) < clampedEnd(other->x, other->width)
                              ? clampedEnd(inout->x, inout->width)
                              : clampedEnd(other->x, other->width);
    const int32_t bottom = clampedEnd(inout->y, inout->height) < clampedEnd(other->y, other->height)
                               ? clampedEnd(inout->y, inout->height)
                               : clampedEnd(other->y, other->height);
    if (right <= left || bottom <= top) {
        *inout = rect32{left, top, 0, 0};
    } else {
        *inout = rect32{left, top, right - left, bottom - top};
    }
    return 0;
}

int32_t teqstd_rect32_initNull(rect32 *rect) {
    *rect = rect32{0, 0, 0, 0};
    return 0;
}

int32_t teqstd_rect32_trim(rect32 *, int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }

int32_t teqimg_windowConst_init(windowConst *window, imageConst image) {
    *window = imageOf(image).window;
    return 0;
}

int32_t teqimg_windowConst_gcr(const windowConst *, const windowConst *, rect32 *outRect,
                               uint64_t *) {
    *outRect = commonOfWindows;
    return 0;
}

int32_t teqimg_imageConst_getWindow(imageConst image, rect32 *outRect) {
    *outRect = imageOf(image).rect;
    return 0;
}

int32_t teqimg_imageConst_getIsBound(imageConst, int32_t *isBound) {
    *isBound = 1;
    return 0;
}

[[noreturn]] void _start() {
    // Six windows of one storage (pitch 100, pel size 1), each 20 by 3 with
    // client origin (0, 0), at roots no two of which share a pel: their
    // common rectangle is (0, 0, 20, 3) and their root rectangles
    // (rootX, rootY, 20, 3).
    constexpr int32_t roots[6][2] = {{10, 10}, {15, 17}, {40, 30}, {60, 5}, {5, 50}, {70, 40}};
    constexpr uint64_t storage = 0x10000000;
    constexpr rect32 common{0, 0, 20, 3};
    windowConst w[6] = {};
    rect32 rootRect[6] = {};
    for (int k = 0; k < 6; ++k) {
        w[k].width = 20;
        w[k].height = 3;
        w[k].pitch = 100;
        w[k].pelSize = 1;
        w[k].rootX = roots[k][0];
        w[k].rootY = roots[k][1];
        w[k].firstPel = storage + uint64_t(roots[k][1]) * 100 + uint64_t(roots[k][0]);
        rootRect[k] = rect32{roots[k][0], roots[k][1], 20, 3};
    }
    commonOfWindows = common;
    int failed = 0;
    const auto report = [&](int number, bool ok, const char *passed, const char *wrong) {
        say(ok ? passed : wrong);
        if (!ok && failed == 0) failed = number;
    };

    // The common-rectangle exports: the intersections of the windows'
    // rectangles, then, where the export tests pairs, one intersection of
    // two root rectangles per pair, in the export's order; every output.
    struct Gcr {
        const char *passed;
        const char *wrong;
        int windowCount;
        int pairCount;
        int pairs[12][2];
    };
    static const Gcr gcrs[] = {
        {"ok - gcr1s1d: root rectangles and outputs\n", "not ok - gcr1s1d\n", 2, 1, {{0, 1}}},
        {"ok - gcrTwoWindowIgnoreOverlap: outputs\n",
         "not ok - gcrTwoWindowIgnoreOverlap\n",
         2,
         0,
         {}},
        {"ok - gcr2s1d: root rectangles and outputs\n",
         "not ok - gcr2s1d\n",
         3,
         2,
         {{0, 2}, {1, 2}}},
        {"ok - gcr3s1d: root rectangles and outputs\n",
         "not ok - gcr3s1d\n",
         4,
         3,
         {{0, 3}, {1, 3}, {2, 3}}},
        {"ok - gcr3s3d: root rectangles and outputs\n",
         "not ok - gcr3s3d\n",
         6,
         12,
         {{0, 3},
          {0, 4},
          {0, 5},
          {1, 3},
          {1, 4},
          {1, 5},
          {2, 3},
          {2, 4},
          {2, 5},
          {3, 4},
          {3, 5},
          {4, 5}}},
    };
    for (int g = 0; g < 5; ++g) {
        const Gcr &gcr = gcrs[g];
        uint64_t starts[6] = {};
        int32_t width = 0;
        int32_t height = 0;
        int32_t empty = -1;
        loggedCount = 0;
        int32_t status = -1;
        switch (g) {
            case 0:
                status = teqip_pelfunc_gcr1s1d(&w[0], &w[1], &starts[0], &starts[1], &width,
                                               &height, &empty);
                break;
            case 1:
                status = teqip_pelfunc_gcrTwoWindowIgnoreOverlap(
                    &w[0], &w[1], &starts[0], &starts[1], &width, &height, &empty);
                break;
            case 2:
                status = teqip_pelfunc_gcr2s1d(&w[0], &w[1], &w[2], &starts[0], &starts[1],
                                               &starts[2], &width, &height, &empty);
                break;
            case 3:
                status = teqip_pelfunc_gcr3s1d(&w[0], &w[1], &w[2], &w[3], &starts[0], &starts[1],
                                               &starts[2], &starts[3], &width, &height, &empty);
                break;
            default:
                status = teqip_pelfunc_gcr3s3d(&w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &starts[0],
                                               &starts[1], &starts[2], &starts[3], &starts[4],
                                               &starts[5], &width, &height, &empty);
                break;
        }
        const int windowIntersections = gcr.windowCount - 1;
        bool ok = status == 0 && width == 20 && height == 3 && empty == 0 &&
                  loggedCount == windowIntersections + gcr.pairCount;
        for (int k = 0; ok && k < gcr.windowCount; ++k) ok = starts[k] == w[k].firstPel;
        for (int t = 0; ok && t < gcr.pairCount; ++t) {
            const Logged &pair = logged[windowIntersections + t];
            ok = same(pair.first, rootRect[gcr.pairs[t][0]]) &&
                 same(pair.second, rootRect[gcr.pairs[t][1]]);
        }
        report(g + 1, ok, gcr.passed, gcr.wrong);
    }

    // The two overlap exports: one intersection of the two root rectangles,
    // the windows' own or those that the image library's records give.
    loggedCount = 0;
    int32_t status = teqip_pelfunc_checkMemoryOverlap(&w[0], &w[1]);
    report(6,
           status == 0 && loggedCount == 1 && same(logged[0].first, rootRect[0]) &&
               same(logged[0].second, rootRect[1]),
           "ok - checkMemoryOverlap: root rectangles\n", "not ok - checkMemoryOverlap\n");
    ProbeImage images[3] = {};
    images[0].window = w[0];
    images[1].window = w[1];
    loggedCount = 0;
    status = teqip_pelfunc_checkMemoryOverlapImage(reinterpret_cast<imageConst>(&images[0]),
                                                   reinterpret_cast<imageConst>(&images[1]));
    report(7,
           status == 0 && loggedCount == 1 && same(logged[0].first, rootRect[0]) &&
               same(logged[0].second, rootRect[1]),
           "ok - checkMemoryOverlapImage: root rectangles\n", "not ok - checkMemoryOverlapImage\n");

    // The destination rectangle, stored whole into the caller's: the two
    // sources' windows met, then the bound destination's, every field
    // different.
    images[0].rect = rect32{0, 0, 30, 20};
    images[1].rect = rect32{5, 3, 30, 20};
    images[2].rect = rect32{2, 1, 10, 40};
    rect32 destination{};
    status = teqip_pelfunc_getTwoSourceDestRect(
        reinterpret_cast<imageConst>(&images[0]), reinterpret_cast<imageConst>(&images[1]),
        reinterpret_cast<imageConst>(&images[2]), 2, &destination);
    report(8, status == 0 && same(destination, rect32{5, 3, 7, 17}),
           "ok - getTwoSourceDestRect: (5,3,7,17)\n", "not ok - getTwoSourceDestRect\n");
    leave(failed);
}

}  // extern "C"
