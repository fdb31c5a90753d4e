// Counting the groups of a list of trees, choosing the groups of a strict,
// semistrict or majority-rule consensus, and building the consensus tree
// with the support of each group.
#include "src/common/consensus/consensus_trees.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/trees/rooting.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/trees/tree_settings.h"
#include "zek/base/bit_vector.h"
#include "zek/base/int_set.h"
#include "zek/base/memory.h"
#include "zek/base/vector.h"
#include "zek/io/messages.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"

namespace {

// One bit per tip, rounded up to whole words: 64 tips need 1 word, 65 need 2.
uint32_t wordsFor(uint32_t n) {
    return (n + 63) / 64;
}

// Gives a reference into the table's value vector, so assigning to it changes the stored value.
// The table must have a splitValues vector.
float& supportOf(SplitsTable* t, uint32_t i) {
    return *static_cast<float*>(getVectorElement(t->splitValues, i));
}

const char* kindWord(int kind) {
    return kind == kConStrict ? "strict" : kind == kConSemistrict ? "semistrict" : "majority-rule";
}

} // namespace

// Tests trees by index from 0 but returns numbers from 1, the form majRuleConsensus hands to
// getTree. With a null list only the filter decides.
std::vector<uint32_t> listedTreeNumbers(const RBSet* list) {
    std::vector<uint32_t> out;
    const uint32_t count = numTreesInMainBuffer(nullptr);
    for (uint32_t i = 0; i < count; i++)
        if ((list == nullptr || isItemInSet(list, i)) && treePassesFilter(i)) out.push_back(i + 1);
    return out;
}

