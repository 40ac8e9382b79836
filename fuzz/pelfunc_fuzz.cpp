// Differential fuzz target: the library's exports, every row of their
// registry (all_exports.h), against a model of their contract, run on the
// scriptable fake of the sibling libraries.
//
// An input decodes (bytes past its end read as 0) into, in this order:
//   2 root storages   kind byte; then base (2 bytes), pitch (int8), pel size
//                     (byte % 9), or, for kind % 4 == 3, a raw 8-byte base and
//                     extreme pitch and pel size
//   6 window records  mode byte; mode % 8 < 5: placed in storage mode % 2 from
//                     width, height, rootX, rootY, x, y bytes; 5: a copy of an
//                     earlier record; 6: every field extreme; 7: placed, then
//                     given another pitch and pel size at the same root address
//   3 images          byte: window (% 6), extreme rectangle (bit 3), bound
//                     flag (bits 4-5: 1, 0, 2, -1), flag left unwritten (bit 6)
//   source count      byte: below 200 gives 2, else 0, 1, 3, -1 or INT32_MIN
//   output layout     byte: addresses aliased (bit 0), width/height/empty
//                     aliased (bit 1), width, height, empty null (bits 2-4),
//                     addresses into the records' firstPel (bit 5), width/
//                     height/empty into record fields the call uses (bit 6);
//                     every intersection overwrites its second rectangle
//                     (bit 7)
//   scripts           one per export, in the order of the exports' ordinals
//                     (the first for ordinal 1), so that an input means the
//                     same scripts whatever the registry's order and however
//                     many exports follow: byte below 96 leaves the fake
//                     truthful; otherwise (byte % 6) + 1 entries of service,
//                     occurrence, and a status, a result rectangle or both
// Extreme values come from a table of limits or from 4 raw bytes.
//
// For every export the target checks, and aborts on the first miss:
//   - the fake's log is exactly the call sequence the contract demands for
//     these records and these service answers (order, arguments, the root
//     rectangles of each overlap test, the stop at the first failure), and
//     never longer than the export's bound on service calls;
//   - the status is the one the contract names: the failing service's, the
//     library's own, or the last intersection's;
//   - every output holds what the path writes, in the order it writes (so
//     aliased outputs keep the last write), and every other byte keeps its
//     sentinel, the records' too: the call works as if it had read every
//     record before its first write, wherever the outputs lie;
//   - where the services answer truthfully and the windows lie well formed in
//     their storages (pel_oracle.h), the verdict, the empty flag and every
//     start address equal the brute-force oracle's.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "all_exports.h"
#include "pel_oracle.h"
#include "rect_math.h"
#include "teqfake.h"
#include "teqip_pelfunc.h"

