/*
 * Resolves the names that users and commands supply into pathnames that fit the fixed buffers, and
 * shortens pathnames again for showing. expandPathname is the centre: it sorts a name into tilde,
 * absolute or relative, picks a base for the last kind through baseDirectoryFor, and lets
 * removeDotDotComponents tidy the result. The current directory is known in two places, the
 * process and the active input, so the cd and pwd code at the end copies the first into the
 * second. Name and display results requested without a buffer sit in static storage, which the
 * next such call overwrites.
 */
#include "zek/io/file_names.h"

#include <cerrno>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef _WIN32
#include <windows.h>

#include <shlobj.h>
#endif

#include "zek/base/memory.h"
#include "zek/io/hooks.h"
#include "zek/io/stream.h"

namespace {

// Neither name buffer is allocated or freed here, so an owner that frees one must first set
// another pointer or null.
char* gExecFileName = nullptr;
char* gDataFileName = nullptr;
// On Windows this decides whether getCurrentDirSpec asks the system or answers with the documents
// folder.
bool gCurDirInited = false;
// Shared by all display calls with a null out: two such paths in one message need buffers of their
// own.
char gDisplayPath[kDisplayPathBufferSize];

// Copies at most max characters of text and a terminator into out.
void copyCut(char* out, std::string_view text, size_t max) {
    // out needs max + 1 bytes. The copy is a memcpy, so text must not lie inside out; code that
    // rebuilds a path in place makes a separate string first.
    size_t n = text.size() < max ? text.size() : max;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

bool isSeparator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

// dir, the separator and name, without doubling the separator after a
// directory that ends in one (on Windows either slash).
std::string joinPath(std::string_view dir, std::string_view name, char separator = '/') {
    std::string result(dir);
    // The empty test comes first because back() on an empty string is undefined. An empty dir
    // therefore gives "/name".
    if (result.empty() || !isSeparator(result.back())) result += separator;
    result += name;
    return result;
}

// The home directory without trailing separators ("/" stays "/"), or "".
std::string_view homeForCompare() {
    const char* home = getHomeDirectoryName();
    if (home == nullptr) return {};
    std::string_view h(home);
    // homePrefixLength expects a "/" right after the prefix. With HOME set to "/home/ann/" that
    // position would hold a letter of the next component and nothing would match.
    while (h.size() > 1 && h.back() == '/')
        h.remove_suffix(1);
    return h;
}

// Length of the home-directory prefix of path, or 0.  The home directory must
// end at a separator or at the end of path, so that "/home/ann2" is not taken
// for "~2" when the home directory is "/home/ann".
size_t homePrefixLength(std::string_view path) {
    std::string_view home = homeForCompare();
    // Homes "" and "/" are refused, since either would match every absolute path. A nonzero result
    // is thus at least 2, and both callers count on that to have room for the "~".
    if (home.size() < 2 || path.substr(0, home.size()) != home) return 0;
    if (path.size() > home.size() && path[home.size()] != '/') return 0;
    return home.size();
}

// Removes "/.." components of an absolute path together with the component
// before each; "." and empty components are dropped on the way.  A ".." above
// the root leaves the path unchanged.
void removeDotDotComponents(char* path) {
    std::string_view p(path);
    if (p.empty() || p[0] != '/') return;
    bool any = false;
    std::vector<std::string_view> parts;
    size_t pos = 1;
    // The <= lets a trailing "/" yield one last empty part; with pos equal to the size, find
    // returns npos and the part is empty.
    while (pos <= p.size()) {
        size_t end = p.find('/', pos);
        if (end == std::string_view::npos) end = p.size();
        parts.push_back(p.substr(pos, end - pos));
        if (parts.back() == "..") any = true;
        pos = end + 1;
    }
    // Without a ".." the path stays exactly as it was, doubled slashes and "." included.
    if (!any) return;
    std::vector<std::string_view> kept;
    for (std::string_view part : parts) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (kept.empty()) return; // above the root
            kept.pop_back();
        } else {
            kept.push_back(part);
        }
    }
    // The kept parts are views into path, so the new text is built apart and copied back only when
    // complete. "/a/./b/../c/" keeps "a" and "c", and the trailing slash is restored below:
    // "/a/c/". "/a/.." keeps nothing and becomes "/".
    std::string result;
    for (std::string_view part : kept) {
        result += '/';
        result += part;
    }
    if (result.empty() || p.back() == '/') result += '/';
    copyCut(path, result, kMaxPathnameLength);
}

