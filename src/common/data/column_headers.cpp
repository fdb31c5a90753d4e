// Column headers of character and taxon tables.
#include "src/common/data/column_headers.h"

#include <cstdio>
#include <cstring>

#include "src/common/data/data_info.h"
#include "src/common/data/data_settings.h"
#include "zek/base/int_set.h"
#include "zek/base/string_list.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/user_activity.h"

namespace {

constexpr int kMaxRow = 256; // header rows are at most this wide

// The eliminated test comes before includeAll is looked at, so includeAll brings back excluded
// characters but not eliminated ones. Taxa have a single way out, the deleted set, which
// includeAll overrides. A record without charFlags counts as having no flags set.
bool leftOut(const DataInfo* data, bool taxa, uint32_t item, bool includeAll) {
    if (taxa) return !includeAll && isItemInSet(data->deletedTaxa, item);
    const uint32_t flags = data->charFlags != nullptr ? data->charFlags[item] : 0;
    if (flags & kCharEliminated) return true;
    return !includeAll && (flags & kCharExcluded) != 0;
}

} // namespace

int32_t charTaxHeader(bool taxa, int32_t start, bool firstPage, int indent, bool includeAll,
                      const char* title, const char* rowHeading, int32_t* colItems, int32_t* colCount,
                      uint32_t* flagUnion, int colWidth) {
    // Both results stay zero on every return of -1, an interrupt between rows included; they are
    // filled in just before the successful return.
    if (colCount != nullptr) *colCount = 0;
    if (flagUnion != nullptr) *flagUnion = 0;
    const DataInfo* data = activeDataInfo();
    if (data == nullptr || colItems == nullptr || start < 0) return -1;
    int lineLen = getOutputLineLength();
    if (lineLen > kMaxRow) lineLen = kMaxRow;
    const auto n = static_cast<int32_t>(taxa ? data->ntax : data->nchar);
    if (start >= n) return -1;
    if (colWidth < 1) colWidth = 1;
    const bool useLabels = !taxa && data->charLabels != nullptr && cmFmt.cmLabels;

    // Which items fit on this page, and the text of each column.
    int32_t ncols = 0;
    int32_t next = n;
    int maxLen = 0;
    uint32_t unionFlags = 0;
    for (int32_t i = start; i < n; ++i) {
        if (leftOut(data, taxa, uint32_t(i), includeAll)) continue;
        // The test is on a column's own position: with a line of 80, indent 10 and colWidth 2,
        // columns 0 to 34 fit and the 36th item starts the next page. It also keeps row[x] inside
        // the buffer below. Items left out are skipped before it, so next names an item that will
        // be shown.
        if (indent + ncols * colWidth >= lineLen) {
            next = i;
            break;
        }
        colItems[ncols++] = i;
        if (!taxa && data->charFlags != nullptr) unionFlags |= data->charFlags[i];
    }
    if (ncols == 0 || getAbortedStatus()) return -1;
    auto textOf = [&](int32_t item, char* buf, size_t size) -> const char* {
        if (useLabels) {
            const char* label = getStringFromList(data->charLabels, uint32_t(item));
            if (label != nullptr && label[0] != '\0') return label;
        }
        std::snprintf(buf, size, "%d", item + 1);
        return buf;
    };
    char num[16];
    for (int32_t k = 0; k < ncols; ++k) {
        const int len = static_cast<int>(std::strlen(textOf(colItems[k], num, sizeof num)));
        if (len > maxLen) maxLen = len;
    }

    myprintf(firstPage ? "\n%s:\n" : "\n%s (continued):\n", title != nullptr ? title : "");
    forceBlankLine();

    char row[kMaxRow + 1];
    char prevRow[kMaxRow + 1];
    std::memset(prevRow, ' ', sizeof prevRow);
    for (int r = 0; r < maxLen; ++r) {
        std::memset(row, ' ', static_cast<size_t>(lineLen));
        row[lineLen] = '\0';
        int end = 0;
        if (r == maxLen - 1 && rowHeading != nullptr) {
            const int h = static_cast<int>(std::strlen(rowHeading));
            const int copy = h < lineLen ? h : lineLen;
            std::memcpy(row, rowHeading, static_cast<size_t>(copy));
            end = copy;
        }
        char lastWritten = ' ';
        for (int32_t k = 0; k < ncols; ++k) {
            const int x = indent + k * colWidth;
            const char* text = textOf(colItems[k], num, sizeof num);
            const int len = static_cast<int>(std::strlen(text));
            if (len <= maxLen - 1 - r) continue;
            // Texts are bottom-aligned. With maxLen 3, the text "12" is passed over in row 0,
            // gives text[0] in row 1 and text[1] in row 2.
            const char ch = text[len - maxLen + r];
            if (x + 1 > end) end = x + 1;
            // In numbers a digit equal to the last one written in the row is left blank, except in
            // the first and last columns and under a printed digit. For 9 to 13 the tens row shows
            // a 1 over 10 and over 13, with blanks over 11 and 12. Labels are printed in full.
            const bool suppress =
                !useLabels && k != 0 && k != ncols - 1 && ch == lastWritten && (r == 0 || prevRow[x] == ' ');
            if (suppress) continue;
            row[x] = ch;
            lastWritten = ch;
        }
        std::memcpy(prevRow, row, static_cast<size_t>(lineLen));
        row[end] = '\0';
        myprintf("%s\n", row);
        if (getAbortedStatus()) return -1;
    }
    tableLine(lineLen, 0);
    if (colCount != nullptr) *colCount = ncols;
    if (flagUnion != nullptr) *flagUnion = unionFlags;
    return next;
}
