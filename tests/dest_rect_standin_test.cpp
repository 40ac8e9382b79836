// teqip_pelfunc_getTwoSourceDestRect end to end, through the stand-in image
// and standard-types libraries: real images, real windows, real trims.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "teqimg.h"
#include "teqip_pelfunc.h"
#include "teqstd.h"

// Both helpers sit at global scope, beside rect32, because gtest's templates find them by
// argument-dependent lookup; inside the unnamed namespace below, EXPECT_EQ would not see them.
static bool operator==(const rect32 &a, const rect32 &b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
static void PrintTo(const rect32 &r, std::ostream *os) {
    *os << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}";
}

namespace {

// No case expects these values, so a successful call that never writes its rectangle fails, and a
// refused call that does write shows up.
constexpr rect32 sentinel{-111111, 222222, 333333, 444444};

// Lets unique_ptr release images through the library, even when an ASSERT leaves the test early.
struct ImageFree {
    void operator()(teqimg_image *image) const { teqimg_image_free(image); }
};
using Image = std::unique_ptr<teqimg_image, ImageFree>;

// An image of the given size at client origin (x, y), with pel memory or
// without.
struct ImageSpec {
    int32_t width, height, x, y;
    bool bound;
};

// Reports problems with EXPECT because gtest's ASSERT macros need a function returning void. The
// caller owns the returned image.
Image make(const ImageSpec &spec) {
    // If creation writes nothing, the result holds null, for which unique_ptr does not call
    // ImageFree.
    teqimg_image *image = nullptr;
    const int32_t status = spec.bound ? teqimg_image_create(spec.width, spec.height, 4, 0, &image)
                                      : teqimg_image_createUnbound(spec.width, spec.height, &image);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(teqimg_image_setOrigin(image, spec.x, spec.y), 0);
    return Image(image);
}

struct Case {
    const char *name;
    ImageSpec src0, src1, dst;
    rect32 expected;
    // Printed by name: the raw bytes would include padding.
    friend void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }
};

// Empty because the cases share no state: each test builds its own three images.
class StandIn : public ::testing::TestWithParam<Case> {};

TEST_P(StandIn, DestinationRectangle) {
    const Case &c = GetParam();
    const Image src0 = make(c.src0), src1 = make(c.src1), dst = make(c.dst);
    // Set afresh for each case, so the rectangle compared below can only come from this call.
    rect32 out = sentinel;
    EXPECT_EQ(teqip_pelfunc_getTwoSourceDestRect(src0.get(), src1.get(), dst.get(), 2, &out), 0);
    EXPECT_EQ(out, c.expected);
}

// Right and bottom edges are exclusive. In OriginsShiftWindows the sources cover x -50 to 50 and
// 20 to 80, y -30 to 50 and 10 to 60, so they meet in x 20 to 50, y 10 to 50. The destination
// starts at x 25 and ends at y 40, which leaves {25, 10, 25, 30}. An empty meeting keeps the
// larger x and y and has both sizes 0: DisjointSourcesBound gives x = max(0, 10, -20) and y =
// max(0, 0, 5). The names become part of the test names, so they must stay unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(Cases, StandIn,
                         ::testing::Values(
                             // An unbound destination does not limit the sources' intersection.
                             Case{"UnboundDestination",
                                  {100, 80, 0, 0, true},
                                  {60, 50, 20, 10, true},
                                  {5, 5, 0, 0, false},
                                  {20, 10, 60, 50}},
                             Case{"BoundDestinationLimits",
                                  {100, 80, 0, 0, true},
                                  {60, 50, 20, 10, true},
                                  {30, 30, 40, 40, true},
                                  {40, 40, 30, 20}},
                             // Sources need no pel memory: only their windows count.
                             Case{"UnboundSources",
                                  {100, 80, 0, 0, false},
                                  {60, 50, 20, 10, false},
                                  {30, 30, 40, 40, true},
                                  {40, 40, 30, 20}},
                             // Client origins, negative ones too, place the windows.
                             Case{"OriginsShiftWindows",
                                  {100, 80, -50, -30, true},
                                  {60, 50, 20, 10, true},
                                  {100, 100, 25, -60, true},
                                  {25, 10, 25, 30}},
                             Case{"DisjointSourcesBound",
                                  {10, 10, 0, 0, true},
                                  {10, 10, 10, 0, true},
                                  {40, 40, -20, 5, true},
                                  {10, 5, 0, 0}},
                             // The trim refuses a window without pels: that source is the null
                             // rectangle and the result holds no pel, bound destination or not.
                             Case{"EmptyFirstSourceBound",
                                  {0, 80, 0, 0, true},
                                  {60, 50, 20, 10, true},
                                  {30, 30, 40, 40, true},
                                  {40, 40, 0, 0}},
                             Case{"EmptySecondSourceUnbound",
                                  {100, 80, 0, 0, true},
                                  {60, 0, 20, 10, true},
                                  {30, 30, 40, 40, false},
                                  {0, 0, 0, 0}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(StandInWindow, AWindowImageIsPlacedByItsClientOriginNotItsPlaceInStorage) {
    // Declared before the window cut from it, so the window is freed first.
    const Image parent = make({100, 100, 0, 0, true});
    teqimg_image *raw = nullptr;
    ASSERT_EQ(teqimg_image_createWindow(parent.get(), 50, 60, 20, 20, &raw), 0);
    const Image window(raw);
    rect32 out = sentinel;

    // Fresh window images start at client origin (0, 0).
    ASSERT_EQ(teqip_pelfunc_getTwoSourceDestRect(parent.get(), window.get(), parent.get(), 2, &out),
              0);
    // Had the place in storage counted, this would be {50, 60, 20, 20}.
    EXPECT_EQ(out, (rect32{0, 0, 20, 20}));

    // The window now spans x 90 to 110 and y 95 to 115, while the parent ends at 100 both ways, so
    // 10 by 5 pels remain. Passing the window as destination too takes nothing further away.
    ASSERT_EQ(teqimg_image_setOrigin(window.get(), 90, 95), 0);
    ASSERT_EQ(teqip_pelfunc_getTwoSourceDestRect(parent.get(), window.get(), window.get(), 2, &out),
              0);
    EXPECT_EQ(out, (rect32{90, 95, 10, 5}));
}

TEST(StandInFailure, ServiceRefusalsComeBackUnchangedWithOutRectUntouched) {
    const Image image = make({10, 10, 0, 0, true});
    rect32 out = sentinel;
    EXPECT_EQ(teqip_pelfunc_getTwoSourceDestRect(image.get(), nullptr, image.get(), 2, &out),
              TEQIMG_E_NULL);
    EXPECT_EQ(teqip_pelfunc_getTwoSourceDestRect(image.get(), image.get(), nullptr, 2, &out),
              TEQIMG_E_NULL);
    // The count is checked by the function itself, so this status is its own and not the image
    // library's.
    EXPECT_EQ(teqip_pelfunc_getTwoSourceDestRect(image.get(), image.get(), image.get(), 3, &out),
              PELFUNC_E_SOURCE_COUNT);
    // One check covers all three calls, since out is not reset between them.
    EXPECT_EQ(out, sentinel);
}

}  // namespace
