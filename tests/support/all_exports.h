// all_exports.h - the registry of the library's exports, for the tests, the
// benchmarks and the fuzzer: every list of all exports that they hold (the
// enum, the names, the call adapter, the benchmarks' tables and cases, the
// oracle's and the fuzzer's per-export choices) is made from the one table
// TEQIP_ALL_EXPORTS of export_table.h (plain C, which the C digest driver
// reads too).
//
// Adding an export: declare and define it, list it in teqip_pelfunc.def, and
// give it a row in export_table.h (and, for a common-rectangle export, one in
// the table of tests/gcr_test.cpp, whose test fails without it); its
// service-call bound is exact (bench/floor_test.cpp fails unless its cases'
// longest path makes that many calls, the fuzzer if any input makes more).
// Then the next minor version, a CHANGELOG entry and the pages' counts of the
// exports, which stage docs holds to the .def (docs/testing.md, "The registry
// of the exports", has the whole list).  Every program that
// includes this header checks at compile time that the rows are exactly the
// .def's exports with the .def's ordinals (teqip_def_exports.h, which CMake
// writes from the .def), and the call adapter below stops the build where a
// row's kind or window count does not fit the export's declaration.
//
// Stable keys.  A row's ordinal is the export's key wherever a choice is made
// per export: the fuzzer reads its per-export scripts in ordinal order (a
// corpus file's bytes mean the same scripts for the same exports, whatever the
// rows' order) and the oracle property test seeds each export with 99 plus
// its ordinal.  Ordinals are the DLL's ABI and never change, so a new export,
// wherever its row goes, changes no existing seed and no existing corpus
// file's meaning: it takes the next ordinal, the fuzzer reads its script after
// all the others (bytes that older inputs do not have read as 0, a truthful
// fake), and its seed is one that no export had.  The enum's order is that of
// the rows and carries no meaning.
#ifndef TEQIP_TESTS_ALL_EXPORTS_H
#define TEQIP_TESTS_ALL_EXPORTS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <type_traits>
#include <utility>

#include "teqip_pelfunc.h"

// The table, TEQIP_ALL_EXPORTS: plain C, so that the C digest driver
// (tests/digest/) calls every export from the same rows.
#include "export_table.h"

