// Throughput of the tokenizer on NEXUS text: every command, option and data
// matrix is read token by token through readToken (and, for matrices written
// without blanks, character by character through readNextDarkChar).
//
// One run at a load of about 35, Release build: readToken 156 MB/s
// (41 MB/s before words and blanks were taken from the input's buffer),
// readNextDarkChar 48 MB/s (43 MB/s; one character a call).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "zek/cmd/tokenizer.h"
#include "zek/io/aux_output.h"
#include "zek/io/stream.h"

namespace {

// About 1 MB of matrix rows with names, a comment and punctuation on each line.
std::string makeMatrixText() {
    std::string line = "taxon_0001   ACGTACGTTGCAACGT-ACGTNNACGTACGTTGCAACGTACGTACGTTGCA?CGTACGTACGT "
                       "[row comment] 'Quoted name' (1,2);\n";
    std::string text;
    while (text.size() < (1u << 20))
        text += line;
    return text;
}

// Runs read over an in-memory input holding text, once per iteration.
template <typename Reader> void runOverText(benchmark::State& state, Reader read) {
    const std::string text = makeMatrixText();
    ResizText* rt = createResizText(0, false);
    if (rt == nullptr || appendResizText(rt, text.data(), uint32_t(text.size())) != 0) std::abort();
    zek_initializeParser(1);
    int64_t bytes = 0;
    for (auto _ : state) {
        InputInfo input{};
        input.text = rt;
        input.inMemory = true;
        input.lineEnding = kLineEndLF;
        initInputStatus(&input);
        benchmark::DoNotOptimize(read());
        setActiveInput(input.prevInput);
        bytes += int64_t(text.size());
    }
    state.SetBytesProcessed(bytes);
    destroyResizText(rt);
}

void BM_ReadToken(benchmark::State& state) {
    runOverText(state, [] {
        char token[64];
        int64_t count = 0;
        while (readSpecialToken(token, sizeof token, nullptr, nullptr, nullptr, 1) >= 0)
            count++;
        return count;
    });
}

// The same text read with readLongToken, the reader of names of any length.
void BM_ReadLongToken(benchmark::State& state) {
    runOverText(state, [] {
        std::string token;
        int64_t count = 0;
        while (readLongToken(token, nullptr, nullptr, nullptr, 1) >= 0)
            count++;
        return count;
    });
}

void BM_ReadNextDarkChar(benchmark::State& state) {
    runOverText(state, [] {
        int64_t sum = 0;
        for (int c; (c = readNextDarkChar(nullptr)) >= 0;)
            sum += c;
        return sum;
    });
}

} // namespace

BENCHMARK(BM_ReadToken);
BENCHMARK(BM_ReadLongToken);
BENCHMARK(BM_ReadNextDarkChar);
