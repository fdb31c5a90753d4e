// Typed access to dialog fields (the sentinels of invalid entries, decimals,
// seeds), the entry filters of numeric fields, and lists whose rows are the
// members of a set: a list of a few thousand rows, complemented lists,
// selections and paired lists that move rows between them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/zek/gui/gui_fixture.h"
#include "zek/base/int_set.h"
#include "zek/gui/dialog_controls.h"
#include "zek/gui/dialogs.h"

namespace {

// The definition in SetUp, the command tables and the scripts all find a control by these numbers,
// so each number must stay unique within the dialog.
enum Item : int { kField = 3, kCheck = 4, kList = 5, kOther = 6, kAllButton = 7, kMoveButton = 8 };

int filterField(DlgInfo* dialog, int, intptr_t) {
    return handleUnsignedCheckbox(dialog, kField, kCheck);
}

// Only a dialog run with this table filters its edit field. The typed-field test passes no table,
// which is how texts such as "12x" and "-7" stay in the field unchanged.
const DlgItemCmd kFilterItems[] = {{kField, filterField, 0}};

// Runs a dialog with one edit field, one check box and two lists, the
// script playing the user; the handler's set-up is given.
using Setup = int (*)(DlgInfo* dialog);
// A plain function pointer, so a set-up cannot capture test variables and has to take its sets
// from globals. The fixture resets it to null, and then the init message simply returns 0.
Setup gSetup = nullptr;

// The result of the set-up becomes the result of the init message, so an error code from
// createDlgList is handed on to the framework.
int controlsHandler(DlgInfo* dialog, int message, intptr_t) {
    if (message == kDlgMsgInit && gSetup != nullptr) return gSetup(dialog);
    return 0;
}

// The lists argument has to cover every list index the set-up uses: 1 for a set-up that creates
// index 0, 2 for the paired lists at 0 and 1. The null command name means no command is echoed.
int runControlsDialog(const DlgItemCmd* items, uint32_t count, uint32_t lists = 0) {
    return myModalDialog("Controls", nullptr, controlsHandler, items, count, -1, lists, kDlgItemOK,
                         kDlgItemCancel, nullptr, nullptr, 0, 0, nullptr);
}

// Sets count items from 0 but names count from 1: index 2 gives "taxon_00003".
void taxonName(uint32_t index, char* buffer, int size) {
    std::snprintf(buffer, size_t(size), "taxon_%05u", index + 1);
}

class ControlsTest : public gui_test::GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        gSetup = nullptr;
        hlDefineDialog("Controls", {{kField, HlKind::EditText, nullptr},
                                    {kCheck, HlKind::CheckBox, "Use"},
                                    {kList, HlKind::List, nullptr},
                                    {kOther, HlKind::List, nullptr},
                                    {kAllButton, HlKind::PushButton, "Select All"},
                                    {kMoveButton, HlKind::PushButton, ">>"}});
    }
};

