// The tree preview and print dialog: one page of the plot at a time in the
// preview pane, paging through the trees or the pages of a tree spread over
// several, every plot option changed with the page redrawn at once, and
// printing or saving as PDF the current page or all pages.  Pages are
// prepared (trees fetched, rooted, given lengths) on the command thread;
// the rest runs on the main thread.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_settings.h"
#include "src/common/trees/tree_status.h"
#include "src/gui/dialog_items.h"
#include "src/gui/program_dialogs.h"
#include "src/gui/tree_plot.h"
#include "zek/gui/dialog_controls.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/file_dialogs.h"
#include "zek/gui/platform_app.h"
#include "zek/gui/platform_dialogs.h"
#include "zek/gui/platform_files.h"
#include "zek/gui/printing.h"
#include "zek/io/file_names.h"

namespace {

// Runs the modal preview of tree plots and prints or saves its pages. runPreview puts a caller's
// Preview record in gPreview, which the handlers share along with the plot options in gPlt. Item
// handlers and readControls change options or the page index and call requestRedraw, which only
// sets a flag; previewHandler, on a changed control, then has preparePage fetch the trees and mark
// the pane for drawing. drawTreePreviewPage draws from what was prepared. Counts must be set
// before the counter, titles and pane, since these depend on the pages per tree and the view
// chosen in setCounts.
enum Item : int {
    kPane = 2,
    kPageCounter = 4,
    kPageCountText = 5,
    kPlotTypeMenu = 6,
    kLineWidth = 9,
    kPhylogram = 11,
    kScale = 12,
    kUserBrlens = 13,
    kShowTitle = 14,
    kSetTitle = 15,
    kTreeNames = 17,
    kAngle = 21,
    kRotNo = 22,
    kRotMatch = 23,
    kRotArbitrary = 24,
    kRotGroup = 25,
    kLabelsUp = 27,
    kTaxonLabels = 28,
    kDecimals = 30,
    kRotEdgeText = 32,
    kHideTerminal = 33,
    kEdgeValues = 34,
    kHMargin = 36,
    kVMargin = 39,
    kOrigin = 43,
    kRestrictExtent = 45,
    kExtent = 46,
    kPagesPerTree = 49,
    kRooting = 50,
    kShowPageLayout = 51,
    kSeparateSegments = 52,
    kPrintCurrent = 56,
    kPrintAll = 57,
    kSaveCurrent = 58,
    kPageNumber = 59,
    kSaveAll = 60,
    kBusy = 61,
    // Shares the value 14 with kShowTitle. The two belong to different dialogs with separate item
    // tables, so a number means something only together with its dialog. The font items below
    // belong to the preview again.
    kPageGrid = 14, // of "TreesPerPage"
    kTitleFont = 16,
    kTreeNameFont = 18,
    kTaxonFont = 20,
    kEdgeValueFont = 31,
};

// The preview pane sits right of the controls: the dialog's client area less
// this width and height is the room the page is scaled into.  On Windows
// the pane ends left of the column of page buttons.
#if defined(_WIN32)
constexpr float kPaneReservedWidth = 457;
// Of the 457 units reserved, 271 lie left of the pane, so 186 stay free at its right. The page
// buttons begin 170 units from the right edge, which leaves a gap of 16 beside the widest page.
constexpr float kPaneLeft = 271;
#else
constexpr float kPaneReservedWidth = 472;
// The reserved 472 less this left edge leaves 190 units free right of the widest page.
constexpr float kPaneLeft = 282;
#endif
// Twice kPaneTop, so that a page scaled to the full height has 6 units above and 6 below it.
constexpr float kPaneReservedHeight = 12;
constexpr float kPaneTop = 6;

#if defined(_WIN32)
// Where the controls go on Windows, where the dialog is made without
// coordinates: rows down the strip left of the pane, each entry an item with
// its width and height in pixels (a drop-down list's height includes its
// open list); rows that do not fit go on right of the pane, above the page
// buttons.  Those buttons and Close sit at the bottom right.
struct PlacedItem {
    // A plain item number rather than an Item, as the rows also place items without a name in the
    // enum, such as 100 and 101.
    int item;
    int16_t width, height;
};
// The order of the rows is the order down the strip, and the order within a row runs from left to
// right, not by item number: the row of the angle field places 24, 21 and 26. The table is built
// on the first call, and the reference stays valid afterwards.
const std::vector<std::vector<PlacedItem>>& windowsControlRows() {
    static const std::vector<std::vector<PlacedItem>> rows{
        {{3, 36, 16}, {4, 18, 22}, {59, 48, 20}, {5, 120, 16}},
        {{100, 62, 16}, {6, 150, 160}},
        {{7, 62, 16}, {9, 64, 160}, {10, 30, 16}},
        {{11, 250, 18}},
        {{12, 250, 18}},
        {{13, 250, 18}},
        {{14, 100, 18}, {15, 74, 22}, {16, 70, 22}},
        {{17, 176, 18}, {18, 70, 22}},
        {{28, 176, 18}, {20, 70, 22}},
        {{19, 250, 16}},
        {{22, 250, 18}},
        {{23, 250, 18}},
        {{24, 66, 18}, {21, 44, 20}, {26, 60, 16}},
        {{27, 250, 18}},
        {{101, 250, 16}},
        {{34, 176, 18}, {31, 70, 22}},
        {{29, 120, 16}, {30, 40, 20}},
        {{32, 250, 18}},
        {{33, 250, 18}},
        {{41, 250, 16}},
        {{35, 30, 16}, {36, 48, 20}, {37, 22, 16}, {38, 30, 16}, {39, 48, 20}, {40, 22, 16}},
        {{48, 250, 16}},
        {{42, 44, 16}, {43, 44, 20}, {44, 150, 16}},
        {{45, 124, 18}, {46, 44, 20}, {47, 60, 16}},
        {{49, 110, 22}, {50, 110, 22}},
        {{51, 250, 18}},
        {{52, 250, 18}},
        {{61, 20, 20}},
    };
    return rows;
}

// Works out every position from the current client area and keeps nothing between calls, so
// layOutPane can call it again after each resize.
void placeWindowsControls(DlgInfo* dialog) {
    DialogRef ref = getDlgRef(dialog);
    const GRect client = getClientAreaRect(getDlgInfoWindowRef(dialog));
    const float width = float(rectWidth(client)), height = float(rectHeight(client));
    // The page buttons: Page Setup, Defaults, the two Print buttons and Save,
    // then Close at the bottom.
    const float buttonsLeft = width - 170, buttonsTop = height - 216;
    const int buttons[] = {54, 55, 56, 57, 58};
    // In a client area 1000 wide and 600 high the column starts at x = 830 and y = 384. The
    // buttons sit at 384, 420, 456, 492 and 528, the last ending at 556, and the closing button
    // runs from 564 to 592.
    for (int i = 0; i < 5; ++i)
        setDlgItemBoundsCGRect(ref, buttons[i], GRectF{buttonsLeft, buttonsTop + 36 * float(i), 160, 28});
    setDlgItemBoundsCGRect(ref, kDlgItemOK, GRectF{buttonsLeft, height - 36, 160, 28});
    float x = 8, y = 8;
    bool rightOfPane = false;
    for (const std::vector<PlacedItem>& row : windowsControlRows()) {
        // Heights are capped at 22 here because a drop-down list's 160 would otherwise push the
        // next row far down. The row of items 100 and 6, with heights 16 and 160, counts as 22.
        float rowHeight = 0;
        for (const PlacedItem& placed : row)
            rowHeight = std::max(rowHeight, float(std::min<int16_t>(placed.height, 22)));
        // The first row that would run into the bottom margin of 8 moves itself and the later rows
        // to the top of the right-hand column. The flag lets this happen once; a second reset of y
        // would put rows on top of those already placed there.
        if (!rightOfPane && y + rowHeight > height - 8) {
            rightOfPane = true;
            x = buttonsLeft;
            y = 8;
        }
        float left = x;
        for (const PlacedItem& placed : row) {
            const float shown = float(std::min<int16_t>(placed.height, 22));
            // Right of the pane the strip is only as wide as the buttons.
            const float itemWidth =
                rightOfPane ? std::max(8.0f, std::min(float(placed.width), buttonsLeft + 160 - left))
                            : float(placed.width);
            // The item is centred by its capped height but gets its full one: a text of 16 in a
            // row of 22 starts 3 lower, while a list starts at the row's top and keeps the room
            // for its open part. Right of the pane, an item 250 wide at the start of a row is cut
            // to 160.
            setDlgItemBoundsCGRect(
                ref, placed.item, GRectF{left, y + (rowHeight - shown) / 2, itemWidth, float(placed.height)});
            left += itemWidth + 4;
        }
        y += rowHeight + 5;
    }
}
#endif

// Line widths offered, in hundredths of a point.
const int16_t kStdLineWts[] = {25, 50, 75, 100, 150, 200, 300, 400};

// The state of one open dialog. It lives on the stack of treePlotDlg or specialTreePlotDlg and is
// reached through gPreview while runPreview is active. In source, the trees and their prepared
// marks go by the same zero-based tree index.
struct Preview {
    PrtSession* session = nullptr; // the preview's print record: the paper and its page
    TreePlotSource source;
    PlotData plot;
    // Zero-based, held within 0 to count - 1 by setCounts and goToPage. With 6 pages per tree,
    // index 8 is the third page of the second tree; in the page-layout view it is the ninth tree.
    int index = 0; // the page (or tree) shown
    int count = 1;
    // Set by requestRedraw and cleared once preparePage has run, so several changes made together
    // cost one preparation.
    bool needRedraw = false;
    // True while preparePage works. A handler that runs in the meantime must not start a second
    // preparation on the same source and plot.
    bool inDraw = false;
    // The result of the last preparation; while it is set, drawTreePreviewPage refuses to draw.
    // Special trees don't go through that preparation and leave it false.
    bool pageError = false;
    // Counts the preparations of this dialog only, whereas pageSerial goes on from one dialog to
    // the next.
    int pagesPrepared = 0;
    int pageSerial = 0; // of the page last prepared, unique in the process
    // Rooted trees can't be shown as an unrooted plot: the type menu then has three entries and
    // the rooting button is disabled.
    bool rootedTrees = false;
    bool special = false; // the special trees, all prepared when the dialog opens
    int firstKind = 0;    // of the first special tree
    GRectF paneBounds{};  // of the preview pane in the dialog
    float paneScale = 1;  // dialog units per unit of the page shown
};
// Null unless runPreview is active. The dialog's handlers use it without a test, while
// drawTreePreviewPage and treePreviewState, which can be called from outside, check it first.
Preview* gPreview = nullptr;

// The option that shows edge values: support values of consensus-type
// special trees, branch lengths otherwise.
bool& edgeValuesOption() {
    // Returned by reference so that readControls writes to the same option that setControls
    // showed. The two settings stay separate: switching support values on for a consensus tree
    // leaves the choice for branch lengths alone.
    return gPreview != nullptr && gPreview->special && gPreview->plot.consensusTree ? gPlt.grpFreqs
                                                                                    : gPlt.bLabel;
}

// The decimals of the edge values shown: of support values for
// consensus-type special trees, of branch lengths otherwise.
int& edgeDecimalsOption() {
    return gPreview != nullptr && gPreview->special && gPreview->plot.consensusTree ? gPlt.nConDecimals
                                                                                    : gPlt.nDecimals;
}

// Turns the grid options into page counts and must run after each change to them. At most one of
// treesPerPage and pagesPerTree exceeds 1, which the tests elsewhere rely on. Ten trees at 2 by 2
// per page give (10 + 3) / 4 = 3 pages; ten trees on 2 by 3 pages each give 60, or 10 in the
// page-layout view.
void setCounts(Preview& p) {
    const int n = int(p.source.treeNumbers.size());
    if (gPlt.multPagePerTree) {
        p.source.treesPerPage = std::max(1, gPlt.rowsPerPage * gPlt.colsPerPage);
        p.source.pagesPerTree = 1;
    } else {
        p.source.treesPerPage = 1;
        p.source.pagesPerTree = std::max(1, gPlt.pageRowsPerTree * gPlt.pageColsPerTree);
    }
    p.source.pageLayoutView = p.source.pagesPerTree > 1 && gPlt.showPageLayout;
    if (p.source.treesPerPage > 1)
        p.count = (n + p.source.treesPerPage - 1) / p.source.treesPerPage;
    else if (p.source.pagesPerTree > 1 && !p.source.pageLayoutView)
        p.count = n * p.source.pagesPerTree;
    else
        p.count = n;
    // An empty list of trees still counts as one page, as std::clamp needs an upper bound that
    // isn't below the lower one.
    p.count = std::max(1, p.count);
    p.index = std::clamp(p.index, 0, p.count - 1);
}

// The up-down counter holds the zero-based index, while the number field shows pages from 1;
// handlePageEditText converts back.
void showCounter(DlgInfo* dialog, const Preview& p) {
    setDlgUpDownRange(dialog, kPageCounter, 0, p.count - 1);
    setDlgUpDownValue(dialog, kPageCounter, p.index);
    char text[64];
    if (p.source.pageLayoutView) {
        // With 6 pages per tree and ten trees, index 1 shows 7 in the number field and the text
        // "7-12 of 60".
        const unsigned ppt = unsigned(p.source.pagesPerTree), first = unsigned(p.index) * ppt + 1;
        setDlgInt(dialog, kPageNumber, int32_t(first));
        std::snprintf(text, sizeof text, "%u-%u of %u", first, first + ppt - 1,
                      unsigned(p.source.treeNumbers.size()) * ppt);
    } else {
        setDlgInt(dialog, kPageNumber, p.index + 1);
        std::snprintf(text, sizeof text, "of %u", unsigned(p.count));
    }
    setDlgStaticText(getDlgRef(dialog), kPageCountText, text);
}

void setButtonTitles(DlgInfo* dialog, const Preview& p) {
    // A tree spread over several pages counts as a tree here, since printOrSave then hands over a
    // tree's index and not that of a single page.
    const bool trees = p.source.treesPerPage <= 1;
    DialogRef ref = getDlgRef(dialog);
    setDlgButtonTitle(ref, kPrintCurrent, trees ? "Print This Tree..." : "Print This Page...");
    setDlgButtonTitle(ref, kPrintAll, trees ? "Print All Trees..." : "Print All Pages...");
#if defined(_WIN32)
    // Windows saves the page shown as a metafile; there is no saving of all
    // pages.
    setDlgButtonTitle(ref, kSaveCurrent, trees ? "Save Tree to Metafile..." : "Save Page to Metafile...");
    showDlgItem(ref, kSaveAll, false);
#else
    setDlgButtonTitle(ref, kSaveCurrent, trees ? "Save This Tree as PDF..." : "Save This Page as PDF...");
    setDlgButtonTitle(ref, kSaveAll, trees ? "Save All Trees as PDF..." : "Save All Pages as PDF...");
#endif
}

// Prepares the page shown on the command thread, then redraws the pane.
void preparePage(DlgInfo* dialog, Preview& p) {
    if (p.inDraw) return;
    p.inDraw = true;
    // The earlier suppression state is kept and put back at the end, rather than events simply
    // being switched on, so a caller that had already suppressed them still has them suppressed.
    const bool suppressed = suppressDlgEvents(true);
    spinBusyIndicator(dialog, true, kBusy);
    // Special trees were prepared before the dialog opened, so only the flag that draws edge
    // values has to follow the options. It needs all three conditions: values present, the option
    // on, and a first tree of a kind that shows them.
    if (!p.special) {
        setTreePlotSourceFlags(p.source, p.plot);
        p.pageError = prepareTreePlotPage(p.source, p.plot, p.index, false) != 0;
    } else if ((p.plot.flags & kPlotFlagEdgeValuesAvailable) != 0 && edgeValuesOption() &&
               specialTreeShowsEdgeValues(p.firstKind)) {
        p.plot.flags |= kPlotFlagDrawEdgeValues;
    } else {
        p.plot.flags &= ~kPlotFlagDrawEdgeValues;
    }
    spinBusyIndicator(dialog, false, kBusy);
    suppressDlgEvents(suppressed);
    // Cleared after a failed preparation too, so a page that can't be prepared isn't tried again
    // until something asks for a redraw.
    p.needRedraw = false;
    p.inDraw = false;
    ++p.pagesPrepared;
    // Static, so the number goes on rising across dialogs, and a reader of treePreviewState can
    // tell a page of this dialog from one of an earlier dialog.
    static int serial = 0;
    p.pageSerial = ++serial;
    forceDlgItemRedraw(dialog, kPane);
}

// Only marks the page as out of date. Drawing follows when preparePage runs, either from the
// branch for changed controls in previewHandler or from a function that calls it directly.
void requestRedraw(Preview& p) {
    p.needRedraw = true;
}

// The part of the drawing the pane shows, in drawing units with the paper's
// corner at the origin: the paper, or in the page-layout view the block of
// the tree's pages, each the paper less the plot's margins.
GRectF shownArea(const Preview& p) {
    // Needs a session with a context; layOutPane and treePreviewState test for both before
    // calling.
    const GRectF paper = p.session->context->paperRect;
    if (!p.source.pageLayoutView) return GRectF{0, 0, paper.width, paper.height};
    const float hm = float(gPlt.hMargin) * unitsPerInchX(p.session->context),
                vm = float(gPlt.vMargin) * unitsPerInchY(p.session->context);
    // On paper of 612 by 792 units at 72 to the inch, with half-inch margins and one row of two
    // pages, the area starts at 36, 36 and measures (612 - 72) * 2 = 1080 by 720.
    return GRectF{hm, vm, (paper.width - 2 * hm) * float(std::max(1, gPlt.pageColsPerTree)),
                  (paper.height - 2 * vm) * float(std::max(1, gPlt.pageRowsPerTree))};
}

// Scales the page shown into the room the dialog leaves right of its
// controls: the paper, or in the page-layout view the block of pages of the
// tree.
void layOutPane(DlgInfo* dialog, Preview& p) {
#if defined(_WIN32)
    placeWindowsControls(dialog);
#endif
    // Without a print record there is no paper size to scale, and the pane keeps its old bounds.
    if (p.session == nullptr || p.session->context == nullptr) return;
    const GRect client = getClientAreaRect(getDlgInfoWindowRef(dialog));
    // A window smaller than the reserved room would give a negative width and with it a negative
    // scale; the lower bound of 1 keeps the scale positive.
    const float availableW = std::max(1.0f, float(rectWidth(client)) - kPaneReservedWidth);
    const float availableH = std::max(1.0f, float(rectHeight(client)) - kPaneReservedHeight);
    const GRectF shown = shownArea(p);
    const float w = shown.width, h = shown.height;
    // Margins as wide as the paper leave nothing to show in the page-layout view. Returning here
    // avoids a division by zero and keeps the last valid scale and bounds.
    if (w <= 0 || h <= 0) return;
    // The smaller ratio makes the whole page fit. With 928 by 888 available, a page of 612 by 792
    // gets min(1.516, 1.121) = 1.121, is about 686 wide, and is centred across the room; any spare
    // height stays below it.
    p.paneScale = std::min(availableW / w, availableH / h);
    p.paneBounds =
        GRectF{(availableW - w * p.paneScale) / 2 + kPaneLeft, kPaneTop, w * p.paneScale, h * p.paneScale};
    setDlgItemBoundsCGRect(getDlgRef(dialog), kPane, p.paneBounds);
}

// The pages counted, the counter, the button titles and the pane laid out
// again after the trees per page or pages per tree may have changed.
void recountPages(DlgInfo* dialog, Preview& p) {
    // This has to come first: the counter reads count, the titles read treesPerPage and the pane
    // reads pageLayoutView, all of which are set here.
    setCounts(p);
    showCounter(dialog, p);
    setButtonTitles(dialog, p);
    layOutPane(dialog, p);
    requestRedraw(p);
}

// After the user resized the dialog: the page is scaled into the new room
// and drawn again.
void afterWindowResize(DlgInfo* dialog) {
    Preview& p = *gPreview;
    layOutPane(dialog, p);
    requestRedraw(p);
    // Prepares the page at once rather than leaving the request for the next changed control.
    if (!p.inDraw) preparePage(dialog, p);
}

void enableItems(DlgInfo* dialog, const Preview& p) {
    const bool rectOrSlant = gPlt.type == kPlotRect || gPlt.type == kPlotSlant;
    // A free label angle exists only for the rectangular and slanted plots. For the other types
    // the stored option itself is changed, not just the state of its button.
    if (!rectOrSlant && gPlt.rotTaxLabels == kRotArbitrary) gPlt.rotTaxLabels = kRotMatchBranch;
    // The length options stay available when the plot has no lengths yet but user lengths exist,
    // or when the active data hold characters or distances.
    const bool lengths = (p.plot.flags & kPlotFlagBrlensAvailable) != 0 || haveUserBranchLengths() ||
                         (activeDataBlockFlags() & (kDataHasChars | kDataHasDistances)) != 0;
    const bool labels = gPlt.showTipLabels;
    // Each list of items ends with 0. The bare numbers are items without a name in the enum,
    // switched together with the controls they accompany, as 26 is with the angle field.
    enableDlgItemList(dialog, rectOrSlant && labels, kRotArbitrary, kAngle, 26, 0);
    enableDlgItemList(dialog, lengths && gPlt.type != kPlotSlant, kPhylogram, 0);
    // The scale bar also depends on the phylogram option, so clearing that option disables this
    // one as well.
    enableDlgItemList(dialog, lengths && gPlt.type != kPlotSlant && gPlt.phylogram, kScale, 0);
    enableDlgItemList(dialog, labels, 19, 20, kRotNo, kRotMatch, kRotGroup, 0);
    enableDlgItemList(dialog, labels && !rectOrSlant, kLabelsUp, 0);
    enableDlgItemList(dialog, edgeValuesOption(), 29, kDecimals, 31, kRotEdgeText, kHideTerminal, 0);
    enableDlgItemList(dialog, gPlt.type == kPlotCircle, 42, kOrigin, 44, kRestrictExtent, kExtent, 47, 48, 0);
    enableDlgItemList(dialog, p.source.pagesPerTree > 1, kShowPageLayout, 0);
    enableDlgItemList(dialog, haveUserBranchLengths(), kUserBrlens, 0);
    enableDlgItemList(dialog, !p.rootedTrees, kRooting, 0);
}

// The counterpart of readControls. An option read back there must be shown here first, or the next
// changed control would overwrite the stored value with whatever the item happened to hold.
void setControls(DlgInfo* dialog) {
    DialogRef ref = getDlgRef(dialog);
    // Menu entries count from 1 and plot types from 0; handlePlotTypeMenu subtracts the 1 again.
    setDlgPopupMenuValue(ref, kPlotTypeMenu, gPlt.type + 1);
    setDlgDecimal(dialog, kLineWidth, gPlt.lineSize);
    checkDlgItem(ref, kPhylogram, gPlt.phylogram);
    checkDlgItem(ref, kScale, gPlt.scale);
    // Without user branch lengths the box is shown clear whatever the option says. readControls
    // skips it in that case, so the stored choice survives.
    checkDlgItem(ref, kUserBrlens, gPlt.userBrlens && haveUserBranchLengths());
    checkDlgItem(ref, kShowTitle, gPlt.showTitle);
    checkDlgItem(ref, kTreeNames, gPlt.numbers);
    checkDlgItem(ref, kTaxonLabels, gPlt.showTipLabels);
    setDlgRadioGroupValue(ref, kRotGroup, gPlt.rotTaxLabels);
    setDlgInt(dialog, kAngle, gPlt.angle);
    checkDlgItem(ref, kLabelsUp, gPlt.labelsUp);
    checkDlgItem(ref, kEdgeValues, edgeValuesOption());
    setDlgInt(dialog, kDecimals, edgeDecimalsOption());
    checkDlgItem(ref, kRotEdgeText, gPlt.rotBrText);
    checkDlgItem(ref, kHideTerminal, gPlt.hideTermBrL);
    setDlgDouble(dialog, kHMargin, gPlt.hMargin, 4);
    setDlgDouble(dialog, kVMargin, gPlt.vMargin, 4);
    setDlgInt(dialog, kOrigin, gPlt.origin);
    checkDlgItem(ref, kRestrictExtent, gPlt.extent != 0);
    // An extent of 0 stands for an unrestricted circle, so the field is left as it is instead of
    // showing 0.
    if (gPlt.extent != 0) setDlgInt(dialog, kExtent, gPlt.extent);
    checkDlgItem(ref, kShowPageLayout, gPlt.showPageLayout);
    checkDlgItem(ref, kSeparateSegments, gPlt.separateSegments);
}

// Reads the controls back; a change that alters the drawing asks for a
// redraw.
void readControls(DlgInfo* dialog, Preview& p) {
    DialogRef ref = getDlgRef(dialog);
    // A copy of all options as they were, compared with the new ones at the end to decide whether
    // the drawing has changed.
    TreePlotSettings before = gPlt;
    int width = getDlgDecimal(dialog, kLineWidth);
    // An empty or non-positive width is ignored and the last valid one stays in use; negative
    // margins are treated the same way below.
    if (width > 0) gPlt.lineSize = width;
    gPlt.phylogram = isDlgItemChecked(ref, kPhylogram);
    gPlt.scale = isDlgItemChecked(ref, kScale);
    if (haveUserBranchLengths()) gPlt.userBrlens = isDlgItemChecked(ref, kUserBrlens);
    gPlt.showTitle = isDlgItemChecked(ref, kShowTitle);
    gPlt.numbers = isDlgItemChecked(ref, kTreeNames);
    gPlt.showTipLabels = isDlgItemChecked(ref, kTaxonLabels);
    gPlt.rotTaxLabels = getDlgRadioGroupValue(ref, kRotGroup);
    gPlt.angle = getDlgInt(dialog, kAngle);
    gPlt.labelsUp = isDlgItemChecked(ref, kLabelsUp);
    // Remembered separately from the copy above, because which of two options this refers to
    // depends on the trees shown.
    const bool edgeValuesBefore = edgeValuesOption();
    edgeValuesOption() = isDlgItemChecked(ref, kEdgeValues);
    const int decimalsBefore = edgeDecimalsOption();
    edgeDecimalsOption() = std::clamp(getDlgInt(dialog, kDecimals), 0, 20);
    gPlt.rotBrText = isDlgItemChecked(ref, kRotEdgeText);
    gPlt.hideTermBrL = isDlgItemChecked(ref, kHideTerminal);
    const double hMarginBefore = gPlt.hMargin, vMarginBefore = gPlt.vMargin;
    double margin = getDlgDouble(dialog, kHMargin);
    if (margin >= 0) gPlt.hMargin = margin;
    margin = getDlgDouble(dialog, kVMargin);
    if (margin >= 0) gPlt.vMargin = margin;
    // New margins change the page within the paper, and with it the block
    // of pages the page-layout view shows.
    if (gPlt.hMargin != hMarginBefore || gPlt.vMargin != vMarginBefore) layOutPane(dialog, p);
    // Brings any angle into 0 to 359. The remainder of a negative number is negative in C++, hence
    // the added 360: -90 becomes 270 and 450 becomes 90.
    gPlt.origin = ((getDlgInt(dialog, kOrigin) % 360) + 360) % 360;
    // Because 0 means no restriction, a typed 360 also wraps to 0 and gives the full circle.
    gPlt.extent =
        isDlgItemChecked(ref, kRestrictExtent) ? ((getDlgInt(dialog, kExtent) % 360) + 360) % 360 : 0;
    gPlt.separateSegments = isDlgItemChecked(ref, kSeparateSegments);
    // Switching between user lengths and others makes the last optimization useless. Main-buffer
    // tree numbers start at 1 and page indexes at 0, so 0 and -1 match neither.
    if (gPlt.userBrlens != before.userBrlens) {
        p.source.lastTreeOptimized = 0;
        p.source.lastPageOptimized = -1;
    }
    // An option read above but missing from this comparison would be stored without showing in the
    // preview, so a new option needs a place in both.
    if (gPlt.lineSize != before.lineSize || gPlt.phylogram != before.phylogram ||
        gPlt.scale != before.scale || gPlt.userBrlens != before.userBrlens ||
        gPlt.showTitle != before.showTitle || gPlt.numbers != before.numbers ||
        gPlt.showTipLabels != before.showTipLabels || gPlt.rotTaxLabels != before.rotTaxLabels ||
        gPlt.angle != before.angle || gPlt.labelsUp != before.labelsUp ||
        edgeValuesOption() != edgeValuesBefore || edgeDecimalsOption() != decimalsBefore ||
        gPlt.rotBrText != before.rotBrText || gPlt.hideTermBrL != before.hideTermBrL ||
        gPlt.hMargin != before.hMargin || gPlt.vMargin != before.vMargin || gPlt.origin != before.origin ||
        gPlt.extent != before.extent || gPlt.separateSegments != before.separateSegments)
        requestRedraw(p);
}

// Carries the dialog through its life. The print record has to exist before the initialization,
// because the layout there scales the pane to its paper; a return value of 1 reports that a stage
// failed.
int previewHandler(DlgInfo* dialog, int message, intptr_t) {
    Preview& p = *gPreview;
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgPrepare:
        p.session = beginPrtSession();
        if (p.session == nullptr) return 1;
        p.session->preview = true;
        if (updatePrtSettings(p.session) != 0) return 1;
        return 0;
    case kDlgMsgInit: {
        p.rootedTrees = areTreesRooted(nullptr);
        const char* types[] = {"Rectangular", "Slanted", "Circle", "Unrooted"};
        // The unrooted type is the fourth menu entry, which is left out for rooted trees, so a
        // stored choice of it must be replaced before the menu is filled.
        if (p.rootedTrees && gPlt.type == kPlotUnrooted) gPlt.type = kPlotRect;
        if (initDlgPopupMenu(ref, kPlotTypeMenu, types, p.rootedTrees ? 3 : 4) != 0) return 1;
        initDlgComboBox(ref, kLineWidth, kStdLineWts, int(sizeof kStdLineWts / sizeof kStdLineWts[0]),
                        kComboHundredths);
        initDlgRadioButtonGroup(ref, false, kRotGroup, kRotNo, kRotMatch, kRotArbitrary, 0);
        setDlgFlags(dialog, kDlgFlagCancelKeys);
        {
            // The dialog fills the screen's room for windows, less a small
            // inset, and follows its size.
            WindowRef window = getDlgInfoWindowRef(dialog);
            GRect room = getMaxWindowRect(window, true);
            room = GRect{int16_t(room.top + 4), int16_t(room.left + 4), int16_t(room.bottom - 4),
                         int16_t(room.right - 4)};
            relocateWindow(window, room);
            setResizeDlgFxn(dialog, afterWindowResize);
        }
        p.index = 0;
        // Decides the page-layout view, which layOutPane needs to choose between the paper and the
        // block of pages.
        setCounts(p);
        layOutPane(dialog, p);
        p.source.lastTreeOptimized = 0;
        p.source.lastPageOptimized = -1;
        initPlotTypeFlags(p.plot, gPlt.type);
        showCounter(dialog, p);
        setButtonTitles(dialog, p);
        if (p.special && p.plot.consensusTree) {
            // The kind numbers are those of specialTreeLabel, and a new bootstrap-like kind must
            // be added in both. The first tree's kind sets the wording for the whole dialog.
            const int kind = p.firstKind;
            setDlgButtonTitle(ref, kEdgeValues,
                              kind == 5 || kind == 7 ? "Show bootstrap support values"
                              : kind == 6            ? "Show jackknife support values"
                              : kind == 11           ? "Show puzzling support values"
                                                     : "Show group frequencies (if relevant)");
        }
        p.needRedraw = false;
        return 0;
    }
    // The first page is prepared here whether or not a redraw was requested, which is why the
    // initialization can clear needRedraw.
    case kDlgMsgShown:
        preparePage(dialog, p);
        return 0;
    case kDlgMsgSetControls:
        setControls(dialog);
        enableItems(dialog, p);
        return 0;
    // The order matters: the options are read first, the items are then enabled according to them,
    // and the page is prepared last, once for all the changes.
    case kDlgMsgControlChanged:
        readControls(dialog, p);
        enableItems(dialog, p);
        if (p.needRedraw && !p.inDraw) preparePage(dialog, p);
        return 0;
    case kDlgMsgCleanUp:
        finalizePlotDestination(p.plot);
        if (p.session != nullptr) endPrtSession(p.session);
        // Cleared so that runPreview, which ends any session still left, doesn't end this one a
        // second time.
        p.session = nullptr;
        return 0;
    default:
        return 0;
    }
}

