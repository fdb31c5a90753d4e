// Throughput of the character reader on a file input: every character of an
// executed file or data matrix passes through readNextChar.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "zek/io/stream.h"

namespace {

// Writes a matrix-like file of about 1 MB with the given line ending.
std::string makeFile(const char* ending) {
    char templ[] = "/tmp/bench_rnc_XXXXXX";
    int fd = mkstemp(templ);
    if (fd < 0) std::abort();
    std::string line = "taxon_0001   ACGTACGTTGCAACGT-ACGTNNACGTACGTTGCAACGTACGTACGTTGCA?CGTACGTACGTTGCAACGT";
    line += ending;
    std::string text;
    while (text.size() < (1u << 20))
        text += line;
    if (write(fd, text.data(), text.size()) != ssize_t(text.size())) std::abort();
    close(fd);
    return templ;
}

void readWholeFile(benchmark::State& state, const char* ending) {
    std::string path = makeFile(ending);
    int64_t bytes = 0;
    for (auto _ : state) {
        InputInfo input;
        if (openInputFile(path.c_str(), 0, nullptr, &input) != 0) std::abort();
        int64_t sum = 0;
        for (int c; (c = readNextChar()) != -1;)
            sum += c;
        benchmark::DoNotOptimize(sum);
        bytes += getInputDocSize(&input);
        closeInputFile(&input);
    }
    state.SetBytesProcessed(bytes);
    unlink(path.c_str());
}

void BM_ReadNextCharLF(benchmark::State& state) {
    readWholeFile(state, "\n");
}
void BM_ReadNextCharCRLF(benchmark::State& state) {
    readWholeFile(state, "\r\n");
}

} // namespace

BENCHMARK(BM_ReadNextCharLF)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadNextCharCRLF)->Unit(benchmark::kMillisecond);
