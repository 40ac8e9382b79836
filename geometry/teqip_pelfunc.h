/**
 * @file teqip_pelfunc.h
 * @brief The pel-function library: common rectangles, start addresses and
 * memory-overlap checks for the toolkit's pel operations.
 *
 * Before a pel operation touches memory it asks this library for the common
 * rectangle of its windows (the intersection of all their rectangles, in
 * client coordinates), the address at which that rectangle starts in every
 * window, and whether a window that it writes would overlap another of its
 * windows in memory (Overlap below says what that verdict means).  The
 * library never reads or writes a pel, keeps no state and allocates nothing.
 * Any number of threads may call it at once, as far as the image and
 * standard-types libraries it calls allow: it takes no lock and shares
 * nothing between calls, so it adds no limit of its own.
 *
 * Statuses: every function returns a signed 32-bit status.  Negative means
 * failure, zero or positive success: judge it by its sign (status < 0 is a
 * failure); success is not always 0, so never test it for equality with 0.
 * A status comes from one of two places.  The library's own are
 * PELFUNC_E_MEMORY_OVERLAP, PELFUNC_E_SOURCE_COUNT and 0: 0 is the overlap
 * test's answer for two windows of different root storages, and so the
 * status of a call whose last step was that test.  Every other status is
 * handed on unchanged from the image or standard-types library: the negative
 * status of the service call that ended the call, or on success the status
 * of an intersection (teqstd_rect32_intersect).  Each function's return
 * value says which.
 *
 * Overlap: two windows are taken to overlap when they have the same root
 * storage (equal root addresses) and the rectangle tested, moved into each
 * window's root coordinates (its corner (x, y) becomes (x - window x +
 * rootX, y - window y + rootY), its size stays), gives two root rectangles
 * that share a pel.  The verdict is about those root rectangles.  It tells
 * exactly whether the two windows share a byte under the rectangle tested
 * where both use the storage as it is laid out: one block of memory is
 * described by one root address (that of root pel (0, 0), firstPel -
 * (rootY * pitch + rootX) * pelSize), so windows with different root
 * addresses share no byte, and windows with one root address have one pitch
 * and one pel size; the pel size is above 0; every pel lies at a root column
 * in [0, |pitch|) (rootX >= 0 and rootX + width <= |pitch|, so a window with
 * a pel has a pitch other than 0); every root row fits in 32 bits (rootY +
 * height <= 2^31); and the block does not wrap around the address space:
 * root pel (0, 0) and every byte of the windows' pels lie at addresses from
 * 0 to 2^64 - 1, reached from firstPel without wrapping past either end.
 * There the verdict is proven right for every input, each of these
 * conditions shown needed (stage proof of the test command, tests/proof/),
 * and the suite still compares it with a brute-force model of the bytes on
 * sampled layouts.  Elsewhere it says nothing about bytes: with
 * pitch 64 and 1-byte pels, a source 8 by 2 at root (60, 0) and a
 * destination 8 by 2 at root (0, 1) share 8 bytes, since the source's rows
 * run on into the storage's next row, yet their root rectangles share no pel
 * and teqip_pelfunc_gcr1s1d passes them (a case of the library's test suite,
 * OverlapVerdict.RowPastThePitchSharesBytesTheVerdictDoesNotSee).  Windows
 * with different root addresses are always apart, and pitch and pel size are
 * not compared.  With pitch 100 and 1-byte pels, two windows 10 by 2 at
 * client (0, 0), one at root (0, 1) of root address R, the other at root
 * (5, 0) of R + 100, share 10 bytes, and teqip_pelfunc_gcr1s1d and
 * teqip_pelfunc_checkMemoryOverlap pass them (the suite's
 * OneBlock/TwoRootAddresses.ShareBytesTheVerdictDoesNotSee/RootsOneRowApart).
 * The common case is a top-down and a bottom-up window over the same bytes:
 * their root addresses are those of the block's first row and of its last,
 * so they are always apart.
 *
 * Pointers: window records, image handles, the start-address outputs and
 * outRect must be valid; they are not tested.  outWidth, outHeight and
 * outEmpty may be null and are then not written.  Inputs are only read, and
 * nothing is kept after a call returns.  An output may coincide with a
 * record field or another output of its own type: a start-address output
 * with a record's firstPel (so a caller may narrow its windows in place),
 * outWidth, outHeight or outEmpty with an int32_t field of a record or with
 * one another, two start-address outputs with each other.  The result is
 * then as if every record had been read before the first output was
 * written, and outputs in one place keep the last write: the width is
 * written before the height and the height before the empty flag, the start
 * addresses in window order.  Outputs that share bytes in any other way
 * (an output over part of a field or of another output, or over one of
 * another type) are outside the contract.
 *
 * Plain C99, usable from C++.
 */
