// pel_work.h - what a user pays: the example's two-source add (each
// destination pel the sum of the two source pels, saturated) over a square
// tile, beside the library call that guards it, teqip_pelfunc_gcr2s1d.  Both
// run on the same three images of the stand-in image library.
#ifndef TEQIP_BENCH_PEL_WORK_H
#define TEQIP_BENCH_PEL_WORK_H

#include <cstddef>
#include <cstdint>
#include <limits>

#include "bench_images.h"

namespace bench {

inline constexpr int32_t pelWorkSides[] = {8, 64, 512};
inline constexpr int32_t pelWorkSizes[] = {1, 2, 4};  // bytes per pel

// Two sources and a destination of side by side pels, each in a storage of
// its own, and the outputs of the library call.
struct PelWork {
    PelWork(int32_t side, int32_t pelSize) {
        const teqimg_image *images[] = {set.create(side, side, pelSize),
                                        set.create(side, side, pelSize),
                                        set.create(side, side, pelSize)};
        windowConst *records[] = {&src0, &src1, &dst};
        for (int k = 0; k < 3; ++k) teqimg_windowConst_init(records[k], images[k]);
    }

    ImageSet set;
    windowConst src0{};
    windowConst src1{};
    windowConst dst{};
    uint64_t start0 = 0;
    uint64_t start1 = 0;
    uint64_t startDst = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t empty = 0;
};

inline int32_t callLibrary(PelWork &p) {
    return teqip_pelfunc_gcr2s1d(&p.src0, &p.src1, &p.dst, &p.start0, &p.start1, &p.startDst,
                                 &p.width, &p.height, &p.empty);
}

// The pel loop of the example, for pels of type Pel: row by row with each
// window's own pitch, from the start addresses the library handed out.
template <typename Pel>
void addPels(const PelWork &p) {
    const auto rowOf = [](uint64_t start, const windowConst &w, int32_t row) {
        return reinterpret_cast<Pel *>(
            static_cast<uintptr_t>(start) +
            static_cast<uintptr_t>(ptrdiff_t{row} * w.pitch * w.pelSize));
    };
    constexpr uint64_t largest = std::numeric_limits<Pel>::max();
    for (int32_t row = 0; row < p.height; ++row) {
        const Pel *s0 = rowOf(p.start0, p.src0, row);
        const Pel *s1 = rowOf(p.start1, p.src1, row);
        Pel *d = rowOf(p.startDst, p.dst, row);
        for (int32_t column = 0; column < p.width; ++column) {
            const uint64_t sum = uint64_t{s0[column]} + s1[column];
            d[column] = static_cast<Pel>(sum > largest ? largest : sum);
        }
    }
}

inline void runPels(const PelWork &p) {
    switch (p.src0.pelSize) {
        case 1: addPels<uint8_t>(p); break;
        case 2: addPels<uint16_t>(p); break;
        default: addPels<uint32_t>(p); break;
    }
}

}  // namespace bench

#endif
