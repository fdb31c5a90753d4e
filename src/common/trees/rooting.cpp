/*
 * Places a root on an unrooted tree and converts the whole main tree buffer between unrooted and
 * rooted form. The two commands check the state of the trees and call rootDeroot, which passes the
 * trees one at a time through a single work tree and swaps the buffers once all are converted.
 * rootTree does outgroup rooting itself and hands the other methods to the optimiser. Both rooting
 * paths here record the two ends of the root edge in the tree, and setBrlensForRootChildren
 * divides the basal length between them. A shared polytomy flag set during rooting steers that
 * division, so the rooting has to come first.
 */
#include "src/common/trees/rooting.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/data/anc_states.h"
#include "src/common/data/char_status.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/engine_calls.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/trees/tree_restructure.h"
#include "src/common/trees/tree_settings.h"
#include "src/common/trees/tree_status.h"
#include "zek/base/int_set.h"
#include "zek/base/memory.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/status_line.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"

bool gIngroupNotMonophyletic = false;

namespace {

// rootTree and placeRootOnBranch set this for the root they place. setBrlensForRootChildren reads
// it and leaves the lengths undivided when it is set under outgroup rooting.
bool gBasalPolytomy = false;

const char* methodName(int method) {
    return method == kRootLundberg ? "Lundberg" : method == kRootMidpoint ? "midpoint" : "outgroup";
}

// The root edge's parts by the split rule (child side c, parent side p).
void splitEdge(double d, double f, double g, double* child, double* parent) {
    // Without a positive length there is nothing to divide, so both parts become 0 and neither can
    // be negative.
    if (d <= 0) {
        *child = *parent = d / 2 > 0 ? d / 2 : 0;
        return;
    }
    // w is half the longest path across the edge, the depth both sides have when the root balances
    // them. With d = 10, f = 4 and g = 2, w is 8, so the parent part is 6 and the child part 4,
    // and both sides reach 8. If one side alone is at least w deep, no point inside the edge
    // balances them, and the deeper side gets a fifth of the edge: d = 2, f = 12 and g = 0 give
    // the child 0.4 and the parent 1.6.
    const double w = (d + f + g) / 2;
    double p;
    if (f >= w)
        p = 0.8 * d;
    else if (g >= w)
        p = 0.2 * d;
    else
        p = w - g;
    *parent = p;
    *child = d - p;
}

// The largest advancement over a node's children (0 for a tip).
double childHeight(const TreeNode* v) {
    // Starting at 0 keeps the height from going below zero when branch lengths are negative.
    double h = 0;
    for (const TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib) {
        const double a = getAdvancement(c, c->brlen);
        if (a > h) h = a;
    }
    return h;
}

} // namespace

double getAdvancement(const TreeNode* node, double x) {
    // Iterative: the deepest path below node, without recursion.
    struct Item {
        const TreeNode* v;
        double sum;
    };
    // Starting from x means the result is never below x: a tip gives x itself, and negative
    // lengths further down cannot lower it.
    double best = x;
    // Each entry carries the full sum down to its node, so the order in which the stack is emptied
    // does not affect the result.
    std::vector<Item> stack{{node, x}};
    while (!stack.empty()) {
        const Item it = stack.back();
        stack.pop_back();
        if (it.v->firstChild == nullptr) {
            if (it.sum > best) best = it.sum;
            continue;
        }
        for (const TreeNode* c = it.v->firstChild; c != nullptr; c = c->nextSib)
            stack.push_back({c, it.sum + c->brlen});
    }
    return best;
}

void distributeBasalBranchLength(double x, const TreeNode* a, const TreeNode* b, double* partA,
                                 double* partB) {
    splitEdge(x, childHeight(a), childHeight(b), partA, partB);
}

TreeNode* setBrlensForRootChildren(Tree* tree, bool split, bool setNodes) {
    if (tree->flags & TREE_ROOTED) return nullptr;
    TreeNode* c = tree->rootEdgeChild;
    TreeNode* p = tree->rootEdgeParent;
    if (c == nullptr || p == nullptr) return p;
    tree->rootEdgeChildLen = c->brlen;
    tree->rootEdgeParentLen = p->brlen;
    if (split && (rooting.rootMethod != kRootOutgroup || !gBasalPolytomy)) {
        // The two end nodes each hold a part of the basal length, so the length to divide is their
        // sum. Dividing again after the parts were written to the nodes starts from the same sum,
        // apart from rounding.
        const double d = c->brlen + p->brlen;
        splitEdge(d, childHeight(c), childHeight(p), &tree->rootEdgeChildLen, &tree->rootEdgeParentLen);
    }
    if (setNodes) {
        c->brlen = tree->rootEdgeChildLen;
        p->brlen = tree->rootEdgeParentLen;
    }
    return p;
}

