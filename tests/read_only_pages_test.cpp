// Inputs are only read and outputs are written exactly where they lie: every
// export runs with its window records and images (the fake's, so that the
// handles point at test memory) in a read-only page, and with each output at
// the very start, then at the very end, of a writable page between two
// inaccessible ones.  A write to an input, or one byte before or after an
// output, kills the test with SIGSEGV.  The outputs must still come out as
// they do in ordinary memory.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "all_exports.h"
#include "teqfake.h"
#include "teqip_pelfunc.h"

namespace {

using all_exports::Export;
using all_exports::Result;
using teqfake::Service;

const size_t pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));

// Pages mapped for one test, unmapped at its end.
class Mapping {
public:
    explicit Mapping(size_t pages) : size_(pages * pageSize) {
        void *base =
            mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(base, MAP_FAILED);
        base_ = static_cast<unsigned char *>(base);
    }
    ~Mapping() { munmap(base_, size_); }
    Mapping(const Mapping &) = delete;
    Mapping &operator=(const Mapping &) = delete;
    unsigned char *page(size_t k) const { return base_ + k * pageSize; }
    void protect(size_t k, int protection) const {
        ASSERT_EQ(mprotect(page(k), pageSize, protection), 0);
    }

private:
    size_t size_;
    unsigned char *base_;
};

// The inputs of every call, in one page that is made read-only.
struct Inputs {
    windowConst windows[8];
    teqfake::Image images[3];
};

// A window of pel size 1 and pitch 100 at root (rootX, rootY) of the storage
// at `root`, client (x, y), 8 by 8.
windowConst window(uint64_t root, int32_t rootX, int32_t rootY, int32_t x, int32_t y) {
    windowConst w{};
    w.width = 8;
    w.height = 8;
    w.x = x;
    w.y = y;
    w.rootX = rootX;
    w.rootY = rootY;
    w.pitch = 100;
    w.pelSize = 1;
    w.firstPel = root + uint64_t(rootY) * 100 + uint64_t(rootX);
    return w;
}

// Windows 0 to 7: 1 overlaps 0; 2 is 0 again (in place); 3 and 4 lie in other
// storages; 5 is apart from 0 in its storage; 6 shares no pel with the
// others; 7 overlaps 5.
Inputs makeInputs() {
    Inputs in{};
    const uint64_t storageA = 0x10000, storageB = 0x90000, storageC = 0xF0000;
    in.windows[0] = window(storageA, 10, 10, 0, 0);
    in.windows[1] = window(storageA, 14, 14, 0, 0);
    in.windows[2] = in.windows[0];
    in.windows[3] = window(storageB, 10, 10, 0, 0);
    in.windows[4] = window(storageC, 0, 0, 0, 0);
    in.windows[5] = window(storageA, 50, 50, 0, 0);
    in.windows[6] = window(storageA, 10, 10, 40, 40);
    in.windows[7] = window(storageA, 52, 50, 0, 0);
    for (int k = 0; k < 3; ++k) {
        in.images[k].window = in.windows[k == 2 ? 3 : k];
        in.images[k].rect = rect32{k, 2 * k, 8, 8};
    }
    return in;
}

// One call: which windows (sources first), the source count, how the fake is
// scripted, and what the images report.
struct Case {
    const char *what;
    int windows[6];
    int32_t sourceCount;
    std::function<void()> script;
    int32_t isBound;
};

std::vector<Case> cases() {
    auto none = [] {};
    return {
        {"refused overlap", {0, 3, 4, 1, 1, 1}, 2, none, 1},
        {"windows apart", {0, 3, 4, 5, 3, 4}, 2, none, 1},
        {"in place", {0, 3, 4, 2, 5, 3}, 2, none, 0},
        {"destinations overlap each other", {0, 3, 4, 5, 7, 4}, 2, none, 1},
        {"empty common rectangle", {0, 6, 6, 6, 6, 6}, 2, none, 1},
        {"positive statuses",
         {0, 5, 5, 5, 3, 4},
         2,
         [] {
             teqfake::setStatus(Service::rectIntersect, 7);
             teqfake::setStatus(Service::windowConstGcr, 8);
             teqfake::setStatus(Service::imageGetIsBound, 9);
         },
         1},
        {"last rectangle refused",
         {0, 1, 2, 3, 4, 5},
         2,
         [] { teqfake::setStatus(Service::rectInit, -5); },
         1},
        {"first fetch and overlap intersection fail",
         {0, 1, 2, 1, 1, 1},
         2,
         [] {
             teqfake::setStatusAt(Service::rectIntersect, 5, -6);
             teqfake::setStatusAt(Service::rectIntersect, 1, -6);
             teqfake::setStatusAt(Service::windowConstInit, 0, -4);
         },
         1},
        {"trim refused, destination fetch fails",
         {0, 1, 2, 3, 4, 5},
         2,
         [] {
             teqfake::setStatusAt(Service::rectTrim, 0, -3);
             teqfake::setStatusAt(Service::imageGetWindow, 2, -2);
         },
         1},
        {"source count 3", {0, 1, 2, 3, 4, 5}, 3, none, 1},
    };
}

