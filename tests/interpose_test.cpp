// A process can supply its own sibling-library calls without rebuilding the
// pel-function library: this program defines teqstd_rect32_intersect itself
// and exports it (ELF), and the library, which imports the call by name,
// binds to the program's definition although the stand-in teqstd, which has
// one too, is loaded.  The program's intersection is a real one that reports
// success as 101.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>

#include "rect_math.h"
#include "teqimg.h"
#include "teqip_pelfunc.h"
#include "teqstd.h"

namespace {
int intersections = 0;
}

extern "C" int32_t TEQSTD_CALL teqstd_rect32_intersect(rect32 *inout, const rect32 *other) {
    ++intersections;
    *inout = teqip_services::intersect(*inout, *other);
    return 101;
}

namespace {

struct ImageFree {
    void operator()(teqimg_image *image) const { teqimg_image_free(image); }
};
using Image = std::unique_ptr<teqimg_image, ImageFree>;

Image create() {
    teqimg_image *made = nullptr;
    EXPECT_EQ(teqimg_image_create(40, 30, 1, 0, &made), 0);
    return Image(made);
}

Image windowOf(const Image &parent, int32_t column, int32_t row) {
    teqimg_image *made = nullptr;
    EXPECT_EQ(teqimg_image_createWindow(parent.get(), column, row, 10, 8, &made), 0);
    return Image(made);
}

windowConst recordOf(const Image &image) {
    windowConst w{};
    EXPECT_EQ(teqimg_windowConst_init(&w, image.get()), 0);
    return w;
}

class Interpose : public testing::Test {
protected:
    void SetUp() override { intersections = 0; }
};

// The stand-in is loaded and its intersection works (status 0, this
// program's count untouched), yet both intersections of a gcr1s1d call, the
// common rectangle's and the pair test's, reach this program's (101,
// counted): the library's import binds to the program.
TEST_F(Interpose, TheStandInsIntersectionIsLoadedButNotUsed) {
    void *standin = dlopen(TEQSTD_SONAME, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(standin, nullptr) << TEQSTD_SONAME " is not loaded";
    using Intersect = int32_t(TEQSTD_CALL *)(rect32 *, const rect32 *);
    const auto theirs = reinterpret_cast<Intersect>(dlsym(standin, "teqstd_rect32_intersect"));
    ASSERT_NE(theirs, nullptr);
    rect32 inout{0, 0, 10, 10};
    const rect32 other{5, 5, 10, 10};
    EXPECT_EQ(theirs(&inout, &other), 0);
    EXPECT_EQ(intersections, 0) << "the stand-in's symbol is this program's";
    dlclose(standin);

    const Image image = create();
    const windowConst left = recordOf(windowOf(image, 0, 0));
    const windowConst right = recordOf(windowOf(image, 20, 10));
    uint64_t from = 0, to = 0;
    int32_t width = 0, height = 0, empty = 0;
    EXPECT_EQ(teqip_pelfunc_gcr1s1d(&left, &right, &from, &to, &width, &height, &empty), 101);
    EXPECT_EQ(intersections, 2);
}

TEST_F(Interpose, WindowsApartGiveTheProgramsStatus) {
    const Image image = create();
    const windowConst left = recordOf(windowOf(image, 0, 0));
    const windowConst right = recordOf(windowOf(image, 20, 10));
    EXPECT_EQ(teqip_pelfunc_checkMemoryOverlap(&left, &right), 101);
    EXPECT_EQ(intersections, 1);
}

TEST_F(Interpose, OverlapIsStillFound) {
    const Image image = create();
    const windowConst left = recordOf(windowOf(image, 0, 0));
    const windowConst shifted = recordOf(windowOf(image, 3, 2));
    EXPECT_EQ(teqip_pelfunc_checkMemoryOverlap(&left, &shifted), PELFUNC_E_MEMORY_OVERLAP);
    EXPECT_EQ(intersections, 1);
}

TEST_F(Interpose, OtherStoragesNeedNoIntersection) {
    const Image one = create(), other = create();
    const windowConst a = recordOf(windowOf(one, 0, 0));
    const windowConst b = recordOf(windowOf(other, 0, 0));
    EXPECT_EQ(teqip_pelfunc_checkMemoryOverlap(&a, &b), 0);
    EXPECT_EQ(intersections, 0);
}

}  // namespace
