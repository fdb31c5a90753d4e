#include "zek/io/stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zek/base/memory.h"
#include "zek/console/console_io.h"
#include "zek/io/aux_output.h"
#include "zek/io/hooks.h"
#include "zek/io/messages.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"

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

// Detects the line-ending kind of a file input from its first CR or LF and
// positions the file at its start again.  A file without either keeps the
// kind it had.
void detectLineEnding(InputInfo* input) {
    FILE* file = input->stream->file;
    std::rewind(file);
    int c;
    while ((c = getc_unlocked(file)) != EOF && c != '\r' && c != '\n') {
    }
    if (c == '\r')
        input->lineEnding = getc_unlocked(file) == '\n' ? kLineEndCRLF : kLineEndCR;
    else if (c == '\n')
        input->lineEnding = kLineEndLF;
    std::rewind(file);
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
    if (input->stream != nullptr) detectLineEnding(input);
    if (gActiveInput != input) input->prevInput = gActiveInput;
    gActiveInput = input;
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

    if (writing && !(flags & kStreamReplace) && fileExists(fullPath)) {
        // A question that cannot be asked answers No: never replace unasked.
        if (!userQuery(true, "OK to replace file \"%s\"?", filenameInPathname(fullPath)))
            return kStreamRefused;
    }

    closeStream(stream);

    errno = 0;
    FILE* file = std::fopen(fullPath, mode);
    int err = errno;
    if (file != nullptr) {
        struct stat info;
        if (fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
            std::fclose(file);
            file = nullptr;
            err = EISDIR;
        }
    }
    if (file == nullptr) {
        if (!quiet) reportOpenFailure(path, fullPath, err, reading, writing);
        return kStreamFailed;
    }

    auto* s = static_cast<Stream*>(allocBlock(sizeof(Stream)));
    if (s == nullptr) {
        std::fclose(file);
        return kStreamFailed;
    }
    copyPathname(fullPath, s->fileSpec.path);
    s->file = file;
    s->flags = flags;

    const int fd = fileno(file);
    if (flags & kStreamLock) {
        if (lockWholeFile(fd, reading ? F_RDLCK : F_WRLCK) != 0) {
            if (!quiet) zek_errorMsg(137, kMsgLockedElsewhere, displayPath(fullPath), zek_getAppName());
            std::fclose(file);
            deallocBlock(s);
            return kStreamRefused;
        }
        s->flags |= kStreamLockHeld;
    }

    if (writing) {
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

    if (zek_io.lineBuffered) std::setvbuf(file, nullptr, _IOLBF, BUFSIZ);
    *stream = s;
    return kStreamOpened;
}

int openOutputStream(const char* path, bool replace, bool append, Stream** stream) {
    uint32_t flags = kStreamLock;
    if (append) {
        flags |= kStreamAppend;
    } else {
        flags |= kStreamWrite;
        if (replace || inMenuMode() || inDefaultMode()) flags |= kStreamReplace;
    }
    return openStream(path, flags, nullptr, stream);
}

int closeStream(Stream** stream) {
    if (stream == nullptr || *stream == nullptr) return 0;
    Stream* s = *stream;
    *stream = nullptr;
    int result = 0;
    pushStatusText(false, "Closing file(s)...");
    if (s->file != nullptr) {
        const char* name = filenameInPathname(s->fileSpec.path);
        // Flushing first brings out a write error of buffered text with its
        // system error number.
        errno = 0;
        bool failed = (s->flags & (kStreamWrite | kStreamAppend)) && std::fflush(s->file) != 0;
        if (failed || std::ferror(s->file)) {
            reportFileError(errno, name);
            result = 1;
        }
        if (s->flags & kStreamLockHeld) lockWholeFile(fileno(s->file), F_UNLCK);
        errno = 0;
        if (std::fclose(s->file) != 0 && result == 0) {
            reportFileError(errno, name);
            result = 1;
        }
    }
    popStatusText();
    deallocBlock(s);
    return result;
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
    if (copy->stream != nullptr) copy->offset = int32_t(std::ftell(copy->stream->file));
    return copy;
}

void resetInput(InputInfo* dst, const InputInfo* src) {
    if (dst != nullptr) *dst = *src;
    if (src->stream != nullptr) std::fseek(src->stream->file, src->offset, SEEK_SET);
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
        std::fseek(input->stream->file, position.offset, SEEK_SET);
    else
        input->readPos = position.offset;
}

int32_t getCurrentInputPos(const InputInfo* input) {
    if (input == nullptr) input = gActiveInput;
    if (input == nullptr) return 0;
    if (input->stream != nullptr) return int32_t(std::ftell(input->stream->file));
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
    if (input->stream != nullptr) std::rewind(input->stream->file);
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
    if (gActiveInput->stream != nullptr)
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
    for (;;) {
        in->charPos = {in->offset, in->line};
        int c;
        if (!in->batch) {
            in->offset++;
            c = readCharFromCmdLine();
        } else {
            if (in->stream != nullptr) {
                c = getc_unlocked(in->stream->file);
            } else if (in->text != nullptr && uint32_t(in->readPos) < getResizTextLength(in->text)) {
                c = static_cast<unsigned char>(getResizTextBuffer(in->text)[in->readPos]);
            } else {
                c = -1;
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
    }
}

int32_t readMappedRun(const uint8_t map[256], uint8_t* out, int32_t max) {
    InputInfo* in = gActiveInput;
    if (in == nullptr || !in->batch || max <= 0) return 0;
    int32_t n = 0;
    if (in->stream != nullptr) {
        FILE* file = in->stream->file;
        while (n < max) {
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
