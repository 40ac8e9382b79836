/**
 * @file teqimg.h
 * @brief The image library: the calls that the pel-function library imports,
 * and the small image API of our stand-in for it.
 *
 * Every call returns a signed 32-bit status, negative for failure.  Every
 * pointer is valid only during the call; no call keeps one.
 */
#ifndef TEQIMG_H
#define TEQIMG_H

#include "teqip_records.h"

/** @def TEQIMG_API
 * @brief Marks the image library's exports.  Its own build defines TEQIMG_BUILDING;
 * everyone else imports from the DLL. */
#if defined(_WIN32)
#if defined(TEQIMG_BUILDING)
#define TEQIMG_API __declspec(dllexport)
#else
#define TEQIMG_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) && defined(TEQIMG_BUILDING)
#define TEQIMG_API __attribute__((visibility("default")))
#else
#define TEQIMG_API
#endif

/** @def TEQIMG_CALL
 * @brief The calling convention of the calls, pinned against a project's
 * default-convention switch (cl's /Gv, /Gz, /Gr): __cdecl on Windows, empty
 * elsewhere. */
#if defined(_WIN32)
#define TEQIMG_CALL __cdecl
#else
#define TEQIMG_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- The calls the pel-function library imports ------------------------ */

/** Fills *window with the window of `image`: all nine named fields, with
 * firstPel consistent with the image's root storage, so that windows into one
 * storage have the same root address.  The reserved bytes hold the image
 * library's own data. */
TEQIMG_API int32_t TEQIMG_CALL teqimg_windowConst_init(windowConst *window, imageConst image);

/** Sets *outRect to the common rectangle (client pels in both) of two
 * windows.  `scratch` is an 8-byte word of the caller's that the call may
 * overwrite. */
TEQIMG_API int32_t TEQIMG_CALL teqimg_windowConst_gcr(const windowConst *windowA,
                                                      const windowConst *windowB, rect32 *outRect,
                                                      uint64_t *scratch);

/** Sets *outRect to the image's window in client coordinates. */
TEQIMG_API int32_t TEQIMG_CALL teqimg_imageConst_getWindow(imageConst image, rect32 *outRect);

/** Sets *outIsBound to 1 when the image has pel memory, 0 when not. */
TEQIMG_API int32_t TEQIMG_CALL teqimg_imageConst_getIsBound(imageConst image, int32_t *outIsBound);

/* ---- The stand-in's own image API --------------------------------------- */

/** A required pointer or handle was null. */
#define TEQIMG_E_NULL ((int32_t)-2001)
/** A size was negative, a pel size not positive, or a size too large. */
#define TEQIMG_E_SIZE ((int32_t)-2002)
/** A window would reach outside its parent image. */
#define TEQIMG_E_OUTSIDE ((int32_t)-2003)
/** The image has no pel memory. */
#define TEQIMG_E_UNBOUND ((int32_t)-2004)
/** Pel memory could not be allocated. */
#define TEQIMG_E_NO_MEMORY ((int32_t)-2005)

/** A mutable image; an imageConst is a read-only view of one. */
typedef struct teqimg_image teqimg_image;

/** Creates an image of width by height pels of pelSize bytes with its own
 * zeroed pel memory (its root storage), client origin (0, 0).  With
 * `bottomUp` non-zero the rows are stored last row first, so the pitch is
 * negative. */
TEQIMG_API int32_t TEQIMG_CALL teqimg_image_create(int32_t width, int32_t height, int32_t pelSize,
                                                   int32_t bottomUp, teqimg_image **outImage);

/** Creates an image of width by height pels with no pel memory (unbound). */
TEQIMG_API int32_t TEQIMG_CALL teqimg_image_createUnbound(int32_t width, int32_t height,
                                                          teqimg_image **outImage);

/** Creates a window image onto the part of `parent` that starts at the
 * parent's pel (column, row) of its own window and is width by height pels.
 * It shares the parent's root storage and starts at client origin (0, 0).
 * The parent must outlive it. */
TEQIMG_API int32_t TEQIMG_CALL teqimg_image_createWindow(imageConst parent, int32_t column,
                                                         int32_t row, int32_t width, int32_t height,
                                                         teqimg_image **outImage);

/** Sets the client column and row of the image's first pel. */
TEQIMG_API int32_t TEQIMG_CALL teqimg_image_setOrigin(teqimg_image *image, int32_t x, int32_t y);

/** Frees an image and, when it owns one, its pel memory.  Null is allowed. */
TEQIMG_API void TEQIMG_CALL teqimg_image_free(teqimg_image *image);

#ifdef __cplusplus
}
#endif

#endif /* TEQIMG_H */