// The base directory of a relative name: directory when given, else the
// executed file's directory, else the current directory.  "" when none.
std::string baseDirectoryFor(const FileSpec* directory) {
    // The executed file's directory comes before the process directory, so a relative name inside
    // a file does not depend on where the program was started. An empty path counts as no
    // directory.
    if (directory != nullptr && directory->path[0] != '\0') return directory->path;
    FileSpec dir;
    if (getActiveInputDirSpec(&dir) != nullptr) return dir.path;
    if (getCurrentDirSpec(&dir) != nullptr) return dir.path;
    return {};
}

} // namespace

// ---- file references ------------------------------------------------------

FileSpec* initFileSpecFromPathname(const char* path, FileSpec* ref) {
    // A path that is too long is refused here rather than cut, because a cut path would name a
    // different file.
    if (path == nullptr || path[0] == '\0' || std::strlen(path) > size_t(kMaxPathnameLength)) return nullptr;
    // An absolute path is copied as it stands, so its ".." components remain; only the relative
    // branch passes through removeDotDotComponents.
    if (path[0] == '/')
        copyPathname(path, ref->path);
    else
        expandPathname(path, nullptr, ref->path);
    return ref;
}

FileSpec* initFileSpecFromNameAndDir(const char* name, const FileSpec* directory, FileSpec* ref) {
    if (name == nullptr || name[0] == '\0' || directory == nullptr || directory->path[0] == '\0')
        return nullptr;
    std::string joined = joinPath(directory->path, name);
    if (joined.size() > size_t(kMaxPathnameLength)) return nullptr;
    copyCut(ref->path, joined, kMaxPathnameLength);
    return ref;
}

char* getPathnameFromFileSpec(const FileSpec* ref, char* buffer) {
    if (ref == nullptr || ref->path[0] == '\0' || buffer == nullptr) return nullptr;
    copyPathname(ref->path, buffer);
    return buffer;
}

char* getPathnameFromDirSpec(const FileSpec* directory, char* buffer) {
    return getPathnameFromFileSpec(directory, buffer);
}

// A supplied buffer needs 256 bytes. With a null buffer the result lasts only until the next such
// call.
char* getFilenameFromFileSpec(const FileSpec* ref, char* buffer) {
    static char staticName[256];
    if (ref == nullptr || ref->path[0] == '\0') return nullptr;
    char* out = buffer != nullptr ? buffer : staticName;
    copyCut(out, filenameInPathname(ref->path), 255);
    return out;
}

FileSpec* getDirSpecFromFileSpec(const FileSpec* ref, FileSpec* buffer) {
    if (ref == nullptr || buffer == nullptr) return nullptr;
    std::string_view p(ref->path);
#ifdef _WIN32
    // Either slash separates; the folder of "C:\x" is the drive's root "C:\".
    size_t slash = p.find_last_of("/\\");
    if (slash == std::string_view::npos) return nullptr;
    const size_t keep = slash == 0 || (slash == 2 && p[1] == ':') ? slash + 1 : slash;
#else
    size_t slash = p.rfind('/');
    if (slash == std::string_view::npos) return nullptr;
    // The slash itself is dropped except at the root: "/a/b" gives "/a", while "/a" has its slash
    // at 0 and keeps that one character, "/".
    const size_t keep = slash == 0 ? 1 : slash;
#endif
    copyCut(buffer->path, p.substr(0, keep), kMaxPathnameLength);
    return buffer;
}

FileSpec* getCurrentDirSpec(FileSpec* buffer) {
    if (buffer == nullptr) return nullptr;
#ifdef _WIN32
    // Until the program has chosen a directory (started from a console, a
    // cd, a file dialog, a document opened), the one the system started it
    // in means nothing to the user: the documents folder stands for it.
    if (!isCurDirInited()) {
        copyPathname(getDocumentsFolderName(), buffer->path);
        return buffer;
    }
#endif
    // getcwd also fails when the path does not fit the buffer or the directory has been removed,
    // so callers must expect null.
    if (getcwd(buffer->path, sizeof buffer->path) == nullptr) return nullptr;
#ifdef _WIN32
    // A drive's root is the drive alone ("C:", not "C:\\").
    if (std::isalpha(static_cast<unsigned char>(buffer->path[0])) && buffer->path[1] == ':' &&
        isSeparator(buffer->path[2]) && buffer->path[3] == '\0')
        buffer->path[2] = '\0';
#endif
    return buffer;
}

