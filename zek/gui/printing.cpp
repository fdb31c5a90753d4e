// Print records over the platform's print jobs, and the page grid control.
#include "zek/gui/printing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "zek/gui/dialogs.h"
#include "zek/gui/platform_app.h"
#include "zek/gui/platform_dialogs.h"
#include "zek/gui/platform_files.h"

// ---- print records ---------------------------------------------------------------------

PrtSession* beginPrtSession() {
    // Zeroed memory gives the starting state that later code relies on: status 0, not cancelled,
    // no document begun, null job and print function.
    auto* session = static_cast<PrtSession*>(std::calloc(1, sizeof(PrtSession)));
    if (session == nullptr) return nullptr;
    session->context = static_cast<DrawContext*>(std::calloc(1, sizeof(DrawContext)));
    session->collatedCopies = 1;
    session->perPageCopies = 1;
    if (beginPrtSessionNative(session) != 0) {
        // The native end also runs after a failed begin, so it must cope with a record whose job
        // was not fully made.
        endPrtSessionNative(session);
        std::free(session->context);
        std::free(session);
        return nullptr;
    }
    // A missing drawing context is not fatal here: the status makes printPageRange return before
    // it draws, and endPrtSession reports the failure.
    if (session->context == nullptr) session->status = 1;
    return session;
}

int endPrtSession(PrtSession* session) {
    if (session == nullptr) return 0;
    endPrtSessionNative(session);
    // Read after the native end, so a failure stored while the job closes still counts, and copied
    // because the record is freed before the return.
    int status = session->status;
    if (status != 0 && !session->cancelled) showPrintingError(status, session->platformError);
    disposeGraphicsStateNative();
    std::free(session->context);
    std::free(session);
    return status;
}

int getPageRange(PrtSession* session) {
    int status = getPageRangeNative(session);
    // An earlier failure keeps its own code; this one is stored only when the status is still 0.
    if (status != 0 && session->status == 0) {
        session->status = 1;
        session->platformError = status;
    }
    // With pageCount 10 a last page of 9999 becomes 10; a pageCount of 0 leaves the range as the
    // platform gave it.
    if (session->pageCount > 0 && session->lastPage > session->pageCount)
        session->lastPage = session->pageCount;
    return session->status;
}

// Records the platform's result of one step; a cancel is no failure.
static bool stepFailed(PrtSession* session, int result) {
    if (result == 0) return false;
    if (result == kUserCanceledErr || result == kPrintingCanceled) {
        // The status stays 0, so the caller stops on the true result yet printPageRange returns 0
        // after a cancel.
        session->cancelled = true;
    } else if (session->status == 0) {
        session->status = 1;
        session->platformError = result;
    }
    return true;
}

int printPageRange(PrtSession* session, int (*drawPage)(PrtSession* session, int page)) {
    if (session->status != 0 || getPageRange(session) != 0) return session->status;
    // A document that did not begin is not ended, hence the return before the loop.
    if (stepFailed(session, beginPrintDocument(session))) return session->status;
    session->documentBegun = true;
    // A copy count of zero or less prints once.
    int collated = std::max(1, session->collatedCopies);
    int perPage = std::max(1, session->perPageCopies);
    bool stop = false;
    // Pages 1 to 2 with collatedCopies 2 and perPageCopies 2 come out as 1 1 2 2 1 1 2 2.
    for (int copy = 0; copy < collated && !stop; ++copy)
        for (int page = session->firstPage; page <= session->lastPage && !stop; ++page)
            for (int k = 0; k < perPage && !stop; ++k) {
                if (stepFailed(session, beginPrintPage(session))) {
                    // Leaves before endPrintPage, which pairs only with a page that began.
                    stop = true;
                    break;
                }
                int drawn = drawPage(session, page);
                // Strokes any path drawPage left pending while its page is still open.
                strokePath(session->context);
                // The page is ended before the drawing result is judged, so a failed drawing still
                // closes its page. When both fail, the code of endPrintPage is the one recorded.
                stop = stepFailed(session, endPrintPage(session)) || stepFailed(session, drawn);
            }
    // Reached after a stop as well, so a begun document is always ended; a failure here does not
    // replace an earlier one.
    stepFailed(session, endPrintDocument(session));
    session->documentBegun = false;
    return session->status;
}

// ---- the page grid control ----------------------------------------------------------------

PageGridCells pageGridCells(int controlWidth, int controlHeight, const PageGridState& state, int value,
                            int frame) {
    PageGridCells cells{};
    // The lower bound of 1 keeps the divisions below defined when both the value and the displayed
    // size are zero. With 4 rows displayed and 6 selected, a height of 83 and frame 3 give 6 rows
    // of 80 / 6, about 13.3.
    cells.rows = std::max(std::max(state.displayedRows, gridValueRows(value)), 1);
    cells.columns = std::max(std::max(state.displayedColumns, gridValueColumns(value)), 1);
    cells.cellWidth = float(controlWidth - frame) / float(cells.columns);
    cells.cellHeight = float(controlHeight - frame) / float(cells.rows);
    return cells;
}

