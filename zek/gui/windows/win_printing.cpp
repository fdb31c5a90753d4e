// The Windows layer's printing: the stored printer settings (DEVMODE and
// DEVNAMES from the page-setup and print dialogs), print jobs on a printer
// device context with the abort dialog that lets the user cancel them, page
// rectangles from the printer's measures, and the printing of editor
// documents.  A machine without a printer (wine has none) gets the printing
// error; nothing prints and nothing else happens.
#include "zek/gui/windows/win_printing.h"

#include <commdlg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "zek/base/memory.h"
#include "zek/gui/document.h"
#include "zek/gui/drawing.h"
#include "zek/gui/platform_files.h"
#include "zek/gui/printing.h"
#include "zek/gui/windows/win_drawing.h"
#include "zek/gui/windows/win_resources.h"
#include "zek/gui/windows/win_state.h"
#include "zek/io/file_names.h"
#include "zek/io/messages.h"
#include "zek/io/user_activity.h"

// The program's date and time text (zek/base/time_info.h, whose timer type
// clashes with the graphical layer's).
const char* getDateTimeString();

struct PlatformPageFormat {
    HGLOBAL devMode = nullptr;
    HGLOBAL devNames = nullptr;
    // The user's locale measures in millimetres: the margins are in
    // hundredths of a millimetre, else in thousandths of an inch, as the
    // Page Setup dialog shows them.
    bool metric = false;
    bool measured = false; // the locale was read
    RECT margins{1000, 1000, 1000, 1000};
};

struct PlatformPrintJob {
    std::string name = "Untitled";
    HWND owner = nullptr; // of the Print and abort dialogs; null: the frame window
    HDC dc = nullptr;
    PRINTDLGA dialog{};
    PlatformGraphics* graphics = nullptr;
    bool cancel = false; // set by the abort dialog's Cancel
};

namespace {

PlatformPageFormat& format() {
    static PlatformPageFormat f;
    return f;
}

// The abort dialog and the session it belongs to: one at a time.
HWND gAbortDialog = nullptr;
PrtSession* gPrinting = nullptr;

// The margins' unit from the user's locale, once: an inch on each side by
// default.
void readMeasure(PlatformPageFormat& f) {
    if (f.measured) return;
    char measure[4] = "";
    f.metric = GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, measure, sizeof measure) > 0 &&
               measure[0] == '0';
    const LONG inch = f.metric ? 2540 : 1000;
    f.margins = RECT{inch, inch, inch, inch};
    f.measured = true;
}

// The stored settings are freed when the process ends.
void freeAtExit() {
    static const bool registered = std::atexit(killPrintingSystem) == 0;
    (void)registered;
}

} // namespace

bool getDefaultPageSetup(bool warn) {
    PlatformPageFormat& f = format();
    readMeasure(f);
    if (f.devNames != nullptr) return true;
    PAGESETUPDLGA psd{};
    psd.lStructSize = sizeof psd;
    psd.Flags = PSD_RETURNDEFAULT | (warn ? 0 : PSD_NOWARNING);
    if (!PageSetupDlgA(&psd)) return false;
    f.devMode = psd.hDevMode;
    f.devNames = psd.hDevNames;
    freeAtExit();
    return f.devNames != nullptr;
}

PageSetupValues pageSetupValues() {
    PlatformPageFormat& f = format();
    readMeasure(f);
    return PageSetupValues{f.margins, f.metric};
}

namespace {

HDC createPrinterIC() {
    PlatformPageFormat& f = format();
    if (f.devNames == nullptr) return nullptr;
    auto* names = static_cast<DEVNAMES*>(GlobalLock(f.devNames));
    auto* mode = f.devMode != nullptr ? static_cast<DEVMODEA*>(GlobalLock(f.devMode)) : nullptr;
    const char* base = reinterpret_cast<const char*>(names);
    HDC ic = CreateICA(base + names->wDriverOffset, base + names->wDeviceOffset, base + names->wOutputOffset,
                       mode);
    if (mode != nullptr) GlobalUnlock(f.devMode);
    GlobalUnlock(f.devNames);
    return ic;
}

// The window that owns the job's dialogs: the top-level window of the one
// given (an editor window's frame), so that disabling it while the job
// prints also stops a second job from being started from its menus.
HWND ownerOf(const PlatformPrintJob* job) {
    HWND owner = job != nullptr && job->owner != nullptr ? GetAncestor(job->owner, GA_ROOT) : nullptr;
    return owner != nullptr ? owner : win::state().frame;
}

// A failing step: status 1, the first failing result kept.
int failed(PrtSession* session, int result) {
    if (session->status == 0) {
        session->status = 1;
        session->platformError = result;
    }
    return session->status;
}

} // namespace

