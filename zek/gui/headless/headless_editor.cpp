// The editor operations of the platform contract on the headless platform.
#include "zek/gui/headless/headless_editor.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <map>
#include <memory>
#include <vector>

#include "zek/base/memory.h"
#include "zek/gui/document.h"
#include "zek/gui/drawing.h"
#include "zek/gui/headless/headless.h"
#include "zek/gui/headless/headless_state.h"
#include "zek/gui/menus.h"
#include "zek/gui/platform_app.h"
#include "zek/gui/platform_files.h"
#include "zek/gui/platform_find.h"
#include "zek/gui/printing.h"
#include "zek/gui/window_records.h"
#include "zek/io/messages.h"
#include "zek/io/stream.h"

// Keeps each editor document as one plain string in memory and carries out the editor contract on
// it. createEditorWindow makes the text object, a map owns it by window, and the document points
// to it. User edits pass through replaceSelection, which saves the whole earlier text as an undo
// step, and whether a document is modified comes from comparing its text with savedText. Files are
// read into LF form and written back with the document's own line breaks. Execution locks the text
// against edits and lends out a snapshot, while printing cuts the text into lines and pages.
struct PlatformTextObject {
    DocInfo* doc = nullptr;
    std::string text; // LF line breaks
    // The text as last saved or loaded. Comparing against it means that undoing back to the saved
    // text makes the document unmodified again.
    std::string savedText;
    // Byte offsets into text, kept so that 0 <= selStart <= selEnd <= text.size(); equal offsets
    // are a caret.
    int64_t selStart = 0;
    int64_t selEnd = 0;
    // A whole state to return to, not a difference, so undo and redo only swap states and need no
    // inverse operations.
    struct Step {
        std::string text;
        int64_t selStart, selEnd;
        std::string action;
    };
    // The newest step is at the back of both stacks.
    std::vector<Step> undo;
    std::vector<Step> redo;
    bool typing = false; // the last step is a typing group still open
    bool readOnly = false;
    // doc->contents points into this string during execution, so it must stay unchanged until
    // finalizeEditDocExecution.
    std::string snapshot; // the text being executed
};

namespace {

// The text objects by the window they belong to: one that outlives its window
// is freed when the next editor window is made.
std::map<const PlatformWindow*, std::unique_ptr<PlatformTextObject>>& textObjects() {
    static std::map<const PlatformWindow*, std::unique_ptr<PlatformTextObject>> objects;
    return objects;
}

PlatformTextObject* textOf(const DocInfo* doc) {
    return doc != nullptr ? doc->textObject : nullptr;
}

// The start is clamped first because it is the lower limit for the end: with 5 bytes of text, (7,
// 3) becomes (5, 5).
void clampSelection(PlatformTextObject* t) {
    int64_t n = int64_t(t->text.size());
    t->selStart = std::min(std::max<int64_t>(t->selStart, 0), n);
    t->selEnd = std::min(std::max<int64_t>(t->selEnd, t->selStart), n);
}

// Replaces the selection by text as one undoable step named action.
void replaceSelection(PlatformTextObject* t, const std::string& text, const char* action, bool typing) {
    clampSelection(t);
    // While a typing group is open no step is added, since the group's first step already holds
    // the text from before it. Typing "a", "b" and "c" in turn is thus undone at once.
    if (!(typing && t->typing)) t->undo.push_back({t->text, t->selStart, t->selEnd, action});
    // Redo steps hold whole texts that follow from the state before this edit; restoring one now
    // would throw the edit away.
    t->redo.clear();
    t->text.replace(size_t(t->selStart), size_t(t->selEnd - t->selStart), text);
    // Leaves a caret behind the inserted text: replacing 2 to 4 by three bytes puts it at 5.
    t->selStart = t->selEnd = t->selStart + int64_t(text.size());
    t->typing = typing;
}

// The editor's form of a file's bytes: CR LF and lone CR become LF.
std::string toEditorForm(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            out += '\n';
            // Skips the LF of a pair, so that "a\r\nb" gives one line break and not two.
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else {
            out += bytes[i];
        }
    }
    return out;
}

