// Time per call of every export on every path beside its floor, with a
// hand-written timing loop: for the Windows DLLs, run under Wine, where
// Google Benchmark is not at hand, and for the Linux builds against each way
// the services may store a rectangle.  The same cases, calls and floors as
// pelfunc_bench (bench_calls.h).
//
// It may load several builds of the library side by side, named on the
// command line (on Windows a copy under another file name for each but the
// first; their imports all bind to the service libraries this program
// loaded), so that they are timed in the same process against the same
// floors.  Without names it times the build it links.
//
// Where a library's code and a case's data lie changes the time of some
// paths by whole nanoseconds (branch predictors and store forwarding go by
// address bits), so one placement can favour one of two identical copies of
// a library.  With TEQIP_TIMING_PLACEMENT set to a number, each library is
// loaded behind a gap of a size drawn from that seed, each case's data
// behind a filler of its own, and the timed calls run on a stack moved by a
// drawn multiple of 16 bytes (where a service's 16-byte store of a local
// rectangle may cross a cache line); runs with different seeds then measure
// other placements, and their medians average the placement out.
//
// Each case is calibrated to batches of about a millisecond.  Then, round by
// round, every case runs one batch of its floor and one of each library's
// export, the libraries in turn first, so that floor and exports, and all
// cases, see the same states of the machine; the median over the rounds is
// printed, in ns per call, and after a bar the spread over the rounds of
// each (the interquartile range over the median, in per cent):
//
//   <export>/<path>/<scale> <floor ns> <export ns of each library>... | <spreads>...
//
//   [TEQIP_TIMING_PLACEMENT=seed] pelfunc_timing [rounds [library...]]   (default 21 rounds)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_calls.h"

#ifdef _WIN32
#include <malloc.h>  // alloca
#include <windows.h>
#else
#include <alloca.h>
#include <dlfcn.h>
#include <sys/mman.h>
#endif

#include "splitmix64.h"

