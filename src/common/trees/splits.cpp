/*
 * Stores sets of tips as bit vectors, collects the distinct ones with their frequencies, and turns
 * them back into trees or a printed table. Trees enter through their leaf sets: each split is
 * looked up by hash in a SplitsTable and either added or tallied. A split's number is its position
 * in the splits vector, and the same number indexes the other per-split vectors, so these must
 * grow together. The hash table holds that number plus one, since 0 ends a chain. A SplitsList is
 * the same kind of vector without hash or tallies, and makeTreeFromSplitsList builds a tree from
 * one.
 */
#include "src/common/trees/splits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_restructure.h"
#include "zek/base/bit_vector.h"
#include "zek/base/hash_table.h"
#include "zek/base/int_set.h"
#include "zek/base/memory.h"
#include "zek/base/vector.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/user_activity.h"

namespace {

constexpr uint32_t kSplitsBuckets = 2048;

uint32_t wordsFor(uint32_t ntax) {
    // Rounds up to whole 64-bit words: 64 taxa need one word, 65 need two.
    return (ntax + 63) / 64;
}

Vector* splitVector(uint32_t expected, uint32_t words, bool contiguous) {
    const uint8_t flags = kVecPointers | kVecHoldsData | (contiguous ? kVecContiguous : 0);
    return createVector(expected, 0, words * 8, flags, nullptr);
}

Vector* plainVector(uint32_t expected, uint32_t elemSize) {
    return createVector(expected, 0, elemSize, 0, nullptr);
}

template <typename T> T& at(Vector* v, uint32_t i) {
    return *static_cast<T*>(getVectorElement(v, i));
}

// The per-split vectors other than `splits`, in one list.
std::vector<Vector*> perSplitVectors(const SplitsTable* t) {
    // Vectors the table was created without are null and skipped, so callers can grow, clear or
    // destroy whatever is present without looking at the flags.
    std::vector<Vector*> out;
    for (Vector* v : {t->counts, t->freqs, t->freqs2, t->splitValues, t->firstOcc, t->lastOcc})
        if (v != nullptr) out.push_back(v);
    return out;
}

// The table keeps at most two splits per bucket on average: when the splits
// outgrow that, the buckets are multiplied by four and every split is
// entered again.  Random trees share few splits, so without this the chains
// (and the lookups) grow with the number of trees.  false on memory failure
// (the old table is kept).
bool growSplitsHash(SplitsTable* t) {
    const uint32_t n = numVectorElements(t->splits);
    const uint32_t size = getHashTableSize(t->hash);
    // With 2048 buckets the table grows at 4096 splits, to 8192 buckets. The upper limit on size
    // keeps the multiplication by four within 32 bits.
    if (n < 2 * size || size >= (1u << 28)) return true;
    HashTable* bigger = createHashTable(size * 4, std::max<uint32_t>(n * 2, 64), kHashOneAtATime, nullptr);
    if (bigger == nullptr) return false;
    const uint32_t bytes = uint32_t(t->words) * 8;
    // The new table is made ready in full before the old one is touched, so a failure can still
    // fall back on the old one.
    if (ensureHashChainSize(bigger, n + 1) != 0) {
        destroyHashTable(bigger);
        return false;
    }
    // A hash value belongs to the table it was computed for, so each split is hashed anew. The
    // split numbers stay the same, and so the other vectors need no change.
    for (uint32_t i = 0; i < n; i++)
        insertIntoHashTable(i + 1, getHashValue(getVectorElement(t->splits, i), bytes, bigger), bigger);
    destroyHashTable(t->hash);
    t->hash = bigger;
    return true;
}

} // namespace

