/*
 * Checks the file layer: reading input with its line ends normalised, nesting and rewinding
 * inputs, opening outputs with questions, locks and error numbers, and replacing a file once its
 * new contents are complete. Messages arrive by two routes: captureError fills gErrorCodes and
 * gErrors, capturePrintf fills gPrinted. The reading functions take no input argument but use the
 * active input, which openInputFile sets and closeInputFile puts back. Where a lock or a limit
 * must belong to another process, a test forks a child.
 */
#include "zek/io/stream.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "zek/io/aux_output.h"
#include "zek/io/hooks.h"
#include "zek/io/log_file.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"
#include "tests/zek/printf_capture.h"

namespace {

using printf_capture::capturePrintf;
using printf_capture::gPrinted;
using printf_capture::vformat;

// Codes are kept in order of arrival, so comparing the whole vector also shows that no further
// message was raised.
std::vector<int> gErrorCodes;
std::string gErrors;

// The newline added here separates messages, which is why an expected text compared as a whole
// ends with one.
int captureError(int code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    gErrorCodes.push_back(code);
    gErrors += vformat(format, args) + "\n";
    va_end(args);
    return 1;
}

int gQueryAnswer = 0; // what the front end answers: 1 yes, 0 no, -1 cannot ask
int gQueriesAsked = 0;
std::string gLastQuery;

// Returns gQueryAnswer as it stands, -1 included, so a test can play a front end that fails to
// ask. The count lets a test show that no question was put.
int answerQuery(bool, const char* text) {
    gQueriesAsked++;
    gLastQuery = text;
    return gQueryAnswer;
}

// Binary mode keeps CR bytes as they are. A missing file gives an empty string, just like an empty
// file, so tests that care about existence call fileExists.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The stream is closed when the function returns, so the bytes are in the file before the code
// under test opens it.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A scratch directory, captured messages, and the process-wide state that
// these tests change put back afterwards.
class StreamTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name into this array, so it has to be a writable copy and not
        // a pointer to a literal.
        char templ[] = "/tmp/stream_test_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
        gPrinted.clear();
        gErrors.clear();
        gErrorCodes.clear();
        gQueriesAsked = 0;
        gQueryAnswer = 0;
        init_zek_io(capturePrintf, captureError, nullptr);
        // Saved after init_zek_io, so the settings put back include the capturing functions.
        // Restoring them in TearDown also covers a test that an ASSERT leaves early, for example
        // while fLock is off.
        savedIO_ = zek_io;
        setActiveInput(nullptr);
        // An empty front end has no queryAlert, so by default a question cannot be asked at all.
        setUserActivityFrontEnd(UserActivityFrontEnd{});
        setDefaultMode(0);
        setMenuMode(0);
    }
    void TearDown() override {
        zek_io = savedIO_;
        setActiveInput(nullptr);
        setUserActivityFrontEnd(UserActivityFrontEnd{});
        setDefaultMode(0);
        setKeepExistingOutputs(false);
        std::string cmd = "rm -rf '" + dir_ + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }

    std::string path(const char* name) const { return dir_ + "/" + name; }

    // Opens a file input holding bytes and reads all of it.
    std::string readAllOf(const std::string& bytes, InputInfo* input) {
        // The input is left open and active so that the caller can look at its line ending and
        // counters; the caller has to close it.
        writeFile(path("in.nex"), bytes);
        EXPECT_EQ(openInputFile(path("in.nex").c_str(), 0, nullptr, input), 0);
        std::string got;
        // The end is -1, so a byte 0xff must arrive as 255. If it came as a negative char, reading
        // would stop in the middle of the file.
        for (int c; (c = readNextChar()) != -1;)
            got += char(c);
        return got;
    }

    std::string dir_;
    ZekIOSettings savedIO_{};
};

TEST_F(StreamTest, LineEndingsAreDetectedAndNormalisedToLF) {
    struct Case {
        const char* what;
        std::string bytes;
        uint8_t kind;
        std::string delivered;
        int lines;
        int offset; // characters counted: a CR of a CR LF pair is not
    };
    // The first line end decides the kind. In a CR LF file a later lone CR is dropped and not
    // counted: a, LF, b, c, LF make 5. In an LF file a later CR is delivered as a line end, so
    // "a\nb\rc" has 2 lines.
    const Case cases[] = {
        {"LF", "a\nbc\n", kLineEndLF, "a\nbc\n", 2, 5},
        {"CRLF", "a\r\nbc\r\n", kLineEndCRLF, "a\nbc\n", 2, 5},
        {"CR", "a\rbc\r", kLineEndCR, "a\nbc\n", 2, 5},
        {"CRLF with a lone CR", "a\r\nb\rc\r\n", kLineEndCRLF, "a\nbc\n", 2, 5},
        {"LF first, later CR", "a\nb\rc", kLineEndLF, "a\nb\nc", 2, 5},
        {"CR at the very end", "ab\r", kLineEndCR, "ab\n", 1, 3},
        {"no line end", "abc", kLineEndUnknown, "abc", 0, 3},
        {"empty", "", kLineEndUnknown, "", 0, 0},
    };
    for (const Case& c : cases) {
        InputInfo input;
        std::string got = readAllOf(c.bytes, &input);
        EXPECT_EQ(input.lineEnding, c.kind) << c.what;
        EXPECT_EQ(got, c.delivered) << c.what;
        EXPECT_EQ(input.line, c.lines) << c.what;
        EXPECT_EQ(input.offset, c.offset) << c.what;
        EXPECT_EQ(closeInputFile(&input), 0) << c.what;
    }
}

