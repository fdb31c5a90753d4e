// Option listings and option help.

#include "zek/cmd/option_listing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zek/base/strings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/front_end.h"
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

// Prints one row per visible option: keyword, type text and value. Headings are printed only when
// a row or separator needs them, so a list with hidden entries alone prints nothing.
void showCmdParamSettings(CmdParamList* list, int useSaved) {
    if (list == nullptr) return;
    bool headerPrinted = false;
    bool anyNonpersistent = false;
    for (uint32_t i = 0; i < list->count; ++i) {
        CmdParam* p = &list->items[i];
        if (p->typeFlags & kParamHidden) continue;
        int type = p->typeFlags & kParamTypeMask;
        if (type == kParamSeparator) {
            // A separator brings its own title and table header. When it comes before the first
            // visible option, the general "Available options" heading is not printed.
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
        // Each pass prints one piece and keeps the remainder. A 70-character text with '|' at
        // indexes 20 and 45 is cut at 45: 46 characters go on the first line and 24 remain for the
        // final row.
        while (std::strlen(rest) > static_cast<size_t>(kTypeColumn)) {
            int cut = -1;
            for (int k = 0; k < kTypeColumn; ++k)
                if (rest[k] == '|') cut = k;
            // Without a '|' to cut at, the remainder is printed whole and overruns its column; the
            // break also keeps the loop from running forever.
            if (cut < 0) break;
            // cut is at most 49, so a piece has up to 50 characters and its terminator still fits.
            char line[kTypeColumn + 1];
            std::memcpy(line, rest, static_cast<size_t>(cut) + 1);
            line[cut + 1] = '\0';
            myprintf("%-*s\b%-*s\n", kKeywordColumn, shownKeyword, kTypeColumn, line);
            rest += cut + 1;
            // Continuation lines leave the keyword column blank.
            shownKeyword = "";
        }
        // The last or only piece carries the nonpersistent mark and the value, so a wrapped option
        // shows its value on its bottom line.
        myprintf("%-*s%-*s%c\b%s\n", kKeywordColumn, shownKeyword, kTypeColumn, rest,
                 nonpersistent ? '*' : ' ', current);
    }
    if (anyNonpersistent) myprintf("%66c*Option is nonpersistent\n", ' ');
}

// Works in two modes. A width of 0 prints nothing and returns the length of the longest text
// before a tab; a positive width prints the descriptions with that column width and returns it, or
// 0 when the user aborts.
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
        // The text is copied because the loop below overwrites line feeds and tabs with
        // terminators.
        strcpy_n(help, p->help, sizeof help);
        // The last character ends the last line (help texts end with a line feed).
        size_t len = std::strlen(help);
        // Without this, the final line feed would leave an empty last line, printed as an extra
        // blank line.
        if (len > 0) help[len - 1] = '\0';

        if (printing) {
            char keyword[kParamKeywordChars + 1];
            myprintf("\n  %s\n\n", keywordForDisplay(list, p, keyword));
            indentOutput(4);
        }
        for (char* line = help; line != nullptr;) {
            char* next = std::strchr(line, '\n');
            // next becomes the start of the following line, or stays null on the last one, which
            // ends the loop.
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
            // The indent is undone before the abort check, so an early return does not leave later
            // output indented.
            indentOutput(-4);
            if (getAbortedStatus()) return 0;
        }
    }
    return width;
}

// ---- command equivalents ------------------------------------------------------------

namespace {

// The tolerance is relative above magnitude 1 and absolute below it. 1000 and 1000.01 differ,
// since 0.01 exceeds 0.001, while 0 and 0.0000001 count as equal.
bool realsDiffer(double a, double b) {
    const double scale = std::max(std::fabs(a), std::fabs(b));
    return std::fabs(a - b) > 1e-6 * (scale > 1.0 ? scale : 1.0);
}

} // namespace

void startMenuCmdEquiv(const char* commandName) {
    myprintf("\n%s", frontEnd().prompt());
    if (commandName != nullptr) myputs(commandName);
}