#ifndef TEQIP_PELFUNC_H
#define TEQIP_PELFUNC_H

#include "teqip_records.h"

/** @def TEQIP_PELFUNC_API
 * @brief Marks the library's exports.  The library's own build defines
 * TEQIP_PELFUNC_BUILDING; everyone else imports from the DLL.  The Windows
 * build exports through its .def list alone, so that list is the one place
 * that decides the DLL's names and ordinals.  A static build of the library
 * hands its users TEQIP_PELFUNC_STATIC (the CMake target does): nothing is
 * imported then, and nothing is exported from the program or shared library
 * that links the archive. */
#if defined(TEQIP_PELFUNC_STATIC)
#define TEQIP_PELFUNC_API
#elif defined(_WIN32)
#if defined(TEQIP_PELFUNC_BUILDING)
#define TEQIP_PELFUNC_API
#else
#define TEQIP_PELFUNC_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) && defined(TEQIP_PELFUNC_BUILDING)
#define TEQIP_PELFUNC_API __attribute__((visibility("default")))
#else
#define TEQIP_PELFUNC_API
#endif

/** @def TEQIP_PELFUNC_CALL
 * @brief The calling convention of the library's functions, pinned so that
 * a project's default-convention switch (cl's /Gv, /Gz, /Gr) cannot change
 * what its calls ask for: __cdecl on Windows, which is what the DLL has;
 * empty elsewhere. */
#if defined(_WIN32)
#define TEQIP_PELFUNC_CALL __cdecl
#else
#define TEQIP_PELFUNC_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** @def PELFUNC_E_MEMORY_OVERLAP
 * @brief Two windows of one root storage overlap under the rectangle tested
 * (0x800006A1; see Overlap). */
/** @def PELFUNC_E_SOURCE_COUNT
 * @brief A source count other than 2 was given (0x800006A2). */
/* The casts give the values the status type in C and C++ alike; C++ gets its
 * own spelling, so that consumers building with -Wold-style-cast stay quiet. */
#ifdef __cplusplus
#define PELFUNC_E_MEMORY_OVERLAP (static_cast<int32_t>(-2147481951))
#define PELFUNC_E_SOURCE_COUNT (static_cast<int32_t>(-2147481950))
#else
#define PELFUNC_E_MEMORY_OVERLAP ((int32_t)-2147481951)
#define PELFUNC_E_SOURCE_COUNT ((int32_t)-2147481950)
#endif

/**
 * @brief Whether two windows overlap under their common rectangle.
 *
 * The common rectangle comes from teqimg_windowConst_gcr; the windows are
 * tested under it as the opening section says (Overlap: a verdict about
 * root rectangles, which tells about shared bytes only where the windows use
 * their storage as laid out).  The status is the only output.
 *
 * @param winA  window record; must be valid, only read.
 * @param winB  window record; must be valid, only read.
 * @return PELFUNC_E_MEMORY_OVERLAP when they overlap; zero or positive when
 *         they do not (0 for different root storages, otherwise the
 *         standard-types library's intersection status); any other negative
 *         value is a failed service call.
 */
TEQIP_PELFUNC_API int32_t TEQIP_PELFUNC_CALL
teqip_pelfunc_checkMemoryOverlap(const windowConst *winA, const windowConst *winB);

/**
 * @brief teqip_pelfunc_checkMemoryOverlap for the windows of two images.
 *
 * Fills a window record for each image with teqimg_windowConst_init, then
 * decides as teqip_pelfunc_checkMemoryOverlap does.
 *
 * @param imageA  image handle, passed to the image library untested.
 * @param imageB  image handle, passed to the image library untested.
 * @return as teqip_pelfunc_checkMemoryOverlap.
 */
TEQIP_PELFUNC_API int32_t TEQIP_PELFUNC_CALL
teqip_pelfunc_checkMemoryOverlapImage(imageConst imageA, imageConst imageB);

