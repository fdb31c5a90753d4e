/*
 * Reports the progress of a running search in up to three ways: status lines, a status window and
 * watcher files. Status values arrive through hsearchStatus or exactSearchStatus, and dispatch
 * decides whether they refresh the window, print a line, or do neither. Timers only mark a report
 * as due; the search itself does the output at its next call. beginSearchStatus must come before
 * the reports, since it resets the shared line state and the start time, and endSearchStatus stops
 * the line timer. The window and the watcher files have their own opening calls and state, so each
 * works without the others.
 */
#include "src/common/search/search_status.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "src/common/trees/tree_scores.h"
#include "src/common/search/search_settings.h"
#include "src/common/search/criterion_engine.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_writer.h"
#include "zek/base/time_info.h"
#include "zek/io/output.h"
#include "zek/io/aux_output.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/status_line.h"
#include "zek/io/stream.h"

namespace {

time_t sStart = 0;
bool sLineShown = false;     // a status line was printed in this search
bool sEnded = false;         // the last line of the search was printed
// Decides where blank lines go: a status line that follows other output is set off by an empty
// line, while consecutive status lines stay together.
bool sLastWasStatus = false; // the last output line was a status line
uint32_t sRepLines = 0;      // lines of the current replicate
bool sInside = false;        // re-entry guard
bool sWatcherFailed = false; // a watcher file could not be written in this search

// The status window of the graphical builds.
constexpr uint32_t kWindowRefreshMs = 200;
const SearchStatusWindowHooks* sWindowHooks = nullptr;
bool sWindowOpen = false;
std::atomic<bool> sWindowDue{false}; // set by the refresh timer
TimerRef sWindowTimer = nullptr;
bool sWindowSwapping = false; // the heuristic search's window has the trees-to-swap row

// The timer callback does nothing but set the flag, leaving formatting and drawing to
// refreshWindow. Relaxed ordering is enough because no other data is passed along with the flag.
void windowTick(void*) {
    sWindowDue.store(true, std::memory_order_relaxed);
}

void addRow(SearchStatusRows* rows, const char* label, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Rows past kStatusWindowRowsMax are dropped silently, and texts are cut to fit: 31 characters for
// a label and 23 for a value. The count must start at zero, which the callers get from value
// initialisation.
void addRow(SearchStatusRows* rows, const char* label, const char* format, ...) {
    if (rows->count >= kStatusWindowRowsMax) return;
    const int i = rows->count++;
    std::snprintf(rows->label[i], kStatusWindowLabelSize, "%s", label);
    va_list args;
    va_start(args, format);
    std::vsnprintf(rows->value[i], kStatusWindowValueSize, format, args);
    va_end(args);
}

// A score as the window shows it: "-" while there is none yet.
void addScoreRow(SearchStatusRows* rows, const char* label, double score) {
    // The score text is copied into the row at once, so a later score written to the same shared
    // buffer cannot change it.
    addRow(rows, label, "%s", isScoreValid(score) ? treeScoreToString(score, 0) : "-");
}

SearchStatusRows hsearchRows(const HSearchStatusValues& v, bool swapping) {
    SearchStatusRows rows{};
    // Keeps the number within 10 characters: 9999999998 is printed in full, while 12345678901
    // becomes "1.2346e+10". printLine uses the same threshold for its column.
    if (v.tried < 9999999999.0)
        addRow(&rows, "# Rearrangements tried:", "%.0f", v.tried);
    else
        addRow(&rows, "# Rearrangements tried:", "%10.4e", v.tried);
    if (swapping) {
        if (v.toSwap < 0)
            addRow(&rows, "# Trees remaining to swap:", "-");
        else
            addRow(&rows, "# Trees remaining to swap:", "%d", v.toSwap);
    }
    addRow(&rows, "Number of trees saved:", "%u", v.trees);
    if (v.randomAddition) {
        addScoreRow(&rows, "Best tree this rep:", v.repBest);
        // Lower scores are better. The current replicate may already beat the best recorded so
        // far: with repBest 412 and best 415 the overall row shows 412.
        addScoreRow(&rows, "Best tree overall:", v.repBest < v.best ? v.repBest : v.best);
        addRow(&rows, "Addition-sequence replicate:", "%u", v.rep);
    } else {
        addScoreRow(&rows, "Best tree found so far:", v.repBest);
    }
    return rows;
}

SearchStatusRows exactRows(const ExactStatusValues& v) {
    SearchStatusRows rows{};
    if (v.exhaustive) addRow(&rows, "Number of trees evaluated:", "%u", v.evaluated);
    addRow(&rows, "Number of trees saved:", "%u", v.trees);
    if (!v.exhaustive) addScoreRow(&rows, "Current upper bound:", v.bound);
    addScoreRow(&rows, "Best tree found so far:", v.best);
    rows.hasBar = true;
    // Rounds to the nearest tenth of a percent and clamps to 0 to 1000: 37.46 percent gives 374.6
    // + 0.5, cut to 375.
    rows.permille = v.percent <= 0 ? 0 : v.percent >= 100 ? 1000 : int(v.percent * 10 + 0.5);
    return rows;
}

// Returns 0 both when the window opens and when none is wanted, so a caller can treat only 1 as a
// failure.
int openWindow(int kind, const char* title, int widthCells, const SearchStatusRows& rows) {
    if (sWindowHooks == nullptr || !srch.statusWin || !outInfo.monitor) return 0;
    // Cleared before the timer starts, so that a tick left from an earlier window does not cause a
    // refresh at once.
    sWindowDue = false;
    sWindowTimer = installTimer(windowTick, 0, kWindowRefreshMs, nullptr);
    if (sWindowHooks->open(kind, title, widthCells, rows) != 0) {
        // Without a window nothing would use the ticks, so the timer must not outlive a failed
        // open.
        removeTimer(&sWindowTimer);
        return 1;
    }
    sWindowOpen = true;
    return 0;
}

// The window's rows when a refresh is due (or the search ends).
template <class Rows> void refreshWindow(int flags, Rows rows) {
    if (!sWindowOpen) return;
    // The exchange comes first in the condition so that a forced or final refresh also uses up a
    // pending tick; otherwise the next call would refresh again at once. The rows are built only
    // after this test, which keeps calls that are not due cheap.
    if (!sWindowDue.exchange(false, std::memory_order_relaxed) && !(flags & (kStatusEnd | kStatusForce)))
        return;
    sWindowHooks->refresh(rows());
}

// The columns must match the field widths in printLine: 11, 7 for the replicate, 7, 11, 11, 10 and
// 15, then another 15 for the overall best. The replicate and overall columns appear only with
// random addition.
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
    // The first line of a search brings the heading with it. Later lines need a separating blank
    // line only if something else was printed in between.
    if (!sLineShown)
        printHeading(v.randomAddition);
    else if (!sLastWasStatus)
        myprintf("\n");
    myprintf("%11s", timeDiffToSecsStr(std::time(nullptr), sStart));
    if (v.randomAddition) myprintf("%7u", v.rep);
    // The "Taxa added" column holds a dash on every line, as HSearchStatusValues carries no such
    // number.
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

// The column order follows the two headings: the number of trees evaluated appears only for the
// exhaustive search, and the bound only for branch-and-bound.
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

// The status window's rows when a refresh is due; a line through print when
// one is due or asked for; at the end, a last line only when lines were
// printed before.
template <class Rows, class Print> void dispatch(int flags, Rows rows, Print print) {
    // A report made while a line is being printed returns here, so printing cannot nest.
    if (sInside) return;
    refreshWindow(flags, rows);
    // Comes after the window refresh on purpose: the window stays current even when status lines
    // are turned off or the last line is already out.
    if (srch.dStatus <= 0 || sEnded) return;
    if (!dStatusDue() && !(flags & (kStatusEnd | kStatusForce))) return;
    sInside = true;
    // A search that ends before its first line was due prints nothing, not even a heading. It is
    // still marked as ended, which stops further lines until beginSearchStatus.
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
    // Only reads the flags. The window's flag must stay set for refreshWindow to find, so this is
    // a load and not an exchange.
    return dStatusDue() || (sWindowOpen && sWindowDue.load(std::memory_order_relaxed));
}

void hsearchStatus(const HSearchStatusValues& values, int flags) {
    dispatch(
        flags, [&] { return hsearchRows(values, sWindowSwapping); }, [&] { printLine(values); });
}

void exactSearchStatus(const ExactStatusValues& values, int flags) {
    dispatch(
        flags, [&] { return exactRows(values); }, [&] { printExactLine(values); });
}

const SearchStatusWindowHooks* setSearchStatusWindowHooks(const SearchStatusWindowHooks* hooks) {
    const SearchStatusWindowHooks* previous = sWindowHooks;
    sWindowHooks = hooks;
    return previous;
}

int openHSearchStatusWindow(const HSearchStatusValues& values, bool swapping) {
    // Remembered so that later refreshes build the same set of rows the window was opened with.
    sWindowSwapping = swapping;
    return openWindow(kHeuristicStatusWindowKind, "Heuristic Search", 43, hsearchRows(values, swapping));
}

int openExactStatusWindow(const ExactStatusValues& values) {
    return openWindow(kExactStatusWindowKind,
                      values.exhaustive ? "Exhaustive Search" : "Branch-and-Bound Search", 42,
                      exactRows(values));
}

bool searchStatusWindowOpen() {
    return sWindowOpen;
}

// The window is marked closed before the hook runs, because the hook may wait for the user and a
// status report in that time must not refresh it. With no window open, the hook is not called.
void closeSearchStatusWindow(bool aborted) {
    removeTimer(&sWindowTimer);
    if (!sWindowOpen) return;
    sWindowOpen = false;
    sWindowHooks->close(aborted);
}

void endSearchStatus() {
    setDStatusTimer(0);
}

void skipLineBeforeRstatus() {
    if (sLastWasStatus) myprintf("\n");
    // Clearing the flag means a second call adds no further blank line, and the next status line
    // is set off from the report.
    sLastWasStatus = false;
}

uint32_t statusLinesOfReplicate() {
    return sRepLines;
}

void resetStatusLinesOfReplicate() {
    sRepLines = 0;
}

void openWatcherFiles() {
    // Lets a new search try again after an earlier one gave up on its files.
    sWatcherFailed = false;
}

void writeWatcherFiles(bool best, double score, TreeBuf* tb, uint32_t n, Tree* work) {
    // A tree that cannot be loaded skips this write without a message and without setting
    // sWatcherFailed, so the next call tries again.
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
        // Closing can fail too, so its result counts as much as that of opening.
        failed = closeAuxOutStream(getActiveAuxOut());
    }
    // The score is written only after the tree file succeeded, so a failed tree write does not
    // leave a new score beside an old tree.
    if (failed == 0) {
        if (openAuxOutStream(best ? "best_score.txt" : "current_score.txt", kReplaceYes, false) == nullptr) {
            failed = 1;
        } else {
            auxPrintf("%.8f\n", score);
            failed = closeAuxOutStream(getActiveAuxOut());
        }
    }
    // Restored on success and failure alike, so the auxiliary output that was active before goes
    // on receiving its text.
    setActiveAuxOut(previous);
    if (failed != 0) {
        sWatcherFailed = true;
        errorMsg(0, "The search goes on without writing its watcher files.");
    }
}
