// Subset-repeated command groups run through the command loop on an
// in-memory text: one run per subset with included characters, taxa without
// data deleted for a subset, and the exclusions and deletions in force
// before the group back afterwards, also after every kind of failure.
#include <string>

#include "src/common/app/by_subset.h"
#include "src/common/app/command_loop.h"
#include "src/common/app/command_table.h"
#include "src/common/data/partitions.h"
#include "src/common/data/status_settings.h"
#include "tests/src/common/data/sets_test_fixture.h"
#include "zek/base/int_set.h"

namespace {

using sets_test::dataBlock;

// Lists the set's elements one-based and joined by single blanks, so internal indexes 3, 4 and 5
// come out as "4 5 6", the numbering the commands use. The iterator signals its end with a
// negative index, and an empty set gives an empty string.
std::string members(const RBSet* set) {
    std::string out;
    SetIter it;
    for (int32_t i = setIterFirst(set, &it); i >= 0; i = setIterNext(&it))
        out += (out.empty() ? "" : " ") + std::to_string(i + 1);
    return out;
}

// The search resumes one character past the start of the last match, so overlapping occurrences
// would be counted too.
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class BySubsetTest : public sets_test::SetsTest {
  protected:
    // The base fixture is set up first, then the command table, which the loop needs to recognise
    // the words in each test's text. The output is cleared last so that a test sees only what its
    // own commands print.
    void SetUp() override {
        SetsTest::SetUp();
        initVornCmdTable();
        // t4 has data in the first subset only.
        ASSERT_EQ(readBlock(kDataBlock, dataBlock({"012012012", "120120120", "201201201", "012??????"},
                                                  "format symbols=\"012\";\n")),
                  0)
            << output();
        // Three subsets of three characters each: a is 1-3, b is 4-6 and c is 7-9.
        ASSERT_EQ(run(doCharPartitionCmd, "genes = a: 1-3, b: 4-6, c: 7-9;"), 0) << output();
        bySubOpt.warnNoData = 1;
        clearOutput();
    }
    // The group's own data goes first, while the fixture's data set still exists.
    void TearDown() override {
        deallocBySubsetInfo();
        SetsTest::TearDown();
    }
    int commands(const std::string& text) { return run(doCmds, text); }
    static DataInfo* data() { return activeDataInfo(); }
};

TEST_F(BySubsetTest, TheGroupRunsOncePerSubsetWithData) {
    // Excluding 4-6 empties subset b before the group starts, so b is the subset that must be
    // skipped.
    ASSERT_EQ(commands("exclude 4-6; delete t2;"), 0) << output();
    clearOutput();
    ASSERT_EQ(commands("beginbysubset charpartition=genes;\n"
                       "  exclude 1; delete t3;\n"
                       "endby;\n"),
              0)
        << output();
    const std::string out = output();
    // Only a and c get a heading. The skipped b still counts in the numbering, which is why c is
    // announced as 3 of 3.
    EXPECT_EQ(count(out, "analysis: 'genes' subset"), 2u) << out;
    EXPECT_NE(out.find("\n+  \"By subset\" analysis: 'genes' subset 'a' (1 of 3)  +\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("\n+  \"By subset\" analysis: 'genes' subset 'c' (3 of 3)  +\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("\nIncluded characters = 7-9\n"), std::string::npos) << out;
    // The matrix gives t4 data in characters 1-3 only, so the notice belongs to the run for c and
    // must not appear in the run for a.
    EXPECT_EQ(count(out, "Some taxa have missing data for all characters"), 1u) << out;
    EXPECT_NE(out.find("\nNote: 1 subset(s) contained no data and were skipped"), std::string::npos) << out;
    EXPECT_NE(out.find("first such subset was 'b')."), std::string::npos) << out;
    EXPECT_EQ(count(out, "Warning: No characters"), 0u);
    // Everything the group changed is undone.
    EXPECT_EQ(members(data()->excludedChars), "4 5 6");
    // Neither t3, deleted by the group's own command, nor t4, which lacks data in c, may remain
    // deleted.
    EXPECT_EQ(members(data()->deletedTaxa), "2");
    EXPECT_FALSE(bySubsetGroupActive());

    // With 2 the skipped subset gets a warning naming it, where 1 gave a single closing note. This
    // run relies on characters 4-6 being excluded again after the first group.
    bySubOpt.warnNoData = 2;
    clearOutput();
    ASSERT_EQ(commands("beginbysubset charpartition=genes; endbysubset;"), 0) << output();
    EXPECT_EQ(count(output(), "Warning: No characters (sites) are included for 'genes' subset 'b'"), 1u)
        << output();
    // With 0 the empty subset is passed over without any message.
    bySubOpt.warnNoData = 0;
    clearOutput();
    ASSERT_EQ(commands("beginbysubset charpartition=genes; endbysubset;"), 0) << output();
    EXPECT_EQ(output().find("skipped"), std::string::npos) << output();
}

// The cases stop the group at different points: a nested group, an unknown command inside, an end
// marker too short or absent, no partition named, and an unknown partition.
TEST_F(BySubsetTest, AFailedGroupLeavesTheStatusAsItWas) {
    struct Case {
        const char* text;
        int error;
        const char* message;
    } cases[] = {
        {"beginbysubset charpartition=genes; exclude 2; beginbysubset charpartition=genes; endbysubset; "
         "endbysubset;",
         0, "cannot contain another one"},
        {"beginbysubset charpartition=genes; exclude 2; nosuchcommand; endbysubset;", 152, nullptr},
        {"beginbysubset charpartition=genes; exclude 2; endb;", 0, "No 'EndBySubset' command was found."},
        {"beginbysubset charpartition=genes; exclude 2;", 0, "No 'EndBySubset' command was found."},
        {"beginbysubset warnNoData=each;", 0,
         "No character partition was specified in the 'BeginBySubset' command."},
        {"beginbysubset charpartition=nosuch; endbysubset;", 844, nullptr},
    };
    // The starting state differs from the "exclude 2" inside the cases, so a leak would show as "2
    // 9" instead of "9". The cases share this state and run one after another.
    ASSERT_EQ(commands("exclude 9; delete t1;"), 0);
    for (const Case& c : cases) {
        clearOutput();
        EXPECT_EQ(commands(c.text), 1) << c.text;
        // The loop returns 1 for all of these, but some failures print a message without setting
        // an error number, hence the zeros in the table.
        EXPECT_EQ(lastError(), c.error) << c.text << output();
        if (c.message != nullptr) {
            EXPECT_NE(output().find(c.message), std::string::npos) << c.text << output();
        }
        EXPECT_FALSE(bySubsetGroupActive()) << c.text;
        EXPECT_EQ(members(data()->excludedChars), "9") << c.text;
        EXPECT_EQ(members(data()->deletedTaxa), "1") << c.text;
    }
    clearOutput();
    EXPECT_EQ(commands("endbysubset; exclude 8;"), 0) << "without a group the end marker is ignored";
    // Character 8 joins the 9 excluded before the cases, which shows that the statement after the
    // stray marker was run.
    EXPECT_EQ(members(data()->excludedChars), "8 9");
}

} // namespace
