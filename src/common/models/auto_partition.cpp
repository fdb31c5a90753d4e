// Autopartition: the schemes of a character partition's minimal subsets,
// enumerated in full or found by greedy merging, and the command, which
// checks its request and plans the search.
#include "src/common/models/auto_partition.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "src/common/data/data_info.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/partitions.h"
#include "src/common/models/auto_model.h"
#include "src/common/models/ml_command_settings.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_commands.h"
#include "src/common/trees/tree_buffer.h"
#include "zek/base/int_set.h"
#include "zek/base/sorting.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"

// Name of the character partition picked by the command's option. It is kept between commands, so
// a later call without the option uses the same one, and doAutoPartCmd puts the earlier text back
// when parsing does not go through.
KeptOptionText gAutoPartPartition;
KeptOptionText gAutoPartTree{"1", "1"};

// Builds the number of ways to split i subsets into blocks by the recurrence B(i) = sum over j < i
// of C(i-1, j) * B(j), in n + 1 entries. For i = 3 this is 1*1 + 2*1 + 1*2 = 5. Doubles are used
// because the counts soon pass the integer types.
std::vector<double> bellNumbers(int n) {
    std::vector<double> b(size_t(std::max(n, 1)) + 1, 1.0);
    for (int i = 2; i <= n; ++i) {
        double sum = 0.0;
        for (int j = 0; j < i; ++j)
            sum += nChooseK(uint32_t(i - 1), uint32_t(j)) * b[size_t(j)];
        b[size_t(i)] = std::round(sum);
    }
    // The vector starts with at least two entries; this cuts it to b[0] alone for n of 0 or less.
    b.resize(size_t(std::max(n, 0)) + 1);
    return b;
}

// Returns 0 when nSub is within the limit and otherwise the result of the error message. The Bell
// number is computed just for that message, together with 2^n - 1, the number of non-empty sets of
// subsets that could form a block.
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

// Puts every subset in a block of its own. A scheme is held twice: head[b] and next[] chain the
// members of block b, with -1 at the end of a chain, and blockOf[k] gives the block of subset k.
// The two must agree after each change.
void initScheme(Scheme* s, int nSub) {
    s->nSub = nSub;
    s->nBlocks = nSub;
    s->next.assign(size_t(nSub), -1);
    s->head.resize(size_t(nSub));
    s->blockOf.resize(size_t(nSub));
    for (int k = 0; k < nSub; ++k)
        s->head[size_t(k)] = s->blockOf[size_t(k)] = k;
}

// Joins block high to block low, which needs low < high < nBlocks. Four single subsets merged with
// low 1 and high 2 give head 0, 1, 3 and blockOf 0, 1, 1, 2, with next[1] = 2.
void mergeBlocks(Scheme* s, int low, int high) {
    // There is one level of undo: these copies replace those of the merge before.
    s->savedNext = s->next;
    s->savedHead = s->head;
    s->savedBlockOf = s->blockOf;
    s->savedNBlocks = s->nBlocks;
    int last = s->head[size_t(low)];
    while (s->next[size_t(last)] >= 0)
        last = s->next[size_t(last)];
    // The chain of high is hung on the tail of low before the loop below overwrites head[high].
    s->next[size_t(last)] = s->head[size_t(high)];
    for (int b = high; b + 1 < s->nBlocks; ++b)
        s->head[size_t(b)] = s->head[size_t(b) + 1];
    --s->nBlocks;
    // Blocks above high move down by one so that the numbers stay 0 to nBlocks - 1. Because low is
    // less than high, its own number does not move.
    for (int k = 0; k < s->nSub; ++k) {
        int& b = s->blockOf[size_t(k)];
        if (b == high)
            b = low;
        else if (b > high)
            --b;
    }
}

// Takes back the latest mergeBlocks and needs one to have been made. Calling it twice restores the
// same state again, not an earlier one.
void undoMerge(Scheme* s) {
    s->next = s->savedNext;
    s->head = s->savedHead;
    s->blockOf = s->savedBlockOf;
    s->nBlocks = s->savedNBlocks;
}

// Lists the members in ascending order of subset, whereas the chain through next follows the order
// of the merges.
std::vector<int> blockMembers(const Scheme& s, int b) {
    std::vector<int> out;
    for (int k = 0; k < s.nSub; ++k)
        if (s.blockOf[size_t(k)] == b) out.push_back(k);
    return out;
}

// Writes subsets counted from 1, blocks parted by a bar: blockOf 0, 1, 0 becomes "1 3|2". The
// number of blocks is taken from the largest label, so labels should run from 0 without gaps.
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

// Bit k stands for subset k, so block 0 of blockOf 0, 1, 0 gives binary 101, or 5. Subsets from
// index 32 on are left out because the shift would not be defined for them.
uint32_t blockMask(const std::vector<int>& blockOf, int b) {
    uint32_t mask = 0;
    for (size_t k = 0; k < blockOf.size() && k < 32; ++k)
        if (blockOf[k] == b) mask |= uint32_t(1) << k;
    return mask;
}

namespace {

// Lets the subset at depth join each block in use or open the next one. Blocks are thus numbered
// by first appearance and each scheme comes up once: three subsets give 000, 001, 010, 011 and
// 012. A non-zero result of visit unwinds the whole recursion.
int recSchemes(std::vector<int>& blockOf, int depth, int nBlocks,
               const std::function<int(const std::vector<int>&, int)>& visit) {
    const int n = int(blockOf.size());
    if (depth == n) return visit(blockOf, nBlocks);
    for (int b = 0; b <= nBlocks; ++b) {
        blockOf[size_t(depth)] = b;
        if (const int r = recSchemes(blockOf, depth + 1, b == nBlocks ? nBlocks + 1 : nBlocks, visit); r != 0)
            return r;
    }
    return 0;
}

} // namespace

