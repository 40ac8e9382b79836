/**
 * @file teqstd.h
 * @brief The standard-types library's rectangle calls that the pel-function
 * library imports, and the statuses of our stand-in for it.
 *
 * Every call returns a signed 32-bit status, negative for failure.  Every
 * pointer is valid only during the call; no call keeps one.
 */
#ifndef TEQSTD_H
#define TEQSTD_H

#include "teqip_records.h"

/** @def TEQSTD_API
 * @brief Marks the standard-types library's exports.  Its own build defines TEQSTD_BUILDING;
 * everyone else imports from the DLL. */
#if defined(_WIN32)
#if defined(TEQSTD_BUILDING)
#define TEQSTD_API __declspec(dllexport)
#else
#define TEQSTD_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) && defined(TEQSTD_BUILDING)
#define TEQSTD_API __attribute__((visibility("default")))
#else
#define TEQSTD_API
#endif

/** @def TEQSTD_CALL
 * @brief The calling convention of the calls, pinned against a project's
 * default-convention switch (cl's /Gv, /Gz, /Gr): __cdecl on Windows, empty
 * elsewhere. */
#if defined(_WIN32)
#define TEQSTD_CALL __cdecl
#else
#define TEQSTD_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** A required pointer was null. */
#define TEQSTD_E_NULL ((int32_t)-1001)
/** A width, height or trim amount was negative. */
#define TEQSTD_E_NEGATIVE ((int32_t)-1002)
/** A trim that must leave a pel would leave none. */
#define TEQSTD_E_TRIM_EMPTY ((int32_t)-1003)
/** A result would leave the signed 32-bit range. */
#define TEQSTD_E_RANGE ((int32_t)-1004)

/** Sets *rect to left column x, top row y and the given size; refuses a
 * negative width or height. */
TEQSTD_API int32_t TEQSTD_CALL teqstd_rect32_init(rect32 *rect, int32_t x, int32_t y, int32_t width,
                                                  int32_t height);

/** Replaces *inout with its intersection with *other.  Rectangles that share
 * no pel (including any with width or height 0) give width 0 and height 0,
 * with x and y at the larger of the two left columns and top rows.  Refuses a
 * negative width or height. */
TEQSTD_API int32_t TEQSTD_CALL teqstd_rect32_intersect(rect32 *inout, const rect32 *other);

/** Sets *rect to the null rectangle (0, 0, 0, 0), which holds no pel. */
TEQSTD_API int32_t TEQSTD_CALL teqstd_rect32_initNull(rect32 *rect);

/** Removes `left`, `top`, `right` and `bottom` pels from the four edges of
 * *rect (amounts past the size leave width or height 0).  When
 * `keepNonEmpty` is non-zero the trim is refused with TEQSTD_E_TRIM_EMPTY if
 * the result would hold no pel, so an empty rectangle never passes a trim
 * with keepNonEmpty 1.  Negative amounts or sizes are refused, and so is a
 * left or top edge moved past the 32-bit range; a refused trim leaves *rect
 * unchanged. */
TEQSTD_API int32_t TEQSTD_CALL teqstd_rect32_trim(rect32 *rect, int32_t left, int32_t top,
                                                  int32_t right, int32_t bottom,
                                                  int32_t keepNonEmpty);

#ifdef __cplusplus
}
#endif

#endif /* TEQSTD_H */
