/* The public header as a C99 program sees it: the records' layout at run
 * time, the library's two status values, and calls of two exports on images
 * of the stand-in image library.  Exits non-zero on any failed check.  Built
 * twice: once more with HEADER_TEST_PACK_OPEN. */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef HEADER_TEST_PACK_OPEN
/* Included as older Windows code often does, with a 1-byte packing of its
 * own still set: the records keep their alignment, and the includer's
 * packing is its own again after the headers. */
#pragma pack(push, 1)
#endif
#include "teqimg.h"
#include "teqip_pelfunc.h"
#ifdef HEADER_TEST_PACK_OPEN
struct includer_packing_probe {
    char c;
    uint64_t word;
};
#pragma pack(pop)
#endif

#if defined(TEQIP_STATIC_ASSERT) || defined(TEQIP_ALIGNOF)
#error "the records header leaves its helper macros defined"
#endif

static int failures = 0;

static void check(int ok, const char *what, int line) {
    if (!ok) {
        fprintf(stderr, "header_c_test.c:%d: check failed: %s\n", line, what);
        ++failures;
    }
}
#define CHECK(cond) check((cond) ? 1 : 0, #cond, __LINE__)

/* A window record after a char sits at the record's alignment. */
struct alignment_probe {
    char c;
    windowConst window;
};

static void check_layout(void) {
    CHECK(sizeof(rect32) == 16);
    CHECK(offsetof(rect32, x) == 0);
    CHECK(offsetof(rect32, y) == 4);
    CHECK(offsetof(rect32, width) == 8);
    CHECK(offsetof(rect32, height) == 12);

    CHECK(sizeof(windowConst) == 56);
    CHECK(offsetof(struct alignment_probe, window) == 8);
    CHECK(offsetof(windowConst, width) == 0);
    CHECK(offsetof(windowConst, height) == 4);
    CHECK(offsetof(windowConst, x) == 8);
    CHECK(offsetof(windowConst, y) == 12);
    CHECK(offsetof(windowConst, rootX) == 16);
    CHECK(offsetof(windowConst, rootY) == 20);
    CHECK(offsetof(windowConst, pitch) == 32);
    CHECK(offsetof(windowConst, firstPel) == 40);
    CHECK(sizeof(((windowConst *)0)->firstPel) == 8);
    CHECK(offsetof(windowConst, pelSize) == 48);

    CHECK(sizeof(imageConst) == sizeof(void *));
#ifdef HEADER_TEST_PACK_OPEN
    CHECK(sizeof(struct includer_packing_probe) == 9);
#endif
}

static void check_statuses(void) {
    CHECK(sizeof(PELFUNC_E_MEMORY_OVERLAP) == 4);
    CHECK(sizeof(PELFUNC_E_SOURCE_COUNT) == 4);
    CHECK(PELFUNC_E_MEMORY_OVERLAP == -2147481951);
    CHECK(PELFUNC_E_SOURCE_COUNT == -2147481950);
    /* Conversion to an unsigned type is defined (modulo 2^32): the bit
     * patterns 0x800006A1 and 0x800006A2. */
    CHECK((uint32_t)PELFUNC_E_MEMORY_OVERLAP == 0x800006A1u);
    CHECK((uint32_t)PELFUNC_E_SOURCE_COUNT == 0x800006A2u);
}

static void check_calls(void) {
    teqimg_image *image = NULL, *left = NULL, *right = NULL;
    rect32 out = {9, 9, 9, 9};
    CHECK(teqimg_image_create(16, 8, 1, 0, &image) == 0);
    CHECK(teqimg_image_createWindow(image, 0, 0, 4, 4, &left) == 0);
    CHECK(teqimg_image_createWindow(image, 8, 0, 4, 4, &right) == 0);
    if (image == NULL || left == NULL || right == NULL) {
        CHECK(!"images made");
    } else {
        CHECK(teqip_pelfunc_checkMemoryOverlapImage(left, right) == 0);
        CHECK(teqip_pelfunc_checkMemoryOverlapImage(left, left) == PELFUNC_E_MEMORY_OVERLAP);

        CHECK(teqip_pelfunc_getTwoSourceDestRect(left, right, image, 3, &out) ==
              PELFUNC_E_SOURCE_COUNT);
        CHECK(out.x == 9 && out.y == 9 && out.width == 9 && out.height == 9);
        /* Both windows start at client (0, 0); the bound destination covers them. */
        CHECK(teqip_pelfunc_getTwoSourceDestRect(left, right, image, 2, &out) >= 0);
        CHECK(out.x == 0 && out.y == 0 && out.width == 4 && out.height == 4);
    }
    teqimg_image_free(right);
    teqimg_image_free(left);
    teqimg_image_free(image);
}

int main(void) {
    check_layout();
    check_statuses();
    check_calls();
    if (failures == 0) printf("header_c_test: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
