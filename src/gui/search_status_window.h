// The search status window: the small floating window that a heuristic or
// exact search shows while it runs, with the rows of labelled counters that
// the search keeps current, a progress bar (exact searches) and a Stop
// button.  When a search ends normally and `autoClose` is off, the button
// reads "Close" and the command waits until the user closes the window, so
// that the final counts stay readable.
//
// The search (on the command thread) reaches the window through the hooks of
// src/common/search/search_status.h; every window operation runs on the main
// thread.
#pragma once

#include <string>
#include <vector>

#include "zek/gui/gui_types.h"

// Installs (removes) the window's hooks in the search engine.
void installSearchStatusWindow();
void removeSearchStatusWindow();

// The window showing the running search: getActiveStatusWindow
// (program_dialogs.h).

// The window's draw hook: for a search status window (kind 5 or 6) draws
// every row and the bar; nothing for any other window.
void drawStatusWindowContents(WindowRef window);

// What the window shows, as last drawn (main thread).
struct SearchStatusWindowView {
    bool open = false;
    std::string title;
    int kind = 0;
    std::vector<std::string> lines; // the text rows, in character cells
    bool hasBar = false;
    int permille = 0;   // the bar's value
    std::string button; // "Stop", or "Close" while the window waits
    int draws = 0;      // times the rows were drawn since the window opened
    GRect content{};
    GRect buttonBounds{};
};
SearchStatusWindowView searchStatusWindowView();