int beginPrtSessionNative(PrtSession* session) {
    session->job = new PlatformPrintJob;
    session->pageFormat = &format();
    return 0;
}

void endPrtSessionNative(PrtSession* session) {
    PlatformPrintJob* job = session->job;
    if (job == nullptr) return;
    if (gPrinting == session) {
        if (gAbortDialog != nullptr) {
            EnableWindow(ownerOf(job), TRUE);
            DestroyWindow(gAbortDialog);
            gAbortDialog = nullptr;
        }
        gPrinting = nullptr;
    }
    if (session->context != nullptr && session->context->graphics == job->graphics)
        session->context->graphics = nullptr;
    winReleaseGraphics(job->graphics);
    if (job->dc != nullptr) DeleteDC(job->dc);
    delete job;
    session->job = nullptr;
}

void setPrintJobName(PrtSession* session, const char* name) {
    if (session != nullptr && session->job != nullptr)
        session->job->name =
            name != nullptr && name[0] != '\0' ? std::string(name).substr(0, 259) : "Untitled";
}

void setPrinterSettings(HGLOBAL devMode, HGLOBAL devNames) {
    // The dialogs hand back the blocks they were given or free them when
    // they make new ones.
    format().devMode = devMode;
    format().devNames = devNames;
    freeAtExit();
}

void setPrintOwner(PrtSession* session, HWND owner) {
    if (session != nullptr && session->job != nullptr) session->job->owner = owner;
}

int updatePrtSettings(PrtSession* session) {
    if (session == nullptr || session->context == nullptr) return 1;
    HDC ic = session->job != nullptr && session->job->dc != nullptr ? session->job->dc : nullptr;
    const bool own = ic == nullptr;
    if (own && getDefaultPageSetup(!session->preview)) ic = createPrinterIC();
    DrawContext* c = session->context;
    if (ic == nullptr) {
        // Without a printer a preview still shows its pages: on US Letter
        // paper in points with quarter-inch unprintable edges.  Printing
        // itself reports the missing printer.
        if (!session->preview) return 1;
        c->pageRect = GRectF{0, 0, 576, 756};
        c->paperRect = GRectF{-18, -18, 612, 792};
        c->unitsPerInchX = c->unitsPerInchY = 72;
        return 0;
    }
    // The printer's pixels are the page's units.
    c->unitsPerInchX = float(GetDeviceCaps(ic, LOGPIXELSX));
    c->unitsPerInchY = float(GetDeviceCaps(ic, LOGPIXELSY));
    c->pageRect = GRectF{0, 0, float(GetDeviceCaps(ic, HORZRES)), float(GetDeviceCaps(ic, VERTRES))};
    c->paperRect =
        GRectF{-float(GetDeviceCaps(ic, PHYSICALOFFSETX)), -float(GetDeviceCaps(ic, PHYSICALOFFSETY)),
               float(GetDeviceCaps(ic, PHYSICALWIDTH)), float(GetDeviceCaps(ic, PHYSICALHEIGHT))};
    if (own) DeleteDC(ic);
    return 0;
}

PrintCopies printCopies(int dialogCopies, bool dialogCollate, int settingsCopies, bool settingsCollate,
                        bool vistaOrLater) {
    int n = std::max(dialogCopies, 1);
    if (vistaOrLater) {
        n = std::max(n, settingsCopies);
        if (settingsCollate) return PrintCopies{n, 1};
    }
    return dialogCollate ? PrintCopies{n, 1} : PrintCopies{1, n};
}

std::vector<int> printedPageOrder(int first, int last, const PrintCopies& copies) {
    std::vector<int> pages;
    for (int copy = 0; copy < std::max(copies.collated, 1); ++copy)
        for (int page = first; page <= last; ++page)
            for (int k = 0; k < std::max(copies.perPage, 1); ++k)
                pages.push_back(page);
    return pages;
}

