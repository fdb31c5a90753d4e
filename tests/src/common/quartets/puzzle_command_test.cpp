// Quartet puzzling under a user's stop and with status lines: a stop while
// the quartets are scored keeps the codes of the quartets done, a stop in
// the steps keeps the trees of the steps done, status lines come when the
// status timer marks one due and close with the totals; and the quartet
// table is refused before any work when it would not fit in memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "src/common/quartets/puzzle.h"
#include "src/common/quartets/quartet_commands.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "tests/src/common/data/status_fixture.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"

namespace {

using status_test::gLines;
using status_test::StatusTest;

// Eight taxa: C(8, 4) = 70 quartets.
constexpr const char* kDna = "dimensions ntax=8 nchar=12; format datatype=dna; matrix\n"
                             "t1 ACGTACGTACGT\n"
                             "t2 ACGTACGTACTT\n"
                             "t3 ACGAACGTACTT\n"
                             "t4 ACGAACGTCCTA\n"
                             "t5 TCGAACGTCCTA\n"
                             "t6 TCGAACTTCCTA\n"
                             "t7 TCGAAGTTCCAA\n"
                             "t8 TCCAAGTTCCAA\n"
                             ";\nend;\n";

// The scorer of the evaluation tests: the first of each quartet's three
// topologies scores best (code 1); a status line falls due at the call
// gDueAt and the user stops at the call gStopAt (0: never).
int gCalls = 0, gDueAt = 0, gStopAt = 0;
int firstTopologyBest(DataInfo*, Tree*, bool, double* score) {
    ++gCalls;
    if (gCalls == gDueAt) handleDstatusTimer();
    if (gCalls == gStopAt) setAbortedStatus(-1);
    *score = gCalls % 3 == 1 ? 1.0 : 2.0;
    return 0;
}

// The status lines printed: the number in each and its share, from lines
// of the elapsed time (right-aligned in 11 columns) and the count.
std::vector<std::string> statusLines(const std::string& what) {
    std::vector<std::string> out;
    const std::string label = "  Number of " + what + " = ";
    for (const std::string& l : gLines) {
        const size_t at = l.find(label);
        if (at != 11 || l.back() != '\n') continue;
        int h = 0, m = 0, sec = 0, used = 0;
        const std::string time = l.substr(0, 11);
        if (std::sscanf(time.c_str(), "%d:%2d:%2d%n", &h, &m, &sec, &used) != 3 || used != 11) continue;
        out.push_back(l.substr(at + label.size(), l.size() - at - label.size() - 1));
    }
    return out;
}

class PuzzleRunTest : public StatusTest {
  protected:
    void TearDown() override {
        setAbortedStatus(0);
        clearDStatusDue();
        destroyTree(tree_, 1);
        destroyTreeBuffer(buffer_);
        StatusTest::TearDown();
    }
    // A run of n taxa with the test scorer; codes start as 0xEE (unwritten).
    PuzzleRun runOf(uint32_t n) {
        destroyTree(tree_, 1);
        destroyTreeBuffer(buffer_);
        tree_ = createTreeN(n, n, 1);
        buffer_ = createTreeBuffer(n, 100, 1);
        codes_.assign(QuartetTable::countFor(n, false), 0xEE);
        PuzzleRun r;
        r.tree = tree_;
        r.stepTrees = buffer_;
        r.codes = codes_.data();
        r.n = n;
        r.scoreOne = firstTopologyBest;
        r.rng = initRNG(5, 0, 0, 0);
        gCalls = gDueAt = gStopAt = 0;
        gLines.clear();
        return r;
    }
    Tree* tree_ = nullptr;
    TreeBuf* buffer_ = nullptr;
    std::vector<uint8_t> codes_;
};

// Six taxa: 15 quartets of three calls each.  A stop during the sixth
// quartet ends the evaluation once that quartet is done: six codes written,
// the rest untouched, and no closing status line.
TEST_F(PuzzleRunTest, StopDuringTheEvaluationKeepsTheQuartetsDone) {
    struct Case {
        const char* name;
        int dstatus, dueAt, stopAt;
        int result;
        size_t written;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"no stop, a line due in the fourth quartet", 1, 11, 0, 0, 15, {"4 (26.7%)", "15 (100.0%)"}},
        {"no status lines without dstatus", 0, 11, 0, 0, 15, {}},
        {"stop in the sixth quartet", 1, 11, 17, 2, 6, {"4 (26.7%)"}},
        {"stop at the last call", 0, 0, 45, 2, 15, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PuzzleRun r = runOf(6);
        r.dstatus = c.dstatus;
        gDueAt = c.dueAt;
        gStopAt = c.stopAt;
        EXPECT_EQ(evaluateAllQuartets(&r, false), c.result);
        setAbortedStatus(0);
        clearDStatusDue();
        for (size_t i = 0; i < codes_.size(); ++i)
            EXPECT_EQ(codes_[i], i < c.written ? 1 : 0xEE) << "quartet " << i;
        EXPECT_EQ(statusLines("quartets evaluated"), c.lines);
    }
}

// A stop seen after the first step ends the steps with that step's tree
// kept and no status line; status lines during the steps close with the
// totals.
TEST_F(PuzzleRunTest, StopAndStatusLinesDuringTheSteps) {
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stopped" : "to the end");
        PuzzleRun r = runOf(6);
        // Every quartet resolved: every step builds the same tree.
        std::fill(codes_.begin(), codes_.end(), 1);
        r.nPuzzles = 40;
        r.dstatus = 1;
        handleDstatusTimer();
        if (stop) setAbortedStatus(-1);
        EXPECT_EQ(puzzleTree(&r), stop ? 2 : 0);
        setAbortedStatus(0);
        EXPECT_EQ(r.stepsDone, stop ? 1u : 40u);
        ASSERT_EQ(numTreesInBuffer(buffer_), 1u);
        EXPECT_EQ(getTreeWeight(buffer_, 0), stop ? 1.0 : 40.0);
        // A stop is seen before the line that falls due in the same step.
        const std::vector<std::string> expected =
            stop ? std::vector<std::string>{} : std::vector<std::string>{"1 (2.5%)", "40 (100.0%)"};
        EXPECT_EQ(statusLines("puzzling steps completed"), expected);
    }
}

class PuzzleMemoryTest : public StatusTest {
  protected:
    void TearDown() override {
        setPuzzleMemoryLimit(0);
        StatusTest::TearDown();
    }
};

// A quartet table larger than the memory is refused with its size before
// anything is scored or any file is made; one that fits runs.
TEST_F(PuzzleMemoryTest, TableLargerThanTheMemoryIsRefusedBeforeAnyWork) {
    load(kDna);
    char dir[] = "/tmp/puzzlememXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/steps.tre";
    const std::string command = "/ nPuzzles=5 seed=1 showTree=no grpFreq=no treeFile=" + file + ";";

    setPuzzleMemoryLimit(69);
    EXPECT_EQ(run(command, doPuzzleCmd), 1);
    std::string out = output();
    EXPECT_NE(out.find("The quartet table of 8 taxa needs 0.00 GB of memory, more than this computer has"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Quartet puzzling analysis"), std::string::npos) << out;
    EXPECT_NE(access(file.c_str(), F_OK), 0) << "the tree file was made";

    setPuzzleMemoryLimit(70);
    EXPECT_EQ(run(command, doPuzzleCmd), 0) << output();
    out = output();
    EXPECT_NE(out.find("Number of quartets to examine = 70"), std::string::npos) << out;
    EXPECT_EQ(access(file.c_str(), F_OK), 0) << out;
    std::remove(file.c_str());
    rmdir(dir);
}

} // namespace
