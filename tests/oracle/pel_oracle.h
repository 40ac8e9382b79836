// pel_oracle.h - a brute-force model of windows into root storages, written
// from the definitions of pel memory rather than from the library's
// arithmetic, to judge the library's answers.
//
// A root storage is a range of addresses (no memory behind it): pel (column,
// row) of the storage occupies the pelSize bytes from
//   base + (row * pitch + column) * pelSize.
// A window is a rectangle of client pels placed somewhere in one storage.  The
// oracle enumerates pels one by one: the common rectangle is the set of client
// pels that lie in every window, a start address is the address of that set's
// top-left pel, and two windows share memory when the byte sets of their pels
// under the common rectangle intersect.
//
// The model holds for placements that stay inside a well-formed storage:
// pitch not 0, pels of 1 to 64 bytes, every pel's root column in
// [0, |pitch|) (so rows never alias), and coordinates small enough that no
// 32-bit difference wraps.  wellFormed() says whether a placement is one; the
// answers of the oracle mean nothing for the others.  Sizes are small, so
// enumeration costs little.
#ifndef TEQIP_TESTS_PEL_ORACLE_H
#define TEQIP_TESTS_PEL_ORACLE_H

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "teqip_records.h"

namespace pel_oracle {

struct Storage {
    uint64_t base;    // address of pel (0, 0)
    int32_t pitch;    // pels from a pel to the one below it; negative for bottom-up
    int32_t pelSize;  // bytes per pel
};

// A window: `width` x `height` client pels from client (x, y), whose first
// pel lies at root column rootX, row rootY of storage `storage`.
struct Placement {
    int storage;
    int32_t rootX, rootY;
    int32_t x, y;
    int32_t width, height;
};

// A set of client pels that forms a rectangle, or none.
struct Area {
    bool empty = true;
    int64_t x = 0, y = 0, width = 0, height = 0;
};

// Keeps coordinates far from the 32-bit limits and sizes enumerable.
inline bool wellFormed(const Storage &s, const Placement &p) {
    const int64_t limit = int64_t{1} << 20;
    auto small = [&](int64_t v) { return v > -limit && v < limit; };
    return s.pitch != 0 && s.pelSize > 0 && s.pelSize <= 64 && p.width >= 0 && p.height >= 0 &&
           p.width <= 64 && p.height <= 64 && p.rootX >= 0 &&
           int64_t{p.rootX} + p.width <= std::llabs(s.pitch) && small(p.rootY) && small(p.x) &&
           small(p.y) && small(s.pitch);
}

inline bool contains(const Placement &p, int64_t px, int64_t py) {
    return px >= p.x && px < int64_t{p.x} + p.width && py >= p.y && py < int64_t{p.y} + p.height;
}

// The client pels that lie in every window, found pel by pel over the first.
inline Area commonArea(const std::vector<Placement> &windows) {
    Area area;
    int64_t right = 0, bottom = 0;
    const Placement &first = windows.front();
    for (int64_t py = first.y; py < int64_t{first.y} + first.height; ++py) {
        for (int64_t px = first.x; px < int64_t{first.x} + first.width; ++px) {
            if (!std::all_of(windows.begin(), windows.end(),
                             [&](const Placement &w) { return contains(w, px, py); }))
                continue;
            if (area.empty) {
                area = Area{false, px, py, 0, 0};
                right = px;
                bottom = py;
            }
            area.x = std::min(area.x, px);
            area.y = std::min(area.y, py);
            right = std::max(right, px);
            bottom = std::max(bottom, py);
        }
    }
    if (!area.empty) {
        area.width = right - area.x + 1;
        area.height = bottom - area.y + 1;
    }
    return area;
}

// The address of client pel (px, py) of window p, through its root position.
inline uint64_t pelAddress(const Storage &s, const Placement &p, int64_t px, int64_t py) {
    const int64_t rootColumn = px - p.x + p.rootX;
    const int64_t rootRow = py - p.y + p.rootY;
    // Unsigned, so that a placement outside the model (built for the fuzzer's
    // records only) wraps instead of overflowing.
    const uint64_t offset =
        static_cast<uint64_t>(rootRow) * static_cast<uint64_t>(int64_t{s.pitch}) +
        static_cast<uint64_t>(rootColumn);
    return s.base + offset * static_cast<uint64_t>(int64_t{s.pelSize});
}

// The record the image library would fill for window p of storage s.
inline windowConst makeWindow(const Storage &s, const Placement &p) {
    windowConst w{};
    w.width = p.width;
    w.height = p.height;
    w.x = p.x;
    w.y = p.y;
    w.rootX = p.rootX;
    w.rootY = p.rootY;
    w.pitch = s.pitch;
    w.pelSize = s.pelSize;
    w.firstPel = pelAddress(s, p, p.x, p.y);
    return w;
}

// Every byte that window p's pels under `area` occupy.
inline std::set<uint64_t> bytesUnder(const Storage &s, const Placement &p, const Area &area) {
    std::set<uint64_t> bytes;
    if (area.empty) return bytes;
    for (int64_t py = area.y; py < area.y + area.height; ++py)
        for (int64_t px = area.x; px < area.x + area.width; ++px)
            for (int32_t b = 0; b < s.pelSize; ++b) bytes.insert(pelAddress(s, p, px, py) + b);
    return bytes;
}

// Whether windows a and b share memory under `area`: only windows of one
// storage can, and they do when some byte belongs to a pel of each.
inline bool sharesMemory(const std::vector<Storage> &storages, const Placement &a,
                         const Placement &b, const Area &area) {
    if (a.storage != b.storage) return false;
    const Storage &s = storages[a.storage];
    const std::set<uint64_t> bytesA = bytesUnder(s, a, area);
    for (uint64_t byte : bytesUnder(s, b, area))
        if (bytesA.count(byte) != 0) return true;
    return false;
}

// Start addresses of every window under the common area; all 0 when it is
// empty, as the library reports them.
inline std::vector<uint64_t> startAddresses(const std::vector<Storage> &storages,
                                            const std::vector<Placement> &windows,
                                            const Area &area) {
    std::vector<uint64_t> starts;
    for (const Placement &w : windows)
        starts.push_back(area.empty ? 0 : pelAddress(storages[w.storage], w, area.x, area.y));
    return starts;
}

// The verdict of a common-rectangle call over `windows`, the first
// `sourceCount` of them sources: refused when some pair with a destination in
// it starts at two different addresses and shares memory.  Sources may share
// memory with each other; an empty common area refuses nothing.
inline bool refuses(const std::vector<Storage> &storages, const std::vector<Placement> &windows,
                    int sourceCount) {
    const Area area = commonArea(windows);
    if (area.empty) return false;
    const std::vector<uint64_t> starts = startAddresses(storages, windows, area);
    const int n = static_cast<int>(windows.size());
    for (int i = 0; i < n; ++i)
        for (int j = std::max(i + 1, sourceCount); j < n; ++j)
            if (starts[i] != starts[j] && sharesMemory(storages, windows[i], windows[j], area))
                return true;
    return false;
}

}  // namespace pel_oracle

#endif
