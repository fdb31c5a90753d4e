// The graphical Windows program's entry point: a second instance hands its
// files to the running one; otherwise the program starts as the console
// program does, with the graphical front end, the main window, the menus and
// the editor in place of the terminal, and runs the message loop.
#include <windows.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "src/common/app/command_loop.h"
#include "src/common/app/file_exec.h"
#include "src/common/app/general_commands.h"
#include "src/common/app/identity.h"
#include "src/common/app/startup.h"
#include "src/common/app/factory_settings.h"
#include "src/common/trees/tree_status.h"
#include "src/gui/program_dialogs.h"
#include "src/gui/program_menus.h"
#include "src/gui/search_status_window.h"
#include "src/gui/tree_plot.h"
#include "zek/cmd/settings_store.h"
#include "zek/console/console_main.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/document.h"
#include "zek/gui/drawing.h"
#include "zek/gui/gui_front_end.h"
#include "zek/gui/main_window.h"
#include "zek/gui/platform_app.h"
#include "zek/gui/platform_files.h"
#include "zek/gui/windows/win_drawing.h"
#include "zek/gui/windows/win_program.h"
#include "zek/gui/windows/win_resources.h"
#include "zek/base/memory.h"
#include "zek/io/display_buffer.h"
#include "zek/io/file_names.h"
#include "zek/io/hooks.h"
#include "zek/io/log_file.h"
#include "zek/io/status_line.h"
#include "zek/io/stream.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"

