/*
 * Runs outside tree programs: the active data go to a file, the program is started from an
 * argument vector in a temporary folder, and its trees are read back. An ExternalRun carries one
 * run through begin, setExecutable, the added arguments and run, and its destructor clears up on
 * whichever path a command leaves. run hands over to runProgram, which redirects the output and
 * turns the child's end into a result code. Files the program wrote are read through
 * ResultFileInput, which swaps the active input for its lifetime. The otherOptions texts are
 * shared state that the search commands clear before parsing.
 */
#include "src/common/exchange/external_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "src/common/consensus/consensus_trees.h"
#include "src/common/consensus/resampling.h"
#include "src/common/data/char_status.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_prep.h"
#include "src/common/data/taxon_status.h"
#include "src/common/exchange/export.h"
#include "src/common/data/export_labels.h"
#include "src/common/trees/rooting.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_diagrams.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/data/engine_calls.h"
#include "src/common/trees/trees_block.h"
#include "zek/base/random.h"
#include "zek/base/strings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/status_line.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"
#include "zek/thread/subprocess.h"

// ---- the data file ------------------------------------------------------------

bool isIncludedChar(const DataInfo* data, uint32_t c) {
    return (data->charFlags[c] & (kCharExcluded | kCharEliminated)) == 0;
}

namespace {

// Appends the cell of active taxon t and character c.
void appendCell(std::string* out, const DataInfo* data, const int* codeMap, int t, uint32_t c, char missing) {
    // The raw code falls into four cases: a gap, a state below nsym, nsym itself for missing data,
    // and larger codes whose symbol the map may or may not hold.
    const int code = getXijRaw(data, t, int(c));
    if (code == kCellGap) {
        out->push_back('-');
    } else if (code == int(data->nsym)) {
        out->push_back(missing);
    } else if (code < int(data->nsym)) {
        out->push_back(char(codeMap[code]));
    } else {
        // codeMap points one entry into its store, so its last valid index is kStateCodeMapSize -
        // 2. A code beyond that, or an entry of 0, has no symbol and is written as missing instead
        // of as a stray byte.
        const int symbol = code < kStateCodeMapSize - 1 ? codeMap[code] : 0;
        out->push_back(symbol != 0 ? char(symbol) : missing);
    }
}

} // namespace

// Declared in garli_search.cpp: the GARLI model block of the NEXUS file.
// 0, or 1 after the error.
int appendGarliModelBlock(std::string* out, DataInfo* data);

