/*
 * Checks the functions that change extensions, expand and shorten pathnames, join names with
 * directories, make temporary folders and change the current directory. Many tests run a table of
 * names against exact results, which works because the fixture sets HOME to a fixed folder and
 * catches printed text and errors in gPrinted and gErrors. Others use the real system: the
 * password database, folders under /tmp and the process's current directory. HOME and the current
 * directory belong to the whole process, so the fixture saves them before a test and puts them
 * back after it.
 */
#include "zek/io/file_names.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zek/io/hooks.h"
#include "zek/io/stream.h"
#include "tests/zek/printf_capture.h"

namespace {

using printf_capture::capturePrintf;
using printf_capture::gPrinted;
using printf_capture::vformat;

// Holds one line for each reported error, "#", the code, a space and the text, so a test can
// compare the number and the wording together.
std::string gErrors;

int captureError(int code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    gErrors += "#" + std::to_string(code) + " " + vformat(format, args) + "\n";
    va_end(args);
    return 1;
}

// A fixed home directory and captured output; restores HOME and the current
// directory afterwards.
class FileNamesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gPrinted.clear();
        gErrors.clear();
        init_zek_io(capturePrintf, captureError, nullptr);
        const char* home = getenv("HOME");
        // An unset HOME is remembered apart from an empty one, so that TearDown can remove the
        // variable again. The value is copied because setenv may invalidate the pointer from
        // getenv.
        hadHome_ = home != nullptr;
        if (hadHome_) savedHome_ = home;
        setenv("HOME", "/home/tester", 1);
        ASSERT_NE(getcwd(savedCwd_, sizeof savedCwd_), nullptr);
        // With no active input file, a relative name given without a directory is resolved against
        // the current directory.
        setActiveInput(nullptr);
    }
    void TearDown() override {
        if (hadHome_)
            setenv("HOME", savedHome_.c_str(), 1);
        else
            unsetenv("HOME");
        // Needed for a test that stops at a failed ASSERT after its own chdir; otherwise the next
        // test would start in a leftover folder.
        EXPECT_EQ(chdir(savedCwd_), 0);
        setActiveInput(nullptr);
    }

    bool hadHome_ = false;
    std::string savedHome_;
    char savedCwd_[kPathnameBufferSize];
};

// Expands a name against a directory, or passes no directory when it is null, and returns a copy,
// as the buffer ends with the call.
std::string expand(const char* name, const char* directory) {
    FileSpec dir{};
    if (directory != nullptr) copyPathname(directory, dir.path);
    char out[kPathnameBufferSize];
    expandPathname(name, directory != nullptr ? &dir : nullptr, out);
    return out;
}

TEST_F(FileNamesTest, ReplaceFileExtensionKeepsOnlyLongExtensionsOfTheFileName) {
    struct Case {
        const char* name;
        const char* expected;
    };
    // An extension of up to four characters with its dot is replaced, and a longer one stays with
    // the new one added after it. The exception is ".nexus", which is replaced in upper or lower
    // case.
    const Case cases[] = {
        {"data.nex", "data.log"},
        {"data.nexus", "data.log"},
        {"DATA.NeXuS", "DATA.log"},
        {"data.fasta", "data.fasta.log"}, // six characters with the dot: kept
        {"data.tree", "data.tree.log"},   // five characters with the dot: kept
        {"data.tre", "data.log"},
        {"data.", "data.log"},
        {"data", "data.log"},
        {"/runs/set.v2/data", "/runs/set.v2/data.log"}, // a dot of a directory is no extension
        {"/runs/x.nex", "/runs/x.log"},
    };
    for (const Case& c : cases) {
        char name[kPathnameBufferSize];
        copyPathname(c.name, name);
        int kept = replaceFileExtension(".log", name);
        std::string expected = c.expected;
        EXPECT_EQ(std::string(name), expected) << c.name;
        // The result is the length of what stands before the new extension: "data.fasta.log" has
        // 14 characters, so 14 - 4 = 10.
        EXPECT_EQ(kept, int(expected.size()) - 4) << c.name;
    }
}

TEST_F(FileNamesTest, ReplaceFileExtensionCutsTheBaseToFitTheBuffer) {
    char name[kPathnameBufferSize];
    // The name already has the greatest length and no extension to replace, so its last four
    // characters make way for ".log" and the total stays the same.
    std::string longName(kMaxPathnameLength, 'n');
    copyPathname(longName.c_str(), name);
    int kept = replaceFileExtension(".log", name);
    EXPECT_EQ(kept, kMaxPathnameLength - 4);
    EXPECT_EQ(std::strlen(name), size_t(kMaxPathnameLength));
    EXPECT_EQ(std::string(name + kept), ".log");
}

TEST_F(FileNamesTest, DefaultFilenameOfEmptyBaseIsUntitled) {
    char out[kPathnameBufferSize];
    EXPECT_STREQ(makeDefaultFilename("", ".tre", out), "untitled.tre");
    EXPECT_STREQ(makeDefaultFilename(nullptr, ".log", out), "untitled.log");
    // The directory of the base name is kept, so the new file lands beside the old one.
    EXPECT_STREQ(makeDefaultFilename("/d/primates.nex", ".tre", out), "/d/primates.tre");
}

