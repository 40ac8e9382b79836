// The stand-ins' rectangle stores and loads, built for one width
// (TEQIP_RECT_STORE_BYTES, or the compiler's choice without it): every field
// lands where a rect32 keeps it and comes back unchanged, and not a byte
// beside the rectangle is touched.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "rect_stores.h"

namespace {

constexpr int32_t lowest = std::numeric_limits<int32_t>::min();
constexpr int32_t highest = std::numeric_limits<int32_t>::max();

const rect32 rects[] = {
    {0, 0, 0, 0},
    {1, 2, 3, 4},
    {-1, -2, 5, 6},
    {lowest, highest, highest, 0},
    {highest, lowest, 0, highest},
    {0x01020304, -0x05060708, 7, 8},
};

// A rectangle's bytes between guard bytes, as another record's fields
// would lie around it.
struct Guarded {
    unsigned char before[16];
    rect32 rect;
    unsigned char after[16];
};

TEST(RectStores, StoreWritesEveryFieldAndNothingBeside) {
    for (const rect32 &r : rects) {
        Guarded g;
        std::memset(&g, 0xA5, sizeof g);
        teqip_services::storeRect(&g.rect, r);
        EXPECT_EQ(std::memcmp(&g.rect, &r, sizeof r), 0);
        for (unsigned char b : g.before) EXPECT_EQ(b, 0xA5);
        for (unsigned char b : g.after) EXPECT_EQ(b, 0xA5);
    }
}

TEST(RectStores, LoadReadsEveryField) {
    for (const rect32 &r : rects) {
        Guarded g;
        std::memset(&g, 0x5A, sizeof g);
        std::memcpy(&g.rect, &r, sizeof r);
        const rect32 back = teqip_services::loadRect(&g.rect);
        EXPECT_EQ(back.x, r.x);
        EXPECT_EQ(back.y, r.y);
        EXPECT_EQ(back.width, r.width);
        EXPECT_EQ(back.height, r.height);
    }
}

}  // namespace
