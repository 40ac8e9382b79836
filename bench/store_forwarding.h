// store_forwarding.h - how long this machine takes to hand a store's data to
// a load of the same bytes that follows it, for each width of store that a
// sibling library may write a rectangle with and each load the library or a
// service may read it with.  A chain of store, load, store, ...: each store
// writes the value that the load before it read, so the time per step is the
// latency of the pair.  Where one store holds all the bytes of the load, the
// store buffer forwards them; where the load spans several stores it waits
// until they reach the cache.  x86-64 with GNU inline assembly only.
#ifndef TEQIP_BENCH_STORE_FORWARDING_H
#define TEQIP_BENCH_STORE_FORWARDING_H

#include <cstdint>

namespace bench {

#if defined(__x86_64__) && defined(__GNUC__)
#define BENCH_STORE_FORWARDING 1

// The 16 bytes of a rectangle, alone on a cache line.
struct alignas(64) RectBytes {
    unsigned char bytes[64];
};

// One store of the 16 bytes at p, from the value v, then one load from p into
// v; the vector cases move v between the integer and vector registers, as
// code that builds or takes apart a rectangle in a vector register does.
#define BENCH_STEP(name, stores, load)                                                  \
    inline uint64_t name(uint64_t v, RectBytes *p, long steps) {                        \
        for (long k = 0; k < steps; ++k)                                                \
            __asm__ volatile(stores load : "+r"(v) : "r"(p->bytes) : "xmm0", "memory"); \
        return v;                                                                       \
    }

#define BENCH_ST16 "movq %0, %%xmm0\n\tmovdqu %%xmm0, (%1)\n\t"
#define BENCH_ST8 "movq %0, (%1)\n\tmovq %0, 8(%1)\n\t"
#define BENCH_ST4 "movl %k0, (%1)\n\tmovl %k0, 4(%1)\n\tmovl %k0, 8(%1)\n\tmovl %k0, 12(%1)\n\t"
#define BENCH_LD4_0 "movl (%1), %k0"
#define BENCH_LD4_12 "movl 12(%1), %k0"
#define BENCH_LD8_8 "movq 8(%1), %0"
#define BENCH_LD16 "movdqu (%1), %%xmm0\n\tmovq %%xmm0, %0"

BENCH_STEP(moves16, "movq %0, %%xmm0\n\t", "movq %%xmm0, %0")
BENCH_STEP(st16ld4at0, BENCH_ST16, BENCH_LD4_0)
BENCH_STEP(st16ld4at12, BENCH_ST16, BENCH_LD4_12)
BENCH_STEP(st16ld8at8, BENCH_ST16, BENCH_LD8_8)
BENCH_STEP(st16ld16, BENCH_ST16, BENCH_LD16)
BENCH_STEP(st8ld4at0, BENCH_ST8, BENCH_LD4_0)
BENCH_STEP(st8ld4at12, BENCH_ST8, BENCH_LD4_12)
BENCH_STEP(st8ld8at8, BENCH_ST8, BENCH_LD8_8)
BENCH_STEP(st8ld16, BENCH_ST8, BENCH_LD16)
BENCH_STEP(st4ld4at0, BENCH_ST4, BENCH_LD4_0)
BENCH_STEP(st4ld4at12, BENCH_ST4, BENCH_LD4_12)
BENCH_STEP(st4ld8at8, BENCH_ST4, BENCH_LD8_8)
BENCH_STEP(st4ld16, BENCH_ST4, BENCH_LD16)

#undef BENCH_STEP
#undef BENCH_ST16
#undef BENCH_ST8
#undef BENCH_ST4
#undef BENCH_LD4_0
#undef BENCH_LD4_12
#undef BENCH_LD8_8
#undef BENCH_LD16

struct ForwardingCase {
    const char *name;  // "<stores>/<load>"
    uint64_t (*run)(uint64_t, RectBytes *, long);
};

// Every pair, and the register moves alone that the vector pairs include.
constexpr ForwardingCase forwardingCases[] = {
    {"16/moves only", moves16}, {"16/4 at 0", st16ld4at0}, {"16/4 at 12", st16ld4at12},
    {"16/8 at 8", st16ld8at8},  {"16/16", st16ld16},       {"8/4 at 0", st8ld4at0},
    {"8/4 at 12", st8ld4at12},  {"8/8 at 8", st8ld8at8},   {"8/16", st8ld16},
    {"4/4 at 0", st4ld4at0},    {"4/4 at 12", st4ld4at12}, {"4/8 at 8", st4ld8at8},
    {"4/16", st4ld16},
};
#endif

}  // namespace bench

#endif