// Fixes subset 0 in block 0 and leaves the others to recSchemes. The vector handed to visit is
// reused, so a visitor must copy what it wants to keep. No subsets still means one visit, with an
// empty scheme.
int forEachScheme(int nSub, const std::function<int(const std::vector<int>& blockOf, int nBlocks)>& visit) {
    if (nSub <= 0) {
        const std::vector<int> none;
        return visit(none, 0);
    }
    std::vector<int> blockOf(size_t(nSub), 0);
    return recSchemes(blockOf, 1, 1, visit);
}

// Starts with all subsets apart, tries each pair of blocks, keeps the merge with the lowest score
// and repeats down to one block. Four subsets take 1 + 6 + 3 + 1 = 11 scorings. A score delivered
// along with stop is not used for choosing a merge.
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
        // A score that is not below DBL_MAX, such as infinity or NaN, cannot be picked; if a whole
        // step has none better, bestLow stays -1 and the search ends.
        double stepBest = DBL_MAX;
        int stepNumber = 0, bestLow = -1, bestHigh = -1;
        for (int i = 1; i < s.nBlocks && !stop; ++i) {
            for (int j = 0; j < i && !stop; ++j) {
                mergeBlocks(&s, j, i);
                ++r.nSchemes;
                const double v = score(s, &stop);
                undoMerge(&s);
                if (!stop && v < stepBest) {
                    stepBest = v;
                    stepNumber = r.nSchemes;
                    bestLow = j;
                    bestHigh = i;
                }
            }
        }
        if (stop || bestLow < 0) break;
        // The best merge of the step is made even if it scores worse than the best scheme so far,
        // so the search can pass through a poor step. The result changes on a strictly lower
        // score, and a tie keeps the earlier scheme with more blocks.
        mergeBlocks(&s, bestLow, bestHigh);
        if (r.bestScore > stepBest) {
            r.bestScore = stepBest;
            r.bestNumber = stepNumber;
            r.bestBlockOf = s.blockOf;
        }
    }
    r.stopped = stop;
    return r;
}

// ---- the command ----------------------------------------------------------------------

int doAutoPartCmd() {
    DataInfo* data = activeDataInfo();
    if (data == nullptr || numTreesInMainBuffer(data) == 0)
        return errorMsg(
            858, "One or more trees must be in memory prior to automated model selection or "
                 "partitioning.\tAs long as the tree is reasonable for the data, model selection using the "
                 "methods available here does not depend strongly on the specific topology; a common "
                 "method for getting a base tree is neighbor-joining with either LogDet or Jukes-Cantor "
                 "distances.");
    if (firstCharPartition() == nullptr)
        return errorMsg(
            0, "Automated partitioning requires prior definition of at least one character "
               "partition.\tThis is used to define minimal subsets for combination into larger blocks.");
    // getCmdParams may write into the kept texts, so copies are taken first.
    const KeptOptionText previousPartition = gAutoPartPartition;
    const KeptOptionText previousTree = gAutoPartTree;
    if (getCmdParams(kListAutopartition, nullptr, nullptr) <= 0) {
        gAutoPartPartition = previousPartition;
        gAutoPartTree = previousTree;
        return 1;
    }
    NexObj* obj =
        gAutoPartPartition.text[0] != '\0' ? findMatchingCharPartition(gAutoPartPartition.text) : nullptr;
    if (obj == nullptr)
        return errorMsg(
            0,
            "You must specify a previously defined character partition.\tThis partition defines the "
            "minimal subsets to (possibly) be assembled into larger blocks.  The command-line option is "
            "\"%s=<charpartition-name>\".",
            optionName(kListAutopartition, &gAutoPartPartition));
    uint32_t nSub = 0;
    // Just the count is wanted here, so the array is released at once.
    int32_t* subsets = getIncludedPtnSubsets(getNexPtn(obj), data, &nSub);
    std::free(subsets);
    const bool all = autoPartOpt.method == 0;
    if (all && checkAllSchemesLimits(int(nSub)) != 0) return 1;
    const std::vector<double> bell = bellNumbers(int(nSub));
    const double nSchemes = nSub < 2 ? 1.0 : bell[nSub];
    // For the greedy search this is n singles, n(n-1)/2 pairs in the first step and, in later
    // steps, the newly merged block with each other block. Four subsets give 4 + 6 + 2 + 1 = 13,
    // which is 4 * 3 + 1; the full search gives 2^4 - 1 = 15.
    const double nBlockSubsets =
        all ? std::ldexp(1.0, int(nSub)) - 1.0 : double(nSub) * double(nSub > 0 ? nSub - 1 : 0) + 1.0;
    static const char* const kCrit[3] = {"AIC", "AICc", "BIC"};
    static const char* const kSets[5] = {"j3", "j5", "j7", "j11", "gtr"};
    myprintf("\nSearching for optimal partitioning according to %s %s:\n", kCrit[autoPartOpt.criterion % 3],
             all ? "by evaluation of all possible schemes" : "using greedy search");
    myprintf("    Character partition = %s\n", obj->name);
    myprintf("    Number of possible partitioning schemes = %g\n", nSchemes);
    myprintf("    Number of block subsets to be evaluated = %g\n", nBlockSubsets);
    myprintf("    Candidate model set = %s\n", kSets[autoPartOpt.modelset % 5]);
    myprintf("    Equilibrium state frequencies = %s\n",
             autoPartOpt.stateFreq == 0 ? "estimated" : "empirical");
    // Each block needs its own model and rate multiplier on the one tree,
    // which the likelihood engine cannot yet compute.
    return errorMsg(0, "Partitioning schemes cannot be evaluated in this version: the likelihood engine does "
                       "not yet compute a tree under a model partition.");
}
