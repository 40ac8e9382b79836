// While the exports run with the real stand-ins, the process makes no
// heap allocation and frees nothing.
//
// The count is the test binary's own.  In a plain build this executable
// defines malloc, calloc, realloc, free, the aligned allocators and
// operator new/delete, forwarding to glibc's __libc_ functions; a definition
// in the executable wins over libc's for every shared object of the process,
// so the library, the stand-ins and the C++ runtime all allocate through it.
// Under a sanitizer, which owns those symbols itself, the sanitizer's
// allocation hooks count instead.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "all_exports.h"
#include "standin_inputs.h"
#include "teqimg.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define TEQIP_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TEQIP_SANITIZER_ALLOCATOR 1
#endif

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
std::atomic<long> releases{0};

void noteAllocation() {
    if (counting.load(std::memory_order_relaxed)) ++allocations;
}
void noteRelease() {
    if (counting.load(std::memory_order_relaxed)) ++releases;
}

}  // namespace

#ifdef TEQIP_SANITIZER_ALLOCATOR

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void *,
                                                                             size_t),
                                                         void (*free_hook)(const volatile void *));

namespace {
const bool hooksInstalled = [] {
    return __sanitizer_install_malloc_and_free_hooks(
               [](const volatile void *, size_t) { noteAllocation(); },
               [](const volatile void *) { noteRelease(); }) != 0;
}();
}  // namespace

#else

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *pointer, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *pointer);

void *malloc(size_t size) noexcept {
    noteAllocation();
    return __libc_malloc(size);
}
void *calloc(size_t count, size_t size) noexcept {
    noteAllocation();
    return __libc_calloc(count, size);
}
void *realloc(void *pointer, size_t size) noexcept {
    noteAllocation();
    return __libc_realloc(pointer, size);
}
void *memalign(size_t alignment, size_t size) noexcept {
    noteAllocation();
    return __libc_memalign(alignment, size);
}
void *aligned_alloc(size_t alignment, size_t size) noexcept {
    noteAllocation();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void **out, size_t alignment, size_t size) noexcept {
    noteAllocation();
    void *pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr) return ENOMEM;
    *out = pointer;
    return 0;
}
void free(void *pointer) noexcept {
    noteRelease();
    __libc_free(pointer);
}
}  // extern "C"

namespace {
const bool hooksInstalled = true;

void *allocate(size_t size) {
    void *pointer = malloc(size == 0 ? 1 : size);
    if (pointer == nullptr) throw std::bad_alloc();
    return pointer;
}
void *allocate(size_t size, std::align_val_t alignment) {
    void *pointer = aligned_alloc(static_cast<size_t>(alignment), size == 0 ? 1 : size);
    if (pointer == nullptr) throw std::bad_alloc();
    return pointer;
}
}  // namespace

// The C++ runtime's own operator new would reach malloc too; these make the
// count independent of how it is built.
void *operator new(size_t size) { return allocate(size); }
void *operator new[](size_t size) { return allocate(size); }
void *operator new(size_t size, std::align_val_t alignment) { return allocate(size, alignment); }
void *operator new[](size_t size, std::align_val_t alignment) { return allocate(size, alignment); }
void *operator new(size_t size, const std::nothrow_t &) noexcept { return malloc(size ? size : 1); }
void *operator new[](size_t size, const std::nothrow_t &) noexcept {
    return malloc(size ? size : 1);
}
void operator delete(void *pointer) noexcept { free(pointer); }
void operator delete[](void *pointer) noexcept { free(pointer); }
void operator delete(void *pointer, size_t) noexcept { free(pointer); }
void operator delete[](void *pointer, size_t) noexcept { free(pointer); }
void operator delete(void *pointer, std::align_val_t) noexcept { free(pointer); }
void operator delete[](void *pointer, std::align_val_t) noexcept { free(pointer); }
void operator delete(void *pointer, size_t, std::align_val_t) noexcept { free(pointer); }
void operator delete[](void *pointer, size_t, std::align_val_t) noexcept { free(pointer); }
void operator delete(void *pointer, const std::nothrow_t &) noexcept { free(pointer); }
void operator delete[](void *pointer, const std::nothrow_t &) noexcept { free(pointer); }

#endif

namespace {

// Counts the allocations and releases made while it lives.
class Counting {
public:
    Counting() {
        allocations = 0;
        releases = 0;
        counting = true;
    }
    ~Counting() { counting = false; }
    Counting(const Counting &) = delete;
    Counting &operator=(const Counting &) = delete;
};

// The counter itself: it must see allocations made in other shared objects
// (libc, the C++ runtime, a stand-in library), or a zero below proves nothing.
TEST(NoAllocation, CounterSeesAllocationsOfEverySharedObject) {
    ASSERT_TRUE(hooksInstalled);
    struct Probe {
        const char *what;
        void (*run)();
    };
    const Probe probes[] = {
        // Through a volatile pointer: the compiler may elide an allocation it
        // sees freed unused (clang does for strdup and free).
        {"strdup in libc",
         [] {
             char *volatile copy = strdup("pel");
             free(copy);
         }},
        // Called by hand: a new-expression whose result is unused may be elided.
        {"operator new",
         [] {
             void *volatile pointer = ::operator new(16);
             ::operator delete(pointer);
         }},
        {"a stand-in's calloc",
         [] {
             teqimg_image *image = nullptr;
             if (teqimg_image_create(4, 4, 1, 0, &image) == 0) teqimg_image_free(image);
         }},
    };
    for (const Probe &probe : probes) {
        long seen = 0, freed = 0;
        {
            Counting counter;
            probe.run();
            seen = allocations;
            freed = releases;
        }
        EXPECT_GT(seen, 0) << probe.what;
        EXPECT_GT(freed, 0) << probe.what;
    }
}

TEST(NoAllocation, EveryExportAllocatesNothing) {
    const all_exports::StandinInputs inputs;
    const auto cases = inputs.cases();
    int exercised[all_exports::exportCount] = {};
    size_t index = 0;
    for (const auto &[e, in] : cases) {
        all_exports::Result result = all_exports::sentinels();
        long seen = 0, freed = 0;
        {
            Counting counter;
            result.status = all_exports::call(e, in, result.outputs());
            seen = allocations;
            freed = releases;
        }
        EXPECT_EQ(seen, 0) << all_exports::name(e) << ", case " << index << ", status "
                           << result.status;
        EXPECT_EQ(freed, 0) << all_exports::name(e) << ", case " << index << ", status "
                            << result.status;
        ++exercised[static_cast<int>(e)];
        ++index;
    }
    for (all_exports::Export e : all_exports::everyExport)
        EXPECT_GT(exercised[static_cast<int>(e)], 0) << all_exports::name(e);
}

}  // namespace
