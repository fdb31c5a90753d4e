/*
 * Hides trees of the main buffer by keeping a set with one member per visible tree; trees are
 * numbered from 1, set members from 0. filterCommand reads the criteria into the shared `fltr`,
 * filterTrees builds a candidate set from them, and the command then reverses it if asked and
 * either installs it or reports that it would hide nothing or everything. Purging, removing and
 * reversing work on the installed set, so they need a filter in effect. The set is tied to the
 * current tree numbers, so it has to go once trees are renumbered.
 */
#include "src/common/search/tree_filter.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/search/constraint_sets.h"
#include "src/common/search/constraints.h"
#include "src/common/data/criterion.h"
#include "src/common/search/sort_trees.h"
#include "src/common/search/criterion_engine.h"
#include "src/common/trees/splits.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/common/trees/tree_generation.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/trees/tree_restructure.h"
#include "src/common/trees/tree_status.h"
#include "src/common/data/engine_calls.h"
#include "zek/io/front_end.h"
#include "zek/base/bit_vector.h"
#include "zek/base/int_set.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/progress.h"
#include "zek/io/sounds.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"

namespace {

// Printed both when scoring is stopped and when the filtering loop is. The text holds because
// filterCommand removes the previous filter when filterTrees returns 2.
constexpr char kFilteringCanceled[] = "\nFiltering canceled.  All trees are now available.\n";

// Filtering with a score test scores every tree first: the work is twice the
// number of trees.
bool filterNeedsScores() {
    // A score limit of 0 means that no limit was given. filterCommand uses the same test to size
    // the progress meter, so the two have to agree on whether scoring takes place.
    return fltr.maxScore != 0 || fltr.minScore != 0 || fltr.best;
}

// The active constraint tree excludes no tree (the star satisfies it).
bool sConstraintUninformative = false;

// Returns the slot itself by reference, so that callers can install or replace a filter by
// assignment. A null slot means that no filter is in effect, which differs from an empty set: that
// one hides every tree.
RBSet*& filterSet() {
    return gTreeSets[kTreeSetFilter];
}

// A group as text of '0'/'1' per taxon, normalised as the caller asks.
std::string splitKey(const uint64_t* s, uint32_t ntax, bool complementWithTip0) {
    // Flipping gives both descriptions of one bipartition the same key. With four taxa and the
    // flip on, the group of taxa 0 and 2 is "1010" and becomes "0101", the same as the group of
    // taxa 1 and 3.
    std::string key(ntax, '0');
    const bool flip = complementWithTip0 && testBit(s, 0);
    for (uint32_t k = 0; k < ntax; k++)
        key[k] = (testBit(s, k) != flip) ? '1' : '0';
    return key;
}

// Collects the nontrivial groups of a tree as comparable keys. Unrooted groups are flipped so that
// taxon 0 is always '0', and the two halves of one bipartition collapse to one key. With five
// unrooted taxa, the group {0,1} becomes "00111" and is kept with three ones, while {0} becomes
// "01111" and is dropped with four. Rooted groups keep their orientation and are dropped only when
// empty.
std::set<std::string> splitKeys(const SplitsList* list, uint32_t ntax, bool rooted) {
    std::set<std::string> keys;
    for (uint32_t i = 0; i < numSplitsInList(list); i++) {
        const std::string k = splitKey(getSplitFromList(list, i), ntax, !rooted);
        // A bipartition with one taxon on a side is trivial.
        const auto ones = std::count(k.begin(), k.end(), '1');
        if (ones < 1 || (!rooted && (ones < 2 || ones > int(ntax) - 2))) continue;
        keys.insert(k);
    }
    return keys;
}

// The number of groups in one set and not the other: the Robinson-Foulds
// distance of two trees given by their groups.
uint32_t symmetricDifference(const std::set<std::string>& a, const std::set<std::string>& b) {
    // Both directions are counted, so one group replaced by another adds 2, not 1.
    uint32_t d = 0;
    for (const std::string& k : a)
        d += b.count(k) == 0;
    for (const std::string& k : b)
        d += a.count(k) == 0;
    return d;
}

// The trees (their groups) loaded one at a time from the main buffer.
struct TreeLoader {
    Tree* tree;
    SplitsList* list;
    uint32_t ntax;
};

// Fetches a tree and rebuilds the list from it, so a loader holds one tree at a time. The number
// is 1-based: callers that walk a set add one to the index. Returns 1 when the tree can't be
// fetched, and the list is then not rebuilt.
int loadGroups(TreeLoader& l, uint32_t number) {
    if (getTree(nullptr, number, l.tree) != 0) return 1;
    makeSplitsListFromTree(l.tree, l.list);
    return 0;
}

// What filterCommand hands to filterTrees. The set and the progress window stay the caller's to
// destroy, whatever the result; the progress pointer may be null.
struct FilterRun {
    DataInfo* data;
    uint32_t n;
    RBSet* retained;
    ProgData* progress;
};

// Fills run.retained with the trees that meet the criteria, ignoring `reverse`. The result is 0
// when done, 2 when the user stopped it, and another nonzero value on an error. The set is
// complete only after 0, since the other exits can leave it half processed.
int32_t filterTrees(FilterRun& run) {
    const bool scoreTest = filterNeedsScores();
    // Decides whether trees have to be loaded at all. A filter on tree numbers alone runs without
    // fetching a single tree.
    const bool treeTest =
        scoreTest || fltr.constraints || fltr.from != 0 || fltr.lessResolved || fltr.binary || fltr.useTaxset;
    // The loop below tests either the best score or the limits, never both, so the combination has
    // to be refused here.
    if (fltr.best && (fltr.maxScore != 0 || fltr.minScore != 0))
        return errorMsg(737, "You cannot filter trees both by best score and by minimum or maximum scores.");
    // A distance without a reference tree is no criterion by itself, hence the separate message.
    if (!treeTest && fltr.numLE == 0 && fltr.numGE == 0) {
        if (fltr.SD != 0)
            return errorMsg(736, "You must specify a reference tree ('from=<n>') in order to filter by "
                                 "topological distance.");
        return errorMsg(735, "No filtering criteria were specified.");
    }
    const ConstraintDef* def = fltr.constraints ? getActiveConstraint() : nullptr;
    if (def != nullptr) {
        // Whether the constraint excludes nothing: the star tree satisfies it.
        Tree* star = createTreeN(run.data->nActive, run.data->ntax, 0);
        if (star == nullptr) return 1;
        makeStarTree(star, run.data->nActive, areTreesRooted(nullptr), int32_t(run.data->nActive), nullptr);
        setTraversalSeq(star);
        sConstraintUninformative = treeSatisfiesConstraint(star, run.data, def, false);
        destroyTree(star, 0);
    }
    // Scores are stored by 0-based index, so tree m has scores[m - 1].
    const uint32_t n = run.n;
    std::vector<double> scores;
    if (scoreTest) {
        if ((run.data->blockFlags & (kDataHasChars | kDataHasDistances)) == 0 ||
            (currentEngine().needsIncludedCharacters && run.data->nchar == 0))
            return errorMsg(786,
                            "Specified filtering criteria require character or distance data but none are "
                            "available.");

        scores.resize(n);
        // Every score is known before the filter changes, so that an invalid
        // one fails the command with the previous filter intact.  The scoring
        // fills the first half of the progress meter.
        if (const int r = computeScoresOfTrees(run.data, scores.data(), n, run.progress); r != 0) {
            if (r == 2) myprintf(kFilteringCanceled);
            return r;
        }
        for (double s : scores)
            if (!isScoreValid(s))
                return errorMsg(0, "A tree score is not valid; the filter was not changed.");
    }
    // The lower bound is tested on the signed value first; a negative number cast to unsigned
    // would look like a huge tree number.
    if (fltr.from != 0 && (fltr.from < 1 || uint32_t(fltr.from) > n))
        return errorMsg(709, "Invalid reference tree for symmetric-difference tree distances.");
    const uint32_t ntax = run.data->nActive;
    const bool rooted = areTreesRooted(nullptr);
    // Two loaders are needed because the tree being tested must stay loaded while others are
    // compared with it.
    TreeLoader cur{createTreeN(ntax, run.data->ntax, 1), createSplitsList(ntax, ntax, false), ntax};
    TreeLoader ref{createTreeN(ntax, run.data->ntax, 1), createSplitsList(ntax, ntax, false), ntax};
    // Nothing here frees itself, so each return from this point on has to call cleanup first.
    auto cleanup = [&]() {
        destroyTree(cur.tree, 1);
        destroyTree(ref.tree, 1);
        destroySplitsList(cur.list);
        destroySplitsList(ref.list);
    };
    if (cur.tree == nullptr || ref.tree == nullptr || cur.list == nullptr || ref.list == nullptr) {
        cleanup();
        return 1;
    }
    std::set<std::string> refKeys;
    if (fltr.from != 0) {
        if (loadGroups(ref, uint32_t(fltr.from)) != 0) {
            cleanup();
            return 1;
        }
        // The keys are copied out of the loader, which leaves `ref` free to be reloaded with other
        // trees in the less-resolved comparison below.
        refKeys = splitKeys(ref.list, ntax, rooted);
    }
    const RBSet* taxset = nullptr;
    if (fltr.useTaxset) {
        NexObj* obj = findMatchingTaxonSet(taxsetTag);
        taxset = obj != nullptr ? static_cast<const RBSet*>(obj->payload) : nullptr;
    }
    RBSet* retained = run.retained;
    // Every tree starts out retained and the loop only removes. The best-score and less-resolved
    // tests rely on this, because they reach back or ahead to trees other than the current one.
    fillSet(retained, n);
    // 1e37 stands for no best score yet, so the first tree to reach the score test is taken as the
    // best without a comparison.
    double bestScore = 1e37;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t m = i + 1;
        // The less-resolved comparison looks at the whole buffer, so a tree may have been removed
        // before its turn comes.
        if (fltr.lessResolved && !isItemInSet(retained, i)) continue;
        // Trees outside the number range are dropped whatever else is set.
        bool fail =
            (fltr.numLE != 0 && m > uint32_t(fltr.numLE)) || (fltr.numGE != 0 && m < uint32_t(fltr.numGE));
        // With numbers from 3 to 5 allowed and eight trees, only 3, 4 and 5 get past this point.
        // Under `lessResolved` the failure is carried on to the common removal further down
        // instead.
        if (fail && !fltr.lessResolved) {
            removeItemFromSet(retained, i);
            continue;
        }
        // The tests run one after another and stop at the first failure, so a tree reaches the
        // score test only after passing the binary, constraint and taxon-set tests.
        if (!fail && treeTest) {
            if (loadGroups(cur, m) != 0) {
                cleanup();
                return 1;
            }
            if (fltr.binary && !isTreeBinary(cur.tree)) fail = true;
            if (!fail && def != nullptr && !treeSatisfiesConstraint(cur.tree, run.data, def, false))
                fail = true;
            // Tips are indexed by active taxon, the taxon set by stored taxon, hence the
            // translation through storedToActive. A tip is in the tree when it has an ancestor or
            // is itself the root; testing the ancestor alone would miss a tree rooted at a tip.
            if (!fail && taxset != nullptr) {
                std::vector<bool> present(ntax, false);
                for (uint32_t k = 0; k < ntax; k++)
                    present[k] = cur.tree->tips[k].anc != nullptr || cur.tree->root == &cur.tree->tips[k];
                for (uint32_t k = 0; k < run.data->ntax && !fail; k++) {
                    if (!isItemInSet(taxset, k)) continue;
                    const int32_t a =
                        run.data->storedToActive != nullptr ? run.data->storedToActive[k] : int32_t(k);
                    const bool deleted =
                        run.data->deletedTaxa != nullptr && isItemInSet(run.data->deletedTaxa, k);
                    // Every member of the set has to be on the tree, so one deleted, inactive or
                    // absent taxon is enough to reject it.
                    if (deleted || a < 0 || uint32_t(a) >= ntax || !present[size_t(a)]) fail = true;
                }
            }
            if (!fail && scoreTest) {
                const double s = scores[i];
                if (fltr.best) {
                    // A better score removes all earlier trees and a tie keeps them. If lower is
                    // better, scores 12, 10, 10, 11 first keep tree 1, then drop it for tree 2,
                    // add tree 3 as a tie and reject tree 4.
                    const int c = bestScore == 1e37 ? -1 : gCompareScoresFxn(s, bestScore);
                    if (c > 0) {
                        fail = true;
                    } else if (c < 0) {
                        for (uint32_t j = 0; j < i; j++)
                            removeItemFromSet(retained, j);
                        bestScore = s;
                    }
                } else if ((fltr.maxScore != 0 && gCompareScoresFxn(s, fltr.maxScore) > 0) ||
                           (fltr.minScore != 0 && gCompareScoresFxn(s, fltr.minScore) < 0)) {
                    fail = true;
                }
            }
            // The reference tree passes without being compared with itself. The limit is
            // inclusive: two trees that differ by one group each are at distance 2 and pass with
            // SD 2.
            if (!fail && fltr.from != 0 && m != uint32_t(fltr.from) &&
                symmetricDifference(splitKeys(cur.list, ntax, rooted), refKeys) > uint32_t(fltr.SD))
                fail = true;
        }
        if (fltr.lessResolved) {
            if (fail) removeItemFromSet(retained, i);
            // A tree dropped by its number was not loaded: nothing to compare.
            const bool loaded = treeTest && !((fltr.numLE != 0 && m > uint32_t(fltr.numLE)) ||
                                              (fltr.numGE != 0 && m < uint32_t(fltr.numGE)));
            if (loaded) {
                {
                    const std::set<std::string> mine = splitKeys(cur.list, ntax, true);
                    const uint32_t mineCount = numSplitsInList(cur.list);
                    // Looks at trees on both sides of the current one, because the less resolved
                    // tree of a pair may come first or last. Each retained tree is fetched again
                    // for each tree compared, so the work grows with the square of the number of
                    // trees.
                    for (uint32_t j = 0; j < n; j++) {
                        if (j == i || !isItemInSet(retained, j)) continue;
                        if (loadGroups(ref, j + 1) != 0) {
                            cleanup();
                            return 1;
                        }
                        // Only a tree with strictly fewer groups can be a less resolved version of
                        // this one. The test also keeps two identical trees from removing each
                        // other.
                        if (numSplitsInList(ref.list) >= mineCount) continue;
                        bool contained = true;
                        for (uint32_t g = 0; g < numSplitsInList(ref.list) && contained; g++)
                            contained = mine.count(splitKey(getSplitFromList(ref.list, g), ntax, false)) != 0;
                        if (contained) removeItemFromSet(retained, j);
                    }
                }
            }
        } else if (fail) {
            removeItemFromSet(retained, i);
        }
        // When trees were scored first, the meter is already half full: with 100 trees, tree 5 is
        // shown as 105 of 200. Without a progress window the abort status is polled instead, so
        // the loop can still be stopped.
        if (run.progress != nullptr
                ? setProgressValue(run.progress, int(scoreTest ? n + m : m)) == kProgressStop
                : getAbortedStatus() != 0) {
            cleanup();
            myprintf(kFilteringCanceled);
            return 2;
        }
    }
    cleanup();
    return 0;
}

