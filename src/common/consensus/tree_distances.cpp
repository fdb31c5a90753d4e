// The TreeDist command: the bookkeeping every measure shares (the record,
// the result sink, the tables, the histogram and the distance file) and the
// split-based measures with the all-pairs Robinson-Foulds distance.
#include "src/common/consensus/tree_distances.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "src/common/consensus/consensus_commands.h"
#include "src/common/consensus/consensus_settings.h"
#include "src/common/search/freq_dist.h"
#include "src/common/data/data_info.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/search/tree_filter.h"
#include "src/common/trees/rooting.h"
#include "src/common/trees/splits.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_generation.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/trees/tree_restructure.h"
#include "src/common/data/engine_calls.h"
#include "zek/base/bit_vector.h"
#include "zek/base/int_set.h"
#include "zek/base/memory.h"
#include "zek/base/strings.h"
#include "zek/base/time_info.h"
#include "zek/base/vector.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/aux_output.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/progress.h"
#include "zek/io/status_line.h"
#include "zek/io/stream.h"
#include "zek/io/front_end.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"

// Largest number of trees fastRF puts into one block. Its table of shared splits takes the square
// of this in 32-bit counters, 2048 * 2048 * 4 bytes = 16 MiB, so doubling the limit takes four
// times the memory. With more trees than this, pairs come block by block and doTreeDistCmd defers
// the file.
uint32_t gTreeDistCacheLimit = 2048;

namespace {

// Indexed by the measure constant for the status line and the titles, so the order must follow the
// constants' values and a new measure needs its name at its own index.
const char* const kTreeDistStr[] = {
    "RF (= symmetric difference)", "\"d1\" agreement", "\"d\" agreement", "ABC", "matching",
    "Kuhner-Felsenstein Bs",       "path-length"};

uint32_t wordsFor(uint32_t n) {
    return (n + 63) / 64;
}

// Prints one line holding drawing codes with the box translation on.
void printBoxText(const std::string& line) {
    const bool translating = setOutputTranslation(true);
    myprintf("%s", line.c_str());
    setOutputTranslation(translating);
}

// Confirmation is asked for just when an abort is pending, and a user who declines it lets the
// work go on.
bool stopRequested() {
    return getAbortedStatus() != 0 && confirmAbortRequest();
}

} // namespace

// ---------------------------------------------------------------------------
// Splits
// ---------------------------------------------------------------------------

void normaliseUnrootedSplit(uint64_t* s, uint32_t n) {
    // A bipartition has two complementary bit sets; taking the one without taxon 0 makes equal
    // bipartitions equal bit by bit. With 5 taxa, {0,1} becomes {2,3,4}. When n is a multiple of
    // 64 no mask is applied, since one built with a shift of 0 would be zero and wipe the last
    // word.
    if (n == 0 || !testBit(s, 0)) return;
    const uint32_t w = wordsFor(n);
    for (uint32_t i = 0; i < w; i++)
        s[i] = ~s[i];
    // Bits beyond the last taxon stay clear, whatever n is.
    if (n % 64 != 0) s[w - 1] &= (uint64_t(1) << (n % 64)) - 1;
}

// Rooted groups keep their bits as they are, since a cluster and its complement are different
// groups there. Lists that are compared with each other must be made with the same n and the same
// rooted setting.
void makeNormalisedSplits(Tree* tree, SplitsList* list, uint32_t n, bool rooted) {
    makeSplitsListFromTree(tree, list);
    if (rooted) return;
    for (uint32_t i = 0; i < numSplitsInList(list); i++)
        normaliseUnrootedSplit(getSplitFromList(list, i), n);
}

namespace {

// Nontrivial distinct groups of a list, read as the tree filter reads them:
// unrooted bipartitions need two taxa on each side.
uint32_t countNontrivial(const SplitsList* list, uint32_t n, bool rooted) {
    const uint32_t w = wordsFor(n);
    uint32_t c = 0;
    for (uint32_t i = 0; i < numSplitsInList(list); i++) {
        const uint64_t* s = getSplitFromList(list, i);
        uint32_t ones = 0;
        for (uint32_t k = 0; k < w; k++)
            ones += uint32_t(__builtin_popcountll(s[k]));
        // With 6 taxa, unrooted groups of 2 to 4 taxa count. The upper bound is written as ones +
        // 2 > n because n - 2 would wrap for fewer than two taxa.
        if (ones < 1 || (!rooted && (ones < 2 || ones + 2 > n))) continue;
        c++;
    }
    return c;
}

} // namespace

// list must hold the other tree's splits, already normalised; those of tree are built here in a
// temporary list. fn is filled in when fp is given as well. A list that cannot be allocated gives
// 0, with fp and fn untouched.
uint32_t robinsonFouldsDist(const SplitsList* list, Tree* tree, uint32_t n, bool rooted, uint32_t* fp,
                            uint32_t* fn) {
    SplitsList* mine = createSplitsList(std::max<uint32_t>(n, 4), n, false);
    if (mine == nullptr) return 0;
    makeNormalisedSplits(tree, mine, n, rooted);
    // The symmetric difference of the tree filter, which reads unrooted
    // groups as bipartitions whatever tip a tree hangs from.
    const uint32_t d = robinsonFouldsDist(list, mine, n, rooted);
    // With 3 groups on the tree, 2 on the list and 1 in common, d is 3 and the difference 1, so fp
    // = (3 + 1) / 2 = 2 and fn = 3 - 2 = 1. The halving is exact because d and the difference are
    // either both even or both odd.
    if (fp != nullptr) {
        // fp + fn = d and fp - fn = |tree| - |list|.
        const int64_t diff =
            int64_t(countNontrivial(mine, n, rooted)) - int64_t(countNontrivial(list, n, rooted));
        *fp = uint32_t((int64_t(d) + diff) / 2);
        if (fn != nullptr) *fn = d - *fp;
    }
    destroySplitsList(mine);
    return d;
}

