// The bounds check that the benchmark compares this library with must be the
// honest caller's check: never pass memory that really is shared, and refuse
// exactly where byte ranges meet.  The library's own answers on the same
// situations must be the truth, found by listing every byte.
#include <gtest/gtest.h>

#include <string>

#include "bounds_check.h"

namespace {

TEST(BoundsCheck, ByteRangeRunsFromFirstToLastByteWhateverThePitchSign) {
    struct Row {
        int32_t pitch, pelSize, width, height;
        uint64_t first, last;
    } rows[] = {
        {10, 4, 2, 2, 1000, 1000 + 40 + 4 + 3},   // rows downwards
        {-10, 4, 2, 2, 1000 - 40, 1000 + 4 + 3},  // bottom-up: the last row lies lowest
        {10, 1, 1, 1, 1000, 1000},                // one pel of one byte
        {-10, 2, 3, 1, 1000, 1000 + 4 + 1},       // one row: the pitch plays no part
    };
    for (const Row &r : rows) {
        windowConst w{};
        w.pitch = r.pitch;
        w.pelSize = r.pelSize;
        const bench::ByteRange range = bench::byteRangeOf(w, 1000, r.width, r.height);
        EXPECT_EQ(range.first, r.first) << "pitch " << r.pitch;
        EXPECT_EQ(range.last, r.last) << "pitch " << r.pitch;
    }
}

TEST(BoundsCheck, RefusesWhereByteRangesMeetAndTheLibraryWhereBytesAreShared) {
    struct Expected {
        const char *situation;
        bool shared;
        bool boundsRefuses;
    } expected[] = {
        {"tiles side by side", false, true},
        {"tiles one above the other", false, false},
        {"column strips", false, true},
        {"interleaved rows", false, true},
        {"bottom-up tiles side by side", false, true},
        {"in place", false, false},
        {"different storages", false, false},
        {"tiles one pel apart", true, true},
    };
    const auto situations = bench::situations();
    ASSERT_EQ(situations.size(), std::size(expected));
    for (size_t k = 0; k < situations.size(); ++k) {
        const bench::Situation &s = situations[k];
        ASSERT_EQ(std::string(s.name), expected[k].situation);
        EXPECT_EQ(bench::reallyShareMemory(s.src, s.dst), expected[k].shared) << s.name;
        EXPECT_EQ(bench::boundsCheckRefuses(&s.src, &s.dst), expected[k].boundsRefuses) << s.name;
        EXPECT_EQ(bench::libraryRefuses(&s.src, &s.dst), expected[k].shared) << s.name;
    }
}

}  // namespace