TEST_F(StreamTest, ControlCharactersOtherThanTabAndLFAreSkipped) {
    InputInfo input;
    // The explicit lengths are needed because the bytes include a NUL. The literal is split after
    // \x7f because the following e would otherwise be read as another hex digit. Form feed, NUL,
    // 0x7f, 0x01 and 0x1b drop out; bytes from 0x80 up pass.
    std::string bytes("a\tb\fc", 5);
    bytes += std::string("\0d\x7f"
                         "e\x01\x1b\n\x80\xff",
                         9);
    std::string got = readAllOf(bytes, &input);
    EXPECT_EQ(got, std::string("a\tbcde\n\x80\xff"));
    EXPECT_EQ(input.line, 1);
    closeInputFile(&input);
}

TEST_F(StreamTest, PositionsOfDeliveredCharactersCountLinesFromZero) {
    InputInfo input;
    writeFile(path("pos.nex"), "ab\r\ncd");
    ASSERT_EQ(openInputFile(path("pos.nex").c_str(), 0, nullptr, &input), 0);
    EXPECT_TRUE(input.atLineStart);
    EXPECT_EQ(readNextChar(), 'a');
    input.atLineStart = false; // the tokenizer clears it at the first dark character
    EXPECT_EQ(readNextChar(), 'b');
    EXPECT_EQ(readNextChar(), '\n');
    EXPECT_TRUE(input.atLineStart);
    EXPECT_EQ(input.charPos.offset, 2);
    EXPECT_EQ(input.charPos.line, 0);
    EXPECT_EQ(readNextChar(), 'c');
    EXPECT_EQ(input.charPos.offset, 3);
    EXPECT_EQ(input.charPos.line, 1);
    EXPECT_EQ(input.afterChar.offset, 4);
    EXPECT_EQ(input.afterChar.line, 1);
    closeInputFile(&input);
}

// Runs are read from the stream's buffer: runs that cross its refills, a run
// cut by the caller's maximum, and the characters that end runs (left unread)
// must come out as from one character at a time.
TEST_F(StreamTest, MappedRunsAcrossBufferRefills) {
    // One entry per byte value: a code to store, or kRunStop for a byte that ends the run. With
    // everything but A and C set to stop, both x and the line end finish a run.
    uint8_t map[256];
    std::memset(map, kRunStop, sizeof map);
    map['A'] = 0;
    map['C'] = 1;
    std::string bytes, expected; // expected: codes as '0'/'1', a stop as itself
    // Runs shorter and longer than the reader's blocks of eight, ending at
    // every place in a block, and across the stream's buffer refills.
    for (size_t length :
         {4090u, 4100u, 8191u, 3u, 12000u, 1u, 70000u, 8u, 9u, 15u, 16u, 17u, 22u, 1100001u, 2100000u, 7u}) {
        for (size_t i = 0; i < length; i++) {
            // Multiplying by 7 visits all remainders of 5, so one place in five is a C. Adding the
            // length shifts the pattern between runs, so a block copied from the wrong place shows
            // up.
            const bool c = (i * 7 + length) % 5 == 0;
            bytes += c ? 'C' : 'A';
            expected += c ? '1' : '0';
        }
        // Odd lengths end with x and even ones with a line end. Eight of the sixteen lengths are
        // even, which gives the line count of 8 checked below.
        const char stop = length % 2 != 0 ? 'x' : '\n';
        bytes += stop;
        expected += stop;
    }
    writeFile(path("runs.nex"), bytes);
    // The large maximum cuts just the runs of 1100001 and 2100000, since 1 << 20 is 1048576; 1000
    // cuts the middle-sized ones as well.
    for (int32_t max : {1 << 20, 1000}) {
        InputInfo input;
        ASSERT_EQ(openInputFile(path("runs.nex").c_str(), 0, nullptr, &input), 0);
        std::string got;
        std::vector<uint8_t> out(static_cast<size_t>(max));
        for (;;) {
            const int32_t n = readMappedRun(map, out.data(), max);
            for (int32_t i = 0; i < n; i++)
                got += char('0' + out[size_t(i)]);
            // A full buffer does not tell whether the run is over, so the run is asked for again
            // before a stop is expected. With a maximum of 1000 the run of 12000 fills twelve
            // buffers, and the thirteenth call returns 0.
            if (n == max) continue;
            const int c = readNextChar();
            if (c < 0) break;
            got += char(c);
        }
        EXPECT_EQ(got, expected) << "max " << max;
        EXPECT_EQ(input.offset, int64_t(bytes.size())) << "max " << max;
        EXPECT_EQ(input.line, 8) << "max " << max; // eight runs end with a line end
        closeInputFile(&input);
    }
}

