/*
 * Works out paths, panel sizes and item visibility for the Mac file dialogs from plain values. The
 * size negotiation depends on earlier calls, since the previous answer decides which edges of a
 * new proposal are checked.
 */
#include "zek/gui/macos/file_dialog_rules.h"

#include <algorithm>
#include <cstring>

namespace mac {

int joinSavePath(std::string_view folder, std::string_view name, char out[1024]) {
    out[0] = '\0';
    // One byte of the buffer is kept for the terminator, so a 1000-byte folder leaves room for a
    // name of 22 bytes.
    if (folder.size() + 1 + name.size() > 1023) return 104;
    std::memcpy(out, folder.data(), folder.size());
    out[folder.size()] = '/';
    std::memcpy(out + folder.size() + 1, name.data(), name.size());
    out[folder.size() + 1 + name.size()] = '\0';
    return 0;
}

void CustomAreaNegotiation::answer(int customLeft, int customTop, int panelWidth, int panelHeight, int* right,
                                   int* bottom) {
    int needRight = customLeft + panelWidth, needBottom = customTop + panelHeight;
    if (*right == 0 && *bottom == 0) {
        *right = needRight;
        *bottom = needBottom;
    } else {
        // After an answer of 300, a proposal of 250 with a need of 280 becomes 280, while 300
        // again passes unchanged.
        if (*right != lastRight) *right = std::max(*right, needRight);
        if (*bottom != lastBottom) *bottom = std::max(*bottom, needBottom);
    }
    lastRight = *right;
    lastBottom = *bottom;
}

bool openFilterShows(int typeRow, const FilterItem& item) {
    if (typeRow == 0) return true;
    if (!item.fileSystemObject) return false;
    if (item.folder) return true;
    if (!item.haveReference) return typeRow == 1 && item.typeCodeIsText;
    return !item.typeKnown || item.conformsToText;
}

} // namespace mac