TEST_F(ControlsTest, TypedFieldsReadWithTheirSentinels) {
    hlExpectDialog("Controls", [](HlDialogDriver& d) {
        DlgInfo* dlg = d.dialog();
        // Decimals are read in hundredths and rounded, so "0.125" is 12.5 hundredths and reads as
        // 13. Trailing text spoils an integer but not a decimal: "12x" is the invalid sentinel for
        // the first and 1200 for the second. An empty field reads as 0, not as a sentinel, so
        // isDlgEditTextEmpty is needed to tell it from a typed 0.
        const struct {
            const char* text;
            int32_t asInt;
            uint32_t asUint;
            int32_t asDecimal;
        } cases[] = {
            {"", 0, 0, 0},
            {"  42 ", 42, 42, 4200},
            {"12x", kDlgIntInvalid, kDlgUintInvalid, 1200},
            {"99999999999", kDlgIntInvalid, kDlgUintInvalid, -1},
            {"-7", -7, kDlgUintInvalid, -700},
            {"0.125", kDlgIntInvalid, kDlgUintInvalid, 13},
            {"1.5", kDlgIntInvalid, kDlgUintInvalid, 150},
        };
        for (const auto& c : cases) {
            d.setText(kField, c.text);
            EXPECT_EQ(getDlgInt(dlg, kField), c.asInt) << c.text;
            EXPECT_EQ(getDlgLong(dlg, kField), c.asInt) << c.text;
            EXPECT_EQ(getDlgUint(dlg, kField), c.asUint) << c.text;
            // In this table -1 means that the decimal is not checked; 99999999999 in hundredths
            // would not fit an int32_t.
            if (c.asDecimal != -1) EXPECT_EQ(getDlgDecimal(dlg, kField), c.asDecimal) << c.text;
            EXPECT_EQ(isDlgEditTextEmpty(dlg, kField), c.text[0] == '\0') << c.text;
        }
        d.setText(kField, "1e999");
        EXPECT_TRUE(std::isinf(getDlgDouble(dlg, kField))) << "the overflowed conversion";
        d.setText(kField, "");
        EXPECT_EQ(getDlgDouble(dlg, kField), 0.0);
        d.setText(kField, "2.5e-3abc");
        EXPECT_EQ(getDlgDouble(dlg, kField), 2.5e-3) << "text after the number is ignored";
        d.setText(kField, " Q ");
        EXPECT_EQ(getDlgChar(dlg, kField), 'Q');

        // A seed with only its first word set is written as that word alone; with all four set,
        // the words are joined by colons.
        const struct {
            uint32_t w[4];
            const char* text;
        } seeds[] = {{{7, 0, 0, 0}, "7"}, {{1, 2, 3, 4}, "1:2:3:4"}};
        for (const auto& s : seeds) {
            setDlgSeed(dlg, kField, s.w[0], s.w[1], s.w[2], s.w[3]);
            EXPECT_EQ(d.text(kField), s.text);
            uint32_t back[4];
            // Starts false, so the check below passes only if getDlgSeed reports success itself.
            bool ok = false;
            getDlgSeed(dlg, kField, back, &ok);
            EXPECT_TRUE(ok);
            EXPECT_EQ(back[0], s.w[0]);
        }
        // The value is in hundredths and trailing zeros are dropped: 150 is written "1.5" and 200
        // is written "2".
        setDlgDecimal(dlg, kField, 150);
        EXPECT_EQ(d.text(kField), "1.5");
        setDlgDecimal(dlg, kField, 200);
        EXPECT_EQ(d.text(kField), "2");
        // The expected "3.142" is five characters long, point included; a 5 meaning decimals would
        // have given 3.14159.
        setDlgDouble(dlg, kField, 3.14159265, 5);
        EXPECT_EQ(d.text(kField), "3.142");
        d.pressCancel();
    });
    runControlsDialog(nullptr, 0);
}

TEST_F(ControlsTest, NumericFieldsRefuseWhatCannotBecomeANumber) {
    hlExpectDialog("Controls", [](HlDialogDriver& d) {
        EXPECT_FALSE(d.checked(kCheck));
        // The characters go through the filter one by one: 1 and 2 stay, a is taken out with a
        // beep, 3 is added after them. That gives "123", a caret at 3 and one sound.
        d.type(kField, "12a3");
        EXPECT_EQ(d.text(kField), "123") << "the refused character is removed";
        EXPECT_TRUE(d.checked(kCheck)) << "a value typed turns the box on";
        EXPECT_EQ(getDlgEditTextSelection(getDlgRef(d.dialog()), kField) & 0xFFFF, 3u)
            << "caret after the text";
        d.pressCancel();
    });
    // Sounds are compared as a difference, so the test does not depend on the list being empty
    // beforehand.
    const size_t soundsBefore = hlSoundsPlayed().size();
    runControlsDialog(kFilterItems, 1);
    EXPECT_EQ(hlSoundsPlayed().size(), soundsBefore + 1) << "one beep for the refused character";
}

// Global because bigListSetup is called through a plain function pointer and has no other way to
// receive the set.
RBSet* gMembers = nullptr;
constexpr uint32_t kTaxa = 3000;

int bigListSetup(DlgInfo* dialog) {
    return createDlgList(dialog, kList, 0, kTaxa, kTaxa, numberedListCallback, gMembers, nullptr, nullptr,
                         taxonName, kDlgListNumbered);
}