namespace {

using all_exports::Export;
using teqfake::Call;
using teqfake::Service;

[[noreturn]] void fail(const char *what, Export e, int line) {
    std::fprintf(stderr, "pelfunc_fuzz: %s: %s (line %d)\ncalls:\n%s", all_exports::name(e), what,
                 line, teqfake::describeCalls().c_str());
    std::abort();
}
#define CHECK(condition, what)                           \
    do {                                                 \
        if (!(condition)) fail(what, current, __LINE__); \
    } while (0)

Export current = all_exports::everyExport[0];

bool same(const rect32 &a, const rect32 &b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// ---- Decoding ----------------------------------------------------------------

class Reader {
public:
    Reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t u32() {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= uint32_t(byte()) << (8 * k);
        return v;
    }
    uint64_t u64() { return u32() | uint64_t(u32()) << 32; }
    int32_t small() { return static_cast<int8_t>(byte()); }
    // A value at or near a limit of the 32-bit range, or any value.
    int32_t extreme() {
        static constexpr int32_t table[] = {0,
                                            1,
                                            -1,
                                            2,
                                            INT32_MAX,
                                            INT32_MIN,
                                            INT32_MAX - 1,
                                            INT32_MIN + 1,
                                            1 << 16,
                                            -(1 << 16),
                                            1 << 30,
                                            -(1 << 30)};
        const uint8_t b = byte();
        return b < 192 ? table[b % 12] : static_cast<int32_t>(u32());
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

struct Script {
    bool truthful = true;
    std::map<std::pair<int, int>, int32_t> statuses;
    std::map<std::pair<int, int>, rect32> results;
};

struct Scene {
    pel_oracle::Storage storages[2];
    windowConst records[6];
    std::optional<pel_oracle::Placement> placed[6];  // set where the oracle applies
    teqfake::Image images[3];
    int imageWindow[3];
    int32_t sourceCount = 2;
    uint8_t layout = 0;
    Script scripts[all_exports::exportCount];  // by ordinal: scripts[ordinal - 1]
};

rect32 extremeRect(Reader &r) { return rect32{r.extreme(), r.extreme(), r.extreme(), r.extreme()}; }

int32_t scriptedStatus(Reader &r) {
    static constexpr int32_t table[] = {
        -1, -5, 1, 7, INT32_MIN, INT32_MAX, PELFUNC_E_MEMORY_OVERLAP, 0};
    return table[r.byte() % 8];
}

Scene decode(Reader &r) {
    Scene s{};
    for (uint64_t k = 0; k < 2; ++k) {
        pel_oracle::Storage &storage = s.storages[k];
        if (r.byte() % 4 == 3) {
            storage = pel_oracle::Storage{r.u64(), r.extreme(), r.extreme()};
        } else {
            storage.base = ((k + 1) << 40) + (uint64_t(r.byte()) << 12) + (uint64_t(r.byte()) << 4);
            storage.pitch = r.small();
            storage.pelSize = r.byte() % 9;
        }
    }
    // Storages at one address are one storage; the oracle cannot tell them apart.
    const bool storagesDistinct = s.storages[0].base != s.storages[1].base;
    for (int k = 0; k < 6; ++k) {
        const uint8_t mode = r.byte() % 8;
        if (mode < 5 || mode == 7) {
            pel_oracle::Placement p{};
            p.storage = mode % 2;
            const pel_oracle::Storage &storage = s.storages[p.storage];
            p.width = r.byte() % 9;
            p.height = r.byte() % 9;
            const int64_t room = std::llabs(int64_t{storage.pitch}) - p.width + 1;
            p.rootX = static_cast<int32_t>(r.byte() % (room > 0 ? room : 1));
            p.rootY = r.small();
            p.x = r.small() / 16;
            p.y = r.small() / 16;
            s.records[k] = pel_oracle::makeWindow(storage, p);
            if (mode == 7) {
                // The same root address with another pitch and pel size.
                pel_oracle::Storage other = storage;
                other.pitch = r.small();
                other.pelSize = r.byte() % 9;
                const windowConst w = pel_oracle::makeWindow(other, p);
                s.records[k].pitch = w.pitch;
                s.records[k].pelSize = w.pelSize;
                s.records[k].firstPel = w.firstPel - other.base + storage.base;
            } else if (storagesDistinct && pel_oracle::wellFormed(storage, p)) {
                s.placed[k] = p;
            }
        } else if (mode == 5 && k > 0) {
            const int from = r.byte() % k;
            s.records[k] = s.records[from];
            s.placed[k] = s.placed[from];
        } else {
            windowConst &w = s.records[k];
            w.width = r.extreme();
            w.height = r.extreme();
            w.x = r.extreme();
            w.y = r.extreme();
            w.rootX = r.extreme();
            w.rootY = r.extreme();
            w.pitch = r.extreme();
            w.pelSize = r.extreme();
            w.firstPel = r.u64();
        }
        // The reserved bytes hold whatever the image library put there.
        std::memset(s.records[k].reserved0, 0x5C + k, sizeof s.records[k].reserved0);
    }
    for (int k = 0; k < 3; ++k) {
        const uint8_t b = r.byte();
        s.imageWindow[k] = (b & 7) % 6;
        teqfake::Image &image = s.images[k];
        image.window = s.records[s.imageWindow[k]];
        const windowConst &w = image.window;
        image.rect = (b & 8) != 0 ? extremeRect(r) : rect32{w.x, w.y, w.width, w.height};
        static constexpr int32_t flags[] = {1, 0, 2, -1};
        image.isBound = flags[(b >> 4) & 3];
        image.writesIsBound = (b & 64) == 0;
    }
    const uint8_t count = r.byte();
    static constexpr int32_t counts[] = {0, 1, 3, -1, INT32_MIN};
    s.sourceCount = count < 200 ? 2 : counts[count % 5];
    s.layout = r.byte();
    for (Script &script : s.scripts) {
        const uint8_t head = r.byte();
        if (head < 96) continue;
        script.truthful = false;
        for (int entry = 0; entry <= head % 6; ++entry) {
            const std::pair<int, int> key{r.byte() % teqfake::serviceCount, r.byte() % 24};
            const uint8_t kind = r.byte() % 3;
            if (kind != 1) script.statuses[key] = scriptedStatus(r);
            if (kind != 0) script.results[key] = extremeRect(r);
        }
    }
    return s;
}

// ---- The contract, as a walk over the fake's log -----------------------------

// The arithmetic of pel addresses as defined: 32-bit differences that wrap,
// widened with their sign; 64-bit products and sums that wrap.
uint64_t widen(int32_t v) { return static_cast<uint64_t>(static_cast<int64_t>(v)); }
int32_t wrappedSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
uint64_t definedPelAddress(const windowConst &w, int32_t px, int32_t py) {
    return w.firstPel + (widen(wrappedSub(py, w.y)) * widen(w.pitch) + widen(wrappedSub(px, w.x))) *
                            widen(w.pelSize);
}
uint64_t definedRootAddress(const windowConst &w) {
    return w.firstPel - (widen(w.pitch) * widen(w.rootY) + widen(w.rootX)) * widen(w.pelSize);
}
rect32 definedRootRect(const windowConst &w, const rect32 &c) {
    return rect32{static_cast<int32_t>(uint32_t(c.x) - uint32_t(w.x) + uint32_t(w.rootX)),
                  static_cast<int32_t>(uint32_t(c.y) - uint32_t(w.y) + uint32_t(w.rootY)), c.width,
                  c.height};
}
rect32 clientRect(const windowConst &w) { return rect32{w.x, w.y, w.width, w.height}; }

// The memory of every output, and of the window records the call is given
// (outputs may point into them), and a shadow copy on which the expected
// writes are made; at the end the two must be equal byte for byte.  No
// padding, so that the two are equal wherever they were written.
struct OutputBlock {
    windowConst records[6];
    uint64_t addresses[6];
    int32_t ints[4];  // the fourth is never an output
    rect32 rect;
};
static_assert(sizeof(OutputBlock) == 6 * sizeof(windowConst) + 6 * 8 + 4 * 4 + sizeof(rect32),
              "OutputBlock has padding");

class Expectation {
public:
    Expectation(const Script &script, OutputBlock &real, const OutputBlock &shadowStart)
        : script_(script), real_(real) {
        std::memcpy(&shadow_, &shadowStart, sizeof shadow_);
    }

    // The next logged call, which must be of `service`.
    const Call &next(Service service) {
        const auto &log = teqfake::calls();
        CHECK(at_ < log.size(), "a service call is missing");
        const Call &call = log[at_++];
        CHECK(call.service == service, "a service call out of order");
        occurrence_ = occurrences_[static_cast<int>(service)]++;
        return call;
    }
    // What the fake left in the last call's output: a scripted rectangle, or
    // the real answer.
    rect32 resultOf(Service service, const rect32 &real) const {
        const auto it = script_.results.find({static_cast<int>(service), occurrence_});
        return it != script_.results.end() ? it->second : real;
    }
    template <typename T>
    void write(T *output, T value) {
        if (output == nullptr) return;
        const auto offset =
            reinterpret_cast<unsigned char *>(output) - reinterpret_cast<unsigned char *>(&real_);
        std::memcpy(reinterpret_cast<unsigned char *>(&shadow_) + offset, &value, sizeof value);
    }
    void finish(int32_t expectedStatus, int32_t status) {
        CHECK(at_ == teqfake::calls().size(), "service calls after the end of the contract");
        CHECK(teqfake::calls().size() <= size_t(all_exports::serviceCallBound(current)),
              "more service calls than the bound");
        CHECK(status == expectedStatus, "wrong status");
        CHECK(std::memcmp(&real_, &shadow_, sizeof shadow_) == 0,
              "an output differs from what its path writes");
    }

private:
    const Script &script_;
    OutputBlock &real_;
    OutputBlock shadow_;
    size_t at_ = 0;
    int occurrences_[teqfake::serviceCount] = {};
    int occurrence_ = 0;
};

// The overlap test on two records under `common`.
int32_t expectOverlapTest(Expectation &x, const windowConst &a, const windowConst &b,
                          const rect32 &common) {
    if (definedRootAddress(a) != definedRootAddress(b)) return 0;
    const rect32 rootA = definedRootRect(a, common);
    const rect32 rootB = definedRootRect(b, common);
    const Call &call = x.next(Service::rectIntersect);
    CHECK(same(call.rects[0], rootA) && same(call.rects[1], rootB),
          "the overlap test intersected other rectangles than the root rectangles");
    if (call.status < 0) return call.status;
    const rect32 met = x.resultOf(Service::rectIntersect, teqip_services::intersect(rootA, rootB));
    return met.width != 0 || met.height != 0 ? PELFUNC_E_MEMORY_OVERLAP : call.status;
}

// `records` are the records as they were before the call.
int32_t expectCommonRect(Expectation &x, const windowConst *records,
                         const all_exports::Outputs &out) {
    const int n = all_exports::windowCount(current);
    const int sources = all_exports::sourceCount(current);
    rect32 rects[6];
    for (int k = 0; k < n; ++k) {
        const windowConst &w = records[k];
        const Call &call = x.next(Service::rectInit);
        CHECK(call.values[0] == w.x && call.values[1] == w.y && call.values[2] == w.width &&
                  call.values[3] == w.height,
              "a rectangle made from other values than the window's");
        if (call.status < 0) return call.status;
        rects[k] = x.resultOf(Service::rectInit, clientRect(w));
    }
    int32_t status = 0;
    for (int k = 1; k < n; ++k) {
        const Call &call = x.next(Service::rectIntersect);
        CHECK(same(call.rects[0], rects[0]) && same(call.rects[1], rects[k]),
              "intersected other rectangles than the windows'");
        if (call.status < 0) return call.status;
        rects[0] =
            x.resultOf(Service::rectIntersect, teqip_services::intersect(rects[0], rects[k]));
        status = call.status;
    }
    const rect32 common = rects[0];
    x.write(out.width, common.width);
    x.write(out.height, common.height);
    if (common.width == 0 || common.height == 0) {
        for (int k = 0; k < n; ++k) x.write(out.addresses[k], uint64_t{0});
        x.write(out.empty, int32_t{1});
        return status;
    }
    x.write(out.empty, int32_t{0});
    uint64_t starts[6];
    for (int k = 0; k < n; ++k) {
        starts[k] = definedPelAddress(records[k], common.x, common.y);
        x.write(out.addresses[k], starts[k]);
    }
    if (!all_exports::testsOverlap(current)) return status;
    for (int i = 0; i < n - 1; ++i) {
        for (int j = i + 1; j < n; ++j) {
            if (j < sources || starts[i] == starts[j]) continue;
            const int32_t pair = expectOverlapTest(x, records[i], records[j], common);
            if (pair < 0) return pair;
            status = pair;
        }
    }
    return status;
}

int32_t expectOverlap(Expectation &x, const windowConst &a, const windowConst &b,
                      const void *recordA, const void *recordB) {
    const Call &call = x.next(Service::windowConstGcr);
    CHECK(call.pointers[0] == recordA && call.pointers[1] == recordB,
          "the common rectangle asked for other records");
    if (call.status < 0) return call.status;
    const rect32 common = x.resultOf(Service::windowConstGcr,
                                     teqip_services::intersect(clientRect(a), clientRect(b)));
    return expectOverlapTest(x, a, b, common);
}

int32_t expectImageOverlap(Expectation &x, const Scene &s, const all_exports::Inputs &in) {
    const void *records[2];
    for (int k = 0; k < 2; ++k) {
        const Call &call = x.next(Service::windowConstInit);
        CHECK(call.pointers[1] == in.images[k], "a record filled from another image");
        if (call.status < 0) return call.status;
        records[k] = call.pointers[0];
    }
    CHECK(records[0] != records[1], "both images' records in one place");
    return expectOverlap(x, s.images[0].window, s.images[1].window, records[0], records[1]);
}

int32_t expectDestRect(Expectation &x, const Scene &s, const all_exports::Inputs &in,
                       const all_exports::Outputs &out) {
    if (in.sourceCount != 2) return PELFUNC_E_SOURCE_COUNT;
    rect32 windows[2];
    for (int k = 0; k < 2; ++k) {
        const Call &call = x.next(Service::imageGetWindow);
        CHECK(call.pointers[0] == in.images[k], "a window fetched from another image");
        if (call.status < 0) return call.status;
        windows[k] = x.resultOf(Service::imageGetWindow, s.images[k].rect);
    }
    for (rect32 &window : windows) {
        const Call &trim = x.next(Service::rectTrim);
        CHECK(same(trim.rects[0], window), "trimmed another rectangle");
        CHECK(trim.values[0] == 0 && trim.values[1] == 0 && trim.values[2] == 0 &&
                  trim.values[3] == 0 && trim.values[4] == 1,
              "trimmed by other amounts than 0, 0, 0, 0, 1");
        if (trim.status >= 0) {
            window = x.resultOf(Service::rectTrim, window);
            continue;
        }
        const Call &null = x.next(Service::rectInitNull);
        if (null.status < 0) return null.status;
        window = x.resultOf(Service::rectInitNull, rect32{0, 0, 0, 0});
    }
    const Call &query = x.next(Service::imageGetIsBound);
    CHECK(query.pointers[0] == in.images[2], "asked another image whether it is bound");
    CHECK(query.values[0] == 0, "the bound flag was not preset to 0");
    if (query.status < 0) return query.status;
    const bool bound = s.images[2].writesIsBound && s.images[2].isBound != 0;
    const Call &first = x.next(Service::rectIntersect);
    CHECK(same(first.rects[0], windows[0]) && same(first.rects[1], windows[1]),
          "intersected other rectangles than the sources' windows");
    if (first.status < 0) return first.status;
    rect32 result =
        x.resultOf(Service::rectIntersect, teqip_services::intersect(windows[0], windows[1]));
    int32_t status = first.status;
    if (bound) {
        const Call &fetch = x.next(Service::imageGetWindow);
        CHECK(fetch.pointers[0] == in.images[2], "the destination's window from another image");
        if (fetch.status < 0) return fetch.status;
        const rect32 destination = x.resultOf(Service::imageGetWindow, s.images[2].rect);
        const Call &second = x.next(Service::rectIntersect);
        CHECK(same(second.rects[0], result) && same(second.rects[1], destination),
              "the destination's window met with another rectangle");
        if (second.status < 0) return second.status;
        result = x.resultOf(Service::rectIntersect, teqip_services::intersect(result, destination));
        status = second.status;
    }
    x.write(out.rect, result);
    return status;
}

// ---- The brute-force oracle, where it applies ----------------------------------

// `windowIndex` names the scene's record behind each window of the call.
void checkAgainstOracle(const Scene &s, const int windowIndex[6], int32_t status,
                        const all_exports::Outputs &out, bool addressesAliased, bool intsAliased) {
    // The images' windows stand for the windows of an image-overlap call.
    const bool images = all_exports::kind(current) == all_exports::Kind::imageOverlap;
    const int n = images ? 2 : all_exports::windowCount(current);
    std::vector<pel_oracle::Placement> windows;
    for (int k = 0; k < n; ++k) {
        if (!s.placed[windowIndex[k]]) return;
        windows.push_back(*s.placed[windowIndex[k]]);
    }
    const std::vector<pel_oracle::Storage> storages{s.storages[0], s.storages[1]};
    const pel_oracle::Area area = pel_oracle::commonArea(windows);
    if (!all_exports::isCommonRect(current)) {
        const bool shares = pel_oracle::sharesMemory(storages, windows[0], windows[1], area);
        CHECK((status == PELFUNC_E_MEMORY_OVERLAP) == shares, "verdict differs from the oracle's");
        return;
    }
    const bool refuses = all_exports::testsOverlap(current) &&
                         pel_oracle::refuses(storages, windows, all_exports::sourceCount(current));
    CHECK((status == PELFUNC_E_MEMORY_OVERLAP) == refuses, "verdict differs from the oracle's");
    if (!addressesAliased) {
        const std::vector<uint64_t> starts = pel_oracle::startAddresses(storages, windows, area);
        for (int k = 0; k < n; ++k)
            CHECK(*out.addresses[k] == starts[k], "a start address differs from the oracle's");
    }
    if (!intsAliased && out.empty != nullptr)
        CHECK(*out.empty == (area.empty ? 1 : 0), "the empty flag differs from the oracle's");
}

// ---- One input ---------------------------------------------------------------

void runExport(const Scene &s, Export e) {
    current = e;
    const Script &script = s.scripts[all_exports::ordinal(e) - 1];
    teqfake::reset();
    for (const auto &[key, status] : script.statuses)
        teqfake::setStatusAt(static_cast<Service>(key.first), key.second, status);
    for (const auto &[key, rect] : script.results)
        teqfake::setResultAt(static_cast<Service>(key.first), key.second, rect);

    OutputBlock real;
    std::memset(&real, 0xA5, sizeof real);
    std::memcpy(real.records, s.records, sizeof real.records);
    OutputBlock start;
    std::memcpy(&start, &real, sizeof start);
    const bool addressesAliased = (s.layout & 1) != 0;
    const bool intsAliased = (s.layout & 2) != 0;
    const bool addressesInRecords = (s.layout & 32) != 0;
    const bool intsInRecords = (s.layout & 64) != 0;
    teqfake::setOverwritesSecond((s.layout & 128) != 0);
    all_exports::Outputs out{};
    for (int k = 0; k < 6; ++k) {
        const int place = addressesAliased ? 0 : k;
        out.addresses[k] =
            addressesInRecords ? &real.records[place].firstPel : &real.addresses[place];
    }
    // In the records: fields that the start addresses and overlap tests use.
    int32_t *const ints[3] = {intsInRecords ? &real.records[0].x : &real.ints[0],
                              intsInRecords ? &real.records[1].rootY : &real.ints[1],
                              intsInRecords ? &real.records[1].pitch : &real.ints[2]};
    out.width = (s.layout & 4) != 0 ? nullptr : ints[0];
    out.height = (s.layout & 8) != 0 ? nullptr : ints[intsAliased ? 0 : 1];
    out.empty = (s.layout & 16) != 0 ? nullptr : ints[intsAliased ? 0 : 2];
    out.rect = &real.rect;

    all_exports::Inputs in{};
    for (int k = 0; k < 6; ++k) in.windows[k] = &real.records[k];
    for (int k = 0; k < 3; ++k) in.images[k] = teqfake::handleOf(s.images[k]);
    in.sourceCount = s.sourceCount;

    const int32_t status = all_exports::call(e, in, out);

    Expectation x(script, real, start);
    int32_t expected = 0;
    const int identity[6] = {0, 1, 2, 3, 4, 5};
    // Where the oracle applies: the windows behind the call, and whether the
    // outputs it compares are its own (not aliased).
    const int *oracleWindows = identity;
    bool oracleOutputs = true;
    switch (all_exports::kind(e)) {
        case all_exports::Kind::windowOverlap:
            expected =
                expectOverlap(x, s.records[0], s.records[1], &real.records[0], &real.records[1]);
            break;
        case all_exports::Kind::imageOverlap:
            expected = expectImageOverlap(x, s, in);
            oracleWindows = s.imageWindow;
            oracleOutputs = false;
            break;
        case all_exports::Kind::commonRect:
        case all_exports::Kind::commonRectUnchecked:
            expected = expectCommonRect(x, s.records, out);
            break;
        case all_exports::Kind::destRect:
            expected = expectDestRect(x, s, in, out);
            oracleWindows = nullptr;  // the oracle knows no destination rectangle
            break;
    }
    x.finish(expected, status);

    if (script.truthful && oracleWindows != nullptr)
        checkAgainstOracle(s, oracleWindows, status, out, !oracleOutputs || addressesAliased,
                           !oracleOutputs || intsAliased);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Reader reader(data, size);
    const Scene scene = decode(reader);
    for (Export e : all_exports::everyExport) runExport(scene, e);
    return 0;
}
