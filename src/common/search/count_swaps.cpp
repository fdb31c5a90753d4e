/*
 * Counts, for each listed tree in memory, the neighbours that the current swapping settings reach,
 * by enumerating them and not by a formula. The command parses its tree list, prepares the
 * parsimony data and then loads one tree at a time into a single working tree, from which the
 * search object is started. The enumerator calls back once per neighbour, and the callback only
 * adds to a running total. One listed tree gives a sentence, several give a table with minimum and
 * maximum.
 */
#include "src/common/search/count_swaps.h"

#include <algorithm>
#include <cfloat>

#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/parsimony/pars_data.h"
#include "src/common/search/constraints.h"
#include "src/common/search/pars_search.h"
#include "src/common/search/search_command_settings.h"
#include "src/common/search/search_settings.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/trees/tree_restructure.h"
#include "zek/base/int_set.h"
#include "zek/base/random.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/user_activity.h"

namespace {

const char* const kSwapNames[] = {"none", "nearest-neighbor interchange (NNI)",
                                  "subtree-pruning-regrafting (SPR)", "tree-bisection-reconnection (TBR)",
                                  "double-edge contract-and-refine (2-ECR)"};

// The context is the caller's running total, kept as a double and raised by one per neighbour.
// Returning 2 once the user has aborted ends the enumeration, which the command then sees as a
// nonzero result.
int countVisit(void* context, ParsSearch*, double) {
    *static_cast<double*>(context) += 1;
    return getAbortedStatus() != 0 ? 2 : 0;
}

} // namespace

int doCountSwapsCmd() {
    DataInfo* data = activeDataInfo();
    if (data == nullptr) return 1;
    RBSet* list = nullptr;
    // A negative result becomes the error code 1; a positive one is passed on as it is.
    if (const int r = initTreeListSetWithCheck(&list, nullptr, true, true); r != 0) {
        destroySet(list);
        return r < 0 ? 1 : r;
    }
    if (getTreeList(list, true, false) != 0 || readSemicolon() != 0) {
        destroySet(list);
        return 1;
    }
    // Three taxa have only one unrooted tree, so four is the smallest number with anything to
    // rearrange.
    if (checkMinTaxa(4, "Counting rearrangements of ", "unrooted trees") != 0 ||
        prepareParsimony(data) != 0) {
        destroySet(list);
        return 1;
    }
    ParsSearch* ps = createParsSearch(data);
    Tree* tree = createTreeN(data->nActive, data->ntax, 0);
    int result = ps == nullptr || tree == nullptr ? 1 : 0;
    // The counts are those of the constrained search when a constraint is enforced.
    if (result == 0 && srch.enforce) {
        if (checkConstraintOptions(false, srch.converse, true) != 0 ||
            parsSearchSetConstraint(ps, getActiveConstraint(), srch.converse) != 0)
            result = 1;
    }
    // The 2-ECR setting overrides the swap type, except that no swapping stays no swapping. The
    // result also indexes kSwapNames, so that array must keep the order of the swap constants.
    const int kind = hs.ecr && hs.swap != kSwapNone ? kSearchSwapECR : hs.swap;
    const uint32_t limit = uint32_t(hs.reconLimit);
    TreeBuf* tb = getMainTreeBuffer(data);
    const uint32_t listed = getSetSize(list);
    if (result == 0 && listed > 1) {
        myprintf("\nNumber of possible %s rearrangements:\n\n", kSwapNames[kind]);
        myprintf("    Tree      Rearrangements\n");
        tableLine(28, 0);
    }
    RNGSeed seed{};
    // Opposite extremes, so that the first count replaces both.
    double lo = DBL_MAX, hi = 0;
    bool anyDichotomized = false;
    for (uint32_t i = 0; result == 0 && tb != nullptr && i < numTreesInBuffer(tb); i++) {
        if (!isItemInSet(list, i)) continue;
        // List members count from 0 but getTree counts from 1, hence i + 1 here and in the output.
        if (getTree(tb, i + 1, tree) != 0) {
            result = 1;
            break;
        }
        bool dichotomized = false;
        // Polytomies are resolved at random in the working tree, so the count belongs to one
        // arbitrary resolution and the output marks it.
        if (determineIfTreeIsBinary(tree) == 0) {
            makeInitialSeedValue(&seed.w[0], 2147483646u);
            RNGState rng = initRNG(seed);
            dichotomizeTree(tree, &rng);
            dichotomized = anyDichotomized = true;
        }
        if (parsSearchFromTree(ps, tree) != 0) {
            errorMsg(0, "Tree %u does not hold every taxon; its rearrangements cannot be counted.", i + 1);
            result = 1;
            break;
        }
        double count = 0;
        // Without swapping the enumeration is skipped and the count stays 0.
        if (kind != kSwapNone && parsSearchEnumerate(ps, kind, limit, countVisit, &count) != 0) {
            result = 2;
            break;
        }
        if (listed == 1) {
            myprintf("\nNumber of possible %s rearrangements of tree %u", kSwapNames[kind], i + 1);
            if (limit != 0 && (kind == kSwapSPR || kind == kSwapTBR))
                myprintf(" with reconnection limit of %u", limit);
            myprintf(" = %g%s\n", count,
                     dichotomized ? " (nonbinary tree was arbitrarily dichotomized)" : "");
        } else {
            lo = std::min(lo, count);
            hi = std::max(hi, count);
            myprintf("%8u%20g%s\n", i + 1, count, dichotomized ? "*" : "");
        }
    }
    if (result == 0 && listed > 1) {
        myprintf("\nminimum = %g, maximum = %g\n", lo, hi);
        if (anyDichotomized) myprintf("* Nonbinary tree(s) arbitrarily dichotomized\n");
    }
    // The stop has been handled here, so the flag is cleared lest it also stop later work; the
    // result 2 still tells the caller.
    if (result == 2) setAbortedStatus(0);
    destroyParsSearch(ps);
    destroyTree(tree, 1);
    destroySet(list);
    return result;
}