#if defined(__GLIBC__)
// A file opened for reading is taken from the system a megabyte at a time:
// the stream's first fill holds the first megabyte of a larger file.
TEST_F(StreamTest, FilesAreReadAMegabyteAtATime) {
    // Three megabytes, so that the first fill is limited by the buffer and not by the end of the
    // file.
    writeFile(path("big.nex"), std::string(3u << 20, 'A'));
    InputInfo input;
    ASSERT_EQ(openInputFile(path("big.nex").c_str(), 0, nullptr, &input), 0);
    EXPECT_EQ(readNextChar(), 'A');
    const FILE* file = input.stream->file;
    // These are the C library's own FILE fields: the distance between them is what the last fill
    // brought in. Other libraries lay out FILE differently, hence the condition around this test.
    EXPECT_EQ(file->_IO_read_end - file->_IO_read_base, 1 << 20);
    closeInputFile(&input);
}
#endif

TEST_F(StreamTest, InMemoryTextKeepsTheKindItsCreatorSet) {
    ResizText* text = createResizText(16, false);
    ASSERT_NE(text, nullptr);
    appendResizText(text, "x\r\ny\x07z\n", 0);
    InputInfo input{};
    // The fields are set by hand because no file is opened; initInputStatus then makes the input
    // active. No line end detection takes place, so the kind stays 0 from the empty initialiser.
    input.text = text;
    input.inMemory = true;
    initInputStatus(&input);
    EXPECT_EQ(getActiveInput(), &input);
    EXPECT_TRUE(inBatchInputMode());
    std::string got;
    for (int c; (c = readNextChar()) != -1;)
        got += char(c);
    EXPECT_EQ(got, "x\nyz\n"); // kind 0: the CR is skipped and LF ends lines
    EXPECT_EQ(input.line, 2);
    // The size counts stored bytes, including the CR and the 0x07 that are not delivered.
    EXPECT_EQ(getInputDocSize(&input), 7);

    // The same text marked as CR-ended turns its CR into a line end too.
    input.lineEnding = kLineEndCR;
    // Rewinding takes the line count back too: the second pass ends at 3, not at 2 + 3.
    rewindInput(&input);
    got.clear();
    for (int c; (c = readNextChar()) != -1;)
        got += char(c);
    EXPECT_EQ(got, "x\n\nyz\n");
    EXPECT_EQ(input.line, 3);
    // The text is detached from the active input before it is freed, so nothing active refers to
    // freed memory.
    setActiveInput(nullptr);
    destroyResizText(text);
}

TEST_F(StreamTest, ReadNextLineCutsLongLinesAndDropsTheirRest) {
    InputInfo input;
    writeFile(path("lines.nex"), "12345678901234567890\n123456789\n   \nabc  \t\nlast");
    ASSERT_EQ(openInputFile(path("lines.nex").c_str(), 0, nullptr, &input), 0);
    char buf[10];
    // Results are 1 for a line that was cut, 0 for a whole line and -1 at the end. Ten bytes hold
    // 9 characters and the NUL, so the first line keeps 9 of 20 and the other 11 are read and
    // dropped.
    EXPECT_EQ(readNextLine(10, buf), 1);
    EXPECT_STREQ(buf, "123456789");
    EXPECT_EQ(readNextLine(10, buf), 0); // exactly size - 1 characters
    EXPECT_STREQ(buf, "123456789");
    // The second line has index 1, which also shows that the dropped rest of the first line did
    // not count as a line of its own.
    EXPECT_EQ(input.lineStart.line, 1);
    EXPECT_EQ(readNextLine(10, buf), 0); // blanks only
    EXPECT_STREQ(buf, "");
    // Trailing blanks and tabs are removed, so a line of blanks comes out empty but still as a
    // line, not as the end.
    EXPECT_EQ(readNextLine(10, buf), 0);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(readNextLine(10, buf), 0); // last line without LF
    EXPECT_STREQ(buf, "last");
    EXPECT_EQ(readNextLine(10, buf), -1);
    closeInputFile(&input);
}

