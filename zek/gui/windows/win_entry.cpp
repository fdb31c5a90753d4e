// The Windows layer's start-up, the outer message loop and the hand-over of
// a second instance's arguments to the running one.
#include <windows.h>

#include <commctrl.h>

#include <cstring>

#include "zek/gui/windows/win_program.h"
#include "zek/gui/windows/win_state.h"
#include "zek/io/output.h"

using win::state;

void initWindowsLayer(void* instance) {
    state().instance = static_cast<HINSTANCE>(instance);
    state().mainThreadId = GetCurrentThreadId();
    INITCOMMONCONTROLSEX icc{sizeof icc, 0x22FF}; // the Win95 and extended classes, the native font control
    InitCommonControlsEx(&icc);
    NONCLIENTMETRICSA ncm{};
    ncm.cbSize = sizeof ncm;
    if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0))
        state().uiFont = CreateFontIndirectA(&ncm.lfMessageFont);
    // Still null here if either the metrics query or the font creation failed, so the stock font
    // covers both cases.
    if (state().uiFont == nullptr) state().uiFont = HFONT(GetStockObject(DEFAULT_GUI_FONT));
}

int runOuterMessageLoop() {
    win::buildAccelerators();
    state().outerLoopRunning = true;
    MSG msg;
    // GetMessageA returns 0 for WM_QUIT and -1 on an error; comparing with > 0 ends the loop on
    // both.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        setOutputEventChecking(true);
        // The order matters: each handler that takes the message ends its turn, so later ones and
        // the window procedure never see it.
        if (win::dispatchCustomEvents(msg)) continue;
        if (state().mdiClient != nullptr && TranslateMDISysAccel(state().mdiClient, &msg)) continue;
        // A key that isCmdLineEditKey claims skips the menu shortcuts and is dispatched as
        // ordinary input.
        if (!win::isCmdLineEditKey(msg) && win::translateMenuKeys(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    state().outerLoopRunning = false;
    return int(msg.wParam);
}

void* findRunningInstance() {
    return FindWindowA(kFrameClass, nullptr);
}

void handArgumentsToRunningInstance(void* frame, int argc, char** argv) {
    HWND hwnd = static_cast<HWND>(frame);
    if (IsIconic(hwnd)) ShowWindow(hwnd, SW_SHOWNORMAL);
    SetForegroundWindow(hwnd);
    // Starts at 1 to skip the program name. Each argument is its own message, its size counting
    // the final NUL ("a.nex" is 6 bytes).
    for (int i = 1; i < argc; ++i) {
        COPYDATASTRUCT cds{0, DWORD(std::strlen(argv[i]) + 1), argv[i]};
        // SendMessageA returns only after the receiver has handled the data, so argv[i] stays
        // valid throughout; WM_COPYDATA cannot be posted.
        SendMessageA(hwnd, WM_COPYDATA, 0, LPARAM(&cds));
    }
}
