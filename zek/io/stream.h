// Streams and input sources.
//
// A Stream is an open file with the program's open flags: opening applies the
// program's rules for replacing (asking before a typed command replaces a
// file), locking (an advisory whole-file lock against other instances) and
// reporting; closing reports I/O errors.
//
// An InputInfo is one source of characters for the command reader: a file, an
// in-memory text or the command line.  Exactly one is active; readNextChar
// delivers its characters with line endings turned into LF, lines counted and
// other control characters dropped.
#pragma once

#include <cstdint>
#include <cstdio>

#include "zek/io/file_names.h"

struct ResizText;
struct DocInfo; // editor document of the graphical layer; never set on the console
struct ErrorFilePosition;

// Open flags of a stream.
enum : uint32_t {
    kStreamRead = 0x1,     // open for reading
    kStreamWrite = 0x2,    // open for writing; the file is emptied once its lock is held
    kStreamAppend = 0x4,   // open for appending
    kStreamBinary = 0x8,   // binary mode
    kStreamQuiet = 0x10,   // no error messages on failure
    kStreamReplace = 0x20, // replace an existing file without asking
    kStreamLock = 0x40,    // take an advisory lock (dropped while zek_io.fLock is off)
    kStreamLockHeld = 0x80,
    kStreamNoRecent = 0x100, // not added to the recent-files list
    // With kStreamWrite: a regular file (or one yet to be made) is written as
    // a new file beside it, which closeStream renames over it only after
    // every byte was written and the new file closed without error.  Until
    // then the old file stays as it was; a failed or abandoned write leaves
    // it untouched and removes the new file.  Devices and pipes are written
    // directly.
    kStreamSafeReplace = 0x200,
    // With kStreamWrite: the user said not to replace (replace=no).  An
    // existing file is then never replaced unasked: where no question can be
    // asked (default or menu mode) the open is refused with an error.
    kStreamKeepExisting = 0x400,
};

// The replace argument of the output openers.
enum : int {
    kReplaceNo = -1, // the user said no: never replaced unasked, even in default mode
    kReplaceAsk = 0, // ask first (default and menu mode replace)
    kReplaceYes = 1, // replace without asking
};

struct StreamReplacement; // the new file of a kStreamSafeReplace stream

struct Stream {
    FileSpec fileSpec;              // the file's absolute path (the target of a safe replacement)
    FILE* file;                     // where the bytes go (the new file of a safe replacement)
    uint32_t flags;                 // kStream... flags; kStreamLockHeld while the lock is held
    StreamReplacement* replacement; // null unless a safe replacement is under way
    char* readBuffer; // the buffer of a file opened for reading (freed after it is closed), or null
};

// Results of openStream.
enum { kStreamOpened = 0, kStreamFailed = 1, kStreamRefused = 2 };

