// bench_cases.h - the calls that the benchmark, the instruction-count driver
// and their own tests make: for each export and path, the window records or
// images it is called with, and the floor, the very service calls that the
// export makes on that path, made directly.
//
// Window records here point at made-up root storages (no pel memory exists
// behind them): the library never touches a pel, only addresses.
#ifndef TEQIP_BENCH_CASES_H
#define TEQIP_BENCH_CASES_H

#include <array>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "all_exports.h"
#include "teqimg.h"
#include "teqip_pelfunc.h"
#include "teqstd.h"

namespace bench {

// ---- What is measured --------------------------------------------------------

using all_exports::Export;

enum class Path {
    otherStorages,  // every window in a root storage of its own
    oneStorage,     // one root storage, windows side by side: every pair is tested and passes
    overlap,        // the first destination overlaps the first source
    inPlace,        // each destination is the source of the same number
    empty,          // the last window's rectangle only touches the others
    destBound,      // getTwoSourceDestRect: destination bound, its window met too
    destUnbound,    // getTwoSourceDestRect: destination unbound
    trimRefused,    // getTwoSourceDestRect: the first source's trim refused
    sourceCount,    // getTwoSourceDestRect: three sources, refused at once
};
constexpr int pathCount = 9;

// Windows of 1 by 1 pels, or of 2^15 by 2^15 = 2^30 pels: the cost must not
// depend on it.
enum class Scale { tiny, huge };

inline int32_t sideOf(Scale scale) { return scale == Scale::tiny ? 1 : int32_t{1} << 15; }

inline const char *nameOf(Export e) { return all_exports::name(e); }

inline const char *nameOf(Path p) {
    static constexpr const char *names[] = {"otherStorages", "oneStorage",  "overlap",
                                            "inPlace",       "empty",       "destBound",
                                            "destUnbound",   "trimRefused", "sourceCount"};
    static_assert(std::size(names) == pathCount && int(Path::sourceCount) == pathCount - 1);
    return names[static_cast<int>(p)];
}

inline const char *nameOf(Scale s) { return s == Scale::tiny ? "1x1" : "2^30"; }

struct Case {
    Export exp;
    Path path;
};

// Test parameters and failure messages name them.
inline void PrintTo(Path p, std::ostream *out) { *out << nameOf(p); }
inline void PrintTo(Scale s, std::ostream *out) { *out << nameOf(s); }
inline void PrintTo(const Case &c, std::ostream *out) {
    *out << nameOf(c.exp) << "/" << nameOf(c.path);
}

// The paths that matter for an export of each kind.
inline std::vector<Path> pathsOf(Export e) {
    switch (all_exports::kind(e)) {
        case all_exports::Kind::windowOverlap:
        case all_exports::Kind::imageOverlap:
            return {Path::otherStorages, Path::oneStorage, Path::overlap, Path::empty};
        case all_exports::Kind::commonRect:
            return {Path::otherStorages, Path::oneStorage, Path::overlap, Path::inPlace,
                    Path::empty};
        case all_exports::Kind::commonRectUnchecked:
            return {Path::oneStorage, Path::overlap, Path::empty};
        case all_exports::Kind::destRect:
            return {Path::destBound, Path::destUnbound, Path::trimRefused, Path::sourceCount};
    }
    return {};
}

// Every export, in the registry's order, with the paths that matter for it.
inline std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (Export e : all_exports::everyExport)
        for (Path p : pathsOf(e)) cases.push_back({e, p});
    return cases;
}

// Window count and source count of the window-record exports.
inline int windowCountOf(Export e) { return all_exports::windowCount(e); }
inline int sourceCountOf(Export e) { return all_exports::sourceCount(e); }

// ---- Window records ----------------------------------------------------------

// Made-up root addresses, far apart.
inline uint64_t storageAddress(int storage) {
    return uint64_t{0x100000000000} + uint64_t(storage) * uint64_t{0x10000000000};
}

// A side by side window at root column rootX, row 1 of a storage whose rows
// hold eight windows.  Client origin (0, 0).
inline windowConst windowAt(int storage, int32_t rootX, int32_t side, int32_t pelSize = 1) {
    windowConst w{};
    w.width = side;
    w.height = side;
    w.rootX = rootX;
    w.rootY = 1;
    w.pitch = 8 * side;
    w.pelSize = pelSize;
    w.firstPel = storageAddress(storage) +
                 (uint64_t(w.pitch) * uint64_t(w.rootY) + uint64_t(rootX)) * uint64_t(pelSize);
    return w;
}

