#include "src/common/app/shell_commands.h"

#include <string>

#include "src/common/app/command_loop.h"
#include "zek/cmd/tokenizer.h"
#include "zek/console/console_io.h"
#include "zek/io/file_names.h"
#include "zek/io/messages.h"
#include "zek/io/stream.h"
#include "zek/thread/subprocess.h"

namespace {

constexpr size_t kMaxShellText = 4095; // longer lines are refused (the rest is still consumed)

bool isBlank(int c) {
    return c == ' ' || c == '\t';
}

} // namespace

int doShellEscapeCmd() {
    // The rest of the line, raw: the shell gets it as typed, with its ";",
    // underscores and brackets.
    std::string text;
    bool tooLong = false;
    for (int c = readNextCharAsToken(); c >= 0 && c != '\n'; c = readNextCharAsToken()) {
        if (text.empty() && isBlank(c)) continue;
        if (text.size() < kMaxShellText)
            text.push_back(char(c));
        else if (!isBlank(c))
            tooLong = true;
    }
    while (!text.empty() && isBlank(text.back()))
        text.pop_back();
    // Typed: nothing of the line may be read as commands afterwards.
    if (!inBatchInputMode()) discardCmdLineInput();
    // A cut command line is another command: nothing of it runs.
    if (tooLong)
        return errorMsg(0, "Shell command line is longer than the limit of %d characters; nothing was run.",
                        int(kMaxShellText));
    return runShellEscapeCommand(text.c_str());
}

int doRmCmd() {
    // One name, then the end of the command, as cd reads it: a name the
    // reader had to cut, or a second word, deletes nothing.
    char path[kPathnameBufferSize];
    if (readPathName(path, sizeof path) != 0) return kLoopError;
    if (readSemicolon() != 0) return kLoopError;
    int status = 0;
    if (runRmCommand(path, &status) != kShellRan || status != 0) return kLoopError;
    return kLoopGoOn;
}

int doCdCmd() {
    char target[kPathnameBufferSize];
    int keep = setKeepUnderscores(1);
    int kind = readSpecialToken(target, sizeof target, nullptr, ";", nullptr, 0);
    setKeepUnderscores(keep);
    if (kind < 0) return kLoopError;
    if (lastTokenWasCut()) {
        reportNameTooLong(target, int(sizeof target) - 1);
        return kLoopError;
    }
    if (kind == kTokenUnquoted && isTokenSemicolon(target)) return showCurrentDirectory();
    if (readSemicolon() != 0) return kLoopError;
    return changeCurrentDirectory(target) == 0 ? kLoopGoOn : kLoopError;
}

int doPwdCmd() {
    return showCurrentDirectory();
}
