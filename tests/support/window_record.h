// window_record.h - a window record as the image library fills it, for the
// tests and benchmarks that place windows in made-up root storages by hand
// (the library only computes with addresses; no pel memory is needed).
#ifndef TEQIP_TESTS_WINDOW_RECORD_H
#define TEQIP_TESTS_WINDOW_RECORD_H

#include <cstdint>

#include "teqip_records.h"

// A width by height window at client (x, y) whose first pel lies at root
// column rootX, row rootY of the storage whose pel (0, 0) is at `root`.
inline windowConst windowRecord(int32_t x, int32_t y, int32_t width, int32_t height, int32_t rootX,
                                int32_t rootY, int32_t pitch, int32_t pelSize, uint64_t root) {
    windowConst w{};
    w.width = width;
    w.height = height;
    w.x = x;
    w.y = y;
    w.rootX = rootX;
    w.rootY = rootY;
    w.pitch = pitch;
    w.pelSize = pelSize;
    w.firstPel = root + static_cast<uint64_t>((int64_t{pitch} * rootY + rootX) * pelSize);
    return w;
}

#endif
