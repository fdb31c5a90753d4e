// Autopartition: the schemes of a character partition's minimal subsets,
// enumerated in full or found by greedy merging, and the command, which
// fits every block subset on one tree and reports (and applies) the best
// scheme.
#include "src/common/ml_analyses/auto_partition.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "src/common/data/char_status.h"
#include "src/common/data/criterion.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_prep.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/engine_calls.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/partitions.h"
#include "src/common/data/site_patterns.h"
#include "src/common/likelihood/lik_utils.h"
#include "src/common/likelihood/likelihood_data.h"
#include "src/common/likelihood/ml_eval.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/ml_threads.h"
#include "src/common/likelihood/tree_likelihood.h"
#include "src/common/ml_analyses/auto_model.h"
#include "src/common/ml_analyses/ml_command_settings.h"
#include "src/common/models/ml_settings.h"
#include "src/common/ml_analyses/model_commands.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_lists.h"
#include "zek/base/int_set.h"
#include "zek/base/memory.h"
#include "zek/base/partition_list.h"
#include "zek/base/sorting.h"
#include "zek/base/strings.h"
#include "zek/base/time_info.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/progress.h"
#include "zek/io/front_end.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"

// Searches for the grouping of a partition's subsets into blocks that scores best under AIC, AICc
// or BIC. The upper half is pure combinatorics: it enumerates or greedily merges schemes and asks
// a callback for each score. The lower half supplies that callback, fitting a block the first time
// it appears and caching the fit by row, so a scheme's score is a sum over cached blocks plus
// shared parameters. The command sizes the cache, saves settings and character exclusions, and
// starts the search on the output thread. That search fixes branch lengths on all characters
// before it scores any block.
KeptOptionText gAutoPartPartition;
// The text "1" doubles as the mark for "no list given": the command compares against it and then
// keeps the default tree set.
KeptOptionText gAutoPartTree{"1", "1"};

// Uses the recurrence B(i) = sum over j < i of C(i-1, j) * B(j). For i = 4 this is 1*1 + 3*1 + 3*2
// + 1*5 = 15. The result holds B(0) to B(n), so n is a valid index; a negative n gives just B(0).
std::vector<double> bellNumbers(int n) {
    // At least two entries are allocated, both 1, which covers B(0) and B(1) without a special
    // case; the final resize trims the surplus for n = 0.
    std::vector<double> b(size_t(std::max(n, 1)) + 1, 1.0);
    for (int i = 2; i <= n; ++i) {
        double sum = 0.0;
        for (int j = 0; j < i; ++j)
            sum += nChooseK(uint32_t(i - 1), uint32_t(j)) * b[size_t(j)];
        // Rounding keeps the entries whole numbers in case the binomials carry small
        // floating-point errors into the sum.
        b[size_t(i)] = std::round(sum);
    }
    b.resize(size_t(std::max(n, 0)) + 1);
    return b;
}

// Returns 0 when the full enumeration may run. The greedy search does not call this, so its number
// of subsets is not limited here.
int checkAllSchemesLimits(int nSub) {
    if (nSub <= kMaxAllSchemesSubsets) return 0;
    const std::vector<double> bell = bellNumbers(nSub);
    // Past 15 subsets the schemes outnumber a 32-bit count (B(16) is about
    // 1.05e10) and each of them is scored; the 2^n rows of block subsets
    // stop fitting a 32-bit mask at 32.
    return errorMsg(
        0,
        "Evaluation of all partitioning schemes is limited to %d minimal subsets, but the partition "
        "has %d included subsets (%g possible schemes and %g block subsets).\tUse the greedy "
        "search (method=greedy) for partitions of more subsets.",
        kMaxAllSchemesSubsets, nSub, bell[size_t(nSub)], std::ldexp(1.0, nSub) - 1.0);
}

// Starts with each subset in a block of its own. A block is a chain: head[b] is its first subset,
// next[k] the one after k, and -1 ends it. blockOf holds the same grouping the other way round,
// and both forms must change together.
void initScheme(Scheme* s, int nSub) {
    s->nSub = nSub;
    s->nBlocks = nSub;
    s->next.assign(size_t(nSub), -1);
    s->head.resize(size_t(nSub));
    s->blockOf.resize(size_t(nSub));
    for (int k = 0; k < nSub; ++k)
        s->head[size_t(k)] = s->blockOf[size_t(k)] = k;
}

// Needs low < high. The merged block keeps number low and blocks above high move down by one, so
// numbers stay dense and ordered by smallest member. Merging 1 and 2 in {0,1,2,3} gives blockOf
// {0,1,1,2}, next[1] = 2 and heads 0, 1, 3. Were low the larger one, its own number would shift
// during the renumbering.
void mergeBlocks(Scheme* s, int low, int high) {
    // There is one snapshot only, so a second merge overwrites it and just the latest merge can be
    // undone.
    s->savedNext = s->next;
    s->savedHead = s->head;
    s->savedBlockOf = s->blockOf;
    s->savedNBlocks = s->nBlocks;
    int last = s->head[size_t(low)];
    while (s->next[size_t(last)] >= 0)
        last = s->next[size_t(last)];
    // The chain of high is hooked on before the heads are shifted, because the shift overwrites
    // head[high].
    s->next[size_t(last)] = s->head[size_t(high)];
    // Only the first nBlocks heads are meaningful afterwards; the vector is not shortened and its
    // last entry is left over.
    for (int b = high; b + 1 < s->nBlocks; ++b)
        s->head[size_t(b)] = s->head[size_t(b) + 1];
    --s->nBlocks;
    for (int k = 0; k < s->nSub; ++k) {
        int& b = s->blockOf[size_t(k)];
        if (b == high)
            b = low;
        else if (b > high)
            --b;
    }
}