int setCurrentDirFromString(const char* path) {
    if (path == nullptr || path[0] == '\0') return 1;
    char full[kPathnameBufferSize];
    expandPathname(path, nullptr, full);
#ifdef _WIN32
    // "C:" alone is the drive's root here, as getCurrentDirSpec names it,
    // not the drive's last directory.
    if (std::isalpha(static_cast<unsigned char>(full[0])) && full[1] == ':' && full[2] == '\0') {
        // Without the slash, Windows reads "C:" as the directory last used on that drive.
        full[2] = '\\';
        full[3] = '\0';
    }
    // The flag is set only after chdir succeeds; a failed change leaves getCurrentDirSpec
    // answering as before.
    if (chdir(full) != 0) return 1;
    setCurDirInited(true);
    return 0;
#else
    return chdir(full) == 0 ? 0 : 1;
#endif
}

// stat follows symbolic links, so a link to a missing target counts as absent, as does a path
// whose parent may not be searched. Directories count as existing.
bool fileExists(const char* path) {
    struct stat info;
    return path != nullptr && stat(path, &info) == 0;
}

// ---- pathname buffers -----------------------------------------------------

char* allocPathnameBuffer() {
    return static_cast<char*>(allocBlock(kPathnameBufferSize));
}

char* deallocPathnameBuffer(char* buffer) {
    return static_cast<char*>(deallocBlock(buffer));
}

// An existing buffer keeps its text, and initial is then ignored. It is used only for a buffer
// allocated by this call.
int checkPathnameBuffer(char** buffer, const char* initial) {
    if (*buffer == nullptr) {
        *buffer = allocPathnameBuffer();
        if (*buffer == nullptr) return 1;
        if (initial != nullptr) copyPathname(initial, *buffer);
    }
    return 0;
}

int initFilenameBuffer(char** buffer, char* copy, const char* defaultName) {
    // source remembers which text copy is to receive: the old contents, or defaultName after a
    // fresh allocation. If that is null too, copy becomes "". When allocation fails, copy is not
    // touched.
    const char* source = *buffer;
    if (*buffer == nullptr) {
        *buffer = allocPathnameBuffer();
        if (*buffer == nullptr) return 1;
        if (defaultName != nullptr) copyPathname(defaultName, *buffer);
        source = defaultName;
    }
    if (copy != nullptr) copyPathname(source != nullptr ? source : "", copy);
    return 0;
}

void copyPathname(const char* source, char* destination) {
    copyCut(destination, source != nullptr ? source : "", kMaxPathnameLength);
}

// ---- names ----------------------------------------------------------------

const char* getHomeDirectoryName() {
    // The result points into the environment or the password database's static storage. A later
    // change of HOME or another getpw call can invalidate it, so use or copy it at once.
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return home;
#ifdef _WIN32
    home = std::getenv("USERPROFILE"); // Windows sets no HOME of its own
    if (home != nullptr && home[0] != '\0') return home;
#endif
    struct passwd* pw = getpwuid(geteuid());
    if (pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] != '\0') return pw->pw_dir;
    return nullptr;
}

#ifdef _WIN32
const char* getDocumentsFolderName() {
    static char folder[kPathnameBufferSize] = "";
    // An empty folder marks the lookup as not done yet. A failed lookup stores "C:/", so it is not
    // repeated either.
    if (folder[0] == '\0') {
        wchar_t wide[MAX_PATH];
        if (SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, wide) != S_OK ||
            wide[0] == L'\0' ||
            WideCharToMultiByte(CP_UTF8, 0, wide, -1, folder, sizeof folder, nullptr, nullptr) == 0)
            copyPathname("C:/", folder);
    }
    return folder;
}
#endif

int dirCharPos(const char* name) {
    const char* slash = std::strchr(name, '/');
    return slash != nullptr ? int(slash - name) : -1;
}

