/* A C program of the toolkit that uses the installed pel-function library:
 * a window image onto part of an image shares that image's pel memory, so
 * writing one while reading the other is refused; a separate image is not.
 * Exits 0 when every answer is the expected one. */
#include <stdio.h>

#include <teqimg.h>
#include <teqip_pelfunc.h>

static int failures = 0;

static void expect(int ok, const char *what) {
    if (!ok) {
        fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

int main(void) {
    teqimg_image *image = NULL;
    teqimg_image *part = NULL;
    teqimg_image *other = NULL;
    windowConst imageWindow;
    windowConst partWindow;
    uint64_t imageStart = 1;
    uint64_t partStart = 1;
    int32_t width = -1;
    int32_t height = -1;
    int32_t empty = -1;

    /* 8 x 6 pels of 4 bytes; the part starts at column 2, row 1. */
    if (teqimg_image_create(8, 6, 4, 0, &image) < 0 ||
        teqimg_image_createWindow((imageConst)image, 2, 1, 4, 3, &part) < 0 ||
        teqimg_image_create(8, 6, 4, 0, &other) < 0 ||
        teqimg_windowConst_init(&imageWindow, (imageConst)image) < 0 ||
        teqimg_windowConst_init(&partWindow, (imageConst)part) < 0) {
        fprintf(stderr, "FAILED: the image library could not make the images\n");
        return 1;
    }

    expect(teqip_pelfunc_checkMemoryOverlapImage((imageConst)image, (imageConst)part) ==
               PELFUNC_E_MEMORY_OVERLAP,
           "an image and a window onto it overlap");
    expect(teqip_pelfunc_checkMemoryOverlapImage((imageConst)image, (imageConst)other) >= 0,
           "two images of their own do not overlap");

    /* Reading the part while writing the image: refused, with the outputs
     * written all the same. */
    expect(teqip_pelfunc_gcr1s1d(&partWindow, &imageWindow, &partStart, &imageStart, &width,
                                 &height, &empty) == PELFUNC_E_MEMORY_OVERLAP,
           "gcr1s1d refuses a destination that overlaps its source");
    expect(width == 4 && height == 3 && empty == 0, "common rectangle is 4 x 3 and not empty");
    expect(imageStart == imageWindow.firstPel, "the image starts at its first pel");
    expect(partStart == partWindow.firstPel, "the part starts at its first pel");
    /* One row of 8 pels and 2 columns of 4 bytes further on. */
    expect(partStart - imageStart == (1 * 8 + 2) * 4, "the part lies 40 bytes into the image");

    teqimg_image_free(other);
    teqimg_image_free(part);
    teqimg_image_free(image);
    if (failures == 0) printf("consumer: all answers as expected\n");
    return failures == 0 ? 0 : 1;
}