int writeDataForExternalTreeSearch(DataInfo* data, const char* path, int layout, RNGState* rng) {
    if (data == nullptr || data->charFlags == nullptr) return 1;
    // The columns are collected once, so the character count in the file's header and the cells of
    // each row come from the same list.
    std::vector<uint32_t> included;
    for (uint32_t c = 0; c < data->nchar; c++)
        if (isIncludedChar(data, c)) included.push_back(c);
    const uint32_t nTax = data->nActive;
    // order sets the sequence of the rows and is all that a shuffle changes. Labels and cells are
    // both looked up by the active taxon index, so a name stays with its data.
    std::vector<uint32_t> order(nTax);
    for (uint32_t i = 0; i < nTax; i++)
        order[i] = i;
    if (rng != nullptr && nTax > 0) {
        randIntegerPerm(rng, order.data(), nTax);
        listArray(kListUInt32, order.data(), int(nTax), false, nullptr, "taxPerm -->");
    }
    if (prepareData(kCurrentCriterion, 0, true) != 0) return 1;
    int mapStore[kStateCodeMapSize];
    // The pointer starts one entry into the array so that index -1 is still inside it.
    int* codeMap = mapStore + 1;
    initStateCodeMap(data, codeMap);
    // The files declare DNA: RNA's U is written as T.
    for (int i = 0; i < int(data->nsym); i++)
        if (codeMap[i] == 'U' || codeMap[i] == 'u') codeMap[i] = codeMap[i] == 'U' ? 'T' : 't';

    // The whole file is built in memory, so a bad label or an error in the model block returns
    // before path is opened.
    std::string out;
    char line[256];
    if (layout == kExtGarliNexus) {
        std::snprintf(line, sizeof line, "#nexus\n\nbegin data;\ndimensions ntax=%u nchar=%zu;\n", nTax,
                      included.size());
        out += line;
        out += "format datatype=dna missing=? gap=-;\nmatrix\n";
    } else {
        std::snprintf(line, sizeof line, "%u %zu\n", nTax, included.size());
        out += line;
    }
    // Labels padded to the longest label plus 4.
    std::vector<std::string> labels(nTax);
    // The width must be known before the first row is written, hence a separate pass over the
    // labels.
    size_t width = 0;
    for (uint32_t i = 0; i < nTax; i++) {
        const char* label = getTaxLabel(data, int(i));
        if (layout == kExtGarliNexus) {
            char buf[256];
            labels[i] = nexusizeString(label, buf, sizeof buf);
        } else {
            char buf[1024];
            labels[i] = phylipLabel(label, true, false, buf, sizeof buf);
            // A tree written back by the program names the taxon unquoted:
            // these characters would end or start something else there.
            if (labels[i].find_first_of("'\"[]:") != std::string::npos)
                return errorMsg(
                    0,
                    "Taxon name \"%s\" holds a character (' \" [ ] :) that cannot be passed to the "
                    "program and read back from its tree.\tRename the taxon (or delete it) before "
                    "the run.",
                    label);
        }
        width = std::max(width, labels[i].size());
    }
    // With a longest label of 10 characters the cells start after 14, and a label of 3 is followed
    // by 11 blanks, so the columns line up.
    width += 4;
    const char missing = layout == kExtBlockedPhylip ? '-' : '?';
    // Only the blocked layout cuts the rows. With 9000 included characters its blocks cover
    // 0-3999, 4000-7999 and 8000-8999; the other layouts use one block as long as the data.
    const size_t block = layout == kExtBlockedPhylip ? kExtBlockChars : included.size();
    // The start == 0 test lets the taxon rows be set up once even with no included characters, and
    // the step of at least 1 keeps the loop moving when block is 0.
    for (size_t start = 0; start < included.size() || start == 0; start += std::max<size_t>(block, 1)) {
        const size_t end = std::min(included.size(), start + block);
        for (uint32_t k = 0; k < nTax; k++) {
            const uint32_t t = order[k];
            if (layout == kExtGarliNexus) out += "  ";
            // The label is repeated in each block, not just in the first one.
            out += labels[t];
            out.append(width - labels[t].size(), ' ');
            for (size_t j = start; j < end; j++)
                appendCell(&out, data, codeMap, int(t), included[j], missing);
            if (end > start) out += '\n';
        }
        out += '\n';
        // The test is made at the end of a block, so 8000 characters give exactly two blocks and
        // no empty third.
        if (layout != kExtBlockedPhylip || end >= included.size()) break;
    }
    if (layout == kExtGarliNexus) {
        out += "  ;\nend;\n";
        if (appendGarliModelBlock(&out, data) != 0) return 1;
    }
    FILE* f = std::fopen(path, "w");
    if (f == nullptr)
        return errorMsg(0, "The data file \"%s\" could not be created (%s).", path, strerror(errno));
    const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose comes first in the condition so that the file is closed even after a short write.
    // Buffered bytes may fail only at this point, so its result counts as well.
    if (std::fclose(f) != 0 || !written)
        return errorMsg(0, "The data file \"%s\" could not be written (%s).", path, strerror(errno));
    return 0;
}

// ---- otherOptions --------------------------------------------------------------

