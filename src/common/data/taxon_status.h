// Taxon status: the deleted-taxa and outgroup sets of the active data set
// (over stored taxa), the maps between active and stored taxon numbers, the
// Delete, Undelete (Restore), Outgroup, Ingroup and MapTaxLabels commands,
// what a change of deleted taxa does to the trees in memory (prune them,
// or clear them), and the small queries on taxon status other modules use.
//
// Stored taxa are numbered 0 .. ntax-1 in the order the data defined them;
// active taxa 0 .. nActive-1 count only the non-deleted ones, in stored
// order.  An outgroup taxon may be deleted as well; it then does not count
// as an outgroup taxon for rooting.
#pragma once

#include <cstdint>

struct DataInfo;
struct RBSet;
struct TransTable;

// Results of finishTaxMove besides 0 and 1.
constexpr int kTaxMoveCancelled = 2; // the user cancelled the choice about trees
constexpr int kTaxMoveDeclined = -1; // the user declined to lose trees

// Delete (toSet, deleted set), Undelete/Restore (not toSet, deleted set),
// Outgroup (toSet, outgroup set), Ingroup (not toSet, outgroup set).  0, 1
// on failure, -1 when the user declined.  A failed command leaves the set as
// it was, unless the trees in memory were already changed for the new set
// (then the new set stays, so that taxa and trees agree).
int deleteTax(bool toSet, bool outgroup);

// Applies a change of the deleted set (or, with isOutgroup, of the outgroup)
// from previous to current (already changed): trees in memory are cleared or
// pruned as prune/clear or the user's answer say, everything derived from
// the taxa is rebuilt and the report printed.  Nothing is printed when
// nothing changed.  Returns 0, 1 on failure, kTaxMoveCancelled or
// kTaxMoveDeclined.  committed (may be null) tells whether the change took
// effect on the trees and the data set; it is false whenever the result is
// 2 or -1 and for failures that changed nothing, and then the caller should
// put current back to previous.
int finishTaxMove(const RBSet* previous, RBSet* current, DataInfo* data, bool prune, bool clear,
                  bool isOutgroup, bool forceFirstLine, bool forceSecondLine, bool dialog,
                  bool* committed = nullptr);

// The console form of the question about the trees in memory when taxa are
// deleted (kind 2 or more: pruning may be chosen).  Answer 1 sets the clear
// option, 3 the prune option and, when no tree filter is in effect, asks
// whether to condense; 2 aborts (-1).  Returns 0 or -1.
int queryDeleteTaxaTreeAction(int kind);

// Rebuilds the maps, the active count and the pair count, installs the
// default taxon-label function, forgets the cached longest label and clears
// the stale flag.
void initTaxStatus(DataInfo* data);
void setNtax(DataInfo* data, uint32_t n); // active count n, pair count n*(n-1)/2

uint32_t countOutgroupTaxa(const DataInfo* data, bool includeDeleted);
// When no non-deleted outgroup taxon exists, a note that trees are rooted at
// the first taxon (trees: the tree set meant, for "tree is" / "trees are").
void checkOutgroupStatus(const RBSet* trees, const DataInfo* data);
bool isOutgroupTip(int activeIndex, const DataInfo* data);
bool isDeletedTaxon(uint32_t stored, const DataInfo* data);
RBSet* createDeletedTaxsetCopy(const DataInfo* data); // null on memory failure

// The longest label among the taxa in set (not in it with complement; every
// taxon for a null set), deleted taxa skipped when set is the outgroup; with
// quoted the length in NEXUS form.  0 without taxa.
uint32_t maxTaxLabelOutputLength(const RBSet* set, bool complement, bool quoted, const DataInfo* data);
// The longest non-deleted label through the current label function (cached);
// at most cap when cap is non-zero.
uint32_t longestTaxonLabel(DataInfo* data, uint32_t cap);
// Prints the labels of the taxa of set that are not in skip (null: none) as a
// comma-separated list indented by indent, in columns when they need more
// than one line.
void showTaxListByName(const RBSet* set, const RBSet* skip, const DataInfo* data, int indent);

// MapTaxLabels: label ":" alias ... ["," label ":" alias ...] ";".  0 or 1.
int doMapTaxLabelsCmd();
void deallocGlobalTaxLabelMap();
const TransTable* getGlobalTaxLabelMap(); // null while none is defined
