#include <gtest/gtest.h>

#include <sched.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_test_support.h"
#include "src/common/data/raw_patterns.h"
#include "zek/base/int_set.h"
#include "zek/base/partition_list.h"

namespace {

using data_test::Layout;
using data_test::makeMatrix;
using Matrix = std::vector<std::vector<uint8_t>>;

class RawPatternsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pars = ParsSettings{};
        pars.gapMode = kGapModeMissing;
        pars.msTaxa = kMsTaxaUncertain;
        ASSERT_EQ(allocEmptyActiveDataSet(), 0);
    }
    void TearDown() override { purgeActiveDataSetFinal(); }
};

// ntax x nchar cells drawn from `distinct` random columns (codes 0 .. 5 over
// "ACGT": states, missing, a set, and gaps), so that columns repeat.
Matrix repeatedColumns(uint32_t ntax, uint32_t nchar, uint32_t distinct, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::vector<uint8_t>> columns(distinct, std::vector<uint8_t>(ntax));
    const uint8_t codes[] = {0, 1, 2, 3, 4, 5, 255};
    for (auto& col : columns)
        for (auto& x : col)
            x = codes[rng() % 7];
    Matrix cells(ntax, std::vector<uint8_t>(nchar));
    for (uint32_t c = 0; c < nchar; c++) {
        const auto& col = columns[rng() % distinct];
        for (uint32_t t = 0; t < ntax; t++)
            cells[t][c] = col[t];
    }
    return cells;
}

TEST_F(RawPatternsTest, CompactAndFullStorageGiveTheSameCells) {
    const Matrix cells = repeatedColumns(200, 800, 25, 7);
    DataInfo* full = makeMatrix(cells, "ACGT", false);
    ASSERT_NE(full, nullptr);
    for (Layout layout : {Layout::Sequential, Layout::Interleaved, Layout::Transposed}) {
        DataInfo* compact = makeMatrix(cells, "ACGT", true, layout);
        ASSERT_NE(compact, nullptr);
        ASSERT_TRUE(isDataMatrixAllocated(compact));
        EXPECT_EQ(compact->rows, nullptr);
        std::set<std::vector<uint8_t>> distinct;
        for (uint32_t c = 0; c < 800; c++) {
            std::vector<uint8_t> col;
            for (uint32_t t = 0; t < 200; t++) {
                ASSERT_EQ(getXijRaw(compact, int(t), int(c)), getXijRaw(full, int(t), int(c)))
                    << int(layout) << " taxon " << t << " char " << c;
                col.push_back(cells[t][c]);
            }
            distinct.insert(col);
        }
        const RawPatData* store = compact->patData;
        EXPECT_EQ(getNumPatterns(store), int32_t(distinct.size())) << int(layout);
        // Patterns are numbered in increasing byte order of their rows.
        for (int32_t p = 1; p < store->nPatterns; p++)
            EXPECT_LT(std::memcmp(store->patRows[p - 1], store->patRows[p], 200), 0);
        // Columns repeat: far less than a byte per cell.
        const uint64_t cellsBytes = 200ull * 800;
        EXPECT_LT(rawPatDataMemoryBytes(store), cellsBytes / 5) << int(layout);
        // The column reader serves both storage modes alike.
        std::vector<uint8_t> a(201), b(201);
        for (int c : {0, 399, 799}) {
            loadCharColumn(compact, c, true, a.data());
            loadCharColumn(full, c, true, b.data());
            EXPECT_EQ(a, b);
        }
        discardDataInfo(compact);
    }
    discardDataInfo(full);
}

