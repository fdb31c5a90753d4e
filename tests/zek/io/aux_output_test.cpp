/*
 * Checks the buffered text writer by opening it on a file, putting text through it, closing it and
 * comparing the file's bytes. The put functions take no writer: they go to the active one, which
 * opening sets and closing clears. The file is read back after the close, because text may wait in
 * the buffer until then. Write failures come from /dev/full, a Linux device that opens normally
 * but refuses written data as if the disk were full. The fixture gives each test its own folder
 * and leaves no writer active behind it.
 */
#include "zek/io/aux_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "zek/io/hooks.h"
#include "zek/io/output.h"
#include "zek/io/stream.h"

namespace fs = std::filesystem;

namespace {

void discardLine(const char*) {}

class AuxOutTest : public ::testing::Test {
  protected:
    fs::path dir;

    void SetUp() override {
        resetOutputEngine();
        setOutputLineSink(discardLine);
        // mkdtemp writes the generated name over the X's, so the template must be a writable array
        // and not a string literal.
        char templ[] = "/tmp/vorn_auxout_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
    }
    void TearDown() override {
        // A test that stops at a failed ASSERT can leave its writer active, so the pointer is
        // cleared before the next test.
        setActiveAuxOut(nullptr);
        std::error_code ec;
        fs::remove_all(dir, ec);
        resetOutputEngine();
    }
    std::string path(const char* name) const { return (dir / name).string(); }
    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

TEST_F(AuxOutTest, PutFunctionsWriteInOrder) {
    AuxOut* w = openAuxOutStream(path("a.nex").c_str(), true, false);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(getActiveAuxOut(), w);
    auxPutNEXUS();
    auxPuts("begin trees;");
    auxPutNewline();
    auxPutc('[');
    auxPutInt(-42);
    auxPutc(']');
    // The null pointer ends the argument list. The cast matters because a variadic call does not
    // convert a bare NULL to a pointer.
    auxMPuts(" a", " b", " c", static_cast<const char*>(nullptr));
    // The result counts the characters written: " x=1.50" and the newline make 8.
    EXPECT_EQ(auxPrintf(" %s=%.2f\n", "x", 1.5), 8);
    EXPECT_FALSE(auxFileError());
    EXPECT_EQ(closeAuxOutStream(w), 0);
    EXPECT_EQ(getActiveAuxOut(), nullptr);
    EXPECT_EQ(read(path("a.nex")), "#NEXUS \nbegin trees;\n[-42] a b c x=1.50\n");
}

TEST_F(AuxOutTest, LargeTextGrowsTheBufferToAMultipleOf2048) {
    AuxOut* w = openAuxOutStream(path("big").c_str(), true, false);
    ASSERT_NE(w, nullptr);
    auxPuts("head ");
    std::string big(5000, 'q');
    auxPuts(big.c_str());
    // 5 + 5000 characters need more than 2 * 2048 = 4096, so the buffer grows to 3 * 2048 = 6144.
    EXPECT_EQ(w->capacity, 6144);
    EXPECT_EQ(closeAuxOutStream(w), 0);
    EXPECT_EQ(read(path("big")), "head " + big);
}

TEST_F(AuxOutTest, NexusHeaderOnlyInAnEmptyFile) {
    std::ofstream(path("old")) << "#NEXUS\nbegin;\n";
    // Opened with these flags the file keeps its text and new text goes to its end. As it is not
    // empty, the header call adds nothing.
    AuxOut* w = openAuxOutStream(path("old").c_str(), false, true);
    ASSERT_NE(w, nullptr);
    auxPutNEXUS();
    auxPuts("end;\n");
    EXPECT_EQ(closeAuxOutStream(w), 0);
    EXPECT_EQ(read(path("old")), "#NEXUS\nbegin;\nend;\n");

    // Text already buffered counts as written.
    w = openAuxOutStream(path("new").c_str(), true, false);
    ASSERT_NE(w, nullptr);
    auxPuts("x");
    auxPutNEXUS();
    EXPECT_EQ(closeAuxOutStream(w), 0);
    EXPECT_EQ(read(path("new")), "x");
}

TEST_F(AuxOutTest, IndentModeIndentsLineStartsAndDropsHangingIndentMarks) {
    setOutputIndentLevel(3);
    AuxOut* w = openAuxOutStream(path("ind").c_str(), true, false);
    ASSERT_NE(w, nullptr);
    auxSetWatch010(true);
    // "first" follows no newline and gets no indent, and the \b before "second" is dropped. That a
    // line has just ended is remembered between calls: " more" continues its line unindented,
    // while "last" gets its three spaces.
    auxPuts("first\n\bsecond\nthird");
    auxPuts(" more\n");
    auxPuts("last");
    EXPECT_EQ(closeAuxOutStream(w), 0);
    EXPECT_EQ(read(path("ind")), "first\n   second\n   third more\n   last");
}

TEST_F(AuxOutTest, DeleteContentsEmptiesFileAndBuffer) {
    AuxOut* w = openAuxOutStream(path("del").c_str(), true, false);
    ASSERT_NE(w, nullptr);
    auxPuts("flushed");
    // The flush moves the first text out of the writer's buffer, so the delete has to deal with
    // both places. The write position must return to the start too, or "fresh" would land after a
    // gap.
    auxFlushBuffer(nullptr, 0, true);
    auxPuts("buffered");
    auxDeleteContents(w);
    auxPuts("fresh");
    EXPECT_EQ(closeAuxOutStream(w), 0);
    EXPECT_EQ(read(path("del")), "fresh");
}

// A file whose writes fail: the first error is kept, later puts do nothing,
// closing reports the error, and nothing is used after being freed.
TEST_F(AuxOutTest, WriteErrorIsStickyAndReportedAtClose) {
    AuxOut* w = openAuxOutStream("/dev/full", false, true);
    ASSERT_NE(w, nullptr);
    std::string chunk(1000, 'z');
    // An error shows up only once a full buffer is passed on, so the text is repeated; the limit
    // of 200 ends the loop if no error ever comes.
    for (int i = 0; i < 200 && !auxFileError(); i++)
        auxPuts(chunk.c_str());
    ASSERT_TRUE(auxFileError());
    // The failed writer stays active, so the puts below still reach it. Its unchanged length
    // proves that they buffer nothing.
    EXPECT_EQ(getActiveAuxOut(), w);
    EXPECT_NE(w->error, 0);
    int length = w->length;
    EXPECT_EQ(auxPrintf("%s", "ignored"), 0);
    auxPutc('c');
    auxPuts("ignored");
    auxMPuts("a", "b", static_cast<const char*>(nullptr));
    auxPutNEXUS();
    EXPECT_EQ(w->length, length);
    EXPECT_NE(closeAuxOutStream(w), 0);
    EXPECT_EQ(getActiveAuxOut(), nullptr);
    EXPECT_FALSE(auxFileError());
}

TEST_F(AuxOutTest, ErrorOnlySeenWhenClosingIsStillReported) {
    AuxOut* w = openAuxOutStream("/dev/full", false, true);
    ASSERT_NE(w, nullptr);
    // Text this short causes no write before the close, so the flush made while closing is the
    // first to fail and its result must be returned.
    auxPuts("short text, still in the buffers at close");
    EXPECT_FALSE(auxFileError());
    EXPECT_NE(closeAuxOutStream(w), 0);
}

TEST_F(AuxOutTest, LibraryWriterLeavesTheStreamToItsOwner) {
    Stream* stream = nullptr;
    ASSERT_EQ(openOutputStream("/dev/full", false, true, &stream), kStreamOpened);
    ASSERT_EQ(auxBeginOutput(stream), 0);
    // The caller opened the stream, and the writer is the shared gAuxRecord. The second round
    // below uses that record again, so beginning must clear its old error.
    EXPECT_EQ(getActiveAuxOut(), &gAuxRecord);
    std::string chunk(1000, 'z');
    for (int i = 0; i < 200 && !auxFileError(); i++)
        auxPuts(chunk.c_str());
    EXPECT_TRUE(auxFileError());
    EXPECT_NE(auxEndOutput(&stream), 0); // the stream is closed exactly once, here
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(getActiveAuxOut(), nullptr);

    ASSERT_EQ(openOutputStream(path("lib").c_str(), true, false, &stream), kStreamOpened);
    ASSERT_EQ(auxBeginOutput(stream), 0);
    EXPECT_FALSE(auxFileError()); // the earlier error is forgotten
    auxPuts("ok\n");
    EXPECT_EQ(auxEndOutput(&stream), 0);
    EXPECT_EQ(read(path("lib")), "ok\n");
}

TEST_F(AuxOutTest, NoActiveWriterIsHarmless) {
    // Code may put text when no output file is open: the puts must do nothing, no error is shown,
    // and closing null counts as success.
    setActiveAuxOut(nullptr);
    auxPuts("x");
    auxPutc('x');
    auxPutNEXUS();
    EXPECT_EQ(auxPrintf("x"), 0);
    EXPECT_FALSE(auxFileError());
    EXPECT_EQ(closeAuxOutStream(nullptr), 0);
    EXPECT_STREQ(auxPathnameForDisplay(nullptr, 80), "(none)");
}

} // namespace
