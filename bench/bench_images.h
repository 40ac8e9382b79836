// bench_images.h - the images that the benchmark and the instruction-count
// driver hand to the two image-handle exports, made with our stand-in image
// library.  Windows of 2^30 pels get real (untouched, so never committed)
// pel memory from it.
#ifndef TEQIP_BENCH_IMAGES_H
#define TEQIP_BENCH_IMAGES_H

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_cases.h"

namespace bench {

// The images of one call, freed with the set.
class ImageSet {
public:
    ImageSet() = default;
    ImageSet(const ImageSet &) = delete;
    ImageSet &operator=(const ImageSet &) = delete;
    ~ImageSet() {
        // Windows before the parents whose memory they look into.
        for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) teqimg_image_free(*it);
    }

    imageConst a = nullptr;  // the overlap export's two images
    imageConst b = nullptr;
    Floor floor;        // ...and its floor
    DestRectCall dest;  // the destination-rectangle export's call

    teqimg_image *create(int32_t width, int32_t height, int32_t pelSize = 1) {
        teqimg_image *image = nullptr;
        const int32_t status = teqimg_image_create(width, height, pelSize, 0, &image);
        return keep(status, image);
    }
    teqimg_image *unbound(int32_t width, int32_t height) {
        teqimg_image *image = nullptr;
        const int32_t status = teqimg_image_createUnbound(width, height, &image);
        return keep(status, image);
    }
    teqimg_image *window(imageConst parent, int32_t column, int32_t side) {
        teqimg_image *image = nullptr;
        const int32_t status = teqimg_image_createWindow(parent, column, 0, side, side, &image);
        return keep(status, image);
    }

private:
    teqimg_image *keep(int32_t status, teqimg_image *image) {
        if (status < 0) {
            std::fprintf(stderr, "stand-in image library refused an image: %d\n", status);
            std::abort();
        }
        owned_.push_back(image);
        return image;
    }

    std::vector<teqimg_image *> owned_;
};

inline void makeImages(Export e, Path path, Scale scale, ImageSet &set) {
    const int32_t side = sideOf(scale);
    if (all_exports::kind(e) == all_exports::Kind::imageOverlap) {
        if (path == Path::otherStorages) {
            set.a = set.create(side, side);
            set.b = set.create(side, side);
        } else if (path == Path::overlap) {
            set.a = set.b = set.create(side, side);
        } else {
            // Two windows side by side in one storage; for the empty path the
            // second is moved in client coordinates to touch the first only.
            teqimg_image *parent = set.create(2 * side, side);
            set.a = set.window(parent, 0, side);
            teqimg_image *second = set.window(parent, side, side);
            if (path == Path::empty) teqimg_image_setOrigin(second, side, 0);
            set.b = second;
        }
        windowConst wa;
        windowConst wb;
        teqimg_windowConst_init(&wa, set.a);
        teqimg_windowConst_init(&wb, set.b);
        set.floor = planOverlap(wa, wb);
        return;
    }
    // The destination-rectangle export (the other kind that takes images).
    // An image of width 0 is what the trim refuses.
    set.dest.src0 = set.unbound(path == Path::trimRefused ? 0 : side, side);
    set.dest.src1 = set.unbound(side, side);
    const bool bound = path == Path::destBound || path == Path::trimRefused;
    set.dest.dst = bound ? set.create(side, side) : set.unbound(side, side);
    set.dest.sourceCount = path == Path::sourceCount ? 3 : 2;
    planDestRect(set.dest);
}

}  // namespace bench

#endif
