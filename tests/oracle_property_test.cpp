// The exports against the brute-force oracle (oracle/pel_oracle.h), on many
// random layouts of small windows in a few root storages, with the real
// stand-in sibling libraries.  The seeds are fixed, so every run checks the
// same cases; each property also counts how often its interesting outcomes
// came up, so that a generator that stops producing them fails the test
// instead of passing it vacuously.  A failure prints the case whole: every
// field of the records the library reads, the oracle's common rectangle, and
// what the oracle expects beside what the call gave.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "all_exports.h"
#include "pel_oracle.h"
#include "splitmix64.h"
#include "teqimg.h"
#include "teqip_pelfunc.h"

namespace {

using all_exports::Export;
using pel_oracle::Area;
using pel_oracle::Placement;
using pel_oracle::Storage;

// Seeded, so that every run checks the same layouts.
struct Rng : SplitMix64 {
    int32_t in(int32_t lo, int32_t hi) {
        return lo + static_cast<int32_t>(next() % static_cast<uint64_t>(int64_t{hi} - lo + 1));
    }
    bool chance(int percent) { return in(0, 99) < percent; }
};

constexpr int scenes = 20000;

struct Scene {
    std::vector<Storage> storages;
    std::vector<Placement> windows;
    std::vector<windowConst> records;
};

// Most windows share storage 0, so that overlaps are common; some are copies
// of an earlier window (an operation in place) or sit at its root position
// with another client origin (same memory, different pels under the common
// rectangle).  Storages 1 and 2 lie far from it and from each other.
Scene makeScene(Rng &rng, int count) {
    Scene s;
    for (uint64_t k = 0; k < 3; ++k) {
        const int32_t pitch = rng.in(8, 16) * (rng.chance(30) ? -1 : 1);
        s.storages.push_back(
            Storage{((k + 1) << 36) + uint64_t(rng.in(0, 1 << 20)) * 64, pitch, rng.in(1, 8)});
    }
    for (int i = 0; i < count; ++i) {
        if (i > 0 && rng.chance(15)) {
            s.windows.push_back(s.windows[rng.in(0, i - 1)]);
        } else if (i > 0 && rng.chance(10)) {
            Placement p = s.windows[rng.in(0, i - 1)];
            p.x += rng.in(-2, 2);
            p.y += rng.in(-2, 2);
            s.windows.push_back(p);
        } else {
            Placement p{};
            p.storage = rng.chance(80) ? 0 : rng.in(1, 2);
            const int32_t span = std::abs(s.storages[p.storage].pitch);
            p.width = rng.chance(2) ? 0 : rng.in(3, 7);
            p.height = rng.chance(2) ? 0 : rng.in(3, 7);
            p.rootX = rng.in(0, span - p.width);
            p.rootY = rng.in(-2, 6);
            p.x = rng.in(-1, 1);
            p.y = rng.in(-1, 1);
            s.windows.push_back(p);
        }
    }
    for (const Placement &p : s.windows)
        s.records.push_back(pel_oracle::makeWindow(s.storages[p.storage], p));
    return s;
}

all_exports::Inputs inputsOf(const Scene &s) {
    all_exports::Inputs in{};
    for (size_t k = 0; k < s.records.size(); ++k) in.windows[k] = &s.records[k];
    return in;
}

// ---- Failure messages ----------------------------------------------------------

// Every field of a record that the library reads.
std::string describe(const windowConst &w) {
    std::ostringstream out;
    out << "client (" << w.x << ", " << w.y << ") " << w.width << " by " << w.height << ", root ("
        << w.rootX << ", " << w.rootY << "), pitch " << w.pitch << ", pel size " << w.pelSize
        << ", first pel 0x" << std::hex << w.firstPel;
    return out.str();
}
std::string describe(const Area &a) {
    if (a.empty) return "empty";
    std::ostringstream out;
    out << "(" << a.x << ", " << a.y << ") " << a.width << " by " << a.height;
    return out.str();
}
std::string describe(const rect32 &r) {
    std::ostringstream out;
    out << "(" << r.x << ", " << r.y << ") " << r.width << " by " << r.height;
    return out.str();
}
std::string describe(const std::vector<Storage> &storages) {
    std::ostringstream out;
    for (size_t k = 0; k < storages.size(); ++k)
        out << "\n  storage " << k << ": base 0x" << std::hex << storages[k].base << std::dec
            << ", pitch " << storages[k].pitch << ", pel size " << storages[k].pelSize;
    return out.str();
}
std::string describeStatus(int32_t status) {
    return status == PELFUNC_E_MEMORY_OVERLAP ? "PELFUNC_E_MEMORY_OVERLAP" : std::to_string(status);
}

// A scene's storages and records, the records in call order; with a source
// count, each named source or destination.
std::string describe(const Scene &s, int sources = -1) {
    std::ostringstream out;
    out << describe(s.storages);
    for (size_t k = 0; k < s.records.size(); ++k) {
        out << "\n  window " << k << " (";
        if (sources >= 0) out << (static_cast<int>(k) < sources ? "source, " : "destination, ");
        out << "storage " << s.windows[k].storage << "): " << describe(s.records[k]);
    }
    return out.str();
}

// What the oracle says a common-rectangle call gives.
struct Expected {
    bool refused = false;
    Area area;
    std::vector<uint64_t> starts;
};

std::string describe(const Expected &x) {
    std::ostringstream out;
    out << (x.refused ? "status PELFUNC_E_MEMORY_OVERLAP" : "status >= 0") << ", empty "
        << (x.area.empty ? 1 : 0);
    if (!x.area.empty) out << ", " << x.area.width << " by " << x.area.height;
    out << ", starts" << std::hex;
    for (uint64_t a : x.starts) out << " 0x" << a;
    return out.str();
}
std::string describe(const all_exports::Result &r, int count) {
    std::ostringstream out;
    out << "status " << describeStatus(r.status) << ", empty " << r.empty << ", " << r.width
        << " by " << r.height << ", starts" << std::hex;
    for (int k = 0; k < count; ++k) out << " 0x" << r.addresses[k];
    return out.str();
}

// Whether a call's outputs are what the oracle expects: the empty flag and
// every start address always; for an empty common rectangle a width or height
// of 0 and success; otherwise the size, and the refusal or success.
testing::AssertionResult matches(const all_exports::Result &r, const Expected &x) {
    const int count = static_cast<int>(x.starts.size());
    std::vector<std::string> wrong;
    if (r.empty != (x.area.empty ? 1 : 0)) wrong.push_back("the empty flag");
    for (int k = 0; k < count; ++k)
        if (r.addresses[k] != x.starts[k]) wrong.push_back("start address " + std::to_string(k));
    if (x.area.empty) {
        if (r.width != 0 && r.height != 0) wrong.push_back("a size with pels");
        if (r.status < 0) wrong.push_back("the status");
    } else {
        if (r.width != x.area.width || r.height != x.area.height) wrong.push_back("the size");
        if (x.refused ? r.status != PELFUNC_E_MEMORY_OVERLAP : r.status < 0)
            wrong.push_back("the status");
    }
    if (wrong.empty()) return testing::AssertionSuccess();
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << "wrong:";
    for (size_t k = 0; k < wrong.size(); ++k) failure << (k == 0 ? " " : ", ") << wrong[k];
    return failure << "\n  expected: " << describe(x) << "\n  actual:   " << describe(r, count);
}

TEST(OracleProperty, OverlapVerdictIsSharedMemory) {
    Rng rng{{1}};
    int overlapping = 0, apartInOneStorage = 0;
    for (int n = 0; n < scenes; ++n) {
        const Scene s = makeScene(rng, 2);
        const Area area = pel_oracle::commonArea(s.windows);
        const bool shares = pel_oracle::sharesMemory(s.storages, s.windows[0], s.windows[1], area);
        const int32_t status = teqip_pelfunc_checkMemoryOverlap(&s.records[0], &s.records[1]);
        const bool asOracle = shares ? status == PELFUNC_E_MEMORY_OVERLAP : status >= 0;
        ASSERT_TRUE(asOracle) << "scene " << n << describe(s) << "\n  common rectangle "
                              << describe(area) << "\n  expected: "
                              << (shares ? "PELFUNC_E_MEMORY_OVERLAP" : "status >= 0")
                              << "\n  actual:   " << describeStatus(status);
        overlapping += shares;
        apartInOneStorage += !shares && s.windows[0].storage == s.windows[1].storage;
    }
    EXPECT_GT(overlapping, scenes / 20);
    EXPECT_GT(apartInOneStorage, scenes / 20);
}

// ---- Outside the model: a row that runs past the pitch --------------------------

// The case the public header warns about.  Pitch 64, 1-byte pels, one root
// storage: src 8 by 2 at root (60, 0), dst 8 by 2 at root (0, 1), both at
// client (0, 0).  src's rows run past the storage's row into the next one
// (root columns 60 to 67 of a 64-pel row), so src is no well-formed
// placement, and its first row's last 4 pels are the bytes of dst's first
// row's first 4, its second row's those of dst's second row: 8 bytes shared.
// The verdict is about root rectangles, (60, 0, 8, 2) and (0, 1, 8, 2), which
// share no pel: gcr1s1d passes the pair and checkMemoryOverlap finds them
// apart.
TEST(OverlapVerdict, RowPastThePitchSharesBytesTheVerdictDoesNotSee) {
    const Storage storage{0x10000, 64, 1};
    const std::vector<Storage> storages{storage};
    const Placement src{0, 60, 0, 0, 0, 8, 2};
    const Placement dst{0, 0, 1, 0, 0, 8, 2};
    EXPECT_FALSE(pel_oracle::wellFormed(storage, src));
    EXPECT_TRUE(pel_oracle::wellFormed(storage, dst));

    // The bytes: src covers 60..67 and 124..131, dst 64..71 and 128..135.
    const Area area = pel_oracle::commonArea({src, dst});
    ASSERT_FALSE(area.empty);
    const std::set<uint64_t> srcBytes = pel_oracle::bytesUnder(storage, src, area);
    std::vector<uint64_t> shared;
    for (uint64_t byte : pel_oracle::bytesUnder(storage, dst, area))
        if (srcBytes.count(byte) != 0) shared.push_back(byte - storage.base);
    EXPECT_EQ(shared, (std::vector<uint64_t>{64, 65, 66, 67, 128, 129, 130, 131}));
    EXPECT_TRUE(pel_oracle::sharesMemory(storages, src, dst, area));

    // The library's verdict and outputs.
    const windowConst srcRecord = pel_oracle::makeWindow(storage, src);
    const windowConst dstRecord = pel_oracle::makeWindow(storage, dst);
    uint64_t srcStart = 0, dstStart = 0;
    int32_t width = 0, height = 0, empty = -1;
    EXPECT_EQ(teqip_pelfunc_gcr1s1d(&srcRecord, &dstRecord, &srcStart, &dstStart, &width, &height,
                                    &empty),
              0);
    EXPECT_EQ(srcStart, storage.base + 60);
    EXPECT_EQ(dstStart, storage.base + 64);
    EXPECT_EQ(width, 8);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(empty, 0);
    EXPECT_EQ(teqip_pelfunc_checkMemoryOverlap(&srcRecord, &dstRecord), 0);
}

// ---- The common-rectangle exports ---------------------------------------------

class CommonRectProperty : public testing::TestWithParam<Export> {};

TEST_P(CommonRectProperty, OutputsAndVerdictMatchTheOracle) {
    const Export e = GetParam();
    const int count = all_exports::windowCount(e);
    const int sources = all_exports::sourceCount(e);
    // Seeded by the export's ordinal, its stable key (all_exports.h): a new
    // export draws other layouts and changes no other export's.
    Rng rng{{99 + static_cast<uint64_t>(all_exports::ordinal(e))}};
    int empty = 0, refused = 0, passed = 0, inPlaceSharing = 0;
    for (int n = 0; n < scenes; ++n) {
        const Scene s = makeScene(rng, count);
        Expected expected;
        expected.area = pel_oracle::commonArea(s.windows);
        expected.starts = pel_oracle::startAddresses(s.storages, s.windows, expected.area);
        expected.refused = !expected.area.empty && all_exports::testsOverlap(e) &&
                           pel_oracle::refuses(s.storages, s.windows, sources);
        const auto r = all_exports::run(e, inputsOf(s));
        ASSERT_TRUE(matches(r, expected)) << "scene " << n << describe(s, sources)
                                          << "\n  common rectangle " << describe(expected.area);
        if (expected.area.empty) {
            ++empty;
            continue;
        }
        expected.refused ? ++refused : ++passed;
        // A destination that starts where another window starts and shares
        // its memory: the pair the library must skip rather than refuse.
        for (int j = sources; j < count; ++j)
            for (int i = 0; i < j; ++i)
                inPlaceSharing +=
                    expected.starts[i] == expected.starts[j] &&
                    pel_oracle::sharesMemory(s.storages, s.windows[i], s.windows[j], expected.area);
    }
    EXPECT_GT(empty, scenes / 50);
    EXPECT_GT(passed, scenes / 50);
    EXPECT_GT(inPlaceSharing, scenes / 50);
    if (all_exports::testsOverlap(e)) {
        EXPECT_GT(refused, scenes / 50);
    }
}

std::vector<Export> commonRectExports() {
    std::vector<Export> exports;
    for (Export e : all_exports::everyExport)
        if (all_exports::isCommonRect(e)) exports.push_back(e);
    return exports;
}

INSTANTIATE_TEST_SUITE_P(Exports, CommonRectProperty, testing::ValuesIn(commonRectExports()),
                         [](const testing::TestParamInfo<Export> &info) {
                             return std::string(all_exports::name(info.param));
                         });

// ---- The image exports, on stand-in images -----------------------------------

// An image and its window as the oracle sees it.
struct Owned {
    teqimg_image *image = nullptr;
    Placement placement{};
};

class ImageScene {
public:
    ~ImageScene() {
        for (teqimg_image *image : images_) teqimg_image_free(image);
    }
    // A root image of its own storage, `span` pels wide, bottom-up or not.
    int addStorage(Rng &rng) {
        teqimg_image *root = nullptr;
        EXPECT_EQ(teqimg_image_create(rng.in(8, 20), 12, rng.in(1, 8), rng.chance(40), &root), 0);
        images_.push_back(root);
        windowConst w{};
        EXPECT_EQ(teqimg_windowConst_init(&w, root), 0);
        storages.push_back(Storage{w.firstPel, w.pitch, w.pelSize});
        roots_.push_back(root);
        return static_cast<int>(storages.size()) - 1;
    }
    // A window image into storage `k`, sometimes without pels.
    Owned addWindow(Rng &rng, int k) {
        const int32_t span = std::abs(storages[k].pitch);
        Owned o;
        o.placement.storage = k;
        o.placement.width = rng.chance(5) ? 0 : rng.in(2, 6);
        o.placement.height = rng.chance(5) ? 0 : rng.in(2, 6);
        o.placement.rootX = rng.in(0, span - o.placement.width);
        o.placement.rootY = rng.in(0, 12 - o.placement.height);
        o.placement.x = rng.in(-2, 2);
        o.placement.y = rng.in(-2, 2);
        EXPECT_EQ(teqimg_image_createWindow(roots_[k], o.placement.rootX, o.placement.rootY,
                                            o.placement.width, o.placement.height, &o.image),
                  0);
        EXPECT_EQ(teqimg_image_setOrigin(o.image, o.placement.x, o.placement.y), 0);
        images_.push_back(o.image);
        return o;
    }
    teqimg_image *addUnbound(Rng &rng) {
        teqimg_image *image = nullptr;
        EXPECT_EQ(teqimg_image_createUnbound(rng.in(2, 6), rng.in(2, 6), &image), 0);
        EXPECT_EQ(teqimg_image_setOrigin(image, rng.in(-2, 2), rng.in(-2, 2)), 0);
        images_.push_back(image);
        return image;
    }
    std::vector<Storage> storages;

private:
    std::vector<teqimg_image *> images_;
    std::vector<teqimg_image *> roots_;
};

// An image as the library sees it through the image library: whether it is
// bound, its window rectangle and, bound, its record.
std::string describe(imageConst image) {
    int32_t bound = 0;
    rect32 window{};
    windowConst record{};
    std::ostringstream out;
    if (teqimg_imageConst_getIsBound(image, &bound) < 0 ||
        teqimg_imageConst_getWindow(image, &window) < 0) {
        out << "refused by the image library";
    } else if (bound == 0) {
        out << "unbound, window " << describe(window);
    } else if (teqimg_windowConst_init(&record, image) < 0) {
        out << "bound, window " << describe(window) << ", no record";
    } else {
        out << "bound, window " << describe(window) << ", record " << describe(record);
    }
    return out.str();
}
std::string describeImages(const ImageScene &scene, const std::vector<imageConst> &images) {
    std::ostringstream out;
    out << describe(scene.storages);
    for (size_t k = 0; k < images.size(); ++k)
        out << "\n  image " << k << ": " << describe(images[k]);
    return out.str();
}

TEST(OracleProperty, ImageOverlapVerdictIsSharedMemory) {
    Rng rng{{2}};
    int overlapping = 0, apart = 0;
    for (int n = 0; n < scenes / 10; ++n) {
        ImageScene scene;
        scene.addStorage(rng);
        scene.addStorage(rng);
        const Owned a = scene.addWindow(rng, 0);
        const Owned b = rng.chance(10) ? a : scene.addWindow(rng, rng.chance(80) ? 0 : 1);
        const Area area = pel_oracle::commonArea({a.placement, b.placement});
        const bool shares =
            pel_oracle::sharesMemory(scene.storages, a.placement, b.placement, area);
        const int32_t status = teqip_pelfunc_checkMemoryOverlapImage(a.image, b.image);
        const bool asOracle = shares ? status == PELFUNC_E_MEMORY_OVERLAP : status >= 0;
        ASSERT_TRUE(asOracle) << "scene " << n << describeImages(scene, {a.image, b.image})
                              << "\n  common rectangle " << describe(area) << "\n  expected: "
                              << (shares ? "PELFUNC_E_MEMORY_OVERLAP" : "status >= 0")
                              << "\n  actual:   " << describeStatus(status);
        shares ? ++overlapping : ++apart;
    }
    EXPECT_GT(overlapping, scenes / 200);
    EXPECT_GT(apart, scenes / 200);
}

TEST(OracleProperty, DestRectIsThePelsCommonToTheImages) {
    Rng rng{{3}};
    int empty = 0, limitedByDestination = 0;
    for (int n = 0; n < scenes / 10; ++n) {
        ImageScene scene;
        scene.addStorage(rng);
        const Owned src0 = scene.addWindow(rng, 0);
        const Owned src1 = scene.addWindow(rng, 0);
        std::vector<Placement> covering{src0.placement, src1.placement};
        imageConst dst = nullptr;
        if (rng.chance(30)) {
            dst = scene.addUnbound(rng);  // an unbound destination limits nothing
        } else {
            const Owned bound = scene.addWindow(rng, 0);
            covering.push_back(bound.placement);
            dst = bound.image;
        }
        const Area area = pel_oracle::commonArea(covering);
        rect32 out{};
        const int32_t status =
            teqip_pelfunc_getTwoSourceDestRect(src0.image, src1.image, dst, 2, &out);
        // Empty: no pels, wherever the rectangle lies.  Otherwise exactly the area.
        const bool asOracle =
            status >= 0 && (area.empty ? out.width == 0 && out.height == 0
                                       : out.x == area.x && out.y == area.y &&
                                             out.width == area.width && out.height == area.height);
        ASSERT_TRUE(asOracle) << "scene " << n
                              << describeImages(scene, {src0.image, src1.image, dst})
                              << "\n  source count 2\n  expected: status >= 0, rectangle "
                              << (area.empty ? "0 by 0" : describe(area)) << "\n  actual:   status "
                              << describeStatus(status) << ", rectangle " << describe(out);
        if (area.empty) {
            ++empty;
            continue;
        }
        const Area sources = pel_oracle::commonArea({src0.placement, src1.placement});
        limitedByDestination += sources.width != area.width || sources.height != area.height;
    }
    EXPECT_GT(empty, scenes / 200);
    EXPECT_GT(limitedByDestination, scenes / 200);
}

}  // namespace
