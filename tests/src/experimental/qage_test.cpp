// QAge as a command: how its runs end when the data give no start, when the
// simulation of site patterns fails and when the user stops.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "src/common/models/ml_settings.h"
#include "src/common/ml_analyses/model_commands.h"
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

using Rows = std::vector<std::string>;

// The rows in the given order.
Rows rowsInOrder(const int order[4]) {
    Rows rows;
    for (int t = 0; t < 4; ++t)
        rows.emplace_back(kRows[order[t]]);
    return rows;
}

// The data block of these rows (of equal length) under the names A, B, ...
std::string dataBlock(const Rows& rows) {
    std::string s = "dimensions ntax=" + std::to_string(rows.size()) +
                    " nchar=" + std::to_string(rows[0].size()) + ";\nformat datatype=dna;\nmatrix\n";
    for (size_t t = 0; t < rows.size(); ++t)
        s += std::string(1, char('A' + t)) + " " + rows[t] + "\n";
    return s + ";\nend;\n";
}

// The table of ages a run printed (empty when it printed none).
std::string agesTable(const std::string& out) {
    const size_t at = out.find("Node ages under");
    return at == std::string::npos ? std::string() : out.substr(at);
}

class QAgeCommand : public StatusTest {
  protected:
    void SetUp() override {
        StatusTest::SetUp();
        savedQAge_ = qAgeOpt;
        savedQopt_ = qopt;
        savedMl_ = ml;
        path_ = ::testing::TempDir() + std::to_string(getpid()) + "_qage_test.tre";
    }
    void TearDown() override {
        setPatSimStoreLimit(0);
        setAbortedStatus(0);
        qAgeOpt = savedQAge_;
        qopt = savedQopt_;
        ml = savedMl_;
        std::remove(path_.c_str());
        StatusTest::TearDown();
    }
    // The data with rows in this order, the rooted species tree
    // ((A,B),(C,D)) (or another) and JC69 as the likelihood model.
    void start(const int order[4]) { start(rowsInOrder(order)); }
    void start(const Rows& rows, const char* tree = "((A,B),(C,D))") {
        load(dataBlock(rows));
        std::ofstream(path_) << "#NEXUS\nbegin trees;\ntree species = [&R] " << tree << ";\nend;\n";
        ASSERT_EQ(run("file=" + path_ + ";", doGetTreesCmd), 0) << output();
        ASSERT_EQ(run("nst=1 basefreq=equal rates=equal pinvar=0;", doLsetCmd), 0) << output();
    }
    QAgeSettings savedQAge_{};
    QuartetSettings savedQopt_{};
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

// Missing cells say nothing of a taxon's state: a site where one of the
// quartet's taxa is missing is left out, so the ages are those of the data
// without the site (spread over the four states it would pull the ages).
TEST_F(QAgeCommand, MissingCellsLeaveTheirSitesOut) {
    Rows gapped = rowsInOrder(kInOrder), shorter = gapped;
    gapped[3].replace(0, 60, std::string(60, '?'));
    for (std::string& row : shorter)
        row.erase(0, 60);
    for (const char* command : {"method=ML4 theta=0.1;", "method=pseudolike sitePatProb=ExactJC theta=e;"}) {
        start(shorter);
        ASSERT_EQ(run(command, doQAgeCmd), 0) << command << "\n" << output();
        const std::string expected = agesTable(output());
        start(gapped);
        ASSERT_EQ(run(command, doQAgeCmd), 0) << command << "\n" << output();
        EXPECT_EQ(agesTable(output()), expected) << command;
    }
}

// A quartet whose four taxa share no usable site has no counts to estimate
// from: the run names the taxa and prints no ages.  Missing cells are never
// usable, ambiguous ones only when they are spread (ambigs=distribute).
TEST_F(QAgeCommand, AQuartetWithNoUsableSitesIsRefused) {
    const char* const message =
        "Taxa A, B, C and D have no site at which each of the four has a usable state";
    Rows missing = rowsInOrder(kInOrder), ambiguous = missing;
    missing[3].assign(missing[3].size(), '?');
    ambiguous[3].assign(ambiguous[3].size(), 'R');
    const struct {
        const Rows* rows;
        const char* command;
        bool refused;
    } cases[] = {
        {&missing, "method=ML4 theta=0.1 ambigs=distribute;", true},
        {&missing, "method=moments4 theta=0.1 ambigs=missing;", true},
        {&ambiguous, "method=pseudolike sitePatProb=ExactJC theta=e ambigs=missing;", true},
        {&ambiguous, "method=ML4 theta=0.1 ambigs=distribute;", false},
    };
    for (const auto& c : cases) {
        start(*c.rows);
        const int result = run(c.command, doQAgeCmd);
        EXPECT_EQ(output().find(message) != std::string::npos, c.refused) << c.command << "\n" << output();
        if (c.refused) {
            EXPECT_EQ(result, 1) << c.command;
            EXPECT_EQ(agesTable(output()), "") << c.command;
        }
    }
}

// Data that join A with C and B with D give every quartet maximum-likelihood
// ages that leave it unresolved (a star: all ages 0 with theta estimated,
// all equal with theta fixed): the run is refused, where it printed those
// ages as an estimate.  A fifth taxon E, a copy of A placed outside, leaves
// some quartets unresolved and others not: the ages are printed with a
// warning that counts the unresolved ones.
TEST_F(QAgeCommand, MaximumLikelihoodAgesThatResolveNoQuartetAreRefused) {
    const int swapped[4] = {0, 2, 1, 3};
    const char* const refusal = "The maximum-likelihood ages of every quartet leave it unresolved";
    for (const char* command : {"method=ML4 theta=e;", "method=ML4 theta=0.1;"}) {
        start(swapped);
        EXPECT_EQ(run(command, doQAgeCmd), 1) << command;
        EXPECT_NE(output().find(refusal), std::string::npos) << command << "\n" << output();
        EXPECT_EQ(agesTable(output()), "") << command;
        // The data in the tree's order resolve it.
        start(kInOrder);
        EXPECT_EQ(run(command, doQAgeCmd), 0) << command << "\n" << output();
        EXPECT_EQ(output().find("unresolved"), std::string::npos) << command << "\n" << output();
    }
    Rows five = rowsInOrder(kInOrder);
    five.push_back(five[0]);
    start(five, "(((A,B),(C,D)),E)");
    EXPECT_EQ(run("method=ML4 theta=0.1;", doQAgeCmd), 0) << output();
    EXPECT_NE(agesTable(output()), "") << output();
    EXPECT_NE(output().find("quartets leave the quartet unresolved"), std::string::npos) << output();
}

// Moment estimates that no quartet gives validly leave every node without
// an age: the run says so instead of printing ages of 0.  With E a copy of
// A outside ((A,B),(C,D)), no quartet with E gives valid moment ages at
// theta 0.05: the root has no estimate and shows a dash, not 0.
TEST_F(QAgeCommand, NodesWithoutValidMomentEstimatesHaveNoAge) {
    start(kInOrder);
    EXPECT_EQ(run("method=moments4 theta=0.1;", doQAgeCmd), 1);
    EXPECT_NE(output().find("No quartet gives valid moment estimates of the node ages at theta=0.1"),
              std::string::npos)
        << output();
    EXPECT_EQ(agesTable(output()), "") << output();
    Rows five = rowsInOrder(kInOrder);
    five.push_back(five[0]);
    start(five, "(((A,B),(C,D)),E)");
    EXPECT_EQ(run("method=moments4 theta=0.05;", doQAgeCmd), 0) << output();
    const std::string table = agesTable(output());
    EXPECT_NE(table.find("       -  A B C D E\n"), std::string::npos) << table;
    EXPECT_NE(table.find("(-: no quartet gave the node a valid estimate)"), std::string::npos) << table;
    EXPECT_EQ(table.find(" 0.00000  A B C D E"), std::string::npos) << table;
}

} // namespace
