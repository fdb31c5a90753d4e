// Documents and editor windows over the platform's editor operations.
#include "zek/gui/document.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "zek/base/memory.h"
#include "zek/gui/cursors.h"
#include "zek/gui/custom_events.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/drawing.h"
#include "zek/gui/file_dialogs.h"
#include "zek/gui/main_window.h"
#include "zek/gui/menus.h"
#include "zek/gui/platform_app.h"
#include "zek/gui/platform_dialogs.h"
#include "zek/gui/platform_files.h"
#include "zek/gui/recent_files.h"
#include "zek/gui/window_records.h"
#include "zek/io/aux_output.h"
#include "zek/io/display_buffer.h"
#include "zek/io/hooks.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"

// Keeps the list of open and recently closed documents and carries them through opening, running,
// saving, reverting and closing. A document enters gDocs closed, with a negative docNumber;
// showing its window makes the number positive, and closeEditWindow makes it negative again
// without freeing anything. Freeing is left to updateDocList, which also rebuilds the Window menu,
// so code that closes or creates documents has to call it afterwards. gExecDoc and gDataDoc point
// into the list and can hold a closed document there. Commands run through runCommands on the
// command thread, and requests for editor text cross back to the main thread in gDocRequest.
int gDropExecMode = kDropEdit;

namespace {

constexpr int kWindowMenuID = 135;
constexpr int kDefaultMaxDocWindowWidth = 750;

// Owns its documents: the blocks come from allocBlock and go back in destroyDoc. New entries are
// appended, so the order is that of creation, which the rows of the Window menu follow.
std::vector<DocInfo*> gDocs;
DocInfo* gExecDoc = nullptr;
DocInfo* gDataDoc = nullptr;
int gUntitledCount = 0;
bool gExecStartingDoc = false;
bool gOpenChoiceEdit = false; // the Open dialog's last choice

// Open and Save As panels: item numbers of their definitions.
constexpr int kOpenExecuteItem = 2;
// Has to follow kOpenExecuteItem directly, because the two radio buttons are addressed as a group
// of two starting there; group value 0 is Execute and 1 is Edit.
constexpr int kOpenEditItem = 3;
constexpr int kOpenHelpItem = 4;
constexpr int kSaveAsLineBreakItem = 3;
constexpr const char* kSaveAsPanelName = "SaveFileAs";
constexpr int kSaveAsHelpItem = 4;

// Tries 1, 2, 3 and so on against the absolute numbers, so a closed document still in the list
// keeps its number taken. With 1, -2 and 4 in the list the result is 3.
int smallestFreeNumber() {
    for (int n = 1;; ++n) {
        bool used = false;
        for (DocInfo* d : gDocs)
            used = used || std::abs(d->docNumber) == n;
        if (!used) return n;
    }
}

bool readingCommandsFromFile() {
    return inBatchInputMode();
}

// Clears the pointers that would dangle, then frees the block. It leaves gDocs alone:
// updateDocList erases the entry beforehand, and zek_finalizeDocList clears the whole list
// afterwards. gExecDoc is reset directly here, so the Execute menu item is not updated as it would
// be through setExecDoc.
void destroyDoc(DocInfo* doc) {
    if (doc == nullptr) return;
    // No input may keep a document that is gone.
    for (InputInfo* in = getActiveInput(); in != nullptr; in = in->prevInput)
        if (in->doc == doc) in->doc = nullptr;
    if (doc->window != nullptr) doc->window = destroyWindow(doc->window);
    if (gExecDoc == doc) gExecDoc = nullptr;
    if (gDataDoc == doc) gDataDoc = nullptr;
    deallocBlock(doc);
}

// Makes and shows a document's window with its text (not modified).
int makeNewDocWindow(DocInfo* doc, const char* text, int64_t length) {
    doc->window = createEditorWindow(doc);
    if (doc->window == nullptr) {
        // A document without a window counts as closed, so the next updateDocList can drop it.
        doc->docNumber = int16_t(-std::abs(doc->docNumber));
        return 1;
    }
    setEditText(text, length, doc);
    // Set after setEditText, so that filling the window does not leave a freshly loaded document
    // marked as changed.
    doc->modified = false;
    return 0;
}

void showDocWindow(DocInfo* doc) {
    showWindowInFront(doc->window);
    // Turns for example -3 into 3. From here on the loops over open windows include this document,
    // and updateDocList no longer removes it.
    doc->docNumber = int16_t(std::abs(doc->docNumber));
}

// The text of a document read again from its file (external change, revert).
int reloadFrontDoc(DocInfo* doc) {
    char* text = nullptr;
    int64_t length = 0;
    // The file is read before the window is touched, so a failed read leaves the present text and
    // its changes in place.
    if (readFile(doc, &text, &length) != 0) return 1;
    emptyTextForRevert(doc);
    setEditText(text, length, doc);
    deallocBlock(text);
    setDocModified(doc, false);
    setEditorSelection(doc->textObject, 0, 0, true);
    adjustEditorScrollbars(doc, 0);
    // The old undo steps belong to the text that was just replaced.
    initUndoStack(doc);
    // Records the time of the version now shown; otherwise the next activation would take the same
    // file for one changed outside.
    doc->modTime = getFileModTime(docFileSpec(doc));
    return 0;
}

int32_t executeDocThread(void* doc) {
    return executeDocument(static_cast<DocInfo*>(doc));
}

// The path arrives as a bare pointer, so it has to stay valid for the whole run. Callers hand over
// a local buffer that lives until runCommands has returned.
int32_t executeFileThread(void* path) {
    return executeFile(static_cast<const char*>(path), nullptr, nullptr);
}

// Commands run on the command thread while the main thread dispatches events;
// called there already (or without a command thread), directly.
int32_t runCommands(SecondaryThreadFxn fxn, void* arg) {
    if (inSecondaryThread() || !haveCommandThreadHost()) return fxn(arg);
    return runSecondaryThread(fxn, arg);
}

} // namespace

