// The stand-in sibling libraries, teqstd and teqimg: their rectangle and
// image calls on their own, the window records they fill checked against the
// memory they allocate, and the pel-function library's overlap answers for
// their images.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>

#include "teqimg.h"
#include "teqip_pelfunc.h"
#include "teqstd.h"

// It stands in the global namespace beside rect32 because EXPECT_EQ compares inside gtest's own
// templates, where only argument-dependent lookup finds an operator declared here; in the unnamed
// namespace below it would not be found.
bool operator==(const rect32 &a, const rect32 &b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
// gtest picks this overload up in the same way, so a failed comparison prints (x, y, width,
// height) instead of raw bytes.
void PrintTo(const rect32 &r, std::ostream *out) {
    *out << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

namespace {

// The name generators of the suites below call nameOf; the result becomes part of the test name,
// so it may hold only letters, digits and underscores and must be unique within its suite.
std::string nameOf(const char *name) { return name; }

// ---- teqstd: intersection -------------------------------------------------------

struct IntersectCase {
    const char *name;
    // The test runs the pair in both orders, so a case needs listing only once.
    rect32 a, b;
    rect32 expected;  // for a result without pels only width 0 and height 0 count
};

void PrintTo(const IntersectCase &c, std::ostream *out) { *out << c.name; }

// The tests branch on its zero width and then check only the sizes; its x and y are not compared
// with anything.
constexpr rect32 noPel{0, 0, 0, 0};
constexpr int32_t maxI = INT32_MAX;

// An expected result runs from the larger left edge to the smaller right edge, and likewise for
// rows. Overlapping gives columns 5 to 10 and rows 3 to 10, hence 5 by 7. In EdgesPastInt32Max the
// smaller right edge is maxI + 5, and maxI + 5 - (maxI - 2) = 7, though the edge itself does not
// fit in an int32_t. FromInt32Min ends at -1, leaving one pel from -2.
const IntersectCase intersectCases[] = {
    {"Overlapping", {0, 0, 10, 10}, {5, 3, 10, 10}, {5, 3, 5, 7}},
    {"Contained", {0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}},
    {"Equal", {-4, 6, 3, 2}, {-4, 6, 3, 2}, {-4, 6, 3, 2}},
    {"TouchingAtTheRightEdge", {0, 0, 10, 10}, {10, 0, 10, 10}, noPel},
    {"TouchingAtTheBottomEdge", {0, 0, 10, 10}, {0, 10, 10, 10}, noPel},
    {"TouchingAtACorner", {0, 0, 10, 10}, {10, 10, 10, 10}, noPel},
    {"ApartInColumnsSharingRows", {10, 10, 20, 20}, {40, 15, 20, 20}, noPel},
    {"ApartInRowsSharingColumns", {10, 10, 20, 20}, {15, 40, 20, 20}, noPel},
    {"WidthZeroHeightFive", {2, 2, 0, 5}, {0, 0, 10, 10}, noPel},
    {"HeightZeroWidthFive", {2, 2, 5, 0}, {0, 0, 10, 10}, noPel},
    // Edges past INT32_MAX, computed without overflow.
    {"EdgesPastInt32Max",
     {maxI - 5, maxI - 5, 10, 10},
     {maxI - 2, maxI - 3, 100, 100},
     {maxI - 2, maxI - 3, 7, 8}},
    {"WidthsOfInt32Max", {maxI - 1, 0, maxI, 1}, {maxI, 0, maxI, 1}, {maxI, 0, maxI - 1, 1}},
    {"FromInt32Min", {INT32_MIN, INT32_MIN, maxI, maxI}, {-2, -2, 5, 5}, {-2, -2, 1, 1}},
};

class Intersect : public testing::TestWithParam<IntersectCase> {};

TEST_P(Intersect, EitherOrder) {
    const IntersectCase &c = GetParam();
    // The call writes its result over the first rectangle and only reads the second, so the two
    // parameters are not interchangeable in the interface and each order needs its own run.
    for (const auto &[first, second] : {std::pair{c.a, c.b}, std::pair{c.b, c.a}}) {
        rect32 inout = first;
        const rect32 other = second;
        ASSERT_EQ(teqstd_rect32_intersect(&inout, &other), 0);
        EXPECT_EQ(other, second) << "the second rectangle is only read";
        // A result without pels has no fixed position, so only its sizes are checked. Both must be
        // 0, even where just one direction fails to meet, as in ApartInColumnsSharingRows.
        if (c.expected.width == 0) {
            EXPECT_EQ(inout.width, 0);
            EXPECT_EQ(inout.height, 0);
        } else {
            EXPECT_EQ(inout, c.expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Standin, Intersect, testing::ValuesIn(intersectCases),
                         [](const auto &info) { return nameOf(info.param.name); });

// What initNull stores is not examined, only how the result behaves: intersected with an ordinary,
// an empty or a very large rectangle, on either side, it must leave no pel.
TEST(Standin, NullRectangleIntersectsToNoPel) {
    for (const rect32 any : {rect32{0, 0, 10, 10}, rect32{-5, -5, 10, 10}, rect32{0, 0, 0, 0},
                             rect32{INT32_MIN, INT32_MIN, maxI, maxI}}) {
        // The sevens make a valid rectangle with pels, so an initNull that wrote nothing would be
        // caught by the intersections that follow.
        rect32 null{7, 7, 7, 7};
        ASSERT_EQ(teqstd_rect32_initNull(&null), 0);
        // Intersect overwrites its first argument, and the null rectangle is needed again below as
        // the second one, so a copy is used here.
        rect32 first = null;
        ASSERT_EQ(teqstd_rect32_intersect(&first, &any), 0);
        EXPECT_EQ(first.width, 0) << testing::PrintToString(any);
        EXPECT_EQ(first.height, 0) << testing::PrintToString(any);
        rect32 second = any;
        ASSERT_EQ(teqstd_rect32_intersect(&second, &null), 0);
        EXPECT_EQ(second.width, 0) << testing::PrintToString(any);
        EXPECT_EQ(second.height, 0) << testing::PrintToString(any);
    }
}

TEST(Standin, InitTakesXYWidthHeightInOrder) {
    rect32 r{9, 9, 9, 9};
    // Four different values, so that any two parameters exchanged would show in the comparison.
    ASSERT_EQ(teqstd_rect32_init(&r, -1, 2, 3, 4), 0);
    EXPECT_EQ(r, (rect32{-1, 2, 3, 4}));
    // The position may take the extreme values of int32_t when the size is 0; the edges then
    // coincide with the position and stay in range.
    ASSERT_EQ(teqstd_rect32_init(&r, INT32_MIN, maxI, 0, 0), 0);
    EXPECT_EQ(r, (rect32{INT32_MIN, maxI, 0, 0}));
}

// ---- teqstd: trim ----------------------------------------------------------------

struct TrimCase {
    const char *name;
    rect32 rect;
    // The first four are the pels to take off at each edge. With keepNonEmpty 1 a trim that would
    // leave no pel is refused; with 0 it is carried out.
    int32_t left, top, right, bottom, keepNonEmpty;
    int32_t status;
    rect32 expected;  // the rectangle afterwards: unchanged when refused
};

void PrintTo(const TrimCase &c, std::ostream *out) { *out << c.name; }

constexpr int32_t refusedEmpty = TEQSTD_E_TRIM_EMPTY;
constexpr int32_t outOfRange = TEQSTD_E_RANGE;
constexpr int32_t negative = TEQSTD_E_NEGATIVE;

// FourEdges shows the arithmetic: x = 0 + 1, y = 0 + 2, width = 10 - 1 - 3 = 6, height = 10 - 2 -
// 4 = 4. An amount beyond the size counts as the size, so left 20 on width 10 moves x to 10 and no
// further. Unlike an intersection, a trim to width 0 keeps the height. NegativeHeight asks to keep
// a pel and still expects the negative status, so the sign is judged before emptiness.
const TrimCase trimCases[] = {
    {"ZeroAmountsKeepTheRectangle", {3, 4, 10, 10}, 0, 0, 0, 0, 1, 0, {3, 4, 10, 10}},
    {"FourEdges", {0, 0, 10, 10}, 1, 2, 3, 4, 1, 0, {1, 2, 6, 4}},
    {"EverythingTrimmedAllowed", {0, 0, 10, 10}, 6, 0, 4, 0, 0, 0, {6, 0, 0, 10}},
    {"PastTheSizeAllowed", {0, 0, 10, 10}, 20, 0, 0, 0, 0, 0, {10, 0, 0, 10}},
    {"AmountsSummingPastInt32Max", {0, 0, 10, 10}, maxI, 0, maxI, 0, 0, 0, {10, 0, 0, 10}},
    {"EverythingTrimmedRefused", {0, 0, 10, 10}, 6, 0, 4, 0, 1, refusedEmpty, {0, 0, 10, 10}},
    {"RowsTrimmedAwayRefused", {0, 0, 10, 10}, 0, 5, 0, 5, 1, refusedEmpty, {0, 0, 10, 10}},
    // An empty window never passes the trim that keeps a pel.
    {"EmptyWidthRefused", {3, 4, 0, 5}, 0, 0, 0, 0, 1, refusedEmpty, {3, 4, 0, 5}},
    {"EmptyHeightRefused", {3, 4, 5, 0}, 0, 0, 0, 0, 1, refusedEmpty, {3, 4, 5, 0}},
    {"EmptyAllowed", {3, 4, 0, 5}, 0, 0, 0, 0, 0, 0, {3, 4, 0, 5}},
    {"LeftPastInt32Max", {maxI - 1, 0, 10, 10}, 5, 0, 0, 0, 0, outOfRange, {maxI - 1, 0, 10, 10}},
    {"TopPastInt32Max", {0, maxI - 1, 10, 10}, 0, 5, 0, 0, 0, outOfRange, {0, maxI - 1, 10, 10}},
    {"NegativeLeft", {0, 0, 10, 10}, -1, 0, 0, 0, 0, negative, {0, 0, 10, 10}},
    {"NegativeTop", {0, 0, 10, 10}, 0, -1, 0, 0, 0, negative, {0, 0, 10, 10}},
    {"NegativeRight", {0, 0, 10, 10}, 0, 0, -1, 0, 0, negative, {0, 0, 10, 10}},
    {"NegativeBottom", {0, 0, 10, 10}, 0, 0, 0, -1, 0, negative, {0, 0, 10, 10}},
    {"NegativeWidth", {0, 0, -1, 10}, 0, 0, 0, 0, 0, negative, {0, 0, -1, 10}},
    {"NegativeHeight", {0, 0, 10, -1}, 0, 0, 0, 0, 1, negative, {0, 0, 10, -1}},
};

class Trim : public testing::TestWithParam<TrimCase> {};

TEST_P(Trim, Case) {
    const TrimCase &c = GetParam();
    // Trim works in place, so it gets a copy; comparing that copy afterwards also proves that a
    // refused trim changed nothing.
    rect32 r = c.rect;
    EXPECT_EQ(teqstd_rect32_trim(&r, c.left, c.top, c.right, c.bottom, c.keepNonEmpty), c.status);
    EXPECT_EQ(r, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Standin, Trim, testing::ValuesIn(trimCases),
                         [](const auto &info) { return nameOf(info.param.name); });

// ---- Refused arguments of both stand-ins -------------------------------------------

struct RefusalCase {
    const char *name;
    // The lambdas are only stored when the table is built and run inside the test, so
    // sharedImage() is first made while a test is running, not during static initialization.
    std::function<int32_t()> call;
    int32_t status;
};

void PrintTo(const RefusalCase &c, std::ostream *out) { *out << c.name; }

// A bound 4 by 3 image, made once: refused calls must leave it usable.
teqimg_image *sharedImage() {
    // The lambda runs once, on the first call. The image is kept for the rest of the run and
    // belongs to no case, so a case must not free it.
    static teqimg_image *image = [] {
        teqimg_image *made = nullptr;
        // This is EXPECT rather than ASSERT because ASSERT returns without a value and so compiles
        // only in functions returning void. The helpers create, windowOf and recordOf below are
        // bound by the same rule.
        EXPECT_EQ(teqimg_image_create(4, 3, 1, 0, &made), 0);
        return made;
    }();
    return image;
}

// These are valid places for outputs in calls that ought to be refused. They have namespace scope
// so that the lambdas can use them without captures. Their contents are not checked.
rect32 scratchRect{};
windowConst scratchWindow{};
int32_t scratchFlag = 0;
uint64_t scratchWord = 0;
// Rows that test a refused creation pass its address. The test sets it to null before each call,
// and a refusal must leave it null.
teqimg_image *madeImage = nullptr;

const rect32 fine{0, 0, 4, 4};
const rect32 negativeWidth{0, 0, -1, 4};
const rect32 negativeHeight{0, 0, 4, -1};

// All other fields stay zero, the pel address included. That is enough for the Gcr rows, which
// vary only null pointers and the sign of a size.
windowConst windowOfSize(int32_t width, int32_t height) {
    windowConst w{};
    w.width = width;
    w.height = height;
    return w;
}

// Each row spoils a single argument and keeps the others valid, so the status can come from that
// argument alone. A negative size has a different status in each library: TEQSTD_E_NEGATIVE in
// teqstd, TEQIMG_E_SIZE in teqimg.
const RefusalCase refusalCases[] = {
    // teqstd
    {"InitNullRect", [] { return teqstd_rect32_init(nullptr, 0, 0, 1, 1); }, TEQSTD_E_NULL},
    {"InitNegativeWidth", [] { return teqstd_rect32_init(&scratchRect, 0, 0, -1, 1); },
     TEQSTD_E_NEGATIVE},
    {"InitNegativeHeight", [] { return teqstd_rect32_init(&scratchRect, 0, 0, 1, -1); },
     TEQSTD_E_NEGATIVE},
    {"IntersectNullFirst", [] { return teqstd_rect32_intersect(nullptr, &fine); }, TEQSTD_E_NULL},
    {"IntersectNullSecond", [] { return teqstd_rect32_intersect(&scratchRect, nullptr); },
     TEQSTD_E_NULL},
    {"IntersectNegativeFirst",
     [] {
         // The first rectangle is also the output and cannot be const, so the constant is copied
         // into a local.
         rect32 r = negativeWidth;
         return teqstd_rect32_intersect(&r, &fine);
     },
     TEQSTD_E_NEGATIVE},
    {"IntersectNegativeSecond",
     [] {
         rect32 r = fine;
         return teqstd_rect32_intersect(&r, &negativeHeight);
     },
     TEQSTD_E_NEGATIVE},
    {"InitNullNullRect", [] { return teqstd_rect32_initNull(nullptr); }, TEQSTD_E_NULL},
    {"TrimNullRect", [] { return teqstd_rect32_trim(nullptr, 0, 0, 0, 0, 1); }, TEQSTD_E_NULL},
    // teqimg
    {"CreateNullOut", [] { return teqimg_image_create(4, 4, 1, 0, nullptr); }, TEQIMG_E_NULL},
    {"CreateUnboundNullOut", [] { return teqimg_image_createUnbound(4, 4, nullptr); },
     TEQIMG_E_NULL},
    {"CreateUnboundNegativeWidth", [] { return teqimg_image_createUnbound(-1, 4, &madeImage); },
     TEQIMG_E_SIZE},
    {"CreateUnboundNegativeHeight", [] { return teqimg_image_createUnbound(4, -1, &madeImage); },
     TEQIMG_E_SIZE},
    {"CreateWindowNullParent",
     [] { return teqimg_image_createWindow(nullptr, 0, 0, 1, 1, &madeImage); }, TEQIMG_E_NULL},
    {"CreateWindowNullOut",
     [] { return teqimg_image_createWindow(sharedImage(), 0, 0, 1, 1, nullptr); }, TEQIMG_E_NULL},
    {"SetOriginNullImage", [] { return teqimg_image_setOrigin(nullptr, 1, 1); }, TEQIMG_E_NULL},
    {"WindowInitNullWindow", [] { return teqimg_windowConst_init(nullptr, sharedImage()); },
     TEQIMG_E_NULL},
    {"WindowInitNullImage", [] { return teqimg_windowConst_init(&scratchWindow, nullptr); },
     TEQIMG_E_NULL},
    {"GetWindowNullImage", [] { return teqimg_imageConst_getWindow(nullptr, &scratchRect); },
     TEQIMG_E_NULL},
    {"GetWindowNullRect", [] { return teqimg_imageConst_getWindow(sharedImage(), nullptr); },
     TEQIMG_E_NULL},
    {"GetIsBoundNullImage", [] { return teqimg_imageConst_getIsBound(nullptr, &scratchFlag); },
     TEQIMG_E_NULL},
    {"GetIsBoundNullFlag", [] { return teqimg_imageConst_getIsBound(sharedImage(), nullptr); },
     TEQIMG_E_NULL},
    {"GcrNullFirst",
     [] {
         const windowConst w = windowOfSize(2, 2);
         return teqimg_windowConst_gcr(nullptr, &w, &scratchRect, &scratchWord);
     },
     TEQIMG_E_NULL},
    {"GcrNullSecond",
     [] {
         const windowConst w = windowOfSize(2, 2);
         return teqimg_windowConst_gcr(&w, nullptr, &scratchRect, &scratchWord);
     },
     TEQIMG_E_NULL},
    {"GcrNullRect",
     [] {
         const windowConst w = windowOfSize(2, 2);
         // One window may serve as both operands, as the {wa, wa} case further down shows, so the
         // null rectangle is the only reason to refuse here.
         return teqimg_windowConst_gcr(&w, &w, nullptr, &scratchWord);
     },
     TEQIMG_E_NULL},
    {"GcrNullScratch",
     [] {
         const windowConst w = windowOfSize(2, 2);
         return teqimg_windowConst_gcr(&w, &w, &scratchRect, nullptr);
     },
     TEQIMG_E_NULL},
    {"GcrNegativeWidth",
     [] {
         // Here the first window has the bad width; in the next row the second has the bad height.
         // Together they cover both operands and both directions.
         const windowConst a = windowOfSize(-1, 2), b = windowOfSize(2, 2);
         return teqimg_windowConst_gcr(&a, &b, &scratchRect, &scratchWord);
     },
     TEQIMG_E_SIZE},
    {"GcrNegativeHeight",
     [] {
         const windowConst a = windowOfSize(2, 2), b = windowOfSize(2, -1);
         return teqimg_windowConst_gcr(&a, &b, &scratchRect, &scratchWord);
     },
     TEQIMG_E_SIZE},
};

class Refusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, StatusAndNothingMade) {
    // The pointer is shared by all cases, so it is cleared here to keep a value left by an earlier
    // case from deciding this one.
    madeImage = nullptr;
    EXPECT_EQ(GetParam().call(), GetParam().status);
    EXPECT_EQ(madeImage, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Standin, Refusal, testing::ValuesIn(refusalCases),
                         [](const auto &info) { return nameOf(info.param.name); });

// Null is allowed: the call returns.  Made in a child process, so that a
// free that dereferences null fails this test, saying how, rather than ending
// the program.
TEST(Standin, FreeTakesNull) {
    // Exit code 0 is how the child reports that control came back from the free; a child ended by
    // a signal fails the expectation.
    EXPECT_EXIT(
        {
            teqimg_image_free(nullptr);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// ---- teqimg: images and the window records they give ---------------------------------

struct ImageFree {
    // unique_ptr does not run its deleter on a null pointer, so an Image left empty by a failed
    // creation needs no special care.
    void operator()(teqimg_image *image) const { teqimg_image_free(image); }
};
using Image = std::unique_ptr<teqimg_image, ImageFree>;

// If creation fails the result is an empty Image and the test goes on, so a caller that needs the
// handle has to check it, as the Create test does.
Image create(int32_t width, int32_t height, int32_t pelSize, int32_t bottomUp) {
    teqimg_image *made = nullptr;
    EXPECT_EQ(teqimg_image_create(width, height, pelSize, bottomUp, &made), 0);
    return Image(made);
}

// The new window is a handle of its own, freed apart from its parent. The tests declare the parent
// first, so reverse destruction frees the windows before it; keep that order when adding more.
Image windowOf(const Image &parent, int32_t column, int32_t row, int32_t width, int32_t height) {
    teqimg_image *made = nullptr;
    EXPECT_EQ(teqimg_image_createWindow(parent.get(), column, row, width, height, &made), 0);
    return Image(made);
}

windowConst recordOf(const Image &image) {
    windowConst w;
    // A 32-bit field left unwritten would read as -1414812757, a value no check expects. After a
    // failed init the caller gets this pattern back, not zeros.
    std::memset(&w, 0xAB, sizeof w);  // every named field must be written
    EXPECT_EQ(teqimg_windowConst_init(&w, image.get()), 0);
    return w;
}

// The address of client pel (px, py) and of root pel (0, 0), for the small
// values these tests use.
uint64_t pelAddress(const windowConst &w, int32_t px, int32_t py) {
    // The pitch counts pels, not bytes, and is negative for bottom-up rows, hence the signed
    // 64-bit offset. Casting a negative product to uint64_t wraps, so the addition moves the
    // address down. With pitch -6 and 2-byte pels, client pel (0, 1) has offset -6 and lies 12
    // bytes below firstPel.
    const int64_t offset = (int64_t{py} - w.y) * w.pitch + (int64_t{px} - w.x);
    return w.firstPel + static_cast<uint64_t>(offset * w.pelSize);
}
// This undoes the window's own position within its storage, so windows of one storage give one
// address. For a window at column 5, row 6 of a top-down image 40 wide with 2-byte pels, that is
// (40 * 6 + 5) * 2 = 490 bytes before firstPel. With bottom-up rows it is (-240 + 5) * 2 = -470,
// so the root pel lies above it.
uint64_t rootAddress(const windowConst &w) {
    const int64_t offset = int64_t{w.pitch} * w.rootY + w.rootX;
    return w.firstPel - static_cast<uint64_t>(offset * w.pelSize);
}

// Records carry addresses as 64-bit integers. The pointer is good only while the storage behind
// the record is alive.
unsigned char *bytesAt(uint64_t address) {
    return reinterpret_cast<unsigned char *>(static_cast<uintptr_t>(address));
}

struct CreateCase {
    int32_t width, height, pelSize, bottomUp;
};

// "7x5x1BottomUp": width, height, pel size and row order.
std::string nameOf(const CreateCase &c) {
    // The row order has to be in the name: 7x5x1 is tested both ways, and gtest refuses duplicate
    // names.
    return std::to_string(c.width) + "x" + std::to_string(c.height) + "x" +
           std::to_string(c.pelSize) + (c.bottomUp ? "BottomUp" : "TopDown");
}
void PrintTo(const CreateCase &c, std::ostream *out) { *out << nameOf(c); }

class Create : public testing::TestWithParam<CreateCase> {};

// The record describes the whole image and its pel addresses cover the zeroed
// memory the image owns, each byte once (AddressSanitizer checks that every
// one is inside the allocation).
TEST_P(Create, RecordDescribesTheOwnedMemory) {
    const CreateCase &c = GetParam();
    const Image image = create(c.width, c.height, c.pelSize, c.bottomUp);
    // This stops the test here, since recordOf would otherwise hand a null image to the library.
    // It also demands a handle for images without pels, such as 0 by 0.
    ASSERT_TRUE(image);
    const windowConst w = recordOf(image);
    EXPECT_EQ(w.width, c.width);
    EXPECT_EQ(w.height, c.height);
    EXPECT_EQ(w.x, 0);
    EXPECT_EQ(w.y, 0);
    EXPECT_EQ(w.rootX, 0);
    EXPECT_EQ(w.rootY, 0);
    // The pitch is in pels and does not depend on the pel size: 7x5 with 4-byte pels has pitch 7,
    // not 28.
    EXPECT_EQ(w.pitch, c.bottomUp ? -c.width : c.width);
    EXPECT_EQ(w.pelSize, c.pelSize);
    EXPECT_EQ(rootAddress(w), w.firstPel);

    // A set keeps one copy of each address, so two pels sharing a byte would make it smaller than
    // the product checked below. For 7x5 with 4-byte pels that product is 140.
    std::set<uint64_t> bytes;
    for (int32_t py = 0; py < c.height; ++py) {
        for (int32_t px = 0; px < c.width; ++px) {
            const uint64_t pel = pelAddress(w, px, py);
            for (int32_t k = 0; k < c.pelSize; ++k) {
                // The byte is read before it is marked with 0x5A, so memory that was not zeroed
                // shows up here, and so does a byte already visited through another pel.
                EXPECT_EQ(*bytesAt(pel + static_cast<uint64_t>(k)), 0);
                *bytesAt(pel + static_cast<uint64_t>(k)) = 0x5A;
                bytes.insert(pel + static_cast<uint64_t>(k));
            }
        }
    }
    // The casts come before the multiplication, so it is done in size_t. For images without pels
    // the loops do not run and both sides are 0.
    EXPECT_EQ(bytes.size(), size_t(c.width) * size_t(c.height) * size_t(c.pelSize));

    // The nines, and the 7 for the flag below, differ from every expected value, so an output left
    // unwritten is noticed.
    rect32 window{9, 9, 9, 9};
    EXPECT_EQ(teqimg_imageConst_getWindow(image.get(), &window), 0);
    EXPECT_EQ(window, (rect32{0, 0, c.width, c.height}));
    int32_t isBound = 7;
    EXPECT_EQ(teqimg_imageConst_getIsBound(image.get(), &isBound), 0);
    EXPECT_EQ(isBound, 1);
}

// The values mix both row orders with pel sizes 1 to 8, a single pel, and images with zero width,
// zero height or both, which must still be created.
INSTANTIATE_TEST_SUITE_P(Standin, Create,
                         testing::Values(CreateCase{7, 5, 1, 0}, CreateCase{7, 5, 4, 0},
                                         CreateCase{7, 5, 1, 1}, CreateCase{3, 4, 8, 1},
                                         CreateCase{1, 1, 2, 1}, CreateCase{0, 0, 1, 0},
                                         CreateCase{0, 3, 2, 1}, CreateCase{5, 0, 1, 1}),
                         [](const auto &info) { return nameOf(info.param); });

TEST(Standin, BottomUpRowsLieOneRowBelowEachOther) {
    const Image image = create(6, 4, 2, 1);
    const windowConst w = recordOf(image);
    EXPECT_EQ(w.pitch, -6);
    // One row is 6 pels of 2 bytes, so the next row starts 12 bytes lower. Within a row the
    // addresses still rise, as the following check shows.
    EXPECT_EQ(pelAddress(w, 0, 1), w.firstPel - 12);
    EXPECT_EQ(pelAddress(w, 1, 0), w.firstPel + 2);
}

TEST(Standin, ImagesWithoutPelsHaveRootStoragesOfTheirOwn) {
    // Both images must be alive when compared: once one is freed, the allocator could give its
    // address to the other.
    const Image a = create(0, 0, 1, 0), b = create(0, 0, 1, 0);
    EXPECT_NE(rootAddress(recordOf(a)), rootAddress(recordOf(b)));
}

TEST(Standin, CreateRefusesBadSizes) {
    // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits, so the product of the sizes cannot be
    // judged in that width.
    const struct {
        int32_t width, height, pelSize;
    } cases[] = {
        {-1, 5, 1},
        {5, -1, 1},
        {5, 5, 0},
        {5, 5, -4},
        {65536, 65536, 1},  // 4 GiB
        // 2^30 * 2^30 * 16 bytes: the 64-bit product wraps to 0.
        {1 << 30, 16, 1 << 30},
        {maxI, maxI, maxI},
    };
    for (const auto &c : cases) {
        teqimg_image *made = nullptr;
        EXPECT_EQ(teqimg_image_create(c.width, c.height, c.pelSize, 0, &made), TEQIMG_E_SIZE)
            << c.width << "x" << c.height << "x" << c.pelSize;
        EXPECT_EQ(made, nullptr);
        // On the expected refusal this frees null; it matters if a creation succeeds by mistake,
        // so that the failing run does not keep the image.
        teqimg_image_free(made);
    }
}

// ---- teqimg: windows, origins, unbound images ------------------------------------------

enum class Rows { topDown, bottomUp };

const char *nameOf(Rows rows) { return rows == Rows::bottomUp ? "BottomUp" : "TopDown"; }
void PrintTo(Rows rows, std::ostream *out) { *out << nameOf(rows); }

// Every test of this fixture runs once for each row order. The expected addresses come from
// pelAddress and rootAddress, which follow the sign of the pitch, so one set of expectations
// serves both.
class Windows : public testing::TestWithParam<Rows> {
protected:
    // The image's rows bottom-up (1) or top-down (0), as teqimg_image_create takes it.
    static int32_t bottomUp() { return GetParam() == Rows::bottomUp ? 1 : 0; }
};

// Windows share their parent's root storage, and a pel has one address
// whichever window names it.
TEST_P(Windows, ShareTheParentsRootStorage) {
    const Image parent = create(40, 30, 2, bottomUp());
    // The origin is moved before the windows are made, to tell apart a child that inherits it from
    // one that starts at (0, 0), as expected below.
    ASSERT_EQ(teqimg_image_setOrigin(parent.get(), 100, 200), 0);
    const Image first = windowOf(parent, 5, 6, 10, 8);
    const Image second = windowOf(parent, 20, 10, 15, 12);
    const Image nested = windowOf(first, 2, 3, 4, 4);
    const windowConst p = recordOf(parent), a = recordOf(first), b = recordOf(second),
                      n = recordOf(nested);

    EXPECT_EQ(rootAddress(a), rootAddress(p));
    EXPECT_EQ(rootAddress(b), rootAddress(p));
    EXPECT_EQ(rootAddress(n), rootAddress(p));

    // Column and row count from the parent's own window, not its client origin.
    EXPECT_EQ(a.firstPel, pelAddress(p, 105, 206));
    // The nested window adds its own place to that of the first one: column 5 + 2 = 7 and row 6 +
    // 3 = 9, which with the parent's origin (100, 200) is client pel (107, 209).
    EXPECT_EQ(n.firstPel, pelAddress(p, 107, 209));
    EXPECT_EQ((rect32{a.x, a.y, a.width, a.height}), (rect32{0, 0, 10, 8}));
    EXPECT_EQ(a.rootX, 5);
    EXPECT_EQ(a.rootY, 6);
    EXPECT_EQ(n.rootX, 7);
    EXPECT_EQ(n.rootY, 9);
    for (const windowConst &w : {a, b, n}) {
        EXPECT_EQ(w.pitch, p.pitch);
        EXPECT_EQ(w.pelSize, p.pelSize);
    }

    // A pel written through the first window is read through the parent.
    *bytesAt(pelAddress(a, 3, 4)) = 0x77;
    // Pel (3, 4) of the first window is column 8, row 10 of the parent, so its client position
    // there is (108, 210). The nested window starts at (2, 3) of the first, which makes the same
    // pel its (1, 1).
    EXPECT_EQ(*bytesAt(pelAddress(p, 108, 210)), 0x77);
    EXPECT_EQ(pelAddress(n, 1, 1), pelAddress(a, 3, 4));

    int32_t isBound = 0;
    EXPECT_EQ(teqimg_imageConst_getIsBound(first.get(), &isBound), 0);
    EXPECT_EQ(isBound, 1);
}

// The library's overlap answers for windows of stand-in images.
TEST_P(Windows, LibraryTellsOverlappingWindowsApart) {
    const Image parent = create(40, 30, 2, bottomUp());
    const Image left = windowOf(parent, 5, 6, 10, 8);
    const Image right = windowOf(parent, 20, 10, 10, 8);
    const Image shifted = windowOf(parent, 8, 9, 10, 8);
    const Image otherImage = create(40, 30, 2, bottomUp());
    const Image sameAsLeft = windowOf(otherImage, 5, 6, 10, 8);

    // All three windows start at client (0, 0), so the common rectangle is the full 10 by 8. It
    // covers parent columns 5 to 14 in the left window and 20 to 29 in the right one, which do not
    // meet. In the shifted window it covers columns 8 to 17 and rows 9 to 16, which share pels
    // with the left one.
    EXPECT_EQ(teqip_pelfunc_checkMemoryOverlapImage(left.get(), right.get()), 0);
    EXPECT_EQ(teqip_pelfunc_checkMemoryOverlapImage(left.get(), shifted.get()),
              PELFUNC_E_MEMORY_OVERLAP);
    // An image compared with itself counts as an overlap; this call makes no exception for working
    // in place.
    EXPECT_EQ(teqip_pelfunc_checkMemoryOverlapImage(left.get(), left.get()),
              PELFUNC_E_MEMORY_OVERLAP);
    // The position is the same but the root storage is another, so equal rectangles alone must not
    // be reported as an overlap.
    EXPECT_EQ(teqip_pelfunc_checkMemoryOverlapImage(left.get(), sameAsLeft.get()), 0);
    const windowConst a = recordOf(left), b = recordOf(shifted);
    EXPECT_EQ(teqip_pelfunc_checkMemoryOverlap(&a, &b), PELFUNC_E_MEMORY_OVERLAP);

    // With the shifted window's client origin at (-3, -3) the common
    // rectangle (0, 0, 7, 5) lies at parent (5, 6) in one window and at
    // parent (11, 12) in the other: no pel in common.
    ASSERT_EQ(teqimg_image_setOrigin(shifted.get(), -3, -3), 0);
    // The windows still share pels of the parent, but only the common rectangle counts. Its
    // columns, 5 to 11 and 11 to 17, even meet in column 11; the rows, 6 to 10 and 12 to 16, keep
    // the two apart.
    EXPECT_EQ(teqip_pelfunc_checkMemoryOverlapImage(left.get(), shifted.get()), 0);
}

INSTANTIATE_TEST_SUITE_P(Standin, Windows, testing::Values(Rows::topDown, Rows::bottomUp),
                         [](const auto &info) { return nameOf(info.param); });

TEST(Standin, CreateWindowStaysInsideItsParent) {
    const Image parent = create(40, 30, 1, 0);
    // An empty window may sit on the far corner (40, 30) but not one column beyond it. In the rows
    // with maxI the sum of position and size is 2^32 - 2, which wraps to -2 in 32 bits and would
    // then seem to lie inside.
    const struct {
        int32_t column, row, width, height;
        int32_t status;
    } cases[] = {
        {0, 0, 40, 30, 0},
        {0, 0, 0, 0, 0},
        {40, 30, 0, 0, 0},
        {39, 29, 1, 1, 0},
        {1, 0, 40, 30, TEQIMG_E_OUTSIDE},
        {0, 1, 40, 30, TEQIMG_E_OUTSIDE},
        {0, 0, 41, 1, TEQIMG_E_OUTSIDE},
        {35, 0, 6, 1, TEQIMG_E_OUTSIDE},
        {41, 0, 0, 0, TEQIMG_E_OUTSIDE},
        {maxI, 0, maxI, 1, TEQIMG_E_OUTSIDE},
        {0, maxI, 1, maxI, TEQIMG_E_OUTSIDE},
        {-1, 0, 1, 1, TEQIMG_E_SIZE},
        {0, -1, 1, 1, TEQIMG_E_SIZE},
        {0, 0, -1, 1, TEQIMG_E_SIZE},
        {0, 0, 1, -1, TEQIMG_E_SIZE},
    };
    for (const auto &c : cases) {
        teqimg_image *made = nullptr;
        EXPECT_EQ(
            teqimg_image_createWindow(parent.get(), c.column, c.row, c.width, c.height, &made),
            c.status)
            << c.column << "," << c.row << " " << c.width << "x" << c.height;
        // A handle must exist exactly when the status is 0, which includes the empty windows.
        EXPECT_EQ(made != nullptr, c.status == 0);
        teqimg_image_free(made);
    }

    // Inside the parent but outside the window it is made from.
    const Image window = windowOf(parent, 10, 10, 5, 5);
    teqimg_image *made = nullptr;
    // Six columns from column 10 would fit in the parent's 40, but the window is only 5 wide, so
    // the limit is the window passed in and not the storage behind it.
    EXPECT_EQ(teqimg_image_createWindow(window.get(), 0, 0, 6, 1, &made), TEQIMG_E_OUTSIDE);
    EXPECT_EQ(made, nullptr);
}

TEST(Standin, SetOriginMovesClientCoordinatesOnly) {
    const Image image = create(10, 10, 4, 1);
    const windowConst before = recordOf(image);
    ASSERT_EQ(teqimg_image_setOrigin(image.get(), -3, 8), 0);
    const windowConst after = recordOf(image);
    EXPECT_EQ(after.x, -3);
    EXPECT_EQ(after.y, 8);
    EXPECT_EQ(after.firstPel, before.firstPel);
    EXPECT_EQ(after.rootX, before.rootX);
    EXPECT_EQ(after.rootY, before.rootY);
    // Both name the pel one column and one row from the window's corner: (-3 + 1, 8 + 1) after the
    // move and (0 + 1, 0 + 1) before it. Its address must not have changed.
    EXPECT_EQ(pelAddress(after, -2, 9), pelAddress(before, 1, 1));
    rect32 window{};
    EXPECT_EQ(teqimg_imageConst_getWindow(image.get(), &window), 0);
    EXPECT_EQ(window, (rect32{-3, 8, 10, 10}));
}

TEST(Standin, GcrIsTheCommonRectangleInClientCoordinates) {
    const Image a = create(10, 10, 1, 0), b = create(10, 10, 1, 0), c = create(4, 4, 1, 0);
    ASSERT_EQ(teqimg_image_setOrigin(b.get(), 5, 6), 0);
    ASSERT_EQ(teqimg_image_setOrigin(c.get(), 10, 0), 0);
    const windowConst wa = recordOf(a), wb = recordOf(b), wc = recordOf(c);
    const struct {
        // These are references to the records above, not copies, so the records must outlive the
        // table. Image b spans columns 5 to 15 and rows 6 to 16; cut to a's 10 by 10 that leaves 5
        // by 4 at (5, 6).
        const windowConst &first, &second;
        rect32 expected;
    } cases[] = {
        {wa, wb, {5, 6, 5, 4}},
        {wb, wa, {5, 6, 5, 4}},
        {wa, wa, {0, 0, 10, 10}},
        {wa, wc, noPel},  // touching at a.x + width
    };
    for (const auto &k : cases) {
        rect32 common{9, 9, 9, 9};
        // The call refuses a null pointer here, so it needs a real word to be given; what it holds
        // afterwards is not checked.
        uint64_t scratch = 0;
        EXPECT_EQ(teqimg_windowConst_gcr(&k.first, &k.second, &common, &scratch), 0);
        if (k.expected.width == 0) {
            EXPECT_EQ(common.width, 0);
            EXPECT_EQ(common.height, 0);
        } else {
            EXPECT_EQ(common, k.expected);
        }
    }
}

TEST(Standin, UnboundImagesHaveAWindowButNoStorage) {
    teqimg_image *made = nullptr;
    ASSERT_EQ(teqimg_image_createUnbound(6, 4, &made), 0);
    // Ownership passes to the Image before the next ASSERT, which would otherwise leave the test
    // without freeing the handle.
    const Image image(made);
    ASSERT_EQ(teqimg_image_setOrigin(image.get(), 2, 3), 0);

    int32_t isBound = 7;
    EXPECT_EQ(teqimg_imageConst_getIsBound(image.get(), &isBound), 0);
    EXPECT_EQ(isBound, 0);
    rect32 window{};
    EXPECT_EQ(teqimg_imageConst_getWindow(image.get(), &window), 0);
    EXPECT_EQ(window, (rect32{2, 3, 6, 4}));

    windowConst w{};
    // A record has to carry a pel address and an unbound image has none, so init refuses, although
    // the window could be read just above. A child window is refused for the same reason.
    EXPECT_EQ(teqimg_windowConst_init(&w, image.get()), TEQIMG_E_UNBOUND);
    teqimg_image *child = nullptr;
    EXPECT_EQ(teqimg_image_createWindow(image.get(), 0, 0, 1, 1, &child), TEQIMG_E_UNBOUND);
    EXPECT_EQ(child, nullptr);
    // The library passes the refusal on.
    const Image bound = create(6, 4, 1, 0);
    // The first image is bound and of the same size, so the status can only come from the unbound
    // second one.
    EXPECT_EQ(teqip_pelfunc_checkMemoryOverlapImage(bound.get(), image.get()), TEQIMG_E_UNBOUND);
}

}  // namespace