// Describes the criteria straight from `fltr` and the taxon-set name, so it has to run before
// either is changed. n is the number of trees before any deletion, r the number left after any
// reversal.
void printFilterReport(uint32_t n, uint32_t r) {
    myprintf("\nTree filter %s of the following criteria:\n",
             fltr.reverse ? "eliminating trees that satisfy any" : "retaining trees that satisfy all");
    indentOutput(4);
    if (fltr.best) myprintf("Best score according to current optimality criterion\n");
    if (fltr.numLE != 0) myprintf("Tree number less than or equal to %d\n", fltr.numLE);
    if (fltr.numGE != 0) myprintf("Tree number greater than or equal to %d\n", fltr.numGE);
    if (fltr.minScore != 0)
        myprintf("Score greater than or equal to %s\n", scoreToString(fltr.minScore, 4, 0, 4));
    if (fltr.maxScore != 0)
        myprintf("Score less than or equal to %s\n", scoreToString(fltr.maxScore, 4, 0, 4));
    if (fltr.from != 0) myprintf("Within %u Robinson-Foulds distance units of tree %u\n", fltr.SD, fltr.from);
    if (fltr.constraints) {
        char text[300];
        myprintf("Com\bpatible with %s\n", makeConstrString(getActiveConstraint(), text, sizeof text));
        if (sConstraintUninformative)
            myprintf("  WARNING: This tree is compatible with all possible trees!\n");
    }
    if (fltr.lessResolved)
        myprintf("Pol\bytomous trees retained only if more highly resolved compatible trees do not exist\n");
    if (fltr.binary) myprintf("Tree is binary (fully dichotomous)\n");
    if (fltr.useTaxset) myprintf("Contains all members of taxon-set '%s'\n", taxsetTag);
    indentOutput(-4);
    myprintf("\nResults:\n");
    myprintf("  Number of trees originally in memory = %d\n", int(n));
    myprintf("  Number of trees retained by filter   = %d\n", int(r));
    if (fltr.permdel && r != 0) myprintf("  Trees not retained by filter have been deleted from memory.\n");
}

} // namespace