// Inverse of toEditorForm for the CR and CRLF kinds; with another kind the text goes out with its
// LF breaks unchanged.
std::string toFileForm(const std::string& text, int kind) {
    if (kind != kLineBreakCR && kind != kLineBreakCRLF) return text;
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c != '\n') {
            out += c;
        } else {
            out += '\r';
            if (kind == kLineBreakCRLF) out += '\n';
        }
    }
    return out;
}

std::string fileNameOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// Writes all of bytes to fd: 0, or the errno of the failure.
int writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            // An interrupted write has written nothing, so the same bytes are tried again.
            if (errno == EINTR) continue;
            return errno;
        }
        // write may accept fewer bytes than asked; the loop goes on from where it stopped.
        done += size_t(n);
    }
    return 0;
}

} // namespace

// The first line break decides for the whole file, and text without one counts as LF. "a\r\nb\nc"
// is CRLF, so saving it after a read writes both breaks as CR LF.
int hlLineBreakKindOf(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') return kLineBreakLF;
        if (bytes[i] == '\r')
            return i + 1 < bytes.size() && bytes[i + 1] == '\n' ? kLineBreakCRLF : kLineBreakCR;
    }
    return kLineBreakLF;
}

// ---- the test's side ------------------------------------------------------------------------

std::string hlEditorText(const DocInfo* doc) {
    PlatformTextObject* t = textOf(doc);
    return t != nullptr ? t->text : std::string();
}

std::pair<int64_t, int64_t> hlEditorSelection(const DocInfo* doc) {
    PlatformTextObject* t = textOf(doc);
    return t != nullptr ? std::pair{t->selStart, t->selEnd} : std::pair<int64_t, int64_t>{0, 0};
}

bool hlEditorReadOnly(const DocInfo* doc) {
    PlatformTextObject* t = textOf(doc);
    return t != nullptr && t->readOnly;
}

void hlEditorSelect(DocInfo* doc, int64_t start, int64_t end) {
    if (PlatformTextObject* t = textOf(doc)) setEditorSelection(t, start, end, true);
}

// Successive calls join into one undo step until something closes the typing group, such as a
// selection change, undo or breakTypingSequence.
bool hlEditorType(DocInfo* doc, const std::string& text) {
    PlatformTextObject* t = textOf(doc);
    if (t == nullptr || t->readOnly || !okToModifyDoc(doc, true)) return false;
    replaceSelection(t, text, "Typing", true);
    // Passes the result of the comparison and not simply true, because an edit can also bring the
    // saved text back.
    setDocModified(doc, isDocModified(doc));
    return true;
}

// ---- the contract ------------------------------------------------------------------------------

int zek_initializeEditor() {
    return 0;
}

int zek_finalizeEditor() {
    return 0;
}

WindowRef createEditorWindow(DocInfo* doc) {
    if (doc == nullptr) return nullptr;
    WindowInfo* info = createWindowInfo(kWindowEditor, 0, nullptr);
    if (info == nullptr) return nullptr;
    info->userData = doc;
    GRect r = getDefaultEditorWindowLoc();
    WindowRef window = createWindow(doc->name, 0, r.left, r.top, rectWidth(r), rectHeight(r), info);
    if (window == nullptr) {
        // Without a window nothing has taken over the info record, so it is freed here.
        freeWindowInfo(info);
        return nullptr;
    }
    auto& objects = textObjects();
    // Drops the texts of windows that are gone. An entry under the new window's own address is
    // dropped too: it belongs to an earlier window whose address was used again.
    for (auto it = objects.begin(); it != objects.end();)
        it = hl::windowAlive(const_cast<PlatformWindow*>(it->first)) && it->first != window
                 ? std::next(it)
                 : objects.erase(it);
    auto text = std::make_unique<PlatformTextObject>();
    text->doc = doc;
    // The document only borrows the pointer; the map owns the object, and moving the unique_ptr
    // into it doesn't change the object's address.
    doc->textObject = text.get();
    objects[window] = std::move(text);
    return window;
}

