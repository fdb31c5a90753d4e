// The filter dialog's numeric fields given text, a value out of range or
// nothing: OK shows the field's message, the dialog stays open on the field,
// and no option changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "src/common/data/option_list_ids.h"
#include "src/common/search/search_commands.h"
#include "src/gui/program_dialogs.h"
#include "tests/src/gui/program_dialog_fixture.h"

namespace {

using dialog_test::optionValues;

// The filter command chosen from its menu: the dialog in place of reading
// options (-1: not run).
int filterFromMenu() {
    const int was = setMenuMode(1);
    const int result = doFilterCmd();
    setMenuMode(was);
    return result == 0 ? 0 : -1;
}

struct BadField {
    std::vector<int> ticks; // boxes ticked first
    int otherField;         // a field filled in first (0: none) ...
    const char* otherText;  // ... with this text
    int item;               // the field given bad text
    const char* text;
    std::string message; // a part of the message shown
};

class DialogFieldChecks : public dialog_test::ProgramDialogTest {
  protected:
    void expectRefused(const std::vector<BadField>& fields) {
        for (const BadField& f : fields) {
            SCOPED_TRACE("Filter item " + std::to_string(f.item) + " '" + f.text + "'");
            const auto before = optionValues(kListFilter);
            const int first = lineCount();
            hlExpectDialog("Filter", [&](HlDialogDriver& d) {
                for (int item : f.ticks)
                    d.click(item);
                if (f.otherField != 0) d.setText(f.otherField, f.otherText);
                d.setText(f.item, f.text);
                EXPECT_FALSE(d.pressOK());
                EXPECT_TRUE(d.open());
                EXPECT_EQ(d.focus(), f.item);
                d.pressCancel();
            });
            EXPECT_EQ(filterFromMenu(), -1);
            std::string shown;
            for (const auto& l : linesFrom(first)) // the display wraps and indents long messages
                shown += l.substr(std::min(l.find_first_not_of(' '), l.size())) + " ";
            EXPECT_NE(shown.find(f.message), std::string::npos) << shown;
            EXPECT_EQ(optionValues(kListFilter), before);
        }
    }
};

// Score limits (5/6 at most, 7/8 at least), the distance from a reference
// tree (11 with 12 the distance and 14 the tree), and the tree-number limits
// (16/17 at least, 18/19 at most).
TEST_F(DialogFieldChecks, FilterNumericFieldsRefuseTextOutOfRangeAndEmptyValues) {
    loadData();
    ASSERT_EQ(run("hsearch nbest=3;\n"), 0) << display();
    const char* const k513 = "You must specify a tree score.";
    const char* const k740 = "Symmetric-difference tree distance (SD) not specified.";
    const char* const k739 = "No tree number specified.";
    std::vector<BadField> fields;
    for (const int box : {5, 7})
        for (const char* text : {"", "abc", "0", "nan", "inf", "-inf", "1e999"})
            fields.push_back({{box}, 0, "", box + 1, text, k513});
    for (const char* text : {"", "x", "-1", "99999999999"})
        fields.push_back({{11}, 14, "1", 12, text, k740});
    // Typing stops at the first character a tree number cannot hold: "x"
    // leaves the field empty and "-1" leaves "-".
    const std::string k702 = "\" is invalid.";
    for (const auto& [text, message] :
         std::vector<std::pair<const char*, std::string>>{{"0", "Tree identifier \"0" + k702},
                                                          {"4", "Tree identifier \"4" + k702},
                                                          {"-1", "Tree identifier \"-" + k702},
                                                          {"x", k739}})
        fields.push_back({{11}, 12, "2", 14, text, message});
    for (const int box : {16, 18})
        for (const char* text : {"", "x", "-1", "0", "99999999999"})
            fields.push_back({{box}, 0, "", box + 1, text, k739});
    expectRefused(fields);
}

} // namespace