namespace {

// Offers outgroup rooting instead of the current method: 0 when the method
// was changed, 1 when the user keeps it.
int offerOutgroupRooting(const char* question) {
    if (!userQuery(true, "%s", question)) return 1;
    // This changes the shared setting, and nothing here puts the old method back, so later rooting
    // uses the outgroup too.
    rooting.rootMethod = kRootOutgroup;
    return 0;
}

} // namespace

// Rooted trees and outgroup rooting pass at once; the other methods are tested first for the data
// they need and then for the character types. An accepted offer returns 0 without the remaining
// tests, because those concern the method just given up.
int checkRootingOption(const DataInfo* data) {
    if (areTreesRooted(nullptr) || rooting.rootMethod == kRootOutgroup) return 0;
    const bool haveChars = data != nullptr && data->nchar > 0 && data->charFlags != nullptr;
    // Lundberg rooting places the root by the reconstructed states, and
    // midpoint rooting measures the tree by reconstructed (MINF) lengths.
    const bool byReconstruction = currentTraits().mprSets;
    if (rooting.rootMethod == kRootMidpoint) {
        if (rooting.userBrLens) {
            if (haveUserBranchLengths()) return 0;
            return errorMsg(742, kMsg742);
        }
        const bool haveDistances = data != nullptr && (data->blockFlags & kDataHasDistances) != 0;
        if (!haveChars && !haveDistances && !haveUserBranchLengths())
            return offerOutgroupRooting("Cannot midpoint-root without branch length information.  OK to use "
                                        "outgroup rooting instead?");
    }
    if (rooting.rootMethod == kRootLundberg && (!haveChars || !byReconstruction))
        return offerOutgroupRooting("Lundberg rooting is permitted only under parsimony criterion. OK to use "
                                    "outgroup rooting instead?");
    // Midpoint rooting without characters, or under a criterion without reconstructed states, does
    // not depend on the character types tested below.
    if (!haveChars || !byReconstruction) return 0;
    // The tests below ask about the included characters, so the character status is brought up to
    // date first.
    if (checkCharStatusUpdate(const_cast<DataInfo*>(data)) != 0) return 1;
    if (rooting.rootMethod == kRootLundberg) {
        if (nonRevCharsIncluded())
            return offerOutgroupRooting("Lundberg rooting is not permitted when directed characters are in "
                                        "effect.  OK to use outgroup rooting instead?");
        if (usingStdAncestor())
            return offerOutgroupRooting("Lundberg rooting is not permitted when the current ancestor is "
                                        "\"standard\" (all-missing).  OK to use outgroup rooting instead?");
        return 0;
    }
    if (nonWagUnoCharsIncluded())
        return offerOutgroupRooting(
            "Midpoint rooting is permitted only when all characters are of type 'ord' "
            "or 'unord'.  OK to use outgroup rooting instead?");
    // Midpoint rooting under parsimony measures the tree with MINF lengths.
    return ensureMINFForMidpoint();
}

int placeRootOnBranch(Tree* tree, DataInfo* data, TreeNode* child, bool keepLengths) {
    // This function puts a new root inside the branch, so a polytomy flag left by an earlier
    // rootTree has to go; otherwise the lengths would stay undivided under outgroup rooting.
    gBasalPolytomy = false;
    TreeNode* upper = child->anc;
    if (upper == nullptr) return 1;
    // The tree is first hung from the upper end of the branch, so that the edge to be divided
    // starts at the root. The ancestor is read again because rerooting rewrites the links.
    if (upper != tree->root) {
        rerootTree(tree, upper, 1);
        upper = child->anc;
    }
    tree->rootEdgeChild = child;
    tree->rootEdgeParent = upper;
    TreeNode* r = findFreeNode(tree);
    // The tree may already hang from another node here, so a caller that gets 1 has to treat it as
    // changed.
    if (r == nullptr) return 1;
    rerootAlongEdge(tree, child, r);
    resetABMPtrs(tree);
    if (keepLengths && (tree->flags & TREE_ROOTED) == 0) setBrlensForRootChildren(tree, true, true);
    // The new root changes which tips lie below a node and the order of the nodes, so the cached
    // sequence and sets are marked stale.
    tree->flags &= ~(TREE_SEQ_VALID | TREE_LEAFSETS_VALID | TREE_TIPSET_VALID);
    orderTree(tree, 0, data);
    return 0;
}

