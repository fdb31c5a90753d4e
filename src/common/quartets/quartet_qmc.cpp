// The QMC method of QSearch: the external quartet max-cut program, run on
// the stored quartets in a temporary folder.  The command text comes from
// the `qmcExec` setting; the folder it runs in is quoted for the shell, so
// that a folder name with blanks, quotes or ";" names one folder and runs
// nothing else.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "src/common/quartets/quartet_assembly.h"
#include "src/common/quartets/quartet_data.h"
#include "src/common/quartets/quartet_settings.h"
#include "src/common/data/engine_calls.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/thread/subprocess.h"

namespace {

// word in single quotes, each quote written as '\''.
std::string shellQuoted(const char* word) {
    std::string out = "'";
    for (const char* c = word; *c; ++c) {
        // A single-quoted shell string cannot hold a quote, so the string is closed, an escaped
        // quote added and a new string opened: a'b becomes 'a'\''b'.
        if (*c == '\'')
            out += "'\\''";
        else
            out += *c;
    }
    out += "'";
    return out;
}

} // namespace

// Returns false, with out untouched, when the text and its final zero exceed size. exec goes in
// unquoted, so it may carry its own arguments. The file names are relative and resolve in folder;
// after a failed cd the program is not started.
bool buildQmcCommand(const char* exec, const char* folder, bool weighted, char* out, uint32_t size) {
    std::string text =
        std::string("cd ") + shellQuoted(folder) + " && " + exec + " qrtt=vorndata.txt otre=qmctree.txt";
    if (weighted) text += " weights=on";
    if (text.size() + 1 > size) return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

// Builds an unrooted graph from parenthesised text, keeping a stack of the open groups so that
// each tip or subgroup is linked to the innermost one. Text numbers 1 to n become nodes 0 to n -
// 1. With n = 4, "((1,2),3,4);" gives an outer node x and an inner node y with links x-y, y-0,
// y-1, x-2 and x-3. out is assigned only on success.
bool parseQmcTree(const char* text, uint32_t n, AsmTree* out) {
    AsmTree g(n);
    std::vector<int32_t> open; // internal nodes of the open groups
    std::vector<uint8_t> placed(n, 0);
    int32_t top = -1;
    const char* p = text;
    // Branch lengths are passed over, exponents included, because the graph holds the branching
    // order alone.
    auto skipLength = [&p]() {
        if (*p != ':') return;
        ++p;
        while (*p && std::strchr("0123456789.eE+-", *p))
            ++p;
    };
    while (*p && *p != ';') {
        if (std::isspace(static_cast<unsigned char>(*p)) || *p == ',') {
            ++p;
        } else if (*p == '(') {
            const int32_t v = g.addNode();
            if (!open.empty()) g.link(open.back(), v);
            // top stays -1 until a group opens, which lets the final check reject text without a
            // group.
            if (top < 0) top = v;
            open.push_back(v);
            ++p;
        } else if (*p == ')') {
            if (open.empty()) return false;
            open.pop_back();
            ++p;
            // A support value or name may follow the bracket, as in ")95:0.1"; it must not be read
            // as a tip number.
            while (*p && (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_' || *p == '.'))
                ++p; // label
            skipLength();
        } else if (std::isdigit(static_cast<unsigned char>(*p))) {
            char* end = nullptr;
            const long k = std::strtol(p, &end, 10);
            p = end;
            skipLength();
            // A tip that occurs twice or stands outside all groups makes the parse fail.
            if (k < 1 || uint32_t(k) > n || placed[k - 1] || open.empty()) return false;
            placed[k - 1] = 1;
            g.link(open.back(), int32_t(k - 1));
        } else {
            return false;
        }
    }
    // Unclosed groups and absent tips are errors too, so an accepted tree covers all n taxa.
    if (!open.empty() || top < 0) return false;
    for (uint8_t x : placed)
        if (!x) return false;
    *out = std::move(g);
    return true;
}

// The external-program runner may bring its own QMC run; this one serves
// until then.
__attribute__((weak)) int qsearch_QMC(QuartetData* qd, DataInfo*, Tree* tree) {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/vorn.XXXXXX";
    // mkdtemp replaces the six X in place, so folder holds the real name from here on.
    if (mkdtemp(folder.data()) == nullptr)
        return errorMsg(0, "A temporary folder for the QMC program could not be made.");
    std::vector<WQuartet> list;
    if (!listStoredQuartets(qd->qwt, &list)) return 1;
    const std::string dataPath = folder + "/vorndata.txt";
    FILE* f = std::fopen(dataPath.c_str(), "w");
    if (f == nullptr) return errorMsg(0, "The quartet file \"%s\" could not be written.", dataPath.c_str());
    bool ok = true;
    for (const WQuartet& q : list) {
        // Taxa are written counting from 1: quartet 0,1,2,3 of weight 0.5 becomes
        // "1,2|3,4:0.5000000000". The same flag adds weights=on to the command, and the two must
        // agree.
        if (qd->weighted)
            ok = ok &&
                 std::fprintf(f, "%u,%u|%u,%u:%.10f\n", q.a + 1, q.b + 1, q.c + 1, q.d + 1, double(q.w)) > 0;
        else
            ok = ok && std::fprintf(f, "%u,%u|%u,%u\n", q.a + 1, q.b + 1, q.c + 1, q.d + 1) > 0;
    }
    // fclose is the first operand so that the file is closed even after a failed write; it also
    // reports errors in flushing buffered text.
    if (std::fclose(f) != 0 || !ok)
        return errorMsg(0, "The quartet file \"%s\" could not be written.", dataPath.c_str());
    char command[4096];
    if (!buildQmcCommand(qopt.qmcExec, folder.c_str(), qd->weighted != 0, command, sizeof command))
        return errorMsg(0, "The QMC command is too long.");
    myprintf("\n| QMC output follows:\n");
    int status = 0;
    const int r = runCommandInNewShell(command, "QMC", false, qopt.qmcOutput != 0, nullptr, "| ", &status);
    // The caller takes 2 as an abort by the user and 1 as a failure.
    if (r != kShellRan) return r == kShellAborted ? 2 : 1;
    if (status != 0) {
        myprintf("\nQMC search failed, return code = %d\n", status);
        return 1;
    }
    const std::string treePath = folder + "/qmctree.txt";
    FILE* t = std::fopen(treePath.c_str(), "r");
    if (t == nullptr) return errorMsg(0, "The QMC program left no tree in \"%s\".", treePath.c_str());
    std::string text;
    char buf[4096];
    for (size_t k; (k = std::fread(buf, 1, sizeof buf, t)) > 0;)
        text.append(buf, k);
    std::fclose(t);
    AsmTree g;
    if (!parseQmcTree(text.c_str(), qd->qwt->n, &g))
        return errorMsg(0, "The tree written by the QMC program in \"%s\" could not be read.",
                        treePath.c_str());
    return loadAsmTree(tree, g);
}
