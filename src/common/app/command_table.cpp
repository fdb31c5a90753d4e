// Installing the command table and looking commands up in it.

#include "src/common/app/command_table.h"

#include <cstdio>

#include "src/common/data/data_info.h"
#include "zek/base/strings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/option_listing.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/hooks.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/stream.h"

CmdTable gCmdTable = {nullptr, nullptr, 0};

namespace {

constexpr int kErrAmbiguous = 145;
constexpr int kErrUnknownCommand = 152;
constexpr int kErrMissingData = 210;

constexpr const char* kAmbiguousFmt = "Ambiguous %s abbreviation: %s (%s %s)";
constexpr const char* kUnknownFmt = "Command \"%s\" is unrecognized.\tIf it is spelled correctly, look for "
                                    "problems in a previous command, such as an unintentional semicolon.";
constexpr const char* kMissingDataFmt = "The \"%s\" command is only valid when an active DATA or %s block "
                                        "exists.\tYou first need to execute a file containing one of these "
                                        "blocks.";
constexpr const char* kRenamedFmt = "\nNote: The '%s' command has been renamed.  Use '%s' instead.\n";

// peekNextChar's result for a comment that is still open at the end of input.
constexpr int kPeekOpenComment = -2;

// The word as the message shows it: bytes that would garble the message
// (control characters, and 0xFF, which the output layer does not accept) are
// written as "\xNN", so that the user sees what was typed; other bytes,
// UTF-8 letters among them, are shown as they are.  A static buffer.
const char* displayableWord(const char* word) {
    static char shown[4 * 256 + 1];
    size_t n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(word);
         *p != 0 && n + 4 < sizeof shown; ++p) {
        if (*p < 32 || *p == 0x7F || *p == 0xFF)
            n += size_t(std::snprintf(shown + n, sizeof shown - n, "\\x%02X", unsigned(*p)));
        else
            shown[n++] = char(*p);
    }
    shown[n] = '\0';
    return shown;
}

} // namespace

CmdTable setCommandTable(const CmdTableEntry* entries, uint32_t count, const CmdSynonym* synonyms) {
    CmdTable previous = gCmdTable;
    gCmdTable.entries = entries;
    gCmdTable.synonyms = synonyms;
    gCmdTable.count = count;
    return previous;
}

CmdTable* getCmdTable() {
    return &gCmdTable;
}

uint32_t countCmdSynonyms(const CmdSynonym* synonyms) {
    uint32_t n = 0;
    if (synonyms != nullptr) {
        while (synonyms[n].minAbbrevLen != 0)
            ++n;
    }
    return n;
}

CmdLookup findCmd(const CmdTable* table, const char* word) {
    CmdLookup result = {kCmdUnknown, nullptr, nullptr, nullptr, nullptr};
    if (table == nullptr || word == nullptr) return result;

    const char* name = word;
    if (table->synonyms != nullptr) {
        for (const CmdSynonym* syn = table->synonyms; syn->minAbbrevLen != 0; ++syn) {
            if (substringMatches(word, syn->alias, static_cast<uint32_t>(syn->minAbbrevLen))) {
                result.synonym = syn;
                name = syn->target;
                break;
            }
        }
    }

    const CmdTableEntry* candidate = nullptr;
    for (uint32_t i = 0; i < table->count; ++i) {
        const CmdTableEntry* entry = &table->entries[i];
        // minLen 1: the empty word is a prefix of nothing.
        if (!substringMatches(name, entry->name, 1)) continue;
        if (stringCompare(name, entry->name, 0) == 0) {
            result.status = kCmdFound;
            result.entry = entry;
            return result;
        }
        if (candidate != nullptr) {
            result.status = kCmdAmbiguous;
            result.first = candidate;
            result.second = entry;
            return result;
        }
        candidate = entry;
    }
    if (candidate != nullptr) {
        result.status = kCmdFound;
        result.entry = candidate;
    }
    return result;
}

namespace {
bool gUsageShown = false; // the last validCmd listed a usage ("command ?")
} // namespace

bool cmdUsageWasShown() {
    return gUsageShown;
}