// ---------------------------------------------------------------------------
// Loading trees
// ---------------------------------------------------------------------------

int getTreeForTreeDist(uint32_t number, Tree* tree, bool check) {
    if (getTree(nullptr, number, tree) != 0) return 1;
    if (check && verifyTreeContainsAllTaxa(tree, int(number), "; cannot compute tree distances") != 0)
        return 1;
    return 0;
}

int getTreeForContinuousDist(uint32_t number, Tree* tree, bool unroot, bool check) {
    if (getTreeForTreeDist(number, tree, check) != 0) return 1;
    if (unroot && (tree->flags & TREE_ROOTED)) {
        derootTree(tree, nullptr, 1);
        setTraversalSeq(tree);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Recording distances
// ---------------------------------------------------------------------------

namespace {

void writeFileValue(const TreeDistInfo* tdi, double d) {
    if (tdi->realValued)
        auxPrintf("\t%.6f", d);
    else
        auxPrintf("\t%d", int(std::lround(d)));
}

// Written with the first output to the file; the flag keeps later calls from repeating it. In the
// pairwise layout it includes the first tree's row, which has no earlier tree to list: for trees
// 3, 5 and 8 there is a line with these three numbers and then a line with 3 and 0.
void writeFileHeader(TreeDistInfo* tdi) {
    if (tdi->fileHeaderDone) return;
    tdi->fileHeaderDone = true;
    if (tdi->refTree != 0) {
        auxPrintf("tree\tdistance to tree %u\n", tdi->refTree);
        return;
    }
    auxPuts("tree");
    for (uint32_t t : tdi->trees)
        auxPrintf("\t%u", t);
    auxPuts("\n");
    auxPrintf("%d\t0\n", int(tdi->trees[0]));
}

// Writes the rows of the lower triangle that are complete in the matrix,
// from the file's next position on.
void writeFileRows(TreeDistInfo* tdi, uint32_t upTo) {
    const uint32_t count = uint32_t(tdi->trees.size());
    // Row 0 is the header's diagonal.
    tdi->fileNextRow = std::max(tdi->fileNextRow, 1u);
    while (tdi->fileNextRow < count && tdi->fileNextRow < upTo) {
        const uint32_t i = tdi->fileNextRow;
        auxPrintf("%d", int(tdi->trees[i]));
        // Row i starts after the 1 + 2 + ... + (i - 1) entries of the rows before it, so row 3,
        // column 1 is entry 3 + 1 = 4.
        for (uint32_t j = 0; j < i; j++)
            writeFileValue(tdi, tdi->matrix[size_t(i) * (i - 1) / 2 + j]);
        auxPuts("\t0\n");
        tdi->fileNextRow++;
        tdi->fileNextCol = 0;
    }
}

} // namespace

// Takes in one distance from any of the measures. A negative row means a distance to the reference
// tree, with column as the other tree's position in tdi->trees; otherwise row must be above
// column. The arrays must already have the sizes doTreeDistCmd gives them. Returns 0 to go on or 2
// after a confirmed stop, which callers pass on.
int finishOneTreeDistance(TreeDistInfo* tdi, double d, double fp, double fn, int32_t row, uint32_t column,
                          bool advance) {
    const bool reference = row < 0;
    if (tdi->showAll || (!reference && tdi->fileDeferred)) {
        if (reference)
            tdi->refDist[column] = d;
        else
            tdi->matrix[size_t(row) * size_t(row - 1) / 2 + column] = d;
    }
    tdi->minDist = std::min(tdi->minDist, d);
    tdi->maxDist = std::max(tdi->maxDist, d);
    if (tdi->FD) {
        if (tdi->useFreqDist) {
            updateFreqDistData(tdi->fd, d);
        } else {
            // Values beyond the histogram are left out of the tally, though minDist and maxDist
            // have taken them in. One odd value is enough to clear evenOnly, after which
            // showTreeDistFD lists odd rows too.
            const auto k = uint32_t(std::max(0.0, std::floor(d)));
            if (k < tdi->histo.size()) tdi->histo[k]++;
            if (!tdi->realValued && (k & 1u) != 0) tdi->evenOnly = false;
        }
    }
    if (reference && tdi->showAll && tdi->measure == kTdRfSymDiff) {
        tdi->falsePos[column] = fp;
        tdi->falseNeg[column] = fn;
    }
    if (tdi->file != nullptr) {
        AuxOut* previous = setActiveAuxOut(tdi->file);
        writeFileHeader(tdi);
        if (reference) {
            auxPrintf("%d\t", int(tdi->trees[column]));
            if (tdi->realValued)
                auxPrintf("%.6f\n", d);
            else
                auxPrintf("%d\n", int(std::lround(d)));
        } else if (!tdi->fileDeferred) {
            // Pairs come row by row: each row starts with its tree and ends
            // with the zero of the diagonal.
            if (column == 0) auxPrintf("%d", int(tdi->trees[uint32_t(row)]));
            writeFileValue(tdi, d);
            if (column + 1 == uint32_t(row)) auxPuts("\t0\n");
        }
        setActiveAuxOut(previous);
    }
    // fastRF passes false, since it moves the meter for each tree it loads.
    if (advance && tdi->progress != nullptr) {
        incrementProgressValue(tdi->progress);
    }
    if (getAbortedStatus() != 0 && stopRequested()) return 2;
    return 0;
}

// ---------------------------------------------------------------------------
// Split-based distances and the all-pairs RF
// ---------------------------------------------------------------------------

int fastRF(TreeDistInfo* tdi, Tree* tree) {
    // Finds the splits two trees share by going through a table of splits and the trees that hold
    // each one, which saves comparing the lists of each pair. The distance is then the two split
    // counts less twice the shared ones, for instance 5 + 4 - 2 * 3 = 3.
    const uint32_t count = uint32_t(tdi->trees.size());
    if (count < 2) return 0;
    const uint32_t n = tdi->n;
    const uint32_t cache = std::min(count, std::max<uint32_t>(gTreeDistCacheLimit, 1));
    const uint32_t m = std::max<uint32_t>(tdi->m, 1);
    SplitsTable* table = createSplitsTable(n, std::min(count, 5u) * m, kSplitsOccurrences);
    if (table == nullptr) return 1;
    // Two blocks of up to cache trees can be in the table at once, with room for m splits per
    // tree; enterTree gives up before going past this.
    const size_t occCapacity = size_t(2) * m * cache + 2;
    table->occNext = static_cast<int32_t*>(allocArray(sizeof(int32_t), occCapacity));
    table->occValue = static_cast<uint32_t*>(allocArray(sizeof(uint32_t), occCapacity));
    std::vector<uint32_t> splitCount(count);
    std::vector<uint32_t> shared(size_t(cache) * cache);
    uint64_t* scratch = allocBitVec(std::max<uint32_t>(n, 1));
    const uint32_t w = wordsFor(n);
    int result = 0;
    if (table->occNext == nullptr || table->occValue == nullptr || scratch == nullptr) result = 1;

    // The fast RF takes a tree that lacks taxa as it is (the other measures
    // refuse it), but says so once for each such tree.
    std::vector<bool> warned(count, false);
    // Enters the splits of tree position p (slot s of the current block).
    auto enterTree = [&](uint32_t p, uint32_t slot) -> int {
        if (getTree(nullptr, tdi->trees[p], tree) != 0) return 1;
        makeAllLeafSets(tree);
        checkTraversalSeq(tree);
        if (!warned[p] && countTips(tree) < n) {
            warned[p] = true;
            warningMsg(0,
                       "Tree %u lacks one or more taxa: its Robinson-Foulds distances count only the splits "
                       "of the taxa it holds.",
                       tdi->trees[p]);
        }
        TreeNode* basal = getFirstFork(tree);
        uint32_t s = 0;
        // The walk starts after the first fork, so the group below that fork as a whole is not
        // entered. Tips are passed over too, as their splits are on every tree that holds them.
        for (TreeNode* v = basal != nullptr ? basal->next : nullptr; v != nullptr; v = v->next) {
            if (v->firstChild == nullptr) continue;
            copyBitVec(v->leafSet, scratch, w);
            if (!tdi->rooted) normaliseUnrootedSplit(scratch, n);
            if (size_t(table->occCount) + 1 >= occCapacity) return 1;
            // The new occurrence is marked as the end of a chain before the split is entered;
            // accumulate stops at a negative link.
            table->occNext[table->occCount] = -1;
            if (updateTableWithSplit(table, scratch, 1.0, 0.0, slot, true) == nullptr) return 1;
            s++;
        }
        splitCount[p] = s;
        return 0;
    };
    // Adds the pairs of trees holding one split; slots below `split` belong
    // to the column block, the others to the row block (same block: split 0).
    auto accumulate = [&](uint32_t rowBase, uint32_t colBase, bool sameBlock, uint32_t split) {
        const uint32_t nsplits = numSplitsInTable(table);
        const auto* first = static_cast<const int32_t*>(getVectorData(table->firstOcc));
        std::vector<uint32_t> holders;
        for (uint32_t d = 0; d < nsplits; d++) {
            // A split's chain gives the slots of the trees that hold it, and each pair of them
            // shares one more split. With two blocks loaded, pairs inside one block are passed
            // over, because they are counted when that block is paired with itself.
            holders.clear();
            for (int32_t k = first[d]; k >= 0; k = table->occNext[k])
                holders.push_back(table->occValue[k]);
            if (holders.size() < 2) continue;
            for (size_t a = 0; a < holders.size(); a++)
                for (size_t b = a + 1; b < holders.size(); b++) {
                    const uint32_t x = holders[a], y = holders[b]; // x < y (entry order)
                    if (sameBlock)
                        shared[size_t(y) * cache + x]++;
                    else if (x < split && y >= split)
                        shared[size_t(y - split) * cache + x]++;
                }
        }
        (void)rowBase;
        (void)colBase;
    };

    // All trees fit into one block here, so each is loaded once and the pairs come out row by row,
    // which lets finishOneTreeDistance write the file as it goes.
    if (result == 0 && count <= cache) {
        if (tdi->progress != nullptr) {
            setProgressValue(tdi->progress, 0);
            resetMaxProgressValue(tdi->progress, int(count));
        }
        for (uint32_t p = 0; p < count && result == 0; p++) {
            if (enterTree(p, p) != 0) result = 1;
            if (result == 0 && tdi->progress != nullptr) incrementProgressValue(tdi->progress);
            if (result == 0 && getAbortedStatus() != 0 && stopRequested()) result = 2;
        }
        if (result == 0) accumulate(0, 0, true, 0);
        for (uint32_t j = 1; j < count && result == 0; j++)
            for (uint32_t k = 0; k < j && result == 0; k++) {
                const double d = double(splitCount[j]) + splitCount[k] - 2.0 * shared[size_t(j) * cache + k];
                result = finishOneTreeDistance(tdi, d, 0, 0, int32_t(j), k, false);
            }
    } else if (result == 0) {
        const uint32_t blocks = (count + cache - 1) / cache;
        // Each tree is loaded once for its own block and once for each other block. With 5000
        // trees and 2048 per block there are 3 blocks, so the meter runs to 5000 + 5000 * (4999 /
        // 2048) = 15000.
        if (tdi->progress != nullptr)
            resetMaxProgressValue(tdi->progress, int(count + count * ((count - 1) / cache)));
        for (uint32_t rb = 0; rb < blocks && result == 0; rb++) {
            const uint32_t r0 = rb * cache, r1 = std::min(count, r0 + cache);
            for (uint32_t cb = 0; cb <= rb && result == 0; cb++) {
                const uint32_t c0 = cb * cache, c1 = std::min(count, c0 + cache);
                // Slots are numbered afresh for each pair of blocks, so the table, its occurrence
                // counter and the shared counts must all be cleared together, or trees of an
                // earlier pair would be counted under the new slots.
                resetSplitsTable(table);
                table->occCount = 0;
                std::fill(shared.begin(), shared.end(), 0u);
                const bool same = rb == cb;
                // Column-block trees take slots 0..; row-block trees follow.
                for (uint32_t p = c0; p < c1 && result == 0; p++) {
                    if (enterTree(p, p - c0) != 0) result = 1;
                    if (result == 0 && tdi->progress != nullptr) incrementProgressValue(tdi->progress);
                }
                if (!same)
                    for (uint32_t p = r0; p < r1 && result == 0; p++) {
                        // A column block that comes before the row block is full, so the row slots
                        // can start at cache, the same boundary that accumulate gets as split.
                        if (enterTree(p, cache + (p - r0)) != 0) result = 1;
                        if (result == 0 && tdi->progress != nullptr) incrementProgressValue(tdi->progress);
                    }
                if (result == 0 && getAbortedStatus() != 0 && stopRequested()) result = 2;
                if (result != 0) break;
                accumulate(r0, c0, same, cache);
                // k < j keeps a block paired with itself to the lower triangle. Each row comes out
                // one block of columns at a time, so its distances are not consecutive, and a file
                // has to wait for the full matrix.
                for (uint32_t j = r0; j < r1 && result == 0; j++)
                    for (uint32_t k = c0; k < c1 && k < j && result == 0; k++) {
                        const uint32_t sj = same ? j - r0 : j - r0, sk = k - c0;
                        const double d =
                            double(splitCount[j]) + splitCount[k] - 2.0 * shared[size_t(sj) * cache + sk];
                        result = finishOneTreeDistance(tdi, d, 0, 0, int32_t(j), k, false);
                    }
            }
        }
    }
    if (tdi->progress != nullptr) setProgressValue(tdi->progress, getMaxProgress(tdi->progress));
    if (scratch != nullptr) deallocBitVec(scratch);
    destroySplitsTable(table);
    return result;
}

// Handles the matching, ABC and Robinson-Foulds measures. list keeps the splits of the first tree
// through a whole row of comparisons while list2 is scratch for the second, so list must be
// refilled when tree changes. Without a reference tree, Robinson-Foulds goes to fastRF, which
// builds its own table.
int calcSplitBasedDistances(TreeDistInfo* tdi) {
    const uint32_t n = tdi->n;
    const uint32_t count = uint32_t(tdi->trees.size());
    SplitsList* list = createSplitsList(std::max<uint32_t>(tdi->m, 4), n, false);
    SplitsList* list2 = createSplitsList(std::max<uint32_t>(tdi->m, 4), n, false);
    Tree* tree = createTreeN(n, tdi->data->ntax, 1);
    Tree* tree2 = createTreeN(n, tdi->data->ntax, 1);
    LAPMatching* work =
        tdi->measure == kTdMatching ? createLAPMatching(std::max<uint32_t>(tdi->m, 1)) : nullptr;
    tdi->minDist = kTreeDistNone;
    tdi->maxDist = 0;
    tdi->evenOnly = true;
    int result = 0;
    if (list == nullptr || list2 == nullptr || tree == nullptr || tree2 == nullptr ||
        (tdi->measure == kTdMatching && work == nullptr))
        result = 1;
    // Expects list to hold the splits of first. Of the three measures, Robinson-Foulds alone sets
    // fp and fn; the others leave them as given.
    auto compare = [&](Tree* first, Tree* second, uint32_t* fp, uint32_t* fn) -> double {
        switch (tdi->measure) {
        case kTdMatching:
            return matchingDist(list, list2, second, n, tdi->rooted, work);
        case kTdABC:
            makeNormalisedSplits(second, list2, n, tdi->rooted);
            return abcDist(first, list, second, list2, n);
        default:
            return robinsonFouldsDist(list, second, n, tdi->rooted, fp, fn);
        }
    };
    if (result == 0 && tdi->refTree != 0) {
        if (getTreeForTreeDist(tdi->refTree, tree, true) != 0)
            result = 1;
        else
            makeNormalisedSplits(tree, list, n, tdi->rooted);
        for (uint32_t i = 0; i < count && result == 0; i++) {
            // The reference is in tdi->trees as well. Its entry keeps its starting 0, and
            // showTreeDistArray prints a dash there.
            if (i == tdi->refPos) continue;
            if (getTreeForTreeDist(tdi->trees[i], tree2, true) != 0) {
                result = 1;
                break;
            }
            uint32_t fp = 0, fn = 0;
            const double d = compare(tree, tree2, &fp, &fn);
            result = finishOneTreeDistance(tdi, d, fp, fn, -1, i, true);
        }
    } else if (result == 0 && tdi->measure == kTdRfSymDiff) {
        result = fastRF(tdi, tree);
    } else if (result == 0) {
        for (uint32_t i = 0; i < count && result == 0; i++) {
            if (getTreeForTreeDist(tdi->trees[i], tree, true) != 0) {
                result = 1;
                break;
            }
            // The first tree has no earlier one to be compared with, but loading it has already
            // checked its taxa.
            if (i == 0) continue;
            makeNormalisedSplits(tree, list, n, tdi->rooted);
            for (uint32_t j = 0; j < i && result == 0; j++) {
                if (getTreeForTreeDist(tdi->trees[j], tree2, true) != 0) {
                    result = 1;
                    break;
                }
                const double d = compare(tree, tree2, nullptr, nullptr);
                result = finishOneTreeDistance(tdi, d, 0, 0, int32_t(i), j, true);
            }
        }
    }
    destroyLAPMatching(work);
    destroyTree(tree2, 1);
    destroyTree(tree, 1);
    destroySplitsList(list2);
    destroySplitsList(list);
    return result;
}

// ---------------------------------------------------------------------------
// Output
// ---------------------------------------------------------------------------

namespace {

// Drops the 16 characters of "Distribution of " with which treeDistThreadProc starts its titles,
// so "Distribution of ABC distances between trees" becomes "ABC distances between trees". Titles
// of up to 16 characters are kept whole.
std::string tableTitle(const char* title) {
    std::string t = std::strlen(title) > 16 ? std::string(title + 16) : std::string(title);
    if (!t.empty()) t[0] = char(std::toupper(static_cast<unsigned char>(t[0])));
    return t;
}

// Leaves room for the largest tree number, which is the last because the list ascends, and for the
// largest distance, plus one blank. Trees up to 120 with whole distances up to 14 take 1 + max(3,
// 2) = 4 columns.
int columnWidth(const TreeDistInfo* tdi) {
    const int treeDigits = numDigits(tdi->trees.empty() ? 1u : tdi->trees.back());
    const double largest = tdi->maxDist;
    const int distDigits =
        tdi->realValued ? numDigitsFlt(largest, 4) : numDigits(uint32_t(std::lround(largest)));
    return 1 + std::max(treeDigits, distDigits);
}

int showTreeDistMatrix(const char* title, const TreeDistInfo* tdi) {
    const uint32_t count = uint32_t(tdi->trees.size());
    const int labelWidth = numDigits(tdi->trees.empty() ? 1u : tdi->trees.back()) + 1;
    const int width = columnWidth(tdi);
    const int decimals = tdi->realValued ? 4 : 0;
    const uint32_t perBlock = uint32_t(std::max(maxOutputColumns(width, labelWidth, nullptr), 1));
    const std::string head = tableTitle(title);
    for (uint32_t b = 0; b < count; b += perBlock) {
        if (getAbortedStatus() != 0 && stopRequested()) return 2;
        myprintf("\n%c%s", head[0], head.c_str() + 1);
        if (b != 0) myprintf(" (continued)");
        myprintf("\n\n%*s", labelWidth, "");
        const uint32_t end = std::min(count, b + perBlock);
        for (uint32_t c = b; c < end; c++)
            myprintf("%*d", width, int(tdi->trees[c]));
        myprintf("\n");
        // Rows before b have no entries in these columns of the lower triangle, so each block
        // starts at its own first column. Testing for the diagonal first also keeps row 0 from
        // being looked up in the matrix, where it has no entries.
        for (uint32_t r = b; r < count; r++) {
            myprintf("%-*d", labelWidth, int(tdi->trees[r]));
            for (uint32_t c = b; c < end && c <= r; c++) {
                if (c == r)
                    myprintf("%*s", width, "-");
                else
                    myprintf("%*.*f", width, decimals, tdi->matrix[size_t(r) * (r - 1) / 2 + c]);
            }
            myprintf("\n");
        }
    }
    return 0;
}

} // namespace

void showTreeDistArray(const char* title, const TreeDistInfo* tdi) {
    const uint32_t count = uint32_t(tdi->trees.size());
    const int width = columnWidth(tdi);
    const int decimals = tdi->realValued ? 4 : 0;
    // 13 is the width of the "Tree number" heading with its two blanks, and row pads its labels to
    // the same width so that the columns line up. At least one column per block keeps the loop
    // moving.
    const uint32_t perBlock = uint32_t(std::max(maxOutputColumns(width, 13, nullptr), 1));
    const std::string head = tableTitle(title);
    const bool rates = tdi->errorRates && tdi->measure == kTdRfSymDiff;
    for (uint32_t b = 0; b < count; b += perBlock) {
        if (getAbortedStatus() != 0 && stopRequested()) return;
        if (b == 0) myprintf("\n%c%s", head[0], head.c_str() + 1);
        myprintf("\n\nTree number  ");
        const uint32_t end = std::min(count, b + perBlock);
        for (uint32_t c = b; c < end; c++)
            myprintf("%*d", width, int(tdi->trees[c]));
        myprintf("\n");
        auto row = [&](const char* label, const std::vector<double>& values, int places) {
            myprintf("%-*s", 13, label);
            for (uint32_t c = b; c < end; c++) {
                if (c == tdi->refPos)
                    myprintf("%*c", width, '-');
                else
                    myprintf("%*.*f", width, places, values[c]);
            }
            myprintf("\n");
        };
        row("Distance", tdi->refDist, decimals);
        if (rates) {
            row("False +", tdi->falsePos, 0);
            row("False -", tdi->falseNeg, 0);
        }
    }
}

void showTreeDistFD(const char* title, TreeDistInfo* tdi) {
    if (tdi->useFreqDist) {
        forceBlankLine();
        showFreqDist(tdi->fd, title, true);
        return;
    }
    if (tdi->minDist == kTreeDistNone) return;
    const int lo = int(std::floor(tdi->minDist));
    const int hi = std::min(int(std::floor(tdi->maxDist)), int(tdi->histo.size()) - 1);
    // When the tallied values were all even, the odd rows would be empty and are passed over: a
    // range of 2 to 6 prints 2, 4 and 6. Starting from lo works because the smallest value is then
    // even itself.
    const int step = tdi->evenOnly && !tdi->realValued ? 2 : 1;
    if (hi < lo) return;
    uint32_t largest = 0;
    for (int d = lo; d <= hi; d += step)
        largest = std::max(largest, tdi->histo[size_t(d)]);
    if (largest == 0) return;
    const bool normalised = tdi->normaliser != kTreeDistNone;
    const int countWidth = numDigits(largest);
    const int valueWidth = numDigits(uint32_t(std::max(hi, 0)));
    // The added widths match the labels built below. A blank, two brackets and five characters
    // such as 0.250 make 8; the .00, the dash and the .99 around two values make 7.
    const int labelWidth = normalised ? valueWidth + 8 : tdi->realValued ? 2 * valueWidth + 7 : valueWidth;
    const int barSpace = std::max(maxOutputColumns(1, countWidth + labelWidth + 4, nullptr), 2);
    // The fullest row gets barSpace - 1 marks and the others their share, rounded to the nearest.
    // With a barSpace of 61 and a largest count of 30, a count of 10 gets 20 marks. The return for
    // a largest count of 0 comes first because this divides by it.
    const double scale = double(barSpace - 1) / largest;
    myprintf("\n%s\n\n", title);
    if (tdi->realValued)
        myprintf("%*s\n", labelWidth, "D range");
    else
        myprintf("%*s%s\n", valueWidth, "D", normalised ? "  normD" : "");
    drawFDTopBotLine(labelWidth, barSpace + countWidth + 3, kDrawUpperLeft);
    for (int d = lo; d <= hi; d += step) {
        if (getAbortedStatus() != 0 && stopRequested()) return;
        const uint32_t c = tdi->histo[size_t(d)];
        const auto bar = size_t(std::floor(c * scale + 0.5));
        char label[128];
        if (normalised)
            std::snprintf(label, sizeof label, "%*d (%4.3f) %c", valueWidth, d, d / tdi->normaliser,
                          char(kDrawVertLine));
        else if (tdi->realValued)
            std::snprintf(label, sizeof label, "%*d.00-%*d.99 %c", valueWidth, d, valueWidth, d,
                          char(kDrawVertLine));
        else
            std::snprintf(label, sizeof label, "%*d %c", valueWidth, d, char(kDrawVertLine));
        std::string line = label;
        line.append(bar, char(kDrawFilledCircle));
        char tail[32];
        std::snprintf(tail, sizeof tail, " (%u)\n", c);
        line += tail;
        printBoxText(line);
    }
    drawFDTopBotLine(labelWidth, barSpace + countWidth + 3, kDrawLowerLeft);
}

namespace {

// Computes the distances, completes the file and then prints. A nonzero result from the measure
// ends it before deferred rows or tables are written. A confirmed stop during the output gives 2,
// so the caller does not report the run as finished.
int treeDistThreadProc(void* arg) {
    auto* tdi = static_cast<TreeDistInfo*>(arg);
    int result;
    switch (tdi->measure) {
    case kTdAgD1:
    case kTdAgreement:
        result = calcAgreementMetricDistances(tdi);
        break;
    case kTdKF:
        result = calcKuhnerFelsensteinDistances(tdi);
        break;
    case kTdPathLength:
        result = calcPathLenTreeDistances(tdi);
        break;
    default:
        result = calcSplitBasedDistances(tdi);
        break;
    }
    if (result != 0) return result;
    // The matrix is complete at this point, so a deferred file can get its rows in order.
    if (tdi->file != nullptr && tdi->fileDeferred && tdi->trees.size() > 1) {
        AuxOut* previous = setActiveAuxOut(tdi->file);
        writeFileHeader(tdi);
        writeFileRows(tdi, uint32_t(tdi->trees.size()));
        setActiveAuxOut(previous);
    }
    if (tdi->progress != nullptr) hideProgressWindow(tdi->progress);
    char title[256];
    int len = std::snprintf(title, sizeof title, "Distribution of %s distances ", kTreeDistStr[tdi->measure]);
    if (tdi->refTree != 0)
        len += std::snprintf(title + len, sizeof title - size_t(len), "to tree %u", tdi->refTree);
    else
        len += std::snprintf(title + len, sizeof title - size_t(len), "between trees");
    if (tdi->measure == kTdPathLength)
        std::snprintf(title + len, sizeof title - size_t(len), " (computed using %s algorithm)",
                      plDistAlgString(tdOpt.plDistAlg));
    if (tdi->showAll) {
        if (tdi->refTree != 0)
            showTreeDistArray(title, tdi);
        else if (showTreeDistMatrix(title, tdi) == 2)
            return 2;
    }
    if (getAbortedStatus() != 0 && stopRequested()) return 2;
    if (tdi->FD) showTreeDistFD(title, tdi);
    return getAbortedStatus() != 0 && stopRequested() ? 2 : 0;
}

} // namespace

// Reads the options, fills the record, runs the work on a second thread and cleans up. Exits taken
// after busy mode is switched on must release kept and switch it off themselves, because they do
// not reach the clean-up at the end.
int doTreeDistCmd() {
    DataInfo* data = activeDataInfo();
    // Chosen from a menu without taxa, asking for the dialog says what is
    // missing (a typed command does not get this far).
    if (inMenuMode() && (activeDataBlockFlags() & kDataHasTaxa) == 0) {
        frontEnd().commandDialog(kListTreeDist);
        return 1;
    }
    if (data == nullptr) return 1;
    RBSet** listVar = &gTreeSets[kTreeSetTreeDist];
    RBSet* kept = nullptr;
    if (const int r = initTreeListSetWithCheck(listVar, &kept, true, true); r != 0) return r < 0 ? 1 : r;
    setBusyMode(1);
    gReplaceFile = false;
    gAppendToFile = false;
    int result = 0;
    // Chosen from a menu, the dialog sets the trees, the options and the
    // file (none unless its box is checked); typed, they are read.
    const int dialog = inMenuMode() ? frontEnd().commandDialog(kListTreeDist) : kNoCommandDialog;
    // For a typed command the file name is emptied before the options are read, so a name from an
    // earlier run does not carry over.
    if (dialog == kNoCommandDialog) tdOpt.file[0] = '\0';
    if (dialog != kNoCommandDialog
            ? dialog != 0
            : getTreeList(*listVar, true, false) != 0 || getCmdParams(kListTreeDist, nullptr, nullptr) <= 0) {
        result = 1;
    } else if (!tdOpt.showAll && !tdOpt.FD) {
        errorMsg(727, "Nothing for \"%s\" to do. Request either 'ShowAll' or 'FD'.", "TreeDist");
        result = 1;
    } else if (tdOpt.refTree < 0 || uint32_t(tdOpt.refTree) > numTreesInMainBuffer(nullptr)) {
        errorMsg(749, "You must specify a tree number between %d and %d", 1,
                 int(numTreesInMainBuffer(nullptr)));
        result = 1;
    }
    const bool save = tdOpt.file[0] != '\0';
    // After an error or a cancelled dialog, the tree set goes back to the copy in kept, if there
    // is one.
    if (result != 0) {
        if (kept != nullptr) copySet(kept, *listVar);
        destroySet(kept);
        setBusyMode(0);
        return 1;
    }
    if ((tdOpt.measure == kTdAgD1 || tdOpt.measure == kTdAgreement) && checkRootingOption(data) != 0) {
        destroySet(kept);
        setBusyMode(0);
        return 1;
    }
    const int measure = tdOpt.measure;
    setStatusText("Computing %s distances...", kTreeDistStr[measure]);
    // The set counts trees from 0 and refTree from 1. Adding the reference makes sure that the
    // search for refPos below finds it, even if the user's list left it out.
    if (tdOpt.refTree != 0) addItemToSet(*listVar, uint32_t(tdOpt.refTree) - 1);
    TreeDistInfo tdi{};
    tdi.data = data;
    tdi.n = data->nActive;
    tdi.rooted = areTreesRooted(nullptr);
    // A rooted tree counts its root as one more tip. For 10 taxa, m is therefore 7 unrooted and 8
    // rooted, the number of inner groups of a fully resolved tree. With fewer than three it is set
    // to 0, as the subtraction would wrap.
    tdi.nr = tdi.n + (tdi.rooted ? 1 : 0);
    tdi.m = tdi.nr >= 3 ? tdi.nr - 3 : 0;
    tdi.measure = uint32_t(measure);
    tdi.refTree = uint32_t(tdOpt.refTree);
    tdi.showAll = tdOpt.showAll;
    tdi.FD = tdOpt.FD;
    tdi.errorRates = tdOpt.errorRates;
    tdi.normaliser = kTreeDistNone;
    tdi.minDist = kTreeDistNone;
    for (uint32_t i = 0; i < numTreesInMainBuffer(nullptr); i++)
        if (isItemInSet(*listVar, i)) tdi.trees.push_back(i + 1);
    const auto count = uint32_t(tdi.trees.size());
    // Tested before the matrix is sized, because pairs grow with the square of the trees. The
    // 65536 trees named in the message make 65536 * 65535 / 2 = 2147450880 pairs.
    if (count > kTreeDistMaxTrees) {
        errorMsg(0, "VORN currently enforces a limit of 65536 trees for tree-to-tree distances.");
        destroySet(kept);
        clearStatusText();
        setBusyMode(0);
        return 1;
    }
    const uint32_t m = tdi.m;
    // maxIntDist sizes the histogram, and finishOneTreeDistance leaves larger values out of the
    // tally. For 10 unrooted taxa m is 7, which gives 14 for Robinson-Foulds, 2 * 5 * 7 = 70 for
    // ABC and max(49, 35) = 49 for matching.
    switch (measure) {
    case kTdRfSymDiff:
        tdi.maxIntDist = 2 * m;
        tdi.normaliser = 2.0 * m;
        break;
    case kTdAgD1:
    case kTdAgreement:
        initAgreementDist(&tdi);
        break;
    case kTdABC:
        tdi.maxIntDist = 2 * (tdi.n / 2) * m;
        break;
    case kTdMatching:
        tdi.maxIntDist = std::max(m * m, m * (tdi.n / 2));
        break;
    default:
        tdi.useFreqDist = true;
        tdi.realValued = true;
        break;
    }
    if (tdi.refTree != 0)
        tdi.refPos = uint32_t(std::find(tdi.trees.begin(), tdi.trees.end(), tdi.refTree) - tdi.trees.begin());
    // The reference is not compared with itself, and each unordered pair counts once: 5 trees give
    // 4 distances with a reference and 10 without. Widening count first keeps the product from
    // overflowing 32 bits.
    const uint64_t distances = tdi.refTree != 0 ? count - 1 : uint64_t(count) * (count - 1) / 2;
    if (tdi.FD) {
        if (tdi.useFreqDist) {
            tdi.fd = createHistogram(uint32_t(std::max<uint64_t>(distances, 1)), true, 0, 0, 20);
            if (tdi.fd == nullptr) result = 1;
        } else {
            tdi.histo.assign(size_t(tdi.maxIntDist) + 1, 0);
        }
    }
    // The file must list rows in order: measures that compute pairs in
    // another order keep the matrix and write it at the end.
    tdi.fileDeferred = save && tdi.refTree == 0 &&
                       (measure == kTdPathLength || (measure == kTdRfSymDiff && count > gTreeDistCacheLimit));
    if (tdi.refTree != 0 && tdi.showAll) {
        tdi.refDist.assign(count, 0.0);
        if (measure == kTdRfSymDiff) {
            tdi.falsePos.assign(count, 0.0);
            tdi.falseNeg.assign(count, 0.0);
        }
    } else if (tdi.refTree == 0 && (tdi.showAll || tdi.fileDeferred)) {
        tdi.matrix.assign(size_t(distances), 0.0);
    }
    // Short jobs run without a meter.
    if (result == 0)
        tdi.progress = createProgressForWork(int(std::min<uint64_t>(distances, INT32_MAX)),
                                             "Computing tree-to-tree distances");
    if (result == 0 && save) {
        AuxOut* previous = getActiveAuxOut();
        tdi.file = openAuxOutStream(tdOpt.file, gReplaceFile ? kReplaceYes : kReplaceAsk, gAppendToFile);
        setActiveAuxOut(previous);
        if (tdi.file == nullptr) result = 1;
    }
    if (result == 0) {
        startGlobalTimer();
        // tdi lives in this stack frame and is read again below, so the thread must have ended by
        // the time this call returns.
        result = runSecondaryThread(treeDistThreadProc, &tdi);
        if (result == 0) {
            myprintf("\n");
            showTimeUsed(nullptr, nullptr, 0, " for tree distance calculations", nullptr);
            if (tdi.file != nullptr)
                myprintf("\nTree-to-tree distances written to file: %s\n",
                         auxPathnameForDisplay(tdi.file, 256));
        }
    }
    if (tdi.file != nullptr) {
        // A failed close can mean an incomplete file, so it turns success into 1, while an earlier
        // failure or stop keeps its own code.
        if (closeAuxOutStream(tdi.file) != 0 && result == 0) result = 1;
        tdi.file = nullptr;
    }
    destroyHistogram(tdi.fd);
    destroyProgressWindow(tdi.progress);
    destroySet(kept);
    clearStatusText();
    setBusyMode(0);
    return result;
}
