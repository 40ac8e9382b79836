// The two overlap exports, teqip_pelfunc_checkMemoryOverlap and
// teqip_pelfunc_checkMemoryOverlapImage, run against the scriptable fake of
// the image and standard-types libraries; and the library's address
// arithmetic, seen through what the exports do with it: start addresses are
// the outputs of teqip_pelfunc_gcrTwoWindowIgnoreOverlap, and two windows
// have equal root addresses exactly when the overlap test goes on to
// intersect their root rectangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "oracle/pel_oracle.h"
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

using teqfake::Call;
using teqfake::Service;

constexpr uint64_t storage = 0x10000000;       // the root address most windows share
constexpr uint64_t otherStorage = 0x70000000;  // a second root storage

// A window at client (x, y), width by height, whose first pel lies at root
// column rootX and row rootY of the storage at `root`.
windowConst window(int32_t x, int32_t y, int32_t width, int32_t height, int32_t rootX,
                   int32_t rootY, int32_t pitch = 100, int32_t pelSize = 1,
                   uint64_t root = storage) {
    return windowRecord(x, y, width, height, rootX, rootY, pitch, pelSize, root);
}

// A 20 by 20 window at client (0, 0).
windowConst at(int32_t rootX, int32_t rootY, int32_t pitch = 100, int32_t pelSize = 1,
               uint64_t root = storage) {
    return window(0, 0, 20, 20, rootX, rootY, pitch, pelSize, root);
}

std::vector<Call> callsOf(Service service) {
    std::vector<Call> found;
    for (const Call &call : teqfake::calls())
        if (call.service == service) found.push_back(call);
    return found;
}

class Overlap : public testing::Test {
protected:
    void SetUp() override { teqfake::reset(); }
};

// ---- Decisions: one table, run through both exports -------------------------

struct DecisionCase {
    const char *name;
    windowConst a;
    windowConst b;
    int32_t expected;
    // The root rectangles handed to the intersection, A's first; none when
    // the windows lie in different root storages and nothing is intersected.
    std::optional<rect32> rootA;
    std::optional<rect32> rootB;
};

void PrintTo(const DecisionCase &c, std::ostream *out) { *out << c.name; }

const DecisionCase decisionCases[] = {
    {"RootRectanglesMeet", at(10, 10), at(15, 15), PELFUNC_E_MEMORY_OVERLAP, rect32{10, 10, 20, 20},
     rect32{15, 15, 20, 20}},
    {"RootRectanglesApart", at(10, 10), at(50, 50), 0, rect32{10, 10, 20, 20},
     rect32{50, 50, 20, 20}},
    {"OtherRootStorage", at(10, 10), at(15, 15, 100, 1, otherStorage), 0, std::nullopt,
     std::nullopt},
    {"SameContents", at(10, 10), at(10, 10), PELFUNC_E_MEMORY_OVERLAP, rect32{10, 10, 20, 20},
     rect32{10, 10, 20, 20}},
    // Both windows occupy the same memory, but their client rectangles do not
    // meet: the common rectangle the image library gives, (50, 50, 0, 0), has
    // no pel, and neither have the root rectangles made from it.
    {"SameRootPositionDisjointClients", window(0, 0, 10, 10, 10, 10),
     window(50, 50, 10, 10, 10, 10), 0, rect32{60, 60, 0, 0}, rect32{10, 10, 0, 0}},
    // Common rectangle (20, 20, 15, 17), moved into each window's root storage.
    {"ClientOffsets", window(5, 7, 30, 30, 10, 10), window(20, 20, 30, 30, 40, 40), 0,
     rect32{25, 23, 15, 17}, rect32{40, 40, 15, 17}},
    {"ApartInColumnsSharingRows", at(10, 10), at(40, 15), 0, rect32{10, 10, 20, 20},
     rect32{40, 15, 20, 20}},
    {"NegativePitch", at(10, 10, -100, 4), at(15, 15, -100, 4), PELFUNC_E_MEMORY_OVERLAP,
     rect32{10, 10, 20, 20}, rect32{15, 15, 20, 20}},
    // Only the root addresses say whether the storage is shared.
    {"PitchAndPelSizeNotCompared", at(10, 10), at(15, 15, 50, 2), PELFUNC_E_MEMORY_OVERLAP,
     rect32{10, 10, 20, 20}, rect32{15, 15, 20, 20}},
    // The common rectangle's corner, moved into A's root coordinates, leaves
    // the 32-bit range: 0 - (-10) + (INT32_MAX - 5) wraps to INT32_MIN + 4
    // (in signed arithmetic an overflow, which the sanitizers report).
    {"RootCornerWraps", window(-10, 0, 30, 20, INT32_MAX - 5, 10),
     window(0, 0, 20, 20, INT32_MAX - 2, 10), 0, rect32{INT32_MIN + 4, 10, 20, 20},
     rect32{INT32_MAX - 2, 10, 20, 20}},
    // Equal first pels, but different root addresses: different storages.
    {"SameFirstPelOtherRootStorage", at(10, 10), window(0, 0, 20, 20, 0, 0, 100, 1, storage + 1010),
     0, std::nullopt, std::nullopt},
};

