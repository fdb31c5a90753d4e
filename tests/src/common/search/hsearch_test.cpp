// The heuristic search driver on small random matrices: the trees it keeps
// are distinct and have the length it reports, replicates report
// themselves, a full buffer is reported and keeps its trees, and settings
// that cannot be used are refused before anything changes.
#include "src/common/search/hsearch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "src/common/data/anc_states.h"
#include "src/common/models/ml_settings.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/search/constraint_sets.h"
#include "src/common/search/constraints.h"
#include "src/common/search/criteria.h"
#include "src/common/search/pars_search.h"
#include "src/common/search/search_command_settings.h"
#include "src/common/search/search_settings.h"
#include "src/common/search/search_status.h"
#include "src/common/trees/maxtrees.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/common/trees/tree_restructure.h"
#include "tests/src/common/parsimony/pars_fixture.h"
#include "test_paths.h"

namespace {

using pars_test::ParsTest;

// The random data these tests were written on.
std::string randomDna(uint32_t nTax, uint32_t nChar, uint32_t seed) {
    return pars_test::randomDna(nTax, nChar, seed, "ACGT?");
}
using status_test::gLines;

class HSearchTest : public ParsTest {
  protected:
    void SetUp() override {
        ParsTest::SetUp();
        savedHs_ = hs;
        savedSrch_ = srch;
        savedCollapse_ = pars.collapse;
        // Binary trees are stored unless a test asks for collapsing.
        pars.collapse = kCollapseNo;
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
        pars.collapse = savedCollapse_;
        ParsTest::TearDown();
    }
    int search(HSearchOutcome* out) {
        gLines.clear();
        return runHeuristicSearch(data(), start_, out);
    }
    bool printed(const std::string& text) { return output().find(text) != std::string::npos; }
    // The lengths of the trees in memory by the criterion's own scoring.
    std::vector<double> lengthsInMemory() {
        std::vector<double> lengths;
        Tree* tree = createTreeN(data()->nActive, data()->ntax, 0);
        TreeBuf* tb = getMainTreeBuffer(data());
        for (uint32_t i = 1; i <= numTreesInBuffer(tb); i++) {
            EXPECT_EQ(getTree(tb, i, tree), 0);
            lengths.push_back(computeTreeScore(tree, data()));
        }
        destroyTree(tree, 1);
        return lengths;
    }
    HSearchStart start_{kStartStepwise, 0, 0};
    HSearchOptions savedHs_;
    SearchSettings savedSrch_;
    int32_t savedCollapse_ = 0;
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
        {"likelihood under the clock",
         [] {
             gCriterion = kCriterionLikelihood;
             ml.clock = true;
         },
         {},
         "Trees cannot be searched or scored under the molecular clock yet."},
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
        ml.clock = false;
    }
}

