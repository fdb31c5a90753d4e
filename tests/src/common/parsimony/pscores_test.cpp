// The PScores table and score file over trees given in parentheses.
#include "tests/src/common/parsimony/pars_fixture.h"

#include <cstdio>

#include "src/common/trees/score_file_settings.h"
#include <unistd.h>
#include "src/common/parsimony/pscores.h"
#include "src/common/search/search_settings.h"
#include "zek/io/aux_output.h"

namespace {

using pars_test::ParsTest;
using status_test::gLines;

// Four characters on taxa a b c d: 0011 (one step on ((a,b),(c,d)), at
// most two), 0101 (two steps, the most), 0001 (one) and 0000 (constant).
constexpr const char* kFourSites = "dimensions ntax=4 nchar=4; format symbols=\"01\";\n"
                                   "matrix\n a 0000\n b 0100\n c 1000\n d 1110\n;\nend;\n";

// Fixture that feeds trees written in parentheses to pscoresRun through a callback. The settings
// in pars outlive a single test, so each test starts from a copy taken in SetUp and put back in
// TearDown.
class PScoresTest : public ParsTest {
  protected:
    // The copy is taken after the base SetUp, so it includes whatever that left in pars, and
    // before this fixture's own changes.
    void SetUp() override {
        ParsTest::SetUp();
        saved_ = pars;
        pars.overall = pars.TL = true;
        sfopt.displayOut = true;
        gCriterion = 0;
    }
    void TearDown() override {
        pars = saved_;
        ParsTest::TearDown();
    }
    // Context behind the tree callback. Tests fill newick only; run() supplies numbers.
    struct Source {
        std::vector<std::string> newick;
        std::vector<int32_t> numbers;
    };
    // Static, so that it fits a plain function pointer; the Source arrives through context. A
    // parent array of any size but nNodes is refused before the copy, which would otherwise
    // overrun parent or leave its end unset.
    static int loadTree(void* context, uint32_t pos, int32_t* parent, uint32_t nNodes) {
        const auto* src = static_cast<const Source*>(context);
        const std::vector<int32_t> p = pars_test::parentsFromNewick(src->newick[pos]);
        if (p.size() != nNodes) return 1;
        std::copy(p.begin(), p.end(), parent);
        return 0;
    }
    // Appends the numbers 1, 2, ... to src, so a Source serves a single run.
    int run(Source& src, bool toFile = false) {
        for (size_t i = 0; i < src.newick.size(); i++)
            src.numbers.push_back(int32_t(i + 1));
        // Holds pointers into src, so numbers must be complete here: a later push_back could move
        // its storage.
        PScoresTreeSource trees{uint32_t(src.newick.size()), src.numbers.data(), false, &src, loadTree};
        gLines.clear();
        return pscoresRun(data(), trees, toFile);
    }
    ParsSettings saved_{};
};

TEST_F(PScoresTest, FitMeasuresOfTheFourSiteExample) {
    load(kFourSites);
    // The first matrix column is 0011 read down the taxa a, b, c, d.
    ASSERT_TRUE(prepare());
    pars.CI = pars.RI = pars.RC = pars.HI = true;
    Source src{{"((a,b),(c,d));"}, {}};
    ASSERT_EQ(run(src), 0) << output();
    const std::string out = output();
    EXPECT_NE(out.find("Lengths and fit measures of trees in memory:"), std::string::npos) << out;
    // Minimum steps per character are 1 + 1 + 1 + 0 = 3, the maxima 2 + 2 + 1 + 0 = 5.
    EXPECT_NE(out.find("Sum of min. possible lengths = 3\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Sum of max. possible lengths = 5\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Length      4"), std::string::npos) << out;
    // With length 4: CI = 3/4, RI = (5 - 4)/(5 - 3), RC = 0.75 * 0.5 and HI = 1 - 0.75.
    EXPECT_NE(out.find("CI      0.750"), std::string::npos) << out;
    EXPECT_NE(out.find("RI      0.500"), std::string::npos) << out;
    EXPECT_NE(out.find("RC      0.375"), std::string::npos) << out;
    EXPECT_NE(out.find("HI      0.250"), std::string::npos) << out;
}

TEST_F(PScoresTest, FactorySettingsShowLengthsOnly) {
    load(kFourSites);
    ASSERT_TRUE(prepare());
    Source src{{"((a,b),(c,d));", "((a,d),(b,c));"}, {}};
    ASSERT_EQ(run(src), 0) << output();
    const std::string out = output();
    EXPECT_NE(out.find("Lengths of trees in memory:"), std::string::npos) << out;
    EXPECT_NE(out.find("Tree #     1    2\n"), std::string::npos) << out;
    // On ((a,d),(b,c)) character 1 needs two steps instead of one: 2 + 2 + 1 + 0 = 5.
    EXPECT_NE(out.find("Length     4    5\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("CI"), std::string::npos) << out;
}

TEST_F(PScoresTest, ThresholdOneCountsCompatibleCharacters) {
    load(kFourSites);
    pars.threshold = 1;
    ASSERT_TRUE(prepare());
    pars.cmpList = true;
    Source src{{"((a,b),(c,d));"}, {}};
    ASSERT_EQ(run(src), 0) << output();
    const std::string out = output();
    // The label column widens to 12 for "# Compatible"; characters 1, 3
    // (at their minimum) and 4 (constant) are compatible.
    EXPECT_NE(out.find("# Compatible"), std::string::npos) << out;
    EXPECT_NE(out.find("Threshold on number of extra steps = 1 (= maximum character compatibility)\n"),
              std::string::npos)
        << out;
    // A count of 3, then the list with neighbours 3 and 4 joined as a range. Character 2 is left
    // out: it takes two steps, one above its minimum.
    EXPECT_NE(out.find("3      1 3-4"), std::string::npos) << out;
}

TEST_F(PScoresTest, ScoreFileHoldsAHeaderAndATabbedLinePerTree) {
    load(kFourSites);
    ASSERT_TRUE(prepare());
    pars.CI = pars.HI = true;
    char path[] = "/tmp/vorn-pscores-XXXXXX";
    // mkstemp writes the final name into path, hence the array; the writer then opens the file by
    // that name.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    AuxOut* writer = openAuxOutStream(path, true, false);
    ASSERT_NE(writer, nullptr);
    AuxOut* previous = setActiveAuxOut(writer);
    Source src{{"((a,b),(c,d));", "((a,d),(b,c));"}, {}};
    // EXPECT rather than ASSERT, so that a failed run still restores the previous writer and
    // closes this one.
    EXPECT_EQ(run(src, true), 0) << output();
    setActiveAuxOut(previous);
    closeAuxOutStream(writer);
    std::FILE* f = std::fopen(path, "r");
    ASSERT_NE(f, nullptr);
    char text[512] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    std::remove(path);
    // The second tree has length 5, so CI = 3/5 and HI = 2/5.
    EXPECT_EQ(std::string(text, n),
              "Tree\tLength\tCI\tHI\n1\t4\t0.750000\t0.250000\n2\t5\t0.600000\t0.400000\n");
}

} // namespace
