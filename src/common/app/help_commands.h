// The help that the command table gives: the listings of the commands (Help,
// "help commands", Manual), the usage and full description of one command,
// and the Defaults command, which changes a command's option values without
// running it.
#pragma once

struct CmdTable;
struct CmdTableEntry;
struct CmdParamList;

// Size of the buffer fmtCmdName fills (command names are far shorter).
constexpr int kCmdNameDisplaySize = 64;

// The name of entry entryIndex of table as listings show it, into out
// (kCmdNameDisplaySize bytes): the name as stored; with `Set showAbbrev` on,
// its shortest distinguishing prefix in capitals (the longest run of leading
// characters it shares with any other entry's name, compared as stored, plus
// one more) and the rest in lower case.  Returns out.
char* fmtCmdName(const CmdTable* table, const char* name, int entryIndex, char* out);

// One section of the command listing: the heading, then the entries that are
// not hidden and need no data (dataSection false) or need some data block
// (dataSection true), in table order.  Without descriptions: names in columns
// running down the page; with descriptions: one line per command with its
// one-line description; with fullHelp: the full help of each command.  In the
// data section a '*' marks the commands that need no CHARACTERS.  Stops early
// when the user interrupts.
void showCmds(const CmdTable* table, bool descriptions, bool fullHelp, const char* heading, bool dataSection);

// The usage of a command (the running command when entry is null).  With
// full: a titled, indented block with the long description, the usage line,
// the notes and the descriptions of the options that have help texts.
// Without: the usage line and the table of options with their current
// settings (from the values recorded here when settings is set).  The options
// are those of list, or of a list built from listId when list is null (none
// when listId < 0).  Without an entry and without a running command only the
// option table is printed.
void showCmdUsage(const CmdTableEntry* entry, int listId, CmdParamList* list, bool full, bool settings);

// Help [{COMMANDS | command-name}]: the command listing, the one-line
// descriptions, or one command's usage (full description for commands that
// have one).  Returns 0, or 1 when the ';' after "commands" is missing.
int doHelpCmd();
// Manual: the full help of every listed command.  0, or 1 when the statement
// does not end at once.
int doManualCmd();
// Defaults command-name option...: parses the options of the named command
// into its settings without running it.  0; 1 after an error (118 no command
// name, 151 unknown command, 150 a command without options, or an option
// error) or when a usage request was answered.
int doDefaultsCmd();
