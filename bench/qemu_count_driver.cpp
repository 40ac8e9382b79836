// The callgrind driver's calls (callgrind_driver.cpp), for counting the
// library's own instructions where valgrind does not run: under qemu-user,
// whose log of every executed instruction bench/qemu_count.py reads.  It
// prints where the library and the sibling libraries lie (their mappings,
// as /proc/self/maps shows them; qemu-user shows the guest's) and the address
// of a marker function called once before and once after the counted calls
// of each case, in case order:
//
//   code <first>-<end> <file>   (hex, one line per mapping)
//   marker <address>            (hex)
//   case <export>/<path>/<scale>
//
//   qemu-<arch> -singlestep -d exec,nochain pelfunc_qemu_count_driver [calls]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench_calls.h"

// Out of line and kept, so that its first instruction runs once per call.
extern "C" __attribute__((noinline)) void pelfunc_count_marker() { __asm__ volatile(""); }

int main(int argc, char **argv) {
    const int calls = argc > 1 ? std::atoi(argv[1]) : 100;
    if (FILE *maps = std::fopen("/proc/self/maps", "r")) {
        char line[4096];
        while (std::fgets(line, sizeof line, maps)) {
            unsigned long long first = 0, end = 0;
            const char *name = std::strrchr(line, '/');
            // Every mapping of the file: instructions run only from its code,
            // and qemu-x86_64 shows no execute permission.
            if (name != nullptr && std::sscanf(line, "%llx-%llx", &first, &end) == 2 &&
                (std::strncmp(name + 1, "libteqip_pelfunc.", 17) == 0 ||
                 std::strncmp(name + 1, "libteqimg.", 10) == 0 ||
                 std::strncmp(name + 1, "libteqstd.", 10) == 0)) {
                std::printf("code %llx-%llx %s", first, end, name + 1);
            }
        }
        std::fclose(maps);
    }
    std::printf("marker %llx\n", static_cast<unsigned long long>(
                                     reinterpret_cast<uintptr_t>(&pelfunc_count_marker)));
    bench::countEveryCase(calls, pelfunc_count_marker,
                          [](const char *name) { std::printf("case %s\n", name); });
    return 0;
}