const CmdTableEntry* validCmd(const CmdTable* table, const char* word, int quiet) {
    gUsageShown = false;
    CmdLookup found = findCmd(table, word);
    if (found.synonym != nullptr && found.synonym->isOldName) {
        myprintf(kRenamedFmt, found.synonym->alias, found.synonym->target);
    }

    if (found.status == kCmdAmbiguous) {
        if (quiet) {
            myputs("\n");
            myprintf(kAmbiguousFmt, "command", word, found.second->name, found.first->name);
            myputs("\n");
        } else {
            errorMsg(kErrAmbiguous, kAmbiguousFmt, "command", word, found.second->name, found.first->name);
        }
        return nullptr;
    }

    if (found.status == kCmdUnknown) {
        if (quiet) {
            myputs("\n");
            myprintf(kUnknownFmt, displayableWord(word));
            myputs("\n");
        } else if (zek_io.errorStop) {
            errorMsg(kErrUnknownCommand, kUnknownFmt, displayableWord(word));
        } else {
            warningMsg(kErrUnknownCommand, kUnknownFmt, displayableWord(word));
            skipRestOfCmd();
        }
        return nullptr;
    }

    const CmdTableEntry* entry = found.entry;
    int next = peekNextChar(nullptr);
    // A comment that is still open at the end of the input: nothing is run.
    if (next == kPeekOpenComment || (next < 0 && getActiveCommentLevel() > 0)) return nullptr;
    if (next == '?') {
        // A usage query: the command is not run.  Commands with options also
        // list their current settings.
        showCmdUsageLine(entry);
        if (entry->optionListId >= 0) {
            if (CmdParamList* list = createCmdParamList(entry->optionListId, 0)) {
                saveOriginalCmdParamVals(list);
                showCmdParamSettings(list, 1);
                destroyCmdParamList(list);
            }
        }
        skipRestOfCmd();
        gUsageShown = true;
        return nullptr;
    }
    return quiet ? entry : confirmAppCmdValid(entry);
}

bool cmdDataAvailable(uint32_t cmdFlags, uint32_t blockFlags) {
    uint32_t needed = cmdFlags & kCmdDataMask;
    return needed == 0 || (needed & blockFlags) != 0;
}

const char* cmdRequiredBlockName(uint32_t cmdFlags) {
    if (cmdFlags & kCmdNeedsCharacters) return "CHARACTERS";
    if (cmdFlags & kCmdNeedsTaxa) return "TAXA";
    return "DISTANCES";
}

const CmdTableEntry* confirmCmdDataBlocks(const CmdTableEntry* entry, uint32_t blockFlags) {
    if (cmdDataAvailable(entry->flags, blockFlags)) return entry;
    // Skip first: an error discards the typed-ahead text, and a skip after
    // that would swallow the next typed command as the rest of this one.
    skipRestOfCmd();
    reportMissingDataBlocks(entry->name, entry->flags);
    return nullptr;
}

int reportMissingDataBlocks(const char* name, uint32_t cmdFlags) {
    return errorMsg(kErrMissingData, kMissingDataFmt, name, cmdRequiredBlockName(cmdFlags));
}

const CmdTableEntry* confirmAppCmdValid(const CmdTableEntry* entry) {
    return confirmCmdDataBlocks(entry, activeDataBlockFlags());
}

const char* commandName(CmdHandler handler) {
    const CmdTableEntry* firstAny = nullptr;
    for (uint32_t i = 0; i < gCmdTable.count; ++i) {
        const CmdTableEntry* entry = &gCmdTable.entries[i];
        if (entry->handler != handler) continue;
        if (!(entry->flags & kCmdHidden)) return entry->name;
        if (firstAny == nullptr) firstAny = entry;
    }
    return firstAny != nullptr ? firstAny->name : "(unknown)";
}

void showCmdUsageLine(const CmdTableEntry* entry) {
    myprintf("\nUsage: \b%s", entry->name);
    const char* usage = entry->usage;
    if (usage == nullptr) {
        myputs(entry->optionListId < 0 ? ";" : " [options...];");
    } else if (usage[0] == '\t') {
        myputs(usage + 1);
        putNewline();
    } else if (usage[0] != '\0') {
        myprintf(" %s;", usage);
    }
}
