// Taxon status: the reports of Delete, Undelete, Outgroup and Ingroup with
// their suffixes (and silence when nothing changed), the taxon maps, the
// question about the trees in memory and each of its answers, the options
// that decide without asking, failures that must leave taxa and trees in
// agreement, and the global taxon-label map.
#include "tests/src/common/data/status_fixture.h"

#include <cstring>

#include "src/common/data/char_lists.h"
#include "src/common/data/status_settings.h"
#include "src/common/data/taxon_status.h"
#include "src/common/trees/tree_buffer.h"
#include "tests/src/common/trees/tree_test_support.h"
#include "zek/base/int_set.h"

namespace {

using status_test::gLines;
using status_test::StatusTest;
using status_test::TypedAnswers;

// The numbers and labels the tests below rely on: alpha is taxon 1 and epsilon taxon 5, and the
// label lengths 5, 4, 5, 5 and 7 give the expected widths in the map test. The text starts after
// the BEGIN line, as load wants it.
constexpr const char* kFiveTaxa = "dimensions ntax=5 nchar=3;\nmatrix\n alpha 010\n beta 011\n gamma 110\n"
                                  " delta 111\n epsilon 000\n;\nend;\n";

// A test loads a matrix, may store trees, and then gives a statement's text to one of the four
// wrappers. These go through run, which empties the captured lines first, so output() afterwards
// shows that one command's report. Deleted taxa, outgroup and trees stay in the active data set
// from one command to the next; the tests use this to build up a situation step by step.
class TaxonStatusTest : public StatusTest {
  protected:
    // Default mode and the memory-error flag are global and would reach the next test. They are
    // reset here because a test may leave them set: the default-mode test below never turns the
    // mode off itself.
    void TearDown() override {
        clearMemoryErrorStatus();
        setDefaultMode(0);
        StatusTest::TearDown();
    }
    // Of deleteTax's two flags the first gives the direction, true for deleting or moving to the
    // outgroup, and the second picks the set, true for the outgroup and false for the deleted
    // taxa. The four wrappers cover the four combinations.
    int del(const std::string& text) {
        return run(text, [] { return deleteTax(true, false); });
    }
    int restore(const std::string& text) {
        return run(text, [] { return deleteTax(false, false); });
    }
    int outgroup(const std::string& text) {
        return run(text, [] { return deleteTax(true, true); });
    }
    int ingroup(const std::string& text) {
        return run(text, [] { return deleteTax(false, true); });
    }

