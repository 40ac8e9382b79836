// Runs every export on every path of the benchmark, `calls` times each, for
// callgrind: instructions are collected only around those calls, and one
// dump is written per case, named "<export>/<path>/<scale>".  bench/bench.sh
// sums each dump's instructions by object, so that the library's own count
// leaves out the sibling libraries and this driver.
//
//   valgrind --tool=callgrind --collect-atstart=no pelfunc_callgrind_driver [calls]
#include <valgrind/callgrind.h>

#include <cstdlib>
#include <string>

#include "bench_calls.h"

int main(int argc, char **argv) {
    const int calls = argc > 1 ? std::atoi(argv[1]) : 1000;
    for (const bench::Case &c : bench::allCases()) {
        for (bench::Scale scale : {bench::Scale::tiny, bench::Scale::huge}) {
            bench::Prepared prepared(c.exp, c.path, scale);
            const bench::CallFn call = bench::exportFn(c.exp);
            // Once outside the count, so that lazy binding is not counted.
            // (Calls into a shared library cannot be optimised away.)
            call(prepared);
            CALLGRIND_TOGGLE_COLLECT;
            for (int k = 0; k < calls; ++k) call(prepared);
            CALLGRIND_TOGGLE_COLLECT;
            const std::string name = std::string(bench::nameOf(c.exp)) + "/" +
                                     bench::nameOf(c.path) + "/" + bench::nameOf(scale);
            CALLGRIND_DUMP_STATS_AT(name.c_str());
        }
    }
    return 0;
}
