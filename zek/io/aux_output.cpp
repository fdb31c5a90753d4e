#include "zek/io/aux_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "zek/base/memory.h"
#include "zek/io/output.h"
#include "zek/io/stream.h"

// ---- AuxOut ---------------------------------------------------------------------
//
// After a write error the writer stays active and keeps its stream open: the
// puts see the error and do nothing, and the stream is closed once, by whoever
// closes the writer (closeAuxOutStream, or auxEndOutput for a stream the caller
// owns).  Closing it at the moment of the error would leave the caller of
// auxBeginOutput with a dangling stream, and a null active writer would make
// the next put crash.

AuxOut* gAux = nullptr;
AuxOut gAuxRecord;

namespace {

void recordWriteError(AuxOut* writer) {
    if (writer->error == 0) writer->error = errno != 0 ? errno : -1;
    writer->length = 0;
}

// Grows the buffer to the next multiple of kAuxBufferSize holding `needed`
// bytes.  0, or 1 with the error kAuxGrowFailed.
int growAuxBuffer(AuxOut* writer, int needed) {
    if (needed <= writer->capacity) return 0;
    int64_t size = (int64_t(needed) + kAuxBufferSize - 1) / kAuxBufferSize * kAuxBufferSize;
    void* block = writer->buffer;
    if (size > INT32_MAX || reallocBlock(&block, uint32_t(size)) != 0) {
        writer->error = kAuxGrowFailed;
        return 1;
    }
    writer->buffer = static_cast<char*>(block);
    writer->capacity = int(size);
    return 0;
}

FILE* auxFile(const AuxOut* writer) {
    return writer->stream != nullptr ? writer->stream->file : nullptr;
}

// Makes room for count more bytes, writing the buffer out first when they do
// not fit.  false when nothing may be stored (an error is recorded).
bool makeRoom(AuxOut* writer, int count) {
    if (writer->error != 0) return false;
    if (int64_t(writer->length) + count <= writer->capacity) return true;
    auxFlushBuffer(writer, count, false);
    return writer->error == 0;
}

void freeWriterBuffer(AuxOut* writer) {
    writer->buffer = static_cast<char*>(deallocBlock(writer->buffer));
    writer->capacity = 0;
    writer->length = 0;
}

} // namespace

AuxOut* getActiveAuxOut() {
    return gAux;
}

AuxOut* setActiveAuxOut(AuxOut* writer) {
    AuxOut* previous = gAux;
    gAux = writer;
    return previous;
}

AuxOut* createAuxOut(Stream* stream) {
    auto* writer = static_cast<AuxOut*>(allocBlock(sizeof(AuxOut)));
    if (writer != nullptr) {
        writer->buffer = static_cast<char*>(allocBlock(kAuxBufferSize));
        if (writer->buffer == nullptr) {
            writer = static_cast<AuxOut*>(deallocBlock(writer));
        } else {
            writer->capacity = kAuxBufferSize;
            writer->stream = stream;
        }
    }
    gAux = writer;
    return writer;
}

AuxOut* openAuxOutStream(const char* path, int replace, bool append) {
    Stream* stream = nullptr;
    if (openSafeOutputStream(path, replace, append, &stream) != kStreamOpened) return nullptr;
    AuxOut* writer = createAuxOut(stream);
    if (writer == nullptr) {
        closeStream(&stream);
        return nullptr;
    }
    struct stat info;
    if (append && stream->file != nullptr && fstat(fileno(stream->file), &info) == 0 &&
        S_ISREG(info.st_mode)) {
        writer->appending = true;
        writer->appendStart = int64_t(info.st_size);
    }
    return writer;
}

namespace {

// Closes the writer's stream and frees the writer; with giveUp (or after a
// failed write) what it wrote is thrown away.  The result of closeAuxOutStream.
int finishWriter(AuxOut* writer, bool giveUp) {
    if (writer == nullptr) return 0;
    if (writer->error == 0 && !giveUp) auxFlushBuffer(writer, 0, false);
    // The path of an appended file, to cut it back once it is closed (and
    // its lock released) should anything have failed.
    std::string appended;
    if (writer->appending && writer->stream != nullptr) appended = writer->stream->fileSpec.path;
    // After a failed write the file is incomplete: a replacement is thrown
    // away (the old file stays) and the write's own error is reported.
    int result;
    if (writer->error != 0)
        result = writer->error | abandonStream(&writer->stream, writer->error > 0 ? writer->error : 0);
    else if (giveUp)
        result = abandonStream(&writer->stream, 0) | 1;
    else
        result = closeStream(&writer->stream);
    if (result != 0 && !appended.empty() && truncate(appended.c_str(), off_t(writer->appendStart)) != 0)
        result |= 1;
    freeWriterBuffer(writer);
    if (gAux == writer) gAux = nullptr;
    if (writer != &gAuxRecord) deallocBlock(writer);
    return result;
}

} // namespace

int closeAuxOutStream(AuxOut* writer) {
    return finishWriter(writer, false);
}

int discardAuxOutStream(AuxOut* writer) {
    finishWriter(writer, true);
    return 1;
}

