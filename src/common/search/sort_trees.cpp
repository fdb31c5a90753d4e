/*
 * Scores the trees in memory, turns the scores into an index of ascending order and applies that
 * index to the tree buffer by exchanging trees in place. The command checks that sorting makes
 * sense, allocates the scores and hands the rest to a secondary thread, which scores, indexes and
 * rearranges in that order. Scoring goes through the current criterion's engine; a separate
 * parsimony path scores trees directly from parent indices. Both scoring loops reuse one working
 * tree, poll for a stop after each tree and report 0, 1 or 2, and a result other than 0 keeps the
 * buffer from being rearranged.
 */
#include "src/common/search/sort_trees.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/search/whole_tree_search.h"
#include "src/common/parsimony/pars_bounds.h"
#include "src/common/parsimony/pars_data.h"
#include "src/common/parsimony/pars_length.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/search/criteria.h"
#include "src/common/search/criterion_engine.h"
#include "src/common/data/criterion.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_generation.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/trees/tree_status.h"
#include "zek/base/memory.h"
#include "zek/base/sorting.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/progress.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"

namespace {

int compareScores(const void* a, const void* b, void*) {
    const double x = *static_cast<const double*>(a);
    const double y = *static_cast<const double*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Exchanges trees i and j (from 0) of the main buffer through the slot after
// the last tree, extra data moving with them.
int swapTreesInBuffer(void* items, uint32_t i, uint32_t j, int) {
    // Positions from 0 become tree numbers from 1. With 5 trees, i = 0 and j = 3, tree 1 is parked
    // in slot 6, tree 4 moves to slot 1, and slot 6 moves to slot 4. Parking comes first, since
    // the second move overwrites slot i + 1.
    auto* tb = static_cast<TreeBuf*>(items);
    const uint32_t spare = tb->count + 1;
    if (moveTrees(tb, i + 1, spare, 1, true, false) != 0) return 1;
    if (moveTrees(tb, j + 1, i + 1, 1, true, false) != 0) return 1;
    return moveTrees(tb, spare, j + 1, 1, true, false);
}

// Carries the command's arguments through the thread's single pointer. It owns nothing: scores
// points into the command's vector and must have room for count values.
struct SortRun {
    DataInfo* data;
    double* scores;
    uint32_t count;
    ProgData* progress;
};

int32_t sortTreesThreadProc(void* arg) {
    auto* run = static_cast<SortRun*>(arg);
    if (const int r = computeScoresOfTrees(run->data, run->scores, run->count, run->progress); r != 0)
        return r;
    setStatusText("Sorting trees...");
    // Scores 12, 10, 11 give the order 1, 2, 0.
    uint32_t* order = sortTreeScores(run->scores, run->count);
    if (order == nullptr) return 1;
    TreeBuf* main = getMainTreeBuffer(nullptr);
    // The exchanges touch only the buffer, so run->scores stays in the old tree order afterwards.
    const int r = rearrangeArray(main, run->count, 0, order, swapTreesInBuffer);
    deallocArray(order);
    if (r != 0) return 1;
    rehashTreeBuffer(main, false);
    initTreeStatus(0);
    return 0;
}

} // namespace

uint32_t* sortTreeScores(const double* scores, uint32_t count) {
    return indexedSort(scores, count, sizeof(double), compareScores, 0, nullptr, nullptr);
}

int parsimonyScoreOfTree(DataInfo* data, Tree* tree, bool rooted, double* score) {
    ParsData* pd = data->parsData;
    // A parent of -2 marks a node that is not in the tree, -1 the root. If record 5 is the root
    // and record 0 hangs from it, parent[0] is 5 and parent[5] is -1; a record without an ancestor
    // that is not the root keeps -2.
    std::vector<int32_t> parent(pd->nNodes, -2);
    // Record k of the tree is packed node k.
    const uint32_t records = std::min(pd->nNodes, tree->capacityNodes);
    for (uint32_t k = 0; k < records; k++) {
        const TreeNode* v = tree->nodes + k;
        if (v == tree->root)
            parent[k] = -1;
        else if (v->anc != nullptr)
            parent[k] = int32_t(v->anc - tree->nodes);
    }
    ParsOpList ops{};
    if (updateLenBounds(data, rooted) != 0 || opsFromParents(parent.data(), pd->nNodes, &ops) != 0) return 1;
    // Alternative scores are computed from the counts of each character, so the length pass must
    // record them; otherwise the total length is already the score.
    const bool perChar = altScoringOn();
    const double len = calcLengthOfOps(data, ops.ops, ops.nOps, ops.children, ops.connA, ops.connB, perChar);
    freeParsOpList(&ops);
    if (len == kNoScore) return 1;
    *score = perChar ? parsScoreFromCounts(data, len) : len;
    return 0;
}

// Whether the user stopped the scoring once count trees are scored: through
// the progress meter when there is one, else through the interrupt flag.
namespace {
bool scoringStopped(ProgData* progress, uint32_t count) {
    if (progress != nullptr) return setProgressValue(progress, int(count)) == kProgressStop;
    return getAbortedStatus() != 0;
}
} // namespace

int computeParsimonyScoresOfTrees(DataInfo* data, double* scores, uint32_t count, ProgData* progress) {
    // Raises the preparation level to at least 1 but keeps a higher one already set. It must
    // precede prepareParsimony.
    gParsPrepLevel = std::max<uint32_t>(gParsPrepLevel, 1);
    if (prepareParsimony(data) != 0) return 1;
    Tree* tree = createTreeN(data->nActive, data->ntax, 0);
    if (tree == nullptr) return 1;
    const bool rooted = areTreesRooted(nullptr);
    int result = 0;
    for (uint32_t i = 0; i < count && result == 0; i++) {
        if (getTree(nullptr, i + 1, tree) != 0 || parsimonyScoreOfTree(data, tree, rooted, &scores[i]) != 0) {
            result = 1;
            break;
        }
        // Polled after the last tree too, so a stop at that point still returns 2 although every
        // score is filled in.
        if (scoringStopped(progress, i + 1)) result = 2;
    }
    destroyTree(tree, 0);
    return result;
}

int computeScoresOfTrees(DataInfo* data, double* scores, uint32_t count, ProgData* progress) {
    const CriterionEngine& engine = currentEngine();
    if (!engine.available) return errorMsg(0, kMsgScoresNotAvailable);
    const bool rooted = areTreesRooted(nullptr);
    if (engine.prepareTreeScores(data, rooted) != 0) return 1;
    // Declared only after preparation has succeeded, so endTreeScores runs on every later exit,
    // including a failed tree allocation, but not when preparation itself fails.
    struct EndScores {
        const CriterionEngine& engine;
        ~EndScores() {
            if (engine.endTreeScores != nullptr) engine.endTreeScores();
        }
    } endScores{engine};
    Tree* tree = createTreeN(data->nActive, data->ntax, 0);
    if (tree == nullptr) return 1;
    int result = 0;
    for (uint32_t i = 0; i < count && result == 0; i++) {
        if (getTree(nullptr, i + 1, tree) != 0) {
            result = 1;
            break;
        }
        // A positive code counts as already reported and becomes 1. A negative one is reported
        // here with the engine's own message and the tree's number from 1, so index 2 is named
        // "tree 3".
        if (const int r = engine.scoreOneTree(data, tree, rooted, &scores[i]); r != 0) {
            char name[32];
            std::snprintf(name, sizeof name, "tree %u", i + 1);
            result = r > 0 ? 1 : errorMsg(0, engine.scoreFailure, name);
            break;
        }
        if (scoringStopped(progress, i + 1)) result = 2;
    }
    destroyTree(tree, 0);
    return result;
}

int sortTreesCommand() {
    // Having no trees ends the command either way: a positive code is passed on as an error, a
    // negative one as a normal finish.
    if (const int r = noTreesAvailable(false, 0, nullptr); r != 0) return r > 0 ? 1 : 0;
    // From the menu the command has no text to end.
    if (!inMenuMode() && readSemicolon() != 0) return 1;
    if (treeFilterInEffect())
        return errorMsg(782,
                        "Tree sorting is not allowed while a tree filter is in effect. Either remove the "
                        "filter or purge trees currently hidden by filter.");
    const uint32_t count = numTreesInMainBuffer(nullptr);
    if (count == 1) {
        myprintf("\n%s command ignored; only one tree is in memory.\n", "SortTrees");
        return 0;
    }
    DataInfo* data = activeDataInfo();
    const CriterionEngine& engine = currentEngine();
    if (!engine.available) {
        errorMsg(0, kMsgScoresNotAvailable);
        return 1;
    }
    if (inMenuMode() &&
        !userQuery(true,
                   "Sort trees in memory according to scores under %s criterion using current "
                   "settings?",
                   engine.name))
        return -1;
    myprintf("\nSorting trees:\n");
    indentOutput(2);
    engine.showScoringHeading();
    indentOutput(-2);
    std::vector<double> scores(count);
    pushStatusText(false, "Calculating %s scores...", engine.name);
    ProgData* progress = createProgressForWork(int(count), "Sorting");
    SortRun run{data, scores.data(), count, progress};
    const int result = runSecondaryThread(sortTreesThreadProc, &run);
    // The meter and status text are removed before the result is examined, so failed and stopped
    // runs clean up as well.
    destroyProgressWindow(progress);
    popStatusText();
    if (result != 0) return result;
    myprintf("\n%d trees in memory are now sorted according to %s", int(count), engine.sortedBy());
    putNewline();
    return 0;
}
