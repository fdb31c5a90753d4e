#include "zek/io/stream.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zek/base/memory.h"
#include "zek/io/front_end.h"
#include "zek/io/aux_output.h"
#include "zek/io/hooks.h"
#include "zek/io/log_file.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"
#ifdef _WIN32
#include "zek/base/win32/replace_file.h"
#endif

namespace {

InputInfo* gActiveInput = nullptr;
char gStreamDisplayPath[kDisplayPathBufferSize];

constexpr const char* kMsgFileNotFound =
    "Cannot find file \"%s\"\tMake sure the filename has been specified correctly (including upper- vs. "
    "lower-case on operating systems where case is important in filenames).";
constexpr const char* kMsgFileLocked =
    "File \"%s\" is locked.\tEither choose a different file name or unlock "
    "the file (e.g., by using \"Get Info\" in the Finder).";
constexpr const char* kMsgCannotOpen =
    "File \"%s\" could not be opened.\tEither the filename is not valid, or "
    "you do not have sufficient access permissions.";
constexpr const char* kMsgIsFolder =
    "File \"%s\" could not be opened.\tIt is a folder, not a file: give the name of a file.";
constexpr const char* kMsgOpenElsewhere =
    "File \"%s\" is already open for writing by a different instance of %s or by another program.\tYou "
    "cannot use the file in the current context until it has been closed elsewhere.";
constexpr const char* kMsgLockedElsewhere =
    "File \"%s\" has been locked by a different instance of %s or by another program.\tYou can suppress "
    "enforcement of locks by typing the command \"set flock=no;\" on the command line, but be sure you know "
    "what you're doing.";

// Takes (or, with F_UNLCK, releases) an advisory lock of the whole file
// without waiting.  0, or -1 with errno set.
int lockWholeFile(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // to the end of the file, however long it grows
    return fcntl(fd, F_SETLK, &lock);
}

// The display path of a file, at most 255 characters, for messages.
const char* displayPath(const char* path) {
    static char buffer[kDisplayPathBufferSize];
    return makePathnameForDisplayFromString(path, buffer, kDisplayPathBufferSize);
}

void reportOpenFailure(const char* path, const char* fullPath, int err, bool reading, bool writing) {
    bool exists = fileExists(fullPath);
    if (reading && !exists)
        zek_errorMsg(102, kMsgFileNotFound, path);
    else if (err == EPERM)
        zek_errorMsg(164, kMsgFileLocked, path);
    else if (err == EISDIR)
        zek_errorMsg(130, kMsgIsFolder, path);
    else if (!writing || !exists || (err != ETXTBSY && err != EBUSY))
        // On POSIX a file is not held open exclusively, so an existing file
        // that cannot be opened for writing is an access problem unless the
        // system says it is busy.
        zek_errorMsg(130, kMsgCannotOpen, path);
    else
        zek_errorMsg(132, kMsgOpenElsewhere, path, zek_getAppName());
}

// Reports a file error with the system error number err.
void reportFileError(int err, const char* fileName) {
    showFileError(fileErrorCodeFromErrno(err), fileName);
}

// Skips a UTF-8 byte-order mark at the start of a file input: the text is
// read as if it had none.  Bytes that are no mark are pushed back (the C
// library keeps them even for a pipe, which cannot be re-read).
void skipByteOrderMark(InputInfo* input) {
    FILE* file = input->stream->file;
    static constexpr int kMark[3] = {0xEF, 0xBB, 0xBF};
    int got[3];
    int n = 0;
    while (n < 3 && (got[n] = getc_unlocked(file)) == kMark[n])
        n++;
    if (n == 3) return;
    if (got[n] != EOF) ungetc(got[n], file);
    while (n > 0)
        ungetc(kMark[--n], file);
}

void startInput(InputInfo* input) {
    input->batch = true;
    input->readPos = 0;
    input->offset = 0;
    input->line = 0;
    input->lineStart = inputPosZero;
    input->afterChar = inputPosZero;
    input->charPos = inputPosZero;
    input->atLineStart = true;
    // A file's line-ending kind is learned from its first CR or LF as it is
    // read (readNextChar): looking ahead first would lose what a pipe or a
    // FIFO delivered, and never end on an endless device.
    if (input->stream != nullptr) skipByteOrderMark(input);
    if (gActiveInput != input) input->prevInput = gActiveInput;
    gActiveInput = input;
}

// ---- safe replacement -----------------------------------------------------
//
// The new contents go to a file made beside the target (same folder, so the
// final rename is atomic and stays on one file system), named
// ".<target name>.XXXXXX".  The target itself, when it exists, is kept open
// only to hold its lock against other instances; it is never emptied.

// Whether path and the open file are one regular file.
bool sameRegularFile(const struct stat& target, FILE* file) {
    struct stat info;
    return file != nullptr && fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_dev == target.st_dev && info.st_ino == target.st_ino;
}

// A file being executed (at any nesting level) or the open log is never
// written as an output file: replacing either would destroy what is being
// read or recorded.  0, or 1 after error 168.
int checkOutputTarget(const char* path, const char* fullPath, bool quiet) {
    struct stat target;
    if (stat(fullPath, &target) != 0 || !S_ISREG(target.st_mode)) return 0;
    const char* what = nullptr;
    for (const InputInfo* in = gActiveInput; in != nullptr && what == nullptr; in = in->prevInput)
        if (in->stream != nullptr && sameRegularFile(target, in->stream->file)) what = "is being executed";
    if (what == nullptr && logFile.stream != nullptr && sameRegularFile(target, logFile.stream->file))
        what = "is the open log file";
    if (what == nullptr) return 0;
    if (!quiet)
        zek_errorMsg(168, "Cannot write to file \"%s\" because it %s.\tChoose a different file name.", path,
                     what);
    return 1;
}

} // namespace