void goToPage(DlgInfo* dialog, Preview& p, int index) {
    // A page out of range and the page already shown are both ignored, so neither costs a
    // preparation.
    if (index < 0 || index >= p.count || index == p.index) return;
    p.index = index;
    showCounter(dialog, p);
    requestRedraw(p);
}

int handlePageUpDn(DlgInfo* dialog, int, intptr_t) {
    goToPage(dialog, *gPreview, getDlgUpDownValue(dialog, kPageCounter));
    return 0;
}

int handlePageEditText(DlgInfo* dialog, int, intptr_t) {
    Preview& p = *gPreview;
    int page = getDlgInt(dialog, kPageNumber);
    // In the page-layout view any page of a tree leads to that tree: with 6 pages per tree, typing
    // 10 gives 9 / 6 + 1 = 2, the second tree at index 1.
    if (p.source.pageLayoutView) page = (page - 1) / p.source.pagesPerTree + 1;
    goToPage(dialog, p, page - 1);
    return 0;
}

int handlePlotTypeMenu(DlgInfo* dialog, int, intptr_t) {
    Preview& p = *gPreview;
    const int type = getDlgPopupMenuValue(getDlgRef(dialog), kPlotTypeMenu) - 1;
    // A menu value of 0 would become -1 here and is ignored, as is choosing the type already in
    // use.
    if (type == gPlt.type || type < 0) return 0;
    if (gPlt.type == kPlotUnrooted) {
        p.source.lastTreeOptimized = 0;
        p.source.lastPageOptimized = -1;
    }
    gPlt.type = type;
    initPlotTypeFlags(p.plot, type);
    if (p.source.pagesPerTree > 1 && !p.source.pageLayoutView) {
        // Goes back to the first page of the same tree: with 6 pages per tree, index 8 becomes 6.
        p.index -= p.index % p.source.pagesPerTree;
        showCounter(dialog, p);
    }
    requestRedraw(p);
    return 0;
}

