// The front end: the one table through which the libraries reach the user's
// terminal or window.  The console (and later the GUI) fills it once at
// start-up with setFrontEnd; io, cmd and the data set call its entries and
// never the console itself.  Until it is filled, and for every entry left
// null, a quiet default stands in: no typed input, no prompt, no beep, every
// question takes its default, the run counts as non-interactive, no progress
// is drawn and lines go nowhere.  A test installs a scripted table the same
// way, without a terminal.
#pragma once

#include <cstdarg>

struct DocInfo;
struct ProgData;
struct ResizText;

struct FrontEnd {
    // Typed input: the next character of the current command, reading new
    // lines as needed (-1 at the end), and one step back so that the
    // tokenizer can push back what it read ahead of a token.
    int (*readChar)();
    void (*unreadChar)();
    // The prompt shown for typed commands.
    const char* (*prompt)();
    void (*beep)();
    // Questions.  standardAlert returns the 1-based button number (0: could
    // not be shown); queryAlert 1 yes, 0 no, -1 could not be asked;
    // queryChoice the index of the chosen letter in allowed.
    int (*standardAlert)(int type, const char* message, const char* explanation, const char* title,
                         const char* button1, const char* button2, const char* button3, int defaultButton,
                         int cancelButton);
    int (*queryAlert)(bool defaultYes, const char* text);
    int (*queryChoice)(const char* question, const char* extra, char defaultLetter, const char* allowed);
    // An integer typed in answer to text; defaultValue when nothing is typed.
    int (*queryInteger)(const char* text, int defaultValue);
    // Whether questions are answered by their defaults without asking.
    bool (*nonInteractive)();
    // Draws a progress record.
    void (*drawProgress)(ProgData* record);
    // Receives each finished output line.
    void (*lineSink)(const char* line);
    // Decides whether the program may quit now (asks about unsaved work).
    bool (*okToQuit)(int flag);
    // Busy mode changed (command-area controls, cursor).
    void (*busyChanged)(bool busy);
    // Editor documents of the graphical builds (the console has none): a
    // snapshot of a document's text for an input to read, with the document's
    // name (0; 1 when it cannot be made), the end of its reading, and the
    // document whose editor window holds the file at path (null: none).
    int (*beginDocumentInput)(DocInfo* doc, ResizText** text, const char** name);
    void (*endDocumentInput)(DocInfo* doc, ResizText* text);
    DocInfo* (*editorDocumentOfFile)(const char* path);
    // A command chosen from a menu asks for the dialog of its option list
    // instead of reading options: 0 after OK (the dialog set the options),
    // 1 when it was cancelled or the command cannot run (reported),
    // kNoCommandDialog when the list has no dialog or none is wanted (the
    // options are then read as typed).  The console has no dialogs.
    int (*commandDialog)(int optionListId);
};
constexpr int kNoCommandDialog = -2;

// Installs the table (a copy is kept; null entries get the defaults) and
// hands its alert, progress and line-sink entries, where set, to the modules
// that use them (a test that installs only questions keeps its own sink).
void setFrontEnd(const FrontEnd& table);
// The installed table; every entry is callable.
const FrontEnd& frontEnd();