TEST_F(ControlsTest, AListOverAFewThousandRows) {
    gMembers = createSet(kTaxa);
    // Every index that leaves remainder 1 when divided by 3 is skipped, so 2000 of the 3000 items
    // are members: 0, 2, 3, 5, 6, 8 and so on. Row 1 is therefore index 2, and the last row, 1999,
    // is index 2999.
    for (uint32_t i = 0; i < kTaxa; i += 1)
        if (i % 3 != 1) addItemToSet(gMembers, i);
    const uint32_t members = getSetSize(gMembers);
    gSetup = bigListSetup;
    static const DlgItemCmd items[] = {{kAllButton, handleSelectAllButton, 0}, {kList, nullptr, 0}};
    hlExpectDialog("Controls", [members](HlDialogDriver& d) {
        DlgList* list = getDlgList(d.dialog(), 0);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(d.rowCount(kList), members);
        // In a numbered list column 0 holds the item number, while the call without a column reads
        // the name.
        EXPECT_EQ(d.rowText(kList, 0, 0), "1");
        EXPECT_EQ(d.rowText(kList, 0), "taxon_00001");
        EXPECT_EQ(d.rowText(kList, 1), "taxon_00003") << "item 2 is not a member";
        EXPECT_EQ(d.rowText(kList, members - 1), "taxon_03000");
        EXPECT_FALSE(anyListRowsSelected(list));

        // The rows are given out of order on purpose of the scroll check: the smallest is row 5,
        // which is index 8. Row 1999 is index 2999, the kTaxa - 1 looked for in the picked set.
        d.selectRows(kList, {members - 1, 5, 1000});
        EXPECT_TRUE(multipleRowsSelected(list));
        EXPECT_FALSE(allListRowsSelected(list));
        RBSet* picked = createSet(kTaxa);
        // With true the set receives the items of the selected rows, here three, and not the whole
        // list.
        EXPECT_EQ(makeSetFromDlgList(list, picked, true), 0);
        EXPECT_EQ(getSetSize(picked), 3u);
        EXPECT_TRUE(isItemInSet(picked, kTaxa - 1));
        forceDlgListUpdate(list);
        EXPECT_EQ(d.scrolledTo(kList), 5u) << "scrolled to the selected row with the smallest item";

        d.click(kAllButton);
        EXPECT_TRUE(allListRowsSelected(list));
        EXPECT_EQ(makeSetFromDlgList(list, picked, true), 0);
        EXPECT_TRUE(areSetsEqual(picked, gMembers));
        // A selection made from a set, complemented.
        setListSelectionFromSet(list, picked, true);
        // By now the picked set holds every member, so its complement matches no row and the
        // selection ends up empty.
        EXPECT_FALSE(anyListRowsSelected(list));
        destroySet(picked);
        // Selecting and clearing rows is no change of membership; only moving rows, as in the
        // paired lists, sets this.
        EXPECT_FALSE(listMembershipModified(list));
        d.pressOK();
    });
    runControlsDialog(items, 2, 1);
    // The script compares against this set while the dialog runs, so it can be destroyed only
    // after the modal call has returned.
    gMembers = destroySet(gMembers);
}

// The set holds indexes 1 and 3 of 0 to 4, so the complement shows 0, 2 and 4. It is destroyed as
// soon as the list exists, which means the list must not refer to it later.
int complementSetup(DlgInfo* dialog) {
    RBSet* set = createSet(5);
    addItemToSet(set, 1);
    addItemToSet(set, 3);
    const int rc = createDlgList(dialog, kList, 0, 5, 5, simpleListCallback, set, nullptr, nullptr, nullptr,
                                 kDlgListComplement);
    destroySet(set);
    return rc;
}

TEST_F(ControlsTest, AComplementedListShowsTheNonMembers) {
    gSetup = complementSetup;
    hlExpectDialog("Controls", [](HlDialogDriver& d) {
        DlgList* list = getDlgList(d.dialog(), 0);
        ASSERT_NE(list, nullptr);
        // An assertion, not an expectation, because the next checks index rows 0 to 2 and must not
        // run on a shorter list.
        ASSERT_EQ(list->rowCount, 3u);
        // Rows store item numbers counted from 1, so the non-members 0, 2 and 4 appear as 1, 3 and
        // 5.
        EXPECT_EQ(list->rows[0], 1u);
        EXPECT_EQ(list->rows[1], 3u);
        EXPECT_EQ(list->rows[2], 5u);
        EXPECT_EQ(d.rowText(kList, 0), "-") << "no value function";
        d.pressOK();
    });
    runControlsDialog(nullptr, 0, 1);
}