struct StreamReplacement {
    char tempPath[kPathnameBufferSize];   // the new file
    char targetPath[kPathnameBufferSize]; // what it replaces (symbolic links resolved)
    FILE* target;                         // the old file, open for its lock; null when there was none
};

namespace {

// Whether writing fullPath can be a safe replacement: it names a regular
// file, or nothing yet (a dangling link or a device is written directly).
// Fills targetPath with the file the rename must replace and *exists.
bool canReplaceSafely(const char* fullPath, char* targetPath, bool* exists) {
    struct stat info;
    *exists = false;
    if (lstat(fullPath, &info) != 0) {
        copyPathname(fullPath, targetPath);
        return errno == ENOENT;
    }
    if (S_ISLNK(info.st_mode)) {
        // Replace the file the link points to, keeping the link.
        char resolved[PATH_MAX];
        if (stat(fullPath, &info) != 0 || realpath(fullPath, resolved) == nullptr ||
            std::strlen(resolved) > size_t(kMaxPathnameLength))
            return false;
        copyPathname(resolved, targetPath);
    } else {
        copyPathname(fullPath, targetPath);
    }
    *exists = true;
    return S_ISREG(info.st_mode);
}

// Makes the new file beside targetPath, with the old file's permissions
// (oldFd, when there is an old file) or the ones a new file would get.  The
// open file, or null with errno set.
FILE* createReplacementFile(StreamReplacement* r, int oldFd, bool binary) {
    const char* name = filenameInPathname(r->targetPath);
    const size_t dirLength = size_t(name - r->targetPath);
    char templ[kPathnameBufferSize + 16];
    int n = std::snprintf(templ, sizeof templ, "%.*s.%s.XXXXXX", int(dirLength), r->targetPath, name);
    if (n < 0 || n > kMaxPathnameLength) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    int fd = mkstemp(templ);
    if (fd < 0) return nullptr;
    mode_t mode;
    struct stat info;
    if (oldFd >= 0 && fstat(oldFd, &info) == 0) {
        mode = info.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    (void)fchmod(fd, mode);
    FILE* file = fdopen(fd, binary ? "wb" : "w");
    if (file == nullptr) {
        int err = errno;
        close(fd);
        unlink(templ);
        errno = err;
        return nullptr;
    }
    copyPathname(templ, r->tempPath);
    return file;
}

// Ends a safe replacement: with keep, renames the new file over the old one;
// otherwise removes it.  Releases the old file's lock.  0, or the errno of a
// failed rename.
int finishReplacement(StreamReplacement* r, bool keep) {
    int err = 0;
#ifdef _WIN32
    // Windows replaces neither a file still open nor one by rename: the old
    // file is let go first, then replaced.
    if (r->target != nullptr) {
        lockWholeFile(fileno(r->target), F_UNLCK);
        std::fclose(r->target);
        r->target = nullptr;
    }
    if (keep && zek_replace_file(r->tempPath, r->targetPath) != 0) err = errno != 0 ? errno : EIO;
#else
    if (keep) {
        if (std::rename(r->tempPath, r->targetPath) != 0) err = errno != 0 ? errno : EIO;
    }
#endif
    if (!keep || err != 0) unlink(r->tempPath);
    if (r->target != nullptr) {
        lockWholeFile(fileno(r->target), F_UNLCK);
        std::fclose(r->target);
    }
    deallocBlock(r);
    return err;
}

} // namespace

// ---- streams --------------------------------------------------------------

int fileErrorCodeFromErrno(int err) {
    switch (err) {
    case 0:
        return 0;
    case ENOENT:
        return -43;
    case ENOSPC:
    case EDQUOT:
        return -34;
    case ENAMETOOLONG:
        return -37;
    case EFBIG:
        return kFileErrTooLarge;
    case EMFILE:
    case ENFILE:
        return -42;
    case EROFS:
        return -44;
    case EPERM:
        return -45;
    case EBUSY:
    case ETXTBSY:
        return -47;
    case EACCES:
        return -5000;
    case ENOTDIR:
        return -120;
    default:
        return err;
    }
}

namespace {
// The buffer of a stream opened for reading (bytes).
constexpr uint32_t kReadBufferBytes = uint32_t(1) << 20;
} // namespace

int openStream(const char* path, uint32_t flags, const FileSpec* directory, Stream** stream) {
    const bool quiet = (flags & kStreamQuiet) != 0;
    if (path == nullptr) path = "";
    char fullPath[kPathnameBufferSize];
    expandPathname(path, directory, fullPath);

    if (!zek_io.fLock) flags &= ~kStreamLock;
    flags &= ~kStreamLockHeld;
    const bool reading = (flags & kStreamRead) != 0;
    const bool appending = !reading && (flags & kStreamAppend) != 0;
    const bool writing = !reading && !appending && (flags & kStreamWrite) != 0;

    // "a" for writing as well: the file must not be emptied before its lock
    // is held, or a file that another instance is writing would be lost.
    char mode[3] = {reading ? 'r' : 'a', (flags & kStreamBinary) ? 'b' : '\0', '\0'};

    if (!reading && checkOutputTarget(path, fullPath, quiet) != 0) return kStreamFailed;

    if (writing && !(flags & kStreamReplace) && (flags & kStreamKeepExisting) &&
        (inMenuMode() || inDefaultMode()) && fileExists(fullPath)) {
        if (!quiet) zek_errorMsg(0, kMsgFileNotReplaced, path);
        return kStreamRefused;
    }
    if (writing && !(flags & kStreamReplace) && fileExists(fullPath)) {
        // A question that cannot be asked answers No: never replace unasked.
        if (!userQuery(true, "OK to replace file \"%s\"?", filenameInPathname(fullPath)))
            return kStreamRefused;
    }

    closeStream(stream);

    StreamReplacement* replacement = nullptr;
    bool targetExists = true;
    if (writing && (flags & kStreamSafeReplace)) {
        replacement = static_cast<StreamReplacement*>(allocBlock(sizeof(StreamReplacement)));
        if (replacement == nullptr) return kStreamFailed;
        if (!canReplaceSafely(fullPath, replacement->targetPath, &targetExists)) {
            replacement = static_cast<StreamReplacement*>(deallocBlock(replacement));
            targetExists = true;
        }
    }

    errno = 0;
    // The old file of a safe replacement is opened only to hold its lock;
    // when there is none, nothing is created until the new file is.
    FILE* file = targetExists ? std::fopen(fullPath, mode) : nullptr;
    int err = errno;
    if (file != nullptr) {
        struct stat info;
        if (fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
            std::fclose(file);
            file = nullptr;
            err = EISDIR;
        }
    }
    if (file == nullptr && targetExists) {
        if (!quiet) reportOpenFailure(path, fullPath, err, reading, writing);
        deallocBlock(replacement);
        return kStreamFailed;
    }

    auto* s = static_cast<Stream*>(allocBlock(sizeof(Stream)));
    if (s == nullptr) {
        if (file != nullptr) std::fclose(file);
        deallocBlock(replacement);
        return kStreamFailed;
    }
    copyPathname(fullPath, s->fileSpec.path);
    s->file = file;
    s->flags = flags;

    const int fd = file != nullptr ? fileno(file) : -1;
    if ((flags & kStreamLock) && fd >= 0) {
        if (lockWholeFile(fd, reading ? F_RDLCK : F_WRLCK) != 0) {
            if (!quiet) zek_errorMsg(137, kMsgLockedElsewhere, displayPath(fullPath), zek_getAppName());
            std::fclose(file);
            deallocBlock(s);
            deallocBlock(replacement);
            return kStreamRefused;
        }
        s->flags |= kStreamLockHeld;
    }

    if (replacement != nullptr) {
        replacement->target = file;
        errno = 0;
        s->file = createReplacementFile(replacement, fd, (flags & kStreamBinary) != 0);
        if (s->file == nullptr) {
            err = errno;
            if (!quiet) reportOpenFailure(path, fullPath, err, false, true);
            finishReplacement(replacement, false);
            deallocBlock(s);
            return kStreamFailed;
        }
        s->replacement = replacement;
    } else if (writing) {
        // Empty the file now that it is ours.  Only a regular file has
        // contents to empty (a device or a pipe is simply written).  When
        // emptying fails, writing on would append to the old contents, so the
        // open fails instead.
        struct stat info;
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
            if (ftruncate(fd, 0) != 0) {
                err = errno;
                if (!quiet) reportFileError(err, displayPath(fullPath));
                std::fclose(file);
                deallocBlock(s);
                return kStreamFailed;
            }
        }
        std::fseek(file, 0, SEEK_SET);
    }

