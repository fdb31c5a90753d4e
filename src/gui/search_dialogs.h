// The search dialogs and what they share: the constraint items every search
// dialog carries, the status interval of the status-line output, the
// General Tree-Search Options dialog and the Heuristic Search dialog.
#pragma once

#include <cstdint>

struct DlgInfo;

// The constraint items from first item f: f the enforce box, f + 1 the
// pop-up of constraint names, f + 2 and f + 6 labels, f + 3 and f + 4 the
// are / are NOT buttons of group f + 5.  Handles messages 1, 4, 5 and 6;
// enabled is true when a constraint is defined.  0, or 1 when the pop-up
// cannot be built (message 1).
int handleConstraintItems(DlgInfo* dialog, int message, int first, bool enabled);
// Fills a pop-up with the constraint names ("none defined" without any)
// and selects the position of constraint (row 1 when it is not found).
int installConstraintsMenu(DlgInfo* dialog, int item, const void* constraint);

// The interval of the status lines a dialog shows: `dStatus` when it is on,
// else the last interval in use (60 before any).
int32_t dlgStatusInterval();
// Stores the interval of field item: with the output box checked `dStatus`
// takes it and a value that is not positive is refused (the message, the
// field selected, 1); unchecked, it is remembered and `dStatus` is 0.
int setDlgDstatusSecs(DlgInfo* dialog, int item, bool outputProgress);

// The Heuristic Search dialog over the HSearch options.  With replicated
// set (a bootstrap or jackknife asks for its search options) the keep
// options are off and the options are echoed after a "/" of the calling
// command.  The framework's result.
int swapDlg(bool replicated);

// The Branch-and-Bound Search dialog (its "Options..." button opens the
// tree-score frequency distribution options) and the Exhaustive Search
// dialog.  The framework's result.
int bandbDlg();
int allTreesDlg();
// Evaluate Random Trees: the number of trees, the seed, the kind and classes
// of the score distribution and the files written.  The framework's result.
int randtreesDlg();
// The Branch-and-Bound Search dialog asking for the search of each
// replicate of a bootstrap or jackknife: its options are echoed after a "/"
// of the calling command.
int replicatedBandbDlg();
