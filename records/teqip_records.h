/**
 * @file teqip_records.h
 * @brief The records that cross the boundary between the toolkit's
 * pel operations, the pel-function library and its two sibling libraries (the
 * image library and the standard-types library).
 *
 * This is the one definition of windowConst, rect32 and imageConst; the public
 * headers of all three libraries include it.  Plain C99, usable from C++.
 */
#ifndef TEQIP_RECORDS_H
#define TEQIP_RECORDS_H

#include <stddef.h>
#include <stdint.h>

/* The records are laid out with the compilers' default packing, whatever an
 * includer has set: /Zp1 or an open #pragma pack(push, 1), common in older
 * Windows code, would otherwise leave windowConst 1-byte aligned.  GCC, Clang
 * and cl all take this spelling. */
#pragma pack(push, 8)

#ifdef __cplusplus
extern "C" {
#endif

/**
 * @brief A rectangle of pels: left column, top row, width and height.
 *
 * A rectangle whose width or height is 0 covers no pel.  Every rect32 that
 * crosses a library boundary is in client coordinates.
 */
typedef struct rect32 {
    int32_t x;      /**< left column */
    int32_t y;      /**< top row */
    int32_t width;  /**< number of columns */
    int32_t height; /**< number of rows */
} rect32;

/**
 * @brief A window: a rectangle of pels that looks into a larger block of pel
 * memory, its root storage.
 *
 * The image library fills it (teqimg_windowConst_init); the pel-function
 * library only reads it.  The layout is fixed: 56 bytes, 8-byte aligned,
 * native byte order.  Inside the root storage a pel's right-hand neighbour
 * lies pelSize bytes further on and the pel below it pitch * pelSize bytes
 * further on.
 */
typedef struct windowConst {
    int32_t width;        /**< number of pel columns of the window */
    int32_t height;       /**< number of pel rows of the window */
    int32_t x;            /**< client column of the window's first pel */
    int32_t y;            /**< client row of the window's first pel */
    int32_t rootX;        /**< column of the first pel inside the root storage */
    int32_t rootY;        /**< row of the first pel inside the root storage */
    uint8_t reserved0[8]; /**< owned by the image library; never read or written here */
    int32_t pitch;        /**< pels from a pel to the one directly below it; may be negative */
    uint8_t reserved1[4]; /**< owned by the image library */
    uint64_t firstPel;    /**< byte address of the first pel */
    int32_t pelSize;      /**< bytes per pel */
    uint8_t reserved2[4]; /**< owned by the image library */
} windowConst;

/**
 * @brief An opaque, pointer-sized handle to an image of the image library.
 *
 * The pel-function library never looks behind it; it only passes it on to the
 * image library.
 */
typedef const struct teqimg_image *imageConst;

/** @cond TEQIP_HEADER_INTERNALS (the layout checks are not part of the interface) */
/* Compile-time checks that the records have exactly the shared layout
 * (C++, C11, and a negative array size in C99). */
#if defined(__cplusplus)
#define TEQIP_STATIC_ASSERT(cond, name) static_assert(cond, #name)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define TEQIP_STATIC_ASSERT(cond, name) _Static_assert(cond, #name)
#else
#define TEQIP_STATIC_ASSERT(cond, name) typedef char teqip_assert_##name[(cond) ? 1 : -1]
#endif

TEQIP_STATIC_ASSERT(sizeof(rect32) == 16, rect32_size);
TEQIP_STATIC_ASSERT(offsetof(rect32, x) == 0, rect32_x);
TEQIP_STATIC_ASSERT(offsetof(rect32, y) == 4, rect32_y);
TEQIP_STATIC_ASSERT(offsetof(rect32, width) == 8, rect32_width);
TEQIP_STATIC_ASSERT(offsetof(rect32, height) == 12, rect32_height);

TEQIP_STATIC_ASSERT(sizeof(windowConst) == 56, windowConst_size);
TEQIP_STATIC_ASSERT(offsetof(windowConst, width) == 0, windowConst_width);
TEQIP_STATIC_ASSERT(offsetof(windowConst, height) == 4, windowConst_height);
TEQIP_STATIC_ASSERT(offsetof(windowConst, x) == 8, windowConst_x);
TEQIP_STATIC_ASSERT(offsetof(windowConst, y) == 12, windowConst_y);
TEQIP_STATIC_ASSERT(offsetof(windowConst, rootX) == 16, windowConst_rootX);
TEQIP_STATIC_ASSERT(offsetof(windowConst, rootY) == 20, windowConst_rootY);
TEQIP_STATIC_ASSERT(offsetof(windowConst, reserved0) == 24, windowConst_reserved0);
TEQIP_STATIC_ASSERT(offsetof(windowConst, pitch) == 32, windowConst_pitch);
TEQIP_STATIC_ASSERT(offsetof(windowConst, reserved1) == 36, windowConst_reserved1);
TEQIP_STATIC_ASSERT(offsetof(windowConst, firstPel) == 40, windowConst_firstPel);
TEQIP_STATIC_ASSERT(offsetof(windowConst, pelSize) == 48, windowConst_pelSize);
TEQIP_STATIC_ASSERT(offsetof(windowConst, reserved2) == 52, windowConst_reserved2);
/* 8-byte alignment: the only 8-byte member must sit at a multiple of 8 and the
 * record must be as aligned as that member. */
TEQIP_STATIC_ASSERT(sizeof(uint64_t) == 8 && sizeof(imageConst) == sizeof(void *), handle_sizes);
/* Every language mode has a way to ask: cl's C mode without /std defines no
 * __STDC_VERSION__ but knows __alignof, GCC and Clang know __alignof__ in C99. */
#if defined(__cplusplus)
#define TEQIP_ALIGNOF(type) alignof(type)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define TEQIP_ALIGNOF(type) _Alignof(type)
#elif defined(__GNUC__)
#define TEQIP_ALIGNOF(type) __alignof__(type)
#elif defined(_MSC_VER)
#define TEQIP_ALIGNOF(type) __alignof(type)
#endif
#if defined(TEQIP_ALIGNOF)
TEQIP_STATIC_ASSERT(TEQIP_ALIGNOF(windowConst) == 8, windowConst_alignment);
TEQIP_STATIC_ASSERT(TEQIP_ALIGNOF(rect32) == 4, rect32_alignment);
#endif

/* The helpers are the header's own: nothing of them is left to includers. */
#undef TEQIP_ALIGNOF
#undef TEQIP_STATIC_ASSERT
/** @endcond */

#ifdef __cplusplus
}
#endif

#pragma pack(pop)

#endif /* TEQIP_RECORDS_H */
