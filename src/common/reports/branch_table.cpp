// The branch-length and link table: for every branch of a tree, the node
// below it, the node it connects to and its length, with the columns each
// criterion adds (the range of possible lengths under parsimony, clustering
// levels and distances from the root for rooted distance trees): showLinks,
// which the searches and SurfCheck call too, declared with the other upward
// calls in src/common/data/engine_calls.h.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "src/common/data/data_info.h"
#include "src/common/data/engine_calls.h"
#include "src/common/data/taxon_status.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/likelihood/likelihood_data.h"
#include "src/common/likelihood/tree_likelihood.h"
#include "src/common/models/ml_settings.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/search/criterion_engine.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_command_settings.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/user_activity.h"
#include "zek/numeric/distributions.h"

namespace {

// The node and connection columns of one row (26 characters).
void printNodeColumns(const Tree* tree, const DataInfo* data, const TreeNode* node, const TreeNode* to) {
    char text[64];
    auto tipText = [&](const TreeNode* tip) {
        const bool out = isOutgroupTip(tip->number, data);
        std::snprintf(text, sizeof text, "%.16s (%d)%c", getTaxLabel(data, tip->number),
                      int(origNodeNum(tree, tip, data)), out ? '*' : ' ');
        return text;
    };
    const bool nodeIsTip =
        node->firstChild == nullptr && node->number >= 0 && uint32_t(node->number) < tree->nTips;
    const bool toIsTip = to != nullptr && to->firstChild == nullptr && to->number >= 0;
    if (toIsTip && !nodeIsTip) {
        myprintf("%-23s%3d", tipText(to), int(nodeNum(tree, node)));
    } else if (nodeIsTip) {
        myprintf("%-23s%3d", tipText(node), to != nullptr ? int(nodeNum(tree, to)) : 0);
    } else {
        myprintf("%6d", int(nodeNum(tree, node)));
        if (to == nullptr || to->number < 0)
            myprintf("%20s", "root");
        else
            myprintf("%20d", int(nodeNum(tree, to)));
    }
}

} // namespace

