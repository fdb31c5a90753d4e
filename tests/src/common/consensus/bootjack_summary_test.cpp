// The replicate bookkeeping and consensus output that analyses running their
// replicates elsewhere (external programs, the quartet bootstrap) use: the
// bookkeeping alone, one given tree per replicate, and the majority-rule
// consensus over the replicates added.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

#include "src/common/consensus/consensus_settings.h"
#include "src/common/consensus/resampling.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_commands.h"
#include "src/common/trees/tree_status.h"
#include "tests/src/common/data/status_fixture.h"

namespace {

using status_test::StatusTest;

constexpr const char* kTaxa = "dimensions ntax=5 nchar=2; format symbols=\"01\";\nmatrix\n"
                              "a 00\nb 01\nc 10\nd 11\ne 00\n;\nend;\n";

class BootJackSummary : public StatusTest {
  protected:
    void SetUp() override {
        StatusTest::SetUp();
        saved_ = btjkOpt;
        load(kTaxa);
        path_ = ::testing::TempDir() + std::to_string(getpid()) + "_bootjack_summary.tre";
    }
    void TearDown() override {
        deallocBootjackBookkeeping();
        btjkOpt = saved_;
        std::remove(path_.c_str());
        StatusTest::TearDown();
    }
    // The trees into memory.
    void readTrees(const std::string& trees) {
        std::ofstream(path_) << "#NEXUS\nbegin trees;\n" << trees << "end;\n";
        ASSERT_EQ(run("file=" + path_ + ";", doGetTreesCmd), 0) << output();
    }
    BootJackOptions saved_{};
    std::string path_;
};

// Four replicates, one tree each, added as given trees: (a,b) in all four,
// (d,e) in three, (c,d) in one.  Over the replicates added (total -1) the
// consensus has (a,b) at 100 and (d,e) at 75, it is the tree in memory, and
// the table lists (c,d) at 25%; with a cutoff of 30% it is left out.
TEST_F(BootJackSummary, ConsensusOverTheGivenTreesAdded) {
    readTrees("tree r1 = [&U] (a,b,(c,(d,e)));\ntree r2 = [&U] (a,b,(c,(d,e)));\n"
              "tree r3 = [&U] (a,b,(e,(c,d)));\ntree r4 = [&U] (a,b,(c,(d,e)));\n");
    DataInfo* d = data();
    ASSERT_EQ(initBootjackBookkeeping(d->nActive), 0);
    TreeBuf* tb = getMainTreeBuffer(d);
    ASSERT_NE(tb, nullptr);
    ASSERT_EQ(numTreesInBuffer(tb), 4u);
    Tree* tree = createTreeN(d->nActive, d->ntax, 1);
    for (uint32_t i = 1; i <= 4; i++) {
        ASSERT_EQ(getTree(tb, i, tree), 0);
        ASSERT_EQ(updateBootGroups(tree, d, 6, false, i - 1, 4, false), 0);
    }
    tree->flags &= ~TREE_ROOTED;
    btjkOpt.grpFreq = true;
    status_test::gLines.clear();
    ASSERT_EQ(computeAndOutputBootJackTree(tree, d, d->nActive, -1, false, 50, 5, false, 5, "bootstrap"), 0);
    std::string out = output();
    EXPECT_NE(out.find("Bootstrap 50% majority-rule consensus tree"), std::string::npos) << out;
    EXPECT_NE(out.find("-100-"), std::string::npos) << out;
    EXPECT_NE(out.find("-75-"), std::string::npos) << out;
    EXPECT_NE(out.find("..**.             1   25.00%"), std::string::npos) << out;
    EXPECT_EQ(numTreesInBuffer(getMainTreeBuffer(d)), 1u);
    status_test::gLines.clear();
    ASSERT_EQ(computeAndOutputBootJackTree(tree, d, d->nActive, -1, false, 50, 30, false, 5, "bootstrap"), 0);
    out = output();
    EXPECT_EQ(out.find("25.00%"), std::string::npos) << out;
    EXPECT_NE(out.find("1 group at (relative) frequency less than 30% not shown"), std::string::npos) << out;
    destroyTree(tree, 1);
}

// Without a replicate added there is no consensus: an error, not a division
// by zero; without the bookkeeping, a failure.
TEST_F(BootJackSummary, NothingAddedIsAnError) {
    DataInfo* d = data();
    EXPECT_EQ(computeAndOutputBootJackTree(nullptr, d, d->nActive, -1, false, 50, 5, false, 5, "bootstrap"),
              1);
    ASSERT_EQ(initBootjackBookkeeping(d->nActive), 0);
    EXPECT_EQ(computeAndOutputBootJackTree(nullptr, d, d->nActive, -1, false, 50, 5, false, 5, "bootstrap"),
              1);
    EXPECT_NE(output().find("No replicates were completed"), std::string::npos) << output();
}

} // namespace
