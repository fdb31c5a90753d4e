// Option listings and option help.

#include "zek/cmd/option_listing.h"

#include <cstring>

#include "zek/base/strings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"

namespace {

constexpr int kKeywordColumn = 16; // width of the keyword column
constexpr int kTypeColumn = 50;    // width of the option-type column
constexpr int kHelpTextSize = 2048;

void printHeader() {
    myprintf("\n%s\n", kOptionTableHeader);
}

} // namespace

void showCmdParamSettings(CmdParamList* list, int useSaved) {
    if (list == nullptr) return;
    bool headerPrinted = false;
    bool anyNonpersistent = false;
    for (uint32_t i = 0; i < list->count; ++i) {
        CmdParam* p = &list->items[i];
        if (p->typeFlags & kParamHidden) continue;
        int type = p->typeFlags & kParamTypeMask;
        if (type == kParamSeparator) {
            myprintf("\n%s:\n", p->keyword != nullptr ? p->keyword : "");
            printHeader();
            headerPrinted = true;
            continue;
        }
        if (!headerPrinted) {
            myprintf("\nAvailable options:\n");
            printHeader();
            headerPrinted = true;
        }
        bool nonpersistent = (p->typeFlags & kParamNonpersistent) != 0;
        anyNonpersistent |= nonpersistent;

        char keyword[kParamKeywordChars + 1];
        keywordForDisplay(list, p, keyword);
        char typeText[kParamDisplaySize];
        typeString(p, typeText);
        char current[kParamDisplaySize];
        curDefltString(p, useSaved, current);

        // Long type texts wrap after the last '|' within 50 columns.
        const char* rest = typeText;
        const char* shownKeyword = keyword;
        while (std::strlen(rest) > static_cast<size_t>(kTypeColumn)) {
            int cut = -1;
            for (int k = 0; k < kTypeColumn; ++k)
                if (rest[k] == '|') cut = k;
            if (cut < 0) break;
            char line[kTypeColumn + 1];
            std::memcpy(line, rest, static_cast<size_t>(cut) + 1);
            line[cut + 1] = '\0';
            myprintf("%-*s\b%-*s\n", kKeywordColumn, shownKeyword, kTypeColumn, line);
            rest += cut + 1;
            shownKeyword = "";
        }
        myprintf("%-*s%-*s%c\b%s\n", kKeywordColumn, shownKeyword, kTypeColumn, rest,
                 nonpersistent ? '*' : ' ', current);
    }
    if (anyNonpersistent) myprintf("%66c*Option is nonpersistent\n", ' ');
}

int showCmdParamHelp(CmdParamList* list, int width) {
    if (list == nullptr) return width;
    bool printing = width > 0;
    bool first = true;
    for (uint32_t i = 0; i < list->count; ++i) {
        CmdParam* p = &list->items[i];
        if ((p->typeFlags & kParamHidden) || p->help == nullptr || p->help[0] == '\0') continue;
        if (printing && first) myprintf("\nOption descriptions:\n");
        first = false;

        char help[kHelpTextSize];
        strcpy_n(help, p->help, sizeof help);
        // The last character ends the last line (help texts end with a line feed).
        size_t len = std::strlen(help);
        if (len > 0) help[len - 1] = '\0';

        if (printing) {
            char keyword[kParamKeywordChars + 1];
            myprintf("\n  %s\n\n", keywordForDisplay(list, p, keyword));
            indentOutput(4);
        }
        for (char* line = help; line != nullptr;) {
            char* next = std::strchr(line, '\n');
            if (next != nullptr) *next++ = '\0';
            if (char* tab = std::strchr(line, '\t'); tab != nullptr) {
                *tab = '\0';
                if (printing) {
                    myprintf("  %-*s\b%s\n", width, line, tab + 1);
                } else {
                    int left = static_cast<int>(std::strlen(line));
                    if (left > width) width = left;
                }
            } else if (printing) {
                myprintf("%s\n", line);
            }
            line = next;
        }
        if (printing) {
            indentOutput(-4);
            if (getAbortedStatus()) return 0;
        }
    }
    return width;
}
