// Printing on the headless platform: print jobs that write PDF files through
// the cairo drawing surfaces, page formats as plain records, and the print
// and page-setup dialogs answered by the test.
#include "zek/gui/headless/headless_printing.h"

#include <cstdio>
#include <deque>
#include <filesystem>

#include "zek/gui/headless/headless_drawing.h"
#include "zek/gui/platform_files.h"
#include "zek/gui/printing.h"
#include "zek/io/messages.h"

struct PlatformPrintJob {
    std::string name = "Untitled";
    PlatformPageFormat format;
    HlPrintAnswer answer;
    bool answered = false; // the print dialog was confirmed
    // Open from beginPrintDocument until endPrintDocument; endPrtSessionNative closes it if the
    // document was never ended.
    PlatformGraphics* graphics = nullptr;
    // Filled in as the job runs and copied to the list of jobs when the session ends.
    HlPrintJob record;
    // Taken over from the shared state at the start of the session.
    int failAt = 0; // page ordinal that fails (0: none)
    int failCode = 0;
    // Pairs the saved graphics state with its restore: endPrintPage refuses to run unless
    // beginPrintPage has succeeded.
    bool pageOpen = false;
};

namespace {

struct PrintingState {
    // The current page format, shared by page setup and new jobs. getPageFormat hands out its
    // address.
    PlatformPageFormat format;
    std::deque<HlPrintAnswer> printAnswers;
    std::deque<std::pair<bool, PlatformPageFormat>> setupAnswers;
    // Used by the next document and then cleared; empty means a file in the temporary folder.
    std::string destination;
    int failAt = 0;
    int failCode = 0;
    std::vector<HlPrintJob> jobs;
    int setupDialogs = 0;
};

PrintingState& printing() {
    static PrintingState state;
    return state;
}

bool formatValid(const PlatformPageFormat& f) {
    // The strict comparisons leave a printable area larger than zero. On paper 600 wide, margins
    // of 300 and 300 are refused, 300 and 299 pass.
    return f.paperWidth > 0 && f.paperHeight > 0 && f.scale > 0 && f.top >= 0 && f.left >= 0 &&
           f.bottom >= 0 && f.right >= 0 && f.top + f.bottom < f.paperHeight &&
           f.left + f.right < f.paperWidth;
}

// The sheet as it lies: a landscape sheet is the portrait sheet turned, its
// margins with it.
struct Sheet {
    double width, height, top, left, bottom, right;
};
Sheet sheetOf(const PlatformPageFormat& f) {
    if (!f.landscape) return Sheet{f.paperWidth, f.paperHeight, f.top, f.left, f.bottom, f.right};
    // The sheet turns so that its right edge becomes the top, the top the left, the left the
    // bottom and the bottom the right. A 600 by 800 sheet with top margin 50 becomes 800 by 600
    // with left margin 50.
    return Sheet{f.paperHeight, f.paperWidth, f.right, f.top, f.left, f.bottom};
}

} // namespace

// ---- the test's side ---------------------------------------------------------------------

void hlSetPageFormat(const PlatformPageFormat& format) {
    printing().format = format;
}

void hlAnswerPrintDialog(const HlPrintAnswer& answer) {
    printing().printAnswers.push_back(answer);
}

void hlAnswerPageSetup(bool accept, const PlatformPageFormat& format) {
    printing().setupAnswers.emplace_back(accept, format);
}

void hlSetPrintDestination(const std::string& path) {
    printing().destination = path;
}

void hlFailNextPrintJobAtPage(int ordinal, int code) {
    // Armed for the next session only: beginPrtSessionNative takes the ordinal over and resets it.
    printing().failAt = ordinal;
    printing().failCode = code;
}

const std::vector<HlPrintJob>& hlPrintJobs() {
    return printing().jobs;
}

int hlPageSetupDialogsRun() {
    return printing().setupDialogs;
}

void hlResetPrinting() {
    // Assigns over the same static object, so a pointer from getPageFormat stays valid and now
    // reads the default format.
    printing() = PrintingState();
}

// ---- the contract ----------------------------------------------------------------------------