TEST_F(StreamTest, InputsNestAndResolveNamesAgainstTheirFile) {
    ASSERT_EQ(mkdir(path("sub").c_str(), 0700), 0);
    writeFile(path("sub/outer.nex"), "o");
    writeFile(path("sub/inner.nex"), "i");
    InputInfo base{};
    setActiveInput(&base); // the command line: not batch
    FileSpec dir;
    // The base input has neither a file nor a text, so there is no folder to resolve names
    // against.
    EXPECT_EQ(getActiveInputDirSpec(&dir), nullptr);

    InputInfo outer;
    ASSERT_EQ(openInputFile(path("sub/outer.nex").c_str(), 0, nullptr, &outer), 0);
    ASSERT_NE(getActiveInputDirSpec(&dir), nullptr);
    EXPECT_EQ(std::string(dir.path), path("sub"));

    // A relative name inside the file is looked up next to it.
    InputInfo inner;
    ASSERT_EQ(openInputFile("inner.nex", 0, nullptr, &inner), 0);
    // Open inputs form a chain through prevInput, and closing one makes the one before it active.
    // They must therefore be closed innermost first and stay in memory until then.
    EXPECT_EQ(inner.prevInput, &outer);
    EXPECT_EQ(readNextChar(), 'i');
    EXPECT_EQ(closeInputFile(&inner), 0);
    EXPECT_EQ(getActiveInput(), &outer);
    // The outer file was not read before the inner one was opened, and its own position is
    // untouched by what was read from the inner.
    EXPECT_EQ(readNextChar(), 'o');
    EXPECT_EQ(closeInputFile(&outer), 0);
    EXPECT_EQ(getActiveInput(), &base);
}

TEST_F(StreamTest, SavedPositionsAreRestored) {
    InputInfo input;
    writeFile(path("p.nex"), "one\ntwo\nthree\n");
    ASSERT_EQ(openInputFile(path("p.nex").c_str(), 0, nullptr, &input), 0);
    char buf[32];
    readNextLine(32, buf);
    InputInfo saved;
    ASSERT_NE(getCurrentInputInfo(&saved), nullptr);
    InputPos pos = getInputPos(&input);
    EXPECT_EQ(pos.offset, 4);
    EXPECT_EQ(pos.line, 1);
    readNextLine(32, buf);
    readNextLine(32, buf);
    EXPECT_STREQ(buf, "three");

    resetInput(&input, &saved);
    EXPECT_EQ(readNextLine(32, buf), 0);
    EXPECT_STREQ(buf, "two");
    // The line count returns with the position: restored to 1, it is 2 after "two", although three
    // lines had been read before.
    EXPECT_EQ(input.line, 2);

    setInputPos(&input, pos);
    EXPECT_EQ(readNextLine(32, buf), 0);
    EXPECT_STREQ(buf, "two");
    // 4 + 4 + 6 bytes for the three lines; asking for the size does not depend on how far the
    // input has been read.
    EXPECT_EQ(getInputDocSize(&input), 14);
    closeInputFile(&input);
}

TEST_F(StreamTest, OpenFailuresAreReportedWithTheirNumbers) {
    Stream* s = nullptr;
    EXPECT_EQ(openStream(path("missing.nex").c_str(), kStreamRead, nullptr, &s), kStreamFailed);
    EXPECT_EQ(s, nullptr);
    ASSERT_EQ(gErrorCodes, std::vector<int>{102});
    EXPECT_NE(gErrors.find("Cannot find file \"" + path("missing.nex") + "\"\tMake sure"), std::string::npos);

    gErrorCodes.clear();
    // kStreamQuiet keeps the message back but not the result, so the caller still learns that the
    // open failed.
    EXPECT_EQ(openStream(path("missing.nex").c_str(), kStreamRead | kStreamQuiet, nullptr, &s), 1);
    EXPECT_TRUE(gErrorCodes.empty());

    // A folder is not a file, and the message says so rather than blaming
    // the name or the access rights.
    for (bool writing : {false, true}) {
        gErrorCodes.clear();
        gErrors.clear();
        EXPECT_EQ(writing ? openOutputStream(dir_.c_str(), true, false, &s)
                          : openStream(dir_.c_str(), kStreamRead, nullptr, &s),
                  kStreamFailed);
        EXPECT_EQ(gErrorCodes, std::vector<int>{130});
        EXPECT_NE(gErrors.find("It is a folder, not a file"), std::string::npos) << gErrors;
    }

    gErrorCodes.clear();
    gErrors.clear();
    // Even with replacing allowed, missing parent folders are not made; the open fails with the
    // general message instead.
    EXPECT_EQ(openOutputStream(path("no/such/dir/out.log").c_str(), true, false, &s), kStreamFailed);
    EXPECT_EQ(gErrorCodes, std::vector<int>{130});
    EXPECT_NE(gErrors.find("access permissions"), std::string::npos) << gErrors;
}

