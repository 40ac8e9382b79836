/* splitmix64: a small pseudo-random generator whose sequence is the same on
 * every platform and standard library, so that a seeded run of the property
 * tests, the fuzz target or the digest driver checks the same inputs
 * everywhere.  C and C++: the digest driver is C. */
#ifndef TEQIP_TESTS_SPLITMIX64_H
#define TEQIP_TESTS_SPLITMIX64_H

#include <stdint.h>

/* The next number of the sequence whose state is *state. */
static inline uint64_t splitmix64_next(uint64_t *state) {
    uint64_t z = (*state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

#ifdef __cplusplus
struct SplitMix64 {
    uint64_t state;
    uint64_t next() { return splitmix64_next(&state); }
};
#endif

#endif
