/*
 * Runs a file, an editor document or a text as a nested input of the command loop. The entry
 * points describe their source in an InputSource, and runInput turns it into an input record one
 * level below the active one, calls doCmds and then reinstates the enclosing input. The Execute
 * handler reads its path and semicolon from the current input first, because the nested run reads
 * from another one.
 */
#include "src/common/app/file_exec.h"

#include <cstring>

#include "src/common/app/command_loop.h"
#include "src/common/app/startup.h"
#include "zek/base/memory.h"
#include "zek/cmd/tokenizer.h"
#include "zek/console/console_io.h"
#include "zek/io/file_names.h"
#include "zek/io/front_end.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"

namespace {

// One source of commands: a file (path, or a stream the caller opened), an
// editor document, or a text.
struct InputSource {
    const char* path;
    // Takes precedence over path when it points to an open stream.
    Stream** stream;
    DocInfo* doc;
    ResizText* text;
};

// Failures before the input record is initialised return at once, since the parent is still to be
// reinstated only after a run.
int runInput(const InputSource& source) {
    InputInfo* parent = getActiveInput();
    // A parent at level 16 is refused; one at level 15 may still start level 16.
    if (parent != nullptr && parent->nestLevel >= kMaxInputNesting)
        return errorMsg(149,
                        "Too many levels of nested file execution (limit is %d).\tThis usually indicates "
                        "a recursive loop in the execution stack.",
                        kMaxInputNesting);
    setMenuMode(0);

    InputInfo input;
    std::memset(&input, 0, sizeof input);
    Stream* opened = nullptr;
    const char* docName = nullptr;
    bool isFile = source.path != nullptr || (source.stream != nullptr && *source.stream != nullptr);
    if (isFile) {
        if (source.stream != nullptr && *source.stream != nullptr) {
            input.stream = *source.stream;
        } else {
            FileSpec dirBuffer;
            const FileSpec* dir = getActiveInputDirSpec(&dirBuffer);
            if (openStream(source.path, kStreamRead | kStreamBinary, dir, &opened) != kStreamOpened)
                return kLoopError;
            input.stream = opened;
        }
    } else if (source.doc != nullptr) {
        // The document's text as its window shows it, not its file.
        input.inMemory = true;
        // Kept in the record along with the text that the front end supplies below.
        input.doc = source.doc;
        if (frontEnd().beginDocumentInput(source.doc, &input.text, &docName) != 0) return kLoopError;
        input.lineEnding = kLineEndLF;
    } else {
        input.inMemory = true;
        input.text = source.text;
    }
    // The outermost input gets level 1, and one started from level 3 gets level 4.
    input.nestLevel = uint8_t(parent != nullptr ? parent->nestLevel + 1 : 1);
    initInputStatus(&input);

    if (isFile) {
        if (!doingIniFile)
            myprintf("\nProcessing of file \"%s\" begins...\n", streamPathnameForDisplay(input.stream, 256));
    } else if (source.doc != nullptr) {
        if (!doingIniFile)
            myprintf("\nProcessing of file \"%s\" begins...\n", docName != nullptr ? docName : "");
    } else if (!doingIniFile) {
        myprintf("\nProcessing Python code...\n");
    }
    forceBlankLine();
    // Cleared so that the test after the run sees only memory errors from this run.
    clearMemoryErrorStatus();

    int result = doCmds();
    if (result != kLoopGoOn && result != kLoopAborted && result != kLoopCancelled && memoryErrorHasOccurred())
        showFilePosForError(0);

    if (source.doc != nullptr) frontEnd().endDocumentInput(source.doc, input.text);
    // Closes only a stream opened here; one passed in remains the caller's to close.
    if (opened != nullptr) closeStream(&opened);
    setUserPrompt(0);
    // The input record is local to this call, so the parent must be active again before returning.
    setActiveInput(parent);
    return result;
}

} // namespace

int executeFile(const char* path, Stream** stream, ResizText* text) {
    return runInput(InputSource{path, stream, nullptr, text});
}

int executeDocument(DocInfo* doc) {
    return runInput(InputSource{nullptr, nullptr, doc, nullptr});
}

int doExecCmd() {
    char path[1024];
    if (readPathName(path, sizeof path) != 0) return kLoopError;
    char* execName = getExecFileName();
    if (execName != nullptr) copyPathname(path, execName);
    FileSpec dirBuffer;
    const FileSpec* dir = getActiveInputDirSpec(&dirBuffer);
    // A file open in an editor window runs as the window shows it.
    char expanded[1024];
    if (expandPathname(path, dir, expanded) != nullptr) {
        if (DocInfo* doc = frontEnd().editorDocumentOfFile(expanded)) {
            // Read before the document starts, while the Execute statement's own input is still
            // active.
            if (readSemicolon() != 0) return kLoopError;
            return executeDocument(doc);
        }
    }
    Stream* stream = nullptr;
    if (openStream(path, kStreamRead | kStreamBinary, dir, &stream) != kStreamOpened) return kLoopError;
    // The stream is already open here, so a missing semicolon must close it before returning.
    if (readSemicolon() != 0) {
        closeStream(&stream);
        return kLoopError;
    }
    int result = executeFile(nullptr, &stream, nullptr);
    int closed = closeStream(&stream);
    // A failed close makes the result non-zero even when the commands succeeded: 0 | 1 gives 1.
    return result | closed;
}
