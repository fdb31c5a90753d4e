#include "src/common/app/shell_commands.h"

#include <string>

#include "src/common/app/command_loop.h"
#include "zek/cmd/tokenizer.h"
#include "zek/console/console_io.h"
#include "zek/io/file_names.h"
#include "zek/io/stream.h"
#include "zek/thread/subprocess.h"

namespace {

constexpr size_t kMaxShellText = 4095; // longer lines are cut (the rest is still consumed)

bool isBlank(int c) {
    return c == ' ' || c == '\t';
}

} // namespace

int doShellEscapeCmd() {
    // The rest of the line, raw: the shell gets it as typed, with its ";",
    // underscores and brackets.
    std::string text;
    for (int c = readNextCharAsToken(); c >= 0 && c != '\n'; c = readNextCharAsToken()) {
        if (text.empty() && isBlank(c)) continue;
        if (text.size() < kMaxShellText) text.push_back(char(c));
    }
    while (!text.empty() && isBlank(text.back()))
        text.pop_back();
    // Typed: nothing of the line may be read as commands afterwards.
    if (!inBatchInputMode()) discardCmdLineInput();
    return runShellEscapeCommand(text.c_str());
}

int doRmCmd() {
    char path[kPathnameBufferSize];
    if (readPathName(path, sizeof path) != 0) return kLoopError;
    return runRmCommand(path);
}

int doCdCmd() {
    char target[kPathnameBufferSize];
    int keep = setKeepUnderscores(1);
    int kind = readSpecialToken(target, sizeof target, nullptr, ";", nullptr, 0);
    setKeepUnderscores(keep);
    if (kind < 0) return kLoopError;
    if (kind == kTokenUnquoted && isTokenSemicolon(target)) return showCurrentDirectory();
    if (readSemicolon() != 0) return kLoopError;
    return changeCurrentDirectory(target) == 0 ? kLoopGoOn : kLoopError;
}

int doPwdCmd() {
    return showCurrentDirectory();
}
