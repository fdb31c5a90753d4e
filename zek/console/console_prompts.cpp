/*
 * Puts engine messages and questions into text form: one call prints a notice, the other turns a
 * one-letter answer into a flag on the shared log object and a status.
 */
#include "zek/console/console_prompts.h"

#include <cstdio>

#include "zek/console/console_io.h"
#include "zek/io/file_names.h"
#include "zek/io/hooks.h"
#include "zek/io/log_file.h"

namespace {

constexpr int kLogQueryPathChars = 128;

} // namespace

void noteIgnoredGUICommand(const char* commandName) {
    zek_printf("\nNote: \"%s\" command is ignored in non-GUI versions.\n\n", commandName);
}

int queryLogFileAction(const char* path) {
    char shown[kLogQueryPathChars + 1];
    makePathnameForDisplayFromString(path != nullptr ? path : "", shown, sizeof shown);
    char question[kLogQueryPathChars + 128];
    std::snprintf(question, sizeof question, "The file \"%s\" already exists.", shown);
    // The result is an index into "RCA": 0 is R, 2 is A, and C (1) falls to the default branch,
    // leaving both flags untouched.
    switch (queryChoice(question, "  Do you want to replace, cancel, or append (R/c/a)? ", 'R', "RCA")) {
    case 0:
        logFile.replace = true;
        return 0;
    case 2:
        logFile.append = true;
        return 0;
    default:
        return 2;
    }
}