int beginPrtSessionNative(PrtSession* session) {
    PrintingState& p = printing();
    session->job = new PlatformPrintJob;
    // The job gets its own copy, so a page setup accepted later does not change a job under way,
    // while session->pageFormat points at the shared format.
    session->job->format = p.format;
    session->job->failAt = p.failAt;
    session->job->failCode = p.failCode;
    p.failAt = 0;
    session->pageFormat = &p.format;
    return 0;
}

// Ends a session in any state, even one cancelled or stopped in mid-document, and a second call
// does nothing. The job's record is kept for hlPrintJobs before the job is deleted.
void endPrtSessionNative(PrtSession* session) {
    PlatformPrintJob* job = session->job;
    if (job == nullptr) return;
    if (job->graphics != nullptr) hlCloseImageGraphics(job->graphics);
    // The context must not keep pointing at a surface that has just been closed.
    if (session->context != nullptr && session->context->graphics == job->graphics)
        session->context->graphics = nullptr;
    job->record.name = job->name;
    job->record.status = session->status;
    job->record.cancelled = session->cancelled;
    printing().jobs.push_back(job->record);
    delete job;
    session->job = nullptr;
}

void setPrintJobName(PrtSession* session, const char* name) {
    if (session != nullptr && session->job != nullptr)
        session->job->name = name != nullptr && name[0] != '\0' ? name : "Untitled";
}

// The printable area at (0, 0) and the sheet around it, in drawing units
// (points × 100 / scale).
int updatePrtSettings(PrtSession* session) {
    if (session == nullptr || session->job == nullptr || session->context == nullptr) return 1;
    const PlatformPageFormat& f = session->job->format;
    if (!formatValid(f)) return 1;
    Sheet s = sheetOf(f);
    // At scale 50 this is 2 units per point. A sheet 600 wide with side margins of 50 then has a
    // printable width of 500 × 2 = 1000, and the paper starts at -100 and is 1200 wide.
    double units = 100 / f.scale;
    DrawContext* c = session->context;
    c->pageRect = GRectF{0, 0, float((s.width - s.left - s.right) * units),
                         float((s.height - s.top - s.bottom) * units)};
    c->paperRect = GRectF{float(-s.left * units), float(-s.top * units), float(s.width * units),
                          float(s.height * units)};
    return 0;
}

// Takes the next queued answer as the user's reply to the print dialog. No answer, or one that
// does not confirm, cancels the session; otherwise the session's print function does the work and
// its result is returned.
int runPrintSession(PrtSession* session) {
    PrintingState& p = printing();
    PlatformPrintJob* job = session->job;
    job->record.dialogShown = true;
    if (p.printAnswers.empty() || !p.printAnswers.front().confirm) {
        if (!p.printAnswers.empty()) p.printAnswers.pop_front();
        session->cancelled = true;
        return kUserCanceledErr;
    }
    job->answer = p.printAnswers.front();
    p.printAnswers.pop_front();
    job->answered = true;
    // A copy count of 0 or less prints one copy. The count goes to whole sets when collated,
    // otherwise to each page.
    int copies = job->answer.copies > 1 ? job->answer.copies : 1;
    if (job->answer.collate)
        session->collatedCopies = copies;
    else
        session->perPageCopies = copies;
    return session->print != nullptr ? session->print(session) : 0;
}

// Prints without the dialog: the job stays unanswered, so getPageRangeNative takes all pages and
// no queued answer is used up.
int runPrintSessionToFile(PrtSession* session, const char* path) {
    if (session == nullptr || session->job == nullptr || path == nullptr || path[0] == '\0') return 1;
    printing().destination = path;
    return session->print != nullptr ? session->print(session) : 0;
}

int getPageRangeNative(PrtSession* session) {
    PlatformPrintJob* job = session->job;
    int first = job->answered ? job->answer.firstPage : 1;
    int last = job->answered ? job->answer.lastPage : 0;
    if (first < 1) first = 1;
    // A last page of 0 means up to the end. With 5 pages, an answer of 2 to 9 becomes 2 to 5;
    // while the page count is still 0, the 9 is kept.
    if (last <= 0 || (session->pageCount > 0 && last > session->pageCount)) last = session->pageCount;
    session->firstPage = first;
    session->lastPage = last;
    return 0;
}