// Valid only after a mergeBlocks on the same scheme, whose saved state it copies back; the
// snapshot itself is kept.
void undoMerge(Scheme* s) {
    s->next = s->savedNext;
    s->head = s->savedHead;
    s->blockOf = s->savedBlockOf;
    s->nBlocks = s->savedNBlocks;
}

std::vector<int> blockMembers(const Scheme& s, int b) {
    std::vector<int> out;
    for (int k = 0; k < s.nSub; ++k)
        if (s.blockOf[size_t(k)] == b) out.push_back(k);
    return out;
}

// Writes members as numbers from 1, with a bar between blocks: blockOf {0,1,0} becomes "1 3|2".
// The block count is taken from the largest number, so blocks must be numbered from 0 without
// gaps.
std::string schemeText(const std::vector<int>& blockOf) {
    int nBlocks = 0;
    for (int b : blockOf)
        nBlocks = std::max(nBlocks, b + 1);
    std::string text;
    for (int b = 0; b < nBlocks; ++b) {
        if (b > 0) text += "|";
        bool first = true;
        for (size_t k = 0; k < blockOf.size(); ++k) {
            if (blockOf[k] != b) continue;
            if (!first) text += " ";
            text += std::to_string(k + 1);
            first = false;
        }
    }
    return text;
}

// Subset k sets bit k, so {0,1,0} gives 5 for block 0 and 2 for block 1. Subsets from 32 on are
// left out, as shifting a 32-bit value that far is undefined.
uint32_t blockMask(const std::vector<int>& blockOf, int b) {
    uint32_t mask = 0;
    for (size_t k = 0; k < blockOf.size() && k < 32; ++k)
        if (blockOf[k] == b) mask |= uint32_t(1) << k;
    return mask;
}

namespace {

// Places subset number depth into each block opened so far, or into a new one. A new block always
// takes the next free number, so each grouping arises once, not once per relabelling. A nonzero
// result from visit passes straight up and ends the enumeration.
int recSchemes(std::vector<int>& blockOf, int depth, int nBlocks,
               const std::function<int(const std::vector<int>&, int)>& visit) {
    const int n = int(blockOf.size());
    if (depth == n) return visit(blockOf, nBlocks);
    // The bound is inclusive: b == nBlocks is the case that opens a new block, and only then does
    // the count grow for the deeper levels.
    for (int b = 0; b <= nBlocks; ++b) {
        blockOf[size_t(depth)] = b;
        if (const int r = recSchemes(blockOf, depth + 1, b == nBlocks ? nBlocks + 1 : nBlocks, visit); r != 0)
            return r;
    }
    return 0;
}

} // namespace

int forEachScheme(int nSub, const std::function<int(const std::vector<int>& blockOf, int nBlocks)>& visit) {
    // No subsets still means one scheme, the empty one, in agreement with B(0) = 1.
    if (nSub <= 0) {
        const std::vector<int> none;
        return visit(none, 0);
    }
    std::vector<int> blockOf(size_t(nSub), 0);
    // Subset 0 is fixed in block 0 and the recursion starts at subset 1. Three subsets give 000,
    // 001, 010, 011, 012, so the single block comes first and the fully split scheme last. The
    // vector is reused between visits, so a visitor that wants to keep a scheme must copy it.
    return recSchemes(blockOf, 1, 1, visit);
}

// Starts from the fully split scheme, tries every pair of blocks, commits the best merge and
// repeats until one block is left. The best merge is taken even when it scores worse than before,
// so the search can pass through a poor step; the overall best is kept apart. Scheme numbers count
// calls of score from 1, trials included.
GreedyResult greedySchemeSearch(int nSub, const std::function<double(const Scheme& s, bool* stop)>& score) {
    GreedyResult r;
    Scheme s;
    initScheme(&s, nSub);
    bool stop = false;
    r.nSchemes = 1;
    r.bestScore = score(s, &stop);
    r.bestNumber = 1;
    r.bestBlockOf = s.blockOf;
    while (!stop && s.nBlocks >= 2) {
        double stepBest = DBL_MAX;
        int stepNumber = 0, bestLow = -1, bestHigh = -1;
        // Going through j < i visits each pair once and meets the low < high rule of mergeBlocks.
        // With three blocks the order is (0,1), (0,2), (1,2).
        for (int i = 1; i < s.nBlocks && !stop; ++i) {
            for (int j = 0; j < i && !stop; ++j) {
                mergeBlocks(&s, j, i);
                ++r.nSchemes;
                const double v = score(s, &stop);
                undoMerge(&s);
                // The value returned with a stop is ignored, since the scheme was not fully
                // scored. The strict comparison lets the earliest of equal pairs win.
                if (!stop && v < stepBest) {
                    stepBest = v;
                    stepNumber = r.nSchemes;
                    bestLow = j;
                    bestHigh = i;
                }
            }
        }
        // bestLow stays -1 when no trial scored below DBL_MAX; there is then no merge to commit,
        // and going on would repeat the same step for ever.
        if (stop || bestLow < 0) break;
        // The winning trial was undone like the others, so it is made again here, this time to
        // stay.
        mergeBlocks(&s, bestLow, bestHigh);
        // On a tie the earlier scheme, the one with more blocks, is kept. The committed scheme's
        // score and number come from its trial, so it is not scored again.
        if (r.bestScore > stepBest) {
            r.bestScore = stepBest;
            r.bestNumber = stepNumber;
            r.bestBlockOf = s.blockOf;
        }
    }
    r.stopped = stop;
    return r;
}

