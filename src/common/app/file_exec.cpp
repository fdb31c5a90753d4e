#include "src/common/app/file_exec.h"

#include <cstring>

#include "src/common/app/command_loop.h"
#include "src/common/app/startup.h"
#include "zek/base/memory.h"
#include "zek/cmd/tokenizer.h"
#include "zek/console/console_io.h"
#include "zek/io/file_names.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"

int executeFile(const char* path, Stream** stream, ResizText* text) {
    InputInfo* parent = getActiveInput();
    if (parent != nullptr && parent->nestLevel >= kMaxInputNesting)
        return errorMsg(149,
                        "Too many levels of nested file execution (limit is %d).\tThis usually indicates "
                        "a recursive loop in the execution stack.",
                        kMaxInputNesting);
    setMenuMode(0);

    InputInfo input;
    std::memset(&input, 0, sizeof input);
    Stream* opened = nullptr;
    bool isFile = path != nullptr || (stream != nullptr && *stream != nullptr);
    if (isFile) {
        if (stream != nullptr && *stream != nullptr) {
            input.stream = *stream;
        } else {
            FileSpec dirBuffer;
            const FileSpec* dir = getActiveInputDirSpec(&dirBuffer);
            if (openStream(path, kStreamRead | kStreamBinary, dir, &opened) != kStreamOpened)
                return kLoopError;
            input.stream = opened;
        }
    } else {
        input.inMemory = true;
        input.text = text;
    }
    input.nestLevel = uint8_t(parent != nullptr ? parent->nestLevel + 1 : 1);
    initInputStatus(&input);

    if (isFile) {
        if (!doingIniFile)
            myprintf("\nProcessing of file \"%s\" begins...\n", streamPathnameForDisplay(input.stream, 256));
    } else if (!doingIniFile) {
        myprintf("\nProcessing Python code...\n");
    }
    forceBlankLine();
    clearMemoryErrorStatus();

    int result = doCmds();
    if (result != kLoopGoOn && result != kLoopAborted && result != kLoopCancelled && memoryErrorHasOccurred())
        showFilePosForError(0);

    if (opened != nullptr) closeStream(&opened);
    setUserPrompt(0);
    setActiveInput(parent);
    return result;
}

int doExecCmd() {
    char path[1024];
    if (readPathName(path, sizeof path) != 0) return kLoopError;
    char* execName = getExecFileName();
    if (execName != nullptr) copyPathname(path, execName);
    FileSpec dirBuffer;
    const FileSpec* dir = getActiveInputDirSpec(&dirBuffer);
    Stream* stream = nullptr;
    if (openStream(path, kStreamRead | kStreamBinary, dir, &stream) != kStreamOpened) return kLoopError;
    if (readSemicolon() != 0) {
        closeStream(&stream);
        return kLoopError;
    }
    int result = executeFile(nullptr, &stream, nullptr);
    int closed = closeStream(&stream);
    return result | closed;
}
