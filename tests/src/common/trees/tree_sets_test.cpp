// Commands on the set of trees in memory (Filter, RevFilter, SortTrees,
// GenerateTrees, Yule, RandTrees): the questions they ask in menu mode,
// answered through the query layer, and failures that must leave the trees,
// their order and the filter exactly as they were.
#include "tests/src/common/trees/main_buffer_fixture.h"

#include <set>
#include <string>
#include <vector>

#include "src/common/search/generate_trees.h"
#include "src/common/search/rand_trees.h"
#include "src/common/search/sort_trees.h"
#include "src/common/search/tree_filter.h"
#include "src/common/simulation/simulation_block.h"
#include "src/common/trees/tree_generation.h"
#include "zek/io/user_activity.h"

namespace {

using main_buffer_test::MainBufferTest;

// The yes/no questions of the front end, answered from a script.
struct ScriptedReplies {
    bool yes = true;
    std::vector<std::string> asked;
};
ScriptedReplies gReplies;

int replyFromScript(bool, const char* question) {
    gReplies.asked.emplace_back(question);
    return gReplies.yes ? 1 : 0;
}

const char* const kFilterName = "Filter";
const char* const kRevFilterName = "RevFilter";
const char* const kSortTreesName = "SortTrees";
const char* const kGenerateTreesName = "GenerateTrees";
const char* const kYuleName = "Yule";
const char* const kRandTreesName = "RandTrees";
const char* const kClearTreesName = "ClearTrees";

class TreeSetsTest : public MainBufferTest {
  protected:
    void SetUp() override {
        MainBufferTest::SetUp();
        gReplies = ScriptedReplies{};
        UserActivityFrontEnd frontEnd{};
        frontEnd.queryAlert = replyFromScript;
        setUserActivityFrontEnd(frontEnd);
    }
    void TearDown() override {
        setMenuMode(0);
        setUserActivityFrontEnd(UserActivityFrontEnd{});
        removeFilter(false);
        cmdOpt.cmdEntry = nullptr;
        MainBufferTest::TearDown();
    }
    // Runs a command handler on text as the named command.
    int command(const char* const& name, const std::string& text, int (*handler)()) {
        cmdOpt.cmdEntry = &name;
        const int r = run(text, handler);
        cmdOpt.cmdEntry = nullptr;
        return r;
    }
    // The trees in memory in their order, each with "+" when the filter
    // retains it ("-" when it hides it, " " without a filter).
    static std::vector<std::string> snapshot() {
        std::vector<std::string> out;
        tree_test::TreePtr t = tree_test::newTree(5);
        for (uint32_t n = 1; n <= trees(); ++n) {
            getTree(nullptr, n, t.get());
            const char mark = !treeFilterInEffect() ? ' ' : treePassesFilter(n - 1) ? '+' : '-';
            out.push_back(mark + tree_test::describe(t.get()));
        }
        return out;
    }
    static std::vector<double> lengths() {
        std::vector<double> scores(trees());
        EXPECT_EQ(computeParsimonyScoresOfTrees(data(), scores.data(), trees(), nullptr), 0);
        return scores;
    }
    static bool ask(const std::string& question) {
        return gReplies.asked.size() == 1 && gReplies.asked[0] == question;
    }
};

TEST_F(TreeSetsTest, PurgingTheFilteredTreesAsksInMenuMode) {
    struct Case {
        bool menu, yes;
        uint32_t left;
        const char* report;
    };
    const Case cases[] = {
        {true, false, 5, "\n\"Purge\" request canceled; filter remains in effect.\n"},
        {true, true, 2, "\n3 tree(s) previously hidden by filter deleted.\n"},
        {false, false, 2, "\n3 tree(s) previously hidden by filter deleted.\n"}, // typed: no question
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.menu ? "menu, " : "typed, ") + (c.yes ? "yes" : "no"));
        clearTrees(0, 0, 0);
        storeDistinct(5);
        ASSERT_EQ(command(kFilterName, "numGE=2 numLE=3;", filterCommand), 0) << output();
        const std::vector<std::string> before = snapshot();
        gReplies = ScriptedReplies{c.yes, {}};
        setMenuMode(c.menu ? 1 : 0);
        EXPECT_EQ(command(kFilterName, "purge;", filterCommand), 0);
        setMenuMode(0);
        EXPECT_EQ(output(), c.report);
        if (c.menu)
            EXPECT_TRUE(ask("OK to delete 3 trees hidden by filter?"))
                << testing::PrintToString(gReplies.asked);
        else
            EXPECT_TRUE(gReplies.asked.empty());
        ASSERT_EQ(trees(), c.left);
        if (c.left == 5) {
            EXPECT_EQ(snapshot(), before); // the filter and the trees as they were
        } else {
            // Former trees 2 and 3, now 1 and 2, and no filter.
            EXPECT_FALSE(treeFilterInEffect());
            const std::vector<std::string> now = snapshot();
            EXPECT_EQ(now[0].substr(1), before[1].substr(1));
            EXPECT_EQ(now[1].substr(1), before[2].substr(1));
        }
    }
}

