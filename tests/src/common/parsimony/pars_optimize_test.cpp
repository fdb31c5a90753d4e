// Optimising a working tree for output (lengths on the branches, the record
// of the tree last optimised, Lundberg ties), the state-set utilities, the
// apomorphy and change lists, the character diagnostics and Reweight's fit
// values.
#include "tests/src/common/parsimony/pars_fixture.h"

#include "src/common/data/anc_states.h"
#include "src/common/data/status_settings.h"
#include "src/common/parsimony/pars_diagnostics.h"
#include "src/common/parsimony/pars_reconstruct.h"
#include "src/common/parsimony/pars_states.h"
#include "src/common/parsimony/reweight_fit.h"
#include "src/common/search/optimize_tree.h"
#include "src/common/data/engine_calls.h"
#include "src/common/trees/tree_settings.h"
#include "tests/src/common/trees/tree_test_support.h"

namespace {

using pars_test::ParsTest;
using status_test::gLines;

// Character 1 changes once between (A,B) and the rest; character 2 is
// ambiguous on the tree below; character 3 is constant; character 4 has a
// polymorphic tip of three states; character 5 is polymorphic in four tips.
constexpr const char* kBlock = R"(
    dimensions ntax=5 nchar=5;
    format symbols="012";
    matrix
    A 0000(01)
    B 0100(01)
    C 1000(01)
    D 110(012)0
    E 1100(01)
    ;
end;
)";

class OptimizeTest : public ParsTest {
  protected:
    void TearDown() override {
        rooting.rootMethod = kRootOutgroup;
        pars.opt = kOptAccTran;
        pars.msTaxa = kMsTaxaUncertain;
        ParsTest::TearDown();
    }
    static bool has(const std::string& text) { return output().find(text) != std::string::npos; }
};

TEST_F(OptimizeTest, BranchLengthsAndTheLastOptimisedTree) {
    load(kBlock);
    ASSERT_TRUE(prepare());
    auto tree = tree_test::build("(A,B,(C,(D,E)))", 5, false);
    ASSERT_EQ(optimizeAndRootTree(tree.get(), data(), 3, false, false), 0) << output();
    double sum = 0;
    for (uint32_t i = 0; i < tree->capacityNodes; i++)
        if (tree->nodes[i].anc != nullptr) sum += tree->nodes[i].brlen;
    EXPECT_EQ(sum, 3); // char 1 once, char 2 twice
    EXPECT_TRUE(haveOptimizedTree(3));
    EXPECT_FALSE(haveOptimizedTree(2));
    EXPECT_EQ(getLastTreeScore(), 3);
    forgetLastTreeOptimized();
    EXPECT_FALSE(haveOptimizedTree(3));
}

TEST_F(OptimizeTest, ListsAndDiagnosticsOfTheOptimisedTree) {
    pars.msTaxa = kMsTaxaPolymorph;
    load(kBlock);
    ASSERT_TRUE(prepare());
    auto tree = tree_test::build("(A,B,(C,(D,E)))", 5, false);
    ASSERT_EQ(optimizeTreeUsingCurrentSettings(tree.get(), data(), 1, false), 0) << output();
    gLines.clear();
    ASSERT_EQ(showApoLists(tree.get(), data()), 0);
    // Character 1's change is on every reconstruction; character 2's is not.
    EXPECT_TRUE(has("==>")) << output();
    EXPECT_TRUE(has("-->")) << output();
    gLines.clear();
    ASSERT_EQ(showChangeLists(tree.get(), data()), 0);
    // Polymorphic tips show the change inside them.
    EXPECT_TRUE(has("within C")) << output();
    gLines.clear();
    ASSERT_EQ(showCharDiagnostics(data()), 0);
    // Character 3, and character 4 whose cells all hold state 0.
    EXPECT_TRUE(has("(2 constant characters not shown)\n")) << output();
}

TEST_F(OptimizeTest, LundbergTiesAreListed) {
    // The ancestor 0 joins equally well on the branches of A and B and on
    // the one between (A,B) and (C,D).
    load("dimensions ntax=4 nchar=3; format symbols=\"01\"; matrix A 000 B 000 C 111 D 111;\nend;");
    ASSERT_EQ(run("*zero = 0: all;", doAncStatesCmd), 0) << output();
    ASSERT_TRUE(prepare());
    rooting.rootMethod = kRootLundberg;
    auto tree = tree_test::build("(A,B,(C,D))", 4, false);
    gLines.clear();
    ASSERT_EQ(optimizeAndRootTree(tree.get(), data(), 1, true, false), 0) << output();
    EXPECT_TRUE(has("Ties found in Lundberg rooting.")) << output();
    int lines = 0;
    for (const auto& l : gLines)
        if (l.find(" <--> ") != std::string::npos) lines++;
    EXPECT_EQ(lines, 3) << output();
}