    if (reading && file != nullptr) {
        // A file read is taken from the system in large pieces: with the
        // default buffer every 4 KB cost a system call, which dominated the
        // reading of a large matrix on a busy machine.  Nothing has been
        // read yet, so the buffer can still be chosen (and must be given:
        // the C library takes no size without one).  A buffer that cannot
        // be had is no failure: the default one serves.
        s->readBuffer = static_cast<char*>(std::malloc(kReadBufferBytes));
        if (s->readBuffer != nullptr) std::setvbuf(file, s->readBuffer, _IOFBF, kReadBufferBytes);
    } else if (zek_io.lineBuffered && s->file != nullptr) {
        // The file written: a replacement's new file (its target may not
        // exist yet, and is never written through).
        std::setvbuf(s->file, nullptr, _IOLBF, BUFSIZ);
    }
    *stream = s;
    return kStreamOpened;
}

namespace {

bool gKeepExistingOutputs = false;

uint32_t outputFlags(int replace, bool append) {
    if (replace == kReplaceAsk && gKeepExistingOutputs) replace = kReplaceNo;
    uint32_t flags = kStreamLock;
    if (append) {
        flags |= kStreamAppend;
    } else if (replace == kReplaceNo) {
        flags |= kStreamWrite | kStreamKeepExisting;
    } else {
        flags |= kStreamWrite;
        if (replace != kReplaceAsk || inMenuMode() || inDefaultMode()) flags |= kStreamReplace;
    }
    return flags;
}

} // namespace