// The result points into path itself. Callers subtract the two pointers to get the length of the
// directory part, slash included.
const char* filenameInPathname(const char* path) {
    const char* slash = std::strrchr(path, '/');
#ifdef _WIN32
    // Windows paths separate with either slash.
    const char* backslash = std::strrchr(path, '\\');
    if (backslash != nullptr && (slash == nullptr || backslash > slash)) slash = backslash;
#endif
    return slash != nullptr ? slash + 1 : path;
}

const char* getFileExtension(const char* name) {
    const char* dot = std::strrchr(filenameInPathname(name), '.');
    return dot;
}

// With ".tre" as the new extension, "run.nex" loses its four characters and becomes "run.tre",
// returning 3. "run.trees" has a six-character ending, which is kept as part of the base:
// "run.trees.tre", returning 9. name must have room for 1024 bytes, and extension must not point
// into it.
int replaceFileExtension(const char* extension, char* name) {
    // Only a dot in the file name starts an extension: a dot in a directory
    // name ("/data.v2/run") must not cut the path there.
    size_t length = std::strlen(name);
    const char* dot = getFileExtension(name);
    if (dot != nullptr) {
        size_t extLength = length - size_t(dot - name);
        if (extLength <= 4 || strcasecmp(dot, ".nexus") == 0) length = size_t(dot - name);
    }
    if (length > 0 && name[length - 1] == '.') length--;
    size_t extLength = extension != nullptr ? std::strlen(extension) : 0;
    if (extLength > size_t(kMaxPathnameLength)) extLength = kMaxPathnameLength;
    // The extension takes precedence over the base: with a base of 1023 characters and ".tre", the
    // base is cut to 1019.
    if (length + extLength > size_t(kMaxPathnameLength)) length = kMaxPathnameLength - extLength;
    std::memcpy(name + length, extension != nullptr ? extension : "", extLength);
    name[length + extLength] = '\0';
    return int(length);
}

char* makeDefaultFilename(const char* base, const char* extension, char* out) {
    copyPathname(base != nullptr && base[0] != '\0' ? base : "untitled", out);
    replaceFileExtension(extension, out);
    return out;
}

// The result may be the live data file buffer, so it changes when the owner rewrites or frees that
// buffer.
const char* makeDataFileNameString() {
    return gDataFileName != nullptr && gDataFileName[0] != '\0' ? gDataFileName : "untitled";
}

char* getExecFileName() {
    return gExecFileName;
}
void setExecFileName(char* buffer) {
    gExecFileName = buffer;
}
char* getDataFileName() {
    return gDataFileName;
}
void setDataFileName(char* buffer) {
    gDataFileName = buffer;
}
bool isCurDirInited() {
    return gCurDirInited;
}
void setCurDirInited(bool flag) {
    gCurDirInited = flag;
}

// The size is taken from the descriptor, so output still waiting in the stream's buffer is not
// counted; flush first when writing.
int64_t getFileSize(FILE* file) {
    struct stat info;
    if (file == nullptr || fstat(fileno(file), &info) != 0) return -1;
    return int64_t(info.st_size);
}

// ---- paths ----------------------------------------------------------------

char* makePathnameFromFilenameAndDirectory(const char* name, const char* directory, char* out) {
    // This is a plain join: neither "~" nor ".." is interpreted, unlike in expandPathname. name
    // must not be null.
    if (name[0] == '/' || directory == nullptr) {
        copyPathname(name, out);
        return out;
    }
    std::string joined = joinPath(directory, name);
    if (joined.size() > size_t(kMaxPathnameLength))
        copyCut(out, name, kMaxPathnameLength - 1);
    else
        copyCut(out, joined, kMaxPathnameLength);
    return out;
}

