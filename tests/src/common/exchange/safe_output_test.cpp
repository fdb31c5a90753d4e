// Output files written beside their names and renamed over them: an existing
// file is replaced only when asked to, and only by a complete new file.

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "src/common/exchange/safe_output.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"

namespace {

class SafeOutputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char folder[] = "/tmp/vorn-safe-output-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
    }
    void TearDown() override { std::system(("rm -rf " + folder_).c_str()); }

    std::string path(const char* name) const { return folder_ + "/" + name; }
    static std::string contents(const std::string& file) {
        std::ifstream in(file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void write(const std::string& file, const char* text) { std::ofstream(file) << text; }
    // The names in the folder, sorted, separated by blanks.
    std::string listing() const {
        std::string names;
        DIR* dir = opendir(folder_.c_str());
        while (dirent* e = readdir(dir)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names += (names.empty() ? "" : " ") + n;
        }
        closedir(dir);
        return names;
    }

    std::string folder_;
};

TEST_F(SafeOutputTest, CommittedFileReplacesTheOldOneWhole) {
    write(path("out.nex"), "old");
    SafeOutput out;
    ASSERT_EQ(beginSafeOutput(path("out.nex").c_str(), true, &out), kSafeOutputOpened);
    std::fputs("new contents", out.stream->file);
    // Until the commit the old file is untouched.
    EXPECT_EQ(contents(path("out.nex")), "old");
    ASSERT_EQ(commitSafeOutput(&out), 0);
    EXPECT_EQ(contents(path("out.nex")), "new contents");
    EXPECT_EQ(listing(), "out.nex");
}

TEST_F(SafeOutputTest, AbandonedOutputLeavesNothingBehind) {
    write(path("keep.nex"), "old");
    SafeOutput out;
    ASSERT_EQ(beginSafeOutput(path("keep.nex").c_str(), true, &out), kSafeOutputOpened);
    std::fputs("partial", out.stream->file);
    abandonSafeOutput(&out);
    EXPECT_EQ(contents(path("keep.nex")), "old");

    ASSERT_EQ(beginSafeOutput(path("new.nex").c_str(), false, &out), kSafeOutputOpened);
    abandonSafeOutput(&out);
    EXPECT_EQ(listing(), "keep.nex");
}

TEST_F(SafeOutputTest, ExistingFileIsNotReplacedUnasked) {
    // No front end answers the question here, and an unanswered question is No.
    ASSERT_FALSE(inDefaultMode());
    write(path("x.nex"), "old");
    SafeOutput out;
    EXPECT_EQ(beginSafeOutput(path("x.nex").c_str(), false, &out), kSafeOutputRefused);
    EXPECT_EQ(out.stream, nullptr);
    EXPECT_EQ(contents(path("x.nex")), "old");
    EXPECT_EQ(listing(), "x.nex");
}

TEST_F(SafeOutputTest, MissingFolderFails) {
    SafeOutput out;
    EXPECT_EQ(beginSafeOutput(path("no/such/x.nex").c_str(), true, &out), kSafeOutputFailed);
    EXPECT_EQ(out.stream, nullptr);
    EXPECT_EQ(listing(), "");
}

} // namespace