int auxBeginOutput(Stream* stream) {
    gAuxRecord = AuxOut{};
    gAuxRecord.buffer = static_cast<char*>(allocBlock(kAuxBufferSize));
    if (gAuxRecord.buffer == nullptr) {
        gAux = nullptr;
        return 1;
    }
    gAuxRecord.capacity = kAuxBufferSize;
    gAuxRecord.stream = stream;
    gAux = &gAuxRecord;
    return 0;
}

int auxEndOutput(Stream** stream) {
    if (gAuxRecord.error == 0 && gAuxRecord.stream != nullptr) auxFlushBuffer(&gAuxRecord, 0, false);
    int result = gAuxRecord.error;
    freeWriterBuffer(&gAuxRecord);
    gAuxRecord.stream = nullptr;
    if (gAux == &gAuxRecord) gAux = nullptr;
    if (stream != nullptr) result |= closeStream(stream);
    gAuxRecord.error = 0;
    return result;
}

int auxFlushBuffer(AuxOut* writer, int needed, bool flush) {
    if (writer == nullptr) writer = gAux;
    if (writer == nullptr) return 0;
    if (writer->error != 0) return writer->error;
    if (needed > writer->capacity && growAuxBuffer(writer, needed) != 0) return writer->error;
    FILE* file = auxFile(writer);
    if (file == nullptr) {
        writer->length = 0;
        return writer->error;
    }
    if (writer->length > 0) {
        errno = 0;
        size_t written = std::fwrite(writer->buffer, 1, size_t(writer->length), file);
        if (written != size_t(writer->length) || std::ferror(file)) {
            recordWriteError(writer);
            return writer->error;
        }
        writer->length = 0;
    }
    if (flush) {
        errno = 0;
        if (std::fflush(file) != 0) recordWriteError(writer);
    }
    return writer->error;
}

void auxPutc(int ch) {
    AuxOut* w = gAux;
    if (w == nullptr || !makeRoom(w, 1)) return;
    w->buffer[w->length++] = static_cast<char>(ch);
    w->lineStart = ch == '\n';
}

void auxPuts(const char* text) {
    AuxOut* w = gAux;
    if (w == nullptr || text == nullptr || w->error != 0) return;
    if (!w->indentMode) {
        size_t n = std::strlen(text);
        if (n > INT32_MAX / 2) {
            w->error = kAuxGrowFailed;
            return;
        }
        if (!makeRoom(w, int(n))) return;
        std::memcpy(w->buffer + w->length, text, n);
        w->length += int(n);
        if (n > 0) w->lineStart = text[n - 1] == '\n';
        return;
    }
    // Indent mode: the room counts the blanks inserted at line starts.
    int indent = indentOutput(0);
    int64_t count = 0;
    bool atStart = w->lineStart;
    for (const char* p = text; *p != '\0'; p++) {
        if (*p == '\b') continue;
        if (atStart) count += indent;
        count += 1;
        atStart = *p == '\n';
    }
    if (count > INT32_MAX / 2) {
        w->error = kAuxGrowFailed;
        return;
    }
    if (!makeRoom(w, int(count))) return;
    char* out = w->buffer + w->length;
    for (const char* p = text; *p != '\0'; p++) {
        if (*p == '\b') continue;
        if (w->lineStart) {
            std::memset(out, ' ', size_t(indent));
            out += indent;
        }
        *out++ = *p;
        w->lineStart = *p == '\n';
    }
    w->length = int(out - w->buffer);
}

void auxPutInt(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    auxPuts(text);
}

void auxPutNewline() {
    auxPuts("\n");
}

void auxMPuts(const char* text, ...) {
    va_list args;
    va_start(args, text);
    for (const char* t = text; t != nullptr && !auxFileError(); t = va_arg(args, const char*))
        auxPuts(t);
    va_end(args);
}

