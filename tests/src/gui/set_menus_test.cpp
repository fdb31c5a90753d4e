// The menu bar's submenus of named objects: they list what the commands
// define, as the definitions are typed, and start over with each data set.
#include <string>
#include <vector>

#include "tests/src/gui/program_fixture.h"

namespace {

using namespace program_test;

const std::string kDna = "#nexus\nbegin data;\n" + pars_test::randomDna(5, 30, 17, "ACGT");

class SetMenus : public ProgramTest {
  protected:
    // A submenu's rows ("-" for a separator).
    static std::vector<std::string> rows(int menuId) {
        std::vector<std::string> out;
        if (const PlatformMenu* menu = findMenuRef(menuId))
            for (const auto& i : menu->items)
                out.push_back(i.separator ? "-" : i.text);
        return out;
    }
};

TEST_F(SetMenus, SubmenusFollowTheDefinitionsAndEachNewDataSet) {
    using Rows = std::vector<std::string>;
    ASSERT_EQ(run("set warnReset=no;\n" + kDna), 0) << display();
    EXPECT_EQ(rows(kAncStatesMenuID), (Rows{"Current", "-", "standard"}));
    EXPECT_EQ(rows(kCharPtnMenuID), Rows{"All"});

    ASSERT_EQ(run("charpartition p = a: 1-10, b: 11-30;\ntaxpartition tp = x: 1-2, y: 3-5;\n"
                  "ancstates anc = A: all;\nusertype ut (stepmatrix) = 3\n A C G\n . 1 2\n 1 . 1\n 1 1 .;\n"),
              0)
        << display();
    EXPECT_EQ(rows(kCharPtnMenuID), (Rows{"All", "-", "p"}));
    EXPECT_EQ(rows(kCharPtnDotplotMenuID), (Rows{"All", "-", "p"}));
    EXPECT_EQ(rows(kTaxPtnMenuID), (Rows{"All", "-", "tp"}));
    EXPECT_EQ(rows(kAncStatesMenuID), (Rows{"Current", "-", "standard", "anc"}));
    EXPECT_EQ(rows(kUserTypesMenuID), (Rows{"All", "-", "ut"}));

    // A new data set has none of them.
    ASSERT_EQ(run(kDna), 0) << display();
    EXPECT_EQ(rows(kCharPtnMenuID), Rows{"All"});
    EXPECT_EQ(rows(kTaxPtnMenuID), Rows{"All"});
    EXPECT_EQ(rows(kAncStatesMenuID), (Rows{"Current", "-", "standard"}));
    EXPECT_EQ(rows(kUserTypesMenuID), Rows{"All"});
}

} // namespace