namespace {

const char* prompt() {
    return "vorn> ";
}

bool mayQuit() {
    return okToQuit(0);
}

void endProgram(int status) {
    exitVorn(status);
}

void openDocument(const char* path, bool edit) {
    FileSpec document{};
    if (initFileSpecFromPathname(path, &document) != nullptr) editOrExecuteFile(&document, edit);
}

// The page the tree preview shows, kept as an enhanced metafile between
// paints and recorded again only when another page has been prepared (any
// setting changed, another page shown) or the area shown changed (the paper,
// the margins, the page-layout view).
struct HeldPage {
    HENHMETAFILE metafile = nullptr;
    int serial = -1;
    GRectF area{};
};

HeldPage& heldPage() {
    static HeldPage held;
    return held;
}

void forgetHeldPage() {
    HeldPage& held = heldPage();
    if (held.metafile != nullptr) DeleteEnhMetaFile(held.metafile);
    held = HeldPage();
}

// The preview pane, sized by the dialog to the proportions of the area
// shown: the paper, or in the page-layout view the block of the tree's
// pages, recorded as one drawing and played over the whole pane, with the
// page boundaries drawn over it.
void paintTreePreview(HDC dc, const RECT& bounds) {
    const TreePreviewState state = treePreviewState();
    HeldPage& held = heldPage();
    const GRectF& area = state.shownRect;
    if (!state.open || state.pageError || area.width <= 0 || area.height <= 0) {
        forgetHeldPage();
    } else if (held.metafile == nullptr || held.serial != state.pageSerial || held.area.x != area.x ||
               held.area.y != area.y || held.area.width != area.width || held.area.height != area.height) {
        forgetHeldPage();
        held.metafile = winRecordPageMetafile(dc, state.paperRect, nullptr, drawTreePreviewPage, &area,
                                              state.unitsPerInchX, state.unitsPerInchY);
        held.serial = state.pageSerial;
        held.area = area;
    }
    winPaintPagePreview(dc, bounds, held.metafile, state.pageRows, state.pageColumns);
}

// The user's records taken over by the next run: at an orderly end (status
// 0) the places of the frame and the output display and the command
// history, at every end that cleans up the editor font settings, into the
// settings store.
void saveUserRecords(int status) {
    if (status == kExitNormal) {
        saveMainWindowSettings(getHistoryFileName());
        saveCmdStrings(getHistoryFileName());
    }
    updateSettingsFile(kListEditorFont, false, true);
}

// Started by the shell, a shortcut or a file association, every argument is
// a document; from a console, the arguments are the console program's.
constexpr const char* kGuiMarker = "VORN-GUI";

int programMain(int argc, char** argv) {
    // Flush denormal results to zero, as the console program does.
    _mm_setcsr(_mm_getcsr() | 0x8000);
    if (int status = zek_init(); status != 0) return status;
    prelimAllocations();
    const bool documents = std::strcmp(argv[0], kGuiMarker) == 0;
    // Started from a console, the program works in that console's directory;
    // from the shell, in the documents folder until one is chosen.
    if (!documents) setCurDirInited(true);
    if (!documents && argc > 1 && parseCommandLine(argc, argv) != 0) {
        showUsage(argv[0]);
        return 64;
    }
    beginStartup();
    // The status line under the output display, which the frame's status
    // bar shows.
    if (zek_initializeStatusLine() != 0) return 8;
    static InputInfo base{};
    setActiveInput(&base);
    factorySettings(1);
    clearTrees(0, 0, 0);
    outInfo.dBufSize = kDisplayBufFactoryKB;
    // The start-up defaults the user saved and the command history of the
    // last run; the record is made on the first run.
    openPreferences(true);
    applyUserPreferences();
    closePreferences();
    if (zek_initializeOutputBuffer() != 0) return 1;
    finishStartup();
    // Into the history ring, which finishStartup makes.
    loadCmdStrings(getHistoryFileName());
    // The output line length of the settings, unless -w fixed one.
    if (outInfo.outWidth > 0) setOutputLineLength(outInfo.outWidth);
    if (!documents && gConsoleOptions.outputWidth != 0) fixOutputLineLength(gConsoleOptions.outputWidth);
    GuiProgramHooks hooks{};
    hooks.prompt = prompt;
    hooks.commandDialog = programCommandDialog;
    installGuiFrontEnd(hooks);
    setWinProgramHooks(WinProgramHooks{mayQuit, endProgram, openDocument, makeMainWnTitle});
    zek_initializeDialogs("vorn_dialogs");
    defineProgramDialogs();
    defineTreeCommandDialogs();
    defineTreePlotDialogs();
    setWinPanePainter("PreviewTrees", 2, paintTreePreview);
    installSearchStatusWindow();
    if (zek_initializeEditor() != 0 || zek_createMainWindow() != 0 || initializeVornMenus() != 0 ||
        zek_initializeDocList() != 0)
        return 1;
    // The splash window, over the frame made just now, until the output
    // display shows; a run without a user (-n) does without it.
    if (documents || !gConsoleOptions.noninteractive) showSplashWindow();
    setOutputBufferEmpty(true);
    installEventCheckTimer();
    // Gone before the output display shows.
    removeSplashWindow();
    showMainWindow();
    // Without the updater only "Check for Updates..." does nothing.
    if (initUpdater() == 0) std::atexit(finalizeUpdater);
    showVersionAndDate(nullptr, false, false, true);
    if (!documents && gConsoleOptions.lockingSuppressed) zek_io.fLock = false;
    if (!documents && gConsoleOptions.logFromStartup) {
        copyPathname(gConsoleOptions.startupLogName, logFile.name);
        logFile.replace = gConsoleOptions.replaceLog;
        logFile.append = gConsoleOptions.appendLog;
        openLogFile(false);
        // Without a user, a run whose log cannot be written ends.
        if (!loggingOutput() && inDefaultMode()) exitVorn(kExitStartupFailure);
    }
    // The start-up file of the Windows program: "VORN.INI" in the documents
    // folder.
    const std::string startupFile = std::string(getDocumentsFolderName()) + "\\VORN.INI";
    if (doIniFileAt(startupFile.c_str()) == 0 && !documents) executeCommandLineFile();
    if (documents) {
        updateDocList();
        openFilesFromCommandLine(argc - 1, argv + 1);
    }
    // The data file the start-up files read, if any.
    drawDatafileArea();
    setExitCleanupHook(saveUserRecords);
    setQuitDocumentsStep(closeDocWindowsForQuit);
    return runOuterMessageLoop();
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    if (void* running = findRunningInstance()) {
        handArgumentsToRunningInstance(running, __argc, __argv);
        return 0;
    }
    initWindowsLayer(instance);
    char** argv = __argv;
    // A standard error the starter handed over (a file, a pipe) is the run-time
    // library's already; one of a console attached only now is not.
    const HANDLE handedOver = GetStdHandle(STD_ERROR_HANDLE);
    // A program that has its starter's console already (wine hands a console
    // program's console to the programs it starts) cannot attach to it
    // again, yet was started from it all the same.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED)
        argv[0] = const_cast<char*>(kGuiMarker);
    else if (handedOver == nullptr || handedOver == INVALID_HANDLE_VALUE)
        // The usage text and the option messages go to the console the
        // program was started from.
        std::freopen("CONOUT$", "w", stderr);
    return programMain(__argc, argv);
}
