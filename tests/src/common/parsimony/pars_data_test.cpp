// Packing the data matrix and scoring trees: field placement, classes,
// shared patterns, weights, polymorphic extra lengths, and lengths of small
// trees and of random trees at every rooting.
#include "tests/src/common/parsimony/pars_fixture.h"

#include <algorithm>
#include <cstdint>
#include <random>

#include "src/common/parsimony/step_count.h"

namespace {

using pars_test::ParsTest;
using status_test::gLines;

// Seven ordered characters whose states run 0..20 (width 20).
constexpr const char* kSevenWide = "dimensions ntax=3 nchar=7; format symbols=\"0123456789ABCDEFGHIJK\";\n"
                                   "matrix\n a 0000000\n b KKKKKKK\n c 1234567\n;\nend;\n";

TEST_F(ParsTest, OrderedFieldsFillALaneThenTheNextThenANewBlock) {
    load(kSevenWide);
    ASSERT_EQ(ctype("ord: all;"), 0) << output();
    ASSERT_TRUE(prepare());
    const uint32_t expected[] = {0, 20, 40, 64, 84, 104, 128};
    for (uint32_t c = 0; c < 7; c++) {
        SCOPED_TRACE(c);
        ASSERT_NE(pd()->charSpot[c], nullptr);
        EXPECT_EQ(pd()->charSpot[c]->pos, expected[c]);
        EXPECT_EQ(pd()->charSpot[c]->width, 20);
        EXPECT_EQ(pd()->exemplar[c], int32_t(c));
    }
}

// Columns of the same pattern, type and user type share one field.
TEST_F(ParsTest, IdenticalColumnsShareTheirExemplarsField) {
    load("dimensions ntax=4 nchar=4; format symbols=\"012\";\n"
         "matrix\n a 0010\n b 0111\n c 1021\n d 1122\n;\nend;\n");
    ASSERT_TRUE(prepare());
    // 1 and 3 differ; 2 has three states; 4 equals 2 but for one cell.
    EXPECT_EQ(pd()->exemplar[0], 0);
    EXPECT_EQ(pd()->exemplar[1], 1);
    EXPECT_EQ(pd()->exemplar[2], 2);
    EXPECT_EQ(pd()->exemplar[3], 3);
    freeParsData(data());
    load("dimensions ntax=4 nchar=3; format symbols=\"01\";\n"
         "matrix\n a 001\n b 001\n c 110\n d 110\n;\nend;\n");
    ASSERT_TRUE(prepare());
    EXPECT_EQ(pd()->exemplar[1], 0);
    EXPECT_EQ(pd()->charSpot[1], pd()->charSpot[0]);
    EXPECT_EQ(pd()->exemplar[2], 2);
}

TEST_F(ParsTest, BinaryUnorderedIsPackedAsOneOrderedColumn) {
    load("dimensions ntax=4 nchar=2; format symbols=\"012\";\n"
         "matrix\n a 00\n b 01\n c 12\n d 12\n;\nend;\n");
    ASSERT_TRUE(prepare());
    EXPECT_TRUE(data()->charFlags[0] & kCharPackMark);
    EXPECT_EQ(pd()->charSpot[0]->width, 1);
    EXPECT_EQ(pd()->ordBlock.nBlocks, 1);
    // Three states: a 4-bit field in a block of 4-bit fields.
    EXPECT_FALSE(data()->charFlags[1] & kCharPackMark);
    EXPECT_EQ(pd()->charSpot[1]->width, 4);
    ASSERT_EQ(pd()->unoBlock.nBlocks, 1);
    EXPECT_EQ(pd()->unoBlock.blockWidth[0], 4);
}

TEST_F(ParsTest, ThreeTaxaWithThreeStatesCostTwo) {
    load("dimensions ntax=3 nchar=1; format symbols=\"012\";\nmatrix\n a 0\n b 1\n c 2\n;\nend;\n");
    ASSERT_TRUE(prepare());
    // Rooted at taxon a: a - X(b, c).
    EXPECT_EQ(length({-2, -1, 4, 4, 1, -2, -2}), 2);
    EXPECT_EQ(length(star(3)), 2);
    // Ordered, 0 - 1 - 2 costs 2 as well; 0 and 2 on a cherry then 1 too.
    ASSERT_EQ(ctype("ord: 1;"), 0);
    ASSERT_TRUE(prepare());
    EXPECT_EQ(length({-2, -1, 4, 4, 1, -2, -2}), 2);
}

TEST_F(ParsTest, WeightsMultiplyStepsAndZeroWeightCountsNothing) {
    // Two binary characters each changing once on the tree (ab)(cd).
    load("dimensions ntax=4 nchar=3; format symbols=\"01\";\n"
         "matrix\n a 001\n b 001\n c 110\n d 110\n;\nend;\n");
    ASSERT_TRUE(prepare());
    const std::vector<int32_t> tree = {-2, -1, 5, 6, 6, 1, 5, -2, -2}; // a - X(b, Y(c, d))
    EXPECT_EQ(length(tree), 3);
    ASSERT_EQ(weights("2: 1, 3: 2, 0: 3;"), 0) << output();
    ASSERT_TRUE(prepare());
    // Characters 1 and 2 share a field weighing 5; character 3 weighs 0.
    EXPECT_EQ(pd()->exemplarWt[0], 5.0f);
    EXPECT_EQ(length(tree), 5);
    EXPECT_EQ(length(tree, true), 5);
    EXPECT_EQ(pd()->treeSteps[0], 1.0f);
    EXPECT_EQ(pd()->treeSteps[1], 1.0f);
    EXPECT_EQ(pd()->treeSteps[2], 1.0f);
}

TEST_F(ParsTest, RealWeightsUseFloatTablesAndTheBound) {
    load("dimensions ntax=4 nchar=2; format symbols=\"01\";\n"
         "matrix\n a 00\n b 01\n c 10\n d 11\n;\nend;\n");
    ASSERT_EQ(weights("0.5: 1;"), 0) << output();
    ASSERT_TRUE(prepare());
    EXPECT_TRUE(pd()->realWeights);
    EXPECT_TRUE(pars.realValued);
    EXPECT_EQ(pars.lengthDecimals, 1);
    // a - X(b, Y(c, d)): char 1 changes once (0.5), char 2 twice (2).
    EXPECT_DOUBLE_EQ(length({-2, -1, 5, 6, 6, 1, 5, -2, -2}), 2.5);
    // addStepsToScore: bound 10, running 9.5: +0.5 reaches 10 (not over),
    // then +0.5 more is over.
    __m128i maskFirst = _mm_set_epi64x(0, 1);
    double running = 9.5;
    EXPECT_EQ(addStepsToScore(maskFirst, pd(), &pd()->ordBlock, 0, 10.0, &running), 0);
    EXPECT_DOUBLE_EQ(running, 10.0);
    EXPECT_EQ(addStepsToScore(maskFirst, pd(), &pd()->ordBlock, 0, 10.0, &running), 1);
    running = 0;
    EXPECT_EQ(addStepsToScore(maskFirst, pd(), &pd()->ordBlock, 0, 1e37, &running), 0);
}

TEST_F(ParsTest, PolymorphicTipsAddTheirExtraLength) {
    const char* block = "dimensions ntax=3 nchar=1; format symbols=\"0123\";\n"
                        "matrix\n a 1\n b (13)\n c 3\n;\nend;\n";
    const struct {
        int msTaxa;
        float extra;
        double len;
    } cases[] = {{kMsTaxaUncertain, 0, 2}, {kMsTaxaPolymorph, 2, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.msTaxa);
        load(block);
        ASSERT_EQ(ctype("ord: 1;"), 0);
        pars.msTaxa = c.msTaxa;
        ASSERT_TRUE(prepare());
        EXPECT_EQ(pd()->extraLen[0], c.extra);
        EXPECT_EQ(length(star(3)), c.len);
        freeParsData(data());
    }
    pars.msTaxa = kMsTaxaUncertain;
}

TEST_F(ParsTest, GapsUnderNewStateAreRefusedForOrderedCharacters) {
    load("dimensions ntax=3 nchar=1; format symbols=\"012\" gap=-;\nmatrix\n a 0\n b -\n c 2\n;\nend;\n");
    ASSERT_EQ(ctype("ord: 1;"), 0);
    pars.gapMode = kGapModeNewState;
    gLines.clear();
    EXPECT_NE(prepareParsimony(data()), 0);
    EXPECT_NE(output().find("The \"gap\" character state is not permitted for ordered characters"),
              std::string::npos)
        << output();
    pars.gapMode = kGapModeMissing;
    // Under gapMode=missing the gap reads as missing: length 2.
    ASSERT_TRUE(prepare());
    EXPECT_EQ(length(star(3)), 2);
}

// A random matrix of DNA characters (with missing cells and ambiguities):
// the length of a tree is the same at every rooting, the star tree is never
// shorter than a resolved tree, and full and compact storage agree.
TEST_F(ParsTest, LengthIsTheSameAtEveryRootingAndInBothStorageModes) {
    const uint32_t nTax = 12, nChar = 150;
    std::mt19937 rng(7);
    const char symbols[] = "ACGTACGTACGTRY?";
    std::string body = "dimensions ntax=12 nchar=150; format datatype=dna;\nmatrix\n";
    for (uint32_t t = 0; t < nTax; t++) {
        body += "t" + std::to_string(t) + " ";
        for (uint32_t c = 0; c < nChar; c++)
            body += symbols[rng() % 15];
        body += "\n";
    }
    body += ";\nend;\n";
    double lengths[2] = {0, 0};
    for (int storage = 0; storage < 2; storage++) {
        SCOPED_TRACE(storage == 0 ? "compact" : "full");
        dataParam.dataStorage = storage == 0 ? 1 : 0;
        load(body);
        ASSERT_EQ(data()->compact != 0, storage == 0);
        ASSERT_TRUE(prepare());
        const std::vector<int32_t> tree = pars_test::randomTree(nTax, 1, 99);
        const double len = length(tree);
        for (uint32_t r = 2; r <= nTax; r++)
            EXPECT_EQ(length(pars_test::rerootAt(tree, r)), len) << "rooted at " << r;
        EXPECT_GE(length(star(nTax)), len);
        // Per-character counts sum to the length.
        length(tree, true);
        double sum = 0;
        for (uint32_t c = 0; c < nChar; c++)
            sum += pd()->treeSteps[c];
        EXPECT_EQ(sum, len);
        lengths[storage] = len;
        freeParsData(data());
    }
    EXPECT_EQ(lengths[0], lengths[1]);
}

} // namespace

