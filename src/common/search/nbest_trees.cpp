/*
 * Scores and the swap list are kept by tree number, counted from 1 in the buffer, with 0 standing
 * for no tree. A store passes the bound test, then the caller's put, and when the buffer has grown
 * past N the new tree is moved into the worst one's slot; scores, swap list and worst are then
 * brought back in line with the buffer. The swapping loop takes its next tree from the list that
 * the stores fill.
 */
#include "src/common/search/nbest_trees.h"

#include <algorithm>

#include "src/common/search/search_command_settings.h"
#include "src/common/trees/maxtrees.h"
#include "src/common/trees/tree_buffer.h"

namespace {

// Filler of the scores of tree numbers not stored (yet).
constexpr double kUnscored = 1e37;

} // namespace

bool NBestTrees::bounded(const TreeBuf* tb) const {
    return numTreesInBuffer(tb) >= uint32_t(hs.nbest) && worst != 0;
}

// The stored tree of the largest score (the first of equal ones) becomes
// the worst.
void NBestTrees::findWorst(const TreeBuf* tb) {
    const uint32_t n = numTreesInBuffer(tb);
    worst = 0;
    for (uint32_t i = 1; i <= n; i++)
        if (worst == 0 || better(scores[worst], scores[i])) worst = i;
}

void NBestTrees::addToSwap(uint32_t k, int32_t swapping) {
    if (int32_t(k) == swapping) return;
    if (std::find(toSwap.begin(), toSwap.end(), k) == toSwap.end()) toSwap.push_back(k);
}

int NBestTrees::store(TreeBuf* tb, double score, double repBest, int32_t* swapping,
                      const std::function<int()>& put) {
    if (bounded(tb) && !better(score, scores[worst])) return 0;
    // The new tree is stored past the N best (over maxtrees if need be)
    // and then moved into the worst one's place.
    const uint32_t n = numTreesInBuffer(tb);
    const uint32_t maxtrees = getMaxtreesValue();
    if (n >= maxtrees) setMaxtreesValue(n + 1);
    int k = put();
    // The limit is put back before the result is looked at, so a failing put leaves maxtrees as it
    // was.
    setMaxtreesValue(maxtrees);
    if (k <= 0) return k;
    if (scores.size() <= uint32_t(k)) scores.resize(size_t(k) + 1, kUnscored);
    scores[uint32_t(k)] = score;
    if (uint32_t(k) > uint32_t(hs.nbest)) {
        const uint32_t slot = worst;
        // With N = 100 and tree 37 the worst, the new tree arrives as number 101, moves to 37 and
        // the count returns to 100. Any entry of 37 in the swap list meant the tree just
        // overwritten, so it goes before the new one may be added.
        moveTrees(tb, uint32_t(k), slot, 1, true, false);
        setNumTreesInBuffer(tb, uint32_t(k) - 1);
        rehashTreeBuffer(tb, false);
        scores[slot] = score;
        toSwap.erase(std::remove(toSwap.begin(), toSwap.end(), slot), toSwap.end());
        if (*swapping == int32_t(slot)) *swapping = 0;
        k = int(slot);
        findWorst(tb);
    } else if (worst == 0 || better(scores[worst], score)) {
        worst = uint32_t(k);
    }
    if (hs.allSwap || !better(repBest, score)) addToSwap(uint32_t(k), *swapping);
    return k;
}

uint32_t NBestTrees::takeNextToSwap() {
    if (toSwap.empty()) return 0;
    auto pick = toSwap.begin();
    if (hs.allSwap)
        for (auto it = toSwap.begin(); it != toSwap.end(); ++it)
            if (better(scores[*it], scores[*pick])) pick = it;
    const uint32_t i = *pick;
    toSwap.erase(pick);
    return i;
}

int NBestTrees::storeBetter(int32_t* swapping, const std::function<int()>& store) {
    // Cleared before the store, so that entries the store adds survive; only the new tree is taken
    // off again below, being the one swapped now.
    toSwap.clear();
    const int k = store();
    if (k == -3) return k;
    *swapping = k > 0 ? k : 0;
    if (k > 0) toSwap.erase(std::remove(toSwap.begin(), toSwap.end(), uint32_t(k)), toSwap.end());
    return k;
}
