// The QMC method of QSearch: the external quartet max-cut program, run on
// the stored quartets.  The command text comes from the `qmcExec` setting;
// every path added to it is quoted for the shell, so that a folder or file
// name with blanks, quotes or ";" names one file and runs nothing else.
#include <cstdio>
#include <cstring>
#include <string>

#include "src/common/quartets/quartet_assembly.h"
#include "zek/io/messages.h"

namespace {

// word in single quotes, each quote written as '\''.
std::string shellQuoted(const char* word) {
    std::string out = "'";
    for (const char* c = word; *c; ++c) {
        if (*c == '\'')
            out += "'\\''";
        else
            out += *c;
    }
    out += "'";
    return out;
}

} // namespace

bool buildQmcCommand(const char* exec, const char* quartetFile, const char* treeFile, char* out,
                     uint32_t size) {
    const std::string text =
        std::string(exec) + " qrtt=" + shellQuoted(quartetFile) + " otre=" + shellQuoted(treeFile);
    if (text.size() + 1 > size) return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

// The run of the external program belongs to the external-program runner;
// until it is linked in, QMC reports that it cannot run.
__attribute__((weak)) int qsearch_QMC(QuartetData*, DataInfo*, Tree*) {
    return errorMsg(0, "The QMC method is not available in this version.\tChoose method=QFM, WO, BS or QJ.");
}
