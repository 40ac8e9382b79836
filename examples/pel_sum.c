/*
 * pel_sum - a two-source pel operation built on the pel-function library.
 *
 * The operation writes, for every pel of the common rectangle of its three
 * windows, the sum of the two source pels into the destination pel.  It asks
 * the library for the rectangle its destination covers, then for the common
 * rectangle and the start address in each window, and walks the pels with
 * each window's own pitch and pel size.  It runs three times: into a fresh
 * bottom-up destination of wider pels, into a window that is shifted within
 * a source's storage (refused), and in place into a source.  Before that it
 * asks the overlap question for a few pairs of windows.
 *
 * Every outcome is checked against values the program works out on its own;
 * the exit status is 0 only when all checks hold.  Plain C99, C ABI only.
 *
 * `pel_sum --svg FILE` also draws the three runs into FILE (picture.c) from
 * what each call was given and returned; docs/model.svg is that picture.
 */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "picture.h"
#include "teqimg.h"
#include "teqip_pelfunc.h"

/* ---- Checks ------------------------------------------------------------- */

static int checksRun;
static int checksFailed;

static void check(int ok, const char *what) {
    ++checksRun;
    if (!ok) ++checksFailed;
    printf("  [%s] %s\n", ok ? "ok" : "FAILED", what);
}

/* A set-up step that must succeed for the rest to mean anything. */
static void require(int32_t status, const char *what) {
    if (status < 0) {
        printf("FAILED: %s: status %ld\n", what, (long)status);
        exit(2);
    }
}

/* A status as a reader wants it: the library's own values by name. */
static const char *statusText(int32_t status, char text[32]) {
    if (status == PELFUNC_E_MEMORY_OVERLAP) return "PELFUNC_E_MEMORY_OVERLAP";
    if (status == PELFUNC_E_SOURCE_COUNT) return "PELFUNC_E_SOURCE_COUNT";
    snprintf(text, 32, "%ld", (long)status);
    return text;
}

/* ---- Pels, reached through a window record ------------------------------ */

/* The pel at client (x, y) of a window, from the record's own first pel,
 * pitch and pel size; used to fill, print and check images, independently of
 * the start addresses the library hands out. */
static unsigned char *pelAt(const windowConst *w, int32_t x, int32_t y) {
    const ptrdiff_t offset = ((ptrdiff_t)(y - w->y) * w->pitch + (x - w->x)) * w->pelSize;
    return (unsigned char *)(uintptr_t)w->firstPel + offset;
}

/* Pels are unsigned integers of 1 or 2 bytes in native byte order. */
static unsigned readPel(const unsigned char *pel, int32_t pelSize) {
    if (pelSize == 1) return *pel;
    uint16_t value;
    memcpy(&value, pel, sizeof value);
    return value;
}

static unsigned largestPel(int32_t pelSize) { return pelSize == 1 ? 0xFFu : 0xFFFFu; }

/* Stores a value, saturated at the largest value the pel can hold. */
static void writePel(unsigned char *pel, int32_t pelSize, unsigned value) {
    if (value > largestPel(pelSize)) value = largestPel(pelSize);
    if (pelSize == 1) {
        *pel = (unsigned char)value;
    } else {
        const uint16_t narrow = (uint16_t)value;
        memcpy(pel, &narrow, sizeof narrow);
    }
}

static windowConst windowOf(const teqimg_image *image) {
    windowConst w;
    require(teqimg_windowConst_init(&w, image), "teqimg_windowConst_init");
    return w;
}