void showLinks(Tree* tree, DataInfo* data, int treeNumber, bool userBrLens, double scale, int criterion) {
    const bool sumOnly = describe.brLens == kDescribeBrLensSumOnly;
    // The row of the criterion the lengths come from (user lengths: none).
    const CriterionEngine& engine = criterionEngine(criterion);
    // Lengths of a reconstruction: the range over all of them is listed.
    const bool minMax = engine.traits.mprSets && !userBrLens;
    const bool rooted = (tree->flags & TREE_ROOTED) != 0;
    const bool clustering = engine.rootedTreesAreClusterings && rooted;
    // Under likelihood: standard errors of free lengths, and the zero-length test.
    const bool likelihood = engine.traits.likelihoodRun && !userBrLens;
    const bool stdErrs = likelihood && !usingFixedMLBranchLengths();
    const int zeroTest = stdErrs ? ml.zeroLenTest : 0;
    int width = 45;
    if (!sumOnly) {
        forceBlankLine();
        if (treeNumber == 0) {
            myprintf("                    Connected        --- Branch lengths ---\n");
            myprintf("   Node              to node          Initial         Final\n");
            width = 59;
        } else if (minMax) {
            myprintf("                                     Assigned       Minimum       Maximum\n");
            myprintf("                    Connected          branch      possible      possible\n");
            myprintf("   Node              to node           length        length        length\n");
            width = 73;
        } else {
            const char* extra1 = clustering ? "      Clustering"
                                 : zeroTest ? "    Standard    --- L.R. test ---"
                                 : stdErrs  ? "    Standard"
                                            : "";
            const char* extra2 = clustering ? "           level"
                                 : zeroTest ? "       error    lnL diff      P*"
                                 : stdErrs  ? "       error"
                                            : "";
            width = clustering ? 61 : zeroTest ? 78 : stdErrs ? 57 : 45;
            myprintf("                    Connected          Branch%s\n", extra1);
            myprintf("   Node              to node           length%s\n", extra2);
        }
        tableLine(width, 0);
    }
    const double previousE = set_cutoff_for_e(1e5);
    int decimals = 5;
    if (minMax) {
        // Counted changes: only a true zero prints as zero.
        decimals = engine.lengthDecimals();
        set_cutoff_for_0(1.1754943508222875e-38);
    } else if (userBrLens) {
        decimals = getMaxBranchLenDecimals(nullptr);
    } else {
        decimals = engine.lengthDecimals();
        set_cutoff_for_0(1e-8);
    }
    const int lengthCriterion = userBrLens ? INT_MAX : criterion;
    checkTraversalSeq(tree);
    // Tree height for the clustering levels: from the first taxon's tip to
    // the root.
    double height = 0.0;
    if (clustering)
        for (const TreeNode* v = tree->tips; v != nullptr && v != tree->root; v = v->anc)
            height += v->brlen * scale;
    double sum = 0.0;
    int lineLength = 0;
    TreeNode* root = tree->root;
    // An unrooted tree rooted at a bifurcation lists the edge through the
    // root once, as the first child's row.
    const bool mergeRootEdge = !rooted && treeNumber != 0 && countChildren(root) == 2;
    TreeNode* second = mergeRootEdge ? root->firstChild->nextSib : nullptr;
    for (TreeNode* v = root->firstChild; v != nullptr; v = v->next) {
        if (getAbortedStatus() != 0) break;
        double b = v->brlen * scale;
        const TreeNode* to = v->anc;
        if (rooted && v->anc == root) {
            if (clustering) {
                v->pathLen = 0.0;
                myprintf("%6d%22s%17c%16s\n", int(nodeNum(tree, v)), "(root)", '-',
                         brLenToString(2.0 * height, lengthCriterion, 14, decimals));
            }
            // Changes of a reconstruction lie on the root's own branches too.
            if (!engine.traits.mprSets) continue;
        }
        if (v == second) continue;
        if (mergeRootEdge && v == root->firstChild) {
            b += second->brlen * scale;
            to = second;
        }
        if (clustering) v->pathLen = v->anc->pathLen + v->brlen * scale;
        printNodeColumns(tree, data, v, to);
        if (treeNumber == 0) {
            myprintf("%19s", brLenToString(v->pathLen, lengthCriterion, 12, decimals));
            myprintf("%14s", brLenToString(v->brlen, lengthCriterion, 12, decimals));
        } else {
            lineLength = getCurLineLength();
            myprintf("%19s", brLenToString(b, lengthCriterion, 14, decimals));
            sum += b;
            if (minMax) {
                myprintf("%14s", brLenToString(v->minBrlen, lengthCriterion, 12, decimals));
                myprintf("%14s", brLenToString(v->maxBrlen, lengthCriterion, 12, decimals));
            } else if (clustering) {
                if (v->firstChild == nullptr)
                    myprintf("%16s", "-");
                else
                    myprintf("%16s",
                             brLenToString(2.0 * (height - v->pathLen), lengthCriterion, 14, decimals));
            } else if (stdErrs) {
                // The merged root edge: the rooting split the edge, and one
                // of its two parts kept the edge's values.
                const TreeNode* other = mergeRootEdge && v == root->firstChild ? second : nullptr;
                double se = getBrLenStdErr(v);
                if (other != nullptr) se = std::max(se, getBrLenStdErr(other));
                myprintf("%12s", se < 0.0 ? "-" : fltScoreToStr(se, 11, 5));
                if (zeroTest) {
                    double d = getZeroLenDelta(v);
                    if (other != nullptr) d = std::max(d, getZeroLenDelta(other));
                    if (d < 0.001) {
                        myprintf("%12s%9.3f", "<0.001", 1.0);
                    } else {
                        const double P = chiSquaredPvalue(2.0 * d, 1);
                        myprintf("%12.3f", d);
                        if (P < 0.001)
                            myprintf("%9s", "<0.001");
                        else
                            myprintf("%9.3f", P);
                    }
                }
            }
        }
        if (sumOnly)
            cancelPendingOutput();
        else
            myprintf("\n");
    }
    if (sumOnly) {
        myprintf("  Sum of branch lengths = %s\n", brLenToString(sum, lengthCriterion, 0, decimals));
    } else {
        tableLine(width, 0);
        myprintf("%-*s%19s\n", lineLength, "Sum", brLenToString(sum, lengthCriterion, 17, decimals));
        if (zeroTest)
            myprintf(
                "\n   * \bProbability of obtaining a likelihood ratio as large or larger than the observed "
                "ratio under the null hypothesis that a branch has zero length (%s reoptimization after "
                "forcing a branch length to zero)\n",
                zeroTest == 1 ? "full" : "crude test with no");
    }
    set_cutoff_for_e(previousE == 1e10 ? 0 : previousE);
}