/**
 * @brief Common rectangle of one source and one destination window, with the
 * start address in each, refusing a destination that overlaps the source.
 *
 * The outputs are the width and height of the common rectangle, outEmpty (1
 * when the width or the height is 0, else 0), and the pel address of the
 * rectangle's top-left pel in each window (all 0 when the rectangle is
 * empty).  The overlap test (see Overlap above) runs under the common
 * rectangle when it is not empty; two windows that start at the same address
 * (an operation in place) are not tested.  Which outputs are written, by what
 * the call returns:
 * - success: all of them;
 * - PELFUNC_E_MEMORY_OVERLAP, a refused overlap: all of them;
 * - a failing service before the common rectangle is known (making a window's
 *   rectangle, or intersecting them): none, every output keeps its value;
 * - a failing intersection in the overlap test: all of them, as on success.
 *
 * @param src        source window record; must be valid, only read.
 * @param dst        destination window record; must be valid, only read.
 * @param outSrc     receives the start address in src; must be valid.
 * @param outDst     receives the start address in dst; must be valid.
 * @param outWidth   receives the common rectangle's width; may be null.
 * @param outHeight  receives the common rectangle's height; may be null.
 * @param outEmpty   receives 1 when the rectangle is empty, else 0; may be null.
 * @return PELFUNC_E_MEMORY_OVERLAP when the destination overlaps the source
 *         (Overlap); another negative value for a failed service; zero or
 *         positive on success (the last intersection's status, or 0).
 */
TEQIP_PELFUNC_API int32_t TEQIP_PELFUNC_CALL
teqip_pelfunc_gcr1s1d(const windowConst *src, const windowConst *dst, uint64_t *outSrc,
                      uint64_t *outDst, int32_t *outWidth, int32_t *outHeight, int32_t *outEmpty);

/**
 * @brief teqip_pelfunc_gcr1s1d for two sources and one destination.
 *
 * Sources may share memory with each other; each source is tested against
 * the destination, src0 first, and the first refused pair ends the tests.
 * Outputs by status as teqip_pelfunc_gcr1s1d: all written but when a service
 * fails before the common rectangle is known.
 *
 * @param src0       first source window record; must be valid, only read.
 * @param src1       second source window record; must be valid, only read.
 * @param dst        destination window record; must be valid, only read.
 * @param outSrc0    receives the start address in src0; must be valid.
 * @param outSrc1    receives the start address in src1; must be valid.
 * @param outDst     receives the start address in dst; must be valid.
 * @param outWidth   receives the common rectangle's width; may be null.
 * @param outHeight  receives the common rectangle's height; may be null.
 * @param outEmpty   receives 1 when the rectangle is empty, else 0; may be null.
 * @return as teqip_pelfunc_gcr1s1d.
 */
TEQIP_PELFUNC_API int32_t TEQIP_PELFUNC_CALL teqip_pelfunc_gcr2s1d(
    const windowConst *src0, const windowConst *src1, const windowConst *dst, uint64_t *outSrc0,
    uint64_t *outSrc1, uint64_t *outDst, int32_t *outWidth, int32_t *outHeight, int32_t *outEmpty);

/**
 * @brief teqip_pelfunc_gcr1s1d for three sources and one destination.
 *
 * Sources may share memory with each other; each source is tested against
 * the destination, src0 first, and the first refused pair ends the tests.
 * Outputs by status as teqip_pelfunc_gcr1s1d: all written but when a service
 * fails before the common rectangle is known.
 *
 * @param src0       first source window record; must be valid, only read.
 * @param src1       second source window record; must be valid, only read.
 * @param src2       third source window record; must be valid, only read.
 * @param dst        destination window record; must be valid, only read.
 * @param outSrc0    receives the start address in src0; must be valid.
 * @param outSrc1    receives the start address in src1; must be valid.
 * @param outSrc2    receives the start address in src2; must be valid.
 * @param outDst     receives the start address in dst; must be valid.
 * @param outWidth   receives the common rectangle's width; may be null.
 * @param outHeight  receives the common rectangle's height; may be null.
 * @param outEmpty   receives 1 when the rectangle is empty, else 0; may be null.
 * @return as teqip_pelfunc_gcr1s1d.
 */
TEQIP_PELFUNC_API int32_t TEQIP_PELFUNC_CALL teqip_pelfunc_gcr3s1d(
    const windowConst *src0, const windowConst *src1, const windowConst *src2,
    const windowConst *dst, uint64_t *outSrc0, uint64_t *outSrc1, uint64_t *outSrc2,
    uint64_t *outDst, int32_t *outWidth, int32_t *outHeight, int32_t *outEmpty);