namespace {

using bench::Api;
using bench::Export;
using bench::Prepared;
using Clock = std::chrono::steady_clock;

// Written once per batch, so that no call's status can be thrown away.
volatile int32_t sink;

// One batch of `calls` calls of export E, or of its floor, in ns per call.
template <Export E, bool Floor>
double batch(Prepared &prepared, const Api &api, long calls) {
    int32_t statuses = 0;
    const Clock::time_point start = Clock::now();
    for (long k = 0; k < calls; ++k)
        statuses += Floor ? bench::callFloor<E>(prepared) : bench::callExportOf<E>(prepared, api);
    const Clock::time_point end = Clock::now();
    sink = statuses;
    return std::chrono::duration<double, std::nano>(end - start).count() / double(calls);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The interquartile range over the median, in per cent.
double spread(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return 100.0 * (values[(3 * n) / 4 < n ? (3 * n) / 4 : n - 1] - values[n / 4]) / values[n / 2];
}

using BatchFn = double (*)(Prepared &, const Api &, long);

template <bool Floor>
BatchFn batchOf(Export e) {
    static constexpr auto fns = all_exports::perExport(
        [](auto exp) -> BatchFn { return batch<decltype(exp)::value, Floor>; });
    static_assert(fns.size() == all_exports::exportCount);
    return fns[static_cast<size_t>(e)];
}

// A library's exports as the export's own types; void (*)() in between is
// the function-pointer type that converts to every other without a warning.
#ifdef _WIN32
using Module = HMODULE;
Module open(const char *path) { return LoadLibraryA(path); }
// Address space kept unused, so that what is mapped next lies elsewhere
// (reservations come in 64 KiB units).
void reserveGap(uint64_t draw) {
    VirtualAlloc(nullptr, (1 + draw % 64) << 16, MEM_RESERVE, PAGE_NOACCESS);
}
void why() { std::fprintf(stderr, "error %lu\n", GetLastError()); }
void (*symbol(Module module, const char *name))() {
    return reinterpret_cast<void (*)()>(GetProcAddress(module, name));
}
#else
using Module = void *;
Module open(const char *path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
void reserveGap(uint64_t draw) {
    mmap(nullptr, (1 + draw % 256) << 12, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
}
void why() { std::fprintf(stderr, "%s\n", dlerror()); }
void (*symbol(Module module, const char *name))() {
    return reinterpret_cast<void (*)()>(dlsym(module, name));
}
#endif

template <typename Fn>
bool bind(Module module, const char *name, Fn &fn) {
    void (*const found)() = symbol(module, name);
    fn = reinterpret_cast<Fn>(found);
    return found != nullptr;
}

// Binds every export of the registry by its name; names those it misses.
bool load(const char *path, Api &api) {
    const Module module = open(path);
    if (module == nullptr) {
        why();
        return false;
    }
    bool all = true;
#define TIMING_BIND(name, ...)                                                             \
    if (!bind(module, "teqip_pelfunc_" #name, api.name)) {                                 \
        std::fprintf(stderr, "pelfunc_timing: %s has no teqip_pelfunc_" #name "\n", path); \
        all = false;                                                                       \
    }
    TEQIP_ALL_EXPORTS(TIMING_BIND)
#undef TIMING_BIND
    return all;
}

struct Timed {
    std::string name;
    std::unique_ptr<Prepared> prepared;
    BatchFn exportBatch = nullptr;
    BatchFn floorBatch = nullptr;
    long calls = 1000;
    std::vector<double> floors;
    std::vector<std::vector<double>> exports;  // one list per library
};

}  // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 21;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: pelfunc_timing [rounds [library...]]\n");
        return 2;
    }
    // The placement seed, or none: then nothing is moved.
    const char *const placement = std::getenv("TEQIP_TIMING_PLACEMENT");
    SplitMix64 draws{placement != nullptr ? std::strtoull(placement, nullptr, 10) : 0};
    std::vector<Api> libraries;
    for (int k = 2; k < argc; ++k) {
        Api api;
        if (placement != nullptr) reserveGap(draws.next());
        if (!load(argv[k], api)) {
            std::fprintf(stderr, "pelfunc_timing: cannot load the exports of %s\n", argv[k]);
            return 1;
        }
        libraries.push_back(api);
    }
    if (libraries.empty()) libraries.push_back(bench::linkedApi);
    const size_t count = libraries.size();

    std::vector<Timed> cases;
    std::vector<std::unique_ptr<char[]>> fillers;  // kept, so that the data stays where it was put
    for (const bench::Case &c : bench::allCases()) {
        for (bench::Scale scale : {bench::Scale::tiny, bench::Scale::huge}) {
            Timed t;
            t.name = std::string(bench::nameOf(c.exp)) + "/" + bench::nameOf(c.path) + "/" +
                     bench::nameOf(scale);
            if (placement != nullptr)
                fillers.push_back(std::make_unique<char[]>(16 + draws.next() % 4096));
            t.prepared = std::make_unique<Prepared>(c.exp, c.path, scale);
            t.exportBatch = batchOf<false>(c.exp);
            t.floorBatch = batchOf<true>(c.exp);
            t.exports.resize(count);
            while (t.floorBatch(*t.prepared, libraries[0], t.calls) * double(t.calls) < 1e6)
                t.calls *= 2;
            cases.push_back(std::move(t));
        }
    }
    // Every call below, timed or not, runs on a stack this much deeper.
    char *const stackShift =
        static_cast<char *>(alloca(placement != nullptr ? 16 * (draws.next() % 256) + 16 : 16));
    stackShift[0] = 0;
    sink = stackShift[0];
    for (int round = 0; round < rounds; ++round) {
        for (Timed &t : cases) {
            t.floors.push_back(t.floorBatch(*t.prepared, libraries[0], t.calls));
            for (size_t k = 0; k < count; ++k) {
                const size_t lib = (k + size_t(round)) % count;
                t.exports[lib].push_back(t.exportBatch(*t.prepared, libraries[lib], t.calls));
            }
        }
    }
    for (const Timed &t : cases) {
        std::printf("%s %.2f", t.name.c_str(), median(t.floors));
        for (const std::vector<double> &times : t.exports) std::printf(" %.2f", median(times));
        std::printf(" | %.1f", spread(t.floors));
        for (const std::vector<double> &times : t.exports) std::printf(" %.1f", spread(times));
        std::printf("\n");
    }
    return 0;
}
