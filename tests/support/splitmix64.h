// splitmix64: a small pseudo-random generator whose sequence is the same on
// every platform and standard library, so that a seeded run of the property
// tests or of the fuzz target checks the same inputs everywhere.
#pragma once

#include <cstdint>

struct SplitMix64 {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
};