int auxPrintf(const char* format, ...) {
    if (gAux == nullptr || gAux->error != 0) return 0;
    char text[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    auxPuts(text);
    return n;
}

void auxPutNEXUS() {
    AuxOut* w = gAux;
    if (w == nullptr || w->error != 0 || w->length != 0) return;
    FILE* file = auxFile(w);
    if (file == nullptr) return;
    std::fflush(file);
    struct stat st;
    if (fstat(fileno(file), &st) == 0 && st.st_size == 0) auxPuts("#NEXUS \n");
}

void auxDeleteContents(AuxOut* writer) {
    if (writer == nullptr) return;
    writer->length = 0;
    writer->lineStart = false;
    FILE* file = auxFile(writer);
    if (file == nullptr) return;
    std::fflush(file);
    if (ftruncate(fileno(file), 0) != 0) {
        // Not a regular file: nothing to empty.
    }
    std::rewind(file);
}

bool auxFileError() {
    return gAux != nullptr && gAux->error != 0;
}

const char* auxPathnameForDisplay(const AuxOut* writer, int width) {
    if (writer == nullptr || writer->stream == nullptr) return "(none)";
    return streamPathnameForDisplay(writer->stream, width);
}

void auxSetWatch010(bool flag) {
    if (gAux != nullptr) gAux->indentMode = flag;
}

// ---- ResizText ----------------------------------------------------------------

namespace {

// Texts of this capacity or more live in a growable (mapped) block: growing
// one moves its pages instead of copying them, and never splits the huge-page
// advice of a heap block, which would make every later growth a copy.
constexpr uint32_t kMappedTextBytes = 1u << 20;

// Gives the text a buffer of `capacity` bytes, keeping its contents.  0, or 1
// when the memory cannot be had (text unchanged).
int resizeTextBuffer(ResizText* text, uint32_t capacity) {
    void* block = text->buffer;
    if (text->capacity >= kMappedTextBytes) {
        if (reallocGrowableBlock(&block, text->capacity, capacity) != 0) return 1;
    } else if (capacity < kMappedTextBytes) {
        if (reallocBlock(&block, capacity) != 0) return 1;
    } else {
        block = allocGrowableBlock(capacity);
        if (block == nullptr) return 1;
        if (text->length != 0) std::memcpy(block, text->buffer, text->length);
        deallocBlock(text->buffer);
    }
    text->buffer = static_cast<char*>(block);
    text->capacity = capacity;
    return 0;
}

// Makes room for `extra` more bytes, doubling the capacity until it is large
// enough.  0, or 1 (sticky error set, text unchanged) when the size cannot be
// represented or the allocation fails.
int growResizText(ResizText* text, uint32_t extra) {
    uint64_t needed = uint64_t(text->length) + extra;
    if (needed <= text->capacity) return 0;
    if (needed > UINT32_MAX) {
        text->error = 1;
        return 1;
    }
    uint64_t capacity = text->capacity != 0 ? text->capacity : 16;
    while (capacity < needed)
        capacity *= 2;
    if (capacity > UINT32_MAX) capacity = UINT32_MAX;
    if (resizeTextBuffer(text, uint32_t(capacity)) != 0) {
        text->error = 1;
        return 1;
    }
    return 0;
}

} // namespace

ResizText* createResizText(uint32_t initialSize, bool newlineToCR) {
    auto* text = static_cast<ResizText*>(allocBlock(sizeof(ResizText)));
    if (text == nullptr) return nullptr;
    if (initialSize != 0) {
        // Small buffers come zero-filled, as callers have always had them.
        text->buffer = static_cast<char*>(initialSize < kMappedTextBytes ? allocBlock(initialSize)
                                                                         : allocGrowableBlock(initialSize));
        if (text->buffer == nullptr) return destroyResizText(text);
        text->capacity = initialSize;
    }
    text->newlineToCR = newlineToCR;
    return text;
}

ResizText* destroyResizText(ResizText* text) {
    if (text != nullptr) {
        if (text->capacity >= kMappedTextBytes)
            deallocGrowableBlock(text->buffer, text->capacity);
        else
            deallocBlock(text->buffer);
        deallocBlock(text);
    }
    return nullptr;
}

uint32_t getResizTextLength(const ResizText* text) {
    return text != nullptr ? text->length : 0;
}

int setResizTextLength(ResizText* text, uint32_t length) {
    if (text == nullptr || length > text->capacity) return 1;
    text->length = length;
    return 0;
}

void clearResizText(ResizText* text) {
    if (text != nullptr) text->length = 0;
}

char* getResizTextBuffer(const ResizText* text) {
    return text != nullptr ? text->buffer : nullptr;
}

int appendResizText(ResizText* text, const char* chars, uint32_t count) {
    if (text == nullptr) return 1;
    if (text->error != 0) return text->error;
    if (chars == nullptr) return 0;
    if (count == 0) {
        size_t n = std::strlen(chars);
        if (n > UINT32_MAX) {
            text->error = 1;
            return 1;
        }
        count = uint32_t(n);
    }
    if (count == 0) return 0;
    if (growResizText(text, count) != 0) return text->error;
    char* dst = text->buffer + text->length;
    if (text->newlineToCR) {
        for (uint32_t i = 0; i < count; i++)
            dst[i] = chars[i] == '\n' ? '\r' : chars[i];
    } else {
        std::memcpy(dst, chars, count);
    }
    text->length += count;
    return 0;
}

int ewrite(const char* chars, uint32_t count, ResizText* text) {
    return appendResizText(text, chars, count);
}

int eputs(const char* string, ResizText* text) {
    return appendResizText(text, string, 0);
}

int eputc(int ch, ResizText* text) {
    char c = static_cast<char>(ch);
    return appendResizText(text, &c, 1);
}

int veprintf(ResizText* text, const char* format, va_list args) {
    char buffer[2048];
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (n < 0) return 0;
    uint32_t count = n < int(sizeof buffer) ? uint32_t(n) : uint32_t(sizeof buffer - 1);
    if (count == 0) return text != nullptr ? text->error : 1;
    return appendResizText(text, buffer, count);
}

int eprintf(ResizText* text, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = veprintf(text, format, args);
    va_end(args);
    return result;
}