TEST_F(TreeSetsTest, SortingAsksInMenuMode) {
    storeDistinct(8);
    const std::vector<std::string> before = snapshot();
    const std::vector<double> scores = lengths();
    ASSERT_FALSE(std::is_sorted(scores.begin(), scores.end())) << "the fixture must need sorting";
    const std::string question =
        "Sort trees in memory according to scores under parsimony criterion using current settings?";

    // No: nothing moves, nothing is printed; from the menu there is no text.
    gReplies.yes = false;
    setMenuMode(1);
    EXPECT_EQ(command(kSortTreesName, "", sortTreesCommand), -1);
    EXPECT_TRUE(ask(question)) << testing::PrintToString(gReplies.asked);
    EXPECT_EQ(output(), "");
    EXPECT_EQ(snapshot(), before);

    // Yes: sorted by length, ties in their former order.
    gReplies = ScriptedReplies{};
    EXPECT_EQ(command(kSortTreesName, "", sortTreesCommand), 0) << output();
    EXPECT_TRUE(ask(question));
    setMenuMode(0);
    EXPECT_NE(output().find("\n8 trees in memory are now sorted according to tree length\n"),
              std::string::npos)
        << output();
    std::vector<size_t> order(scores.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return scores[a] < scores[b]; });
    const std::vector<std::string> after = snapshot();
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(after[i], before[order[i]]) << "position " << i;

    // Typed, the command asks nothing.
    gReplies = ScriptedReplies{};
    EXPECT_EQ(command(kSortTreesName, ";", sortTreesCommand), 0);
    EXPECT_TRUE(gReplies.asked.empty());
}

TEST_F(TreeSetsTest, ClearingAsksInMenuMode) {
    for (const bool yes : {false, true}) {
        clearTrees(0, 0, 0);
        storeDistinct(3);
        gReplies = ScriptedReplies{yes, {}};
        setMenuMode(1);
        EXPECT_EQ(command(kClearTreesName, "", doClearTreesCmd), yes ? 0 : -1);
        setMenuMode(0);
        EXPECT_TRUE(ask("Are you sure you want to clear all trees from memory?"));
        EXPECT_EQ(trees(), yes ? 0u : 3u);
    }
}

// Yule trees replace the trees in memory: rooted, with the branch lengths
// they were built with, every tip at distance 1 from the root.
TEST_F(TreeSetsTest, YuleTreesAreStoredRootedWithEveryTipAtDistanceOne) {
    storeDistinct(3);
    ASSERT_EQ(command(kYuleName, "ntrees=5 seed=11;", makeYuleTrees), 0) << output();
    ASSERT_EQ(trees(), 5u);
    EXPECT_TRUE(areTreesRooted(nullptr));
    std::set<std::string> shapes;
    tree_test::TreePtr t = tree_test::newTree(5);
    for (uint32_t n = 1; n <= 5; ++n) {
        ASSERT_EQ(getTree(nullptr, n, t.get()), 0);
        EXPECT_EQ(tree_test::validate(t.get(), 5), "");
        shapes.insert(tree_test::describe(t.get()));
        for (uint32_t i = 0; i < 5; ++i) {
            double depth = 0;
            // Up to the root's child: the special root below it has no length.
            for (const TreeNode* v = &t->tips[i]; v->anc != nullptr && v->anc->anc != nullptr; v = v->anc)
                depth += v->brlen;
            EXPECT_NEAR(depth, 1.0, 1e-9) << "tree " << n << " tip " << i;
        }
    }
    EXPECT_GT(shapes.size(), 1u); // random trees, not one tree five times
}

// Each command fails (an option error, a refused request or a question
// declined) with a filter in effect: the trees, their order and the filter
// stay exactly as they were.
TEST_F(TreeSetsTest, FailedCommandsLeaveTheTreesTheirOrderAndTheFilter) {
    struct Case {
        const char* const& name;
        const char* text;
        int (*handler)();
        int error; // the error number reported, or 0 for none
        int result = 1;
        bool menu = false;
        bool yes = true;
    };
    const Case cases[] = {
        {kFilterName, "bogus=1;", filterCommand, 143},
        {kFilterName, "maxScore=abc;", filterCommand, 141},
        {kFilterName, "best maxScore=4;", filterCommand, 737},
        {kFilterName, "best minScore=2;", filterCommand, 737},
        {kFilterName, ";", filterCommand, 735},
        {kFilterName, "SD=2;", filterCommand, 736},
        {kFilterName, "from=9 SD=0;", filterCommand, 709},
        {kFilterName, "from=0 SD=0 numLE=1 permdel bogus;", filterCommand, 143},
        {kFilterName, "purge;", filterCommand, 0, 0, true, false}, // declined in the menu
        {kRevFilterName, "now;", reverseFilterCommand, 119},
        {kSortTreesName, ";", sortTreesCommand, 782},
        {kSortTreesName, "now;", sortTreesCommand, 119},
        {kGenerateTreesName, ";", generateTreesCommand, 759},
        {kGenerateTreesName, "all random;", generateTreesCommand, 760},
        {kGenerateTreesName, "random ntrees=0;", generateTreesCommand, 761},
        {kGenerateTreesName, "permuteTips ntrees=2 treeNum=9;", generateTreesCommand, 702},
        {kGenerateTreesName, "random ntrees=x;", generateTreesCommand, 141},
        {kYuleName, "ntrees=x;", makeYuleTrees, 141},
        {kRandTreesName, "fdClasses=1;", randTreesCommand, 539},
        {kRandTreesName, "nreps=x;", randTreesCommand, 141},
    };
    storeDistinct(6);
    ASSERT_EQ(command(kFilterName, "numLE=4;", filterCommand), 0) << output();
    const std::vector<std::string> before = snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.text);
        gReplies = ScriptedReplies{c.yes, {}};
        setMenuMode(c.menu ? 1 : 0);
        const int r = command(c.name, c.text, c.handler);
        setMenuMode(0);
        EXPECT_EQ(r, c.result) << output();
        if (c.error != 0) {
            EXPECT_EQ(errorNumbers(), std::vector<int>{c.error}) << output();
        } else {
            EXPECT_EQ(errorNumbers(), std::vector<int>{}) << output();
        }
        EXPECT_EQ(snapshot(), before);
    }
}

} // namespace
