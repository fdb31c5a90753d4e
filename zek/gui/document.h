// Documents and editor windows.
//
// Every text file the program opens in an editor window or executes is a
// document.  The document list feeds the Window menu, remembers which
// document Execute runs (the execute document) and which one holds the
// current data (the data document), and lets an error in an executed file be
// shown in that file's editor window.  The editor control itself belongs to
// the platform (the editor operations of platform_files.h).
//
// Life of a document: made by opening, executing or making an untitled
// text; it gets a window when edited; closing the window keeps the record
// (its number negative) until updateDocList removes it, which is at once
// unless it is the execute or the data document.  Saving clears the untitled
// and modified flags.  Documents are numbered with the smallest free number.
#pragma once

#include <cstdint>

#include "zek/gui/gui_types.h"
#include "zek/io/file_names.h"

struct InputInfo;
struct ResizText;
struct Stream;

// Line-break kinds.
enum LineBreakKind : int16_t { kLineBreakCR = 1, kLineBreakCRLF = 2, kLineBreakLF = 3 };

constexpr int kDocNameSize = 1024;
constexpr int kDocFontNameSize = 256;

struct DocInfo {
    WindowRef window; // null while the document has no open window
    char name[kDocNameSize];
    FileSpec folder;
    EditTextRef textObject;          // set by the platform while the window exists
    const char* contents;            // a snapshot of the text taken for execution, or null
    long contentsLength;             // its length in bytes
    int64_t modTime;                 // of the file when last read or saved (0: invalid)
    FileSpec spec;                   // of the file, filled on demand from name and folder
    char fontName[kDocFontNameSize]; // empty: the default editor font
    int fontSize;                    // points; -1: the default
    short tabWidth;                  // characters; -1: the default
    int windowMenuRow;               // the document's row of the Window menu (0: none)
    bool modified;
    bool untitled;
    bool executing;
    int16_t docNumber; // negative while the document has no visible window
    int16_t lineBreakKind;
};

// The default editor font, size and tab width (the "EditorFontTabs" settings),
// and their factory values: the Windows program's fixed-pitch face is the
// one it carries.
#ifdef _WIN32
constexpr const char* kEditorFactoryFontName = "Anonymous Pro";
constexpr int kEditorFactoryFontSize = 10;
#else
constexpr const char* kEditorFactoryFontName = "Menlo-Regular";
constexpr int kEditorFactoryFontSize = 11;
#endif
constexpr int kEditorFactoryTabSpaces = 4;
struct EditFontDefaults {
    char fontName[kDocFontNameSize];
    int fontSize;
    int tabSpaces;
};
extern EditFontDefaults gEditFont;
// New lines of editor windows copy the indentation of the line before.
extern bool gAutoIndent;
void setDefaultEditorFontAndSize(const char* fontName, int fontSize, int tabSpaces);

// ---- the document list ----------------------------------------------------------------

// Also names the Save As panel "SaveFileAs" unless a name is set: item 3 its
// line-break pop-up, item 4 its Help button.  The Open panel is
// "OpenDocument": items 2 Execute and 3 Edit, item 4 Help.
int zek_initializeDocList();
// Destroys every document and its window (shut-down, tests).
void zek_finalizeDocList();
DocInfo* createDocInfoFromFileSpec(const FileSpec* spec);
// The titled document of the same file, or a new one.
DocInfo* getDocRefFromFileSpec(const FileSpec* spec);
// The input's own document, else the document of its file (existing or
// new); null when the input has no file.
DocInfo* getDocRefFromInputInfo(const InputInfo* input);
// A name without "/" and not beginning with "~": the document of that name
// ignoring case; else the document of the expanded path.  Null when none.
DocInfo* getDocRefFromFilename(const char* name);
DocInfo* getDocRefForWindow(WindowRef window);
DocInfo* getDocRefByNumber(int index);
int getDocListSize();
const char* getDocName(const DocInfo* doc);
void setDocName(DocInfo* doc, const char* name);
// The document's file, or null for an untitled one.
FileSpec* docFileSpec(DocInfo* doc);
// Whether any document has an open window; anyModified tells whether one of
// them is modified.
bool checkOpenDocWindowStatus(bool* anyModified);
void setExecDoc(DocInfo* doc);
DocInfo* getExecDoc();
void setDataDoc(DocInfo* doc);
DocInfo* getDataDoc();
void setDocModified(DocInfo* doc, bool flag);
bool docWasModified(DocInfo* doc);
bool isDocExecuting(const DocInfo* doc);
void setDocExecuting(DocInfo* doc, bool flag);
void setShouldExecStartingDoc(bool flag);
bool shouldExecStartingDoc();
// Removes the documents whose windows are closed (but the titled execute and
// data documents) and rebuilds the document rows of the Window menu.
void updateDocList();
int saveAllDocWindows();
int closeAllWindows();

