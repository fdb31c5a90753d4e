// Tree plots of the trees in memory: the plot options in the option table
// and Set, the colouring commands, the trees of a page prepared on the
// command thread from the tree buffer, and the preview and print dialog
// paging, printing and saving on the headless platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "src/common/app/gui_commands.h"
#include "src/common/data/data_info.h"
#include "src/common/trees/tree_status.h"
#include "zek/base/vector.h"
#include "src/gui/tree_plot.h"
#include "tests/src/gui/program_dialog_fixture.h"
#include "tests/zek/gui/image_compare.h"
#include "zek/gui/headless/headless_drawing.h"
#include "zek/gui/headless/headless_printing.h"
#include "zek/gui/printing.h"

namespace {

using dialog_test::ProgramDialogTest;

// Pixels of a PNG within 40 of the colour in every channel, in the rows
// from top to bottom (all rows by default).
int pixelsOf(const std::string& png, int red, int green, int blue, int top = 0, int bottom = 1 << 30) {
    // Cairo hands back a surface object even when the file cannot be read, with the failure kept
    // in its status. That is why the status is tested before the pixels are touched, why the
    // surface is destroyed on either path, and why an unreadable image counts as 0.
    cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
    int count = 0;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        // Cairo wants a flush before its pixel memory is read directly.
        cairo_surface_flush(s);
        const unsigned char* p = cairo_image_surface_get_data(s);
        const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s),
                  stride = cairo_image_surface_get_stride(s);
        // The rows are clamped to the image, so the huge default for bottom simply means the last
        // row. The bottom row itself is not counted: 0 to 30 covers rows 0 to 29.
        for (int y = std::max(0, top); y < std::min(h, bottom); ++y)
            for (int x = 0; x < w; ++x) {
                // Rows are stepped by the stride, which may be wider than 4 * w because of
                // padding.
                const unsigned char* px = p + y * stride + 4 * x; // B, G, R, A
                // The tolerance lets in antialiased edges but keeps the test colours apart. Orange
                // (255, 128, 0) accepts green values from 88 to 168, so a pure red pixel, with
                // green 0, is not taken for orange.
                if (std::abs(px[2] - red) <= 40 && std::abs(px[1] - green) <= 40 &&
                    std::abs(px[0] - blue) <= 40)
                    ++count;
            }
    }
    cairo_surface_destroy(s);
    return count;
}

