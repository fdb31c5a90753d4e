#include "src/common/exchange/safe_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zek/base/memory.h"
#include "zek/io/messages.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"

namespace {

constexpr const char* kMsgCannotOpen =
    "File \"%s\" could not be opened.\tEither the filename is not valid, or "
    "you do not have sufficient access permissions.";

// The mode a new file gets: an existing target's permissions, else those
// that fopen would give under the current umask.
mode_t modeForNewFile(const char* target) {
    struct stat info;
    if (stat(target, &info) == 0) return info.st_mode & 07777;
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

int beginSafeOutput(const char* path, bool replace, SafeOutput* out) {
    std::memset(out, 0, sizeof *out);
    expandPathname(path != nullptr ? path : "", nullptr, out->target);

    struct stat info;
    const bool exists = stat(out->target, &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        errorMsg(130, kMsgCannotOpen, path);
        return kSafeOutputFailed;
    }
    if (exists && !replace && !inMenuMode() && !inDefaultMode()) {
        // A question that cannot be asked answers No: never replace unasked.
        if (!userQuery(true, "OK to replace file \"%s\"?", filenameInPathname(out->target)))
            return kSafeOutputRefused;
    }

    // The temporary file lives in the target's folder so that the final
    // rename never crosses file systems.
    std::snprintf(out->temp, sizeof out->temp, "%s.vorn-XXXXXX", out->target);
    char* slash = std::strrchr(out->temp, '/');
    if (slash != nullptr && slash[1] != '\0') {
        // Hide it: ".name.vorn-XXXXXX".
        std::memmove(slash + 2, slash + 1, std::strlen(slash + 1) + 1);
        slash[1] = '.';
    }
    int fd = mkstemp(out->temp);
    if (fd < 0) {
        out->temp[0] = '\0';
        errorMsg(130, kMsgCannotOpen, path);
        return kSafeOutputFailed;
    }
    fchmod(fd, modeForNewFile(out->target));
    FILE* file = fdopen(fd, "wb");
    auto* stream = file != nullptr ? static_cast<Stream*>(allocBlock(sizeof(Stream))) : nullptr;
    if (stream == nullptr) {
        if (file != nullptr)
            std::fclose(file);
        else
            close(fd);
        unlink(out->temp);
        out->temp[0] = '\0';
        if (file == nullptr) errorMsg(130, kMsgCannotOpen, path);
        return kSafeOutputFailed;
    }
    copyPathname(out->temp, stream->fileSpec.path);
    stream->file = file;
    stream->flags = kStreamWrite | kStreamBinary;
    out->stream = stream;
    return kSafeOutputOpened;
}

int commitSafeOutput(SafeOutput* out) {
    if (out->temp[0] == '\0') return 1;
    if (out->stream != nullptr) {
        // Data reach the disk before the name moves, so that a crash leaves
        // either the old file or the complete new one.
        bool synced = std::fflush(out->stream->file) == 0 && fsync(fileno(out->stream->file)) == 0;
        if (closeStream(&out->stream) != 0 || !synced) {
            abandonSafeOutput(out);
            return 1;
        }
    }
    if (std::rename(out->temp, out->target) != 0) {
        int err = errno;
        unlink(out->temp);
        out->temp[0] = '\0';
        showFileError(fileErrorCodeFromErrno(err), filenameInPathname(out->target));
        return 1;
    }
    out->temp[0] = '\0';
    return 0;
}

void abandonSafeOutput(SafeOutput* out) {
    if (out->stream != nullptr) {
        // Errors of a file about to be removed are of no interest.
        std::fclose(out->stream->file);
        out->stream->file = nullptr;
        out->stream = static_cast<Stream*>(deallocBlock(out->stream));
    }
    if (out->temp[0] != '\0') unlink(out->temp);
    out->temp[0] = '\0';
}

const char* safeOutputDisplayPath(const SafeOutput* out, int width) {
    static char buffer[256];
    if (width > 256) width = 256;
    return makePathnameForDisplayFromString(out->target, buffer, width);
}
