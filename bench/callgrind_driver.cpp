// Runs every export on every path of the benchmark, `calls` times each, for
// callgrind: instructions are collected only around those calls, and one
// dump is written per case, named "<export>/<path>/<scale>".  bench/bench.sh
// sums each dump's instructions by object, so that the library's own count
// leaves out the sibling libraries and this driver.
//
//   valgrind --tool=callgrind --collect-atstart=no pelfunc_callgrind_driver [calls]
#include <valgrind/callgrind.h>

#include <cstdlib>

#include "bench_calls.h"

int main(int argc, char **argv) {
    const int calls = argc > 1 ? std::atoi(argv[1]) : 1000;
    bench::countEveryCase(
        calls, [] { CALLGRIND_TOGGLE_COLLECT; },
        [](const char *name) { CALLGRIND_DUMP_STATS_AT(name); });
    return 0;
}
