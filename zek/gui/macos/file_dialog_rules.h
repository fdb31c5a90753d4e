// The Mac file-dialog rules that need no dialog: the path a Save dialog
// gives, the size negotiation of an accessory panel, where the panel sits,
// the default button's title, and which items the Open dialog's filter shows.
#pragma once

#include <cstddef>
#include <string_view>

namespace mac {

// The chosen path of a Save dialog: the folder's path, "/", and the typed
// name, at most 1023 characters.  0, or 104 when it would be longer (out is
// then empty).
int joinSavePath(std::string_view folder, std::string_view name, char out[1024]);

// The size negotiation of an accessory panel: the panel needs its window's
// size from the custom area's top-left corner; with no proposal (0, 0) the
// need is answered; else each edge that differs from the last answer becomes
// the larger of proposal and need.  The last answer is kept between dialogs.
struct CustomAreaNegotiation {
    int lastRight = 0;
    int lastBottom = 0;
    // Updates `right` and `bottom` (the proposal) to the answer.
    void answer(int customLeft, int customTop, int panelWidth, int panelHeight, int* right, int* bottom);
};

// The top-left corner that centres a view of the given size in an area.
struct Origin {
    int h, v;
};
inline Origin centredIn(int left, int top, int right, int bottom, int width, int height) {
    return {left + (right - left - width) / 2, top + (bottom - top - height) / 2};
}

// The default button of an Open dialog reads "Open" while a folder is
// selected, else the caller's title.
inline const char* openButtonTitle(bool selectionIsFolder, const char* title) {
    return selectionIsFolder ? "Open" : title;
}

// What the default Open filter knows of an item.
struct FilterItem {
    bool fileSystemObject; // the item is a file or a folder
    bool folder;
    bool haveReference;  // it could be turned into a file reference
    bool typeKnown;      // its content type could be read
    bool conformsToText; // that type conforms to plain text or to the program's log files
    bool typeCodeIsText; // its classic file type is 'TEXT'
};
// Row 0 of the type pop-up ("All files") shows everything.  Otherwise items
// that are no file-system objects are hidden, folders shown, and a file by
// its type: shown when it is text (or its type cannot be read); without a
// file reference, only on row 1 with the file type 'TEXT'.
bool openFilterShows(int typeRow, const FilterItem& item);

} // namespace mac
