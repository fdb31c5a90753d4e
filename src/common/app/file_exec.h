// Execution of nested inputs: files and in-memory text run through the
// command loop, at most 16 levels deep.
#pragma once

struct DocInfo;
struct Stream;
struct ResizText;

// Runs the commands of a file (path, or a stream the caller opened, passed
// in *stream) or, without either, of text.  Returns the loop result.  When
// a stream of the caller's is closed here, *stream is set to null.
int executeFile(const char* path, Stream** stream, ResizText* text);

// Runs the text of an editor document as its window shows it (the graphical
// builds; the front end makes the snapshot the input reads).  Returns the
// loop result; 1 when the text cannot be had.
int executeDocument(DocInfo* doc);

// Handler of the Execute command: a file open in an editor window runs from
// the window's text.
int doExecCmd();
