// Stand-in for the toolkit's image library: images that own pel memory (a
// root storage), window images into part of another image's storage, unbound
// images without storage, and the calls that the pel-function library
// imports.
#include "teqimg.h"

#include <cstdlib>
#include <cstring>

#include "rect_math.h"
#include "rect_stores.h"

struct teqimg_image {
    int32_t width;  // window size in pels
    int32_t height;
    int32_t x;  // client origin: column and row of the first pel
    int32_t y;
    int32_t rootX;  // position of the first pel in the root storage
    int32_t rootY;
    int32_t pitch;        // pels from one row to the next; negative when bottom-up
    int32_t pelSize;      // bytes per pel
    unsigned char *root;  // pel (0, 0) of the root storage; null when unbound
    void *ownedMemory;    // what teqimg_image_free releases besides the image
};

namespace {

// The largest root storage the stand-in allocates.
constexpr uint64_t maxStorageBytes = uint64_t{1} << 31;

teqimg_image *newImage() {
    return static_cast<teqimg_image *>(std::calloc(1, sizeof(teqimg_image)));
}

rect32 windowRect(const windowConst &w) { return rect32{w.x, w.y, w.width, w.height}; }

}  // namespace

extern "C" {

int32_t TEQIMG_CALL teqimg_image_create(int32_t width, int32_t height, int32_t pelSize,
                                        int32_t bottomUp, teqimg_image **outImage) {
    if (outImage == nullptr) return TEQIMG_E_NULL;
    if (width < 0 || height < 0 || pelSize <= 0) return TEQIMG_E_SIZE;
    const uint64_t rowBytes = uint64_t(width) * uint64_t(pelSize);
    // Checked before the second product, which can wrap in 64 bits (2^30
    // pels of 2^30 bytes in 16 rows would come to 0).
    if (height != 0 && rowBytes > maxStorageBytes / uint64_t(height)) return TEQIMG_E_SIZE;
    const uint64_t bytes = rowBytes * uint64_t(height);
    teqimg_image *image = newImage();
    // At least one byte, so that even an image without pels has a storage
    // address of its own.
    void *memory = std::calloc(bytes == 0 ? 1 : bytes, 1);
    if (image == nullptr || memory == nullptr) {
        std::free(image);
        std::free(memory);
        return TEQIMG_E_NO_MEMORY;
    }
    auto *base = static_cast<unsigned char *>(memory);
    image->width = width;
    image->height = height;
    image->pelSize = pelSize;
    image->ownedMemory = memory;
    if (bottomUp != 0) {
        // Row 0 is stored last: the root pel sits at the start of the last
        // stored row and each row lies one row's bytes below the previous.
        image->pitch = -width;
        image->root = base + (height > 0 ? uint64_t(height - 1) * rowBytes : 0);
    } else {
        image->pitch = width;
        image->root = base;
    }
    *outImage = image;
    return 0;
}

int32_t TEQIMG_CALL teqimg_image_createUnbound(int32_t width, int32_t height,
                                               teqimg_image **outImage) {
    if (outImage == nullptr) return TEQIMG_E_NULL;
    if (width < 0 || height < 0) return TEQIMG_E_SIZE;
    teqimg_image *image = newImage();
    if (image == nullptr) return TEQIMG_E_NO_MEMORY;
    image->width = width;
    image->height = height;
    image->pelSize = 1;
    *outImage = image;
    return 0;
}

int32_t TEQIMG_CALL teqimg_image_createWindow(imageConst parent, int32_t column, int32_t row,
                                              int32_t width, int32_t height,
                                              teqimg_image **outImage) {
    if (parent == nullptr || outImage == nullptr) return TEQIMG_E_NULL;
    if (parent->root == nullptr) return TEQIMG_E_UNBOUND;
    if (column < 0 || row < 0 || width < 0 || height < 0) return TEQIMG_E_SIZE;
    if (int64_t{column} + width > parent->width || int64_t{row} + height > parent->height)
        return TEQIMG_E_OUTSIDE;
    teqimg_image *image = newImage();
    if (image == nullptr) return TEQIMG_E_NO_MEMORY;
    image->width = width;
    image->height = height;
    image->rootX = parent->rootX + column;
    image->rootY = parent->rootY + row;
    image->pitch = parent->pitch;
    image->pelSize = parent->pelSize;
    image->root = parent->root;
    *outImage = image;
    return 0;
}

int32_t TEQIMG_CALL teqimg_image_setOrigin(teqimg_image *image, int32_t x, int32_t y) {
    if (image == nullptr) return TEQIMG_E_NULL;
    image->x = x;
    image->y = y;
    return 0;
}

void TEQIMG_CALL teqimg_image_free(teqimg_image *image) {
    if (image == nullptr) return;
    std::free(image->ownedMemory);
    std::free(image);
}

int32_t TEQIMG_CALL teqimg_windowConst_init(windowConst *window, imageConst image) {
    if (window == nullptr || image == nullptr) return TEQIMG_E_NULL;
    if (image->root == nullptr) return TEQIMG_E_UNBOUND;
    windowConst w{};
    w.width = image->width;
    w.height = image->height;
    w.x = image->x;
    w.y = image->y;
    w.rootX = image->rootX;
    w.rootY = image->rootY;
    w.pitch = image->pitch;
    w.pelSize = image->pelSize;
    const int64_t pelOffset = int64_t{image->rootY} * image->pitch + image->rootX;
    w.firstPel = reinterpret_cast<uintptr_t>(image->root) + uint64_t(pelOffset * image->pelSize);
    // The reserved bytes are ours: they name the image the record came from.
    const auto imageTag = reinterpret_cast<uintptr_t>(image);
    std::memcpy(w.reserved0, &imageTag, sizeof imageTag);
    *window = w;
    return 0;
}

int32_t TEQIMG_CALL teqimg_windowConst_gcr(const windowConst *windowA, const windowConst *windowB,
                                           rect32 *outRect, uint64_t *scratch) {
    if (windowA == nullptr || windowB == nullptr || outRect == nullptr || scratch == nullptr)
        return TEQIMG_E_NULL;
    const rect32 a = windowRect(*windowA);
    const rect32 b = windowRect(*windowB);
    if (teqip_services::hasNegativeSize(a) || teqip_services::hasNegativeSize(b))
        return TEQIMG_E_SIZE;
    const rect32 common = teqip_services::intersect(a, b);
    // The scratch word receives the common rectangle's pel count.
    *scratch = uint64_t(common.width) * uint64_t(common.height);
    teqip_services::storeRect(outRect, common);
    return 0;
}

int32_t TEQIMG_CALL teqimg_imageConst_getWindow(imageConst image, rect32 *outRect) {
    if (image == nullptr || outRect == nullptr) return TEQIMG_E_NULL;
    teqip_services::storeRect(outRect, rect32{image->x, image->y, image->width, image->height});
    return 0;
}

int32_t TEQIMG_CALL teqimg_imageConst_getIsBound(imageConst image, int32_t *outIsBound) {
    if (image == nullptr || outIsBound == nullptr) return TEQIMG_E_NULL;
    *outIsBound = image->root != nullptr ? 1 : 0;
    return 0;
}

}  // extern "C"
