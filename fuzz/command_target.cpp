// Fuzz target: arbitrary text run as an executed command file (tokenizer,
// command lookup, option parsing, block dispatch).
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_entry.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    return vorn_fuzz::initialize(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorn_fuzz::runCommandInput(data, size);
    return 0;
}
