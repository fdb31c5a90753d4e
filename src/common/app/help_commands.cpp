// Command listings, command usage and help, and the Defaults command.

#include "src/common/app/help_commands.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "src/common/app/command_loop.h"
#include "src/common/app/command_table.h"
#include "zek/base/strings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/option_listing.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/user_activity.h"

namespace {

constexpr int kCmdWordSize = 16; // Help and Defaults read the command name into 16 bytes

constexpr const char* kAlwaysHeading = "\nThe following commands are always available:\n";
constexpr const char* kDataHeading =
    "\nThe following commands require data from a DATA, TAXA + CHARACTERS, or "
    "DISTANCES block (* = requires only TAXA block):\n";
constexpr const char* kHelpCommandsNote =
    "\nType \"help commands\" or \"help cmds\" for a one-line description of each command.\n";
constexpr const char* kHelpUsageNote =
    "\nType \"<cmdname> ?\" to see brief usage and current default settings.\n";

constexpr int kErrUnexpectedSemicolon = 118;
constexpr int kErrUnknownKeyword = 143;
constexpr int kErrNoOptions = 150;
constexpr int kErrUnknownCommandName = 151;

bool listed(const CmdTableEntry& entry) {
    return (entry.flags & kCmdHidden) == 0;
}

// Whether a listed entry belongs to the section: no data needed, or some.
bool inSection(const CmdTableEntry& entry, bool dataSection) {
    return listed(entry) && ((entry.flags & kCmdDataMask) != 0) == dataSection;
}

// The mark before a name: '*' in the data section for the commands that can
// run without CHARACTERS.
char sectionMark(const CmdTableEntry& entry, bool dataSection) {
    return dataSection && (entry.flags & kCmdNeedsCharacters) == 0 ? '*' : ' ';
}

// Prints a help paragraph as "\n%s\n" and makes sure a blank line follows
// (help texts end with a line feed, which gives the blank line already).
void showParagraph(const char* text) {
    myprintf("\n%s\n", text);
    size_t length = std::strlen(text);
    if (length == 0 || text[length - 1] != '\n') putNewline();
}

void showColumns(const CmdTable* table, const int* members, int count, int nameWidth, bool dataSection) {
    int columnWidth = nameWidth + 2; // the mark, the name and at least one blank
    int columns = maxOutputColumns(columnWidth, 0, nullptr);
    if (columns < 1) columns = 1;
    int rows = (count + columns - 1) / columns;
    char name[kCmdNameDisplaySize];
    for (int row = 0; row < rows && !getAbortedStatus(); ++row) {
        for (int column = 0; column < columns; ++column) {
            int k = column * rows + row;
            if (k >= count) break;
            const CmdTableEntry& entry = table->entries[members[k]];
            myprintf("%c%-*s", sectionMark(entry, dataSection), nameWidth + 1,
                     fmtCmdName(table, entry.name, members[k], name));
        }
        putNewline();
    }
}

// Reads the command name of Help or Defaults: ';' is the only punctuation.
int readCmdWord(char* word, int quiet) {
    return readSpecialToken(word, kCmdWordSize, nullptr, ";", nullptr, quiet);
}

} // namespace

char* fmtCmdName(const CmdTable* table, const char* name, int entryIndex, char* out) {
    strcpy_n(out, name != nullptr ? name : "", kCmdNameDisplaySize);
    if (!cmdOpt.showAbbrev || name == nullptr || table == nullptr) return out;
    size_t shared = 0;
    for (uint32_t i = 0; i < table->count; ++i) {
        if (static_cast<int>(i) == entryIndex) continue;
        const char* other = table->entries[i].name;
        size_t k = 0;
        while (name[k] != '\0' && name[k] == other[k])
            ++k;
        if (k > shared) shared = k;
    }
    for (size_t k = 0; out[k] != '\0'; ++k) {
        auto c = static_cast<unsigned char>(out[k]);
        out[k] = static_cast<char>(k <= shared ? std::toupper(c) : std::tolower(c));
    }
    return out;
}

void showCmds(const CmdTable* table, bool descriptions, bool fullHelp, const char* heading,
              bool dataSection) {
    myprintf("%s\n", heading);
    if (table == nullptr || table->count == 0) return;

    int nameWidth = 0;
    int count = 0;
    std::vector<int> members(table->count);
    for (uint32_t i = 0; i < table->count; ++i) {
        const CmdTableEntry& entry = table->entries[i];
        if (!listed(entry)) continue;
        int length = static_cast<int>(std::strlen(entry.name));
        if (length > nameWidth) nameWidth = length;
        if (inSection(entry, dataSection)) members[count++] = static_cast<int>(i);
    }

    if (fullHelp) {
        for (int k = 0; k < count && !getAbortedStatus(); ++k) {
            const CmdTableEntry& entry = table->entries[members[k]];
            showCmdUsage(&entry, entry.optionListId, nullptr, true, false);
        }
    } else if (descriptions) {
        char name[kCmdNameDisplaySize];
        for (int k = 0; k < count && !getAbortedStatus(); ++k) {
            const CmdTableEntry& entry = table->entries[members[k]];
            myprintf("  %c%-*s  \b%s\n", sectionMark(entry, dataSection), nameWidth,
                     fmtCmdName(table, entry.name, members[k], name),
                     entry.shortDesc != nullptr ? entry.shortDesc : "");
        }
    } else {
        showColumns(table, members.data(), count, nameWidth, dataSection);
    }
}

