/*
 * Compares two zeroed windows and checks that the fake recorded exactly two calls.
 */
#include <gtest/gtest.h>

#include "teqfake.h"
#include "teqip_pelfunc.h"

TEST(Smoke, FakeIsUsed) {
    teqfake::reset();
    windowConst a{}, b{};
    EXPECT_EQ(teqip_pelfunc_checkMemoryOverlap(&a, &b), 0);
    EXPECT_EQ(teqfake::calls().size(), 2u) << teqfake::describeCalls();
}