// ---- the run ------------------------------------------------------------------------

namespace {

// Indexed by the criterion code, which the command clamps to 0 to 2; the decision-theory criterion
// is not offered here.
const char* const kCritNames[3] = {"AIC", "AICc", "BIC"};

// The work of one run.  Rows cache the fits of block subsets: with all
// schemes a row is the block's mask of minimal subsets, with greedy merging
// the position of the block's bit vector in rowKeys.
struct AutoPartWork {
    EvalModData* models = nullptr;
    DataInfo* data = nullptr;
    NexObj* ptnObj = nullptr;
    SetPtn* partition = nullptr;
    RBSet* excluded = nullptr; // characters excluded before the command
    ProgData* progress = nullptr;
    // Maps the dense index of a minimal subset to its number in the partition, which differs once
    // a partition subset has no included characters. Schemes and printed IDs use the dense index.
    std::vector<int32_t> subsets; // partition subsets of the minimal subsets
    std::vector<int> bestBlockOf;
    // The row vectors are sized once from nRows, so the row count worked out in the command must
    // cover each block the search can form.
    std::vector<double> blockLnL; // 0: not yet fitted
    std::vector<int> blockK;
    std::vector<int> blockSites;
    std::vector<std::vector<uint64_t>> rowKeys;
    double best = DBL_MAX;
    double numberOfSchemes = 1.0;
    int treeNumber = 1;
    int criterion = 2;
    int bestNumber = 0;
    int nSub = 0;
    // Schemes scored so far, which is also the number printed for the current scheme; it must be
    // raised before each scoring.
    int nSchemes = 0;
    int nSchemesToEvaluate = 0;
    int nSites = 0;
    int nEdges = 0;
    int nRows = 0;
    int nBlockSubsets = 0;
    int decimals = 4;
    int numberWidth = 1;
    int branchModel = -1; // the candidate that sets the branch lengths
    bool allSchemes = false;
    bool stopped = false;
    bool invarNoteShown = false;
};

// Includes exactly the characters of the given minimal subsets that were
// included before the command; returns their number.
int includeMinimalSubsets(AutoPartWork* w, const std::vector<int>& members) {
    // Everything is excluded first so that nothing remains from the block handled before; the
    // subsets are then added back, with the saved exclusion set deciding which characters stay
    // out.
    excludeCharactersInRange(w->data, 0, -1);
    int n = 0;
    for (int k : members)
        n +=
            int(includeCharsInPtnSubset(w->partition, w->data, w->excluded, uint32_t(w->subsets[size_t(k)])));
    // The inclusion change is announced and the prepared likelihood data dropped in every case, as
    // the next fit must see the new set of characters.
    afterCharInclusionChange(w->data);
    invalidateMLprep();
    return n;
}

std::vector<int> allMinimalSubsets(const AutoPartWork* w) {
    std::vector<int> all(size_t(w->nSub));
    for (int k = 0; k < w->nSub; ++k)
        all[size_t(k)] = k;
    return all;
}

std::vector<int> membersOf(const std::vector<int>& blockOf, int b) {
    std::vector<int> out;
    for (size_t k = 0; k < blockOf.size(); ++k)
        if (blockOf[k] == b) out.push_back(int(k));
    return out;
}

int blockCount(const std::vector<int>& blockOf) {
    int n = 0;
    for (int b : blockOf)
        n = std::max(n, b + 1);
    return n;
}

// The row of block b of the scheme.
int rowOfBlock(AutoPartWork* w, const std::vector<int>& blockOf, int b) {
    if (w->allSchemes) return int(blockMask(blockOf, b));
    // One bit per subset in 64-bit words, rounded up: 70 subsets take two words, with subset 64 in
    // bit 0 of the second. Unlike the 32-bit mask, this puts no limit on the number of subsets.
    std::vector<uint64_t> key(size_t((w->nSub + 63) / 64), 0);
    for (size_t k = 0; k < blockOf.size(); ++k)
        if (blockOf[k] == b) key[k / 64] |= uint64_t(1) << (k % 64);
    for (size_t r = 0; r < w->rowKeys.size(); ++r)
        if (w->rowKeys[r] == key) return int(r);
    w->rowKeys.push_back(key);
    return int(w->rowKeys.size()) - 1;
}

// Returns 2 if the meter or an abort asks to stop, else 0. Without a meter the abort status is
// still checked.
int advanceProgress(AutoPartWork* w, int steps) {
    for (int s = 0; s < steps; ++s)
        if (w->progress != nullptr && incrementProgressValue(w->progress) == kProgressStop) return 2;
    return getAbortedStatus() != 0 ? 2 : 0;
}

// Fits every candidate on the block subset of row and keeps the best by the
// criterion (sample size: the block's characters).
int compareModelsForBlock(AutoPartWork* w, int row, const std::vector<int>& members) {
    w->blockSites[size_t(row)] = includeMinimalSubsets(w, members);
    if (autoPartOpt.verbose) {
        myprintf("\nChoosing model for ");
        if (members.size() == 1) {
            myprintf("subset %d (%d sites)\n", members[0] + 1, w->blockSites[size_t(row)]);
        } else {
            myprintf("blockID=%d (%d sites): \bsubsets", row + 1, w->blockSites[size_t(row)]);
            for (int k : members)
                myprintf(" %d", k + 1);
            myprintf("\n");
        }
    }
    return evaluateEvalModData(w->models, 0, row, double(w->blockSites[size_t(row)]), autoPartOpt.verbose,
                               false);
}

// Sets the branch-length model for the characters now included; without its
// invariable sites where they have no constant sites and the likelihoods are
// conditioned on variability, which admits none.  Its parameter count.
int setBranchModelSettings(AutoPartWork* w) {
    // This depends on the characters now included, so it has to be called after
    // includeMinimalSubsets. The same model can therefore have one parameter count for one block
    // and a smaller one for another.
    const bool drop = candidateHasInvar(w->models, w->branchModel) && likeConditionedOnVariability(w->data);
    if (drop && !w->invarNoteShown) {
        char name[16];
        myprintf(
            "\nNote: the %s model is fitted without invariable sites where the characters have no constant "
            "sites (likelihoods conditioned on character variability admit no invariable sites).\n",
            modelNameForNum(w->models, w->branchModel, name, sizeof name));
        w->invarNoteShown = true;
    }
    return setModelSettingsFromTable(w->models, w->branchModel, drop);
}

// The -lnL of the block subset of row under the branch-length model.
int fitBlockUnderBranchModel(AutoPartWork* w, int row, const std::vector<int>& members) {
    // The order matters: the characters are chosen first, the model is set for them, and only then
    // is the likelihood machinery initialised from both.
    w->blockSites[size_t(row)] = includeMinimalSubsets(w, members);
    const int k = setBranchModelSettings(w);
    Tree* tree = w->models->tree;
    int result = initializeML(true, false, false, false, tree);
    if (result != 0) return result;
    if ((result = beginMLMultithreading()) != 0) return result;
    const double L = calcTreeLikelihood(tree, kLScoreNotScored);
    // Threads are ended before the result is looked at, so neither the abort nor the failure
    // return leaves them running.
    endMLMultithreading();
    if (getAbortedStatus() != 0) return 2;
    // Written as a negated comparison so that a NaN fails as well as a value at the "not scored"
    // mark.
    if (!(L < kLScoreNotScored)) return 1;
    w->blockLnL[size_t(row)] = L;
    w->blockK[size_t(row)] = k;
    // One step per block, matching the meter total of nBlockSubsets that is set for this kind of
    // search.
    return advanceProgress(w, 1);
}

void printSchemeRowHead(const AutoPartWork* w) {
    char name[16];
    myprintf("\nLikelihood and %s scores for each of %u schemes", kCritNames[w->criterion],
             unsigned(w->nSchemesToEvaluate));
    if (autoPartOpt.modSel == 1)
        myprintf(" (%s model)", modelNameForNum(w->models, w->branchModel, name, sizeof name));
    myprintf(":\n\n%*s%12s%10s%12s", std::max(w->numberWidth, 6), "Scheme", "-lnL", "#params",
             kCritNames[w->criterion]);
    if (autoPartOpt.showSchemes != 2) myprintf("    %s", "Partition");
    myprintf("\n");
    tableLine(INT_MAX, 0);
}

// Scores the scheme blockOf (number nSchemes); each block subset not seen
// before is fitted.  *score receives the criterion value.
int evaluatePartitionScheme(AutoPartWork* w, const std::vector<int>& blockOf, double* score) {
    const int nBlocks = blockCount(blockOf);
    // Branch lengths are shared by the blocks and counted once, and n blocks add n - 1 relative
    // rates. With 5 edges and 3 blocks the start is 5 + 2 = 7, to which each block's model
    // parameters are added.
    int K = w->nEdges + std::max(nBlocks, 1) - 1;
    double sum = 0.0;
    for (int b = 0; b < nBlocks; ++b) {
        const int row = rowOfBlock(w, blockOf, b);
        // Zero marks an unfitted row. After the first few schemes most or all blocks may already
        // be there, and scoring is then mere addition.
        if (w->blockLnL[size_t(row)] == 0.0) {
            const std::vector<int> members = membersOf(blockOf, b);
            int result = 0;
            if (autoPartOpt.modSel == 0) {
                result = compareModelsForBlock(w, row, members);
                if (result == 0) {
                    // The record was made with a single criterion, so its values are in slot 0.
                    // rowBestModel stores the candidate number plus 1, hence the subtraction.
                    w->blockLnL[size_t(row)] = w->models->rowBestLnL[size_t(row)][0];
                    w->blockK[size_t(row)] =
                        getParamCount(w->models, int(w->models->rowBestModel[size_t(row)][0]) - 1);
                }
            } else {
                result = fitBlockUnderBranchModel(w, row, members);
            }
            if (result != 0) return result;
        }
        sum += w->blockLnL[size_t(row)];
        K += w->blockK[size_t(row)];
    }
    *score = criterionValue(w->criterion, sum, double(K), double(w->nSites));
    if (autoPartOpt.showSchemes != 0) {
        // The heading is tied to the first scheme scored, so nSchemes must have been raised from 0
        // to 1 by then.
        if (w->nSchemes == 1) printSchemeRowHead(w);
        myprintf("%*d%12.*f%10d%12.*f", std::max(w->numberWidth, 6), w->nSchemes, w->decimals, sum, K,
                 w->decimals, *score);
        if (autoPartOpt.showSchemes != 2) myprintf("    %s", schemeText(blockOf).c_str());
        myprintf("\n");
    }
    return getAbortedStatus() != 0 ? 2 : 0;
}

// Needs a chosen model in the record's row for each block. Early selection has left one there;
// late selection must have run its second step first. The figures come from those rows, so after
// late selection the total can differ from the score that won the scheme search.
int showBestScheme(AutoPartWork* w, const std::vector<int>& blockOf) {
    const int nBlocks = blockCount(blockOf);
    const char* crit = kCritNames[w->criterion];
    int idsWidth = 0;
    for (int b = 0; b < nBlocks; ++b) {
        int width = 0;
        // Each ID takes its digits plus one leading blank: subsets 1 and 12 need 2 + 3 = 5
        // columns. The widest block decides the column, which has at least 8.
        for (int k : membersOf(blockOf, b))
            width += int(std::to_string(k + 1).size()) + 1;
        idsWidth = std::max(idsWidth, width);
    }
    const int colWidth = std::max(idsWidth, 8);
    const int pad = std::max(8 - idsWidth, 0);
    myprintf("\nBest scheme found for %s", crit);
    if (autoPartOpt.showSchemes == 1) myprintf(" (= #%d)", w->bestNumber);
    myprintf(":\n");
    // The 58 blanks span the five columns before the IDs: 10 + 10 + 14 + 10 + 14.
    myprintf("%*s%*s\n", 58, "", colWidth, "Subset");
    myprintf("%10s%10s%14s%10s%14s%*s\n", "BlockID", "Model", "-lnL", "#params", crit, colWidth, "IDs");
    tableLine(INT_MAX, 0);
    NexObj* obj = nullptr;
    SetPtn* ptn = nullptr;
    if (autoPartOpt.lset) {
        obj = createNexPartition("autopart", kNexModelPartition, uint32_t(nBlocks));
        ptn = obj != nullptr ? getNexPtn(obj) : nullptr;
        if (ptn == nullptr) {
            destroyNexObj(obj, kNexModelPartition);
            noteMemoryFailure();
            return 1;
        }
    }
    double sumL = 0.0;
    int sumK = 0;
    char name[16];
    for (int b = 0; b < nBlocks; ++b) {
        const std::vector<int> members = membersOf(blockOf, b);
        const int row = rowOfBlock(w, blockOf, b);
        const int N = int(w->models->rowBestModel[size_t(row)][0]) - 1;
        const int k = getParamCount(w->models, N);
        const double L = w->models->rowBestLnL[size_t(row)][0];
        sumL += L;
        sumK += k;
        // A block's own criterion value uses the block's own character count, and its parameters
        // leave out the shared branch lengths and rates. The column therefore need not add up to
        // the total.
        myprintf("%10d%10s%14.*f%10d%14.*f", b + 1, modelNameForNum(w->models, N, name, sizeof name),
                 w->decimals, L, k, w->decimals,
                 criterionValue(w->criterion, L, k, w->blockSites[size_t(row)]));
        myprintf("%*s", pad, " ");
        for (int m : members)
            myprintf(" %d", m + 1);
        myprintf("\n");
        if (ptn != nullptr) {
            char blockName[32];
            std::snprintf(blockName, sizeof blockName, "block%d", b + 1);
            // The same name is given to the partition subset and to the stored model below, so the
            // two must be kept alike.
            ptn->subsetNames[b] = cloneString(blockName);
            // Members in increasing order, as every partition lists them.
            std::vector<uint32_t> chars;
            const PtnList* list = getListForSetPtn(w->partition);
            for (int m : members)
                for (int32_t c = firstItemInPtnList(list, uint32_t(w->subsets[size_t(m)])); c >= 0;
                     c = nextItemInPtnList(list, c))
                    chars.push_back(uint32_t(c));
            // Members are gathered one minimal subset after another, and these can interleave:
            // {1,4} and {2,3} arrive as 1, 4, 2, 3.
            std::sort(chars.begin(), chars.end());
            for (uint32_t c : chars)
                addItemToPtnList(ptn->members, uint32_t(b), c);
            // The block's model must be in the settings before it is stored, because
            // storeCurrentModel is given only a name and the data.
            setModelSettingsFromTable(w->models, N);
            if (storeCurrentModel(blockName, w->data) == nullptr) {
                destroyNexObj(obj, kNexModelPartition);
                return 1;
            }
        }
        if (getAbortedStatus() != 0) {
            // The partition is not installed yet at this point, so each early return has to
            // destroy it here.
            destroyNexObj(obj, kNexModelPartition);
            return 2;
        }
    }
    // The same sum as in the scheme scoring: edges, n - 1 rates and the model parameters. The
    // total is then judged on the full number of sites.
    const int totalK = w->nEdges + nBlocks - 1 + sumK;
    myprintf("%10s%10s%14.*f%10d*%13.*f\n", "Total", "-", w->decimals, sumL, totalK, w->decimals,
             criterionValue(w->criterion, sumL, totalK, w->nSites));
    myprintf("\n  * includes %d branch lengths and %d rate-scaling parameters\n", w->nEdges, nBlocks - 1);
    if (ptn != nullptr) {
        // The member lists are frozen only once every block has been filled, and before the
        // partition is installed and made the one in effect.
        freezePtnList(ptn->members, uint32_t(nBlocks));
        installModelPartition(obj, false);
        ml.mpartition = obj;
        // The blocks were scored each with a rate of its own: so they are
        // applied.
        if (nBlocks > 1) {
            ml.equalModelRates = false;
            ml.usePrevModelRates = false;
            ml.estModelRates = true;
        }
        // The grouping of characters has just changed, so pattern data made for the earlier
        // grouping are dropped together with the likelihood preparation.
        deallocSitePatternData(activeModelGroup());
        invalidateMLprep();
    }
    return 0;
}

// The score callback can only return a number, so the error code travels through the captured
// result and the search is halted by the stop flag. nSchemes rises in step with the counter of the
// search, so printed numbers and bestNumber agree.
int selectSchemeGreedily(AutoPartWork* w) {
    int result = 0;
    const GreedyResult g = greedySchemeSearch(w->nSub, [&](const Scheme& s, bool* stop) {
        ++w->nSchemes;
        double score = DBL_MAX;
        result = evaluatePartitionScheme(w, s.blockOf, &score);
        if (result != 0) *stop = true;
        return score;
    });
    if (result != 0) return result;
    w->best = g.bestScore;
    w->bestNumber = g.bestNumber;
    w->bestBlockOf = g.bestBlockOf;
    return 0;
}

// The visitor passes any error back as its return value, which ends the enumeration at once.
int testAllSchemes(AutoPartWork* w) {
    return forEachScheme(w->nSub, [&](const std::vector<int>& blockOf, int) {
        ++w->nSchemes;
        double score = DBL_MAX;
        if (const int r = evaluatePartitionScheme(w, blockOf, &score); r != 0) return r;
        // Strictly better only: among equal scores the earlier scheme stays.
        if (score < w->best) {
            w->best = score;
            w->bestNumber = w->nSchemes;
            w->bestBlockOf = blockOf;
        }
        return 0;
    });
}

int testSchemes(AutoPartWork* w) {
    w->nSchemes = 0;
    w->best = DBL_MAX;
    char name[16];
    modelNameForNum(w->models, w->branchModel, name, sizeof name);
    // Late selection scores the schemes with one fixed model and chooses block models only for the
    // winner. That costs one fit per block subset; early selection costs nCand fits for each.
    const bool late = autoPartOpt.modSel == 1;
    if (w->progress != nullptr) {
        if (late) {
            char title[96];
            std::snprintf(title, sizeof title, "Choosing scheme using %s model (step 1 of 2)", name);
            resetProgressWindow(w->progress, w->nBlockSubsets, title);
        } else {
            resetProgressWindow(w->progress, w->models->nCand * w->nBlockSubsets,
                                "Evaluating partitioning schemes");
        }
    }
    // Only one party may step the meter. In late mode the block fits advance it themselves, so the
    // record gets none; in early mode the candidate fits get it through the record.
    w->models->progress = late ? nullptr : w->progress;
    const int result = w->allSchemes ? testAllSchemes(w) : selectSchemeGreedily(w);
    if (result != 0) return result;
    if (late) {
        myprintf("\nBest partition%s from initial subset screen:\n", w->allSchemes ? "s" : "");
        myprintf("  %4s = %g (scheme %d): %s\n", kCritNames[w->criterion], w->best, w->bestNumber,
                 schemeText(w->bestBlockOf).c_str());
        myprintf("\nNow choosing best models for each block conditional on these schemes...\n");
        const int nBlocks = blockCount(w->bestBlockOf);
        if (autoPartOpt.verbose) {
            myprintf("\nModel selection for %s:\n", kCritNames[w->criterion]);
            listArray(kListInt32, w->bestBlockOf.data(), int(w->bestBlockOf.size()), false, nullptr,
                      "\nEvaluating partition: ");
        }
        if (w->progress != nullptr) {
            char title[96];
            std::snprintf(title, sizeof title, "Choosing model for %s (step 2 of 2)",
                          kCritNames[w->criterion]);
            resetProgressWindow(w->progress, w->models->nCand * nBlocks, title);
            // The second step fits full candidate sets again, so the record gets the meter that
            // was withheld during the scheme search.
            w->models->progress = w->progress;
        }
        for (int b = 0; b < nBlocks; ++b) {
            const int row = rowOfBlock(w, w->bestBlockOf, b);
            // The winning scheme's rows already exist, so the lookup adds none; a row that already
            // has a chosen model is not fitted again.
            if (w->models->rowBestModel[size_t(row)][0] != 0) continue;
            if (const int r = compareModelsForBlock(w, row, membersOf(w->bestBlockOf, b)); r != 0) return r;
        }
    }
    return showBestScheme(w, w->bestBlockOf);
}

// The candidate that sets the branch lengths: GTR+I+G, else GTR with the
// richest rate variant requested.
int branchLengthModel(const EvalModData* emd) {
    const bool variants[4][2] = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const auto& v : variants)
        if (const int n = encodeModelNum(emd, kNumModelSchemes - 1, v[0], v[1]); n >= 0) return n;
    return 0;
}

