// OrthoFilter: per subset of a character partition, the taxa with enough
// data, their UPGMA tree from the current distances, the test against the
// active constraint, the search for taxa whose removal makes the tree
// compatible, and the results: cells of removed taxa set to missing, the
// characters of failing subsets excluded.
#include "src/common/search/ortho_filter.h"

#include <algorithm>
#include <climits>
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
#include "src/common/distance/clustering.h"
#include "src/common/distance/distance_matrix.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/ml_analyses/ml_command_settings.h"
#include "src/common/search/constraints.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "zek/base/int_set.h"
#include "zek/base/random.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"

// The partition name given as an option of the command; doOrthoFilterCmd refuses to run while it
// is empty.
KeptOptionText gOrthoPartition;

namespace {

using Bits = std::vector<uint64_t>;

// Taxon k is bit k % 64 of word k / 64, so taxon 70 is bit 6 of word 1. The vector must already be
// long enough, as nothing is grown here.
void setBit(Bits& b, uint32_t k) {
    b[k / 64] |= uint64_t(1) << (k % 64);
}
uint32_t popcount(const Bits& b) {
    uint32_t n = 0;
    for (uint64_t w : b)
        n += uint32_t(__builtin_popcountll(w));
    return n;
}

} // namespace

// True when every group that is a real split of the taxa both in univ and present is found in the
// tree. Groups and clades are first cut down to those taxa, so the clades of a larger tree serve
// for any choice of fewer taxa. All the bit sets must have as many words as univ.
bool groupsCompatible(const std::vector<Bits>& clades, const std::vector<Bits>& groups, const Bits& univ,
                      const Bits& present) {
    const size_t W = univ.size();
    Bits U(W), G(W), C(W);
    for (size_t w = 0; w < W; ++w)
        U[w] = univ[w] & present[w];
    const uint32_t nU = popcount(U);
    for (const Bits& group : groups) {
        for (size_t w = 0; w < W; ++w)
            G[w] = group[w] & U[w];
        const uint32_t nG = popcount(G);
        // A group of at most one taxon, or lacking at most one, is no split.
        if (nG <= 1 || nG + 1 >= nU) continue;
        bool found = false;
        for (const Bits& clade : clades) {
            bool same = true, complement = true;
            // A clade matches by being the group or by being the rest of the taxa, since either
            // one describes the same split. With taxa 0 to 4 present, the clade {2,3,4} thus
            // satisfies the group {0,1}. The match must hold in the same sense over all words, and
            // the loop stops once neither sense is left.
            for (size_t w = 0; w < W && (same || complement); ++w) {
                C[w] = clade[w] & U[w];
                same = same && C[w] == G[w];
                complement = complement && (C[w] ^ U[w]) == G[w];
            }
            if (same || complement) {
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    return true;
}

namespace {

// The recursive part of findTaxaToRemove, for removals of two or more taxa. It refers to the
// caller's kept list and test without copying them, so it must not outlive that call.
struct RemovalSearch {
    const std::vector<int>& kept;
    const std::function<bool(const std::vector<int>&)>& compatible;
    RNGState* rng;

    // One more removal from remaining, from candidates first on; the answer
    // is the removed taxa (empty: none found).
    std::vector<int> deeper(int depth, int first, int maxDepth, const std::vector<int>& remaining) {
        int count = 0, chosen = -1;
        for (int t : remaining) {
            // Later removals are taken only from first on. As kept is in ascending order, the pair
            // {2,5} is tried by removing 2 and then 5, and never again as 5 and then 2.
            if (t < first) continue;
            std::vector<int> next;
            for (int x : remaining)
                if (x != t) next.push_back(x);
            if (compatible(next)) {
                ++count;
                // Picks one success at random in a single pass: the first is taken, the second
                // replaces it when a draw from 2 is 0, the third when a draw from 3 is 0. With
                // even draws, each of three successes ends up with a chance of 1/3.
                if (count == 1 || randomInteger(rng, uint32_t(count)) == 0) chosen = t;
            } else if (depth + 1 < maxDepth) {
                // depth is the number of taxa already removed, so taking t makes depth + 1, and
                // going on is allowed only below maxDepth. The first answer from below ends the
                // search; the random choice is only among the last taxa to remove after the same
                // earlier ones.
                std::vector<int> found = deeper(depth + 1, t, maxDepth, next);
                if (!found.empty()) return found;
            }
        }
        if (count == 0) return {};
        // The answer is rebuilt from what remaining lacks. With kept {0,1,2,3,4}, remaining
        // {0,2,3,4} and chosen 3, it is {1,3}, in the order of kept.
        std::vector<int> removed;
        for (int x : kept)
            if (x == chosen || std::find(remaining.begin(), remaining.end(), x) == remaining.end())
                removed.push_back(x);
        return removed;
    }
};

} // namespace

// Tries all removals of one taxon, then of two, and so on up to maxRemove, so the answer has the
// fewest taxa that do. An empty answer means that none was found, and also comes at once when
// maxRemove is 0. The work grows quickly: with 20 taxa there are 20 single removals but 190 pairs,
// and each level goes through the smaller removals again on its way.
std::vector<int> findTaxaToRemove(const std::vector<int>& kept, int maxRemove,
                                  const std::function<bool(const std::vector<int>& remaining)>& compatible,
                                  RNGState* rng) {
    RemovalSearch search{kept, compatible, rng};
    for (int level = 1; level <= maxRemove; ++level) {
        int count = 0, chosen = -1;
        for (int m : kept) {
            std::vector<int> remaining;
            for (int x : kept)
                if (x != m) remaining.push_back(x);
            if (compatible(remaining)) {
                ++count;
                if (count == 1 || randomInteger(rng, uint32_t(count)) == 0) chosen = m;
            } else if (level >= 2) {
                // From level 2 on the single removals have already failed at level 1, so with a
                // test that answers alike each time the search goes deeper from each m in turn.
                std::vector<int> found = search.deeper(1, m, level, remaining);
                if (!found.empty()) return found;
            }
        }
        if (count > 0) return {chosen};
    }
    return {};
}

namespace {

// The state of one run, shared by the command and its thread. doOrthoFilterCmd makes and frees the
// two character sets and the tree buffer; orthoFilterThreadProc makes and frees tree and clust.
// Taxa in groups and univ are numbered as active taxa, not as stored ones.
struct OrthoFilterData {
    NexObj* ptnObj;
    SetPtn* ptn;
    RBSet* excludedAtStart;
    // Characters of the failing subsets, gathered over the whole run and excluded together at its
    // end.
    RBSet* toExclude;
    DataInfo* data;
    const ConstraintDef* constraint;
    TreeBuf* upgmaBuffer;
    Tree* tree;
    ClustData* clust;
    std::vector<Bits> groups;
    Bits univ;
    RNGState rng;
    int nSubsets;
    // A subset saved by removing taxa is counted both in incompatible and in keptAfterRemoval; one
    // with too few taxa is counted only in tooFewTaxa, since no tree is tested for it.
    int notAnalyzed, incompatible, keptAfterRemoval, tooFewTaxa;
    int nameWidth;
};

// The constraint's groups over the active taxa (a backbone's last entry is
// its taxon set).
void loadGroups(OrthoFilterData* ofd) {
    const ConstraintDef* def = ofd->constraint;
    const DataInfo* data = ofd->data;
    const uint32_t n = data->nActive;
    // Rounded up to whole words: 130 taxa need 3.
    const size_t W = (n + 63) / 64;
    auto member = [def](uint32_t entry, int32_t stored) {
        // The definition holds its groups end to end, words per group, by stored taxon number.
        // With 2 words per group, taxon 70 of entry 3 is bit 6 of word 3 * 2 + 1 = 7.
        return ((def->groups[size_t(entry) * def->words + uint32_t(stored) / 64] >> (uint32_t(stored) % 64)) &
                1) != 0;
    };
    // The test for nGroups > 0 keeps the subtraction below from wrapping round for a backbone
    // without entries. Other constraints take all active taxa as univ.
    const bool backbone = def->type == kConBackbone && def->nGroups > 0;
    const uint32_t nDefined = backbone ? def->nGroups - 1 : def->nGroups;
    ofd->univ.assign(W, 0);
    for (uint32_t k = 0; k < n; ++k)
        if (!backbone || member(nDefined, data->activeToStored[k])) setBit(ofd->univ, k);
    ofd->groups.clear();
    for (uint32_t g = 0; g < nDefined; ++g) {
        Bits G(W, 0);
        for (uint32_t k = 0; k < n; ++k)
            if (member(g, data->activeToStored[k])) setBit(G, k);
        ofd->groups.push_back(G);
    }
}

// Appends the taxon set of each internal node to clades, children before parents, and gives the
// node's own set in out. Tips are not appended, as groups of one taxon are never tested. Tip
// numbers are used as active taxon numbers, the numbering loadGroups gives the groups, so the two
// can be compared directly.
void collectClades(const TreeNode* node, size_t W, std::vector<Bits>& clades, Bits* out) {
    out->assign(W, 0);
    if (node->firstChild == nullptr) {
        setBit(*out, uint32_t(node->number));
        return;
    }
    for (const TreeNode* c = node->firstChild; c != nullptr; c = c->nextSib) {
        Bits below;
        collectClades(c, W, clades, &below);
        for (size_t w = 0; w < W; ++w)
            (*out)[w] |= below[w];
    }
    clades.push_back(*out);
}

// Sets the cells of the subset's characters (the ones included now) to
// missing for every active taxon outside remaining.
void setCellsMissing(OrthoFilterData* ofd, const std::vector<int>& remaining) {
    DataInfo* data = ofd->data;
    for (uint32_t i = 0; i < data->nActive; ++i) {
        if (std::find(remaining.begin(), remaining.end(), int(i)) != remaining.end()) continue;
        uint8_t* row = data->rows[data->activeToStored[i]];
        for (uint32_t c = 0; c < data->nchar; ++c)
            if (!(data->charFlags[c] & (kCharExcluded | kCharEliminated))) row[c] = uint8_t(data->nsym);
    }
}

// Includes only subset s, chooses the taxa with enough data, builds their UPGMA tree and tests it,
// then notes the outcome in the counters, the table and toExclude. Gives 0 also for a failing
// subset; a nonzero result ends the run. The inclusion status is left changed for the caller to
// restore.
int orthoFilterOneSubset(OrthoFilterData* ofd, uint32_t s) {
    DataInfo* data = ofd->data;
    const uint32_t sites = includeCharSubsetOnly(ofd->ptn, data, int32_t(s), ofd->excludedAtStart);
    if (sites == 0) {
        ++ofd->notAnalyzed;
        return 0;
    }
    if (afterCharInclusionChange(data) != 0) return 1;
    if (!ofltOpt.upgma) return 0;
    std::vector<int> kept;
    for (uint32_t i = 0; i < data->nActive; ++i) {
        const uint32_t missing = countMissingStatesPtnSubset(data, int(i), ofd->ptn, s);
        // What is compared is the share of sites with data, and it must exceed the setting. With
        // 150 of 200 sites missing the share is 0.25, which passes a setting of 0.2 but not one of
        // 0.25. sites cannot be 0 here because of the early return above.
        if (1.0 - double(missing) / double(sites) > ofltOpt.minMissing) kept.push_back(int(i));
    }
    myprintf("%-*s%10u%8zu", ofd->nameWidth, getPtnSubsetName(ofd->ptn, s), sites, kept.size());
    bool violated = false, deleted = false, few = false;
    std::vector<int> removed;
    if (kept.size() < 3) {
        few = true;
        ++ofd->tooFewTaxa;
        deleted = true;
    } else {
        RBSet* keptSet = createSet(data->nActive);
        if (keptSet == nullptr) return 1;
        for (int k : kept)
            addItemToSet(keptSet, uint32_t(k));
        // The distances and the tree of the previous subset are dropped first, so that the new
        // tree comes from the characters included now.
        invalidateDistances();
        setNumTreesToZero(ofd->upgmaBuffer);
        const int r = makeUPGMATree(ofd->clust, keptSet, false);
        destroySet(keptSet);
        if (r != 0) return r;
        const size_t W = ofd->univ.size();
        std::vector<Bits> clades;
        Bits all;
        collectClades(ofd->tree->root, W, clades, &all);
        // The tree is built once per subset. Trying a removal only masks its clades with the
        // remaining taxa, so neither distances nor tree are computed again during the search.
        auto compatible = [&](const std::vector<int>& remaining) {
            Bits present(W, 0);
            for (int k : remaining)
                setBit(present, uint32_t(k));
            return groupsCompatible(clades, ofd->groups, ofd->univ, present);
        };
        if (!compatible(kept)) {
            violated = true;
            ++ofd->incompatible;
            removed = findTaxaToRemove(kept, ofltOpt.maxParaRem, compatible, &ofd->rng);
            // No small enough removal was found, or maxParaRem is 0, so the whole subset is given
            // up instead of some of its taxa.
            if (removed.empty()) {
                deleted = true;
            } else {
                ++ofd->keptAfterRemoval;
                std::vector<int> remaining;
                for (int k : kept)
                    if (std::find(removed.begin(), removed.end(), k) == removed.end()) remaining.push_back(k);
                setCellsMissing(ofd, remaining);
                // Site patterns made from the cells as they were no longer describe the matrix.
                invalidateSitePatterns(data);
            }
        }
    }
    // Must run before the next subset is included, because the flags are what tells which
    // characters belong to this one.
    if (deleted)
        for (uint32_t c = 0; c < data->nchar; ++c)
            if (!(data->charFlags[c] & (kCharExcluded | kCharEliminated))) addItemToSet(ofd->toExclude, c);
    myprintf("%12s%10s%10s%10s\n", violated ? "Y" : "", few ? "Y" : "",
             uintOrBlanks(unsigned(removed.size()), !removed.empty()), deleted ? "Y" : "");
    return getAbortedStatus() != 0 ? 2 : 0;
}

// Runs the whole filter on the secondary thread: prepares the distances, checks the constraint,
// handles the subsets one by one, then restores the exclusions, applies the new ones and reports.
// Errors are carried in result instead of returned at once, so that the restoring and freeing at
// the end are reached in every case.
int orthoFilterThreadProc(void* arg) {
    OrthoFilterData* ofd = static_cast<OrthoFilterData*>(arg);
    DataInfo* data = ofd->data;
    myprintf("\nOrthology filtering by subsets of partition '%s'\n", ofd->ptnObj->name);
    tableLine(INT_MAX, 0);
    int result = prepareData(kCriterionDistance, 0, false);
    uint32_t s = 0;
    if (result == 0) {
        indentOutput(4);
        myprintf("\nPartition subsets for which UPGMA tree is incompatible with constraint tree '%s' will be "
                 "excluded\n",
                 ofd->constraint->name);
        showDistSettings(false, false, true, nullptr);
        if (!isDnaDistance(kDistCurrent, data) || dist.distance == kDistAbs || dist.distance == kDistP)
            warningMsg(
                0,
                "The active distance type should be a model-based \"Dna\" distance.  You can use the '%s' "
                "command or the \"Distance Settings\" menu command to choose a more appropriate distance.",
                "DSet");
        indentOutput(-4);
        ofd->rng = initRNG(makeSeed1(1));
        loadGroups(ofd);
        // Uses the same limits as groupsCompatible, with all of univ present: in a univ of 10
        // taxa, only groups of 2 to 8 can conflict with a tree. Without one such group every
        // subset would pass, so the run is refused.
        bool informative = false;
        for (const Bits& g : ofd->groups) {
            Bits G(g.size());
            for (size_t w = 0; w < g.size(); ++w)
                G[w] = g[w] & ofd->univ[w];
            const uint32_t n = popcount(G);
            informative = informative || (n > 1 && n + 1 < popcount(ofd->univ));
        }
        if (!informative) {
            result =
                errorMsg(715,
                         "Constraint tree '%s' is uninformative (compatible with all possible trees).\tThis "
                         "sometimes happens because you failed to include an outer set of parentheses in "
                         "the definition of a \"monophyly\" constraint that does not list all of the "
                         "(nondeleted) taxa in the data matrix.",
                         ofd->constraint->name);
        }
    }
    if (result == 0 && ofltOpt.upgma) {
        ofd->tree = createTreeN(data->nActive, data->ntax, 0);
        ofd->clust =
            ofd->tree != nullptr ? createClustData(data, ofd->tree, true, data->nActive, false) : nullptr;
        if (ofd->clust == nullptr) result = 1;
    }
    if (result == 0) {
        indentOutput(4);
        // Two more than the longest name, but at least 8, which leaves room for the heading
        // "subset"; a longest name of 4 letters gives 8, one of 11 gives 13.
        ofd->nameWidth = std::max(int(maxPtnSubsetNameLen(ofd->ptn, false)) + 2, 8);
        if (ofltOpt.showPartition) showCharPtnSubsetMembership(data, ofd->ptnObj, ofd->nameWidth, 0, nullptr);
        indentOutput(-4);
        myprintf("\n%*s%10s%8s%28s\n", ofd->nameWidth, "", "num", "num",
                 "      constr            paralogs    subset");
        myprintf("%-*s%10s%8s%28s\n", ofd->nameWidth, "subset", "sites", "taxa",
                 "   violated?   <3 taxa   removed  deleted?");
        tableLine(INT_MAX, 0);
        for (s = 0; s < uint32_t(ofd->nSubsets) && result == 0; ++s)
            result = orthoFilterOneSubset(ofd, s);
        if (result == 0) forceBlankLine();
    }
    // The loop leaves only its last subset included, so the status from before the run must come
    // back before the failing subsets are excluded on top of it.
    restoreExclusionStatus(ofd->excludedAtStart, data);
    afterCharInclusionChange(data);
    myprintf("\nResults of orthology filtering\n\n");
    indentOutput(4);
    myprintf("Partition '%s' has %d subsets\n", ofd->ptnObj->name, ofd->nSubsets);
    if (ofd->notAnalyzed > 0)
        myprintf("%d subset(s) not analyzed due to prior character exclusion\n", ofd->notAnalyzed);
    if (ofd->incompatible > 0) {
        myprintf("%d partition subset(s) incompatible with constraints:\n", ofd->incompatible);
        indentOutput(4);
        if (ofd->keptAfterRemoval > 0)
            myprintf("%d partition subset(s) kept after setting data for inferred paralogs to \"missing\"\n",
                     ofd->keptAfterRemoval);
    } else {
        myprintf("\nAll partition subsets were compatible with constraints\n");
        indentOutput(4);
    }
    if (!isSetEmpty(ofd->toExclude)) {
        if (ofd->tooFewTaxa > 0)
            myprintf("%d partition subset(s) excluded due to having too few non-missing taxa\n",
                     ofd->tooFewTaxa);
        myprintf("%u total character(s) excluded\n", getSetSize(ofd->toExclude));
        excludeCharacters(ofd->toExclude, ofd->excludedAtStart, data, false);
        afterCharInclusionChange(data);
    }
    // Takes back the indent that both branches above made; the second one further down takes back
    // that of the results as a whole.
    indentOutput(-4);
    myprintf("%u sites remain included\n", countIncludedChars(data, 0));
    if (ofd->keptAfterRemoval > 0)
        myprintf("\nNote: \bThe data of the removed taxa were set to missing in the matrix in memory for the "
                 "subsets kept; executing the data file again restores them.\n");
    indentOutput(-4);
    destroyClustData(ofd->clust);
    ofd->clust = nullptr;
    destroyTree(ofd->tree, 0);
    ofd->tree = nullptr;
    // The distances held now are those of the last subset's characters and must not serve later
    // commands.
    invalidateDistances();
    return result;
}

} // namespace

// Checks data, options and constraint before anything is allocated, so these refusals have nothing
// to free. The filter itself then runs on a secondary thread, and its result is the command's.
int doOrthoFilterCmd() {
    DataInfo* data = activeDataInfo();
    if (data == nullptr || requireCharData(data) != 0) return 1;
    if (checkMinTaxa(3, "Orthology filtering", "") != 0) return 1;
    if (getCmdParams(kListOrthoFilter, nullptr, nullptr) <= 0) return 1;
    const ConstraintDef* constraint = getActiveConstraint();
    if (constraint == nullptr)
        return errorMsg(
            0, "No constraint-tree name has been specified.\tUse the 'constraints' option to request "
               "use of a previously defined constraint.");
    if (gOrthoPartition.text[0] == '\0')
        return errorMsg(0,
                        "No character-partition has been specified.\tUse the '%s' option to request use of a "
                        "previously defined \"charpartion\".",
                        optionName(kListOrthoFilter, &gOrthoPartition));
    // Zeroed, so the counters start at 0 and tree and clust are null until the thread makes them.
    OrthoFilterData ofd{};
    ofd.ptnObj = findMatchingCharPartition(gOrthoPartition.text);
    if (ofd.ptnObj == nullptr) return errorMsg(844, kMsg844, gOrthoPartition.text);
    // Removing paralogs writes single cells into the matrix rows, one byte for each character
    // (setCellsMissing). With maxParaRem at 0 no cell is written, and compact data can be
    // filtered.
    if (ofltOpt.maxParaRem > 0 && data->compact)
        return errorMsg(
            0, "Removal of inferred paralogs (maxParaRem > 0) is not allowed when using compact data "
               "storage.\tDo \"set datastorage=full;\" from a VORN block or the command line before "
               "reading in the data.");
    // The test of a tree against the constraint reads groups of taxa.
    if (constraint->type == kConConvexity)
        return errorMsg(0,
                        "Orthology filtering needs a monophyly or backbone constraint; '%s' is a convexity "
                        "constraint.",
                        constraint->name);
    ofd.ptn = getNexPtn(ofd.ptnObj);
    ofd.nSubsets = int(numPtnSubsets(ofd.ptn));
    ofd.data = data;
    ofd.constraint = constraint;
    ofd.excludedAtStart = createExcludedCharsetCopy(data);
    ofd.toExclude = createSet(data->nchar);
    ofd.upgmaBuffer = createTreeBuffer(data->nActive, 1, 0);
    // Stays 1 when one of the three could not be made; the thread is then not started.
    int result = 1;
    if (ofd.excludedAtStart != nullptr && ofd.toExclude != nullptr && ofd.upgmaBuffer != nullptr) {
        // The UPGMA trees go to a buffer of their own, which is emptied for each subset, so the
        // trees in the main buffer stay as they are. The main one is made active again before this
        // one is destroyed.
        setActiveTreeBuffer(ofd.upgmaBuffer);
        setLongOperationStatus(-2);
        result = runSecondaryThread(orthoFilterThreadProc, &ofd);
        setLongOperationStatus(0);
        setActiveTreeBuffer(getMainTreeBuffer(data));
    }
    destroyTreeBuffer(ofd.upgmaBuffer);
    destroySet(ofd.excludedAtStart);
    destroySet(ofd.toExclude);
    return result;
}