// On success the caller gets a new block in *text with its length; on failure *text stays null and
// 1 is returned. The document's text object isn't touched: setEditText puts the text there.
int readFile(DocInfo* doc, char** text, int64_t* length) {
    *text = nullptr;
    *length = 0;
    FileSpec* spec = docFileSpec(doc);
    if (spec == nullptr) return 1;
    FILE* f = std::fopen(spec->path, "rb");
    if (f == nullptr) {
        showFileError(fileErrorCodeFromErrno(errno), fileNameOf(spec->path).c_str());
        return 1;
    }
    std::string bytes;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    // errno is kept before fclose, which may overwrite it.
    int error = std::ferror(f) ? errno : 0;
    std::fclose(f);
    if (error != 0) {
        showFileError(fileErrorCodeFromErrno(error), fileNameOf(spec->path).c_str());
        return 1;
    }
    // Must look at the raw bytes, as the conversion below removes the CRs that tell the kinds
    // apart.
    doc->lineBreakKind = int16_t(hlLineBreakKindOf(bytes));
    std::string editorForm = toEditorForm(bytes);
    *text = static_cast<char*>(allocBlock(editorForm.size() + 1));
    if (*text == nullptr) return 1;
    std::memcpy(*text, editorForm.data(), editorForm.size());
    *length = int64_t(editorForm.size());
    return 0;
}

// Replaces the whole text without an undo step and makes it the new saved state through
// initUndoStack. A null text gives an empty document, whatever the length.
int setEditText(const char* text, int64_t length, DocInfo* doc) {
    PlatformTextObject* t = textOf(doc);
    if (t == nullptr) return 1;
    t->text.assign(text != nullptr ? text : "", text != nullptr ? size_t(length) : 0);
    t->selStart = t->selEnd = 0;
    initUndoStack(doc);
    return 0;
}

// Writes the text with the document's line breaks into a new file in the
// destination's folder, gives it the old file's permissions, and renames it
// over the destination: the old file stays whole until the new one is
// complete.  Save As goes the same way, so replacing a file is as safe.
int writeDocContentsToFile(DocInfo* doc, bool /*saveAs*/) {
    PlatformTextObject* t = textOf(doc);
    FileSpec* spec = docFileSpec(doc);
    if (t == nullptr || spec == nullptr) return 1;
    if (doc->executing) {
        errorMsg(135, "You cannot modify contents of this window while executing from it.\tYou will be able "
                      "to continue editing once execution has completed.");
        return 1;
    }
    std::string path = spec->path;
    std::string name = fileNameOf(path.c_str());
    // The folder keeps its slash: "/a/b.txt" gives "/a/" and a temporary name starting
    // "/a/.b.txt". Staying in one folder keeps both names on one file system, which rename
    // requires.
    std::string folder = path.substr(0, path.size() - name.size());
    std::string temporary = folder + "." + name + ".vorn-XXXXXX";
    // mkstemp puts the real name in place of the X's, so temporary must be a writable buffer and
    // names the actual file afterwards.
    int fd = mkstemp(temporary.data());
    if (fd < 0) {
        showFileError(fileErrorCodeFromErrno(errno), name.c_str());
        return 1;
    }
    struct stat old;
    mode_t mode = 0666;
    if (stat(path.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        // The mask can be read only by setting it, so it is put back at once. A new file gets the
        // usual mode, such as 0644 under a mask of 022, instead of mkstemp's private one.
        mode_t mask = umask(0);
        umask(mask);
        mode &= ~mask;
    }
    // A file-size limit must fail the write, not end the program.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    int error = writeAll(fd, toFileForm(t->text, doc->lineBreakKind));
    std::signal(SIGXFSZ, previous);
    if (error == 0 && fchmod(fd, mode) != 0) error = errno;
    // The data must reach the disk before the rename, or a crash could leave the destination's
    // name on an incomplete file.
    if (error == 0 && fsync(fd) != 0) error = errno;
    // The descriptor is closed even after a failure, but a close error counts only if there was no
    // earlier one.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        showFileError(fileErrorCodeFromErrno(error), name.c_str());
        return 1;
    }
    // Reached only once the rename has succeeded, so a failed save leaves the document modified.
    // The undo steps stay, and undoing past a save marks it modified again.
    t->savedText = t->text;
    return 0;
}

