// Fuzz target: arbitrary text given to a data-block reader after a valid
// start (the first byte chooses the reader; see runBlockInput).
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_entry.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    return vorn_fuzz::initialize(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorn_fuzz::runBlockInput(data, size);
    return 0;
}
