// Replays saved inputs of a fuzz target without the fuzzer: every file named
// on the command line, and every file in a folder named there (in name
// order), goes through the target's LLVMFuzzerTestOneInput.  A crash or a
// sanitizer report ends the program with a failure.  With --repeat each input
// runs twice and the two runs must print the same output (digits aside): an
// input that behaves differently the second time has seen state left by the
// run before it.  Inputs run without the fuzzer's time budget, so that two
// runs of one input do the same work, unless --budget SECONDS sets one; with
// --limit SECONDS an input that takes longer fails (a budget that does not
// stop the work in time).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_entry.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    bool repeat = false;
    double budget = 0;
    double limit = 0;
    std::vector<std::string> files;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--repeat") == 0) {
            repeat = true;
        } else if ((std::strcmp(argv[i], "--budget") == 0 || std::strcmp(argv[i], "--limit") == 0) &&
                   i + 1 < argc) {
            (argv[i][2] == 'b' ? budget : limit) = std::atof(argv[i + 1]);
            i++;
        } else if (fs::is_directory(argv[i])) {
            std::vector<std::string> inFolder;
            for (const auto& entry : fs::directory_iterator(argv[i]))
                if (entry.is_regular_file()) inFolder.push_back(entry.path().string());
            std::sort(inFolder.begin(), inFolder.end());
            files.insert(files.end(), inFolder.begin(), inFolder.end());
        } else if (fs::is_regular_file(argv[i])) {
            files.emplace_back(argv[i]);
        } else {
            std::fprintf(stderr, "no such file or folder: %s\n", argv[i]);
            return 2;
        }
    }
    if (LLVMFuzzerInitialize(&argc, &argv) != 0) {
        std::fprintf(stderr, "the fuzz driver could not start the program\n");
        return 2;
    }
    vorn_fuzz::setInputBudget(budget);
    int failed = 0;
    for (const std::string& name : files) {
        std::ifstream in(name, std::ios::binary);
        std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::fprintf(stderr, "%s\n", name.c_str());
        const auto began = std::chrono::steady_clock::now();
        LLVMFuzzerTestOneInput(data.data(), data.size());
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        if (limit > 0 && took > limit) {
            std::fprintf(stderr, "  took %.1f s, more than %.1f s\n", took, limit);
            failed++;
            continue;
        }
        if (repeat) {
            uint64_t first = vorn_fuzz::lastOutputHash();
            LLVMFuzzerTestOneInput(data.data(), data.size());
            if (vorn_fuzz::lastOutputHash() != first) {
                std::fprintf(stderr, "  a second run printed something else\n");
                failed++;
            }
        }
    }
    std::fprintf(stderr, "%zu passed, %d failed\n", files.size() - size_t(failed), failed);
    return failed == 0 ? 0 : 1;
}