// Runs on the output thread in two phases: one fit of the tree on all included characters, then
// the scheme search on the branch lengths so obtained. There is a single exit, so the flags and
// character exclusions are put back after a failure or stop too.
int searchSchemesThreadProc(void* arg) {
    AutoPartWork* w = static_cast<AutoPartWork*>(arg);
    const bool savedUserBrLens = ml.userBrLens;
    const bool savedEstRateScaler = ml.estRateScaler;
    // Off for the first fit, which has to estimate the branch lengths itself; they are turned on
    // only after it has succeeded.
    ml.userBrLens = false;
    ml.estRateScaler = false;
    startGlobalTimer();
    char name[16];
    w->branchModel = branchLengthModel(w->models);
    modelNameForNum(w->models, w->branchModel, name, sizeof name);
    Tree* tree = w->models->tree;
    getTree(nullptr, uint32_t(w->treeNumber), tree);
    w->nEdges = int(countEdges(tree));
    // Counted over the whole partition before the block inclusions begin; this is the sample size
    // of each scheme as a whole.
    w->nSites = int(countIncludedCharsInPtn(w->partition, w->data, nullptr));
    static const char* const kSets[5] = {"j3", "j5", "j7", "j11", "gtr"};
    myprintf("\nSearching for optimal partitioning according to %s %s:\n", kCritNames[w->criterion],
             w->allSchemes ? "by evaluation of all possible schemes" : "using greedy search");
    myprintf("    Character partition = %s\n", w->ptnObj->name);
    myprintf("    Number of possible partitioning schemes = %g\n", w->numberOfSchemes);
    myprintf("    Number of block subsets to be evaluated = %d\n", w->nBlockSubsets);
    myprintf("    Candidate model set = %s\n", kSets[autoPartOpt.modelset % 5]);
    myprintf("    Equilibrium state frequencies = %s\n",
             autoPartOpt.stateFreq == 0 ? "estimated" : "empirical");
    myprintf("    Model for setting branch lengths = %s\n", name);
    myprintf("    Model selection = ");
    if (autoPartOpt.modSel == 1)
        myprintf("\"late\" (model selection based on partition chosen using %s model)\n", name);
    else
        myprintf("\"early\" (model selection performed for each trial partition)\n");
    w->numberWidth = int(std::to_string(int64_t(w->numberOfSchemes)).size());
    // All minimal subsets are included before the model is set, because whether its invariable
    // sites are kept depends on the included characters.
    includeMinimalSubsets(w, allMinimalSubsets(w));
    setBranchModelSettings(w);
    int result = prepareData(kCriterionLikelihood, 0, false);
    bool threads = false;
    if (result == 0) {
        myprintf("\nPartition subsets defined by character-partition '%s':\n", w->ptnObj->name);
        const int nameWidth = std::max(int(maxPtnSubsetNameLen(w->partition, false)) + 2, 6);
        myprintf("\n%8s  %-*s\n", "Subset", nameWidth, "Subset");
        myprintf("%8s  %-*s Included characters\n", "ID", nameWidth, "name");
        tableLine(80, 0);
        // Lists every subset of the partition, also those without included characters, so these
        // IDs follow the partition and not the dense index used for schemes.
        for (uint32_t k = 0; k < numPtnSubsets(w->partition) && result == 0; ++k) {
            myprintf("%8u  %-*s ", k + 1, nameWidth, getPtnSubsetName(w->partition, k));
            putPtnSubsetMembers(w->partition, k, myprintf, w->partition->itemCount, -1, "", " ", nullptr, 0,
                                1);
            myprintf("\n");
            if (getAbortedStatus() != 0) result = 2;
        }
    }
    double L = kLScoreNotScored;
    if (result == 0) result = initializeML(true, false, false, false, tree);
    if (result == 0) result = beginMLMultithreading();
    if (result == 0) {
        // Remembers that the threads were started; after an earlier failure there are none to end
        // and no time to report.
        threads = true;
        L = calcTreeLikelihood(tree, kLScoreNotScored);
        if (getAbortedStatus() != 0)
            result = 2;
        else if (!(L < kLScoreNotScored))
            result = 1;
    }
    if (result == 0) {
        // Every block is fitted on these lengths, scaled by its own rate.
        ml.userBrLens = true;
        ml.estRateScaler = true;
        // Fixed once from the size of twice the first -lnL, so that the scheme rows and the final
        // table print alike.
        w->decimals = nDecimalsForCriterion(1, 2.0 * L, 11);
        result = testSchemes(w);
    }
    if (threads) {
        endMLMultithreading();
        forceBlankLine();
        showTimeUsed(nullptr, nullptr, 0, " for auto-partitioning analysis", nullptr);
    }
    ml.userBrLens = savedUserBrLens;
    ml.estRateScaler = savedEstRateScaler;
    // Undoes the inclusion changes of the last block fitted; without this the user's exclusions
    // would be lost after the command.
    restoreExclusionStatus(w->excluded, w->data);
    afterCharInclusionChange(w->data);
    invalidateMLprep();
    return result;
}

} // namespace

