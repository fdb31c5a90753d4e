// The page grid control inside a dialog: set up with its cells and value,
// clicked as the platform reports mouse clicks, and read back by the item
// handler the click sends.
#include <gtest/gtest.h>

#include <vector>

#include "tests/zek/gui/gui_fixture.h"
#include "zek/gui/platform_dialogs.h"
#include "zek/gui/printing.h"

namespace {

constexpr int kGrid = 3;

std::vector<GridCell> gReported;

int gridItem(DlgInfo* dialog, int item, intptr_t) {
    gReported.push_back(handleDlgGridControlClick(getDlgRef(dialog), item));
    return 0;
}

int gridHandler(DlgInfo* dialog, int message, intptr_t) {
    if (message == kDlgMsgSetControls)
        return initPageGridControl(getDlgRef(dialog), kGrid, 2, 1, 3, 3, 20, 20);
    return 0;
}

const DlgItemCmd kGridItems[] = {{kGrid, gridItem, 0}};

class PageGridDialog : public gui_test::GuiTest {};

TEST_F(PageGridDialog, AClickSelectsTheRectangleToTheClickedCellAndTellsTheDialog) {
    ASSERT_EQ(setupGridControl(), 0);
    hlDefineDialog("PageLayout", {{kGrid, HlKind::Pane, nullptr}});
    gReported.clear();
    struct Seen {
        int initial = 0;
        int afterClicks = 0;
        int redraws = 0;
        std::vector<bool> changed;
        GRectF placed{};
    } seen;
    hlExpectDialog("PageLayout", [&](HlDialogDriver& d) {
        DialogRef ref = getDlgRef(d.dialog());
        seen.initial = getDlgCtlValue(ref, kGrid);
        ControlRef control = getDlgControl(ref, kGrid);
        // Set up again where the dialog placed it, the grid keeps its place.
        setDlgItemBoundsCGRect(ref, kGrid, GRectF{30, 40, 5, 5});
        initPageGridControl(ref, kGrid, 2, 1, 3, 3, 20, 20);
        seen.placed = control->boundsF;
        int redraws = control->redraws;
        // 20-pixel cells: (45, 25) is row 2, column 3; a click on the corner
        // already selected changes nothing and sends nothing.
        seen.changed.push_back(pageGridMouseDown(ref, kGrid, 45, 25));
        seen.changed.push_back(pageGridMouseDown(ref, kGrid, 50, 30));
        seen.changed.push_back(pageGridMouseDown(ref, kGrid, 1, 50));
        seen.afterClicks = getDlgCtlValue(ref, kGrid);
        seen.redraws = control->redraws - redraws;
        // A selection past the grid, set by the program.
        setDlgGridControlValue(ref, kGrid, 4, 2);
        GridCell cell = handleDlgGridControlClick(ref, kGrid);
        EXPECT_EQ(cell.row, 4);
        EXPECT_EQ(cell.column, 2);
        // The cells shrink to show it: the same point is now another cell.
        seen.changed.push_back(pageGridMouseDown(ref, kGrid, 45, 25));
        d.pressOK();
    });
    EXPECT_EQ(myModalDialog("PageLayout", nullptr, gridHandler, kGridItems, 1, -1, 0, kDlgItemOK,
                            kDlgItemCancel, nullptr, nullptr, 0, 0, nullptr),
              0);
    EXPECT_EQ(seen.initial, packGridValue(2, 1));
    EXPECT_FLOAT_EQ(seen.placed.x, 30);
    EXPECT_FLOAT_EQ(seen.placed.y, 40);
    EXPECT_FLOAT_EQ(seen.placed.width, 60);
    EXPECT_FLOAT_EQ(seen.placed.height, 60);
    EXPECT_EQ(seen.changed, (std::vector<bool>{true, false, true, true}));
    EXPECT_EQ(seen.afterClicks, packGridValue(3, 1));
    EXPECT_EQ(seen.redraws, 2);
    ASSERT_EQ(gReported.size(), 3u);
    EXPECT_EQ(gReported[0].row, 2);
    EXPECT_EQ(gReported[0].column, 3);
    EXPECT_EQ(gReported[1].row, 3);
    EXPECT_EQ(gReported[1].column, 1);
    // Cells of 57 / 4 pixels high and 57 / 3 wide: (45, 25) is row 2, column 3.
    EXPECT_EQ(gReported[2].row, 2);
    EXPECT_EQ(gReported[2].column, 3);
}

} // namespace