void showCmdUsage(const CmdTableEntry* entry, int listId, CmdParamList* list, bool full, bool settings) {
    if (entry == nullptr) entry = static_cast<const CmdTableEntry*>(cmdOpt.cmdEntry);
    if (entry == nullptr) entry = currentCommand();

    if (entry != nullptr) {
        if (full) {
            myprintf("\n%s command\n", entry->name);
            tableLine(INT_MAX, 0);
            indentOutput(2);
            if (entry->longDesc != nullptr) showParagraph(entry->longDesc);
        }
        showCmdUsageLine(entry);
        if (full && entry->notes != nullptr) showParagraph(entry->notes);
    }

    CmdParamList* built = nullptr;
    if (list == nullptr && listId >= 0) list = built = createCmdParamList(listId, 0);
    if (list != nullptr) {
        saveOriginalCmdParamVals(list);
        if (full && entry != nullptr) {
            int width = showCmdParamHelp(list, 0);
            showCmdParamHelp(list, width + 2);
        } else {
            showCmdParamSettings(list, settings ? 1 : 0);
        }
    }
    destroyCmdParamList(built);

    if (full && entry != nullptr) {
        // A full description is a block of its own: its last line (the usage
        // line when nothing follows it) is ended, so that the next block
        // starts after a blank line.
        if (getCurLineLength() > 0) putNewline();
        indentOutput(-2);
    }
}

int doHelpCmd() {
    char word[kCmdWordSize];
    if (readCmdWord(word, 1) < 0) return 0;
    const CmdTable* table = getCmdTable();

    if (isTokenSemicolon(word)) {
        showCmds(table, false, false, kAlwaysHeading, false);
        showCmds(table, false, false, kDataHeading, true);
        myprintf("%s", kHelpCommandsNote);
        myprintf("%s", kHelpUsageNote);
        return 0;
    }
    if (strcasecmp(word, "commands") == 0 || strcasecmp(word, "cmds") == 0) {
        showCmds(table, true, false, kAlwaysHeading, false);
        showCmds(table, true, false, kDataHeading, true);
        return readSemicolon();
    }

    // An unknown or ambiguous word has been answered in plain text; a word
    // followed by '?' has had its usage shown and its statement skipped.
    const CmdTableEntry* entry = validCmd(table, word, 1);
    if (entry == nullptr) return 0;
    showCmdUsage(entry, entry->optionListId, nullptr, (entry->flags & kCmdFullHelp) != 0, true);
    skipRestOfCmd();
    return 0;
}

int doManualCmd() {
    if (readSemicolon() != 0) return 1;
    const CmdTable* table = getCmdTable();
    showCmds(table, true, true, kAlwaysHeading, false);
    showCmds(table, true, true, kDataHeading, true);
    return 0;
}

int doDefaultsCmd() {
    char word[kCmdWordSize];
    if (readCmdWord(word, 0) < 0) return 1;
    if (isTokenSemicolon(word))
        return errorMsg(kErrUnexpectedSemicolon,
                        "Unexpected semicolon (;).\tCheck input formatting carefully (e.g., verify that the "
                        "number of items supplied for a list is correct).");

    const CmdTable* table = getCmdTable();
    const CmdTableEntry* entry = validCmd(table, word, 1);
    if (entry == nullptr) {
        // A name that was found but is not returned was followed by '?': its
        // usage has been shown and the statement skipped.
        if (findCmd(table, word).status == kCmdFound) return 1;
        return errorMsg(
            kErrUnknownCommandName,
            "Unrecognized command name: \"%s\"\tYou can use \"help commands;\" to obtain a list of "
            "valid commands.",
            word);
    }
    if (entry->optionListId < 0)
        return errorMsg(kErrNoOptions, "The command '%s' does not accept options.\n", entry->name);

    char explanation[kCmdWordSize + 64];
    std::snprintf(explanation, sizeof explanation, "You can use \"%s ?\" to get a list of valid keywords.\n",
                  entry->name);
    setErrorExplanation(kErrUnknownKeyword, explanation);
    int ended = getCmdParams(entry->optionListId, nullptr, nullptr);
    clearErrorExplanation(kErrUnknownKeyword);
    return ended > 0 ? 0 : 1;
}
