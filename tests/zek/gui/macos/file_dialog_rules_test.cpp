/*
 * Tests the decisions behind the file dialogs: joining a folder and a name into a bounded save
 * path, settling an accessory area's size with the dialog, centring, the open button's title and
 * which items an open dialog lists. The functions are called directly with plain values. Only the
 * size negotiation keeps state, so the order of its calls matters.
 */
#include "zek/gui/macos/file_dialog_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace mac;

TEST(MacFileDialogRulesTest, SavePathsUpTo1023Characters) {
    char out[1024];
    EXPECT_EQ(joinSavePath("/Users/x/out", "tree.pdf", out), 0);
    EXPECT_STREQ(out, "/Users/x/out/tree.pdf");
    std::string folder(1000, 'd');
    // 1000 + 1 for the slash + 22 = 1023 characters, which with the ending null fill the buffer
    // exactly.
    EXPECT_EQ(joinSavePath(folder, std::string(22, 'n'), out), 0); // 1023 characters
    EXPECT_EQ(std::string(out).size(), 1023u);
    // One more character leaves no room for the null: the call returns 104 and empties the buffer
    // instead of leaving a cut path.
    EXPECT_EQ(joinSavePath(folder, std::string(23, 'n'), out), 104);
    EXPECT_STREQ(out, "");
}

TEST(MacFileDialogRulesTest, AccessoryPanelSizeNegotiation) {
    CustomAreaNegotiation n;
    int right = 0, bottom = 0;
    // Edges, not sizes, are answered: 10 + 300 = 310 and 20 + 100 = 120.
    n.answer(10, 20, 300, 100, &right, &bottom); // no proposal: the need
    EXPECT_EQ(right, 310);
    EXPECT_EQ(bottom, 120);
    right = 280; // a smaller proposal on the right is raised to the need
    bottom = 120;
    n.answer(10, 20, 300, 100, &right, &bottom);
    EXPECT_EQ(right, 310);
    EXPECT_EQ(bottom, 120);
    right = 500; // a larger one is kept
    n.answer(10, 20, 300, 100, &right, &bottom);
    EXPECT_EQ(right, 500);
    // The last answer is remembered: a later dialog proposing it again keeps it.
    right = 500;
    bottom = 90;
    // The two edges are settled separately: 500 stays while the bottom, 90, is raised to 120.
    n.answer(10, 20, 300, 100, &right, &bottom);
    EXPECT_EQ(right, 500);
    EXPECT_EQ(bottom, 120);

    // Half the spare room goes before the box: (400 - 300) / 2 = 50 and (100 - 60) / 2 = 20.
    Origin o = centredIn(0, 0, 400, 100, 300, 60);
    EXPECT_EQ(o.h, 50);
    EXPECT_EQ(o.v, 20);
    EXPECT_STREQ(openButtonTitle(true, "Execute"), "Open");
    EXPECT_STREQ(openButtonTitle(false, "Execute"), "Execute");
}

TEST(MacFileDialogRulesTest, OpenFilter) {
    FilterItem text{true, false, true, true, true, false};
    FilterItem image{true, false, true, true, false, false};
    FilterItem folder{true, true, true, true, false, false};
    FilterItem unknownType{true, false, true, false, false, false};
    FilterItem noRefText{true, false, false, false, false, true};
    FilterItem notFs{false, false, false, false, false, false};
    // The same item can pass in one row and fail in another: the image shows in row 0 but not in
    // row 1, noRefText in row 1 but not in row 2.
    struct Case {
        int row;
        FilterItem item;
        bool shown;
    } cases[] = {
        {0, image, true},      {0, notFs, true},  {1, text, true},        {1, image, false},
        {1, folder, true},     {2, folder, true}, {1, unknownType, true}, {1, noRefText, true},
        {2, noRefText, false}, {1, notFs, false},
    };
    int i = 0;
    for (const Case& c : cases)
        EXPECT_EQ(openFilterShows(c.row, c.item), c.shown) << "case " << i++;
}

} // namespace