// Works in three steps: the groups of each tree go into run->table, selectConsensusSplits picks
// from it into run->selected, and buildConsensusTree turns those into out. Table and list stay in
// run even after an error, so the caller destroys them on every path.
int majRuleConsensus(ConsensusRun* run, DataInfo* data, Tree* out) {
    TreeBuf* tb = run->trees;
    const int kind = run->kind;
    const uint32_t n = getTreeBufMaxTips(tb);
    const uint32_t words = wordsFor(n);
    const bool inputRooted = areTreesRooted(tb);
    // Unrooted trees are rooted before counting only by the methods that
    // find a root per tree; outgroup rooting is applied to the consensus.
    const bool rootEach = !inputRooted && rooting.rootMethod != kRootOutgroup;
    run->rootedCount = inputRooted || rootEach;
    // Strict and semistrict stay unweighted because selectConsensusSplits compares their
    // whole-number counts with the number of trees. A weighted table holds frequencies instead of
    // counts.
    const bool weighted = (kind == kConMajRule || kind == kConSumTrees || kind == kConPuzzle) &&
                          run->useTreeWts && haveNonunitTreeWeights(tb);
    const uint32_t flags = kind == kConStrict ? kSplitsCounts
                           : weighted         ? kSplitsFreqs | kSplitsValues
                                              : kSplitsCounts | kSplitsValues;
    const uint32_t ntrees = uint32_t(run->which.size());
    // Strict enters only the first tree's groups, fewer than n. Other kinds get room for at most
    // five trees' worth: 100 trees of 20 tips give 5 * 20 = 100.
    const uint32_t capacity = kind == kConStrict ? n : std::min<uint32_t>(ntrees, 5) * n;
    run->table = createSplitsTable(n, std::max<uint32_t>(capacity, 16), flags);
    run->selected = createSplitsList(n, n, false);
    Tree* work = createTreeN(n, data != nullptr ? data->ntax : n, 1);
    std::vector<uint64_t> flipped(words);
    int result = 0;
    if (run->table == nullptr || run->selected == nullptr || work == nullptr) {
        destroyTree(work, 1);
        return errorMsg(0, "Not enough memory to compute the consensus tree.");
    }
    pushStatusText(false, "Computing %s consensus...", kindWord(kind));
    run->total = 0;
    for (uint32_t k = 0; k < ntrees && result == 0; k++) {
        if (getAbortedStatus() != 0) {
            result = 2;
            break;
        }
        const uint32_t number = run->which[k];
        getTree(tb, number, work);
        if (verifyTreeContainsAllTaxa(work, int(number), "; cannot compute consensus") != 0) {
            result = 1;
            break;
        }
        if (rootEach) {
            const bool keep = rooting.userBrLens || mustUseUserBranchLens();
            if ((result = rootTree(work, data, int(number), false, false, keep)) != 0) break;
        }
        const double weight = weighted ? getTreeWeight(tb, number - 1) : 1.0;
        run->total += weight;
        makeAllLeafSets(work);
        checkTraversalSeq(work);
        // A strict group must be in the first tree, so later trees only raise the counts of groups
        // already entered.
        const bool add = kind != kConStrict || k == 0;
        for (TreeNode* v = work->root; v != nullptr; v = v->next) {
            if (v->firstChild == nullptr) continue;
            const uint64_t* split = v->leafSet;
            uint32_t size = countOneBits(split, words);
            // Unrooted groups are held as the side without tip 0: of 5 tips, {0, 1} becomes {2, 3,
            // 4} with size 5 - 2 = 3.
            if (!run->rootedCount && testBit(split, 0)) {
                for (uint32_t w = 0; w < words; w++)
                    flipped[w] = ~split[w];
                // The complement also sets the unused bits past the last tip, which would make
                // equal groups differ. For n = 70 the mask is six ones, keeping tips 64 to 69.
                if (n % 64 != 0) flipped[words - 1] &= (uint64_t(1) << (n % 64)) - 1;
                split = flipped.data();
                size = n - size;
            }
            // Groups that hold for any tree are left out: single tips, the full set and, when
            // unrooted, all tips but one.
            const uint32_t largest = run->rootedCount ? n - 1 : n - 2;
            if (size < 2 || size > largest) continue;
            // Without add, null is no failure: the group was not in the first tree.
            if (updateTableWithSplit(run->table, split, weight, 0, 0, add) == nullptr && add) {
                result = errorMsg(0, "Not enough memory to compute the consensus tree.");
                break;
            }
        }
    }
    destroyTree(work, 1);
    if (result == 0) {
        // The summary kinds ignore run->percent and run->le50: they use 50 and add compatible
        // rarer groups. For majority rule le50 counts only at 50, so at 70 it has no effect.
        const bool summary = kind == kConSumTrees || kind == kConPuzzle;
        const bool le50 = summary || (kind == kConMajRule && run->percent == 50 && run->le50);
        const int percent = kind == kConStrict ? 100 : summary ? 50 : run->percent;
        result = selectConsensusSplits(run->table, kind, le50, run->total, percent, run->selected,
                                       kind == kConStrict ? nullptr : &run->support);
    }
    if (result == 0) {
        // buildConsensusTree chooses its root by this flag, so it must be set before that call.
        if (run->rootedCount)
            out->flags |= TREE_ROOTED;
        else
            out->flags &= ~TREE_ROOTED;
        if (buildConsensusTree(out, n, run->selected, kind == kConStrict ? nullptr : &run->support) != 0)
            result = errorMsg(0, "Not enough memory to compute the consensus tree.");
    }
    popStatusText();
    return result;
}

