// Speed of converting a large FASTA alignment (1,000 taxa x 50,000 sites,
// about 50 MB) to NEXUS with the FASTA reader of ToNEXUS, and of reading the
// converted matrix back through the DATA block reader (compact storage).
// Each reports the bytes of its input per second, beside a plain read of
// the FASTA file (the ceiling; the conversion reads the file twice).
//
// Three runs at a load average of about 23, Release build: the conversion at
// 101, 120 and 106 MiB/s of processor time (405 to 481 ms for the 50 MB,
// 481 to 534 ms elapsed), the plain read (cat's ceiling) at 1.7 to 3.6 GiB/s
// in the same runs.  The NEXUS text grows in place: large blocks keep their
// huge-page advice on whole mappings, which the allocator can then extend
// without copying them.  Again with a fresh Release build, three runs at a
// load of 18: the conversion at 152, 162 and 189 MiB/s of processor time
// (257 to 319 ms; 653 to 850 ms elapsed, the cores being shared), the
// plain read at 2.8 to 3.4 GiB/s.
//
// The alignment is generated once: a random ancestral sequence and taxa that
// copy it with 2% of the sites changed, written 60 states a line as
// sequence databases write them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "src/common/app/option_decls.h"
#include "src/common/data/data_block.h"
#include "src/common/data/data_info.h"
#include "src/common/exchange/import_export_settings.h"
#include "src/common/exchange/import_readers.h"
#include "zek/base/memory.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/aux_output.h"
#include "zek/io/stream.h"

namespace {

constexpr int kTaxa = 1000;
constexpr int kSites = 50000;
constexpr int kLine = 60;

std::string gFasta;
std::string gNexus; // the converted text, from after "begin data;"

void setUp() {
    static bool ready = false;
    if (ready) return;
    setCmdParamTraverser(traverseCmdParamList);
    zek_initializeCmdOptions();
    if (activeDataInfo() == nullptr && allocEmptyActiveDataSet() != 0) std::abort();
    ready = true;
}

const std::string& fastaFile() {
    if (!gFasta.empty()) return gFasta;
    char templ[] = "/tmp/bench_import_fasta_XXXXXX";
    const int fd = mkstemp(templ);
    FILE* f = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (f == nullptr) std::abort();
    static const char bases[] = "ACGT";
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    std::string ancestor(kSites, 'A');
    for (char& c : ancestor)
        c = bases[next() & 3];
    std::string row;
    for (int t = 0; t < kTaxa; ++t) {
        row = ancestor;
        for (char& c : row)
            if (next() % 100 < 2) c = bases[next() & 3];
        std::fprintf(f, ">taxon_%04d sample %d of the benchmark alignment\n", t + 1, t + 1);
        for (int i = 0; i < kSites; i += kLine)
            std::fprintf(f, "%.*s\n", kLine, row.c_str() + i);
    }
    std::fclose(f);
    gFasta = templ;
    std::atexit([] { unlink(gFasta.c_str()); });
    return gFasta;
}

// Converts the FASTA file: the NEXUS text (its length alone unless kept), or
// "" on failure.  The timed conversion keeps nothing: ToNEXUS writes the text
// to its file, and a copy of 50 MB would be a third of the time measured.
std::string convert(int64_t* bytes, bool keep) {
    InputInfo input;
    if (openInputFile(fastaFile().c_str(), 0, nullptr, &input) != 0) std::abort();
    *bytes += getInputDocSize(&input);
    imprt.format = kImportFasta;
    imprt.dataType = kImportNucleotide;
    imprt.gapSymbol = '-';
    imprt.missSymbol = '?';
    ResizText* text = createResizText(32768, false);
    std::string result;
    if (importFasta(text) == 0) {
        if (keep)
            result.assign(getResizTextBuffer(text), getResizTextLength(text));
        else
            result.assign(getResizTextLength(text) > 0 ? 1 : 0, '>');
    }
    destroyResizText(text);
    closeInputFile(&input);
    return result;
}

void BM_ConvertFasta(benchmark::State& state) {
    setUp();
    int64_t bytes = 0;
    for (auto _ : state) {
        std::string nexus = convert(&bytes, false);
        if (nexus.empty()) state.SkipWithError("the conversion failed");
        benchmark::DoNotOptimize(nexus.data());
    }
    state.SetBytesProcessed(bytes);
}

void BM_ReadConverted(benchmark::State& state) {
    setUp();
    if (gNexus.empty()) {
        int64_t ignored = 0;
        std::string nexus = convert(&ignored, true);
        const size_t begin = nexus.find("Begin data;\n");
        if (begin == std::string::npos) std::abort();
        gNexus = nexus.substr(begin + std::strlen("Begin data;\n"));
    }
    setDataStorageMode(1);
    int64_t bytes = 0;
    for (auto _ : state) {
        InputInfo input{};
        input.text = createResizText(0, false);
        appendResizText(input.text, gNexus.data(), uint32_t(gNexus.size()));
        input.inMemory = true;
        input.lineEnding = kLineEndLF;
        initInputStatus(&input);
        setParsingNexusBlock(1);
        if (readData(kDataBlock, nullptr, nullptr) != 0) state.SkipWithError("the matrix was not read");
        setParsingNexusBlock(0);
        bytes += int64_t(gNexus.size());
        closeInputFile(&input);
        destroyResizText(input.text);
    }
    state.SetBytesProcessed(bytes);
}

// The FASTA file read plainly, as cat reads it: the ceiling for the
// conversion, which reads it twice (once to measure, once to write).
void BM_PlainReadFasta(benchmark::State& state) {
    const std::string& path = fastaFile();
    std::string buffer(1 << 17, '\0');
    int64_t bytes = 0;
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr) std::abort();
        for (size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), f)) > 0;)
            bytes += int64_t(got);
        std::fclose(f);
    }
    state.SetBytesProcessed(bytes);
}

} // namespace

BENCHMARK(BM_PlainReadFasta)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ConvertFasta)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadConverted)->Unit(benchmark::kMillisecond)->Iterations(3);
