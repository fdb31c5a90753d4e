// The ASSUMPTIONS block's OPTIONS with the default character type, the
// Assume command, and the file SaveAssum writes.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "src/common/app/general_settings.h"
#include "src/common/data/assumptions_block.h"
#include "src/common/data/status_settings.h"
#include "src/common/data/user_types.h"
#include "tests/src/common/data/sets_test_fixture.h"
#include "zek/base/int_set.h"

namespace {

using sets_test::dataBlock;

// Every test starts from three taxa by eight characters over the symbols 0-2, with no type, weight
// or exclusion sets defined. The tests drive the commands through text input and then look at both
// the stored data and the printed output.
class AssumptionsTest : public sets_test::SetsTest {
  protected:
    void SetUp() override {
        SetsTest::SetUp();
        // The whole block has to read cleanly, since all expected character numbers below assume
        // eight characters. Clearing the output afterwards keeps the reader's messages out of the
        // tests' searches.
        ASSERT_EQ(readBlock(kDataBlock, dataBlock({"01201201", "12012012", "20120120"},
                                                  "format symbols=\"012\" gap=-;\n")),
                  0)
            << output();
        clearOutput();
    }
    void TearDown() override {
        // The default type is not part of the fixture, so a test that changed it would hand its
        // type to the next test's data block. The scratch file may not exist at this point; the
        // result of the removal is ignored.
        setDefaultCharTypeUnord();
        std::remove(path_.c_str());
        SetsTest::TearDown();
    }
    // Takes a 0-based index. The mask drops the other bits in the same flag word, such as
    // kCharExcluded, so the result can be compared directly with a type code.
    static uint32_t typeOf(uint32_t c) { return activeDataInfo()->charFlags[c] & kCharTypeMask; }
    // SaveAssum into a scratch file; the file's text after its date line.
    std::string saved() {
        // "replace" is needed because a test may call this twice with the same path, as the
        // rollback test does to compare two states.
        const std::string options = "file='" + path_ + "' replace;";
        // A failure comes back as text, so that a comparison in the caller fails and shows the
        // command's own message.
        if (run(doSaveAssumCmd, options) != 0) return "(failed) " + output();
        std::ifstream in(path_);
        std::stringstream text;
        text << in.rdbuf();
        const std::string all = text.str();
        // Cuts after the first "]" that ends a line, because the date differs between runs. Set
        // names in brackets further down do not matter: the search stops at its first match.
        const size_t date = all.find("]\n");
        return date == std::string::npos ? all : all.substr(date + 2);
    }
    // The process number keeps test processes that run at the same time from writing to each
    // other's file.
    const std::string path_ = ::testing::TempDir() + std::to_string(getpid()) + "_assumptions_test.nex";
};

// The rows depend on their order: each starts from the default type the row before it left. That
// is how the refused "foo" can be checked against Dollo.dn. Input case is ignored, while the
// stored text takes the table's spelling, so "WAGNER" becomes "Wagner".
TEST_F(AssumptionsTest, DefTypeNamesABuiltinTypeAsTheTableWritesIt) {
    struct Case {
        const char* value;
        int result;
        uint32_t code;    // the default type afterwards
        const char* text; // the option text afterwards
    } cases[] = {
        {"irrev.dn", 0, kCharIrreversible | kCharDown, "irrev.dn"},
        {"WAGNER", 0, kCharOrdered, "Wagner"},
        {"dollo", 0, kCharDollo, "Dollo"},
        {"Dollo.Dn", 0, kCharDollo | kCharDown, "Dollo.dn"},
        {"foo", 1, kCharDollo | kCharDown, "Dollo.dn"}, // refused: the previous default stays
        {"unord", 0, kCharUnordered, "unord"},
    };
    for (const Case& c : cases) {
        clearOutput();
        EXPECT_EQ(run(doAssumOptions, std::string("deftype=") + c.value + ";"), c.result) << c.value;
        EXPECT_EQ(uint32_t(getDefaultCharType()), c.code) << c.value;
        EXPECT_STREQ(defTypeStr, c.text) << c.value;
        // Changing the default also retypes the characters already loaded. On the refused row this
        // shows that they keep the earlier type as well.
        EXPECT_EQ(typeOf(0), c.code) << c.value << ": the characters get the default type";
        if (c.result != 0) {
            EXPECT_NE(output().find("Error(#401): Unknown type \"foo\" specified for 'DefType'."),
                      std::string::npos)
                << output();
        }
    }
}

TEST_F(AssumptionsTest, AChangedDefaultTypeLeavesNoTypeSetCurrent) {
    ASSERT_EQ(run(doAssumOptions, "deftype=ord polytcount=minsteps;"), 0) << output();
    EXPECT_EQ(gPolyTcount, 0);
    EXPECT_EQ(getNexObjs()->curTypeset, nullptr);
    // Set by hand so that the next command has something to lose. "ord" and "Wagner" are two names
    // for the ordered type, so the second command is no change and must leave this pointer alone.
    getNexObjs()->curTypeset = &getNexObjs()->allOrd;
    ASSERT_EQ(run(doAssumOptions, "deftype=Wagner;"), 0);
    EXPECT_EQ(getNexObjs()->curTypeset, &getNexObjs()->allOrd) << "the same type: nothing changes";
}

TEST_F(AssumptionsTest, AssumeAppliesNamedSetsInOrderAndStopsAtAnUnknownName) {
    // These sets have no star, so the block defines them without applying them; Assume has to do
    // that.
    ASSERT_EQ(run(processAssumptionsBlock, "typeset ords = ord: 1-4; wtset w = 3: 2; exset e = 8; end;"), 0)
        << output();
    clearOutput();
    // The options take effect one by one from left to right, and an error does not undo those
    // already done. Here the type set is applied, the weight set fails, and the exclusion set is
    // not reached.
    EXPECT_EQ(run(doAssumeCmd, "typeset=ords wtset=nosuch exset=e;"), 1);
    EXPECT_NE(output().find("Error(#406): Weight-set name \"nosuch\" is unrecognized."), std::string::npos)
        << output();
    EXPECT_EQ(typeOf(0), kCharOrdered) << "the type set named first has been applied";
    EXPECT_EQ(getNexObjs()->curTypeset, findMatchingNexObj("ords", getNexObjs()->typeSets));
    EXPECT_TRUE(isSetEmpty(activeDataInfo()->excludedChars)) << "nothing after the unknown name";

    // Set names match without regard to case. The set w gives weight 3 to character 2, which is
    // index 1.
    EXPECT_EQ(run(doAssumeCmd, "wtset=W exset=E;"), 0) << output();
    EXPECT_EQ(activeDataInfo()->weights[1].wt, 3.0f);
    EXPECT_TRUE(isItemInSet(activeDataInfo()->excludedChars, 7));
    // The built-in sets put types, weights and exclusions back to their plain state, undoing the
    // commands above.
    EXPECT_EQ(run(doAssumeCmd, "typeset=AllUnord wtset=EqualWts exset=AllIncl;"), 0) << output();
    EXPECT_EQ(typeOf(0), kCharUnordered);
    EXPECT_EQ(activeDataInfo()->weights[1].wt, 1.0f);
    EXPECT_TRUE(isSetEmpty(activeDataInfo()->excludedChars));
    for (const char* text : {"typeset=x;", "exset=x;"}) {
        clearOutput();
        EXPECT_EQ(run(doAssumeCmd, text), 1) << text;
        EXPECT_EQ(lastError(), 406) << text;
    }
}

// A block that fails takes back what its starred sets and OPTIONS applied,
// not only the sets it defined: the current sets, exclusions, weights and
// types agree again with what SaveAssum writes.
TEST_F(AssumptionsTest, AFailedBlockTakesBackWhatItApplied) {
    // The stars make these sets current at once. With character 8 weighted and excluded
    // beforehand, the test can tell a return to the earlier state from a plain reset.
    ASSERT_EQ(run(processAssumptionsBlock, "typeset keep = ord: 1; wtset *w0 = 2: 8; exset *e0 = 8; end;"), 0)
        << output();
    const std::string before = saved();
    clearOutput();
    // Character 99 does not exist, so the block fails at its last command, after the options and
    // three starred sets have already taken effect.
    EXPECT_EQ(run(processAssumptionsBlock,
                  "options deftype=dollo; exset *e = 1-3; wtset *w = 5: 1-2; typeset *t = ord: 4-6; "
                  "exset bad = 99; end;"),
              1);
    EXPECT_NE(lastError(), 0) << output();
    const DataInfo* d = activeDataInfo();
    EXPECT_EQ(getNexObjs()->curExset, findMatchingNexObj("e0", getNexObjs()->exSets));
    EXPECT_EQ(getNexObjs()->curWtset, findMatchingNexObj("w0", getNexObjs()->wtSets));
    EXPECT_EQ(findMatchingNexObj("e", getNexObjs()->exSets), nullptr);
    // Between them the failed commands touched characters 1-6 by set and the rest through the new
    // default type, so each of the first seven must show its old values.
    for (uint32_t c = 0; c < 7; ++c) {
        EXPECT_FALSE(isItemInSet(d->excludedChars, c)) << c + 1;
        // Exclusion is held twice, in the excludedChars set and in this flag, and the two have to
        // agree.
        EXPECT_EQ(d->charFlags[c] & kCharExcluded, 0u) << c + 1;
        EXPECT_EQ(d->weights[c].wt, 1.0f) << c + 1;
        EXPECT_EQ(typeOf(c), kCharUnordered) << c + 1;
    }
    EXPECT_TRUE(isItemInSet(d->excludedChars, 7));
    EXPECT_EQ(d->weights[7].wt, 2.0f);
    EXPECT_EQ(uint32_t(getDefaultCharType()), kCharUnordered);
    EXPECT_EQ(saved(), before);
}

TEST_F(AssumptionsTest, SaveAssumWritesWeightGroupsAndExclusions) {
    EXPECT_EQ(saved(), "    typeset *untitled [AllUnord] = unord:all;\n"
                       "    wtset *untitled [EqualWts] = 1:all;\n"
                       "    exset *untitled [AllIncl] = [none];\n"
                       "end;\n"
                       "\n"
                       "begin VORN;\n"
                       "    delete/only;\n"
                       "    outgroup/only;\n"
                       "    assume ancstates=standard;\n"
                       "end;\n");
    // The expected text shows the normal form: no space after the colon, and ranges kept short.
    // Characters 2, 5 and 8 come back as 2-8\3.
    ASSERT_EQ(run(processAssumptionsBlock, "wtset *w = 1: 1-5 8, 2.5: 6-7; exset *e = 2-8\\3; end;"), 0)
        << output();
    const std::string text = saved();
    EXPECT_NE(text.find("    wtset *untitled [w] = 1:1-5 8, 2.5:6-7;\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    exset *untitled [e] = 2-8\\3;\n"), std::string::npos) << text;

    clearOutput();
    EXPECT_EQ(run(doSaveAssumCmd, "file='';"), 1);
    EXPECT_EQ(lastError(), 129);
}

} // namespace
