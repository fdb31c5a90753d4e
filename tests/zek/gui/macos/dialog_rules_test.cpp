/*
 * Checks the arithmetic and the small decisions behind macOS dialogs: which commands a dialog
 * receives, where controls are placed, how control values are packed, and how text and lists are
 * treated. Each rule is a function from plain values to a plain value, so no dialog is opened. The
 * expected numbers fix conventions that callers depend on, such as counting from 0 or from 1 and
 * what stands for "none".
 */
#include "zek/gui/macos/dialog_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace mac;

TEST(MacDialogRulesTest, SystemCommandsPassOn) {
    // The codes kept from the dialog run from 'a   ' to 'zzzz', both ends included. 'FStr' lies
    // below them, as capitals have smaller codes than small letters, and the last case is one
    // above 'zzzz'. Zero is refused separately from that range.
    EXPECT_FALSE(commandGoesToDialog(0x636f7079u)); // 'copy'
    EXPECT_FALSE(commandGoesToDialog(0x61202020u)); // 'a   '
    EXPECT_FALSE(commandGoesToDialog(0x7a7a7a7au)); // 'zzzz'
    EXPECT_FALSE(commandGoesToDialog(0));
    EXPECT_TRUE(commandGoesToDialog(7));           // an item number
    EXPECT_TRUE(commandGoesToDialog(0x46537472u)); // 'FStr'
    EXPECT_TRUE(commandGoesToDialog(0x7a7a7a7bu));
}

TEST(MacDialogRulesTest, RadioGroupAroundItsButtons) {
    // The group takes the smallest of the first two numbers and the largest of the last two.
    // Buttons are then measured from the group's corner: the second becomes 40 - 20 = 20, 30 - 30
    // = 0, 56 - 20 = 36 and 120 - 30 = 90.
    RadioGroupLayout g = radioGroupLayout({{20, 30, 36, 90}, {40, 30, 56, 120}});
    EXPECT_EQ(g.group, (MacRect{20, 30, 56, 120}));
    ASSERT_EQ(g.buttons.size(), 2u);
    EXPECT_EQ(g.buttons[0], (MacRect{0, 0, 16, 60}));
    EXPECT_EQ(g.buttons[1], (MacRect{20, 0, 36, 90}));
    EXPECT_TRUE(radioGroupLayout({}).buttons.empty());
}

TEST(MacDialogRulesTest, PanesCentringAndBindings) {
    MacPoint p = paneOrigin({10, 20, 300, 400});
    EXPECT_EQ(p.h, 26);
    EXPECT_EQ(p.v, 42);
    // This one value marks an axis that is not to be centred.
    EXPECT_FALSE(centreAxis(-123456.0));
    EXPECT_TRUE(centreAxis(10));

    struct Case {
        // The flags are bits: 1 sets the right side on its own, and 2 and 4 choose the left side.
        // With both of those set, as in 6, the 4 wins.
        int flags;
        bool right;
        SideBinding left;
    } cases[] = {{1, true, SideBinding::kNone},        {2, false, SideBinding::kLeftToRight},
                 {4, false, SideBinding::kLeftToLeft}, {6, false, SideBinding::kLeftToLeft},
                 {3, true, SideBinding::kLeftToRight}, {0, false, SideBinding::kNone}};
    for (const Case& c : cases) {
        SideBindings s = sideBindingsFor(c.flags);
        EXPECT_EQ(s.rightToOthersLeft, c.right) << c.flags;
        EXPECT_EQ(s.left, c.left) << c.flags;
    }
}

TEST(MacDialogRulesTest, ControlValues) {
    // Above 255, the excess over 256 goes into the high byte: 300 - 256 = 44, and 2 + 256 * 44 =
    // 11266. At 255 nothing is added.
    EXPECT_EQ(dropdownMenuValue(2, 300), 11266);
    EXPECT_EQ(dropdownMenuValue(5, 255), 5);
    EXPECT_EQ(dropdownMenuValue(1, 383), 1 + 256 * 127);
    EXPECT_EQ(dropdownMenuValue(0xFFFF, 10), -1);

    uint32_t w = packEditSelection(3, 17);
    // The end is kept in the upper 16 bits and the start in the lower 16.
    EXPECT_EQ(w, (17u << 16) | 3u);
    EXPECT_EQ(editSelectionStart(w), 3);
    EXPECT_EQ(editSelectionEnd(w), 17);

    // The control counts its buttons from 1 and uses 0 for none; the result counts from 0 and uses
    // -1.
    EXPECT_EQ(radioButtonFromValue(0), -1);
    EXPECT_EQ(radioButtonFromValue(1), 0);
    EXPECT_EQ(checkBoxValue(2), 1);
    EXPECT_EQ(checkBoxValue(0), 0);
}

TEST(MacDialogRulesTest, EditTextIntoABuffer) {
    char buffer[256];
    std::string text(300, 'x');
    EXPECT_EQ(std::string(copyEditText(text, buffer, sizeof buffer, false)).size(), 255u);
    EXPECT_STREQ(copyEditText("  tree 1  ", buffer, sizeof buffer, true), "tree 1");
    EXPECT_STREQ(copyEditText("  tree 1  ", buffer, sizeof buffer, false), "  tree 1  ");
    char small[5];
    // The text is cut to the buffer before it is trimmed: four characters fit, "  ab", which
    // leaves "ab". Trimming first would give "abcd".
    EXPECT_STREQ(copyEditText("  abcdef", small, sizeof small, true), "ab");
    EXPECT_STREQ(copyEditText("", small, sizeof small, true), "");
}

TEST(MacDialogRulesTest, ListColumnsAndOrder) {
    EXPECT_EQ(numberColumnWidth(3), 53);
    EXPECT_EQ(nameColumnWidth(300, 3), 226);
    EXPECT_TRUE(labelSortsBefore("Abc", "abd"));
    // Names that differ only in case are equal, so neither sorts before the other. A sort needs
    // this, as an order that said yes both ways would be invalid.
    EXPECT_FALSE(labelSortsBefore("abc", "Abc"));
    EXPECT_FALSE(labelSortsBefore("Abc", "abc"));

    std::vector<const char*> labels = {"zeta", "Alpha", "beta", "alpha"};
    // The selected numbers count from 1, so 1, 3 and 2 are zeta, beta and Alpha, and Alpha comes
    // first. That leaves 0 free to mean an empty selection.
    EXPECT_EQ(firstSelectedInSortOrder({1, 3, 2}, labels, true), 2);
    EXPECT_EQ(firstSelectedInSortOrder({4, 2}, labels, true), 4); // equal names: the first seen stays
    // Without sorting by label the lowest number wins, even though item 1 is zeta.
    EXPECT_EQ(firstSelectedInSortOrder({3, 1, 4}, labels, false), 1);
    EXPECT_EQ(firstSelectedInSortOrder({}, labels, true), 0);
}

} // namespace
