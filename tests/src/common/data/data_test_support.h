// Small builders of data sets for the data-set tests: a record with taxa,
// characters and a matrix of cell codes, filled the way the matrix reader
// fills it (storeCellCode in row order, interleaved passes, or columns).
#pragma once

#include <cstring>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/data/raw_patterns.h"
#include "zek/base/memory.h"

namespace data_test {

enum class Layout { Sequential, Interleaved, Transposed };

// A record of ntax taxa and nchar characters over symbols, with storage set
// up (compact or full) and every cell missing; null on failure.
inline DataInfo* makeEmptyMatrix(uint32_t ntax, uint32_t nchar, const char* symbols, bool compact,
                                 bool transpose = false) {
    DataInfo* data = allocDataInfo();
    if (data == nullptr) return nullptr;
    std::strcpy(data->symbols, symbols);
    data->missingSym = '?';
    data->gapSym = '-';
    data->nchar = nchar;
    data->compact = compact;
    data->transpose = transpose;
    if (allocTaxaMemory(data, ntax) != 0 || initCharInfo(data) != 0) return discardDataInfo(data);
    if (compact && (data->patData = createRawPatData(int32_t(ntax), 16, nchar)) == nullptr)
        return discardDataInfo(data);
    if (initRawData(data, nullptr, false) != 0) return discardDataInfo(data);
    data->blockFlags = kDataHasTaxa | kDataHasChars;
    return data;
}

// Stores cells[t][c] in the given reading order, then completes the store.
// Returns 0, or the first failure.
inline int fillMatrix(DataInfo* data, const std::vector<std::vector<uint8_t>>& cells, Layout layout,
                      uint32_t passWidth = 3) {
    const uint32_t ntax = uint32_t(cells.size()), nchar = ntax != 0 ? uint32_t(cells[0].size()) : 0;
    if (layout == Layout::Transposed) {
        for (uint32_t c = 0; c < nchar; c++)
            for (uint32_t t = 0; t < ntax; t++)
                if (storeCellCode(data, int(t), int(c), cells[t][c]) != 0) return 1;
    } else {
        const uint32_t width = layout == Layout::Interleaved ? passWidth : nchar;
        for (uint32_t first = 0; first < nchar; first += width)
            for (uint32_t t = 0; t < ntax; t++)
                for (uint32_t c = first; c < nchar && c < first + width; c++)
                    if (storeCellCode(data, int(t), int(c), cells[t][c]) != 0) return 1;
    }
    trimStateSetTable(data);
    if (data->compact) return storeDataFromBSTree(data->patData, data);
    return 0;
}

inline DataInfo* makeMatrix(const std::vector<std::vector<uint8_t>>& cells, const char* symbols, bool compact,
                            Layout layout = Layout::Sequential) {
    DataInfo* data = makeEmptyMatrix(uint32_t(cells.size()), uint32_t(cells[0].size()), symbols, compact,
                                     layout == Layout::Transposed);
    if (data != nullptr && fillMatrix(data, cells, layout) != 0) return discardDataInfo(data);
    return data;
}

} // namespace data_test
