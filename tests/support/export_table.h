/* export_table.h - the table of the library's exports that the registry
 * all_exports.h is made from, in the C preprocessor alone, so that the C
 * digest driver (tests/digest/) calls every export from the same rows.
 * all_exports.h checks the rows against teqip_pelfunc.def when a C++
 * program that includes it is compiled; adding an export: all_exports.h. */
#ifndef TEQIP_TESTS_EXPORT_TABLE_H
#define TEQIP_TESTS_EXPORT_TABLE_H

/* One row per export: X(name without the teqip_pelfunc_ prefix, ordinal in
 * teqip_pelfunc.def, kind, window records it takes, how many of those are
 * sources, the most service calls one call may make).  The exports that take
 * images take no window records: 0 and 0.  The kinds are all_exports::Kind's. */
/* clang-format off */
#define TEQIP_ALL_EXPORTS(X)                                          \
    X(checkMemoryOverlap,        1, windowOverlap,       2, 1, 2)     \
    X(checkMemoryOverlapImage,   2, imageOverlap,        0, 0, 4)     \
    X(gcr1s1d,                   3, commonRect,          2, 1, 4)     \
    X(gcr2s1d,                   4, commonRect,          3, 2, 7)     \
    X(gcr3s1d,                   5, commonRect,          4, 3, 10)    \
    X(gcr3s3d,                   6, commonRect,          6, 3, 23)    \
    X(gcrTwoWindowIgnoreOverlap, 7, commonRectUnchecked, 2, 1, 3)     \
    X(getTwoSourceDestRect,      8, destRect,            0, 0, 10)
/* clang-format on */

#endif
