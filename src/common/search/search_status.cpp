#include "src/common/search/search_status.h"

#include <cstdio>
#include <ctime>

#include "src/common/trees/tree_scores.h"
#include "src/common/search/search_settings.h"
#include "src/common/search/criterion_engine.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_writer.h"
#include "zek/base/time_info.h"
#include "zek/io/aux_output.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/status_line.h"
#include "zek/io/stream.h"

namespace {

time_t sStart = 0;
bool sLineShown = false;     // a status line was printed in this search
bool sEnded = false;         // the last line of the search was printed
bool sLastWasStatus = false; // the last output line was a status line
uint32_t sRepLines = 0;      // lines of the current replicate
bool sInside = false;        // re-entry guard
bool sWatcherFailed = false; // a watcher file could not be written in this search

void printHeading(bool randomAddition) {
    if (randomAddition) {
        myprintf(
            "\n    Elapsed AddSeq   Taxa      Rearr.  -- Number of trees --    ------ Best trees -----\n");
        myprintf("       time    rep  added      tried      saved   to swap       this rep        overall\n");
        myprintf("  -------------------------------------------------------------------------------------\n");
    } else {
        myprintf("\n    Elapsed   Taxa      Rearr.  -- Number of trees --        Best\n");
        myprintf("       time  added      tried      saved   to swap        tree(s)\n");
        myprintf("  ---------------------------------------------------------------\n");
    }
}

void printLine(const HSearchStatusValues& v) {
    if (!sLineShown)
        printHeading(v.randomAddition);
    else if (!sLastWasStatus)
        myprintf("\n");
    myprintf("%11s", timeDiffToSecsStr(std::time(nullptr), sStart));
    if (v.randomAddition) myprintf("%7u", v.rep);
    myprintf("%7c", '-');
    char tried[32];
    if (v.tried < 9999999999.0)
        std::snprintf(tried, sizeof tried, "%.0f", v.tried);
    else
        std::snprintf(tried, sizeof tried, "%10.4e", v.tried);
    myprintf("%11s", tried);
    myprintf("%11u", v.trees);
    if (v.toSwap < 0)
        myprintf("%10c", '-');
    else
        myprintf("%10d", v.toSwap);
    myprintf("%15s", treeScoreToString(v.repBest, 0));
    if (v.randomAddition) myprintf("%15s", treeScoreToString(v.repBest < v.best ? v.repBest : v.best, 0));
    myprintf("\n");
    sLastWasStatus = true;
    sLineShown = true;
    sRepLines++;
}

void printExactHeading(bool exhaustive) {
    if (exhaustive) {
        myprintf("\n    Elapsed  %% Search-    # Trees    # Trees      Score of\n");
        myprintf("       time  tree done  evaluated      saved    best trees\n");
        myprintf("  --------------------------------------------------------\n");
    } else {
        myprintf("\n    Elapsed  %% Search-    # Trees      Score of       Current\n");
        myprintf("       time  tree done      saved    best trees   upper bound\n");
        myprintf("  -----------------------------------------------------------\n");
    }
}

void printExactLine(const ExactStatusValues& v) {
    if (!sLineShown)
        printExactHeading(v.exhaustive);
    else if (!sLastWasStatus)
        myprintf("\n");
    myprintf("%11s%11.3f", timeDiffToSecsStr(std::time(nullptr), sStart), v.percent);
    if (v.exhaustive) myprintf("%11u", v.evaluated);
    myprintf("%11u", v.trees);
    // One score text at a time: they share a buffer.
    myprintf("%14s", treeScoreToString(v.best, 0));
    if (!v.exhaustive) myprintf("%14s", treeScoreToString(v.bound, 0));
    myprintf("\n");
    sLastWasStatus = true;
    sLineShown = true;
    sRepLines++;
}

// A line through print when one is due or asked for; at the end, a last
// line only when lines were printed before.
template <class Print> void dispatch(int flags, Print print) {
    if (sInside || srch.dStatus <= 0 || sEnded) return;
    if (!dStatusDue() && !(flags & (kStatusEnd | kStatusForce))) return;
    sInside = true;
    if ((flags & kStatusEnd) && !sLineShown) {
        sEnded = true;
    } else {
        print();
        clearDStatusDue();
        if (flags & kStatusEnd) sEnded = true;
    }
    sInside = false;
}

} // namespace

void beginSearchStatus() {
    sStart = std::time(nullptr);
    sLineShown = false;
    sEnded = false;
    sLastWasStatus = false;
    sRepLines = 0;
    setDStatusTimer(srch.dStatus);
}

bool searchStatusDue() {
    return dStatusDue();
}

void hsearchStatus(const HSearchStatusValues& values, int flags) {
    dispatch(flags, [&] { printLine(values); });
}

void exactSearchStatus(const ExactStatusValues& values, int flags) {
    dispatch(flags, [&] { printExactLine(values); });
}

void endSearchStatus() {
    setDStatusTimer(0);
}

void skipLineBeforeRstatus() {
    if (sLastWasStatus) myprintf("\n");
    sLastWasStatus = false;
}

uint32_t statusLinesOfReplicate() {
    return sRepLines;
}

void resetStatusLinesOfReplicate() {
    sRepLines = 0;
}

void openWatcherFiles() {
    sWatcherFailed = false;
}

void writeWatcherFiles(bool best, double score, TreeBuf* tb, uint32_t n, Tree* work) {
    if (!srch.writeCurTree || sWatcherFailed || n == 0 || getTree(tb, n, work) != 0) return;
    // Each pair is written whole into the current directory: a watcher sees
    // the old file or the new one, never a part (the writer replaces a file
    // only once its new contents are complete).
    AuxOut* previous = getActiveAuxOut();
    int failed = 0;
    if (openAuxOutStream(best ? "best_tree.tre" : "current_tree.tre", kReplaceYes, false) == nullptr) {
        failed = 1;
    } else {
        outputTreeDescription(work, false, 0, false, currentEngine().criterion, true, ',', -1, nullptr);
        auxPuts(";\n");
        failed = closeAuxOutStream(getActiveAuxOut());
    }
    if (failed == 0) {
        if (openAuxOutStream(best ? "best_score.txt" : "current_score.txt", kReplaceYes, false) == nullptr) {
            failed = 1;
        } else {
            auxPrintf("%.8f\n", score);
            failed = closeAuxOutStream(getActiveAuxOut());
        }
    }
    setActiveAuxOut(previous);
    if (failed != 0) {
        sWatcherFailed = true;
        errorMsg(0, "The search goes on without writing its watcher files.");
    }
}
