// teqip_pelfunc_getTwoSourceDestRect against the scriptable fake: the order of
// its service calls, their arguments, every exit, and what reaches outRect.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "teqfake.h"
#include "teqip_pelfunc.h"

static bool operator==(const rect32 &a, const rect32 &b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
static void PrintTo(const rect32 &r, std::ostream *os) {
    *os << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}";
}
namespace {

using teqfake::Service;
using Sequence = std::vector<Service>;

constexpr Service W = Service::imageGetWindow;
constexpr Service T = Service::rectTrim;
constexpr Service N = Service::rectInitNull;
constexpr Service B = Service::imageGetIsBound;
constexpr Service I = Service::rectIntersect;

// What outRect holds before a call: a value no path of the function produces,
// different in every field, so that a partial write shows.
constexpr rect32 sentinel{-111111, 222222, 333333, 444444};

// The geometry most tests share, in client coordinates.  The sources meet in
// {10, 20, 90, 60}; the destination limits that to {10, 30, 35, 50}.
constexpr rect32 src0Window{0, 0, 100, 80};
constexpr rect32 src1Window{10, 20, 200, 200};
constexpr rect32 dstWindow{-5, 30, 50, 100};
constexpr rect32 sourcesMeet{10, 20, 90, 60};
constexpr rect32 limitedByDst{10, 30, 35, 50};

const Sequence unboundPath{W, W, T, T, B, I};
const Sequence boundPath{W, W, T, T, B, I, W, I};

// Leaves non-zero bytes in the stack that the function's frame will take
// next, so that a local it forgets to set does not happen to read as 0.
[[gnu::noinline]] void paintStack() {
    volatile unsigned char junk[4096];
    for (auto &byte : junk) byte = 0xA5;
}

class DestRect : public ::testing::Test {
protected:
    void SetUp() override {
        teqfake::reset();
        src0.rect = src0Window;
        src1.rect = src1Window;
        dst.rect = dstWindow;
        dst.isBound = 1;
    }

    int32_t call(int32_t sourceCount = 2) {
        paintStack();
        return teqip_pelfunc_getTwoSourceDestRect(teqfake::handleOf(src0), teqfake::handleOf(src1),
                                                  teqfake::handleOf(dst), sourceCount, &out);
    }

    // The n-th logged call of `service` (0-based).
    static const teqfake::Call &nth(Service service, int n) {
        for (const teqfake::Call &c : teqfake::calls())
            if (c.service == service && n-- == 0) return c;
        ADD_FAILURE() << "no such call\n" << teqfake::describeCalls();
        static const teqfake::Call none{};
        return none;
    }

