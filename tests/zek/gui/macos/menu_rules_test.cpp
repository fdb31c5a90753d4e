/*
 * Tests how menu item texts and flags become menu rows: the text shown, separators, key
 * equivalents, the modifier of a joined row and the item index of a row. Each function turns one
 * value into another with no state between calls.
 */
#include "zek/gui/macos/menu_rules.h"

#include <gtest/gtest.h>

namespace {

using namespace mac;

TEST(MacMenuRulesTest, RowTexts) {
    // An & followed by a space stays; the others go, doubled or at the end too.
    struct Case {
        const char* text;
        const char* shown;
    } cases[] = {{"Open &Recent", "Open Recent"},
                 {"Tom & Jerry", "Tom & Jerry"},
                 {"&&x", "x"},
                 {"end&", "end"},
                 {"", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(menuRowText(c.text), c.shown) << c.text;
    // A leading dash decides; one further in does not.
    EXPECT_TRUE(menuTextIsSeparator("-"));
    EXPECT_TRUE(menuTextIsSeparator("-(disabled)"));
    EXPECT_FALSE(menuTextIsSeparator("a-b"));
    EXPECT_FALSE(menuTextIsSeparator(""));
}

TEST(MacMenuRulesTest, KeyEquivalentsAndJoinedRows) {
    // The low byte is the key. 0x100 asks for Shift and 0x200 for Control; with both, Shift wins.
    // Without a key the modifier is dropped too.
    struct Case {
        int flags;
        char key;
        bool shift, control;
    } cases[] = {{'O', 'O', false, false},
                 {'S' | 0x100, 'S', true, false},
                 {'K' | 0x200, 'K', false, true},
                 {'K' | 0x300, 'K', true, false},
                 {0x100, 0, false, false}};
    for (const Case& c : cases) {
        KeyEquivalent k = keyEquivalentFor(c.flags);
        EXPECT_EQ(k.key, c.key) << c.flags;
        EXPECT_EQ(k.shift, c.shift) << c.flags;
        EXPECT_EQ(k.control, c.control) << c.flags;
    }
    EXPECT_EQ(joinedRowModifier('W' | 0x100), JoinModifier::kShift);
    EXPECT_EQ(joinedRowModifier('W'), JoinModifier::kOption);

    // Rows count from 1 and items from 0.
    EXPECT_EQ(itemIndexForMenuRow(1, 10), 0);
    EXPECT_EQ(itemIndexForMenuRow(10, 10), 9);
    EXPECT_EQ(itemIndexForMenuRow(11, 10), -1); // a row the system added
    EXPECT_EQ(itemIndexForMenuRow(0, 10), -1);
    EXPECT_NE(std::string(kStartDictationMessage).find("\t"), std::string::npos);
}

} // namespace