int printOnDevice(PrtSession* session, HDC dc, const PrintCopies& copies) {
    PlatformPrintJob* job = session->job;
    job->dc = dc;
    job->graphics = winCreateGraphics(dc, float(GetDeviceCaps(dc, LOGPIXELSY)) / 72.0f);
    if (session->context != nullptr) session->context->graphics = job->graphics;
    updatePrtSettings(session);
    session->collatedCopies = copies.collated;
    session->perPageCopies = copies.perPage;
    showPrintAbortDialog(session);
    if (session->status == 0 && session->print != nullptr) session->print(session);
    return session->status;
}

int runPrintSession(PrtSession* session) {
    PlatformPrintJob* job = session->job;
    if (job == nullptr) return 1;
    gPrinting = session;
    session->status = 0;
    // Without a printer the system has said so (and asked the user to
    // install one): nothing prints and there is nothing more to report.
    if (!getDefaultPageSetup(true)) return 1;
    const int maximum = session->pageCount > 0 ? session->pageCount : 999;
    PRINTDLGA& pd = job->dialog;
    pd = PRINTDLGA{};
    // The 64-bit structure's own size (the 32-bit one is 66 bytes).
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = ownerOf(job);
    pd.hDevMode = format().devMode;
    pd.hDevNames = format().devNames;
    pd.Flags = PD_RETURNDC | PD_COLLATE | PD_NOSELECTION;
    pd.nFromPage = 1;
    pd.nToPage = WORD(maximum);
    pd.nMinPage = 1;
    pd.nMaxPage = WORD(maximum);
    pd.nCopies = 1;
    // The busy cursor from the dialog to the end of the job.
    struct BusyCursor {
        HCURSOR before = SetCursor(LoadCursor(nullptr, IDC_WAIT));
        ~BusyCursor() { SetCursor(before); }
    } busy;
    if (!PrintDlgA(&pd)) {
        const DWORD error = CommDlgExtendedError();
        if (error == 0) {
            session->cancelled = true;
            return kUserCanceledErr;
        }
        // The dialog failed: the printing error says so.
        return failed(session, int(error));
    }
    setPrinterSettings(pd.hDevMode, pd.hDevNames);
    if (pd.hDC == nullptr) return failed(session, int(CommDlgExtendedError()));
    int settingsCopies = 1;
    bool settingsCollate = false;
    if (auto* mode = pd.hDevMode != nullptr ? static_cast<DEVMODEA*>(GlobalLock(pd.hDevMode)) : nullptr) {
        if (mode->dmFields & DM_COPIES) settingsCopies = mode->dmCopies;
        if (mode->dmFields & DM_COLLATE) settingsCollate = mode->dmCollate == DMCOLLATE_TRUE;
        GlobalUnlock(pd.hDevMode);
    }
    const PrintCopies copies = printCopies(pd.nCopies, (pd.Flags & PD_COLLATE) != 0, settingsCopies,
                                           settingsCollate, isVistaOrLater());
    return printOnDevice(session, pd.hDC, copies);
}

int runPrintSessionToFile(PrtSession*, const char*) {
    return 1; // plots are saved as metafiles on Windows, not as PDF
}

namespace {

bool endsWithWmf(const char* path) {
    const size_t n = std::strlen(path);
    return n >= 4 && _stricmp(path + n - 4, ".wmf") == 0;
}

// The page's enhanced metafile converted to the old format against the
// reference context, written raw into the file.
bool writeOldMetafile(HENHMETAFILE page, HDC reference, const char* file) {
    const UINT size = GetWinMetaFileBits(page, 0, nullptr, MM_ANISOTROPIC, reference);
    if (size == 0) return false;
    auto* bits = static_cast<BYTE*>(allocBlock(size));
    if (bits == nullptr) return false;
    bool ok = GetWinMetaFileBits(page, size, bits, MM_ANISOTROPIC, reference) == size;
    if (ok) {
        HANDLE h =
            CreateFileA(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        ok = h != INVALID_HANDLE_VALUE && WriteFile(h, bits, size, &written, nullptr) && written == size;
        if (h != INVALID_HANDLE_VALUE && !CloseHandle(h)) ok = false;
    }
    deallocBlock(bits);
    return ok;
}

// A save that failed, in the words of the file errors where there are
// some.
void reportSaveFailure(DWORD error, const char* name) {
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        showFileError(-5000, name);
        break;
    case ERROR_PATH_NOT_FOUND:
        showFileError(-120, name);
        break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        showFileError(-34, name);
        break;
    default:
        errorMsg(164, "Unable to create file \"%s\"", name);
    }
}

} // namespace

