// The main tree buffer of a data set under Maxtrees: a full buffer with
// Maxtrees fixed, the three increase rules, the console question and its
// texts, `Set maxtrees` with its discard question, refusals (limit, filter,
// memory), ClearTrees, tree lists and names in listings.
#include "tests/src/common/trees/main_buffer_fixture.h"

#include <chrono>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "src/common/trees/maxtrees.h"
#include "src/common/trees/tree_lists.h"
#include "zek/base/hash_table.h"
#include "zek/base/int_set.h"
#include "zek/base/vector.h"

namespace {

using main_buffer_test::MainBufferTest;
using status_test::CapturedStdout;
using status_test::TypedAnswers;
TEST_F(MainBufferTest, TheMainBufferHoldsMaxtreesPlusOneSlots) {
    EXPECT_EQ(getMaxtreesValue(), 100u);
    EXPECT_GE(main()->capacity, 101u);
    EXPECT_EQ(getActiveTreeBuffer(), main());
}

TEST_F(MainBufferTest, FullBufferWithMaxtreesFixedRefusesAndLeavesTheTreeAlone) {
    treeInfo.maxtrees = 3;
    fill(3);
    setMaxtreesFixed(true);
    tree_test::buildInto(tree_.get(), "((E,D),(C,(B,A)))", true);
    const std::string before = tree_test::describe(tree_.get());
    EXPECT_TRUE(isTreeBufferFull(nullptr));
    EXPECT_EQ(putTree(tree_.get(), nullptr, 1), -1);
    EXPECT_EQ(tree_test::describe(tree_.get()), before);
    EXPECT_EQ(trees(), 3u);
}

TEST_F(MainBufferTest, RuleNoNeverAsks) {
    treeInfo.maxtrees = 3;
    treeInfo.increase = kIncreaseNo;
    fill(3);
    CapturedStdout console;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(putTree(tree_.get(), nullptr, 0), -2);
    EXPECT_EQ(console.text(), "");
    EXPECT_EQ(getMaxtreesValue(), 3u);
    EXPECT_EQ(trees(), 3u);
    EXPECT_EQ(output(), "");
}

TEST_F(MainBufferTest, RuleAutoGrowsSilentlyByAutoInc) {
    treeInfo.increase = kIncreaseAuto;
    fill(100);
    EXPECT_EQ(putTree(tree_.get(), nullptr, 0), 101);
    EXPECT_EQ(getMaxtreesValue(), 200u);
    EXPECT_EQ(main()->capacity, 201u);
    EXPECT_EQ(output(), "");
    // An amount of 0 still makes room for the tree.
    treeInfo.autoInc = 0;
    fill(99);
    EXPECT_EQ(putTree(tree_.get(), nullptr, 0), 201);
    EXPECT_EQ(getMaxtreesValue(), 201u);
}

TEST_F(MainBufferTest, TheLimitOfMaxtreesStopsTheIncrease) {
    treeInfo.increase = kIncreaseAuto;
    treeInfo.maxtrees = int32_t(kMaxtreesLimit);
    EXPECT_EQ(applyMaxtreesIncreaseRule(kMaxtreesLimit), -2);
    EXPECT_TRUE(isMaxtreesFixed());
    EXPECT_EQ(output(), "\nNote: Maximum allowable value of 'Maxtrees' (=2147483646) reached.\n");
}

// The console question when the buffer fills under the prompt rule.
constexpr const char* kLimitQuestion =
    "\nThe limit of 3 trees (= 'Maxtrees') has been reached.  Do you want to increase Maxtrees?\n\n";

TEST_F(MainBufferTest, PromptRuleAsksForANewValueAndTheNextRule) {
    treeInfo.maxtrees = 3;
    fill(3);
    CapturedStdout console;
    int r = 0;
    {
        // Yes; a value not above 3 is refused; yes again, the offered value
        // (3 + autoInc); then rule 3: leave unchanged and don't prompt.
        TypedAnswers typed("y\n2\ny\n\n3\n");
        r = putTree(tree_.get(), nullptr, 0);
    }
    const std::string text = console.text();
    EXPECT_EQ(r, 4);
    EXPECT_EQ(getMaxtreesValue(), 103u);
    EXPECT_EQ(treeInfo.increase, kIncreaseNo);
    EXPECT_TRUE(isMaxtreesFixed());
    EXPECT_EQ(output(), std::string(kLimitQuestion) +
                            "You must specify a value for 'Maxtrees' greater than 3.\n" +
                            "\nMaxtrees reset to 103\n");
    EXPECT_NE(text.find("Do you want to increase 'Maxtrees'?"), std::string::npos) << text;
    EXPECT_NE(text.find("Enter new value for 'Maxtrees': (103):"), std::string::npos) << text;
    EXPECT_NE(
        text.find("\nAction if limit is hit:\n   (1) Prompt for new value\n   (2) Automatically increase "
                  "by 100 (= AUTOINC)\n   (3) Leave unchanged, and don't prompt\n(1)> "),
        std::string::npos)
        << text;
}

TEST_F(MainBufferTest, DecliningTheIncreaseLeavesMaxtreesAndStoresNothing) {
    treeInfo.maxtrees = 3;
    fill(3);
    {
        TypedAnswers typed("n\n");
        EXPECT_EQ(putTree(tree_.get(), nullptr, 0), -2);
    }
    EXPECT_EQ(getMaxtreesValue(), 3u);
    EXPECT_TRUE(isMaxtreesFixed());
    EXPECT_EQ(trees(), 3u);
    // Under -n the default answer is No.
    setMaxtreesFixed(false);
    setDefaultMode(1);
    EXPECT_EQ(putTree(tree_.get(), nullptr, 0), -2);
    EXPECT_EQ(getMaxtreesValue(), 3u);
}

TEST_F(MainBufferTest, ChoosingAutoInTheMenuAndTheOutcomeTexts) {
    treeInfo.maxtrees = 3;
    fill(3);
    {
        TypedAnswers typed("y\n10\n2\n");
        EXPECT_EQ(putTree(tree_.get(), nullptr, 0), 4);
    }
    EXPECT_EQ(treeInfo.increase, kIncreaseAuto);
    EXPECT_EQ(getMaxtreesValue(), 10u);
    EXPECT_FALSE(isMaxtreesFixed());
    // Outcomes reported for changes made by other commands: the automatic
    // increase is announced only under the rule that does it.
    struct Case {
        int32_t rule, autoInc;
        const char* text;
    };
    const Case cases[] = {
        {kIncreaseAuto, 100, "\nMaxtrees will be automatically increased by 100 when the limit is hit\n"},
        {kIncreaseNo, 100, "\nMaxtrees remains 10; further trees will not be stored when the limit is hit\n"},
        {kIncreasePrompt, 100, "\nMaxtrees remains 10\n"},
        {kIncreaseAuto, 0, "\nMaxtrees remains 10\n"},
    };
    for (const Case& c : cases) {
        status_test::gLines.clear();
        treeInfo.increase = c.rule;
        treeInfo.autoInc = c.autoInc;
        showMaxtreesChange(10, true);
        EXPECT_EQ(output(), c.text) << c.rule;
    }
    status_test::gLines.clear();
    showMaxtreesChange(7, false);
    EXPECT_EQ(output(), "\nMaxtrees reset to 10\n");
}

TEST_F(MainBufferTest, LoweringMaxtreesAsksBeforeDiscardingTrees) {
    fill(80);
    {
        TypedAnswers typed("n\n");
        EXPECT_EQ(set("maxtrees=50;"), 1);
    }
    EXPECT_EQ(getMaxtreesValue(), 100u);
    EXPECT_EQ(trees(), 80u);
    CapturedStdout console;
    {
        TypedAnswers typed("y\n");
        EXPECT_EQ(set("maxtrees=50;"), 0);
    }
    EXPECT_NE(console.text().find("Do you really want to discard 30 trees?"), std::string::npos)
        << console.text();
    EXPECT_EQ(getMaxtreesValue(), 50u);
    EXPECT_EQ(trees(), 50u);
    EXPECT_EQ(main()->capacity, 51u);
    EXPECT_EQ(output(), "Maxtrees reset to 50\n");
    // The same value again prints nothing.
    EXPECT_EQ(set("maxtrees=50;"), 0);
    EXPECT_EQ(output(), "");
}

TEST_F(MainBufferTest, MaxtreesRefusals) {
    fill(5);
    // Above the limit.
    EXPECT_EQ(set("maxtrees=2147483647;"), 1);
    EXPECT_EQ(errorNumbers(), std::vector<int>{733});
    EXPECT_NE(output().find("'Maxtrees' may not exceed 2147483646 in this implementation."),
              std::string::npos);
    // Lowering below the trees while a filter hides some is refused.
    gTreeSets[kTreeSetFilter] = createSet(5);
    addItemToSet(gTreeSets[kTreeSetFilter], 1);
    EXPECT_EQ(set("maxtrees=3;"), 1);
    EXPECT_EQ(errorNumbers(), std::vector<int>{784});
    EXPECT_EQ(getMaxtreesValue(), 100u);
    // Raising it changes the capacity, which ends the filter.
    EXPECT_EQ(set("maxtrees=150;"), 0);
    EXPECT_FALSE(treeFilterInEffect());
    EXPECT_EQ(trees(), 5u);
}

TEST_F(MainBufferTest, AHugeMaxtreesKeepsTheTrees) {
    fill(5);
    TreeBuf* before = main();
    // Nothing is reserved for 2147483647 trees: the value is taken.
    EXPECT_EQ(set("maxtrees=2147483646;"), 0) << output();
    EXPECT_FALSE(memoryErrorHasOccurred());
    EXPECT_EQ(getMaxtreesValue(), 2147483646u);
    EXPECT_EQ(main(), before);
    EXPECT_EQ(trees(), 5u);
    tree_test::TreePtr t = tree_test::newTree(5);
    EXPECT_EQ(getTree(nullptr, 5, t.get()), 0);
    EXPECT_EQ(tree_test::validate(t.get(), 5), "");
    EXPECT_EQ(rehashTreeBuffer(main(), false), 0);
    EXPECT_EQ(putTree(tree_.get(), nullptr, 1), 0); // the table finds the copies
}

TEST_F(MainBufferTest, MarkMatchingTreesUsesTheSpareSlot) {
    fill(3);
    tree_test::TreePtr other = tree_test::newTree(5);
    tree_test::buildInto(other.get(), "((A,C),(B,(D,E)))", false);
    putTree(other.get(), nullptr, 0);
    rehashTreeBuffer(main(), false);
    RBSet* marks = createSet(10);
    tree_test::buildInto(other.get(), "((A,B),((E,D),C))", false);
    EXPECT_EQ(markMatchingTrees(main(), other.get(), marks), 3u);
    EXPECT_EQ(getSetSize(marks), 3u);
    EXPECT_FALSE(isItemInSet(marks, 3));
    destroySet(marks);
    EXPECT_EQ(trees(), 4u);
}

} // namespace