// Opens path (expanded against directory, which may be null) with flags and
// stores the new stream in *stream; a stream already there is closed first.
//  0: opened;
//  1: failed (reported unless quiet): 102 missing file to read, 164 file
//     locked in the file system, 130 cannot be opened, 132 busy for writing,
//     or a failed truncation of a file to be replaced (the stream is closed);
//  2: the user declined to replace the file (or could not be asked; *stream
//     is then left as it was), or the lock is held elsewhere (error 137,
//     unless quiet; *stream is then null).
// A file is opened without emptying it; a file to be replaced is emptied only
// once its lock is held.
int openStream(const char* path, uint32_t flags, const FileSpec* directory, Stream** stream);
// Opens an output text file, locked: appending, or replacing it.  replace is
// kReplaceYes (or true), kReplaceAsk (or false: asking first unless the
// program is in menu or default mode) or kReplaceNo (kStreamKeepExisting).
int openOutputStream(const char* path, int replace, bool append, Stream** stream);
// The running command's `replace=no`.  While it is set, every opener asked
// to replace a file after asking (kReplaceAsk) keeps an existing file as
// kReplaceNo does, whichever of the command's outputs it is and however the
// command passes its replace choice on.  The command loop clears it before
// each command; the `replace` option sets it when the user gives it as no.
void setKeepExistingOutputs(bool keep);
bool keepExistingOutputs();
// openOutputStream for a file the user keeps (saved settings, trees,
// matrices, exports): replacing is a safe replacement (kStreamSafeReplace).
int openSafeOutputStream(const char* path, int replace, bool append, Stream** stream);
// Closes *stream (null accepted) and sets it to null: 0, or 1 after reporting
// an I/O error of the file.  A safe replacement takes the place of the old
// file only when 0 is returned.
int closeStream(Stream** stream);
// Closes *stream (null accepted) after its writer gave up: err, the system
// error number of the failed write (0: none to report), is reported, and a
// safe replacement is thrown away so that the old file stays.  Always 1 when
// err is non-zero, else closeStream's result for a stream that is not a safe
// replacement, else 0.
int abandonStream(Stream** stream, int err);
void flushStream(Stream* stream);
// The display form of the stream's path, at most min(width, 256) - 1
// characters, in a static buffer that the next call overwrites; with a null
// stream the active input's; "(unknown)" when there is none.
const char* streamPathnameForDisplay(const Stream* stream, int width);
// The file name part of the stream's path (null: the active input's stream);
// "(unknown)" when there is none.
const char* streamFilename(const Stream* stream);

// Maps a system error number (errno) to the classic file-system result code
// that showFileError reports: 0 unknown, -43 not found, -34 disk full, -37
// bad name, -42 too many files, -44 read-only volume, -45 file locked, -47
// busy, -120 directory not found, -5000 access denied, kFileErrTooLarge
// beyond the file-size limit; any other error is
// passed through as the positive system number.
int fileErrorCodeFromErrno(int err);

// ---- input sources --------------------------------------------------------

// A position in an input: characters consumed and line number from 0.
struct InputPos {
    int64_t offset;
    int64_t line;
};
inline constexpr InputPos inputPosZero = {0, 0}; // also "no position recorded"

constexpr int kMaxInputNesting = 16;

// Line-ending kinds of an input.
enum : uint8_t { kLineEndUnknown = 0, kLineEndCR = 1, kLineEndCRLF = 2, kLineEndLF = 3 };

struct InputInfo {
    Stream* stream;       // file input, else null
    DocInfo* doc;         // editor document input, else null
    ResizText* text;      // in-memory text input, else null
    InputInfo* prevInput; // the input that was active before this one
    FileSpec dirSpec;     // directory for relative names in this input ("" = none)
    int64_t readPos;      // read position in the document or text
    int64_t offset;       // characters consumed (a CR of a CR LF pair is not counted)
    int64_t line;         // line number from 0 (64-bit: inputs may exceed 2 GiB)
    InputPos lineStart;   // position at the start of the line last read by readNextLine
    InputPos afterChar;   // position after the last character delivered
    InputPos charPos;     // position of the last character delivered (token start)
    bool batch;           // files, documents and texts; false for the command line
    bool inMemory;        // document or text input
    bool hashComments;    // "#" at the start of a line begins a comment (tokenizer)
    bool atLineStart;     // a newline was read, or the input started or was rewound
    uint8_t lineEnding;   // kLineEnd...
    uint8_t commentLevel; // open NEXUS comment brackets (tokenizer)
    uint8_t nestLevel;    // 0 for the command line, parent + 1 otherwise, at most 16
};

// Starts an input whose source fields are set: batch on, position 0, line
// start set; a file's line-ending kind is detected (a text keeps the kind its
// creator set).  The active input becomes its previous input, and it becomes
// the active input.
void initInputStatus(InputInfo* input);
// Clears *input, opens path for reading (flags | read | binary) against
// directory, and starts it as the active input.  openStream's result.
int openInputFile(const char* path, uint32_t flags, const FileSpec* directory, InputInfo* input);
// Closes the input's stream as closeStream does and makes the previous input
// active again: 0, or 1 after reporting an I/O error.
int closeInputFile(InputInfo* input);

