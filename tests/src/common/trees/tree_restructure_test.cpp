// Restructuring: rerooting with and without moving edge records, derooting,
// leaf joining and its exact inverse, grafting, contracting, pruning taxa,
// removing single-child nodes, the starting trees, random resolution, and
// properties on seeded random trees of 4 to 300 taxa.
#include "tests/src/common/trees/tree_test_support.h"

#include <map>
#include <string>
#include <vector>

#include "src/common/trees/tree_buffer.h"
#include "zek/base/int_set.h"

namespace {

using namespace tree_test;

// Branch lengths by the split they belong to (the tip set below the edge,
// normalised to the side without tip 0), so that lengths can be compared
// across rerootings.
std::map<uint64_t, double> lengthsBySplit(Tree* t, uint32_t ntips) {
    makeAllLeafSets(t);
    std::map<uint64_t, double> out;
    const uint64_t all = (uint64_t(1) << ntips) - 1;
    for (TreeNode* v = t->root->firstChild; v != nullptr; v = v->next) {
        uint64_t s = v->leafSet[0];
        if (v->anc == t->root && t->root->number >= 0) s = all & ~(uint64_t(1) << t->root->number);
        if (v->firstChild == nullptr) s = uint64_t(1) << v->number;
        if (s & 1) s = all & ~s;
        out[s] += v->brlen;
    }
    // The root tip's own edge (to the basal node) is its child's record.
    return out;
}

TEST(Restructure, RerootWithEdgeDataKeepsEveryLengthOnItsEdge) {
    // Held at tip A (tip 1 in the user's numbering), rerooted at tip E (tip 5).
    TreePtr t = build("(A,(B:2,C:3):4,(D:5,E:6):7)", 5, false);
    t->root->firstChild->brlen = 1; // A's edge
    const auto before = lengthsBySplit(t.get(), 5);
    rerootTree(t.get(), t->tips + 4, 1);
    EXPECT_EQ(t->root, t->tips + 4);
    EXPECT_EQ(t->root->brlen, 0);
    EXPECT_EQ(t->tips[0].firstChild, nullptr); // A is a tip again
    EXPECT_EQ(validate(t.get(), 5), "");
    EXPECT_EQ(lengthsBySplit(t.get(), 5), before);
}

TEST(Restructure, RerootWithoutEdgeDataLeavesValuesOnTheirRecords) {
    TreePtr t = build("(A,(B:2,C:3):4,(D:5,E:6):7)", 5, false);
    t->root->firstChild->brlen = 1;
    const auto before = lengthsBySplit(t.get(), 5);
    const double eLen = t->tips[4].brlen;
    rerootTree(t.get(), t->tips + 4, 0);
    EXPECT_EQ(t->tips[4].brlen, eLen);
    EXPECT_EQ(validate(t.get(), 5), "");
    EXPECT_NE(lengthsBySplit(t.get(), 5), before);
}

TEST(Restructure, DerootCombinesTheTwoRootEdges) {
    TreePtr t = build("(A:0.1,(B:1,C:2):0.3)", 3, true);
    TreeNode* fork = t->root->firstChild;
    TreeNode* removed = derootTree(t.get(), nullptr, 1);
    EXPECT_EQ(removed, fork);
    EXPECT_EQ(t->root, t->tips + 0);
    EXPECT_EQ(t->flags & TREE_ROOTED, 0u);
    EXPECT_EQ(validate(t.get(), 3), "");
    // A's edge now joins A and the (B,C) node: 0.1 + 0.3 on whichever holds it.
    TreeNode* bc = t->tips[1].anc;
    EXPECT_EQ(bc->anc, t->root);
    EXPECT_DOUBLE_EQ(bc->brlen + t->root->brlen, 0.4);
    EXPECT_EQ(t->root->brlen, 0);
    EXPECT_EQ(describe(t.get()), "(A,B,C)");
}

TEST(Restructure, UnrootedCopyLeavesTheSourceAndHangsAtTheTipAsked) {
    TreePtr src = build("((A:1,B:2):0.5,(C:3,D:4):0.25)", 4, true);
    const std::string before = describe(src.get(), true);
    TreePtr copy = build("(A,B,C,D)", 4, false);
    TreeNode* removed = copyRootedTreeToUnrooted(src.get(), copy.get(), 2);
    EXPECT_NE(removed, nullptr);
    EXPECT_EQ(describe(src.get(), true), before);
    EXPECT_NE(src->flags & TREE_ROOTED, 0u);
    EXPECT_EQ(copy->root, copy->tips + 2);
    EXPECT_EQ(copy->flags & TREE_ROOTED, 0u);
    EXPECT_EQ(validate(copy.get(), 4), "");
    // The same unrooted tree: one internal split, AB|CD; the tip edges keep
    // their lengths.
    const auto lengths = lengthsBySplit(copy.get(), 4);
    EXPECT_EQ(lengths.count(0b1100), 1u);
    EXPECT_DOUBLE_EQ(lengths.at(0b0010), 2.0);
    EXPECT_DOUBLE_EQ(lengths.at(0b1000), 4.0);
    // A tip number that is not a tip of the tree: the lowest-numbered tip.
    TreePtr other = build("(A,B,C,D)", 4, false);
    copyRootedTreeToUnrooted(src.get(), other.get(), 9);
    EXPECT_EQ(other->root, other->tips + 0);
    EXPECT_EQ(validate(other.get(), 4), "");
}

TEST(Restructure, DerootOfARootOfThreeRemovesNothingButRerootsAtTheTip) {
    TreePtr t = build("(A,B,(C,D))", 4, true);
    EXPECT_EQ(derootTree(t.get(), nullptr, 1), nullptr);
    EXPECT_EQ(t->root, t->tips + 0);
    EXPECT_EQ(t->flags & TREE_ROOTED, 0u);
    EXPECT_EQ(validate(t.get(), 4), "");
    EXPECT_EQ(describe(t.get()), "(A,B,(C,D))");
}

TEST(Restructure, ConnectThenPruneRestoresTheTreeExactly) {
    // Every target, including the basal node whose borrowing moves.
    TreePtr t = build("(A,(B,C),D)", 5, false);
    const std::string before = describe(t.get());
    std::vector<TreeNode*> targets;
    for (TreeNode* v = t->root->firstChild; v != nullptr; v = v->next)
        targets.push_back(v);
    for (TreeNode* target : targets) {
        std::vector<TreeNode*> seq;
        for (TreeNode* v = t->root; v != nullptr; v = v->next)
            seq.push_back(v);
        TreeNode* basal = t->root->firstChild;
        NodeSetRefs* basalD = basal->dSets;
        NodeSetRefs* targetD = target->dSets;
        TreeNode* w = findFreeNode(t.get());
        binConnectLeaf(t->tips + 4, target, w);
        EXPECT_NE(t->flags & TREE_SEQ_VALID, 0u);
        EXPECT_EQ(w->next, t->tips + 4);
        EXPECT_EQ(t->tips[4].next, target);
        if (target == basal) {
            EXPECT_EQ(w->dSets, t->root->uSets); // w borrows the root's U record
        }
        EXPECT_EQ(validate(t.get(), 5), "");
        binPruneLeaf(t->tips + 4);
        EXPECT_EQ(describe(t.get()), before);
        std::vector<TreeNode*> after;
        for (TreeNode* v = t->root; v != nullptr; v = v->next)
            after.push_back(v);
        EXPECT_EQ(after, seq);
        for (size_t i = 1; i < after.size(); ++i) {
            if (after[i]->prev != nullptr) {
                EXPECT_EQ(after[i]->prev, after[i - 1]);
            }
        }
        EXPECT_EQ(t->root->firstChild->dSets, basalD);
        EXPECT_EQ(target->dSets, targetD);
    }
}

TEST(Restructure, GraftPutsTheTargetFirst) {
    TreePtr t = build("((A,B),C)", 4, true);
    TreeNode* w = findFreeNode(t.get());
    graftSubtreeToEdge(t.get(), t->tips + 3, t->tips + 2, w);
    EXPECT_EQ(describe(t.get()), "((A,B),(C,D))");
    EXPECT_EQ(t->flags & TREE_SEQ_VALID, 0u);
    EXPECT_EQ(validate(t.get(), 4), "");
}

TEST(Restructure, ContractKeepsChildOrderAndPositionAndClearsOnlyBinary) {
    TreePtr t = build("((A,(B,C),D),E)", 5, true);
    TreeNode* bc = t->tips[1].anc;
    t->lastRearrNode = bc;
    const uint32_t flags = t->flags;
    contractInternalEdge(t.get(), bc);
    EXPECT_EQ(describe(t.get()), "((A,B,C,D),E)");
    EXPECT_EQ(t->flags, flags & ~TREE_BINARY);
    EXPECT_EQ(t->lastRearrNode, t->tips + 1);
    EXPECT_EQ(bc->anc, nullptr);
    // The patched sequence is the preorder of the new tree.
    std::string seq;
    for (TreeNode* v = t->root; v != nullptr; v = v->next)
        seq += v->firstChild ? "*" : tipName(v);
    EXPECT_EQ(seq, "***ABCDE");
    EXPECT_EQ(validate(t.get(), 5), "");
}

TEST(Restructure, DeleteExtraNodesKeepsTheChildsOwnLength) {
    TreePtr t = build("((A:1,B:2):3,C:4)", 4, true);
    // Put a one-child node above C.
    TreeNode* c = t->tips + 2;
    TreeNode* w = findFreeNode(t.get());
    TreeNode* fork = c->anc;
    fork->firstChild->nextSib = w;
    w->anc = fork;
    w->firstChild = c;
    w->brlen = 10;
    c->anc = w;
    c->nextSib = nullptr;
    setTraversalSeq(t.get());
    deleteExtraNodes(t.get());
    EXPECT_EQ(c->anc, fork);
    EXPECT_EQ(c->brlen, 4);
    EXPECT_EQ(w->anc, nullptr);
    EXPECT_EQ(validate(t.get(), 3), "");
}

TEST(Restructure, RerootAtInternalNodeAndAlongEdgeAndAtFirstFork) {
    TreePtr t = build("((A,B):2,C:3)", 4, true);
    TreeNode* ab = t->tips[0].anc;
    // The root's children are the fork: work on the special root directly.
    TreeNode* fork = t->root->firstChild;
    t->root->firstChild = fork->firstChild;
    for (TreeNode* x = t->root->firstChild; x != nullptr; x = x->nextSib)
        x->anc = t->root;
    fork->anc = nullptr;
    fork->firstChild = nullptr;
    EXPECT_EQ(rerootAtInternalNode(t.get()), ab);
    setTraversalSeq(t.get());
    EXPECT_EQ(describe(t.get()), "(A,B,C)");
    EXPECT_DOUBLE_EQ(t->tips[2].brlen, 5);
    // Two tips under the root: nothing to merge.
    TreePtr two = build("(A,B)", 2, true);
    TreeNode* f2 = two->root->firstChild;
    two->root->firstChild = f2->firstChild;
    for (TreeNode* x = two->root->firstChild; x != nullptr; x = x->nextSib)
        x->anc = two->root;
    EXPECT_EQ(rerootAtInternalNode(two.get()), nullptr);

    TreePtr u = build("(A:1,(B,C):2,D)", 4, false);
    rerootAtFirstFork(u.get());
    EXPECT_EQ(u->root->number >= 4, true);
    EXPECT_EQ(u->root->firstChild, u->tips + 0);
    EXPECT_EQ(u->tips[0].brlen, u->root->brlen);
    EXPECT_EQ(validate(u.get(), 4), "");

    TreePtr v = build("(A,(B,C),D)", 4, false);
    TreeNode* basal = v->root->firstChild;
    rerootAlongEdge(v.get(), basal, v->nodes);
    EXPECT_EQ(v->root, v->nodes);
    EXPECT_EQ(v->root->firstChild, basal);
    EXPECT_EQ(basal->nextSib, v->tips + 0);
    EXPECT_EQ(validate(v.get(), 4), "");
}

TEST(Restructure, RerootBinarySubtreeReversesThePathToTheTop) {
    // A detached binary subtree with top t: t(x(a,b), c).
    TreePtr tr = build("((A,B),C)", 4, true);
    TreeNode* top = tr->root->firstChild;
    top->anc = nullptr;
    TreeNode* a = tr->tips + 0;
    TreeNode* ab = a->anc;
    EXPECT_EQ(recRerootBinarySubtree(a, 1, 1), top);
    // ab's children are now c (the top's other child) then b.
    EXPECT_EQ(ab->firstChild, tr->tips + 2);
    EXPECT_EQ(ab->firstChild->nextSib, tr->tips + 1);
    EXPECT_EQ(a->anc, ab);
}

TEST(Restructure, PruneTipsetRerootsWhenTheRootTipGoesAndAddsUserLengths) {
    setHaveUserBranchLengths(true);
    TreePtr t = build("(A:1,(B:2,C:3):4,(D:5,E:6):7)", 5, false);
    t->root->firstChild->brlen = 1;
    RBSet* del = createSet(5);
    addItemToSet(del, 0); // A, the root tip
    addItemToSet(del, 3); // D
    pruneTipsetFromTree(t.get(), del, nullptr, 1);
    setHaveUserBranchLengths(false);
    // Rerooted at B, the lowest remaining taxon.  A's going splices out the
    // old basal node (edge 4 to the (B,C) node), D's the (D,E) node (7): E
    // now reaches the (B,C) node over 6 + 7 + 4.
    EXPECT_EQ(t->root, t->tips + 1);
    EXPECT_EQ(validate(t.get(), 3), "");
    EXPECT_DOUBLE_EQ(t->tips[4].brlen, 17);
    EXPECT_DOUBLE_EQ(t->tips[2].brlen, 3);
    // Renumbered: B, C, E become 0, 1, 2.
    EXPECT_EQ(t->tips[1].number, 0);
    EXPECT_EQ(t->tips[2].number, 1);
    EXPECT_EQ(t->tips[4].number, 2);
    EXPECT_EQ(t->flags & TREE_NEEDS_INIT, 0u);
    destroySet(del);
}

TEST(Restructure, InduceSubtreeKeepsOnlyTheMembers) {
    TreePtr t = build("(((A,B),C),(D,E))", 5, true);
    uint64_t keep = 0x1 | 0x4 | 0x10; // A, C, E
    induceSubtree(t.get(), nullptr, &keep, 0);
    EXPECT_EQ(describe(t.get()), "((A,C),E)");
    EXPECT_EQ(validate(t.get(), 3), "");
}

TEST(Restructure, ThreeTaxonAndStarTrees) {
    TreePtr t = newTree(5);
    make3Tree(t.get(), 5, 2, 0, 4);
    EXPECT_EQ(t->root, t->tips + 2);
    EXPECT_EQ(t->root->firstChild, t->tips + 5);
    EXPECT_EQ(t->seqTail, t->tips + 4);
    EXPECT_EQ(t->flags & (TREE_BINARY | TREE_ROOTED | TREE_SEQ_VALID), TREE_BINARY);
    EXPECT_EQ(t->tips[5].dSets, t->root->uSets); // the basal node borrows
    EXPECT_EQ(validate(t.get(), 3), "");

    RBSet* set = createSet(5);
    for (uint32_t k : {1u, 3u, 4u})
        addItemToSet(set, k);
    EXPECT_EQ(makeStarTree(t.get(), 5, 0, 7, set), 0);
    EXPECT_EQ(t->root, t->tips + 1);
    EXPECT_EQ(t->tipsOnTree, 3u);
    EXPECT_EQ(describe(t.get()), "(B,D,E)");
    EXPECT_EQ(makeStarTree(t.get(), 5, 1, 5, nullptr), 1);
    EXPECT_EQ(describe(t.get()), "(A,B,C,D,E)");
    EXPECT_NE(t->flags & TREE_ROOTED, 0u);
    destroySet(set);
}

TEST(Restructure, DichotomizeResolvesAFiveWayPolytomyWithTheLowestFreeRecords) {
    TreePtr t = build("(A,B,C,D,E)", 6, true);
    // The root fork uses one internal record; the lowest free ones follow it.
    std::vector<TreeNode*> freeRecords;
    for (uint32_t k = t->nTips; k < 2 * t->nTips; ++k)
        if (t->tips[k].anc == nullptr) freeRecords.push_back(t->tips + k);
    RNGState rng = initRNG(12345, 0, 0, 0);
    dichotomizeTree(t.get(), &rng);
    EXPECT_NE(t->flags & TREE_BINARY, 0u);
    EXPECT_EQ(validate(t.get(), 5), "");
    EXPECT_EQ(determineIfTreeIsBinary(t.get()), 1);
    for (size_t i = 0; i < freeRecords.size(); ++i)
        EXPECT_EQ(freeRecords[i]->anc != nullptr, i < 3) << i;
}

// ---------------------------------------------------------------------------
// Properties on random trees
// ---------------------------------------------------------------------------

// The canonical record of a tree (as the tree buffer stores it).
std::vector<uint8_t> canonicalBytes(Tree* t, uint32_t n) {
    TreeBuf* tb = createTreeBuffer(n, 4, 0);
    Tree* copy = createTreeN(n, n, 0);
    copyTree(t, copy);
    const int r = putTree(copy, tb, 0);
    std::vector<uint8_t> out;
    if (r == 1) {
        const uint8_t* rec = treeRecord(tb, 0);
        out.assign(rec, rec + treeRecordBytes(tb, 0));
    }
    destroyTree(copy, 0);
    destroyTreeBuffer(tb);
    return out;
}

class RandomTrees : public ::testing::TestWithParam<uint32_t> {};

TEST_P(RandomTrees, RestructuringKeepsAValidTree) {
    const uint32_t n = GetParam();
    RNGState rng = initRNG(977 + n, 0, 0, 0);
    TreePtr t = newTree(n);
    for (int round = 0; round < 6; ++round) {
        const bool rooted = round % 2 == 1;
        randomTree(t.get(), n, rooted, &rng);
        ASSERT_EQ(validate(t.get(), n), "") << "random tree";

        // Prune a random leaf and connect it elsewhere.
        setTraversalSeq(t.get());
        TreeNode* leaf = t->tips + 1 + randomInteger(&rng, n - 1);
        if (leaf->anc->firstChild != leaf) {
            // Make it the first child so the inverse applies.
            TreeNode* q = leaf->anc;
            TreeNode* other = q->firstChild;
            q->firstChild = leaf;
            leaf->nextSib = other;
            other->nextSib = nullptr;
            setTraversalSeq(t.get());
        }
        if (leaf->anc->anc != nullptr) {
            binPruneLeaf(leaf);
            std::vector<TreeNode*> present;
            for (TreeNode* v = t->root->firstChild; v != nullptr; v = v->next)
                present.push_back(v);
            binConnectLeaf(leaf, present[randomInteger(&rng, uint32_t(present.size()))],
                           findFreeNode(t.get()));
            ASSERT_EQ(validate(t.get(), n), "") << "prune and connect";
        }

        // Reroot at every node and back: the canonical record is unchanged.
        const std::vector<uint8_t> before = canonicalBytes(t.get(), n);
        if (!rooted) {
            std::vector<TreeNode*> nodes;
            for (TreeNode* v = t->root->firstChild; v != nullptr; v = v->next)
                nodes.push_back(v);
            TreeNode* home = t->root;
            for (size_t i = 0; i < nodes.size(); i += 1 + nodes.size() / 25) {
                rerootTree(t.get(), nodes[i], 1);
                setTraversalSeq(t.get());
                rerootTree(t.get(), home, 1);
                ASSERT_EQ(validate(t.get(), n), "") << "reroot";
                ASSERT_EQ(canonicalBytes(t.get(), n), before) << "reroot at node " << i;
            }
        } else {
            // Deroot and check the unrooted tree is still valid.
            derootTree(t.get(), nullptr, 1);
            ASSERT_EQ(validate(t.get(), n), "") << "deroot";
        }

        // Contract a random internal edge, then resolve at random.
        setTraversalSeq(t.get());
        std::vector<TreeNode*> internal;
        for (TreeNode* v = getFirstFork(t.get())->next; v != nullptr; v = v->next)
            if (v->firstChild != nullptr) internal.push_back(v);
        if (!internal.empty()) {
            contractInternalEdge(t.get(), internal[randomInteger(&rng, uint32_t(internal.size()))]);
            ASSERT_EQ(validate(t.get(), n), "") << "contract";
            dichotomizeTree(t.get(), &rng);
            ASSERT_EQ(validate(t.get(), n), "") << "dichotomize";
            ASSERT_EQ(determineIfTreeIsBinary(t.get()), 1);
        }

        // Prune a random third of the taxa with renumbering.
        RBSet* del = createSet(n);
        for (uint32_t k = 0; k < n; ++k)
            if (randomInteger(&rng, 3) == 0) addItemToSet(del, k);
        const uint32_t remaining = n - getSetSize(del);
        if (remaining >= 3) {
            pruneTipsetFromTree(t.get(), del, nullptr, 1);
            const uint32_t saved = t->nTips;
            t->nTips = remaining;
            ASSERT_EQ(validate(t.get(), remaining), "") << "prune taxa";
            t->nTips = saved;
        }
        destroySet(del);
        initNodes(t.get(), n);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RandomTrees, ::testing::Values(4u, 5u, 9u, 31u, 64u, 150u, 300u));

} // namespace
