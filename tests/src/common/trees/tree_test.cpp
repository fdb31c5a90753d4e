// The working tree: the node pool and its numbering, display numbers,
// traversal sequence, leaf sets and counts on rooted trees and trees held at
// a tip, child orders, internal renumbering, free records, the tip check and
// snapshots.
#include "tests/src/common/trees/tree_test_support.h"

#include <cstring>
#include <string>
#include <vector>

#include "zek/base/int_set.h"
#include "zek/base/memory.h"
#include "zek/io/hooks.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"

namespace {

using namespace tree_test;

TEST(WorkingTree, PoolLayoutAndInitialNumbers) {
    TreePtr t(createTreeN(5, 5, 1));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->numNodes, 11u);
    EXPECT_EQ(t->tips, t->nodes + 1);
    EXPECT_EQ(t->lastNode, t->nodes + 10);
    for (int32_t k = 0; k < 10; ++k)
        EXPECT_EQ(t->tips[k].number, k);
    EXPECT_EQ(t->nodes[0].number, -1);
    EXPECT_EQ(t->bitVecWords, 1u);
    // Tips start as singletons; every record has its own three set records.
    EXPECT_EQ(t->tips[3].leafSet[0], uint64_t(1) << 3);
    EXPECT_EQ(t->tips[3].uSets, t->setBlock + 12);
    EXPECT_EQ(t->tips[3].mSets, t->setBlock + 14);
    EXPECT_NE(t->flags & TREE_NEEDS_INIT, 0u);
}

TEST(WorkingTree, DisplayNumbersWithDeletedTaxa) {
    // 10 taxa of which 2 are deleted: tips show 1 to 8, internal nodes from 11.
    TreePtr t = newTree(8, false, 10);
    EXPECT_EQ(nodeNum(t.get(), t->tips + 0), 1);
    EXPECT_EQ(nodeNum(t.get(), t->tips + 7), 8);
    EXPECT_EQ(nodeNum(t.get(), t->tips + 8), 11);
    EXPECT_EQ(nodeNum(t.get(), t->tips + 9), 12);
    EXPECT_EQ(nodeNum(t.get(), t->nodes), 0);
    char label[32];
    EXPECT_STREQ(makeNodeLabel(t->tips + 8, t.get(), nullptr, label, sizeof label), "node_11");
    EXPECT_STREQ(makeNodeLabel(t->nodes, t.get(), nullptr, label, sizeof label), "root");
    EXPECT_EQ(nodeDex(nullptr), -9);
}

struct CountCase {
    const char* text;
    bool rooted;
    uint32_t tipsOnTree, countTips, internalNodes, internalEdges, edges;
    int binary;
};

TEST(WorkingTree, CountsOnRootedTreesAndTreesHeldAtATip) {
    const CountCase cases[] = {
        // Unrooted, held at tip A: the tip root counts as a tip.
        {"(A,B,(C,D))", false, 4, 4, 2, 1, 5, 1},
        // The special root with two cherries: no root tip, the root is a fork.
        {"((A,B),(C,D))", true, 4, 4, 3, 2, 7, 1},
        // A rooted root fork of three: not binary; the root fork is internal.
        {"(A,B,(C,D))", true, 4, 4, 2, 1, 6, 0},
        // A 5-way polytomy held at a tip.
        {"(A,B,C,D,E)", false, 5, 5, 1, 0, 5, 0},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.text);
        TreePtr t = build(c.text, 5, c.rooted);
        EXPECT_EQ(makeAllLeafSets(t.get()), c.tipsOnTree);
        EXPECT_EQ(t->tipsOnTree, c.tipsOnTree);
        EXPECT_EQ(countTips(t.get()), c.countTips);
        EXPECT_EQ(countInternalNodes(t.get()), c.internalNodes);
        EXPECT_EQ(countInternalEdges(t.get()), c.internalEdges);
        EXPECT_EQ(countEdges(t.get()), c.edges);
        EXPECT_EQ(t->numEdges, c.edges);
        EXPECT_EQ(determineIfTreeIsBinary(t.get()), c.binary);
        EXPECT_EQ(isTreeBinary(t.get()), c.binary == 1);
    }
}

TEST(WorkingTree, SpecialRootWithTwoCherriesIsNotCountedAsRootTip) {
    TreePtr t = newTree(4);
    // The special root itself holds the two cherries.
    buildInto(t.get(), "((A,B),(C,D))", true);
    TreeNode* fork = t->root->firstChild;
    // Make the root's children the two cherries directly.
    TreeNode* r = t->root;
    r->firstChild = fork->firstChild;
    for (TreeNode* c = r->firstChild; c != nullptr; c = c->nextSib)
        c->anc = r;
    fork->anc = nullptr;
    fork->firstChild = nullptr;
    setTraversalSeq(t.get());
    EXPECT_EQ(makeAllLeafSets(t.get()), 4u);
    EXPECT_EQ(countInternalNodes(t.get()), 3u);
    EXPECT_EQ(r->leafSet[0], 0xFu);
    EXPECT_EQ(getFirstFork(t.get()), r);
}

