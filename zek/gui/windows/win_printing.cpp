// The Windows layer's printing: the stored printer settings (DEVMODE and
// DEVNAMES from the page-setup and print dialogs), print jobs on a printer
// device context, page rectangles from the printer's measures.  A machine
// without a printer (wine has none) gets the printing error; nothing prints
// and nothing else happens.
#include <windows.h>

#include <commdlg.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>

#include "zek/gui/drawing.h"
#include "zek/gui/platform_files.h"
#include "zek/gui/printing.h"
#include "zek/gui/windows/win_drawing.h"
#include "zek/gui/windows/win_state.h"
#include "zek/base/memory.h"
#include "zek/io/file_names.h"
#include "zek/io/messages.h"
#include "zek/io/user_activity.h"

struct PlatformPageFormat {
    HGLOBAL devMode = nullptr;
    HGLOBAL devNames = nullptr;
    RECT margins{1000, 1000, 1000, 1000}; // thousandths of an inch
};

struct PlatformPrintJob {
    std::string name = "Untitled";
    HDC dc = nullptr;
    PRINTDLGA dialog{};
    PlatformGraphics* graphics = nullptr;
};

namespace {

PlatformPageFormat& format() {
    static PlatformPageFormat f;
    return f;
}

// The default printer's settings, once: false when there is no printer,
// which the system reports in a box when warn is set (printing; a preview
// goes on without a printer).
bool haveSettings(bool warn) {
    PlatformPageFormat& f = format();
    if (f.devNames != nullptr) return true;
    PAGESETUPDLGA psd{};
    psd.lStructSize = sizeof psd;
    psd.Flags = PSD_RETURNDEFAULT | (warn ? 0 : PSD_NOWARNING);
    if (!PageSetupDlgA(&psd)) return false;
    f.devMode = psd.hDevMode;
    f.devNames = psd.hDevNames;
    return f.devNames != nullptr;
}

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

} // namespace

int beginPrtSessionNative(PrtSession* session) {
    session->job = new PlatformPrintJob;
    session->pageFormat = &format();
    return 0;
}