// ---- the command ----------------------------------------------------------------------

int doAutoPartCmd() {
    DataInfo* data = activeDataInfo();
    if (data == nullptr || numTreesInMainBuffer(data) == 0) return noTreeForModelSelection();
    if (firstCharPartition() == nullptr)
        return errorMsg(
            0, "Automated partitioning requires prior definition of at least one character "
               "partition.\tThis is used to define minimal subsets for combination into larger blocks.");
    // The option texts are copied before anything is read, so an input that is refused leaves the
    // earlier choices in place.
    const KeptOptionText previousPartition = gAutoPartPartition;
    const KeptOptionText previousTree = gAutoPartTree;
    auto restoreOptions = [&] {
        gAutoPartPartition = previousPartition;
        gAutoPartTree = previousTree;
    };
    // Chosen from a menu, the dialog sets the options; typed, they are read.
    const int dialog = inMenuMode() ? frontEnd().commandDialog(kListAutopartition) : kNoCommandDialog;
    // The dialog signals success with 0, the command reader with a value above 0.
    if (dialog != kNoCommandDialog ? dialog != 0 : getCmdParams(kListAutopartition, nullptr, nullptr) <= 0) {
        restoreOptions();
        return 1;
    }
    // The candidates are nucleotide models.
    if (!isDataTypeNucleotide(data->dataType))
        return errorMsg(0, "Automated partitioning is available only for nucleotide data.");
    RBSet* trees = nullptr;
    if (initTreeListSet(&trees, nullptr, false) != 0) return 1;
    if (std::strcmp(gAutoPartTree.text, "1") != 0 && readTreeListFromText(gAutoPartTree.text, trees) != 0) {
        destroySet(trees);
        restoreOptions();
        return 1;
    }
    AutoPartWork w;
    w.data = data;
    {
        uint32_t listed = 0;
        int32_t* numbers = createItemListFromSet(trees, 1, &listed);
        // Only the first tree of the list is used; 0 marks an empty list and is refused just
        // below.
        w.treeNumber = listed > 0 ? numbers[0] : 0;
        std::free(numbers);
        destroySet(trees);
    }
    if (w.treeNumber <= 0) return noTreeForModelSelection();
    w.ptnObj =
        gAutoPartPartition.text[0] != '\0' ? findMatchingCharPartition(gAutoPartPartition.text) : nullptr;
    if (w.ptnObj == nullptr)
        return errorMsg(
            0,
            "You must specify a previously defined character partition.\tThis partition defines the "
            "minimal subsets to (possibly) be assembled into larger blocks.  The command-line option is "
            "\"%s=<charpartition-name>\".",
            optionName(kListAutopartition, &gAutoPartPartition));
    w.partition = getNexPtn(w.ptnObj);
    uint32_t nSub = 0;
    int32_t* subsets = getIncludedPtnSubsets(w.partition, data, &nSub);
    // The numbers are copied into the vector so that the allocated list can be freed at once.
    w.subsets.assign(subsets, subsets + nSub);
    std::free(subsets);
    w.nSub = int(nSub);
    if (w.nSub == 0)
        return errorMsg(0, "No subset of character partition '%s' holds an included character.",
                        w.ptnObj->name);
    w.allSchemes = autoPartOpt.method == 0;
    // Keeps the code within the three criterion names and makes sure that exactly one of the flags
    // passed on below is on.
    w.criterion = std::clamp(int(autoPartOpt.criterion), 0, 2);
    if (w.allSchemes && checkAllSchemesLimits(w.nSub) != 0) return 1;
    // Every scheme is about to be rebuilt; none stays in effect meanwhile.
    ml.mpartition = nullptr;
    const std::vector<double> bell = bellNumbers(w.nSub);
    w.numberOfSchemes = w.nSub < 2 ? 1.0 : bell[size_t(w.nSub)];
    if (w.allSchemes) {
        // A row per bit mask, row 0 being the empty block that is not used. Three subsets give 8
        // rows, 7 block subsets and 5 schemes. The limit checked above keeps the shift and the
        // scheme count within an int.
        w.nRows = 1 << w.nSub;
        w.nBlockSubsets = w.nRows - 1;
        w.nSchemesToEvaluate = int(w.numberOfSchemes);
    } else {
        w.nRows = w.nSub * (w.nSub - 1) + 2;
        // The n single subsets, the n(n-1)/2 pairs, then after each merge the new block joined
        // with each of the others. For n = 4 that is 4 + 6 + 2 + 1 = 13, and 4 * 3 + 1 = 13.
        w.nBlockSubsets = w.nSub * (w.nSub - 1) + 1;
        // One starting scheme plus a trial for each pair at each step: for n = 4 that is 1 + 6 + 3
        // + 1 = 11, and 1 + 5 * 4 * 3 / 6 = 11.
        w.nSchemesToEvaluate = 1 + (w.nSub + 1) * w.nSub * (w.nSub - 1) / 6;
        w.rowKeys.reserve(size_t(w.nRows));
    }
    // Exactly one criterion is switched on and none is named for lset, which is why the search
    // reads slot 0 throughout.
    w.models = createEvalModData(autoPartOpt.modelset, w.criterion == 0, w.criterion == 1, w.criterion == 2,
                                 false, kXicNone, 1, w.nRows, autoPartOpt.stateFreq == 0);
    if (w.models == nullptr) return 1;
    w.models->showParamEst = autoMod.showParamEst;
    w.blockLnL.assign(size_t(w.nRows), 0.0);
    w.blockK.assign(size_t(w.nRows), 0);
    w.blockSites.assign(size_t(w.nRows), 0);
    // This must be taken before the first block is included, since it tells later steps which
    // characters the user had left out.
    w.excluded = createExcludedCharsetCopy(data);
    if (w.excluded == nullptr) {
        destroyEvalModData(w.models);
        return 1;
    }
    SavedModelSettings* saved = saveModelSettings();
    const int previousCriterion = getOptimalityCriterion();
    setBusyMode(1);
    setOptimalityCriterion(kCriterionLikelihood, false);
    // A meter only for runs long enough to need one (the console meter
    // starts after a second, which would make short runs print alike output
    // differently) and not between the rows of the verbose tables.
    constexpr int kMeterMinFits = 100;
    if (!autoPartOpt.verbose && w.models->nCand * w.nBlockSubsets >= kMeterMinFits)
        w.progress = createProgressWindow(
            1, 0, autoPartOpt.modSel == 1 ? "Initial tree optimization" : "Evaluating partitioning schemes");
    setLongOperationStatus(-2);
    const int result = runOutputThread(searchSchemesThreadProc, &w);
    setLongOperationStatus(0);
    // The settings are kept only when the run succeeded and lset asked for the result; otherwise
    // the models tried during the search are undone.
    if (result != 0 || !autoPartOpt.lset) restoreModelSettings(saved);
    destroyProgressWindow(w.progress);
    destroySaveModelObject(saved);
    destroyEvalModData(w.models);
    destroySet(w.excluded);
    setOptimalityCriterion(previousCriterion, false);
    // Likelihood storage is kept only if the user was already working under a likelihood
    // criterion.
    if (!criterionTraits(previousCriterion).likelihoodRun) disposeML(false, true);
    invalidateMLprep();
    setBusyMode(0);
    return result;
}