TEST_F(FileNamesTest, ExpandPathnameResolvesTildeRelativeNamesAndDotDot) {
    struct Case {
        const char* name;
        const char* directory;
        const char* expected;
    };
    // The name is joined to the directory first and ".." then removes the part before it: "../x"
    // in "/a/b" is "/a/b/../x", then "/a/x". A leading "./" is dropped but a "." further in stays.
    // An unknown user after "~" makes the name an ordinary relative one.
    const Case cases[] = {
        {"./x", "/a/b", "/a/b/x"},
        {"x", "/a/b", "/a/b/x"},
        {"../x", "/a/b", "/a/x"},
        {"../../../x", "/a/b", "/a/b/../../../x"}, // above the root: left as it was
        {"/../x", "/a/b", "/../x"},
        {"/p/q/../r", nullptr, "/p/r"},
        {"/p/q/..", nullptr, "/p"},
        {"/p/./q", nullptr, "/p/./q"},
        {"~", nullptr, "/home/tester"},
        {"~/d/f.nex", nullptr, "/home/tester/d/f.nex"},
        {"~/d/../f.nex", nullptr, "/home/tester/f.nex"},
        {"~no_such_user_zq/f", "/a", "/a/~no_such_user_zq/f"},
        {"x", "/", "/x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expand(c.name, c.directory), c.expected) << c.name;
}

TEST_F(FileNamesTest, ExpandPathnameUsesThePasswordDatabaseForNamedUsers) {
    // The account running the test is looked up because its name and home folder differ between
    // machines.
    struct passwd* pw = getpwuid(geteuid());
    ASSERT_NE(pw, nullptr);
    std::string name = std::string("~") + pw->pw_name + "/sub";
    std::string home = pw->pw_dir;
    // A home of "/" already ends in the separator, so no second one may appear in the result.
    EXPECT_EQ(expand(name.c_str(), "/a"), home + (home == "/" ? "sub" : "/sub"));

    // A user name longer than 63 characters is not looked up: relative.
    std::string tooLong = "~" + std::string(64, 'u');
    EXPECT_EQ(expand(tooLong.c_str(), "/a"), "/a/" + tooLong);
}

TEST_F(FileNamesTest, ExpandPathnameOfARelativeNameUsesTheCurrentDirectoryOutsideFiles) {
    char tmp[] = "/tmp/fn_cwd_XXXXXX";
    ASSERT_NE(mkdtemp(tmp), nullptr);
    ASSERT_EQ(chdir(tmp), 0);
    char cwd[kPathnameBufferSize];
    // The folder is read back instead of taken from tmp, because /tmp can be a symbolic link and
    // getcwd gives the resolved path.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(expand("f.nex", nullptr), std::string(cwd) + "/f.nex");
    ASSERT_EQ(chdir(savedCwd_), 0);
    rmdir(tmp);
}

TEST_F(FileNamesTest, DisplayFormUsesTildeAndShortensLongDirectories) {
    struct Case {
        const char* path;
        int size;
        const char* expected;
    };
    // The size counts the ending null, so size 10 allows 9 characters: "averyv...". With 30,
    // "~/Documents/.../file.nex" takes 24; keeping "/projects" too would make 33, over the limit
    // of 29, so whole leading folders are kept only while they fit.
    const Case cases[] = {
        {"/home/tester/data/file.nex", 256, "~/data/file.nex"},
        {"/home/tester", 256, "~"},
        {"/home/tester2/file.nex", 256, "/home/tester2/file.nex"}, // not the home directory
        {"/home/tester/Documents/projects/data/long/file.nex", 30, "~/Documents/.../file.nex"},
        {"/usr/share/lib/vorn/examples/primates.nex", 30, "/usr/share/.../primates.nex"},
        // Tail longer than the size: only the file name, cut with "...".
        {"/a/b/averyveryverylongfilename.nex", 10, "averyv..."},
        // Nothing to cut from a directory part without "/": cut with "...".
        {"relative_dir/abcdefghij.nex", 20, "relative_dir/abc..."},
    };
    for (const Case& c : cases) {
        char out[kPathnameBufferSize];
        EXPECT_STREQ(makePathnameForDisplayFromString(c.path, out, c.size), c.expected) << c.path;
    }
}

TEST_F(FileNamesTest, DisplayFormAlwaysFitsAndMarksEveryCut) {
    const char* path = "/home/tester/Documents/projects/phylogeny/mammals_2024/run17/primates_mtDNA.nex";
    std::string full = "~/Documents/projects/phylogeny/mammals_2024/run17/primates_mtDNA.nex";
    // Four is the smallest size that can hold "..." and the ending null.
    for (int size = 4; size <= 100; size++) {
        char out[kPathnameBufferSize];
        std::string shown = makePathnameForDisplayFromString(path, out, size);
        EXPECT_LE(shown.size(), size_t(size - 1)) << size;
        if (shown != full) {
            // A shortened path must show it: by "/.../" in place of folders, by "..." at its end,
            // or by being the bare file name.
            bool marked = shown.find("/.../") != std::string::npos ||
                          (shown.size() >= 3 && shown.compare(shown.size() - 3, 3, "...") == 0) ||
                          shown == "primates_mtDNA.nex";
            EXPECT_TRUE(marked) << size << ": " << shown;
        }
    }
    // The static buffer holds at most 255 characters whatever size is asked.
    std::string longPath = "/x/" + std::string(600, 'y');
    // A null buffer selects the static one. The path has 603 characters and the size asked for
    // would hold it, so the cut comes from that buffer alone.
    EXPECT_EQ(std::strlen(makePathnameForDisplayFromString(longPath.c_str(), nullptr, 1000)), 255u);
}

TEST_F(FileNamesTest, ReplaceHomeDirWithTildeNeedsAWholeComponent) {
    char a[kPathnameBufferSize] = "/home/tester/x.nex";
    // Matching the bare prefix would turn this into "~x/x.nex", which names the home of a user
    // called x.
    char b[kPathnameBufferSize] = "/home/testerx/x.nex";
    replaceHomeDirWithTilde(a);
    replaceHomeDirWithTilde(b);
    EXPECT_STREQ(a, "~/x.nex");
    EXPECT_STREQ(b, "/home/testerx/x.nex");
}

TEST_F(FileNamesTest, JoinsNamesWithDirectoriesWithinTheBuffer) {
    char out[kPathnameBufferSize];
    EXPECT_STREQ(makePathnameFromFilenameAndDirectory("/abs/f", "/d", out), "/abs/f");
    EXPECT_STREQ(makePathnameFromFilenameAndDirectory("f", "/d", out), "/d/f");
    // 1021 characters of directory, a slash and 8 of name make 1030, too long for the buffer. The
    // directory is then left out whole, not cut to a path that names some other place.
    std::string longDir = "/" + std::string(1020, 'd');
    makePathnameFromFilenameAndDirectory("file.nex", longDir.c_str(), out);
    EXPECT_STREQ(out, "file.nex");
}

TEST_F(FileNamesTest, TempDirectoriesAreUniqueDirectoriesUnderTmp) {
    char a[kPathnameBufferSize];
    char b[kPathnameBufferSize];
    ASSERT_NE(makeTempDirectory("vorntest", a), nullptr);
    ASSERT_NE(makeTempDirectory("vorntest", b), nullptr);
    EXPECT_STRNE(a, b);
    // The 13 characters are "/tmp/" and the prefix; what follows is the part that makes the two
    // names differ.
    EXPECT_EQ(std::strncmp(a, "/tmp/vorntest", 13), 0);
    struct stat info;
    ASSERT_EQ(stat(a, &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    rmdir(a);
    rmdir(b);
    // The prefix leads into a folder that does not exist, so nothing can be created and the result
    // is null.
    EXPECT_EQ(makeTempDirectory("no/such/dir/", a), nullptr);
}

TEST_F(FileNamesTest, ChangeCurrentDirectoryReportsFailuresAndKeepsTheDirectory) {
    char tmp[] = "/tmp/fn_cd_XXXXXX";
    ASSERT_NE(mkdtemp(tmp), nullptr);
    char real[kPathnameBufferSize];
    // The program reports the directory with symbolic links resolved, so the expected text needs
    // the resolved form of the temporary path.
    ASSERT_NE(realpath(tmp, real), nullptr);

    EXPECT_EQ(changeCurrentDirectory(tmp), 0);
    char cwd[kPathnameBufferSize];
    EXPECT_STREQ(getCurrentDirString(cwd), real);
    EXPECT_EQ(gPrinted, std::string("\nCurrent directory set to ") + real + "\n");
    EXPECT_TRUE(isCurDirInited());

    gPrinted.clear();
    // A failed change returns 1, reports error 138 with the name as given, and leaves the current
    // directory where the successful change put it.
    EXPECT_EQ(changeCurrentDirectory("/no/such/directory"), 1);
    EXPECT_EQ(gErrors, "#138 Attempt to change current directory to '/no/such/directory' failed.\n");
    EXPECT_STREQ(getCurrentDirString(cwd), real);

    gErrors.clear();
    EXPECT_EQ(changeCurrentDirectory("*"), 1);
    // The first 42 characters end after "command", so the advice that follows in the message can
    // be reworded without breaking the test.
    EXPECT_EQ(gErrors.substr(0, 42), "#0 Use of asterisk (*) in the 'cd' command");
    EXPECT_STREQ(getCurrentDirString(cwd), real);

    gPrinted.clear();
    EXPECT_EQ(showCurrentDirectory(), 0);
    EXPECT_EQ(gPrinted, std::string("\nCurrent directory is ") + real + "\n");

    // The process leaves the folder before removing it, so that it is not left with a current
    // directory that no longer exists.
    ASSERT_EQ(chdir(savedCwd_), 0);
    rmdir(tmp);
}

} // namespace
