/*
 * Ties a replacement stream to its final pathname: a command begins the output, then either
 * commits or abandons it, and can show the name. The stream pointer tells whether a file is open.
 */
#include "src/common/exchange/safe_output.h"

#include <cstring>

#include "zek/io/stream.h"

int beginSafeOutput(const char* path, int replace, SafeOutput* out) {
    std::memset(out, 0, sizeof *out);
    expandPathname(path != nullptr ? path : "", nullptr, out->target);
    const int opened = openSafeOutputStream(path != nullptr ? path : "", replace, false, &out->stream);
    // Commit and abandon test this pointer, so it has to be null after a failed or refused
    // opening.
    if (opened != kStreamOpened) out->stream = nullptr;
    return opened == kStreamOpened    ? kSafeOutputOpened
           : opened == kStreamRefused ? kSafeOutputRefused
                                      : kSafeOutputFailed;
}

int commitSafeOutput(SafeOutput* out) {
    if (out->stream == nullptr) return 1;
    return closeStream(&out->stream);
}

void abandonSafeOutput(SafeOutput* out, int writeError) {
    if (out->stream != nullptr) abandonStream(&out->stream, writeError);
}

const char* safeOutputDisplayPath(const SafeOutput* out, int width) {
    static char buffer[256];
    if (width > 256) width = 256;
    return makePathnameForDisplayFromString(out->target, buffer, width);
}
