/*
 * picture - draws calls of teqip_pelfunc_gcr2s1d as an SVG picture.
 *
 * The picture is drawn only from what a call was given and what it handed
 * back: the three window records, the start addresses, the common
 * rectangle's size and the status.  Root storages are told apart by their
 * root addresses, and the common rectangle is placed in each window by
 * decoding its start address, so the picture shows what the library saw.
 * Addresses are printed as byte offsets from their storage's root address,
 * which do not change from run to run or from platform to platform.
 */
#ifndef PEL_SUM_PICTURE_H
#define PEL_SUM_PICTURE_H

#include <stdint.h>
#include <stdio.h>

#include "teqip_records.h"

/* One call of teqip_pelfunc_gcr2s1d: the records it was given (src0, src1,
 * dst) and everything it handed back. */
typedef struct gcr2s1dCall {
    windowConst window[3];
    uint64_t start[3]; /* start address of the common rectangle in each window */
    int32_t width;     /* of the common rectangle */
    int32_t height;
    int32_t empty;
    int32_t status; /* negative: refused, no pel was written */
} gcr2s1dCall;

/* A call with the caption that the picture gives it. */
typedef struct pictureRun {
    const char *caption;
    gcr2s1dCall call;
} pictureRun;

/* Writes the SVG document of `count` runs to `out`; returns 0, or -1 when
 * writing failed. */
int writePicture(FILE *out, const pictureRun *runs, int count);

#endif /* PEL_SUM_PICTURE_H */