int savePageAsMetafile(const char* path, const GRectF& paper, int (*draw)(DrawContext* context),
                       float unitsPerInchX, float unitsPerInchY) {
    if (path == nullptr || path[0] == '\0') return 1;
    // The page is written into a new file beside the chosen one, which
    // takes its place only once it is whole.
    char folder[MAX_PATH * 4], partial[MAX_PATH * 4];
    std::snprintf(folder, sizeof folder, "%s", path);
    char* name = std::max(std::strrchr(folder, '\\'), std::strrchr(folder, '/'));
    if (name != nullptr)
        name[1] = '\0';
    else
        std::snprintf(folder, sizeof folder, ".");
    const char* shown = filenameInPathname(path);
    // A read-only file is not replaced (wine would let the new file take
    // its place).
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        reportSaveFailure(ERROR_ACCESS_DENIED, shown);
        return 1;
    }
    if (GetTempFileNameA(folder, "vrn", 0, partial) == 0) {
        reportSaveFailure(GetLastError(), shown);
        return 1;
    }
    HDC reference = GetDC(nullptr);
    bool ok;
    if (endsWithWmf(path)) {
        HENHMETAFILE page =
            winRecordPageMetafile(reference, paper, nullptr, draw, nullptr, unitsPerInchX, unitsPerInchY);
        ok = page != nullptr && writeOldMetafile(page, reference, partial);
        if (page != nullptr) DeleteEnhMetaFile(page);
    } else {
        HENHMETAFILE page =
            winRecordPageMetafile(reference, paper, partial, draw, nullptr, unitsPerInchX, unitsPerInchY);
        ok = page != nullptr;
        if (page != nullptr) DeleteEnhMetaFile(page);
    }
    DWORD error = ok ? 0 : GetLastError();
    ReleaseDC(nullptr, reference);
    if (ok && !MoveFileExA(partial, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
        error = GetLastError();
        ok = false;
    }
    if (!ok) {
        DeleteFileA(partial);
        reportSaveFailure(error, shown);
        return 1;
    }
    return 0;
}

int getPageRangeNative(PrtSession* session) {
    PlatformPrintJob* job = session->job;
    const int maximum = session->pageCount > 0 ? session->pageCount : 999;
    if (job != nullptr && (job->dialog.Flags & PD_PAGENUMS)) {
        session->firstPage = job->dialog.nFromPage;
        session->lastPage = std::min(int(job->dialog.nToPage), maximum);
    } else {
        session->firstPage = 1;
        session->lastPage = maximum;
    }
    return 0;
}

void setPrintDialogRange(PrtSession* session, int from, int to) {
    if (session == nullptr || session->job == nullptr) return;
    session->job->dialog.Flags |= PD_PAGENUMS;
    session->job->dialog.nFromPage = WORD(from);
    session->job->dialog.nToPage = WORD(to);
}

int beginPrintDocument(PrtSession* session) {
    PlatformPrintJob* job = session->job;
    if (job == nullptr || job->dc == nullptr) return failed(session, 0);
    DOCINFOA di{};
    di.cbSize = sizeof di;
    di.lpszDocName = job->name.c_str();
    const int result = StartDocA(job->dc, &di);
    if (result <= 0) return failed(session, result);
    session->documentBegun = true;
    return session->status;
}

int beginPrintPage(PrtSession* session) {
    PlatformPrintJob* job = session->job;
    if (job == nullptr || job->dc == nullptr) return failed(session, 0);
    const int result = StartPage(job->dc);
    if (result <= 0) return failed(session, result);
    return session->status;
}

int endPrintPage(PrtSession* session) {
    PlatformPrintJob* job = session->job;
    if (job != nullptr && job->cancel) return session->status = 2;
    if (session->status == 0 && job != nullptr && job->dc != nullptr) {
        const int result = EndPage(job->dc);
        if (result <= 0) failed(session, result);
    }
    return session->status;
}

int endPrintDocument(PrtSession* session) {
    PlatformPrintJob* job = session->job;
    if (job == nullptr || job->dc == nullptr) return session->status;
    if (session->status != 0 || job->cancel) {
        AbortDoc(job->dc);
        if (session->status == 0) session->status = 2;
        return session->status;
    }
    const int result = EndDoc(job->dc);
    if (result <= 0) failed(session, result);
    return session->status;
}

