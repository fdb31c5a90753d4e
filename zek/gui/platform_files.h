// The platform contract, third part: files and folders, the native Open and
// Save dialogs, menus, print jobs and the text editor of document windows.
//
// The rules of platform_app.h hold.  Only setMenuItemText and
// setMenuItemIDText forward themselves from the command thread (kind 12);
// readFile does its reading on the command thread itself.  The file
// operations that every build shares (FileSpec as an absolute path, path
// names, the current directory) are in zek/io/file_names.h; this part adds
// what only the graphical builds use.
#pragma once

#include <cstdint>

#include "zek/gui/gui_types.h"

// ---- files and folders ----------------------------------------------------------

bool sameFileSpec(const FileSpec* a, const FileSpec* b);
// The folder that holds the file, or with isFolder the spec itself (copied).
FileSpec* getDirSpecFromFileSpec(const FileSpec* spec, bool isFolder, FileSpec* out);

// Folder kinds of findFolder.
enum FolderKind : int { kPreferencesFolder = 1, kTemporaryFolder = 2, kDocumentsFolder = 3 };
// A system folder of the user (domain 0) in out, created when asked; null
// when it cannot be found or made.
FileSpec* findFolder(int domain, int folderKind, bool create, FileSpec* out);
// The file's folder (or the folder itself) becomes the current directory.
int setCurrentDirFromFileSpec(const FileSpec* spec, bool isFolder);
// Creates an empty text file name in folder (an existing one is deleted
// first with replace); without quiet a failure is reported (error 164 "Unable
// to create file \"%s\"", or the file error).  0 with out filled, or a code.
int createTextFile(const char* name, const FileSpec* folder, bool replace, bool quiet, FileSpec* out);
bool isFileLocked(const FileSpec* spec);
// Modification time (0 when not available).
int64_t getFileModTime(const FileSpec* spec);
bool fileTimeIsValid(int64_t time);
// The times differ in whole seconds.
bool fileTimesDiffer(int64_t a, int64_t b);
// Mac only.
int setCreatorAndType(const FileSpec* spec, uint32_t creator, uint32_t type);
int openResourceFile(const char* name, const FileSpec* folder, bool readWrite);
int closeResourceFile(int reference);
int createResourceFile(const char* name, const FileSpec* folder);

// ---- file dialogs (the platform side of FileDlgData) -------------------------------

// The filter of an Open dialog: whether the item at path is listed.
using FileDlgFilterFxn = bool (*)(const char* path, bool isFolder);
// The kinds of a Save dialog.
constexpr int kSaveDlgText = 0;
constexpr int kSaveDlgPDF = 1;
constexpr int kSaveDlgMetafile = 2; // enhanced (.emf) or old-style (.wmf) metafiles, Windows only

// Prepares the platform part: the accessory panel's name (custom controls
// below the file list), the standard filters, the type list "All files".
void nativeInitFileDlgData(FileDlgData* data, const char* accessoryName, bool save, uint32_t options);
// The Open dialog with the record's prompt, filter and type names: 0 chosen
// (the spec is stored in the record and its folder becomes the current
// directory), -1 cancelled, or a code.
int nativeGetFileDlg(FileDlgData* data);
// The Save dialog: 0 chosen (spec and full path stored in the record), -1
// cancelled, or a code; a path longer than 1022 characters is error 104
// (result 1).  Asks before replacing unless noReplacePrompt.
int nativePutFileDlg(FileDlgData* data, const char* prompt, const char* defaultName, int kind,
                     uint32_t options, bool noReplacePrompt);
void nativeDisposeFileDlgData(FileDlgData* data);
void setFileDlgOKButtonTitle(FileDlgData* data, const char* title);
// typeNames: NUL-separated names ended by an empty name.
void setFileDlgFiltering(FileDlgData* data, FileDlgFilterFxn filter, const char* typeNames);
// Replaces the file name shown in a Save dialog that runs (used when the
// panel switches formats).
void setFileDlgFileName(FileDlgData* data, const char* name);
// The file name shown in a Save dialog that runs, into buffer (256 bytes).
char* getFileDlgFileName(FileDlgData* data, char* buffer);
// The file kind chosen in the Open dialog's type menu: 0 all files, 1 text
// files, 2 NEXUS files, 3 tree files.
int getMacFileDlgListTypes();
// Mac only.
int runNavDialog(void* dialog, bool isFolder, void* reply, FileSpec* out);
// The folder chooser: asks for a folder with message, starting at the folder
// initial (null: the platform's choice).  0 with the folder's full path in
// path (1024 bytes), -1 cancelled, 1 when the choice has no path in the file
// system.
int chooseFolderDlg(const char* message, const char* initial, char* path);

// ---- menus (rows are 1-based) ----------------------------------------------------

