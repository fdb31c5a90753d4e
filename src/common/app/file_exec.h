// Execution of nested inputs: files and in-memory text run through the
// command loop, at most 16 levels deep.
#pragma once

struct Stream;
struct ResizText;

// Runs the commands of a file (path, or a stream the caller opened, passed
// in *stream) or, without either, of text.  Returns the loop result.  When
// a stream of the caller's is closed here, *stream is set to null.
int executeFile(const char* path, Stream** stream, ResizText* text);

// Handler of the Execute command.
int doExecCmd();
