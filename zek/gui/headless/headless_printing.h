// The headless platform's printing: the page format is a record of paper
// size, margins, orientation and scale; the print and page-setup dialogs
// are answered from the test's script; a print job writes its pages into one
// PDF file, one PDF page per printed page, and is recorded.
#pragma once

#include <string>
#include <vector>

#include "zek/gui/gui_types.h"

struct PlatformPageFormat {
    double paperWidth = 612; // points, portrait (US Letter)
    double paperHeight = 792;
    double top = 18; // unprintable margins, points of the sheet as it lies
    double left = 18;
    double bottom = 18;
    double right = 18;
    bool landscape = false; // the sheet is turned: paper width and height swap
    double scale = 100;     // percent: drawing units are points × 100 / scale
};

// The stored page format (what getPageFormat returns).
void hlSetPageFormat(const PlatformPageFormat& format);

// The answer of the next print dialog: confirm pages first to last (0: to
// the end) in copies, collated or not; or cancel.  A print dialog without an
// answer is cancelled.
struct HlPrintAnswer {
    bool confirm = true;
    int firstPage = 1;
    int lastPage = 0;
    int copies = 1;
    bool collate = true;
};
void hlAnswerPrintDialog(const HlPrintAnswer& answer);
// The answer of the next page-setup dialog: accept with format, or cancel.
void hlAnswerPageSetup(bool accept, const PlatformPageFormat& format = PlatformPageFormat());

// Where the next print job writes its PDF (once; default: the temporary
// folder, the job's name and ".pdf").
void hlSetPrintDestination(const std::string& path);
// The next print job fails at its n-th page (1-based, counting every printed
// page) with the platform's code.
void hlFailNextPrintJobAtPage(int ordinal, int code);

// Every print job ended since the last reset.
struct HlPrintJob {
    std::string name;
    std::string path;  // of its PDF, empty when none was written
    int pageCount = 0; // pages written
    int status = 0;
    bool cancelled = false;
    bool dialogShown = false;
};
const std::vector<HlPrintJob>& hlPrintJobs();
// The page-setup dialogs run (accepted or not).
int hlPageSetupDialogsRun();
// Forgets jobs, answers, destination and failure; the factory page format.
void hlResetPrinting();