int handleShowPageLayout(DlgInfo* dialog, int, intptr_t) {
    Preview& p = *gPreview;
    const bool was = p.source.pageLayoutView;
    gPlt.showPageLayout = isDlgItemChecked(getDlgRef(dialog), kShowPageLayout);
    // The tree must be worked out before setCounts, which limits the index to the new count. With
    // ten trees of 6 pages, index 25 is in tree 4 (from 0); switching the view on would cut 25 to
    // 9, and the line after the recount puts 4 in its place. Switching it off again gives index
    // 24.
    const int tree = was ? p.index : p.index / p.source.pagesPerTree;
    setCounts(p);
    p.index = p.source.pageLayoutView ? tree : tree * p.source.pagesPerTree;
    p.index = std::clamp(p.index, 0, p.count - 1);
    showCounter(dialog, p);
    layOutPane(dialog, p);
    requestRedraw(p);
    return 0;
}

int titleTextHandler(DlgInfo* dialog, int message, intptr_t) {
    if (message == kDlgMsgSetControls) {
        setDlgEditText(getDlgRef(dialog), 4, gPlt.titleText);
        selectDlgTextItem(getDlgRef(dialog), 4);
    } else if (message == kDlgMsgOK) {
        getDlgEditText(getDlgRef(dialog), 4, gPlt.titleText, int(sizeof gPlt.titleText), false);
    }
    return 0;
}

