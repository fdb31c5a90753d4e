/*
 * Changes which taxa are deleted or belong to the outgroup, and brings trees, maps and reports
 * into line with the new sets. deleteTax edits the set in place and hands it with a copy of the
 * old one to finishTaxMove, which works out the difference and passes it on as an outgroup or a
 * deletion move. A deletion prepares a new tree buffer first, swaps it in, and then rebuilds what
 * depends on the taxa; the committed flag tells deleteTax whether the old set may still be put
 * back. The sets use stored taxon numbers, and initTaxStatus makes the maps between these and the
 * active numbers. A separate global label map is replaced as a whole by its own command.
 */
#include "src/common/data/taxon_status.h"

#include <cstdio>
#include <cstring>

#include "src/common/data/engine_calls.h"
#include "src/common/data/char_lists.h"
#include "src/common/data/char_status.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/status_settings.h"
#include "zek/base/int_set.h"
#include "zek/base/memory.h"
#include "zek/base/strings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/front_end.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"

namespace {

constexpr int kTokenSize = 129;
constexpr uint32_t kTaxLabelMapEntries = 128;

// This file owns the table, and null means that no map is defined. A pointer from
// getGlobalTaxLabelMap must not be kept past the next map command, which releases the table first.
TransTable* gGlobalTaxLabelMap = nullptr;

// Takes a stored taxon number, so it also works for deleted taxa. A missing label becomes an empty
// string, which lets callers measure and print the result without a test.
const char* storedLabel(const DataInfo* data, uint32_t t) {
    const char* label = taxLabelString(data, int(t));
    return label != nullptr ? label : "";
}

// " (but it is deleted)", " (of which 2 are nondeleted)" or nothing: how many
// of the `total` taxa of a group are not deleted.
void printNondeletedSuffix(const DataInfo* data, uint32_t total, uint32_t nondeleted) {
    // An empty group ends here too, since both of its counts are 0.
    if (isSetEmpty(data->deletedTaxa) || total == nondeleted) return;
    if (nondeleted == 0)
        myprintf(" (but %s deleted)", total == 1 ? "it is" : "all are");
    else
        myprintf(" (of which %u %s nondeleted)", nondeleted, nondeleted == 1 ? "is" : "are");
}

// The outgroup set has already been changed when this runs, so only counting and reporting are
// left. Trees and taxon maps stay as they are, because the active taxa are the same as before.
int finishOutgroupMove(DataInfo* data, uint32_t moved, uint32_t movedBack, uint32_t total,
                       bool forceFirstLine, bool forceSecondLine) {
    // With 10 taxa, an outgroup of 3 and one of these deleted, the counts are 2 and 7. The
    // outgroup line then adds that 2 are nondeleted, while the ingroup line, 7 of 7, adds nothing.
    uint32_t nondeletedOut = 0, nondeletedIn = 0;
    for (uint32_t t = 0; t < data->ntax; t++) {
        if (isItemInSet(data->deletedTaxa, t)) continue;
        if (isItemInSet(data->outgroup, t))
            nondeletedOut++;
        else
            nondeletedIn++;
    }
    myprintf("\nOutgroup status changed:\n");
    indentOutput(2);
    // A forced line is printed even with a count of 0, so that a command always answers for its
    // own direction. The other direction appears only if taxa moved that way, as `only` can cause.
    if (moved > 0 || forceFirstLine) myprintf("%u %s transferred to outgroup\n", moved, tax_(moved));
    if (movedBack > 0 || (forceSecondLine && !gOnly))
        myprintf("%u %s transferred to ingroup\n", movedBack, tax_(movedBack));
    myprintf("Total number of taxa now in outgroup = %u", total);
    printNondeletedSuffix(data, total, nondeletedOut);
    myprintf("\n");
    myprintf("Number of ingroup taxa = %u", data->ntax - total);
    printNondeletedSuffix(data, data->ntax - total, nondeletedIn);
    myprintf("\n");
    indentOutput(-2);
    forgetLastTreeOptimized();
    return 0;
}

// The total is the size of the new deleted set, not the number of taxa moved, so the nondeleted
// count follows from it directly.
void printDeletionReport(const DataInfo* data, uint32_t deleted, uint32_t restored, uint32_t total,
                         bool forceFirstLine, bool forceSecondLine) {
    myprintf("\nTaxon-deletion status changed:\n");
    indentOutput(2);
    if (deleted > 0 || forceFirstLine) myprintf("%u %s deleted\n", deleted, tax_(deleted));
    if (restored > 0 || (forceSecondLine && !gOnly)) myprintf("%u %s restored\n", restored, tax_(restored));
    myprintf("Total number of taxa now deleted = %u\n", total);
    myprintf("Number of nondeleted taxa = %u\n", data->ntax - total);
    indentOutput(-2);
}

// Decides what happens to the trees in memory before anything changes.
// Returns 0 with *clear / *prune / *condense set, or the result to give up with.
int chooseTreeAction(uint32_t restored, uint32_t deleted, uint32_t remaining, bool dialog, bool* prune,
                     bool* clear, bool* condense) {
    if (*prune && *clear) return errorMsg(750, "The options PRUNE and CLEAR are incompatible.");
    if (*prune && treeFilterInEffect())
        return errorMsg(744,
                        "Condensing of trees that become identical after taxon deletion is not allowed while "
                        "a filter is in effect.");
    if (*prune && remaining < 2)
        return errorMsg(751,
                        "Pruning of deleted taxa is not allowed when fewer than two taxa remain undeleted.");
    // Trees in memory lack the restored taxa, so pruning cannot make them fit and clearing is the
    // only way on. A move that restores some taxa and deletes others is also settled here, even if
    // pruning was asked for. The question is skipped when the command already chose to clear.
    if (restored > 0) {
        if (!*clear &&
            !userQuery(true,
                       "Trees in memory will be lost if taxa are restored. Do you want to proceed anyway?"))
            return kTaxMoveDeclined;
        *clear = true;
        *prune = false;
        return 0;
    }
    if (deleted > 0 && !*prune && !*clear) {
        // The answer arrives in the option record, like the options of the command.
        delRest.clearTrees = delRest.prune = delRest.condense = false;
        // Pruning is offered only if at least two taxa remain. A nonzero answer means that the
        // deletion is given up, and nothing has been changed so far except the option record.
        if (queryDeleteTaxaTreeAction(remaining >= 2 ? 2 : 1) != 0) {
            if (!dialog) myprintf("\nNo taxa deleted.\n");
            return kTaxMoveCancelled;
        }
        *clear = delRest.clearTrees;
        *prune = delRest.prune;
        *condense = delRest.condense;
    }
    return 0;
}

// The loaded trees divide into those left with too few taxa, those stored, and duplicates dropped
// by condensing. With 10 loaded, 1 too small and 6 stored, the report gives 10 - 1 - 6 = 3 as
// discarded.
void printPruneReport(const PrunedTreeCounts& counts, uint32_t taxaRemoved, bool condense) {
    putNewline();
    if (counts.tooSmall > 0)
        myprintf("%u %s deleted due to having too few remaining taxa.\n", counts.tooSmall,
                 tree_(counts.tooSmall));
    if (counts.stored > 0) {
        myprintf("%u %s pruned from all%s trees in memory.\n", taxaRemoved, tax_(taxaRemoved),
                 counts.tooSmall > 0 ? " other" : "");
        if (condense) {
            const uint32_t discarded = counts.loaded - counts.tooSmall - counts.stored;
            myprintf("%u %s discarded due to redundancy after pruning taxa.\n", discarded, tree_(discarded));
        }
    } else {
        myprintf("No trees remain.\n");
    }
}

// Everything derived from the taxa is rebuilt for the new deleted set.
// Returns 0, or 1 when the character summary or the primary tree could not
// be made (the taxon maps are rebuilt in any case).
int rebuildAfterDeletion(DataInfo* data) {
    // A failure does not cut the sequence short: the later steps still run, so the taxon maps and
    // the other data follow the new deleted set even when 1 is returned.
    deallocDistanceData();
    forceTaxaInitialization(data);
    setNeedParsPrep(kParsPrepFullRepack);
    initTaxStatus(data);
    int result = updateCharStatusFlags(data);
    updateStdCharsets(data);
    deallocSpecialTreeData();
    // The old primary tree is given up before its successor is made. If that fails the primary
    // tree is null, and the result reports it.
    setPrimaryTree(destroyTree(getPrimaryTree(), 1));
    setPrimaryTree(createTree(0));
    if (getPrimaryTree() == nullptr) result = 1;
    return result;
}

int finishDeletionMove(const RBSet* current, DataInfo* data, uint32_t deleted, uint32_t restored,
                       uint32_t total, bool prune, bool clear, bool forceFirstLine, bool forceSecondLine,
                       bool dialog, bool* committed) {
    // The deleted set already holds the new state, so this is the number of taxa that will be
    // active afterwards, while data->nActive still has the old number.
    const uint32_t remaining = data->ntax - total;
    const bool haveTrees = numTreesInMainBuffer(data) > 0;
    bool condense = delRest.condense;
    if (haveTrees) {
        // The choice may change the local prune, clear and condense values, so the steps below
        // must use these and not the option record.
        const int choice = chooseTreeAction(restored, deleted, remaining, dialog, &prune, &clear, &condense);
        if (choice != 0) return choice;
    }

    // Every step that can fail before the trees change comes first: the new
    // buffer replaces the old one only when it is complete, so a failure up
    // to there leaves trees and taxa as they were.
    TreeBuf* oldBuffer = data->mainTreeBuf;
    // A new buffer is needed even without trees, since it is made for the remaining number of
    // taxa. It takes over the capacity of the old one and whether that one has weights.
    TreeBuf* newBuffer =
        createTreeBuffer(remaining, treeBufferCapacity(oldBuffer), treeBufferHasWeights(oldBuffer) ? 1 : 0);
    if (newBuffer == nullptr) return 1;
    PrunedTreeCounts counts{};
    // Trees that are not cleared here are pruned: chooseTreeAction returns 0 only after it has
    // settled on one of the two, so prune needs no further test.
    if (haveTrees && !clear) {
        disposeSupportValues(oldBuffer);
        // Room for branch lengths is made before the trees are copied, and only if there are user
        // lengths. A failure here or in the pruning releases the new buffer and leaves the old one
        // installed.
        if (haveUserBranchLengths() && allocBranchLens(newBuffer) != 0) {
            destroyTreeBuffer(newBuffer);
            return 1;
        }
        pushStatusText(false, "Pruning taxa from trees...");
        const int failed = pruneTreesIntoBuffer(oldBuffer, newBuffer, current, remaining, condense, &counts);
        popStatusText();
        if (failed != 0) {
            destroyTreeBuffer(newBuffer);
            return 1;
        }
    }

    // From here on the change is made: trees and taxa move together.
    data->mainTreeBuf = newBuffer;
    // From this point deleteTax must not put the old set back, even on a nonzero result, because
    // the installed buffer is made for the new number of taxa.
    if (committed != nullptr) *committed = true;
    // Taken before rebuildAfterDeletion renews nActive. With 12 active taxa before and 9
    // remaining, the prune report names 3 taxa.
    const uint32_t activeBefore = data->nActive;
    if (haveTrees && clear) {
        clearTrees(0, 0, 0);
        myprintf("\nAll trees cleared from memory.\n");
    } else if (haveTrees) {
        // Sets of trees numbered in the old buffer mean nothing once trees are gone.
        if (counts.stored < counts.loaded) deleteTreeSets(0);
        printPruneReport(counts, activeBefore - remaining, condense);
    }
    // The old buffer can go only now, after the pruning has read its trees and the data set points
    // to the new one.
    destroyTreeBuffer(oldBuffer);
    // The result is held back until the report is printed, since the deletion stands even if part
    // of the rebuilding failed.
    const int result = rebuildAfterDeletion(data);
    printDeletionReport(data, deleted, restored, total, forceFirstLine, forceSecondLine);
    forgetLastTreeOptimized();
    return result;
}

// An empty list is kept apart from a failure because the command treats it as success without a
// map.
enum MapReadResult { kMapComplete, kMapEmpty, kMapFailed };

// Reads the entries of MapTaxLabels into table through the closing ";".
MapReadResult readTaxLabelMap(TransTable* table) {
    // The form is a label, a colon and its tokens, with commas between entries. From "A : x y, B :
    // z;" the tokens x and y are entered for A with entry number 0, and z for B with number 1. A
    // label followed by no token is accepted and adds nothing.
    char label[kTokenSize], token[kTokenSize];
    for (int32_t entry = 0;; entry++) {
        if (readToken(label, sizeof label) < 0) return kMapFailed;
        // A list that ends in a comma keeps the entries read before it.
        if (isTokenSemicolon(label)) return entry == 0 ? kMapEmpty : kMapComplete;
        // A negative value means that no character could be read; the message then shows a blank
        // in its place.
        if (const int c = readNextDarkChar(nullptr); c != ':') {
            errorMsg(203, kMsg203, c < 0 ? ' ' : c);
            return kMapFailed;
        }
        for (;;) {
            if (readToken(token, sizeof token) < 0) return kMapFailed;
            if (std::strcmp(token, ",") == 0) break;
            if (isTokenSemicolon(token)) return kMapComplete;
            if (addEntryToTransTable(table, token, label, entry) != 0) return kMapFailed;
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Commands

int deleteTax(bool toSet, bool outgroup) {
    // The two arguments select the move: toSet adds the listed taxa to the set and otherwise takes
    // them out, and outgroup picks the outgroup instead of the deleted taxa.
    DataInfo* data = activeDataInfo();
    if (data == nullptr || data->ntax == 0 || data->deletedTaxa == nullptr) return 1;
    RBSet* listed = createSet(data->ntax);
    if (listed == nullptr) return 1;
    if (readTaxaList(data, ";/,", listed, nullptr) != 0) {
        destroySet(listed);
        return 1;
    }
    // Choices from an earlier command must not carry over, so the record and `only` are cleared
    // before getCmdParams fills them.
    delRest = DeleteRestoreOptions{};
    gOnly = false;
    RBSet* set = outgroup ? data->outgroup : data->deletedTaxa;
    // The copy serves twice: finishTaxMove compares the edited set with it, and it restores the
    // set if the move is not carried out.
    RBSet* previous = cloneSet(set);
    const int list = outgroup ? kListOutgroup : toSet ? kListDelete : kListUndelete;
    // Leaving here needs no undo, because the set has not been touched yet.
    if (previous == nullptr || getCmdParams(list, nullptr, nullptr) <= 0) {
        destroySet(previous);
        destroySet(listed);
        return 1;
    }
    // Take taxa 0 to 4, a set {1,2} and a list {2,3}. Adding gives {1,2,3}, and with `only` just
    // {2,3}. Removing gives {1}, and with `only` everything but the list, {0,1,4}.
    if (toSet && gOnly)
        copySet(listed, set);
    else if (toSet)
        setUnion(set, listed, set);
    else if (gOnly)
        setComplement(listed, set);
    else
        setDifference(set, listed, set);
    bool committed = false;
    int result = memoryErrorHasOccurred()
                     ? 1
                     : finishTaxMove(previous, set, data, delRest.prune, delRest.clearTrees, outgroup, toSet,
                                     !toSet, false, &committed);
    // A refusal, a cancelled question or a failure before the commit undoes the edit. After the
    // commit the new set is kept, whatever the result.
    if (result != 0 && !committed) copySet(previous, set);
    destroySet(previous);
    destroySet(listed);
    return result;
}

int finishTaxMove(const RBSet* previous, RBSet* current, DataInfo* data, bool prune, bool clear,
                  bool isOutgroup, bool forceFirstLine, bool forceSecondLine, bool dialog, bool* committed) {
    // Cleared first, so that each return before the real change tells the caller that the old set
    // can be put back.
    if (committed != nullptr) *committed = false;
    uint32_t added = 0, removed = 0, total = 0;
    countMovedItems(current, previous, &added, &removed, &total);
    // A command that names only taxa already in the wanted state succeeds without a report, and
    // trees and derived data stay untouched.
    if (added == 0 && removed == 0) return 0;
    if (isOutgroup) {
        // An outgroup move has no step that can fail, so it counts as made before its report is
        // printed.
        if (committed != nullptr) *committed = true;
        return finishOutgroupMove(data, added, removed, total, forceFirstLine, forceSecondLine);
    }
    return finishDeletionMove(current, data, added, removed, total, prune, clear, forceFirstLine,
                              forceSecondLine, dialog, committed);
}

// The answer goes into delRest, which the caller must have cleared, since only the chosen option
// is set here. Kind 1 offers clearing and giving up; 2 or more also offers pruning.
int queryDeleteTaxaTreeAction(int kind) {
    const bool mayPrune = kind >= 2;
    const bool askCondense = mayPrune && !treeFilterInEffect();
    char question[512];
    std::snprintf(question, sizeof question,
                  "\nTrees in memory will be invalidated by deletion of taxa. Specify one of the following "
                  "options:\n   (1) Clear trees from memory\n   (2) Abort taxon deletion%s",
                  mayPrune ? "\n   (3) Prune deleted taxa from trees" : "");
    frontEnd().beep();
    // The answer comes back as a position counted from 0: choice "1" is 0 and clears, "3" is 2 and
    // prunes. Position 1 and other values fall to the default and give up the deletion.
    switch (frontEnd().queryChoice(question, "\n(1)> ", '1', mayPrune ? "123" : "12")) {
    case 0:
        delRest.clearTrees = true;
        return 0;
    case 2:
        delRest.prune = true;
        if (askCondense)
            delRest.condense = userQuery(true, "Condense trees that become identical after pruning?");
        return 0;
    default:
        return -1;
    }
}

// ---------------------------------------------------------------------------
// Maps and queries

void initTaxStatus(DataInfo* data) {
    // With 5 taxa of which 1 and 3 are deleted, activeToStored becomes 0, 2, 4 and storedToActive
    // 0, 1, 1, 2, 2. A deleted taxon thus gets the number of the next active one, or nActive if
    // none follows, so check the deleted set before using its entry.
    uint32_t active = 0;
    for (uint32_t t = 0; t < data->ntax; t++) {
        if (data->storedToActive != nullptr) data->storedToActive[t] = int32_t(active);
        if (isItemInSet(data->deletedTaxa, t)) continue;
        if (data->activeToStored != nullptr) data->activeToStored[active] = int32_t(t);
        active++;
    }
    setNtax(data, active);
    // Goes back to the default labels, and the stored width is dropped with them: 0 makes
    // longestTaxonLabel measure again.
    setTaxLabelFxn(nullptr);
    data->maxLabelLen = 0;
    data->taxaStale = 0;
}

// Keeps the number of pairs in step with the taxon count, so both should be changed through here.
// Five taxa give 5 * 4 / 2 = 10 pairs.
void setNtax(DataInfo* data, uint32_t n) {
    data->nActive = n;
    data->nTaxPairs = int32_t(uint64_t(n) * (n > 0 ? n - 1 : 0) / 2);
}

uint32_t countOutgroupTaxa(const DataInfo* data, bool includeDeleted) {
    if (includeDeleted) return getSetSize(data->outgroup);
    uint32_t n = 0;
    SetIter it;
    for (int32_t t = setIterFirst(data->outgroup, &it); t >= 0; t = setIterNext(&it))
        if (!isItemInSet(data->deletedTaxa, uint32_t(t))) n++;
    return n;
}

// Silent as long as one outgroup taxon is not deleted. The note tells an outgroup that was never
// defined from one whose taxa are all deleted; it only reports and roots nothing itself.
void checkOutgroupStatus(const RBSet* trees, const DataInfo* data) {
    if (countOutgroupTaxa(data, false) != 0) return;
    myprintf("\nNote: %s; tree%s (arbitrarily) rooted at first %staxon.\n",
             isSetEmpty(data->outgroup) ? "No outgroup has been defined"
                                        : "All outgroup taxa have been deleted",
             getSetSize(trees) == 1 ? " is" : "s are", isSetEmpty(data->deletedTaxa) ? "" : "nondeleted ");
}

// The outgroup set holds stored numbers, so the active number is translated first. Numbers outside
// the active range give false and are never used as an index.
bool isOutgroupTip(int activeIndex, const DataInfo* data) {
    return activeIndex >= 0 && uint32_t(activeIndex) < data->nActive &&
           isItemInSet(data->outgroup, uint32_t(data->activeToStored[activeIndex]));
}

bool isDeletedTaxon(uint32_t stored, const DataInfo* data) {
    return isItemInSet(data->deletedTaxa, stored);
}

// The caller owns the copy, and later deletions do not change it.
RBSet* createDeletedTaxsetCopy(const DataInfo* data) {
    return cloneSet(data->deletedTaxa);
}

// A null set measures all taxa, deleted ones included. Deleted taxa are left out only when the set
// is the data set's own outgroup, recognized by its address, so a copy of the outgroup is measured
// in full.
uint32_t maxTaxLabelOutputLength(const RBSet* set, bool complement, bool quoted, const DataInfo* data) {
    const bool isOutgroupSet = set != nullptr && set == data->outgroup;
    uint32_t longest = 0;
    char quotedLabel[1024];
    for (uint32_t t = 0; t < data->ntax; t++) {
        // Without complement this skips the taxa outside the set, with complement those inside it.
        if (set != nullptr && isItemInSet(set, t) == complement) continue;
        if (isOutgroupSet && isItemInSet(data->deletedTaxa, t)) continue;
        const char* label = storedLabel(data, t);
        if (quoted) label = nexusizeString(label, quotedLabel, sizeof quotedLabel);
        const uint32_t length = uint32_t(std::strlen(label));
        if (length > longest) longest = length;
    }
    return longest;
}

// The width is measured once and kept until maxLabelLen is set back to 0, so a change of the label
// function must reset it as initTaxStatus does. The cap is applied after storing, which lets
// callers with different caps share one value: a longest label of 23 gives 16 under a cap of 16,
// and 23 with cap 0.
uint32_t longestTaxonLabel(DataInfo* data, uint32_t cap) {
    if (data->maxLabelLen == 0) {
        TaxLabelFxn labelOf = getTaxLabelFxn();
        if (labelOf == nullptr) labelOf = getTaxLabel;
        uint32_t longest = 0;
        for (uint32_t i = 0; i < data->nActive; i++) {
            const char* label = labelOf(data, int(i));
            const uint32_t length = label != nullptr ? uint32_t(std::strlen(label)) : 0;
            if (length > longest) longest = length;
        }
        data->maxLabelLen = int32_t(longest);
    }
    const uint32_t longest = uint32_t(data->maxLabelLen);
    return cap != 0 && cap < longest ? cap : longest;
}

// The set is walked twice, because the number of names and the longest one must be known before
// the layout can be chosen. Nothing is printed, not even a newline, when no member is left after
// skip.
void showTaxListByName(const RBSet* set, const RBSet* skip, const DataInfo* data, int indent) {
    const bool isOutgroupSet = set == data->outgroup;
    uint32_t longest = 0, members = 0;
    SetIter it;
    for (int32_t t = setIterFirst(set, &it); t >= 0; t = setIterNext(&it)) {
        if (isItemInSet(skip, uint32_t(t))) continue;
        members++;
        if (isOutgroupSet && isItemInSet(data->deletedTaxa, uint32_t(t))) continue;
        const uint32_t length = uint32_t(std::strlen(storedLabel(data, uint32_t(t))));
        if (length > longest) longest = length;
    }
    if (members == 0) return;
    // The two extra places are for the comma and one blank.
    const int width = int(longest) + 2;
    int columns = maxOutputColumns(width, indent, nullptr);
    // With 0 columns the test for a full row would never hold, and a long list would run on in a
    // single line.
    if (columns < 1) columns = 1;
    // Names that fit in one row are simply joined by a comma and a blank; only longer lists are
    // aligned.
    const bool inColumns = members > uint32_t(columns);
    int column = 0;
    uint32_t shown = 0;
    for (int32_t t = setIterFirst(set, &it); t >= 0; t = setIterNext(&it)) {
        if (isItemInSet(skip, uint32_t(t))) continue;
        const char* label = storedLabel(data, uint32_t(t));
        if (column == 0) myprintf("%*s", indent, "");
        myprintf("%s", label);
        shown++;
        column++;
        // Leaving before the separator keeps a comma from following the last name.
        if (shown == members) break;
        if (inColumns && column == columns) {
            myprintf(",\n");
            column = 0;
        } else if (inColumns) {
            // The comma takes one place of the column: with width 10 and a label of 5, 4 blanks
            // follow it and the next name starts at 10.
            myprintf(",%*s", width - int(std::strlen(label)) - 1, "");
        } else {
            myprintf(", ");
        }
    }
    myprintf("\n");
}

// ---------------------------------------------------------------------------
// The global taxon-label map

int doMapTaxLabelsCmd() {
    // The old map goes first, so an empty list removes the mapping and a failed command leaves
    // none, rather than keeping the earlier one.
    deallocGlobalTaxLabelMap();
    TransTable* table = allocTransTable(kTaxLabelMapEntries);
    if (table == nullptr) return 1;
    const int read = readTaxLabelMap(table);
    // The table is hashed only after it was read in full, and it becomes the global map only when
    // both steps succeeded. Otherwise it is released here, and of these cases only an empty list
    // returns 0.
    if (read != kMapComplete || hashTranslationTable(table) != 0) {
        deallocTransTable(table);
        return read == kMapEmpty ? 0 : 1;
    }
    gGlobalTaxLabelMap = table;
    myprintf("\nGlobal taxon-label mapping defined.\n\n");
    return 0;
}

void deallocGlobalTaxLabelMap() {
    gGlobalTaxLabelMap = deallocTransTable(gGlobalTaxLabelMap);
}

const TransTable* getGlobalTaxLabelMap() {
    return gGlobalTaxLabelMap;
}