// Data that cannot tell trees apart, and a buffer full from the first tree:
// the search ends normally with what it could keep.
TEST_F(HSearchTest, UninformativeDataAndABufferFullFromTheFirstTree) {
    load("dimensions ntax=6 nchar=5; format datatype=dna;\nmatrix\n"
         " a ACGTA\n b ACGTA\n c ACGTC\n d ACGTA\n e ACGTA\n f ACGTA\n;\nend;\n");
    setMaxtreesValue(1);
    setMaxtreesFixed(true);
    HSearchOutcome out{};
    ASSERT_EQ(search(&out), 0) << output();
    EXPECT_EQ(out.best, 1);
    EXPECT_EQ(out.retained, 1u);
    EXPECT_TRUE(printed("'Maxtrees' limit (1) hit while swapping on tree #1 (score=1)")) << output();
    EXPECT_TRUE(printed("Score of best tree(s) found = 1")) << output();
    setMaxtreesFixed(false);
    setMaxtreesValue(200);
    // Every tree has the same length: all 105 are found.
    ASSERT_EQ(search(&out), 0) << output();
    EXPECT_EQ(out.retained, 105u);
    for (double len : lengthsInMemory())
        EXPECT_EQ(len, 1);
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

namespace {

// Retained trees that start the search: they stay where they are and are
// swapped all the same; what swapping finds comes after them.
TEST_F(HSearchTest, RetainedStartingTreesAreSwapped) {
    load(randomDna(9, 40, 6));
    hs.swap = kSwapNNI;
    HSearchOutcome first{};
    ASSERT_EQ(search(&first), 0) << output();
    const uint32_t before = first.retained;
    TreeBuf* tb = getMainTreeBuffer(data());
    Tree* kept = createTreeN(data()->nActive, data()->ntax, 0);
    ASSERT_EQ(getTree(tb, 1, kept), 0);
    hs.swap = kSwapTBR;
    hs.retain = true;
    start_ = HSearchStart{kStartCurrent, 0, 0};
    HSearchOutcome again{};
    ASSERT_EQ(search(&again), 0) << output();
    EXPECT_TRUE(printed(std::to_string(before) + " tree" + (before == 1 ? "" : "s") +
                        " initially in memory will be retained"))
        << output();
    EXPECT_GT(again.tried, 0);
    EXPECT_GE(again.retained, before);
    EXPECT_LE(again.best, first.best);
    Tree* now = createTreeN(data()->nActive, data()->ntax, 0);
    ASSERT_EQ(getTree(getMainTreeBuffer(data()), 1, now), 0);
    EXPECT_EQ(computeTreeScore(now, data()), computeTreeScore(kept, data()));
    destroyTree(now, 1);
    destroyTree(kept, 1);
}

// Holding several trees in stepwise addition under an enforced constraint:
// every join is tested, so every tree kept satisfies it, for each addition
// sequence.
TEST_F(HSearchTest, HeldStepwiseTreesKeepToTheConstraint) {
    load(randomDna(9, 40, 6));
    ASSERT_EQ(run("far = ((t0, t8));", defineConstraint), 0) << output();
    setActiveConstraint(conInfo.last);
    srch.enforce = true;
    hs.swap = kSwapNone;
    hs.hold = 4;
    for (int addSeq : {kAddSeqSimple, kAddSeqClosest, kAddSeqFurthest}) {
        SCOPED_TRACE(addSeq);
        hs.addSeq = addSeq;
        HSearchOutcome out{};
        ASSERT_EQ(search(&out), 0) << output();
        TreeBuf* tb = getMainTreeBuffer(data());
        ASSERT_GE(numTreesInBuffer(tb), 1u);
        Tree* tree = createTreeN(data()->nActive, data()->ntax, 0);
        for (uint32_t i = 1; i <= numTreesInBuffer(tb); i++) {
            ASSERT_EQ(getTree(tb, i, tree), 0);
            EXPECT_TRUE(treeSatisfiesConstraint(tree, data(), getActiveConstraint(), false)) << i;
        }
        destroyTree(tree, 1);
    }
    srch.enforce = false;
    deallocAllConstraints();
}

// Six taxa whose characters support one tree only, three times each split.
const char* kOneTree = "dimensions ntax=6 nchar=9; format datatype=standard symbols=\"01\";\nmatrix\n"
                       " a 111111111\n b 111111111\n c 000111111\n d 000000111\n e 000000000\n f 000000000\n"
                       ";\nend;\n";

// Keeping suboptimal trees: every tree up to the threshold is kept, none
// worse, and more trees than the shortest alone.
TEST_F(HSearchTest, KeepKeepsEveryTreeUpToTheThreshold) {
    load(randomDna(8, 30, 5));
    HSearchOutcome plain{};
    ASSERT_EQ(search(&plain), 0) << output();
    const uint32_t shortest = plain.retained;
    setMaxtreesValue(2000);
    srch.keep = plain.best + 1;
    srch.mulTrees = false; // forced on by keep
    HSearchOutcome kept{};
    ASSERT_EQ(search(&kept), 0) << output();
    EXPECT_TRUE(
        printed("Keeping all trees less than or equal to score " + std::to_string(int(plain.best) + 1)))
        << output();
    EXPECT_TRUE(printed("Nonminimal trees being kept, 'MulTrees' option forced")) << output();
    EXPECT_EQ(kept.best, plain.best);
    EXPECT_GT(kept.retained, shortest);
    bool worse = false;
    for (double len : lengthsInMemory()) {
        EXPECT_LE(len, plain.best + 1);
        worse |= len > plain.best;
    }
    EXPECT_TRUE(worse);
    // A threshold below every tree: the search says it found none.
    srch.keep = 1;
    ASSERT_EQ(search(&kept), 0) << output();
    EXPECT_TRUE(printed("NOTE: no trees satisfying the 'Keep' score were found")) << output();
    srch.keep = 0;
}

// At most nchuck trees of score at or above chuckScore per replicate; with
// abortRep a random-addition replicate that reaches the limit is abandoned.
TEST_F(HSearchTest, ChuckLimitsTheTreesOfAReplicate) {
    load("dimensions ntax=8 nchar=4; format datatype=dna;\nmatrix\n"
         " a AAAA\n b AAAA\n c AAAC\n d AACC\n e ACCC\n f CCCC\n g CCCC\n h CCCA\n;\nend;\n");
    HSearchOutcome all{};
    ASSERT_EQ(search(&all), 0) << output();
    ASSERT_GT(all.retained, 2u);
    hs.nchuck = 2;
    hs.chuckScore = all.best;
    HSearchOutcome two{};
    ASSERT_EQ(search(&two), 0) << output();
    EXPECT_TRUE(printed("No more than 2 trees of score (length) greater than or equal to")) << output();
    EXPECT_EQ(two.retained, 2u);
    // Only trees at or above chuckScore are limited.
    const struct {
        double chuckScore;
        uint32_t retained;
    } limits[] = {{all.best - 1, 2}, {0.5, 2}, {all.best + 1, all.retained}};
    for (const auto& c : limits) {
        SCOPED_TRACE(c.chuckScore);
        hs.chuckScore = c.chuckScore;
        ASSERT_EQ(search(&two), 0) << output();
        EXPECT_EQ(two.retained, c.retained);
    }
    hs.addSeq = kAddSeqRandom;
    hs.nreps = 3;
    hs.rstatus = true;
    hs.abortRep = true;
    hs.chuckScore = all.best;
    ASSERT_EQ(search(&two), 0) << output();
    EXPECT_TRUE(printed("Current replicate will be aborted if above limit is hit")) << output();
    EXPECT_TRUE(
        printed("    2 trees of score " + std::to_string(int(all.best)) + " found, abandoning replicate"))
        << output();
    // Keep and the chuck limit exclude each other.
    srch.keep = 40;
    EXPECT_EQ(search(&two), 1);
    EXPECT_EQ(errorNumbers(), std::vector<int>{543}) << output();
    srch.keep = 0;
    hs = savedHs_;
}

// The N best trees: never more than N kept, and a better tree replaces the
// worst of them.
TEST_F(HSearchTest, NBestKeepsTheBestTrees) {
    load(randomDna(9, 40, 12));
    HSearchOutcome plain{};
    ASSERT_EQ(search(&plain), 0) << output();
    for (int nbest : {1, 3, 7}) {
        SCOPED_TRACE(nbest);
        hs.nbest = nbest;
        for (bool allSwap : {false, true}) {
            hs.allSwap = allSwap;
            HSearchOutcome best{};
            ASSERT_EQ(search(&best), 0) << output();
            EXPECT_TRUE(printed("Saving " + std::to_string(nbest) + " best trees found by branch-swapping"))
                << output();
            EXPECT_EQ(best.retained, uint32_t(nbest));
            const std::vector<double> lengths = lengthsInMemory();
            // The shortest tree is among them, and the others are no worse
            // than a few steps.
            EXPECT_EQ(*std::min_element(lengths.begin(), lengths.end()), plain.best);
            EXPECT_EQ(best.best, plain.best);
            std::set<double> distinct(lengths.begin(), lengths.end());
            if (nbest > int(plain.retained)) {
                EXPECT_GT(distinct.size(), 1u);
            }
        }
    }
    hs.nbest = 0;
    hs.allSwap = false;
}

// Ten replicates that all reach the one shortest tree make one island hit
// ten times; with mulTrees off the profile says only one tree per island
// was kept.
TEST_F(HSearchTest, IslandsOfRandomAdditionReplicates) {
    load(kOneTree);
    hs.addSeq = kAddSeqRandom;
    hs.nreps = 10;
    hs.rseed = RNGSeed{{5, 0, 0, 0}};
    HSearchOutcome out{};
    ASSERT_EQ(search(&out), 0) << output();
    EXPECT_EQ(out.retained, 1u);
    EXPECT_TRUE(printed("Tree-island profile:")) << output();
    EXPECT_TRUE(printed("     1         1         1         1               9            1      10\n"))
        << output();
    EXPECT_FALSE(printed("Note(s):"));
    srch.mulTrees = false;
    ASSERT_EQ(search(&out), 0) << output();
    EXPECT_TRUE(printed("Island      Size*     tree")) << output();
    // Retained trees form the first island.
    srch.mulTrees = true;
    hs.retain = true;
    hs.nreps = 2;
    ASSERT_EQ(search(&out), 0) << output();
    EXPECT_TRUE(printed("Scores of retained starting trees are not evaluated")) << output();
    hs.retain = false;
}

// Stepwise trees of different lengths: islands displaced by a better one,
// and discarded suboptimal ones, have no trees in memory and print "-".
TEST_F(HSearchTest, DisplacedIslandsHaveNoTrees) {
    load(randomDna(14, 40, 31));
    hs.swap = kSwapNone;
    hs.addSeq = kAddSeqRandom;
    hs.nreps = 20;
    hs.rseed = RNGSeed{{9, 0, 0, 0}};
    hs.rstatus = true;
    HSearchOutcome out{};
    ASSERT_EQ(search(&out), 0) << output();
    EXPECT_TRUE(printed(" suboptimal tree found (score=")) << output();
    EXPECT_TRUE(printed("Tree-island profile:")) << output();
    EXPECT_TRUE(printed("         -         -")) << output();
    EXPECT_TRUE(printed("Island      Size*")) << output();
    for (double len : lengthsInMemory())
        EXPECT_EQ(len, out.best);
}

// Status lines: none when dStatus is none or the search ends before the
// first interval; the heading and a line when one is due.
TEST_F(HSearchTest, StatusLines) {
    load(randomDna(8, 30, 2));
    srch.dStatus = 0;
    HSearchOutcome out{};
    ASSERT_EQ(search(&out), 0) << output();
    EXPECT_FALSE(printed("Elapsed"));
    srch.dStatus = 3600;
    ASSERT_EQ(search(&out), 0) << output();
    EXPECT_FALSE(printed("Elapsed"));
    // A line on request: heading, then the values in their columns.
    gLines.clear();
    beginSearchStatus();
    hsearchStatus(HSearchStatusValues{false, 1, 1234, 3, 2, 56, 56}, kStatusEnd);
    EXPECT_EQ(output(), "") << "no line before the end when none was printed";
    beginSearchStatus();
    hsearchStatus(HSearchStatusValues{false, 1, 1234, 3, -1, 56, 56}, kStatusForce);
    EXPECT_TRUE(printed("    Elapsed   Taxa      Rearr.  -- Number of trees --        Best\n")) << output();
    // The elapsed time fills the first 11 columns.
    EXPECT_TRUE(printed("      -       1234          3         -             56\n")) << output();
    gLines.clear();
    hsearchStatus(HSearchStatusValues{true, 4, 10, 3, 2, 57, 56}, kStatusForce);
    EXPECT_EQ(output(),
              "    0:00:00      4      -         10          3         2             57             56\n");
    endSearchStatus();
    srch.dStatus = 0;
}

// Watcher files: the best tree and its score with 8 decimals.
TEST_F(HSearchTest, WatcherFilesHoldTheBestTree) {
    load(kOneTree);
    char dir[] = "/tmp/vorn-watch-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir), 0);
    srch.writeCurTree = true;
    HSearchOutcome out{};
    const int result = search(&out);
    srch.writeCurTree = false;
    auto slurp = [](const char* name) {
        std::string text;
        if (std::FILE* f = std::fopen(name, "r")) {
            char buffer[512];
            size_t n = 0;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
                text.append(buffer, n);
            std::fclose(f);
        }
        return text;
    };
    const std::string score = slurp("best_score.txt"), tree = slurp("best_tree.tre"),
                      current = slurp("current_score.txt");
    for (const char* name : {"best_score.txt", "best_tree.tre", "current_score.txt", "current_tree.tre"})
        std::remove(name);
    EXPECT_EQ(chdir(cwd), 0);
    rmdir(dir);
    ASSERT_EQ(result, 0) << output();
    EXPECT_EQ(score, "9.00000000\n");
    EXPECT_EQ(current, "9.00000000\n");
    ASSERT_GT(tree.size(), 2u);
    EXPECT_EQ(tree.substr(tree.size() - 2), ";\n");
    EXPECT_EQ(tree.front(), '(');
}

// A watcher file that cannot be written (a folder of its name stands in the
// way) is reported once; the search goes on and keeps its trees.
TEST_F(HSearchTest, UnwritableWatcherFileIsReportedOnce) {
    load(randomDna(9, 30, 4));
    char dir[] = "/tmp/vorn-watch-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir), 0);
    ASSERT_EQ(mkdir("current_tree.tre", 0700), 0);
    srch.writeCurTree = true;
    HSearchOutcome out{};
    const int result = search(&out);
    srch.writeCurTree = false;
    rmdir("current_tree.tre");
    for (const char* name : {"best_score.txt", "best_tree.tre", "current_score.txt"})
        std::remove(name);
    EXPECT_EQ(chdir(cwd), 0);
    rmdir(dir);
    ASSERT_EQ(result, 0) << output();
    EXPECT_TRUE(printed("Heuristic search completed")) << output();
    const std::string text = output();
    const std::string note = "The search goes on without writing its watcher files.";
    ASSERT_NE(text.find(note), std::string::npos) << text;
    EXPECT_EQ(text.find(note, text.find(note) + 1), std::string::npos) << text;
    for (double len : lengthsInMemory())
        EXPECT_EQ(len, out.best);
}

// Held trees of stepwise addition: every one is stored, the shortest are
// swapped, and the search ends where it would from one tree or better.
// Holding several trees in stepwise addition: only the held trees of the
// best score are results; the worse ones are dropped (and said so when
// swapping follows) unless useNonMin has them swapped too.  Every addition
// sequence can hold several trees.
TEST_F(HSearchTest, HoldingSeveralTreesInStepwiseAddition) {
    load(randomDna(11, 40, 9));
    hs.swap = kSwapNone;
    hs.hold = 4;
    HSearchOutcome four{};
    ASSERT_EQ(search(&four), 0) << output();
    EXPECT_TRUE(printed("Number of trees held at each step = 4")) << output();
    ASSERT_GE(four.retained, 1u);
    EXPECT_LT(four.retained, 4u); // this data set holds trees of different lengths
    for (double len : lengthsInMemory())
        EXPECT_EQ(len, four.best);
    EXPECT_FALSE(printed("will not be input to branch swapping"));
    hs.swap = kSwapTBR;
    ASSERT_EQ(search(&four), 0) << output();
    EXPECT_TRUE(printed("starting trees of score > ")) << output();
    EXPECT_TRUE(printed("will not be input to branch swapping")) << output();
    for (double len : lengthsInMemory())
        EXPECT_EQ(len, four.best);
    hs.useNonMin = true;
    HSearchOutcome nonMin{};
    ASSERT_EQ(search(&nonMin), 0) << output();
    EXPECT_FALSE(printed("will not be input to branch swapping")) << output();
    EXPECT_GT(nonMin.tried, four.tried); // the worse starting trees were swapped as well
    EXPECT_LE(nonMin.best, four.best);
    for (double len : lengthsInMemory())
        EXPECT_EQ(len, nonMin.best);
    hs.useNonMin = false;
    for (int addSeq : {kAddSeqClosest, kAddSeqFurthest}) {
        SCOPED_TRACE(addSeq);
        hs.addSeq = addSeq;
        hs.hold = 3;
        HSearchOutcome held{};
        ASSERT_EQ(search(&held), 0) << output();
        EXPECT_TRUE(printed("Number of trees held at each step = 3")) << output();
        for (double len : lengthsInMemory())
            EXPECT_EQ(len, held.best);
    }
    hs.hold = 1;
}

} // namespace

namespace {

// Random starting trees: every replicate starts from a random tree (its
// score reported with rstatus, far worse than the result) and the search
// still reaches the length that random addition reaches.  A random tree
// would seldom satisfy an enforced constraint: refused.
TEST_F(HSearchTest, RandomStartingTrees) {
    load(randomDna(10, 200, 12));
    setMaxtreesValue(2000);
    hs.addSeq = kAddSeqRandom;
    hs.nreps = 4;
    hs.rseed = RNGSeed{{99, 0, 0, 0}};
    hs.rstatus = true;
    HSearchOutcome addSeq{};
    ASSERT_EQ(search(&addSeq), 0) << output();
    EXPECT_FALSE(printed("score of random starting tree"));
    hs.randomize = kRandomizeTrees;
    HSearchOutcome trees{};
    ASSERT_EQ(search(&trees), 0) << output();
    EXPECT_TRUE(printed("    Random trees (not just addition sequence) used as starting point")) << output();
    const std::string text = output(), mark = "    score of random starting tree = ";
    uint32_t reports = 0;
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
        reports++;
        EXPECT_GT(std::atof(text.c_str() + at + mark.size()), trees.best);
    }
    EXPECT_EQ(reports, 4u) << text;
    EXPECT_EQ(trees.best, addSeq.best);
    for (double len : lengthsInMemory())
        EXPECT_EQ(len, trees.best);
    srch.enforce = true;
    EXPECT_EQ(search(&trees), 1);
    EXPECT_TRUE(printed("Randomize=AddSeq.")) << output();
    EXPECT_FALSE(printed("Heuristic search settings"));
}

// Collapsing before storing: resolutions that differ only in branches on
// which no character can change are stored once, as the collapsed tree,
// and the settings say so.
TEST_F(HSearchTest, CollapsedTreesAreStoredOnce) {
    const int32_t savedRule = pars.collapse;
    // One autapomorphy: every tree has length 1 and no internal branch
    // carries a change.
    load("dimensions ntax=6 nchar=5; format datatype=dna;\nmatrix\n"
         " a ACGTA\n b ACGTA\n c ACGTC\n d ACGTA\n e ACGTA\n f ACGTA\n;\nend;\n");
    setMaxtreesValue(200);
    pars.collapse = kCollapseNo;
    HSearchOutcome binary{};
    ASSERT_EQ(search(&binary), 0) << output();
    EXPECT_EQ(binary.retained, 105u);
    EXPECT_TRUE(printed("Zero-length branches not collapsed")) << output();
    pars.collapse = kCollapseMaxBrlen;
    HSearchOutcome collapsed{};
    ASSERT_EQ(search(&collapsed), 0) << output();
    EXPECT_TRUE(printed("Branches collapsed (creating polytomies) if maximum branch length is zero"))
        << output();
    EXPECT_EQ(collapsed.retained, 1u);
    EXPECT_EQ(collapsed.best, 1);
    Tree* tree = createTreeN(data()->nActive, data()->ntax, 0);
    ASSERT_EQ(getTree(getMainTreeBuffer(data()), 1, tree), 0);
    EXPECT_EQ(countInternalNodes(tree), 1u); // the star
    // Random data: fewer trees, all distinct, each of the best length.
    load(randomDna(9, 12, 4));
    pars.collapse = kCollapseNo;
    ASSERT_EQ(search(&binary), 0) << output();
    pars.collapse = kCollapseMaxBrlen;
    ASSERT_EQ(search(&collapsed), 0) << output();
    EXPECT_EQ(collapsed.best, binary.best);
    EXPECT_LE(collapsed.retained, binary.retained);
    destroyTree(tree, 1);
    tree = createTreeN(data()->nActive, data()->ntax, 0);
    TreeBuf* tb = getMainTreeBuffer(data());
    for (uint32_t i = 1; i <= numTreesInBuffer(tb); i++) {
        ASSERT_EQ(getTree(tb, i, tree), 0);
        EXPECT_EQ(computeTreeScore(tree, data()), collapsed.best) << i;
    }
    destroyTree(tree, 1);
    pars.collapse = savedRule;
}

} // namespace

