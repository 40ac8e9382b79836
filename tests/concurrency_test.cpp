// Many threads call all the exports at once on shared, read-only inputs
// (stand-in images and window records): every result must equal the result
// of the same call made alone.  Run natively it catches results that depend
// on other threads' calls; the tsan configuration runs it under
// ThreadSanitizer, which reports any unsynchronised access to shared memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "all_exports.h"
#include "standin_inputs.h"
#include "teqip_pelfunc.h"

namespace {

using all_exports::Export;
using all_exports::Result;

TEST(Concurrency, EveryThreadGetsTheSingleThreadedResult) {
    const all_exports::StandinInputs inputs;
    const auto cases = inputs.cases();
    std::vector<Result> expected;
    int refused = 0, failed = 0, passed = 0;
    for (const auto &[e, in] : cases) {
        expected.push_back(all_exports::run(e, in, all_exports::sentinels()));
        const int32_t status = expected.back().status;
        status == PELFUNC_E_MEMORY_OVERLAP ? ++refused : status < 0 ? ++failed : ++passed;
    }
    // The cases must reach the refusing, failing and passing paths.
    ASSERT_GT(refused, 5);
    ASSERT_GT(failed, 5);
    ASSERT_GT(passed, 5);

    const unsigned threads = std::max(8u, std::thread::hardware_concurrency());
    constexpr int rounds = 500;
    std::atomic<long> mismatches{0};
    // The first mismatch, kept by the thread that saw it, for the message.
    std::atomic<bool> noted{false};
    size_t firstCase = 0;
    Result firstResult;
    // All threads call at once: each counts itself in and spins until all
    // have.  Not std::latch: where the C++ library has no futex (MinGW's),
    // its wait is a condition variable notified without the mutex held,
    // and a thread caught between its check and its wait sleeps for good.
    std::atomic<unsigned> arrived{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            arrived.fetch_add(1);
            while (arrived.load() < threads) std::this_thread::yield();
            for (int round = 0; round < rounds; ++round) {
                // Each thread walks the cases from its own offset, so that
                // different exports run side by side.
                for (size_t i = 0; i < cases.size(); ++i) {
                    const size_t k = (i + t * 7 + round) % cases.size();
                    const Result r =
                        all_exports::run(cases[k].first, cases[k].second, all_exports::sentinels());
                    if (r == expected[k]) continue;
                    ++mismatches;
                    if (!noted.exchange(true)) {
                        firstCase = k;
                        firstResult = r;
                    }
                }
            }
        });
    }
    for (std::thread &thread : pool) thread.join();
    EXPECT_EQ(mismatches.load(), 0)
        << "first: case " << firstCase << ", " << all_exports::name(cases[firstCase].first)
        << "\n  alone:        " << testing::PrintToString(expected[firstCase])
        << "\n  among others: " << testing::PrintToString(firstResult);
}

}  // namespace