int handleSetTitle(DlgInfo* dialog, int, intptr_t) {
    const DlgHelpInfo help = setDlgHelpInfo("TreeTitleText", 0);
    if (myModalDialog("TreeTitleText", nullptr, titleTextHandler, nullptr, 0, -1, 0, kDlgItemOK,
                      kDlgItemCancel, &help, nullptr, 0, 0, nullptr) == 0) {
        // Accepting a title also switches it on. The box has to be ticked along with the option,
        // since readControls takes the option from the box and would otherwise turn it off again.
        gPlt.showTitle = true;
        checkDlgItem(getDlgRef(dialog), kShowTitle, true);
        requestRedraw(*gPreview);
    }
    return 0;
}

// The grid of the mode chosen: pages per tree, or trees per page.
void showPagesPerTreeGrid(DlgInfo* dialog) {
    DialogRef ref = getDlgRef(dialog);
    const int rows = gPlt.multPagePerTree ? gPlt.rowsPerPage : gPlt.pageRowsPerTree;
    const int columns = gPlt.multPagePerTree ? gPlt.colsPerPage : gPlt.pageColsPerTree;
    // The grid shows at most 15 by 15, while the text below gives the true product: 20 rows of 2
    // columns fill 15 by 2 cells but read "Pages/tree = 40".
    setDlgGridControlValue(ref, kPageGrid, std::min(rows, 15), std::min(columns, 15));
    enableDlgItemList(dialog, gPlt.multPagePerTree, 16, 17, 18, 0);
    char text[64];
    if (gPlt.multPagePerTree)
        std::snprintf(text, sizeof text, "Trees/page = %d", rows * columns);
    else
        std::snprintf(text, sizeof text, "Pages/tree = %d", rows * columns);
    setDlgStaticText(ref, 15, text);
}

