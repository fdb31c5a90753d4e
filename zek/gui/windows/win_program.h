// What the program gives the Windows layer at start-up: the decisions and
// actions of the program above the graphical layer that the frame window
// needs (quitting, opening a file handed over or dropped).
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "zek/gui/dialog_definitions.h"

struct WinProgramHooks {
    bool (*okToQuit)();                                // may the program quit now
    void (*exitProgram)(int status);                   // the orderly end (does not return)
    void (*openDocument)(const char* path, bool edit); // a file handed over, dropped or opened
    void (*makeTitle)(char* buffer, int size);         // the frame's title (null: the program's name)
};
void setWinProgramHooks(const WinProgramHooks& hooks);
const WinProgramHooks& winProgramHooks();

// Paints a drawn pane item of a dialog (a Pane item of its table) into dc,
// whose pane fills bounds.
using WinPanePainter = void (*)(HDC dc, const RECT& bounds);
// Every dialog of that name paints its item with painter (null: a blank
// pane).
void setWinPanePainter(const char* dialogName, int item, WinPanePainter painter);

// The message loop of the program once it has started: returns the exit code
// of WM_QUIT.
int runOuterMessageLoop();
// Start-up of the Windows layer (main thread, before anything is made): the
// module instance, the common controls, the UI font.
void initWindowsLayer(void* instance);
// A running instance's frame window, or null.
void* findRunningInstance();
// Hands the arguments to the running instance whose frame is frame (one
// WM_COPYDATA each) and brings it to the front.
void handArgumentsToRunningInstance(void* frame, int argc, char** argv);

// The user's documents folder into buffer (MAX_PATH bytes), or "C:/" when
// the system names none; returns buffer.
char* getDocumentsFolder(char* buffer);
// Opens the documents named when the program was started from the shell, in
// order: each in an editor window, or executed where the launch mode says so
// (one document, the start-up choice for dropped files and the keys held);
// each one's folder becomes the current directory first.
void openFilesFromCommandLine(int count, char** paths);

// The item tables of every dialog defined, by name (OK and Cancel included).
std::vector<std::pair<std::string, std::vector<HlItemDef>>> definedDialogTables();
