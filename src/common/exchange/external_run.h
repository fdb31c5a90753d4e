// Runs of outside tree programs on the active data or trees: the data files
// written for them, the temporary folder they run in, the start of the
// program and the reading of its trees.
//
// A program is started from an argument vector, never through a shell: the
// `executable` setting and the `otherOptions` text are split into words
// here (blanks separate words; single quotes, double quotes and a backslash
// keep blanks and quotes inside one word), so that no path, taxon name or
// option text is ever read by a shell.  The program runs in the temporary
// folder, in a process group of its own: a confirmed stop ends the whole
// group.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zek/io/stream.h"

struct CmdParam;
struct DataInfo;
struct RNGState;

// Layouts of writeDataForExternalTreeSearch.
enum ExternalDataLayout : int {
    kExtRelaxedPhylip = 0, // one row per taxon, missing '?'
    kExtGarliNexus = 1,    // NEXUS data block and the model block
    kExtBlockedPhylip = 2, // blocks of at most kExtBlockChars characters, missing '-'
};
constexpr uint32_t kExtBlockChars = 4000;

// Character c is neither excluded nor eliminated.
bool isIncludedChar(const DataInfo* data, uint32_t c);

// Writes the active taxa and included characters of data to path in layout;
// with rng the taxa appear in a random order (printed first).  0, or 1 after
// a reported error (the data cannot be prepared, the file cannot be written).
int writeDataForExternalTreeSearch(DataInfo* data, const char* path, int layout, RNGState* rng);

// The function-option handlers of the three `otherOptions` options (a text
// between double quotes of up to 2047 characters, applying to one command).
int getRaxmlOther(int message, CmdParam* param, void* arg);
int getFastTreeOther(int message, CmdParam* param, void* arg);
int getAstralOther(int message, CmdParam* param, void* arg);
// The texts last read ("" when none); clearOtherOptions empties all three.
const char* raxmlOtherOptions();
const char* fastTreeOtherOptions();
const char* astralOtherOptions();
void clearOtherOptions();

// Splits text into words (see the head of this file).  An unclosed quote is
// taken to close at the end.  A text that names an existing file as a whole
// is one word, so that an executable's path may hold blanks unquoted.
std::vector<std::string> splitProgramWords(const char* text, bool wholeIfFile);
// The words joined by blanks, each quoted for reading when it holds a blank,
// a quote or a character a shell treats specially (for messages only).
std::string describeWords(const std::vector<std::string>& words);

// Result codes of runProgram (as the shell runner's).
enum { kProgramRan = 0, kProgramNotRun = 1, kProgramStopped = 2 };

// Runs argv[0] (found on PATH when it has no '/') with argv in folder.
// echo: standard output and error are copied to the output with prefix;
// otherwise standard output goes to stdoutFile (a path; null: discarded) and
// standard error is copied.  name is the program's name in messages.
// *exitStatus receives the exit status (127 when the program could not be
// started, 128 + signal when killed).  Prints the runner's messages for a
// stop and for a non-zero exit.
int runProgram(const std::vector<std::string>& argv, const char* folder, bool echo, const char* stdoutFile,
               const char* prefix, const char* name, int* exitStatus);

// A new folder "<TMPDIR or /tmp>/vorn.XXXXXXXX" into out; false (reported)
// when none could be made.
bool makeRunFolder(std::string* out);
// Removes folder and everything in it.
void removeRunFolder(const std::string& folder);

// Display names and messages of one program's run.
struct ExternalProgram {
    const char* name;       // "RAxML", "Garli", "FastTree", "Astral"
    const char* beginning;  // "\nBeginning RAxML tree search...\n\n"
    const char* statusLine; // "RAxML search is in progress..."
    const char* failure;    // "\n%s search failed, return code = %d\n" name
    bool phylipNames;       // its trees name the taxa by the PHYLIP forms of the labels
};

// A file a program wrote, made the active input for its reader while open:
// the input that was active comes back when the object goes.
class ResultFileInput {
  public:
    // Opens path; when it is missing, says so (error 102) and leaves the
    // object closed.
    explicit ResultFileInput(const std::string& path);
    ~ResultFileInput();
    ResultFileInput(const ResultFileInput&) = delete;
    ResultFileInput& operator=(const ResultFileInput&) = delete;
    bool missing() const { return missing_; }
    bool opened() const { return opened_; }

  private:
    InputInfo* previous_;
    InputInfo input_{};
    bool missing_ = false;
    bool opened_ = false;
};

// One run of an outside program (the frame shared by the commands).  The
// folder is made by begin and removed by the destructor unless keep is set.
// While the folder exists, a request to end the program (SIGTERM, SIGHUP)
// waits until the run is stopped and the folder removed.
struct ExternalRun {
    const ExternalProgram* program = nullptr;
    std::string folder;
    bool keep = false;
    bool holdsTermination = false;
    std::vector<std::string> argv; // program words and arguments
    std::string shownRedirect;     // "> file" shown after the arguments (messages only)
    ~ExternalRun();
    // Makes the folder; false (reported) when it cannot.
    bool begin(const ExternalProgram* p, bool keepFolder);
    // folder + "/" + name.
    std::string path(const char* name) const;
    // Starts the program words from executable (false, reported, when it is
    // empty) and appends arguments.
    bool setExecutable(const char* executable);
    void add(const std::string& word) { argv.push_back(word); }
    void addOther(const char* text); // the words of an otherOptions text
    // The line shown for the run: "cd <folder> && <words>".
    std::string commandLine(bool blankAfterAnd = true) const;
    // Runs the program (start messages, status line); 0 ran with exit code
    // 0, 1 failed (reported), 2 stopped by the user.
    int run(bool echo, const char* stdoutName, bool startMessages = true, bool blankAfterAnd = true);
};

// Reads the trees of file (in the run's folder; Newick, or NEXUS with a
// TREES block) into the main tree
// buffer in place of the trees held.  The trees held stay when the file is
// missing or does not parse.  With show, the tree is rooted and drawn in
// style (kDiagram...), else a line says it was stored.  0 read (or file
// missing: reported, 0 as the run itself succeeded), 1 after a reported
// error.
int readExternalTree(const ExternalRun& run, const char* file, bool show, int style);
// Reads the replicate trees of file and puts their majority-rule consensus
// (50%) in the tree buffer in place of the trees held, and prints it.  0, or
// 1 after a reported error (the trees held stay).
int readExternalBootstrapTrees(const ExternalRun& run, const char* file);