// The rows and columns of the two modes are stored apart, so changing the mode keeps the numbers
// entered for the other.
int pagesPerTreeHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit:
        initDlgRadioButtonGroup(ref, false, 5, 3, 4, 0);
        return setupGridControl();
    case kDlgMsgSetControls: {
        setDlgRadioGroupValue(ref, 5, gPlt.multPagePerTree ? 1 : 0);
        setDlgInt(dialog, 7, gPlt.pageRowsPerTree);
        setDlgInt(dialog, 9, gPlt.pageColsPerTree);
        setDlgInt(dialog, 11, gPlt.rowsPerPage);
        setDlgInt(dialog, 13, gPlt.colsPerPage);
        setDlgDouble(dialog, 17, gPlt.intertreeGap, 4);
        // Cells in the paper's proportions (11 wide to 15 high, turned for
        // landscape), at most 15 by 15.
        const bool wide = printingLandscape(getPageFormat());
        const int rows = gPlt.multPagePerTree ? gPlt.rowsPerPage : gPlt.pageRowsPerTree;
        const int columns = gPlt.multPagePerTree ? gPlt.colsPerPage : gPlt.pageColsPerTree;
        if (initPageGridControl(ref, kPageGrid, std::clamp(rows, 1, 15), std::clamp(columns, 1, 15), 15, 15,
                                wide ? 11 : 15, wide ? 15 : 11) != 0)
            return 1;
        showPagesPerTreeGrid(dialog);
        return 0;
    }
    case kDlgMsgControlChanged: {
        gPlt.multPagePerTree = getDlgRadioGroupValue(ref, 5) == 1;
        // At least 1 for each, as the products become the pages per tree and trees per page that
        // other functions divide by.
        gPlt.pageRowsPerTree = std::max(1, getDlgInt(dialog, 7));
        gPlt.pageColsPerTree = std::max(1, getDlgInt(dialog, 9));
        gPlt.rowsPerPage = std::max(1, getDlgInt(dialog, 11));
        gPlt.colsPerPage = std::max(1, getDlgInt(dialog, 13));
        const double gap = getDlgDouble(dialog, 17);
        if (gap >= 0) gPlt.intertreeGap = gap;
        showPagesPerTreeGrid(dialog);
        return 0;
    }
    default:
        return 0;
    }
}