void setKeepExistingOutputs(bool keep) {
    gKeepExistingOutputs = keep;
}

bool keepExistingOutputs() {
    return gKeepExistingOutputs;
}

int openOutputStream(const char* path, int replace, bool append, Stream** stream) {
    return openStream(path, outputFlags(replace, append), nullptr, stream);
}

int openSafeOutputStream(const char* path, int replace, bool append, Stream** stream) {
    uint32_t flags = outputFlags(replace, append);
    if (!append) flags |= kStreamSafeReplace;
    return openStream(path, flags, nullptr, stream);
}

namespace {

// Closes s and frees it.  With report, a failure is reported (err, when not
// 0, is the error of an earlier failed write).  0, or 1 when anything failed;
// a safe replacement is completed only when nothing did and keep is set.
int closeAndFree(Stream* s, bool report, bool keep, int err) {
    int result = err != 0 ? 1 : 0;
    pushStatusText(false, "Closing file(s)...");
    const char* name = filenameInPathname(s->fileSpec.path);
    if (s->file != nullptr) {
        // Flushing first brings out a write error of buffered text with its
        // system error number.
        errno = 0;
        bool failed = (s->flags & (kStreamWrite | kStreamAppend)) && std::fflush(s->file) != 0;
        if (result == 0 && (failed || std::ferror(s->file))) {
            err = errno;
            result = 1;
        }
        // A replacement must be on disk before it takes the old file's place.
        if (result == 0 && keep && s->replacement != nullptr && fsync(fileno(s->file)) != 0 &&
            errno != EINVAL) {
            err = errno;
            result = 1;
        }
        if ((s->flags & kStreamLockHeld) && s->replacement == nullptr)
            lockWholeFile(fileno(s->file), F_UNLCK);
        errno = 0;
        if (std::fclose(s->file) != 0 && result == 0) {
            err = errno;
            result = 1;
        }
    }
    if (s->replacement != nullptr) {
        int renameErr = finishReplacement(s->replacement, keep && result == 0);
        if (result == 0 && renameErr != 0) {
            err = renameErr;
            result = 1;
        }
    }
    if (result != 0 && report && (err != 0 || keep)) reportFileError(err, name);
    popStatusText();
    std::free(s->readBuffer); // only once the file that used it is closed
    deallocBlock(s);
    return result;
}

} // namespace

