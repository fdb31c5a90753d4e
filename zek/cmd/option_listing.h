// Option listings: the table of a command's options with their types and
// current settings (printed for "command ?"), and the option descriptions of
// the Help command.  All text goes through the output engine; '\b' marks the
// column at which wrapped lines continue.
#pragma once

struct CmdParamList;

// The column header of the option table (without its line end).
constexpr const char* kOptionTableHeader =
    "Keyword ------- Option type -------------------------------------- Current setting -----------------";

// Prints the table of the visible options of list: separators as headings,
// each option as keyword, accepted values (wrapped at '|' over lines of 50
// columns) and its current setting (from the saved values when useSaved is
// set), nonpersistent options marked with '*'.
void showCmdParamSettings(CmdParamList* list, int useSaved);

// With width > 0 prints "Option descriptions:" and the help text of every
// visible option (left parts padded to width) and returns width; with width 0
// prints nothing and returns the width the left parts need.  Callers measure
// first and print with the measure + 2.  Returns 0 when the user interrupted.
int showCmdParamHelp(CmdParamList* list, int width);

// ---- command equivalents -------------------------------------------------------
// After a command's dialog is confirmed, the command that would have done the
// same is printed as if typed, so that every action can be repeated as text.

// Prints "\n" and the prompt, then the command name when given.
void startMenuCmdEquiv(const char* commandName);
// Prints every visible option of list whose value differs from its saved
// value (the values when the dialog opened), each as " keyword=value" (a
// yes/no option set as " keyword" or " keyword=no").  With a command name and
// no separator the prompt and the name come first; a separator character
// (other than 0) is printed as " %c" before the first option.  Unless
// noTerminator is set, ";\n" ends the command.
void outputMenuCmdEquiv(CmdParamList* list, const char* commandName, bool noTerminator, char separator);
// Prints ";\n".
void finishMenuCmdEquiv();
