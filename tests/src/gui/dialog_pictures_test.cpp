// Pictures of the program's windows for a person to look at: the Heuristic
// Search, Likelihood Settings and Bootstrap/Jackknife dialogs laid out from their items with the
// values they show, and the main window with its output, drawn into PNGs and
// compared with the reference images in tests/data/gui (set
// VORN_UPDATE_REFERENCE_IMAGES to renew them, VORN_KEEP_TEST_IMAGES to keep
// what a run drew).
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "src/common/consensus/resampling.h"
#include "src/common/search/search_commands.h"
#include "tests/src/gui/dialog_pictures.h"
#include "src/gui/program_dialogs.h"
#include "tests/src/gui/program_dialog_fixture.h"
#include "tests/zek/gui/image_compare.h"
#include "zek/cmd/cmd_options.h"
#include "zek/gui/headless/headless_render.h"
#include "zek/gui/main_window.h"

namespace dialog_test {
namespace {

void expectLikeReference(const std::string& png, const std::string& name) {
    const ImageDifference d = compareImages(png, referenceImage(name, png));
    ASSERT_TRUE(d.loaded) << name;
    ASSERT_TRUE(d.sameSize) << name;
    EXPECT_LT(d.differingShare, 0.004) << name;
    EXPECT_LT(d.meanDifference, 1.5) << name;
}

bool overlap(const GRectF& a, const GRectF& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}
bool inside(const GRectF& inner, const GRectF& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

template <int (*command)()> int fromMenuMode() {
    const int was = setMenuMode(1);
    const int result = command();
    setMenuMode(was);
    return result;
}

struct PictureCase {
    const char* window;                               // the dialog's definition
    int (*open)();                                    // opens it
    size_t panes;                                     // its panes
    std::function<void(const HlDialogLayout&)> shows; // values it must show
    const char* reference;                            // the reference image
};

const HlItemBox* boxOf(const HlDialogLayout& layout, int item) {
    for (const auto& b : layout.items)
        if (b.item == item) return &b;
    return nullptr;
}

class DialogPictures : public ProgramDialogTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(DialogPictures, EveryItemIsLaidOutOnceInsideItsPaneWithTheValueItShows) {
    const PictureCase& c = GetParam();
    loadData();
    HlDialogLayout layout;
    std::set<int> defined;
    const std::string png = testScratchDir() + "/" + c.reference;
    int drawn = -1;
    hlExpectDialog(c.window, [&](HlDialogDriver& d) {
        layout = hlLayoutDialog(d.dialog(), dialogPaneTitles(c.window), "", dialogPlacementOrder(c.window));
        drawn = drawDialogPicture(d.dialog(), png);
        for (const auto& [item, control] : d.dialog()->dialogRef->items)
            if (control->kind != HlKind::RadioGroup && control->kind != HlKind::Tab) defined.insert(item);
        d.pressCancel();
    });
    c.open();
    ASSERT_EQ(drawn, 0);
    ASSERT_EQ(layout.panes.size(), c.panes);
    EXPECT_EQ(layout.paneTitles, dialogPaneTitles(c.window));

    // Every item once (hidden items of the pane on show and of no pane left
    // out), each inside its pane's frame and the picture, none over another.
    std::set<int> placed;
    for (const auto& b : layout.items) {
        EXPECT_TRUE(placed.insert(b.item).second) << "item " << b.item << " twice";
        EXPECT_TRUE(inside(b.box, GRectF{0, 0, layout.width, layout.height})) << "item " << b.item;
        if (b.pane >= 0) EXPECT_TRUE(inside(b.box, layout.panes[size_t(b.pane)])) << "item " << b.item;
    }
    for (int item : placed)
        EXPECT_TRUE(defined.count(item)) << item;
    for (size_t i = 0; i < layout.items.size(); ++i)
        for (size_t j = i + 1; j < layout.items.size(); ++j)
            EXPECT_FALSE(overlap(layout.items[i].box, layout.items[j].box))
                << "items " << layout.items[i].item << " and " << layout.items[j].item;
    // OK and Cancel at the bottom right, OK last.
    const HlItemBox *ok = boxOf(layout, 1), *cancel = boxOf(layout, 2);
    ASSERT_TRUE(ok != nullptr && cancel != nullptr);
    EXPECT_GT(ok->box.x, cancel->box.x);
    EXPECT_NEAR(ok->box.x + ok->box.width, layout.width - 12, 1);
    c.shows(layout);
    expectLikeReference(png, c.reference);
}

INSTANTIATE_TEST_SUITE_P(
    ProgramDialogs, DialogPictures,
    ::testing::Values(PictureCase{"HSearch", fromMenuMode<doHSearchCmd>, 5,
                                  [](const HlDialogLayout& l) {
                                      // nreps 10, TBR chosen, the status window shown
                                      // during searches and closed by itself.
                                      ASSERT_TRUE(boxOf(l, 44) && boxOf(l, 57) && boxOf(l, 82) &&
                                                  boxOf(l, 87));
                                      EXPECT_EQ(boxOf(l, 44)->lines, std::vector<std::string>{"10"});
                                      EXPECT_TRUE(boxOf(l, 57)->checked);
                                      EXPECT_FALSE(boxOf(l, 56)->checked);
                                      EXPECT_TRUE(boxOf(l, 82)->checked);
                                      EXPECT_TRUE(boxOf(l, 87)->checked);
                                      EXPECT_EQ(boxOf(l, 82)->pane, 4);
                                  },
                                  "dialog_hsearch.png"},
                      PictureCase{"LSet", lsetDlg, 6, [](const HlDialogLayout&) {}, "dialog_lset.png"},
                      PictureCase{"Bootstrap", fromMenuMode<doBootstrapCmd>, 0, [](const HlDialogLayout&) {},
                                  "dialog_bootstrap.png"}),
    [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.window); });

TEST_F(ProgramDialogTest, TheMainWindowPictureShowsTheNewestOutputAndTheCommandArea) {
    ASSERT_EQ(zek_createMainWindow(), 0);
    showWindowInFront(mainWnData.window);
    loadData();
    const std::string png = testScratchDir() + "/main_window.png";
    ASSERT_EQ(drawMainWindowPicture(png), 0);
    expectLikeReference(png, "main_window.png");
}

} // namespace
} // namespace dialog_test
