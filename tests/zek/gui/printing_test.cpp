// Print records on the headless platform (a print job writes one PDF page
// per printed page) and the arithmetic of page rectangles and of the page
// grid control.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <cairo.h>

#include "tests/zek/gui/image_compare.h"
#include "tests/zek/io/output_capture.h"
#include "zek/gui/headless/headless_drawing.h"
#include "zek/gui/headless/headless_printing.h"
#include "zek/gui/platform_files.h"
#include "zek/gui/printing.h"

namespace {

std::string scratchDir() {
    return testScratchDir();
}

// Binary mode keeps the bytes of a PDF as they are. A file that cannot be opened gives an empty
// string, so a page count taken from it is 0.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Pages of a PDF file: its page objects.
int pdfPageCount(const std::string& path) {
    std::string text = readAll(path);
    int pages = 0;
    // The searched text is 11 characters long, so at + 11 is the character after it: an s there
    // means a /Pages node, which groups pages and is not counted. The search relies on the page
    // objects standing in the file as plain text with exactly this spacing.
    for (size_t at = text.find("/Type /Page"); at != std::string::npos; at = text.find("/Type /Page", at + 1))
        pages += at + 11 < text.size() && text[at + 11] != 's';
    return pages;
}

// Compares within 0.001, because dividing by the scale need not give exact fractions.
bool sameRect(const GRectF& a, const GRectF& b) {
    return std::fabs(a.x - b.x) < 1e-3 && std::fabs(a.y - b.y) < 1e-3 &&
           std::fabs(a.width - b.width) < 1e-3 && std::fabs(a.height - b.height) < 1e-3;
}

// Each case passes a page format to the headless platform and reads the two rectangles that
// updatePrtSettings leaves in the session's context. The origin is the corner of the printable
// area, so the paper starts at minus the left and top margins.
TEST(PageRectangles, MarginsOrientationAndScaleGiveThePrintableAreaAndTheSheet) {
    struct Case {
        const char* what;
        PlatformPageFormat format;
        int result;
        GRectF page;
        GRectF paper;
    };
    // Margins are given as top, left, bottom, right. In the landscape case the width is 792 - 10 -
    // 30 = 752 and the height 612 - 20 - 40 = 552. At 50 % the A4 width is (595 - 54 - 54) * 2 =
    // 974. Side margins of 400 + 300 exceed the 612 of the sheet, which is refused with 1, as is a
    // scale of 0.
    const Case cases[] = {
        {"letter, quarter-inch margins",
         {612, 792, 18, 18, 18, 18, false, 100},
         0,
         {0, 0, 576, 756},
         {-18, -18, 612, 792}},
        // The turned sheet turns its margins: the portrait right margin is
        // on top, the top margin on the left.
        {"letter landscape, four margins",
         {612, 792, 10, 20, 30, 40, true, 100},
         0,
         {0, 0, 752, 552},
         {-10, -40, 792, 612}},
        {"A4 at 50 %: twice the units",
         {595, 842, 36, 54, 36, 54, false, 50},
         0,
         {0, 0, 974, 1540},
         {-108, -72, 1190, 1684}},
        {"letter at 200 %, no margins",
         {612, 792, 0, 0, 0, 0, false, 200},
         0,
         {0, 0, 306, 396},
         {0, 0, 306, 396}},
        {"margins wider than the sheet", {612, 792, 0, 400, 0, 300, false, 100}, 1, {}, {}},
        {"no scale", {612, 792, 18, 18, 18, 18, false, 0}, 1, {}, {}},
    };
    for (const Case& c : cases) {
        // The print settings outlive a session, so each case starts from a reset and then sets its
        // format before beginning one.
        hlResetPrinting();
        hlSetPageFormat(c.format);
        PrtSession* s = beginPrtSession();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(updatePrtSettings(s), c.result) << c.what;
        // After a refused format the rectangles are not defined by the case and are left
        // unchecked.
        if (c.result == 0) {
            EXPECT_TRUE(sameRect(s->context->pageRect, c.page)) << c.what;
            EXPECT_TRUE(sameRect(s->context->paperRect, c.paper)) << c.what;
        }
        EXPECT_EQ(printingLandscape(getPageFormat()), c.format.landscape) << c.what;
        // The session is ended in the refused cases too; a refused format is not an error of the
        // job, so 0 is expected.
        EXPECT_EQ(endPrtSession(s), 0);
    }
    // Leaves no format behind for the tests that follow.
    hlResetPrinting();
}

TEST(PageGrid, ValuesCellsAndClicks) {
    EXPECT_EQ(packGridValue(1, 1), kMinGridValue);
    // Rows sit above the low byte, which holds the columns: 4 rows and 2 columns are 1026, and the
    // smallest value, 1 by 1, is 257.
    EXPECT_EQ(packGridValue(4, 2), 4 * 256 + 2);
    EXPECT_EQ(gridValueRows(packGridValue(4, 2)), 4);
    EXPECT_EQ(gridValueColumns(packGridValue(4, 2)), 2);
    // Bit 24 of 0x1000003 is shifted out of the 32-bit value, leaving 3 rows.
    EXPECT_EQ(gridValueRows(packGridValue(0x1000003, 5)), 3); // rows keep 24 bits

    // A 3 × 3 grid of 20-pixel cells is a 60 × 60 control.
    const PageGridState grid{20, 20, 3, 3};
    struct CellCase {
        int value;
        float cellWidth, cellHeight;
        int rows, columns;
    };
    // 57 of the 60 pixels are shared out: 57 / 3 = 19, 57 / 4 = 14.25 and 57 / 6 = 9.5. Each
    // direction grows by itself when the selection exceeds it; a smaller selection, such as 1 by
    // 1, leaves the grid at 3 by 3.
    for (const CellCase& c : {
             CellCase{packGridValue(1, 1), 19, 19, 3, 3},
             // The selection of 4 rows × 2 columns is taller than the grid:
             // the cells are a quarter of the height, a third of the width.
             CellCase{packGridValue(4, 2), 19, 14.25f, 4, 3},
             CellCase{packGridValue(2, 6), 9.5f, 19, 3, 6},
         }) {
        PageGridCells cells = pageGridCells(60, 60, grid, c.value);
        EXPECT_FLOAT_EQ(cells.cellWidth, c.cellWidth) << c.value;
        EXPECT_FLOAT_EQ(cells.cellHeight, c.cellHeight) << c.value;
        EXPECT_EQ(cells.rows, c.rows) << c.value;
        EXPECT_EQ(cells.columns, c.columns) << c.value;
    }

    struct ClickCase {
        float x, y;
        int row, column;
    };
    PageGridCells cells = pageGridCells(60, 60, grid, packGridValue(1, 1));
    // A boundary belongs to the next cell: 18.9 is still in the first, 19 in the second. x gives
    // the column and y the row, so (40, 5) is row 1, column 3, and (5, 40) the reverse.
    for (const ClickCase& c : {ClickCase{0, 0, 1, 1}, ClickCase{18.9f, 18.9f, 1, 1}, ClickCase{19, 0, 1, 2},
                               ClickCase{56, 56, 3, 3}, ClickCase{40, 5, 1, 3}, ClickCase{5, 40, 3, 1}}) {
        GridCell cell = pageGridCellAt(cells, c.x, c.y);
        EXPECT_EQ(cell.row, c.row) << c.x << "," << c.y;
        EXPECT_EQ(cell.column, c.column) << c.x << "," << c.y;
    }
}

// Draws to a file, compares it with a reference image and then samples single pixels, so that the
// fill colours are checked apart from the tolerance of the comparison.
TEST(PageGrid, DrawsTheSelectionFilledAndEveryCellBoundary) {
    const PageGridState grid{20, 20, 3, 3};
    std::string png = scratchDir() + "/grid.png";
    // 60 by 60 units at scale 4 make an image of 240 by 240 pixels; the sampling below multiplies
    // by the same 4.
    DrawContext* c = hlCreateImageContext(HlImageKind::Png, png, 60, 60, 4);
    ASSERT_NE(c, nullptr);
    drawPageGrid(c, 60, 60, grid, packGridValue(4, 2));
    // The context must be closed before the file is read back.
    ASSERT_EQ(hlCloseImageContext(c), 0);

    ImageDifference d = compareImages(png, referenceImage("page_grid_4x2.png", png));
    // The share of differing pixels means something only if both images were loaded and have the
    // same size.
    ASSERT_TRUE(d.loaded && d.sameSize);
    EXPECT_LT(d.differingShare, 0.004);

    // The centres of the cells: the 4 × 2 selection grey, the third column
    // white (pixels at scale 4).
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    // An image that failed to load has no pixel data, and the reads below would go through a null
    // pointer.
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    const unsigned char* data = cairo_image_surface_get_data(image);
    int stride = cairo_image_surface_get_stride(image);
    // Assumes four bytes per pixel, where cairo keeps green in the second byte on a little-endian
    // machine. Rows are stepped by the stride, which may be more than the width takes.
    auto green = [&](float x, float y) { return int(data[int(y * 4) * stride + int(x * 4) * 4 + 1]); };
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column) {
            // The middle of the cell, away from its boundaries: the first cell is read at (9.5,
            // 7.125), which is pixel (38, 28).
            float x = 19 * (column + 0.5f);
            float y = 14.25f * (row + 0.5f);
            EXPECT_NEAR(green(x, y), column < 2 ? 178 : 255, 2) << row << "," << column;
        }
    // A boundary between rows: darker than the fill around it.
    EXPECT_LT(green(5, 14.25f), 170);
    // The data pointer belongs to the surface, so this comes after the last read.
    cairo_surface_destroy(image);
}