bool isDocModified(DocInfo* doc) {
    PlatformTextObject* t = textOf(doc);
    return t != nullptr && t->text != t->savedText;
}

void initUndoStack(DocInfo* doc) {
    PlatformTextObject* t = textOf(doc);
    if (t == nullptr) return;
    t->undo.clear();
    t->redo.clear();
    // With the group left open, the next typed text would add no step to the emptied stack and
    // couldn't be undone.
    t->typing = false;
    t->savedText = t->text;
}

void breakTypingSequence(DocInfo* doc) {
    if (PlatformTextObject* t = textOf(doc)) t->typing = false;
}

// Leaves savedText and the undo steps alone; setEditText resets them when the new text is put in.
void emptyTextForRevert(DocInfo* doc) {
    if (PlatformTextObject* t = textOf(doc)) {
        t->text.clear();
        t->selStart = t->selEnd = 0;
    }
}

// Also closes the typing group, so text typed after a selection change is a separate undo step.
// Out of range offsets are clamped, and the scroll flag has no effect here.
void setEditorSelection(EditTextRef text, int64_t start, int64_t end, bool) {
    if (text == nullptr) return;
    text->selStart = start;
    text->selEnd = end;
    text->typing = false;
    clampSelection(text);
}

void selectInputRange(DocInfo* doc, int64_t startPos, int64_t endPos, bool scroll) {
    if (doc != nullptr) setEditorSelection(doc->textObject, startPos, endPos, scroll);
}

int64_t editTextLength(EditTextRef text) {
    return text != nullptr ? int64_t(text->text.size()) : 0;
}

void selectEntireDoc(DocInfo* doc) {
    if (PlatformTextObject* t = textOf(doc)) setEditorSelection(t, 0, int64_t(t->text.size()), false);
}

bool canCopyFromDoc(DocInfo* doc) {
    PlatformTextObject* t = textOf(doc);
    return t != nullptr && t->selEnd > t->selStart;
}

bool canPasteToDoc(DocInfo* doc) {
    return textOf(doc) != nullptr && !hlClipboard().empty();
}

int doEditorUndo(DocInfo* doc) {
    PlatformTextObject* t = textOf(doc);
    if (t == nullptr || t->undo.empty() || t->readOnly) return 1;
    // The current state goes to redo before it is overwritten, under the undone step's name, so
    // the menu can offer to redo that same action.
    t->redo.push_back({t->text, t->selStart, t->selEnd, t->undo.back().action});
    // Copied because pop_back destroys the element.
    PlatformTextObject::Step step = t->undo.back();
    t->undo.pop_back();
    t->text = step.text;
    t->selStart = step.selStart;
    t->selEnd = step.selEnd;
    t->typing = false;
    setDocModified(doc, isDocModified(doc));
    return 0;
}

int doEditorRedo(DocInfo* doc) {
    PlatformTextObject* t = textOf(doc);
    if (t == nullptr || t->redo.empty() || t->readOnly) return 1;
    // Pushes directly instead of using replaceSelection, which would clear the redo steps still
    // waiting.
    t->undo.push_back({t->text, t->selStart, t->selEnd, t->redo.back().action});
    PlatformTextObject::Step step = t->redo.back();
    t->redo.pop_back();
    t->text = step.text;
    t->selStart = step.selStart;
    t->selEnd = step.selEnd;
    t->typing = false;
    setDocModified(doc, isDocModified(doc));
    return 0;
}