// Typing in the rows or columns of a mode chooses that mode.
int handleTypedGrid(DlgInfo* dialog, int item, intptr_t) {
    // Items 11 and 13 are the rows and columns of trees per page and choose mode 1; items 7 and 9
    // are those of pages per tree and choose mode 0.
    setDlgRadioGroupValue(getDlgRef(dialog), 5, item == 11 || item == 13 ? 1 : 0);
    return 0;
}

// A click in the grid sets the rows and columns of the mode chosen.
int handlePageGridClick(DlgInfo* dialog, int item, intptr_t) {
    const GridCell cell = handleDlgGridControlClick(getDlgRef(dialog), item);
    // The click only fills the fields of the chosen mode. The branch for changed controls in
    // pagesPerTreeHandler then moves them into the options.
    const bool trees = getDlgRadioGroupValue(getDlgRef(dialog), 5) == 1;
    setDlgInt(dialog, trees ? 11 : 7, std::max(1, cell.row));
    setDlgInt(dialog, trees ? 13 : 9, std::max(1, cell.column));
    return 0;
}

const DlgItemCmd kPagesPerTreeItems[] = {{5, nullptr, 0},          {7, handleTypedGrid, 0},
                                         {9, handleTypedGrid, 0},  {11, handleTypedGrid, 0},
                                         {13, handleTypedGrid, 0}, {kPageGrid, handlePageGridClick, 0}};

int handlePagesPerTree(DlgInfo* dialog, int, intptr_t) {
    Preview& p = *gPreview;
    const DlgHelpInfo help = setDlgHelpInfo("PrintTrees", 0);
    if (myModalDialog("TreesPerPage", nullptr, pagesPerTreeHandler, kPagesPerTreeItems,
                      sizeof kPagesPerTreeItems / sizeof kPagesPerTreeItems[0], kListTreesPerPage, 0,
                      kDlgItemOK, kDlgItemCancel, &help, nullptr, 0, 0, nullptr) == 0) {
        // An index counted under the old grid may point to another tree under the new one, so the
        // preview starts again at the first page.
        p.index = 0;
        recountPages(dialog, p);
    }
    return 0;
}

// The index of the page shown for the first tree of a printed page.
int printIndexOfTree(const Preview& p, int tree) {
    // The reverse of the step from page to tree in drawTreePreviewPage. With 4 trees per page,
    // tree 5 is on page 1; with 6 pages per tree, tree 2 begins at page 12. Printed pages are
    // counted this way even while the preview shows the page layout.
    if (p.source.treesPerPage > 1) return tree / p.source.treesPerPage;
    if (p.source.pagesPerTree > 1) return tree * p.source.pagesPerTree;
    return tree;
}

int printOrSave(DlgInfo*, bool all, const char* file) {
    Preview& p = *gPreview;
    if (!p.special) setTreePlotSourceFlags(p.source, p.plot);
    int current = p.index;
    // Printing one tree takes the tree's index: page 8 of trees with 6 pages each belongs to tree
    // 1. With several trees per page the index remains that of the page.
    if (p.source.pagesPerTree > 1 && !p.source.pageLayoutView) current = p.index / p.source.pagesPerTree;
    // Special trees are already prepared and need nothing more. The function refers to p, which
    // lasts as long as the dialog and so outlives the printing.
    std::function<int(int)> prepare = [&p](int tree) {
        return p.special ? 0 : prepareTreePlotPage(p.source, p.plot, printIndexOfTree(p, tree), true);
    };
    // The trees are prepared page by page as the pages are printed.
    std::string message;
    const int result = printTreePlot(p.source.trees, p.plot, p.source.labels, all, current,
                                     makeDataFileNameString(), &message, prepare, file);
    // Printing prepares pages in the same source and plot that the preview uses, so the page shown
    // has to be prepared again afterwards.
    p.needRedraw = true;
    return result;
}

int handlePrintCurrent(DlgInfo* dialog, int, intptr_t) {
    // A null file name sends the pages to the printer; saveTreeGraphics passes a path to get a PDF
    // instead.
    printOrSave(dialog, false, nullptr);
    return 0;
}

int handlePrintAll(DlgInfo* dialog, int, intptr_t) {
    printOrSave(dialog, true, nullptr);
    return 0;
}

#if defined(_WIN32)
// The page shown, saved as an enhanced or an old-style metafile (the filter
// chosen gives the file its extension), named after the data file by
// default.
int saveTreeGraphics(DlgInfo*, int, intptr_t) {
    Preview& p = *gPreview;
    if (p.session == nullptr || p.session->context == nullptr || p.pageError) return 0;
    std::string proposed = treePlotFileName(makeDataFileNameString());
    // Swaps the last four characters, so the proposed name has to end in an extension of three
    // letters and a dot.
    proposed.replace(proposed.size() - 4, 4, ".emf");
    char path[1024] = "";
    if (dlgSpecifyOutputFile(proposed.c_str(), kSaveDlgMetafile, "Save tree page as metafile:", path) != 0)
        return 0;
    const DrawContext* page = p.session->context;
    // Uses the pane's own drawing function with the paper's size, so the metafile holds the page
    // shown but not the preview's scale.
    savePageAsMetafile(path, page->paperRect, drawTreePreviewPage, unitsPerInchX(page), unitsPerInchY(page));
    return 0;
}
#else
int saveTreeGraphics(DlgInfo* dialog, int item, intptr_t) {
    // The name is derived from the data file only while none is remembered; a path chosen below is
    // proposed again the next time.
    if (gTreePlotFileName.empty()) gTreePlotFileName = treePlotFileName(makeDataFileNameString());
    char path[1024] = "";
    if (dlgSpecifyOutputFile(gTreePlotFileName.c_str(), kSaveDlgPDF, "Save PDF file as:", path) != 0)
        return 0;
    gTreePlotFileName = path;
    printOrSave(dialog, item == kSaveAll, path);
    return 0;
}
#endif

