/* window_record.h - a window record as the image library fills it, for the
 * tests, benchmarks and the digest driver that place windows in made-up root
 * storages by hand (the library only computes with addresses; no pel memory
 * is needed).  C and C++: the digest driver is C. */
#ifndef TEQIP_TESTS_WINDOW_RECORD_H
#define TEQIP_TESTS_WINDOW_RECORD_H

#include <stdint.h>

#include "teqip_records.h"

/* A width by height window at client (x, y) whose first pel lies at root
 * column rootX, row rootY of the storage whose pel (0, 0) is at `root`; the
 * image library's reserved bytes 0. */
static inline windowConst windowRecord(int32_t x, int32_t y, int32_t width, int32_t height,
                                       int32_t rootX, int32_t rootY, int32_t pitch, int32_t pelSize,
                                       uint64_t root) {
    const uint64_t firstPel = root + (uint64_t)(((int64_t)pitch * rootY + rootX) * pelSize);
    const windowConst w = {width, height, x,   y,        rootX,   rootY,
                           {0},   pitch,  {0}, firstPel, pelSize, {0}};
    return w;
}

#endif