// A copy of the active input whose offset is the current file position;
// null (copy untouched) without an active input.
InputInfo* getCurrentInputInfo(InputInfo* copy);
// Copies every field of src to dst (null dst ignored) and seeks src's file to
// src's offset.
void resetInput(InputInfo* dst, const InputInfo* src);
// (position, line): the file position for files, the read position otherwise.
// A null input is the active input.
InputPos getInputPos(const InputInfo* input);
// Restores offset and line and seeks the file (or sets the read position).
void setInputPos(InputInfo* input, InputPos position);
int64_t getCurrentInputPos(const InputInfo* input);
// File size, or text length; 0 for other inputs.
int64_t getInputDocSize(const InputInfo* input);
// Back to the start: offset and line 0 and the line-start flag set.
void rewindInput(InputInfo* input);
void rewindActiveInput();

void setActiveInput(InputInfo* input);
InputInfo* getActiveInput();
Stream* getActiveInputStream();
DocInfo* getActiveInputDoc();
void setActiveInputDoc(DocInfo* doc);
void setBatchInputMode(bool flag);
bool inBatchInputMode(); // false without an active input
int getActiveCommentLevel();
void setActiveCommentLevel(int level);
// The directory of the active input, only in batch mode: its own directory
// when set, else the directory of its file; copied into buffer.  Null when
// there is none.
FileSpec* getActiveInputDirSpec(FileSpec* buffer);
// Sets the active input's own directory (null or "" clears it).
void setActiveInputDirSpec(const FileSpec* directory);
// For error reports: fills *pos with the active input's line and file name;
// 0 when there is no active input.
int getActiveInputErrorPosition(ErrorFilePosition* pos);

// The next character (0 to 255) of the active input, or -1 at the end.  A CR
// becomes LF (or is dropped before the LF of a CR LF file); other control
// characters than TAB and LF, and DEL, are skipped.
int readNextChar();
// Pushes c, the character readNextChar just delivered, back into a file or
// text input (the caller restores the positions).  A file's byte goes back
// into its buffer when it is still there, else through ungetc.
void unreadInputChar(InputInfo* input, int c);

// Direct access to the characters of the active input that are already in
// memory, for the fast paths of the token readers: the unread bytes of a
// file's buffer or of a text, [next, end), raw (line ends not converted,
// control characters not dropped).
struct InputBytes {
    const uint8_t* next;
    const uint8_t* end;
    bool lineFeeds; // a LF byte may be taken as a line end (false until a file's line ending is known)
};
// False (nothing to look at) for the command line and other inputs, and when
// a file's buffer is empty: readNextChar then refills it.
bool peekInputBytes(InputBytes* bytes);
// Marks the first n bytes of the last peek read, `lines` of them LF line
// ends (allowed only with lineFeeds), lastIsLF when the last one is: the
// positions advance as readNextChar's would.  The bytes must hold no CR, DEL
// or control character other than TAB and LF.
void consumeInputBytes(int32_t n, int32_t lines, bool lastIsLF);

// Reads one line (without its LF, trailing blanks removed) into buffer:
// 0; 1 when the line held more than size - 1 characters (the rest of it is
// read and dropped); -1 at the end of input with nothing read.
int readNextLine(int size, char* buffer);
// Marks a character that ends a run in readMappedRun's map (254: no cell
// code of a matrix takes this value).
constexpr uint8_t kRunStop = 0xFE;
// Reads from a file or text input the longest run, at most max characters,
// of characters whose entry in map is not kRunStop and writes those entries
// to out; the character that ends the run stays unread.  The input's
// positions advance as readNextChar's would (a run holds no line end).
// Returns the number read; 0 for command-line input, which is read one
// character at a time.
int32_t readMappedRun(const uint8_t map[256], uint8_t* out, int32_t max);
