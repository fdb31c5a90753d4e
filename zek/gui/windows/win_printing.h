// The Windows layer's printing beyond the operations of platform_files.h:
// the copies chosen in the Print dialog, the plan and drawing of an editor
// document's printed pages, and the abort dialog that shows what is printing
// and lets the user cancel it.
#pragma once

#include <windows.h>

#include <vector>

struct DocInfo;
struct PrtSession;

// How often the pages print: the whole range collated times over, and each
// page perPage times in a row.  Both at least 1.
struct PrintCopies {
    int collated;
    int perPage;
};
// The copies of a confirmed Print dialog: its copy count and collate choice
// (PRINTDLGA nCopies and PD_COLLATE) and those of the printer settings it
// returned (DEVMODE dmCopies and dmCollate).  On Windows Vista and later
// the driver may take the count and collation into the settings, so there
// the larger count serves and the settings' collation wins when they ask
// for it.
PrintCopies printCopies(int dialogCopies, bool dialogCollate, int settingsCopies, bool settingsCollate,
                        bool vistaOrLater);
// The pages first to last in the order they print.
std::vector<int> printedPageOrder(int first, int last, const PrintCopies& copies);

// Where an editor document's text goes on a printed page, in printer pixels.
struct EditorPageLayout {
    int marginX; // half an inch from the printable area's left and top edges
    int marginY;
    int printableWidth; // HORZRES: "Page n" ends a margin from its right edge
    int headerLine;     // line heights (height and external leading) of the header
    int bodyLine;       // and of the text
    int tabStop;        // one tab: the document's tab width in average characters
    int linesPerPage;   // at least 1
};
// The layout on a printable area of horzRes × vertRes pixels at dpiX × dpiY
// dots per inch: below the header's three lines the text takes the height
// less an inch and three more lines.
EditorPageLayout editorPageLayout(int dpiX, int dpiY, int horzRes, int vertRes, int headerLine, int bodyLine,
                                  int aveCharWidth, int tabWidth);
// The pages that lines of text fill (at least 1).
int editorPageCount(int lines, int linesPerPage);
// A line buffer that failed to grow to the longest line: the code of the
// printing error.
constexpr int kLineBufferError = 1234;
// Draws page (from 1) of the editor control's text into dc: the document's
// name, "Page n" right-aligned and the date in the header font, then the
// page's lines in the body font.  buffer holds a line; it starts at 1024
// bytes and grows to the longest line.  0, or kLineBufferError.
int drawEditorPage(HDC dc, const EditorPageLayout& layout, HFONT header, HFONT body, const char* name,
                   const char* date, HWND edit, int page, std::vector<char>& buffer);

// Prints the editor window's text: a new print session named after the
// document (unless untitled is set), the Print dialog owned by window, then
// the pages.  0, or 1 when no print session can be made (without a printer,
// which the system has told the user).
int printEditorDocument(DocInfo* doc, HWND window, HWND edit, bool untitled);

// The abort dialog ("PRINT_DIALOG") over the session's owner window, which
// it disables until the session ends: titled with the job's name, it shows
// the printer's driver and device; its Cancel button ends the job with
// status 2.  Sets the session's abort procedure on its device context.
void showPrintAbortDialog(PrtSession* session);
// The abort dialog while a session prints, else null.
HWND printAbortDialog();
// Whether the user cancelled the session through the abort dialog.
bool printingCancelled(const PrtSession* session);
// The device's abort procedure: keeps the program's windows answering while
// the driver works; false once the user cancelled.
BOOL CALLBACK printAbortProc(HDC dc, int error);
// Runs a print session on a printer device context that the Print dialog
// returned (owned by the session from then on): the printer's measures, the
// copies, the abort dialog, then the session's print function.  The
// session's status.
int printOnDevice(PrtSession* session, HDC dc, const PrintCopies& copies);
// Replaces the stored printer settings (a DEVMODE and a DEVNAMES block, as
// the Print and Page Setup dialogs return them); they are the process's
// from then on and freed by killPrintingSystem.
void setPrinterSettings(HGLOBAL devMode, HGLOBAL devNames);
// Makes the stored printer settings from the default printer when there are
// none yet.  False when there is no printer: the system tells the user so
// when warn is set.
bool getDefaultPageSetup(bool warn);
// What Page Setup starts from and keeps: the margins, in hundredths of a
// millimetre when the user's locale measures in millimetres (metric), else
// in thousandths of an inch; an inch on each side until the user sets them.
struct PageSetupValues {
    RECT margins;
    bool metric;
};
PageSetupValues pageSetupValues();
// The page range "from" to "to" chosen in the Print dialog, as the dialog
// leaves it in the session's job (PD_PAGENUMS).
void setPrintDialogRange(PrtSession* session, int from, int to);
// The window that owns the session's dialogs (the frame window unless set).
void setPrintOwner(PrtSession* session, HWND owner);
