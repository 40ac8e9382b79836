// Stand-in for the toolkit's standard-types library: its rectangle calls.
#include "teqstd.h"

#include "rect_math.h"
#include "rect_stores.h"

using teqip_services::loadRect;
using teqip_services::storeRect;

extern "C" {

// A width or height of 0 is accepted. The checks come before the only store, so a refused call
// leaves *rect as it was.
int32_t TEQSTD_CALL teqstd_rect32_init(rect32 *rect, int32_t x, int32_t y, int32_t width,
                                       int32_t height) {
    if (rect == nullptr) return TEQSTD_E_NULL;
    if (width < 0 || height < 0) return TEQSTD_E_NEGATIVE;
    storeRect(rect, rect32{x, y, width, height});
    return 0;
}

int32_t TEQSTD_CALL teqstd_rect32_intersect(rect32 *inout, const rect32 *other) {
    if (inout == nullptr || other == nullptr) return TEQSTD_E_NULL;
    // Both operands are copied before the store, so `other` may point at the same rectangle as
    // `inout`.
    const rect32 a = loadRect(inout);
    const rect32 b = loadRect(other);
    if (teqip_services::hasNegativeSize(a) || teqip_services::hasNegativeSize(b))
        return TEQSTD_E_NEGATIVE;
    storeRect(inout, teqip_services::intersect(a, b));
    return 0;
}

int32_t TEQSTD_CALL teqstd_rect32_initNull(rect32 *rect) {
    if (rect == nullptr) return TEQSTD_E_NULL;
    storeRect(rect, rect32{0, 0, 0, 0});
    return 0;
}

int32_t TEQSTD_CALL teqstd_rect32_trim(rect32 *rect, int32_t left, int32_t top, int32_t right,
                                       int32_t bottom, int32_t keepNonEmpty) {
    if (rect == nullptr) return TEQSTD_E_NULL;
    const rect32 r = loadRect(rect);
    if (teqip_services::hasNegativeSize(r) || left < 0 || top < 0 || right < 0 || bottom < 0)
        return TEQSTD_E_NEGATIVE;
    // 64 bits: the amounts together may exceed the 32-bit range.
    const int64_t width = std::max<int64_t>(0, int64_t{r.width} - left - right);
    // Height 10 with top 7 and bottom 5 gives -2, raised to 0.
    const int64_t height = std::max<int64_t>(0, int64_t{r.height} - top - bottom);
    // With all four amounts 0 and keepNonEmpty set, this makes the call a plain test for
    // emptiness.
    if (keepNonEmpty != 0 && (width == 0 || height == 0)) return TEQSTD_E_TRIM_EMPTY;
    // The left edge stops at the old right edge: x 10, width 20 and left 50 give x 30, width 0.
    const int64_t x = int64_t{r.x} + std::min<int64_t>(left, r.width);
    const int64_t y = int64_t{r.y} + std::min<int64_t>(top, r.height);
    // The edges only move up from 32-bit values, so no lower bound needs testing.
    if (x > INT32_MAX || y > INT32_MAX) return TEQSTD_E_RANGE;
    // The casts lose nothing: width and height lie between 0 and their old values.
    storeRect(rect, rect32{static_cast<int32_t>(x), static_cast<int32_t>(y),
                           static_cast<int32_t>(width), static_cast<int32_t>(height)});
    return 0;
}

}  // extern "C"
