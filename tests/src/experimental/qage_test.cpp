// QAge as a command: how its runs end when the data give no start, when the
// simulation of site patterns fails and when the user stops.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "src/common/models/ml_settings.h"
#include "src/common/models/model_commands.h"
#include "src/common/quartets/quartet_settings.h"
#include "src/common/simulation/pattern_sim.h"
#include "src/common/trees/tree_commands.h"
#include "src/experimental/quartet_analyses.h"
#include "tests/src/common/data/status_fixture.h"

namespace {

using status_test::StatusTest;

// 240 sites of four taxa simulated on ((A,B):0.5,(C,D):1.0):2.0 (coalescent
// units, theta 0.1, JC69).
const char* const kRows[4] = {
    "GGTCCGAACGTCATTGTACAATTCGACGGCCCCGAATAATACACGCTTTAACACACGGGTTGGTCAGGAGTGCAGTCATTGCCCTGATTATTTGCGTAC"
    "GAATGCACAATATTCGTGAAGGTGACCTGGGAATGCGCGAACCTTCGCGGCACCGCCACGCCCACACTGAGGAACCTCCATTCTGGTGGGACGTCGTTCT"
    "TACAGGAATAATTCGCTTACCTCTTAGCCTCCCATTGCCCA",
    "GGTCCGAACGCCATTGTACAATTCGACGGCACCGAATAATACACTCTTTAACACACAGGTTGGTCCGGAGTGCAGTCATTGCCCTGATTATTCGCGTGC"
    "GACTTCACAATATTCGTGAAGGTGAACTGGGGTTGCGCGTACCTTCGCGGCACCGCCACGCCCAAACTGAGGAACCTCCATTCTGGGGGGACGTGCTTCT"
    "TACAGGAATCATTCGCTTGCCTCCTAGCCTCCCATTGCCCA",
    "GGTCCGAGCGGCATTGTCGAATTCGACGTCCCCTAATCATACACTCTGTAACACACTAGTTGGTCCGGAGTGCAGTCATTGGCCTGACACATTGCGTGC"
    "TGGTGCTCATTATTGGTCCAGGTGAACGGGTATCGCGGGAACCTCCGCGGCACAGCCACGTCCACCCTGAGCAAACTCCATTCTGGCGGGGCGTTCTTCC"
    "AACATGGATCATTCGCTTGCCTCCTAGCCAACCTATGACCG",
    "GGCCCGGGCTCCATTGTCCAATTCGACGTTCACTAATCATACACGCTGCAACACACTAGTTGGTCCGGAGTGCAGTCATTGGTCTGAGCCTTCGTGTGC"
    "GAGTGCTCAATATTGGTGAAGGTGAACGGGTATTGCGTGAAAATTCTCGGCACCGCCACGCCCACACTGAGGAAACTCCATTCTGGCGGGGCCCTGTTCC"
    "TACATGGATCATTCGCGAGCCTCATAGCTTCCCTTTGACCG",
};

// The data block with the rows in the given order under the names A to D.
std::string dataBlock(const int order[4]) {
    std::string s = "dimensions ntax=4 nchar=240;\nformat datatype=dna;\nmatrix\n";
    for (int t = 0; t < 4; ++t)
        s += std::string(1, char('A' + t)) + " " + kRows[order[t]] + "\n";
    return s + ";\nend;\n";
}

class QAgeCommand : public StatusTest {
  protected:
    void SetUp() override {
        StatusTest::SetUp();
        savedQAge_ = qAgeOpt;
        savedMl_ = ml;
        path_ = ::testing::TempDir() + "qage_test.tre";
    }
    void TearDown() override {
        setPatSimStoreLimit(0);
        setAbortedStatus(0);
        qAgeOpt = savedQAge_;
        ml = savedMl_;
        std::remove(path_.c_str());
        StatusTest::TearDown();
    }
    // The data with rows in this order, the rooted species tree
    // ((A,B),(C,D)) and JC69 as the likelihood model.
    void start(const int order[4]) {
        load(dataBlock(order));
        std::ofstream(path_) << "#NEXUS\nbegin trees;\ntree species = [&R] ((A,B),(C,D));\nend;\n";
        ASSERT_EQ(run("file=" + path_ + ";", doGetTreesCmd), 0) << output();
        ASSERT_EQ(run("nst=1 basefreq=equal rates=equal pinvar=0;", doLsetCmd), 0) << output();
    }
    QAgeSettings savedQAge_{};
    MLSettings savedMl_{};
    std::string path_;
};

constexpr int kInOrder[4] = {0, 1, 2, 3};

// Data that give no moment ages in the tree's order for any theta of the
// grid (0.0001 to 104.8576): four copies of one row (every age negative
// from the first theta on), or rows that join A with C and B with D
// against the tree's (A,B) and (C,D) (ages out of order).  Neither the
// pseudo-likelihood nor ML4 has a start then, and both say so.
TEST_F(QAgeCommand, NoThetaOfTheGridGivesAStart) {
    const int identical[4] = {0, 0, 0, 0}, swapped[4] = {0, 2, 1, 3};
    const char* const pseudolike = "method=pseudolike sitePatProb=ExactJC theta=e;";
    const char* const ml4 = "method=ML4 theta=e;";
    const struct {
        const int* order;
        const char* command;
        const char* message;
    } cases[] = {
        {identical, pseudolike, "No value of theta gives valid moment estimates"},
        {identical, ml4, "No starting value of theta gives valid moment estimates"},
        {swapped, pseudolike, "No value of theta gives valid moment estimates"},
    };
    for (const auto& c : cases) {
        start(c.order);
        EXPECT_EQ(run(c.command, doQAgeCmd), 1) << c.command;
        EXPECT_NE(output().find(c.message), std::string::npos) << output();
        EXPECT_EQ(output().find("Node ages under"), std::string::npos) << output();
    }
    // The same commands on the data in their own order find a start.
    start(kInOrder);
    for (const char* command : {pseudolike, ml4})
        EXPECT_EQ(run(command, doQAgeCmd), 0) << command << "\n" << output();
}

// A simulation that cannot store its patterns ends the run as an error: the
// result is 1, the message says why, and the interrupt flag stays clear (a
// failure is not a stop).
TEST_F(QAgeCommand, AFailedSimulationIsAnError) {
    start(kInOrder);
    setPatSimStoreLimit(3);
    EXPECT_EQ(run("method=pseudolike sitePatProb=MonteCarlo nlociForMC=200 theta=0.1;", doQAgeCmd), 1);
    EXPECT_NE(output().find("The simulation of site patterns failed"), std::string::npos) << output();
    EXPECT_EQ(output().find("Node ages under"), std::string::npos) << output();
    EXPECT_EQ(getAbortedStatus(), 0);
    // With room for every pattern the same run ends with the table.
    setPatSimStoreLimit(0);
    EXPECT_EQ(run("method=pseudolike sitePatProb=MonteCarlo nlociForMC=200 theta=0.1;", doQAgeCmd), 0)
        << output();
    EXPECT_NE(output().find("Node ages under"), std::string::npos) << output();
}

// A stop that the run meets at its first look: the pseudo-likelihood ends
// with 2, says so and prints no ages.
TEST_F(QAgeCommand, AStopEndsThePseudoLikelihoodWithoutAges) {
    start(kInOrder);
    for (const char* source : {"ExactJC", "expectedBL"}) {
        setAbortedStatus(-1);
        EXPECT_EQ(run(std::string("method=pseudolike theta=0.1 sitePatProb=") + source + ";", doQAgeCmd), 2)
            << source;
        setAbortedStatus(0);
        EXPECT_NE(output().find("Estimation of node ages canceled by user"), std::string::npos) << output();
        EXPECT_EQ(output().find("Node ages under"), std::string::npos) << output();
    }
}

} // namespace
