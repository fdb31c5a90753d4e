// Command options: the records of declared options and the parser that reads
// a command's options against them.
//
// An option list is never stored.  It is built when it is needed by running
// the program's declaration table (installed with setCmdParamTraverser) on a
// list id: a counting pass, then a filling pass that calls the do_*_Parm
// operations below once per option.  The parser saves every option's value
// before it reads anything; an error or a usage request ("?") restores them
// all, so a command takes either all of its options or none.  Apply functions
// run only after the whole option text was read, so they see the final values
// of all options together.
//
// Options write straight into the program variables they are bound to.  The
// records carry the value the variable had when the list was built or saved
// (`savedValue`) and, for persistent options, the factory value.
//
// Everything here runs on the thread that runs commands; one command runs at a
// time, so the process-wide `cmdOpt` needs no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct ResizText;

// ---- types and flags ------------------------------------------------------

// Option types: the low 5 bits of CmdParam::typeFlags.
enum CmdParamType : int32_t {
    kParamYesNo = 0,      // byte: yes/no; bare keyword 1, "no" + keyword 0
    kParamTwoNames = 1,   // byte: first value name 0, any other 1
    kParamInt = 2,        // int32
    kParamIntOrWord = 3,  // int32: an integer, or a value name meaning 0
    kParamIntOrNo = 4,    // int32: an integer, or "no" (0); bare keyword 1
    kParamReal = 5,       // double
    kParamRealOrNo = 6,   // double: a real, or "no" (0.0)
    kParamChar = 7,       // int32: one character; 0 = undefined
    kParamText = 8,       // caller's buffer of kParamTextSize bytes
    kParamFxn = 9,        // read and kept by the option's handler
    kParamLongText = 10,  // caller's buffer of kParamLongTextSize bytes (file names)
    kParamSeed = 11,      // four uint32 words
    kParamEnum = 12,      // int32: index of a value name
    kParamEnumYesNo = 13, // int32: as kParamEnum; bare keyword 1, "no" + keyword 0
    kParamCompanion = 14, // int32 without keyword: only saved and restored with the list
    kParamSeparator = 15, // a heading in listings; its keyword is the heading text
};
constexpr int32_t kParamTypeMask = 0x1F;

// Flags above the type.
constexpr int32_t kParamNonpersistent = 0x80; // applies to one execution; listed with '*'
constexpr int32_t kParamNoValue = 0x100;      // listed as "(none)"
constexpr int32_t kParamHidden = 0x200;       // not listed; never makes a keyword ambiguous
constexpr int32_t kParamFactory = 0x400;      // has a factory value
constexpr int32_t kParamNotStored = 0x800;    // with kParamFactory: never in the settings store
constexpr int32_t kParamStoreOnly = 0x1000;   // settings store only: not a keyword of the command
constexpr int32_t kParamCount = 0x2000;       // a count: negative values refused (set for unsigned variables)

// Text capacities (characters; the buffers hold one byte more).
constexpr int kParamTextChars = 255;
constexpr int kParamTextSize = kParamTextChars + 1;
constexpr int kParamLongTextChars = 1023;
constexpr int kParamLongTextSize = kParamLongTextChars + 1;
constexpr int kParamKeywordChars = 15; // a typed keyword is read as its first 15 characters
// Size of the buffers given to typeString and curDefltString.
constexpr int kParamDisplaySize = 1024;

// A value name that starts with this byte is a hidden synonym: the next byte
// is the value it stands for and the name starts after it.  Synonyms are
// accepted when typed and never shown.  Two options bound to one variable
// whose value lists differ (a hidden alias with fewer names than the visible
// option) map their extra names to the visible option's values this way.
constexpr char kValueSynonym = '\b';