namespace {

constexpr int kOtherSize = 2048;

// The extra options of one program: text serves the coming run, saved is what a restore falls back
// to.
struct OtherText {
    std::string text;  // the value for the command
    std::string saved; // kept for dialogs
};
OtherText gRaxmlOther, gFastTreeOther, gAstralOther;

// Answers the option messages for one text; the three handlers below differ only in the object
// they pass. The result is 0 for success except for kParamMsgChanged, where 1 says that text
// differs from saved. Messages not listed are accepted without effect.
int handleOther(OtherText* other, int message, void* arg) {
    switch (message) {
    case kParamMsgRead: {
        char value[kOtherSize];
        // The token is read into a local buffer first, so a failed read leaves the earlier text in
        // place.
        if (readDelimitedToken(value, sizeof value, "\"\"") != 0) return 1;
        other->text = value;
        return 0;
    }
    // The pointer handed out leads into text and holds only until that text is next changed.
    case kParamMsgText:
        *static_cast<const char**>(arg) = other->text.empty() ? "(none)" : other->text.c_str();
        return 0;
    case kParamMsgChanged:
        return other->text != other->saved;
    case kParamMsgSave:
        other->saved = other->text;
        return 0;
    case kParamMsgRestore:
        other->text = other->saved;
        return 0;
    case kParamMsgFactory:
        other->text.clear();
        return 0;
    default:
        return 0;
    }
}

} // namespace

int getRaxmlOther(int message, CmdParam*, void* arg) {
    return handleOther(&gRaxmlOther, message, arg);
}
int getFastTreeOther(int message, CmdParam*, void* arg) {
    return handleOther(&gFastTreeOther, message, arg);
}
int getAstralOther(int message, CmdParam*, void* arg) {
    return handleOther(&gAstralOther, message, arg);
}
// The pointer goes stale when the text is next read, restored or cleared; addOther copies the
// words out at once.
const char* raxmlOtherOptions() {
    return gRaxmlOther.text.c_str();
}
const char* fastTreeOtherOptions() {
    return gFastTreeOther.text.c_str();
}
const char* astralOtherOptions() {
    return gAstralOther.text.c_str();
}
// Only text is emptied, saved is kept. The search commands call this before parsing their options,
// so words given for one run do not reach the next.
void clearOtherOptions() {
    gRaxmlOther.text.clear();
    gFastTreeOther.text.clear();
    gAstralOther.text.clear();
}

// ---- words ---------------------------------------------------------------------