int emptyListSetup(DlgInfo* dialog) {
    RBSet* set = createSet(4);
    const int rc =
        createDlgList(dialog, kList, 0, 4, 4, simpleListCallback, set, nullptr, nullptr, nullptr, 0);
    destroySet(set);
    return rc;
}

TEST_F(ControlsTest, AnEmptyListHasNothingSelected) {
    gSetup = emptyListSetup;
    hlExpectDialog("Controls", [](HlDialogDriver& d) {
        DlgList* list = getDlgList(d.dialog(), 0);
        // Selecting all of zero rows must not count as "all selected", although no row is left
        // unselected; code that acts on a full selection would otherwise act on an empty list.
        selectAllListRows(list);
        EXPECT_FALSE(allListRowsSelected(list));
        EXPECT_FALSE(anyListRowsSelected(list));
        d.pressOK();
    });
    runControlsDialog(nullptr, 0, 1);
}

RBSet* gIngroup = nullptr;

// Both lists are built from the same set, the second as its complement, so together they show each
// of the ten items once. The indexes 0 and 1 are the ones the script and the click handlers use.
int pairedSetup(DlgInfo* dialog) {
    if (createDlgList(dialog, kList, 0, 10, 10, simpleListCallback, gIngroup, nullptr, nullptr, taxonName,
                      0) != 0)
        return 1;
    return createDlgList(dialog, kOther, 1, 10, 10, simpleListCallback, gIngroup, nullptr, nullptr, taxonName,
                         kDlgListComplement);
}

TEST_F(ControlsTest, PairedListsMoveRowsAndTheirMembers) {
    gIngroup = createSet(10);
    // Five of ten indexes are members; the other list gets 3, 4, 6, 7 and 9, so both begin with
    // five rows.
    for (uint32_t i : {0u, 1u, 2u, 5u, 8u})
        addItemToSet(gIngroup, i);
    gSetup = pairedSetup;
    // The last number of a click entry is the index of the list that was clicked, so it must agree
    // with the indexes given in pairedSetup.
    static const DlgItemCmd items[] = {{kMoveButton, handleDlgListMove, 0},
                                       {kList, handlePairedListClick, 0},
                                       {kOther, handlePairedListClick, 1}};
    hlExpectDialog("Controls", [](HlDialogDriver& d) {
        DlgList* in = getDlgList(d.dialog(), 0);
        DlgList* out = getDlgList(d.dialog(), 1);
        EXPECT_EQ(in->rowCount, 5u);
        EXPECT_EQ(out->rowCount, 5u);
        // Rows 1 and 3 hold indexes 1 and 5. Moving them leaves 0, 2 and 8 here and puts 1 in
        // front of 3 in the other list, whose first row becomes "taxon_00002".
        d.selectRows(kList, {1, 3}); // items 2 and 6
        d.click(kMoveButton);
        EXPECT_EQ(in->rowCount, 3u);
        EXPECT_EQ(out->rowCount, 7u);
        EXPECT_EQ(d.rowText(kOther, 0), "taxon_00002") << "the destination stays in item order";
        // After the move each list's member set describes its own rows, so the complemented list
        // has index 5 as a member.
        EXPECT_TRUE(isItemInSet(out->members, 5));
        EXPECT_FALSE(isItemInSet(in->members, 1));
        EXPECT_TRUE(listMembershipModified(in));
        // A double click moves the row back; a single click in one list
        // clears the other's selection.
        d.selectRows(kList, {0});
        d.selectRows(kOther, {2});
        EXPECT_FALSE(anyListRowsSelected(in));
        // Row 0 of the right list is index 1, one of the two moved before, so the left list grows
        // from three rows to four.
        d.doubleClickRow(kOther, 0);
        EXPECT_EQ(in->rowCount, 4u);
        d.pressOK();
    });
    runControlsDialog(items, 3, 2);
    gIngroup = destroySet(gIngroup);
}

} // namespace