// Messages to the handler of a function option.  The third argument is the
// option's variable unless said otherwise.
enum CmdParamMsg : int {
    kParamMsgMatched = 0,   // keyword matched, before "=": -1 read everything, 0 go on, other: error
    kParamMsgRead = 1,      // read the value after "=": 0 success
    kParamMsgText = 2,      // third argument: const char** to set to the current value's text
    kParamMsgFactory = 3,   // set the factory value (third argument: first word of savedValue)
    kParamMsgValueList = 4, // write the allowed values into cmdOpt.scratch (third argument null)
    kParamMsgCreated = 5,   // record created (third argument null): non-zero fails the list
    kParamMsgDestroy = 6,   // record destroyed (third argument: first word of savedValue)
    kParamMsgChanged = 7,   // non-zero when changed since saved (third argument null)
    kParamMsgSave = 8,      // save the current value
    kParamMsgRestore = 9,   // restore the saved value
    kParamMsgEcho = 10,     // echo for a command equivalent (no echo in the console build)
};

// ---- records --------------------------------------------------------------

struct CmdParam;
using CmdParamHandler = int (*)(int message, CmdParam* param, void* arg);
// Called for every option of a list after a successful parse; 0 accepts, any
// other result rejects the whole command line (all values are restored).
using CmdParamApplyFxn = int (*)(CmdParam* param);

// A saved or factory value: the value itself, or for texts a buffer of the
// option's capacity plus one byte.
union CmdParamValue {
    uint8_t byte;
    int32_t i32;
    double real;
    uint32_t seed[4];
    char* text;
    void* word; // first word, passed to handlers
    unsigned char raw[16];
};

struct CmdParam {
    const char* keyword;     // as typed (mixed case); separator: heading; companion: null
    const char* group;       // settings group, or null
    int32_t typeFlags;       // type | flags
    void* variable;          // program variable (texts: the buffer), or null
    CmdParamHandler handler; // function options only
    const char* valueNames;  // NUL-separated names ended by an empty name; texts and
                             // function options: a placeholder for listings
    const char* help;        // lines "left\tdescription" or plain, each ending in '\n'
    CmdParamApplyFxn applyFxn;
    int32_t valueSize; // 1, 4, 8 or 16 for options with a factory value; else 0
    CmdParamValue savedValue;
    CmdParamValue factoryValue;
};

struct CmdParamList {
    CmdParam* items;            // records in declaration order
    const void* lookupVariable; // lookup mode: the variable sought
    const char* lookupKeyword;  // lookup mode: its keyword, once found
    const char* lookupValueNames;
    uint32_t count;       // records filled
    uint32_t total;       // records counted
    uint8_t failed;       // a declaration failed (memory, or a handler refused)
    uint8_t settingsOnly; // only options with kParamFactory and without kParamNotStored
    uint8_t countingPass; // declarations only count
    uint8_t lookupMode;   // declarations only look for lookupVariable
};

// The process-wide command-option state.
struct CmdOptState {
    // Table entry of the command whose handler is running, or null.  Its first
    // field is the command's name (const char*); the command loop sets it.
    const void* cmdEntry;
    // The option list of the running command when the command takes options
    // first (see the command loop), else -1; the command loop sets it.
    int32_t runningOptionList;
    bool showAbbrev;        // `Set showAbbrev`: show shortest distinguishing prefixes in capitals
    char scratch[256];      // value lists of enumerations and function options
    ResizText* defaultText; // built by makeCurDefaultString; null until initialised
};
extern CmdOptState cmdOpt;

// The running command's name, or "(unknown)" when no command is running.
const char* cmdOptCommandName();

// Creates and frees the growable text of cmdOpt (capacity 256).  The first
// returns the memory-error status (0 when it was created).
int zek_initializeCmdOptions();
void zek_finalizeCmdOptions();

// ---- the program's declarations ---------------------------------------------

// The program's declaration table: declares the options of a list id into the
// list (one do_*_Parm call per option), after clearing list->failed; returns
// list->failed.  A list id that declares nothing leaves the list empty.
using CmdParamTraverser = int (*)(int listId, CmdParamList* list);
// Installs the table; returns the previous one.
CmdParamTraverser setCmdParamTraverser(CmdParamTraverser traverser);
// Runs the installed table; without one nothing is declared and 0 is returned.
int forwardTraverseCmdParamList(int listId, CmdParamList* list);

