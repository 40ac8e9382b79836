// The benchmark's floors must make exactly the service calls that the export
// makes on the same path (same services, order, rectangles, values and
// records or handles), or the ratio to the floor means nothing.  (They also
// read, field by field, every rectangle those services hand back that the
// export must read: bench_cases.h; reads leave no trace in the call log.)  And each
// benchmark case must take the path it is named after.  Checked against the
// fake's call log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_calls.h"
#include "teqfake.h"

namespace {

using bench::Case;
using bench::Export;
using bench::Path;
using bench::Scale;

// The log as lines; a pointer argument is named by the input it is (its
// index among `inputs`), "local" for the caller's own storage, or "-".
std::vector<std::string> namedCalls(const std::vector<const void *> &inputs) {
    std::vector<std::string> lines;
    for (const teqfake::Call &call : teqfake::calls()) {
        std::string line = teqfake::serviceName(call.service);
        for (const void *pointer : call.pointers) {
            std::string label = pointer == nullptr ? "-" : "local";
            for (size_t k = 0; k < inputs.size(); ++k)
                if (pointer == inputs[k]) label = "input" + std::to_string(k);
            line += " " + label;
        }
        for (const rect32 &r : call.rects) {
            char text[64];
            std::snprintf(text, sizeof text, " (%d,%d,%d,%d)", r.x, r.y, r.width, r.height);
            line += text;
        }
        // Appended piece by piece: gcc 12 at -O3 takes " " + std::to_string(...)
        // for an overlapping copy (-Wrestrict, a false positive of its own).
        for (int32_t value : call.values) {
            line += ' ';
            line += std::to_string(value);
        }
        lines.push_back(line + " -> " + std::to_string(call.status));
    }
    return lines;
}

// How many overlap tests reach the intersection service on each path: every
// pair with a destination in it, but in place those of one window twice,
// which start at one address and are skipped.
int expectedPairIntersections(Export e, Path path, const bench::WindowSet &set) {
    if (!all_exports::testsOverlap(e) || path == Path::otherStorages) return 0;
    if (all_exports::kind(e) == all_exports::Kind::windowOverlap || path == Path::overlap) return 1;
    if (path == Path::empty) return 0;
    int pairs = 0;
    for (int j = set.sources; j < set.count; ++j)
        for (int i = 0; i < j; ++i)
            pairs += path != Path::inPlace || set.windows[i] != set.windows[j];
    return pairs;
}

// The benchmark's own call of each window-record export; none for the others.
using WindowCallFn = int32_t (*)(const bench::WindowSet &, bench::Outputs &, const bench::Api &);
WindowCallFn windowCallOf(Export e) {
    static constexpr auto fns = all_exports::perExport([](auto exp) -> WindowCallFn {
        constexpr Export E = decltype(exp)::value;
        if constexpr (all_exports::takesImages(E)) {
            return nullptr;
        } else {
            return bench::callWindows<E>;
        }
    });
    static_assert(fns.size() == all_exports::exportCount);
    return fns[static_cast<size_t>(e)];
}

std::vector<Case> casesWhere(bool windowRecords) {
    std::vector<Case> cases;
    for (const Case &c : bench::allCases())
        if (all_exports::takesImages(c.exp) != windowRecords) cases.push_back(c);
    return cases;
}

std::string caseName(const Case &c) {
    return std::string(bench::nameOf(c.exp)) + "_" + bench::nameOf(c.path);
}

// The export's own call on a window-record case, from a fresh fake, whose
// log then holds its service calls.
int32_t callWindowExport(const Case &c, const bench::WindowSet &set, bench::Outputs &out) {
    teqfake::reset();
    return windowCallOf(c.exp)(set, out, bench::linkedApi);
}

// An image case: fake images with the windows of the window-record cases,
// and the fake's script for its path.
struct ImageCase {
    explicit ImageCase(const Case &kase) : c(kase) {
        bench::makeWindows(Export::gcr1s1d, c.path, Scale::tiny, set);
        a.window = set.records[0];
        b.window = set.records[1];
        a.rect = rect32{0, 0, c.path == Path::trimRefused ? 0 : 4, 4};
        b.rect = rect32{2, 2, 4, 4};
        dst.rect = rect32{1, 1, 4, 4};
        dst.isBound = c.path == Path::destUnbound ? 0 : 1;
        ha = teqfake::handleOf(a);
        hb = c.path == Path::overlap ? ha : teqfake::handleOf(b);
        hd = teqfake::handleOf(dst);
    }
    ImageCase(const ImageCase &) = delete;
    ImageCase &operator=(const ImageCase &) = delete;

    // The fake's script for the path; with `everyTrimRefused`, every trim
    // refused instead, the one refusal that the library answers with a call
    // more (a null rectangle for the source) rather than by returning.
    void script(bool everyTrimRefused = false) const {
        teqfake::reset();
        if (everyTrimRefused) {
            teqfake::setStatus(teqfake::Service::rectTrim, -7);
        } else if (c.path == Path::trimRefused) {
            teqfake::setStatusAt(teqfake::Service::rectTrim, 0, -7);
        }
    }
    int32_t sourceCount() const { return c.path == Path::sourceCount ? 3 : 2; }
    // The export's own call, from a freshly scripted fake.
    void callExport(bool everyTrimRefused = false) const {
        script(everyTrimRefused);
        all_exports::Inputs in{};
        in.images[0] = ha;
        in.images[1] = hb;
        in.images[2] = hd;
        in.sourceCount = sourceCount();
        all_exports::run(c.exp, in);
    }

