// The fake standard-types library: the rectangle calls the pel-function
// library imports, logged and scripted through teqfake.
#include "rect_math.h"
#include "teqfake.h"
#include "teqstd.h"

using teqfake::Call;
using teqfake::Service;

namespace {

constexpr rect32 poisoned{teqfake::poison, teqfake::poison, teqfake::poison, teqfake::poison};

// Logs the call; on success leaves the scripted result or `real` in *out, on
// failure the poison.
int32_t finish(const Call &call, rect32 *out, const rect32 &real) {
    const teqfake::Outcome outcome = teqfake::record(call);
    *out = outcome.status < 0 ? poisoned : outcome.result.value_or(real);
    return outcome.status;
}

}  // namespace

extern "C" {

int32_t TEQSTD_CALL teqstd_rect32_init(rect32 *rect, int32_t x, int32_t y, int32_t width,
                                       int32_t height) {
    Call call{Service::rectInit, {rect}, {}, {x, y, width, height}, 0};
    return finish(call, rect, rect32{x, y, width, height});
}

int32_t TEQSTD_CALL teqstd_rect32_intersect(rect32 *inout, const rect32 *other) {
    Call call{Service::rectIntersect, {inout, other}, {*inout, *other}, {}, 0};
    const int32_t status = finish(call, inout, teqip_services::intersect(*inout, *other));
    // The second rectangle is the caller's, not const memory: the service may
    // use it as it likes once it has read it.  An intersection in place
    // (inout == other) keeps its result.
    if (status >= 0 && teqfake::overwritesSecond() && other != inout)
        *const_cast<rect32 *>(other) = teqfake::overwrittenSecond;
    return status;
}

int32_t TEQSTD_CALL teqstd_rect32_initNull(rect32 *rect) {
    Call call{Service::rectInitNull, {rect}, {}, {}, 0};
    return finish(call, rect, rect32{0, 0, 0, 0});
}

int32_t TEQSTD_CALL teqstd_rect32_trim(rect32 *rect, int32_t left, int32_t top, int32_t right,
                                       int32_t bottom, int32_t keepNonEmpty) {
    Call call{Service::rectTrim, {rect}, {*rect}, {left, top, right, bottom, keepNonEmpty}, 0};
    // Trimmed by the amounts, as the stand-in does; tests that need a refusal
    // script one.
    rect32 trimmed = *rect;
    trimmed.x += left;
    trimmed.y += top;
    trimmed.width -= left + right;
    trimmed.height -= top + bottom;
    return finish(call, rect, trimmed);
}

}  // extern "C"
