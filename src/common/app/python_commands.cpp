/*
 * Connects the command loop and the embedded Python interpreter in both directions. Through the
 * hooks set by installPythonBridge a script can run program commands and read values of the active
 * data set; doPythonCmd and processPythonBlock run a file or the text of a block. A block goes
 * line by line from the active input into a growing text buffer, is closed with a NUL, listed and
 * then run. The reading switches are changed only while the lines are collected. Both ways of
 * running Python start the interpreter before they read anything.
 */
#include "src/common/app/python_commands.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "src/common/app/command_loop.h"
#include "src/common/app/file_exec.h"
#include "src/common/app/identity.h"
#include "src/common/data/data_info.h"
#include "src/common/data/engine_calls.h"
#include "zek/cmd/python_bridge.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/aux_output.h"
#include "zek/io/file_names.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/stream.h"

namespace {

constexpr int kPathSize = 1024;
constexpr uint32_t kScriptBufferSize = 32768;

// Runs commands a script hands over.  Their failure is the script's to
// handle (the bridge raises it there or returns it), so it does not end a
// non-interactive run.
int executeCommandText(ResizText* text) {
    // The two calls must stay paired, so there is no return between them.
    beginScriptedCommands();
    const int result = executeFile(nullptr, nullptr, text);
    endScriptedCommands();
    return result;
}

// get/var: "ntrees", "nchar" and "taxaNames", any case.  None while the
// active data set holds no data; ntrees is None when it has no tree buffer.
int pythonVariable(const char* name, PythonVarValue* value) {
    // The name is settled before the data are looked at: an unknown name gives 1 in any state,
    // while a known name gives 0 even when there is no value.
    enum class Var { NTrees, NChar, TaxaNames } which;
    if (strcasecmp(name, "ntrees") == 0)
        which = Var::NTrees;
    else if (strcasecmp(name, "nchar") == 0)
        which = Var::NChar;
    else if (strcasecmp(name, "taxaNames") == 0)
        which = Var::TaxaNames;
    else
        return 1;

    // Set first, so that the early return and the case without a tree buffer both leave a defined
    // answer.
    value->kind = PythonVarValue::kNone;
    const DataInfo* data = activeDataInfo();
    if (!dataHoldsData(data)) return 0;
    switch (which) {
    case Var::NTrees:
        if (data->mainTreeBuf != nullptr) {
            value->kind = PythonVarValue::kInteger;
            value->integer = long(numTreesInMainBuffer(data));
        }
        break;
    case Var::NChar:
        value->kind = PythonVarValue::kInteger;
        value->integer = long(data->nchar);
        break;
    case Var::TaxaNames:
        value->kind = PythonVarValue::kStringList;
        // Names are added behind whatever the list already holds, so it has to come in empty.
        value->strings.reserve(data->ntax);
        for (uint32_t i = 0; i < data->ntax; ++i)
            value->strings.emplace_back(taxLabelString(data, int(i)));
        break;
    }
    return 0;
}

// Lists the script with its line numbers (tabs shown as blanks).  Lines go
// out in pieces: a block line may be longer than myprintf's buffer.
void listScript(const char* script) {
    myputs("\n-------- Executing the following Python script --------\n");
    int number = 0;
    std::string line;
    // Each pass takes the text up to the next newline or the final NUL. "a\n\nb" is listed as
    // three numbered lines, the second one empty; "a\n" gives just one, because p then stands on
    // the NUL.
    for (const char* p = script; *p != '\0';) {
        const char* end = std::strchr(p, '\n');
        if (end == nullptr) end = p + std::strlen(p);
        line.assign(p, end);
        for (char& c : line)
            if (c == '\t') c = ' ';
        myprintf("%4d: ", ++number);
        // Written without a format string, so a percent sign in the script is printed as it is.
        myputs(line.c_str());
        myputs("\n");
        p = *end == '\n' ? end + 1 : end;
    }
    myputs("\n----------------- End of Python script ----------------\n");
}

bool isLineBlank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

void installPythonBridge() {
    setPythonModuleName(getProgramID());
    // Zeroed first, so a hook that is not assigned below is null.
    PythonHooks hooks{};
    hooks.executeCommandText = executeCommandText;
    hooks.getVariable = pythonVariable;
    hooks.openEditorDocument = nullptr; // the console has no editor documents
    hooks.promptText = getAppPromptString;
    setPythonHooks(hooks);
}

int doPythonCmd() {
    if (startPython() != 0) return kLoopError;
    // Only peeks, so the first character of a file name is still there for readPathName.
    int next = peekNextChar(nullptr);
    if (next == ';' || next < 0) {
        return errorMsg(154,
                        "Starting a Python shell is not supported in %s.\tYou can place your Python commands "
                        "into a file and execute the script by entering \"python <filename>;\"",
                        getAppName());
    }
    char path[kPathSize];
    int result = readPathName(path, sizeof path);
    if (result == 0) {
        // Has to outlive the openStream call, since dir may point to it.
        FileSpec dirBuffer;
        const FileSpec* dir = getActiveInputDirSpec(&dirBuffer);
        Stream* stream = nullptr;
        if (openStream(path, kStreamRead, dir, &stream) != kStreamOpened) {
            result = kLoopError;
        } else {
            myprintf("\n");
            result = runPythonFile(stream->file, stream->fileSpec.path);
            // Reached whether the script succeeded or raised an exception, because the result is
            // kept until the end.
            closeStream(&stream);
        }
    }
    // A script may have read standard input to its end.
    std::clearerr(stdin);
    return result;
}

bool isPythonBlockEndLine(const char* line) {
    if (line[0] != 'e' && line[0] != 'E') return false;
    char word[16];
    // Collects the text before the semicolon without its blanks: "End block ;" gives "Endblock".
    // "end; x" is refused by the last loop because of the x, and "end" alone because no semicolon
    // follows.
    int n = 0;
    const char* p = line;
    for (; *p != '\0' && *p != ';'; ++p) {
        if (isLineBlank(*p)) continue;
        if (n == int(sizeof word) - 1) return false; // longer than ENDBLOCK
        word[n++] = *p;
    }
    word[n] = '\0';
    if (*p != ';') return false;
    for (++p; *p != '\0'; ++p)
        if (!isLineBlank(*p)) return false;
    return isEndBlock(word);
}

int collectPythonBlock(ResizText* script) {
    char line[kPythonBlockLineSize];
    std::string indent;
    bool indentFixed = false;
    for (;;) {
        int status = readNextLine(kPythonBlockLineSize, line);
        if (status < 0) {
            errorMsg(0,
                     "End-of-file encountered while processing Python block.\tMake sure there is no leading "
                     "whitespace in front of the \"end;\" statement that terminates the block.");
            return -1;
        }
        if (status != 0)
            return errorMsg(155, "Maximum line length of %d in Python block exceeded.", kPythonBlockLineSize);
        if (isPythonBlockEndLine(line)) return 0;
        // Empty lines inside the script are kept, so later lines keep their distance from each
        // other.
        if (line[0] == '\0') {
            // The allocator has reported a failure to grow.
            if (getResizTextLength(script) > 0 && eputc('\n', script) != 0) return kLoopError;
            continue;
        }
        if (!indentFixed) {
            size_t n = 0;
            while (line[n] == ' ' || line[n] == '\t')
                n++;
            indent.assign(line, n);
            indentFixed = true;
        }
        const char* text = line;
        // With four blanks as the indentation, a line starting with six keeps two, and a line
        // starting with only two is added unchanged. The characters are compared exactly, so a tab
        // does not match blanks.
        if (!indent.empty() && std::strncmp(line, indent.c_str(), indent.size()) == 0) text += indent.size();
        if (eputs(text, script) != 0 || eputc('\n', script) != 0) return kLoopError;
    }
}

int processPythonBlock() {
    if (startPython() != 0) return kLoopError;
    // Underscores and square brackets are ordinary Python text, so both switches are changed for
    // the reading. The old values return before the script runs, since it may run program commands
    // itself.
    int keepUnderscores = setKeepUnderscores(1);
    int recognizeComments = setRecognizeNexusComments(0);
    ResizText* script = createResizText(kScriptBufferSize, false);
    int result = script != nullptr ? collectPythonBlock(script) : kLoopError;
    setKeepUnderscores(keepUnderscores);
    setRecognizeNexusComments(recognizeComments);

    if (result == 0 && eputc('\0', script) == 0) {
        // Fetched after the last append, because growing the buffer may move it.
        const char* text = getResizTextBuffer(script);
        listScript(text);
        result = runPythonText(text, true);
        myprintf("\nPython script terminated %snormally.\n", result == 0 ? "" : "ab");
    } else if (result == 0) {
        // The script was complete but the closing NUL could not be added, so nothing is run.
        result = kLoopError;
    }
    releaseGeneratedText();
    destroyResizText(script);
    return result;
}
