// Branch lengths, ages and measures: rescaling to length 1, saving and
// restoring, ages from lengths and back on a clock tree, path lengths, the
// centroid, MRCAs and groups on a tree held at a tip.
#include "tests/src/common/trees/tree_test_support.h"

#include <vector>

#include "src/common/trees/tree_measures.h"
#include "zek/base/int_set.h"

namespace {

using namespace tree_test;

double treeLength(Tree* t) {
    double sum = 0;
    for (TreeNode* v = t->root->next; v != nullptr; v = v->next)
        sum += v->brlen;
    return sum;
}

TEST(TreeMeasures, RescaleByMinusOneMakesTheTreeLengthOne) {
    TreePtr t = build("((A:0.5,B:1):0.25,(C:1,D:0.75):0.5)", 4, true);
    ASSERT_DOUBLE_EQ(treeLength(t.get()), 4);
    rescaleTree(t.get(), -1);
    EXPECT_DOUBLE_EQ(treeLength(t.get()), 1);
    EXPECT_DOUBLE_EQ(t->tips[1].brlen, 0.25);
    EXPECT_DOUBLE_EQ(t->tips[0].brlen, 0.125);
    rescaleTree(t.get(), 3);
    EXPECT_DOUBLE_EQ(treeLength(t.get()), 3);
    setBranchLengthsToValue(t.get(), 2);
    EXPECT_DOUBLE_EQ(treeLength(t.get()), 14);
}

TEST(TreeMeasures, SaveAndRestoreAllBranchLengths) {
    TreePtr t = build("((A:1,B:2):3,(C:4,D:5):6)", 4, true);
    checkTraversalSeq(t.get());
    const std::vector<double> expected{0, 3, 1, 2, 6, 4, 5}; // root fork first
    std::vector<double> store(7);
    EXPECT_EQ(saveAllBranchLengths(t.get(), store.data()), store.data() + 7);
    EXPECT_EQ(store, expected);
    saveAllBranchLengths(t.get(), nullptr);
    setBranchLengthsToValue(t.get(), 9);
    restoreAllBranchLengths(t.get(), nullptr);
    EXPECT_EQ(describe(t.get(), true), "((A:1,B:2):3,(C:4,D:5):6):0");
    setBranchLengthsToValue(t.get(), 9);
    EXPECT_EQ(restoreAllBranchLengths(t.get(), store.data()), store.data() + 7);
    EXPECT_EQ(describe(t.get(), true), "((A:1,B:2):3,(C:4,D:5):6):0");
    zeroAllBranchLengths(t.get());
    EXPECT_DOUBLE_EQ(treeLength(t.get()), 0);
}

TEST(TreeMeasures, AgesFromLengthsAndBack) {
    TreePtr t = build("((A:1,B:1):1,C:2)", 3, true);
    setNodeAgesFromBrlens(t.get());
    TreeNode* ab = t->tips[0].anc;
    EXPECT_EQ(t->tips[0].age, 0);
    EXPECT_EQ(t->tips[2].age, 0);
    EXPECT_EQ(ab->age, 1);
    EXPECT_EQ(t->root->firstChild->age, 2);
    setBrlensFromNodeAges(t.get(), 2);
    EXPECT_EQ(ab->brlen, 2);
    EXPECT_EQ(t->tips[0].brlen, 2);
    EXPECT_EQ(t->tips[1].brlen, 2);
    EXPECT_EQ(t->tips[2].brlen, 4);
    EXPECT_EQ(t->root->firstChild->brlen, 0);
}

TEST(TreeMeasures, PathLengths) {
    TreePtr t = build("(A:1,(B:2,C:3):4,(D:5,E:6):7)", 5, false);
    t->root->firstChild->brlen = 1; // A's edge lies on the basal node's record
    makeAllLeafSets(t.get());
    EXPECT_DOUBLE_EQ(calcPathLength(t.get(), 1, 2), 5);  // siblings
    EXPECT_DOUBLE_EQ(calcPathLength(t.get(), 1, 1), 0);  // itself
    EXPECT_DOUBLE_EQ(calcPathLength(t.get(), 1, 4), 19); // 2+4+7+6
    EXPECT_DOUBLE_EQ(calcPathLength(t.get(), 0, 3), 13); // from the root tip: 1+7+5
    EXPECT_DOUBLE_EQ(calcPathLength(t.get(), 3, 0), 13); // to the root tip
}

TEST(TreeMeasures, CentroidIsTheNodeSeparatingMostTipPairs) {
    // Caterpillar of 6: (C,(D,(E,F))) and (D,(E,F)) both separate 22 pairs;
    // the one met first walking back from the tail stays.
    TreePtr t = build("(A,(B,(C,(D,(E,F)))))", 6, true);
    makeAllLeafSets(t.get());
    TreeNode* c = findTreeCentroid(t.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c, t->tips[3].anc); // the (D,(E,F)) node
    EXPECT_EQ(c->key, 3 * 3);
    EXPECT_EQ(t->tips[0].key, 5);
}

TEST(TreeMeasures, MrcaAndGroups) {
    TreePtr t = build("(A,B,((C,D),E))", 5, false);
    makeAllLeafSets(t.get());
    TreeNode* cd = t->tips[2].anc;
    EXPECT_EQ(findMRCA(t.get(), 2, 3), cd);
    EXPECT_EQ(findMRCA(t.get(), 2, 4), cd->anc);
    RBSet* set = createSet(5);
    addItemToSet(set, 3);
    EXPECT_EQ(findMRCAforSet(t.get(), set), t->tips + 3); // one member: its tip
    addItemToSet(set, 2);
    addItemToSet(set, 4);
    EXPECT_EQ(findMRCAforSet(t.get(), set), cd->anc);
    addItemToSet(set, 0); // only the root covers the root tip
    EXPECT_EQ(findMRCAforSet(t.get(), set), nullptr);
    destroySet(set);

    struct Case {
        uint64_t group;
        const TreeNode* expected;
    };
    const Case cases[] = {
        {0x1E, nullptr},     // everything below the basal node
        {0x02, t->tips + 1}, // a tip whose parent is the basal node
        {0x0C, cd},          // a cherry deeper in the tree
        {0x1C, cd->anc},     // ((C,D),E)
        {0x06, nullptr},     // not a group of the tree
    };
    for (const Case& c : cases)
        EXPECT_EQ(isGroupOnTree(&c.group, t.get()), c.expected) << c.group;
}

} // namespace