// ---------------------------------------------------------------------------
// The same question at a terminal: the buffer fills in a child process whose
// standard input and output are a pseudo-terminal, and the answers are typed
// into it.
// ---------------------------------------------------------------------------

namespace {

// Reads from fd until text appears (or 20 s pass); returns everything read.
std::string readUntil(int fd, const std::string& text, std::string& all) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (all.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        char buf[512];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        all.append(buf, size_t(n));
    }
    return all;
}

TEST_F(MainBufferTest, TheIncreaseQuestionAtATerminal) {
    treeInfo.maxtrees = 3;
    fill(3);
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        initConsoleStreams();
        setOutputLineSink(consolePuts);
        UserActivityFrontEnd frontEnd{};
        frontEnd.queryAlert = consoleQueryAlert;
        setUserActivityFrontEnd(frontEnd);
        setDefaultMode(0);
        const int r = putTree(tree_.get(), nullptr, 0);
        std::printf("\nRESULT %d %u %d\n", r, getMaxtreesValue(), int(treeInfo.increase));
        std::fflush(stdout);
        _exit(0);
    }
    std::string all;
    readUntil(master, "Do you want to increase 'Maxtrees'?", all);
    ASSERT_NE(write(master, "y\r", 2), -1);
    readUntil(master, "Enter new value for 'Maxtrees': (103):", all);
    // An answer that is no integer is refused and the question comes again.
    ASSERT_NE(write(master, "4o\r", 3), -1);
    readUntil(master, "Enter new value for 'Maxtrees': (103):", all);
    ASSERT_NE(write(master, "40\r", 3), -1);
    readUntil(master, "(1)> ", all);
    ASSERT_NE(write(master, "2\r", 2), -1);
    readUntil(master, "RESULT", all);
    readUntil(master, "\n", all);
    int status = 0;
    if (all.find("RESULT") == std::string::npos) kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    close(master);
    EXPECT_NE(
        all.find("The limit of 3 trees (= 'Maxtrees') has been reached.  Do you want to increase Maxtrees?"),
        std::string::npos)
        << all;
    EXPECT_NE(all.find("Action if limit is hit:"), std::string::npos) << all;
    EXPECT_NE(all.find("(2) Automatically increase by 100 (= AUTOINC)"), std::string::npos) << all;
    EXPECT_NE(all.find("Error(#108): Invalid integer value: 4o"), std::string::npos) << all;
    EXPECT_NE(all.find("Maxtrees reset to 40"), std::string::npos) << all;
    EXPECT_NE(all.find("RESULT 4 40 2"), std::string::npos) << all;
}

} // namespace

namespace {

// Maxtrees is a ceiling, not a reservation: raising it to a billion leaves
// the duplicate table (and with it the memory cleared before a search) the
// size of the trees held, and the buffer still stores and finds trees.
TEST_F(MainBufferTest, AHugeMaxtreesReservesNothing) {
    ASSERT_EQ(set("maxtrees=1000000000 increase=no;"), 0) << output();
    EXPECT_EQ(getMaxtreesValue(), 1000000000u);
    const HashTable* table = main()->dupTable;
    ASSERT_NE(table, nullptr);
    EXPECT_LE(table->chain->capacity, 1024u);
    EXPECT_LE(getHashTableSize(table), 1024u);
    EXPECT_LE(main()->numSegments, 1u);
    storeDistinct(15);
    emptyTreeBuffer(main(), false);
    storeDistinct(15);
    EXPECT_EQ(trees(), 15u);
    EXPECT_LE(main()->dupTable->chain->capacity, 1024u);
    EXPECT_EQ(putTree(tree_.get(), nullptr, 1), 0); // every 5-taxon tree is there already
}

} // namespace