std::vector<std::string> splitProgramWords(const char* text, bool wholeIfFile) {
    std::vector<std::string> words;
    if (text == nullptr) return words;
    struct stat st;
    // The whole text is tried as a file before any splitting. A folder fails the regular-file
    // test, so its name is split like other text.
    if (wholeIfFile && text[0] != '\0' && stat(text, &st) == 0 && S_ISREG(st.st_mode)) {
        words.emplace_back(text);
        return words;
    }
    std::string word;
    // Kept apart from word.empty(), because a pair of quotes with nothing between them must still
    // give an empty argument.
    bool inWord = false;
    for (const char* p = text; *p != '\0'; p++) {
        const char c = *p;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '\'') {
            inWord = true;
            // Nothing is an escape inside single quotes. The loop stops on the closing quote,
            // which the outer p++ then skips.
            for (p++; *p != '\0' && *p != '\''; p++)
                word.push_back(*p);
            // At the end of the text the outer p++ must not run, as it would step past the
            // terminator. The word gathered so far is added after the loop.
            if (*p == '\0') break;
        } else if (c == '"') {
            inWord = true;
            for (p++; *p != '\0' && *p != '"'; p++) {
                // The backslash is dropped only before a double quote or another backslash; before
                // anything else it stays in the word.
                if (*p == '\\' && (p[1] == '"' || p[1] == '\\')) p++;
                word.push_back(*p);
            }
            if (*p == '\0') break;
        } else if (c == '\\' && p[1] != '\0') {
            // The backslash makes the next character literal, even a blank or a quote. As the last
            // character of the text it fails the test above and is kept as it is.
            inWord = true;
            word.push_back(*++p);
        } else {
            inWord = true;
            word.push_back(c);
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

std::string describeWords(const std::vector<std::string>& words) {
    std::string line;
    for (size_t i = 0; i < words.size(); i++) {
        if (i > 0) line += ' ';
        const std::string& w = words[i];
        // An empty word is not plain, so it shows as two quotes instead of vanishing from the
        // line.
        const bool plain =
            !w.empty() && w.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                              "0123456789_-+=.,/:@%") == std::string::npos;
        if (plain) {
            line += w;
            continue;
        }
        line += '\'';
        for (char c : w) {
            // A single quote cannot stand inside single quotes, so the quoting is closed, an
            // escaped quote written and the quoting reopened: it's becomes 'it'\''s'.
            if (c == '\'')
                line += "'\\''";
            else
                line += c;
        }
        line += '\'';
    }
    return line;
}

// ---- running ---------------------------------------------------------------------

int runProgram(const std::vector<std::string>& argv, const char* folder, bool echo, const char* stdoutFile,
               const char* prefix, const char* name, int* exitStatus) {
    // Set before any return, so after kProgramNotRun or kProgramStopped the caller finds 0 here,
    // not a leftover value. The result code must be checked first.
    if (exitStatus != nullptr) *exitStatus = 0;
    if (argv.empty()) return kProgramNotRun;
    // Output still held back goes out before the child starts, so it stays ahead of what the
    // program prints.
    flushOutputFiles();
    // The pointers borrow from the strings of argv, which must stay unchanged until the child has
    // ended. The null entry marks the end of the vector.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    int outFd = -1;
    if (!echo) {
        // An earlier file of that name is emptied. With O_CLOEXEC this descriptor closes at exec,
        // so the program does not inherit it besides its own standard output.
        outFd = stdoutFile != nullptr ? open(stdoutFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)
                                      : open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (outFd < 0) {
            errorMsg(0, "The output file \"%s\" could not be created (%s).",
                     stdoutFile != nullptr ? stdoutFile : "/dev/null", strerror(errno));
            return kProgramNotRun;
        }
    }
    // Busy mode, prefix and active output are undone in reverse order right after the child ends,
    // before the result is looked at, so the returns below need no clean-up.
    setBusyMode(1);
    const char* savedPrefix = setOutputPrefix(prefix);
    setOutputActive(true);
    // Whatever the program leaves running in its group goes with it.
    const ChildProcess child = {args.data(), folder, outFd, true};
    int32_t exit = 255;
    const int result = runChildProcess(child, &exit);
    // Kept before close and the calls after it, which may overwrite errno before the message uses
    // it.
    const int forkErrno = errno;
    if (outFd >= 0) close(outFd);
    setOutputActive(false);
    setOutputPrefix(savedPrefix);
    setBusyMode(0);
    if (result == kChildPipeFailed) {
        errorMsg(0, "\nAttempt to create pipe failed.");
        return kProgramNotRun;
    }
    if (result == kChildForkFailed) {
        errorMsg(0, "\nThe program could not be started (%s).", strerror(forkErrno));
        return kProgramNotRun;
    }
    reportChildEnd(name, result, exit);
    // A stop gets its own code, so that run can pass it on as 2 and not as a failure.
    if (result == kShellAborted) return kProgramStopped;
    if (exitStatus != nullptr) *exitStatus = exit;
    return kProgramRan;
}

ResultFileInput::ResultFileInput(const std::string& path) : previous_(getActiveInput()) {
    struct stat st;
    // The separate stat tells a file that is not there from one that will not open; readTreeFile
    // returns different codes for the two.
    if (stat(path.c_str(), &st) != 0) {
        missing_ = true;
        errorMsg(102, "File \"%s\" not found.", path.c_str());
        return;
    }
    opened_ = openInputFile(path.c_str(), 0, nullptr, &input_) == kStreamOpened;
    // The new input nests one level below the active one, or at 1 when there was none. After a
    // failed open the earlier input is put back here, because the destructor acts only on an
    // opened file.
    if (opened_)
        input_.nestLevel = uint8_t(previous_ != nullptr ? previous_->nestLevel + 1 : 1);
    else
        setActiveInput(previous_);
}

ResultFileInput::~ResultFileInput() {
    if (opened_) {
        closeInputFile(&input_);
        setActiveInput(previous_);
    }
}

bool makeRunFolder(std::string* out) {
    const char* base = std::getenv("TMPDIR");
    if (base == nullptr || base[0] == '\0') base = "/tmp";
    // A slash is added only when base lacks one: /var/tmp and /var/tmp/ both give /var/tmp/vorn.
    // and the eight places to fill. base is not empty here, so its last character can be read.
    std::string templ = std::string(base) + (base[std::strlen(base) - 1] == '/' ? "" : "/") + "vorn.XXXXXXXX";
    // mkdtemp writes the chosen name over the X characters, so it needs a writable, terminated
    // copy.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) {
        errorMsg(0, "A temporary folder could not be created in \"%s\" (%s).", base, strerror(errno));
        return false;
    }
    *out = buf.data();
    return true;
}

