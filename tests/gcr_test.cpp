// The common-rectangle exports (a row each in allGcrs() below), run against
// the scriptable fake of the image and standard-types libraries.
//
// The exports share one procedure, so most situations are one table row run
// through every export it applies to: an adapter calls any of them with an
// array of windows and an array of address outputs.  The overlap tests are
// read back from the fake's log: each pair test is one intersection of two
// root rectangles, and every window of a layout has a root rectangle of its
// own, so the log names the pair and which window came first.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "all_exports.h"
#include "support/window_record.h"
#include "teqfake.h"
#include "teqip_pelfunc.h"

bool operator==(const rect32 &a, const rect32 &b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
void PrintTo(const rect32 &r, std::ostream *out) {
    *out << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

namespace {

using teqfake::Service;
using Pair = std::pair<int, int>;
using Pairs = std::vector<Pair>;

constexpr int maxWindows = 6;

// ---- The exports behind one call ---------------------------------------------

using UniformCall = int32_t (*)(const windowConst *const *w, uint64_t *const *a, int32_t *width,
                                int32_t *height, int32_t *empty);

// Export E with its windows and address outputs in arrays, through the
// registry's call adapter.
template <all_exports::Export E>
int32_t callUniform(const windowConst *const *w, uint64_t *const *a, int32_t *ow, int32_t *oh,
                    int32_t *oe) {
    all_exports::Inputs in{};
    all_exports::Outputs out{};
    for (int k = 0; k < all_exports::windowCount(E); ++k) {
        in.windows[k] = w[k];
        out.addresses[k] = a[k];
    }
    out.width = ow;
    out.height = oh;
    out.empty = oe;
    return all_exports::call(E, in, out);
}

struct Gcr {
    std::string name;
    int windowCount;
    int sourceCount;
    Pairs pairs;  // the pairs the export tests, in its order, earlier window first
    UniformCall call;
};

void PrintTo(const Gcr &gcr, std::ostream *out) { *out << gcr.name; }

// Export E's row: its name and counts from the registry, the pairs it tests.
template <all_exports::Export E>
Gcr gcrRow(Pairs pairs) {
    return Gcr{all_exports::name(E), all_exports::windowCount(E), all_exports::sourceCount(E),
               std::move(pairs), callUniform<E>};
}

const std::vector<Gcr> &allGcrs() {
    using all_exports::Export;
    static const std::vector<Gcr> all = {
        gcrRow<Export::gcr1s1d>({{0, 1}}),
        gcrRow<Export::gcrTwoWindowIgnoreOverlap>({}),
        gcrRow<Export::gcr2s1d>({{0, 2}, {1, 2}}),
        gcrRow<Export::gcr3s1d>({{0, 3}, {1, 3}, {2, 3}}),
        gcrRow<Export::gcr3s3d>({{0, 3},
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
                                 {4, 5}}),
    };
    return all;
}

// The table has a row for each common-rectangle export of the registry of
// the exports, and pairs exactly for the exports that test them: every pair
// with a destination in it, once.
TEST(GcrTable, HasARowForEveryCommonRectExport) {
    size_t rows = 0;
    for (all_exports::Export e : all_exports::everyExport) {
        if (!all_exports::isCommonRect(e)) continue;
        ++rows;
        const int n = all_exports::windowCount(e);
        const int sources = all_exports::sourceCount(e);
        const int destinations = n - sources;
        const size_t pairs =
            !all_exports::testsOverlap(e)
                ? 0
                : size_t(sources * destinations + destinations * (destinations - 1) / 2);
        bool found = false;
        for (const Gcr &gcr : allGcrs()) {
            if (gcr.name != all_exports::name(e)) continue;
            found = true;
            EXPECT_EQ(gcr.pairs.size(), pairs) << gcr.name;
            std::set<Pair> distinct;
            for (const Pair &p : gcr.pairs) {
                EXPECT_TRUE(p.first < p.second && p.second >= sources && p.second < n)
                    << gcr.name << " pair (" << p.first << ", " << p.second << ")";
                distinct.insert(p);
            }
            EXPECT_EQ(distinct.size(), gcr.pairs.size()) << gcr.name << ": a pair twice";
        }
        EXPECT_TRUE(found) << "no row for " << all_exports::name(e);
    }
    EXPECT_EQ(allGcrs().size(), rows);
}

// The exports that run the overlap test.
std::vector<Gcr> checkingGcrs() {
    std::vector<Gcr> checking;
    for (const Gcr &gcr : allGcrs())
        if (!gcr.pairs.empty()) checking.push_back(gcr);
    return checking;
}

const Gcr &gcrNamed(const std::string &name) {
    for (const Gcr &gcr : allGcrs())
        if (gcr.name == name) return gcr;
    ADD_FAILURE() << "no export " << name;
    return allGcrs().front();
}

// ---- Windows ------------------------------------------------------------------

constexpr uint64_t sharedRoot = 0x100000;  // root address of the storage most windows share
constexpr uint64_t otherRoot = 0x900000;   // root address of another storage

// Window k of a layout has the client rectangle (3, 7, 10 + k, 11 + 2k): all
// contain window 0's, so that is the common rectangle, at every window's first
// pel.  Different sizes per window let the log tell the windows' inits apart.
constexpr rect32 common{3, 7, 10, 11};

// Window k with its first pel at (rootX, rootY) of the storage at `root`.
windowConst window(int k, int32_t rootX, int32_t rootY, int32_t pitch = 200, int32_t pelSize = 1,
                   uint64_t root = sharedRoot) {
    return windowRecord(common.x, common.y, 10 + k, 11 + 2 * k, rootX, rootY, pitch, pelSize, root);
}

// Window k at root (20(k + 1), k): no two windows of this kind share a pel.
windowConst apart(int k) { return window(k, 20 * (k + 1), k); }

// The windows of one call.  `windows` is what the export gets and may name
// one record twice.
struct Layout {
    int n;
    std::array<windowConst, maxWindows> records{};
    std::array<const windowConst *, maxWindows> windows{};

    explicit Layout(int count) : n(count) {
        for (int k = 0; k < maxWindows; ++k) {
            records[k] = apart(k);
            windows[k] = &records[k];
        }
    }
    Layout(const Layout &) = delete;
    Layout &operator=(const Layout &) = delete;
};

// ---- Running a call -----------------------------------------------------------

constexpr uint64_t addressSentinel = 0xA5A5A5A5A5A5A5A5u;
constexpr int32_t valueSentinel = 0x5A5A5A5A;

struct Result {
    int32_t status = valueSentinel;
    std::array<uint64_t, maxWindows> addresses{};
    int32_t width = valueSentinel;
    int32_t height = valueSentinel;
    int32_t empty = valueSentinel;
};

// Which of the optional outputs the call is given.
struct Supplied {
    bool width = true;
    bool height = true;
    bool empty = true;
};

// The call, with the fake logging what its outputs hold at each service call
// (in the order of Result: the addresses, width, height, empty flag).
Result run(const Gcr &gcr, const Layout &layout, Supplied supplied = {}) {
    Result result;
    result.addresses.fill(addressSentinel);
    std::array<uint64_t *, maxWindows> outs{};
    std::vector<teqfake::Watched> watched;
    for (int k = 0; k < maxWindows; ++k) {
        outs[k] = &result.addresses[k];
        watched.push_back({outs[k], 8});
    }
    for (const int32_t *value : {&result.width, &result.height, &result.empty})
        watched.push_back({value, 4});
    teqfake::watch(watched);
    result.status = gcr.call(
        layout.windows.data(), outs.data(), supplied.width ? &result.width : nullptr,
        supplied.height ? &result.height : nullptr, supplied.empty ? &result.empty : nullptr);
    return result;
}

// Every output of a call that failed before its outputs is as it was.
void expectUntouched(const Result &result) {
    for (int k = 0; k < maxWindows; ++k) EXPECT_EQ(result.addresses[k], addressSentinel) << k;
    EXPECT_EQ(result.width, valueSentinel);
    EXPECT_EQ(result.height, valueSentinel);
    EXPECT_EQ(result.empty, valueSentinel);
}

// The outputs of a non-empty common rectangle with the given start
// addresses; the address outputs beyond the export's windows are not its own.
void expectCommonAt(const Result &result, const Layout &layout,
                    const std::array<uint64_t, maxWindows> &starts) {
    EXPECT_EQ(result.width, common.width);
    EXPECT_EQ(result.height, common.height);
    EXPECT_EQ(result.empty, 0);
    for (int k = 0; k < maxWindows; ++k)
        EXPECT_EQ(result.addresses[k], k < layout.n ? starts[k] : addressSentinel)
            << "window " << k;
}

std::array<uint64_t, maxWindows> firstPelsOf(const Layout &layout) {
    std::array<uint64_t, maxWindows> firstPels{};
    for (int k = 0; k < maxWindows; ++k) firstPels[k] = layout.windows[k]->firstPel;
    return firstPels;
}

// The layout's common rectangle starts at every window's first pel.
void expectCommonAtFirstPels(const Result &result, const Layout &layout) {
    expectCommonAt(result, layout, firstPelsOf(layout));
}

// ---- Reading the log ------------------------------------------------------------

std::vector<teqfake::Call> callsOf(Service service) {
    std::vector<teqfake::Call> found;
    for (const teqfake::Call &call : teqfake::calls())
        if (call.service == service) found.push_back(call);
    return found;
}

// Every output already holds what the call left in it when the first pair
// test's intersection runs: that service is the caller's code, which may
// look at the outputs, and a refused pair comes back with them written.
void expectOutputsWrittenBeforeThePairTests(const Result &result, const Layout &layout) {
    const std::vector<teqfake::Call> intersections = callsOf(Service::rectIntersect);
    ASSERT_GE(intersections.size(), static_cast<size_t>(layout.n)) << teqfake::describeCalls();
    const uint64_t *held = intersections[static_cast<size_t>(layout.n - 1)].watched;
    for (int k = 0; k < layout.n; ++k)
        EXPECT_EQ(held[k], result.addresses[k]) << "address of window " << k;
    const auto int32At = [&](int k) {
        return static_cast<int32_t>(static_cast<uint32_t>(held[k]));
    };
    EXPECT_EQ(int32At(maxWindows), result.width) << "width";
    EXPECT_EQ(int32At(maxWindows + 1), result.height) << "height";
    EXPECT_EQ(int32At(maxWindows + 2), result.empty) << "empty flag";
}

// `inits` rectangle inits followed by `intersections` intersections.
std::vector<Service> sequence(int inits, int intersections) {
    std::vector<Service> services(static_cast<size_t>(inits), Service::rectInit);
    services.insert(services.end(), static_cast<size_t>(intersections), Service::rectIntersect);
    return services;
}

// Where the common rectangle's pels of w lie in w's root storage.
rect32 rootRectOf(const windowConst &w) {
    return rect32{common.x - w.x + w.rootX, common.y - w.y + w.rootY, common.width, common.height};
}

// The first window of the layout whose root rectangle is `r`, or -1.
int windowWithRootRect(const Layout &layout, const rect32 &r) {
    for (int k = 0; k < layout.n; ++k)
        if (rootRectOf(*layout.windows[k]) == r) return k;
    return -1;
}

// The pairs tested, in order: the intersections after the n - 1 of the
// common rectangle, each named by the windows whose root rectangles it got.
Pairs testedPairs(const Layout &layout) {
    const std::vector<teqfake::Call> intersections = callsOf(Service::rectIntersect);
    Pairs pairs;
    for (size_t c = static_cast<size_t>(layout.n - 1); c < intersections.size(); ++c)
        pairs.emplace_back(windowWithRootRect(layout, intersections[c].rects[0]),
                           windowWithRootRect(layout, intersections[c].rects[1]));
    return pairs;
}

// `pairs` as testedPairs() would name them: two windows with the same root
// rectangle cannot be told apart in the log, so each goes by the first.
Pairs asLogged(const Layout &layout, const Pairs &pairs) {
    Pairs named;
    for (const auto &[i, j] : pairs)
        named.emplace_back(windowWithRootRect(layout, rootRectOf(*layout.windows[i])),
                           windowWithRootRect(layout, rootRectOf(*layout.windows[j])));
    return named;
}

Pairs without(const Pairs &pairs, const std::function<bool(const Pair &)> &drop) {
    Pairs kept;
    for (const Pair &p : pairs)
        if (!drop(p)) kept.push_back(p);
    return kept;
}

// Scripts the intersections: the common rectangle's give 10, 11, ... so that
// S, the last of them, is 10 + n - 2; the t-th pair test gives 100 + t.
void scriptIntersectionStatuses(int n) {
    for (int k = 0; k < n - 1; ++k) teqfake::setStatusAt(Service::rectIntersect, k, 10 + k);
    for (int t = 0; t < 12; ++t) teqfake::setStatusAt(Service::rectIntersect, n - 1 + t, 100 + t);
}
int32_t statusS(int n) { return 10 + n - 2; }
// R after `tests` pair tests that passed: the last one's status, else S.
int32_t statusR(int n, size_t tests) {
    return tests == 0 ? statusS(n) : static_cast<int32_t>(100 + tests - 1);
}

// The call with the intersection statuses scripted as above and
// intersection number `intersection` (0-based, in call order) reporting
// `reported`.
Result runReporting(const Gcr &gcr, const Layout &layout, int intersection, rect32 reported) {
    teqfake::reset();
    scriptIntersectionStatuses(layout.n);
    teqfake::setResultAt(Service::rectIntersect, intersection, reported);
    return run(gcr, layout);
}

// ---- One situation, run through every export ------------------------------------

class EveryGcr : public testing::TestWithParam<Gcr> {
protected:
    void SetUp() override { teqfake::reset(); }
};
class CheckingGcr : public EveryGcr {};

std::string gcrName(const testing::TestParamInfo<Gcr> &info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(All, EveryGcr, testing::ValuesIn(allGcrs()), gcrName);
INSTANTIATE_TEST_SUITE_P(Checking, CheckingGcr, testing::ValuesIn(checkingGcrs()), gcrName);

// The whole road of a call whose every pair passes: all inits with each
// window's x, y, width and height, the intersections into window 0's
// rectangle in window order, then the pair tests in the export's order with
// no pair of two sources and every output written before them, and R as the
// status.  The sources share memory with one another, which is allowed.
TEST_P(EveryGcr, CallsTheServicesInOrderAndReturnsTheLastPairStatus) {
    const Gcr &gcr = GetParam();
    Layout layout(gcr.windowCount);
    for (int k = 0; k < gcr.sourceCount; ++k) layout.records[k] = window(k, 3 * k, 100 + 3 * k);
    teqfake::setStatus(Service::rectInit, 7);  // dropped: never the call's status
    scriptIntersectionStatuses(layout.n);

    const Result result = run(gcr, layout);

    EXPECT_EQ(result.status, statusR(layout.n, gcr.pairs.size()));
    EXPECT_EQ(testedPairs(layout), gcr.pairs);
    ASSERT_EQ(teqfake::callSequence(),
              sequence(layout.n, layout.n - 1 + static_cast<int>(gcr.pairs.size())))
        << teqfake::describeCalls();
    const std::vector<teqfake::Call> inits = callsOf(Service::rectInit);
    for (int k = 0; k < layout.n; ++k) {
        const windowConst &w = layout.records[k];
        EXPECT_EQ(std::vector<int32_t>(inits[k].values, inits[k].values + 4),
                  (std::vector<int32_t>{w.x, w.y, w.width, w.height}))
            << "init " << k;
    }
    const std::vector<teqfake::Call> intersections = callsOf(Service::rectIntersect);
    for (int k = 1; k < layout.n; ++k) {
        EXPECT_EQ(intersections[k - 1].pointers[0], inits[0].pointers[0]) << "intersection " << k;
        EXPECT_EQ(intersections[k - 1].pointers[1], inits[k].pointers[0]) << "intersection " << k;
        EXPECT_EQ(intersections[k - 1].rects[1], (rect32{3, 7, 10 + k, 11 + 2 * k}));
    }
    expectCommonAtFirstPels(result, layout);
    if (!gcr.pairs.empty()) expectOutputsWrittenBeforeThePairTests(result, layout);
}

// Start addresses against hand-computed pel addresses.  Windows 0 and 1 make
// the common rectangle (12, 9, 6, 4); the others contain it.  Every window
// lies in a storage of its own, so the pair tests pass without a service
// call and give 0, although S is positive.
TEST_P(EveryGcr, WritesTheStartAddressOfTheCommonRectangleInEveryWindow) {
    struct Case {
        int32_t x, y, width, height, pitch, pelSize;
        uint64_t firstPel, start;
    };
    const Case cases[maxWindows] = {
        // Rows run backwards: 4 rows of -100 pels and 2 columns, 4 bytes a
        // pel, is 1592 bytes below a first pel at 0x400: wraps below 0.
        {10, 5, 8, 8, -100, 4, 0x400, 0xFFFFFFFFFFFFFDC8u},
        // The common rectangle starts at the first pel.
        {12, 9, 20, 20, 64, 4, 0x20000, 0x20000},
        // 11 rows of 100 pels and 15 columns in.
        {-3, -2, 40, 40, 100, 1, 0x10000, 0x10000 + 1115},
        // 9 rows of 128 and 12 columns, 3 bytes a pel: 3492 bytes.
        {0, 0, 100, 100, 128, 3, 0x40000, 0x40000 + 3492},
        // 9 rows of -6 pels, 2 bytes a pel: 108 bytes below.
        {12, 0, 6, 13, -6, 2, 0x50000, 0x50000 - 108},
        // 7 columns of 8-byte pels.
        {5, 9, 13, 4, 1000, 8, 0x60000, 0x60000 + 56},
    };
    const Gcr &gcr = GetParam();
    Layout layout(gcr.windowCount);
    for (int k = 0; k < layout.n; ++k) {
        const Case &c = cases[k];
        windowConst &w = layout.records[k];
        w = windowConst{};
        w.x = c.x;
        w.y = c.y;
        w.width = c.width;
        w.height = c.height;
        w.pitch = c.pitch;
        w.pelSize = c.pelSize;
        w.firstPel = c.firstPel;
    }
    teqfake::setStatus(Service::rectIntersect, 42);

    const Result result = run(gcr, layout);

    EXPECT_EQ(result.status, gcr.pairs.empty() ? 42 : 0);
    EXPECT_EQ(teqfake::callSequence(), sequence(layout.n, layout.n - 1))
        << teqfake::describeCalls();
    const std::vector<teqfake::Call> inits = callsOf(Service::rectInit);
    for (int k = 0; k < layout.n; ++k) {
        EXPECT_EQ(std::vector<int32_t>(inits[k].values, inits[k].values + 4),
                  (std::vector<int32_t>{cases[k].x, cases[k].y, cases[k].width, cases[k].height}))
            << "init " << k;
        EXPECT_EQ(result.addresses[k], cases[k].start) << "window " << k;
    }
    EXPECT_EQ(result.width, 6);
    EXPECT_EQ(result.height, 4);
    EXPECT_EQ(result.empty, 0);
}

// Every window is the one record: all start addresses are equal, so no pair
// is tested and S is the status.
TEST_P(EveryGcr, InPlaceOnEveryWindowTestsNothingAndReturnsS) {
    const Gcr &gcr = GetParam();
    Layout layout(gcr.windowCount);
    for (int k = 1; k < maxWindows; ++k) layout.windows[k] = &layout.records[0];
    scriptIntersectionStatuses(layout.n);

    const Result result = run(gcr, layout);

    EXPECT_EQ(result.status, statusS(layout.n));
    EXPECT_EQ(teqfake::callSequence(), sequence(layout.n, layout.n - 1))
        << teqfake::describeCalls();
    EXPECT_EQ(result.width, 10);
    EXPECT_EQ(result.height, 11);
    EXPECT_EQ(result.empty, 0);
    for (int k = 0; k < layout.n; ++k)
        EXPECT_EQ(result.addresses[k], layout.records[0].firstPel) << "window " << k;
}

// Null optional outputs are not written (a write would crash) and change
// neither the status, nor the other outputs, nor the service calls, on the
// success, empty and overlap paths.
TEST_P(EveryGcr, NullOptionalOutputsChangeNothingElse) {
    const Gcr &gcr = GetParam();
    enum class Path { success, empty, overlap };
    const struct {
        Path path;
        const char *name;
    } paths[] = {{Path::success, "success"}, {Path::empty, "empty"}, {Path::overlap, "overlap"}};
    for (const auto &named : paths) {
        const Path path = named.path;
        SCOPED_TRACE(testing::Message() << "path " << named.name);
        Layout layout(gcr.windowCount);
        if (path == Path::overlap)  // the destination last in order overlaps src0
            layout.records[layout.n - 1] = window(layout.n - 1, 25, 0);
        const auto prepare = [&] {
            teqfake::reset();
            teqfake::setStatus(Service::rectIntersect, 42);
            if (path == Path::empty)
                teqfake::setResultAt(Service::rectIntersect, layout.n - 2, rect32{3, 7, 0, 5});
        };
        prepare();
        const Result full = run(gcr, layout);
        const std::vector<Service> fullCalls = teqfake::callSequence();
        for (int mask = 0; mask < 7; ++mask) {
            SCOPED_TRACE(testing::Message() << "supplied mask " << mask);
            const Supplied supplied{(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0};
            prepare();
            const Result partial = run(gcr, layout, supplied);
            EXPECT_EQ(partial.status, full.status);
            EXPECT_EQ(partial.addresses, full.addresses);
            EXPECT_EQ(partial.width, supplied.width ? full.width : valueSentinel);
            EXPECT_EQ(partial.height, supplied.height ? full.height : valueSentinel);
            EXPECT_EQ(partial.empty, supplied.empty ? full.empty : valueSentinel);
            EXPECT_EQ(teqfake::callSequence(), fullCalls);
        }
    }
}

// One window lies in another storage, placed where it would overlap a
// window it is paired with if the storage were the same: its pairs pass
// without a service call and give 0, and the export's last pair is one of
// them.  Either the last window, paired with window 0, so that every pair
// with it is of different storages; or the first window of the last pair,
// paired with the second (gcr2s1d: src1 elsewhere, src0 apart from dst in
// its storage), so that pairs tested in one storage come before it.  0 is
// returned although S and the pair tests that ran were positive.
TEST_P(CheckingGcr, PairInAnotherStorageGivesZero) {
    const Gcr &gcr = GetParam();
    const int last = gcr.windowCount - 1;
    for (const Pair &moved : {Pair{last, 0}, Pair{gcr.pairs.back().first, last}}) {
        const int k = moved.first;
        SCOPED_TRACE(testing::Message() << "window " << k << " in another storage");
        Layout layout(gcr.windowCount);
        const windowConst partner = layout.records[moved.second];
        layout.records[k] =
            window(k, partner.rootX, partner.rootY, partner.pitch, partner.pelSize, otherRoot);
        teqfake::reset();
        scriptIntersectionStatuses(layout.n);

        const Result result = run(gcr, layout);

        EXPECT_EQ(result.status, 0);
        const Pairs tested =
            without(gcr.pairs, [&](const Pair &p) { return p.first == k || p.second == k; });
        EXPECT_EQ(testedPairs(layout), asLogged(layout, tested)) << teqfake::describeCalls();
        expectCommonAtFirstPels(result, layout);
    }
}

// Only a width or height of 0 is empty: a common rectangle that the
// intersection reports with width -1 (or height -1) goes on as any other,
// with the empty flag 0, the start addresses and every pair test.
TEST_P(EveryGcr, ANegativeWidthOrHeightIsNotEmpty) {
    const Gcr &gcr = GetParam();
    for (const rect32 reported : {rect32{3, 7, -1, 11}, rect32{3, 7, 10, -1}}) {
        SCOPED_TRACE(testing::Message()
                     << "reported size " << reported.width << " by " << reported.height);
        Layout layout(gcr.windowCount);
        const Result result = runReporting(gcr, layout, layout.n - 2, reported);

        EXPECT_EQ(result.status, statusR(layout.n, gcr.pairs.size()));
        EXPECT_EQ(teqfake::callSequence(),
                  sequence(layout.n, layout.n - 1 + static_cast<int>(gcr.pairs.size())))
            << teqfake::describeCalls();
        EXPECT_EQ(result.width, reported.width);
        EXPECT_EQ(result.height, reported.height);
        EXPECT_EQ(result.empty, 0);
        for (int k = 0; k < layout.n; ++k)
            EXPECT_EQ(result.addresses[k], layout.records[k].firstPel) << "window " << k;
    }
}

// A pair test counts the two windows as apart only when the intersection of
// their root rectangles has width 0 and height 0 both.  A width or height
// with its top bit set (0x80000000, negative when read as signed) is not 0:
// the first pair, in one storage, is refused when its intersection reports
// one, and no later pair is tested.
TEST_P(CheckingGcr, APairIntersectionWithTheTopBitOfItsSizeSetIsRefused) {
    const Gcr &gcr = GetParam();
    for (const rect32 reported : {rect32{0, 0, INT32_MIN, 1}, rect32{0, 0, 1, INT32_MIN},
                                  rect32{0, 0, INT32_MIN, 0}, rect32{0, 0, 0, INT32_MIN}}) {
        SCOPED_TRACE(testing::Message()
                     << "pair intersection " << reported.width << " by " << reported.height);
        Layout layout(gcr.windowCount);
        const Result result = runReporting(gcr, layout, layout.n - 1, reported);

        EXPECT_EQ(result.status, PELFUNC_E_MEMORY_OVERLAP);
        EXPECT_EQ(testedPairs(layout), Pairs{gcr.pairs.front()}) << teqfake::describeCalls();
        expectCommonAtFirstPels(result, layout);
    }
}

// outWidth and outHeight in one place and outEmpty null: the height is
// written after the width, so the place holds the height.  A common
// rectangle whose width and height differ, empty or not, tells the order.
TEST_P(EveryGcr, WidthAndHeightInOnePlaceHoldTheHeight) {
    const Gcr &gcr = GetParam();
    for (const rect32 reported : {rect32{3, 7, 20, 10}, rect32{3, 7, 20, 0}, rect32{3, 7, 0, 10}}) {
        SCOPED_TRACE(testing::Message()
                     << "common rectangle " << reported.width << " by " << reported.height);
        Layout layout(gcr.windowCount);
        teqfake::reset();
        teqfake::setResultAt(Service::rectIntersect, layout.n - 2, reported);
        std::array<uint64_t, maxWindows> addresses{};
        addresses.fill(addressSentinel);
        std::array<uint64_t *, maxWindows> outs{};
        for (int k = 0; k < maxWindows; ++k) outs[k] = &addresses[k];
        int32_t size = valueSentinel;

        const int32_t status = gcr.call(layout.windows.data(), outs.data(), &size, &size, nullptr);

        EXPECT_GE(status, 0) << teqfake::describeCalls();
        EXPECT_EQ(size, reported.height);
        const bool empty = reported.width == 0 || reported.height == 0;
        for (int k = 0; k < layout.n; ++k)
            EXPECT_EQ(addresses[k], empty ? 0 : layout.records[k].firstPel) << "window " << k;
    }
}

// ---- A failing rectangle service --------------------------------------------------

struct FailureCase {
    Gcr gcr;
    Service service;
    int occurrence;
    friend void PrintTo(const FailureCase &c, std::ostream *out) {
        *out << c.gcr.name << ", " << teqfake::serviceName(c.service) << " #" << c.occurrence;
    }
};

std::vector<FailureCase> failureCases() {
    std::vector<FailureCase> cases;
    for (const Gcr &gcr : allGcrs()) {
        for (int k = 0; k < gcr.windowCount; ++k) cases.push_back({gcr, Service::rectInit, k});
        for (int k = 0; k < gcr.windowCount - 1; ++k)
            cases.push_back({gcr, Service::rectIntersect, k});
    }
    return cases;
}

class ServiceFailure : public testing::TestWithParam<FailureCase> {};

std::string failureName(const testing::TestParamInfo<FailureCase> &info) {
    return info.param.gcr.name +
           (info.param.service == Service::rectInit ? "_init" : "_intersect") +
           std::to_string(info.param.occurrence);
}

INSTANTIATE_TEST_SUITE_P(All, ServiceFailure, testing::ValuesIn(failureCases()), failureName);

// A negative init or intersection status ends the call at once, unchanged,
// with no output written and no later service called; the windows after a
// failing init are not looked at.  The calls before it succeed positively.
TEST_P(ServiceFailure, ReturnsTheStatusUnchangedAndWritesNothing) {
    const FailureCase &c = GetParam();
    const int n = c.gcr.windowCount;
    Layout layout(n);
    teqfake::reset();
    teqfake::setStatus(Service::rectInit, 7);
    teqfake::setStatus(Service::rectIntersect, 9);
    teqfake::setStatusAt(c.service, c.occurrence, -77);

    const Result result = run(c.gcr, layout);

    EXPECT_EQ(result.status, -77);
    EXPECT_EQ(teqfake::callSequence(), c.service == Service::rectInit
                                           ? sequence(c.occurrence + 1, 0)
                                           : sequence(n, c.occurrence + 1))
        << teqfake::describeCalls();
    expectUntouched(result);
}

// ---- An empty common rectangle ----------------------------------------------------

enum class Emptiness { zeroWidth, zeroHeight, disjoint };

const char *nameOf(Emptiness emptiness) {
    switch (emptiness) {
        case Emptiness::zeroWidth: return "zeroWidth";
        case Emptiness::zeroHeight: return "zeroHeight";
        case Emptiness::disjoint: return "disjoint";
    }
    return "?";
}

struct EmptyCase {
    Gcr gcr;
    Emptiness emptiness;
    friend void PrintTo(const EmptyCase &c, std::ostream *out) {
        *out << c.gcr.name << ", " << nameOf(c.emptiness);
    }
};

std::vector<EmptyCase> emptyCases() {
    std::vector<EmptyCase> cases;
    for (const Gcr &gcr : allGcrs())
        for (Emptiness e : {Emptiness::zeroWidth, Emptiness::zeroHeight, Emptiness::disjoint})
            cases.push_back({gcr, e});
    return cases;
}

class EmptyCommonRect : public testing::TestWithParam<EmptyCase> {};

std::string emptyName(const testing::TestParamInfo<EmptyCase> &info) {
    return info.param.gcr.name + "_" + nameOf(info.param.emptiness);
}

INSTANTIATE_TEST_SUITE_P(All, EmptyCommonRect, testing::ValuesIn(emptyCases()), emptyName);

// Width 0 or height 0 is empty: the size goes out as the intersection left
// it, every address is 0, the empty flag 1, no pair is tested and S is the
// status.  The windows overlap one another in one storage, so any pair test
// that ran would refuse them.
TEST_P(EmptyCommonRect, ReportsZeroAddressesAndTestsNoPair) {
    const EmptyCase &c = GetParam();
    const int n = c.gcr.windowCount;
    Layout layout(n);
    for (int k = 0; k < n; ++k) layout.records[k] = window(k, 2 * k, 0);
    teqfake::reset();
    teqfake::setStatus(Service::rectIntersect, 5);
    teqfake::setStatusAt(Service::rectIntersect, n - 2, 42);  // S
    int32_t width = 0;
    int32_t height = 0;
    switch (c.emptiness) {
        case Emptiness::zeroWidth:
            teqfake::setResultAt(Service::rectIntersect, n - 2, rect32{3, 7, 0, 5});
            height = 5;
            break;
        case Emptiness::zeroHeight:
            teqfake::setResultAt(Service::rectIntersect, n - 2, rect32{3, 7, 5, 0});
            width = 5;
            break;
        case Emptiness::disjoint:  // the last window meets none of the others
            layout.records[n - 1].x = 500;
            break;
    }

    const Result result = run(c.gcr, layout);

    EXPECT_EQ(result.status, 42);
    EXPECT_EQ(teqfake::callSequence(), sequence(n, n - 1)) << teqfake::describeCalls();
    EXPECT_EQ(result.width, width);
    EXPECT_EQ(result.height, height);
    EXPECT_EQ(result.empty, 1);
    for (int k = 0; k < maxWindows; ++k)
        EXPECT_EQ(result.addresses[k], k < n ? 0 : addressSentinel) << "window " << k;
}

// ---- Pairs that start at the same address ---------------------------------------

// How the second window of a pair comes to start where the first does.
enum class Twin {
    sameRecord,
    otherPitch,
    otherPelSize,
    otherFirstPel,  // begins a row earlier in the same memory
};

const char *nameOf(Twin twin) {
    switch (twin) {
        case Twin::sameRecord: return "sameRecord";
        case Twin::otherPitch: return "otherPitch";
        case Twin::otherPelSize: return "otherPelSize";
        case Twin::otherFirstPel: return "otherFirstPel";
    }
    return "?";
}

struct SkipCase {
    Gcr gcr;
    Pair pair;
    Twin twin;
    friend void PrintTo(const SkipCase &c, std::ostream *out) {
        *out << c.gcr.name << ", windows " << c.pair.first << " and " << c.pair.second << ", "
             << nameOf(c.twin);
    }
};

std::vector<SkipCase> skipCases() {
    std::vector<SkipCase> cases;
    for (const Gcr &gcr : checkingGcrs())
        for (const Pair &pair : gcr.pairs)
            for (Twin twin :
                 {Twin::sameRecord, Twin::otherPitch, Twin::otherPelSize, Twin::otherFirstPel})
                cases.push_back({gcr, pair, twin});
    return cases;
}

class EqualStartAddresses : public testing::TestWithParam<SkipCase> {};

// "gcr3s3d_w0_w4": the export and the pair's two window places.
std::string pairName(const Gcr &gcr, const Pair &pair) {
    return gcr.name + "_w" + std::to_string(pair.first) + "_w" + std::to_string(pair.second);
}

std::string skipName(const testing::TestParamInfo<SkipCase> &info) {
    return pairName(info.param.gcr, info.param.pair) + "_" + nameOf(info.param.twin);
}

INSTANTIATE_TEST_SUITE_P(All, EqualStartAddresses, testing::ValuesIn(skipCases()), skipName);

// Two windows that start at the same address are not tested, whatever their
// pitch, pel size and first pel; every other pair is, in order, and R comes
// from the last test that ran.  Both windows cover the same memory, so a test
// of them would refuse.  Other pitches and pel sizes start at the same
// address only at root (0, 0).
TEST_P(EqualStartAddresses, SkipsThePairAndTestsTheOthers) {
    const SkipCase &c = GetParam();
    const auto [i, j] = c.pair;
    Layout layout(c.gcr.windowCount);
    layout.records[i] = window(i, 0, c.twin == Twin::otherFirstPel ? 1 : 0);
    switch (c.twin) {
        case Twin::sameRecord: layout.windows[j] = &layout.records[i]; break;
        case Twin::otherPitch: layout.records[j] = window(j, 0, 0, 150); break;
        case Twin::otherPelSize: layout.records[j] = window(j, 0, 0, 200, 2); break;
        case Twin::otherFirstPel:
            layout.records[j] = window(j, 0, 0);
            layout.records[j].y = common.y - 1;
            layout.records[j].height += 1;
            break;
    }
    std::array<uint64_t, maxWindows> starts = firstPelsOf(layout);
    starts[j] = starts[i];
    teqfake::reset();
    scriptIntersectionStatuses(layout.n);

    const Result result = run(c.gcr, layout);

    const Pairs expected = without(c.gcr.pairs, [&](const Pair &p) { return p == c.pair; });
    EXPECT_EQ(result.status, statusR(layout.n, expected.size()));
    EXPECT_EQ(testedPairs(layout), asLogged(layout, expected)) << teqfake::describeCalls();
    expectCommonAt(result, layout, starts);
}

// ---- A pair that fails ends the pair tests -----------------------------------------

// How the pair's test fails.
enum class Refusal {
    overlap,              // its windows share memory: PELFUNC_E_MEMORY_OVERLAP
    failingIntersection,  // the intersection of its root rectangles fails
};

struct RefusalCase {
    Gcr gcr;
    int pairIndex;
    Refusal refusal;
    friend void PrintTo(const RefusalCase &c, std::ostream *out) {
        *out << c.gcr.name << ", pair #" << c.pairIndex
             << (c.refusal == Refusal::overlap ? ", overlap" : ", failing intersection");
    }
};

std::vector<RefusalCase> refusalCases() {
    std::vector<RefusalCase> cases;
    for (const Gcr &gcr : checkingGcrs())
        for (int p = 0; p < static_cast<int>(gcr.pairs.size()); ++p)
            for (Refusal r : {Refusal::overlap, Refusal::failingIntersection})
                cases.push_back({gcr, p, r});
    return cases;
}

class FailingPair : public testing::TestWithParam<RefusalCase> {};

std::string refusalName(const testing::TestParamInfo<RefusalCase> &info) {
    const RefusalCase &c = info.param;
    return pairName(c.gcr, c.gcr.pairs[static_cast<size_t>(c.pairIndex)]) +
           (c.refusal == Refusal::overlap ? "_overlap" : "_failingIntersection");
}

INSTANTIATE_TEST_SUITE_P(All, FailingPair, testing::ValuesIn(refusalCases()), refusalName);

// The first failing pair in the export's order gives the status; no later
// pair is tested, although every later one would be refused too; and every
// output has been written as for a success, before the first pair test.
TEST_P(FailingPair, EndsThePairTestsWithItsStatus) {
    const RefusalCase &c = GetParam();
    const int n = c.gcr.windowCount;
    const size_t p = static_cast<size_t>(c.pairIndex);
    const auto [i, j] = c.gcr.pairs[p];
    Layout layout(n);
    teqfake::reset();
    scriptIntersectionStatuses(n);
    int32_t expected = -7;
    if (c.refusal == Refusal::overlap) {
        // Five columns to the right of window i: they share 5 by 11 pels.
        layout.records[j] = window(j, layout.records[i].rootX + 5, layout.records[i].rootY);
        expected = PELFUNC_E_MEMORY_OVERLAP;
    } else {
        teqfake::setStatusAt(Service::rectIntersect, n - 1 + c.pairIndex, -7);
    }
    for (size_t t = p + 1; t < c.gcr.pairs.size(); ++t)
        teqfake::setResultAt(Service::rectIntersect, n - 1 + static_cast<int>(t),
                             rect32{0, 0, 1, 1});

    const Result result = run(c.gcr, layout);

    EXPECT_EQ(result.status, expected);
    const Pairs upToFailing(c.gcr.pairs.begin(), c.gcr.pairs.begin() + c.pairIndex + 1);
    EXPECT_EQ(testedPairs(layout), upToFailing) << teqfake::describeCalls();
    expectCommonAtFirstPels(result, layout);
    expectOutputsWrittenBeforeThePairTests(result, layout);
}

// ---- Situations of one export -------------------------------------------------------

// The same overlapping pair through both two-window exports: the same
// outputs; gcr1s1d refuses it, the other tests nothing and returns S.
TEST(TwoWindowExports, IgnoreOverlapGivesTheOutputsOfGcr1s1dWithoutTheTest) {
    Layout layout(2);
    layout.records[1] = window(1, layout.records[0].rootX + 5, layout.records[0].rootY);
    const Gcr &checked = gcrNamed("gcr1s1d");
    const Gcr &ignoring = gcrNamed("gcrTwoWindowIgnoreOverlap");

    teqfake::reset();
    teqfake::setStatus(Service::rectIntersect, 42);
    const Result refused = run(checked, layout);
    EXPECT_EQ(refused.status, PELFUNC_E_MEMORY_OVERLAP);
    EXPECT_EQ(teqfake::callSequence(), sequence(2, 2)) << teqfake::describeCalls();

    teqfake::reset();
    teqfake::setStatus(Service::rectIntersect, 42);
    const Result allowed = run(ignoring, layout);
    EXPECT_EQ(allowed.status, 42);
    EXPECT_EQ(teqfake::callSequence(), sequence(2, 1)) << teqfake::describeCalls();

    EXPECT_EQ(allowed.addresses, refused.addresses);
    EXPECT_EQ(allowed.width, refused.width);
    EXPECT_EQ(allowed.height, refused.height);
    EXPECT_EQ(allowed.empty, refused.empty);
    expectCommonAtFirstPels(allowed, layout);
}

// src0 is the destination itself (in place) and src1 lies in another
// storage: (src0, dst) is skipped, (src1, dst) passes with 0 without a
// service call, and 0 is returned although S is positive.
TEST(Gcr2s1d, InPlaceFirstSourceAndSecondSourceElsewhereGiveZero) {
    Layout layout(3);
    layout.windows[2] = &layout.records[0];
    const windowConst &dst = layout.records[0];
    layout.records[1] = window(1, dst.rootX, dst.rootY, dst.pitch, dst.pelSize, otherRoot);
    teqfake::reset();
    teqfake::setStatus(Service::rectIntersect, 42);

    const Result result = run(gcrNamed("gcr2s1d"), layout);

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(teqfake::callSequence(), sequence(3, 2)) << teqfake::describeCalls();
    expectCommonAtFirstPels(result, layout);
}

// src0 and src2 both overlap the destination at other start addresses: the
// test of (src0, dst) refuses, and neither (src1, dst) nor (src2, dst) is
// tested.
TEST(Gcr3s1d, TwoSourcesOverlappingTheDestinationRefuseAtTheFirst) {
    Layout layout(4);
    const windowConst &dst = layout.records[3];
    layout.records[0] = window(0, dst.rootX - 5, dst.rootY);
    layout.records[2] = window(2, dst.rootX + 5, dst.rootY);
    teqfake::reset();

    const Result result = run(gcrNamed("gcr3s1d"), layout);

    EXPECT_EQ(result.status, PELFUNC_E_MEMORY_OVERLAP);
    EXPECT_EQ(testedPairs(layout), (Pairs{{0, 3}})) << teqfake::describeCalls();
    expectCommonAtFirstPels(result, layout);
}

// ---- Outputs that lie in the records, or share one place ------------------------

// Window k is 20 by 20 at client (5, 0) when k is even and (0, 5) when odd,
// so that the common rectangle, (5, 5, 15, 15), starts at no window's first
// pel: a start address written into a record changes what the record says.
enum class Situation { overlapping, apart, otherStorages, inPlace, empty };

const char *nameOf(Situation situation) {
    switch (situation) {
        case Situation::overlapping: return "overlapping";
        case Situation::apart: return "apart";
        case Situation::otherStorages: return "otherStorages";
        case Situation::inPlace: return "inPlace";
        case Situation::empty: return "empty";
    }
    return "?";
}

std::array<windowConst, maxWindows> situationRecords(const Gcr &gcr, Situation situation) {
    std::array<windowConst, maxWindows> records{};
    for (int k = 0; k < maxWindows; ++k) {
        const int32_t x = k % 2 == 0 ? 5 : 0;
        const int32_t y = k % 2 == 0 ? 0 : 5;
        // A few pels apart in one storage, so that every pair overlaps;
        // 40 columns apart, so that none does; or the same place of storages
        // of their own.
        const int32_t rootX = situation == Situation::apart ? 40 * k : 2 * k;
        const uint64_t root = situation == Situation::otherStorages
                                  ? sharedRoot + static_cast<uint64_t>(k) * 0x100000
                                  : sharedRoot;
        records[k] = windowRecord(x, y, 20, 20, rootX, 3, 400, 1, root);
    }
    const int n = gcr.windowCount;
    if (situation == Situation::inPlace) {
        // Every destination starts where src0 does, from a first pel 5 columns
        // to the left and 5 rows down; the other sources lie elsewhere.
        const windowConst &src0 = records[0];
        for (int k = gcr.sourceCount; k < n; ++k)
            records[k] =
                windowRecord(0, 5, 20, 20, src0.rootX - 5, src0.rootY + 5, 400, 1, sharedRoot);
        for (int k = 1; k < gcr.sourceCount; ++k)
            records[k] = windowRecord(records[k].x, records[k].y, 20, 20, 0, 0, 400, 1,
                                      otherRoot + static_cast<uint64_t>(k) * 0x100000);
    }
    if (situation == Situation::empty) records[n - 1].x = 500;
    return records;
}

// Where the outputs of a call go: their own places, or into the records.
enum class Placement {
    separate,
    addressesInRecords,  // each window's start address into its firstPel
    sizesInRecords,      // width, height and empty flag into fields the call uses
    allInRecords,
};

const char *nameOf(Placement placement) {
    switch (placement) {
        case Placement::separate: return "separate";
        case Placement::addressesInRecords: return "addresses";
        case Placement::sizesInRecords: return "sizes";
        case Placement::allInRecords: return "all";
    }
    return "?";
}

struct Observed {
    int32_t status = 0;
    std::array<uint64_t, maxWindows> addresses{};
    int32_t width = 0;
    int32_t height = 0;
    int32_t empty = 0;
    std::vector<Service> calls;
    std::vector<rect32> intersected;  // both rectangles of every intersection

    bool operator==(const Observed &o) const {
        return status == o.status && addresses == o.addresses && width == o.width &&
               height == o.height && empty == o.empty && calls == o.calls &&
               intersected == o.intersected;
    }
};

void PrintTo(const Observed &o, std::ostream *out) {
    *out << "status " << o.status << ", size " << o.width << " by " << o.height << ", empty "
         << o.empty << ", addresses";
    for (uint64_t a : o.addresses) *out << " " << std::hex << a << std::dec;
    *out << ", " << o.calls.size() << " calls";
}

// Runs the export on copies of `records` with its outputs placed as asked,
// and reads every output back from where it went.
Observed observe(const Gcr &gcr, std::array<windowConst, maxWindows> records, Placement placement) {
    const int n = gcr.windowCount;
    const bool addressesIn =
        placement == Placement::addressesInRecords || placement == Placement::allInRecords;
    const bool sizesIn =
        placement == Placement::sizesInRecords || placement == Placement::allInRecords;
    std::array<uint64_t, maxWindows> addresses{};
    addresses.fill(addressSentinel);
    int32_t ints[3] = {valueSentinel, valueSentinel, valueSentinel};
    std::array<const windowConst *, maxWindows> windows{};
    std::array<uint64_t *, maxWindows> outs{};
    for (int k = 0; k < maxWindows; ++k) {
        windows[k] = &records[k];
        outs[k] = addressesIn && k < n ? &records[k].firstPel : &addresses[k];
    }
    // Fields that the start addresses and pair tests are computed from.
    int32_t *const outWidth = sizesIn ? &records[0].x : &ints[0];
    int32_t *const outHeight = sizesIn ? &records[n - 1].rootY : &ints[1];
    int32_t *const outEmpty = sizesIn ? &records[1].pitch : &ints[2];

    teqfake::reset();
    teqfake::setStatus(Service::rectIntersect, 3);
    Observed o;
    o.status = gcr.call(windows.data(), outs.data(), outWidth, outHeight, outEmpty);
    for (int k = 0; k < n; ++k) o.addresses[k] = *outs[k];
    o.width = *outWidth;
    o.height = *outHeight;
    o.empty = *outEmpty;
    o.calls = teqfake::callSequence();
    for (const teqfake::Call &call : callsOf(Service::rectIntersect)) {
        o.intersected.push_back(call.rects[0]);
        o.intersected.push_back(call.rects[1]);
    }
    return o;
}

struct InRecordsCase {
    Gcr gcr;
    Situation situation;
    Placement placement;
    friend void PrintTo(const InRecordsCase &c, std::ostream *out) {
        *out << c.gcr.name << ", " << nameOf(c.situation) << ", outputs " << nameOf(c.placement);
    }
};

std::vector<InRecordsCase> inRecordsCases() {
    std::vector<InRecordsCase> cases;
    for (const Gcr &gcr : allGcrs())
        for (Situation s : {Situation::overlapping, Situation::apart, Situation::otherStorages,
                            Situation::inPlace, Situation::empty})
            for (Placement p : {Placement::addressesInRecords, Placement::sizesInRecords,
                                Placement::allInRecords})
                cases.push_back({gcr, s, p});
    return cases;
}

std::string inRecordsName(const testing::TestParamInfo<InRecordsCase> &info) {
    const InRecordsCase &c = info.param;
    return c.gcr.name + "_" + nameOf(c.situation) + "_" + nameOf(c.placement);
}

class OutputsInRecords : public testing::TestWithParam<InRecordsCase> {};

INSTANTIATE_TEST_SUITE_P(All, OutputsInRecords, testing::ValuesIn(inRecordsCases()), inRecordsName);

// A caller may narrow its windows in place by pointing the outputs into its
// records: the call must come out as if every record had been read first.
TEST_P(OutputsInRecords, GiveWhatSeparateOutputsGive) {
    const InRecordsCase &c = GetParam();
    const std::array<windowConst, maxWindows> records = situationRecords(c.gcr, c.situation);
    const Observed separate = observe(c.gcr, records, Placement::separate);

    // The situation is what it says, and no start address is a first pel.
    const bool checking = !c.gcr.pairs.empty();
    switch (c.situation) {
        case Situation::overlapping:
            EXPECT_EQ(separate.status, checking ? PELFUNC_E_MEMORY_OVERLAP : 3);
            break;
        case Situation::empty: EXPECT_EQ(separate.empty, 1); break;
        default: EXPECT_GE(separate.status, 0); break;
    }
    if (c.situation != Situation::empty) {
        for (int k = 0; k < c.gcr.windowCount; ++k)
            EXPECT_NE(separate.addresses[k], records[k].firstPel) << "window " << k;
    }

    EXPECT_EQ(observe(c.gcr, records, c.placement), separate);
}

// Outputs that point at one place keep the last write, in the order the
// outputs are written: width, then height; then for an empty rectangle every
// address and the empty flag 1, else the empty flag 0 and every address in
// window order.
TEST_P(EveryGcr, OutputsThatShareOnePlaceKeepTheLastWrite) {
    const Gcr &gcr = GetParam();
    const int n = gcr.windowCount;
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty" : "not empty");
        std::array<windowConst, maxWindows> records =
            situationRecords(gcr, empty ? Situation::empty : Situation::apart);
        const Observed separate = observe(gcr, records, Placement::separate);
        std::array<const windowConst *, maxWindows> windows{};
        for (int k = 0; k < maxWindows; ++k) windows[k] = &records[k];
        const auto call = [&](std::array<uint64_t *, maxWindows> outs, int32_t *width,
                              int32_t *height, int32_t *emptyFlag) {
            teqfake::reset();
            teqfake::setStatus(Service::rectIntersect, 3);
            EXPECT_EQ(gcr.call(windows.data(), outs.data(), width, height, emptyFlag),
                      separate.status);
        };
        std::array<uint64_t, maxWindows> addresses{};
        std::array<uint64_t *, maxWindows> outs{};
        for (int k = 0; k < maxWindows; ++k) outs[k] = &addresses[k];
        int32_t shared = valueSentinel;
        int32_t other = valueSentinel;

        call(outs, &shared, &shared, &other);
        EXPECT_EQ(shared, separate.height) << "outWidth == outHeight";
        call(outs, &shared, &other, &shared);
        EXPECT_EQ(shared, empty ? 1 : 0) << "outWidth == outEmpty";
        call(outs, &other, &shared, &shared);
        EXPECT_EQ(shared, empty ? 1 : 0) << "outHeight == outEmpty";

        // The first and the last window's addresses in one place.
        std::array<uint64_t *, maxWindows> sharing = outs;
        sharing[n - 1] = sharing[0];
        addresses.fill(addressSentinel);
        call(sharing, &other, &other, &other);
        EXPECT_EQ(addresses[0], separate.addresses[n - 1]) << "outputs of windows 0 and n - 1";
        for (int k = 1; k < n - 1; ++k) EXPECT_EQ(addresses[k], separate.addresses[k]);
    }
}

// The intersection service may leave anything in its second rectangle: here
// it leaves a rectangle without pels there after every call.  src0 at root
// (50, 50) is apart from dst at (10, 10), src1 at (15, 15) overlaps it, src2
// lies in another storage; all 20 by 20, pitch 100.  A pair test that met
// the rectangle the first one left instead of dst's root rectangle would let
// src1 through.
TEST(Gcr3s1d, OverlapIsFoundWhateverTheServiceLeavesInItsSecondRectangle) {
    const windowConst src0 = windowRecord(0, 0, 20, 20, 50, 50, 100, 1, sharedRoot);
    const windowConst src1 = windowRecord(0, 0, 20, 20, 15, 15, 100, 1, sharedRoot);
    const windowConst src2 = windowRecord(0, 0, 20, 20, 15, 15, 100, 1, otherRoot);
    const windowConst dst = windowRecord(0, 0, 20, 20, 10, 10, 100, 1, sharedRoot);
    uint64_t out[4];
    int32_t width = 0;
    int32_t height = 0;
    int32_t empty = 0;
    teqfake::reset();
    teqfake::setOverwritesSecond(true);

    EXPECT_EQ(teqip_pelfunc_gcr3s1d(&src0, &src1, &src2, &dst, &out[0], &out[1], &out[2], &out[3],
                                    &width, &height, &empty),
              PELFUNC_E_MEMORY_OVERLAP);
    const std::vector<teqfake::Call> intersections = callsOf(Service::rectIntersect);
    ASSERT_EQ(intersections.size(), 5u) << teqfake::describeCalls();
    EXPECT_EQ(intersections[3].rects[1], (rect32{10, 10, 20, 20})) << teqfake::describeCalls();
    EXPECT_EQ(intersections[4].rects[0], (rect32{15, 15, 20, 20}));
    EXPECT_EQ(intersections[4].rects[1], (rect32{10, 10, 20, 20})) << teqfake::describeCalls();
}

}  // namespace
