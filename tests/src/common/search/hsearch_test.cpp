// The heuristic search driver on small random matrices: the trees it keeps
// are distinct and have the length it reports, replicates report
// themselves, a full buffer is reported and keeps its trees, and settings
// that cannot be used are refused before anything changes.
#include "src/common/search/hsearch.h"

#include <random>
#include <set>
#include <string>
#include <vector>

#include "src/common/search/pars_search.h"
#include "src/common/search/search_command_settings.h"
#include "src/common/search/search_settings.h"
#include "src/common/trees/maxtrees.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_restructure.h"
#include "tests/src/common/parsimony/pars_fixture.h"

namespace {

using pars_test::ParsTest;
using status_test::gLines;

std::string randomDna(uint32_t nTax, uint32_t nChar, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string body = "dimensions ntax=" + std::to_string(nTax) + " nchar=" + std::to_string(nChar) +
                       "; format datatype=dna;\nmatrix\n";
    std::string ancestor(nChar, 'A');
    for (char& c : ancestor)
        c = "ACGT"[rng() % 4];
    for (uint32_t t = 0; t < nTax; t++) {
        std::string row = ancestor;
        for (char& c : row)
            if (rng() % 3 == 0) c = "ACGT?"[rng() % 5];
        body += " t" + std::to_string(t) + " " + row + "\n";
    }
    return body + ";\nend;\n";
}

class HSearchTest : public ParsTest {
  protected:
    void SetUp() override {
        ParsTest::SetUp();
        savedHs_ = hs;
        savedSrch_ = srch;
        hs.swap = kSwapTBR;
        hs.addSeq = kAddSeqAsIs;
        hs.nreps = 10;
        hs.hold = 1;
        hs.reconLimit = 0;
        srch.mulTrees = true;
        setMaxtreesFixed(false);
        setMaxtreesValue(100);
    }
    void TearDown() override {
        hs = savedHs_;
        srch = savedSrch_;
        ParsTest::TearDown();
    }
    int search(HSearchOutcome* out) {
        gLines.clear();
        return runHeuristicSearch(data(), start_, out);
    }
    bool printed(const std::string& text) { return output().find(text) != std::string::npos; }
    // The lengths of the trees in memory by the full pass.
    std::vector<double> lengthsInMemory() {
        std::vector<double> lengths;
        ParsSearch* ps = createParsSearch(data());
        Tree* tree = createTreeN(data()->nActive, data()->ntax, 0);
        TreeBuf* tb = getMainTreeBuffer(data());
        for (uint32_t i = 1; i <= numTreesInBuffer(tb); i++) {
            EXPECT_EQ(getTree(tb, i, tree), 0);
            EXPECT_EQ(parsSearchFromTree(ps, tree), 0);
            lengths.push_back(parsSearchReferenceLength(ps));
        }
        destroyTree(tree, 1);
        destroyParsSearch(ps);
        return lengths;
    }
    HSearchStart start_{kStartStepwise, 0, 0};
    HSearchOptions savedHs_;
    SearchSettings savedSrch_;
};

TEST_F(HSearchTest, KeptTreesHaveTheReportedLength) {
    load(randomDna(12, 60, 3));
    for (int swap : {kSwapNNI, kSwapSPR, kSwapTBR}) {
        SCOPED_TRACE(swap);
        hs.swap = swap;
        HSearchOutcome out{};
        ASSERT_EQ(search(&out), 0) << output();
        EXPECT_EQ(out.result, 0);
        EXPECT_TRUE(printed("Heuristic search completed")) << output();
        EXPECT_TRUE(printed("Score of best tree(s) found = " + std::to_string(int(out.best))));
        EXPECT_TRUE(printed("Number of trees retained = " + std::to_string(out.retained)));
        EXPECT_TRUE(printed("Total number of rearrangements tried = ")) << output();
        EXPECT_GT(out.tried, 0);
        ASSERT_GE(out.retained, 1u);
        for (double len : lengthsInMemory())
            EXPECT_EQ(len, out.best);
    }
    hs.steepest = true;
    HSearchOutcome steep{};
    ASSERT_EQ(search(&steep), 0) << output();
    EXPECT_TRUE(printed("  Steepest descent option in effect")) << output();
    for (double len : lengthsInMemory())
        EXPECT_EQ(len, steep.best);
    hs.steepest = false;
    // TBR from several random additions is never worse than NNI from one.
    hs.swap = kSwapNNI;
    HSearchOutcome nni{};
    ASSERT_EQ(search(&nni), 0);
    hs.swap = kSwapTBR;
    hs.addSeq = kAddSeqRandom;
    hs.rseed = RNGSeed{{77, 0, 0, 0}};
    hs.rstatus = true;
    HSearchOutcome tbr{};
    ASSERT_EQ(search(&tbr), 0) << output();
    EXPECT_LE(tbr.best, nni.best);
    EXPECT_TRUE(printed("  Random-addition-sequence replicate 1:")) << output();
    EXPECT_TRUE(printed("  Random-addition-sequence replicate 10:")) << output();
    EXPECT_TRUE(printed("    0 trees in memory at start of replicate")) << output();
    for (double len : lengthsInMemory())
        EXPECT_EQ(len, tbr.best);
}

// Many equally short trees (few informative characters) fill a small
// buffer: the limit is reported and the trees found stay.
TEST_F(HSearchTest, FullBufferIsReportedAndKeepsItsTrees) {
    load("dimensions ntax=8 nchar=4; format datatype=dna;\nmatrix\n"
         " a AAAA\n b AAAA\n c AAAC\n d AACC\n e ACCC\n f CCCC\n g CCCC\n h CCCA\n;\nend;\n");
    setMaxtreesValue(3);
    setMaxtreesFixed(true);
    HSearchOutcome out{};
    ASSERT_EQ(search(&out), 0) << output();
    EXPECT_TRUE(printed("'Maxtrees' limit (3) hit while swapping on tree #")) << output();
    EXPECT_EQ(out.retained, 3u);
    for (double len : lengthsInMemory())
        EXPECT_EQ(len, out.best);
    setMaxtreesFixed(false);
}

TEST_F(HSearchTest, UnusableSettingsAreRefused) {
    load(randomDna(6, 20, 1));
    struct Case {
        const char* name;
        void (*set)();
        std::vector<int> errors;
        const char* text;
    } cases[] = {
        {"nbest with steepest",
         [] { hs.nbest = 3, hs.steepest = true; },
         {546},
         "Steepest-descent option is not"},
        {"nbest with random addition",
         [] { hs.nbest = 3, hs.addSeq = kAddSeqRandom; },
         {546},
         "Random addition-sequence is not supported"},
        {"chuckScore without nchuck", [] { hs.chuckScore = 10; }, {520}, "'NChuck'"},
        {"likelihood criterion",
         [] { gCriterion = kCriterionLikelihood; },
         {},
         "under the likelihood criterion are not available yet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HSearchOptions before = hs;
        c.set();
        HSearchOutcome out{};
        EXPECT_EQ(search(&out), 1);
        EXPECT_EQ(errorNumbers(), c.errors) << output();
        EXPECT_TRUE(printed(c.text)) << output();
        EXPECT_FALSE(printed("Heuristic search settings"));
        hs = before;
        gCriterion = kCriterionParsimony;
    }
}

TEST_F(HSearchTest, TooFewTaxaOrNoCharacters) {
    load(randomDna(3, 10, 1));
    HSearchOutcome out{};
    EXPECT_EQ(search(&out), 1);
    EXPECT_EQ(errorNumbers(), std::vector<int>{606}) << output();
    load(randomDna(5, 10, 1));
    for (uint32_t c = 0; c < data()->nchar; c++)
        data()->charFlags[c] |= kCharExcluded;
    EXPECT_EQ(search(&out), 1);
    EXPECT_EQ(errorNumbers(), std::vector<int>{565}) << output();
}

} // namespace

namespace {

// Real data: random-addition replicates with TBR reach trees at least as
// short as those of established programs, recorded once:
//   PHYLIP 3.697 dnapars (default search; gaps given as "?", since dnapars
//     scores a gap as a fifth state and this program as missing data);
//   R 4.2.2 with phangorn 2.11.1: pratchet(all=FALSE) with set.seed(1),
//     its tree scored by parsimony() (Fitch; gaps and ambiguity codes as
//     uncertainty, as here).
// Both peers gave the same length on both data sets.
TEST_F(HSearchTest, RealDataReachThePeersLengths) {
    const struct {
        const char* file;
        double peer;
    } cases[] = {
        {"iqtree_example.nex", 4870},  // dnapars 4870, pratchet 4870
        {"laurasiatherian.nex", 9713}, // dnapars 9713, pratchet 9713
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        if (data() != nullptr) freeParsData(data());
        load(pars_test::dataBlockOfFile(std::string(VORN_TEST_DATA_DIR "/search/") + c.file));
        hs.addSeq = kAddSeqRandom;
        hs.nreps = 5;
        hs.rseed = RNGSeed{{4711, 0, 0, 0}};
        HSearchOutcome out{};
        ASSERT_EQ(search(&out), 0) << output();
        EXPECT_LE(out.best, c.peer);
        for (double len : lengthsInMemory())
            EXPECT_EQ(len, out.best);
    }
}

} // namespace

namespace {

// Swapping from the trees in memory: a star tree is resolved at random
// first and said so; the result is as short as a search from stepwise
// addition.
TEST_F(HSearchTest, StartFromTreesInMemory) {
    load(randomDna(10, 50, 8));
    HSearchOutcome stepwise{};
    ASSERT_EQ(search(&stepwise), 0) << output();
    Tree* star = createTreeN(10, 10, 0);
    ASSERT_NE(star, nullptr);
    makeStarTree(star, 10, 0, 10, nullptr);
    setNumTreesToZero(nullptr);
    ASSERT_GT(putTree(star, nullptr, 0), 0);
    destroyTree(star, 1);
    start_ = HSearchStart{kStartCurrent, 0, 0};
    HSearchOutcome fromStar{};
    ASSERT_EQ(search(&fromStar), 0) << output();
    EXPECT_TRUE(printed("1 non-binary starting tree arbitrarily dichotomized before branch swapping"))
        << output();
    EXPECT_TRUE(printed("  Initial swapping on tree 1 already in memory")) << output();
    EXPECT_FALSE(printed("Starting tree(s) obtained via stepwise addition"));
    EXPECT_LE(fromStar.best, stepwise.best + 3);
    for (double len : lengthsInMemory())
        EXPECT_EQ(len, fromStar.best);
    // A range beyond the trees, and no trees at all.
    start_ = HSearchStart{kStartRange, 5, 2};
    EXPECT_EQ(search(&fromStar), 1);
    EXPECT_EQ(errorNumbers(), std::vector<int>{505}) << output();
    setNumTreesToZero(nullptr);
    start_ = HSearchStart{kStartCurrent, 0, 0};
    EXPECT_EQ(search(&fromStar), 1);
    EXPECT_EQ(errorNumbers(), std::vector<int>{504}) << output();
    HSearchStart parsed{};
    for (const char* text : {"3-x", "0"}) {
        gLines.clear();
        EXPECT_EQ(parseStartText(text, &parsed), 1) << text;
    }
    EXPECT_EQ(parseStartText("2-4", &parsed), 0);
    EXPECT_EQ(parsed.kind, kStartRange);
    EXPECT_EQ(parsed.last, 4u);
    EXPECT_EQ(parseStartText("current", &parsed), 0);
    EXPECT_EQ(parsed.kind, kStartCurrent);
}

} // namespace