int closeStream(Stream** stream) {
    if (stream == nullptr || *stream == nullptr) return 0;
    Stream* s = *stream;
    *stream = nullptr;
    return closeAndFree(s, true, true, 0);
}

int abandonStream(Stream** stream, int err) {
    if (stream == nullptr || *stream == nullptr) return err != 0 ? 1 : 0;
    Stream* s = *stream;
    *stream = nullptr;
    return closeAndFree(s, true, s->replacement == nullptr, err);
}

void flushStream(Stream* stream) {
    if (stream != nullptr && stream->file != nullptr) std::fflush(stream->file);
}

const char* streamPathnameForDisplay(const Stream* stream, int width) {
    if (stream == nullptr) stream = getActiveInputStream();
    if (stream == nullptr) return "(unknown)";
    int size = std::min(width + 1, kDisplayPathBufferSize);
    return makePathnameForDisplayFromString(stream->fileSpec.path, gStreamDisplayPath, size);
}

const char* streamFilename(const Stream* stream) {
    if (stream == nullptr) stream = getActiveInputStream();
    if (stream == nullptr) return "(unknown)";
    return filenameInPathname(stream->fileSpec.path);
}

// ---- input sources --------------------------------------------------------

void initInputStatus(InputInfo* input) {
    startInput(input);
}

int openInputFile(const char* path, uint32_t flags, const FileSpec* directory, InputInfo* input) {
    std::memset(input, 0, sizeof *input);
    int result = openStream(path, flags | kStreamRead | kStreamBinary, directory, &input->stream);
    if (result != kStreamOpened) return result;
    startInput(input);
    return kStreamOpened;
}

int closeInputFile(InputInfo* input) {
    int result = closeStream(&input->stream);
    gActiveInput = input->prevInput;
    return result;
}

InputInfo* getCurrentInputInfo(InputInfo* copy) {
    if (gActiveInput == nullptr) return nullptr;
    *copy = *gActiveInput;
    if (copy->stream != nullptr) copy->offset = int64_t(ftello(copy->stream->file));
    return copy;
}

void resetInput(InputInfo* dst, const InputInfo* src) {
    if (dst != nullptr) *dst = *src;
    if (src->stream != nullptr) fseeko(src->stream->file, off_t(src->offset), SEEK_SET);
}

InputPos getInputPos(const InputInfo* input) {
    if (input == nullptr) input = gActiveInput;
    if (input == nullptr) return inputPosZero;
    return {getCurrentInputPos(input), input->line};
}