class Decision : public Overlap, public testing::WithParamInterface<DecisionCase> {
protected:
    // The calls after the ones that produce the records and the common
    // rectangle: at most one intersection, of the expected root rectangles.
    void expectTest(const std::vector<Call> &intersections) {
        const DecisionCase &c = GetParam();
        if (!c.rootA) {
            EXPECT_TRUE(intersections.empty()) << teqfake::describeCalls();
            return;
        }
        ASSERT_EQ(intersections.size(), 1u) << teqfake::describeCalls();
        EXPECT_EQ(intersections[0].rects[0], *c.rootA);
        EXPECT_EQ(intersections[0].rects[1], *c.rootB);
    }
};

TEST_P(Decision, OfRecords) {
    const DecisionCase &c = GetParam();
    EXPECT_EQ(teqip_pelfunc_checkMemoryOverlap(&c.a, &c.b), c.expected);

    std::vector<Service> expected{Service::windowConstGcr};
    if (c.rootA) expected.push_back(Service::rectIntersect);
    EXPECT_EQ(teqfake::callSequence(), expected) << teqfake::describeCalls();
    const Call &gcr = teqfake::calls().front();
    EXPECT_EQ(gcr.pointers[0], &c.a);
    EXPECT_EQ(gcr.pointers[1], &c.b);
    EXPECT_NE(gcr.pointers[2], nullptr);
    EXPECT_NE(gcr.pointers[3], nullptr);
    EXPECT_NE(gcr.pointers[2], gcr.pointers[3]);
    expectTest(callsOf(Service::rectIntersect));
}

TEST_P(Decision, OfImages) {
    const DecisionCase &c = GetParam();
    teqfake::Image imageA, imageB;
    imageA.window = c.a;
    imageB.window = c.b;
    const imageConst handleA = teqfake::handleOf(imageA);
    const imageConst handleB = teqfake::handleOf(imageB);
    EXPECT_EQ(teqip_pelfunc_checkMemoryOverlapImage(handleA, handleB), c.expected);

    std::vector<Service> expected{Service::windowConstInit, Service::windowConstInit,
                                  Service::windowConstGcr};
    if (c.rootA) expected.push_back(Service::rectIntersect);
    ASSERT_EQ(teqfake::callSequence(), expected) << teqfake::describeCalls();
    const std::vector<Call> &log = teqfake::calls();
    // Two records of the function's own, filled from A and then from B, are
    // the ones the common rectangle is asked for.
    EXPECT_EQ(log[0].pointers[1], handleA);
    EXPECT_EQ(log[1].pointers[1], handleB);
    EXPECT_NE(log[0].pointers[0], nullptr);
    EXPECT_NE(log[0].pointers[0], log[1].pointers[0]);
    EXPECT_EQ(log[2].pointers[0], log[0].pointers[0]);
    EXPECT_EQ(log[2].pointers[1], log[1].pointers[0]);
    EXPECT_NE(log[2].pointers[2], nullptr);
    EXPECT_NE(log[2].pointers[3], nullptr);
    expectTest(callsOf(Service::rectIntersect));
}

