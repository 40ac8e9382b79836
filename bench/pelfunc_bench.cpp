// Time per call of every export on every path, each beside its floor: the
// same service calls made directly, in the same run.  Windows of 1 by 1 and
// of 2^30 pels show that the cost does not depend on the size.  Then this
// library's overlap test against a caller's byte-range bounds check, and the
// library's call beside the pel work of the example's two-source add.
//
// Names: "<export>/<path>/<scale>" for the export, "floor/..." for its floor,
// "bounds/<situation>/library|caller" for the comparison,
// "pelwork/<side>/<bytes per pel>/library|pels" for the pel work,
// "forwarding/<store bytes>/<load>" for one store-then-load step of this
// machine (per 100 steps).
#include <benchmark/benchmark.h>

#include <string>

#include "bench_calls.h"
#include "bounds_check.h"
#include "pel_work.h"
#include "store_forwarding.h"

namespace {

using bench::Export;
using bench::Path;
using bench::Prepared;
using bench::Scale;

template <Export E, bool Floor>
void runCase(benchmark::State &state, Path path, Scale scale) {
    Prepared prepared(E, path, scale);
    for (auto _ : state) {
        int32_t status;
        if constexpr (Floor) {
            status = bench::callFloor<E>(prepared);
        } else {
            status = bench::callExport<E>(prepared);
        }
        benchmark::DoNotOptimize(status);
    }
}

using RunFn = void (*)(benchmark::State &, Path, Scale);

template <bool Floor>
RunFn runnerOf(Export e) {
    static constexpr auto fns = all_exports::perExport(
        [](auto exp) -> RunFn { return runCase<decltype(exp)::value, Floor>; });
    static_assert(fns.size() == all_exports::exportCount);
    return fns[static_cast<size_t>(e)];
}

template <bool Library>
void runSituation(benchmark::State &state, const bench::Situation &s) {
    bool refused = false;
    for (auto _ : state) {
        refused = Library ? bench::libraryRefuses(&s.src, &s.dst)
                          : bench::boundsCheckRefuses(&s.src, &s.dst);
        benchmark::DoNotOptimize(refused);
    }
    state.counters["refused"] = refused ? 1 : 0;
    state.counters["reallyShared"] = bench::reallyShareMemory(s.src, s.dst) ? 1 : 0;
}

template <bool Library>
void runPelWork(benchmark::State &state, int32_t side, int32_t pelSize) {
    bench::PelWork work(side, pelSize);
    if (bench::callLibrary(work) < 0 || work.width != side) state.SkipWithError("refused");
    for (auto _ : state) {
        if constexpr (Library) {
            benchmark::DoNotOptimize(bench::callLibrary(work));
        } else {
            bench::runPels(work);
            benchmark::ClobberMemory();
        }
    }
}

#ifdef BENCH_STORE_FORWARDING
void runForwarding(benchmark::State &state, const bench::ForwardingCase &c) {
    bench::RectBytes bytes{};
    uint64_t v = 1;
    for (auto _ : state) v = c.run(v, &bytes, 100);
    benchmark::DoNotOptimize(v);
}
#endif

void registerAll() {
    // Export and floor one after the other, so that both see the same state
    // of the machine.
    for (const bench::Case &c : bench::allCases()) {
        for (Scale scale : {Scale::tiny, Scale::huge}) {
            const std::string name = std::string(bench::nameOf(c.exp)) + "/" +
                                     bench::nameOf(c.path) + "/" + bench::nameOf(scale);
            benchmark::RegisterBenchmark(name.c_str(), runnerOf<false>(c.exp), c.path, scale);
            benchmark::RegisterBenchmark(("floor/" + name).c_str(), runnerOf<true>(c.exp), c.path,
                                         scale);
        }
    }
    for (const bench::Situation &s : bench::situations()) {
        const std::string name = std::string("bounds/") + s.name;
        benchmark::RegisterBenchmark((name + "/library").c_str(), runSituation<true>, s);
        benchmark::RegisterBenchmark((name + "/caller").c_str(), runSituation<false>, s);
    }
    for (int32_t side : bench::pelWorkSides) {
        for (int32_t pelSize : bench::pelWorkSizes) {
            const std::string name =
                "pelwork/" + std::to_string(side) + "/" + std::to_string(pelSize);
            benchmark::RegisterBenchmark((name + "/library").c_str(), runPelWork<true>, side,
                                         pelSize);
            benchmark::RegisterBenchmark((name + "/pels").c_str(), runPelWork<false>, side,
                                         pelSize);
        }
    }
#ifdef BENCH_STORE_FORWARDING
    for (const bench::ForwardingCase &c : bench::forwardingCases)
        benchmark::RegisterBenchmark((std::string("forwarding/") + c.name).c_str(), runForwarding,
                                     c);
#endif
}

}  // namespace

int main(int argc, char **argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