// Walks the groups from the most frequent down and takes what the kind allows. An empty table
// gives an empty list and 0. Groups and supports are appended together, so support[k] belongs to
// entry k of the list, which buildConsensusTree relies on.
int selectConsensusSplits(SplitsTable* t, int kind, bool le50, double total, int percent, SplitsList* list,
                          std::vector<float>* support) {
    clearSplitsList(list);
    if (support != nullptr) support->clear();
    const uint32_t m = numSplitsInTable(t);
    if (m == 0) return 0;
    deallocBlock(t->sortOrder);
    t->sortOrder = sortSplitsTableByFreq(t);
    if (t->sortOrder == nullptr) return errorMsg(0, "Not enough memory to sort the groups.");
    const uint32_t words = uint32_t(t->words);
    const double* freqs = t->freqs != nullptr ? static_cast<const double*>(getVectorData(t->freqs)) : nullptr;
    const uint32_t* counts =
        t->counts != nullptr ? static_cast<const uint32_t*>(getVectorData(t->counts)) : nullptr;
    auto value = [&](uint32_t i) { return freqs != nullptr ? freqs[i] : double(counts[i]); };
    // Whether split i passes the threshold.
    const int64_t ntrees = int64_t(std::llround(total));
    // The smallest count that passes. The division rounds down, so a remainder adds 1: 67 percent
    // of 10 trees gives 6, then 7. At 50 a group needs more than half, so 10 trees give 5, then 6;
    // two such groups share at least one tree and cannot conflict.
    int64_t need = ntrees;
    if (kind != kConStrict) {
        need = int64_t(percent) * ntrees / 100;
        if (percent == 50 || (int64_t(percent) * ntrees) % 100 != 0) need++;
    }
    // Weight sums carry rounding error, hence the 1e-10 margin: added at 50, so that exactly half
    // fails, and subtracted at higher thresholds, so that a sum just short of the limit still
    // passes.
    auto passes = [&](uint32_t i) {
        if (freqs == nullptr) return int64_t(counts[i]) >= need;
        if (le50 || percent == 50) return freqs[i] >= total / 2 + 1e-10;
        return freqs[i] >= double(percent) * (total / 100) - 1e-10;
    };
    std::vector<uint32_t> taken;
    auto compatibleWithTaken = [&](uint32_t i) {
        const uint64_t* s = getSplitFromTable(t, i);
        for (uint32_t j : taken)
            if (!areSplitsCompatible(s, getSplitFromTable(t, j), words)) return false;
        return true;
    };
    bool below = false;
    for (uint32_t r = 0; r < m; r++) {
        if (getAbortedStatus() != 0) return 2;
        const uint32_t i = uint32_t(t->sortOrder[r]);
        bool take = false;
        if (kind == kConStrict) {
            take = passes(i);
        } else if (kind == kConSemistrict) {
            // A group in every tree occurs beside each other group of the table, so it needs no
            // search. The rest must be compatible with the whole table, not just with the groups
            // taken.
            take = int64_t(counts[i]) >= ntrees;
            if (!take) {
                take = true;
                const uint64_t* s = getSplitFromTable(t, i);
                for (uint32_t j = 0; j < m && take; j++)
                    if (j != i && !areSplitsCompatible(s, getSplitFromTable(t, j), words)) take = false;
            }
        } else {
            // The order is by falling frequency, so after the first failure no later group passes.
            // With le50 the rarer groups are still tried, each against those already taken, so the
            // more frequent group wins a conflict.
            if (!below && !passes(i)) below = true;
            if (!below)
                take = true;
            else if (!le50)
                break;
            else
                take = compatibleWithTaken(i);
        }
        if (!take) continue;
        if (appendSplitToList(list, getSplitFromTable(t, i)) == nullptr)
            return errorMsg(0, "Not enough memory to build the consensus tree.");
        taken.push_back(i);
        if (support != nullptr) support->push_back(float(value(i) * 100.0 / total));
        if (t->splitValues != nullptr) supportOf(t, i) = float(value(i) * 100.0 / total);
    }
    return 0;
}

// An unrooted result is rooted at its first tip, which fits groups stored without tip 0. Supports
// are matched to nodes by their leaf sets, not by position in the list.
int buildConsensusTree(Tree* result, uint32_t n, const SplitsList* list, const std::vector<float>* support) {
    const bool rooted = (result->flags & TREE_ROOTED) != 0;
    TreeNode* root = rooted ? result->nodes : result->tips;
    if (makeTreeFromSplitsList(result, n, list, nullptr, root) != 0) return 1;
    result->flags &= ~(TREE_SEQ_VALID | TREE_LEAFSETS_VALID | TREE_TIPSET_VALID);
    makeAllLeafSets(result);
    checkTraversalSeq(result);
    // The key is the raw bytes of the bit set, so a node must match its group bit for bit. Tips
    // and nodes without a match keep 100.
    std::unordered_map<std::string, float> byGroup;
    const uint32_t words = wordsFor(n);
    const uint32_t m = numSplitsInList(list);
    if (support != nullptr)
        for (uint32_t k = 0; k < m && k < support->size(); k++) {
            const auto* s = reinterpret_cast<const char*>(getSplitFromList(list, k));
            byGroup.emplace(std::string(s, words * 8), (*support)[k]);
        }
    for (TreeNode* v = result->root; v != nullptr; v = v->next) {
        v->support = 100.0f;
        if (v->firstChild == nullptr || v->leafSet == nullptr) continue;
        const auto it = byGroup.find(std::string(reinterpret_cast<const char*>(v->leafSet), words * 8));
        if (it != byGroup.end()) v->support = it->second;
    }
    // The order is marked invalid on return, so callers set it up again before walking the next
    // links.
    result->flags &= ~TREE_SEQ_VALID;
    return 0;
}