// Runs whole print jobs on the headless platform. printJob opens the session and installs
// printThreePages, which passes the page range on to drawNumberedPage; that draws each page and
// notes its number in printed. Tests set the destination and the answer to the dialog first, then
// compare printed, the job record, the PDF file and the reported lines.
class PrintJobs : public output_test::OutputFixture {
  protected:
    void SetUp() override {
        OutputFixture::SetUp();
        hlResetPrinting();
        // The list is static and would otherwise still hold the pages of an earlier test.
        printed.clear();
    }
    void TearDown() override {
        hlResetPrinting();
        OutputFixture::TearDown();
    }

    // Static because the print callbacks are static functions that receive the session but no
    // fixture object.
    static std::vector<int> printed;

    // Draws the page number and a frame round the printable area.
    static int drawNumberedPage(PrtSession* s, int page) {
        // Noted before drawing, so a page on which the job fails is still listed.
        printed.push_back(page);
        DrawContext* c = s->context;
        strokeRectF(c, s->context->pageRect);
        FontInfo f{};
        std::snprintf(f.name, sizeof f.name, "DejaVu Sans");
        f.size = 48;
        TextStyle* style = createTextStyle(c, &f);
        std::string text = "Page " + std::to_string(page);
        drawQuartzTextUnicode(reinterpret_cast<const unsigned char*>(text.c_str()), int(text.size()), nullptr,
                              c, 72, 144, style, nullptr, nullptr, 0, nullptr);
        destroyTextStyle(style);
        return 0;
    }
    // The number of pages is not fixed here: it follows from the session's page count and the
    // range chosen in the dialog.
    static int printThreePages(PrtSession* s) { return printPageRange(s, drawNumberedPage); }