// The star tree (one node joining every taxon) of any size against a count
// taken straight from the matrix: unordered, the taxa lacking the state most
// taxa can hold; ordered, the least sum over taxa of the distance from one
// state to the taxon's states.  Cells hold one of four states, an uncertain
// pair of neighbouring states or "?"; every fourth character uses states 0
// and 1 only (packed as an ordered column even when unordered).
TEST_F(ParsTest, StarTreeOfAnySizeCountsEveryTaxon) {
    const uint32_t nChar = 24;
    for (const uint32_t nTax : {64u, 65u, 66u, 100u, 1000u}) {
        SCOPED_TRACE(nTax);
        std::mt19937 rng(nTax);
        std::vector<std::vector<uint8_t>> sets(nTax, std::vector<uint8_t>(nChar));
        std::string body = "dimensions ntax=" + std::to_string(nTax) + " nchar=" + std::to_string(nChar) +
                           "; format symbols=\"0123\" missing=?;\nmatrix\n";
        for (uint32_t t = 0; t < nTax; t++) {
            body += "t" + std::to_string(t) + " ";
            for (uint32_t c = 0; c < nChar; c++) {
                const uint32_t nStates = c % 4 == 0 ? 2 : 4;
                const uint32_t r = rng() % 10;
                if (r == 0) {
                    body += '?';
                    sets[t][c] = uint8_t((1u << nStates) - 1);
                } else if (r == 1 && nStates == 4) {
                    const uint32_t s = rng() % 3;
                    body += "{" + std::to_string(s) + std::to_string(s + 1) + "}";
                    sets[t][c] = uint8_t(3u << s);
                } else {
                    // A favoured state per character, so that counts differ.
                    const uint32_t s = r < 6 ? c % nStates : rng() % nStates;
                    body += char('0' + s);
                    sets[t][c] = uint8_t(1u << s);
                }
            }
            body += "\n";
        }
        body += ";\nend;\n";
        double unordered = 0, ordered = 0;
        for (uint32_t c = 0; c < nChar; c++) {
            uint32_t most = 0, least = UINT32_MAX;
            for (uint32_t s = 0; s < 4; s++) {
                uint32_t holding = 0, distance = 0;
                for (uint32_t t = 0; t < nTax; t++) {
                    holding += (sets[t][c] >> s) & 1;
                    uint32_t d = 4;
                    for (uint32_t x = 0; x < 4; x++)
                        if ((sets[t][c] >> x) & 1) d = std::min(d, x > s ? x - s : s - x);
                    distance += d;
                }
                most = std::max(most, holding);
                least = std::min(least, distance);
            }
            unordered += double(nTax - most);
            ordered += double(least);
        }
        load(body);
        ASSERT_TRUE(prepare());
        EXPECT_EQ(length(star(nTax)), unordered);
        ASSERT_EQ(ctype("ord: all;"), 0) << output();
        ASSERT_TRUE(prepare());
        EXPECT_EQ(length(star(nTax)), ordered);
        freeParsData(data());
    }
}