// The windows of one call of a window-record export, and where they are.
// Not copied: `windows` points into `records`.
struct WindowSet {
    WindowSet() = default;
    WindowSet(const WindowSet &) = delete;
    WindowSet &operator=(const WindowSet &) = delete;

    std::array<windowConst, 6> records{};
    std::array<const windowConst *, 6> windows{};
    int count = 0;
    int sources = 0;
};

inline void makeWindows(Export e, Path path, Scale scale, WindowSet &set) {
    set.count = windowCountOf(e);
    set.sources = sourceCountOf(e);
    const int32_t side = sideOf(scale);
    for (int k = 0; k < set.count; ++k) {
        set.records[k] =
            path == Path::otherStorages ? windowAt(k, 0, side) : windowAt(0, k * side, side);
        set.windows[k] = &set.records[k];
    }
    switch (path) {
        case Path::overlap:
            // The first source's pels seen as pels of two bytes: the same root
            // storage and root rectangle, at another start address.
            set.records[set.sources] = windowAt(0, 0, side, 2);
            break;
        case Path::inPlace:
            for (int k = set.sources; k < set.count; ++k)
                set.windows[k] = set.windows[k - set.sources];
            break;
        case Path::empty:
            // Moved in client coordinates so that it only touches the others.
            set.records[set.count - 1].x = side;
            break;
        default: break;
    }
}

// ---- A model of the library's own arithmetic, for the floors -----------------

inline uint64_t rootAddressOf(const windowConst &w) {
    return w.firstPel -
           (uint64_t(int64_t{w.pitch}) * uint64_t(int64_t{w.rootY}) + uint64_t(int64_t{w.rootX})) *
               uint64_t(int64_t{w.pelSize});
}
inline uint64_t startAddressOf(const windowConst &w, const rect32 &c) {
    const uint64_t dy = uint64_t(int64_t(int32_t(uint32_t(c.y) - uint32_t(w.y))));
    const uint64_t dx = uint64_t(int64_t(int32_t(uint32_t(c.x) - uint32_t(w.x))));
    return w.firstPel + (dy * uint64_t(int64_t{w.pitch}) + dx) * uint64_t(int64_t{w.pelSize});
}
inline rect32 rootRectOf(const windowConst &w, const rect32 &c) {
    return rect32{int32_t(uint32_t(c.x) - uint32_t(w.x) + uint32_t(w.rootX)),
                  int32_t(uint32_t(c.y) - uint32_t(w.y) + uint32_t(w.rootY)), c.width, c.height};
}

// The root-rectangle intersections that the overlap tests of a call make.
struct Floor {
    std::vector<std::array<rect32, 2>> pairIntersections;
};

// The overlap test of winA and winB under common, as the library runs it.
// Returns whether it refused.
inline bool planPairTest(const windowConst &a, const windowConst &b, const rect32 &common,
                         Floor &floor) {
    if (rootAddressOf(a) != rootAddressOf(b)) return false;
    floor.pairIntersections.push_back({rootRectOf(a, common), rootRectOf(b, common)});
    rect32 meet = rootRectOf(a, common);
    const rect32 other = rootRectOf(b, common);
    teqstd_rect32_intersect(&meet, &other);
    return meet.width != 0 || meet.height != 0;
}

// The floor of a common-rectangle export: which pairs it tests.
inline Floor planGcr(const WindowSet &set, bool checkOverlap) {
    Floor floor;
    rect32 common{set.windows[0]->x, set.windows[0]->y, set.windows[0]->width,
                  set.windows[0]->height};
    for (int k = 1; k < set.count; ++k) {
        const windowConst &w = *set.windows[k];
        const rect32 r{w.x, w.y, w.width, w.height};
        teqstd_rect32_intersect(&common, &r);
    }
    if (!checkOverlap || common.width == 0 || common.height == 0) return floor;
    for (int i = 0; i < set.count - 1; ++i)
        for (int j = i + 1 > set.sources ? i + 1 : set.sources; j < set.count; ++j) {
            const windowConst &a = *set.windows[i];
            const windowConst &b = *set.windows[j];
            if (startAddressOf(a, common) == startAddressOf(b, common)) continue;
            if (planPairTest(a, b, common, floor)) return floor;
        }
    return floor;
}

// The floor of an overlap export, given the two windows it will compare.
inline Floor planOverlap(const windowConst &a, const windowConst &b) {
    Floor floor;
    rect32 common;
    uint64_t scratch;
    teqimg_windowConst_gcr(&a, &b, &common, &scratch);
    planPairTest(a, b, common, floor);
    return floor;
}