SplitsTable* createSplitsTable(uint32_t ntax, uint32_t expected, uint32_t flags) {
    auto* t = static_cast<SplitsTable*>(allocBlock(sizeof(SplitsTable)));
    if (t == nullptr) return nullptr;
    // destroySplitsTable and updateTableWithSplit also read fields that are never assigned here,
    // such as sortOrder, occNext and occCount, so they count on the block arriving zeroed.
    t->flags = flags;
    t->ntax = ntax;
    t->words = int32_t(wordsFor(ntax));
    const uint32_t w = uint32_t(t->words);
    bool ok = (t->splits = splitVector(expected, w, (flags & kSplitsContiguous) != 0)) != nullptr;
    const bool occ = (flags & kSplitsOccurrences) != 0;
    if (ok && (flags & kSplitsCounts)) ok = (t->counts = plainVector(expected, 4)) != nullptr;
    if (ok && (flags & kSplitsFreqs)) ok = (t->freqs = plainVector(expected, 8)) != nullptr;
    // The second frequency vector exists only together with the first; its flag alone has no
    // effect.
    if (ok && (flags & kSplitsFreqs) && (flags & kSplitsFreqs2))
        ok = (t->freqs2 = plainVector(expected, 8)) != nullptr;
    if (ok && (flags & kSplitsValues)) ok = (t->splitValues = plainVector(ntax, 4)) != nullptr;
    if (ok && occ) ok = (t->firstOcc = plainVector(expected, 4)) != nullptr;
    if (ok && occ) ok = (t->lastOcc = plainVector(expected, 4)) != nullptr;
    if (ok)
        ok = (t->hash = createHashTable(kSplitsBuckets, std::max<uint32_t>(expected, 64), kHashOneAtATime,
                                        nullptr)) != nullptr;
    if (ok) ok = (t->scratchSplit = allocBitVec(std::max<uint32_t>(ntax, 1))) != nullptr;
    // After the first failure the remaining steps are skipped, and the partly built table is taken
    // down by the normal destroy function.
    if (!ok) return destroySplitsTable(t);
    return t;
}

SplitsTable* destroySplitsTable(SplitsTable* t) {
    if (t == nullptr) return nullptr;
    destroyVector(t->splits);
    for (Vector* v : perSplitVectors(t))
        destroyVector(v);
    // The sort order and the occurrence arrays are not allocated in this function's counterpart,
    // but once attached they belong to the table and are freed with it.
    deallocBlock(t->sortOrder);
    deallocBlock(t->occNext);
    deallocBlock(t->occValue);
    destroyHashTable(t->hash);
    if (t->scratchSplit != nullptr) deallocBitVec(t->scratchSplit);
    deallocBlock(t);
    return nullptr;
}

// Empties the splits, their vectors and the hash together, so that split numbers start from 0
// again. The occurrence counter, the occurrence arrays and the sort order are left as they are.
void resetSplitsTable(SplitsTable* t) {
    clearVector(t->splits);
    for (Vector* v : perSplitVectors(t))
        clearVector(v);
    clearHashTable(t->hash);
}

uint64_t* updateTableWithSplit(SplitsTable* t, const uint64_t* split, double weight, double /*edgeLength*/,
                               uint32_t value, bool add) {
    // Growing has to come before the bucket is computed, because a bucket number from the smaller
    // table would be wrong in the larger one.
    if (add && !growSplitsHash(t)) return nullptr;
    const uint32_t bytes = uint32_t(t->words) * 8;
    const uint32_t bucket = getHashValue(split, bytes, t->hash);
    int64_t found = -1;
    for (uint32_t e = getHashChainEntryHead(t->hash, bucket); e != 0;
         e = getHashChainEntrySuccessor(t->hash, e)) {
        const auto* stored = static_cast<const uint64_t*>(getVectorElement(t->splits, e - 1));
        // Whole words are compared, so unused bits past the last taxon must be the same in every
        // split passed in, or equal splits would be stored twice.
        if (std::memcmp(stored, split, bytes) == 0) {
            found = int64_t(e) - 1;
            break;
        }
    }
    const bool isNew = found < 0;
    uint32_t d;
    if (isNew) {
        // Without add, an unknown split is ignored while a known one is still tallied below. A
        // null result therefore means "not in the table" here, but a memory failure when add is
        // set.
        if (!add) return nullptr;
        d = numVectorElements(t->splits);
        // Room everywhere first, so that a failure leaves the table as it was.
        if (ensureHashChainSize(t->hash, d + 1) != 0 || ensureVectorCapacity(t->splits, d + 1) != 0)
            return nullptr;
        for (Vector* v : perSplitVectors(t))
            if (ensureVectorCapacity(v, d + 1) != 0) return nullptr;
        // The split itself goes in before the other vectors grow, so if this fails they still
        // match it in length.
        if (appendElementToVector(split, t->splits) == nullptr) return nullptr;
        for (Vector* v : perSplitVectors(t))
            appendElementToVector(nullptr, v);
        insertIntoHashTable(d + 1, bucket, t->hash);
    } else {
        d = uint32_t(found);
    }
    if (t->flags & kSplitsOccurrences) {
        // Occurrences are numbered in order of arrival, and those of one split are chained through
        // occNext. For splits X, Y, X, the first X sets firstOcc to 0, and the second sets
        // occNext[0] and lastOcc to 2. No end mark is written, so a reader stops at lastOcc. The
        // attached arrays must have room for every occurrence. Frequencies and counts are not
        // updated in this mode.
        const int32_t k = t->occCount;
        if (isNew)
            at<int32_t>(t->firstOcc, d) = k;
        else if (t->occNext != nullptr)
            t->occNext[at<int32_t>(t->lastOcc, d)] = k;
        at<int32_t>(t->lastOcc, d) = k;
        if (t->occValue != nullptr) t->occValue[k] = value;
        t->occCount++;
    } else {
        // A new split assigns its first value instead of adding to it, so the content of the fresh
        // element is never read.
        if (t->freqs != nullptr) at<double>(t->freqs, d) = isNew ? weight : at<double>(t->freqs, d) + weight;
        if (t->counts != nullptr) at<uint32_t>(t->counts, d) = isNew ? 1 : at<uint32_t>(t->counts, d) + 1;
    }
    return getSplitFromTable(t, d);
}