// Every output of a call in its own guarded page: the middle one of three,
// the outer two inaccessible.
class GuardedOutputs {
public:
    static constexpr size_t slots = 10;  // six addresses, width, height, empty, rect
    GuardedOutputs() : pages_(3 * slots) {
        for (size_t s = 0; s < slots; ++s) {
            pages_.protect(3 * s, PROT_NONE);
            pages_.protect(3 * s + 2, PROT_NONE);
        }
    }
    // Outputs at the start of their pages, or ending at the end of them, all
    // filled with `fill`.
    all_exports::Outputs place(bool atEnd, const Result &fill) {
        size_t s = 0;
        auto slot = [&](auto *, auto value) {
            using T = decltype(value);
            unsigned char *page = pages_.page(3 * s++ + 1);
            T *p = reinterpret_cast<T *>(atEnd ? page + pageSize - sizeof(T) : page);
            *p = value;
            return p;
        };
        all_exports::Outputs out{};
        for (int k = 0; k < 6; ++k) out.addresses[k] = slot(out.addresses[k], fill.addresses[k]);
        out.width = slot(out.width, fill.width);
        out.height = slot(out.height, fill.height);
        out.empty = slot(out.empty, fill.empty);
        out.rect = slot(out.rect, fill.rect);
        return out;
    }
    static Result read(const all_exports::Outputs &out, int32_t status) {
        Result r;
        for (int k = 0; k < 6; ++k) r.addresses[k] = *out.addresses[k];
        r.width = *out.width;
        r.height = *out.height;
        r.empty = *out.empty;
        r.rect = *out.rect;
        r.status = status;
        return r;
    }

private:
    Mapping pages_;
};

all_exports::Inputs argumentsOf(const Inputs &in, const Case &c) {
    all_exports::Inputs a{};
    for (int k = 0; k < 6; ++k) a.windows[k] = &in.windows[c.windows[k]];
    for (int k = 0; k < 3; ++k) a.images[k] = teqfake::handleOf(in.images[k]);
    a.sourceCount = c.sourceCount;
    return a;
}

class ReadOnlyPages : public testing::TestWithParam<Export> {};

TEST_P(ReadOnlyPages, InputsStayUnwrittenAndOutputsInTheirBytes) {
    const Export e = GetParam();
    const Mapping inputPage((sizeof(Inputs) + pageSize - 1) / pageSize);
    auto *readOnly = new (inputPage.page(0)) Inputs(makeInputs());
    GuardedOutputs guarded;
    for (const Case &c : cases()) {
        inputPage.protect(0, PROT_READ | PROT_WRITE);
        readOnly->images[2].isBound = c.isBound;
        inputPage.protect(0, PROT_READ);
        const Inputs copy = *readOnly;
        auto prepare = [&] {
            teqfake::reset();
            c.script();
        };
        // The same call in ordinary memory gives the outputs to expect.
        prepare();
        const Result expected = all_exports::run(e, argumentsOf(copy, c), all_exports::sentinels());
        for (bool atEnd : {false, true}) {
            SCOPED_TRACE(std::string(c.what) +
                         (atEnd ? ", outputs at page ends" : ", outputs at page starts"));
            const all_exports::Outputs out = guarded.place(atEnd, all_exports::sentinels());
            prepare();
            const int32_t status = all_exports::call(e, argumentsOf(*readOnly, c), out);
            // The inputs need no comparison: a write to their page has
            // already killed the test.
            EXPECT_EQ(GuardedOutputs::read(out, status), expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Exports, ReadOnlyPages, testing::ValuesIn(all_exports::everyExport),
                         [](const testing::TestParamInfo<Export> &info) {
                             return std::string(all_exports::name(info.param));
                         });

}  // namespace