static int contains(rect32 r, int32_t x, int32_t y) {
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

static int sameRect(rect32 a, rect32 b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

/* The source patterns, by client position: the tens digit is the row, the
 * units digit the column, so a misplaced pel shows. */
static unsigned pattern0(int32_t x, int32_t y) { return (unsigned)(10 * y + x); }
static unsigned pattern1(int32_t x, int32_t y) { return (unsigned)(100 + 10 * y + x); }

static void fill(const teqimg_image *image, unsigned (*pattern)(int32_t, int32_t)) {
    const windowConst w = windowOf(image);
    for (int32_t y = w.y; y < w.y + w.height; ++y)
        for (int32_t x = w.x; x < w.x + w.width; ++x)
            writePel(pelAt(&w, x, y), w.pelSize, pattern(x, y));
}

static void printImage(const char *name, const teqimg_image *image) {
    const windowConst w = windowOf(image);
    printf("  %s: %ldx%ld pels of %ld byte(s) at client (%ld, %ld), pitch %ld%s\n", name,
           (long)w.width, (long)w.height, (long)w.pelSize, (long)w.x, (long)w.y, (long)w.pitch,
           w.pitch < 0 ? " (rows stored bottom-up)" : "");
    printf("      ");
    for (int32_t x = w.x; x < w.x + w.width; ++x) printf(" x=%-2ld", (long)x);
    printf("\n");
    for (int32_t y = w.y; y < w.y + w.height; ++y) {
        printf("  y=%-2ld", (long)y);
        for (int32_t x = w.x; x < w.x + w.width; ++x)
            printf(" %4u", readPel(pelAt(&w, x, y), w.pelSize));
        printf("\n");
    }
}

/* Whether every pel of `image` holds `inside` within `rect` and `outside`
 * elsewhere (each by client position). */
static int holds(const teqimg_image *image, rect32 rect, unsigned (*inside)(int32_t, int32_t),
                 unsigned (*outside)(int32_t, int32_t)) {
    const windowConst w = windowOf(image);
    for (int32_t y = w.y; y < w.y + w.height; ++y)
        for (int32_t x = w.x; x < w.x + w.width; ++x) {
            const unsigned expected = contains(rect, x, y) ? inside(x, y) : outside(x, y);
            if (readPel(pelAt(&w, x, y), w.pelSize) != expected) return 0;
        }
    return 1;
}

static unsigned expectedSum(int32_t x, int32_t y) { return pattern0(x, y) + pattern1(x, y); }
static unsigned zero(int32_t x, int32_t y) {
    (void)x;
    (void)y;
    return 0;
}

/* ---- The operation ------------------------------------------------------- */

/* Start address in dst minus that in src0, in bytes. */
static ptrdiff_t dstMinusSrc0(const gcr2s1dCall *r) {
    return (ptrdiff_t)(r->start[2] - r->start[0]);
}

/* dst = src0 + src1 over the common rectangle of the three windows. */
static gcr2s1dCall pelSum(const teqimg_image *src0, const teqimg_image *src1,
                          const teqimg_image *dst) {
    gcr2s1dCall r;
    memset(&r, 0, sizeof r);
    r.window[0] = windowOf(src0);
    r.window[1] = windowOf(src1);
    r.window[2] = windowOf(dst);
    const windowConst *const w0 = &r.window[0], *const w1 = &r.window[1], *const wd = &r.window[2];
    r.status = teqip_pelfunc_gcr2s1d(w0, w1, wd, &r.start[0], &r.start[1], &r.start[2], &r.width,
                                     &r.height, &r.empty);
    /* A refused destination would overwrite source pels before they are read. */
    if (r.status < 0 || r.empty) return r;

    unsigned char *const row0 = (unsigned char *)(uintptr_t)r.start[0];
    unsigned char *const row1 = (unsigned char *)(uintptr_t)r.start[1];
    unsigned char *const rowD = (unsigned char *)(uintptr_t)r.start[2];
    for (int32_t row = 0; row < r.height; ++row) {
        unsigned char *p0 = row0 + (ptrdiff_t)row * w0->pitch * w0->pelSize;
        unsigned char *p1 = row1 + (ptrdiff_t)row * w1->pitch * w1->pelSize;
        unsigned char *pd = rowD + (ptrdiff_t)row * wd->pitch * wd->pelSize;
        for (int32_t column = 0; column < r.width; ++column) {
            /* Both sources are read before the destination pel is written, so
             * the destination may be one of the sources (in place). */
            const unsigned sum = readPel(p0, w0->pelSize) + readPel(p1, w1->pelSize);
            writePel(pd, wd->pelSize, sum);
            p0 += w0->pelSize;
            p1 += w1->pelSize;
            pd += wd->pelSize;
        }
    }
    return r;
}

/* ---- Overlap verdicts ---------------------------------------------------- */

/* Asks both overlap functions about two images and checks that both give the
 * expected verdict, judged by sign (an overlap is the library's own refusal). */
static void overlapVerdict(const char *situation, const teqimg_image *a, const teqimg_image *b,
                           int expectOverlap) {
    const windowConst wa = windowOf(a);
    const windowConst wb = windowOf(b);
    const int32_t byImage = teqip_pelfunc_checkMemoryOverlapImage(a, b);
    const int32_t byRecord = teqip_pelfunc_checkMemoryOverlap(&wa, &wb);
    const char *verdict = "error";
    if (byImage == PELFUNC_E_MEMORY_OVERLAP) verdict = "overlap";
    if (byImage >= 0) verdict = "no overlap";
    char textImage[32], textRecord[32];
    printf("%s: %s\n  checkMemoryOverlapImage %s, checkMemoryOverlap %s\n", situation, verdict,
           statusText(byImage, textImage), statusText(byRecord, textRecord));
    if (expectOverlap) {
        check(byImage == PELFUNC_E_MEMORY_OVERLAP && byRecord == PELFUNC_E_MEMORY_OVERLAP,
              "both report PELFUNC_E_MEMORY_OVERLAP");
    } else {
        check(byImage >= 0 && byRecord >= 0, "both succeed: the windows do not share memory");
    }
}

static teqimg_image *windowInto(const teqimg_image *parent, int32_t column, int32_t row,
                                int32_t width, int32_t height) {
    teqimg_image *window = NULL;
    require(teqimg_image_createWindow(parent, column, row, width, height, &window),
            "teqimg_image_createWindow");
    return window;
}

static void overlapSituations(const teqimg_image *src0, const teqimg_image *src1) {
    printf("\n== Overlap verdicts (src0 is 8x6, src1 7x5, each with storage of its own)\n");
    teqimg_image *left = windowInto(src0, 0, 0, 4, 6);
    teqimg_image *right = windowInto(src0, 4, 0, 4, 6);
    overlapVerdict("disjoint windows of one image (columns 0-3 and 4-7 of src0)", left, right, 0);

    teqimg_image *wide = windowInto(src0, 0, 0, 5, 6);
    teqimg_image *shifted = windowInto(src0, 3, 0, 5, 6);
    overlapVerdict("overlapping windows of one image (columns 0-4 and 3-7 of src0)", wide, shifted,
                   1);

    overlapVerdict("windows of two images (src0 and src1)", src0, src1, 0);
    overlapVerdict("an image with itself (src0 twice; no exemption for in place here)", src0, src0,
                   1);
    teqimg_image_free(shifted);
    teqimg_image_free(wide);
    teqimg_image_free(right);
    teqimg_image_free(left);
}

/* ---- The three runs ------------------------------------------------------ */

/* Writes the picture of the three runs, in binary mode so that its bytes are
 * the same on every platform. */
static int writeRuns(const char *path, const pictureRun *runs, int count) {
    FILE *out = fopen(path, "wb");
    if (out == NULL) return -1;
    const int written = writePicture(out, runs, count);
    return fclose(out) == 0 ? written : -1;
}

int main(int argc, char **argv) {
    const char *picturePath = NULL;
    if (argc == 3 && strcmp(argv[1], "--svg") == 0) {
        picturePath = argv[2];
    } else if (argc != 1) {
        fprintf(stderr, "usage: pel_sum [--svg FILE]  (FILE: a picture of the three runs)\n");
        return 2;
    }
    pictureRun runs[3];
    teqimg_image *src0 = NULL;
    teqimg_image *src1 = NULL;
    require(teqimg_image_create(8, 6, 1, 0, &src0), "create src0");
    require(teqimg_image_create(7, 5, 1, 0, &src1), "create src1");
    /* src1 covers client columns 2-8 and rows 1-5; with src0 (columns 0-7,
     * rows 0-5) it shares columns 2-7 and rows 1-5. */
    require(teqimg_image_setOrigin(src1, 2, 1), "setOrigin src1");
    const rect32 sourcesCommon = {2, 1, 6, 5};
    fill(src0, pattern0);
    fill(src1, pattern1);

    overlapSituations(src0, src1);

    printf("\n== Sources\n");
    printImage("src0", src0);
    printImage("src1", src1);

    /* Run 1: the destination is sized from the sources, with a border of one
     * pel all round that the sum must leave alone, 16-bit pels and bottom-up
     * rows (a negative pitch), so the common rectangle starts one row and one
     * column into it. */
    printf("\n== Run 1: dst = src0 + src1 into a new bottom-up destination of 16-bit pels\n");
    teqimg_image *unbound = NULL;
    require(teqimg_image_createUnbound(0, 0, &unbound), "create an unbound image");
    rect32 dstRect = {0, 0, 0, 0};
    char text[32];
    int32_t status = teqip_pelfunc_getTwoSourceDestRect(src0, src1, unbound, 2, &dstRect);
    printf("destination rectangle for an unbound destination: (%ld, %ld, %ld, %ld), status %ld\n",
           (long)dstRect.x, (long)dstRect.y, (long)dstRect.width, (long)dstRect.height,
           (long)status);
    check(status >= 0 && sameRect(dstRect, sourcesCommon),
          "it is the sources' common rectangle (2, 1, 6, 5)");
    rect32 untouched = {-1, -1, -1, -1};
    status = teqip_pelfunc_getTwoSourceDestRect(src0, src1, unbound, 3, &untouched);
    printf("the same with a source count of 3: status %s\n", statusText(status, text));
    check(status == PELFUNC_E_SOURCE_COUNT && untouched.width == -1,
          "a source count of 3 is refused with PELFUNC_E_SOURCE_COUNT");
    teqimg_image_free(unbound);

    teqimg_image *dst = NULL;
    require(teqimg_image_create(dstRect.width + 2, dstRect.height + 2, 2, 1, &dst), "create dst");
    require(teqimg_image_setOrigin(dst, dstRect.x - 1, dstRect.y - 1), "setOrigin dst");
    rect32 boundRect = {0, 0, 0, 0};
    status = teqip_pelfunc_getTwoSourceDestRect(src0, src1, dst, 2, &boundRect);
    check(status >= 0 && sameRect(boundRect, sourcesCommon),
          "the bordered destination, once bound, leaves the rectangle as it is");
    printImage("dst before", dst);
    gcr2s1dCall r = pelSum(src0, src1, dst);
    runs[0].caption = "Run 1: into a new bottom-up destination of 16-bit pels";
    runs[0].call = r;
    printf("gcr2s1d: status %s, common rectangle %ldx%ld, empty %ld\n", statusText(r.status, text),
           (long)r.width, (long)r.height, (long)r.empty);
    printImage("dst after", dst);
    check(windowOf(dst).pitch < 0, "the destination's pitch is negative");
    check(r.status >= 0 && r.width == 6 && r.height == 5 && r.empty == 0,
          "gcr2s1d accepts the windows; common rectangle 6x5, not empty");
    check(holds(dst, sourcesCommon, expectedSum, zero),
          "every destination pel is src0 + src1 at its client position");
    check(holds(src0, sourcesCommon, pattern0, pattern0) &&
              holds(src1, sourcesCommon, pattern1, pattern1),
          "the sources are unchanged");
    teqimg_image_free(dst);

    /* Run 2: the destination is a window into src0's storage, one column to
     * the right of the pels of src0 it is added up with: writing a pel would
     * overwrite the src0 pel that the next column still has to read. */
    printf("\n== Run 2: dst = a 4x4 window into src0's storage, shifted by one column\n");
    teqimg_image *overlapping = windowInto(src0, 3, 1, 4, 4);
    require(teqimg_image_setOrigin(overlapping, 2, 1), "setOrigin overlapping");
    status = teqip_pelfunc_getTwoSourceDestRect(src0, src1, overlapping, 2, &dstRect);
    printf("destination rectangle for this bound destination: (%ld, %ld, %ld, %ld)\n",
           (long)dstRect.x, (long)dstRect.y, (long)dstRect.width, (long)dstRect.height);
    const rect32 windowRect = {2, 1, 4, 4};
    check(status >= 0 && sameRect(dstRect, windowRect),
          "a bound destination limits it to its own window (2, 1, 4, 4)");
    r = pelSum(src0, src1, overlapping);
    runs[1].caption = "Run 2: dst is a window into src0's storage";
    runs[1].call = r;
    printf("gcr2s1d: status %s, common rectangle %ldx%ld, dst starts %ld byte(s) after src0\n",
           statusText(r.status, text), (long)r.width, (long)r.height, (long)dstMinusSrc0(&r));
    if (r.status == PELFUNC_E_MEMORY_OVERLAP)
        printf("refused with PELFUNC_E_MEMORY_OVERLAP; no pel written\n");
    check(r.status == PELFUNC_E_MEMORY_OVERLAP, "gcr2s1d refuses with PELFUNC_E_MEMORY_OVERLAP");
    check(r.width == 4 && r.height == 4 && r.empty == 0 && dstMinusSrc0(&r) == 1,
          "the refusal still reports the 4x4 common rectangle and start addresses 1 byte apart");
    check(holds(src0, windowRect, pattern0, pattern0), "src0 is unchanged");
    teqimg_image_free(overlapping);

    /* Run 3: in place, src0 = src0 + src1; the destination starts where src0
     * starts, so the library does not test that pair. */
    printf("\n== Run 3: src0 = src0 + src1, in place\n");
    r = pelSum(src0, src1, src0);
    runs[2].caption = "Run 3: in place, dst is src0";
    runs[2].call = r;
    printf("gcr2s1d: status %s, common rectangle %ldx%ld, dst starts %ld byte(s) after src0\n",
           statusText(r.status, text), (long)r.width, (long)r.height, (long)dstMinusSrc0(&r));
    printImage("src0 after", src0);
    check(r.status >= 0 && r.width == 6 && r.height == 5 && dstMinusSrc0(&r) == 0,
          "gcr2s1d accepts the operation in place");
    check(holds(src0, sourcesCommon, expectedSum, pattern0),
          "src0 holds the sums in the common rectangle and its own pels elsewhere");

    teqimg_image_free(src1);
    teqimg_image_free(src0);

    if (picturePath != NULL) {
        const int written = writeRuns(picturePath, runs, 3);
        check(written == 0, "the picture of the three runs is written");
        if (written == 0) printf("picture of the three runs: %s\n", picturePath);
    }

    if (checksFailed == 0) {
        printf("\npel_sum: all %d checks passed\n", checksRun);
        return EXIT_SUCCESS;
    }
    printf("\npel_sum: %d of %d checks FAILED\n", checksFailed, checksRun);
    return EXIT_FAILURE;
}