    // The caller's sequence: begin, name, settings, print, end.
    static int printJob(const char* name, int pageCount) {
        PrtSession* s = beginPrtSession();
        // -1 differs from the 0 and 1 that the tests expect, so a session that never began cannot
        // pass for a result.
        if (s == nullptr) return -1;
        setPrintJobName(s, name);
        // Printing runs only with valid settings, and the callback and page count must be in place
        // before runPrintSession.
        if (updatePrtSettings(s) == 0) {
            s->print = printThreePages;
            s->pageCount = pageCount;
            runPrintSession(s);
        }
        // Ending the session is needed on each path past the null check. Its result is the result
        // of the whole job, so a failure while printing shows up here.
        return endPrtSession(s);
    }
};
std::vector<int> PrintJobs::printed;

TEST_F(PrintJobs, OnePdfPagePerPrintedPageWithCopiesCollatedOrNot) {
    struct Case {
        HlPrintAnswer answer;
        std::vector<int> pages;
    };
    // The answer holds accepted, first page, last page, copies and collated. A last page of 0
    // means through the end. Two copies of pages 2 to 3 come as 2, 3, 2, 3 when collated and as 2,
    // 2, 3, 3 when not.
    const Case cases[] = {
        {{true, 1, 0, 1, true}, {1, 2, 3}},
        {{true, 2, 3, 2, true}, {2, 3, 2, 3}},
        {{true, 2, 3, 2, false}, {2, 2, 3, 3}},
        {{true, 3, 9, 1, true}, {3}}, // the last page is capped at the count
    };
    // Names each file and is also the expected length of the job list, which grows from case to
    // case because nothing resets it inside the loop.
    int n = 0;
    for (const Case& c : cases) {
        printed.clear();
        std::string pdf = scratchDir() + "/job" + std::to_string(++n) + ".pdf";
        hlSetPrintDestination(pdf);
        hlAnswerPrintDialog(c.answer);
        EXPECT_EQ(printJob("Tree plot", 3), 0);
        EXPECT_EQ(printed, c.pages);
        ASSERT_EQ(hlPrintJobs().size(), size_t(n));
        const HlPrintJob& job = hlPrintJobs().back();
        EXPECT_EQ(job.name, "Tree plot");
        EXPECT_EQ(job.path, pdf);
        EXPECT_EQ(job.pageCount, int(c.pages.size()));
        // Counted in the file itself, so that a wrong job record cannot hide missing pages; copies
        // count as pages.
        EXPECT_EQ(pdfPageCount(pdf), int(c.pages.size())) << pdf;
    }
    EXPECT_TRUE(lines().empty());
}