int doEditorCopy(DocInfo* doc) {
    PlatformTextObject* t = textOf(doc);
    if (t == nullptr || t->selEnd <= t->selStart) return 1;
    setClipboardToString(t->text.substr(size_t(t->selStart), size_t(t->selEnd - t->selStart)).c_str());
    return 0;
}

int doEditorCut(DocInfo* doc) {
    PlatformTextObject* t = textOf(doc);
    // The copy comes before any change and fails on an empty selection, so then the text and undo
    // stack stay as they were.
    if (t == nullptr || t->readOnly || doEditorCopy(doc) != 0) return 1;
    replaceSelection(t, "", "Cut", false);
    setDocModified(doc, isDocModified(doc));
    return 0;
}

int doEditorPaste(DocInfo* doc) {
    PlatformTextObject* t = textOf(doc);
    if (t == nullptr || t->readOnly) return 1;
    // The clipboard may hold CR breaks, while text must contain only LF for saving and printing to
    // split lines correctly.
    replaceSelection(t, toEditorForm(hlClipboard()), "Paste", false);
    setDocModified(doc, isDocModified(doc));
    return 0;
}

int doEditorClear(DocInfo* doc) {
    PlatformTextObject* t = textOf(doc);
    if (t == nullptr || t->readOnly || t->selEnd <= t->selStart) return 1;
    replaceSelection(t, "", "Clear", false);
    setDocModified(doc, isDocModified(doc));
    return 0;
}

static int setUndoRedoItem(DocInfo* doc, MenuDef* def, int commandId, bool undo) {
    PlatformTextObject* t = textOf(doc);
    const char* verb = undo ? "Undo" : "Redo";
    char text[64];
    // Also guards the back() calls below, which need a stack that isn't empty. The item then
    // reads, say, "Undo Typing", otherwise "Can't Undo".
    bool available = t != nullptr && !t->readOnly && !(undo ? t->undo.empty() : t->redo.empty());
    if (available)
        std::snprintf(text, sizeof text, "%s %s", verb,
                      (undo ? t->undo.back() : t->redo.back()).action.c_str());
    else
        std::snprintf(text, sizeof text, "Can't %s", verb);
    setMenuItemIDText(def, commandId, text);
    enableMenuItemID(def, commandId, available);
    return 0;
}

int setUndoMenuItem(DocInfo* doc, MenuDef* def, int commandId) {
    return setUndoRedoItem(doc, def, commandId, true);
}

int setRedoMenuItem(DocInfo* doc, MenuDef* def, int commandId) {
    return setUndoRedoItem(doc, def, commandId, false);
}

int runFindDlg(const char*, int) {
    return 0;
}

int canFindReplace() {
    return 0;
}

int runSetFontAndTabsDlg(DocInfo*) {
    return 0;
}

// The headless editor keeps no find or replace string: the Find commands
// find nothing.
int doFindNext() {
    return 0;
}

int doFindPrevious() {
    return 0;
}

int doReplace() {
    return 1;
}

int doEnterFindStr() {
    return 0;
}

int doEnterReplaceStr() {
    return 0;
}

void activateEditWindowNative(DocInfo*, bool) {}

void destroyTextObject() {}

void adjustEditorScrollbars(DocInfo*, int) {}

void saveDocWindowInfo(DocInfo*) {}

// Sets readOnly, which makes typing, cut, paste, clear, undo and redo refuse; copying still works.
// The contents lent to the document stay valid until finalizeEditDocExecution.
int initializeEditDocExecution(DocInfo* doc) {
    PlatformTextObject* t = textOf(doc);
    if (t == nullptr) return 1;
    t->snapshot = t->text;
    t->readOnly = true;
    doc->contents = t->snapshot.c_str();
    doc->contentsLength = long(t->snapshot.size());
    return 0;
}