int runPageSetupDlg(WindowRef window, int (*accept)(DlgInfo* dialog), DlgInfo* dialog) {
    // Without a printer the system has said so; the settings stay as they
    // were.
    if (!getDefaultPageSetup(true)) return 1;
    PlatformPageFormat& f = format();
    PAGESETUPDLGA psd{};
    psd.lStructSize = sizeof psd;
    HWND owner = window != nullptr ? GetAncestor(hwndOf(window), GA_ROOT) : nullptr;
    psd.hwndOwner = owner != nullptr ? owner : win::state().frame;
    psd.hDevMode = f.devMode;
    psd.hDevNames = f.devNames;
    psd.rtMargin = f.margins;
    psd.Flags =
        PSD_MARGINS | PSD_MINMARGINS | (f.metric ? PSD_INHUNDREDTHSOFMILLIMETERS : PSD_INTHOUSANDTHSOFINCHES);
    if (!PageSetupDlgA(&psd)) {
        const DWORD error = CommDlgExtendedError();
        if (error == 0) return kUserCanceledErr;
        showPrintingError(1, int(error));
        return 1;
    }
    setPrinterSettings(psd.hDevMode, psd.hDevNames);
    f.margins = psd.rtMargin;
    if (accept != nullptr) accept(dialog);
    return 0;
}

PageFormatRef getPageFormat() {
    return &format();
}

bool printingLandscape(PageFormatRef f) {
    if (f == nullptr || f->devMode == nullptr) return false;
    auto* mode = static_cast<DEVMODEA*>(GlobalLock(f->devMode));
    const bool landscape = mode != nullptr && mode->dmOrientation == DMORIENT_LANDSCAPE;
    GlobalUnlock(f->devMode);
    return landscape;
}

void disposeGraphicsStateNative() {}

void killPrintingSystem() {
    PlatformPageFormat& f = format();
    if (f.devMode != nullptr) GlobalFree(f.devMode);
    if (f.devNames != nullptr) GlobalFree(f.devNames);
    f = PlatformPageFormat();
}

void showPrintingError(int status, int platformCode) {
    if (status == 0) return;
    if (status == 2) {
        myStandardAlert(kAlertCaution, "Printing canceled by user.", nullptr, nullptr, "OK", nullptr, nullptr,
                        1, 0);
        return;
    }
    errorMsg(139, "A printing error occurred (%d).\tPlease check printer settings and try again.",
             platformCode);
}

// ---- editor documents ------------------------------------------------------------------------

EditorPageLayout editorPageLayout(int dpiX, int dpiY, int horzRes, int vertRes, int headerLine, int bodyLine,
                                  int aveCharWidth, int tabWidth) {
    EditorPageLayout layout{};
    layout.marginX = dpiX / 2;
    layout.marginY = dpiY / 2;
    layout.printableWidth = horzRes;
    layout.headerLine = headerLine;
    layout.bodyLine = std::max(bodyLine, 1);
    layout.tabStop = std::max(tabWidth, 1) * aveCharWidth;
    // A font too large for the paper still prints a line a page.
    layout.linesPerPage = std::max((vertRes - dpiY) / layout.bodyLine - 3, 1);
    return layout;
}

int editorPageCount(int lines, int linesPerPage) {
    return std::max(lines - 1, 0) / std::max(linesPerPage, 1) + 1;
}

namespace {

// Line index of the editor control into buffer, without a line break at
// its end; its length, or -1 when the buffer cannot hold it.
int editorLine(HWND edit, int index, std::vector<char>& buffer) {
    const LRESULT start = SendMessageA(edit, EM_LINEINDEX, WPARAM(index), 0);
    if (start < 0) return 0;
    // An EDIT control gives at most 65535 characters of a line.
    const size_t length =
        std::min<size_t>(size_t(SendMessageA(edit, EM_LINELENGTH, WPARAM(start), 0)), 0xFFFF);
    if (buffer.size() < std::max<size_t>(length + 1, sizeof(WORD))) {
        try {
            buffer.resize(std::max(length + 1, buffer.size() * 2));
        } catch (const std::bad_alloc&) {
            return -1;
        }
    }
    const WORD room = WORD(std::min<size_t>(buffer.size(), 0xFFFF));
    std::memcpy(buffer.data(), &room, sizeof room);
    int n = int(SendMessageA(edit, EM_GETLINE, WPARAM(index), LPARAM(buffer.data())));
    n = std::clamp(n, 0, int(buffer.size()) - 1);
    if (n >= 2 && buffer[size_t(n) - 2] == '\r' && buffer[size_t(n) - 1] == '\n') n -= 2;
    buffer[size_t(n)] = '\0';
    return n;
}

} // namespace

