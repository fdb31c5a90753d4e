// Pictures of the headless platform's windows, for a person to look at what
// a dialog or window holds: a dialog laid out from its items (kind, caption,
// current value, check state, enabling) pane by pane, and a window with its
// rows of text and its controls, drawn with cairo into a PNG.
//
// The headless platform keeps no positions for dialog items, so the layout
// is made here: each pane's items in item order (or a placement order), one
// item a line, except that
// a field (edit text, pop-up, combo box, arrows) joins the line of the item
// before it and a label joins the line of the field before it, as the
// dialogs place a caption and its unit beside their field.
#pragma once

#include <string>
#include <vector>

#include "zek/gui/headless/headless.h"

// One item as laid out: its pane (-1: the items below the panes), its box in
// picture units, and the text it shows (caption, typed text or chosen row).
struct HlItemBox {
    int item = 0;
    HlKind kind = HlKind::StaticText;
    int pane = -1;
    GRectF box{};
    std::vector<std::string> lines; // the text, broken to the box's width
    bool enabled = true;
    bool checked = false;
};

struct HlDialogLayout {
    std::vector<HlItemBox> items;
    std::vector<GRectF> panes; // one frame per pane, under its title
    std::vector<std::string> paneTitles;
    std::string title;
    float width = 0;
    float height = 0;
};

// A placement order lists items in the order they are laid out, for the
// dialogs whose item numbers do not follow what they show (a group's heading
// numbered after its buttons, a field before its label).  Between the items
// it may hold marks: a new line (a new column of the order is a new line
// here too), a blank cell of a field's width, and a cell (the next item takes
// a field's width on the line, as the cells of a matrix do).  Items it does
// not list follow in item order.
constexpr int kHlPlaceNewLine = 0;
constexpr int kHlPlaceNewColumn = -1;
constexpr int kHlPlaceBlankCell = -2;
constexpr int kHlPlaceCell = -3;

// The layout of the dialog's items; paneTitles name its panes in order
// (missing titles read "Pane n"); the caption is the title bar's (empty: the
// window's title); order is the placement order (empty: item order).
HlDialogLayout hlLayoutDialog(DlgInfo* dialog, const std::vector<std::string>& paneTitles,
                              const std::string& caption = "", const std::vector<int>& order = {});
// Draws the layout into a PNG at path: 0, or 1 when it cannot be written.
int hlDrawDialogPicture(const HlDialogLayout& layout, const std::string& path);

// Draws a window into a PNG at path: its title bar, the rows of text (one
// per line of the given height, in a fixed-width font) and its controls at
// their bounds.  The main window shows its output pane's rows and its
// command area.  0, or 1 when the file cannot be written.
// A progress bar of the window (content coordinates), filled to permille.
struct HlBar {
    GRectF box{};
    int permille = 0;
};
int hlDrawWindowPicture(WindowRef window, const std::vector<std::string>& rows, float lineHeight,
                        const std::string& path, const HlBar* bar = nullptr);
