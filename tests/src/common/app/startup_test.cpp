// Start-up's hooks into the output layer.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "src/common/app/startup.h"
#include "zek/io/aux_output.h"
#include "zek/io/stream.h"

namespace {

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The command loop flushes the output files before every command: the
// auxiliary file being written must then hold what was put to it.
TEST(StartupTest, FlushingTheOutputFilesWritesOutTheOpenAuxiliaryFile) {
    const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_startup_flush_aux.txt";
    std::remove(path.c_str());
    AuxOut* writer = openAuxOutStream(path.c_str(), kReplaceYes, true);
    ASSERT_NE(writer, nullptr);
    auxPuts("tree one = (a,b,c);\n");
    EXPECT_EQ(fileText(path), "") << "still in the writer's buffer";
    flushAppFiles();
    EXPECT_EQ(fileText(path), "tree one = (a,b,c);\n");
    EXPECT_EQ(closeAuxOutStream(writer), 0);
    flushAppFiles(); // no writer: nothing to do
    EXPECT_EQ(fileText(path), "tree one = (a,b,c);\n");
    std::remove(path.c_str());
}

} // namespace
