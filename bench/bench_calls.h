// bench_calls.h - one export on one path, ready to be called again and again,
// and its floor.  Shared by the benchmark and the instruction-count driver so
// that both measure the very same calls.
#ifndef TEQIP_BENCH_CALLS_H
#define TEQIP_BENCH_CALLS_H

#include <cstddef>
#include <string>
#include <utility>

#include "bench_cases.h"
#include "bench_images.h"

namespace bench {

// The outputs that the exports write.
struct Outputs {
    uint64_t addresses[6] = {};
    int32_t width = 0;
    int32_t height = 0;
    int32_t empty = 0;
    rect32 rect{};
};

// The exports as pointers, one member per row of the registry, named as
// the row: those the program links by default, or those of another build of
// the library loaded beside it.
struct Api {
#define BENCH_API_MEMBER(name, ...) decltype(&teqip_pelfunc_##name) name = teqip_pelfunc_##name;
    TEQIP_ALL_EXPORTS(BENCH_API_MEMBER)
#undef BENCH_API_MEMBER
};

// Api's member for export E.
template <Export E>
struct ApiSlot;
#define BENCH_API_SLOT(name, ...)                  \
    template <>                                    \
    struct ApiSlot<Export::name> {                 \
        static constexpr auto member = &Api::name; \
    };
TEQIP_ALL_EXPORTS(BENCH_API_SLOT)
#undef BENCH_API_SLOT

template <Export E>
inline auto fnOf(const Api &api) {
    return api.*ApiSlot<E>::member;
}

inline const Api linkedApi{};

template <typename Fn, size_t... K>
inline int32_t callCommonRect(Fn fn, const windowConst *const *w, Outputs &o,
                              std::index_sequence<K...>) {
    return fn(w[K]..., &o.addresses[K]..., &o.width, &o.height, &o.empty);
}

// One call of window-record export E, as a pel operation makes it.
template <Export E>
inline int32_t callWindows(const WindowSet &s, Outputs &o, const Api &api) {
    const windowConst *const *w = s.windows.data();
    constexpr all_exports::Kind kind = all_exports::kind(E);
    if constexpr (kind == all_exports::Kind::windowOverlap) {
        return fnOf<E>(api)(w[0], w[1]);
    } else {
        static_assert(all_exports::isCommonRect(E), "not an export of window records");
        return callCommonRect(fnOf<E>(api), w, o,
                              std::make_index_sequence<all_exports::windowCount(E)>{});
    }
}

// The floor of a window-record export.
inline Floor planWindows(Export e, const WindowSet &s) {
    return all_exports::kind(e) == all_exports::Kind::windowOverlap
               ? planOverlap(*s.windows[0], *s.windows[1])
               : planGcr(s, all_exports::testsOverlap(e));
}

// Everything one export needs on one path, made once before it is called
// again and again.
struct Prepared {
    Prepared(Export e, Path path, Scale scale) {
        if (all_exports::takesImages(e)) {
            makeImages(e, path, scale, images);
        } else {
            makeWindows(e, path, scale, windows);
            floor = planWindows(e, windows);
        }
    }

    WindowSet windows;
    ImageSet images;
    Floor floor;
    Outputs out;
};

template <Export E>
inline int32_t callExportOf(Prepared &p, const Api &api) {
    constexpr all_exports::Kind kind = all_exports::kind(E);
    if constexpr (kind == all_exports::Kind::imageOverlap) {
        return fnOf<E>(api)(p.images.a, p.images.b);
    } else if constexpr (kind == all_exports::Kind::destRect) {
        const DestRectCall &d = p.images.dest;
        return fnOf<E>(api)(d.src0, d.src1, d.dst, d.sourceCount, &p.out.rect);
    } else {
        return callWindows<E>(p.windows, p.out, api);
    }
}
template <Export E>
inline int32_t callExport(Prepared &p) {
    return callExportOf<E>(p, linkedApi);
}

// The service calls alone that export E makes on the prepared path.
template <Export E>
inline int32_t callFloor(Prepared &p) {
    constexpr all_exports::Kind kind = all_exports::kind(E);
    if constexpr (kind == all_exports::Kind::windowOverlap) {
        return floorCheckMemoryOverlap(p.windows.windows[0], p.windows.windows[1], p.floor);
    } else if constexpr (kind == all_exports::Kind::imageOverlap) {
        return floorCheckMemoryOverlapImage(p.images.a, p.images.b, p.images.floor);
    } else if constexpr (kind == all_exports::Kind::destRect) {
        return floorGetTwoSourceDestRect(p.images.dest);
    } else {
        static_assert(all_exports::isCommonRect(E));
        return floorGcr(p.windows, p.floor);
    }
}

using CallFn = int32_t (*)(Prepared &);

// Export e's call and floor as plain functions, for tables of cases.
inline CallFn exportFn(Export e) {
    static constexpr auto fns =
        all_exports::perExport([](auto exp) -> CallFn { return callExport<decltype(exp)::value>; });
    static_assert(fns.size() == all_exports::exportCount);
    return fns[static_cast<size_t>(e)];
}
inline CallFn floorFn(Export e) {
    static constexpr auto fns =
        all_exports::perExport([](auto exp) -> CallFn { return callFloor<decltype(exp)::value>; });
    static_assert(fns.size() == all_exports::exportCount);
    return fns[static_cast<size_t>(e)];
}

// The counting drivers' loop (callgrind_driver.cpp, qemu_count_driver.cpp):
// every case at both scales, its call made once outside the count, so that
// lazy binding is not counted, then `calls` times between mark() and mark();
// then done("<export>/<path>/<scale>").  Calls into a shared library cannot
// be optimised away.
template <class Mark, class Done>
void countEveryCase(int calls, Mark mark, Done done) {
    for (const Case &c : allCases()) {
        for (Scale scale : {Scale::tiny, Scale::huge}) {
            Prepared prepared(c.exp, c.path, scale);
            const CallFn call = exportFn(c.exp);
            call(prepared);
            mark();
            for (int k = 0; k < calls; ++k) call(prepared);
            mark();
            done((std::string(nameOf(c.exp)) + "/" + nameOf(c.path) + "/" + nameOf(scale)).c_str());
        }
    }
}

}  // namespace bench

#endif