int updateSplitsTableFromTree(SplitsTable* t, Tree* tree, double weight, bool add) {
    makeAllLeafSets(tree);
    checkTraversalSeq(tree);
    const TreeNode* root = tree->root;
    // If the root has a single child, that child's set holds every tip below the root and tells
    // nothing about the grouping, so the walk stops before it. It comes right after the root in
    // the sequence, so no other node is missed.
    const TreeNode* basal =
        root->firstChild != nullptr && root->firstChild->nextSib == nullptr ? root->firstChild : nullptr;
    for (TreeNode* v = tree->seqTail; v != nullptr && v != basal; v = v->prev) {
        if (v->firstChild == nullptr || v->anc == nullptr) continue;
        // Null is an error only when adding. On failure the splits already taken from this tree
        // stay in the table.
        if (updateTableWithSplit(t, v->leafSet, weight, v->brlen, 0, add) == nullptr && add) return 1;
    }
    return 0;
}

void makeSplitsListFromTree(Tree* tree, SplitsList* list) {
    makeAllLeafSets(tree);
    checkTraversalSeq(tree);
    clearSplitsList(list);
    for (TreeNode* v = tree->root->firstChild; v != nullptr; v = v->next) {
        if (v->firstChild == nullptr || v->anc == nullptr) continue;
        // Skips a node that is its parent's only child, since it has the same tips below it as the
        // parent; this drops the node under a root with one child.
        if (v->anc->firstChild == nullptr || v->anc->firstChild->nextSib == nullptr) continue;
        appendSplitToList(list, v->leafSet);
    }
}

// Returns an array of split numbers that the caller owns; the table is not changed. Frequencies
// take precedence over counts, and with neither the order is that of entry. Stable sorting keeps
// ties in order of entry.
int32_t* sortSplitsTableByFreq(const SplitsTable* t) {
    const uint32_t n = numSplitsInTable(t);
    auto* order = static_cast<int32_t*>(allocArray(sizeof(int32_t), std::max<uint32_t>(n, 1)));
    if (order == nullptr) return nullptr;
    std::iota(order, order + n, 0);
    if (t->freqs != nullptr) {
        const auto* f = static_cast<const double*>(getVectorData(t->freqs));
        std::stable_sort(order, order + n, [f](int32_t a, int32_t b) { return f[a] > f[b]; });
    } else if (t->counts != nullptr) {
        const auto* c = static_cast<const uint32_t*>(getVectorData(t->counts));
        std::stable_sort(order, order + n, [c](int32_t a, int32_t b) { return c[a] > c[b]; });
    }
    return order;
}