// Outgroup rooting hangs the tree from one outgroup tip, the anchor, counts the ingroup tips below
// each node, and normally puts the root on the branch above the lowest node that holds the whole
// ingroup.
int rootTree(Tree* tree, DataInfo* data, int treeNumber, bool report, bool outgroupOnly, bool keepLengths) {
    forgetLastTreeOptimized();
    // Lundberg and midpoint roots come from the optimisation of the tree,
    // which places the root through placeRootOnBranch.
    if (!outgroupOnly && rooting.rootMethod != kRootOutgroup)
        return optimizeAndRootTree(tree, data, treeNumber, report, keepLengths);
    const uint32_t m = tree->nTips;
    // The tips on the tree, split into outgroup and ingroup.
    std::vector<TreeNode*> outTips, inTips;
    for (uint32_t k = 0; k < m; ++k) {
        TreeNode* tip = tree->tips + k;
        // A tip with no ancestor that is not the root is not attached to this tree and belongs to
        // neither group.
        if (tip->anc == nullptr && tip != tree->root) continue;
        // Tips are numbered by active taxon but the outgroup set by stored taxon, so k is
        // translated when a map exists.
        const int stored =
            data != nullptr && data->activeToStored != nullptr ? data->activeToStored[k] : int(k);
        const bool out =
            data != nullptr && data->outgroup != nullptr && isItemInSet(data->outgroup, uint32_t(stored));
        (out ? outTips : inTips).push_back(tip);
    }
    // If every tip is in the outgroup, all of them count as ingroup instead, and the first tip
    // then serves as anchor, as it does when no outgroup is defined.
    if (inTips.empty()) std::swap(inTips, outTips);
    TreeNode* anchor;
    bool single;
    if (outTips.empty()) {
        anchor = inTips.front();
        single = true;
    } else {
        anchor = outTips.front();
        single = outTips.size() == 1;
    }
    gBasalPolytomy = single ? rooting.forcePolytomy : rooting.outRoot == kOutRootPolytomy;
    rerootTree(tree, anchor, 1);
    TreeNode* head = tree->root;
    // Ingroup tips and all tips below each node, children before parents.
    setTraversalSeq(tree);
    // The anchor is not counted even when it comes from the ingroup: the tree hangs from it, so it
    // lies below no node, and counting it in nIn would make the search for the whole ingroup fail.
    std::vector<char> isIn(2 * size_t(m) + 1, 0);
    for (TreeNode* t : inTips)
        if (t != anchor) isIn[size_t(t - tree->nodes)] = 1;
    uint32_t nIn = 0;
    for (TreeNode* t : inTips)
        if (t != anchor) ++nIn;
    for (TreeNode* v = tree->seqTail; v != nullptr; v = v->prev) {
        if (v->firstChild == nullptr) {
            v->work1 = isIn[size_t(v - tree->nodes)];
            v->work2 = 1;
        } else {
            v->work1 = v->work2 = 0;
            for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib) {
                v->work1 += c->work1;
                v->work2 += c->work2;
            }
        }
        if (v == head) break;
    }
    TreeNode* edgeChild = nullptr;
    // Nodes that hold the whole ingroup are nested, and the walk from the tail meets the lowest
    // first. With outgroup A, B and ingroup C, D, E, the tree (A,(B,(C,(D,E)))) gives a node with
    // work1 = 3 and work2 = 3. In (A,(C,(B,(D,E)))) the first node with work1 = 3 also holds B, so
    // work2 is 4 and the ingroup is not monophyletic.
    for (TreeNode* v = tree->seqTail; v != nullptr && v != head; v = v->prev) {
        if (v->work1 == int32_t(nIn)) {
            edgeChild = v;
            break;
        }
    }
    TreeNode* headChild = head->firstChild;
    if ((edgeChild == nullptr || edgeChild->work2 > int32_t(nIn)) && !single) {
        if (report) myprintf("\nNote: Tree can not be rooted such that specified ingroup is monophyletic.\n");
        gIngroupNotMonophyletic = true;
    }
    if (edgeChild == nullptr) edgeChild = headChild;
    // A paraphyletic outgroup puts the root beside the anchor, even where the ingroup has a node
    // of its own.
    if (rooting.outRoot == kOutRootParaphyletic && !single) edgeChild = headChild;
    TreeNode* edgeParent;
    // For a polytomy beside the anchor the two ends change places: the anchor becomes the child
    // and its neighbour the root, since the anchor is a tip and cannot carry the polytomy.
    if (gBasalPolytomy && edgeChild == headChild) {
        edgeParent = headChild;
        edgeChild = head;
    } else {
        edgeParent = edgeChild->anc;
    }
    if (edgeParent != head) rerootTree(tree, edgeParent, 1);
    tree->rootEdgeChild = edgeChild;
    tree->rootEdgeParent = edgeParent;
    const bool twoTips = inTips.size() + outTips.size() == 2;
    // In a polytomy the parent end itself serves as root and no free record is used. With only two
    // tips on the tree both ends are tips, so a free record becomes the root between them all the
    // same.
    if (gBasalPolytomy && !(edgeChild->firstChild == nullptr && twoTips)) {
        tree->root = edgeParent;
    } else {
        TreeNode* r = findFreeNode(tree);
        if (r == nullptr) return 1;
        rerootAlongEdge(tree, edgeChild, r);
    }
    resetABMPtrs(tree);
    if (keepLengths && (tree->flags & TREE_ROOTED) == 0) setBrlensForRootChildren(tree, true, true);
    tree->flags &= ~(TREE_SEQ_VALID | TREE_LEAFSETS_VALID | TREE_TIPSET_VALID);
    orderTree(tree, 0, data);
    return 0;
}

