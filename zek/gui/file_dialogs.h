// Open and Save dialogs: the platform's native file dialogs with an optional
// accessory panel of program controls, driven by an ordinary dialog record
// and handler, so the panel's controls, option values and Cancel behave as in
// any dialog: a cancelled or failed file dialog leaves every option of its
// list as it was when the record was made.
#pragma once

#include <cstdint>

#include "zek/gui/dialogs.h"
#include "zek/gui/gui_types.h"
#include "zek/gui/platform_files.h"
#include "zek/io/file_names.h"

using FileDlgInitFxn = int (*)(FileDlgData* data);
using FileDlgFinishFxn = int (*)(FileDlgData* data, bool cancelled);
using FileDlgEventFxn = void (*)(FileDlgData* data, int item);
using FileDlgActionButtonFxn = void (*)(FileDlgData* data);

struct FileDlgData {
    bool save;                        // a Save dialog
    FileDlgInitFxn initFxn;           // sets up the panel when the dialog opens
    FileDlgFinishFxn finishFxn;       // reads the panel when the dialog ends
    FileDlgEventFxn eventFxn;         // the panel's item events
    FileDlgActionButtonFxn actionFxn; // retitles the OK button after a change
    FileSpec chosen;                  // the result
    char chosenPath[kPathnameBufferSize];
    char* prompt;            // or null
    DocInfo* doc;            // the document being saved (Save As)
    const char* typeNames;   // NUL-separated names ended by an empty name, or null
    FileDlgFilterFxn filter; // or null: every file listed
    DlgInfo* panel;          // the accessory panel's dialog record
    char accessoryName[64];  // the panel's definition, or empty
    uint32_t options;
    const char* defaultExtension; // without the dot, or null
    void* platformData;           // the platform's part
};

// A record with its panel DlgInfo; with an option-list id other than -1 the
// list's current values are saved.  Null when anything cannot be allocated
// (nothing is left allocated).
FileDlgData* createFileDlgData(bool save, const char* prompt, const char* accessoryName, uint32_t options,
                               int32_t optionListId, FileDlgInitFxn init, FileDlgEventFxn event,
                               FileDlgFinishFxn finish);
// Releases the platform part, the saved option list, the panel record and
// the record.  Null accepted; returns 0.
int destroyFileDlgData(FileDlgData* data);
void setFileDlgHandlerFxn(FileDlgData* data, DlgHandlerFxn handler);
void setFileDlgActionButtonFxn(FileDlgData* data, FileDlgActionButtonFxn fxn);

// The Open dialog: 0 chosen, -1 cancelled, or an error code; on anything but
// 0 the saved option values are written back.
int myGetFileDlg(FileDlgData* data);
// The Save dialog: the proposed name is the file-name part of proposedPath,
// or "Untitled"; kind kSaveDlgPDF asks for a PDF file, anything else a text
// file.  0, -1 or a code, as myGetFileDlg.
int mySaveFileDlg(FileDlgData* data, const char* prompt, const char* proposedPath, int kind, uint32_t options,
                  bool noReplaceQuery);
// A Save dialog without panel or option list; on success the full path is
// copied into the caller's 1024-byte buffer.  0, -1 or a code (1 on memory
// failure).
int dlgSpecifyOutputFile(const char* proposedPath, int kind, const char* prompt, char* pathBuffer);

// Plain runs of buttons used as radio groups in accessory panels.
void setFileDlgRadioGrpValue(DialogRef dialog, int firstItem, int count, int value);
// The 0-based index of the first checked item; count when none is.
int getFileDlgRadioGrpValue(DialogRef dialog, int firstItem, int count);

// The program's standard Open filter: the type menu "All files", "All
// plain-text files", "Nexus data files", "Tree files" with vornFileFilter.
void useStdVornFileFilter(FileDlgData* data);
// Follows the type-menu choice (getMacFileDlgListTypes): 0 lists
// everything; folders are always listed; 1 plain-text files, 2 NEXUS data
// files (not tree files), 3 tree files, told by their extensions.
bool vornFileFilter(const char* path, bool isFolder);
// When the user picks another format in a Save panel, the proposed name gets
// the new extension if its extension is none or one of the data-file
// extensions (".nex", ".nxs", ".nxd", ".nexus", ".txt", ".meg", ".hng",
// ".ss", ".phy", ".fas", ".fsa", ".fa", ".msf", ".pir", ".dat", any case).
void changeFileDlgExtension(FileDlgData* data, const char* newExtension);
// The same rule on a name (a 1024-byte buffer); true when it changed.
bool replaceDataFileExtension(char* name, const char* newExtension);

// The name of the Save As accessory panel.
void setSaveAsDlgID(const char* name);
const char* getSaveAsDlgID();
