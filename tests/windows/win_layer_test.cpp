// Tests of the Windows layer that need a real Win32 underneath (run under
// wine through ctest's cross-compiling emulator): the dialogs made from the
// program's item tables, radio groups, menus and the registry store of the
// recent-files list.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "src/gui/program_dialogs.h"
#include "src/gui/tree_plot.h"
#include "zek/gui/dialog_definitions.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/menus.h"
#include "zek/gui/platform_dialogs.h"
#include "zek/gui/platform_files.h"
#include "zek/gui/recent_files.h"
#include "zek/gui/windows/win_program.h"

namespace {

int gFailures = 0;

void expect(bool ok, const std::string& what) {
    if (!ok) {
        std::printf("FAILED: %s\n", what.c_str());
        ++gFailures;
    }
}

std::string classOf(HWND h) {
    char name[64] = "";
    GetClassNameA(h, name, sizeof name);
    return name;
}

// The window class each kind of item must have.
const char* classFor(HlKind kind) {
    switch (kind) {
    case HlKind::PushButton:
    case HlKind::CheckBox:
    case HlKind::RadioButton:
        return "Button";
    case HlKind::EditText:
        return "Edit";
    case HlKind::Popup:
    case HlKind::Dropdown:
    case HlKind::ComboBox:
        return "ComboBox";
    case HlKind::List:
        return "ListBox";
    case HlKind::Slider:
        return "msctls_trackbar32";
    case HlKind::UpDown:
        return "msctls_updown32";
    case HlKind::Tab:
        return "SysTabControl32";
    case HlKind::ScrollBar:
        return "ScrollBar";
    default:
        return "Static";
    }
}

// Every dialog of the program is made from its item table: each item is a
// control of the right class whose id is its item number, and OK and Cancel
// exist.
void everyDialogHasItsItems(const std::vector<std::pair<std::string, std::vector<HlItemDef>>>& tables) {
    int made = 0;
    for (const auto& [name, items] : tables) {
        DlgInfo dialog{};
        if (createDlgNative(&dialog, name.c_str()) != 0) {
            expect(false, name + ": the dialog is made");
            continue;
        }
        ++made;
        HWND hwnd = reinterpret_cast<HWND>(getDlgWindowRef(dialog.dialogRef));
        for (const HlItemDef& item : items) {
            if (item.kind == HlKind::RadioGroup) continue;
            HWND control = GetDlgItem(hwnd, item.item);
            expect(control != nullptr, name + ": item " + std::to_string(item.item) + " exists");
            if (control != nullptr)
                expect(_stricmp(classOf(control).c_str(), classFor(item.kind)) == 0,
                       name + ": item " + std::to_string(item.item) + " is a " + classFor(item.kind) +
                           ", not a " + classOf(control));
        }
        expect(GetDlgItem(hwnd, 1) != nullptr && GetDlgItem(hwnd, 2) != nullptr, name + ": OK and Cancel");
        disposeDlgWindow(&dialog);
    }
    std::printf("%d dialogs made from their item tables\n", made);
}

// Clicking a member of a radio group checks it alone in its group and
// leaves the other groups as they were.
void radioGroupsAreIndependent() {
    hlDefineDialog("TwoGroups", {{3, HlKind::RadioButton, "a"},
                                 {4, HlKind::RadioButton, "b"},
                                 {5, HlKind::RadioGroup, nullptr},
                                 {6, HlKind::RadioButton, "c"},
                                 {7, HlKind::RadioButton, "d"},
                                 {8, HlKind::RadioGroup, nullptr}});
    DlgInfo dialog{};
    dialog.ready = true;
    expect(createDlgNative(&dialog, "TwoGroups") == 0, "TwoGroups is made");
    if (dialog.dialogRef == nullptr) return;
    const int first[] = {3, 4, 0}, second[] = {6, 7, 0};
    vInitRadioGroupControl(dialog.dialogRef, 5, first);
    vInitRadioGroupControl(dialog.dialogRef, 8, second);
    setDlgRadioGroupValue(dialog.dialogRef, 5, 0);
    setDlgRadioGroupValue(dialog.dialogRef, 8, 1);
    HWND hwnd = reinterpret_cast<HWND>(getDlgWindowRef(dialog.dialogRef));
    SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(4, BN_CLICKED), LPARAM(GetDlgItem(hwnd, 4)));
    expect(getDlgRadioGroupValue(dialog.dialogRef, 5) == 1, "the clicked member is the group's value");
    expect(!isDlgItemChecked(dialog.dialogRef, 3), "the other member of its group is unchecked");
    expect(getDlgRadioGroupValue(dialog.dialogRef, 8) == 1, "the other group keeps its value");
    disposeDlgWindow(&dialog);
}

// Menu rows keep their key equivalent apart from their text.
void menuTextsAndKeys() {
    MenuRef menu = createMenuNative(250, "Test");
    expect(appendItemToMenu(menu, "Save", 's' | kMenuControl) == 0, "a row is appended");
    expect(appendItemToMenu(menu, "-", 0) == 0, "a separator is appended");
    char text[256];
    expect(std::strcmp(getMenuItemText(menu, 1, text), "Save") == 0, std::string("row text: ") + text);
    setMenuItemText(menu, 1, "Save \"data.nex\"");
    expect(std::strcmp(getMenuItemText(menu, 1, text), "Save \"data.nex\"") == 0,
           std::string("renamed: ") + text);
    char shown[256] = "";
    GetMenuStringA(reinterpret_cast<HMENU>(menu), 0, shown, sizeof shown, MF_BYPOSITION);
    expect(std::strstr(shown, "\tCtrl+S") != nullptr, std::string("the key stays shown: ") + shown);
    expect(menuItemIsSeparator(menu, 2) && !menuItemIsSeparator(menu, 1), "separators are told apart");
    destroyMenu(&menu);
}

// The recent-files store survives closing and opening; values that are not
// entries are dropped.
void recentStoreRoundTrip() {
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Quillon\\VORN\\Preferences\\Recent");
    expect(openRecentStore() == 0, "the store opens");
    const int a = recentStoreAdd("C:\\data\\first.nex", 100);
    const int b = recentStoreAdd("C:\\data\\second file.nex", 200);
    expect(recentStoreAdd("relative.nex", 300) == 0, "a relative path is refused");
    closeRecentStore();
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quillon\\VORN\\Preferences\\Recent", 0, KEY_WRITE,
                      &key) == 0) {
        RegSetValueExA(key, "junk", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2);
        RegCloseKey(key);
    }
    expect(openRecentStore() == 0, "the store opens again");
    expect(recentStoreCount() == 2,
           "two entries come back, the junk is dropped: " + std::to_string(recentStoreCount()));
    RecentStoreEntry e;
    const int i = recentStoreIndexOfId(b);
    expect(i >= 0 && recentStoreEntry(i, &e) && e.path == "C:\\data\\second file.nex" && e.stamp == 200,
           "an entry keeps its path with blanks and its stamp");
    expect(recentStoreIndexOfId(a) >= 0, "the first entry keeps its id");
    closeRecentStore();
}

} // namespace

int main() {
    initWindowsLayer(GetModuleHandleA(nullptr));
    zek_initializeDialogs("vorn_dialogs");
    defineProgramDialogs();
    defineTreeCommandDialogs();
    defineTreePlotDialogs();
    everyDialogHasItsItems(definedDialogTables());
    radioGroupsAreIndependent();
    menuTextsAndKeys();
    recentStoreRoundTrip();
    std::printf("%d failure(s)\n", gFailures);
    return gFailures == 0 ? 0 : 1;
}