GridCell pageGridCellAt(const PageGridCells& cells, float x, float y) {
    GridCell cell{};
    // With cells 20 high, y = 45 gives floor(2.25) + 1 = row 3. The clamp below moves points on
    // the frame or outside the grid to the nearest edge cell.
    cell.row = int(std::floor(y / cells.cellHeight)) + 1;
    cell.column = int(std::floor(x / cells.cellWidth)) + 1;
    cell.row = std::clamp(cell.row, 1, cells.rows);
    cell.column = std::clamp(cell.column, 1, cells.columns);
    return cell;
}

void drawPageGrid(DrawContext* context, int controlWidth, int controlHeight, const PageGridState& state,
                  int value) {
    PageGridCells cells = pageGridCells(controlWidth, controlHeight, state, value);
    StdColor grey = {"", 0.7f, 0.7f, 0.7f};
    ColorRef fill = createColorRefFromRGBValue(&grey);
    ColorRef black = createColorRefFromRGBValue(getStdColor(3));
    // Finishes the caller's pending path before the colours and line width change.
    strokePath(context);
    saveGraphicsState(context);
    setFillColor(context, fill);
    // Filled first, so that the frame and inner lines stay visible over the grey.
    fillRectF(context, makeCGRect(0, 0, gridValueColumns(value) * cells.cellWidth,
                                  gridValueRows(value) * cells.cellHeight));
    float width = cells.columns * cells.cellWidth;
    float height = cells.rows * cells.cellHeight;
    setStrokeColor(context, black);
    setLineWidth(context, 0.5f);
    strokeRectF(context, makeCGRect(0, 0, width, height));
    beginPath(context);
    // Starts at 1 and stops before the last edge, since the frame already draws the outer lines.
    for (int r = 1; r < cells.rows; ++r)
        drawLine(context, 0, r * cells.cellHeight, width, r * cells.cellHeight);
    for (int c = 1; c < cells.columns; ++c)
        drawLine(context, c * cells.cellWidth, 0, c * cells.cellWidth, height);
    // Must come before the state is restored, or pending lines would lose the 0.5 width and the
    // black.
    strokePath(context);
    restoreGraphicsState(context);
    releaseColorRef(fill);
    releaseColorRef(black);
}

int setupGridControl() {
    return setupGridControlNative();
}

// The states of the grid controls made so far, by control: a control made
// later at the same address takes the slot over when it is initialised.
static std::map<ControlRef, PageGridState>& gridStates() {
    // Map entries keep their address when others are added, so the pointers held by the controls
    // stay valid; nothing here erases an entry.
    static std::map<ControlRef, PageGridState> states;
    return states;
}

PageGridState* pageGridStateOf(ControlRef control) {
    // The cast is unchecked: pass only controls whose user data was set by initPageGridControl.
    return control != nullptr ? static_cast<PageGridState*>(getCtlUserData(control)) : nullptr;
}

int initPageGridControl(DialogRef dialog, int item, int rows, int columns, int displayedRows,
                        int displayedColumns, int cellHeight, int cellWidth) {
    ControlRef control = getDlgControl(dialog, item);
    if (control == nullptr) return 1;
    // The record holds cellWidth before cellHeight, the reverse of this function's parameters.
    PageGridState* state = &gridStates()[control];
    *state = PageGridState{cellWidth, cellHeight, displayedRows, displayedColumns};
    // Attached before the size and value are set, so that code run by those calls can already find
    // the state.
    setCtlUserData(control, state);
    sizeGridControlNative(dialog, item, displayedColumns * cellWidth, displayedRows * cellHeight);
    setDlgCtlValue(dialog, item, packGridValue(rows, columns));
    return 0;
}

void setDlgGridControlValue(DialogRef dialog, int item, int rows, int columns) {
    // 3 rows and 2 columns pack to 3 × 256 + 2 = 770; columns must stay within 255, as higher bits
    // are masked off.
    setDlgCtlValue(dialog, item, packGridValue(rows, columns));
    forceControlRedraw(getDlgControl(dialog, item));
}

GridCell handleDlgGridControlClick(DialogRef dialog, int item) {
    // No coordinates are needed, because pageGridMouseDown stores the new value before it sends
    // the item command.
    int value = getDlgCtlValue(dialog, item);
    return GridCell{gridValueRows(value), gridValueColumns(value)};
}

// The running dialog whose platform dialog this is.
static DlgInfo* dialogOfRef(DialogRef ref) {
    for (DlgInfo* d = topDialog(); d != nullptr; d = d->enclosing)
        if (d->dialogRef == ref) return d;
    return nullptr;
}

bool pageGridMouseDown(DialogRef dialog, int item, float x, float y) {
    ControlRef control = getDlgControl(dialog, item);
    PageGridState* state = pageGridStateOf(control);
    if (state == nullptr) return false;
    // The control keeps the size it was given when it was set up.
    int value = getDlgCtlValue(dialog, item);
    // The old value takes part, so a selection larger than the displayed grid is matched against
    // its smaller cells.
    PageGridCells cells = pageGridCells(state->displayedColumns * state->cellWidth,
                                        state->displayedRows * state->cellHeight, *state, value);
    GridCell cell = pageGridCellAt(cells, x, y);
    // A click on the current corner cell causes no redraw and no command.
    if (cell.row == gridValueRows(value) && cell.column == gridValueColumns(value)) return false;
    setDlgGridControlValue(dialog, item, cell.row, cell.column);
    // A dialog not among the running ones gets the new value but no command.
    if (DlgInfo* d = dialogOfRef(dialog)) handleUserDialogCmd(item, d);
    return true;
}