void setInputPos(InputInfo* input, InputPos position) {
    if (input == nullptr) input = gActiveInput;
    if (input == nullptr) return;
    input->offset = position.offset;
    input->line = position.line;
    if (input->stream != nullptr)
        fseeko(input->stream->file, off_t(position.offset), SEEK_SET);
    else
        input->readPos = position.offset;
}

int64_t getCurrentInputPos(const InputInfo* input) {
    if (input == nullptr) input = gActiveInput;
    if (input == nullptr) return 0;
    if (input->stream != nullptr) return int64_t(ftello(input->stream->file));
    return input->readPos;
}

int64_t getInputDocSize(const InputInfo* input) {
    if (input == nullptr) input = gActiveInput;
    if (input == nullptr) return 0;
    if (input->stream != nullptr) return getFileSize(input->stream->file);
    if (input->text != nullptr) return getResizTextLength(input->text);
    return 0;
}

void rewindInput(InputInfo* input) {
    if (input == nullptr) return;
    if (input->stream != nullptr) {
        std::rewind(input->stream->file);
        skipByteOrderMark(input);
    }
    input->readPos = 0;
    input->offset = 0;
    input->line = 0;
    input->atLineStart = true;
}

void rewindActiveInput() {
    rewindInput(gActiveInput);
}

void setActiveInput(InputInfo* input) {
    gActiveInput = input;
}
InputInfo* getActiveInput() {
    return gActiveInput;
}
Stream* getActiveInputStream() {
    return gActiveInput != nullptr ? gActiveInput->stream : nullptr;
}
DocInfo* getActiveInputDoc() {
    return gActiveInput != nullptr ? gActiveInput->doc : nullptr;
}

void setActiveInputDoc(DocInfo* doc) {
    if (gActiveInput != nullptr) gActiveInput->doc = doc;
}

void setBatchInputMode(bool flag) {
    if (gActiveInput != nullptr) gActiveInput->batch = flag;
}

bool inBatchInputMode() {
    return gActiveInput != nullptr && gActiveInput->batch;
}

int getActiveCommentLevel() {
    return gActiveInput != nullptr ? gActiveInput->commentLevel : 0;
}

void setActiveCommentLevel(int level) {
    if (gActiveInput != nullptr) gActiveInput->commentLevel = uint8_t(level);
}

FileSpec* getActiveInputDirSpec(FileSpec* buffer) {
    if (!inBatchInputMode()) return nullptr;
    if (gActiveInput->dirSpec.path[0] != '\0') {
        copyPathname(gActiveInput->dirSpec.path, buffer->path);
        return buffer;
    }
    // Only a regular file has a folder of its own: the names inside piped
    // input (/dev/stdin, a FIFO, /proc/self/fd/N) are the working folder's.
    struct stat info;
    if (gActiveInput->stream != nullptr && gActiveInput->stream->file != nullptr &&
        fstat(fileno(gActiveInput->stream->file), &info) == 0 && S_ISREG(info.st_mode))
        return getDirSpecFromFileSpec(&gActiveInput->stream->fileSpec, buffer);
    return nullptr;
}

void setActiveInputDirSpec(const FileSpec* directory) {
    if (gActiveInput == nullptr) return;
    copyPathname(directory != nullptr ? directory->path : "", gActiveInput->dirSpec.path);
}

int getActiveInputErrorPosition(ErrorFilePosition* pos) {
    if (gActiveInput == nullptr) return 0;
    pos->isFileInput = gActiveInput->batch && gActiveInput->stream != nullptr && !gActiveInput->inMemory;
    pos->line = gActiveInput->line;
    pos->fileName = gActiveInput->stream != nullptr ? streamFilename(gActiveInput->stream) : "";
    return 1;
}