void endPrtSessionNative(PrtSession* session) {
    PlatformPrintJob* job = session->job;
    if (job == nullptr) return;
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

int updatePrtSettings(PrtSession* session) {
    if (session == nullptr || session->context == nullptr) return 1;
    HDC ic = session->job != nullptr && session->job->dc != nullptr ? session->job->dc : nullptr;
    const bool own = ic == nullptr;
    if (own && haveSettings(!session->preview)) ic = createPrinterIC();
    DrawContext* c = session->context;
    if (ic == nullptr) {
        // Without a printer a preview still shows its pages: on US Letter
        // paper in points with quarter-inch unprintable edges.  Printing
        // itself reports the missing printer.
        if (!session->preview) return 1;
        c->pageRect = GRectF{0, 0, 576, 756};
        c->paperRect = GRectF{-18, -18, 612, 792};
        return 0;
    }
    c->pageRect = GRectF{0, 0, float(GetDeviceCaps(ic, HORZRES)), float(GetDeviceCaps(ic, VERTRES))};
    c->paperRect =
        GRectF{-float(GetDeviceCaps(ic, PHYSICALOFFSETX)), -float(GetDeviceCaps(ic, PHYSICALOFFSETY)),
               float(GetDeviceCaps(ic, PHYSICALWIDTH)), float(GetDeviceCaps(ic, PHYSICALHEIGHT))};
    if (own) DeleteDC(ic);
    return 0;
}

int runPrintSession(PrtSession* session) {
    PlatformPrintJob* job = session->job;
    if (job == nullptr) return 1;
    session->status = 0;
    const int maximum = session->pageCount > 0 ? session->pageCount : 999;
    PRINTDLGA& pd = job->dialog;
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = win::state().frame;
    pd.hDevMode = format().devMode;
    pd.hDevNames = format().devNames;
    pd.Flags = PD_RETURNDC | PD_COLLATE | PD_NOSELECTION;
    pd.nFromPage = 1;
    pd.nToPage = WORD(maximum);
    pd.nMinPage = 1;
    pd.nMaxPage = WORD(maximum);
    pd.nCopies = 1;
    if (!PrintDlgA(&pd)) {
        const DWORD error = CommDlgExtendedError();
        if (error == 0) {
            session->cancelled = true;
            return kUserCanceledErr;
        }
        // No printer installed (PDERR_NODEFAULTPRN) or another failure of
        // the dialog: the printing error says so.
        session->status = 1;
        session->platformError = int(error);
        return 1;
    }
    format().devMode = pd.hDevMode;
    format().devNames = pd.hDevNames;
    job->dc = pd.hDC;
    if (job->dc == nullptr) {
        session->status = 1;
        return 1;
    }
    job->graphics = winCreateGraphics(job->dc, float(GetDeviceCaps(job->dc, LOGPIXELSY)) / 72.0f);
    session->context->graphics = job->graphics;
    updatePrtSettings(session);
    const int copies = pd.nCopies > 1 ? pd.nCopies : 1;
    if (pd.Flags & PD_COLLATE)
        session->collatedCopies = copies;
    else
        session->perPageCopies = copies;
    return session->print != nullptr ? session->print(session) : 0;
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

int savePageAsMetafile(const char* path, const GRectF& paper, int (*draw)(DrawContext* context)) {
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
        HENHMETAFILE page = winRecordPageMetafile(reference, paper, nullptr, draw);
        ok = page != nullptr && writeOldMetafile(page, reference, partial);
        if (page != nullptr) DeleteEnhMetaFile(page);
    } else {
        HENHMETAFILE page = winRecordPageMetafile(reference, paper, partial, draw);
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
    const int maximum = session->pageCount;
    if (job != nullptr && (job->dialog.Flags & PD_PAGENUMS)) {
        session->firstPage = job->dialog.nFromPage;
        session->lastPage = std::min(int(job->dialog.nToPage), maximum);
    } else {
        session->firstPage = 1;
        session->lastPage = maximum;
    }
    return 0;
}

int beginPrintDocument(PrtSession* session) {
    PlatformPrintJob* job = session->job;
    if (job == nullptr || job->dc == nullptr) return 1;
    DOCINFOA di{};
    di.cbSize = sizeof di;
    di.lpszDocName = job->name.c_str();
    if (StartDocA(job->dc, &di) <= 0) {
        session->platformError = int(GetLastError());
        return session->status = 1;
    }
    session->documentBegun = true;
    return 0;
}

int beginPrintPage(PrtSession* session) {
    PlatformPrintJob* job = session->job;
    if (job == nullptr || job->dc == nullptr || StartPage(job->dc) <= 0) return session->status = 1;
    return 0;
}

int endPrintPage(PrtSession* session) {
    PlatformPrintJob* job = session->job;
    if (session->cancelled) return session->status = 2;
    if (job == nullptr || job->dc == nullptr || EndPage(job->dc) <= 0) return session->status = 1;
    return 0;
}

int endPrintDocument(PrtSession* session) {
    PlatformPrintJob* job = session->job;
    if (job == nullptr || job->dc == nullptr) return 0;
    if (session->status != 0 || session->cancelled) {
        AbortDoc(job->dc);
        if (session->status == 0) session->status = 2;
        return session->status;
    }
    if (EndDoc(job->dc) <= 0) session->status = 1;
    return session->status;
}

int runPageSetupDlg(WindowRef, int (*accept)(DlgInfo* dialog), DlgInfo* dialog) {
    PAGESETUPDLGA psd{};
    psd.lStructSize = sizeof psd;
    psd.hwndOwner = win::state().frame;
    psd.hDevMode = format().devMode;
    psd.hDevNames = format().devNames;
    psd.rtMargin = format().margins;
    psd.Flags = PSD_MARGINS | PSD_MINMARGINS | PSD_INTHOUSANDTHSOFINCHES;
    if (!PageSetupDlgA(&psd)) {
        const DWORD error = CommDlgExtendedError();
        if (error == 0) return kUserCanceledErr;
        showPrintingError(1, int(error));
        return 1;
    }
    format().devMode = psd.hDevMode;
    format().devNames = psd.hDevNames;
    format().margins = psd.rtMargin;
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
    if (status == 0 || platformCode == kUserCanceledErr || platformCode == kPrintingCanceled) return;
    if (status == 2) {
        myStandardAlert(2, "Printing canceled by user.", nullptr, nullptr, "OK", nullptr, nullptr, 1, 0);
        return;
    }
    errorMsg(139, "A printing error occurred (%d).\tPlease check printer settings and try again.",
             platformCode);
}
