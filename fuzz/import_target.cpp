// Fuzz target: arbitrary text given to a foreign-format reader of ToNEXUS
// (the first byte chooses the reader and its settings; see runImportInput).
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_entry.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    return vorn_fuzz::initialize(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorn_fuzz::runImportInput(data, size);
    return 0;
}