void removeRunFolder(const std::string& folder) {
    // The name is empty when no folder was made. The error_code form keeps a failed removal from
    // throwing, which matters because a destructor calls this.
    if (folder.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// ---- the run frame -----------------------------------------------------------------

ExternalRun::~ExternalRun() {
    // The folder goes first and the termination request is let through second; the other way round
    // the process could end with the folder still there.
    if (!keep) removeRunFolder(folder);
    if (holdsTermination) deferTermination(false);
}

bool ExternalRun::begin(const ExternalProgram* p, bool keepFolder) {
    program = p;
    keep = keepFolder;
    // Termination is deferred before the folder is made, so no signal can fall between the two
    // steps. The flag pairs one deferral with one release, also when makeRunFolder fails.
    if (!holdsTermination) {
        deferTermination(true);
        holdsTermination = true;
    }
    return makeRunFolder(&folder);
}

std::string ExternalRun::path(const char* name) const {
    return folder + "/" + name;
}

bool ExternalRun::setExecutable(const char* executable) {
    // This replaces argv, so it must come before add and addOther; words added earlier would be
    // lost.
    argv = splitProgramWords(executable, true);
    if (argv.empty()) {
        errorMsg(0, "No program is given to start %s (option 'executable').", program->name);
        return false;
    }
    // The program starts inside the run's folder: a path to it relative to
    // the current folder (or to the home folder, "~") is made absolute
    // first.  A bare name is looked up on PATH.
    std::string& path = argv[0];
    // bin/prog and ~/prog are rewritten, /opt/prog and the bare name prog are not.
    if (path[0] == '~' || (path[0] != '/' && path.find('/') != std::string::npos)) {
        char absolute[kPathnameBufferSize];
        expandPathname(path.c_str(), nullptr, absolute);
        path = absolute;
    }
    return true;
}

// Whole-file matching is off here: option text is always split, even if it happens to name a file.
void ExternalRun::addOther(const char* text) {
    for (std::string& w : splitProgramWords(text, false))
        argv.push_back(std::move(w));
}

std::string ExternalRun::commandLine(bool blankAfterAnd) const {
    // Built for display only. The quoting makes the line readable, while run passes folder and
    // argv on unquoted.
    std::string line =
        "cd " + describeWords({folder}) + (blankAfterAnd ? " && " : " &&") + describeWords(argv);
    if (!shownRedirect.empty()) line += " " + shownRedirect;
    return line;
}

int ExternalRun::run(bool echo, const char* stdoutName, bool startMessages, bool blankAfterAnd) {
    if (startMessages) {
        myprintf("\nStarting %s with command line: %s\n", program->name, commandLine(blankAfterAnd).c_str());
        myprintf("%s", program->beginning);
        setStatusText("%s", program->statusLine);
    }
    const int saved = setLongOperationStatus(1);
    int exit = 0;
    // Held in a local variable because runProgram gets a pointer into it.
    const std::string outPath = stdoutName != nullptr ? path(stdoutName) : std::string();
    const int r = runProgram(argv, folder.c_str(), echo, stdoutName != nullptr ? outPath.c_str() : nullptr,
                             "| ", argv[0].c_str(), &exit);
    setLongOperationStatus(saved);
    if (startMessages) clearStatusText();
    // exit means something only after kProgramRan, so the other results are sorted out first.
    if (r != kProgramRan) return r == kProgramStopped ? 2 : 1;
    if (exit != 0) {
        // failure serves as the format string, so each program's text must take the name as %s and
        // then the code as %d.
        myprintf(program->failure, program->name, exit);
        return 1;
    }
    return 0;
}

// ---- reading the trees back ------------------------------------------------------------

namespace {

// The trees held before a read, put back when the read fails.
struct SavedTrees {
    TreeBuf* copy = nullptr;
    uint32_t count = 0;
    bool rooted = false;
    // The copy is taken before the read, since kKeepReplace puts new trees in place of those held.
    // The destructor frees it whether or not it was needed.
    explicit SavedTrees(DataInfo* data) {
        TreeBuf* tb = getMainTreeBuffer(data);
        if (tb != nullptr) {
            count = numTreesInBuffer(tb);
            rooted = areTreesRooted(tb);
            copy = cloneTreeBuffer(tb, true);
        }
    }
    ~SavedTrees() { destroyTreeBuffer(copy); }
    // Without a copy, as when there was no buffer before the read, whatever the failed read left
    // is dropped by setting the count to 0. Rootedness and tree status are set again after the
    // trees are back.
    void restore(DataInfo* data) {
        TreeBuf* tb = getMainTreeBuffer(data);
        if (tb == nullptr) return;
        if (copy != nullptr) {
            copyTreeBuffer(copy, tb);
        } else {
            setNumTreesInBuffer(tb, 0);
        }
        setRootededness(tb, rooted);
        initTreeStatus(1);
    }
};

// Reads the trees of path (a Newick file, or a NEXUS file with a TREES
// block) in the keep mode given (kKeepReplace: into the main buffer in place
// of the trees held; kKeepNothing: each to the tree sink): 0 read, -1 the
// file is missing (reported), 1 after an error.  phylipNames: the tips carry
// the PHYLIP forms of the labels.
int readTreeFile(const std::string& path, bool phylipNames, int mode) {
    // Must live to the end of the function, because the calls below read from the active input.
    ResultFileInput input(path);
    if (input.missing()) return -1;
    if (!input.opened()) return 1;
    int result = 0;
    uint32_t flags = kTreesStoreLengths | (phylipNames ? kTreesPhylipNames : 0);
    // The first character decides the format: an opening parenthesis means bare Newick, # means
    // NEXUS and needs a TREES block, and anything else is refused.
    const int c = peekNextChar(nullptr);
    if (c == '(')
        flags |= kTreesBareFile;
    else if (c != '#' || findNextTreesBlk() != 0)
        result = errorMsg(0, "File \"%s\" does not hold a tree description.", path.c_str());
    if (result == 0) {
        result = processTreesBlock(mode, flags, 1, -1, false, false, true, false);
        // A file may parse and still hold no tree. Treating that as an error makes the caller
        // restore the old trees; with kKeepNothing the caller counts the trees itself.
        if (result == 0 && mode == kKeepReplace && numTreesInMainBuffer(nullptr) == 0)
            result = errorMsg(0, "File \"%s\" does not hold a tree description.", path.c_str());
    }
    return result;
}

// Each bootstrap tree read is added to the group tally as one replicate.
int tallyBootstrapTree(Tree* tree, uint32_t number, double, void* context) {
    // context is the caller's replicate counter. number - 1 makes tree 3 replicate index 2, and
    // the counter rises only after the tally has taken the tree.
    auto* count = static_cast<uint32_t*>(context);
    if (updateBootGroups(tree, activeDataInfo(), 6, false, number - 1, 0, false) != 0) return 1;
    ++*count;
    return 0;
}

} // namespace

int readExternalTree(const ExternalRun& run, const char* file, bool show, int style) {
    DataInfo* data = activeDataInfo();
    const char* name = run.program->name;
    setStatusText("Reading tree from %s...", name);
    SavedTrees saved(data);
    const int r = readTreeFile(run.path(file), run.program->phylipNames, kKeepReplace);
    clearStatusText();
    // With the file missing the read never began, so there is nothing to restore.
    if (r < 0) return 0;
    if (r != 0) {
        saved.restore(data);
        myprintf("\nNo tree was read from %s; the trees in memory are unchanged.\n", name);
        return 1;
    }
    initTreeStatus(1);
    if (!show) {
        myprintf("\nTree from %s stored in tree buffer.\n", name);
        return 0;
    }
    TreeBuf* tb = getMainTreeBuffer(data);
    // Only tree 1 is drawn, whatever the file held. The trees are already in the buffer, so an
    // error from here on concerns the display alone.
    Tree* tree = createTreeN(getTreeBufMaxTips(tb), data->ntax, 1);
    if (tree == nullptr) return errorMsg(0, "Not enough memory to show the tree.");
    int result = getTree(tb, 1, tree);
    if (result == 0) result = optimizeAndRootTree(tree, data, 1, false, true);
    if (result == 0) {
        myprintf("\nTree from %s (also stored in tree buffer):\n", name);
        result = drawTree(tree, style, 0, false, data);
    }
    destroyTree(tree, 1);
    return result;
}

int readExternalBootstrapTrees(const ExternalRun& run, const char* file) {
    DataInfo* data = activeDataInfo();
    const char* name = run.program->name;
    // Every tree the program wrote is tallied as it is read: none is stored,
    // so the number of trees the buffer holds does not limit the replicates.
    if (initBootjackBookkeeping(data->nActive) != 0)
        return errorMsg(0, "Not enough memory for the bootstrap consensus.");
    setStatusText("Reading bootstrap trees from %s...", name);
    uint32_t replicates = 0;
    // The sink holds the address of a local counter. It is taken out right after the read, before
    // any return, or a later read would write to a variable that is gone.
    setTreeReadSink(tallyBootstrapTree, &replicates);
    int r = readTreeFile(run.path(file), run.program->phylipNames, kKeepNothing);
    setTreeReadSink(nullptr, nullptr);
    clearStatusText();
    // No tree is stored in this mode, so the counter is the only sign of a file without trees.
    if (r == 0 && replicates == 0)
        r = errorMsg(0, "File \"%s\" does not hold a tree description.", run.path(file).c_str());
    if (r != 0) {
        // The tally is released before the missing file (below 0) and the error part ways; the
        // later exits release it too.
        deallocBootjackBookkeeping();
        if (r < 0) return 0;
        myprintf("\nNo trees were read from %s; the trees in memory are unchanged.\n", name);
        return 1;
    }
    myprintf("\n%u bootstrap replicates read from %s\n", replicates, name);
    // The consensus is also kept as the special tree of a bootstrap (kind 5).
    if (allocSpecialTreeData(1) != 0) {
        deallocBootjackBookkeeping();
        return errorMsg(0, "Not enough memory for the bootstrap consensus.");
    }
    // Uses the groups tallied above, so the bookkeeping can be released only after this call.
    r = computeAndOutputBootJackTree(nullptr, data, data->nActive, -1, false, 50, 5, false, 5, "bootstrap");
    deallocBootjackBookkeeping();
    return r;
}
