#include "src/common/search/swap_rounds.h"

#include <vector>

#include "src/common/trees/tree_scores.h"
#include "src/common/search/search_command_settings.h"
#include "src/common/search/search_settings.h"
#include "src/common/search/search_status.h"
#include "src/common/trees/maxtrees.h"
#include "src/common/trees/tree_buffer.h"
#include "zek/base/time_info.h"
#include "zek/io/output.h"

namespace {

constexpr double kNone = 1e37; // no score

} // namespace

void SwapRounds::beginReplicate(uint32_t atStart) {
    first = atStart + 1;
    identical = 0;
    unswapped = 0;
    repTried = 0;
    nbest.toSwap.clear();
    if (hs.limitPerRep && hs.timeLimit > 0)
        cpuLimit = getCPUTicks() + uint32_t(hs.timeLimit * ticksPerSecond());
}

int SwapRounds::timeLimit() const {
    return hsearchTimeLimitReached(cpuLimit);
}

double SwapRounds::keptBound() const {
    return keepOn && keep > repBest ? keep : repBest;
}

bool SwapRounds::chuckRefuses(double score) const {
    return chuckOn && numTreesInBuffer(tb) >= uint32_t(hs.nchuck) + first - 1 &&
           !better(score, hs.chuckScore);
}

int SwapRounds::rearrangementsLeft(double* limit) const {
    *limit = 0;
    if (hs.rearrLimit == 0) return 0;
    const double used = hs.limitPerRep ? repTried : tried;
    *limit = double(hs.rearrLimit) - used;
    return *limit <= 0 ? 4 : 0;
}

void SwapRounds::countTried(double n) {
    tried += n;
    repTried += n;
}

int SwapRounds::storeTree(double score) {
    auto put = [this] {
        const int k = putCurrentTree();
        if (k == 0) {
            const int32_t m = getMatchingTree(tb);
            if (m > 0 && uint32_t(m) < first) identical = m;
        }
        return k;
    };
    if (hs.nbest == 0) return put();
    const int k = nbest.store(tb, score, repBest, &swapping, put);
    if (k > 0) setSaveBound();
    return k;
}

int SwapRounds::swapHeldTree(uint32_t i) {
    bool descend = false;
    if (const int loaded = loadHeldTree(i, &descend); loaded != 0) return loaded;
    swapping = int32_t(i);
    fullNoted = false;
    heldTreeLoaded(i);
    double limit = 0;
    if (rearrangementsLeft(&limit) != 0) return 4;
    setSaveBound();
    descending = descend;
    double n = 0;
    const int result = swapEngineTree(limit, &n);
    descending = false;
    countTried(n);
    return result;
}

int SwapRounds::swapHeldTrees() {
    if (hs.nbest != 0) {
        while (const uint32_t i = nbest.takeNextToSwap()) {
            const int result = swapHeldTree(i);
            if (result > 0) return result;
        }
        swapping = 0;
        return 0;
    }
    for (uint32_t i = first; i <= numTreesInBuffer(tb); i++) {
        const int result = swapHeldTree(i);
        if (result < 0) continue;
        if (result != 0) return result;
        // A better tree restarted the replicate's list at its first tree.
        if (uint32_t(swapping) != i) i = uint32_t(swapping);
    }
    swapping = 0;
    return 0;
}

int SwapRounds::onSwapEqual(double score) {
    if (const int lim = timeLimit(); lim != 0) return lim;
    // Descending from a tree that is no result, trees worse than those the
    // replicate keeps are not kept.
    if (descending && better(keptBound(), score)) return 0;
    showSwapStatus();
    const bool improves = equalMayImprove && better(score, repBest);
    if (!srch.mulTrees && !improves) return 0;
    if (fullNoted) return 0;
    if (chuckRefuses(repBest)) return 0;
    const int k = storeTree(score);
    if (k == -3) return 1;
    if (k < 0) {
        // Trees within the keep score may not be dropped: the search ends.
        if (keepOn) {
            noRoom = true;
            return 1;
        }
        myprintf("    'Maxtrees' limit (%d) hit while swapping on tree #%d (score=%s)\n", getMaxtreesValue(),
                 swapping, treeScoreToString(repBest, 0));
        fullNoted = true;
        return 0;
    }
    if (improves && !hs.steepest) {
        repBest = score;
        if (hs.nbest == 0) setSaveBound();
    }
    if (k > 0 && randomAdd && hs.abortRep && chuckRefuses(score)) return kReplicateAbandoned;
    return 0;
}

int SwapRounds::onSwapBetter(double score) {
    // Descending from a tree that is no result, the trees it reaches are
    // better than it, not necessarily than the replicate's best.
    if (descending && better(keptBound(), score)) return timeLimit();
    if (!better(score, repBest)) {
        if (descending && numTreesInBuffer(tb) >= first) return onSwapEqual(score);
        // Swapping a kept tree that is not the best (keep, nbest) moves to
        // trees better than it: those are saved as any other candidate.
        if (equalMayImprove) return takeBetterTree(score);
        if (keepOn || hs.nbest != 0 || !better(repBest, score)) return onSwapEqual(score);
        return timeLimit();
    }
    return takeBetterTree(score);
}

