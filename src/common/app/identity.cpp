/*
 * Supplies the program's fixed name, version and platform strings and builds the start-up banner
 * from them. The version text is made in one place and reused by the banner, while the window
 * title joins the two version constants itself. Nothing here keeps state, so the functions need no
 * order of calls; those that build text write into a buffer the caller owns and cut what does not
 * fit.
 */
#include "src/common/app/identity.h"

#include <cstring>

#include "src/common/app/startup.h"
#include "src/common/data/engine_calls.h"
#include "zek/base/time_info.h"
#include "zek/io/output.h"

namespace {

constexpr const char* kVersionNumber = "1.0";
constexpr const char* kBuildNumber = "1";

} // namespace

const char* getAppName() {
    return "VORN";
}
const char* getAppBannerString() {
    return "V O R N";
}
const char* getProgramID() {
    return "vorn";
}
const char* getAppPromptString() {
    return "vorn> ";
}
const char* getPlatformName() {
#ifdef _WIN32
    return "Windows";
#else
    return "Linux";
#endif
}

void makeVersionString(char* buffer, int size) {
    // With the constants above this gives "1.0 (build 1)".
    std::snprintf(buffer, size, "%s (build %s)", kVersionNumber, kBuildNumber);
}

void makeMainWnTitle(char* buffer, int size) {
    std::snprintf(buffer, size_t(size), "%s %s%s (%s)", getAppName(), kVersionNumber, kBuildNumber, "X86");
}

void showVersionAndDate(FILE* file, bool brief, bool /*unused*/, bool features) {
    char version[64];
    makeVersionString(version, sizeof version);
    char text[512];
    if (brief) {
        std::snprintf(text, sizeof text, "\n%s %s for %s\n", getAppName(), version, getPlatformName());
    } else {
        const char* now = getDateTimeString();
        // The build date and time are fixed when this file is compiled and change only when it is
        // compiled again; the last line is fetched at each call.
        std::snprintf(text, sizeof text, "\n%s\nVersion %s for %s (built on %s at %s)\n%s\n\n",
                      getAppBannerString(), version, getPlatformName(), __DATE__, __TIME__, now);
    }
    if (file != nullptr)
        std::fprintf(file, "%*s%s", 0, "", text);
    else
        myprintf("%*s%s", 0, "", text);
    if (!features) return;

    if (!brief) myprintf("\n");
    myprintf("Running on IA-32 architecture (64-bit word length)\n");
    myprintf("SSE vectorization enabled\n");
    myprintf("SSSE3 instructions %ssupported\n", processorHasSSSE3() ? "" : "not ");
    const char* threads = "Multithreading enabled for likelihood using Pthreads\n";
    if (file != nullptr) {
        std::fputs(threads, file);
        std::fputs("\n", file);
    } else {
        myprintf("%s", threads);
        myprintf("\n");
    }
}