// An empty filter can be in effect because `always` permits one. With no filter at all nothing is
// hidden, so a null set gives false.
bool allTreesHiddenByFilter() {
    return filterSet() != nullptr && isSetEmpty(filterSet());
}

// Does nothing when no filter is set, so callers need not check first. The trees themselves are
// not touched.
void removeFilter(bool verbose) {
    if (filterSet() == nullptr) return;
    filterSet() = destroySet(filterSet());
    if (verbose)
        myprintf("\nTree filter removed; all %d trees in memory are now available.\n",
                 int(numTreesInMainBuffer(nullptr)));
}

// Closes up the visible trees at the front of the main buffer and cuts off the rest. Returns -1
// when the user declines and the filter stays, else 0, also when there was no filter to purge.
int deleteFilteredTrees(bool verbose) {
    if (filterSet() == nullptr) {
        myprintf("\nNo filter is currently in effect; cannot purge hidden trees.\n");
        return 0;
    }
    TreeBuf* main = getMainTreeBuffer(nullptr);
    const uint32_t n = main->count;
    // Asks only in menu mode and when verbose; filterCommand passes false for `permdel`, so that
    // deletion goes ahead without a question.
    if (verbose && inMenuMode() &&
        !userQuery(true, "OK to delete %d trees hidden by filter?", int(n - getSetSize(filterSet())))) {
        myprintf("\n\"Purge\" request canceled; filter remains in effect.\n");
        return -1;
    }
    uint32_t kept = 0;
    // Visible trees move down in order: if trees 2, 4 and 5 of five are visible, they go to
    // positions 1, 2 and 3. The target never lies beyond the source, and the filter set is still
    // read by the old numbers, so it must last until the loop ends.
    for (uint32_t t = 1; t <= n; t++) {
        if (!isItemInSet(filterSet(), t - 1)) continue;
        if (t != kept + 1 && moveTrees(main, t, kept + 1, 1, true, false) != 0) break;
        kept++;
    }
    // The count is cut first so that rehashing sees only the remaining trees. The tree sets go
    // last, as their members refer to the old numbering.
    setNumTreesInBuffer(main, kept);
    rehashTreeBuffer(main, false);
    deleteTreeSets(1);
    if (verbose) myprintf("\n%d tree(s) previously hidden by filter deleted.\n", int(n - kept));
    return 0;
}