int handleRootingItem(DlgInfo* dialog, int item, intptr_t parameter) {
    const int method = rooting.rootMethod;
    handleRootingButton(dialog, item, parameter);
    // Comparing the method before and after tells whether the button's dialog changed anything; an
    // unchanged method keeps the prepared trees.
    if (rooting.rootMethod != method) {
        gPreview->source.lastTreeOptimized = 0;
        gPreview->source.lastPageOptimized = -1;
        // Trees are rooted when they are prepared, so a new method makes all of them out of date,
        // not just those on the current page.
        std::fill(gPreview->source.prepared.begin(), gPreview->source.prepared.end(), false);
        requestRedraw(*gPreview);
    }
    return 0;
}

// The page format the user accepted: the preview's print record takes it,
// and the page is laid out again for the new paper.
int acceptPageSetup(DlgInfo* dialog) {
    Preview& p = *gPreview;
    if (p.session != nullptr) updatePrtSettings(p.session);
    layOutPane(dialog, p);
    requestRedraw(p);
    return 0;
}

int handlePageSetupButton(DlgInfo* dialog, int, intptr_t) {
    // acceptPageSetup only asks for a redraw; the page is prepared here after the dialog has
    // returned 0, and only if a new format was accepted.
    if (runPageSetupDlg(getDlgInfoWindowRef(dialog), acceptPageSetup, dialog) == 0 && gPreview->needRedraw &&
        !gPreview->inDraw)
        preparePage(dialog, *gPreview);
    return 0;
}

// The font block each Font/Size button sets.
PlotFont& fontOfButton(int item) {
    // Returns a reference into gPlt, so storing a font through it changes the option itself. The
    // default case serves the edge-value button.
    switch (item) {
    case kTitleFont:
        return gPlt.title;
    case kTreeNameFont:
        return gPlt.label;
    case kTaxonFont:
        return gPlt.taxa;
    default:
        return gPlt.brlen;
    }
}

void storeFont(PlotFont& block, const FontChoice& font) {
    std::snprintf(block.name, sizeof block.name, "%s", font.name);
    // A size of 0 leaves the requested size alone, so a block that is sized automatically stays
    // that way.
    if (font.size > 0) block.requestedSize = font.size;
    block.style = (font.bold ? kTextBold : 0u) | (font.italic ? kTextItalic : 0u);
}

// Handed to the font dialog as an untyped pointer. It lives on the stack of handleFontButton and
// is valid only until runFontDlg returns.
struct FontButtonContext {
    DlgInfo* dialog;
    PlotFont* block;
};

// A font applied while the font dialog stays open: stored and shown at once.
void applyPlotFont(const FontChoice& font, void* data) {
    auto* context = static_cast<FontButtonContext*>(data);
    storeFont(*context->block, font);
    requestRedraw(*gPreview);
    if (!gPreview->inDraw) preparePage(context->dialog, *gPreview);
}

// "Font/Size": the system font dialog on the button's font block (a block
// sized automatically opens on the size last drawn).
int handleFontButton(DlgInfo* dialog, int item, intptr_t) {
    PlotFont& block = fontOfButton(item);
    FontChoice font{};
    std::snprintf(font.name, sizeof font.name, "%s", block.name);
    font.size = block.requestedSize > 0 ? block.requestedSize : block.size;
    font.bold = (block.style & kTextBold) != 0;
    font.italic = (block.style & kTextItalic) != 0;
    FontButtonContext context{dialog, &block};
    if (runFontDlg(getDlgInfoWindowRef(dialog), &font, applyPlotFont, &context) == 0) {
        storeFont(block, font);
        requestRedraw(*gPreview);
    }
    return 0;
}

// "Defaults...": the controls show the options as stored, and the pages are
// counted and laid out again from them.
int handlePreviewDefaults(DlgInfo* dialog, int item, intptr_t title) {
    handleChangeDefaults(dialog, item, title);
    Preview& p = *gPreview;
    // The defaults dialog may have stored another plot type, and the plot's type flags have to
    // match it before the page is prepared again.
    initPlotTypeFlags(p.plot, gPlt.type);
    recountPages(dialog, p);
    return 0;
}

// Typing an extent restricts the circle to it.
int handleExtentItem(DlgInfo* dialog, int, intptr_t) {
    // Without the tick, readControls would take the extent as 0 and drop the number just typed.
    checkDlgItem(getDlgRef(dialog), kRestrictExtent, true);
    return 0;
}

// Items without a handler need nothing beyond readControls. The others do something more first,
// such as changing the page, opening a dialog or ticking a related box.
const DlgItemCmd kPreviewItems[] = {
    {kPageCounter, handlePageUpDn, 0},
    {kPageNumber, handlePageEditText, 0},
    {kPlotTypeMenu, handlePlotTypeMenu, 0},
    {kLineWidth, nullptr, 0},
    {kPhylogram, nullptr, 0},
    {kScale, nullptr, 0},
    {kUserBrlens, nullptr, 0},
    {kShowTitle, nullptr, 0},
    {kSetTitle, handleSetTitle, 0},
    {kTitleFont, handleFontButton, 0},
    {kTreeNameFont, handleFontButton, 0},
    {kTaxonFont, handleFontButton, 0},
    {kEdgeValueFont, handleFontButton, 0},
    {kTreeNames, nullptr, 0},
    {kTaxonLabels, nullptr, 0},
    {kRotGroup, nullptr, 0},
    {kAngle, nullptr, 0},
    {kLabelsUp, nullptr, 0},
    {kEdgeValues, nullptr, 0},
    {kDecimals, nullptr, 0},
    {kRotEdgeText, nullptr, 0},
    {kHideTerminal, nullptr, 0},
    {kHMargin, nullptr, 0},
    {kVMargin, nullptr, 0},
    {kOrigin, nullptr, 0},
    {kRestrictExtent, nullptr, 0},
    {kExtent, handleExtentItem, 0},
    {kPagesPerTree, handlePagesPerTree, 0},
    {kRooting, handleRootingItem, 0},
    {kShowPageLayout, handleShowPageLayout, 0},
    {kSeparateSegments, nullptr, 0},
    {54, handlePageSetupButton, 0},
    {55, handlePreviewDefaults, reinterpret_cast<intptr_t>("Tree printing")},
    {kPrintCurrent, handlePrintCurrent, 0},
    {kPrintAll, handlePrintAll, 0},
    {kSaveCurrent, saveTreeGraphics, 0},
    {kSaveAll, saveTreeGraphics, 0},
};

int runPreview(Preview& preview) {
    // Has to be set before the dialog starts, because previewHandler uses it from its first
    // message on.
    gPreview = &preview;
    const DlgHelpInfo help = setDlgHelpInfo("PrintTrees", 0);
    const int result = myModalDialog("PreviewTrees", nullptr, previewHandler, kPreviewItems,
                                     sizeof kPreviewItems / sizeof kPreviewItems[0], kListPlotTreesDialog, 0,
                                     kDlgItemOK, kDlgItemOK, &help, nullptr, 0, 0, nullptr);
    // Ends a session that the clean-up message didn't, for instance if it never arrived; after a
    // normal close the pointer is already null.
    if (preview.session != nullptr) endPrtSession(preview.session);
    finalizePlotDestination(preview.plot);
    // The record belongs to the caller and disappears soon after, so the pointer is cleared for
    // the functions that test it.
    gPreview = nullptr;
    return result;
}

} // namespace

int treePlotDlg(const std::vector<int>& treeNumbers) {
    Preview preview;
    preview.source.treeNumbers = treeNumbers;
    // Trees start empty and unprepared, with one entry for each number; preparePage has them
    // filled in for the page being shown.
    preview.source.trees.assign(treeNumbers.size(), PlotTree());
    preview.source.prepared.assign(treeNumbers.size(), false);
    return runPreview(preview);
}

