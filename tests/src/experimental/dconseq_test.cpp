// DConSeq: the consensus state set of a character and the distances of each
// taxon to it, on screen and in the output file.
#include "src/experimental/dconseq.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "src/common/data/char_status.h"
#include "src/common/data/partitions.h"
#include "src/experimental/quartet_analyses.h"
#include "tests/src/common/data/status_fixture.h"

namespace {

using status_test::StatusTest;

TEST(DConSeqConsensus, StatesHeldByTheMostTaxa) {
    constexpr uint64_t A = 1, C = 2, G = 4, T = 8, N = A | C | G | T;
    struct Case {
        std::vector<uint64_t> sets;
        uint64_t consensus;
    };
    const Case cases[] = {
        {{A, A, C}, A},            // a majority
        {{A, C}, A | C},           // a tie keeps both states
        {{A | C, A | G, A}, A},    // the intersection of ambiguous cells
        {{A | C, A, C, G}, A | C}, // no intersection: the most frequent states
        {{N, N, T}, T},            // missing cells count for every state
        {{N, N}, N},               // all missing
        {{}, 0},                   // no taxa
        {{uint64_t(1) << 63, uint64_t(1) << 63, A}, uint64_t(1) << 63}, // the highest state
    };
    for (const Case& c : cases)
        EXPECT_EQ(consensusStateSet(c.sets.data(), uint32_t(c.sets.size())), c.consensus) << c.sets.size();
}

// Five taxa, eight characters: the consensus is ACGTACGA; character 1 is
// ordered (counted as unordered) and character 8 weighs 2, so the totals are
// alpha 2 (8), beta 0, gamma 2 (4, 7), delta 3 (1, 2, 4; its gap at 7 is
// missing) and epsilon 3 (6, 8).
constexpr const char* kFive = "dimensions ntax=5 nchar=8; format datatype=dna missing=? gap=-;\nmatrix\n"
                              "alpha   ACGTACGT\n"
                              "beta    ACGTACGA\n"
                              "gamma   ACGAACTA\n"
                              "delta   TTGAAC-A\n"
                              "epsilon A?{CG}TAGGT\n;\nend;\n";

class DConSeqCommand : public StatusTest {
  protected:
    void SetUp() override {
        StatusTest::SetUp();
        load(kFive);
        data()->charFlags[0] = (data()->charFlags[0] & ~kCharTypeMask) | kCharOrdered;
        data()->weights[7].wt = 2.0f;
        path_ = ::testing::TempDir() + std::to_string(getpid()) + "_dconseq_test.txt";
        std::remove(path_.c_str());
    }
    void TearDown() override {
        std::remove(path_.c_str());
        StatusTest::TearDown();
    }
    std::string file() const {
        std::ifstream in(path_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string path_;
};

TEST_F(DConSeqCommand, TotalsWithoutAPartitionOnScreenAndInTheFile) {
    ASSERT_EQ(run("outfile='" + path_ + "' replace;", doDConSeqCmd), 0) << output();
    EXPECT_EQ(file(), "subset\ttaxon\tdiff\nalpha\t2\nbeta\t0\ngamma\t2\ndelta\t3\nepsilon\t3\n");
    const std::string out = output();
    EXPECT_NE(out.find("    Taxon      Distance\n    -------------------\n    alpha             2\n"
                       "    beta              0\n    gamma             2\n    delta             3\n"
                       "    epsilon           3\n"),
              std::string::npos)
        << out;
}

TEST_F(DConSeqCommand, OnlySubsetsWithIncludedCharactersAreReported) {
    ASSERT_EQ(run("thirds = a:1-3, b:4-6, c:7-8;", doCharPartitionCmd), 0) << output();
    excludeCharactersInRange(data(), 0, 2);
    excludeCharactersInRange(data(), 6, 7);
    ASSERT_EQ(run("partition=thirds outfile='" + path_ + "' replace;", doDConSeqCmd), 0) << output();
    EXPECT_EQ(file(),
              "subset\ttaxon\tdiff\n"
              "b\talpha\t0\nb\tbeta\t0\nb\tgamma\t1\nb\tdelta\t1\nb\tepsilon\t1\n"
              "TOTAL\talpha\t0\nTOTAL\tbeta\t0\nTOTAL\tgamma\t1\nTOTAL\tdelta\t1\nTOTAL\tepsilon\t1\n");
    // The options cleared before every run: without them the next run
    // reports totals only and writes no file.
    std::remove(path_.c_str());
    ASSERT_EQ(run(";", doDConSeqCmd), 0) << output();
    EXPECT_EQ(output().find("by subsets"), std::string::npos) << output();
    EXPECT_FALSE(std::ifstream(path_).good());
}

TEST_F(DConSeqCommand, AnUnknownPartitionIsRefusedBeforeAnyOutput) {
    EXPECT_EQ(run("partition=nothere outfile='" + path_ + "';", doDConSeqCmd), 1);
    EXPECT_EQ(errorNumbers(), std::vector<int>{844}) << output();
    EXPECT_EQ(output().find("Distances from"), std::string::npos) << output();
    EXPECT_FALSE(std::ifstream(path_).good());
}

} // namespace