// A large store read in row order enters its groups on a second thread only
// when the process may run on two processors: restricted to one (taskset, a
// container), the reader enters them itself, with the same patterns.
TEST_F(RawPatternsTest, OneUsableProcessorEntersGroupsOnTheReadingThread) {
    const uint32_t ntax = 40, nchar = 5000;
    const Matrix cells = repeatedColumns(ntax, nchar, 30, 3);
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    int32_t patterns[2] = {0, 0};
    for (int pinned = 0; pinned < 2; pinned++) {
        if (pinned == 0 && CPU_COUNT(&all) < 2) continue; // a second thread is never started here
        ASSERT_EQ(sched_setaffinity(0, sizeof one, pinned ? &one : &all), 0);
        RawPatData* s = createRawPatData(int32_t(ntax), 64, nchar);
        ASSERT_NE(s, nullptr);
        for (uint32_t t = 0; t < ntax; t++)
            ASSERT_EQ(rawPatRefineRun(s, int32_t(t), 0, cells[t].data(), nchar), 0);
        EXPECT_EQ(s->worker != nullptr, pinned == 0) << pinned;
        ASSERT_EQ(storeDataFromBSTree(s, nullptr), 0);
        patterns[pinned] = getNumPatterns(s);
        destroyRawPatData(s);
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(patterns[1], 30);
    if (CPU_COUNT(&all) >= 2) EXPECT_EQ(patterns[0], patterns[1]);
}

TEST_F(RawPatternsTest, PatternsAreNumberedInByteOrderWhateverTheCharacterOrder) {
    // Missing code 2 over "01": columns [1 0], [0 2], [0 0], [0 2].
    const Matrix cells = {{1, 0, 0, 0}, {0, 2, 0, 2}};
    DataInfo* data = makeMatrix(cells, "01", true);
    ASSERT_NE(data, nullptr);
    const RawPatData* store = data->patData;
    ASSERT_EQ(store->nPatterns, 3);
    const int32_t expected[] = {2, 1, 0, 1};
    for (int c = 0; c < 4; c++)
        EXPECT_EQ(store->charToPattern[c], expected[c]) << c;
    // Pattern 1 lists characters 1 and 3, in order.
    EXPECT_EQ(firstItemInPtnList(store->patChars, 1), 1);
    EXPECT_EQ(nextItemInPtnList(store->patChars, 1), 3);
    EXPECT_EQ(nextItemInPtnList(store->patChars, 3), -1);
    discardDataInfo(data);
}

// Columns that agree for a long way and then part, above and below each
// other, in every group of rows: the pattern order must still be byte order.
TEST_F(RawPatternsTest, LateBranchesAreNumberedInByteOrder) {
    constexpr uint32_t ntax = 150, nchar = 300;
    std::mt19937 rng(99);
    std::vector<uint8_t> base(ntax);
    for (auto& x : base)
        x = uint8_t(1 + rng() % 2); // room for changes up (3) and down (0)
    Matrix cells(ntax, std::vector<uint8_t>(nchar));
    std::set<std::vector<uint8_t>> distinct;
    for (uint32_t c = 0; c < nchar; c++) {
        std::vector<uint8_t> col = base;
        for (uint32_t k = rng() % 4; k > 0; k--)
            col[ntax - 1 - rng() % (ntax / (k + 1))] = uint8_t(rng() % 4);
        distinct.insert(col);
        for (uint32_t t = 0; t < ntax; t++)
            cells[t][c] = col[t];
    }
    for (Layout layout : {Layout::Sequential, Layout::Interleaved, Layout::Transposed}) {
        DataInfo* data = makeMatrix(cells, "ACGT", true, layout);
        ASSERT_NE(data, nullptr);
        const RawPatData* store = data->patData;
        ASSERT_EQ(getNumPatterns(store), int32_t(distinct.size())) << int(layout);
        for (int32_t p = 1; p < store->nPatterns; p++)
            ASSERT_LT(std::memcmp(store->patRows[p - 1], store->patRows[p], ntax), 0)
                << int(layout) << " " << p;
        for (uint32_t c = 0; c < nchar; c++)
            for (uint32_t t = 0; t < ntax; t++)
                ASSERT_EQ(store->patRows[store->charToPattern[c]][t], cells[t][c]) << int(layout) << " " << c;
        discardDataInfo(data);
    }
}

TEST_F(RawPatternsTest, EdgeShapes) {
    // All columns identical: one pattern.
    DataInfo* same = makeMatrix({{1, 1, 1}, {0, 0, 0}, {2, 2, 2}}, "012", true);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->patData->nPatterns, 1);
    for (int c = 0; c < 3; c++)
        EXPECT_EQ(same->patData->charToPattern[c], 0);
    discardDataInfo(same);
    // Differing only in the last taxon: two patterns.
    DataInfo* last = makeMatrix({{0, 0}, {1, 1}, {0, 1}}, "01", true, Layout::Interleaved);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->patData->nPatterns, 2);
    EXPECT_NE(last->patData->charToPattern[0], last->patData->charToPattern[1]);
    discardDataInfo(last);
}

