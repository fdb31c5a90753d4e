// Tree diagrams drawn from working trees of the five-taxon data set: the
// caller's tree is unchanged, internal labels of the support and numbered
// kinds, the trees that cannot or can only just be drawn, and a stop request.
#include "src/common/trees/tree_diagrams.h"

#include <string>
#include <vector>

#include "src/common/parsimony/pars_reconstruct.h"
#include "src/common/search/search_settings.h"
#include "src/common/reports/tree_description.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_settings.h"
#include "tests/src/common/trees/main_buffer_fixture.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"

namespace {

using main_buffer_test::MainBufferTest;
using tree_test::buildInto;
using tree_test::describe;

class TreeDiagramTest : public MainBufferTest {
  protected:
    void TearDown() override {
        treeDraw = TreeDrawSettings{};
        gAborted_ = 0;
        MainBufferTest::TearDown();
    }
    // The diagram's lines (without the blank lines around it).
    static std::vector<std::string> draw(Tree* tree, int kind, bool labelInternal) {
        status_test::gLines.clear();
        EXPECT_EQ(drawTree(tree, kind, 0, labelInternal, nullptr), 0);
        std::vector<std::string> out;
        for (std::string l : status_test::gLines) {
            if (!l.empty() && l.back() == '\n') l.pop_back();
            if (!l.empty()) out.push_back(l);
        }
        return out;
    }
    // Makes the basal fork of a rooted tree its root, as outgroup rooting
    // leaves an unrooted tree rooted at a bifurcation.
    static void rootAtBasalFork(Tree* tree) {
        TreeNode* fork = tree->root->firstChild;
        tree->root->firstChild = nullptr;
        fork->anc = nullptr;
        tree->root = fork;
        tree->flags &= ~(TREE_ROOTED | TREE_SEQ_VALID);
    }
    static const std::string* lineWith(const std::vector<std::string>& lines, const std::string& text) {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return &l;
        return nullptr;
    }
};

TEST_F(TreeDiagramTest, CallersTreeIsUnchangedAfterReorderingAndRerooting) {
    for (const int order : {kTOrderLeft, kTOrderRight, kTOrderAlphabet}) {
        treeDraw.tOrder = order;
        buildInto(tree_.get(), "(((D,E),C),(A,B))", false); // stored with tip D as its root
        const std::string before = describe(tree_.get(), true);
        const TreeNode* root = tree_->root;
        const auto lines = draw(tree_.get(), kDiagramCladogram, true);
        EXPECT_EQ(lines.size(), 9u) << "order " << order;
        EXPECT_EQ(describe(tree_.get(), true), before) << "order " << order;
        EXPECT_EQ(tree_->root, root);
    }
}

TEST_F(TreeDiagramTest, CladogramRowsOfAFiveTaxonTree) {
    buildInto(tree_.get(), "((A,B),(C,(D,E)))", true);
    setOutputLineLength(100);
    const auto lines = draw(tree_.get(), kDiagramCladogram, true);
    // Tips at column 91 (W = 100 - 7 - 1 = 92), labels after them; each
    // internal node one unit (23 columns) left of its nearest child, its
    // number (after the 5 taxa) ending at its column; the root stem on the
    // basal fork's line.
    const std::vector<std::string> expected = {
        "                                                                    /----------------------- alpha",
        "                       /--------------------------------------------7",
        "                       |                                            \\----------------------- beta",
        "-----------------------6",
        "                       |                      /--------------------------------------------- gamma",
        "                       |                      |",
        "                       \\----------------------8                     /----------------------- delta",
        "                                              \\---------------------9",
        "                                                                    \\----------------------- "
        "epsilon",
    };
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << "line " << i;
}

TEST_F(TreeDiagramTest, SupportValuesOfAnOutgroupRootedBifurcation) {
    buildInto(tree_.get(), "((A,B),(C,(D,E)))", true);
    rootAtBasalFork(tree_.get());
    TreeNode* ab = tree_->root->firstChild;
    TreeNode* cde = ab->nextSib;
    ab->support = 60;
    cde->support = 40;
    cde->firstChild->nextSib->support = 75; // (D,E)
    rooting.rootMethod = kRootOutgroup;
    const auto lines = draw(tree_.get(), kDiagramSupport, true);
    // The root shows the sum of its two children's values, its two branches
    // nothing; other values are centred on their branches.
    ASSERT_NE(lineWith(lines, "100"), nullptr);
    EXPECT_EQ(lineWith(lines, "60"), nullptr);
    EXPECT_EQ(lineWith(lines, "40"), nullptr);
    const std::string* de = lineWith(lines, "75");
    ASSERT_NE(de, nullptr);
    EXPECT_LT(de->find("75"), de->find('+'));
    // Under midpoint rooting the root shows nothing and its children do.
    rooting.rootMethod = kRootMidpoint;
    const auto midpoint = draw(tree_.get(), kDiagramSupport, true);
    EXPECT_EQ(lineWith(midpoint, "100"), nullptr);
    EXPECT_NE(lineWith(midpoint, "60"), nullptr);
    EXPECT_NE(lineWith(midpoint, "40"), nullptr);
    rooting.rootMethod = kRootOutgroup;
}

TEST_F(TreeDiagramTest, TreesWithoutTipsAndTwoTaxonTrees) {
    tree_test::TreePtr empty = tree_test::newTree(5);
    empty->root = empty->nodes;
    empty->root->firstChild = nullptr;
    status_test::gLines.clear();
    drawTree(empty.get(), kDiagramCladogram, 0, false, nullptr);
    EXPECT_NE(output().find("(tree has no terminal taxa)\n"), std::string::npos);
    EXPECT_EQ(output().find('-'), std::string::npos);

    // An unrooted two-taxon tree held at taxon 1 is rerooted for drawing.
    tree_test::TreePtr pair = tree_test::newTree(5);
    buildInto(pair.get(), "(A,B)", false);
    const auto lines = draw(pair.get(), kDiagramCladogram, false);
    EXPECT_NE(lineWith(lines, " alpha"), nullptr);
    EXPECT_NE(lineWith(lines, " beta"), nullptr);
}

TEST_F(TreeDiagramTest, PhylogramOfZeroLengthsAndNegativeBranch) {
    buildInto(tree_.get(), "((A:0,B:0):0,(C:0,(D:0,E:0):0):0)", true);
    auto lines = draw(tree_.get(), kDiagramPhylogram, false);
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "/ alpha"); // everything at column 0
    buildInto(tree_.get(), "((A:1,B:1):1,(C:1,(D:1,E:-2):1):1)", true);
    lines = draw(tree_.get(), kDiagramPhylogram, false);
    const std::string* e = lineWith(lines, "epsilon");
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e->find("\\......"), std::string::npos) << *e;
}

