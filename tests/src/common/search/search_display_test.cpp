// The settings block of a search: each setting adds its own line in its
// place, and settings that do not apply add nothing.
#include "src/common/search/search_display.h"

#include <string>
#include <vector>

#include "src/common/distance/distance_settings.h"
#include "src/common/search/hsearch.h"
#include "src/common/search/search_command_settings.h"
#include "src/common/search/search_settings.h"
#include "src/common/trees/maxtrees.h"
#include "tests/src/common/parsimony/pars_fixture.h"

namespace {

using pars_test::ParsTest;
using status_test::gLines;

// Fixture that puts the search globals hs and srch into a known state around a five-taxon DNA
// matrix. A test changes those globals, has showSearchSettings print into the captured lines, and
// looks for pieces of text that must or must not be there.
class SearchDisplayTest : public ParsTest {
  protected:
    // The copies are taken before hs and srch are changed below, so TearDown can put back what the
    // base SetUp left.
    void SetUp() override {
        ParsTest::SetUp();
        savedHs_ = hs;
        savedSrch_ = srch;
        load("dimensions ntax=5 nchar=4; format datatype=dna;\nmatrix\n"
             " a ACGT\n b ACGA\n c ACTA\n d AGTA\n e CGTA\n;\nend;\n");
        // Start from value-initialized options, then set what the expected texts quote: reconLimit
        // 8 gives "with reconnection limit = 8" and nreps 10 gives "Number of replicates = 10". In
        // srch just mulTrees is set; its other fields keep their values.
        hs = HSearchOptions{};
        hs.swap = kSwapTBR;
        hs.reconLimit = 8;
        hs.nreps = 10;
        srch.mulTrees = true;
    }
    // Restores hs and srch alone. A test that changes bbex, dist or gCriterion has to put them
    // back itself.
    void TearDown() override {
        hs = savedHs_;
        srch = savedSrch_;
        ParsTest::TearDown();
    }
    // Returns the text of one settings block; the lines are cleared first so that nothing from
    // loading or an earlier case can match. The swapping flag and addition sequence are read from
    // hs at the time of the call, so set the globals before calling. The keep flag is separate
    // from the score in srch.keep.
    std::string show(const HSearchDisplay& view, bool keep = false, int type = kSearchHeuristic) {
        gLines.clear();
        showSearchSettings(type, hs.swap != kSwapNone, hs.addSeq, keep, false, false, data(), &view);
        return output();
    }
    HSearchOptions savedHs_;
    SearchSettings savedSrch_;
};

TEST_F(SearchDisplayTest, EachSettingHasItsLine) {
    // Initialized by position, so a field added or moved in HSearchDisplay shifts the values in
    // these lists without a compile error where the types still convert.
    const HSearchDisplay stepwise{kStartStepwise, 0, 0, 0, 0, false, false, false, nullptr, false};
    HSearchDisplay random = stepwise;
    random.randomAddition = true;
    // The views are built with the table, before any set() has run, so they cannot depend on the
    // globals a row changes. The set lambdas capture nothing, as conversion to a plain function
    // pointer requires, and so work through globals.
    const struct {
        const char* name;
        void (*set)();
        HSearchDisplay view;
        bool keep;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    } cases[] = {
        {"defaults",
         [] {},
         stepwise,
         false,
         {"Heuristic search settings:", "Addition sequence: simple (reference taxon = a)",
          "with reconnection limit = 8", "Steepest descent option not in effect",
          "'MulTrees' option in effect", "Zero-length branches not collapsed", "Trees are unrooted"},
         {"Keeping", "Time limit", "retained"}},
        {"no swapping",
         [] { hs.swap = kSwapNone; },
         stepwise,
         false,
         {"Branch-swapping algorithm: none"},
         {"Maxtrees", "Steepest", "MulTrees"}},
        {"random addition with limits per replicate",
         [] {
             hs.addSeq = kAddSeqRandom;
             // The first word of the seed is the one printed, as "Starting seed = 42".
             hs.rseed = RNGSeed{{42, 0, 0, 0}};
             hs.timeLimit = 30;
             hs.rearrLimit = 1000;
             // This one flag puts "(per addition-sequence replicate)" into both the time line and
             // the rearrangement line.
             hs.limitPerRep = true;
             hs.saveReps = true;
             hs.randomize = kRandomizeTrees;
             srch.mulTrees = false;
         },
         random,
         false,
         {"Addition sequence: random", "Number of replicates = 10", "Starting seed = 42",
          "Random trees (not just addition sequence) used as starting point",
          "Saving optimal trees from each replicate, even if they are not optimal overall",
          "Time limit of 30 seconds (per addition-sequence replicate) imposed",
          "Number of rearrangements (per addition-sequence replicate) limited to 1000",
          "only 1 tree will be saved per replicate"},
         {}},
        {"chuck limit with abandoning, N best",
         [] {
             hs.nchuck = 2;
             hs.chuckScore = 100;
             hs.abortRep = true;
             hs.nbest = 5;
             hs.allSwap = true;
         },
         [] {
             HSearchDisplay v{kStartStepwise, 0, 0, 0, 0, true, true, false, nullptr, false};
             return v;
         }(),
         false,
         {"No more than 2 trees of score (length) greater than or equal to 100 will be saved",
          "Current replicate will be aborted if above limit is hit",
          "Saving 5 best trees found by branch-swapping (on all saved trees)"},
         {}},
        {"keep forces mulTrees",
         [] {
             // The 25 in the expected line comes from here, while the row's keep flag turns the
             // line on. Keeping wins over mulTrees = false: the "forced" line appears and "only 1
             // tree" must not.
             srch.keep = 25;
             srch.mulTrees = false;
         },
         stepwise,
         true,
         {"Keeping all trees less than or equal to score 25",
          "Nonminimal trees being kept, 'MulTrees' option forced"},
         {"only 1 tree"}},
        {"range of trees in memory, retained",
         [] {},
         [] {
             // The range asks for trees 2 through 9 with 4 in memory, so the line is expected to
             // end at 4, not 9.
             HSearchDisplay v{kStartRange, 2, 9, 4, 4, false, false, false, nullptr, false};
             return v;
         }(),
         false,
         {"Initial swapping on trees 2 through 4 already in memory",
          "4 trees initially in memory will be retained"},
         {"stepwise addition"}},
        {"held trees",
         [] { hs.hold = 3; },
         stepwise,
         false,
         {"Number of trees held at each step = 3"},
         {"fast"}},
        // The fast likelihood addition chosen while more than one tree is held.
        {"held trees without the fast addition",
         [] { hs.hold = 2; },
         [] {
             // The last flag selects the fast addition; together with hold = 2 it brings the note.
             // The row before holds 3 trees without the flag and must not mention "fast".
             HSearchDisplay v{kStartStepwise, 0, 0, 0, 0, false, false, false, nullptr, true};
             return v;
         }(),
         false,
         {"Number of trees held at each step = 2\n    Note: Use of the \"fast\" ML stepwise-addition "
          "algorithm is "
          "suppressed when holding >1 tree"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken per row so that settings do not leak into the next one. A row that changes a
        // global other than hs and srch needs it saved and restored here too.
        const HSearchOptions hsBefore = hs;
        const SearchSettings srchBefore = srch;
        c.set();
        const std::string text = show(c.view, c.keep);
        // A case-sensitive substring search over the whole block: a match on any line counts, and
        // the order of the lines is not compared.
        for (const char* p : c.present)
            EXPECT_NE(text.find(p), std::string::npos) << p << "\n" << text;
        for (const char* a : c.absent)
            EXPECT_EQ(text.find(a), std::string::npos) << a << "\n" << text;
        hs = hsBefore;
        srch = srchBefore;
    }
}

// The exact searches: branch-and-bound states its initial bound and
// addition sequence, none of the heuristic search's lines, and with fdOnly
// the distribution line instead of the lines about trees kept; the collapse
// line names the rule of the criterion.
TEST_F(SearchDisplayTest, ExactSearchBlocks) {
    // The two views differ in the collapse flag alone. The table below stores their addresses, so
    // both must outlive it.
    const HSearchDisplay collapsing{kStartStepwise, 0, 0, 0, 0, false, false, true, nullptr, false};
    const HSearchDisplay plain{kStartStepwise, 0, 0, 0, 0, false, false, false, nullptr, false};
    const struct {
        const char* name;
        void (*set)();
        int type;
        const HSearchDisplay* view;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    } cases[] = {
        {"branch-and-bound",
         [] {},
         kSearchBandB,
         &collapsing,
         {"Branch-and-bound search settings:", "Initial upper bound: unknown (compute heuristically)",
          "Addition sequence: maxMini", "Initial 'Maxtrees' setting",
          "Branches collapsed (creating polytomies) if maximum branch length is zero"},
         {"Starting tree", "Branch-swapping", "Steepest", "MulTrees"}},
        {"given bound", [] { bbex.upBound = 40; }, kSearchBandB, &plain, {"Initial upper bound: 40"}, {}},
        {"distribution only",
         [] {
             // The keep score 28 serves as the initial bound as well as the limit of the
             // distribution. The view asks for collapsing and the keep flag is on, so the absent
             // texts show that fdOnly suppresses those lines.
             srch.fdOnly = true;
             srch.keep = 28;
         },
         kSearchBandB,
         &collapsing,
         {"Initial upper bound: 28",
          "Computing tree-score frequency distribution for scores less than or equal to 28"},
         {"Maxtrees", "collapsed", "Keeping all trees"}},
        {"exhaustive",
         [] {},
         kSearchExhaustive,
         &plain,
         {"Exhaustive search settings:", "Zero-length branches not collapsed"},
         {"Initial upper bound", "Addition sequence"}},
        {"distance, collapsing",
         [] { gCriterion = kCriterionDistance; },
         kSearchBandB,
         &collapsing,
         {"Optimality criterion = distance", "Branches collapsed (creating polytomies) if branch length is "
                                             "equal to zero"},
         {}},
        {"distance, negative lengths allowed",
         [] {
             // With the same view as the plain exhaustive row, these two settings extend its "not
             // collapsed" line by the remark in parentheses.
             gCriterion = kCriterionDistance;
             dist.dCollapse = true;
         },
         kSearchExhaustive,
         &plain,
         {"Zero-length branches not collapsed (option to collapse zero-length branches is ignored unless"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture does not cover bbex and dist, so all the globals these rows touch are saved
        // here; gCriterion is instead set back to parsimony after the row.
        const SearchSettings srchBefore = srch;
        const ExactSearchOptions bbexBefore = bbex;
        const DistSettings distBefore = dist;
        c.set();
        gLines.clear();
        // The swapping flag is true on purpose: the branch-and-bound row still expects no
        // "Branch-swapping" line. Keeping follows from srch.keep, so a row turns it on by setting
        // a nonzero score.
        showSearchSettings(c.type, true, kExactMaxMini, srch.keep != 0, false, false, data(), c.view);
        const std::string text = output();
        for (const char* p : c.present)
            EXPECT_NE(text.find(p), std::string::npos) << p << "\n" << text;
        for (const char* a : c.absent)
            EXPECT_EQ(text.find(a), std::string::npos) << a << "\n" << text;
        srch = srchBefore;
        bbex = bbexBefore;
        dist = distBefore;
        gCriterion = kCriterionParsimony;
    }
}

// The second argument of searchTypeString chooses a capital first letter, and a type outside the
// known ones, such as 17, gives "unknown".
TEST_F(SearchDisplayTest, Names) {
    EXPECT_STREQ(searchTypeString(kSearchBandB, true), "Branch-and-bound");
    EXPECT_STREQ(searchTypeString(kSearchFastHeuristic, false), "fast-heuristic");
    EXPECT_STREQ(searchTypeString(17, false), "unknown");
    EXPECT_STREQ(addSeqString(kAddSeqFurthest), "furthest");
    EXPECT_STREQ(exactAddSeqString(kExactAsIs), "asIs");
    EXPECT_STREQ(swapString(kSwapNNI), "nearest-neighbor interchange (NNI)");
}

} // namespace