// A function shown each option the user gives, once its value is stored and
// before the list's apply functions run (a test driver bounds what the
// options may ask for with it); null for none.  Returns the previous one.
using CmdParamStoredHook = void (*)(CmdParam* param);
CmdParamStoredHook setCmdParamStoredHook(CmdParamStoredHook hook);

// Shows the usage of the running command with the option settings of list
// (after an option token "?").  The default prints the option table alone.
using CmdUsageFxn = void (*)(CmdParamList* list);
CmdUsageFxn setCmdUsageFxn(CmdUsageFxn fxn);

// ---- declaration operations (called only from the declaration table) -------
// Note the argument orders: the text and function declarations take the
// keyword first and the group second, the others the group first.

void do_Gen_Parm(const char* group, const char* keyword, int32_t type, int32_t flags, void* variable,
                 const void* factory, int32_t valueSize, CmdParamApplyFxn apply, const char* valueNames,
                 const char* help, CmdParamList* list);
void do_Bool_Parm_(const char* group, const char* keyword, int32_t type, int32_t flags, void* variable,
                   uint8_t factory, CmdParamApplyFxn apply, const char* valueNames, const char* help,
                   CmdParamList* list);
void do_Int_Parm_(const char* group, const char* keyword, int32_t type, int32_t flags, void* variable,
                  int32_t factory, CmdParamApplyFxn apply, const char* valueNames, const char* help,
                  CmdParamList* list);
void do_Flt_Parm(const char* group, const char* keyword, int32_t type, int32_t flags, double* variable,
                 double factory, CmdParamApplyFxn apply, const char* help, CmdParamList* list);
void do_Seed_Parm_(const char* group, const char* keyword, int32_t type, int32_t flags, void* variable,
                   uint32_t factory, CmdParamApplyFxn apply, const char* help, CmdParamList* list);
void do_String_Parm(const char* keyword, const char* group, int32_t type, int32_t flags, char* variable,
                    const char* factory, CmdParamApplyFxn apply, const char* valueNames, const char* help,
                    CmdParamList* list);
void do_Fxn_Parm(const char* keyword, const char* group, int32_t type, int32_t flags, void* variable,
                 CmdParamHandler handler, CmdParamApplyFxn apply, const char* valueNames, const char* help,
                 CmdParamList* list);
void do_Separator(const char* heading, const char* group, int32_t type, int32_t flags, void* variable,
                  CmdParamHandler handler, CmdParamApplyFxn apply, const char* valueNames, const char* help,
                  CmdParamList* list);

// Typed fronts of the declarations whose variable size depends on the type:
// a mismatch between a variable and its option's storage does not compile.
// A null variable (an option that sets nothing) is accepted.
template <class T>
inline void do_Bool_Parm(const char* group, const char* keyword, int32_t type, int32_t flags, T* variable,
                         uint8_t factory, CmdParamApplyFxn apply, const char* valueNames, const char* help,
                         CmdParamList* list) {
    static_assert(sizeof(T) == 1, "yes/no and two-name options are stored in one byte");
    do_Bool_Parm_(group, keyword, type, flags, variable, factory, apply, valueNames, help, list);
}
template <class T>
inline void do_Int_Parm(const char* group, const char* keyword, int32_t type, int32_t flags, T* variable,
                        int32_t factory, CmdParamApplyFxn apply, const char* valueNames, const char* help,
                        CmdParamList* list) {
    static_assert(sizeof(T) == 4, "integer, character and enumeration options are stored in 32 bits");
    // A negative value would wrap to a huge count in an unsigned variable.
    if constexpr (std::is_unsigned_v<T>) flags |= kParamCount;
    do_Int_Parm_(group, keyword, type, flags, variable, factory, apply, valueNames, help, list);
}
template <class T>
inline void do_Seed_Parm(const char* group, const char* keyword, int32_t type, int32_t flags, T* variable,
                         uint32_t factory, CmdParamApplyFxn apply, const char* help, CmdParamList* list) {
    static_assert(sizeof(T) == 16, "seeds are four 32-bit words");
    do_Seed_Parm_(group, keyword, type, flags, variable, factory, apply, help, list);
}

// ---- lists ----------------------------------------------------------------