// ---- The floors: the service calls alone -------------------------------------
// noinline, so that the benchmark loop calls them as it calls the exports.
//
// A floor is what any caller of the same services pays: the very calls, and
// the reads of every rectangle that the services hand back and that the
// export must read, field by field, as the export reads them (a service may
// have stored the rectangle in pieces, and a load that spans several stores
// waits for them): the common rectangle, each pair test's intersection
// (its width and height) and the destination rectangle.  Nothing else of
// the export's own work: no start or root address, no output.

#define BENCH_NOINLINE __attribute__((noinline))

// The fields of a rectangle a service handed back, each read once.
inline int32_t readFields(const rect32 &r) {
    const volatile rect32 &fields = r;
    return fields.x ^ fields.y ^ fields.width ^ fields.height;
}
inline int32_t readSize(const rect32 &r) {
    const volatile rect32 &fields = r;
    return fields.width | fields.height;
}

inline int32_t floorPairTests(const Floor &floor) {
    int32_t status = 0;
    int32_t read = 0;
    rect32 meets[15];
    size_t k = 0;
    for (const auto &pair : floor.pairIntersections) meets[k++] = pair[0];
    k = 0;
    for (const auto &pair : floor.pairIntersections) {
        status = teqstd_rect32_intersect(&meets[k], &pair[1]);
        read |= readSize(meets[k++]);
    }
    return status + (read & 1);
}

BENCH_NOINLINE inline int32_t floorGcr(const WindowSet &set, const Floor &floor) {
    rect32 rects[6];
    for (int k = 0; k < set.count; ++k) {
        const windowConst &w = *set.windows[k];
        teqstd_rect32_init(&rects[k], w.x, w.y, w.width, w.height);
    }
    int32_t status = 0;
    for (int k = 1; k < set.count; ++k) status = teqstd_rect32_intersect(&rects[0], &rects[k]);
    return status + (readFields(rects[0]) & 1) + floorPairTests(floor);
}

// The overlap exports read the common rectangle only for windows in one
// storage, the only ones with a pair intersection.
inline int32_t floorOverlapCalls(const windowConst *a, const windowConst *b, const Floor &floor) {
    rect32 common;
    uint64_t scratch;
    int32_t status = teqimg_windowConst_gcr(a, b, &common, &scratch);
    if (!floor.pairIntersections.empty()) status += readFields(common) & 1;
    return status + floorPairTests(floor);
}

BENCH_NOINLINE inline int32_t floorCheckMemoryOverlap(const windowConst *a, const windowConst *b,
                                                      const Floor &floor) {
    return floorOverlapCalls(a, b, floor);
}

BENCH_NOINLINE inline int32_t floorCheckMemoryOverlapImage(imageConst a, imageConst b,
                                                           const Floor &floor) {
    windowConst wa;
    windowConst wb;
    teqimg_windowConst_init(&wa, a);
    teqimg_windowConst_init(&wb, b);
    return floorOverlapCalls(&wa, &wb, floor);
}

// The destination-rectangle export's calls on one path.
struct DestRectCall {
    imageConst src0 = nullptr;
    imageConst src1 = nullptr;
    imageConst dst = nullptr;
    int32_t sourceCount = 2;
    bool trimRefused[2] = {false, false};
    bool bound = false;
};

BENCH_NOINLINE inline int32_t floorGetTwoSourceDestRect(const DestRectCall &c) {
    if (c.sourceCount != 2) return 0;
    rect32 source[2];
    teqimg_imageConst_getWindow(c.src0, &source[0]);
    teqimg_imageConst_getWindow(c.src1, &source[1]);
    for (int k = 0; k < 2; ++k) {
        teqstd_rect32_trim(&source[k], 0, 0, 0, 0, 1);
        if (c.trimRefused[k]) teqstd_rect32_initNull(&source[k]);
    }
    int32_t isBound = 0;
    teqimg_imageConst_getIsBound(c.dst, &isBound);
    int32_t status = teqstd_rect32_intersect(&source[0], &source[1]);
    if (c.bound) {
        rect32 destination;
        teqimg_imageConst_getWindow(c.dst, &destination);
        status = teqstd_rect32_intersect(&source[0], &destination);
    }
    return status + (readFields(source[0]) & 1);
}

// Which of its calls the export makes, found by asking the services once.
inline void planDestRect(DestRectCall &c) {
    const imageConst sources[] = {c.src0, c.src1};
    for (int k = 0; k < 2; ++k) {
        rect32 r;
        teqimg_imageConst_getWindow(sources[k], &r);
        c.trimRefused[k] = teqstd_rect32_trim(&r, 0, 0, 0, 0, 1) < 0;
    }
    int32_t isBound = 0;
    teqimg_imageConst_getIsBound(c.dst, &isBound);
    c.bound = isBound != 0;
}

}  // namespace bench

#endif