namespace {

// Converts every tree of the main buffer into a new buffer; null after an
// error.
TreeBuf* convertAll(Tree* tree, DataInfo* data, TreeBuf* main, bool toRooted, bool keepLengths) {
    TreeBuf* out = createTreeBuffer(main->origMaxTips, main->capacity, main->weights != nullptr,
                                    main->scores != nullptr, 0);
    if (out == nullptr) return nullptr;
    out->maxTips = main->maxTips;
    out->rooted = toRooted;
    const bool userLengths = haveUserBranchLengths() && main->branchLengths != nullptr;
    for (uint32_t n = 1; n <= main->count; ++n) {
        if (getTree(main, n, tree) != 0) return destroyTreeBuffer(out);
        if (toRooted) {
            // The flag has to be clear while rootTree runs, because the basal length is not
            // divided in a tree marked as rooted. It is set again below, once the special node
            // sits above the root.
            tree->flags &= ~TREE_ROOTED;
            if (rootTree(tree, data, int(n), false, false, keepLengths) != 0) return destroyTreeBuffer(out);
            TreeNode* special = tree->nodes;
            TreeNode* r = tree->root;
            special->firstChild = r;
            special->anc = special->nextSib = nullptr;
            r->anc = special;
            r->nextSib = nullptr;
            r->brlen = 0;
            tree->root = special;
            tree->flags |= TREE_ROOTED;
            tree->flags &= ~(TREE_SEQ_VALID | TREE_LEAFSETS_VALID | TREE_TIPSET_VALID);
        } else {
            derootTree(tree, nullptr, userLengths || treeBufHasSupportValues(main));
        }
        // k is the tree's number in the new buffer, counted from 1, so the data stored after it
        // goes to slot k - 1.
        const int k = putTree(tree, out, 0);
        if (k <= 0) return destroyTreeBuffer(out);
        if (copyExtraTreeData(main, n - 1, out, uint32_t(k - 1)) != 0) return destroyTreeBuffer(out);
        if (main->haveNames && storeTreeName(out, getTreeName(main, n), uint32_t(k - 1)) != 0)
            return destroyTreeBuffer(out);
        // Derooting carries user lengths over, but rooting does so only when the basal length was
        // divided; otherwise the new buffer has none.
        if (userLengths && (toRooted ? keepLengths : true) &&
            storeBranchLengths(out, tree, uint32_t(k - 1), true, main->maxBrlenDecimals) != 0)
            return destroyTreeBuffer(out);
        if (getAbortedStatus()) return destroyTreeBuffer(out);
    }
    out->nonUnitWeights = main->nonUnitWeights;
    out->maxBrlenDecimals = userLengths ? main->maxBrlenDecimals : 0;
    return out;
}

} // namespace