// name must not point into out, since some branches copy straight from it. An empty or null name
// gives the base directory with a trailing "/".
char* expandPathname(const char* name, const FileSpec* directory, char* out) {
    std::string_view src(name != nullptr ? name : "");

    if (!src.empty() && src[0] == '~') {
        std::string_view rest;
        const char* home = nullptr;
#ifdef _WIN32
        // "~" is the documents folder; "~user" names nobody.
        const size_t separator = src.find_first_of("/\\");
#else
        const size_t separator = src.find('/');
#endif
        // Counts the characters between "~" and the separator: "~ann/x" has its separator at 4, so
        // the length is 3 and the rest starts at index 5, "x". For "~" alone it is 0, the user's
        // own home.
        size_t userLength = separator == std::string_view::npos ? src.size() - 1 : separator - 1;
        if (userLength == 0) {
#ifdef _WIN32
            home = getDocumentsFolderName();
#else
            home = getHomeDirectoryName();
#endif
        } else if (userLength <= size_t(kMaxUserNameLength)) {
            std::string user(src.substr(1, userLength));
            struct passwd* pw = getpwnam(user.c_str());
            if (pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] != '\0') home = pw->pw_dir;
        }
        // When no home was found, control leaves the whole if chain and reaches the relative case:
        // "~nobody/x" under "/work" becomes "/work/~nobody/x".
        if (home != nullptr) {
            rest = src.size() > userLength + 2 ? src.substr(userLength + 2) : std::string_view();
#ifdef _WIN32
            // The documents folder is a Windows path: the rest follows a "\\".
            std::string expanded = rest.empty() ? std::string(home) : joinPath(home, rest, '\\');
#else
            std::string expanded = rest.empty() ? std::string(home) : joinPath(home, rest);
#endif
            if (expanded.size() > size_t(kMaxPathnameLength)) {
                copyCut(out, rest, kMaxPathnameLength - 1);
                return out;
            }
            copyCut(out, expanded, kMaxPathnameLength);
            removeDotDotComponents(out);
            return out;
        }
        // No home directory: the name is taken as it stands, relative.
    } else if (!src.empty() &&
               (src[0] == '/'
#ifdef _WIN32
                // a drive ("C:\data") or a network share ("\\host\share")
                || src[0] == '\\' ||
                (src.size() >= 2 && std::isalpha(static_cast<unsigned char>(src[0])) && src[1] == ':')
#endif
                    )) {
        copyCut(out, src, kMaxPathnameLength);
        removeDotDotComponents(out);
        return out;
    }

    // Repeated prefixes go too, so "././a" becomes "a". A leading "../" stays for
    // removeDotDotComponents: "../a" under "/w/d" is joined as "/w/d/../a" and ends as "/w/a".
    while (src.substr(0, 2) == "./")
        src.remove_prefix(2);
    std::string base = baseDirectoryFor(directory);
    if (base.empty()) {
        copyCut(out, src, kMaxPathnameLength);
        return out;
    }
    copyCut(out, joinPath(base, src), kMaxPathnameLength);
    removeDotDotComponents(out);
    return out;
}

void replaceHomeDirWithTilde(char* path) {
    size_t n = homePrefixLength(path);
    if (n == 0) return;
    path[0] = '~';
    // The ranges overlap, hence memmove; the + 1 carries the terminator along. With home
    // "/home/ann" n is 9, and "/home/ann/x" becomes "~/x".
    std::memmove(path + 1, path + n, std::strlen(path + n) + 1);
}

char* makePathnameForDisplayFromString(const char* path, char* out, int size) {
    if (out == nullptr) {
        out = gDisplayPath;
        if (size > kDisplayPathBufferSize) size = kDisplayPathBufferSize;
    }
    // No character fits, not even the terminator, so the buffer is returned unwritten.
    if (size <= 0) return out;
    const size_t max = size_t(size - 1);
    std::string text(path != nullptr ? path : "");

    size_t home = homePrefixLength(text);
    if (home > 0) { // home is at least two characters long
        // Leaves the last character of the home directory to be overwritten by "~".
        text.erase(0, home - 1);
        text[0] = '~';
    }

    size_t slash = text.rfind('/');
    // For "/data/alpha/beta/run.nex" and size 20, the tail "/run.nex" is 8 long and the limit is
    // 20 - 8 - 5 = 7. The directory shrinks from 16 to 11 to 5 characters, "/data", giving
    // "/data/.../run.nex", 17 characters of the 19 allowed.
    if (text.size() > max && slash != std::string::npos) {
        std::string name = text.substr(slash + 1);
        size_t tailLength = text.size() - slash; // the last "/" and the file name
        if (tailLength > size_t(size)) {
            text = name;
        } else {
            // Cut whole components from the end of the directory part until
            // it leaves room for "/.../" and the file name.
            long limit = long(size) - long(tailLength) - 5;
            std::string dir = text.substr(0, slash);
            bool cut = false;
            while (long(dir.size()) > limit) {
                size_t s = dir.rfind('/');
                // A directory part without a slash, such as "~", cannot be shortened further; the
                // final cut below then deals with the length.
                if (s == std::string::npos) break;
                dir.resize(s);
                cut = true;
            }
            if (cut) text = dir + "/.../" + name;
        }
    }
    // The dots replace the last three characters kept: "averylongname" with size 10 becomes
    // "averyl...". With max below 3 only dots remain.
    if (text.size() > max) {
        text.resize(max);
        for (size_t i = max >= 3 ? max - 3 : 0; i < max; i++)
            text[i] = '.';
    }
    copyCut(out, text, max);
    return out;
}