int readNextChar() {
    InputInfo* in = gActiveInput;
    if (in == nullptr) return -1;
#if defined(__GLIBC__)
    // The usual character of a file, taken from its buffer: one that is
    // delivered as it is.
    if (in->batch && in->stream != nullptr) {
        FILE* file = in->stream->file;
        if (file->_IO_read_ptr < file->_IO_read_end) {
            const int c = static_cast<unsigned char>(*file->_IO_read_ptr);
            if ((c >= 32 && c != 127) || c == '\t' || (c == '\n' && in->lineEnding != kLineEndUnknown)) {
                file->_IO_read_ptr++;
                in->charPos = {in->offset, in->line};
                in->offset++;
                in->readPos++;
                if (c == '\n') {
                    in->line++;
                    in->atLineStart = true;
                }
                in->afterChar = {in->offset, in->line};
                return c;
            }
        }
    }
#endif
    uint32_t skipped = 0;
    for (;;) {
        in->charPos = {in->offset, in->line};
        int c;
        if (!in->batch) {
            in->offset++;
            c = frontEnd().readChar();
        } else {
            if (in->stream != nullptr) {
                c = getc_unlocked(in->stream->file);
            } else if (in->text != nullptr && uint32_t(in->readPos) < getResizTextLength(in->text)) {
                c = static_cast<unsigned char>(getResizTextBuffer(in->text)[in->readPos]);
            } else {
                c = -1;
            }
            if (in->lineEnding == kLineEndUnknown && in->stream != nullptr && (c == '\r' || c == '\n')) {
                if (c == '\n') {
                    in->lineEnding = kLineEndLF;
                } else {
                    int next = getc_unlocked(in->stream->file);
                    in->lineEnding = next == '\n' ? kLineEndCRLF : kLineEndCR;
                    if (next != EOF) ungetc(next, in->stream->file);
                }
            }
            if (c == '\r') {
                if (in->lineEnding == kLineEndCRLF) {
                    // The LF that follows ends the line; the CR is not counted.
                    in->readPos++;
                    continue;
                }
                if (in->lineEnding != kLineEndUnknown) c = '\n';
            }
            if (c != -1) {
                in->offset++;
                in->readPos++;
                if (c == '\n') {
                    in->line++;
                    in->atLineStart = true;
                }
            }
        }
        if (c == -1 || (c >= 32 && c != 127) || c == '\t' || c == '\n') {
            in->afterChar = {in->offset, in->line};
            return c;
        }
        // A long run of skipped bytes (a binary file, /dev/zero) still
        // answers the interrupt: it ends the input.
        if ((++skipped & 0xFFFF) == 0 && getAbortedStatus()) return -1;
    }
}

void unreadInputChar(InputInfo* in, int c) {
    if (in->stream != nullptr) {
        FILE* file = in->stream->file;
#if defined(__GLIBC__)
        // What ungetc does for the byte just read, without taking the
        // stream's lock.
        if (file->_IO_read_ptr > file->_IO_read_base &&
            static_cast<unsigned char>(file->_IO_read_ptr[-1]) == static_cast<unsigned char>(c)) {
            file->_IO_read_ptr--;
#if defined(_IO_EOF_SEEN)
            file->_flags &= ~_IO_EOF_SEEN;
#endif
        } else {
            std::ungetc(c, file);
        }
#else
        std::ungetc(c, file);
#endif
    }
    if (in->readPos > 0) in->readPos--;
}

bool peekInputBytes(InputBytes* bytes) {
    InputInfo* in = gActiveInput;
    if (in == nullptr || !in->batch) return false;
    if (in->stream != nullptr) {
#if defined(__GLIBC__)
        FILE* file = in->stream->file;
        bytes->next = reinterpret_cast<const uint8_t*>(file->_IO_read_ptr);
        bytes->end = reinterpret_cast<const uint8_t*>(file->_IO_read_end);
        bytes->lineFeeds = in->lineEnding != kLineEndUnknown;
        return bytes->next < bytes->end;
#else
        return false;
#endif
    }
    if (in->text == nullptr || in->readPos < 0) return false;
    const uint32_t length = getResizTextLength(in->text);
    if (uint64_t(in->readPos) >= length) return false;
    const auto* base = reinterpret_cast<const uint8_t*>(getResizTextBuffer(in->text));
    bytes->next = base + in->readPos;
    bytes->end = base + length;
    bytes->lineFeeds = true;
    return true;
}

void consumeInputBytes(int32_t n, int32_t lines, bool lastIsLF) {
    InputInfo* in = gActiveInput;
    if (in == nullptr || n <= 0) return;
#if defined(__GLIBC__)
    if (in->stream != nullptr) in->stream->file->_IO_read_ptr += n;
#endif
    in->offset += n;
    in->readPos += n;
    in->line += lines;
    if (lines > 0) in->atLineStart = true;
    in->charPos = {in->offset - 1, in->line - (lastIsLF ? 1 : 0)};
    in->afterChar = {in->offset, in->line};
}