INSTANTIATE_TEST_SUITE_P(Windows, Decision, testing::ValuesIn(decisionCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Overlap, OneRecordOrImagePassedTwiceOverlapsItself) {
    const windowConst w = at(10, 10);
    EXPECT_EQ(teqip_pelfunc_checkMemoryOverlap(&w, &w), PELFUNC_E_MEMORY_OVERLAP);

    teqfake::Image image;
    image.window = w;
    EXPECT_EQ(
        teqip_pelfunc_checkMemoryOverlapImage(teqfake::handleOf(image), teqfake::handleOf(image)),
        PELFUNC_E_MEMORY_OVERLAP);
}

// The decision rests on the intersection the service leaves, and only width 0
// and height 0 both count as apart, through both exports.  A width or height
// with its top bit set (0x80000000, negative when read as signed) is not 0
// either: a test of the sign instead of 0 would let those pairs through.
TEST_F(Overlap, OnlyAnIntersectionWithoutWidthAndHeightIsApart) {
    const windowConst a = at(10, 10), b = at(15, 15);
    teqfake::Image imageA, imageB;
    imageA.window = a;
    imageB.window = b;
    const struct {
        rect32 intersection;
        int32_t expected;
    } cases[] = {
        {{15, 15, 0, 15}, PELFUNC_E_MEMORY_OVERLAP},
        {{15, 15, 15, 0}, PELFUNC_E_MEMORY_OVERLAP},
        {{15, 15, INT32_MIN, 1}, PELFUNC_E_MEMORY_OVERLAP},
        {{15, 15, 1, INT32_MIN}, PELFUNC_E_MEMORY_OVERLAP},
        {{15, 15, INT32_MIN, 0}, PELFUNC_E_MEMORY_OVERLAP},
        {{15, 15, 0, INT32_MIN}, PELFUNC_E_MEMORY_OVERLAP},
        {{15, 15, -1, -1}, PELFUNC_E_MEMORY_OVERLAP},
        {{15, 15, 0, 0}, 0},
    };
    for (const auto &c : cases) {
        teqfake::reset();
        teqfake::setResultAt(Service::rectIntersect, 0, c.intersection);
        EXPECT_EQ(teqip_pelfunc_checkMemoryOverlap(&a, &b), c.expected)
            << "records, intersection " << testing::PrintToString(c.intersection);
        teqfake::reset();
        teqfake::setResultAt(Service::rectIntersect, 0, c.intersection);
        EXPECT_EQ(teqip_pelfunc_checkMemoryOverlapImage(teqfake::handleOf(imageA),
                                                        teqfake::handleOf(imageB)),
                  c.expected)
            << "images, intersection " << testing::PrintToString(c.intersection);
    }
}

// The common rectangle is the image library's, not recomputed: a scripted
// one is what moves into root coordinates.
TEST_F(Overlap, RootRectanglesComeFromTheImageLibrarysCommonRectangle) {
    const windowConst a = window(5, 7, 30, 30, 10, 10), b = window(20, 20, 30, 30, 40, 40);
    teqfake::setResultAt(Service::windowConstGcr, 0, rect32{21, 22, 3, 4});
    EXPECT_EQ(teqip_pelfunc_checkMemoryOverlap(&a, &b), 0);
    const std::vector<Call> intersections = callsOf(Service::rectIntersect);
    ASSERT_EQ(intersections.size(), 1u);
    EXPECT_EQ(intersections[0].rects[0], (rect32{26, 25, 3, 4}));
    EXPECT_EQ(intersections[0].rects[1], (rect32{41, 42, 3, 4}));
}

// ---- Statuses -----------------------------------------------------------------

enum class Layout { meet, apart, otherStorage };

windowConst secondWindow(Layout layout) {
    switch (layout) {
        case Layout::meet: return at(15, 15);
        case Layout::apart: return at(50, 50);
        case Layout::otherStorage: return at(15, 15, 100, 1, otherStorage);
    }
    return {};
}

// `calls`: how many of the export's services ran, in their one order (the
// common rectangle, the intersection; for images the two inits first).
struct RecordStatusCase {
    const char *name;
    int32_t gcr, intersect;
    Layout layout;
    int32_t expected;
    int calls;
};

void PrintTo(const RecordStatusCase &c, std::ostream *out) { *out << c.name; }

const RecordStatusCase recordStatusCases[] = {
    {"GcrFails", -5, 0, Layout::meet, -5, 1},
    {"GcrFailsForOtherStorages", -5, 0, Layout::otherStorage, -5, 1},
    {"IntersectionFails", 0, -5, Layout::meet, -5, 2},
    {"IntersectionFailsApart", 0, -5, Layout::apart, -5, 2},
    {"PositiveIntersectionPassedOnApart", 100, 101, Layout::apart, 101, 2},
    {"PositiveGcrDropped", 100, 0, Layout::apart, 0, 2},
    {"OtherStoragesGiveZero", 100, 101, Layout::otherStorage, 0, 1},
    {"OverlapReplacesPositive", 100, 101, Layout::meet, PELFUNC_E_MEMORY_OVERLAP, 2},
};

// The first `count` of `order`.
std::vector<Service> firstCalls(std::vector<Service> order, int count) {
    order.resize(static_cast<size_t>(count));
    return order;
}

class RecordStatus : public Overlap, public testing::WithParamInterface<RecordStatusCase> {};

TEST_P(RecordStatus, OfRecords) {
    const RecordStatusCase &c = GetParam();
    teqfake::setStatus(Service::windowConstGcr, c.gcr);
    teqfake::setStatus(Service::rectIntersect, c.intersect);
    const windowConst a = at(10, 10), b = secondWindow(c.layout);
    EXPECT_EQ(teqip_pelfunc_checkMemoryOverlap(&a, &b), c.expected);
    EXPECT_EQ(teqfake::callSequence(),
              firstCalls({Service::windowConstGcr, Service::rectIntersect}, c.calls))
        << teqfake::describeCalls();
}

INSTANTIATE_TEST_SUITE_P(Services, RecordStatus, testing::ValuesIn(recordStatusCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct ImageStatusCase {
    const char *name;
    int32_t initA, initB, gcr, intersect;
    Layout layout;
    int32_t expected;
    int calls;
};

void PrintTo(const ImageStatusCase &c, std::ostream *out) { *out << c.name; }

const ImageStatusCase imageStatusCases[] = {
    {"PositivesApart", 100, 101, 102, 103, Layout::apart, 103, 4},
    {"PositivesMeet", 100, 101, 102, 103, Layout::meet, PELFUNC_E_MEMORY_OVERLAP, 4},
    {"PositivesOtherStorages", 100, 101, 102, 103, Layout::otherStorage, 0, 3},
    {"FirstInitFails", -7, 0, 0, 0, Layout::meet, -7, 1},
    {"SecondInitFails", 0, -8, 0, 0, Layout::meet, -8, 2},
    {"GcrFails", 0, 0, -9, 0, Layout::meet, -9, 3},
    {"IntersectionFails", 0, 0, 0, -10, Layout::apart, -10, 4},
};

class ImageStatus : public Overlap, public testing::WithParamInterface<ImageStatusCase> {};

TEST_P(ImageStatus, OfImages) {
    const ImageStatusCase &c = GetParam();
    teqfake::setStatusAt(Service::windowConstInit, 0, c.initA);
    teqfake::setStatusAt(Service::windowConstInit, 1, c.initB);
    teqfake::setStatus(Service::windowConstGcr, c.gcr);
    teqfake::setStatus(Service::rectIntersect, c.intersect);
    teqfake::Image imageA, imageB;
    imageA.window = at(10, 10);
    imageB.window = secondWindow(c.layout);
    EXPECT_EQ(
        teqip_pelfunc_checkMemoryOverlapImage(teqfake::handleOf(imageA), teqfake::handleOf(imageB)),
        c.expected);
    EXPECT_EQ(teqfake::callSequence(),
              firstCalls({Service::windowConstInit, Service::windowConstInit,
                          Service::windowConstGcr, Service::rectIntersect},
                         c.calls))
        << teqfake::describeCalls();
}

INSTANTIATE_TEST_SUITE_P(Services, ImageStatus, testing::ValuesIn(imageStatusCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Pel addresses ------------------------------------------------------------
// The start address of a common rectangle at (px, py) is the pel address of
// (px, py); the fake's intersection is scripted to put it there.

constexpr uint64_t firstPel = 0x40000000;

windowConst addressed(int32_t x, int32_t y, int32_t pitch, int32_t pelSize,
                      uint64_t first = firstPel) {
    windowConst w{};
    w.width = 10;
    w.height = 10;
    w.x = x;
    w.y = y;
    w.rootX = 10;
    w.rootY = 10;
    w.pitch = pitch;
    w.pelSize = pelSize;
    w.firstPel = first;
    return w;
}

struct PelAddressCase {
    const char *name;
    windowConst w;
    int32_t px, py;
    uint64_t expected;
};

void PrintTo(const PelAddressCase &c, std::ostream *out) { *out << c.name; }

const PelAddressCase pelAddressCases[] = {
    {"FirstPel", addressed(5, 7, 50, 1), 5, 7, firstPel},
    // 13 rows of 50 pels and 15 columns.
    {"RowsAndColumns", addressed(5, 7, 50, 1), 20, 20, firstPel + 665},
    {"NegativePitchRowBelow", addressed(0, 0, -100, 4), 0, 1, firstPel - 400},
    {"NegativePitchColumnRight", addressed(0, 0, -100, 4), 1, 0, firstPel + 4},
    {"NegativePelSize", addressed(0, 0, 10, -2), 1, 1, firstPel - 22},
    {"PositionsLeftOfAndAboveTheFirstPel", addressed(5, 7, 50, 2), 3, 6, firstPel - 104},
    // INT32_MAX - (-2) leaves the 32-bit range and wraps to -INT32_MAX before
    // it is widened: the address lies INT32_MAX bytes below 0x1000.
    {"ColumnDifferenceWraps", addressed(-2, 0, 50, 1, 0x1000), INT32_MAX, 0, 0xFFFFFFFF80001001u},
    {"RowDifferenceWraps", addressed(0, -2, 3, 1, 0x1000), 0, INT32_MAX, 0xFFFFFFFE80001003u},
    // (M * M + M) * M with M = INT32_MAX overflows 64 bits and wraps.
    {"ProductsWrap", addressed(0, 0, INT32_MAX, INT32_MAX), INT32_MAX, INT32_MAX,
     0x80000000C0000000u},
};

class PelAddress : public Overlap, public testing::WithParamInterface<PelAddressCase> {};

TEST_P(PelAddress, IsTheStartAddress) {
    const PelAddressCase &c = GetParam();
    teqfake::setResultAt(Service::rectIntersect, 0, rect32{c.px, c.py, 1, 1});
    const windowConst other = addressed(0, 0, 1, 1, 0x1234);
    uint64_t inFirst = 0, inSecond = 0;
    EXPECT_EQ(teqip_pelfunc_gcrTwoWindowIgnoreOverlap(&c.w, &other, &inFirst, &inSecond, nullptr,
                                                      nullptr, nullptr),
              0);
    EXPECT_EQ(inFirst, c.expected);
    // The same window as the second of the pair gives the same address.
    teqfake::reset();
    teqfake::setResultAt(Service::rectIntersect, 0, rect32{c.px, c.py, 1, 1});
    EXPECT_EQ(teqip_pelfunc_gcrTwoWindowIgnoreOverlap(&other, &c.w, &inFirst, &inSecond, nullptr,
                                                      nullptr, nullptr),
              0);
    EXPECT_EQ(inSecond, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Arithmetic, PelAddress, testing::ValuesIn(pelAddressCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Root addresses -----------------------------------------------------------
// A window whose first pel is root pel (0, 0) has its first pel as its root
// address.  Tested against one at exactly `root`, w shares the storage and
// the overlap test intersects (scripted to find a shared pel); against one a
// byte further on it does not.

struct RootAddressCase {
    const char *name;
    windowConst w;
    uint64_t root;
};

void PrintTo(const RootAddressCase &c, std::ostream *out) { *out << c.name; }

windowConst rooted(int32_t rootX, int32_t rootY, int32_t pitch, int32_t pelSize) {
    windowConst w = addressed(5, 7, pitch, pelSize);
    w.rootX = rootX;
    w.rootY = rootY;
    return w;
}

const RootAddressCase rootAddressCases[] = {
    // 10 rows of 50 pels and 10 columns before the first pel.
    {"RowsAndColumns", rooted(10, 10, 50, 1), firstPel - 510},
    {"NegativePitch", rooted(3, 2, -100, 4), firstPel + 788},
    {"NegativeRootColumn", rooted(-3, 1, 10, 2), firstPel - 14},
    // (M * M + 7) * M with M = INT32_MAX overflows 64 bits and wraps.
    {"ProductsWrap", rooted(7, INT32_MAX, INT32_MAX, INT32_MAX), 0xBFFFFFFB40000008u},
};

class RootAddress : public Overlap, public testing::WithParamInterface<RootAddressCase> {};

TEST_P(RootAddress, DecidesTheSharedStorage) {
    const RootAddressCase &c = GetParam();
    windowConst atRoot = addressed(5, 7, 1, 1, c.root);
    atRoot.rootX = 0;
    atRoot.rootY = 0;
    teqfake::setResultAt(Service::rectIntersect, 0, rect32{0, 0, 1, 1});
    EXPECT_EQ(teqip_pelfunc_checkMemoryOverlap(&c.w, &atRoot), PELFUNC_E_MEMORY_OVERLAP);
    EXPECT_EQ(callsOf(Service::rectIntersect).size(), 1u) << teqfake::describeCalls();

    teqfake::reset();
    teqfake::setResultAt(Service::rectIntersect, 0, rect32{0, 0, 1, 1});
    atRoot.firstPel = c.root + 1;
    EXPECT_EQ(teqip_pelfunc_checkMemoryOverlap(&c.w, &atRoot), 0);
    EXPECT_EQ(callsOf(Service::rectIntersect).size(), 0u) << teqfake::describeCalls();
}

INSTANTIATE_TEST_SUITE_P(Arithmetic, RootAddress, testing::ValuesIn(rootAddressCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- One block of memory under two root addresses -----------------------------
// The verdict tells about bytes only where the windows over one block of
// memory describe it with one root address (the Overlap paragraph of
// teqip_pelfunc.h).  Each case puts two windows at client (0, 0) over one
// block through two root storages of their own, each window well formed in
// its own: the brute-force oracle finds the bytes they share, yet gcr1s1d and
// checkMemoryOverlap pass them without a pair test, as for any two root
// storages.  Both pairs would be refused under one root address: their root
// rectangles share pels.

constexpr uint64_t block = 0x20000000;

struct TwoRootsCase {
    const char *name;
    pel_oracle::Storage storages[2];
    pel_oracle::Placement a, b;    // a in storages[0], b in storages[1]
    std::vector<uint64_t> shared;  // offsets from `block` of the bytes both cover
};

void PrintTo(const TwoRootsCase &c, std::ostream *out) { *out << c.name; }

// Offsets first to last - 1, and the same offsets a row of 100 bytes on.
std::vector<uint64_t> twoRows(uint64_t first, uint64_t last) {
    std::vector<uint64_t> offsets;
    for (uint64_t row : {0, 100})
        for (uint64_t offset = first; offset < last; ++offset) offsets.push_back(row + offset);
    return offsets;
}

const TwoRootsCase twoRootsCases[] = {
    // Pitch 100, 1-byte pels: a 10 by 2 at root (0, 1) of `block`, b 10 by 2
    // at root (5, 0) of block + 100, one root row further on.  a covers
    // 100..109 and 200..209, b 105..114 and 205..214.
    {"RootsOneRowApart",
     {{block, 100, 1}, {block + 100, 100, 1}},
     {0, 0, 1, 0, 0, 10, 2},
     {1, 5, 0, 0, 0, 10, 2},
     twoRows(105, 110)},
    // A top-down and a bottom-up window over the same two rows: the
    // bottom-up storage's root row 0 is the block's last row.
    {"TopDownAndBottomUp",
     {{block, 100, 1}, {block + 100, -100, 1}},
     {0, 0, 0, 0, 0, 10, 2},
     {1, 0, 0, 0, 0, 10, 2},
     twoRows(0, 10)},
};

class TwoRootAddresses : public Overlap, public testing::WithParamInterface<TwoRootsCase> {};

TEST_P(TwoRootAddresses, ShareBytesTheVerdictDoesNotSee) {
    const TwoRootsCase &c = GetParam();
    ASSERT_TRUE(pel_oracle::wellFormed(c.storages[0], c.a));
    ASSERT_TRUE(pel_oracle::wellFormed(c.storages[1], c.b));
    const pel_oracle::Area area = pel_oracle::commonArea({c.a, c.b});
    ASSERT_FALSE(area.empty);
    const std::set<uint64_t> bytesA = pel_oracle::bytesUnder(c.storages[0], c.a, area);
    std::vector<uint64_t> shared;
    for (uint64_t byte : pel_oracle::bytesUnder(c.storages[1], c.b, area))
        if (bytesA.count(byte) != 0) shared.push_back(byte - block);
    std::sort(shared.begin(), shared.end());
    EXPECT_EQ(shared, c.shared);

    const windowConst a = pel_oracle::makeWindow(c.storages[0], c.a);
    const windowConst b = pel_oracle::makeWindow(c.storages[1], c.b);
    uint64_t startA = 0, startB = 0;
    int32_t width = 0, height = 0, empty = -1;
    EXPECT_EQ(teqip_pelfunc_gcr1s1d(&a, &b, &startA, &startB, &width, &height, &empty), 0);
    const std::vector<uint64_t> starts =
        pel_oracle::startAddresses({c.storages[0], c.storages[1]}, {c.a, c.b}, area);
    EXPECT_EQ(startA, starts[0]);
    EXPECT_EQ(startB, starts[1]);
    EXPECT_NE(startA, startB);
    EXPECT_EQ(width, 10);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(empty, 0);
    // The intersection that makes the common rectangle, and no pair test.
    EXPECT_EQ(callsOf(Service::rectIntersect).size(), 1u) << teqfake::describeCalls();

    teqfake::reset();
    EXPECT_EQ(teqip_pelfunc_checkMemoryOverlap(&a, &b), 0);
    EXPECT_TRUE(callsOf(Service::rectIntersect).empty()) << teqfake::describeCalls();

    // Under one root address the same root rectangles share pels.
    teqfake::reset();
    pel_oracle::Placement bInA = c.b;
    bInA.storage = 0;
    const windowConst sameRoot = pel_oracle::makeWindow(c.storages[0], bInA);
    EXPECT_EQ(teqip_pelfunc_checkMemoryOverlap(&a, &sameRoot), PELFUNC_E_MEMORY_OVERLAP);
}

INSTANTIATE_TEST_SUITE_P(OneBlock, TwoRootAddresses, testing::ValuesIn(twoRootsCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Reserved bytes -----------------------------------------------------------

void fillReserved(windowConst &w, unsigned char byte) {
    std::memset(w.reserved0, byte, sizeof w.reserved0);
    std::memset(w.reserved1, byte, sizeof w.reserved1);
    std::memset(w.reserved2, byte, sizeof w.reserved2);
}

// Everything the exports report for a pair of windows.
struct Observed {
    int32_t overlap;
    std::vector<Call> overlapCalls;
    int32_t gcr;
    uint64_t startA, startB;
    int32_t width, height, empty;
};

Observed observe(const windowConst &a, const windowConst &b) {
    Observed seen{};
    teqfake::reset();
    seen.overlap = teqip_pelfunc_checkMemoryOverlap(&a, &b);
    seen.overlapCalls = callsOf(Service::rectIntersect);
    teqfake::reset();
    seen.gcr = teqip_pelfunc_gcrTwoWindowIgnoreOverlap(&a, &b, &seen.startA, &seen.startB,
                                                       &seen.width, &seen.height, &seen.empty);
    return seen;
}

TEST_F(Overlap, ReservedBytesChangeNothingAndAreNotWritten) {
    const windowConst pairs[][2] = {
        {at(10, 10), at(15, 15)},
        {at(10, 10), at(50, 50)},
        {window(5, 7, 30, 30, 10, 10), window(20, 20, 30, 30, 40, 40)},
    };
    for (const auto &pair : pairs) {
        const Observed clean = observe(pair[0], pair[1]);
        for (const unsigned char byte : {0xFF, 0x5A, 0x80}) {
            windowConst a = pair[0], b = pair[1];
            fillReserved(a, byte);
            fillReserved(b, static_cast<unsigned char>(~byte));
            const windowConst beforeA = a, beforeB = b;
            const Observed dirty = observe(a, b);
            EXPECT_EQ(dirty.overlap, clean.overlap) << int{byte};
            ASSERT_EQ(dirty.overlapCalls.size(), clean.overlapCalls.size()) << int{byte};
            for (size_t k = 0; k < clean.overlapCalls.size(); ++k) {
                EXPECT_EQ(dirty.overlapCalls[k].rects[0], clean.overlapCalls[k].rects[0]);
                EXPECT_EQ(dirty.overlapCalls[k].rects[1], clean.overlapCalls[k].rects[1]);
            }
            EXPECT_EQ(dirty.gcr, clean.gcr);
            EXPECT_EQ(dirty.startA, clean.startA);
            EXPECT_EQ(dirty.startB, clean.startB);
            EXPECT_EQ(dirty.width, clean.width);
            EXPECT_EQ(dirty.height, clean.height);
            EXPECT_EQ(dirty.empty, clean.empty);
            EXPECT_EQ(std::memcmp(&a, &beforeA, sizeof a), 0);
            EXPECT_EQ(std::memcmp(&b, &beforeB, sizeof b), 0);
        }
    }
}

}  // namespace
