// What a running search reports while it runs: status lines every
// `dStatus` seconds (a heading, then one line per interval; the heuristic
// and the exact searches have their own columns), and with
// `writeCurTree` the watcher files that another program can poll: the tree
// being swapped and its score, the best tree and its score.
#pragma once

#include <cstdint>

struct Tree;
struct TreeBuf;

// The values of one status line.
struct HSearchStatusValues {
    bool randomAddition; // the line shows the replicate and the best overall
    uint32_t rep;        // addition-sequence replicate (1-based)
    double tried;        // rearrangements tried
    uint32_t trees;      // trees in memory
    int32_t toSwap;      // trees remaining to swap; negative: "-"
    double repBest;      // best score of the replicate
    double best;         // best score overall
};

// The values of one status line of an exact search.
struct ExactStatusValues {
    bool exhaustive;    // the exhaustive search (else branch-and-bound)
    double percent;     // of the search tree done
    uint32_t evaluated; // trees evaluated (exhaustive search)
    uint32_t trees;     // trees in memory
    double best;        // best score so far (1e37: none)
    double bound;       // the bound as shown (branch-and-bound; 1e37: none)
};

// The status window of the graphical builds: rows of a label and a value
// that the running search keeps current, an optional progress bar and a Stop
// button.  The engine writes the rows; the graphical layer installs the
// hooks that show them.  Without hooks (the console) nothing of this runs.
constexpr int kStatusWindowRowsMax = 8;
constexpr int kStatusWindowLabelSize = 32;
constexpr int kStatusWindowValueSize = 24;
struct SearchStatusRows {
    int count;
    char label[kStatusWindowRowsMax][kStatusWindowLabelSize];
    char value[kStatusWindowRowsMax][kStatusWindowValueSize];
    bool hasBar;  // a progress bar under the rows (exact searches)
    int permille; // the bar's value, 0 to 1000
};
// The window kinds: they are the window ids the graphical layer draws by.
constexpr int kExactStatusWindowKind = 5;
constexpr int kHeuristicStatusWindowKind = 6;
struct SearchStatusWindowHooks {
    // Shows the window (width in character cells): 0, or 1 when it cannot
    // be made (the search then does not start).
    int (*open)(int kind, const char* title, int widthCells, const SearchStatusRows& rows);
    // The rows changed (called at most every 200 ms, and at the end).
    void (*refresh)(const SearchStatusRows& rows);
    // The search ended; a search that finished normally may wait here for
    // the user to close the window.
    void (*close)(bool aborted);
};
// Installs the hooks (null: none) and returns the previous ones.
const SearchStatusWindowHooks* setSearchStatusWindowHooks(const SearchStatusWindowHooks* hooks);
// Shows the window of the search about to run, when hooks are installed,
// `statusWin` is on and screen output is monitored: 0, or 1 when the window
// could not be made.
int openHSearchStatusWindow(const HSearchStatusValues& values, bool swapping);
int openExactStatusWindow(const ExactStatusValues& values);
// Whether a window is showing the running search.
bool searchStatusWindowOpen();
// Closes the window (after the search's last refresh); aborted: the search
// was stopped, so nothing waits.
void closeSearchStatusWindow(bool aborted);

// Request flags.
constexpr int kStatusForce = 0x40; // a line even when none is due
constexpr int kStatusEnd = 4;      // the search ended: a last line when any line was printed

// The search starts: the `dStatus` timer runs, no line has been printed.
void beginSearchStatus();
// A status line when one is due (or forced); at the end, a last line when
// lines were printed before.  Nothing when `dStatus` is none.
void hsearchStatus(const HSearchStatusValues& values, int flags);
// The same for an exact search.
void exactSearchStatus(const ExactStatusValues& values, int flags);
// Whether a line or a refresh of the status window is due (cheap: atomic
// loads).
bool searchStatusDue();
// The search is over: the timer stops.
void endSearchStatus();
// Before a replicate report: a blank line when the last output was a status
// line.
void skipLineBeforeRstatus();
// Status lines printed since the search (or the replicate count reset) began.
uint32_t statusLinesOfReplicate();
void resetStatusLinesOfReplicate();

// Watcher files ("current_tree.tre", "current_score.txt", "best_tree.tre",
// "best_score.txt" in the current directory), only with `writeCurTree`.
// openWatcherFiles starts a search's writing; writeWatcherFiles replaces one
// pair with tree n of tb (loaded into work) and score.  A failure is
// reported once per search and stops only the writing, not the search.
void openWatcherFiles();
void writeWatcherFiles(bool best, double score, TreeBuf* tb, uint32_t n, Tree* work);