    teqfake::Image src0, src1, dst;
    rect32 out = sentinel;
};

// ---- Source count -----------------------------------------------------------

class SourceCount : public DestRect, public ::testing::WithParamInterface<int32_t> {};

TEST_P(SourceCount, AnyCountButTwoIsRefusedBeforeAnyService) {
    EXPECT_EQ(call(GetParam()), PELFUNC_E_SOURCE_COUNT);
    EXPECT_TRUE(teqfake::calls().empty()) << teqfake::describeCalls();
    EXPECT_EQ(out, sentinel);
}

// Named by the count: "3", "Minus1".
INSTANTIATE_TEST_SUITE_P(NotTwo, SourceCount,
                         ::testing::Values(0, 1, 3, -1, -2, INT32_MIN, INT32_MAX),
                         [](const auto &info) {
                             const int64_t count = info.param;
                             return count < 0 ? "Minus" + std::to_string(-count)
                                              : std::to_string(count);
                         });

// ---- The whole road ---------------------------------------------------------

TEST_F(DestRect, UnboundDestinationGetsTheSourcesIntersectionAndIsNeverFetched) {
    dst.isBound = 0;
    teqfake::setStatusAt(I, 0, 5);
    EXPECT_EQ(call(), 5);
    EXPECT_EQ(teqfake::callSequence(), unboundPath) << teqfake::describeCalls();
    EXPECT_EQ(out, sourcesMeet);
}

TEST_F(DestRect, BoundDestinationLimitsTheResultWithItsUntrimmedWindow) {
    EXPECT_EQ(call(), 0);
    ASSERT_EQ(teqfake::callSequence(), boundPath) << teqfake::describeCalls();
    EXPECT_EQ(out, limitedByDst);

    // Handles go to the image library as given; the destination's window is
    // fetched through its own handle and met as the service reported it.
    EXPECT_EQ(nth(W, 0).pointers[0], teqfake::handleOf(src0));
    EXPECT_EQ(nth(W, 1).pointers[0], teqfake::handleOf(src1));
    EXPECT_EQ(nth(B, 0).pointers[0], teqfake::handleOf(dst));
    EXPECT_EQ(nth(W, 2).pointers[0], teqfake::handleOf(dst));
    EXPECT_EQ(nth(I, 0).rects[0], src0Window);
    EXPECT_EQ(nth(I, 0).rects[1], src1Window);
    EXPECT_EQ(nth(I, 1).rects[0], sourcesMeet);
    EXPECT_EQ(nth(I, 1).rects[1], dstWindow);
    // The running result is one rectangle from the first intersection on.
    EXPECT_EQ(nth(I, 1).pointers[0], nth(I, 0).pointers[0]);
}

TEST_F(DestRect, DisjointSourcesStillMeetABoundDestination) {
    src1.rect = rect32{200, 0, 10, 10};
    EXPECT_EQ(call(), 0);
    EXPECT_EQ(teqfake::callSequence(), boundPath) << teqfake::describeCalls();
    // y 30 comes from the destination's window: the second intersection ran.
    EXPECT_EQ(out, (rect32{200, 30, 0, 0}));
}

TEST_F(DestRect, OutRectIsWhatTheLastIntersectionLeft) {
    // An empty result keeps the x and y that the service chose.
    teqfake::setResultAt(I, 1, rect32{-7, 9, 0, 0});
    EXPECT_EQ(call(), 0);
    EXPECT_EQ(out, (rect32{-7, 9, 0, 0}));
}

// ---- Trims --------------------------------------------------------------------

TEST_F(DestRect, BothWindowsAreFetchedThenEachTrimmedInPlaceByNothingKeepingAPel) {
    // Trimmed rectangles, as the service leaves them, stand for the sources;
    // the trims' non-negative statuses are dropped.
    teqfake::setResultAt(T, 0, rect32{1, 2, 50, 40});
    teqfake::setResultAt(T, 1, rect32{3, 4, 60, 70});
    teqfake::setStatus(T, 6);
    dst.isBound = 0;
    EXPECT_EQ(call(), 0);
    ASSERT_EQ(teqfake::callSequence(), unboundPath) << teqfake::describeCalls();

    const rect32 windows[] = {src0Window, src1Window};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const teqfake::Call &trim = nth(T, k);
        EXPECT_EQ(trim.pointers[0], nth(W, k).pointers[1]);
        EXPECT_EQ(trim.rects[0], windows[k]);
        EXPECT_EQ(std::vector<int32_t>(trim.values, trim.values + 5),
                  (std::vector<int32_t>{0, 0, 0, 0, 1}));
    }
    EXPECT_EQ(nth(I, 0).rects[0], (rect32{1, 2, 50, 40}));
    EXPECT_EQ(nth(I, 0).rects[1], (rect32{3, 4, 60, 70}));
    EXPECT_EQ(out, (rect32{3, 4, 48, 38}));
}

struct RefusedTrimCase {
    const char *name;
    std::vector<int> refused;  // which sources' trims are refused
    bool bound;
    Sequence expected;
    rect32 out;
    // Printed by name: the raw bytes would include padding.
    friend void PrintTo(const RefusedTrimCase &c, std::ostream *os) { *os << c.name; }
};

class RefusedTrim : public DestRect, public ::testing::WithParamInterface<RefusedTrimCase> {};