MenuRef createMenuNative(int menuId, const char* title);
void insertMenuIntoMainMenuBar(MenuRef menu);
// Removes the menu from the menu list, disposes it and clears *menu.
void destroyMenu(MenuRef* menu);
int countMenuItems(MenuRef menu);
// "-" makes a separator; "&" marks are dropped where the platform has none;
// at most 255 items per menu; keyFlags give the keyboard equivalent.
int appendItemToMenu(MenuRef menu, const char* text, uint32_t keyFlags);
void insertItemIntoMenu(MenuRef menu, int afterRow, const char* text);
void appendMenuSeparator(MenuRef menu);
void deleteMenuItem(MenuRef menu, int row);
void addSubmenuToMenu(MenuRef menu, MenuRef submenu, const char* text);
void addSubmenuToMenuByID(MenuDef* def, int commandId, MenuRef submenu, const char* text);
bool menuItemIsSeparator(MenuRef menu, int row);
// At most 255 characters into buffer (256 bytes).
char* getMenuItemText(MenuRef menu, int row, char* buffer);
void setMenuItemText(MenuRef menu, int row, const char* text);         // fw 12
void setMenuItemIDText(MenuDef* def, int commandId, const char* text); // fw 12
void checkMenuItem(MenuRef menu, int row, bool on);
void checkMenuItemID(MenuDef* def, int commandId, bool on);
void enableMenuRow(MenuRef menu, int row, bool enable);
void enableMenuItemID(MenuDef* def, int commandId, bool enable);
int findMenuRowForItemID(MenuDef* def, int commandId);
int itemListPosForMenuRow(MenuDef* def, int row);
void joinMenuItems(MenuDef* def, int row1, int row2);
void unhighlightCurrentMenu();
// The application's Quit command (kinds 18 and 19).
void setQuitMenuCommandEnabled(bool enable);

// ---- printing --------------------------------------------------------------------

int beginPrtSessionNative(PrtSession* session);
void endPrtSessionNative(PrtSession* session);
// Runs the print dialog for pages 1 to the session's page count and, when the
// user confirms, the session's print function.
int runPrintSession(PrtSession* session);
// Writes the session's document into the PDF file at path instead of
// printing it: no print dialog, all pages; then runs the session's print
// function.  Platforms that save plots as PDF only (not the Windows layer).
int runPrintSessionToFile(PrtSession* session, const char* path);
#if defined(_WIN32)
struct DrawContext; // drawing.h
// Saves the page that draw draws on the paper (drawing units of the given
// units per inch, the page at the origin) as a metafile at path: an
// old-style Windows metafile when the name ends in ".wmf", an enhanced
// metafile otherwise.  The file is written whole or not at all: a file
// already there stays as it was when the save fails, and the failure is
// reported.  0 or 1.  The Windows layer only (the other platforms save plots
// as PDF).
int savePageAsMetafile(const char* path, const GRectF& paper, int (*draw)(DrawContext* context),
                       float unitsPerInchX = 72, float unitsPerInchY = 72);
#endif
int getPageRangeNative(PrtSession* session);
int beginPrintDocument(PrtSession* session);
int endPrintDocument(PrtSession* session);
// Bracket one printed page: the session's drawing context draws on it between
// the two.  Each returns 0, a cancel (kUserCanceledErr or kPrintingCanceled)
// or the platform's error state.
int beginPrintPage(PrtSession* session);
int endPrintPage(PrtSession* session);
// Null names the job "Untitled".
void setPrintJobName(PrtSession* session, const char* name);
int updatePrtSettings(PrtSession* session);
int runPageSetupDlg(WindowRef window, int (*accept)(DlgInfo* dialog), DlgInfo* dialog);
PageFormatRef getPageFormat();
bool printingLandscape(PageFormatRef format);
void disposeGraphicsStateNative();
void killPrintingSystem();
// Error 139 "A printing error occurred (%d).\tPlease check printer settings
// and try again." unless the user cancelled.
void showPrintingError(int status, int platformCode);

// ---- the editor of document windows ----------------------------------------------

int zek_initializeEditor();
int zek_finalizeEditor();
WindowRef createEditorWindow(DocInfo* doc);
// Reads the whole file into a new block (the caller frees it) and notes its
// line-break kind in the document; reports its own errors.  0, or 1.
int readFile(DocInfo* doc, char** text, int64_t* length);
int setEditText(const char* text, int64_t length, DocInfo* doc);
int writeDocContentsToFile(DocInfo* doc, bool saveAs);
bool isDocModified(DocInfo* doc);
void initUndoStack(DocInfo* doc);
void breakTypingSequence(DocInfo* doc);
void emptyTextForRevert(DocInfo* doc);
void setEditorSelection(EditTextRef text, int64_t start, int64_t end, bool scroll);
void selectInputRange(DocInfo* doc, int64_t startPos, int64_t endPos, bool scroll);
int64_t editTextLength(EditTextRef text);
void selectEntireDoc(DocInfo* doc);
bool canCopyFromDoc(DocInfo* doc);
bool canPasteToDoc(DocInfo* doc);
int doEditorUndo(DocInfo* doc);
int doEditorRedo(DocInfo* doc);
int doEditorCut(DocInfo* doc);
int doEditorCopy(DocInfo* doc);
int doEditorPaste(DocInfo* doc);
int doEditorClear(DocInfo* doc);
int setUndoMenuItem(DocInfo* doc, MenuDef* def, int commandId);
int setRedoMenuItem(DocInfo* doc, MenuDef* def, int commandId);
int runFindDlg(const char* findString, int option);
// Bit 1 the find string is not empty, 2 the find or the replace string is not
// empty, 4 the front document's selection equals the find string.
int canFindReplace();
int runSetFontAndTabsDlg(DocInfo* doc);
void activateEditWindowNative(DocInfo* doc, bool activate);
void destroyTextObject();
void adjustEditorScrollbars(DocInfo* doc, int flag);
void saveDocWindowInfo(DocInfo* doc);
int initializeEditDocExecution(DocInfo* doc);
void finalizeEditDocExecution(DocInfo* doc);
int printEditDoc();
// Mac only.
bool isFontPanelVisible();
