// rect_stores.h - how the stand-in services read and write a rect32.
// Internal: not installed.
//
// The toolkit's real libraries may move a rectangle as one 16-byte value, as
// two 8-byte halves or field by field, and the pel-function library must not
// be fast with one of them only.  A load takes its data from the store buffer
// only when one earlier store holds every byte it reads; a load wider than
// the stores that wrote it waits until they reach the cache.  So the
// benchmarks build the stand-ins once for each width (TEQIP_RECT_STORE_BYTES
// 16, 8 or 4, set through TEQIP_BENCH_RECT_STORES) and time the library
// against each.  Without it the compiler chooses, as for any C++ copy.
//
// The widths are kept in inline assembly: left to itself, a compiler merges
// field stores into wider ones or splits a copy as it likes.  The values are
// built in registers, so that the services add no stall of their own.
#ifndef TEQIP_SERVICES_RECT_STORES_H
#define TEQIP_SERVICES_RECT_STORES_H

#include <cstdint>

#include "teqip_records.h"

#if defined(TEQIP_RECT_STORE_BYTES)
#if !(defined(__GNUC__) && defined(__x86_64__))
#error "TEQIP_RECT_STORE_BYTES needs GNU inline assembly for x86-64"
#endif
#if TEQIP_RECT_STORE_BYTES == 16
#include <emmintrin.h>
#elif TEQIP_RECT_STORE_BYTES != 8 && TEQIP_RECT_STORE_BYTES != 4
#error "TEQIP_RECT_STORE_BYTES is 16, 8 or 4"
#endif
#endif

namespace teqip_services {

#if TEQIP_RECT_STORE_BYTES == 16

inline void storeRect(rect32 *out, const rect32 &r) {
    const __m128i value = _mm_set_epi32(r.height, r.width, r.y, r.x);
    __asm__("movdqu %1, %0" : "=m"(*out) : "x"(value));
}

inline rect32 loadRect(const rect32 *in) {
    __m128i value;
    __asm__("movdqu %1, %0" : "=x"(value) : "m"(*in));
    return rect32{_mm_cvtsi128_si32(value), _mm_cvtsi128_si32(_mm_srli_si128(value, 4)),
                  _mm_cvtsi128_si32(_mm_srli_si128(value, 8)),
                  _mm_cvtsi128_si32(_mm_srli_si128(value, 12))};
}

#elif TEQIP_RECT_STORE_BYTES == 8

// Two fields side by side in one 64-bit value, the first in the low half
// (x86-64 is little-endian).
inline uint64_t pairOf(int32_t low, int32_t high) {
    return uint64_t{static_cast<uint32_t>(low)} | uint64_t{static_cast<uint32_t>(high)} << 32U;
}
inline int32_t lowOf(uint64_t pair) { return static_cast<int32_t>(static_cast<uint32_t>(pair)); }
inline int32_t highOf(uint64_t pair) {
    return static_cast<int32_t>(static_cast<uint32_t>(pair >> 32U));
}

inline void storeRect(rect32 *out, const rect32 &r) {
    __asm__("movq %2, (%1)\n\tmovq %3, 8(%1)"
            : "=m"(*out)
            : "r"(out), "r"(pairOf(r.x, r.y)), "r"(pairOf(r.width, r.height)));
}

inline rect32 loadRect(const rect32 *in) {
    uint64_t corner;
    uint64_t size;
    __asm__("movq (%2), %0\n\tmovq 8(%2), %1" : "=&r"(corner), "=r"(size) : "r"(in), "m"(*in));
    return rect32{lowOf(corner), highOf(corner), lowOf(size), highOf(size)};
}

#elif TEQIP_RECT_STORE_BYTES == 4

inline void storeRect(rect32 *out, const rect32 &r) {
    __asm__("movl %2, (%1)\n\tmovl %3, 4(%1)\n\tmovl %4, 8(%1)\n\tmovl %5, 12(%1)"
            : "=m"(*out)
            : "r"(out), "r"(r.x), "r"(r.y), "r"(r.width), "r"(r.height));
}

inline rect32 loadRect(const rect32 *in) {
    rect32 r;
    __asm__("movl (%4), %0\n\tmovl 4(%4), %1\n\tmovl 8(%4), %2\n\tmovl 12(%4), %3"
            : "=&r"(r.x), "=&r"(r.y), "=&r"(r.width), "=r"(r.height)
            : "r"(in), "m"(*in));
    return r;
}

#else

inline void storeRect(rect32 *out, const rect32 &r) { *out = r; }
inline rect32 loadRect(const rect32 *in) { return *in; }

#endif

}  // namespace teqip_services

#endif
