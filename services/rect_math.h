// rect_math.h - rectangle arithmetic shared by the stand-in sibling libraries
// and the test doubles that replace them.  Internal: not installed.
#ifndef TEQIP_SERVICES_RECT_MATH_H
#define TEQIP_SERVICES_RECT_MATH_H

#include <algorithm>
#include <cstdint>

#include "teqip_records.h"

namespace teqip_services {

// The intersection of two rectangles of non-negative size.  Edges are
// computed in 64 bits so that x + width never overflows.  Rectangles that
// share no pel give width 0 and height 0, both, at the larger left column and
// top row.
inline rect32 intersect(const rect32 &a, const rect32 &b) {
    const int64_t left = std::max<int64_t>(a.x, b.x);
    const int64_t top = std::max<int64_t>(a.y, b.y);
    const int64_t right = std::min<int64_t>(int64_t{a.x} + a.width, int64_t{b.x} + b.width);
    const int64_t bottom = std::min<int64_t>(int64_t{a.y} + a.height, int64_t{b.y} + b.height);
    rect32 result{static_cast<int32_t>(left), static_cast<int32_t>(top), 0, 0};
    if (right > left && bottom > top) {
        result.width = static_cast<int32_t>(right - left);
        result.height = static_cast<int32_t>(bottom - top);
    }
    return result;
}

inline bool hasNegativeSize(const rect32 &r) { return r.width < 0 || r.height < 0; }

}  // namespace teqip_services

#endif
