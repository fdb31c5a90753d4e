// The N best trees a heuristic search keeps (`nbest`): trees are stored as
// they come until the buffer holds N; after that a tree better than the
// worst of them takes the worst one's place, and any other is not stored.
// Every stored tree is swapped (under `allSwap` the best first).  The
// parsimony and the distance search drivers keep their N best here; the
// criterion's comparison of scores decides what is better.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct TreeBuf;

struct NBestTrees {
    // a is better than b by the criterion (beyond its tolerance).
    std::function<bool(double a, double b)> better;
    std::vector<double> scores;   // score of every stored tree by number
    std::vector<uint32_t> toSwap; // stored trees still to swap
    uint32_t worst = 0;           // the stored tree of the largest score, 0 none

    // The buffer holds N trees and the worst of them is known: only trees
    // better than worstScore() are stored.
    bool bounded(const TreeBuf* tb) const;
    double worstScore() const { return scores[worst]; }

    // Stores a tree of that score by put (which stores the search's current
    // tree and gives putTree's result) unless it is not better than the
    // worst of a full set, whose place it then takes.  The tree's number, 0
    // when it was not stored, or put's negative result.  A tree not worse
    // than repBest, or any under `allSwap`, joins the trees to swap;
    // *swapping is set to 0 when the tree being swapped was replaced.
    int store(TreeBuf* tb, double score, double repBest, int32_t* swapping, const std::function<int()>& put);

    // Takes the next tree to swap off the list: the first, or under
    // `allSwap` the first of the best.  0 when none is left.
    uint32_t takeNextToSwap();

    // A tree better than the replicate's best: the trees to swap are
    // forgotten, the tree is stored by store (which gives storeCurrent's
    // result, -3 for an interrupted store) and becomes the one being
    // swapped (*swapping; 0 when it was not stored).  store's result.
    int storeBetter(int32_t* swapping, const std::function<int()>& store);

  private:
    void findWorst(const TreeBuf* tb);
    void addToSwap(uint32_t k, int32_t swapping);
};
