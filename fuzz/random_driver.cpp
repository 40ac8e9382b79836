// Drives the fuzz target (pelfunc_fuzz.cpp) without libFuzzer, for builds
// where libFuzzer is not at hand (the aarch64 cross build, run under
// qemu-user): every file of the seed corpus, then a fixed number of inputs
// made by a seeded generator, so that every run checks the same inputs.
// Half of them are corpus inputs with a few bytes changed or bytes appended,
// which keeps the decoder's structure; the others are random bytes.  The
// target aborts on the first miss; the input that made it is written to
// pelfunc_fuzz_random-crash in the working directory first.
//
//   pelfunc_fuzz_random <inputs> <seed> [corpus file or folder]...
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "splitmix64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

// The fuzz stage's longest input.
constexpr size_t maxLength = 512;

// The input under test, for the abort handler.
const std::vector<uint8_t> *current = nullptr;

void writeCrashInput(int) {
    // Only async-signal-safe calls: the target has just called abort().
    const int fd = open("pelfunc_fuzz_random-crash", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0 && current != nullptr) {
        if (write(fd, current->data(), current->size()) < 0) {
            // Nothing more to do: the abort goes on.
        }
        close(fd);
    }
    const char note[] = "pelfunc_fuzz_random: input written to pelfunc_fuzz_random-crash\n";
    if (write(STDERR_FILENO, note, sizeof note - 1) < 0) {
        // As above.
    }
    signal(SIGABRT, SIG_DFL);
}

struct Random : SplitMix64 {
    size_t below(size_t n) { return static_cast<size_t>(next() % n); }
    uint8_t byte() { return static_cast<uint8_t>(next()); }
};

std::vector<uint8_t> readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files named, and those of the folders named, in name order.
std::vector<std::vector<uint8_t>> readCorpus(int count, char **paths) {
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        if (DIR *dir = opendir(paths[i])) {
            std::vector<std::string> names;
            while (const dirent *entry = readdir(dir)) {
                if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
            }
            closedir(dir);
            std::sort(names.begin(), names.end());
            for (const std::string &name : names)
                files.push_back(std::string(paths[i]) + "/" + name);
        } else {
            files.emplace_back(paths[i]);
        }
    }
    std::vector<std::vector<uint8_t>> corpus;
    for (const std::string &file : files) corpus.push_back(readFile(file));
    return corpus;
}

void run(const std::vector<uint8_t> &input) {
    current = &input;
    LLVMFuzzerTestOneInput(input.data(), input.size());
    current = nullptr;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <inputs> <seed> [corpus file or folder]...\n", argv[0]);
        return 2;
    }
    const long inputs = std::strtol(argv[1], nullptr, 10);
    Random random{{std::strtoull(argv[2], nullptr, 10)}};
    const std::vector<std::vector<uint8_t>> corpus = readCorpus(argc - 3, argv + 3);
    signal(SIGABRT, writeCrashInput);

    for (const std::vector<uint8_t> &input : corpus) run(input);
    std::vector<uint8_t> input;
    for (long k = 0; k < inputs; ++k) {
        if (!corpus.empty() && random.below(2) == 0) {
            input = corpus[random.below(corpus.size())];
            for (size_t changes = 1 + random.below(8); changes > 0; --changes) {
                if (input.empty() || random.below(4) == 0) {
                    if (input.size() < maxLength) input.push_back(random.byte());
                } else {
                    input[random.below(input.size())] = random.byte();
                }
            }
        } else {
            input.resize(random.below(maxLength + 1));
            for (uint8_t &b : input) b = random.byte();
        }
        run(input);
    }
    std::printf("pelfunc_fuzz_random: %zu corpus inputs and %ld generated (seed %s) passed\n",
                corpus.size(), inputs, argv[2]);
    return 0;
}