bool areSplitsCompatible(const uint64_t* a, const uint64_t* b, uint32_t words) {
    // Two sets fit on one tree here if they are disjoint or one contains the other. {0,1} and
    // {0,1,2} pass, while {0,1} and {1,2} share only taxon 1 and fail. Overlapping sets that
    // together cover all taxa also fail, a case that cannot arise when both sets leave out the
    // same reference taxon.
    bool disjoint = true, aInB = true, bInA = true;
    for (uint32_t i = 0; i < words; i++) {
        const uint64_t both = a[i] & b[i];
        if (both != 0) disjoint = false;
        if (both != a[i]) aInB = false;
        if (both != b[i]) bInA = false;
    }
    return disjoint || aInB || bInA;
}

uint32_t numSplitsInTable(const SplitsTable* t) {
    return numVectorElements(t->splits);
}

uint64_t* getSplitFromTable(const SplitsTable* t, uint32_t i) {
    return static_cast<uint64_t*>(getVectorElement(t->splits, i));
}

uint64_t** getSplitsTableSets(const SplitsTable* t) {
    return static_cast<uint64_t**>(getVectorData(t->splits));
}

SplitsList* getSplitsListForSplitsTable(const SplitsTable* t) {
    return t->splits;
}

SplitsList* createSplitsList(uint32_t expected, uint32_t ntax, bool contiguous) {
    return splitVector(expected, wordsFor(ntax), contiguous);
}

SplitsList* destroySplitsList(SplitsList* list) {
    destroyVector(list);
    return nullptr;
}

uint32_t numSplitsInList(const SplitsList* list) {
    return numVectorElements(list);
}

uint64_t* getSplitFromList(const SplitsList* list, uint32_t i) {
    return static_cast<uint64_t*>(getVectorElement(list, i));
}

uint64_t** getSplitsListSets(const SplitsList* list) {
    return static_cast<uint64_t**>(getVectorData(list));
}

int setSplitsListSize(SplitsList* list, uint32_t n) {
    return setVectorSize(list, n);
}

void clearSplitsList(SplitsList* list) {
    clearVector(list);
}

uint64_t* appendSplitToList(SplitsList* list, const uint64_t* split) {
    void* slot = appendElementToVector(split, list);
    return static_cast<uint64_t*>(slot);
}