// ---- opening ------------------------------------------------------------------------------

int editOrExecuteFile(const FileSpec* spec, bool edit);
// Shows the document in an editor window (reading its file when the window
// is not open) and selects the byte range.  0, or 1.
int editDoc(DocInfo* doc, int64_t selStart, int64_t selEnd);
DocInfo* editFile(const FileSpec* spec, int64_t selStart, int64_t selEnd);
DocInfo* createNewUntitledDoc();
int createNewEditorDocWithText(ResizText* text);
int editDisplayBuffer();
// 1 edit, 0 execute: what happens to files dropped on the program.
int getIndirectLaunchMode(int fileCount);
int doExecuteItem();
int openDocDlg();

// The dropExecMode setting of files dropped on the program.
enum DropExecMode : int { kDropEdit = 0, kDropConditional = 1, kDropExecute = 2 };
extern int gDropExecMode;

// ---- editor windows -----------------------------------------------------------------------

void activateEditWindow(WindowRef window, bool activating);
// 0, -1 (refused or cancelled) or a code.
int closeEditWindow(DocInfo* doc, bool ask, bool quitting, bool updateList);
int checkSaveDoc(DocInfo* doc, const char* verb);
bool okToModifyDoc(DocInfo* doc, bool report);
int saveDocWindowContents(bool saveAs, DocInfo* doc, const char* saveAsPanel);
int revertDoc(bool noQuery);
DocInfo* getFindDoc();
bool isFindDlg(WindowRef window);
const char* docFontName(const DocInfo* doc);
int docFontSize(const DocInfo* doc);
int docTabSpaces(const DocInfo* doc);
GRect getDefaultEditorWindowLoc();
void setEditorRects(GRect rects[4]);
int getDefaultMaxDocWindowWidth();
int cleanUpWindows(bool windowsOnly);
void closeWindowsForExit();
// Quitting: every editor window closes, the modified ones after the save
// question; false when the user cancels one (it stays open). From any
// thread.
bool closeDocWindowsForQuit();

// The front window's document when it is an editor window, else null.
DocInfo* frontEditorDoc();

// ---- documents as command input ---------------------------------------------------------

// The front end's document entries (zek/io/front_end.h), usable on either
// thread: a snapshot of a document's text for an executed input (the
// document is read-only and executing meanwhile), its end, and the document
// whose open editor window holds the file at path.
int beginDocumentInput(DocInfo* doc, ResizText** text, const char** name);
void endDocumentInput(DocInfo* doc, ResizText* text);
DocInfo* editorDocumentOfFile(const char* path);

// ---- what the program defines ---------------------------------------------------------------

// Runs the commands of a file through the command loop (the program's
// command layer; the stream and text arguments as it documents them).
int executeFile(const char* path, Stream** stream, ResizText* text);
// Runs the text of an editor document (its window's text, not its file).
int executeDocument(DocInfo* doc);
// The program's menus: the File menu's Execute item names the execute
// document.
void updateExecuteItem(DocInfo* doc);
// The block-presence flags of the active data set (0: no data).
uint32_t activeDataBlockFlags();
