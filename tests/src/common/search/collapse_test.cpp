// Collapsing of unsupported branches: the three parsimony rules on a tree
// where they differ, the distance rule (exactly zero collapses, negative
// lengths stay), the basal branch, a fully supported tree, groups of a
// positive constraint, and the compatibility rule.
#include "src/common/search/collapse.h"

#include <string>
#include <vector>

#include "src/common/data/user_types.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/search/constraints.h"
#include "src/common/search/search_settings.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_command_settings.h"
#include "tests/src/common/parsimony/pars_fixture.h"

namespace {

using pars_test::ParsTest;

// A tree of n tips from a parent array over its records (0 the special
// root, 1..n the tips, n+1.. internal; -1 marks the record the tree is held
// at, -2 a record not used).
Tree* treeFromParents(const std::vector<int32_t>& parent, uint32_t n) {
    Tree* tree = createTreeN(n, n, 0);
    initNodes(tree, n);
    for (size_t i = 0; i < parent.size(); i++) {
        TreeNode* v = tree->nodes + i;
        v->anc = nullptr;
        v->firstChild = nullptr;
        v->nextSib = nullptr;
    }
    for (size_t i = parent.size(); i-- > 0;) {
        if (parent[i] == -1) tree->root = tree->nodes + i;
        if (parent[i] < 0) continue;
        TreeNode* v = tree->nodes + i;
        TreeNode* a = tree->nodes + parent[i];
        v->anc = a;
        v->nextSib = a->firstChild;
        a->firstChild = v;
    }
    if (tree->root != tree->nodes) tree->flags &= ~TREE_ROOTED;
    setTraversalSeq(tree);
    return tree;
}

// The tree 1-A, A = (2, B), B = (3, C), C = (4, 5), held at tip 1: internal
// branches B ({1,2} | {3,4,5}) and C ({4,5} | {1,2,3}); A's branch is basal.
const std::vector<int32_t> kCaterpillar = {-2, -1, 6, 7, 8, 8, 1, 6, 7, -2, -2};

std::string fiveTaxa(const char* column) {
    std::string body = "dimensions ntax=5 nchar=1; format symbols=\"01\";\nmatrix\n";
    for (int t = 0; t < 5; t++)
        body += " t" + std::to_string(t + 1) + " " + column[t] + "\n";
    return body + ";\nend;\n";
}

// Which of B (record 7) and C (record 8) survive.
std::string survivors(const Tree* tree) {
    std::string s;
    if (tree->nodes[7].anc != nullptr) s += "B";
    if (tree->nodes[8].anc != nullptr) s += "C";
    return s;
}

class CollapseTest : public ParsTest {
  protected:
    void TearDown() override {
        gCriterion = kCriterionParsimony;
        ParsTest::TearDown();
    }
};

// Column 0 1 0 1 1: two most-parsimonious reconstructions, (A,B) = (0,0)
// with a change on C and (1,1) without; no reconstruction changes on B.
TEST_F(CollapseTest, ParsimonyRulesDiffer) {
    load(fiveTaxa("01011"));
    ASSERT_TRUE(prepare());
    struct Case {
        int rule;
        const char* kept;
        bool changed;
    } cases[] = {
        {kCollapseMaxBrlen, "C", true}, // C has a change in some reconstruction
        {kCollapseMinBrlen, "", true},  // some reconstruction puts no change on C
        {kCollapseAmbEqual, "C", true}, // final sets {1} and {0,1} differ at C's ends
        {kCollapseNo, "BC", false},
    };
    for (const Case& c : cases) {
        Tree* tree = treeFromParents(kCaterpillar, 5);
        EXPECT_EQ(collapseUnsupportedEdgesWithRule(tree, data(), false, false, c.rule), c.changed) << c.rule;
        EXPECT_EQ(survivors(tree), c.kept) << c.rule;
        EXPECT_NE(tree->nodes[6].anc, nullptr) << "the basal branch stays";
        destroyTree(tree, 1);
    }
}

// Every internal branch carries a change that every reconstruction makes:
// nothing is contracted and the result is false.
TEST_F(CollapseTest, SupportedTreeUnchanged) {
    load("dimensions ntax=5 nchar=2; format symbols=\"01\";\nmatrix\n t1 00\n t2 00\n t3 10\n t4 11\n t5 "
         "11\n;\nend;\n");
    ASSERT_TRUE(prepare());
    for (int rule : {kCollapseMaxBrlen, kCollapseMinBrlen, kCollapseAmbEqual}) {
        Tree* tree = treeFromParents(kCaterpillar, 5);
        EXPECT_FALSE(collapseUnsupportedEdgesWithRule(tree, data(), false, false, rule)) << rule;
        EXPECT_EQ(survivors(tree), "BC") << rule;
        destroyTree(tree, 1);
    }
}

// Under distance a branch of length exactly 0 goes, a negative one stays.
TEST_F(CollapseTest, DistanceZeroCollapsesNegativeStays) {
    load(fiveTaxa("01011"));
    ASSERT_TRUE(prepare());
    gCriterion = kCriterionDistance;
    Tree* tree = treeFromParents(kCaterpillar, 5);
    tree->nodes[6].brlen = 0; // basal: never judged
    tree->nodes[7].brlen = 0;
    tree->nodes[8].brlen = -0.1;
    EXPECT_TRUE(collapseUnsupportedEdges(tree, data(), false, true, false));
    EXPECT_EQ(survivors(tree), "C");
    EXPECT_NE(tree->nodes[6].anc, nullptr);
    destroyTree(tree, 1);
}

// A branch that forms a group of the positive constraint stays although no
// character supports it: B ({t1,t2} | {t3,t4,t5}) under a monophyly group
// {t1,t2}, and under a backbone whose taxa {t1,t2,t3} it splits the same
// way; a convexity constraint has no groups.
TEST_F(CollapseTest, ConstrainedGroupsStay) {
    load(fiveTaxa("01011"));
    ASSERT_TRUE(prepare());
    uint64_t pair[1] = {0x3}, backboneBits[2] = {0x3, 0x7}, subsets[2] = {0x3, 0x1C};
    ConstraintDef monophyly{};
    monophyly.type = kConMonophyly;
    monophyly.words = 1;
    monophyly.nGroups = 1;
    monophyly.groups = pair;
    ConstraintDef backbone = monophyly;
    backbone.type = kConBackbone;
    backbone.nGroups = 2;
    backbone.groups = backboneBits;
    ConstraintDef convex = monophyly;
    convex.type = kConConvexity;
    convex.nGroups = 2;
    convex.groups = subsets;
    const struct {
        const ConstraintDef* def;
        const char* kept;
    } cases[] = {{nullptr, "C"}, {&monophyly, "BC"}, {&backbone, "BC"}, {&convex, "C"}};
    for (const auto& c : cases) {
        Tree* tree = treeFromParents(kCaterpillar, 5);
        collapseKeeping(tree, data(), c.def, false, kCollapseMaxBrlen);
        EXPECT_EQ(survivors(tree), c.kept) << (c.def != nullptr ? int(c.def->type) : -1);
        destroyTree(tree, 1);
    }
}

// Under compatibility only compatible characters support a branch.  X =
// 00111 takes its one step on B; Y = 01011 takes two steps (one more than
// its least), one of them on C in some reconstruction: Y keeps C under
// plain parsimony, not under compatibility.
TEST_F(CollapseTest, CompatibilityCountsOnlyCompatibleCharacters) {
    load("dimensions ntax=5 nchar=2; format symbols=\"01\";\nmatrix\n t1 00\n t2 01\n t3 10\n t4 11\n t5 "
         "11\n;\nend;\n");
    for (const int threshold : {0, 1}) {
        pars.threshold = threshold;
        ASSERT_TRUE(prepare());
        Tree* tree = treeFromParents(kCaterpillar, 5);
        collapseUnsupportedEdgesWithRule(tree, data(), false, false, kCollapseMaxBrlen);
        EXPECT_EQ(survivors(tree), threshold == 1 ? "B" : "BC") << threshold;
        destroyTree(tree, 1);
    }
    pars.threshold = 0;
    pars.stepMatrix = 2;
}

// A tree whose length cannot be computed (error 516) keeps every branch:
// nothing is judged from a failed pass.  Column 01011 alone loses B under
// maxBrlen.  Under compatibility a weight overflows the length; a step
// matrix of impossible changes (three states observed, so that it is not
// reduced to a weighted column) fails every length the judgement compares.
TEST_F(CollapseTest, FailedLengthCollapsesNothing) {
    const struct {
        const char* rows;
        const char* setup; // weights, or the step matrix of character 2
        int32_t threshold;
    } cases[] = {
        {" t1 00\n t2 12\n t3 00\n t4 12\n t5 12\n", "2000000000: 1;", 1},
        {" t1 00\n t2 12\n t3 01\n t4 12\n t5 12\n", "never = 3 0 1 2 . 1 i 1 . i i i .;", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setup);
        if (data() != nullptr) freeParsData(data());
        load(std::string("dimensions ntax=5 nchar=2; format symbols=\"012\";\nmatrix\n") + c.rows +
             ";\nend;\n");
        if (c.threshold == 1) {
            ASSERT_EQ(weights(c.setup), 0) << output();
        } else {
            ASSERT_EQ(run(c.setup, [] { return doUsertypeCmd(); }), 0) << output();
            ASSERT_EQ(ctype("never: 2;"), 0) << output();
        }
        pars.threshold = c.threshold;
        ASSERT_TRUE(prepare());
        Tree* tree = treeFromParents(kCaterpillar, 5);
        EXPECT_FALSE(collapseUnsupportedEdgesWithRule(tree, data(), false, false, kCollapseMaxBrlen));
        EXPECT_EQ(survivors(tree), "BC");
        EXPECT_EQ(checkCollapse(tree, data(), false, true, kCollapseMaxBrlen), 0u);
        EXPECT_TRUE(tree->nodes[7].flags & kNodeKeepEdge) << "a failed judgement keeps the branch";
        destroyTree(tree, 1);
    }
    pars.threshold = 0;
}

} // namespace
