// The TreeDist command on the trees in memory: the all-pairs RF done in
// blocks (more trees than the pair cache holds) gives the same table and the
// same file, every row complete and in order, as the one-pass computation.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "src/common/consensus/consensus_commands.h"
#include "src/common/consensus/tree_distances.h"
#include "tests/src/common/trees/main_buffer_fixture.h"

namespace {

using main_buffer_test::MainBufferTest;

class TreeDistCommandTest : public MainBufferTest {
  protected:
    void TearDown() override {
        gTreeDistCacheLimit = 2048;
        MainBufferTest::TearDown();
    }
    static std::string slurp(const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(TreeDistCommandTest, BlockedAllPairsRFMatchesOnePass) {
    storeDistinct(11);
    ASSERT_EQ(trees(), 11u);
    const std::string one = testing::TempDir() + std::to_string(getpid()) + "_treedist_one.txt";
    const std::string blocked = testing::TempDir() + std::to_string(getpid()) + "_treedist_blocked.txt";
    ASSERT_EQ(run("/ refTree=0 measure=rfSymDiff showAll fd file=" + one + " replace;", doTreeDistCmd), 0);
    const std::string tableOne = output();
    gTreeDistCacheLimit = 4; // three blocks of rows and columns
    ASSERT_EQ(run("/ refTree=0 measure=rfSymDiff showAll fd file=" + blocked + " replace;", doTreeDistCmd),
              0);
    const std::string tableBlocked = output();
    const std::string fileOne = slurp(one);
    EXPECT_EQ(slurp(blocked), fileOne);
    // The tables differ only in the file name.
    EXPECT_EQ(tableBlocked.substr(0, tableBlocked.find("Time used")),
              tableOne.substr(0, tableOne.find("Time used")));
    // A header, the first tree's diagonal, and one full row per further tree.
    std::istringstream lines(fileOne);
    std::string line;
    int row = 0;
    while (std::getline(lines, line)) {
        int tabs = 0;
        for (char c : line)
            tabs += c == '\t';
        EXPECT_EQ(tabs, row == 0 ? 11 : row) << line;
        row++;
    }
    EXPECT_EQ(row, 12);
    std::remove(one.c_str());
    std::remove(blocked.c_str());
}

} // namespace