// A new list of the options of listId (with settingsOnly, only those with
// kParamFactory and without kParamNotStored); null when memory runs out or a
// declaration failed.
CmdParamList* createCmdParamList(int listId, int settingsOnly);
// createCmdParamList (all options) followed by saveOriginalCmdParamVals.
CmdParamList* allocAndSaveParamVals(int listId);
// Frees the text buffers, sends kParamMsgDestroy to function options and frees
// the list.  Null accepted; returns null.
CmdParamList* destroyCmdParamList(CmdParamList* list);
CmdParam* getCmdParamListArray(CmdParamList* list);
uint32_t getCmdParamListSize(const CmdParamList* list);

void saveOriginalCmdParamVals(CmdParamList* list);
void restoreCmdParamVals(CmdParamList* list);
// Copies one value of the record's type from src to dst.  For texts src is
// the text and dst points to the destination buffer's pointer; at most the
// option's capacity is copied.  Nothing for function options.
void copy1ParamVal(const CmdParam* param, const void* src, void* dst);
bool isStringParam(const CmdParam* param);

// Reads the options of listId from the active input up to one of the
// terminator characters (null: ";").  With a context text an unrecognised
// keyword is warning 144 and is skipped with its value; without one it is
// error 143.  Returns the terminator that ended the options (> 0) after all
// apply functions accepted; 0 after an error; -1 after a usage request ("?").
// On 0 and -1 every option of the list has the value it had on entry.
int getCmdParams(int listId, const char* terminators, const char* context);
// The options of a command: chosen from a menu, the command's dialog sets
// them (';' after OK, 0 after Cancel or when the dialog found nothing to
// work on); typed, or for a command without a dialog or with Shift held,
// they are read as getCmdParams reads them up to ";".
int getCmdParamsOrDialog(int listId);
// Whether the last getCmdParams read a value for the option of variable
// (the user typed it, as opposed to its keeping its value).
bool cmdParamGiven(const void* variable);
// The replace argument of the output openers for a `replace` option just
// read: kReplaceYes when set, kReplaceNo when the user gave "replace=no" in
// this command (see applyReplaceOption), else kReplaceAsk.
int replaceChoice(const bool* replace);

// Stores text as a value of the record's type at dst (the variable, or a
// record's saved or factory slot).  0 when valid and stored; 1 otherwise
// (dst unchanged; the error is reported when report is set).
int set1CmdParamValue(CmdParam* param, const char* text, int report, void* dst);
// Calls every apply function in list order; 1 at the first refusal, else 0.
int runAuxFunctions(CmdParamList* list);
// True when the variable differs from savedValue.
bool cmdParamChanged(CmdParam* param);
bool cmdParamValueIsNonzero(const CmdParam* param);

// Enumeration lookup: the value text stands for (exact name, else a unique
// prefix); -1 when nothing matches, -2 when ambiguous.
int paramValueNum(const char* valueNames, const char* text);
// The n-th entry (counting every entry, synonyms by their name), or null.
const char* enumValue(const char* valueNames, int n);
// The name shown for value v: the ordinary entry at index v, else a hidden
// synonym standing for v; null when there is none.
const char* enumNameForValue(const char* valueNames, int v);

// The keyword of the first option of listId bound to variable, else "unknown".
const char* optionName(int listId, const void* variable);
// The n-th value name of that option, else "unknown".
const char* optionEnumString(int listId, const void* variable, int n);
// The first record with exactly this group and keyword (case-sensitive), else
// null; records without group or keyword never match.
CmdParam* findMatchingCmdParam(const char* group, const char* keyword, CmdParamList* list);
// Sets every option of listId that has a factory value to it and, unless
// skipApply, then runs the apply functions in order (stopping at the first
// refusal).  0, or 1 when the list cannot be built.
int setCmdParamValsToFactorySettings(int listId, int skipApply);

// Description of the accepted values ("no|yes", "<integer-value>", ...) into
// buffer (kParamDisplaySize bytes); returns buffer.
char* typeString(const CmdParam* param, char* buffer);
// The value as text into buffer (kParamDisplaySize bytes): from savedValue
// when useSaved is set or the option is nonpersistent, else from the variable.
char* curDefltString(CmdParam* param, int useSaved, char* buffer);
// The keyword as listings show it (at most 15 characters); with showAbbrev the
// shortest prefix that tells it from every other keyword of the list is in
// capitals.  out holds kParamKeywordChars + 1 bytes.  Returns out.
char* keywordForDisplay(const CmdParamList* list, const CmdParam* param, char* out);