TEST_F(OptimizeTest, StateCostsAndClosestStates) {
    load("dimensions ntax=6 nchar=2; format symbols=\"012345\"; matrix a 00 b 11 c 22 d 33 e 44 f 55;\nend;");
    ASSERT_EQ(ctype("ord: 1;"), 0) << output();
    ASSERT_TRUE(prepare());
    const struct {
        int c;
        uint64_t a, b;
        int state;
        float cost;
    } cases[] = {
        {0, 1u << 0, 1u << 3, 0, 3},               // ordered {0} from {3}
        {0, (1u << 4) | (1u << 5), 1u << 1, 4, 3}, // ordered {4,5} from {1}
        {1, 1u << 1, 1u << 2, 1, 1},               // unordered
        {0, (1u << 2) | (1u << 3), 1u << 3, 3, 0}, // shared state
    };
    for (const auto& c : cases) {
        float cost = -1;
        EXPECT_EQ(findClosestState(c.a, c.b, c.c, data(), nullptr, &cost), c.state);
        EXPECT_EQ(cost, c.cost);
    }
    // Three comparable characters of weight 2 and a total of 6: 1 per unit.
    EXPECT_EQ(meanDist(0, 1, 12, data()), 6); // two characters of weight 1
    ASSERT_EQ(weights("2: all;"), 0) << output();
    EXPECT_EQ(meanDist(0, 1, 12, data()), 3);
}

TEST_F(OptimizeTest, AllConstantCharactersLeaveTheDiagnosticsEmpty) {
    load("dimensions ntax=4 nchar=3; format symbols=\"01\"; matrix A 000 B 000 C 000 D 000;\nend;");
    ASSERT_TRUE(prepare());
    auto tree = tree_test::build("(A,B,(C,D))", 4, false);
    ASSERT_EQ(optimizeTreeUsingCurrentSettings(tree.get(), data(), 1, false), 0) << output();
    gLines.clear();
    ASSERT_EQ(showCharDiagnostics(data()), 0);
    const std::string text = output();
    const size_t rule = text.find("-----\n");
    ASSERT_NE(rule, std::string::npos) << text;
    EXPECT_EQ(text.substr(rule + 6), "(3 constant characters not shown)\n") << text;
}

// MINF needs ordered and unordered characters only: the question's default
// answer switches to ACCTRAN.
TEST_F(OptimizeTest, MinfWithOtherCharacterTypesFallsBackToAcctran) {
    load(kBlock);
    ASSERT_EQ(ctype("dollo: 1;"), 0) << output();
    pars.opt = kOptMinF;
    status_test::TypedAnswers answers("y\n");
    status_test::CapturedStdout console;
    EXPECT_EQ(checkRootingOptimConflicts(true, data()), 0);
    EXPECT_NE(console.text().find("MINF optimization can be used only when all characters are of type"),
              std::string::npos);
    EXPECT_EQ(pars.opt, kOptAccTran);
}

TEST(ReweightFit, ValuesAndWeights) {
    // Equal bounds: fit 1 whatever the index.
    EXPECT_EQ(charFitValue(kRewtRC, 2, 5, 2), 1);
    EXPECT_EQ(charFitValue(kRewtCI, 1, 2, 3), 0.5);
    EXPECT_EQ(charFitValue(kRewtRI, 1, 2, 3), 0.5);
    EXPECT_EQ(charFitValue(kRewtRC, 1, 2, 3), 0.25);
    EXPECT_EQ(charFitValue(kRewtCI, 1, 0, 3), -1);
    const struct {
        double v, base;
        bool truncate;
        double weight;
    } cases[] = {
        {0.75, 1000, false, 750}, {0.75, 1000, true, 750}, // ci 0.5 and 1.0, mean
        {0.34, 10, false, 3},     {0.36, 10, false, 4},    {0.36, 10, true, 3},
        {1.2, 1, false, 1},       {-1, 1, false, 0},       {0.125, 1, false, 0.125},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fitWeight(c.v, c.base, c.truncate), c.weight) << c.v << " " << c.base;
}

} // namespace
