// The fake image library: the calls the pel-function library imports,
// logged and scripted through teqfake.  Handles point at teqfake::Image.
#include <cstring>

#include "rect_math.h"
#include "teqfake.h"
#include "teqimg.h"

using teqfake::Call;
using teqfake::Service;

namespace {

const teqfake::Image &imageOf(imageConst handle) {
    return *reinterpret_cast<const teqfake::Image *>(handle);
}

constexpr rect32 poisoned{teqfake::poison, teqfake::poison, teqfake::poison, teqfake::poison};

}  // namespace

extern "C" {

int32_t TEQIMG_CALL teqimg_windowConst_init(windowConst *window, imageConst image) {
    const teqfake::Outcome outcome =
        teqfake::record(Call{Service::windowConstInit, {window, image}, {}, {}, 0});
    if (outcome.status < 0)
        std::memset(window, 0xEF, sizeof *window);
    else
        *window = imageOf(image).window;
    return outcome.status;
}

int32_t TEQIMG_CALL teqimg_windowConst_gcr(const windowConst *windowA, const windowConst *windowB,
                                           rect32 *outRect, uint64_t *scratch) {
    const teqfake::Outcome outcome = teqfake::record(
        Call{Service::windowConstGcr, {windowA, windowB, outRect, scratch}, {}, {}, 0});
    // The scratch word is the service's to overwrite, whatever the outcome.
    *scratch = 0xEFEFEFEFEFEFEFEFu;
    if (outcome.status < 0) {
        *outRect = poisoned;
    } else {
        const rect32 a{windowA->x, windowA->y, windowA->width, windowA->height};
        const rect32 b{windowB->x, windowB->y, windowB->width, windowB->height};
        *outRect = outcome.result.value_or(teqip_services::intersect(a, b));
    }
    return outcome.status;
}

int32_t TEQIMG_CALL teqimg_imageConst_getWindow(imageConst image, rect32 *outRect) {
    const teqfake::Outcome outcome =
        teqfake::record(Call{Service::imageGetWindow, {image, outRect}, {}, {}, 0});
    *outRect = outcome.status < 0 ? poisoned : outcome.result.value_or(imageOf(image).rect);
    return outcome.status;
}

int32_t TEQIMG_CALL teqimg_imageConst_getIsBound(imageConst image, int32_t *outIsBound) {
    // The flag is logged as it came in, so a test sees what the caller preset.
    const teqfake::Outcome outcome =
        teqfake::record(Call{Service::imageGetIsBound, {image, outIsBound}, {}, {*outIsBound}, 0});
    if (outcome.status < 0)
        *outIsBound = teqfake::poison;
    else if (imageOf(image).writesIsBound)
        *outIsBound = imageOf(image).isBound;
    return outcome.status;
}

}  // extern "C"
