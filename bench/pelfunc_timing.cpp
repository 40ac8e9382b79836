// Time per call of every export on every path beside its floor, with a
// hand-written timing loop: for the Windows DLLs, run under Wine, where
// Google Benchmark is not at hand.  The same cases, calls and floors as
// pelfunc_bench (bench_calls.h).
//
// Each case is calibrated to batches of about a millisecond.  Then, round by
// round, every case runs one batch of the export and one of its floor, so
// that export and floor, and all cases, see the same states of the machine;
// the median over the rounds is printed, in ns per call:
//
//   <export>/<path>/<scale> <export ns> <floor ns>
//
//   pelfunc_timing [rounds]   (default 21)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_calls.h"

namespace {

using bench::Export;
using bench::Prepared;
using Clock = std::chrono::steady_clock;

// Written once per batch, so that no call's status can be thrown away.
volatile int32_t sink;

// One batch of `calls` calls of export E, or of its floor, in ns per call.
template <Export E, bool Floor>
double batch(Prepared &prepared, long calls) {
    int32_t statuses = 0;
    const Clock::time_point start = Clock::now();
    for (long k = 0; k < calls; ++k)
        statuses += Floor ? bench::callFloor<E>(prepared) : bench::callExport<E>(prepared);
    const Clock::time_point end = Clock::now();
    sink = statuses;
    return std::chrono::duration<double, std::nano>(end - start).count() / double(calls);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

using BatchFn = double (*)(Prepared &, long);

template <bool Floor>
BatchFn batchOf(Export e) {
    constexpr BatchFn fns[] = {batch<Export::checkMemoryOverlap, Floor>,
                               batch<Export::checkMemoryOverlapImage, Floor>,
                               batch<Export::gcr1s1d, Floor>,
                               batch<Export::gcr2s1d, Floor>,
                               batch<Export::gcr3s1d, Floor>,
                               batch<Export::gcr3s3d, Floor>,
                               batch<Export::gcrTwoWindowIgnoreOverlap, Floor>,
                               batch<Export::getTwoSourceDestRect, Floor>};
    return fns[static_cast<int>(e)];
}

struct Timed {
    std::string name;
    std::unique_ptr<Prepared> prepared;
    BatchFn exportBatch = nullptr;
    BatchFn floorBatch = nullptr;
    long calls = 1000;
    std::vector<double> exports;
    std::vector<double> floors;
};

}  // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 21;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: pelfunc_timing [rounds]\n");
        return 2;
    }
    std::vector<Timed> cases;
    for (const bench::Case &c : bench::allCases()) {
        for (bench::Scale scale : {bench::Scale::tiny, bench::Scale::huge}) {
            Timed t;
            t.name = std::string(bench::nameOf(c.exp)) + "/" + bench::nameOf(c.path) + "/" +
                     bench::nameOf(scale);
            t.prepared = std::make_unique<Prepared>(c.exp, c.path, scale);
            t.exportBatch = batchOf<false>(c.exp);
            t.floorBatch = batchOf<true>(c.exp);
            while (t.exportBatch(*t.prepared, t.calls) * double(t.calls) < 1e6) t.calls *= 2;
            cases.push_back(std::move(t));
        }
    }
    for (int round = 0; round < rounds; ++round) {
        for (Timed &t : cases) {
            t.exports.push_back(t.exportBatch(*t.prepared, t.calls));
            t.floors.push_back(t.floorBatch(*t.prepared, t.calls));
        }
    }
    for (const Timed &t : cases)
        std::printf("%s %.2f %.2f\n", t.name.c_str(), median(t.exports), median(t.floors));
    return 0;
}