// Echoes the options whose values differ from their saved values, in command syntax. With
// separator 0 the command name, if given, starts a new command; with another separator the name is
// ignored and the options continue a command already begun. With '/' and two changed options a and
// b the output is " / a=3 b=no;".
void outputMenuCmdEquiv(CmdParamList* list, const char* commandName, bool noTerminator, char separator) {
    if (commandName != nullptr && separator == 0) startMenuCmdEquiv(commandName);
    bool first = true;
    // The separator waits for the first changed option, so it does not appear when nothing
    // changed.
    auto lead = [&](const CmdParam& p) {
        if (first && separator != 0) myprintf(" %c", separator);
        first = false;
        myprintf(" %s", p.keyword);
    };
    // A null list skips the loop but still reaches the terminator at the end.
    for (uint32_t i = 0; list != nullptr && i < list->count; ++i) {
        CmdParam& p = list->items[i];
        const int32_t type = p.typeFlags & kParamTypeMask;
        if ((p.typeFlags & kParamHidden) || p.keyword == nullptr || type == kParamSeparator ||
            type == kParamCompanion || p.variable == nullptr)
            continue;
        switch (type) {
        case kParamSeed: {
            const auto* now = static_cast<const uint32_t*>(p.variable);
            if (std::memcmp(now, p.savedValue.seed, sizeof p.savedValue.seed) == 0) break;
            lead(p);
            // A zero second word selects the short form: 12345, 0, 0, 0 prints "=12345", while 1,
            // 2, 3, 4 prints "=1:2:3:4".
            if (now[1] == 0)
                myprintf("=%u", now[0]);
            else
                myprintf("=%u:%u:%u:%u", now[0], now[1], now[2], now[3]);
            break;
        }
        case kParamFxn:
            if (p.handler != nullptr) {
                // The handler does its own echo and does not go through lead, so the separator has
                // to be written ahead of it, and only if the option changed.
                if (first && separator != 0 && cmdParamChanged(&p)) {
                    myprintf(" %c", separator);
                    first = false;
                }
                p.handler(kParamMsgEcho, &p, p.variable);
            }
            break;
        case kParamText:
        case kParamLongText: {
            const char* now = static_cast<const char*>(p.variable);
            // A missing saved text counts as empty, so an option that is still empty is not
            // echoed.
            const char* before = p.savedValue.text != nullptr ? p.savedValue.text : "";
            if (std::strcmp(now, before) == 0) break;
            lead(p);
            char quoted[kParamLongTextSize + 2 * kParamLongTextSize];
            myprintf("=%s", nexusizeString(now, quoted, sizeof quoted));
            break;
        }
        case kParamReal:
        case kParamRealOrNo: {
            const double now = *static_cast<const double*>(p.variable);
            if (!realsDiffer(now, p.savedValue.real)) break;
            lead(p);
            if (type == kParamRealOrNo && now == 0.0)
                myputs("=no");
            else
                myprintf("=%g", now);
            break;
        }
        case kParamYesNo:
        case kParamTwoNames: {
            const uint8_t now = *static_cast<const uint8_t*>(p.variable);
            if (now == p.savedValue.byte) break;
            lead(p);
            if (type == kParamYesNo) {
                // A nonzero value prints the bare keyword, which stands for yes; only no is
                // spelled out.
                if (now == 0) myputs("=no");
            } else if (const char* name = enumNameForValue(p.valueNames, now != 0 ? 1 : 0)) {
                myprintf("=%s", name);
            }
            break;
        }
        // The remaining types are read as a 32-bit integer. A new type stored in another size
        // needs its own case above.
        default: {
            const int32_t now = *static_cast<const int32_t*>(p.variable);
            if (now == p.savedValue.i32) break;
            lead(p);
            if (type == kParamEnum || type == kParamEnumYesNo) {
                const char* name = enumNameForValue(p.valueNames, now);
                // Zero prints as "=no" even if the name table has an entry for it. A value without
                // a name leaves just the keyword.
                if (type == kParamEnumYesNo && now == 0)
                    myputs("=no");
                else if (name != nullptr)
                    myprintf("=%s", name);
            } else if (type == kParamChar) {
                myprintf("=%c", now);
            } else if (type == kParamIntOrWord && now == 0) {
                const char* word = enumValue(p.valueNames, 0);
                myprintf("=%s", word != nullptr ? word : "0");
            } else if (type == kParamIntOrNo && now == 0) {
                myputs("=no");
            } else {
                myprintf("=%d", now);
            }
            break;
        }
        }
    }
    // With noTerminator the command stays open, so the caller can add more options and then call
    // finishMenuCmdEquiv.
    if (!noTerminator) finishMenuCmdEquiv();
}

void finishMenuCmdEquiv() {
    myputs(";\n");
}