TEST_F(RawPatternsTest, EliminatedCharacterHasNoPattern) {
    DataInfo* data = data_test::makeEmptyMatrix(2, 3, "01", true);
    ASSERT_NE(data, nullptr);
    data->charFlags[1] |= kCharEliminated | kCharExcluded;
    ASSERT_EQ(data_test::fillMatrix(data, {{0, 1, 0}, {1, 0, 1}}, Layout::Sequential), 0);
    const RawPatData* store = data->patData;
    EXPECT_EQ(store->nPatterns, 1);
    EXPECT_EQ(store->charToPattern[1], -1);
    EXPECT_EQ(firstItemInPtnList(store->patChars, 0), 0);
    EXPECT_EQ(nextItemInPtnList(store->patChars, 0), 2);
    EXPECT_EQ(nextItemInPtnList(store->patChars, 2), -1);
    EXPECT_EQ(getXijRaw(data, 0, 1), int(data->nsym));
    discardDataInfo(data);
}

TEST_F(RawPatternsTest, CellsOutOfRowOrderAreRefused) {
    RawPatData* store = createRawPatData(3, 4, 2);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(rawPatRefineCell(store, 0, 1, 0), 1) << "row 1 before row 0";
    EXPECT_EQ(rawPatRefineCell(store, 0, 0, 0), 0);
    EXPECT_EQ(rawPatRefineCell(store, 0, 2, 0), 1) << "row 2 before row 1";
    EXPECT_EQ(rawPatRefineCell(store, 0, 1, 0), 0);
    EXPECT_EQ(rawPatRefineCell(store, 0, 2, 0), 0);
    EXPECT_EQ(rawPatRefineCell(store, 0, 3, 0), 1) << "past the row length";
    destroyRawPatData(store);
}

// Completes a store of three rows and four distinct columns, checks that
// every character's pattern is its column of cells, and destroys it.
void completeAndExpectColumns(RawPatData* store, const uint8_t (&cells)[3][4]) {
    ASSERT_EQ(storeDataFromBSTree(store, nullptr), 0);
    EXPECT_EQ(store->nPatterns, 4);
    for (uint32_t c = 0; c < 4; c++)
        for (uint32_t t = 0; t < 3; t++)
            EXPECT_EQ(store->patRows[store->charToPattern[c]][t], cells[t][c]) << c << " " << t;
    destroyRawPatData(store);
}

// Runs of one row: the whole matrix in row order at first, then runs that
// leave that order but keep each character's rows in order, which are
// accepted, and runs that do not, which are refused and change nothing.
TEST_F(RawPatternsTest, RunsKeepEachCharactersRowsInOrder) {
    // Columns 0..3 over three taxa: [0 1 1] [1 1 0] [0 0 0] [1 0 1].
    const uint8_t cells[3][4] = {{0, 1, 0, 1}, {1, 1, 0, 0}, {1, 0, 0, 1}};
    struct Run {
        int32_t t;
        uint32_t c0, n;
        int expected;
    };
    const Run runs[] = {
        {0, 0, 2, 0}, {0, 2, 2, 0},                             // row 0 in order
        {1, 1, 2, 0},                                           // characters 1 and 2 are at row 1
        {1, 1, 1, 1},                                           // character 1 again at row 1
        {2, 0, 1, 1},                                           // character 0 skips row 1
        {1, 0, 1, 0}, {1, 3, 1, 0}, {2, 0, 4, 0}, {2, 3, 1, 1}, // character 3 again at row 2
        {0, 4, 1, 1},                                           // past the characters
    };
    RawPatData* store = createRawPatData(3, 4, 4);
    ASSERT_NE(store, nullptr);
    for (const Run& r : runs)
        EXPECT_EQ(rawPatRefineRun(store, r.t, r.c0, &cells[r.t][r.c0], r.n), r.expected)
            << "row " << r.t << " from " << r.c0;
    completeAndExpectColumns(store, cells);
}