TEST_F(StreamTest, ReplacingAnExistingFileAsksAndAFailedQuestionKeepsIt) {
    std::string out = path("out.log");
    writeFile(out, "precious");
    Stream* s = nullptr;

    // No front end: the question cannot be asked, which must not replace.
    EXPECT_EQ(openOutputStream(out.c_str(), false, false, &s), kStreamRefused);
    EXPECT_EQ(readFile(out), "precious");

    UserActivityFrontEnd frontEnd{};
    frontEnd.queryAlert = answerQuery;
    setUserActivityFrontEnd(frontEnd);
    // Both a failed question and a plain no must refuse and leave the pointer null. Treating -1 as
    // true, as C does for any nonzero value, would destroy the file.
    for (int answer : {-1, 0}) {
        gQueryAnswer = answer;
        EXPECT_EQ(openOutputStream(out.c_str(), false, false, &s), kStreamRefused) << answer;
        EXPECT_EQ(s, nullptr);
        EXPECT_EQ(readFile(out), "precious") << answer;
    }
    // The question names the file without its folder.
    EXPECT_EQ(gLastQuery, "OK to replace file \"out.log\"?");

    gQueryAnswer = 1;
    ASSERT_EQ(openOutputStream(out.c_str(), false, false, &s), kStreamOpened);
    // This opener empties the file at once, before anything is written, unlike
    // openSafeOutputStream, which leaves the old file whole until the close.
    EXPECT_EQ(readFile(out), "");
    std::fputs("new", s->file);
    EXPECT_EQ(closeStream(&s), 0);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(readFile(out), "new");

    // Replace requested, default mode, or appending: no question.
    gQueriesAsked = 0;
    ASSERT_EQ(openOutputStream(out.c_str(), true, false, &s), kStreamOpened);
    closeStream(&s);
    writeFile(out, "kept");
    setDefaultMode(1);
    ASSERT_EQ(openOutputStream(out.c_str(), false, false, &s), kStreamOpened);
    closeStream(&s);
    setDefaultMode(0);
    writeFile(out, "kept");
    ASSERT_EQ(openOutputStream(out.c_str(), false, true, &s), kStreamOpened);
    std::fputs("+more", s->file);
    closeStream(&s);
    EXPECT_EQ(readFile(out), "kept+more");
    EXPECT_EQ(gQueriesAsked, 0);
}

// The running command's replace=no holds for every opener that would
// replace after asking, in default mode too (it replaces unasked otherwise);
// a replace the command asks for outright, and appending, are untouched.
TEST_F(StreamTest, ACommandsReplaceNoKeepsEveryFileItWouldReplaceAfterAsking) {
    std::string out = path("kept.log");
    writeFile(out, "precious");
    Stream* s = nullptr;
    setDefaultMode(1);
    setKeepExistingOutputs(true);
    // Both openers are tried, as each has its own way to the replacement. Default mode is on, so
    // without the setting they would go ahead without asking.
    EXPECT_EQ(openOutputStream(out.c_str(), kReplaceAsk, false, &s), kStreamRefused);
    EXPECT_EQ(openSafeOutputStream(out.c_str(), kReplaceAsk, false, &s), kStreamRefused);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(readFile(out), "precious");
    EXPECT_NE(
        gErrors.find("File \"" + out + "\" already exists and was not replaced (replace=no was given)."),
        std::string::npos)
        << gErrors;
    // kReplaceYes is the command's outright wish and wins over the setting; the refusal applies to
    // kReplaceAsk.
    ASSERT_EQ(openOutputStream(out.c_str(), kReplaceYes, false, &s), kStreamOpened);
    closeStream(&s);
    writeFile(out, "kept");
    ASSERT_EQ(openOutputStream(out.c_str(), kReplaceAsk, true, &s), kStreamOpened);
    std::fputs("+more", s->file);
    closeStream(&s);
    EXPECT_EQ(readFile(out), "kept+more");
    // A file that does not exist yet is written.
    const std::string fresh = path("fresh.log");
    ASSERT_EQ(openOutputStream(fresh.c_str(), kReplaceAsk, false, &s), kStreamOpened);
    closeStream(&s);
    setKeepExistingOutputs(false);
    // With the setting off again, the same call in default mode replaces the file, which the empty
    // contents confirm.
    ASSERT_EQ(openOutputStream(out.c_str(), kReplaceAsk, false, &s), kStreamOpened);
    closeStream(&s);
    EXPECT_EQ(readFile(out), "");
}

TEST_F(StreamTest, AFileThatCannotBeEmptiedIsNotWrittenInto) {
    // A sealed in-memory file refuses to shrink, so emptying it fails.
    int fd = memfd_create("sealed", MFD_ALLOW_SEALING);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "old data", 8), 8);
    ASSERT_EQ(fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK), 0);
    // The /proc name lets the opener reach the memory file by path like any other file, while fd
    // stays here for reading it back.
    std::string name = "/proc/self/fd/" + std::to_string(fd);

    Stream* s = nullptr;
    EXPECT_EQ(openOutputStream(name.c_str(), true, false, &s), kStreamFailed);
    EXPECT_EQ(s, nullptr);
    EXPECT_NE(gPrinted.find("Error(#164)"), std::string::npos) << gPrinted;
    char buf[16] = {};
    // pread takes an explicit offset, so the position of 8 left by the write does not matter. The
    // buffer starts zeroed, which terminates the 8 bytes for the string comparison.
    ASSERT_EQ(pread(fd, buf, sizeof buf, 0), 8);
    EXPECT_STREQ(buf, "old data");
    close(fd);
}

