// The graphical Windows program's entry point: a second instance hands its
// files to the running one; otherwise the program starts as the console
// program does, with the graphical front end, the main window, the menus and
// the editor in place of the terminal, and runs the message loop.
#include <windows.h>
#include <xmmintrin.h>

#include <algorithm>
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
#include "zek/console/console_main.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/document.h"
#include "zek/gui/drawing.h"
#include "zek/gui/gui_front_end.h"
#include "zek/gui/main_window.h"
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
    FileSpec spec{};
    if (initFileSpecFromPathname(path, &spec) != nullptr) editOrExecuteFile(&spec, edit);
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

// Started by the shell, a shortcut or a file association, every argument is
// a document; from a console, the arguments are the console program's.
constexpr const char* kGuiMarker = "VORN-GUI";

int programMain(int argc, char** argv) {
    // Flush denormal results to zero, as the console program does.
    _mm_setcsr(_mm_getcsr() | 0x8000);
    if (int status = zek_init(); status != 0) return status;
    prelimAllocations();
    const bool documents = std::strcmp(argv[0], kGuiMarker) == 0;
    if (!documents && argc > 1 && parseCommandLine(argc, argv) != 0) {
        showUsage(argv[0]);
        return 64;
    }
    beginStartup();
    static InputInfo base{};
    setActiveInput(&base);
    factorySettings(1);
    clearTrees(0, 0, 0);
    outInfo.dBufSize = kDisplayBufFactoryKB;
    if (zek_initializeOutputBuffer() != 0) return 1;
    finishStartup();
    GuiProgramHooks hooks{};
    hooks.prompt = prompt;
    hooks.commandDialog = programCommandDialog;
    installGuiFrontEnd(hooks);
    setWinProgramHooks(WinProgramHooks{mayQuit, endProgram, openDocument});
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
        openLogFile(false);
    }
    if (doIniFile() == 0 && !documents && gConsoleOptions.execFile[0] != '\0') {
        char expanded[kPathnameBufferSize];
        expandPathname(gConsoleOptions.execFile, nullptr, expanded);
        if (fileExists(expanded)) executeFile(expanded, nullptr, nullptr);
    }
    if (documents)
        for (int i = 1; i < argc; ++i)
            openDocument(argv[i], true);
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
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) argv[0] = const_cast<char*>(kGuiMarker);
    return programMain(__argc, argv);
}
