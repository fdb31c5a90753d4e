// Program-level dialog items: the "write to file" check boxes with their
// Save dialog, and the Change Defaults button with the dialog it opens over
// the option list of the dialog it belongs to.
#pragma once

#include <cstdint>

struct DlgInfo;

// The item handler of a "write to file" check box: inverts *flag and the
// box; when it is now set asks for the output file (a Save dialog proposing
// defaultName) into the 1024-byte pathBuffer; a cancelled Save dialog clears
// the flag and the box again.  Returns 0.
int dlgSpecifyOptionalFile(DlgInfo* dialog, int checkItem, const char* prompt, const char* defaultName,
                           bool* flag, char* pathBuffer);
// At message 0: makes sure *pathBuffer exists (1024 bytes) and clears the
// flag, so the optional file is off each time the dialog opens.  0, or 1 when
// the buffer cannot be allocated.
int initDlgOptionalFile(bool* flag, char** pathBuffer);

// The Change Defaults dialog ("ChangeDefaults") over the option list of
// parent: item 3 the "%s options:" text, items 4, 5, 6 the three actions
// (group 7: save the current settings as the start-up defaults, restore the
// start-up defaults, restore the factory settings), item 8 "Also reset
// startup defaults to factory settings".  True when it ended with OK and the
// option values were replaced (actions 1 and 2; the parent then got message
// 3).
bool changeDefaultsDlg(DlgInfo* parent, const char* commandName, const char* windowName);
// Its handler.
int chgDefltsDlgHandler(DlgInfo* dialog, int message, intptr_t argument);
// The item handler of every Change Defaults button (the parameter is the
// title, a const char*): runs the dialog and, when it replaced the values,
// refills the controls (message 4 with the ready flag cleared); returns the
// message 4 result, 0 when nothing changed.
int handleChangeDefaults(DlgInfo* dialog, int item, intptr_t title);