TEST_F(StreamTest, WriteErrorsAreReportedAtClose) {
    // The close pushes a note over the status text, which can be checked only if the status line
    // is initialised.
    ASSERT_EQ(zek_initializeStatusLine(), 0);
    setStatusText("Writing");
    Stream* s = nullptr;
    // Writing to /dev/full fails with a full-disk error. The short text stays in the stdio buffer,
    // so the fputs below gives no sign of it and the failure appears when the close flushes.
    ASSERT_EQ(openStream("/dev/full", kStreamWrite | kStreamReplace | kStreamLock, nullptr, &s),
              kStreamOpened);
    std::fputs("cannot be stored", s->file);
    EXPECT_EQ(closeStream(&s), 1);
    EXPECT_EQ(s, nullptr);
    EXPECT_NE(gPrinted.find("Error(#162)"), std::string::npos) << gPrinted;
    EXPECT_STREQ(getCurrentStatusString(), "Writing"); // the closing note is gone again
    EXPECT_EQ(closeStream(&s), 0);                     // a null stream is accepted
    zek_closeStatusLine();
}

// A child process that holds a lock on a file until told to let go.
class LockHolder {
  public:
    // The child reports one byte through the ready pipe once it has tried to take the lock.
    // Nothing is ever written to the release pipe: the child blocks reading it until the parent
    // closes its end. The lock has to be taken after the fork, so that it belongs to a different
    // process.
    LockHolder(const std::string& path, uint32_t flags) {
        int ready[2];
        int release[2];
        EXPECT_EQ(pipe(ready), 0);
        EXPECT_EQ(pipe(release), 0);
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            // The child's copy of the write end must go, or its own read would never see the end
            // of the pipe and it would hang.
            close(release[1]);
            Stream* s = nullptr;
            char status = openStream(path.c_str(), flags | kStreamLock, nullptr, &s) == 0 && s != nullptr &&
                                  (s->flags & kStreamLockHeld)
                              ? 'y'
                              : 'n';
            if (write(ready[1], &status, 1) != 1) _exit(2);
            char c;
            // Returns 0 when the parent lets go. _exit then ends the child without running
            // googletest's exit code or flushing stdio buffers copied from the parent; the lock
            // goes with the process.
            if (read(release[0], &c, 1) < 0) _exit(2);
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        release_ = release[1];
        char status = 'n';
        // Waits until the child has tried the lock, so a test that sees holding() true does not
        // race with it.
        EXPECT_EQ(read(ready[0], &status, 1), 1);
        close(ready[0]);
        holding_ = status == 'y';
    }
    ~LockHolder() {
        // Closing comes first, since the child exits only then; waiting first would block forever.
        // After waitpid the process is gone and so is its lock.
        close(release_);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    bool holding() const { return holding_; }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool holding_ = false;
};

TEST_F(StreamTest, ALockHeldByAnotherProcessRefusesTheFileAndKeepsItsContents) {
    std::string file = path("locked.tre");
    writeFile(file, "tree one = (a,b,c);\n");
    {
        // Append mode lets the child open the file without emptying it. The inner block ends the
        // child before the last check of the contents.
        LockHolder holder(file, kStreamAppend);
        ASSERT_TRUE(holder.holding());
        Stream* s = nullptr;

        // Replacing is allowed here, so the lock alone refuses. It must be tested before the file
        // is emptied, or the contents would be lost although the open was refused.
        EXPECT_EQ(openOutputStream(file.c_str(), true, false, &s), kStreamRefused);
        EXPECT_EQ(s, nullptr);
        ASSERT_EQ(gErrorCodes, std::vector<int>{137});
        EXPECT_EQ(gErrors,
                  "File \"" + file +
                      "\" has been locked by a different instance of VORN or by another program.\tYou "
                      "can suppress enforcement of locks by typing the command \"set flock=no;\" on "
                      "the command line, but be sure you know what you're doing.\n");
        EXPECT_EQ(readFile(file), "tree one = (a,b,c);\n");

        EXPECT_EQ(openOutputStream(file.c_str(), false, true, &s), kStreamRefused);
        EXPECT_EQ(openStream(file.c_str(), kStreamRead | kStreamLock, nullptr, &s), kStreamRefused);
        gErrorCodes.clear();
        EXPECT_EQ(openStream(file.c_str(), kStreamRead | kStreamLock | kStreamQuiet, nullptr, &s), 2);
        // As with a missing file, the quiet flag drops the message and keeps the result, here 2
        // for a refusal.
        EXPECT_TRUE(gErrorCodes.empty());

        // With locking turned off the file opens, and no lock is taken.
        zek_io.fLock = false;
        // Nothing is written to the appended stream, so the contents stay the same for the check
        // after the block.
        ASSERT_EQ(openOutputStream(file.c_str(), false, true, &s), kStreamOpened);
        EXPECT_FALSE(s->flags & kStreamLockHeld);
        closeStream(&s);
        zek_io.fLock = true;
    }
    EXPECT_EQ(readFile(file), "tree one = (a,b,c);\n");
}

TEST_F(StreamTest, ReadLocksAreSharedButKeepWritersOut) {
    std::string file = path("shared.nex");
    writeFile(file, "#NEXUS\n");
    LockHolder holder(file, kStreamRead);
    ASSERT_TRUE(holder.holding());
    Stream* s = nullptr;
    // A second reader gets the lock while the first still holds it, but a writer is refused even
    // though it may replace the file.
    ASSERT_EQ(openStream(file.c_str(), kStreamRead | kStreamLock, nullptr, &s), kStreamOpened);
    EXPECT_TRUE(s->flags & kStreamLockHeld);
    closeStream(&s);
    EXPECT_EQ(openOutputStream(file.c_str(), true, false, &s), kStreamRefused);
    EXPECT_EQ(readFile(file), "#NEXUS\n");
}

TEST_F(StreamTest, DisplayPathsOfStreams) {
    Stream* s = nullptr;
    EXPECT_STREQ(streamPathnameForDisplay(nullptr, 255), "(unknown)");
    std::string file = path("a_rather_long_file_name_for_display.nex");
    ASSERT_EQ(openOutputStream(file.c_str(), true, false, &s), kStreamOpened);
    EXPECT_EQ(std::string(streamPathnameForDisplay(s, 255)), file);
    EXPECT_STREQ(streamFilename(s), "a_rather_long_file_name_for_display.nex");
    // The limit applies to the text without its NUL; with 255 the path above fits and comes out
    // unchanged.
    EXPECT_LE(std::strlen(streamPathnameForDisplay(s, 30)), 30u);
    closeStream(&s);
}

} // namespace