TEST(WorkingTree, TraversalSequenceIsPreorderAndBackwardWalkIsPostorder) {
    TreePtr t = build("((A,(B,C)),(D,E))", 5, true);
    std::string forward;
    for (TreeNode* v = t->root; v != nullptr; v = v->next)
        forward += v->firstChild ? "*" : tipName(v);
    EXPECT_EQ(forward, "***A*BC*DE"); // the special root, the root fork, ...
    // Backward from the tail every node comes after all its descendants and
    // the walk stops at the root fork (the root has one child).
    std::vector<TreeNode*> seen;
    for (TreeNode* v = t->seqTail; v != nullptr; v = v->prev) {
        for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib)
            EXPECT_NE(std::find(seen.begin(), seen.end(), c), seen.end());
        seen.push_back(v);
    }
    EXPECT_EQ(seen.back(), t->root->firstChild);
    EXPECT_EQ(validate(t.get(), 5), "");
}

TEST(WorkingTree, LeafSetsUnionChildrenAndNewLeafUpdatesThePathAbove) {
    TreePtr t = build("((A,B),(C,D))", 6, true);
    makeAllLeafSets(t.get());
    TreeNode* ab = t->tips[0].anc;
    EXPECT_EQ(ab->leafSet[0], 0x3u);
    EXPECT_EQ(t->root->firstChild->leafSet[0], 0xFu);
    // Join tip E beside C: the new node copies C's set, then E's bit goes up.
    TreeNode* w = findFreeNode(t.get());
    binConnectLeaf(t->tips + 4, t->tips + 2, w);
    addNewLeafToLeafsets(t.get(), t->tips + 4);
    EXPECT_EQ(w->leafSet[0], 0x14u);
    EXPECT_EQ(t->tips[2].anc->anc->leafSet[0], 0x1Cu);
    EXPECT_EQ(t->root->firstChild->leafSet[0], 0x1Fu);
    EXPECT_EQ(ab->leafSet[0], 0x3u);
}