// Builds the tree by nesting: each split becomes a node below the smallest split that contains it,
// and each tip goes below the smallest split that holds it. The splits must be compatible with
// each other, and the tree needs records up to tips + n + m. With n = 5, root tip 0 and splits
// {1,2} and {1,2,3}, record 5 holds tips 1 and 2, record 6 holds record 5 and tip 3, and record 7,
// the top, holds record 6 and tip 4.
int makeTreeFromSplitsList(Tree* tree, uint32_t n, const SplitsList* list, const float* support,
                           TreeNode* root) {
    const uint32_t m = list == nullptr ? 0 : numSplitsInList(list);
    if (m == 0) {
        makeStarTree(tree, n, (tree->flags & TREE_ROOTED) != 0, int32_t(n), nullptr);
        return 0;
    }
    initNodes(tree, n);
    const uint32_t words = wordsFor(n);
    auto* order = static_cast<uint32_t*>(allocArray(sizeof(uint32_t), m));
    auto* sizes = static_cast<uint32_t*>(allocArray(sizeof(uint32_t), m));
    if (order == nullptr || sizes == nullptr) {
        deallocBlock(order);
        deallocBlock(sizes);
        return 1;
    }
    for (uint32_t k = 0; k < m; k++) {
        order[k] = k;
        sizes[k] = countOneBits(getSplitFromList(list, k), words);
    }
    // Ascending size makes the first match in the searches below the smallest one. Sorting the
    // numbers instead of the splits leaves the caller's list in its order.
    std::stable_sort(order, order + m, [sizes](uint32_t a, uint32_t b) { return sizes[a] < sizes[b]; });
    TreeNode* tips = tree->tips;
    // Split number k in size order is represented by record n+k; n+m is the top.
    auto nodeOf = [&](uint32_t k) { return &tips[n + k]; };
    TreeNode* top = nodeOf(m);
    auto appendChild = [](TreeNode* parent, TreeNode* child) {
        child->anc = parent;
        child->nextSib = nullptr;
        if (parent->firstChild == nullptr) {
            parent->firstChild = child;
            return;
        }
        TreeNode* c = parent->firstChild;
        while (c->nextSib != nullptr)
            c = c->nextSib;
        c->nextSib = child;
    };
    auto contains = [words](const uint64_t* outer, const uint64_t* inner) {
        for (uint32_t i = 0; i < words; i++)
            if ((outer[i] & inner[i]) != inner[i]) return false;
        return true;
    };
    for (uint32_t k = 0; k < m; k++) {
        const uint64_t* s = getSplitFromList(list, order[k]);
        TreeNode* parent = top;
        // Only later splits can contain this one, because they are at least as large. A split with
        // no container hangs from the top.
        for (uint32_t j = k + 1; j < m; j++)
            if (contains(getSplitFromList(list, order[j]), s)) {
                parent = nodeOf(j);
                break;
            }
        appendChild(parent, nodeOf(k));
    }
    for (uint32_t t = 0; t < n; t++) {
        TreeNode* tip = &tips[t];
        // A tip used as the root is attached above the top node below, so it must not also be hung
        // as a child.
        if (tip == root) continue;
        TreeNode* parent = top;
        for (uint32_t k = 0; k < m; k++)
            if (testBit(getSplitFromList(list, order[k]), t)) {
                parent = nodeOf(k);
                break;
            }
        appendChild(parent, tip);
    }
    root->anc = nullptr;
    root->nextSib = nullptr;
    root->firstChild = nullptr;
    appendChild(root, top);
    tree->root = root;
    if (support != nullptr) {
        for (uint32_t t = 0; t < n; t++)
            tips[t].support = 100.0f;
        // The support values follow the caller's list, so they are looked up through order and not
        // by the sorted position k.
        for (uint32_t k = 0; k < m; k++)
            nodeOf(k)->support = support[order[k]];
        top->support = 100.0f;
    }
    deallocBlock(order);
    deallocBlock(sizes);
    // The links were written directly, so whatever was cached for the previous tree is marked
    // stale before the nodes are ordered.
    tree->flags &= ~(TREE_SEQ_VALID | TREE_LEAFSETS_VALID | TREE_TIPSET_VALID);
    orderTree(tree, 0, nullptr);
    if (TreeBuf* main = getMainTreeBuffer(nullptr); support != nullptr && main != nullptr)
        storeSupportValues(main, tree);
    return 0;
}

void taxaDotPlotHeader(const DataInfo* data, int first, int end, int ncol, const char* prefix,
                       const char* suffix) {
    const int prefixLen = prefix != nullptr ? int(std::strlen(prefix)) : 0;
    auto storedNumber = [data](int col) {
        return data != nullptr && data->activeToStored != nullptr ? data->activeToStored[col] + 1 : col + 1;
    };
    const bool someDeleted = data != nullptr && data->nActive < data->ntax;
    // The last column is taken to have the largest number, and its digits decide how many rows
    // stand above the units row.
    const int lastDigits = int(std::to_string(storedNumber(end - 1)).size());
    const std::string blanks(size_t(prefixLen), ' ');
    for (int place = 4; place >= 2; place--) {
        if (lastDigits < place) continue;
        std::string row = blanks;
        int divisor = 1;
        for (int p = 1; p < place; p++)
            divisor *= 10;
        for (int col = first; col < end; col++) {
            const int num = storedNumber(col);
            const bool hasDigit = num >= divisor;
            // With no taxa deleted, the higher digits appear only at multiples of ten and at the
            // block's first and last columns. For taxa 1 to 12 the tens row shows a 1 above 10 and
            // above 12, and nothing above 11. With deleted taxa the numbers can jump, so every
            // column gets its digits.
            const bool shown = hasDigit && (someDeleted || num % 10 == 0 || col == first || col == end - 1);
            row += shown ? char('0' + (num / divisor) % 10) : ' ';
        }
        myprintf("%s\n", row.c_str());
    }
    // The prefix is printed only in the last block; earlier blocks get blanks of the same width,
    // so the columns stay aligned.
    std::string units = end == ncol && prefix != nullptr ? std::string(prefix) : blanks;
    for (int col = first; col < end; col++)
        units += char('0' + storedNumber(col) % 10);
    const int rule = int(units.size());
    if (end == ncol && suffix != nullptr) units += suffix;
    myprintf("%s\n", units.c_str());
    tableLine(end == ncol && suffix != nullptr ? int(units.size()) : rule, 0);
}