int drawEditorPage(HDC dc, const EditorPageLayout& layout, HFONT header, HFONT body, const char* name,
                   const char* date, HWND edit, int page, std::vector<char>& buffer) {
    const int mx = layout.marginX, my = layout.marginY;
    HGDIOBJ font = SelectObject(dc, header);
    const UINT align = SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, mx, my, name, int(std::strlen(name)));
    char number[32];
    std::snprintf(number, sizeof number, "Page %d", page);
    SetTextAlign(dc, TA_RIGHT | TA_TOP | TA_NOUPDATECP);
    TextOutA(dc, layout.printableWidth - mx, my, number, int(std::strlen(number)));
    SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    TextOutA(dc, mx, my + layout.headerLine, date, int(std::strlen(date)));
    SelectObject(dc, body);
    const int lines = int(SendMessageA(edit, EM_GETLINECOUNT, 0, 0));
    const int first = (page - 1) * layout.linesPerPage;
    int y = my + 3 * layout.headerLine, result = 0;
    for (int i = first; i < first + layout.linesPerPage && i < lines; ++i) {
        const int n = editorLine(edit, i, buffer);
        if (n < 0) {
            result = kLineBufferError;
            break;
        }
        if (n > 0) TabbedTextOutA(dc, mx, y, buffer.data(), n, 1, &layout.tabStop, mx);
        y += layout.bodyLine;
    }
    SetTextAlign(dc, align);
    SelectObject(dc, font);
    return result;
}

namespace {

struct EditorPrint {
    DocInfo* doc;
    HWND edit;
};

HFONT printerFont(HDC dc, const char* face, int points, int weight) {
    return CreateFontA(-MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0, 0, weight, FALSE, FALSE,
                       FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, face);
}

int lineHeight(HDC dc, HFONT font, int* aveCharWidth) {
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    if (aveCharWidth != nullptr) *aveCharWidth = tm.tmAveCharWidth;
    return tm.tmHeight + tm.tmExternalLeading;
}

// The print function of an editor document: the pages of the chosen range,
// each in the order the copies ask for.  0, 1 on failure, -1 when the
// user cancelled before anything printed.
int printEditorWindow(PrtSession* session) {
    auto* what = static_cast<EditorPrint*>(session->data);
    PlatformPrintJob* job = session->job;
    HDC dc = job->dc;
    HFONT header = printerFont(dc, "Arial", 9, FW_BOLD);
    HFONT body = printerFont(dc, docFontName(what->doc), docFontSize(what->doc), FW_DONTCARE);
    if (header == nullptr || body == nullptr) {
        errorMsg(0, "Internal error (printEditorWindow: font not found).");
        if (header != nullptr) DeleteObject(header);
        if (body != nullptr) DeleteObject(body);
        return job->cancel ? -1 : 1;
    }
    int aveCharWidth = 0;
    const int headerLine = lineHeight(dc, header, nullptr);
    const int bodyLine = lineHeight(dc, body, &aveCharWidth);
    const EditorPageLayout layout = editorPageLayout(
        GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY), GetDeviceCaps(dc, HORZRES),
        GetDeviceCaps(dc, VERTRES), headerLine, bodyLine, aveCharWidth, docTabSpaces(what->doc));
    const int pages =
        editorPageCount(int(SendMessageA(what->edit, EM_GETLINECOUNT, 0, 0)), layout.linesPerPage);
    session->pageCount = pages;
    getPageRangeNative(session);
    const int first = session->firstPage, last = session->lastPage;
    const std::string date = getDateTimeString();
    std::vector<char> buffer(1024);
    if (beginPrintDocument(session) == 0) {
        for (int page :
             printedPageOrder(first, last, PrintCopies{session->collatedCopies, session->perPageCopies})) {
            if (beginPrintPage(session) != 0) break;
            const int drawn = drawEditorPage(dc, layout, header, body, what->doc->name, date.c_str(),
                                             what->edit, page, buffer);
            if (drawn != 0) {
                failed(session, drawn);
                break;
            }
            if (endPrintPage(session) != 0) break;
        }
    }
    endPrintDocument(session);
    DeleteObject(header);
    DeleteObject(body);
    return session->status == 0 ? 0 : 1;
}

} // namespace