// ---- safe replacement -------------------------------------------------------

// The names in dir other than the given ones (left-over new files).
std::vector<std::string> strayFiles(const std::string& dir, std::vector<std::string> expected) {
    std::vector<std::string> stray;
    // The -A option lists names that begin with a dot but not the two folder entries, so a hidden
    // temporary file is found too.
    std::string cmd = "ls -A '" + dir + "'";
    FILE* p = popen(cmd.c_str(), "r");
    char line[1100];
    while (p != nullptr && std::fgets(line, sizeof line, p) != nullptr) {
        std::string name(line);
        // fgets keeps the line end, which has to go before names can be compared.
        if (!name.empty() && name.back() == '\n') name.pop_back();
        bool known = false;
        for (const std::string& e : expected)
            known = known || e == name;
        if (!known) stray.push_back(name);
    }
    if (p != nullptr) pclose(p);
    return stray;
}

TEST_F(StreamTest, ASafeReplacementTakesTheOldFilesPlaceOnlyAtASuccessfulClose) {
    std::string out = path("kept.nex");
    writeFile(out, "old contents\n");
    ASSERT_EQ(chmod(out.c_str(), 0640), 0);
    Stream* s = nullptr;
    ASSERT_EQ(openSafeOutputStream(out.c_str(), true, false, &s), kStreamOpened);
    // A non-null replacement marks a stream that writes to a new file and takes the old one's
    // place at the close; for a device it is null.
    ASSERT_NE(s->replacement, nullptr);
    std::fputs("new contents\n", s->file);
    // Forces the text out of the stdio buffer. Without it the old file would look untouched merely
    // because nothing had been written yet.
    std::fflush(s->file);
    // Until the close the old file is whole, and another reader sees it.
    EXPECT_EQ(readFile(out), "old contents\n");
    // The one extra name is the new file, made in the same folder as the old one; it is gone after
    // the close.
    EXPECT_EQ(strayFiles(dir_, {"kept.nex"}).size(), 1u);
    EXPECT_EQ(closeStream(&s), 0);
    EXPECT_EQ(readFile(out), "new contents\n");
    EXPECT_TRUE(strayFiles(dir_, {"kept.nex"}).empty());
    struct stat info;
    ASSERT_EQ(stat(out.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u); // the old file's permissions
    EXPECT_TRUE(gErrorCodes.empty());

    // Abandoned: the old file stays and the new one is gone.
    ASSERT_EQ(openSafeOutputStream(out.c_str(), true, false, &s), kStreamOpened);
    std::fputs("half", s->file);
    // The second argument is the error that led to giving up. With 0 nothing is reported and the
    // result is 0; with ENOSPC below the result is 1 and the message is the one for a full disk.
    EXPECT_EQ(abandonStream(&s, 0), 0);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(readFile(out), "new contents\n");
    EXPECT_TRUE(strayFiles(dir_, {"kept.nex"}).empty());
    EXPECT_TRUE(gErrorCodes.empty());

    // A file that did not exist is not made until the close.
    std::string fresh = path("fresh.nex");
    ASSERT_EQ(openSafeOutputStream(fresh.c_str(), false, false, &s), kStreamOpened);
    EXPECT_FALSE(fileExists(fresh.c_str()));
    std::fputs("x", s->file);
    EXPECT_EQ(abandonStream(&s, ENOSPC), 1);
    EXPECT_FALSE(fileExists(fresh.c_str()));
    EXPECT_NE(gPrinted.find("Error(#162)"), std::string::npos)
        << gPrinted; // disk full, not an unknown I/O error
    EXPECT_TRUE(strayFiles(dir_, {"kept.nex"}).empty());
}

TEST_F(StreamTest, ASafeReplacementWritesThroughLinksAndDirectlyToDevices) {
    std::string real = path("real.tre");
    std::string link = path("link.tre");
    writeFile(real, "old");
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    Stream* s = nullptr;
    // The replacement has to be made for the file the link points to. Putting the new file in
    // place of the link itself would turn the link into a plain file and leave real.tre old.
    ASSERT_EQ(openSafeOutputStream(link.c_str(), true, false, &s), kStreamOpened);
    std::fputs("new", s->file);
    ASSERT_EQ(closeStream(&s), 0);
    struct stat info;
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)); // the link stays a link
    EXPECT_EQ(readFile(real), "new");

    // A device is no file to replace: written directly.
    ASSERT_EQ(openSafeOutputStream("/dev/null", true, false, &s), kStreamOpened);
    EXPECT_EQ(s->replacement, nullptr);
    EXPECT_EQ(closeStream(&s), 0);

    // A folder that cannot be written: refused at the open, nothing made.
    ASSERT_EQ(mkdir(path("ro").c_str(), 0500), 0);
    // The superuser may write regardless of the permission bits, so this check is left out when
    // the test runs as root.
    if (geteuid() != 0) {
        EXPECT_EQ(openSafeOutputStream(path("ro/x.nex").c_str(), true, false, &s), kStreamFailed);
        EXPECT_EQ(gErrorCodes, std::vector<int>{130});
    }
    gErrorCodes.clear();
    EXPECT_EQ(openSafeOutputStream(path("no/such/x.nex").c_str(), true, false, &s), kStreamFailed);
    EXPECT_EQ(gErrorCodes, std::vector<int>{130});
}