int SwapRounds::takeBetterTree(double score) {
    repBest = score;
    identical = 0;
    fullNoted = false;
    if (hs.nbest != 0) {
        // The N best stay; the better tree is the one being swapped now.
        if (nbest.storeBetter(&swapping, [&] { return storeTree(score); }) == -3) return 1;
        return timeLimit();
    }
    setNumTreesInBuffer(tb, first - 1);
    const int k = storeTree(score);
    if (k == -3) return 1;
    if (k < 0) {
        noRoom = true;
        return 1;
    }
    swapping = int32_t(first);
    setSaveBound();
    betterTreeTaken();
    if (k > 0 && randomAdd && hs.abortRep && chuckRefuses(score)) return kReplicateAbandoned;
    return timeLimit();
}

int SwapRounds::endReplicate(uint32_t j, int result, bool report) {
    if (result == 1) return result;
    if (!randomAdd) {
        if (better(repBest, best)) {
            best = repBest;
            bestImproved();
        }
        return result;
    }
    const RandomRepEnd end{tb,
                           retained,
                           &first,
                           &best,
                           repBest,
                           identical,
                           keepOn,
                           keep,
                           islands,
                           unswapped,
                           [this](double a, double b) { return better(a, b); },
                           [this](double) { bestImproved(); }};
    // Stopped during a later replicate that found nothing better: its trees
    // go and nothing else happens (the tree being swapped is still named).
    if (result == 2 && j > 0 && !better(repBest, best)) return finishRandomReplicate(end, j, result, false);
    result = finishRandomReplicate(end, j, result, result != 2 && report);
    swapping = 0;
    if (j + 1 < uint32_t(hs.nreps) && statusLinesOfReplicate() >= 2) forceStatusLine();
    if ((result == 3 || result == 4) && hs.limitPerRep) {
        limitedReps++;
        result = 0;
    }
    return result;
}

int SwapRounds::swapUnstoredTree() {
    double limit = 0;
    if (rearrangementsLeft(&limit) != 0) return 4;
    fullNoted = false;
    setSaveBound();
    descending = true;
    double n = 0;
    const int result = swapEngineTree(limit, &n);
    descending = false;
    countTried(n);
    swapping = 0;
    return result;
}

int SwapRounds::swapFromStartTrees(uint32_t j, size_t count, bool fromMemory, bool report) {
    if (count == 0) return 1;
    // Every starting tree is scored first: the best of them decides which
    // are stored.
    std::vector<double> scores(count);
    std::vector<bool> results(count);
    std::vector<size_t> unstored;
    repBest = kNone;
    for (size_t i = 0; i < count; i++) {
        takeStartTree(i);
        bool isResult = true;
        if (const int scored = scoreEngineTree(&scores[i], &isResult); scored != 0) return scored;
        results[i] = isResult;
        if (!isResult)
            unstored.push_back(i);
        else if (scores[i] < repBest)
            repBest = scores[i];
    }
    const bool keepAnyway = hs.useNonMin || (srch.enforce && srch.converse) || randomAdd;
    const bool mayStore = !(hs.retain && fromMemory);
    const bool swaps = hs.swap != kSwapNone;
    // Random addition without swapping keeps with `saveReps` every starting
    // tree of every replicate, whatever its score.
    const bool saveEvery = randomAdd && !swaps && hs.saveReps;
    double maxSave = keptBound();
    // Without `saveReps` nothing a swap-free replicate builds can improve on
    // a better tree of an earlier one: such trees would only be discarded
    // at the replicate's end, so they are not stored.
    if (randomAdd && !swaps && !hs.saveReps && better(best, repBest))
        maxSave = keepOn && keep > best ? keep : best;
    uint32_t dropped = 0;
    int k = 0;
    size_t held = count - 1; // the starting tree the engine holds (storing does not change it)
    for (size_t i = 0; i < count; i++) {
        if (!results[i]) continue;
        if (!mayStore) {
            unstored.push_back(i);
            continue;
        }
        if (hs.nbest == 0 && !saveEvery && better(maxSave, scores[i])) {
            if (keepAnyway)
                unstored.push_back(i);
            else
                dropped++;
            continue;
        }
        if (i != held) takeStartTree(i);
        held = i;
        const int stored = storeTree(scores[i]);
        if (stored < 0) {
            k = stored;
            break;
        }
        if (stored > 0) {
            k = stored;
            startTreeStored(i, stored);
        }
    }
    if (k >= 0 && dropped > 0 && swaps) {
        myprintf("  %u \bstarting %s ", dropped, dropped == 1 ? "tree" : "trees");
        if (maxSave != kNone)
            myprintf("of score > %s will not be input to branch swapping\n", treeScoreToString(maxSave, 0));
        else
            myprintf("will not be input to branch swapping\n");
    }
    if (!randomAdd && repBest < best) {
        best = repBest;
        bestImproved();
    }
    if (k == -3) return 1;
    if (k < 0) {
        noRoom = true;
        return 1;
    }
    // Without swapping the trees not stored are left as they are.
    unswapped = swaps ? 0 : uint32_t(unstored.size());
    int result = 0;
    if (!unstored.empty() && swaps) {
        for (size_t i : unstored) {
            takeStartTree(i);
            result = swapUnstoredTree();
            if (result != 0) break;
        }
        k = numTreesInBuffer(tb) >= first ? 1 : 0;
    }
    if (result == 0 && k > 0 && swaps) result = swapHeldTrees();
    return endReplicate(j, result, report);
}