// ---- the document list ---------------------------------------------------------------------

int zek_initializeDocList() {
    // Fills in the default only when no panel name has been set before, so an earlier choice is
    // kept.
    if (getSaveAsDlgID()[0] == '\0') setSaveAsDlgID(kSaveAsPanelName);
    try {
        gDocs.reserve(8);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

void zek_finalizeDocList() {
    // The loop can walk the list while destroying because destroyDoc does not erase entries.
    // Unsaved changes are dropped here without a question.
    for (DocInfo* doc : gDocs)
        destroyDoc(doc);
    gDocs.clear();
    gExecDoc = gDataDoc = nullptr;
    gUntitledCount = 0;
}

// Appends a closed document, with or without a file behind it. Returns null when either the block
// or the growth of the list cannot be allocated, and the list is then unchanged.
DocInfo* createDocInfoFromFileSpec(const FileSpec* spec) {
    auto* doc = static_cast<DocInfo*>(allocBlock(sizeof(DocInfo)));
    if (doc == nullptr) return nullptr;
    if (spec != nullptr) {
        std::snprintf(doc->name, sizeof doc->name, "%s", filenameInPathname(spec->path));
        getDirSpecFromFileSpec(spec, &doc->folder);
    }
    doc->fontSize = -1;
    doc->tabWidth = -1;
    doc->lineBreakKind = kLineBreakLF;
    // Negative because there is no window yet. The document is not in gDocs at this point, so it
    // does not compete with itself: with 1 and -2 listed it gets -3.
    doc->docNumber = int16_t(-smallestFreeNumber());
    try {
        gDocs.push_back(doc);
    } catch (const std::bad_alloc&) {
        // A push_back that throws leaves the vector as it was, so the block is still owned here
        // and has to be freed.
        deallocBlock(doc);
        return nullptr;
    }
    return doc;
}

// Finds or creates, so a mere lookup can add a closed entry. That entry lasts until the next
// updateDocList unless it is shown in a window or becomes the exec or data document. Untitled
// documents are skipped because they have no file to compare.
DocInfo* getDocRefFromFileSpec(const FileSpec* spec) {
    for (DocInfo* doc : gDocs)
        if (!doc->untitled && sameFileSpec(docFileSpec(doc), spec)) return doc;
    return createDocInfoFromFileSpec(spec);
}

// The document recorded in the input wins; otherwise the path of its stream is looked up, which
// may create an entry. Null means there is neither, or the path could not be turned into a
// FileSpec.
DocInfo* getDocRefFromInputInfo(const InputInfo* input) {
    if (input == nullptr) return nullptr;
    if (input->doc != nullptr) return input->doc;
    if (input->stream == nullptr) return nullptr;
    FileSpec spec;
    if (initFileSpecFromPathname(input->stream->fileSpec.path, &spec) == nullptr) return nullptr;
    return getDocRefFromFileSpec(&spec);
}

// Two kinds of lookup, and neither creates an entry. A bare name is compared with the document
// names ignoring case, untitled ones included, and the first match wins: "NOTES.txt" finds
// "notes.txt". A name containing a slash or starting with a tilde is expanded and compared as a
// file instead.
DocInfo* getDocRefFromFilename(const char* name) {
    if (name == nullptr) return nullptr;
    if (std::strchr(name, '/') == nullptr && name[0] != '~') {
        for (DocInfo* doc : gDocs)
            if (strcasecmp(doc->name, name) == 0) return doc;
        return nullptr;
    }
    char path[kPathnameBufferSize];
    FileSpec spec;
    if (expandPathname(name, nullptr, path) == nullptr || initFileSpecFromPathname(path, &spec) == nullptr)
        return nullptr;
    for (DocInfo* doc : gDocs)
        if (!doc->untitled && sameFileSpec(docFileSpec(doc), &spec)) return doc;
    return nullptr;
}

DocInfo* getDocRefForWindow(WindowRef window) {
    if (window == nullptr) return nullptr;
    for (DocInfo* doc : gDocs)
        if (doc->window == window) return doc;
    return nullptr;
}

// The index is the zero-based position in gDocs, not the docNumber, so it shifts when
// updateDocList removes an earlier entry. Out of range gives null.
DocInfo* getDocRefByNumber(int index) {
    return index >= 0 && size_t(index) < gDocs.size() ? gDocs[size_t(index)] : nullptr;
}

int getDocListSize() {
    return int(gDocs.size());
}

const char* getDocName(const DocInfo* doc) {
    return doc != nullptr ? doc->name : "";
}

void setDocName(DocInfo* doc, const char* name) {
    if (doc != nullptr) std::snprintf(doc->name, sizeof doc->name, "%s", name != nullptr ? name : "");
}

// Builds the spec anew from the current name and folder, so a change made by Save As shows at the
// next call. Null means that the document has no file: it is untitled, or its name or folder is
// empty. Callers have to expect that.
FileSpec* docFileSpec(DocInfo* doc) {
    if (doc == nullptr || doc->untitled || doc->name[0] == '\0' || doc->folder.path[0] == '\0')
        return nullptr;
    return initFileSpecFromNameAndDir(doc->name, &doc->folder, &doc->spec);
}

bool checkOpenDocWindowStatus(bool* anyModified) {
    bool open = false;
    bool modified = false;
    for (DocInfo* doc : gDocs) {
        // A window that exists but has not been shown yet still has a negative number and does not
        // count as open.
        if (doc->window == nullptr || doc->docNumber < 0) continue;
        open = true;
        modified = modified || docWasModified(doc);
    }
    if (anyModified != nullptr) *anyModified = modified;
    return open;
}

void setExecDoc(DocInfo* doc) {
    // Setting the same document again does nothing, not even refresh the menu item;
    // saveDocWindowContents therefore calls updateExecuteItem itself after a rename.
    if (doc == gExecDoc) return;
    gExecDoc = doc;
    updateExecuteItem(doc);
    if (doc == nullptr) {
        if (char* name = getExecFileName()) name[0] = '\0';
    }
}

DocInfo* getExecDoc() {
    return gExecDoc;
}

void setDataDoc(DocInfo* doc) {
    gDataDoc = doc;
    // Stores the document's bare name, without its folder, or an empty string when there is no
    // data document.
    if (char* name = getDataFileName()) copyPathname(doc != nullptr ? doc->name : "", name);
}

DocInfo* getDataDoc() {
    return gDataDoc;
}

bool docWasModified(DocInfo* doc) {
    // A change may be noted in the document's own flag or by the editor, and either is enough. The
    // editor is asked only when there is a text object.
    return doc != nullptr && (doc->modified || (doc->textObject != nullptr && isDocModified(doc)));
}

bool isDocExecuting(const DocInfo* doc) {
    return doc != nullptr && doc->executing;
}

void setDocExecuting(DocInfo* doc, bool flag) {
    if (doc != nullptr) doc->executing = flag;
}

void setShouldExecStartingDoc(bool flag) {
    gExecStartingDoc = flag;
}

bool shouldExecStartingDoc() {
    return gExecStartingDoc;
}

// Frees closed documents and rebuilds the document rows of the Window menu. A closed document
// stays only if it has a file and is the exec or data document, since it can then be run again by
// path. Pointers to other closed documents are invalid after this call.
void updateDocList() {
    for (size_t i = 0; i < gDocs.size();) {
        DocInfo* doc = gDocs[i];
        bool closed = doc->docNumber < 0;
        bool kept = !doc->untitled && (doc == gExecDoc || doc == gDataDoc);
        if (!closed || kept) {
            ++i;
            continue;
        }
        // The text of a closed untitled document is gone and there is no file to run, so it gives
        // up its role. Going through setExecDoc also updates the menu item and empties the exec
        // file name.
        if (doc->untitled && doc == gExecDoc) setExecDoc(nullptr);
        // Erasing moves the next document to position i, which is why i is not advanced on this
        // path.
        gDocs.erase(gDocs.begin() + long(i));
        destroyDoc(doc);
    }
    // The document rows of the Window menu: after a separator, one row per
    // document, with the keys 1 to 9.
    MenuRef menu = findMenuRef(kWindowMenuID);
    // The separator sits in the row above the first document row, so a first row below 2 leaves no
    // place for it.
    if (menu == nullptr || gFirstDocWnRow < 2) return;
    // Deletes from the bottom up, so the numbers of the rows still to go do not shift. With a
    // first document row of 8 and 10 items, rows 10, 9, 8 and the separator in row 7 go.
    for (int n = countMenuItems(menu); n >= gFirstDocWnRow - 1; --n)
        deleteMenuItem(menu, n);
    if (gDocs.empty()) return;
    appendMenuSeparator(menu);
    for (DocInfo* doc : gDocs) {
        int number = std::abs(doc->docNumber);
        // Only one digit fits a key: document 3 gets '3', while 10 and above get 0, no key.
        uint32_t key = number < 10 ? uint32_t('0' + number) : 0;
        appendItemToMenu(menu, doc->name, key);
        doc->windowMenuRow = countMenuItems(menu);
    }
}

int saveAllDocWindows() {
    // Goes from the newest document to the oldest and stops at the first save that fails or is
    // cancelled, handing back its result; documents not yet reached stay unsaved.
    for (size_t i = gDocs.size(); i-- > 0;) {
        DocInfo* doc = gDocs[i];
        if (doc->window == nullptr || doc->docNumber < 0 || !docWasModified(doc)) continue;
        int result = saveDocWindowContents(false, doc, getSaveAsDlgID());
        if (result != 0) return result;
    }
    return 0;
}

int closeAllWindows() {
    // The windows are collected first because closing one can end in updateDocList, which erases
    // from gDocs and would upset a loop over the list itself. The first refusal stops the rest.
    std::vector<DocInfo*> open;
    for (DocInfo* doc : gDocs)
        if (doc->window != nullptr && doc->docNumber > 0) open.push_back(doc);
    for (DocInfo* doc : open) {
        int result = closeStandardWindow(doc->window, false);
        if (result != 0) return result;
    }
    return 0;
}

// ---- opening ------------------------------------------------------------------------------------

int editOrExecuteFile(const FileSpec* spec, bool edit) {
    DocInfo* doc = getDocRefFromFileSpec(spec);
    if (doc == nullptr) return 1;
    if (edit) return editDoc(doc, 0, 0);
    setActiveInputDoc(doc);
    // While commands are being read from a file, the exec document stays what it was, here and in
    // the other places that open or activate documents.
    if (!readingCommandsFromFile()) setExecDoc(doc);
    char path[kPathnameBufferSize];
    copyPathname(spec->path, path);
    int result = runCommands(executeFileThread, path);
    // Drops the entry that the lookup may have created, unless it became the exec document or is
    // open.
    updateDocList();
    return result;
}

// Opens a window only if the document has none showing. A window already open is just brought
// forward with its unsaved text, and the file is not read again. In both cases the selection is
// then set to the given range.
int editDoc(DocInfo* doc, int64_t selStart, int64_t selEnd) {
    if (doc == nullptr) return 1;
    if (doc->window == nullptr || doc->docNumber < 0) {
        char* text = nullptr;
        int64_t length = 0;
        // Reading comes before the window is made, so an unreadable file leaves no empty window
        // behind.
        if (readFile(doc, &text, &length) != 0) return 1;
        showWaitingCursor();
        int made = makeNewDocWindow(doc, text, length);
        deallocBlock(text);
        if (made != 0) return 1;
        doc->modTime = getFileModTime(docFileSpec(doc));
        addToRecentList(docFileSpec(doc));
        // Has to come before updateDocList, which would free the document while its number is
        // still negative.
        showDocWindow(doc);
        updateDocList();
    } else {
        selectWindow(doc->window);
    }
    selectInputRange(doc, selStart, selEnd, true);
    if (!readingCommandsFromFile()) setExecDoc(doc);
    return 0;
}

DocInfo* editFile(const FileSpec* spec, int64_t selStart, int64_t selEnd) {
    DocInfo* doc = getDocRefFromFileSpec(spec);
    if (doc == nullptr || editDoc(doc, selStart, selEnd) != 0) return nullptr;
    return doc;
}

DocInfo* createNewUntitledDoc() {
    DocInfo* doc = createDocInfoFromFileSpec(nullptr);
    if (doc == nullptr) return nullptr;
    // The counter is not lowered when a document closes, so names are not used twice before
    // zek_finalizeDocList resets it: first "Untitled", then "Untitled 2", even if the first is
    // gone.
    ++gUntitledCount;
    if (gUntitledCount == 1)
        std::snprintf(doc->name, sizeof doc->name, "Untitled");
    else
        std::snprintf(doc->name, sizeof doc->name, "Untitled %d", gUntitledCount);
    doc->untitled = true;
    doc->lineBreakKind = kLineBreakLF;
    // On failure the entry stays in the list with a negative number, for a later updateDocList to
    // remove.
    if (makeNewDocWindow(doc, "", 0) != 0) return nullptr;
    showDocWindow(doc);
    if (!readingCommandsFromFile()) setExecDoc(doc);
    updateDocList();
    return doc;
}

int createNewEditorDocWithText(ResizText* text) {
    DocInfo* doc = createNewUntitledDoc();
    if (doc == nullptr) return 1;
    if (text != nullptr) setEditText(getResizTextBuffer(text), int64_t(getResizTextLength(text)), doc);
    // The text exists nowhere on disk, so the document is marked as changed and closing it brings
    // up the save question.
    setDocModified(doc, true);
    // Made the exec document even during batch input, where createNewUntitledDoc leaves that role
    // alone.
    setExecDoc(doc);
    setBatchInputMode(false);
    return 0;
}

int editDisplayBuffer() {
    DocInfo* doc = createNewUntitledDoc();
    if (doc == nullptr) return 1;
    int64_t length = 0;
    char* text = loadOutputBufferForEditor(&length);
    if (text == nullptr) {
        // Closes the empty window without a question and updates the list, which also frees the
        // document.
        closeEditWindow(doc, false, false, true);
        return 1;
    }
    setEditText(text, length, doc);
    deallocBlock(text);
    setEditorSelection(doc->textObject, 0, 0, true);
    setDocModified(doc, true);
    return 0;
}

// Returns 1 to edit and 0 to execute. Several files or a busy program mean editing whatever keys
// are down. Option is tested before Shift, so both together edit. With kDropEdit, Shift alone
// executes; with kDropConditional and no key, an active data block decides for editing.
int getIndirectLaunchMode(int fileCount) {
    bool shift = checkKeyDown(kKeyShift);
    if (fileCount > 1 || inBusyMode()) return 1;
    if (gDropExecMode == kDropEdit && !shift) return 1;
    if (checkKeyDown(kKeyOption)) return 1;
    if (shift) return 0;
    if (gDropExecMode == kDropConditional) return activeDataBlockFlags() != 0 ? 1 : 0;
    return 0;
}

// Runs the front editor document or, if no editor window is in front, the exec document. A
// cancelled question or failed save stops the run with 1. An open document is passed on itself, a
// closed one by the path of its file.
int doExecuteItem() {
    DocInfo* doc = frontEditorDoc();
    if (doc != nullptr) {
        if (checkSaveDoc(doc, "executing") != 0) return 1;
        setExecDoc(doc);
    } else {
        doc = gExecDoc;
        if (doc == nullptr) return 1;
    }
    if (mainWnData.window != nullptr) selectWindow(mainWnData.window);
    int result;
    if (doc->window != nullptr && doc->docNumber > 0) {
        result = runCommands(executeDocThread, doc);
    } else {
        FileSpec* spec = docFileSpec(doc);
        if (spec == nullptr) return 1;
        // The spec lies in the document, which can be rewritten or freed while commands run, so
        // the run gets its own copy of the path.
        char path[kPathnameBufferSize];
        copyPathname(spec->path, path);
        result = runCommands(executeFileThread, path);
    }
    updateDocList();
    return result;
}

namespace {

// Starts from the last choice; Option turns it to Edit and Shift to Execute. When running is
// blocked, Execute is disabled and Edit is chosen regardless of the keys.
int openPanelInit(FileDlgData* data) {
    DialogRef panel = data->panel->dialogRef;
    bool blocked = inBusyMode() || isOutputSuspended() || readingCommandsFromFile();
    bool edit = gOpenChoiceEdit;
    if (blocked || checkKeyDown(kKeyOption))
        edit = true;
    else if (checkKeyDown(kKeyShift))
        edit = false;
    if (blocked) edit = true;
    enableDlgItem(panel, kOpenExecuteItem, !blocked);
    setFileDlgRadioGrpValue(panel, kOpenExecuteItem, 2, edit ? 1 : 0);
    setFileDlgOKButtonTitle(data, edit ? "Edit" : "Execute");
    return 0;
}

void openPanelEvent(FileDlgData* data, int item) {
    DialogRef panel = data->panel->dialogRef;
    if (item == kOpenExecuteItem || item == kOpenEditItem) {
        setFileDlgRadioGrpValue(panel, kOpenExecuteItem, 2, item == kOpenEditItem ? 1 : 0);
        setFileDlgOKButtonTitle(data, item == kOpenEditItem ? "Edit" : "Execute");
    } else if (item == kOpenHelpItem) {
        showHelpTopic("OpenFile");
    }
}

// Keeps the choice only when the panel was confirmed. It has to be read here because openDocDlg
// uses gOpenChoiceEdit after the panel has been destroyed.
int openPanelFinish(FileDlgData* data, bool cancelled) {
    if (!cancelled)
        gOpenChoiceEdit = getFileDlgRadioGrpValue(data->panel->dialogRef, kOpenExecuteItem, 2) == 1;
    return 0;
}

} // namespace

int openDocDlg() {
    if (activeDataBlockFlags() != 0 || getLongOperationStatus() != 0) gOpenChoiceEdit = true;
    FileDlgData* data = createFileDlgData(false, nullptr, "OpenDocument", 0, -1, openPanelInit,
                                          openPanelEvent, openPanelFinish);
    if (data == nullptr) return 1;
    useStdVornFileFilter(data);
    int result = myGetFileDlg(data);
    // Copied out because the dialog data is destroyed on the next line, before the choice is used.
    FileSpec chosen = data->chosen;
    destroyFileDlgData(data);
    if (result != 0) {
        updateDocList();
        // A result of -1 is a cancelled panel, which is reported as success; other codes are
        // passed on.
        return result == -1 ? 0 : result;
    }
    result = editOrExecuteFile(&chosen, gOpenChoiceEdit);
    if (result != 0) updateDocList();
    return result;
}

// ---- documents as command input -------------------------------------------------------------

namespace {

// The request that crosses to the main thread.
struct DocInputRequest {
    DocInfo* doc;
    const char* path;
    ResizText* text;
    DocInfo* found;
};
// The forwarded functions take no arguments, so both the input and the results travel here. There
// is room for one request: beginDocumentInput, endDocumentInput and editorDocumentOfFile each
// overwrite the whole struct before forwarding.
DocInputRequest gDocRequest;

// Copies the document's contents into a separate text, so the commands are read from the copy
// rather than from the editor. The executing flag is set last: a failure undoes the preparation
// and leaves the document free to be edited and closed.
int32_t beginDocInputOnMain() {
    DocInfo* doc = gDocRequest.doc;
    if (initializeEditDocExecution(doc) != 0) return 1;
    ResizText* text = createResizText(uint32_t(doc->contentsLength) + 1, false);
    if (text == nullptr || appendResizText(text, doc->contents, uint32_t(doc->contentsLength)) != 0) {
        destroyResizText(text);
        finalizeEditDocExecution(doc);
        return 1;
    }
    setDocExecuting(doc, true);
    gDocRequest.text = text;
    return 0;
}

int32_t endDocInputOnMain() {
    setDocExecuting(gDocRequest.doc, false);
    finalizeEditDocExecution(gDocRequest.doc);
    return 0;
}

int32_t findEditorDocOnMain() {
    FileSpec spec;
    // Null remains the answer when the path is unusable or no open window shows the file. The
    // function result is 0 either way, so callers look only at this field.
    gDocRequest.found = nullptr;
    if (initFileSpecFromPathname(gDocRequest.path, &spec) == nullptr) return 0;
    for (DocInfo* doc : gDocs)
        if (!doc->untitled && doc->window != nullptr && doc->docNumber > 0 &&
            sameFileSpec(docFileSpec(doc), &spec))
            gDocRequest.found = doc;
    return 0;
}

} // namespace

// On success the caller holds the text until it passes it to endDocumentInput, which also lifts
// the executing flag. The name points into the document and is valid only as long as that exists.
// On failure neither output is set.
int beginDocumentInput(DocInfo* doc, ResizText** text, const char** name) {
    gDocRequest = DocInputRequest{doc, nullptr, nullptr, nullptr};
    if (doc == nullptr || runFunctionFromMainThread(beginDocInputOnMain) != 0) return 1;
    *text = gDocRequest.text;
    *name = doc->name;
    return 0;
}

void endDocumentInput(DocInfo* doc, ResizText* text) {
    gDocRequest = DocInputRequest{doc, nullptr, nullptr, nullptr};
    runFunctionFromMainThread(endDocInputOnMain);
    destroyResizText(text);
}

DocInfo* editorDocumentOfFile(const char* path) {
    gDocRequest = DocInputRequest{nullptr, path, nullptr, nullptr};
    runFunctionFromMainThread(findEditorDocOnMain);
    return gDocRequest.found;
}

// ---- editor windows ----------------------------------------------------------------------------

DocInfo* frontEditorDoc() {
    WindowRef front = getFrontWindow();
    return isEditorWindow(front) ? getDocRefForWindow(front) : nullptr;
}

void activateEditWindow(WindowRef window, bool activating) {
    DocInfo* doc = getDocRefForWindow(window);
    if (doc == nullptr) return;
    if (activating) {
        // Only a document with a file and a known time is compared with the disk; a new one has
        // nothing to compare.
        if (!doc->untitled && fileTimeIsValid(doc->modTime)) {
            FileSpec* spec = docFileSpec(doc);
            int64_t now = spec != nullptr && fileExists(spec->path) ? getFileModTime(spec) : 0;
            if (spec == nullptr || !fileTimeIsValid(now)) {
                // With the file gone the document becomes untitled and changed, so closing it asks
                // first and saving it goes through the Save As panel.
                doc->untitled = true;
                setDocModified(doc, true);
                doc->modTime = 0;
                errorMsg(136,
                         "The disk version of this document has either been moved or deleted.\tIt will now "
                         "be treated as a new document.");
            } else if (fileTimesDiffer(now, doc->modTime)) {
                // Stored before the question, so that after a "no" the same outside change is not
                // asked about again at each activation. A reload sets it afresh.
                doc->modTime = now;
                if (userQuery(
                        true,
                        "Date/time of file \"%s\" has been modified externally since it was last active "
                        "in %s.  Do you want to reload it from disk%s?",
                        doc->name, zek_getAppName(),
                        docWasModified(doc) ? " (current changes will be lost)" : ""))
                    reloadFrontDoc(doc);
            }
        }
        if (!readingCommandsFromFile()) setExecDoc(doc);
    }
    activateEditWindowNative(doc, activating);
}

// Returns 0 once the window is closed, and something else if it stays open because commands run
// from it, the user cancelled or the save failed. Quitting skips the check for running commands.
int closeEditWindow(DocInfo* doc, bool ask, bool quitting, bool updateList) {
    if (doc == nullptr) return 0;
    // The comma expression shows the message and then returns -1, whatever errorMsg itself
    // returns.
    if (!quitting && doc->executing)
        return errorMsg(134,
                        "You cannot close a window from which commands are being executed.\tYou will be able "
                        "to close the window once execution has completed."),
               -1;
    if (ask) {
        int result = checkSaveDoc(doc, quitting ? "quitting" : "closing");
        if (result != 0) return result;
    }
    doc->docNumber = int16_t(-std::abs(doc->docNumber));
    destroyTextObject();
    doc->textObject = nullptr;
    if (doc->window != nullptr) doc->window = destroyWindow(doc->window);
    // With updateList false the closed document stays in gDocs, so a caller can go on looping over
    // the list and update it once at the end.
    if (updateList) updateDocList();
    return 0;
}

// Returns 0 when the caller may go on: nothing to save, saved, or "Don't Save". Cancel gives -1,
// and a failed save gives its own code. The document stays marked as changed after "Don't Save".
int checkSaveDoc(DocInfo* doc, const char* verb) {
    if (doc == nullptr) return 0;
    if (docWasModified(doc)) {
        notify(true, nullptr);
        // The fixed words take 32 characters, so a verb like "executing" fits in the extra 64
        // beside the name; snprintf would cut anything longer.
        char message[kDocNameSize + 64];
        std::snprintf(message, sizeof message, "Save changes to file '%s' before %s?", doc->name, verb);
        int button =
            myStandardAlert(0, message, nullptr, "Save file query", "Save", "Cancel", "Don't Save", 1, 2);
        // Buttons count from 1 in the order given: Save, Cancel, Don't Save. An answer of 0 is
        // treated like Cancel, so nothing is lost by it.
        if (button == 2 || button == 0) return -1;
        if (button == 1) return saveDocWindowContents(false, doc, getSaveAsDlgID());
        return 0;
    }
    // The text has no changes, but the window was moved, so only its place is stored.
    if (!doc->untitled && doc->window != nullptr && (getWindowFlags(doc->window) & kWinFlagMoved) != 0 &&
        gRememberWindowLocs)
        saveDocWindowInfo(doc);
    return 0;
}

bool okToModifyDoc(DocInfo* doc, bool report) {
    if (doc == nullptr || !doc->executing) return true;
    if (report)
        errorMsg(135,
                 "You cannot modify contents of this window while executing from it.\tYou will be able to "
                 "continue editing once execution has completed.");
    return false;
}

namespace {

int saveAsPanelInit(FileDlgData* data) {
    // The popup value is used directly as lineBreakKind, so the order has to run from kLineBreakCR
    // to kLineBreakLF.
    static const char* const kinds[] = {"Classic Mac", "Windows/DOS", "Unix/macOS"};
    initDlgPopupMenu(data->panel->dialogRef, kSaveAsLineBreakItem, kinds, 3);
    setDlgPopupMenuValue(data->panel->dialogRef, kSaveAsLineBreakItem, data->doc->lineBreakKind);
    return 0;
}

void saveAsPanelEvent(FileDlgData*, int item) {
    if (item == kSaveAsHelpItem) showHelpTopic("SAVEFILE");
}

int saveAsPanelFinish(FileDlgData* data, bool cancelled) {
    if (cancelled) return 0;
    int kind = getDlgPopupMenuValue(data->panel->dialogRef, kSaveAsLineBreakItem);
    // A value outside the range is ignored. A different kind changes the bytes of the file even if
    // the text is the same, so the document counts as changed.
    if (kind >= kLineBreakCR && kind <= kLineBreakLF && kind != data->doc->lineBreakKind) {
        data->doc->lineBreakKind = int16_t(kind);
        setDocModified(data->doc, true);
    }
    return 0;
}

} // namespace

// Saves in place, or through the Save As panel when asked or when the document is untitled. A null
// document means the front editor window. Returns 0 only after the contents were written; a
// cancelled panel returns its own code with the document's name and folder unchanged.
int saveDocWindowContents(bool saveAs, DocInfo* doc, const char* saveAsPanel) {
    if (doc == nullptr) doc = frontEditorDoc();
    if (doc == nullptr) return 1;
    showWaitingCursor();
    if (doc->untitled) {
        saveAs = true;
        if (doc->window != nullptr) selectWindow(doc->window);
    }
    // Only saving in place needs this check, since Save As may choose another file.
    if (!saveAs && isFileLocked(docFileSpec(doc))) {
        return errorMsg(173,
                        "You cannot save changes to this file because it is locked.\tYou can use the "
                        "\"Save As\" command to save it under a different name, or use the Finder's \"Get "
                        "Info\" command to unlock it.");
    }
    char oldName[kDocNameSize];
    // Name, folder, untitled state and line break kind are kept because Save As changes them
    // before the write, and a failed write has to put them back.
    FileSpec oldFolder = doc->folder;
    std::memcpy(oldName, doc->name, sizeof oldName);
    bool wasUntitled = doc->untitled;
    int16_t oldKind = doc->lineBreakKind;
    if (saveAs) {
        FileDlgData* data = createFileDlgData(true, nullptr, saveAsPanel, 0, -1, saveAsPanelInit,
                                              saveAsPanelEvent, saveAsPanelFinish);
        if (data == nullptr) return 1;
        data->doc = doc;
        char proposed[kPathnameBufferSize] = "";
        // A name beginning with "Untitled" proposes nothing, so the user starts from an empty
        // field; otherwise the present path is offered.
        if (std::strncmp(doc->name, "Untitled", 8) != 0) {
            std::string path = doc->folder.path[0] != '\0' ? std::string(doc->folder.path) + "/" + doc->name
                                                           : std::string(doc->name);
            copyPathname(path.c_str(), proposed);
        }
        int result = mySaveFileDlg(data, "Save file as:", proposed, kSaveDlgText, 0, false);
        FileSpec chosen = data->chosen;
        destroyFileDlgData(data);
        if (result != 0) {
            // The name and folder are still untouched here; the line break kind is the one field
            // the panel may have changed.
            doc->lineBreakKind = oldKind;
            return result;
        }
        // The writer is given only the document, so the new name and folder have to be in place
        // before it is called.
        setDocName(doc, filenameInPathname(chosen.path));
        getDirSpecFromFileSpec(&chosen, &doc->folder);
        doc->untitled = false;
    }
    showWaitingCursor();
    if (writeDocContentsToFile(doc, saveAs) != 0) {
        // A failed save keeps the old name and the modified flag.
        if (saveAs) {
            std::memcpy(doc->name, oldName, sizeof oldName);
            doc->folder = oldFolder;
            doc->untitled = wasUntitled;
            doc->lineBreakKind = oldKind;
        }
        setDocModified(doc, true);
        return 1;
    }
    doc->untitled = false;
    // Read after the write, so that the next activation does not take this save for a change made
    // by another program.
    doc->modTime = getFileModTime(docFileSpec(doc));
    saveDocWindowInfo(doc);
    setDocModified(doc, false);
    if (saveAs) {
        if (doc->window != nullptr) setWindowTitle(doc->window, doc->name);
        addToRecentList(docFileSpec(doc));
        updateDocList();
        if (doc == gExecDoc) updateExecuteItem(doc);
    }
    return 0;
}

// Returns 1 when there is no file to go back to, and 0 when nothing changed or the user declined.
// With noQuery the file is read again even if the document is unchanged; holding Shift skips only
// the question.
int revertDoc(bool noQuery) {
    DocInfo* doc = frontEditorDoc();
    if (doc == nullptr || doc->untitled) return 1;
    if (!noQuery) {
        if (!docWasModified(doc)) return 0;
        if (!checkKeyDown(kKeyShift) && !userQuery(false, "OK to revert to last saved version of the file, "
                                                          "discarding changes made since it was saved?"))
            return 0;
    }
    return reloadFrontDoc(doc);
}

DocInfo* getFindDoc() {
    WindowRef front = getFrontWindow();
    // With the Find dialog in front, the search is meant for the window directly behind it; the
    // result is null if that is no document window.
    if (isFindDlg(front)) return getDocRefForWindow(getNextWindow(front));
    return frontEditorDoc();
}

bool isFindDlg(WindowRef window) {
    return window != nullptr && getWindowID(window) == kWindowFind;
}

// Makes four staggered rectangles of equal size, each one title height lower and 8 further right
// than the one before. For an area of 0, 0, 800, 1400 (top, left, bottom, right) and h = 20, right
// is capped at 750: the first is 40, 8, 720, 718 and the last 100, 32, 780, 742.
void setEditorRects(GRect rects[4]) {
    GRect area = getMaxWindowRect(nullptr, true);
    int h = getWindowMetrics(nullptr).top;
    int right = std::min<int>(area.right, kDefaultMaxDocWindowWidth);
    for (int i = 0; i < 4; ++i)
        rects[i] = GRect{int16_t(area.top + (2 + i) * h), int16_t(area.left + 8 * (i + 1)),
                         int16_t(area.bottom - (4 - i) * h), int16_t(right - 32 + 8 * i)};
}

// The first of the four rectangles that the fewest open editor windows
// occupy exactly.
GRect getDefaultEditorWindowLoc() {
    GRect rects[4];
    setEditorRects(rects);
    int best = 0;
    int fewest = -1;
    for (int i = 0; i < 4; ++i) {
        int count = 0;
        for (DocInfo* doc : gDocs) {
            if (doc->window == nullptr || doc->docNumber < 0) continue;
            GRect r = getCurrentWindowRect(doc->window);
            count += r.top == rects[i].top && r.left == rects[i].left && r.bottom == rects[i].bottom &&
                     r.right == rects[i].right;
        }
        // Only a smaller count replaces the best, so ties go to the earlier rectangle: counts 1,
        // 0, 0, 2 choose the second. A window moved by a single pixel no longer counts as
        // occupying its place.
        if (fewest < 0 || count < fewest) {
            fewest = count;
            best = i;
        }
    }
    return rects[best];
}

int getDefaultMaxDocWindowWidth() {
    return kDefaultMaxDocWindowWidth;
}

// Deals the open windows out over the four rectangles in turn and does the front one last, so it
// ends up in front again. With five others, the fifth reuses the first rectangle and the front
// window takes the second. Unless windowsOnly is set, output width, main window and Find dialog
// are reset as well.
int cleanUpWindows(bool windowsOnly) {
    GRect rects[4];
    setEditorRects(rects);
    DocInfo* front = frontEditorDoc();
    int next = 0;
    std::vector<DocInfo*> open;
    for (DocInfo* doc : gDocs)
        if (doc->window != nullptr && doc->docNumber > 0 && doc != front) open.push_back(doc);
    for (DocInfo* doc : open) {
        moveDocWnToDefaultLoc(doc, rects[next++ % 4]);
        selectWindow(doc->window);
    }
    if (front != nullptr) {
        moveDocWnToDefaultLoc(front, rects[next % 4]);
        selectWindow(front->window);
    }
    if (!windowsOnly) {
        if (outInfo.outWidth > 0) setOutputLineLength(outInfo.outWidth);
        if (mainWnData.window != nullptr) {
            forgetWindowLoc(nullptr, kWindowMain);
            forgetWindowLoc(nullptr, kWindowExactSearchStatus);
            relocateWindow(mainWnData.window, getDefaultWindowLoc(kWindowMain));
        }
        for (WindowRef w = getFrontWindow(); w != nullptr; w = getNextWindow(w))
            if (isFindDlg(w)) {
                forgetWindowLoc(nullptr, kWindowFind);
                relocateWindow(w, getDefaultWindowLoc(kWindowFind));
            }
    }
    return 0;
}

bool closeDocWindowsForQuit() {
    // Windows belong to the main thread; a quit typed at the command line
    // asks from the command thread.
    if (!inMainThread()) {
        // The forwarded call finds itself on the main thread and takes the direct path below; its
        // yes or no travels back as 1 or 0.
        FunctionRecord record{[]() -> int32_t { return closeDocWindowsForQuit() ? 1 : 0; }};
        return forwardToMainThread(kEvRunFunction, &record, sizeof record, true) != 0;
    }
    // First the windows with nothing to save, without a word; then each
    // modified one, brought to the front, with the save question.
    for (size_t i = gDocs.size(); i-- > 0;) {
        DocInfo* doc = gDocs[i];
        if (doc->window == nullptr || doc->docNumber < 0 || docWasModified(doc)) continue;
        saveDocWindowInfo(doc);
        // The list is not updated inside these loops, because erasing entries would shift the
        // positions they count down over.
        closeEditWindow(doc, false, true, false);
    }
    bool quitting = true;
    for (size_t i = gDocs.size(); i-- > 0 && quitting;) {
        DocInfo* doc = gDocs[i];
        if (doc->window == nullptr || doc->docNumber < 0) continue;
        selectWindow(doc->window);
        // Cancelling one question ends the loop and the quit. Windows closed before that stay
        // closed, which is why the list is updated below in either case.
        quitting = closeEditWindow(doc, true, true, false) == 0;
    }
    updateDocList();
    return quitting;
}

void closeWindowsForExit() {
    // Collected first, because closing a window takes it out of the chain that getNextWindow
    // follows. The main window is left open.
    std::vector<WindowRef> windows;
    for (WindowRef w = getFrontWindow(); w != nullptr; w = getNextWindow(w))
        windows.push_back(w);
    for (WindowRef w : windows)
        if (getWindowID(w) != kWindowMain) closeStandardWindow(w, true);
}