int beginPrintDocument(PrtSession* session) {
    PlatformPrintJob* job = session->job;
    PrintingState& p = printing();
    std::string path = p.destination;
    // Cleared once taken, so a later document cannot overwrite this one by accident.
    p.destination.clear();
    if (path.empty()) path = (std::filesystem::temp_directory_path() / (job->name + ".pdf")).string();
    Sheet s = sheetOf(job->format);
    job->graphics = hlCreateImageGraphics(HlImageKind::Pdf, path, s.width, s.height);
    if (job->graphics == nullptr) return 1;
    job->record.path = path;
    session->context->graphics = job->graphics;
    return 0;
}

int beginPrintPage(PrtSession* session) {
    PlatformPrintJob* job = session->job;
    if (job->graphics == nullptr) return 1;
    const PlatformPageFormat& f = job->format;
    Sheet s = sheetOf(f);
    // Drawing units start at the printable area's corner, scaled.
    DrawContext* c = session->context;
    // Saved before the translation, so that endPrintPage can drop it and the next page starts from
    // an unshifted origin.
    saveGraphicsState(c);
    // The inverse of the factor in updatePrtSettings: at scale 50 a length of 1000 units is drawn
    // 500 points long.
    hlTranslateAndScale(job->graphics, s.left, s.top, f.scale / 100);
    job->pageOpen = true;
    return 0;
}

int endPrintPage(PrtSession* session) {
    PlatformPrintJob* job = session->job;
    if (!job->pageOpen) return 1;
    // Undoes the page's shift and scale before the surface moves on to the next page.
    restoreGraphicsState(session->context);
    job->pageOpen = false;
    Sheet s = sheetOf(job->format);
    hlNextImageGraphicsPage(job->graphics, s.width, s.height);
    ++job->record.pageCount;
    // The failing page is finished and counted first. With failAt 2, the second call returns
    // failCode and the record shows two pages.
    if (job->failAt > 0 && job->record.pageCount == job->failAt) return job->failCode;
    return 0;
}

int endPrintDocument(PrtSession* session) {
    PlatformPrintJob* job = session->job;
    // Nothing is open if the document never began or was already ended, and that is no error.
    if (job->graphics == nullptr) return 0;
    int result = hlCloseImageGraphics(job->graphics);
    // Forgotten here so that endPrtSessionNative does not close the same surface again.
    job->graphics = nullptr;
    session->context->graphics = nullptr;
    // An empty path in the record marks a file that could not be completed.
    if (result != 0) job->record.path.clear();
    return result;
}

int runPageSetupDlg(WindowRef, int (*accept)(DlgInfo* dialog), DlgInfo* dialog) {
    PrintingState& p = printing();
    // Counted before the answer is looked at, so cancelled and refused dialogs count too.
    ++p.setupDialogs;
    if (p.setupAnswers.empty() || !p.setupAnswers.front().first) {
        if (!p.setupAnswers.empty()) p.setupAnswers.pop_front();
        return kUserCanceledErr;
    }
    PlatformPageFormat format = p.setupAnswers.front().second;
    p.setupAnswers.pop_front();
    // A refused format has used up its answer but leaves the current format unchanged, and accept
    // is not called.
    if (!formatValid(format)) {
        showPrintingError(1, -1);
        return 1;
    }
    p.format = format;
    // Called after the new format is in place, so the callback can read it through getPageFormat.
    // Its result is ignored.
    if (accept != nullptr) accept(dialog);
    return 0;
}

PageFormatRef getPageFormat() {
    return &printing().format;
}

bool printingLandscape(PageFormatRef format) {
    if (format == nullptr) return false;
    Sheet s = sheetOf(*format);
    // Judged by the sheet as it lies, not by the flag: paper wider than high is landscape without
    // the flag, and a square sheet never is.
    return s.width > s.height;
}

void disposeGraphicsStateNative() {}

void killPrintingSystem() {
    // Resets the page format alone; queued answers and the recorded jobs remain.
    printing().format = PlatformPageFormat();
}

void showPrintingError(int status, int platformCode) {
    // Success and a cancel by the user are not reported as errors.
    if (status == 0 || platformCode == kUserCanceledErr || platformCode == kPrintingCanceled) return;
    errorMsg(139, "A printing error occurred (%d).\tPlease check printer settings and try again.",
             platformCode);
}