TEST_F(StreamTest, AFileSizeLimitLeavesTheOldFileAndIsReportedAsFileTooLarge) {
    std::string out = path("big.nex");
    writeFile(out, "old contents\n");
    // In a child, so that the limit and the ignored signal stay there.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // By default this signal ends the process. Once it is ignored, a write past the limit
        // fails with an error that the stream can report.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        Stream* s = nullptr;
        if (openSafeOutputStream(out.c_str(), true, false, &s) != kStreamOpened) _exit(2);
        std::string block(1000, 'x');
        for (int i = 0; i < 10; i++)
            std::fputs(block.c_str(), s->file);
        int rc = closeStream(&s);
        // gPrinted filled here is the child's own copy, so it must be checked before the exit. The
        // status tells the parent what went wrong: 2 for a failed open, 3 for a wrong result or
        // message.
        _exit(rc == 1 && gPrinted.find("Error(#167)") != std::string::npos ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(out), "old contents\n");
    EXPECT_TRUE(strayFiles(dir_, {"big.nex"}).empty());
}

TEST_F(StreamTest, TheExecutedFileAndTheOpenLogAreNeverOutputTargets) {
    std::string data = path("data.nex");
    writeFile(data, "#NEXUS\n");
    InputInfo input;
    ASSERT_EQ(openInputFile(data.c_str(), 0, nullptr, &input), 0);
    // A second input is opened so that data.nex is no longer the active one. It must still be
    // refused, since reading returns to it when the inner input closes.
    InputInfo inner;
    writeFile(path("inner.nex"), "x");
    ASSERT_EQ(openInputFile(path("inner.nex").c_str(), 0, nullptr, &inner), 0);
    Stream* s = nullptr;
    for (bool append : {false, true}) {
        gErrorCodes.clear();
        // Through another name (a link) too: the file is what counts.
        ASSERT_EQ(symlink(data.c_str(), path("alias.nex").c_str()), 0);
        EXPECT_EQ(openSafeOutputStream(path("alias.nex").c_str(), true, append, &s), kStreamFailed);
        EXPECT_EQ(openOutputStream(data.c_str(), true, append, &s), kStreamFailed);
        EXPECT_EQ(gErrorCodes, (std::vector<int>{168, 168}));
        unlink(path("alias.nex").c_str());
    }
    EXPECT_NE(gErrors.find("because it is being executed"), std::string::npos) << gErrors;
    EXPECT_EQ(readFile(data), "#NEXUS\n");
    closeInputFile(&inner);
    closeInputFile(&input);

    std::string log = path("run.log");
    // Opening straight into logFile.stream is what makes this file the open log. closeStream later
    // sets that pointer to null, and the same path is accepted again.
    ASSERT_EQ(openOutputStream(log.c_str(), true, false, &logFile.stream), kStreamOpened);
    std::fputs("logged\n", logFile.stream->file);
    gErrorCodes.clear();
    gErrors.clear();
    EXPECT_EQ(openSafeOutputStream(log.c_str(), true, false, &s), kStreamFailed);
    EXPECT_EQ(gErrorCodes, std::vector<int>{168});
    EXPECT_NE(gErrors.find("because it is the open log file"), std::string::npos) << gErrors;
    closeStream(&logFile.stream);
    EXPECT_EQ(readFile(log), "logged\n");
    // Once the log is closed the file is an ordinary file again.
    ASSERT_EQ(openSafeOutputStream(log.c_str(), true, false, &s), kStreamOpened);
    EXPECT_EQ(closeStream(&s), 0);
}
