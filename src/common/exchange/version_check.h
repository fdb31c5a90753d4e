// The version check (CheckVersion): one HTTP request to the update server
// for the number of the newest build.
#pragma once

#include <cstddef>

// What the check needs of the program's identity (the program's name and its
// version text) is declared in src/common/data/engine_calls.h.

// The reply buffer: at most kVersionReplyMax bytes are kept, so the text
// always ends in a 0.
constexpr int kVersionReplyMax = 255;
struct VersionReply {
    int count;
    char text[kVersionReplyMax + 1];
};
// The transfer's write function: appends the bytes; 0 (so the transfer fails
// with a write error) when a byte no longer fits.
size_t writeCallback(char* data, size_t size, size_t count, void* reply);
// The product's web site, named in the update advice.
constexpr const char* kProductWebSite = "https://vorn.example/";
