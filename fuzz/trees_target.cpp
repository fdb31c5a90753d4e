// Fuzz target: arbitrary text read as trees: a TREES block of an executed
// file or a tree file in a keep mode (the first byte chooses; see
// runTreesInput), followed by the tree writer in every format, rooting and
// the matrix representation.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_entry.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    return vorn_fuzz::initialize(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorn_fuzz::runTreesInput(data, size);
    return 0;
}