TEST_P(RefusedTrim, SourceBecomesTheNullRectangleAndTheCallGoesOn) {
    const RefusedTrimCase &c = GetParam();
    for (int k : c.refused) teqfake::setStatusAt(T, k, -1003);
    // Null rectangles the fake would not make by itself, so that the test sees
    // that the one initNull left is the one met; their statuses are dropped.
    teqfake::setResultAt(N, 0, rect32{33, 44, 0, 0});
    teqfake::setResultAt(N, 1, rect32{55, 66, 0, 0});
    teqfake::setStatus(N, 8);
    teqfake::setStatusAt(I, 0, 2);
    teqfake::setStatusAt(I, 1, 3);
    dst.isBound = c.bound ? 1 : 0;

    EXPECT_EQ(call(), c.bound ? 3 : 2);
    ASSERT_EQ(teqfake::callSequence(), c.expected) << teqfake::describeCalls();
    EXPECT_EQ(out, c.out);

    int nulls = 0;
    for (int k : c.refused) {
        SCOPED_TRACE(k);
        EXPECT_EQ(nth(N, nulls).pointers[0], nth(T, k).pointers[0]);
        EXPECT_EQ(nth(I, 0).rects[k], nulls == 0 ? (rect32{33, 44, 0, 0}) : (rect32{55, 66, 0, 0}));
        ++nulls;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedTrim,
    ::testing::Values(
        RefusedTrimCase{"FirstBound", {0}, true, {W, W, T, N, T, B, I, W, I}, {33, 44, 0, 0}},
        RefusedTrimCase{"FirstUnbound", {0}, false, {W, W, T, N, T, B, I}, {33, 44, 0, 0}},
        RefusedTrimCase{"SecondBound", {1}, true, {W, W, T, T, N, B, I, W, I}, {33, 44, 0, 0}},
        RefusedTrimCase{"BothBound", {0, 1}, true, {W, W, T, N, T, N, B, I, W, I}, {55, 66, 0, 0}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Bound flag ---------------------------------------------------------------

struct BoundCase {
    const char *name;
    int32_t flag;    // what the bound query writes...
    bool writes;     // ...if it writes at all
    int32_t status;  // the bound query's non-negative status, dropped
    bool countsBound;
    // Printed by name: the raw bytes would include padding.
    friend void PrintTo(const BoundCase &c, std::ostream *os) { *os << c.name; }
};

class BoundFlag : public DestRect, public ::testing::WithParamInterface<BoundCase> {};

TEST_P(BoundFlag, AnyNonZeroFlagIsBoundAndAnUnwrittenOneIsNot) {
    const BoundCase &c = GetParam();
    dst.isBound = c.flag;
    dst.writesIsBound = c.writes;
    teqfake::setStatus(B, c.status);
    teqfake::setStatusAt(I, 0, 11);

    EXPECT_EQ(call(), c.countsBound ? 0 : 11);
    EXPECT_EQ(teqfake::callSequence(), c.countsBound ? boundPath : unboundPath)
        << teqfake::describeCalls();
    EXPECT_EQ(out, c.countsBound ? limitedByDst : sourcesMeet);
    EXPECT_EQ(nth(B, 0).values[0], 0) << "the flag is preset to 0 before the query";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoundFlag,
    ::testing::Values(BoundCase{"Zero", 0, true, 0, false}, BoundCase{"One", 1, true, 0, true},
                      BoundCase{"Two", 2, true, 0, true}, BoundCase{"MinusOne", -1, true, 7, true},
                      BoundCase{"Int32Min", INT32_MIN, true, 0, true},
                      BoundCase{"NotWritten", 1, false, 0, false},
                      BoundCase{"NotWrittenPositiveStatus", 1, false, 7, false}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Returned status ------------------------------------------------------------

struct StatusCase {
    const char *name;
    bool bound;
    int32_t first, second;  // the two intersections' statuses
    int32_t expected;
    // Printed by name: the raw bytes would include padding.
    friend void PrintTo(const StatusCase &c, std::ostream *os) { *os << c.name; }
};

class ReturnedStatus : public DestRect, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(ReturnedStatus, IsThatOfTheLastIntersectionPassedOnUnchanged) {
    const StatusCase &c = GetParam();
    dst.isBound = c.bound ? 1 : 0;
    // Every other service succeeds with a positive status of its own, none
    // of which may reach the caller.
    teqfake::setStatus(W, 101);
    teqfake::setStatus(T, 102);
    teqfake::setStatus(B, 103);
    teqfake::setStatusAt(I, 0, c.first);
    teqfake::setStatusAt(I, 1, c.second);
    EXPECT_EQ(call(), c.expected);
    EXPECT_EQ(out, c.bound ? limitedByDst : sourcesMeet);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReturnedStatus,
                         ::testing::Values(StatusCase{"UnboundZero", false, 0, 0, 0},
                                           StatusCase{"UnboundLargest", false, INT32_MAX, 0,
                                                      INT32_MAX},
                                           StatusCase{"BoundSecondZero", true, 5, 0, 0},
                                           StatusCase{"BoundSecondPositive", true, 0, 9, 9},
                                           StatusCase{"BoundBothPositive", true, 3, 4, 4}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Failures -----------------------------------------------------------------

struct FailureCase {
    const char *name;
    std::vector<int> refusedTrims;
    Service failing;
    int occurrence;
    int32_t status;
    Sequence expected;  // everything called, the failing call last
    // Printed by name: the raw bytes would include padding.
    friend void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }
};

class Failure : public DestRect, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(Failure, ReturnsTheServiceStatusAtOnceAndLeavesOutRect) {
    const FailureCase &c = GetParam();
    for (int k : c.refusedTrims) teqfake::setStatusAt(T, k, -1003);
    teqfake::setStatusAt(c.failing, c.occurrence, c.status);
    EXPECT_EQ(call(), c.status);
    EXPECT_EQ(teqfake::callSequence(), c.expected) << teqfake::describeCalls();
    EXPECT_EQ(out, sentinel);
}

INSTANTIATE_TEST_SUITE_P(
    Exits, Failure,
    ::testing::Values(
        FailureCase{"FirstSourceWindow", {}, W, 0, -1, {W}},
        FailureCase{"SecondSourceWindow", {}, W, 1, INT32_MIN, {W, W}},
        FailureCase{"NullAfterFirstTrim", {0}, N, 0, -42, {W, W, T, N}},
        FailureCase{"NullAfterSecondTrim", {1}, N, 0, -43, {W, W, T, T, N}},
        FailureCase{"BoundQuery", {}, B, 0, -2004, {W, W, T, T, B}},
        FailureCase{"SourcesIntersection", {}, I, 0, -1002, {W, W, T, T, B, I}},
        // The late ones: the sources' intersection had already succeeded.
        FailureCase{"DestinationWindow", {}, W, 2, -2001, {W, W, T, T, B, I, W}},
        FailureCase{"DestinationIntersection", {}, I, 1, -5, boundPath},
        FailureCase{"DestinationWindowAfterRefusedTrim", {0}, W, 2, -6, {W, W, T, N, T, B, I, W}}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