TEST(WorkingTree, ChildOrders) {
    struct Case {
        const char* text;
        int mode;
        const char* expected;
    };
    const Case cases[] = {
        {"((D,C),(B,A))", 0, "((A,B),(C,D))"},
        {"(((E,D),C),(B,A))", 0, "((A,B),(C,(D,E)))"},
        // Equal clades keep their order under mode 1; smaller first otherwise.
        {"((C,D),(A,B))", 1, "((C,D),(A,B))"},
        {"((A,(B,C)),D)", 1, "(D,(A,(B,C)))"},
        // Mode 2: larger clades first.
        {"(D,((A,B),C))", 2, "(((A,B),C),D)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TreePtr t = build(c.text, 5, true);
        orderTree(t.get(), c.mode, nullptr);
        EXPECT_EQ(t->flags & TREE_SEQ_VALID, 0u);
        EXPECT_EQ(describe(t.get()), c.expected);
        EXPECT_EQ(validate(t.get(), 4 + (std::strchr(c.text, 'E') != nullptr)), "");
    }
}

TEST(WorkingTree, RelabelNumbersInternalNodesInPostorderBasalLast) {
    // Held at tip A; below the basal node the groups (B,C) and (D,E).
    TreePtr t = build("(A,(B,C),(D,E))", 5, false);
    relabelInternalNodes(t.get());
    const TreeNode* basal = t->root->firstChild;
    EXPECT_EQ(t->tips[1].anc->number, 5);
    EXPECT_EQ(t->tips[3].anc->number, 6);
    EXPECT_EQ(basal->number, 7);
    EXPECT_EQ(t->tips[4].number, 4); // tips keep their numbers
}

// The canonical form of stored trees in one call equals the child order,
// numbering and sequence of orderTree, relabelInternalNodesFrom and
// setTraversalSeq in turn, record by record: on random trees rooted and
// unrooted, held at various tips, with polytomies up to a star (more
// children than the sort keeps on the stack), and with a special root of
// two children.
TEST(WorkingTree, CanonicalFormEqualsOrderingRenumberingAndSequence) {
    RNGState rng = initRNG(5150, 0, 0, 0);
    auto index = [](const Tree* t, const TreeNode* v) { return v == nullptr ? -1L : long(v - t->nodes); };
    for (uint32_t n : {3u, 4u, 7u, 20u, 64u, 200u}) {
        for (int variant = 0; variant < 12; ++variant) {
            SCOPED_TRACE(testing::Message() << n << " tips, variant " << variant);
            TreePtr a = newTree(n, false);
            randomTree(a.get(), n, variant % 2 == 1, &rng);
            if (variant % 4 == 2) {
                rerootTree(a.get(), a->tips + randomInteger(&rng, n), 1);
                setTraversalSeq(a.get());
            }
            // Collapse some internal edges (all of them for a star).
            const uint32_t keep = variant >= 8 ? 0 : variant >= 4 ? 2 : 1;
            setTraversalSeq(a.get());
            std::vector<TreeNode*> inner;
            for (TreeNode* v = a->root->next; v != nullptr; v = v->next)
                if (v->firstChild != nullptr && v->anc != nullptr && v->anc->anc != nullptr)
                    inner.push_back(v);
            for (TreeNode* v : inner)
                if (randomInteger(&rng, 3) >= keep) contractInternalEdge(a.get(), v);
            if (variant == 11 && (a->flags & TREE_ROOTED) != 0 && a->root->firstChild->nextSib == nullptr) {
                // The special root holds the basal node's children itself.
                TreeNode* r = a->root;
                TreeNode* fork = r->firstChild;
                r->firstChild = fork->firstChild;
                for (TreeNode* c = r->firstChild; c != nullptr; c = c->nextSib)
                    c->anc = r;
                fork->anc = nullptr;
                fork->firstChild = nullptr;
            }
            setTraversalSeq(a.get());
            for (TreeNode* v = a->root; v != nullptr; v = v->next)
                v->key = int32_t(randomInteger(&rng, 1000)); // stale keys, as a search leaves them
            TreePtr b = newTree(n, false);
            copyTree(a.get(), b.get());
            for (uint32_t i = 0; i < a->numNodes; ++i)
                b->nodes[i].number = a->nodes[i].number;
            b->flags = a->flags & ~TREE_SEQ_VALID;

            const int32_t start = int32_t(n) + 3;
            std::vector<TreeNode*> pre(a->capacityNodes);
            const uint32_t count = makeCanonicalForm(a.get(), start, pre.data());
            orderTree(b.get(), 0, nullptr);
            relabelInternalNodesFrom(b.get(), start);
            setTraversalSeq(b.get());

            EXPECT_EQ(describe(a.get()), describe(b.get()));
            EXPECT_NE(a->flags & TREE_SEQ_VALID, 0u);
            EXPECT_EQ(index(a.get(), a->seqTail), index(b.get(), b->seqTail));
            for (uint32_t i = 0; i < a->numNodes; ++i) {
                SCOPED_TRACE(i);
                const TreeNode& x = a->nodes[i];
                const TreeNode& y = b->nodes[i];
                if (x.anc == nullptr && &x != a->root) continue; // not on the tree
                EXPECT_EQ(index(a.get(), x.firstChild), index(b.get(), y.firstChild));
                EXPECT_EQ(index(a.get(), x.nextSib), index(b.get(), y.nextSib));
                EXPECT_EQ(index(a.get(), x.next), index(b.get(), y.next));
                EXPECT_EQ(index(a.get(), x.prev), index(b.get(), y.prev));
                EXPECT_EQ(x.number, y.number);
                EXPECT_EQ(x.key, y.key);
            }
            uint32_t k = 0;
            for (TreeNode* v = a->root; v != nullptr; v = v->next, ++k)
                ASSERT_EQ(pre[k], v);
            EXPECT_EQ(count, k);
        }
    }
}

TEST(WorkingTree, FreeRecordsAreFoundInOrderAndNeverPastTheLast) {
    TreePtr t = build("((A,B),(C,D))", 4, true);
    // Internal records 4..7: three linked (root fork and two cherries).
    TreeNode* f = findFreeNode(t.get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->anc, nullptr);
    f->anc = t->root; // pretend it is linked
    EXPECT_EQ(findFreeNode(t.get()), nullptr);
    f->anc = nullptr;
}

TEST(WorkingTree, FindLeftSibAndUnrootedParent) {
    TreePtr t = build("((A,B,C),D)", 4, true);
    EXPECT_EQ(findLeftSib(t->tips + 2), t->tips + 1);
    EXPECT_EQ(findLeftSib(t->tips + 0), nullptr);
    EXPECT_EQ(findLeftSib(t->root), nullptr);
    bool out = true;
    EXPECT_EQ(findUnrootedParent(t.get(), t->tips + 0, &out), t->tips[0].anc);
    EXPECT_FALSE(out);
    // Unrooted and seen as rooted on the edge between D and the rest.
    TreePtr u = build("(D,(A,B,C))", 4, false);
    TreeNode* group = u->tips[0].anc;
    u->rootEdgeChild = group;
    u->rootEdgeParent = u->tips + 3;
    EXPECT_EQ(findUnrootedParent(u.get(), group, &out), u->tips + 3);
    EXPECT_EQ(findUnrootedParent(u.get(), u->tips + 3, nullptr), nullptr);
    EXPECT_EQ(findUnrootedParent(u.get(), u->tips + 1, nullptr), group);
}

std::string gOut;
void captureLine(const char* line) {
    gOut += line;
}

TEST(WorkingTree, VerifyAllTaxaReportsTheTreeNumberAndSuffix) {
    TreePtr t = build("((A,B),C)", 4, true); // taxon D missing
    const ZekPrintfFxn savedPrintf = zek_printf;
    const ZekMsgFxn savedError = zek_errorMsg;
    const ZekMsgFxn savedWarning = zek_warningMsg;
    init_zek_io(myprintf, errorMsg, warningMsg); // messages through the output engine
    resetOutputEngine();
    setOutputLineSink(captureLine);
    gOut.clear();
    EXPECT_EQ(verifyTreeContainsAllTaxa(t.get(), 7, nullptr), 1);
    EXPECT_EQ(verifyTreeContainsAllTaxa(t.get(), 2, "; cannot compute tree distances"), 1);
    TreePtr full = build("((A,B),(C,D))", 4, true);
    EXPECT_EQ(verifyTreeContainsAllTaxa(full.get(), 3, nullptr), 0);
    setOutputLineSink(nullptr);
    resetOutputEngine();
    zek_printf = savedPrintf;
    zek_errorMsg = savedError;
    zek_warningMsg = savedWarning;
    EXPECT_EQ(
        gOut,
        "\nError: One or more taxa missing from tree 7.\n\nError: One or more taxa missing from tree 2; "
        "cannot compute tree distances.\n");
}

TEST(WorkingTree, TipSetFollowsTheTipsOnTheTree) {
    TreePtr t = build("(A,B,(C,E))", 5, false);
    checkIncludedTips(t.get());
    RBSet* expected = createSet(5);
    for (uint32_t k : {0u, 1u, 2u, 4u})
        addItemToSet(expected, k);
    EXPECT_FALSE(didTipSetChange(t.get(), expected));
    addItemToSet(expected, 3);
    EXPECT_TRUE(didTipSetChange(t.get(), expected));
    destroySet(expected);
    EXPECT_TRUE(isTaxInTipSet(-1, true, nullptr));
    EXPECT_TRUE(isTaxInTipSet(3, false, nullptr));
}

TEST(WorkingTree, SnapshotRestoresTopologyLengthsAndFlags) {
    TreePtr t = build("((A:1,B:2):3,(C:4,D:5):6)", 4, true);
    const std::string before = describe(t.get(), true);
    const uint32_t flags = t->flags;
    Tree* snap = shallowCopyTree(t.get(), nullptr);
    ASSERT_NE(snap, nullptr);
    // Rearrange: move tip A beside D, change lengths.
    binPruneLeaf(t->tips + 0);
    TreeNode* w = findFreeNode(t.get());
    binConnectLeaf(t->tips + 0, t->tips + 3, w);
    t->tips[3].brlen = 99;
    t->flags &= ~TREE_BINARY;
    ASSERT_NE(describe(t.get(), true), before);
    shallowCopyTree(snap, t.get());
    EXPECT_EQ(describe(t.get(), true), before);
    EXPECT_EQ(t->flags, flags);
    EXPECT_EQ(validate(t.get(), 4), "");
    destroyTree(snap, 0);
}

TEST(WorkingTree, CopyTreeMapsLinksAndKeepsEdgeRecords) {
    TreePtr t = build("((A:1,B:2):3,(C:4,D:5):6)", 4, true);
    t->tips[2].support = 0.75f;
    TreePtr c = newTree(6);
    copyTree(t.get(), c.get());
    EXPECT_EQ(describe(c.get(), true), describe(t.get(), true));
    EXPECT_EQ(c->tips[2].support, 0.75f);
    EXPECT_EQ(c->flags & TREE_SEQ_VALID, 0u);
    EXPECT_NE(c->flags & TREE_ROOTED, 0u);
    EXPECT_EQ(validate(c.get(), 4), "");
}

TEST(WorkingTree, CreationFailureFreesEverything) {
    // A pool whose size cannot be expressed is refused without a crash.
    EXPECT_EQ(createTreeN(0x7FFFFFF0u, 0x7FFFFFF0u, 1), nullptr);
    clearMemoryErrorStatus();
}

} // namespace