// Error 141 for keyword and text, with explanation (or the standard one when
// null).  Returns 1.
int errMsgBadParamValue(const char* keyword, const char* text, const char* explanation);

// Format into the growable text of cmdOpt (at most 2047 characters):
// replacing its content, or appending.  Both return the text.
const char* makeCurDefaultString(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* printfToDefaultString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- ready-made apply functions and handlers --------------------------------

// For apply functions of integer options with a lower bound: 0 when the
// option's value is at least minimum, else error 141 naming the option and
// its value (the command then fails and every option keeps its old value).
int checkIntAtLeast(CmdParam* param, int32_t minimum);

// Apply function of the `replace` option of output files (a yes/no option):
// when the user typed it, its value becomes the running command's choice for
// all of its outputs (setKeepExistingOutputs: "no" keeps existing files);
// an option not typed leaves the choice as it is, so a later list of the same
// command cannot take back a "replace=no" given before it.  Returns 0.
int applyReplaceOption(CmdParam* param);
// Apply function of options kept only so that old input parses: a non-zero
// value prints a note and is set back to zero.  Returns 0.
int outputUnsupportedMsg(CmdParam* param);
// Handler of removed function options: prints a note on the match and skips
// "=" and its value; returns -1 (everything read) for the match, else 0.
int notifyOptionGone(int message, CmdParam* param, void* arg);

// For handlers of options that hold an integer or a word meaning 0 (e.g.
// "all"): word is the word, or with wordList a value-name list.  Message 1
// returns 0, 1 at the end of input, or 999 for a value that is neither (the
// caller reports it); message 2 sets *(const char**)out; the saved value is
// kept in the record's savedValue.
int readIntFxnParamHelper(int message, CmdParam* param, void* out, int32_t* variable, const char* word,
                          int wordList, int32_t factory);

// The variable of a file-name option.
struct FilenameCmdParam {
    char* path;             // pathname buffer (1024 bytes), allocated when first needed
    const char* defaultExt; // extension of the default name, e.g. ".tre"
    bool isDefault;         // path was made from the default base name
};
// Handler of file-name options (variable: FilenameCmdParam).
int handleFilenameCmdParam(int message, CmdParam* param, void* arg);
// The base of default output names: the data file's name, else the executed
// file's, else the program id (the application name in lower case).
const char* makeBaseFilenameForCmdParam();
void deallocFilenameCmdParamBuffer(FilenameCmdParam* option);
void setFilenameDefaultExt(FilenameCmdParam* option, const char* extension);

// ---- options and commands whose owners are not built yet --------------------

// Function options whose real handlers come with later subsystems keep their
// text in a KeptOptionText, saved and restored with the other options.
struct KeptOptionText {
    char text[256];
    char saved[256];
};
// The generic handler of such options: reads the whole value (a token with
// the ranges and steps that continue it, or a parenthesised list) and keeps
// its text in the option's variable (a KeptOptionText).
int keepOptionTextHandler(int message, CmdParam* param, void* arg);
// The same for an option whose factory value is the text `factory`.
int keepOptionTextWithFactory(int message, CmdParam* param, void* arg, const char* factory);
// The same for an option whose factory value is no text.
int keepOptionTextFactoryHandler(int message, CmdParam* param, void* arg);

// What the handler of a command not built yet does: reads the command's
// options (their errors, "?" and persistent values as the real command will
// have them; a command whose syntax is more than options has the rest of its
// statement skipped), then prints that the running command is not available
// in this version yet.  Returns 1, or 0 after a usage request.
int reportCommandNotAvailable();
// What the reader of a block not built yet does: prints a note that `name`
// blocks cannot be read yet and skips the block through its END; returns a
// loop result (1 when the input ended first, else 0).
int skipBlockNotYetRead(const char* name);
