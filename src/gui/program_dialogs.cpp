// The dialogs and windows of the program that the menus open.
//
// STAND-IN: the program's dialogs that are not built yet (start-up
// preferences) and its search status window.
// Each entry below returns at once without showing anything, so that the
// menus that call them can be built and tested; the dialogs replace these
// bodies under the same names.
#include "src/gui/program_dialogs.h"

int startupPrefsDlg() {
    return 0;
} // STAND-IN