    // Writes the set as the one-based numbers a user would type, each followed by a blank: a set
    // holding 0 and 2 gives "1 3 ", an empty one gives "". The iteration ends at the first
    // negative member.
    static std::string members(const RBSet* set) {
        std::string out;
        SetIter it;
        for (int32_t m = setIterFirst(set, &it); m >= 0; m = setIterNext(&it))
            out += std::to_string(m + 1) + " ";
        return out;
    }
    static uint32_t trees() { return numTreesInMainBuffer(data()); }
    // Stores n trees of the nondeleted taxa in the main buffer: with all five
    // taxa different trees, of which the first three stay different when
    // taxon 2 goes; with fewer taxa copies of one tree.
    static void storeTrees(uint32_t n, bool rooted = false) {
        // With five taxa the loop takes one shape per tree, so n must not exceed 4. Without B the
        // first and fourth shapes both separate A and C from D and E, which makes them the same
        // unrooted tree; the second separates A and D from C and E, the third A and E from C and
        // D.
        static const char* const shapes[] = {"((A,B),(C,(D,E)))", "((A,D),(B,(C,E)))", "((A,E),(B,(C,D)))",
                                             "((A,C),(B,(D,E)))"};
        // Tips are the active taxa, so trees stored after a deletion have fewer tips: with taxa 2
        // and 3 deleted, three.
        const uint32_t ntax = data()->nActive;
        tree_test::TreePtr t = tree_test::newTree(ntax);
        // Adds one tip per round around what is already there; four taxa give "(((A,B),C),D)".
        std::string caterpillar = "A";
        for (uint32_t k = 1; k < ntax; ++k)
            caterpillar = "(" + caterpillar + "," + char('A' + k) + ")";
        for (uint32_t i = 0; i < n; ++i) {
            tree_test::buildInto(t.get(), ntax == 5 ? shapes[i] : caterpillar, rooted);
            // The expected results run 1, 2, 3 from the first call, so the buffer must hold no
            // trees on entry; a fresh load or a clearing command has to come first. A failed
            // assertion here leaves this helper but not the calling test.
            ASSERT_EQ(putTree(t.get(), nullptr, ntax == 5 ? 1 : 0), int(i + 1));
        }
    }
};

// The steps form one sequence and cannot be reordered, since each report counts from the state the
// earlier steps left. After step 1 taxa 2 and 3 are deleted, so moving 1-3 to the outgroup reports
// 3 taxa of which 1 is nondeleted; "2 / only" then sends 1 and 3 back and leaves an outgroup of
// one deleted taxon.
TEST_F(TaxonStatusTest, ReportsOfEachCommand) {
    load(kFiveTaxa);
    enum Kind { Delete, Restore, Outgroup, Ingroup };
    const struct {
        Kind kind;
        const char* text;
        const char* report;
    } steps[] = {
        {Delete, "2 gamma;",
         "\nTaxon-deletion status changed:\n  2 taxa deleted\n  Total number of taxa now deleted = 2\n"
         "  Number of nondeleted taxa = 3\n"},
        {Delete, "beta;", ""},
        {Outgroup, "1-3;",
         "\nOutgroup status changed:\n  3 taxa transferred to outgroup\n"
         "  Total number of taxa now in outgroup = 3 (of which 1 is nondeleted)\n"
         "  Number of ingroup taxa = 2\n"},
        {Outgroup, "2 / only;",
         "\nOutgroup status changed:\n  0 taxa transferred to outgroup\n  2 taxa transferred to ingroup\n"
         "  Total number of taxa now in outgroup = 1 (but it is deleted)\n"
         "  Number of ingroup taxa = 4 (of which 3 are nondeleted)\n"},
        {Ingroup, "4;", ""},
        {Restore, "all;",
         "\nTaxon-deletion status changed:\n  2 taxa restored\n  Total number of taxa now deleted = 0\n"
         "  Number of nondeleted taxa = 5\n"},
        {Ingroup, "2;",
         "\nOutgroup status changed:\n  1 taxon transferred to ingroup\n  Total number of taxa now in "
         "outgroup = 0\n"
         "  Number of ingroup taxa = 5\n"},
        {Delete, "1 3;",
         "\nTaxon-deletion status changed:\n  2 taxa deleted\n  Total number of taxa now deleted = 2\n"
         "  Number of nondeleted taxa = 3\n"},
        // Undelete with only deletes exactly the taxa not listed.
        {Restore, "2 4 5 / only;", ""},
        {Restore, "3-5 / only;",
         "\nTaxon-deletion status changed:\n  1 taxon deleted\n  1 taxon restored\n"
         "  Total number of taxa now deleted = 2\n  Number of nondeleted taxa = 3\n"},
        {Outgroup, "1 3 4;",
         "\nOutgroup status changed:\n  3 taxa transferred to outgroup\n"
         "  Total number of taxa now in outgroup = 3 (of which 2 are nondeleted)\n"
         "  Number of ingroup taxa = 2 (of which 1 is nondeleted)\n"},
        {Outgroup, "all;",
         "\nOutgroup status changed:\n  2 taxa transferred to outgroup\n"
         "  Total number of taxa now in outgroup = 5 (of which 3 are nondeleted)\n"
         "  Number of ingroup taxa = 0\n"},
    };
    // A report must match in full, so an empty expected text also proves that a command which
    // changed nothing printed nothing.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.text);
        int result = 0;
        switch (step.kind) {
        case Delete:
            result = del(step.text);
            break;
        case Restore:
            result = restore(step.text);
            break;
        case Outgroup:
            result = outgroup(step.text);
            break;
        case Ingroup:
            result = ingroup(step.text);
            break;
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(output(), step.report);
    }
}

// Stored indices count all five taxa from 0, active indices just the nondeleted ones. With beta
// and delta gone, active 0, 1 and 2 are stored 0, 2 and 4, and the three taxa form 3 * 2 / 2 = 3
// pairs.
TEST_F(TaxonStatusTest, MapsFollowTheDeletedSet) {
    load(kFiveTaxa);
    ASSERT_EQ(del("2 4;"), 0);
    DataInfo* d = data();
    EXPECT_EQ(d->nActive, 3u);
    EXPECT_EQ(d->nTaxPairs, 3);
    EXPECT_EQ(std::vector<int32_t>(d->activeToStored, d->activeToStored + 3),
              (std::vector<int32_t>{0, 2, 4}));
    // A deleted taxon maps to the number of active taxa before it, so beta gets 1 just like gamma,
    // and delta gets 2 like epsilon. The map alone therefore cannot tell whether a taxon is
    // deleted; isDeletedTaxon answers that.
    EXPECT_EQ(std::vector<int32_t>(d->storedToActive, d->storedToActive + 5),
              (std::vector<int32_t>{0, 1, 1, 2, 2}));
    EXPECT_STREQ(getTaxLabel(d, 1), "gamma");
    EXPECT_EQ(d->taxaStale, 0);
    EXPECT_EQ(longestTaxonLabel(d, 0), 7u) << "beta and delta are deleted; epsilon is the longest";
    // The second argument caps the result: the active labels have 5 to 7 characters, yet 4 comes
    // back. The 0 in the call before sets no cap.
    EXPECT_EQ(longestTaxonLabel(d, 4), 4u);
    // Takes a stored index, here 3 for delta, whereas isOutgroupTip below takes an active one: its
    // tip 2 is stored taxon 4, epsilon.
    EXPECT_TRUE(isDeletedTaxon(3, d));
    ASSERT_EQ(outgroup("beta epsilon;"), 0);
    // The outgroup holds beta, which is deleted, and epsilon. The flag decides whether deleted
    // members count, hence 2 and then 1.
    EXPECT_EQ(countOutgroupTaxa(d, true), 2u);
    EXPECT_EQ(countOutgroupTaxa(d, false), 1u);
    EXPECT_TRUE(isOutgroupTip(2, d));
    EXPECT_FALSE(isOutgroupTip(1, d));
    EXPECT_FALSE(isOutgroupTip(3, d)) << "past the active taxa";
    EXPECT_EQ(maxTaxLabelOutputLength(d->outgroup, false, false, d), 7u) << "deleted outgroup taxa skipped";
    // With the second argument true the active taxa outside the set are measured: alpha and gamma,
    // both 5 long.
    EXPECT_EQ(maxTaxLabelOutputLength(d->outgroup, true, false, d), 5u);
}

// Two of the statements begin with a valid taxon 2 and go wrong later, at an unknown name or a bad
// option value. Taxon 2 must not be deleted on the way: the set has to stay at taxon 1 alone, so
// the whole statement must be understood before anything is applied.
TEST_F(TaxonStatusTest, TaxonListErrorsChangeNothing) {
    load(kFiveTaxa);
    ASSERT_EQ(del("1;"), 0);
    for (const char* text : {"2 nobody;", "9;", "2 / clearTrees prune=maybe;"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(del(text), 1);
        EXPECT_EQ(members(data()->deletedTaxa), "1 ");
        EXPECT_EQ(output().find("status changed"), std::string::npos);
    }
}

TEST_F(TaxonStatusTest, OutgroupNote) {
    load(kFiveTaxa);
    // A set with one member makes the note speak of one tree; the null set passed further down
    // gives the plural wording.
    RBSet* oneTree = createSingletonSet(1, 0);
    checkOutgroupStatus(oneTree, data());
    EXPECT_EQ(output(),
              "\nNote: No outgroup has been defined; tree is (arbitrarily) rooted at first taxon.\n");
    ASSERT_EQ(outgroup("2;"), 0);
    ASSERT_EQ(del("2;"), 0);
    gLines.clear();
    checkOutgroupStatus(nullptr, data());
    EXPECT_EQ(output(),
              "\nNote: All outgroup taxa have been deleted; trees are (arbitrarily) rooted at first "
              "nondeleted taxon.\n");
    destroySet(oneTree);
}

// ---- trees in memory ------------------------------------------------------------

constexpr const char* kTreeQuestion =
    "\nTrees in memory will be invalidated by deletion of taxa. Specify one of the following options:\n"
    "   (1) Clear trees from memory\n   (2) Abort taxon deletion\n";

// In default mode the question takes its default answer: the trees are cleared.
TEST_F(TaxonStatusTest, DeletingUnderDefaultModeClearsTrees) {
    // No TypedAnswers object is used here because its constructor switches default mode off. The
    // mode is set after the trees are stored and before the command that asks.
    load(kFiveTaxa);
    storeTrees(4);
    setDefaultMode(1);
    // The question goes to standard output and the report to the output lines, so the two are
    // checked separately. text() ends the capture before the report is examined.
    status_test::CapturedStdout console;
    EXPECT_EQ(del("2;"), 0);
    EXPECT_NE(
        console.text().find(std::string(kTreeQuestion) + "   (3) Prune deleted taxa from trees\n(1)> 1\n"),
        std::string::npos);
    EXPECT_EQ(output(),
              "\nAll trees cleared from memory.\n\nTaxon-deletion status changed:\n  1 taxon deleted\n"
              "  Total number of taxa now deleted = 1\n  Number of nondeleted taxa = 4\n");
    EXPECT_EQ(trees(), 0u);
}

// Answer 3 leads to a second question, whether to condense the pruned trees. The three stored
// trees still differ without taxon 2, so "y" discards 0 of them and both replies leave 3 trees. A
// cancelled deletion leaves the deleted set empty and all five taxa active.
TEST_F(TaxonStatusTest, EachAnswerToTheTreeQuestion) {
    const struct {
        const char* answers;
        int result;
        const char* deleted;
        uint32_t trees;
        const char* report;
    } cases[] = {
        {"1\n", 0, "2 ", 0, "\nAll trees cleared from memory.\n"},
        {"2\n", kTaxMoveCancelled, "", 3, "\nNo taxa deleted.\n"},
        {"3\ny\n", 0, "2 ", 3,
         "\n1 taxon pruned from all trees in memory.\n0 trees discarded due to redundancy after pruning "
         "taxa.\n"},
        {"3\nn\n", 0, "2 ", 3, "\n1 taxon pruned from all trees in memory.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers);
        // Loading again gives each case five active taxa and an empty tree buffer, whatever the
        // case before it did.
        load(kFiveTaxa);
        storeTrees(3);
        int result = 0;
        {
            // The inner scope gives standard input back before the results are checked.
            TypedAnswers typed(c.answers);
            result = del("2;");
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(members(data()->deletedTaxa), c.deleted);
        EXPECT_EQ(trees(), c.trees);
        // The beginning alone is compared, because after a successful deletion the taxon report
        // follows the line about the trees.
        EXPECT_EQ(output().substr(0, std::strlen(c.report)), c.report) << output();
        EXPECT_EQ(data()->nActive, c.result == 0 ? 4u : 5u);
    }
}

// Pruning is not offered when fewer than two taxa would remain.
TEST_F(TaxonStatusTest, PruningOfferedOnlyWithTwoTaxaLeft) {
    // Deleting 2-5 leaves one taxon. The expected text has the prompt directly after option 2,
    // which shows that option 3 is absent.
    load(kFiveTaxa);
    storeTrees(2);
    // Declared outside the block of the typed answers, so standard output is redirected before
    // their constructor sets up the console streams and given back after their destructor has done
    // so again.
    status_test::CapturedStdout console;
    {
        TypedAnswers typed("1\n");
        EXPECT_EQ(del("2-5;"), 0);
    }
    EXPECT_NE(console.text().find(std::string(kTreeQuestion) + "(1)> "), std::string::npos);
    EXPECT_EQ(trees(), 0u);
}

// Contradictory options give error 750, and pruning down to one taxon gives 751; in both cases
// taxa and trees stay as they were. Unrooted trees cut to two tips are dropped while the command
// still succeeds. The rooted ones all become the same two-tip tree and yet 3 remain, so the prune
// option by itself does not merge duplicates.
TEST_F(TaxonStatusTest, OptionsDecideWithoutAsking) {
    const struct {
        const char* text;
        bool rooted;
        int result;
        int error;
        uint32_t trees;
        const char* report;
    } cases[] = {
        {"2 / clearTrees;", false, 0, 0, 0, "\nAll trees cleared from memory.\n"},
        {"2 / prune;", false, 0, 0, 3, "\n1 taxon pruned from all trees in memory.\n"},
        {"2 / prune clearTrees;", false, 1, 750, 3, ""},
        {"2-5 / prune;", false, 1, 751, 3, ""},
        // Two tips are too few for unrooted trees but enough for rooted ones.
        {"3-5 / prune;", false, 0, 0, 0,
         "\n3 trees deleted due to having too few remaining taxa.\nNo trees remain.\n"},
        {"3-5 / prune;", true, 0, 0, 3, "\n3 taxa pruned from all trees in memory.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        load(kFiveTaxa);
        storeTrees(3, c.rooted);
        EXPECT_EQ(del(c.text), c.result);
        EXPECT_EQ(errorNumbers(), c.error != 0 ? std::vector<int>{c.error} : std::vector<int>{});
        EXPECT_EQ(trees(), c.trees);
        EXPECT_EQ(output().substr(0, std::strlen(c.report)), c.report) << output();
        if (c.result != 0) {
            EXPECT_TRUE(isSetEmpty(data()->deletedTaxa));
        }
    }
}

// Trees cannot be pruned to gain a taxon, so restoring one asks for a plain yes or no. A "no"
// returns kTaxMoveDeclined with taxa and trees untouched; a "yes" clears the trees and then
// restores.
TEST_F(TaxonStatusTest, RestoringTaxaAsksBeforeLosingTrees) {
    load(kFiveTaxa);
    ASSERT_EQ(del("2 3;"), 0);
    storeTrees(2);
    {
        TypedAnswers typed("n\n");
        EXPECT_EQ(restore("2;"), kTaxMoveDeclined);
    }
    EXPECT_EQ(members(data()->deletedTaxa), "2 3 ");
    EXPECT_EQ(trees(), 2u);
    {
        TypedAnswers typed("y\n");
        EXPECT_EQ(restore("2;"), 0);
    }
    EXPECT_EQ(members(data()->deletedTaxa), "3 ");
    EXPECT_EQ(trees(), 0u);
    // With clearTrees nothing is asked (no answers are typed here).
    storeTrees(2);
    EXPECT_EQ(restore("3 / clearTrees;"), 0);
    EXPECT_EQ(trees(), 0u);
    EXPECT_TRUE(isSetEmpty(data()->deletedTaxa));
}

// A failure before the trees change leaves both as they were; a failure after
// it keeps the new deleted set, so that the trees and the taxa agree.
TEST_F(TaxonStatusTest, FailuresLeaveTaxaAndTreesInAgreement) {
    load(kFiveTaxa);
    storeTrees(3, true);
    // Kept so that the failed command can be shown to leave the very same buffer in place, not
    // merely one with as many trees.
    TreeBuf* before = data()->mainTreeBuf;
    // Memory runs out before the pruned trees exist: nothing changes.
    ASSERT_TRUE(input_.open("2 / prune;"));
    EXPECT_EQ(allocArray(16, 0xFFFFFFFFu), nullptr); // sets the sticky memory-error flag
    EXPECT_EQ(deleteTax(true, false), 1);
    // The flag is sticky: left set, it would also defeat the second attempt below, which must
    // succeed with the same statement.
    clearMemoryErrorStatus();
    EXPECT_TRUE(isSetEmpty(data()->deletedTaxa));
    EXPECT_EQ(data()->mainTreeBuf, before);
    EXPECT_EQ(trees(), 3u);
    EXPECT_EQ(data()->nActive, 5u);
    EXPECT_EQ(del("2 / prune;"), 0);
    EXPECT_EQ(trees(), 3u);
    EXPECT_EQ(data()->nActive, 4u);
}

// Trees that become identical are merged under condense, their weights added.
TEST_F(TaxonStatusTest, CondensedPruningMergesIdenticalTreesAndAddsWeights) {
    // All four trees start with weight 1. The fourth merges into the first, giving 1 + 1 = 2 at
    // index 0, and the second tree keeps its 1.
    load(kFiveTaxa);
    storeTrees(4); // the first and the fourth agree once taxon 2 is gone
    {
        TypedAnswers typed("3\ny\n");
        EXPECT_EQ(del("2;"), 0);
    }
    EXPECT_EQ(trees(), 3u);
    EXPECT_NE(output().find("1 tree discarded due to redundancy after pruning taxa."), std::string::npos)
        << output();
    TreeBuf* tb = data()->mainTreeBuf;
    EXPECT_DOUBLE_EQ(getTreeWeight(tb, 0), 2.0);
    EXPECT_DOUBLE_EQ(getTreeWeight(tb, 1), 1.0);
    EXPECT_TRUE(haveNonunitTreeWeights(tb));
    // The stored trees are those of the remaining taxa A, C, D, E (0..3).
    tree_test::TreePtr t = tree_test::newTree(4);
    // getTree numbers trees from 1, whereas getTreeWeight above counts from 0, so tree 1 here is
    // the one that weighs 2. The tips are renumbered: C, D and E have become B, C and D, which
    // turns the second shape, A and D against C and E, into "(A,(B,D),C)".
    getTree(tb, 1, t.get());
    EXPECT_EQ(tree_test::describe(t.get()), "(A,B,(C,D))");
    getTree(tb, 2, t.get());
    EXPECT_EQ(tree_test::describe(t.get()), "(A,(B,D),C)");
}

// ---- lists and the label map -------------------------------------------------------

TEST_F(TaxonStatusTest, TaxonListByName) {
    load(kFiveTaxa);
    RBSet* set = createSet(5);
    fillSet(set, 5);
    // Holds index 1, beta, which is therefore missing from the expected list although the set
    // contains all five taxa.
    RBSet* skip = createSingletonSet(5, 1);
    // Drops a pending blank line that would otherwise come before the list and spoil the exact
    // comparison.
    cancelBlankLine();
    showTaxListByName(set, skip, data(), 3);
    EXPECT_EQ(output(), "   alpha, gamma, delta, epsilon\n");
    destroySet(skip);
    destroySet(set);

    // Labels that need more than one line go in columns of the longest label plus 2.
    load("dimensions ntax=10 nchar=1;\nmatrix\n longlabel1 0\n t2 0\n t3 0\n t4 0\n t5 0\n t6 0\n t7 0\n"
         " t8 0\n t9 0\n t10 0\n;\nend;\n");
    set = createSet(10);
    fillSet(set, 10);
    cancelBlankLine();
    gLines.clear();
    showTaxListByName(set, nullptr, data(), 3);
    // The longest label has 10 characters, so columns are 12 wide, and "t2," needs 9 blanks to
    // fill one. The 3 blanks of indent and eight columns come to 99 characters, after which t9
    // starts a new line.
    const std::string pad(9, ' ');
    EXPECT_EQ(output(), "   longlabel1, t2," + pad + "t3," + pad + "t4," + pad + "t5," + pad + "t6," + pad +
                            "t7," + pad + "t8,\n   t9," + pad + "t10\n");
    destroySet(set);
}

// A taxon may get several new names, and they match regardless of case: FIRST finds alpha through
// "first". A later definition replaces the whole map instead of adding to it, so "first" is
// unknown once beta alone is mapped.
TEST_F(TaxonStatusTest, GlobalTaxonLabelMap) {
    load(kFiveTaxa);
    EXPECT_EQ(run("alpha: A_1 first, gamma: G3;", doMapTaxLabelsCmd), 0);
    EXPECT_EQ(output(), "\nGlobal taxon-label mapping defined.\n\n");
    ASSERT_NE(getGlobalTaxLabelMap(), nullptr);
    EXPECT_EQ(del("FIRST G3;"), 0);
    EXPECT_EQ(members(data()->deletedTaxa), "1 3 ");
    // A list ending in a comma keeps its entries.
    EXPECT_EQ(run("beta: b2,;", doMapTaxLabelsCmd), 0);
    EXPECT_EQ(del("b2;"), 0);
    EXPECT_EQ(members(data()->deletedTaxa), "1 2 3 ");
    EXPECT_EQ(del("first;"), 1) << "the new map replaced the old one";
    // An empty command removes the map.
    EXPECT_EQ(run(";", doMapTaxLabelsCmd), 0);
    EXPECT_EQ(output(), "");
    EXPECT_EQ(getGlobalTaxLabelMap(), nullptr);
    // The colon after alpha is missing. The statement is refused with error 203, and no partly
    // built map may remain.
    EXPECT_EQ(run("alpha first;", doMapTaxLabelsCmd), 1);
    EXPECT_EQ(errorNumbers(), std::vector<int>{203});
    EXPECT_EQ(getGlobalTaxLabelMap(), nullptr);
}

} // namespace