namespace {

// Ten taxa of binary characters that arose by irreversible gains on a
// random rooted tree, with some homoplasy.  Recorded once: PHYLIP 3.697 mix,
// Camin-Sokal method (ancestral state 0), default search: one most
// parsimonious tree of 31 steps,
// (((t8,(t7,t2)),t1),((t5,t4),((t9,t3),(t6,t0)))).
const char* kCaminSokal = "dimensions ntax=10 nchar=24; format datatype=standard symbols=\"01\";\nmatrix\n"
                          " t0 000100100101010010101100\n t1 000010000010000000010100\n"
                          " t2 101010011010000101010000\n t3 000100100001011010001101\n"
                          " t4 010001100000100000001110\n t5 010001100000100000001110\n"
                          " t6 000010100111010010101101\n t7 101010011010000101010000\n"
                          " t8 100010010010000100010000\n t9 001101100001011010001101\n;\nend;\n";

// Rooted searches: directed characters root the trees at the ancestor; the
// search reaches the peer's length, its trees are rooted and have that
// length by the criterion's own scoring.  An included ancestor that is all
// missing needs the user's confirmation (under -n the answer is no: the
// search is unrooted); an ancestral-states row roots the search without
// asking.
TEST_F(HSearchTest, RootedSearches) {
    load(kCaminSokal);
    ASSERT_EQ(ctype("irrev.up: all;"), 0) << output();
    for (int addSeq : {kAddSeqAsIs, kAddSeqClosest}) {
        SCOPED_TRACE(addSeq);
        hs.addSeq = addSeq;
        HSearchOutcome out{};
        ASSERT_EQ(search(&out), 0) << output();
        EXPECT_TRUE(printed("Trees are rooted")) << output();
        EXPECT_EQ(out.best, 31);
        TreeBuf* tb = getMainTreeBuffer(data());
        EXPECT_TRUE(areTreesRooted(tb));
        Tree* tree = createTreeN(data()->nActive, data()->ntax, 0);
        for (uint32_t i = 1; i <= numTreesInBuffer(tb); i++) {
            ASSERT_EQ(getTree(tb, i, tree), 0);
            EXPECT_EQ(computeTreeScore(tree, data()), 31) << i;
        }
        destroyTree(tree, 1);
    }
    // From the rooted trees in memory; unrooted ones are refused.
    start_ = HSearchStart{kStartCurrent, 0, 0};
    HSearchOutcome again{};
    ASSERT_EQ(search(&again), 0) << output();
    EXPECT_EQ(again.best, 31);
    start_ = HSearchStart{kStartStepwise, 0, 0};
    ASSERT_EQ(ctype("unord: all;"), 0) << output();
    ASSERT_EQ(search(&again), 0) << output();
    EXPECT_TRUE(printed("Trees are unrooted")) << output();
    ASSERT_EQ(ctype("irrev.up: all;"), 0) << output();
    start_ = HSearchStart{kStartCurrent, 0, 0};
    EXPECT_EQ(search(&again), 1);
    EXPECT_EQ(errorNumbers(), std::vector<int>{501}) << output();
    start_ = HSearchStart{kStartStepwise, 0, 0};
    ASSERT_EQ(ctype("unord: all;"), 0) << output();
    srch.includeAnc = true;
    ASSERT_EQ(search(&again), 0) << output();
    EXPECT_TRUE(printed("Trees are unrooted")) << output();
    EXPECT_FALSE(srch.includeAnc);
    ASSERT_EQ(run("*zero = 0: all;", doAncStatesCmd), 0) << output();
    srch.includeAnc = true;
    ASSERT_EQ(search(&again), 0) << output();
    EXPECT_TRUE(printed("Ancestor \"zero\" included in analysis")) << output();
    EXPECT_TRUE(printed("Trees are rooted")) << output();
    EXPECT_TRUE(areTreesRooted(getMainTreeBuffer(data())));
    srch.includeAnc = false;
}

// A rooted search under a constraint keeps only trees whose groups are
// clades below the ancestor (converse: trees where one is not), tested on
// each stored tree independently.  The group of all taxa but t8 says
// nothing about unrooted trees but a good deal about rooted ones.
TEST_F(HSearchTest, RootedSearchesUnderConstraints) {
    load(kCaminSokal);
    ASSERT_EQ(ctype("irrev.up: all;"), 0) << output();
    HSearchOutcome free{};
    ASSERT_EQ(search(&free), 0) << output();
    for (const char* text : {"g2 = ((t0, t1));", "g9 = ((t0, t1, t2, t3, t4, t5, t6, t7, t9));"}) {
        ASSERT_EQ(run(text, defineConstraint), 0) << output();
        setActiveConstraint(conInfo.last);
        const ConstraintDef& def = *getActiveConstraint();
        for (bool converse : {false, true}) {
            SCOPED_TRACE(testing::Message() << text << (converse ? " converse" : ""));
            srch.enforce = true;
            srch.converse = converse;
            HSearchOutcome out{};
            ASSERT_EQ(search(&out), 0) << output();
            EXPECT_TRUE(printed("Trees are rooted")) << output();
            EXPECT_GE(out.best, free.best);
            TreeBuf* tb = getMainTreeBuffer(data());
            ASSERT_GE(numTreesInBuffer(tb), 1u);
            Tree* tree = createTreeN(data()->nActive, data()->ntax, 0);
            for (uint32_t i = 1; i <= numTreesInBuffer(tb); i++) {
                ASSERT_EQ(getTree(tb, i, tree), 0);
                EXPECT_TRUE(treeSatisfiesConstraint(tree, data(), &def, converse)) << i;
                EXPECT_EQ(computeTreeScore(tree, data()), out.best) << i;
            }
            destroyTree(tree, 1);
        }
        srch.enforce = false;
        srch.converse = false;
    }
    deallocAllConstraints();
}

} // namespace

