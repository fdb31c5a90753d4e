// Tree lists: ranges with steps, ".", "all", names, bracketed and quoted
// lists, single items as option values, the errors 702, 703, 434 and 745,
// the filter, defaults and restriction to a range.
#include "tests/src/common/trees/main_buffer_fixture.h"

#include "zek/io/stream.h"

#include <string>
#include <vector>

namespace {

using main_buffer_test::MainBufferTest;

// Fixture for getTreeList and the remembered tree sets. Each case opens a text with input_.open,
// parses it into list_, then compares members() and, where the leftover matters, rest(). Sets hold
// indices from 0 while the texts use tree numbers from 1.
class TreeListTest : public MainBufferTest {
  protected:
    void SetUp() override {
        MainBufferTest::SetUp();
        fill(10);
        list_ = createSet(10);
        addItemToSet(list_, 0); // the remembered list before each case: tree 1
    }
    void TearDown() override {
        destroySet(list_);
        // The filter test leaves its set in gTreeSets. An argument of 0 keeps the filter, as the
        // last test shows, so 1 is passed here.
        deleteTreeSets(1);
        MainBufferTest::TearDown();
    }
    // Prints tree numbers, so index 4 appears as "5 ". A negative value ends the iteration, and an
    // empty set gives an empty string.
    std::string members() const {
        std::string out;
        SetIter it;
        for (int32_t m = setIterFirst(list_, &it); m >= 0; m = setIterNext(&it))
            out += std::to_string(m + 1) + " ";
        return out;
    }
    // The text left in the input after the list.
    std::string rest() {
        std::string out;
        for (int c = readNextChar(); c >= 0 && out.size() < 20; c = readNextChar())
            out += char(c);
        return out;
    }
    RBSet* list_ = nullptr;
};

TEST_F(TreeListTest, ListsAndWhatTheyLeaveInTheInput) {
    struct Case {
        const char* text;
        bool single;
        const char* members;
        const char* rest;
    };
    // With ten trees, "2-8\3" steps 2, 5, 8 and "." is tree 10. In single mode a bare "3 5" stops
    // after 3 and leaves "5;", but a bracketed list is still taken whole.
    const Case cases[] = {
        {"2-8\\3 / x;", false, "2 5 8 ", "/ x;"},
        {".;", false, "10 ", ";"},
        {"all;", false, "1 2 3 4 5 6 7 8 9 10 ", ";"},
        {"all\\4;", false, "1 5 9 ", ";"},
        {"3 5 9-10;", false, "3 5 9 10 ", ";"},
        {"(3 5) rest;", false, "3 5 ", " rest;"},
        {"\"4 6\";", false, "4 6 ", ";"},
        {"3 5;", true, "3 ", "5;"},
        {"(3 5);", true, "3 5 ", ";"},
        {"();", false, "1 ", ";"}, // an empty list changes nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting again from tree 1 shows two things: a parsed list replaces the old members, and
        // "()" keeps them.
        clearSet(list_);
        addItemToSet(list_, 0);
        ASSERT_TRUE(input_.open(c.text));
        EXPECT_EQ(getTreeList(list_, false, c.single), 0);
        EXPECT_EQ(members(), c.members);
        EXPECT_EQ(rest(), c.rest);
    }
}

TEST_F(TreeListTest, ErrorsLeaveTheListAsItWas) {
    struct Case {
        const char* text;
        int error;
    };
    // Keep the REMAINDER case last: the message check after the loop reads the output that this
    // case leaves.
    const Case cases[] = {
        {"11;", 702}, {"0;", 702}, {"bogus;", 702}, {"6-2;", 703}, {"2-4\\0;", 703}, {"remainder;", 434},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        status_test::gLines.clear();
        ASSERT_TRUE(input_.open(c.text));
        EXPECT_EQ(getTreeList(list_, false, false), 1);
        EXPECT_EQ(errorNumbers(), std::vector<int>{c.error});
        EXPECT_EQ(members(), "1 ");
    }
    EXPECT_NE(output().find("REMAINDER is not allowed in this context."), std::string::npos);
    // The input ends inside the list: a failure without a message.
    status_test::gLines.clear();
    // Trees 3 and 4 are valid, yet neither may reach list_ because the list never ended.
    ASSERT_TRUE(input_.open("3 4"));
    EXPECT_EQ(getTreeList(list_, false, false), 1);
    EXPECT_EQ(members(), "1 ");
}

TEST_F(TreeListTest, IdentifierErrorText) {
    ASSERT_TRUE(input_.open("11;"));
    EXPECT_EQ(getTreeList(list_, false, false), 1);
    EXPECT_NE(output().find("Tree identifier \"11\" is invalid."), std::string::npos) << output();
    EXPECT_NE(output().find("This often occurs when the slash ('/') character"), std::string::npos);
}

TEST_F(TreeListTest, OptionalListsReadNothingUnlessANumberOrAllFollows) {
    ASSERT_TRUE(input_.open("/ keep;"));
    // The slash is neither a number nor ALL, so the call succeeds, keeps tree 1 and consumes
    // nothing.
    EXPECT_EQ(getTreeList(list_, true, false), 0);
    EXPECT_EQ(members(), "1 ");
    EXPECT_EQ(rest(), "/ keep;");
    ASSERT_TRUE(input_.open("ALL;"));
    EXPECT_EQ(getTreeList(list_, true, false), 0);
    EXPECT_EQ(members(), "1 2 3 4 5 6 7 8 9 10 ");
}

TEST_F(TreeListTest, NamedTreesAreMatchedWithoutRegardToCase) {
    // Index 6 is tree 7, so "best" adds 7 to the range 2-4. Members come out in ascending order,
    // not in the order typed.
    for (uint32_t i = 0; i < 10; ++i)
        storeTreeName(main(), i == 6 ? "BEST" : ("t" + std::to_string(i + 1)).c_str(), i);
    finishNames(main());
    ASSERT_TRUE(input_.open("best t2-t4;"));
    EXPECT_EQ(getTreeList(list_, false, false), 0);
    EXPECT_EQ(members(), "2 3 4 7 ");
}

TEST_F(TreeListTest, TheFilterHidesTreesFromListsAndDefaults) {
    // Members of the filter are the trees that pass: indices 4 to 9 are trees 5 to 10.
    RBSet* filter = createSet(10);
    for (uint32_t i = 4; i < 10; ++i)
        addItemToSet(filter, i); // trees 1 to 4 hidden
    gTreeSets[kTreeSetFilter] = filter;
    ASSERT_TRUE(input_.open("all;"));
    EXPECT_EQ(getTreeList(list_, false, false), 0);
    EXPECT_EQ(members(), "5 6 7 8 9 10 ");
    // These numbers exist but all are hidden, which gives 745 rather than 702 and keeps the
    // previous list.
    ASSERT_TRUE(input_.open("1-4;"));
    EXPECT_EQ(getTreeList(list_, false, false), 1);
    EXPECT_EQ(errorNumbers(), std::vector<int>{745});
    EXPECT_EQ(members(), "5 6 7 8 9 10 ");
    // Defaults: the first tree that passes, or all that pass.
    RBSet* remembered = nullptr;
    EXPECT_EQ(initTreeListSet(&remembered, nullptr, false), 0);
    destroySet(list_);
    // list_ takes over the new set, so members() can print it and TearDown destroys it.
    list_ = remembered;
    EXPECT_EQ(members(), "5 ");
    RBSet* all = nullptr;
    EXPECT_EQ(initTreeListSet(&all, nullptr, true), 0);
    RBSet* copy = nullptr;
    EXPECT_EQ(initTreeListSet(&all, &copy, true), 0); // remembered: a copy comes out
    EXPECT_EQ(getSetSize(copy), 6u);
    destroySet(copy);
    // The bounds are tree numbers with both ends included, so trees 5 to 10 shrink to 6, 7 and 8.
    EXPECT_EQ(makeTreeListSetWithinRange(&all, 6, 8), 0);
    destroySet(list_);
    list_ = all;
    EXPECT_EQ(members(), "6 7 8 ");
}

TEST_F(TreeListTest, RememberedListsAreForgottenWhenTheTreesChange) {
    gTreeSets[0] = createSet(10);
    gTreeSets[kTreeSetFilter] = createSet(10);
    // With 0 the list in slot 0 goes but the filter stays; initTreeStatus(1) then removes the
    // filter too.
    deleteTreeSets(0);
    EXPECT_EQ(gTreeSets[0], nullptr);
    EXPECT_NE(gTreeSets[kTreeSetFilter], nullptr);
    initTreeStatus(1);
    EXPECT_EQ(gTreeSets[kTreeSetFilter], nullptr);
    // The argument is an index from 0, so 2 yields a name ending in 3.
    EXPECT_STREQ(makeDefaultTreeNumString(2), "Vorn_3");
}

} // namespace