namespace all_exports {

// What an export takes and gives, which says how to call it.
enum class Kind {
    windowOverlap,        // (winA, winB): the overlap verdict alone
    imageOverlap,         // (imageA, imageB): the overlap verdict alone
    commonRect,           // (windows, sources first; an address output each; width,
                          // height, empty): common rectangle, start addresses, overlap tests
    commonRectUnchecked,  // the same outputs without the overlap tests
    destRect,             // (src0, src1, dst, sourceCount, rect): the destination rectangle
};

enum class Export {
#define TEQIP_EXPORT_ENUM(name, ...) name,
    TEQIP_ALL_EXPORTS(TEQIP_EXPORT_ENUM)
#undef TEQIP_EXPORT_ENUM
};

struct Entry {
    const char *name;
    int ordinal;
    Kind kind;
    int windows;
    int sources;
    int serviceCallBound;
};

inline constexpr Entry registry[] = {
#define TEQIP_EXPORT_ENTRY(name, ordinal, kind, windows, sources, bound) \
    {#name, ordinal, Kind::kind, windows, sources, bound},
    TEQIP_ALL_EXPORTS(TEQIP_EXPORT_ENTRY)
#undef TEQIP_EXPORT_ENTRY
};
constexpr int exportCount = static_cast<int>(std::size(registry));

inline constexpr Export everyExport[] = {
#define TEQIP_EXPORT_VALUE(name, ...) Export::name,
    TEQIP_ALL_EXPORTS(TEQIP_EXPORT_VALUE)
#undef TEQIP_EXPORT_VALUE
};
static_assert(std::size(everyExport) == exportCount);

constexpr const Entry &entryOf(Export e) { return registry[static_cast<int>(e)]; }
constexpr const char *name(Export e) { return entryOf(e).name; }
constexpr int ordinal(Export e) { return entryOf(e).ordinal; }
constexpr Kind kind(Export e) { return entryOf(e).kind; }
// How many window records an export takes, and how many of them are sources.
constexpr int windowCount(Export e) { return entryOf(e).windows; }
constexpr int sourceCount(Export e) { return entryOf(e).sources; }
// The most service calls a call of the export may make.
constexpr int serviceCallBound(Export e) { return entryOf(e).serviceCallBound; }

constexpr bool takesImages(Export e) {
    return kind(e) == Kind::imageOverlap || kind(e) == Kind::destRect;
}
constexpr bool isCommonRect(Export e) {
    return kind(e) == Kind::commonRect || kind(e) == Kind::commonRectUnchecked;
}
// Whether a call may refuse with PELFUNC_E_MEMORY_OVERLAP.
constexpr bool testsOverlap(Export e) {
    return kind(e) == Kind::windowOverlap || kind(e) == Kind::imageOverlap ||
           kind(e) == Kind::commonRect;
}

inline void PrintTo(Export e, std::ostream *out) { *out << name(e); }

// The registry's own rules: ordinals 1 to exportCount, each once (tables
// keyed by ordinal have no holes), and window counts that the call adapter
// and its six window slots can serve.
constexpr bool ordinalsAreOneToCount() {
    for (int k = 0; k < exportCount; ++k) {
        if (registry[k].ordinal < 1 || registry[k].ordinal > exportCount) return false;
        for (int j = 0; j < k; ++j)
            if (registry[j].ordinal == registry[k].ordinal) return false;
    }
    return true;
}
static_assert(ordinalsAreOneToCount(), "the ordinals of TEQIP_ALL_EXPORTS are not 1 to its count");
constexpr bool windowCountsFit() {
    for (const Entry &e : registry) {
        const bool images = e.kind == Kind::imageOverlap || e.kind == Kind::destRect;
        if (images ? e.windows != 0 || e.sources != 0
                   : e.windows < 2 || e.windows > 6 || e.sources < 1 || e.sources >= e.windows ||
                         (e.kind == Kind::windowOverlap && e.windows != 2))
            return false;
    }
    return true;
}
static_assert(windowCountsFit(), "a row of TEQIP_ALL_EXPORTS has window counts no call takes");

// The export of each ordinal.
constexpr Export byOrdinal(int ordinal) {
    for (int k = 0; k < exportCount; ++k)
        if (registry[k].ordinal == ordinal) return static_cast<Export>(k);
    return static_cast<Export>(0);
}

// A table with one entry per export, in the registry's order, from
// make(std::integral_constant<Export, e>) for each export e: for tables of
// functions instantiated per export, which can then be indexed by the enum.
template <typename Make, size_t... K>
constexpr auto tableOf(Make make, std::index_sequence<K...>) {
    return std::array{make(std::integral_constant<Export, static_cast<Export>(K)>{})...};
}
template <typename Make>
constexpr auto perExport(Make make) {
    using Table = decltype(tableOf(make, std::make_index_sequence<exportCount>{}));
    static_assert(std::tuple_size_v<Table> == exportCount);
    return tableOf(make, std::make_index_sequence<exportCount>{});
}

// ---- Checked against the export list ----------------------------------------

constexpr bool sameText(const char *a, const char *b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}
// Whether the registry lists `symbol` (with its teqip_pelfunc_ prefix) at
// `ord`.
constexpr bool listed(const char *symbol, int ord) {
    constexpr const char prefix[] = "teqip_pelfunc_";
    for (size_t k = 0; k + 1 < sizeof prefix; ++k)
        if (symbol[k] != prefix[k]) return false;
    for (const Entry &e : registry)
        if (e.ordinal == ord && sameText(symbol + sizeof prefix - 1, e.name)) return true;
    return false;
}

}  // namespace all_exports

// TEQIP_DEF_EXPORTS(X): X(symbol, ordinal) for each export of the .def.
#include "teqip_def_exports.h"

namespace all_exports {
#define TEQIP_EXPORT_LISTED(symbol, ord)                                             \
    static_assert(listed(#symbol, ord), "teqip_pelfunc.def lists " #symbol " @" #ord \
                                        ", which TEQIP_ALL_EXPORTS lacks or numbers otherwise");
TEQIP_DEF_EXPORTS(TEQIP_EXPORT_LISTED)
#undef TEQIP_EXPORT_LISTED
#define TEQIP_EXPORT_ONE(...) +1
static_assert(exportCount == 0 TEQIP_DEF_EXPORTS(TEQIP_EXPORT_ONE),
              "TEQIP_ALL_EXPORTS and teqip_pelfunc.def list different numbers of exports");
#undef TEQIP_EXPORT_ONE

// ---- Calling any export ------------------------------------------------------

// Everything a call may be given.  Windows are used in order (sources first),
// images as imageA, imageB or src0, src1, dst.
struct Inputs {
    const windowConst *windows[6];
    imageConst images[3];
    int32_t sourceCount;  // of getTwoSourceDestRect
};
struct Outputs {
    uint64_t *addresses[6];
    int32_t *width;
    int32_t *height;
    int32_t *empty;
    rect32 *rect;
};

template <typename Fn, size_t... K>
int32_t callCommonRect(Fn fn, const Inputs &in, const Outputs &out, std::index_sequence<K...>) {
    return fn(in.windows[K]..., out.addresses[K]..., out.width, out.height, out.empty);
}

// One call of export E, through `fn`, which has E's type: the arguments its
// kind and window count say.
template <Export E, typename Fn>
int32_t callAs(Fn fn, const Inputs &in, const Outputs &out) {
    constexpr Kind k = kind(E);
    if constexpr (k == Kind::windowOverlap) {
        return fn(in.windows[0], in.windows[1]);
    } else if constexpr (k == Kind::imageOverlap) {
        return fn(in.images[0], in.images[1]);
    } else if constexpr (k == Kind::destRect) {
        return fn(in.images[0], in.images[1], in.images[2], in.sourceCount, out.rect);
    } else {
        static_assert(k == Kind::commonRect || k == Kind::commonRectUnchecked);
        return callCommonRect(fn, in, out, std::make_index_sequence<windowCount(E)>{});
    }
}

inline int32_t call(Export e, const Inputs &in, const Outputs &out) {
    switch (e) {
#define TEQIP_EXPORT_CALL(name, ...) \
    case Export::name: return callAs<Export::name>(teqip_pelfunc_##name, in, out);
        TEQIP_ALL_EXPORTS(TEQIP_EXPORT_CALL)
#undef TEQIP_EXPORT_CALL
    }
    return 0;
}

// The outputs of one call held by value, for comparing calls.
struct Result {
    int32_t status = 0;
    uint64_t addresses[6] = {};
    int32_t width = 0, height = 0, empty = 0;
    rect32 rect{};

    Outputs outputs() {
        return Outputs{{&addresses[0], &addresses[1], &addresses[2], &addresses[3], &addresses[4],
                        &addresses[5]},
                       &width,
                       &height,
                       &empty,
                       &rect};
    }
    bool operator==(const Result &o) const {
        for (int k = 0; k < 6; ++k)
            if (addresses[k] != o.addresses[k]) return false;
        return status == o.status && width == o.width && height == o.height && empty == o.empty &&
               rect.x == o.rect.x && rect.y == o.rect.y && rect.width == o.rect.width &&
               rect.height == o.rect.height;
    }
};

inline void PrintTo(const Result &r, std::ostream *out) {
    *out << "status " << r.status << ", addresses" << std::hex;
    for (uint64_t a : r.addresses) *out << " 0x" << a;
    *out << std::dec << ", width " << r.width << ", height " << r.height << ", empty " << r.empty
         << ", rect (" << r.rect.x << ", " << r.rect.y << ", " << r.rect.width << ", "
         << r.rect.height << ")";
}

// A Result whose every output holds a pattern that no call writes by chance,
// so that an output left untouched is seen.
inline Result sentinels() {
    Result r;
    for (uint64_t &a : r.addresses) a = 0xA5A5A5A5A5A5A5A5u;
    r.width = r.height = r.empty = static_cast<int32_t>(0xA5A5A5A5u);
    r.rect = rect32{r.width, r.width, r.width, r.width};
    return r;
}

// Runs one call with every output fed from a Result that starts as `fill`.
inline Result run(Export e, const Inputs &in, const Result &fill = Result{}) {
    Result r = fill;
    r.status = call(e, in, r.outputs());
    return r;
}

}  // namespace all_exports

#endif