    Case c;
    bench::WindowSet set;
    teqfake::Image a;
    teqfake::Image b;
    teqfake::Image dst;
    imageConst ha{};
    imageConst hb{};
    imageConst hd{};
};

class WindowFloor : public testing::TestWithParam<std::tuple<Case, Scale>> {};

TEST_P(WindowFloor, MakesTheExportsCallsOnTheNamedPath) {
    const auto [c, scale] = GetParam();
    teqfake::reset();
    bench::WindowSet set;
    bench::makeWindows(c.exp, c.path, scale, set);
    const bench::Floor floor = bench::planWindows(c.exp, set);
    const std::vector<const void *> inputs(set.windows.begin(), set.windows.begin() + set.count);

    bench::Outputs out;
    const int32_t status = callWindowExport(c, set, out);
    const std::vector<std::string> exportCalls = namedCalls(inputs);

    teqfake::reset();
    const bool verdictAlone = all_exports::kind(c.exp) == all_exports::Kind::windowOverlap;
    if (verdictAlone)
        bench::floorCheckMemoryOverlap(set.windows[0], set.windows[1], floor);
    else
        bench::floorGcr(set, floor);
    EXPECT_EQ(namedCalls(inputs), exportCalls);

    EXPECT_EQ(static_cast<int>(floor.pairIntersections.size()),
              expectedPairIntersections(c.exp, c.path, set));
    const bool refused = c.path == Path::overlap && all_exports::testsOverlap(c.exp);
    EXPECT_EQ(status, refused ? PELFUNC_E_MEMORY_OVERLAP : 0);
    if (!verdictAlone) {
        EXPECT_EQ(out.empty, c.path == Path::empty ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowFloor,
                         testing::Combine(testing::ValuesIn(casesWhere(true)),
                                          testing::Values(Scale::tiny, Scale::huge)),
                         [](const auto &info) {
                             return caseName(std::get<0>(info.param)) + "_" +
                                    (std::get<1>(info.param) == Scale::tiny ? "tiny" : "huge");
                         });

class ImageFloor : public testing::TestWithParam<Case> {};

TEST_P(ImageFloor, MakesTheExportsCalls) {
    const ImageCase ic(GetParam());
    const Case &c = ic.c;
    const std::vector<const void *> inputs = {ic.ha, ic.hb, ic.hd};

    ic.script();
    bench::Floor floor;
    bench::DestRectCall dest{ic.ha, ic.hb, ic.hd, ic.sourceCount(), {false, false}, false};
    // The two kinds of export that take images.
    const bool verdictAlone = all_exports::kind(c.exp) == all_exports::Kind::imageOverlap;
    if (verdictAlone)
        floor =
            bench::planOverlap(ic.a.window, c.path == Path::overlap ? ic.a.window : ic.b.window);
    else
        bench::planDestRect(dest);

    ic.callExport();
    const std::vector<std::string> exportCalls = namedCalls(inputs);

    ic.script();
    if (verdictAlone)
        bench::floorCheckMemoryOverlapImage(ic.ha, ic.hb, floor);
    else
        bench::floorGetTwoSourceDestRect(dest);
    EXPECT_EQ(namedCalls(inputs), exportCalls);
    EXPECT_EQ(exportCalls.empty(), c.path == Path::sourceCount);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageFloor, testing::ValuesIn(casesWhere(false)),
                         [](const auto &info) { return caseName(info.param); });

// The registry's bound on each export's service calls is exact: no call makes
// more (the fuzzer checks that on any input), and the longest path of the
// cases makes that many, so a bound set too high fails here.  The cases take
// every path of an export's kind, the one that tests every pair too; the
// image cases also run with every trim refused, which makes the
// destination rectangle's longest path.
TEST(ServiceCallBound, IsTheMostCallsOfAnyCase) {
    std::vector<size_t> most(all_exports::exportCount, 0);
    auto note = [&](Export e) {
        size_t &m = most[static_cast<size_t>(e)];
        m = std::max(m, teqfake::calls().size());
    };
    for (const Case &c : casesWhere(true)) {
        for (const Scale scale : {Scale::tiny, Scale::huge}) {
            teqfake::reset();
            bench::WindowSet set;
            bench::makeWindows(c.exp, c.path, scale, set);
            bench::Outputs out;
            callWindowExport(c, set, out);
            note(c.exp);
        }
    }
    for (const Case &c : casesWhere(false)) {
        const ImageCase ic(c);
        for (const bool everyTrimRefused : {false, true}) {
            ic.callExport(everyTrimRefused);
            note(c.exp);
        }
    }
    for (const Export e : all_exports::everyExport)
        EXPECT_EQ(most[static_cast<size_t>(e)], size_t(all_exports::serviceCallBound(e)))
            << all_exports::name(e) << ": the most service calls of its cases, against its bound";
}

}  // namespace
