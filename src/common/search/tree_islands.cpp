/*
 * Keeps one record per island of a random-addition search and prints them as a table. A single
 * file-wide list holds the state: a reset starts it, each replicate then adds a record or raises a
 * hit count, and records lose their tree range when their trees are dropped from memory. Printing
 * is more than a read, since it sorts the list in place and folds duplicate unsaved records
 * together.
 */
#include "src/common/search/tree_islands.h"

#include <algorithm>
#include <vector>

#include "src/common/trees/tree_scores.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/user_activity.h"

namespace {

std::vector<IslandRec> sIslands;

// Trees are numbered from 1, so a first tree of 0 can stand for an island without a range.
bool inMemory(const IslandRec& r) {
    return r.first != 0;
}

} // namespace

void resetIslands(uint32_t retained, double score) {
    sIslands.clear();
    if (retained > 0) sIslands.push_back(IslandRec{score, 1, retained, int32_t(retained), 0, 0, false});
}

uint32_t numIslands() {
    return uint32_t(sIslands.size());
}

// The index must be below numIslands(). The reference does not outlive a reset or an added record,
// and printing changes which island an index means.
const IslandRec& islandAt(uint32_t i) {
    return sIslands[i];
}

void addNewIsland(uint32_t first, uint32_t last, int32_t size, double score, int32_t rep) {
    sIslands.push_back(IslandRec{score, first, last, size, rep, 1, false});
}

void incrementIslandCount(uint32_t n) {
    for (IslandRec& r : sIslands)
        if (inMemory(r) && n >= r.first && n <= r.last) {
            r.hits++;
            return;
        }
}

// Size, score and hits survive, so the island can still be matched and printed. With retained = 5,
// island 6 to 20 gets the range 0, 0 but keeps its size of 15, while island 1 to 5 is untouched.
void markIslandsUnsaved(uint32_t retained) {
    for (IslandRec& r : sIslands)
        if (!r.merged && r.first > retained) r.first = r.last = 0;
}

void doUnsavedIsland(int32_t size, double score, int32_t rep) {
    for (IslandRec& r : sIslands)
        if (!inMemory(r) && r.size == size && gCompareScoresFxn(r.score, score) == 0) {
            // The record keeps its earlier firstRep; rep is used only for a new record.
            r.hits++;
            return;
        }
    sIslands.push_back(IslandRec{score, 0, 0, size, rep, 1, false});
}

void showIslandInfo(const IslandProfileSettings& s) {
    if (sIslands.empty()) return;
    const int savedStop = getAbortedStatus();
    // A stop requested before printing would end the loop at its first row, so it is set aside
    // here and put back at the end.
    setAbortedStatus(0);
    const uint32_t retained = s.retained;
    auto isRetained = [retained](const IslandRec& r) {
        return retained > 0 && r.first >= 1 && r.first <= retained && r.firstRep == 0;
    };
    // Retained trees come first, then lower scores, then smaller islands. On a full tie, unsaved
    // islands precede those in memory because their first tree is 0.
    std::stable_sort(sIslands.begin(), sIslands.end(), [&](const IslandRec& a, const IslandRec& b) {
        if (isRetained(a) != isRetained(b)) return isRetained(a);
        if (a.score != b.score) return a.score < b.score;
        if (a.size != b.size) return a.size < b.size;
        return a.first < b.first;
    });
    // Marks in order of first use; the one-tree note reserves the first.
    static const char* const kMarks[] = {"", "*", "**", "***", "****", "*****"};
    int nextMark = 1;
    const char* oneTreeMark = "";
    const char *retainedMark = "", *keepMark = "", *chuckMark = "", *multiMark = "";
    // Gives a note its mark on first use and returns the same one afterwards. With oneTree set,
    // that note holds "*", so the next kind of note to occur gets "**".
    auto take = [&nextMark](const char*& mark) {
        if (mark[0] == '\0') mark = kMarks[std::min(nextMark++, 5)];
        return mark;
    };
    if (s.oneTree) take(oneTreeMark);
    myprintf("\nTree-island profile:\n");
    myprintf("                     First      Last                        First    Times\n");
    myprintf("Island      Size%s     tree      tree           Score    replicate      hit\n",
             s.oneTree ? "*" : " ");
    tableLine(74, 0);
    int row = 0;
    for (size_t i = 0; i < sIslands.size(); i++) {
        if (getAbortedStatus() != 0) break;
        IslandRec& r = sIslands[i];
        if (r.merged) continue;
        const char* note = "";
        const char* keepNote = "";
        // Islands that lost their range separately may agree in size and score. They are folded
        // into the first: hits 2 and 1 from replicates 3 and 7 print as one row with 3 hits, first
        // replicate 3.
        if (!inMemory(r)) {
            for (size_t j = i + 1; j < sIslands.size(); j++) {
                IslandRec& o = sIslands[j];
                if (o.merged || inMemory(o) || o.size != r.size || o.score != r.score) continue;
                r.hits += o.hits;
                r.firstRep = std::min(r.firstRep, o.firstRep);
                o.merged = true;
            }
            if (r.hits >= 2) note = take(multiMark);
        } else if (row == 0 && isRetained(r)) {
            note = take(retainedMark);
        } else {
            if (s.keep && r.size > 1 && r.score < s.keepScore) keepNote = take(keepMark);
            if (s.chuck && r.size == s.nchuck) note = take(chuckMark);
        }
        row++;
        myprintf("%6d%10d", row, r.size);
        if (inMemory(r))
            myprintf("%10u%10u", r.first, r.last);
        else
            myprintf("%10c%10c", '-', '-');
        myprintf("%16s%-5s%8d%8d%s\n", treeScoreToString(r.score, 0), keepNote, r.firstRep, r.hits, note);
    }
    const bool notes = retainedMark[0] || keepMark[0] || chuckMark[0] || multiMark[0];
    if (notes) {
        myprintf("\nNote(s):\n");
        if (s.oneTree)
            myprintf(" %4s \bOnly one tree was saved per island; island structure is undetermined\n",
                     oneTreeMark);
        if (retainedMark[0])
            myprintf(" %4s \bScores of retained starting trees are not evaluated, and island structure "
                     "within these "
                     "trees is unknown\n",
                     retainedMark);
        if (keepMark[0])
            myprintf(" %4s \bIsland may contain trees with scores up to KEEP value (%s)\n", keepMark,
                     treeScoreToString(s.keepScore, 0));
        if (chuckMark[0])
            myprintf(" %4s \bIslands of size %d (= limit on trees saved per replicate) found in different "
                     "replicates "
                     "may in fact belong to the same island\n",
                     chuckMark, s.nchuck);
        if (multiMark[0]) {
            if (s.oneTree)
                myprintf(" %4s \bMultiple observations of the same score do not imply identity of the "
                         "corresponding "
                         "trees\n",
                         multiMark);
            else
                myprintf(" %4s \bMultiple hits on islands of unsaved trees may in fact represent different "
                         "islands\n",
                         multiMark);
        }
    }
    // A stop that arrived during printing is still set, so only the earlier one needs restoring.
    if (savedStop != 0) setAbortedStatus(savedStop);
}