int printEditorDocument(DocInfo* doc, HWND window, HWND edit, bool untitled) {
    if (doc == nullptr || edit == nullptr) return 1;
    // Without a printer the system has told the user; nothing to print on.
    if (!getDefaultPageSetup(true)) return 1;
    PrtSession* session = beginPrtSession();
    if (session == nullptr) return 1;
    if (!untitled) setPrintJobName(session, doc->name);
    setPrintOwner(session, window);
    EditorPrint what{doc, edit};
    session->data = &what;
    session->print = printEditorWindow;
    runPrintSession(session);
    endPrtSession(session);
    return 0;
}

// ---- the abort dialog -----------------------------------------------------------------------

namespace {

INT_PTR CALLBACK printAbortDlgProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        // Over the owner, a third of the way down.
        RECT box, over;
        GetWindowRect(dialog, &box);
        HWND owner = GetWindow(dialog, GW_OWNER);
        if (owner == nullptr || !GetWindowRect(owner, &over))
            SystemParametersInfoA(SPI_GETWORKAREA, 0, &over, 0);
        const int w = box.right - box.left, h = box.bottom - box.top;
        SetWindowPos(dialog, nullptr, over.left + (over.right - over.left - w) / 2,
                     over.top + (over.bottom - over.top - h) / 3, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        SetFocus(GetDlgItem(dialog, IDCANCEL));
        return FALSE; // the focus is set
    }
    case WM_COMMAND:
        if (gPrinting != nullptr && gPrinting->job != nullptr) gPrinting->job->cancel = true;
        return TRUE;
    default:
        return FALSE;
    }
}

// A text item of the dialog whose text is a format: the text with value.
void fillItem(HWND dialog, int item, const char* value) {
    char form[128] = "", text[512];
    GetDlgItemTextA(dialog, item, form, sizeof form);
    std::snprintf(text, sizeof text, form, value);
    SetDlgItemTextA(dialog, item, text);
}

} // namespace

BOOL CALLBACK printAbortProc(HDC, int) {
    PlatformPrintJob* job = gPrinting != nullptr ? gPrinting->job : nullptr;
    MSG msg;
    while ((job == nullptr || !job->cancel) && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (gAbortDialog != nullptr && IsDialogMessageA(gAbortDialog, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return job == nullptr || !job->cancel;
}

void showPrintAbortDialog(PrtSession* session) {
    PlatformPrintJob* job = session->job;
    gPrinting = session;
    HWND owner = ownerOf(job);
    if (gAbortDialog != nullptr) DestroyWindow(gAbortDialog);
    UpdateWindow(owner);
    EnableWindow(owner, FALSE);
    gAbortDialog = CreateDialogParamA(win::state().instance, "PRINT_DIALOG", owner, printAbortDlgProc, 0);
    if (gAbortDialog == nullptr) {
        // Printing goes on without a way to cancel it.
        EnableWindow(owner, TRUE);
    } else {
        SetWindowTextA(gAbortDialog, job->name.c_str());
        std::string driver, device;
        if (HGLOBAL h = format().devNames; h != nullptr) {
            if (auto* names = static_cast<DEVNAMES*>(GlobalLock(h))) {
                const char* base = reinterpret_cast<const char*>(names);
                driver = base + names->wDriverOffset;
                device = base + names->wDeviceOffset;
                GlobalUnlock(h);
            }
        }
        fillItem(gAbortDialog, 100, driver.c_str());
        fillItem(gAbortDialog, 101, device.c_str());
        ShowWindow(gAbortDialog, SW_SHOW);
        UpdateWindow(gAbortDialog);
    }
    job->cancel = false;
    const int set = job->dc != nullptr ? SetAbortProc(job->dc, printAbortProc) : 0;
    if (set <= 0) failed(session, set);
}

HWND printAbortDialog() {
    return gAbortDialog;
}

bool printingCancelled(const PrtSession* session) {
    return session != nullptr && session->job != nullptr && session->job->cancel;
}