// Order broken within the last row: the cells of that row taken so far in
// row order must still reach their patterns.
TEST_F(RawPatternsTest, OrderBrokenInTheLastRowKeepsTheCellsTaken) {
    const uint8_t cells[3][4] = {{0, 1, 0, 1}, {1, 1, 0, 0}, {1, 0, 2, 1}};
    for (bool byRuns : {false, true}) {
        SCOPED_TRACE(byRuns ? "runs" : "cells");
        RawPatData* store = createRawPatData(3, 4, 4);
        ASSERT_NE(store, nullptr);
        auto enter = [&](int32_t t, uint32_t c0, uint32_t n) {
            if (byRuns) return rawPatRefineRun(store, t, c0, &cells[t][c0], n);
            for (uint32_t c = c0; c < c0 + n; c++)
                if (rawPatRefineCell(store, c, t, cells[t][c]) != 0) return 1;
            return 0;
        };
        ASSERT_EQ(enter(0, 0, 4), 0);
        ASSERT_EQ(enter(1, 0, 4), 0);
        ASSERT_EQ(enter(2, 0, 2), 0); // the last row, in order so far
        ASSERT_EQ(enter(2, 3, 1), 0); // character 2 skipped: out of row order
        ASSERT_EQ(enter(2, 2, 1), 0);
        completeAndExpectColumns(store, cells);
    }
}

TEST_F(RawPatternsTest, CountOnlyStoreCountsCharactersPerPattern) {
    RawPatData* store = createRawPatData(2, 4, 0);
    ASSERT_NE(store, nullptr);
    const uint8_t a[] = {1, 0}, b[] = {0, 1};
    for (int i = 0; i < 3; i++)
        ASSERT_GE(insertFullPatternIntoBSTree(store, a, 0), 0);
    ASSERT_GE(insertFullPatternIntoBSTree(store, b, 0), 0);
    ASSERT_EQ(storeDataFromBSTree(store, nullptr), 0);
    ASSERT_EQ(store->nPatterns, 2);
    EXPECT_EQ(store->patCounts[0], 1); // [0 1]
    EXPECT_EQ(store->patCounts[1], 3); // [1 0]
    destroyRawPatData(store);
}

TEST_F(RawPatternsTest, ReducedStoreFollowsTaxaCharactersAndAncestor) {
    const Matrix cells = {{0, 0, 1, 0}, {1, 1, 1, 0}, {0, 1, 0, 0}};
    for (bool compact : {false, true}) {
        DataInfo* data = makeMatrix(cells, "01", compact);
        ASSERT_NE(data, nullptr);
        installDataInfo(data);
        if (compact) {
            EXPECT_EQ(selectPatternData(data, false, false), data->patData) << "nothing to reduce";
        }
        // Exclude character 3, delete taxon 0 (active taxa 1 and 2).
        data->charFlags[3] |= kCharExcluded;
        addItemToSet(data->excludedChars, 3);
        addItemToSet(data->deletedTaxa, 0);
        data->activeToStored[0] = 1;
        data->activeToStored[1] = 2;
        data->nActive = 2;
        RawPatData* reduced = selectPatternData(data, true, false);
        ASSERT_NE(reduced, nullptr);
        EXPECT_NE(reduced, data->patData);
        EXPECT_EQ(reduced->rowLen, 3);
        EXPECT_TRUE(reduced->withAncestor);
        // Columns over taxa 1, 2 and the (missing) ancestor: [1 0 2] [1 1 2] [1 0 2].
        EXPECT_EQ(reduced->nPatterns, 2);
        EXPECT_EQ(reduced->charToPattern[0], reduced->charToPattern[2]);
        EXPECT_EQ(firstItemInPtnList(reduced->patChars, 0), 0);
        EXPECT_EQ(nextItemInPtnList(reduced->patChars, 0), 2);
        EXPECT_EQ(nextItemInPtnList(reduced->patChars, 2), -1);
        EXPECT_EQ(firstItemInPtnList(reduced->patChars, 1), 1);
        EXPECT_EQ(nextItemInPtnList(reduced->patChars, 1), -1) << "the excluded character is in no list";
        EXPECT_EQ(selectPatternData(data, true, false), reduced) << "cached";
        EXPECT_EQ(selectPatternData(data, false, true), reduced);
        RawPatData* without = selectPatternData(data, false, false);
        ASSERT_NE(without, nullptr);
        EXPECT_EQ(without->rowLen, 2) << "the other ancestor setting rebuilds";
        invalidateAltPatternData(data);
        EXPECT_EQ(data->altPatData, nullptr);
    }
}

} // namespace