// Both lists must cover the same ntax taxa in the same order, as groups are matched by position.
// Trivial groups don't count towards the distance.
uint32_t robinsonFouldsDist(const SplitsList* a, const SplitsList* b, uint32_t ntax, bool rooted) {
    return symmetricDifference(splitKeys(a, ntax, rooted), splitKeys(b, ntax, rooted));
}

// Reads the criteria, builds a candidate set, and replaces the filter in effect with it. Returns 0
// also when the outcome was not worth applying, that is, when it kept every tree, or none without
// `always`.
int filterCommand() {
    // The constraint option makes a definition active (and it stays so); the
    // one active before comes back when none was chosen.
    struct RestoreConstraint {
        // Captured when the object is constructed, which has to precede the reset of the active
        // constraint below. The destructor then covers each return, errors included.
        ConstraintDef* saved = getActiveConstraint();
        ~RestoreConstraint() {
            if (getActiveConstraint() == nullptr) setActiveConstraint(saved);
        }
    } restoreConstraint;
    const uint32_t n = numTreesInMainBuffer(nullptr);
    if (n == 0) return errorMsg(704, "There are no trees in memory.");
    // Chosen from a menu, the dialog sets the criteria (and the constraint
    // to be compatible with); typed, every option but `always` starts from
    // its factory value.
    const int dialog = inMenuMode() ? frontEnd().commandDialog(kListFilter) : kNoCommandDialog;
    // kNoCommandDialog means that the options have to be parsed from the command; 0 means that the
    // dialog has filled them in, and another value ends the command with that value.
    if (dialog == kNoCommandDialog) {
        const bool always = fltr.always;
        fltr = FilterOptions{};
        fltr.always = always;
        taxsetTag[0] = '\0';
        setActiveConstraint(nullptr);
        if (getCmdParams(kListFilter, nullptr, nullptr) <= 0) return 1;
    } else if (dialog != 0) {
        return dialog;
    }
    fltr.constraints = getActiveConstraint() != nullptr;
    if (fltr.off || fltr.purge) {
        if (filterSet() == nullptr) return errorMsg(738, kMsg738);
        if (fltr.purge)
            deleteFilteredTrees(true);
        else
            removeFilter(true);
        return 0;
    }
    DataInfo* data = activeDataInfo();
    if (taxsetTag[0] != '\0') {
        if (findMatchingTaxonSet(taxsetTag) != nullptr)
            fltr.useTaxset = true;
        else
            errorMsg(0, "Taxon-set '%s' has not been defined.", taxsetTag);
    }
    // The candidate is built apart from the set in effect, so a failure can discard it and leave
    // the previous filter as it was.
    RBSet* retained = createSet(n);
    if (retained == nullptr) return 1;
    // The total is worked out in 64 bits and capped, since twice the number of trees may not fit
    // an int: 1,500,000,000 trees would give 3,000,000,000, which becomes 2,147,483,647.
    ProgData* progress = createProgressForWork(
        int(std::min<uint64_t>(filterNeedsScores() ? 2ull * n : n, INT32_MAX)), "Filtering trees");
    FilterRun run{data, n, retained, progress};
    const int result = filterTrees(run);
    destroyProgressWindow(progress);
    if (result != 0) {
        destroySet(retained);
        // A stop leaves every tree available; an error keeps the previous filter.
        if (result == 2) removeFilter(false);
        return result;
    }
    if (fltr.reverse) {
        RBSet* flipped = createSet(n);
        for (uint32_t i = 0; i < n; i++)
            if (!isItemInSet(retained, i)) addItemToSet(flipped, i);
        destroySet(retained);
        retained = flipped;
    }
    // Counted after the reversal, so the checks below judge the set that would really be
    // installed.
    uint32_t r = 0;
    for (uint32_t i = 0; i < n; i++)
        r += isItemInSet(retained, i);
    // The previous filter goes before the outcome is judged, so a result that isn't applied leaves
    // all trees visible. It also frees the old set before the slot is overwritten below.
    removeFilter(false);
    if ((r == 0 && !fltr.always) || r == n) {
        // Nothing is deleted on this path, so the option is switched off while the report is
        // printed, which would otherwise claim a deletion when all trees were retained.
        const bool permdel = fltr.permdel;
        fltr.permdel = false;
        printFilterReport(n, r);
        fltr.permdel = permdel;
        errorSound();
        if (r != 0)
            myprintf("  (All trees satisfied the filtering criteria)\n");
        else
            myprintf(
                "  (Because no trees satisfied the filtering criteria; the filter has not been applied. You "
                "can use the 'always' option to force application of the filter in this case.)\n");
        destroySet(retained);
        return 0;
    }
    // The slot takes over ownership, so the set must not be destroyed here any more. It has to be
    // installed before the deletion below, which reads the filter in effect.
    filterSet() = retained;
    if (fltr.permdel) {
        deleteFilteredTrees(false);
    } else {
        deleteTreeSets(0);
    }
    printFilterReport(n, r);
    return 0;
}

// Swaps hidden and visible trees: with 4 of 10 visible, the other 6 are visible afterwards. A
// semicolon is expected only when the command was typed.
int reverseFilterCommand() {
    if (!inMenuMode() && readSemicolon() != 0) return 1;
    if (filterSet() == nullptr) return errorMsg(738, kMsg738);
    setStatusText("Reversing tree filter...");
    const uint32_t n = numTreesInMainBuffer(nullptr);
    RBSet* flipped = createSet(n);
    if (flipped == nullptr) return 1;
    // The old set is read here, so it can be destroyed only after the loop. Until then a failure
    // leaves the filter unchanged.
    for (uint32_t i = 0; i < n; i++)
        if (!isItemInSet(filterSet(), i)) addItemToSet(flipped, i);
    destroySet(filterSet());
    filterSet() = flipped;
    // The new filter has to survive this call, as it is still counted below.
    deleteTreeSets(0);
    uint32_t r = getSetSize(flipped);
    myprintf("\nPrevious tree filter reversed:\n   Number of trees in memory = %d\n", int(n));
    myprintf("   Number of trees retained by filter = %d\n", int(r));
    return 0;
}