TEST_F(PrintJobs, ALandscapeJobWritesTurnedSheets) {
    PlatformPageFormat landscape;
    landscape.landscape = true;
    hlSetPageFormat(landscape);
    std::string pdf = scratchDir() + "/landscape.pdf";
    hlSetPrintDestination(pdf);
    hlAnswerPrintDialog(HlPrintAnswer{});
    EXPECT_EQ(printJob(nullptr, 2), 0);
    // A job given no name is recorded under this one.
    EXPECT_EQ(hlPrintJobs().back().name, "Untitled");
    EXPECT_EQ(pdfPageCount(pdf), 2);
    std::string text = readAll(pdf);
    // The turned sheet appears as a wider page size, 792 by 612, and the text must match the
    // spacing in the file exactly.
    EXPECT_NE(text.find("/MediaBox [ 0 0 792 612 ]"), std::string::npos);
}

TEST_F(PrintJobs, CancelPrintsNothingAndReportsNothing) {
    hlAnswerPrintDialog(HlPrintAnswer{false});
    // Cancelling is not an error: the result is 0, yet the job is still recorded, with no path.
    EXPECT_EQ(printJob("Cancelled", 3), 0);
    // An unanswered print dialog is cancelled as well.
    EXPECT_EQ(printJob("Unanswered", 3), 0);
    EXPECT_TRUE(printed.empty());
    ASSERT_EQ(hlPrintJobs().size(), 2u);
    for (const HlPrintJob& job : hlPrintJobs()) {
        EXPECT_TRUE(job.cancelled);
        EXPECT_TRUE(job.dialogShown);
        EXPECT_TRUE(job.path.empty());
    }
    EXPECT_TRUE(lines().empty());
}

TEST_F(PrintJobs, APlatformFailureStopsTheJobAndIsReportedWhenItEnds) {
    // The failure is set for page 2 with the platform's code 5.
    hlFailNextPrintJobAtPage(2, 5);
    hlSetPrintDestination(scratchDir() + "/failing.pdf");
    hlAnswerPrintDialog(HlPrintAnswer{});
    // The job returns 1, not the platform's code; the 5 appears in the reported message.
    EXPECT_EQ(printJob("Failing", 3), 1);
    // Page 3 is never started once page 2 has failed.
    EXPECT_EQ(printed, (std::vector<int>{1, 2}));
    EXPECT_EQ(hlPrintJobs().back().status, 1);
    std::string all;
    for (const std::string& line : lines())
        all += line + "\n";
    EXPECT_NE(all.find("Error(#139): A printing error occurred (5)."), std::string::npos) << all;

    // A page that cannot be printed because the file cannot be made.
    output_test::gLines.clear();
    // Pages 1 and 2 of the first job are still listed and would break the check for no pages
    // below.
    printed.clear();
    hlSetPrintDestination("/nonexistent-folder/job.pdf");
    hlAnswerPrintDialog(HlPrintAnswer{});
    // Here the job fails before a page is drawn, so printed stays empty, and the message carries
    // code 1.
    EXPECT_EQ(printJob("Unwritable", 1), 1);
    EXPECT_TRUE(printed.empty());
    all.clear();
    for (const std::string& line : lines())
        all += line + "\n";
    EXPECT_NE(all.find("A printing error occurred (1)."), std::string::npos) << all;
    // Ending a null session is allowed and gives 0.
    EXPECT_EQ(endPrtSession(nullptr), 0);
}

TEST_F(PrintJobs, PageSetupStoresTheAcceptedFormat) {
    // Static, so that the lambda can count without a capture and still be passed as a plain
    // function.
    static int accepted = 0;
    auto accept = [](DlgInfo*) { return ++accepted; };
    PlatformPageFormat landscape;
    landscape.landscape = true;
    hlAnswerPageSetup(true, landscape);
    // The handler returns 1 here but the dialog still gives 0, so its return value is not passed
    // on.
    EXPECT_EQ(runPageSetupDlg(nullptr, accept, nullptr), 0);
    EXPECT_EQ(accepted, 1);
    EXPECT_TRUE(printingLandscape(getPageFormat()));
    hlAnswerPageSetup(false);
    // On cancel the handler is not called and the format accepted before stays in force, still
    // landscape.
    EXPECT_EQ(runPageSetupDlg(nullptr, accept, nullptr), kUserCanceledErr);
    EXPECT_EQ(accepted, 1);
    EXPECT_TRUE(printingLandscape(getPageFormat()));
    EXPECT_EQ(hlPageSetupDialogsRun(), 2);
    // Shutting the printing system down drops the stored format, so the next one read is portrait
    // again.
    killPrintingSystem();
    EXPECT_FALSE(printingLandscape(getPageFormat()));
    EXPECT_TRUE(lines().empty());
}

} // namespace