int rootDeroot(Tree* tree, DataInfo* data) {
    if (noTreesAvailable(true, 0, nullptr) != 0) return 1;
    if (treeFilterInEffect())
        return errorMsg(741, "You cannot root/deroot trees while a tree filter is in effect.");
    TreeBuf* main = getMainTreeBuffer(nullptr);
    const bool toRooted = !areTreesRooted(main);
    if (toRooted && checkRootingOption(data) != 0) return 1;
    const bool keepLengths =
        toRooted && haveUserBranchLengths() && (rooting.userBrLens || mustUseUserBranchLens());
    setStatusText(toRooted ? "Rooting trees..." : "Derooting trees...");
    // Cleared once per conversion, so the warning at the end covers every tree of this run and
    // none from an earlier one.
    gIngroupNotMonophyletic = false;
    const bool userLengths = haveUserBranchLengths();
    TreeBuf* out = convertAll(tree, data, main, toRooted, keepLengths);
    clearStatusText();
    if (out == nullptr) return 1;
    // Every tree is done: the converted buffer takes the place of the old one.
    const bool active = getActiveTreeBuffer() == main;
    setMainTreeBuffer(out);
    if (active) setActiveTreeBuffer(out);
    out->taxonLabels = main->taxonLabels;
    out->outgroup = main->outgroup;
    std::memcpy(out->namePrefix, main->namePrefix, sizeof out->namePrefix);
    // The labels and the outgroup now belong to the new buffer; clearing the old pointers leaves a
    // single owner before the old buffer is destroyed.
    main->taxonLabels = nullptr;
    main->outgroup = nullptr;
    const uint32_t count = main->count;
    destroyTreeBuffer(main);
    // If no lengths reached the new buffer, the global setting must stop claiming that the trees
    // have them.
    if (out->branchLengths == nullptr)
        setHaveUserBranchLengths(false);
    else
        setHaveUserBranchLengths(userLengths);
    finishNames(out);
    disposeSupportValues(out);
    setRootededness(out, toRooted);
    if (toRooted) {
        myprintf("\n%u %s converted from unrooted to rooted using %s method\n", count, tree_(count),
                 methodName(rooting.rootMethod));
        if (gIngroupNotMonophyletic)
            warningMsg(731,
                       "One or more trees could not be rooted such that specified ingroup was monophyletic.");
    } else {
        myprintf("\n%u %s converted from rooted to unrooted.\n", count, tree_(count));
    }
    forgetLastTreeOptimized();
    return 0;
}

int rootTreesCommand() {
    // Reset before the options are read, so that a choice made in an earlier command does not
    // carry over.
    rooting.userBrLens = false;
    if (getCmdParams(kListRootTrees, nullptr, nullptr) <= 0) return 1;
    if (noTreesAvailable(true, 0, nullptr) != 0) return 1;
    if (areTreesRooted(nullptr)) {
        // In batch input a needless command is only reported and returns 0; otherwise it is an
        // error.
        if (inBatchInputMode()) {
            myprintf("\nTrees in memory are already %s; %s command ignored.\n", "rooted", "RootTrees");
            forceBlankLine();
            return 0;
        }
        return errorMsg(
            719, "Trees in memory are already rooted.\tRooting of trees is permitted only when current "
                 "trees are unrooted.");
    }
    return rootDeroot(getPrimaryTree(), activeDataInfo());
}

int derootTreesCommand() {
    if (readSemicolon() != 0) return 1;
    if (noTreesAvailable(true, 0, nullptr) != 0) return 1;
    if (!areTreesRooted(nullptr)) {
        if (inBatchInputMode()) {
            myprintf("\nTrees in memory are already %s; %s command ignored.\n", "unrooted", "DerootTrees");
            forceBlankLine();
            return 0;
        }
        return errorMsg(718,
                        "Trees in memory are already unrooted.\tDerooting of trees is permitted only when "
                        "current trees are rooted.");
    }
    return rootDeroot(getPrimaryTree(), activeDataInfo());
}