std::string readAll(const std::string& path) {
    // Read in binary so that the size and the bytes searched are those on disk. A file that cannot
    // be opened gives an empty string, which the callers' size and text checks then report.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The print job that wrote path (the preview's own print record writes
// nothing).
HlPrintJob jobWriting(const std::string& path) {
    // The first job with the path wins, so each output of a test needs a path of its own.
    for (const HlPrintJob& job : hlPrintJobs())
        if (job.path == path) return job;
    // This records a failure without ending the test. The default job returned below lets the
    // caller's remaining checks run.
    ADD_FAILURE() << "no print job wrote " << path;
    return HlPrintJob();
}

// Counts the page objects by searching the raw bytes, which works as long as the PDF keeps its
// object dictionaries uncompressed and writes the key with this exact spacing.
int pdfPages(const std::string& path) {
    const std::string pdf = readAll(path);
    int pages = 0;
    // The search text is also the start of "/Type /Pages", the node that groups the pages.
    // Comparing 12 characters, one more than the search text, leaves those nodes out.
    for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
        if (pdf.compare(at, 12, "/Type /Pages") != 0) ++pages;
    return pages;
}

// Eight taxa with n trees of user branch lengths, each a different shape.
std::string dataWithTrees(int n) {
    // The tip names t0 to t7 used in the trees must match the taxon labels of the data block made
    // here.
    std::string text = "#nexus\nbegin data;\n" + pars_test::randomDna(8, 40, 7, "ACGT") + "begin trees;\n";
    for (int k = 0; k < n; ++k) {
        // Tree k hangs taxon k mod 8 first, so that the trees differ.
        std::string tips[8];
        // The length belongs to the position and the taxon rotates through the positions. For k =
        // 1, position 0 is t1:0.1 and position 7 is t0:0.8. The test of prepared pages turns this
        // formula round, so the two must change together.
        for (int i = 0; i < 8; ++i)
            tips[i] = "t" + std::to_string((i + k) % 8) + ":0." + std::to_string(i + 1);
        // A ladder: two tips and one clade at the base, then one more tip split off at each level
        // down to a final pair. The numbers at the end are the five inner branch lengths,
        // innermost first. Tree names count from 1, so k = 0 makes tree1.
        text += "tree tree" + std::to_string(k + 1) + " = [&U] (" + tips[0] + "," + tips[1] + ",(" + tips[2] +
                ",(" + tips[3] + ",(" + tips[4] + ",(" + tips[5] + ",(" + tips[6] + "," + tips[7] +
                "):0.1):0.2):0.1):0.3):0.05);\n";
    }
    return text + "end;\n";
}

// Compares a drawing with its stored reference, allowing small differences in rendering: under
// 0.4% of the image differing and a mean difference below 1.5.
void expectLikeReference(const std::string& png, const std::string& name) {
    ImageDifference d = compareImages(png, referenceImage(name, png));
    // The two assertions leave this helper early, since the difference figures mean nothing for
    // images that did not load or differ in size. They do not end the calling test, which goes on
    // after the call.
    ASSERT_TRUE(d.loaded) << name;
    ASSERT_TRUE(d.sameSize) << name;
    EXPECT_LT(d.differingShare, 0.004) << name;
    EXPECT_LT(d.meanDifference, 1.5) << name;
}

// Plot settings and headless printing are global state, so they are reset both before and after a
// test. Tests can therefore change gPlt freely and count on the defaults at their start.
class TreePlotDialog : public ProgramDialogTest {
  protected:
    void SetUp() override {
        // The base fixture is set up first and, in TearDown, taken down last, so the resets on
        // either side run while the program's fixture is in place.
        ProgramDialogTest::SetUp();
        gPlt = TreePlotSettings();
        hlResetPrinting();
        dir_ = testScratchDir();
    }
    void TearDown() override {
        PlotData none;
        finalizePlotDestination(none);
        gPlt = TreePlotSettings();
        hlResetPrinting();
        ProgramDialogTest::TearDown();
    }
    // Directory for the PNG and PDF files a test writes and reads back.
    std::string dir_;
};

// Checks the option lists by size and by sample keys, then changes settings through Set and
// directly, and finally expects the factory reset to undo both kinds of change.
TEST_F(TreePlotDialog, PlotOptionsAreDeclaredAndSetTakesItsFour) {
    // The lists: the pages grid, the plot options with the pages grid, and
    // the dialog's list, which adds the rooting options (counted without
    // the five text options).
    struct Listed {
        int list;
        size_t count;
        std::vector<const char*> some;
    };
    // The counts are exact, so adding or removing an option in one of these lists means changing
    // the number here. The dialog's list has three more than the plot list: 42 against 39.
    for (const Listed& l : {Listed{kListTreesPerPage, 6, {"rowsPerPage", "showPageLayout"}},
                            Listed{kListPlotTrees, 39, {"Type", "TaxaSize", "rowsPerPage", "NConDecimals"}},
                            Listed{kListPlotTreesDialog, 42, {"Type", "multPagePerTree", "rootMethod"}}}) {
        std::vector<std::string> keys;
        for (const auto& [key, value] : dialog_test::optionValues(l.list))
            keys.push_back(key);
        EXPECT_EQ(keys.size(), l.count) << l.list;
        // Keys are compared exactly, including their mixed case.
        for (const char* key : l.some)
            EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << l.list << " " << key;
    }

    // Two ways of switching an option off are covered here: "=no" and the "no" prefix, as in
    // nopostscript.
    ASSERT_EQ(run("set showTipLabels=no uConverge=0.05 uMaxPass=3 nopostscript;"), 0) << display();
    EXPECT_FALSE(gPlt.showTipLabels);
    EXPECT_DOUBLE_EQ(gPlt.uConverge, 0.05);
    EXPECT_EQ(gPlt.uMaxPass, 3);
    EXPECT_FALSE(gPlt.postscript);
    // These three are written straight into the settings, not through a command. The reset has to
    // restore them too: the type to rectangular, the line size from 250 to 100 and the title to
    // empty.
    gPlt.type = kPlotCircle;
    gPlt.lineSize = 250;
    std::snprintf(gPlt.titleText, sizeof gPlt.titleText, "%s", "kept");
    ASSERT_EQ(run("reset factory;"), 0) << display();
    EXPECT_TRUE(gPlt.showTipLabels);
    EXPECT_DOUBLE_EQ(gPlt.uConverge, 0.1);
    EXPECT_EQ(gPlt.uMaxPass, 20);
    EXPECT_EQ(gPlt.type, kPlotRect);
    EXPECT_EQ(gPlt.lineSize, 100);
    EXPECT_STREQ(gPlt.titleText, "");
}

// Follows colours from the commands into the data set, on into the plot and out to the pixels of a
// drawn page, then tries bad colours, the limit on subtree colours and a change of data set.
TEST_F(TreePlotDialog, ColourCommandsKeepTheirColoursWithTheDataSet) {
    ASSERT_EQ(run(dataWithTrees(1)), 0) << display();
    // Taxa are given here by number, counting from 1, or by label. Number 4 is therefore t3,
    // stored at index 3, while t5 and t6 are stored at 5 and 6.
    ASSERT_EQ(run("tipcolor BLUE 1-3;\ntipcolor (1 0.5 0) 4;\nsubtreecolor red t5 t6;\ntaxcolor green 7 8;"),
              0)
        << display();
    const DataInfo* data = activeDataInfo();
    ASSERT_NE(data->taxColors, nullptr);
    struct Expect {
        int taxon;
        float r, g, b;
    };
    // Index 4 was named by no command and stays black. Indexes 6 and 7 show that taxcolor colours
    // the tips as well as the subtree, and that green is (0, 0.5, 0), not full green.
    for (Expect e : {Expect{0, 0, 0, 1}, Expect{2, 0, 0, 1}, Expect{3, 1, 0.5f, 0}, Expect{4, 0, 0, 0},
                     Expect{6, 0, 0.5f, 0}, Expect{7, 0, 0.5f, 0}}) {
        const ColorRecord& c = data->taxColors[e.taxon];
        EXPECT_FLOAT_EQ(c.red, e.r) << e.taxon;
        EXPECT_FLOAT_EQ(c.green, e.g) << e.taxon;
        EXPECT_FLOAT_EQ(c.blue, e.b) << e.taxon;
    }
    PlotData plot;
    setPlotColorsFromData(plot, data);
    // subtreecolor and taxcolor each add one entry, in command order; the tipcolor commands add
    // none. Taxon 6 is in both entries, which is what makes the shared branch drawn below.
    ASSERT_EQ(plot.subtreeColors.size(), 2u);
    EXPECT_EQ(plot.subtreeColors[0].taxa, (std::vector<int>{5, 6}));
    EXPECT_FLOAT_EQ(plot.subtreeColors[0].red, 1);
    EXPECT_EQ(plot.subtreeColors[1].taxa, (std::vector<int>{6, 7}));

    // Drawn: blue and orange labels, red and green branches, and where the
    // red and the green subtree share the branch to t6, dashes of both.
    TreePlotSource source;
    // Tree numbers count from 1, but the page prepared below is given as an index from 0.
    source.treeNumbers = {1};
    gPlt.userBrlens = true;
    // The flags are worked out from gPlt, so userBrlens has to be set before this call, and the
    // call has to come before the page is prepared with the plot.
    setTreePlotSourceFlags(source, plot);
    ASSERT_EQ(prepareTreePlotPage(source, plot, 0, false), 0) << display();
    const std::string png = dir_ + "/coloured.png";
    DrawContext* c = hlCreateImageContext(HlImageKind::Png, png, 400, 300);
    ASSERT_NE(c, nullptr);
    // The paper rectangle matches the image size, so one drawing unit is one pixel.
    c->paperRect = GRectF{0, 0, 400, 300};
    std::string message;
    gPlt.lineSize = 300;
    gPlt.hMargin = gPlt.vMargin = 0.2;
    EXPECT_EQ(plotTreePage(c, source.trees, 0, plot, 0, 0, {}, &message), 0) << message;
    // The image is closed before it is read back, so that the counts below are made on the
    // finished file.
    ASSERT_EQ(hlCloseImageContext(c), 0);
    EXPECT_GT(pixelsOf(png, 0, 0, 255), 30);   // t0 to t2
    EXPECT_GT(pixelsOf(png, 255, 128, 0), 10); // t3
    EXPECT_GT(pixelsOf(png, 255, 0, 0), 30);   // the branches to t5 and t6
    EXPECT_GT(pixelsOf(png, 0, 128, 0), 30);   // t6, t7 and their branches
    expectLikeReference(png, "tree_plot_colour_commands.png");

    // Bad colours: the message, and nothing changes.
    struct Bad {
        const char* command;
        const char* message;
    };
    // In turn: too few components, a component above 1, one that is not a number, a missing
    // closing bracket and an unknown name.
    for (Bad b :
         {Bad{"tipcolor (1 0.5) 5;", "Invalid RGB value"}, Bad{"tipcolor (1 0.5 2) 5;", "Invalid RGB value"},
          Bad{"tipcolor (1 x 0) 5;", "Invalid RGB value"}, Bad{"tipcolor (1 0 0 5;", "Invalid RGB value"},
          Bad{"tipcolor pink 5;", "Unrecognized color: pink"}}) {
        // Marking the output position first means that only lines shown by this command are
        // searched, not a message left by the case before.
        const int from = lineCount();
        EXPECT_NE(run(b.command), 0) << b.command;
        std::string shown;
        for (const auto& l : linesFrom(from))
            shown += l + "\n";
        EXPECT_NE(shown.find(b.message), std::string::npos) << b.command << "\n" << shown;
        // All the bad commands name taxon 5, index 4, which was black until now. A red of 0 shows
        // that a partly read colour such as (1 0.5) was not stored.
        EXPECT_FLOAT_EQ(activeDataInfo()->taxColors[4].red, 0) << b.command;
    }
    // 64 subtree colours are allowed, the 65th is refused.
    std::string many;
    // Two entries exist already, so counting from 2 adds 62 and reaches exactly 64. The repeated
    // colour and taxa are stored as separate entries, not merged.
    for (int i = 2; i < 64; ++i)
        many += "subtreecolor navy 1 2;\n";
    ASSERT_EQ(run(many), 0) << display();
    ASSERT_NE(activeDataInfo()->subtreeColors, nullptr);
    EXPECT_EQ(numVectorElements(activeDataInfo()->subtreeColors), 64u);
    const int from = lineCount();
    EXPECT_NE(run("subtreecolor navy 3 4;"), 0);
    std::string shown;
    for (const auto& l : linesFrom(from))
        shown += l + "\n";
    EXPECT_NE(shown.find("The limit on the number of subtree colors has been reached."), std::string::npos)
        << shown;
    EXPECT_EQ(numVectorElements(activeDataInfo()->subtreeColors), 64u);

    // A new data set starts without colours.
    ASSERT_EQ(run(dataWithTrees(1)), 0) << display();
    // The arrays are gone altogether, not filled with black, so code that reads them has to allow
    // for null.
    EXPECT_EQ(activeDataInfo()->taxColors, nullptr);
    EXPECT_EQ(activeDataInfo()->subtreeColors, nullptr);
}

// Without a handler the colour commands still succeed, but they print a note and store nothing.
TEST_F(TreePlotDialog, TheConsoleFormOfTheColourCommandsOnlyNotes) {
    ASSERT_EQ(run(dataWithTrees(1)), 0) << display();
    setColorCommandHandler(nullptr);
    const int from = lineCount();
    EXPECT_EQ(run("tipcolor blue 1;"), 0);
    std::string shown;
    for (const auto& l : linesFrom(from))
        shown += l + "\n";
    // The handler is global, so the GUI one is installed again before the checks. Otherwise the
    // tests that run later in the same process would get the console form.
    setColorCommandHandler(nullptr);
    installColorCommands();
    EXPECT_NE(shown.find("is ignored in non-GUI versions"), std::string::npos) << shown;
    EXPECT_EQ(activeDataInfo()->taxColors, nullptr);
}

// Preparing one page must fill in that page's tree and leave the others untouched.
TEST_F(TreePlotDialog, PagesArePreparedFromTheTreeBuffer) {
    ASSERT_EQ(run(dataWithTrees(3)), 0) << display();
    TreePlotSource source;
    source.treeNumbers = {1, 2, 3};
    PlotData plot;
    gPlt.userBrlens = true;
    ASSERT_EQ(setTreePlotSourceFlags(source, plot), 0);
    // The lengths stored with the trees.
    EXPECT_NE(plot.flags & kPlotFlagUserBrlens, 0u);
    EXPECT_NE(plot.flags & kPlotFlagObtainLengths, 0u);
    EXPECT_EQ(plot.scaleUnit, kScaleLengthUnits);
    // Page index 1 is the second tree, since the plot has one tree per page here.
    ASSERT_EQ(prepareTreePlotPage(source, plot, 1, false), 0) << display();
    EXPECT_FALSE(source.prepared[0]);
    ASSERT_TRUE(source.prepared[1]);
    EXPECT_FALSE(source.prepared[2]);
    const PlotTree& tree = source.trees[1];
    ASSERT_EQ(countTips(tree), 8);
    // Every taxon once, with its label and stored number, and the lengths of
    // the tree: tree 2 gives t(i+1) the length 0.(i+1).
    std::vector<int> seen(8, 0);
    for (const PlotNode& n : tree.nodes) {
        // A node with a child is an inner node; only tips carry a taxon and a label to check.
        if (n.firstChild >= 0) continue;
        ASSERT_GE(n.taxon, 0);
        ASSERT_LT(n.taxon, 8);
        ++seen[size_t(n.taxon)];
        EXPECT_EQ(n.label, "t" + std::to_string(n.taxon));
        if (n.taxon == 0) continue; // the outgroup: its edge is split at the root
        // Undoes the rotation of dataWithTrees for tree 2, where the taxon is (position + 1) % 8.
        // For t3 the position is (3 + 7) % 8 = 2, so its length is 0.3.
        int position = (n.taxon + 7) % 8;
        EXPECT_NEAR(n.brlen, (position + 1) / 10.0, 1e-9) << n.label;
    }
    // Exactly one tip for each taxon: neither a missing nor a doubled tip gets through.
    EXPECT_EQ(seen, std::vector<int>(8, 1));
    EXPECT_EQ(source.labels.size(), 3u);
    EXPECT_NE(source.labels[1].find("tree2"), std::string::npos) << source.labels[1];
}

// Goes through the preview with four trees to a page, then prints all pages through the print
// dialog and saves them to a second PDF without it.
TEST_F(TreePlotDialog, ThePreviewPagesThroughTreesPerPageAndPrintsToPdf) {
    ASSERT_EQ(run(dataWithTrees(10)), 0) << display();
    const std::string printed = dir_ + "/printed.pdf", saved = dir_ + "/saved.pdf",
                      shown = dir_ + "/preview.png";
    // Scripts are registered before the plot command runs and are played when their dialog opens.
    // This one is played inside the preview's script, when item 49 is clicked there. Two rows by
    // two columns give the 4 trees per page.
    hlExpectDialog("TreesPerPage", [](HlDialogDriver& d) {
        d.click(4);
        d.setText(11, "2");
        d.setText(13, "2");
        EXPECT_EQ(d.text(15), "Trees/page = 4");
        EXPECT_TRUE(d.pressOK());
    });
    hlExpectFileDialog([&](HlFileDialogDriver& f) {
        EXPECT_EQ(f.fileName(), "untitled.pdf");
        f.choose(saved);
    });
    // The state is copied while the dialog is open and checked after graphicalTreePlot has
    // returned.
    TreePreviewState afterOpening, onThirdPage, afterBadPages;
    hlExpectDialog("PreviewTrees", [&](HlDialogDriver& d) {
        afterOpening = treePreviewState();
        EXPECT_EQ(d.text(5), "of 10");
        EXPECT_EQ(d.text(56), "Print This Tree...");
        // Ten trees at four to a page need three pages, holding 4, 4 and 2 trees.
        d.click(49);
        EXPECT_EQ(d.text(5), "of 3");
        EXPECT_EQ(d.text(57), "Print All Pages...");
        // Item 4 takes an index from 0, while the page number in item 59 counts from 1, so picking
        // 2 shows "3".
        d.pick(4, 2);
        onThirdPage = treePreviewState();
        EXPECT_EQ(d.text(59), "3");
        // The third page shows trees 9 and 10.
        DrawContext* c = hlCreateImageContext(HlImageKind::Png, shown, 612, 792);
        ASSERT_NE(c, nullptr);
        c->paperRect = GRectF{0, 0, 612, 792};
        EXPECT_EQ(drawTreePreviewPage(c), 0);
        EXPECT_EQ(hlCloseImageContext(c), 0);
        // These are the numbers just outside the valid 1 to 3. They must leave the index at 2 and,
        // as checked after the dialog, must not cause a page to be prepared.
        for (const char* bad : {"0", "4"}) {
            d.setText(59, bad);
            EXPECT_EQ(treePreviewState().index, 2) << bad;
        }
        afterBadPages = treePreviewState();
        // Destination and answer have to be in place before the click that opens the print dialog.
        hlSetPrintDestination(printed);
        hlAnswerPrintDialog(HlPrintAnswer{});
        d.click(57);
        d.click(60);
        d.pressOK();
    });
    EXPECT_EQ(graphicalTreePlot(0), 0);
    EXPECT_EQ(hlUnscriptedCount(), 0);
    EXPECT_TRUE(afterOpening.open);
    EXPECT_FALSE(afterOpening.pageError);
    // Opening the preview prepares just the first page, not all ten trees.
    EXPECT_EQ(afterOpening.pagesPrepared, 1);
    EXPECT_EQ(onThirdPage.index, 2);
    EXPECT_EQ(onThirdPage.count, 3);
    EXPECT_FALSE(onThirdPage.pageError);
    EXPECT_EQ(afterBadPages.pagesPrepared, onThirdPage.pagesPrepared);
    const HlPrintJob print = jobWriting(printed), save = jobWriting(saved);
    EXPECT_EQ(print.status, 0);
    EXPECT_EQ(print.pageCount, 3);
    EXPECT_TRUE(print.dialogShown);
    EXPECT_EQ(pdfPages(printed), 3);
    EXPECT_EQ(save.status, 0);
    EXPECT_EQ(save.pageCount, 3);
    // Both files hold the same three pages; saving differs from printing in that no print dialog
    // is shown.
    EXPECT_FALSE(save.dialogShown);
    EXPECT_EQ(pdfPages(saved), 3);
    EXPECT_GT(readAll(shown).size(), 1000u);
}

// Spreads each tree over a grid of pages and checks the page numbers, the margins of single pages,
// the page-layout view and the printing of one tree.
TEST_F(TreePlotDialog, APagesPerTreeGridInThePageLayoutView) {
    ASSERT_EQ(run(dataWithTrees(3)), 0) << display();
    // Two by two pages for each of three trees gives the 12 pages expected below, with tree 2 on
    // pages 5 to 8.
    gPlt.pageRowsPerTree = gPlt.pageColsPerTree = 2;
    const std::string printed = dir_ + "/current.pdf";
    hlExpectDialog("PreviewTrees", [&](HlDialogDriver& d) {
        EXPECT_EQ(d.text(5), "of 12");
        d.pick(4, 5); // the second page of tree 2
        EXPECT_EQ(d.text(59), "6");
        // Each page of a tree shows its own part only: the neighbouring
        // pages' parts stay out of its margins (half an inch, less the
        // sixteenth of an inch round the page).
        for (int page : {4, 5, 6, 7}) {
            // Indexes 4 to 7 are the four pages of tree 2.
            d.pick(4, page);
            const std::string shown = dir_ + "/page" + std::to_string(page) + ".png";
            DrawContext* c = hlCreateImageContext(HlImageKind::Png, shown, 612, 792);
            ASSERT_NE(c, nullptr);
            c->paperRect = GRectF{0, 0, 612, 792};
            EXPECT_EQ(drawTreePreviewPage(c), 0);
            EXPECT_EQ(hlCloseImageContext(c), 0);
            // One pixel is one point here, so half-inch margins leave rows 36 to 755 for the
            // drawing.
            EXPECT_GT(pixelsOf(shown, 0, 0, 0, 36, 756), 0) << "page " << page + 1 << " shows nothing";
            // The allowance round the page is 4.5 points, so a neighbour's part could reach row
            // 31.5 at most. Testing the outer 30 rows at top and bottom stays clear of that edge.
            EXPECT_EQ(pixelsOf(shown, 0, 0, 0, 0, 30) + pixelsOf(shown, 0, 0, 0, 762, 792), 0)
                << "page " << page + 1 << " draws in its top or bottom margin";
        }
        d.pick(4, 5);
        // In the page-layout view the index counts trees, not pages. Page index 5 becomes tree
        // index 5 / 4 = 1, and the number shown becomes the first page of that tree, 5.
        d.click(51);
        EXPECT_EQ(treePreviewState().count, 3);
        EXPECT_EQ(treePreviewState().index, 1);
        EXPECT_EQ(d.text(59), "5");
        EXPECT_EQ(d.text(5), "5-8 of 12");
        // Page 9 is the first of tree 3, so the view moves to that tree, and the print below
        // covers its pages 9 to 12.
        d.setText(59, "9");
        EXPECT_EQ(d.text(5), "9-12 of 12");
        // Printing the current tree prints its four pages.
        hlSetPrintDestination(printed);
        hlAnswerPrintDialog(HlPrintAnswer{});
        d.click(56);
        d.pressOK();
    });
    EXPECT_EQ(graphicalTreePlot(0), 0);
    EXPECT_EQ(jobWriting(printed).pageCount, 4);
    EXPECT_EQ(pdfPages(printed), 4);
}

// With a rooted tree the style list ends at its third entry. A setting of kPlotUnrooted left from
// earlier falls back to the rectangular style, both in the dialog and in gPlt.
TEST_F(TreePlotDialog, RootedTreesOfferNoUnrootedStyle) {
    std::string text = "#nexus\nbegin data;\n" + pars_test::randomDna(4, 20, 3, "ACGT") +
                       "begin trees;\ntree r = [&R] ((t0:1,t1:1):1,(t2:1,t3:1):1);\nend;\n";
    ASSERT_EQ(run(text), 0) << display();
    gPlt.type = kPlotUnrooted;
    hlExpectDialog("PreviewTrees", [&](HlDialogDriver& d) {
        EXPECT_EQ(d.value(6), 1);
        EXPECT_EQ(d.popupText(6, 3), "Circle");
        EXPECT_EQ(d.popupText(6, 4), "");
        d.pressOK();
    });
    EXPECT_EQ(graphicalTreePlot(0), 0);
    EXPECT_EQ(gPlt.type, kPlotRect);
}

TEST_F(TreePlotDialog, SpecialTreesArePlottedWithTheirKinds) {
    struct Label {
        int kind, index, count;
        bool kernel;
        const char* text;
    };
    // The kernel tree is part of the count but is not numbered. With four trees including a
    // kernel, index 3 is the kernel and index 2 is "3 of 3". A single agreement tree gets no
    // number, and an unknown kind gets an empty label.
    for (const Label& l :
         {Label{1, 0, 0, false, "Strict consensus tree"},
          Label{13, 0, 0, false, "Majority-rule consensus tree"}, Label{8, 0, 1, false, "Agreement subtree"},
          Label{8, 1, 3, false, "Agreement subtree 2 of 3"}, Label{8, 3, 4, true, "Kernel agreement subtree"},
          Label{8, 2, 4, true, "Agreement subtree 3 of 3"}, Label{9, 0, 0, false, "NJ tree"},
          Label{12, 0, 0, false, "SVDQuartets tree"}, Label{99, 0, 0, false, ""}})
        EXPECT_EQ(specialTreeLabel(l.kind, l.index, l.count, l.kernel), l.text) << l.kind;
    for (int kind : {1, 2, 4, 12, 14})
        EXPECT_FALSE(specialTreeShowsEdgeValues(kind)) << kind;
    for (int kind : {3, 5, 6, 7, 9, 10, 11, 13})
        EXPECT_TRUE(specialTreeShowsEdgeValues(kind)) << kind;

    // No special trees yet: nothing to plot, no dialog.
    ASSERT_EQ(run(dataWithTrees(4)), 0) << display();
    // An argument of 1 plots the special trees, 0 the trees in memory. With nothing to plot the
    // call returns 1 before any dialog opens, so no script is needed yet.
    EXPECT_EQ(graphicalTreePlot(1), 1);
    // Asks for two consensus trees, strict and majority-rule, which become the two pages of the
    // preview.
    ASSERT_EQ(run("#nexus\nbegin vorn;\ncontree / strict majRule;\nend;\n"), 0) << display();
    const std::string shown = dir_ + "/special.png";
    std::string edgeItem;
    TreePreviewState state;
    int drawnFirst = -1, drawnSecond = -1;
    hlExpectDialog("PreviewTrees", [&](HlDialogDriver& d) {
        state = treePreviewState();
        EXPECT_EQ(d.text(5), "of 2");
        edgeItem = d.text(34);
        // The decimals of support values are their own option.
        d.setText(30, "2");
        // The value is limited to 20, so typing 25 leaves nConDecimals at 20, while nDecimals,
        // used for other values, keeps its 3.
        d.setText(30, "25");
        for (int page : {0, 1}) {
            if (page == 1) d.pick(4, 1);
            DrawContext* c = hlCreateImageContext(HlImageKind::Png, shown, 612, 792);
            ASSERT_NE(c, nullptr);
            c->paperRect = GRectF{0, 0, 612, 792};
            (page == 0 ? drawnFirst : drawnSecond) = drawTreePreviewPage(c);
            EXPECT_EQ(hlCloseImageContext(c), 0);
        }
        d.pressOK();
    });
    EXPECT_EQ(graphicalTreePlot(1), 0);
    EXPECT_EQ(hlUnscriptedCount(), 0);
    EXPECT_TRUE(state.open);
    EXPECT_FALSE(state.pageError);
    EXPECT_EQ(edgeItem, "Show group frequencies (if relevant)");
    EXPECT_EQ(gPlt.nConDecimals, 20);
    EXPECT_EQ(gPlt.nDecimals, 3);
    EXPECT_EQ(drawnFirst, 0);
    EXPECT_EQ(drawnSecond, 0);
    // Special trees hang from a tip: that tip is plotted with its label too.
    for (uint32_t i = 0; i < gSpecialTree.nSpecialSaved; ++i) {
        PlotTree tree = plotTreeFromTree(getSpecialTree(i), activeDataInfo());
        std::vector<int> seen(8, 0);
        // Walking the preorder list, not the node array, also proves that each tip is reached when
        // the tree is traversed.
        for (int v : tree.preorder) {
            const PlotNode& n = tree.nodes[size_t(v)];
            if (n.firstChild >= 0) continue;
            ASSERT_GE(n.taxon, 0);
            ASSERT_LT(n.taxon, 8);
            ++seen[size_t(n.taxon)];
            EXPECT_EQ(n.label, "t" + std::to_string(n.taxon));
        }
        EXPECT_EQ(seen, std::vector<int>(8, 1)) << i;
    }
}

// Changing the paper from inside the preview must redraw the page shown and carry over to the
// printed file.
TEST_F(TreePlotDialog, PageSetupLaysThePagesOutOnTheNewPaper) {
    ASSERT_EQ(run(dataWithTrees(2)), 0) << display();
    const std::string printed = dir_ + "/landscape.pdf";
    PlatformPageFormat landscape;
    landscape.landscape = true;
    // The answer is stored first because the click on item 54 opens and finishes the page setup
    // within the call.
    hlAnswerPageSetup(true, landscape);
    int redrawsBefore = -1, redrawsAfter = -1;
    hlExpectDialog("PreviewTrees", [&](HlDialogDriver& d) {
        redrawsBefore = treePreviewState().pagesPrepared;
        d.click(54);
        redrawsAfter = treePreviewState().pagesPrepared;
        hlSetPrintDestination(printed);
        hlAnswerPrintDialog(HlPrintAnswer{});
        d.click(56);
        d.pressOK();
    });
    EXPECT_EQ(graphicalTreePlot(0), 0);
    EXPECT_EQ(hlPageSetupDialogsRun(), 1);
    // Exactly one more preparation: the new paper forces a redraw, but only of the page on view.
    EXPECT_EQ(redrawsAfter, redrawsBefore + 1);
    const std::string pdf = readAll(printed);
    // Letter paper is 612 by 792 points, so landscape swaps them to 792 by 612.
    EXPECT_NE(pdf.find("/MediaBox [ 0 0 792 612 ]"), std::string::npos)
        << "the printed page is not landscape";
    // The page format is put back to the default so that landscape paper does not carry over to
    // other tests.
    hlSetPageFormat(PlatformPageFormat());
}

// The grid control, the row and column fields, the mode buttons and the counter must agree
// whichever of them is used to make the change.
TEST_F(TreePlotDialog, ThePageGridOfTreesPerPageFollowsTypingAndSetsByClicks) {
    ASSERT_EQ(run(dataWithTrees(2)), 0) << display();
    int initial = -1, afterTyping = -1, afterClick = -1, radioAfterTyping = -1;
    std::string counterAfterTyping, counterAfterClick, rows, columns;
    hlExpectDialog("TreesPerPage", [&](HlDialogDriver& d) {
        DialogRef ref = getDlgRef(d.dialog());
        // The grid control holds rows and columns packed into one value, so the checks build the
        // expected value with packGridValue.
        initial = getDlgCtlValue(ref, 14);
        d.click(4);        // trees per page
        d.setText(7, "2"); // typing pages per tree chooses that mode
        radioAfterTyping = d.value(5);
        afterTyping = getDlgCtlValue(ref, 14);
        counterAfterTyping = d.text(15);
        // Cells 11 wide and 15 high: (16, 37) is row 3, column 2.
        EXPECT_TRUE(pageGridMouseDown(ref, 14, 16, 37));
        afterClick = getDlgCtlValue(ref, 14);
        rows = d.text(7);
        columns = d.text(9);
        counterAfterClick = d.text(15);
        EXPECT_TRUE(d.pressOK());
    });
    std::string counter;
    // Although registered second, this preview opens first; its click on item 49 opens the dialog
    // scripted above.
    hlExpectDialog("PreviewTrees", [&](HlDialogDriver& d) {
        d.click(49);
        counter = d.text(5);
        d.pressOK();
    });
    EXPECT_EQ(graphicalTreePlot(0), 0);
    EXPECT_EQ(hlUnscriptedCount(), 0);
    EXPECT_EQ(initial, packGridValue(1, 1));
    EXPECT_EQ(radioAfterTyping, 0);
    EXPECT_EQ(afterTyping, packGridValue(2, 1));
    EXPECT_EQ(counterAfterTyping, "Pages/tree = 2");
    EXPECT_EQ(afterClick, packGridValue(3, 2));
    EXPECT_EQ(rows, "3");
    EXPECT_EQ(columns, "2");
    EXPECT_EQ(counterAfterClick, "Pages/tree = 6");
    EXPECT_EQ(gPlt.pageRowsPerTree, 3);
    EXPECT_EQ(gPlt.pageColsPerTree, 2);
    // False goes with the pages-per-tree mode that typing in item 7 selected, so the name should
    // not be read as that mode being on.
    EXPECT_FALSE(gPlt.multPagePerTree);
    // Two trees at 3 by 2 pages each make 12 pages.
    EXPECT_EQ(counter, "of 12");
}

TEST_F(TreePlotDialog, TypingACircleExtentRestrictsTheCircle) {
    ASSERT_EQ(run(dataWithTrees(1)), 0) << display();
    gPlt.type = kPlotCircle;
    bool restricted = false;
    hlExpectDialog("PreviewTrees", [&](HlDialogDriver& d) {
        // Typing an extent also switches on the restriction in item 45, without a click on it. 540
        // is stored as 540 - 360 = 180.
        d.setText(46, "540");
        restricted = d.value(45) != 0;
        d.pressOK();
    });
    EXPECT_EQ(graphicalTreePlot(0), 0);
    EXPECT_TRUE(restricted);
    EXPECT_EQ(gPlt.extent, 180); // taken modulo 360
}

// Where the preview pane must sit: the page (w by h points) scaled into the
// dialog's client area less the controls' room, centred right of them.
GRectF expectedPane(const GRect& client, float w, float h) {
    // The smaller of the two scales keeps the page's proportions. For letter paper in a 1000 by
    // 700 client area, 528 by 688 is available. The width decides, with a scale of 528 / 612 =
    // 0.863, so the pane is 528 by about 683 and starts at x = 282.
    const float availableW = float(rectWidth(client)) - 472, availableH = float(rectHeight(client)) - 12;
    const float scale = std::min(availableW / w, availableH / h);
    return GRectF{(availableW - w * scale) / 2 + 282, 6, w * scale, h * scale};
}

// Compares the pane as it stands at the moment of the call, so it has to be called from within the
// preview's script.
void expectPane(const GRectF& expected, const std::string& when) {
    const TreePreviewState state = treePreviewState();
    EXPECT_NEAR(state.paneBounds.x, expected.x, 0.01) << when;
    EXPECT_NEAR(state.paneBounds.y, expected.y, 0.01) << when;
    EXPECT_NEAR(state.paneBounds.width, expected.width, 0.01) << when;
    EXPECT_NEAR(state.paneBounds.height, expected.height, 0.01) << when;
}

// Follows one open preview through resizing, the switch to the page layout and new margins,
// checking both where the pane sits and which part of the drawing it shows.
TEST_F(TreePlotDialog, ThePaneFillsTheRoomAndFollowsResizingMarginsAndThePageLayout) {
    ASSERT_EQ(run(dataWithTrees(2)), 0) << display();
    gPlt.pageRowsPerTree = 2; // each tree over two pages, one above the other
    gPlt.showPageLayout = false;
    GRect room{}, opened{};
    int preparedBefore = -1, preparedAfter = -1;
    hlExpectDialog("PreviewTrees", [&](HlDialogDriver& d) {
        WindowRef window = getDlgInfoWindowRef(d.dialog());
        room = getMaxWindowRect(window, true);
        opened = getCurrentWindowRect(window);
        // US letter, half-inch margins: the paper outside the page-layout
        // view, the block of two pages in it.
        expectPane(expectedPane(getClientAreaRect(window), 612, 792), "opened");
        // The part of the drawing the pane shows, and the page boundaries a
        // platform draws over it.
        auto expectShown = [](GRectF area, int rows, const char* what) {
            // One column is expected in every case because the test changes only the number of
            // page rows per tree.
            const TreePreviewState s = treePreviewState();
            EXPECT_FLOAT_EQ(s.shownRect.x, area.x) << what;
            EXPECT_FLOAT_EQ(s.shownRect.y, area.y) << what;
            EXPECT_FLOAT_EQ(s.shownRect.width, area.width) << what;
            EXPECT_FLOAT_EQ(s.shownRect.height, area.height) << what;
            EXPECT_EQ(s.pageRows, rows) << what;
            EXPECT_EQ(s.pageColumns, 1) << what;
        };
        expectShown(GRectF{0, 0, 612, 792}, 1, "opened");
        preparedBefore = treePreviewState().pagesPrepared;
        // The size is given as width then height, while the GRect used for the expected pane is
        // top, left, bottom, right, hence the 700 before the 1000.
        d.resize(1000, 700);
        preparedAfter = treePreviewState().pagesPrepared;
        expectPane(expectedPane(GRect{0, 0, 700, 1000}, 612, 792), "resized");
        d.click(51);
        // The layout view leaves out the margins: half an inch, 36 points, on each side turns 612
        // by 792 into 540 by 720, and the two pages are stacked.
        expectPane(expectedPane(GRect{0, 0, 700, 1000}, 540, 2 * 720), "page layout");
        expectShown(GRectF{36, 36, 540, 2 * 720}, 2, "page layout");
        // Item 36 is the horizontal margin and item 39 the vertical one, in inches. One inch takes
        // 72 points from each side and 0.25 takes 18, which gives the 612 - 144 and 792 - 36
        // below.
        d.setText(36, "1");
        d.setText(39, "0.25");
        expectPane(expectedPane(GRect{0, 0, 700, 1000}, 612 - 144, 2 * (792 - 36)), "new margins");
        expectShown(GRectF{72, 18, 612 - 144, 2 * (792 - 36)}, 2, "new margins");
        d.pressOK();
    });
    EXPECT_EQ(graphicalTreePlot(0), 0);
    // The window opens 4 units inside the largest allowed rectangle on all four sides.
    EXPECT_EQ(opened.top, room.top + 4);
    EXPECT_EQ(opened.left, room.left + 4);
    EXPECT_EQ(opened.bottom, room.bottom - 4);
    EXPECT_EQ(opened.right, room.right - 4);
    EXPECT_EQ(preparedAfter, preparedBefore + 1) << "the resized pane was not drawn again";
    EXPECT_DOUBLE_EQ(gPlt.hMargin, 1);
    EXPECT_DOUBLE_EQ(gPlt.vMargin, 0.25);
}

TEST_F(TreePlotDialog, FontButtonsSetTheirFontsFromTheFontDialog) {
    ASSERT_EQ(run(dataWithTrees(1)), 0) << display();
    gPlt.bLabel = true; // the edge-value font's button is live with the edge values
    gPlt.title.requestedSize = 12;
    struct Case {
        int button;
        PlotFont* block;
    };
    // Each button is paired with the address of its font in gPlt, so the callbacks read the live
    // setting, not a copy.
    const Case cases[] = {{16, &gPlt.title}, {18, &gPlt.label}, {20, &gPlt.taxa}, {31, &gPlt.brlen}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        const PlotFont before = *c.block;
        FontChoice shown{};
        PlotFont afterApply{};
        int preparedBefore = -1, preparedAfterApply = -1;
        hlExpectFontDialog([&](HlFontDialogDriver& f) {
            shown = f.shown();
            // Apply takes effect while the font dialog is still open, so the setting and the count
            // of prepared pages are both read before choose closes it. The last two arguments are
            // bold and italic.
            f.apply("Courier", 9, true, false);
            afterApply = *c.block;
            preparedAfterApply = treePreviewState().pagesPrepared;
            f.choose("Times", 14, false, true);
        });
        PlotFont afterCancel{};
        // Two font dialog scripts wait in order: the first click gets the one above, the second
        // click gets this one.
        hlExpectFontDialog([](HlFontDialogDriver& f) { f.cancel(); });
        hlExpectDialog("PreviewTrees", [&](HlDialogDriver& d) {
            preparedBefore = treePreviewState().pagesPrepared;
            // A failed assertion here leaves only this script, not the whole test.
            ASSERT_TRUE(d.enabled(c.button));
            d.click(c.button);
            d.click(c.button); // opened again and cancelled
            afterCancel = *c.block;
            d.pressOK();
        });
        EXPECT_EQ(graphicalTreePlot(0), 0);
        EXPECT_EQ(hlUnscriptedCount(), 0);
        EXPECT_STREQ(shown.name, before.name);
        // An automatically sized block opens on the size last drawn.
        EXPECT_EQ(shown.size, before.requestedSize > 0 ? before.requestedSize : before.size);
        EXPECT_STREQ(afterApply.name, "Courier");
        EXPECT_EQ(afterApply.requestedSize, 9);
        EXPECT_EQ(afterApply.style, kTextBold);
        EXPECT_GT(preparedAfterApply, preparedBefore) << "an applied font was not shown at once";
        // After the cancelled second dialog the font must still be the one chosen in the first,
        // not the applied Courier or the original.
        EXPECT_STREQ(afterCancel.name, "Times");
        EXPECT_EQ(afterCancel.requestedSize, 14);
        EXPECT_EQ(afterCancel.style, kTextItalic);
    }
}

} // namespace