void showSplitsDotPlot(const SplitsTable* t, const DataInfo* data, int minPct, bool groups, double total,
                       const char* suffix) {
    const uint32_t nsplits = numSplitsInTable(t);
    const int ntax = int(t->ntax);
    // A total of 100 means the frequencies are percentages already, so no separate percent column
    // is printed.
    const bool pct = std::fabs(total - 100.0) > 1e-6;
    const int room = pct ? 17 : 10;
    const double* freqs = t->freqs != nullptr ? static_cast<const double*>(getVectorData(t->freqs)) : nullptr;
    const uint32_t* counts =
        t->counts != nullptr ? static_cast<const uint32_t*>(getVectorData(t->counts)) : nullptr;
    auto valueOf = [&](uint32_t i) {
        return freqs != nullptr ? freqs[i] : counts != nullptr ? counts[i] : 0.0;
    };
    std::vector<uint32_t> rows;
    for (uint32_t r = 0; r < nsplits; r++) {
        const uint32_t i = t->sortOrder != nullptr ? uint32_t(t->sortOrder[r]) : r;
        // The small addition keeps rounding from hiding a split at the limit: a share computed as
        // 49.9999 still counts as 50. Without frequencies no split is hidden.
        if (minPct != 0 && freqs != nullptr && total > 0 && int(freqs[i] * 100.0 / total + 0.01) < minPct)
            continue;
        rows.push_back(i);
    }
    myprintf("\n%s found in one or more trees and frequency of occurrence%s:\n",
             groups ? "Groups" : "Bipartitions", suffix != nullptr ? suffix : "");
    if (rows.empty()) {
        myprintf("  (none)\n");
        return;
    }
    // The conversion must match the argument passed further down: an integer for counts, a double
    // for frequencies.
    const char* format = "%14d";
    if (freqs != nullptr) {
        format = "%14.10g";
        // One value with a decimal point switches the whole column to two decimals, so that the
        // figures line up. The test uses %g, so a value that differs from a whole number only
        // beyond six significant digits counts as whole.
        for (uint32_t i = 0; i < rows.size() && i < nsplits; i++) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%g", freqs[i]);
            if (std::strchr(buf, '.') != nullptr) {
                format = "%14.2f";
                break;
            }
        }
    }
    char header[64];
    std::snprintf(header, sizeof header, "%14s%s", "Freq", pct ? "        %" : "");
    const int lineLength = getOutputLineLength();
    for (int start = 0; start < ntax;) {
        int end = std::min(start + lineLength, ntax);
        // If the taxa would end too close to the line's edge for the frequency column, the last
        // ten move to the next block. With 75 taxa and a line of 80, only 5 columns remain, so the
        // blocks become 65 and 10 taxa wide. Taking at least start + 1 ensures that the loop
        // advances.
        if (end > ntax - 10 && lineLength - (end - start) < room) end = std::max(ntax - 10, start + 1);
        const bool last = end == ntax;
        myprintf("\n");
        taxaDotPlotHeader(data, start, end, ntax, nullptr, last ? header : nullptr);
        for (uint32_t i : rows) {
            // A user's stop ends the table at once, without the closing note on hidden groups.
            if (getAbortedStatus() != 0) return;
            const uint64_t* s = getSplitFromTable(t, i);
            std::string line;
            for (int col = start; col < end; col++)
                line += testBit(s, uint32_t(col)) ? '*' : '.';
            if (last) {
                char buf[64];
                if (freqs != nullptr)
                    std::snprintf(buf, sizeof buf, format, freqs[i]);
                else
                    std::snprintf(buf, sizeof buf, format, counts != nullptr ? int(counts[i]) : 0);
                line += buf;
                if (pct) {
                    std::snprintf(buf, sizeof buf, "%8.2f%%", valueOf(i) * 100.0 / total);
                    line += buf;
                }
            }
            myprintf("%s\n", line.c_str());
        }
        start = end;
    }
    if (rows.size() < nsplits) {
        const uint32_t hidden = nsplits - uint32_t(rows.size());
        myprintf("\n%u group%s at (relative) frequency less than %d%% not shown\n", hidden,
                 hidden == 1 ? "" : "s", minPct);
    }
}
