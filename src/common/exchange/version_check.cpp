/*
 * Asks a server for the newest build and tells the user whether the running program is older.
 * libcurl is opened at run time by the first check and reached through a table of function
 * pointers, while writeCallback gathers the reply in a fixed buffer. The command expects a build
 * number, a TAB and a version text, and compares the number with the one in the program's own
 * version string.
 */
#include "src/common/exchange/version_check.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>

#include "src/common/data/option_list_ids.h"
#include "src/common/data/status_settings.h"
#include "src/common/exchange/exchange_commands.h"
#include "src/common/exchange/version_check_settings.h"
#include "src/common/data/engine_calls.h"
#include "zek/base/strings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"

// libcurl may call this several times for one reply and takes a result other than size * count as
// a failed write. A reply longer than kVersionReplyMax thus ends the transfer with an error
// instead of being cut short.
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

// libcurl and the libraries it loads (TLS, Kerberos, LDAP, ...) take longer
// to load than the rest of the program's start-up: it is loaded by the
// first check.
struct Curl {
    CURLcode (*globalInit)(long flags);
    void (*globalCleanup)();
    CURL* (*easyInit)();
    CURLcode (*easySetopt)(CURL* handle, CURLoption option, ...);
    CURLcode (*easyPerform)(CURL* handle);
    void (*easyCleanup)(CURL* handle);
};

// A false result stops the && chain in curl, so the table is handed out only when every entry was
// found.
template <typename F> bool take(void* handle, const char* name, F* out) {
    *out = reinterpret_cast<F>(dlsym(handle, name));
    return *out != nullptr;
}

// The library's entry points, loaded on the first call; null (after an
// error the first time) when it cannot be loaded.
const Curl* curl() {
    static Curl c{};
    static bool tried = false, loaded = false;
    if (!tried) {
        // Set before the attempt, so a failure is neither retried nor reported again. The library
        // is not closed after loading, which keeps the pointers valid.
        tried = true;
        void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        loaded = lib != nullptr && take(lib, "curl_global_init", &c.globalInit) &&
                 take(lib, "curl_global_cleanup", &c.globalCleanup) &&
                 take(lib, "curl_easy_init", &c.easyInit) && take(lib, "curl_easy_setopt", &c.easySetopt) &&
                 take(lib, "curl_easy_perform", &c.easyPerform) &&
                 take(lib, "curl_easy_cleanup", &c.easyCleanup);
        if (!loaded) {
            const char* why = dlerror();
            errorMsg(0, "The network library (libcurl) could not be loaded: %s", why != nullptr ? why : "");
        }
    }
    return loaded ? &c : nullptr;
}

// The build number in a version text "x (build N)"; 0 when there is none.
unsigned long runningBuild(const char* version) {
    const char* p = std::strstr(version, "(build ");
    // 7 is the length of "(build ": for "x (build 168)" strtoul starts at 168 and stops at the
    // bracket.
    return p != nullptr ? std::strtoul(p + 7, nullptr, 10) : 0;
}

} // namespace

int doCheckVersionCmd() {
    getCmdParams(kListCheckVersion, nullptr, nullptr); // the check runs with whatever the options hold
    const Curl* lib = curl();
    if (lib == nullptr) return 1;
    VersionReply reply;
    std::memset(&reply, 0, sizeof reply);
    lib->globalInit(0);
    CURL* handle = lib->easyInit();
    if (handle == nullptr) {
        lib->globalCleanup();
        return 1;
    }
    const std::string url = std::string(gChkVersServer) + kCurrentVersionPath;
    lib->easySetopt(handle, CURLOPT_URL, url.c_str());
    lib->easySetopt(handle, CURLOPT_WRITEFUNCTION, writeCallback);
    lib->easySetopt(handle, CURLOPT_WRITEDATA, &reply);
    // A variadic call does not convert to the type libcurl reads, which is long here, hence the
    // cast. Zero leaves libcurl's default of no time limit.
    if (gChkVersTimeout != 0) lib->easySetopt(handle, CURLOPT_TIMEOUT, long(gChkVersTimeout));
    const CURLcode code = lib->easyPerform(handle);
    // Both cleanups come before the result is examined, so the returns below need none.
    lib->easyCleanup(handle);
    lib->globalCleanup();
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
    // The callback adds no terminator. After a full reply end equals kVersionReplyMax, so text
    // needs one byte beyond that.
    reply.text[end] = '\0';
    char* tab = std::strchr(reply.text, '\t');
    // A reply with no TAB, or with no number before it, ends the command quietly with 0.
    if (tab == nullptr) return 0;
    *tab = '\0';
    uint32_t newest = 0;
    if (stringToUInt(reply.text, &newest) != 0) return 0;
    char version[64];
    makeVersionString(version, sizeof version);
    myprintf("\n%s version status:\n", getAppName());
    myprintf("   Version currently running: %s\n", version);
    myprintf("   Most recent available version: %s\n", tab + 1);
    // A running version without a build number counts as 0, so any positive newest build suggests
    // updating.
    if (newest > runningBuild(version)) {
        myprintf("       Please consider updating to obtain the latest bug fixes\n");
        myprintf("       and features (%s)\n", kProductWebSite);
    } else {
        myprintf("       You're up to date!\n");
    }
    return 0;
}
