/*
 * Tests the rules for text editing and for the find dialog: the indentation a new line copies, the
 * count of undo steps, the texts of the undo items, and which find and replace buttons are
 * enabled. The change count is passed in and returned, so the caller keeps it together with
 * whether the last edit was typing. The availability bits from one find function are the input of
 * the other that sets the buttons.
 */
#include "zek/gui/macos/find_rules.h"
#include "zek/gui/macos/text_editing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace mac;

TEST(MacTextEditingTest, IndentationThatReturnCopies) {
    // A caret at the line start copies nothing. Anywhere later the whole leading run of tabs and
    // spaces counts, even if the caret stands inside it: caret 1 still gives 3.
    struct Case {
        std::u16string line;
        std::size_t caret;
        std::size_t indent;
    } cases[] = {
        {u"\t  begin", 8, 3}, {u"\t  begin", 1, 3}, {u"\t  begin", 0, 0}, {u"", 0, 0},
        {u"none", 4, 0},      {u"    ", 4, 4},      {u" \t x", 2, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(autoIndentLength(c.line, c.caret), c.indent) << c.caret;
}

// A typing run counts once, as its one undo step; undo takes one away.
TEST(MacTextEditingTest, ChangeCountFollowsUndoSteps) {
    int count = 0;
    bool was = false;
    // "abc" typed: the first key opens the coalesced step, the others extend it.
    count = nextChangeCount(count, true, was, false, false);
    // The caller must remember that the last edit was typing; otherwise each key would count as a
    // new step.
    was = true;
    count = nextChangeCount(count, true, was, false, false);
    count = nextChangeCount(count, true, was, false, false);
    EXPECT_EQ(count, 1);
    // Delete: a step of its own.
    count = nextChangeCount(count, false, was, false, false);
    was = false;
    EXPECT_EQ(count, 2);
    // Undo lowers the count whatever the step was: 2 goes to 0 in two calls.
    count = nextChangeCount(count, false, was, true, false);
    count = nextChangeCount(count, false, was, true, false);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(nextChangeCount(0, false, false, false, true), 1); // redo
    // A redo adds a step even when both typing flags are set, which would otherwise leave the
    // count at 3.
    EXPECT_EQ(nextChangeCount(3, true, true, false, true), 4);
}

TEST(MacTextEditingTest, UndoItemTexts) {
    char out[256];
    EXPECT_TRUE(undoMenuItemText(true, "Undo", "Replace All", out, sizeof out));
    EXPECT_STREQ(out, "Undo Replace All");
    // With nothing to redo the action name is left out and the result is false.
    EXPECT_FALSE(undoMenuItemText(false, "Redo", "Typing", out, sizeof out));
    EXPECT_STREQ(out, "Can't Redo");
    // Room for five characters and the null: the text is cut, not written past the end.
    char tiny[6];
    undoMenuItemText(true, "Undo", "Typing", tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "Undo ");
}

TEST(MacFindRulesTest, AvailabilityBitsAndButtons) {
    // Either text alone allows Replace All, so an empty find text with a replacement does too. A
    // selection matches only if it equals the find text, with case ignored on request, and an
    // empty find text matches nothing.
    struct Case {
        const char* find;
        const char* replace;
        const char* selection;
        bool ignoreCase;
        int bits;
    } cases[] = {
        {"", "", "x", false, 0},
        {"", "b", "", false, kCanReplaceAll},
        {"tree", "", "node", false, kCanFind | kCanReplaceAll},
        {"tree", "", "tree", false, kCanFind | kCanReplaceAll | kSelectionMatches},
        {"tree", "", "Tree", false, kCanFind | kCanReplaceAll},
        {"tree", "", "Tree", true, kCanFind | kCanReplaceAll | kSelectionMatches},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findAvailabilityBits(c.find, c.replace, c.selection, c.ignoreCase), c.bits) << c.find;
    // A selection longer than 255 bytes is compared as its first 255.
    std::string find(255, 'a');
    std::string selection(300, 'a');
    EXPECT_TRUE(findAvailabilityBits(find.c_str(), "", selection.c_str(), false) & kSelectionMatches);

    // The replace buttons follow the selection match, not kCanReplaceAll; the false first argument
    // below switches both groups off despite the bits.
    FindButtonStates s = findButtonStates(true, kCanFind | kCanReplaceAll);
    EXPECT_TRUE(s.findButtons);
    EXPECT_FALSE(s.replaceButtons);
    s = findButtonStates(true, kCanFind | kSelectionMatches);
    EXPECT_TRUE(s.replaceButtons);
    s = findButtonStates(false, 7);
    EXPECT_FALSE(s.findButtons);
    EXPECT_FALSE(s.replaceButtons);
}

} // namespace