/**
 * @brief teqip_pelfunc_gcr1s1d for three sources and three destinations.
 *
 * Every source is tested against every destination (src0 with dst0, dst1,
 * dst2, then src1, then src2), then the destinations against each other
 * (dst0 with dst1, dst0 with dst2, dst1 with dst2); the first refused pair
 * ends the tests.  Outputs by status as teqip_pelfunc_gcr1s1d: all written
 * but when a service fails before the common rectangle is known.
 *
 * @param src0       first source window record; must be valid, only read.
 * @param src1       second source window record; must be valid, only read.
 * @param src2       third source window record; must be valid, only read.
 * @param dst0       first destination window record; must be valid, only read.
 * @param dst1       second destination window record; must be valid, only read.
 * @param dst2       third destination window record; must be valid, only read.
 * @param outSrc0    receives the start address in src0; must be valid.
 * @param outSrc1    receives the start address in src1; must be valid.
 * @param outSrc2    receives the start address in src2; must be valid.
 * @param outDst0    receives the start address in dst0; must be valid.
 * @param outDst1    receives the start address in dst1; must be valid.
 * @param outDst2    receives the start address in dst2; must be valid.
 * @param outWidth   receives the common rectangle's width; may be null.
 * @param outHeight  receives the common rectangle's height; may be null.
 * @param outEmpty   receives 1 when the rectangle is empty, else 0; may be null.
 * @return as teqip_pelfunc_gcr1s1d.
 */
TEQIP_PELFUNC_API int32_t TEQIP_PELFUNC_CALL teqip_pelfunc_gcr3s3d(
    const windowConst *src0, const windowConst *src1, const windowConst *src2,
    const windowConst *dst0, const windowConst *dst1, const windowConst *dst2, uint64_t *outSrc0,
    uint64_t *outSrc1, uint64_t *outSrc2, uint64_t *outDst0, uint64_t *outDst1, uint64_t *outDst2,
    int32_t *outWidth, int32_t *outHeight, int32_t *outEmpty);

/**
 * @brief The outputs of teqip_pelfunc_gcr1s1d for any two windows, with no
 * overlap test.
 *
 * For callers whose two windows may share memory.  On success every output
 * is written; when a service fails, none is.
 *
 * @param winA       window record; must be valid, only read.
 * @param winB       window record; must be valid, only read.
 * @param outA       receives the start address in winA; must be valid.
 * @param outB       receives the start address in winB; must be valid.
 * @param outWidth   receives the common rectangle's width; may be null.
 * @param outHeight  receives the common rectangle's height; may be null.
 * @param outEmpty   receives 1 when the rectangle is empty, else 0; may be null.
 * @return zero or positive on success (the intersection's status); negative
 *         for a failed service, with no output written.
 */
TEQIP_PELFUNC_API int32_t TEQIP_PELFUNC_CALL teqip_pelfunc_gcrTwoWindowIgnoreOverlap(
    const windowConst *winA, const windowConst *winB, uint64_t *outA, uint64_t *outB,
    int32_t *outWidth, int32_t *outHeight, int32_t *outEmpty);

/**
 * @brief The rectangle that the destination of a two-source operation covers.
 *
 * The intersection of the two source images' windows (a source whose window
 * the trim refuses counts as the null rectangle), limited to the destination
 * image's window when that image is bound.  In client coordinates; without
 * pels it has width 0 and height 0.
 *
 * @param src0Image  first source image handle, passed on untested.
 * @param src1Image  second source image handle, passed on untested.
 * @param dstImage   destination image handle, passed on untested.
 * @param sourceCount  must be 2.
 * @param outRect      receives the rectangle, whole, only on success; must be
 *                     valid.
 * @return PELFUNC_E_SOURCE_COUNT when sourceCount is not 2 (nothing else is
 *         done); another negative value for a failed service; zero or
 *         positive (the last intersection's status) on success.
 */
TEQIP_PELFUNC_API int32_t TEQIP_PELFUNC_CALL
teqip_pelfunc_getTwoSourceDestRect(imageConst src0Image, imageConst src1Image, imageConst dstImage,
                                   int32_t sourceCount, rect32 *outRect);

#ifdef __cplusplus
}
#endif

#endif /* TEQIP_PELFUNC_H */
