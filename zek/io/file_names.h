// File names, paths and directories.
//
// Pathnames are plain strings in fixed 1024-byte buffers (at most 1023
// characters).  This module expands "~" and relative names into absolute
// paths, joins names with directories, drops and replaces extensions, shortens
// paths for display with "/.../", keeps the current directory and makes
// unique temporary directories.  It also holds the POSIX file reference
// (`FileSpec`): an absolute pathname.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int kPathnameBufferSize = 1024; // bytes of a pathname buffer
constexpr int kMaxPathnameLength = kPathnameBufferSize - 1;
constexpr int kDisplayPathBufferSize = 256; // the static buffer of display paths
constexpr int kMaxUserNameLength = 63;      // "~user/..." names longer than this are not expanded

// A file or directory reference: an absolute pathname.  An empty path means
// "no reference".
struct FileSpec {
    char path[kPathnameBufferSize];
};

// ---- file references ------------------------------------------------------

// Fills ref from an absolute path (a relative one is expanded first); null
// for a null or empty path or one longer than 1023 characters.
FileSpec* initFileSpecFromPathname(const char* path, FileSpec* ref);
// The reference for directory "/" name, or null.
FileSpec* initFileSpecFromNameAndDir(const char* name, const FileSpec* directory, FileSpec* ref);
// The reference's path copied into buffer (1024 bytes); null for no reference.
char* getPathnameFromFileSpec(const FileSpec* ref, char* buffer);
char* getPathnameFromDirSpec(const FileSpec* directory, char* buffer);
// The file name part (at most 255 bytes) in buffer, or in a static buffer when
// buffer is null; null for no reference.
char* getFilenameFromFileSpec(const FileSpec* ref, char* buffer);
// The parent directory of the reference in buffer (for "/name" that is "/"),
// or null.
FileSpec* getDirSpecFromFileSpec(const FileSpec* ref, FileSpec* buffer);
// The current directory of the process, or null when it cannot be found.
// Windows: the documents folder until the program has set a current
// directory (isCurDirInited); a drive's root is named by the drive alone
// ("C:").
FileSpec* getCurrentDirSpec(FileSpec* buffer);
// Expands path ("~" and relative names) and makes it the current directory:
// 0, or 1 when it names no directory that can be entered.  Windows: a change
// marks the current directory as set.
int setCurrentDirFromString(const char* path);
// Whether anything exists at path.
bool fileExists(const char* path);

// ---- pathname buffers -----------------------------------------------------

// A zeroed 1024-byte buffer, or null.
char* allocPathnameBuffer();
// Frees the buffer (null accepted); returns null.
char* deallocPathnameBuffer(char* buffer);
// Allocates *buffer when absent and copies initial (may be null) into it: 0,
// or 1 when the buffer cannot be allocated.
int checkPathnameBuffer(char** buffer, const char* initial);
// Allocates *buffer when absent, filled with defaultName.  When copy is given
// it receives the buffer's text (defaultName when the buffer was absent).
// 0, or 1 when the buffer cannot be allocated.
int initFilenameBuffer(char** buffer, char* copy, const char* defaultName);
// Copies at most 1023 characters and a terminator.
void copyPathname(const char* source, char* destination);

// ---- names ----------------------------------------------------------------

// HOME when set and not empty, else the effective user's home directory from
// the password database, else null.
const char* getHomeDirectoryName();
#ifdef _WIN32
// The user's documents folder (the system's, as UTF-8; "C:/" when the system
// names none), looked up once: the home of "~" and of the console's history
// file, and the current directory until the program has set one.
const char* getDocumentsFolderName();
#endif
// Index of the first "/" in name, or -1.
int dirCharPos(const char* name);
// The part after the last "/" (the whole path without one).
const char* filenameInPathname(const char* path);
// The part of the file name from its last "." on, or null.
const char* getFileExtension(const char* name);
// Replaces the extension of name (a 1024-byte buffer) by extension.  The old
// extension of the file name is dropped when it is ".nexus" (any case) or at
// most four characters long with the dot; a final "." is dropped too.  The
// base is cut so that the result holds at most 1023 characters.  Returns the
// length of the kept base.
int replaceFileExtension(const char* extension, char* name);
// The same on a copy of base ("untitled" when base is null or empty) in out
// (1024 bytes); returns out.
char* makeDefaultFilename(const char* base, const char* extension, char* out);
// The current data file's pathname, or "untitled" when there is none.
const char* makeDataFileNameString();

// The buffers of the executed file's name and the data file's pathname are
// owned elsewhere; only the pointers are kept here.
char* getExecFileName();
void setExecFileName(char* buffer);
char* getDataFileName();
void setDataFileName(char* buffer);
bool isCurDirInited();
void setCurDirInited(bool flag);

// The length in bytes of an open file (its position is unchanged), or -1.
int64_t getFileSize(FILE* file);

// ---- paths ----------------------------------------------------------------

// An absolute name (starting with "/") unchanged; otherwise directory, "/" and
// name, or the name alone cut to 1022 characters when the joined path would
// exceed 1023 characters.  out holds 1024 bytes; returns out.
char* makePathnameFromFilenameAndDirectory(const char* name, const char* directory, char* out);
// The absolute form of name in out (1024 bytes); returns out.
//  - "~" alone or "~/rest" uses the home directory, "~user[/rest]" that
//    user's home directory; a tilde that cannot be resolved is kept and the
//    name is taken as relative;
//  - a name starting with "/" is kept;
//  - other names are relative to directory when given, else (while a file is
//    executed) to the executed file's directory, else to the current
//    directory; a leading "./" is dropped;
//  - in the absolute result every "/.." removes the component before it; when
//    that would rise above the root the path is left as it was.
char* expandPathname(const char* name, const FileSpec* directory, char* out);
// Replaces a leading home directory of path by "~" in place.
void replaceHomeDirWithTilde(char* path);
// The display form of path in out, at most size - 1 characters: the home
// directory becomes "~"; a path too long has directories from the end of its
// directory part replaced by "/.../"; what is still too long is cut and ends
// in "...".  With a null out the static 256-byte buffer is used (size at most
// 256).  Returns out (or the static buffer).
char* makePathnameForDisplayFromString(const char* path, char* out, int size);
// The same for a reference; with directoryOnly the file name is removed first
// (the final "/" stays).
char* makePathnameForDisplayFromFileSpec(const FileSpec* ref, char* out, int size, bool directoryOnly);
// The current directory in out (1024 bytes), or null.
char* getCurrentDirString(char* out);
// A reference for path, or null for a null or empty path: a name without "/"
// is taken relative to directory when one is given; otherwise the path itself
// is used (expanded when relative).
FileSpec* initFileSpec(const char* path, const FileSpec* directory, FileSpec* ref);
// Creates a unique directory "/tmp/<prefix>XXXXXXXX" and puts its path in out
// (1024 bytes); returns out, or null when no directory could be created.
char* makeTempDirectory(const char* prefix, char* out);

// ---- the cd and pwd commands ----------------------------------------------

// Shows "\nCurrent directory is <path>\n" and makes the current directory the
// active input's directory (`pwd`, and `cd` without argument); always 0.
int showCurrentDirectory();
// Makes path the current directory (`cd <path>` and the folder chooser).  "*"
// stands for the directory of the file being executed and is error 0 outside
// one; a directory that cannot be entered is error 138.  On success the
// active input's directory becomes the new current directory and
// "\nCurrent directory set to <path>\n" is shown.  0, or 1 after an error.
int changeCurrentDirectory(const char* path);
