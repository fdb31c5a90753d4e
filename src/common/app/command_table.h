// The command table: one entry per command of the command language (its name,
// the data it needs, its handler, its help texts and its option list), the
// synonyms that stand for some of them, and the lookup that turns a word read
// by the command loop into an entry.
#pragma once

#include <cstdint>

// A command handler reads its own arguments from the active input and returns
// the loop result: 0 go on, 1 error reported, 2 aborted by the user, -1 error
// already reported (or cancelled) with no further message wanted.
using CmdHandler = int (*)();

// Bits of CmdTableEntry::flags.  The data bits name the blocks a command needs;
// the command is valid when the active data set has any one of them.
constexpr uint32_t kCmdNeedsTaxa = 0x1;
constexpr uint32_t kCmdNeedsCharacters = 0x2;
constexpr uint32_t kCmdNeedsDistances = 0x4;
constexpr uint32_t kCmdDataMask = 0x7;
constexpr uint32_t kCmdHidden = 0x40;   // never listed by Help or Manual; still recognised and run
constexpr uint32_t kCmdFullHelp = 0x80; // Help for the command prints its full description

// One command.
struct CmdTableEntry {
    const char* name;     // as listed (mixed case); matched ignoring case
    uint32_t flags;       // kCmd... bits
    CmdHandler handler;   // never null
    const char* helpTag;  // topic in the help book; "" for most hidden commands
    int32_t optionListId; // option list of the command's keywords; -1 when it takes none
    // What follows the name in the usage line.  Null: generated (";" alone
    // without an option list, else " [options...];").  "": nothing.  A text
    // starting with a TAB is printed as it is (without the TAB) and ends the
    // line; any other text is printed as " %s;".  A '\b' marks the column at
    // which wrapped lines continue.
    const char* usage;
    const char* shortDesc; // one line for "help commands"; "" when there is none
    const char* longDesc;  // paragraph of the full help, or null
    const char* notes;     // paragraph after the usage line in the full help, or null
};

// One alias of a command.
struct CmdSynonym {
    const char* alias;
    int32_t isOldName;    // 1: using the alias prints a note that the command was renamed
    int32_t minAbbrevLen; // shortest accepted prefix of the alias; 0 ends the synonym table
    const char* target;   // the name of the command the alias stands for
};

// The installed table.
struct CmdTable {
    const CmdTableEntry* entries;
    const CmdSynonym* synonyms; // ends with the entry whose minAbbrevLen is 0
    uint32_t count;             // number of entries
};

// The process-wide table, installed at start-up.
extern CmdTable gCmdTable;

// Installs a table and returns the one installed before.
CmdTable setCommandTable(const CmdTableEntry* entries, uint32_t count, const CmdSynonym* synonyms);
// The installed table.
CmdTable* getCmdTable();
// Installs the program's own table (153 commands, 14 synonyms).
void initVornCmdTable();

// Number of synonyms before the terminating entry.
uint32_t countCmdSynonyms(const CmdSynonym* synonyms);

// Outcome of looking a word up, before anything is reported.
enum CmdLookupStatus {
    kCmdFound = 0,     // `entry` is the command
    kCmdAmbiguous = 1, // `first` and `second` are the first two candidates in table order
    kCmdUnknown = 2,   // no synonym and no command name matches
};

struct CmdLookup {
    CmdLookupStatus status;
    const CmdTableEntry* entry;  // kCmdFound
    const CmdTableEntry* first;  // kCmdAmbiguous: the earlier candidate
    const CmdTableEntry* second; // kCmdAmbiguous: the later candidate
    const CmdSynonym* synonym;   // the alias that replaced the word, or null
};

// Looks word up without reporting anything and without reading input.
// Synonyms first: the first alias of which word is a case-insensitive prefix
// between minAbbrevLen and the alias's length long replaces word by its target.
// Then the entries in table order: a candidate is an entry of which word is a
// non-empty case-insensitive prefix (hidden entries included); a candidate
// equal to word ends the walk as the result; a second candidate found before
// such an exact match makes the word ambiguous; a single candidate at the end
// is the result.
CmdLookup findCmd(const CmdTable* table, const char* word);

// The entry that word names, or null.  Reports what went wrong: the renamed
// note for an old alias; ambiguity (error 145); an unknown word (error 152
// while `errorStop` is on, otherwise warning 152 and the rest of the statement
// skipped, naming "(unknown)" for a word holding control characters); a
// command followed by "?" prints its usage, skips through the ";" and gives
// null so that the command is not run; a command whose data are missing is
// error 210.  With quiet (Help, Defaults) problems print as plain text, no
// error is reported and the data are not checked.
const CmdTableEntry* validCmd(const CmdTable* table, const char* word, int quiet);
// Whether the last validCmd gave null because it listed a usage ("command
// ?"): a listing, which the command loop does not count as an error.
bool cmdUsageWasShown();

// Whether a command with these flags may run when the active data set has
// these block-presence flags (1 TAXA, 2 CHARACTERS, 4 DISTANCES).
bool cmdDataAvailable(uint32_t cmdFlags, uint32_t blockFlags);
// The block word of error 210 for a command's flags: "CHARACTERS" when it needs
// characters, else "TAXA" when it needs taxa, else "DISTANCES".
const char* cmdRequiredBlockName(uint32_t cmdFlags);
// Error 210: the command name needs the data blocks of cmdFlags, which the
// active data set lacks (a menu's dialog reports it as the typed command
// does).  Returns the error's result.
int reportMissingDataBlocks(const char* name, uint32_t cmdFlags);
// entry when cmdDataAvailable(entry->flags, blockFlags); otherwise error 210,
// the rest of the statement is skipped and the result is null.
const CmdTableEntry* confirmCmdDataBlocks(const CmdTableEntry* entry, uint32_t blockFlags);
// confirmCmdDataBlocks with the active data set's block-presence flags.
const CmdTableEntry* confirmAppCmdValid(const CmdTableEntry* entry);

// The display name of the command a handler serves: the first entry in table
// order that is not hidden and calls it, else the first entry that calls it,
// else "(unknown)".
const char* commandName(CmdHandler handler);

// Prints the usage line of a command: "\nUsage: \b" and the name, then the
// usage text as CmdTableEntry::usage describes.
void showCmdUsageLine(const CmdTableEntry* entry);
