// Print records and the page grid control.
//
// A print job goes through a PrtSession: the platform's job, its settings
// and page format, and the drawing context of the printed page.  Callers:
//   PrtSession* s = beginPrtSession();           // null: end quietly
//   setPrintJobName(s, name);                    // optional
//   if (updatePrtSettings(s) == 0) {             // page rectangles
//       s->print = myPrintFunction;              // calls printPageRange
//       s->pageCount = n;
//       runPrintSession(s);                      // print dialog, then print
//   }
//   endPrtSession(s);                            // reports a failure
//
// The page grid control chooses a rectangle of rows × columns (pages down ×
// pages across, or trees per page) in a small grid: a click selects the
// rectangle from the top-left cell to the clicked one.  Its value packs both:
// rows × 256 + columns.
#pragma once

#include <cstdint>

#include "zek/gui/drawing.h"
#include "zek/gui/gui_types.h"

struct PlatformPrintJob; // the platform's print job and print settings

struct PrtSession {
    DrawContext* context;              // of the printed page, allocated with the record
    int (*print)(PrtSession* session); // prints the pages once the user confirmed
    void* data;                        // the caller's, for the print function
    int firstPage;                     // chosen in the print dialog (1-based)
    int lastPage;                      // never beyond pageCount
    int pageCount;                     // the caller's total
    int status;                        // 0 good, 1 failed
    int platformError;                 // the platform's code of the first failure
    bool documentBegun;
    bool cancelled; // a cancelled job reports no error
    bool preview;   // the record only serves to compute page rectangles
    int collatedCopies;
    int perPageCopies;
    PlatformPrintJob* job;
    PageFormatRef pageFormat;
};

// ---- print records -------------------------------------------------------------------

// A new record with its drawing context and the platform's job; both copy
// counts 1.  Null when the platform's job cannot be made; a record without
// drawing context has status 1.
PrtSession* beginPrtSession();
// Ends the platform's job, reports a failed status (unless cancelled),
// frees the record; returns the status (0 for null).
int endPrtSession(PrtSession* session);
// Reads the chosen page range into the record; returns and stores the
// status.
int getPageRange(PrtSession* session);
// The body of a print function: reads the page range, begins the document,
// draws each page of the range (all pages collatedCopies times over, each
// page perPageCopies times in a row) through drawPage, checks the platform's
// state after each page, and ends the document.  Stops at the first failure
// or cancel.  Returns the session's status.
int printPageRange(PrtSession* session, int (*drawPage)(PrtSession* session, int page));

// ---- the page grid control -------------------------------------------------------------

// The packed value: rows in the bits above the low 8, columns in the low 8.
constexpr int kMinGridValue = 257; // one row, one column
constexpr int kMaxGridValue = 2147483647;
inline int packGridValue(int rows, int columns) {
    return (rows & 0xFFFFFF) << 8 | (columns & 0xFF);
}
inline int gridValueRows(int value) {
    return value >> 8;
}
inline int gridValueColumns(int value) {
    return value & 0xFF;
}

// What the control keeps beside its value.
struct PageGridState {
    int cellWidth; // pixels, as first laid out
    int cellHeight;
    int displayedRows; // the grid's own size
    int displayedColumns;
};

// The cells as drawn now: a selection larger than the displayed grid makes
// the cells smaller so that the whole selection shows.  frame is what the
// control's outline takes of its width and height: 3 for the drawn frame
// and its shadow, 2 for the Windows control's one-pixel frame.
struct PageGridCells {
    float cellWidth;
    float cellHeight;
    int rows; // lines drawn: max(displayed, selected)
    int columns;
};
PageGridCells pageGridCells(int controlWidth, int controlHeight, const PageGridState& state, int value,
                            int frame = 3);
// The cell under a point of the control (1-based row and column).
struct GridCell {
    int row;
    int column;
};
GridCell pageGridCellAt(const PageGridCells& cells, float x, float y);
// Draws the grid of a control of that size with the selection value: the
// selected rectangle filled in 70 % grey, the frame, the inner lines.
void drawPageGrid(DrawContext* context, int controlWidth, int controlHeight, const PageGridState& state,
                  int value);

// Makes the control known to the platform once: 0, or 1 when it cannot be.
int setupGridControl();
// Prepares the control of a dialog item: its state, its size (displayed
// columns × cell width by displayed rows × cell height, and the platform's
// frame; the item keeps its place), its range and value.  Returns 0, or 1
// when the item is not there.
int initPageGridControl(DialogRef dialog, int item, int rows, int columns, int displayedRows,
                        int displayedColumns, int cellHeight, int cellWidth);
void setDlgGridControlValue(DialogRef dialog, int item, int rows, int columns);
// The selection after a click (the item handler of the control calls it).
GridCell handleDlgGridControlClick(DialogRef dialog, int item);
// A mouse click at (x, y) in the control's own coordinates: when it selects
// another corner cell the value changes, the control is redrawn and the
// dialog receives the control's item command.  Returns whether the value
// changed.  The platform's event handling of the control calls it.
bool pageGridMouseDown(DialogRef dialog, int item, float x, float y);
// The state kept with a grid control, or null.
PageGridState* pageGridStateOf(ControlRef control);