TEST_F(TreeDiagramTest, StopRequestEndsTheDiagram) {
    buildInto(tree_.get(), "((A,B),(C,(D,E)))", true);
    gAborted_ = 1;
    EXPECT_TRUE(draw(tree_.get(), kDiagramCladogram, false).empty());
}

} // namespace

namespace {

// Phylograms under the criterion: parsimony gives the reconstructed lengths
// (their sum is the tree's length); the criteria whose lengths are not
// computed here refuse rather than draw the loaded lengths.
TEST_F(TreeDiagramTest, BranchLengthsUnderTheCriterion) {
    ASSERT_GT(putTree(tree_.get(), nullptr, 0), 0);
    Tree* t = tree_.get();
    bool optimized = false;
    ASSERT_EQ(prepTreeForDrawing(t, data(), 1, false, true, true, false, true, &optimized), 0);
    EXPECT_TRUE(optimized);
    double sum = 0;
    for (uint32_t i = 0; i < t->capacityNodes; i++)
        if (t->nodes[i].anc != nullptr) sum += t->nodes[i].brlen;
    EXPECT_TRUE(haveOptimizedTree(1));
    // alpha 010, beta 011, gamma 110, delta 111, epsilon 000 on
    // ((A,B),(C,(D,E))): 2 + 1 + 2 steps.
    EXPECT_EQ(getLastTreeScore(), 5);
    EXPECT_EQ(sum, 5);
    gCriterion = kCriterionDistance;
    optimized = false;
    EXPECT_NE(prepTreeForDrawing(t, data(), 1, false, true, true, false, true, &optimized), 0);
    EXPECT_FALSE(optimized);
    gCriterion = kCriterionParsimony;
}

} // namespace
