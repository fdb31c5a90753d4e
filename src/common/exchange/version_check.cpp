#include "src/common/exchange/version_check.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "src/common/data/option_list_ids.h"
#include "src/common/data/status_settings.h"
#include "src/common/exchange/exchange_commands.h"
#include "src/common/exchange/version_check_settings.h"
#include "src/common/data/engine_calls.h"
#include "zek/base/strings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/output.h"

size_t writeCallback(char* data, size_t size, size_t count, void* reply) {
    auto* r = static_cast<VersionReply*>(reply);
    const size_t n = size * count;
    if (n == 0) return 0;
    for (size_t i = 0; i < n; i++) {
        if (r->count >= kVersionReplyMax) return 0;
        r->text[r->count++] = data[i];
    }
    return n;
}

namespace {

// The build number in a version text "x (build N)"; 0 when there is none.
unsigned long runningBuild(const char* version) {
    const char* p = std::strstr(version, "(build ");
    return p != nullptr ? std::strtoul(p + 7, nullptr, 10) : 0;
}

} // namespace

int doCheckVersionCmd() {
    getCmdParams(kListCheckVersion, nullptr, nullptr); // the check runs with whatever the options hold
    VersionReply reply;
    std::memset(&reply, 0, sizeof reply);
    curl_global_init(0);
    CURL* handle = curl_easy_init();
    if (handle == nullptr) {
        curl_global_cleanup();
        return 1;
    }
    const std::string url = std::string(gChkVersServer) + kCurrentVersionPath;
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, writeCallback);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reply);
    if (gChkVersTimeout != 0) curl_easy_setopt(handle, CURLOPT_TIMEOUT, long(gChkVersTimeout));
    const CURLcode code = curl_easy_perform(handle);
    curl_easy_cleanup(handle);
    curl_global_cleanup();
    if (code != CURLE_OK) {
        myprintf("\nNote: \bAttempt to get current version info from server was not successful");
        if (code == CURLE_OPERATION_TIMEDOUT)
            myprintf(
                " (the time limit of %d seconds was exceeded; repeat CheckVersion with a larger 'timelimit' "
                "to wait longer for the server)\n",
                int(gChkVersTimeout));
        else if (code == CURLE_COULDNT_CONNECT)
            myprintf(" (no network connection available, or connection failed)\n");
        else
            myprintf(" (network connection failed with error code = %d)\n", int(code));
        return 1;
    }
    int end = reply.count;
    while (end > 0 && reply.text[end - 1] == '\n')
        end--;
    reply.text[end] = '\0';
    char* tab = std::strchr(reply.text, '\t');
    if (tab == nullptr) return 0;
    *tab = '\0';
    uint32_t newest = 0;
    if (stringToUInt(reply.text, &newest) != 0) return 0;
    char version[64];
    makeVersionString(version, sizeof version);
    myprintf("\n%s version status:\n", getAppName());
    myprintf("   Version currently running: %s\n", version);
    myprintf("   Most recent available version: %s\n", tab + 1);
    if (newest > runningBuild(version)) {
        myprintf("       Please consider updating to obtain the latest bug fixes\n");
        myprintf("       and features (%s)\n", kProductWebSite);
    } else {
        myprintf("       You're up to date!\n");
    }
    return 0;
}
