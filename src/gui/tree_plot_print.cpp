// Printing tree plots: the pages of the current tree or of all trees through
// a print record, each page drawn from the paper's corner.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "src/gui/tree_plot.h"
#include "zek/gui/platform_files.h"
#include "zek/gui/printing.h"

// Runs a print session over the pages of a tree plot. printTreePlot hangs a TreePlotJob on the
// session, whose print loop calls drawTreePlotPage for each page, and that reads the job back from
// session->data. The name here is built from the data file's name when empty and kept for later
// jobs.
std::string gTreePlotFileName;

namespace {

// Borrows all it points to and lives on printTreePlot's stack, so it is valid only while the
// session runs.
struct TreePlotJob {
    std::vector<PlotTree>* trees;
    const std::vector<std::string>* labels;
    PlotData* plot;
    int firstTree; // of the pages printed
    std::string message;
    const std::function<int(int)>* prepare;
};

int drawTreePlotPage(PrtSession* session, int page) {
    auto* job = static_cast<TreePlotJob*>(session->data);
    DrawContext* c = session->context;
    int pagesPerTree = gPlt.multPagePerTree ? 1 : std::max(1, gPlt.pageRowsPerTree * gPlt.pageColsPerTree);
    int treesPerPage = gPlt.multPagePerTree ? std::max(1, gPlt.rowsPerPage * gPlt.colsPerPage) : 1;
    int first, pageRow = 0, pageColumn = 0;
    if (pagesPerTree > 1) {
        pageOfTree(page, &first, &pageRow, &pageColumn);
    } else {
        // Pages count from 1: with 2 x 2 trees to a page, page 3 starts at tree 8.
        first = (page - 1) * treesPerPage;
    }
    first += job->firstTree;
    // Must come before the graphics state is saved, since a failure returns at once and would
    // leave the save without its restore.
    if (job->prepare != nullptr && *job->prepare) {
        int prepared = (*job->prepare)(first);
        if (prepared != 0) return prepared;
    }
    // The plot is placed on the whole paper: its origin is the paper's corner.
    saveGraphicsState(c);
    translateAndRotate(c, c->paperRect.x, c->paperRect.y, 0);
    // Each page draws from its own copies: laying a tree out changes it.
    std::vector<PlotTree> trees(job->trees->begin(), job->trees->end());
    int result = plotTreePage(c, trees, first, *job->plot, pageRow, pageColumn, *job->labels, &job->message);
    restoreGraphicsState(c);
    return result;
}

int plotTreesPrintLoop(PrtSession* session) {
    return printPageRange(session, drawTreePlotPage);
}

} // namespace

int printTreePlot(std::vector<PlotTree>& trees, PlotData& plot, const std::vector<std::string>& labels,
                  bool all, int current, const std::string& dataFileName, std::string* message,
                  const std::function<int(int)>& prepare, const char* outputFile) {
    if (trees.empty()) return 1;
    PrtSession* session = beginPrtSession();
    if (session == nullptr) return 1;
    if (gTreePlotFileName.empty()) gTreePlotFileName = treePlotFileName(dataFileName);
    setPrintJobName(session, gTreePlotFileName.c_str());
    int result = updatePrtSettings(session);
    TreePlotJob job{&trees, &labels, &plot, 0, {}, &prepare};
    if (result == 0) {
        int pagesPerTree =
            gPlt.multPagePerTree ? 1 : std::max(1, gPlt.pageRowsPerTree * gPlt.pageColsPerTree);
        int treesPerPage = gPlt.multPagePerTree ? std::max(1, gPlt.rowsPerPage * gPlt.colsPerPage) : 1;
        // For a single tree or page, current counts trees if a tree fills several pages, otherwise
        // pages: page 2 with 4 trees each starts at tree 8.
        if (!all) job.firstTree = pagesPerTree > 1 ? current : current * treesPerPage;
        session->data = &job;
        session->print = plotTreesPrintLoop;
        session->pageCount = treePlotPageCount(int(trees.size()), all);
        result =
            outputFile != nullptr ? runPrintSessionToFile(session, outputFile) : runPrintSession(session);
    }
    // Reached even when the settings step failed, so that a session once begun is ended.
    int status = endPrtSession(session);
    finalizePlotDestination(plot);
    if (message != nullptr) *message = job.message;
    // An error from ending the session comes first; a cancel by the user counts as success.
    return status != 0 ? status : (result == kUserCanceledErr ? 0 : result);
}