#if defined(__GLIBC__)
namespace {

// Maps bytes from to out through map until a byte maps to kRunStop or count
// bytes are done; returns how many were mapped.  Eight bytes at a time: the
// eight codes are gathered into one word, and one test finds whether any of
// them is kRunStop (a byte of code ^ stops is zero only where the code is the
// stop; the usual has-a-zero-byte test).
int32_t mapRun(const uint8_t map[256], const uint8_t* from, uint8_t* out, int32_t count) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    constexpr uint64_t kStops = kOnes * kRunStop;
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t codes = 0;
        for (int j = 0; j < 8; j++)
            codes |= uint64_t(map[from[i + j]]) << (8 * j);
        const uint64_t x = codes ^ kStops;
        if (((x - kOnes) & ~x & kHighs) != 0) break; // a stop among the eight
        if constexpr (std::endian::native == std::endian::big) codes = __builtin_bswap64(codes);
        std::memcpy(out + i, &codes, 8);
    }
    uint8_t code;
    for (; i < count && (code = map[from[i]]) != kRunStop; i++)
        out[i] = code;
    return i;
}

} // namespace
#endif

int32_t readMappedRun(const uint8_t map[256], uint8_t* out, int32_t max) {
    InputInfo* in = gActiveInput;
    if (in == nullptr || !in->batch || max <= 0) return 0;
    int32_t n = 0;
    if (in->stream != nullptr) {
        FILE* file = in->stream->file;
        while (n < max) {
#if defined(__GLIBC__)
            // The bulk of a matrix is read straight from the stream's buffer;
            // getc_unlocked below only refills it.
            const auto* next = reinterpret_cast<const uint8_t*>(file->_IO_read_ptr);
            const int32_t buffered = int32_t(std::min<ptrdiff_t>(
                reinterpret_cast<const uint8_t*>(file->_IO_read_end) - next, ptrdiff_t(max - n)));
            if (buffered > 0) {
                const int32_t i = mapRun(map, next, out + n, buffered);
                file->_IO_read_ptr += i;
                n += i;
                if (i < buffered) break; // the character that ends the run stays unread
                continue;
            }
#endif
            const int c = getc_unlocked(file);
            if (c == EOF) break;
            const uint8_t code = map[c];
            if (code == kRunStop) {
                std::ungetc(c, file);
                break;
            }
            out[n++] = code;
        }
    } else if (in->text != nullptr) {
        const char* text = getResizTextBuffer(in->text);
        const int32_t length = int32_t(getResizTextLength(in->text));
        while (n < max && in->readPos + n < length) {
            const uint8_t code = map[static_cast<unsigned char>(text[in->readPos + n])];
            if (code == kRunStop) break;
            out[n++] = code;
        }
    }
    if (n > 0) {
        in->offset += n;
        in->readPos += n;
        in->charPos = {in->offset - 1, in->line};
        in->afterChar = {in->offset, in->line};
        in->atLineStart = false;
    }
    return n;
}

int readNextLine(int size, char* buffer) {
    InputInfo* in = gActiveInput;
    if (in != nullptr) in->lineStart = {in->offset, in->line};
    int n = 0;
    int c = 0;
    while (n < size - 1) {
        c = readNextChar();
        if (c == -1 || c == '\n') break;
        buffer[n++] = char(c);
    }
    int result = 0;
    if (n == size - 1 && n >= 0) {
        // The buffer is full: a line of exactly size - 1 characters ends here;
        // a longer one has the rest read and dropped.
        c = readNextChar();
        if (c != -1 && c != '\n') {
            result = 1;
            while (c != -1 && c != '\n')
                c = readNextChar();
        }
    }
    if (n == 0 && c == -1 && result == 0) {
        if (size > 0) buffer[0] = '\0';
        return -1;
    }
    while (n > 0 && (buffer[n - 1] == ' ' || buffer[n - 1] == '\t'))
        n--;
    if (size > 0) buffer[n] = '\0';
    return result;
}