void finalizeEditDocExecution(DocInfo* doc) {
    PlatformTextObject* t = textOf(doc);
    if (doc != nullptr) {
        // The borrowed pointer is dropped before the snapshot it points into is cleared.
        doc->contents = nullptr;
        doc->contentsLength = 0;
    }
    if (t == nullptr) return;
    t->snapshot.clear();
    t->readOnly = false;
}

// ---- printing an editor document ------------------------------------------------------------------

namespace {

// Lives on printEditDoc's stack and is reached through session->data, so it is valid only while
// that function runs the session.
struct EditPrintJob {
    DocInfo* doc;
    std::vector<std::string> lines;
    int linesPerPage;
    TextStyle* style;
    TextMetrics metrics;
};

int drawEditPage(PrtSession* session, int page) {
    auto* job = static_cast<EditPrintJob*>(session->data);
    DrawContext* c = session->context;
    float lineHeight = job->metrics.height + job->metrics.leading;
    // Pages count from 1: with 50 lines a page, page 3 starts at index 100. The loop below stops
    // early on a last page that isn't full.
    size_t first = size_t(page - 1) * size_t(job->linesPerPage);
    for (int i = 0; i < job->linesPerPage && first + size_t(i) < job->lines.size(); ++i) {
        const std::string& line = job->lines[first + size_t(i)];
        drawQuartzTextUnicode(reinterpret_cast<const unsigned char*>(line.data()), int(line.size()), nullptr,
                              c, 0, job->metrics.ascent + lineHeight * float(i), job->style, nullptr, nullptr,
                              0, nullptr);
    }
    return 0;
}

int printEditPages(PrtSession* session) {
    return printPageRange(session, drawEditPage);
}

} // namespace

// Prints the front editor document in its font, as many lines a page as fit
// the printable area.
int printEditDoc() {
    DocInfo* doc = frontEditorDoc();
    if (doc == nullptr) return 1;
    PrtSession* session = beginPrtSession();
    if (session == nullptr) return 1;
    setPrintJobName(session, doc->name);
    // When this fails or the user cancels, layout and printing are skipped, but the session is
    // still ended below.
    int result = updatePrtSettings(session);
    EditPrintJob job{doc, {}, 1, nullptr, {}};
    if (result == 0) {
        FontInfo font{};
        std::snprintf(font.name, sizeof font.name, "%s", validFontName(docFontName(doc), "DejaVu Sans Mono"));
        font.size = docFontSize(doc);
        job.style = createTextStyle(session->context, &font);
        getTextMetrics(session->context, job.style, &job.metrics);
        float lineHeight = job.metrics.height + job.metrics.leading;
        // Rounds down so that no line is cut off: a height of 700 with 14 a line gives 50. The
        // limits of 1 prevent a division by zero here and in the page count.
        job.linesPerPage = std::max(1, int(session->context->pageRect.height / std::max(lineHeight, 1.0f)));
        std::string text = hlEditorText(doc);
        size_t start = 0;
        // The <= keeps the empty line after a final break: "a\n" gives "a" and "". An empty
        // document gives one empty line and so still prints a page.
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            job.lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        session->data = &job;
        session->print = printEditPages;
        // Rounds up, so a partly filled page counts: 101 lines at 50 a page give (101 + 49) / 50 =
        // 3.
        session->pageCount =
            int((job.lines.size() + size_t(job.linesPerPage) - 1) / size_t(job.linesPerPage));
        result = runPrintSession(session);
        // Only after the session has run, since drawEditPage uses the style for each line.
        destroyTextStyle(job.style);
    }
    int status = endPrtSession(session);
    // An error from ending the session comes before the printing result, and cancelling counts as
    // success.
    return status != 0 ? status : (result == kUserCanceledErr ? 0 : result);
}