std::string specialTreeLabel(int kind, int index, int count, bool kernel) {
    switch (kind) {
    case 1:
        return "Strict consensus tree";
    case 2:
        return "Semistrict consensus tree";
    case 3:
    case 13:
        return "Majority-rule consensus tree";
    case 4:
        return "Adams consensus tree";
    case 5:
        return "Bootstrap consensus tree";
    case 6:
        return "Jackknife consensus tree";
    case 7:
        return "SVDQuartets bootstrap consensus";
    case 8: {
        // With a kernel the last tree is the kernel and isn't counted among the subtrees: of four
        // trees, index 3 is the kernel and index 0 reads "Agreement subtree 1 of 3".
        if (kernel && index == count - 1) return "Kernel agreement subtree";
        const int subtrees = kernel ? count - 1 : count;
        if (subtrees <= 1) return "Agreement subtree";
        char text[64];
        std::snprintf(text, sizeof text, "Agreement subtree %d of %d", index + 1, subtrees);
        return text;
    }
    case 9:
        return "NJ tree";
    case 10:
        return "UPGMA tree";
    case 11:
        return "Puzzling consensus tree";
    case 12:
        return "SVDQuartets tree";
    case 14:
        return "SCM supertree";
    default:
        return "";
    }
}

bool specialTreeShowsEdgeValues(int kind) {
    // A list of exceptions: strict, semistrict and Adams consensus trees, the SVDQuartets tree and
    // the supertree show no edge values, while every other number counts as showing them.
    return kind != 1 && kind != 2 && kind != 4 && kind != 12 && kind != 14;
}

int specialTreePlotDlg() {
    const uint32_t count = gSpecialTree.nSpecialSaved;
    DataInfo* data = activeDataInfo();
    if (count == 0 || data == nullptr) return 1;
    Preview preview;
    preview.special = true;
    // The first tree stands for the whole set when choosing between distance and consensus
    // treatment. A single tree of kind 12 is neither.
    const int firstKind = gSpecialTree.specialTags[0];
    preview.firstKind = firstKind;
    // Distance trees carry their lengths; consensus-type trees carry support
    // values on their edges instead.
    const bool distance = firstKind == 9 || firstKind == 10;
    preview.plot.distanceTree = distance;
    preview.plot.consensusTree = !distance && !(count == 1 && firstKind == 12);
    // Counted in a pass of its own because each label names the total: tags 8, 8, 1 give
    // "Agreement subtree 1 of 2", then "2 of 2", then the strict consensus.
    int agreements = 0;
    for (uint32_t i = 0; i < count; ++i)
        agreements += gSpecialTree.specialTags[i] == 8;
    int agreement = 0;
    bool anyEdgeValues = false;
    for (uint32_t i = 0; i < count; ++i) {
        const int kind = gSpecialTree.specialTags[i];
        preview.source.treeNumbers.push_back(int(i) + 1);
        preview.source.trees.push_back(plotTreeFromTree(getSpecialTree(i), data));
        // Marked as prepared at once, since drawTreePreviewPage refuses trees that aren't and
        // preparePage doesn't fetch special ones.
        preview.source.prepared.push_back(true);
        preview.source.labels.push_back(
            gPlt.showType ? specialTreeLabel(kind, kind == 8 ? agreement : 0, agreements, false) : "");
        if (kind == 8) ++agreement;
        anyEdgeValues = anyEdgeValues || specialTreeShowsEdgeValues(kind);
    }
    if (distance)
        preview.plot.flags |=
            kPlotFlagEdgeValuesAvailable | kPlotFlagBrlensAvailable | kPlotFlagObtainLengths;
    else if (preview.plot.consensusTree && anyEdgeValues)
        preview.plot.flags |= kPlotFlagEdgeValuesAvailable;
    return runPreview(preview);
}

int graphicalTreePlot(int which) {
    if (which != 0) return specialTreePlotDlg();
    const uint32_t count = numTreesInMainBuffer(nullptr);
    if (count == 0) return 1;
    std::vector<int> numbers;
    // Tree numbers start at 1, unlike the zero-based indexes used for the trees inside the
    // preview.
    for (uint32_t i = 1; i <= count; ++i)
        numbers.push_back(int(i));
    return treePlotDlg(numbers);
}

int drawTreePreviewPage(DrawContext* context) {
    if (gPreview == nullptr) return 1;
    Preview& p = *gPreview;
    if (p.pageError || p.source.trees.empty()) return 1;
    int first = p.index, pageRow = 0, pageColumn = 0, howMany = 1;
    if (p.source.treesPerPage > 1) {
        first = p.index * p.source.treesPerPage;
        howMany = p.source.treesPerPage;
    } else if (p.source.pagesPerTree > 1 && !p.source.pageLayoutView) {
        // With 2 rows of 3 pages per tree, index 10 is tree 1 with a rest of 4, which is row 1 and
        // column 1, both from 0.
        first = p.index / p.source.pagesPerTree;
        const int rest = p.index % p.source.pagesPerTree;
        pageRow = rest / std::max(1, gPlt.pageColsPerTree);
        pageColumn = rest % std::max(1, gPlt.pageColsPerTree);
    }
    std::vector<PlotTree> trees;
    std::vector<std::string> labels;
    // The last page may hold fewer trees than the others: ten trees at 4 per page leave trees 8
    // and 9 for page 2.
    for (int k = first; k < first + howMany && size_t(k) < p.source.trees.size(); ++k) {
        // One unprepared tree fails the whole page, so that no page appears with an empty place in
        // it.
        if (!p.source.prepared[size_t(k)]) return 1;
        trees.push_back(p.source.trees[size_t(k)]);
        if (p.special ? gPlt.showType : gPlt.numbers) labels.push_back(p.source.labels[size_t(k)]);
    }
    std::string message;
    // One page of a tree spread over several: the parts of the tree on the
    // neighbouring pages stay out of its margins, but for a sixteenth of an
    // inch round the page.
    const bool onePageOfMany = p.source.pagesPerTree > 1 && !p.source.pageLayoutView;
    if (onePageOfMany) {
        const float ux = unitsPerInchX(context), uy = unitsPerInchY(context);
        const float hm = float(gPlt.hMargin) * ux, vm = float(gPlt.vMargin) * uy;
        // The clipping applies to this page only; the state is restored whether or not the drawing
        // succeeded, so later drawing in the same context isn't cut off. At 72 units to the inch
        // the area grows by 4.5 on each side, 9 in all.
        saveGraphicsState(context);
        setClippingToCGRect(context,
                            GRectF{hm - ux / 16, vm - uy / 16, context->paperRect.width - 2 * hm + ux / 8,
                                   context->paperRect.height - 2 * vm + uy / 8});
    }
    const int drawn = plotTreePage(context, trees, 0, p.plot, pageRow, pageColumn, labels, &message);
    if (onePageOfMany) restoreGraphicsState(context);
    return drawn;
}

TreePreviewState treePreviewState() {
    TreePreviewState state;
    // With no dialog open the caller gets the state as constructed.
    if (gPreview == nullptr) return state;
    state.open = true;
    state.index = gPreview->index;
    state.count = gPreview->count;
    state.pageError = gPreview->pageError;
    state.pagesPrepared = gPreview->pagesPrepared;
    state.pageSerial = gPreview->pageSerial;
    state.lastTreeOptimized = gPreview->source.lastTreeOptimized;
    state.paneBounds = gPreview->paneBounds;
    state.paneScale = gPreview->paneScale;
    // The paper's fields are filled only while a print record exists, as the units and the shown
    // area are taken from its context.
    if (gPreview->session != nullptr && gPreview->session->context != nullptr) {
        state.paperRect = gPreview->session->context->paperRect;
        state.unitsPerInchX = unitsPerInchX(gPreview->session->context);
        state.unitsPerInchY = unitsPerInchY(gPreview->session->context);
        state.shownRect = shownArea(*gPreview);
    }
    if (gPreview->source.pageLayoutView) {
        state.pageRows = std::max(1, gPlt.pageRowsPerTree);
        state.pageColumns = std::max(1, gPlt.pageColsPerTree);
    }
    return state;
}