char* makePathnameForDisplayFromFileSpec(const FileSpec* ref, char* out, int size, bool directoryOnly) {
    if (ref == nullptr) {
        return makePathnameForDisplayFromString("", out, size);
    }
    if (!directoryOnly) return makePathnameForDisplayFromString(ref->path, out, size);
    std::string dir(ref->path, size_t(filenameInPathname(ref->path) - ref->path));
    return makePathnameForDisplayFromString(dir.c_str(), out, size);
}

char* getCurrentDirString(char* out) {
    FileSpec dir;
    if (getCurrentDirSpec(&dir) == nullptr) return nullptr;
    copyPathname(dir.path, out);
    return out;
}

FileSpec* initFileSpec(const char* path, const FileSpec* directory, FileSpec* ref) {
    if (path == nullptr || path[0] == '\0') return nullptr;
    // Only a bare name uses directory. Something like "sub/x" goes through expandPathname without
    // it, and so resolves against the executed file's directory or the current one.
    if (directory != nullptr && directory->path[0] != '\0' && dirCharPos(path) < 0)
        return initFileSpecFromNameAndDir(path, directory, ref);
    return initFileSpecFromPathname(path, ref);
}

char* makeTempDirectory(const char* prefix, char* out) {
    char templ[kPathnameBufferSize];
    int n = std::snprintf(templ, sizeof templ, "/tmp/%sXXXXXXXX", prefix != nullptr ? prefix : "");
    // A truncated template would have lost its trailing X's, which mkdtemp needs, so it is
    // refused. mkdtemp rewrites those X's in templ and creates the directory in the same step;
    // removing it later is up to the caller.
    if (n < 0 || n >= int(sizeof templ)) return nullptr;
    if (mkdtemp(templ) == nullptr) return nullptr;
    copyPathname(templ, out);
    return out;
}

// ---- the cd and pwd commands ----------------------------------------------

int showCurrentDirectory() {
    FileSpec dir;
    if (getCurrentDirSpec(&dir) != nullptr) {
        // Brings the active input back in step with the process, so that relative names after this
        // command start from the directory shown.
        setActiveInputDirSpec(&dir);
        zek_printf("\nCurrent directory %s %s\n", "is", dir.path);
    }
    return 0;
}

int changeCurrentDirectory(const char* path) {
    char target[kPathnameBufferSize];
    // Null becomes the empty name, which setCurrentDirFromString refuses, so it ends in error 138.
    if (path == nullptr) path = "";
    if (std::strcmp(path, "*") == 0) {
        // The directory of the file being executed (not the input's own
        // directory, which an earlier cd in the file may have moved).
        Stream* stream = inBatchInputMode() ? getActiveInputStream() : nullptr;
        FileSpec dir;
        if (stream == nullptr || getDirSpecFromFileSpec(&stream->fileSpec, &dir) == nullptr)
            return zek_errorMsg(0, "Use of asterisk (*) in the 'cd' command is only allowed within a "
                                   "file.\tFrom the command prompt, you must supply an absolute or "
                                   "relative pathname.");
        copyPathname(dir.path, target);
    } else {
        copyPathname(path, target);
    }
    if (setCurrentDirFromString(target) != 0)
        return zek_errorMsg(138, "Attempt to change current directory to '%s' failed.", target);
    setCurDirInited(true);
    FileSpec dir;
    // The directory is read back because target may still hold "~" or a relative name; its
    // expansion stays local to setCurrentDirFromString. Passing it to the active input matters
    // since baseDirectoryFor asks there first: otherwise later relative names could still start
    // from the old directory.
    if (getCurrentDirSpec(&dir) != nullptr) {
        setActiveInputDirSpec(&dir);
        zek_printf("\nCurrent directory %s %s\n", "set to", dir.path);
    }
    return 0;
}