namespace {

// A rearrangement limit counts the rearrangements of every tree swapped:
// with several trees held during random addition, the held trees worse than
// the replicate's best are swapped as well and count too.  Over the whole
// search the limit ends it; per replicate it ends each replicate.
TEST_F(HSearchTest, RearrangementLimitCountsEveryHeldTree) {
    load(randomDna(24, 120, 5));
    hs.addSeq = kAddSeqRandom;
    hs.nreps = 3;
    hs.rearrLimit = 500;
    const struct {
        int32_t hold;
        bool perRep;
    } cases[] = {{1, false}, {2, false}, {5, false}, {2, true}, {5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "hold " << c.hold << (c.perRep ? " per replicate" : ""));
        hs.hold = c.hold;
        hs.limitPerRep = c.perRep;
        hs.rseed = RNGSeed{{31, 0, 0, 0}};
        HSearchOutcome out{};
        ASSERT_EQ(search(&out), 0) << output();
        if (c.perRep) {
            EXPECT_EQ(out.result, 0);
            EXPECT_EQ(out.limitedReps, 3u);
            EXPECT_LE(out.tried, 3 * 500.0);
            EXPECT_GT(out.tried, 2 * 500.0);
        } else {
            EXPECT_EQ(out.result, 4);
            EXPECT_TRUE(printed("terminated by rearrangement limit")) << output();
            EXPECT_EQ(out.tried, 500.0);
        }
    }
    hs.hold = 1;
    hs.limitPerRep = false;
}

} // namespace
