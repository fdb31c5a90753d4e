// Tests of the Windows layer that need a real Win32 underneath (run under
// wine through ctest's cross-compiling emulator): the dialogs made from the
// program's item tables, radio groups, the dialog lists, menus, the registry
// store of the recent-files list, the Venn and page grid controls, the DLLs
// carried as resources and the updater, the contract's operations on
// controls and on windows, Find and Replace in editor windows, pages saved
// as metafiles, and the splash window.
//
// Given a folder as its argument, the program also leaves pictures there:
// Venn controls (venn.bmp), page grids (page-grid.bmp), a dialog with a pair
// of lists (dialog-lists.bmp), the tree preview at two sizes and the splash
// window (splash.bmp).
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>
#include <uxtheme.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "src/common/app/factory_settings.h"
#include "src/common/app/option_decls.h"
#include "src/common/trees/tree_settings.h"
#include "src/gui/program_dialogs.h"
#include "src/gui/program_menus.h"
#include "src/gui/search_dialogs.h"
#include "src/gui/tree_plot.h"
#include "zek/base/int_set.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/command_line.h"
#include "zek/cmd/settings_store.h"
#include "zek/console/console_main.h"
#include "zek/base/memory.h"
#include "zek/base/print_hooks.h"
#include "zek/gui/dialog_controls.h"
#include "zek/gui/dialog_definitions.h"
#include "zek/gui/cursors.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/document.h"
#include "zek/gui/drawing.h"
#include "zek/gui/file_dialogs.h"
#include "zek/gui/main_window.h"
#include "zek/gui/menus.h"
#include "zek/gui/platform_app.h"
#include "zek/gui/platform_dialogs.h"
#include "zek/gui/platform_files.h"
#include "zek/gui/printing.h"
#include "zek/gui/recent_files.h"
#include "zek/gui/window_records.h"
#include "zek/gui/windows/win_drawing.h"
#include "zek/gui/windows/win_editor.h"
#include "zek/gui/windows/win_page_grid.h"
#include "zek/gui/windows/win_popup_button.h"
#include "zek/gui/windows/win_printing.h"
#include "zek/gui/windows/win_program.h"
#include "zek/gui/windows/win_resources.h"
#include "zek/gui/windows/win_state.h"
#include "zek/gui/windows/win_venn.h"
#include "zek/io/display_buffer.h"
#include "zek/io/error_count.h"
#include "zek/io/file_names.h"
#include "zek/io/front_end.h"
#include "zek/io/hooks.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/status_line.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"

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
    case HlKind::Dropdown: // a popup button
        return "Button";
    case HlKind::Popup:
    case HlKind::ComboBox:
        return "ComboBox";
    case HlKind::List:
        return "SysListView32";
    case HlKind::Slider:
        return "msctls_trackbar32";
    case HlKind::UpDown:
        return "msctls_updown32";
    case HlKind::Tab:
        return "SysTabControl32";
    case HlKind::ScrollBar:
        return "ScrollBar";
    case HlKind::Venn:
        return kVennClass;
    case HlKind::PageGrid:
        return kGridClass;
    default:
        return "Static";
    }
}

// The pixels of a bottom-up 24-bit DIB of w by h as a BMP file.
void writeBitsPicture(const void* bits, int w, int h, const std::string& path) {
    BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    const DWORD stride = DWORD((w * 3 + 3) & ~3), size = stride * DWORD(h);
    BITMAPFILEHEADER fh{0x4D42, DWORD(sizeof fh + sizeof header + size), 0, 0,
                        DWORD(sizeof fh + sizeof header)};
    header.biSizeImage = size;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(&fh, sizeof fh, 1, f);
        std::fwrite(&header, sizeof header, 1, f);
        std::fwrite(bits, 1, size, f);
        std::fclose(f);
    }
}

// A picture of the window as the screen shows it, as a BMP file.
void writeWindowPicture(HWND hwnd, const std::string& path) {
    RECT r;
    GetWindowRect(hwnd, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    HDC window = GetWindowDC(hwnd);
    HDC dc = CreateCompatibleDC(window);
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    BitBlt(dc, 0, 0, w, h, window, 0, 0, SRCCOPY);
    GdiFlush();
    writeBitsPicture(bits, w, h, path);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(hwnd, window);
}

// Whether the caption of a static text, check box, radio button or push
// button fits the control: a caption wider or taller than the room left
// beside the box is cut.
bool captionFits(HWND control) {
    char text[512] = "";
    GetWindowTextA(control, text, sizeof text);
    if (text[0] == '\0') return true;
    const std::string cls = classOf(control);
    const LONG style = GetWindowLongA(control, GWL_STYLE);
    int room = 0;
    bool wraps = false;
    RECT client;
    GetClientRect(control, &client);
    if (_stricmp(cls.c_str(), "Static") == 0) {
        if ((style & SS_TYPEMASK) != SS_LEFT) return true;
        room = client.right;
        wraps = true;
    } else if (_stricmp(cls.c_str(), "Button") == 0) {
        const LONG type = style & BS_TYPEMASK;
        if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON)
            room = client.right - 6;
        else if (type == BS_OWNERDRAW) // a popup button: its arrow at the right
            room = client.right - 14;
        else if (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX || type == BS_RADIOBUTTON ||
                 type == BS_AUTORADIOBUTTON)
            room = client.right - GetSystemMetrics(SM_CXMENUCHECK) - 4;
        else
            return true;
        wraps = (style & BS_MULTILINE) != 0;
    } else {
        return true;
    }
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessageA(control, WM_GETFONT, 0, 0)));
    RECT need{0, 0, room, 0};
    DrawTextA(dc, text, -1, &need, DT_CALCRECT | DT_NOPREFIX | (wraps ? DT_WORDBREAK : DT_SINGLELINE));
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return need.right <= room && need.bottom <= client.bottom;
}

// The width of a combo box's widest row in its font, in pixels.
int widestComboRow(HWND combo) {
    HDC dc = GetDC(combo);
    HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessageA(combo, WM_GETFONT, 0, 0)));
    int widest = 0;
    for (int row = 0; row < int(SendMessageA(combo, CB_GETCOUNT, 0, 0)); ++row) {
        char text[512] = "";
        SendMessageA(combo, CB_GETLBTEXT, WPARAM(row), LPARAM(text));
        SIZE size{};
        GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &size);
        widest = std::max(widest, int(size.cx));
    }
    SelectObject(dc, old);
    ReleaseDC(combo, dc);
    return widest;
}

int comboWidth(HWND combo) {
    RECT r;
    GetClientRect(combo, &r);
    return r.right;
}

// A dialog's visible items that lie outside its client area or the screen,
// over one another (an item wholly inside the tab control or a radio group's
// frame stands on it), or whose caption is cut; radio buttons outside their
// group's frame.
std::vector<std::string> layoutProblems(HWND dialog) {
    std::vector<std::string> problems;
    RECT client;
    GetClientRect(dialog, &client);
    struct Item {
        int id;
        RECT r;
        bool holder; // a tab control or a radio group's frame: what lies wholly inside stands on it
    };
    std::vector<Item> items;
    RECT window;
    GetWindowRect(dialog, &window);
    if (window.right - window.left > GetSystemMetrics(SM_CXSCREEN) ||
        window.bottom - window.top > GetSystemMetrics(SM_CYSCREEN))
        problems.push_back("the dialog is larger than the screen");
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if ((GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE) == 0) continue;
        if (!captionFits(child))
            problems.push_back("the caption of item " + std::to_string(GetDlgCtrlID(child)) + " is cut");
        if (_stricmp(classOf(child).c_str(), "ComboBox") == 0 &&
            int(SendMessageA(child, CB_GETDROPPEDWIDTH, 0, 0)) < widestComboRow(child))
            problems.push_back("the list of pop-up " + std::to_string(GetDlgCtrlID(child)) +
                               " is narrower than its rows");
        RECT r;
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        const bool frame = _stricmp(classOf(child).c_str(), "Button") == 0 &&
                           (GetWindowLongA(child, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
        items.push_back(
            {GetDlgCtrlID(child), r, frame || _stricmp(classOf(child).c_str(), "SysTabControl32") == 0});
        // A radio group's frame holds the buttons its packed range names
        // (count | first << 10 | last << 20, each button naming the box).
        if (!frame || GetDlgCtrlID(child) == 0xFFFF) continue; // a frame of a label holds no radio group
        const LONG_PTR packed = GetWindowLongPtrA(child, GWLP_USERDATA);
        const int count = int(packed & 0x3FF), first = int(packed >> 10 & 0x3FF),
                  last = int(packed >> 20 & 0x3FF);
        int held = 0;
        for (int id = first; id <= last; ++id) {
            HWND button = GetDlgItem(dialog, id);
            if (button == nullptr || GetWindowLongPtrA(button, GWLP_USERDATA) != GetDlgCtrlID(child))
                continue;
            ++held;
            RECT b, common;
            GetWindowRect(button, &b);
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&b), 2);
            if (!IntersectRect(&common, &b, &r) || !EqualRect(&common, &b))
                problems.push_back("radio button " + std::to_string(id) + " is outside its group's frame " +
                                   std::to_string(GetDlgCtrlID(child)));
        }
        if (count == 0 || held != count)
            problems.push_back("the frame of radio group " + std::to_string(GetDlgCtrlID(child)) + " holds " +
                               std::to_string(held) + " of its " + std::to_string(count) + " buttons");
    }
    // Whether an item is made to show (the dialog itself may not show yet).
    auto shows = [](HWND h) { return (GetWindowLongA(h, GWL_STYLE) & WS_VISIBLE) != 0; };
    // A label that goes on with a radio group's sentence ("...compatible
    // with constraints" under "Keep trees that..." and its buttons) stands
    // inside the frame of the group whose button is the nearest item above.
    for (HWND label = GetWindow(dialog, GW_CHILD); label != nullptr; label = GetWindow(label, GW_HWNDNEXT)) {
        char text[8] = "";
        GetWindowTextA(label, text, sizeof text);
        if (!shows(label) || _stricmp(classOf(label).c_str(), "Static") != 0 ||
            std::strncmp(text, "...", 3) != 0)
            continue;
        RECT l;
        GetWindowRect(label, &l);
        HWND above = nullptr;
        LONG aboveBottom = LONG_MIN;
        for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
             child = GetWindow(child, GW_HWNDNEXT)) {
            const LONG style = GetWindowLongA(child, GWL_STYLE);
            const bool button = _stricmp(classOf(child).c_str(), "Button") == 0;
            if (!shows(child) || (button && (style & BS_TYPEMASK) == BS_GROUPBOX) ||
                _stricmp(classOf(child).c_str(), "SysTabControl32") == 0)
                continue;
            RECT c;
            GetWindowRect(child, &c);
            if (c.bottom <= l.top && c.left < l.right && c.right > l.left && c.bottom > aboveBottom) {
                above = child;
                aboveBottom = c.bottom;
            }
        }
        const LONG type = above != nullptr ? GetWindowLongA(above, GWL_STYLE) & BS_TYPEMASK : 0;
        if (above == nullptr || _stricmp(classOf(above).c_str(), "Button") != 0 ||
            (type != BS_AUTORADIOBUTTON && type != BS_RADIOBUTTON))
            continue;
        HWND box = GetDlgItem(dialog, int(GetWindowLongPtrA(above, GWLP_USERDATA)));
        if (box == nullptr || !shows(box)) continue;
        RECT b, common;
        GetWindowRect(box, &b);
        if (!IntersectRect(&common, &l, &b) || !EqualRect(&common, &l))
            problems.push_back("label " + std::to_string(GetDlgCtrlID(label)) + " is outside the frame " +
                               std::to_string(GetDlgCtrlID(box)) + " of the group above it");
    }
    for (const Item& item : items) {
        const RECT& r = item.r;
        if (r.left < client.left || r.top < client.top || r.right > client.right ||
            r.bottom > client.bottom || r.right <= r.left || r.bottom <= r.top)
            problems.push_back("item " + std::to_string(item.id) + " is not inside the dialog");
    }
    for (size_t i = 0; i < items.size(); ++i)
        for (size_t j = i + 1; j < items.size(); ++j) {
            RECT common;
            if (!IntersectRect(&common, &items[i].r, &items[j].r)) continue;
            if ((items[i].holder && EqualRect(&common, &items[j].r)) ||
                (items[j].holder && EqualRect(&common, &items[i].r)))
                continue;
            problems.push_back("items " + std::to_string(items[i].id) + " and " +
                               std::to_string(items[j].id) + " overlap");
        }
    return problems;
}

HWND waitForWindow(const char* cls, const char* title);

// The definitions that are option panels of the system's file dialogs,
// never a window of their own, so without a caption.
const std::vector<std::string> kFileDialogPanels{"Export",          "GetTreesPanel",  "Import",
                                                 "LoadConstrPanel", "MatrixRepPanel", "OpenDocument",
                                                 "SaveDistances",   "SaveFileAs",     "SaveTreesPanel"};

// Every dialog of the program is made from its item table: each item is a
// control of the right class whose id is its item number, OK and Cancel
// exist, the items lie inside the dialog without overlapping, and the dialog
// shows its caption.  Given a folder, a picture of each dialog is left there.
void everyDialogHasItsItems(const std::vector<std::pair<std::string, std::vector<HlItemDef>>>& tables,
                            const std::string& pictures) {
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
            HWND control = GetDlgItem(hwnd, item.item);
            if (item.kind == HlKind::RadioGroup) {
                // A radio group is a group box, seen as a frame or not.
                expect(control != nullptr && _stricmp(classOf(control).c_str(), "Button") == 0 &&
                           (GetWindowLongA(control, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX,
                       name + ": radio group " + std::to_string(item.item) + " is a group box");
                continue;
            }
            expect(control != nullptr, name + ": item " + std::to_string(item.item) + " exists");
            if (control != nullptr)
                expect(_stricmp(classOf(control).c_str(), classFor(item.kind)) == 0,
                       name + ": item " + std::to_string(item.item) + " is a " + classFor(item.kind) +
                           ", not a " + classOf(control));
            // The caption as the table gives it, letters outside the ANSI
            // code page included ("Ti rate \u2260 Tv rate" once showed "?").
            if (control != nullptr && item.title != nullptr &&
                (item.kind == HlKind::StaticText || item.kind == HlKind::CheckBox ||
                 item.kind == HlKind::RadioButton || item.kind == HlKind::PushButton ||
                 item.kind == HlKind::Dropdown)) {
                wchar_t shown[512] = L"", wanted[512] = L"";
                GetWindowTextW(control, shown, 512);
                MultiByteToWideChar(CP_UTF8, 0, item.title, -1, wanted, 512);
                expect(std::wcscmp(shown, wanted) == 0, name + ": item " + std::to_string(item.item) +
                                                            " shows its caption \"" + item.title + "\"");
            }
        }
        expect(GetDlgItem(hwnd, 1) != nullptr && GetDlgItem(hwnd, 2) != nullptr, name + ": OK and Cancel");
        // A tabbed dialog made without its panes shows the items of every
        // pane at once, more than a window holds; it is checked pane by pane
        // as the program opens it.
        const bool tabbed =
            std::any_of(items.begin(), items.end(), [](const HlItemDef& d) { return d.kind == HlKind::Tab; });
        if (!tabbed)
            for (const std::string& problem : layoutProblems(hwnd))
                expect(false, name + ": " + problem);
        const bool panel =
            std::find(kFileDialogPanels.begin(), kFileDialogPanels.end(), name) != kFileDialogPanels.end();
        if (!panel) {
            const DialogTitles* titles = dialogTitlesOf(name);
            char caption[256] = "";
            GetWindowTextA(hwnd, caption, sizeof caption);
            expect(titles != nullptr, name + ": the dialog has a caption row");
            expect(titles != nullptr && std::string(caption) == titles->caption,
                   name + ": the window shows its caption, not \"" + caption + "\"");
        }
        if (!pictures.empty() && !tabbed) {
            ShowWindow(hwnd, SW_SHOWNA);
            UpdateWindow(hwnd);
            writeWindowPicture(hwnd, pictures + "\\dialog-" + name + ".bmp");
        }
        disposeDlgWindow(&dialog);
    }
    std::printf("%d dialogs made from their item tables\n", made);
}

// A field stands on the line of the button or label it belongs to, after
// it: where the item numbers do not follow the dialog (a range of trees
// numbered before its radio button), the placement order puts it there.
void fieldsBesideTheirButtons() {
    struct Case {
        const char* dialog;
        int button, field;
    };
    const Case cases[] = {
        // "( ) Trees [from] through [to]", not beside "Both locations"
        {"SaveTreeOpt", 22, 18},
        {"SaveTreeOpt", 19, 20},
        // "( ) Use tree # [first] through # [last]"
        {"HSearch", 27, 22},
        {"HSearch", 29, 23},
        // "( ) all trees less than or equal to score [keep]"
        {"HSearch", 9, 6},
        {"BranchAndBound", 11, 9},
        {"Exhaustive", 13, 11},
        // "( ) Jackknife with [n] characters", "( ) Retain groups with frequency > [50] %"
        {"Bootstrap", 6, 8},
        {"Bootstrap", 25, 24},
        // "( ) set to [bound]"
        {"BranchAndBound", 6, 4},
        // "( ) Histogram with [n] classes"
        {"Exhaustive", 5, 4},
        {"FDOptions", 4, 3},
        // "( ) Randomly permute taxon labels on tree [n]"
        {"GenerateTrees", 6, 12},
        // "( ) Trees from [first] through [last]"
        {"GetTreeOpt", 10, 7},
        {"GetTreeOpt", 12, 8},
        {"SetCharWts", 10, 9},  // "( ) Assign weight: [w]"
        {"SetMaxtrees", 9, 6},  // "( ) Automatically increase by [n]"
        {"TreeDist", 6, 4},     // "( ) Each tree to reference tree number: [n]"
        {"TreesPerPage", 6, 7}, // "Rows: [n]" below "( ) Pages per tree:"
        {"RootingOptions", 200, 22},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.dialog) + ": field " + std::to_string(c.field) +
                                 " stands after item " + std::to_string(c.button) + " on its line";
        DlgInfo dialog{};
        if (createDlgNative(&dialog, c.dialog) != 0) {
            expect(false, what + " (the dialog is made)");
            continue;
        }
        HWND hwnd = reinterpret_cast<HWND>(getDlgWindowRef(dialog.dialogRef));
        RECT b{}, f{};
        GetWindowRect(GetDlgItem(hwnd, c.button), &b);
        GetWindowRect(GetDlgItem(hwnd, c.field), &f);
        const int middle = (f.top + f.bottom) / 2;
        expect(middle > b.top && middle < b.bottom && f.left >= b.right, what);
        disposeDlgWindow(&dialog);
    }
}

// A sub-option stands below its option, indented under its caption: the
// likelihood settings' "Newton's method" and "Brent's method" under
// "Iterative one-dimensional:" (two radio buttons of different groups,
// both checked, stood one above the other as equals).
void subOptionsIndented() {
    struct Case {
        const char* dialog;
        int option, sub;
    };
    const Case cases[] = {
        {"LSet", 113, 116},  // Iterative one-dimensional: Newton's method
        {"LSet", 113, 117},  // ... Brent's method
        {"LSet", 92, 98},    // Least-squares method: Jukes-Cantor
        {"LSet", 103, 104},  // Reject trees if approximate: likelihood exceeds target by
        {"HSearch", 72, 77}, // Save no more than: Abort current random-addition replicate
        {"HSearch", 83, 84}, // Output search-progress: every [n] seconds
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.dialog) + ": item " + std::to_string(c.sub) +
                                 " stands indented below item " + std::to_string(c.option);
        DlgInfo dialog{};
        if (createDlgNative(&dialog, c.dialog) != 0) {
            expect(false, what + " (the dialog is made)");
            continue;
        }
        HWND hwnd = reinterpret_cast<HWND>(getDlgWindowRef(dialog.dialogRef));
        RECT o{}, s{};
        GetWindowRect(GetDlgItem(hwnd, c.option), &o);
        GetWindowRect(GetDlgItem(hwnd, c.sub), &s);
        expect(s.top >= o.bottom && s.left >= o.left + GetSystemMetrics(SM_CXMENUCHECK) && s.left < o.right,
               what);
        disposeDlgWindow(&dialog);
    }
}

// The pixels of a window as it shows (0x00RRGGBB, rows from the top).
std::vector<uint32_t> windowPixels(HWND hwnd, const RECT& r) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    std::vector<uint32_t> pixels(size_t(std::max(w, 0)) * size_t(std::max(h, 0)));
    if (pixels.empty()) return pixels;
    HDC dc = GetDC(hwnd);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, dc, r.left, r.top, SRCCOPY);
    SelectObject(memory, old);
    BITMAPINFOHEADER bi{sizeof bi, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    GetDIBits(memory, bitmap, 0, UINT(h), pixels.data(), reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(hwnd, dc);
    for (uint32_t& p : pixels)
        p &= 0xFFFFFF;
    return pixels;
}

// The items of a tab pane whose background differs from the pane's: a label,
// check box or radio button standing inside the tab control is painted with
// the pane's face, not as a patch of the dialog's colour.  Compared at the
// item's bottom-right corner (below and beside its text) with the tab
// control painted alone at the same place.
std::vector<std::string> itemsOffThePane(HWND dialog, HWND tab) {
    std::vector<std::string> problems;
    RECT t;
    GetClientRect(tab, &t);
    HDC dc = GetDC(tab);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, t.right, t.bottom);
    HGDIOBJ old = SelectObject(memory, bitmap);
    SendMessageA(tab, WM_PRINTCLIENT, WPARAM(memory), PRF_CLIENT | PRF_ERASEBKGND);
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        const std::string cls = classOf(child);
        const LONG type = GetWindowLongA(child, GWL_STYLE) & BS_TYPEMASK;
        const bool label = _stricmp(cls.c_str(), "Static") == 0 && (type & SS_TYPEMASK) == SS_LEFT;
        const bool box =
            _stricmp(cls.c_str(), "Button") == 0 && (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX ||
                                                     type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON);
        if (!IsWindowVisible(child) || (!label && !box)) continue;
        RECT c, common;
        GetWindowRect(child, &c);
        MapWindowPoints(nullptr, tab, reinterpret_cast<POINT*>(&c), 2);
        if (!IntersectRect(&common, &c, &t) || !EqualRect(&common, &c)) continue;
        RECT corner{0, 0, 0, 0};
        GetClientRect(child, &corner);
        RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        const RECT one{corner.right - 1, corner.bottom - 1, corner.right, corner.bottom};
        const std::vector<uint32_t> shown = windowPixels(child, one);
        const uint32_t pane = GetPixel(memory, c.right - 1, c.bottom - 1) & 0xFFFFFF;
        const uint32_t paneRgb = ((pane & 0xFF) << 16) | (pane & 0xFF00) | ((pane >> 16) & 0xFF);
        if (!shown.empty() && shown[0] != paneRgb)
            problems.push_back("item " + std::to_string(GetDlgCtrlID(child)) + " is painted off the pane");
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(tab, dc);
    return problems;
}

// The pictures of a dialog that the layer draws (the rooted forms of the
// outgroup choices, blank once): each shows lines of two colours, the
// outgroup's and the ingroup's, and only grey ones while disabled.
void picturesDrawn() {
    DlgInfo dialog{};
    if (createDlgNative(&dialog, "RootingOptions") != 0) {
        expect(false, "RootingOptions is made");
        return;
    }
    HWND hwnd = reinterpret_cast<HWND>(getDlgWindowRef(dialog.dialogRef));
    ShowWindow(hwnd, SW_SHOWNA);
    for (const bool enabled : {true, false}) {
        for (int item : {9, 10, 11, 17}) {
            HWND picture = GetDlgItem(hwnd, item);
            if (picture == nullptr) {
                expect(false, "RootingOptions: picture " + std::to_string(item) + " exists");
                continue;
            }
            EnableWindow(picture, enabled);
            RedrawWindow(picture, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
            RECT r;
            GetClientRect(picture, &r);
            std::vector<uint32_t> colours = windowPixels(picture, r);
            std::sort(colours.begin(), colours.end());
            colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
            const uint32_t face = GetSysColor(COLOR_BTNFACE);
            const uint32_t faceRgb = ((face & 0xFF) << 16) | (face & 0xFF00) | ((face >> 16) & 0xFF);
            colours.erase(std::remove(colours.begin(), colours.end(), faceRgb), colours.end());
            expect(colours.size() == (enabled ? 2u : 1u),
                   "RootingOptions: picture " + std::to_string(item) + (enabled ? " enabled" : " disabled") +
                       " draws " + (enabled ? "two colours" : "one grey") + ", not " +
                       std::to_string(colours.size()));
        }
    }
    disposeDlgWindow(&dialog);
}

// The tabbed dialogs as the program opens them, pane by pane: nothing cut
// or overlapping, and every item of a pane (an item some other pane hides)
// inside the tab control.  Given a folder, a picture of each pane.
void tabbedDialogsPaneByPane(const std::string& pictures) {
    struct Case {
        const char* name;
        int (*open)();
    };
    const Case cases[] = {
        {"HSearch", [] { return swapDlg(false); }},
        {"LSet", lsetDlg},
        {"PSet", psetDlg},
        {"DSet", dsetDlg},
    };
    for (const Case& c : cases) {
        const DialogTitles* titles = dialogTitlesOf(c.name);
        if (titles == nullptr) {
            expect(false, std::string(c.name) + ": the dialog has a caption row");
            continue;
        }
        std::vector<std::string> problems;
        int panes = 0;
        std::thread user([&] {
            HWND dialog = waitForWindow("#32770", titles->caption);
            if (dialog == nullptr) return;
            HWND tab = FindWindowExA(dialog, nullptr, "SysTabControl32", nullptr);
            if (tab == nullptr) {
                problems.push_back("no tab control");
            } else {
                panes = int(SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0));
                RECT tabRect;
                GetWindowRect(tab, &tabRect);
                std::vector<std::vector<int>> shown{size_t(panes)};
                std::vector<std::vector<RECT>> places{size_t(panes)};
                for (int p = 0; p < panes; ++p) {
                    SendMessageA(tab, TCM_SETCURSEL, WPARAM(p), 0);
                    NMHDR change{tab, UINT_PTR(GetDlgCtrlID(tab)), UINT(TCN_SELCHANGE)};
                    SendMessageA(dialog, WM_NOTIFY, change.idFrom, LPARAM(&change));
                    Sleep(100);
                    const std::string pane = std::string(titles->tabs[size_t(p)]) + " pane: ";
                    for (const std::string& problem : layoutProblems(dialog))
                        problems.push_back(pane + problem);
                    for (const std::string& problem : itemsOffThePane(dialog, tab))
                        problems.push_back(pane + problem);
                    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
                         child = GetWindow(child, GW_HWNDNEXT))
                        if (IsWindowVisible(child)) {
                            RECT r;
                            GetWindowRect(child, &r);
                            shown[size_t(p)].push_back(GetDlgCtrlID(child));
                            places[size_t(p)].push_back(r);
                        }
                    if (!pictures.empty())
                        writeWindowPicture(dialog, pictures + "\\pane-" + c.name + "-" +
                                                       std::to_string(p + 1) + ".bmp");
                }
                for (int p = 0; p < panes; ++p)
                    for (size_t i = 0; i < shown[size_t(p)].size(); ++i) {
                        const int id = shown[size_t(p)][i];
                        const bool everyPane = std::all_of(shown.begin(), shown.end(), [id](const auto& s) {
                            return std::find(s.begin(), s.end(), id) != s.end();
                        });
                        RECT r = places[size_t(p)][i], common;
                        if (!everyPane && !(IntersectRect(&common, &r, &tabRect) && EqualRect(&common, &r)))
                            problems.push_back(std::string(titles->tabs[size_t(p)]) + " pane: item " +
                                               std::to_string(id) + " lies outside the tab control");
                    }
            }
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        c.open();
        user.join();
        expect(panes == int(titles->tabs.size()), std::string(c.name) + ": a tab for every pane");
        for (const std::string& problem : problems)
            expect(false, std::string(c.name) + ": " + problem);
    }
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
    // A group with no member checked reads as its first enabled member, or as
    // its first when none is enabled.
    checkDlgItem(dialog.dialogRef, 7, false);
    enableDlgItem(dialog.dialogRef, 6, false);
    expect(getDlgRadioGroupValue(dialog.dialogRef, 8) == 1,
           "an unchecked group reads as its first enabled member");
    enableDlgItem(dialog.dialogRef, 7, false);
    expect(getDlgRadioGroupValue(dialog.dialogRef, 8) == 0,
           "an unchecked, disabled group reads as its first");
    disposeDlgWindow(&dialog);
}

// ---- popup buttons ------------------------------------------------------------------------------

void pumpMessages();

// The columns of a button's caption room (inside its frame, left of its
// arrow) that hold text, as the button draws itself into a bitmap.
struct ShownText {
    int first = -1, last = -1;
    int width() const { return first < 0 ? 0 : last - first + 1; }
    int middle() const { return (first + last) / 2; }
};
ShownText shownText(HWND button) {
    RECT c;
    GetClientRect(button, &c);
    const int w = c.right, h = c.bottom;
    HDC screen = GetDC(button);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    uint32_t* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SendMessageW(button, WM_PRINTCLIENT, WPARAM(dc), PRF_CLIENT | PRF_ERASEBKGND);
    GdiFlush();
    ShownText shown;
    for (int x = 3; bits != nullptr && x < w - 18; ++x)
        for (int y = 3; y < h - 3; ++y) {
            const uint32_t p = bits[size_t(y) * size_t(w) + size_t(x)];
            if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 0x70) {
                if (shown.first < 0) shown.first = x;
                shown.last = x;
                break;
            }
        }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(button, screen);
    return shown;
}

// The width of text in the button's font, in pixels.
int textWidthIn(HWND button, const wchar_t* text) {
    HDC dc = GetDC(button);
    HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessageW(button, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text, int(std::wcslen(text)), &size);
    SelectObject(dc, old);
    ReleaseDC(button, dc);
    return int(size.cx);
}

// Whether the button shows text, centred in the room left of its arrow,
// as wide as the text in its font.
bool showsText(HWND button, const wchar_t* text) {
    const ShownText shown = shownText(button);
    RECT c;
    GetClientRect(button, &c);
    return std::abs(shown.width() - textWidthIn(button, text)) <= 3 &&
           std::abs(shown.middle() - (c.right - 14) / 2) <= 3;
}

// The checked entries of a menu, by position ("2"; "" for none).
std::string checkedEntries(HMENU menu) {
    std::string checked;
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
        if (GetMenuState(menu, UINT(i), MF_BYPOSITION) & MF_CHECKED)
            checked += (checked.empty() ? "" : ",") + std::to_string(i + 1);
    return checked;
}

// The keys a user would press in the open menu: down to the entry to
// choose and Return, or Escape (entry 0); with a submenu entry, down to the
// submenu's row, right into it and down to the entry there.  Run from a
// timer, which the menu's own loop dispatches; a menu that does not close
// is ended.
struct MenuKeys {
    HMENU menu = nullptr;
    int choose = 0;
    int subChoose = 0; // the entry of the submenu at row choose, or 0
    int ticks = 0;
};

bool hilited(HMENU menu, int entry) {
    return menu != nullptr && entry > 0 &&
           (GetMenuState(menu, UINT(entry - 1), MF_BYPOSITION) & MF_HILITE) != 0;
}
MenuKeys gMenuKeys;

void CALLBACK pressMenuKeys(HWND, UINT, UINT_PTR, DWORD) {
    HWND open = nullptr;
    for (HWND w = FindWindowW(L"#32768", nullptr); w != nullptr;
         w = FindWindowExW(nullptr, w, L"#32768", nullptr)) {
        DWORD process = 0;
        GetWindowThreadProcessId(w, &process);
        if (process == GetCurrentProcessId() && IsWindowVisible(w)) open = w;
    }
    if (open == nullptr) return;
    if (++gMenuKeys.ticks > 50) {
        EndMenu();
        return;
    }
    WPARAM key = VK_ESCAPE;
    if (gMenuKeys.subChoose > 0) {
        HMENU sub = GetSubMenu(gMenuKeys.menu, gMenuKeys.choose - 1);
        bool inSub = false;
        for (int i = 1; i <= GetMenuItemCount(sub); ++i)
            inSub = inSub || hilited(sub, i);
        key = hilited(sub, gMenuKeys.subChoose)           ? VK_RETURN
              : inSub                                     ? VK_DOWN
              : hilited(gMenuKeys.menu, gMenuKeys.choose) ? VK_RIGHT
                                                          : VK_DOWN;
    } else if (gMenuKeys.choose > 0) {
        key = hilited(gMenuKeys.menu, gMenuKeys.choose) ? VK_RETURN : VK_DOWN;
    }
    PostMessageW(open, WM_KEYDOWN, key, 0);
}

// The dialog's commands from its popup button 4 (notification 0).
WNDPROC gPopupDialogProc = nullptr;
int gPopupCommands = 0;
LRESULT CALLBACK popupCommandCounter(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == 4 && HIWORD(wParam) == 0 &&
        HWND(lParam) == GetDlgItem(hwnd, 4))
        ++gPopupCommands;
    return CallWindowProcW(gPopupDialogProc, hwnd, message, wParam, lParam);
}

// The button's user data once the popup button's procedure has handled
// WM_NCDESTROY.
WNDPROC gPopupButtonProc = nullptr;
LONG_PTR gUserDataAtEnd = -1;
LRESULT CALLBACK endWatcher(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = CallWindowProcW(gPopupButtonProc, hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) gUserDataAtEnd = GetWindowLongPtrW(hwnd, GWLP_USERDATA);
    return result;
}

// An activation context of the themed common controls (version 6), as a
// program's manifest gives it; null when it cannot be made.
HANDLE themedControlsContext() {
    char folder[MAX_PATH] = "";
    GetTempPathA(sizeof folder, folder);
    const std::string path = std::string(folder) + "vorn-controls-v6.manifest";
    std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                           "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">"
                           "<dependency><dependentAssembly><assemblyIdentity type=\"win32\" "
                           "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\" "
                           "processorArchitecture=\"*\" publicKeyToken=\"6595b64144ccf1df\" language=\"*\"/>"
                           "</dependentAssembly></dependency></assembly>\n";
    ACTCTXA actctx{};
    actctx.cbSize = sizeof actctx;
    actctx.lpSource = path.c_str();
    HANDLE context = CreateActCtxA(&actctx);
    DeleteFileA(path.c_str());
    return context == INVALID_HANDLE_VALUE ? nullptr : context;
}

// Drop-downs are popup buttons: a titled one shows its title, an untitled
// one the entry chosen (only its arrow before any choice); a click opens
// the menu, a choice becomes the value and alone is checked, and the dialog
// is told of every click that opened the menu; the record goes with the
// button.  In a dialog of classic buttons they draw classic, in one of
// themed buttons with the theme.
void popupButtons(const std::string& pictures, bool themed) {
    const std::string look = themed ? "themed: " : "classic: ";
    auto check = [&look](bool ok, const std::string& what) { expect(ok, look + what); };
    hlDefineDialog(
        "PopupButtons",
        {{3, HlKind::Dropdown, "CharSets"}, {4, HlKind::Dropdown, nullptr}, {5, HlKind::Popup, nullptr}});
    DlgInfo dialog{};
    // Themed, the dialog is made as a program with the manifest of the
    // themed common controls makes it.
    HANDLE context = themed ? themedControlsContext() : nullptr;
    ULONG_PTR cookie = 0;
    if (context != nullptr) ActivateActCtx(context, &cookie);
    const int made = themed && context == nullptr ? 1 : createDlgNative(&dialog, "PopupButtons");
    if (context != nullptr) {
        DeactivateActCtx(0, cookie);
        ReleaseActCtx(context);
    }
    if (made != 0) {
        check(false, "the dialog of popup buttons is made");
        return;
    }
    DialogRef ref = dialog.dialogRef;
    HWND hwnd = reinterpret_cast<HWND>(getDlgWindowRef(ref));
    HWND titled = GetDlgItem(hwnd, 3), untitled = GetDlgItem(hwnd, 4);
    check((GetWindowLongW(titled, GWL_STYLE) & BS_TYPEMASK) == BS_OWNERDRAW &&
              (GetWindowLongW(untitled, GWL_STYLE) & BS_TYPEMASK) == BS_OWNERDRAW,
          "drop-downs are owner-drawn buttons");
    check(popupButtonOf(untitled) == nullptr && getDlgDropdownMenuValue(ref, 4) == 0 &&
              getDlgMenuRef(ref, 4, true) == nullptr,
          "before a menu is attached a drop-down has no record, value or menu");
    const char* entries[] = {"Ab", "Second entry", "Third"};
    MenuRef titledMenu = createDlgMenuFromStringArray(entries, 3);
    MenuRef menuRef = createDlgMenuFromStringArray(entries, 3);
    HMENU menu = reinterpret_cast<HMENU>(menuRef);
    // A submenu of menu id 257, as a character partition's subsets are
    // offered: its entry m is chosen as m + 256.
    const char* subsets[] = {"First subset", "Subset two"};
    addSubmenuToMenu(menuRef, createMenuFromStringArray(subsets, 2, 257), "Partition");
    check(attachDlgMenuNative(ref, 3, titledMenu, true) == 0 &&
              attachDlgMenuNative(ref, 4, menuRef, true) == 0,
          "menus are attached to the drop-downs");
    const PopupButton* t = popupButtonOf(titled);
    const PopupButton* u = popupButtonOf(untitled);
    check(t != nullptr && t->kind == kPopupButtonCaption && t->item == 3 && t->dialog == hwnd &&
              t->menu == reinterpret_cast<HMENU>(titledMenu) && (t->theme != nullptr) == themed,
          "the titled drop-down is a popup button showing its caption, drawn as the dialog's buttons are");
    check(u != nullptr && u->kind == kPopupButtonChoice && u->menu == menu,
          "the untitled drop-down is a popup button showing its choice");
    check(getDlgMenuRef(ref, 3, true) == titledMenu && getDlgMenuRef(ref, 4, true) == menuRef,
          "each drop-down gives back its menu");
    check(getDlgDropdownMenuValue(ref, 4) == 0, "a drop-down's value is 0 before any choice");
    ShowWindow(hwnd, SW_SHOWNA);
    UpdateWindow(hwnd);

    // What the buttons show as the value changes.
    check(showsText(titled, L"CharSets"), "the titled drop-down shows its title");
    check(shownText(untitled).width() == 0, "before any choice the untitled drop-down shows only its arrow");
    setDlgDropdownMenuValue(ref, 4, 2);
    check(getDlgDropdownMenuValue(ref, 4) == 2 && showsText(untitled, L"Second entry"),
          "the drop-down shows the entry set: " + std::to_string(getDlgDropdownMenuValue(ref, 4)));
    setDlgCtlValue(ref, 4, 3);
    check(getDlgCtlValue(ref, 4) == 3 && showsText(untitled, L"Third"),
          "the control-value operations reach the drop-down");
    setDlgDropdownMenuValue(ref, 3, 2);
    check(getDlgDropdownMenuValue(ref, 3) == 2 && showsText(titled, L"CharSets"),
          "a titled drop-down keeps its title whatever is chosen");
    for (int n : {2, 3, 0}) {
        checkOnlyMenuItem(menu, n);
        const std::string want = n == 0 ? "" : std::to_string(n);
        check(checkedEntries(menu) == want,
              "checkOnlyMenuItem " + std::to_string(n) + " checks only that entry: " + checkedEntries(menu));
    }

    // Clicks on the untitled button, its value 3 to begin with.
    setDlgDropdownMenuValue(ref, 4, 3);
    gPopupDialogProc = WNDPROC(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, LONG_PTR(popupCommandCounter)));
    struct Click {
        const char* what;
        bool hot;      // the pointer came over the button first
        int choose;    // the entry chosen from the menu; 0: dismissed
        int subChoose; // the entry chosen from the submenu at row choose
        int value;     // the value afterwards
        const char* checked;
        int commands;
        const wchar_t* shown;
    };
    const Click clicks[] = {
        {"choosing entry 2", true, 2, 0, 2, "2", 1, L"Second entry"},
        {"dismissing the menu", true, 0, 0, 2, "2", 1, L"Second entry"},
        {"a click before the pointer came over the button", false, 1, 0, 2, "2", 0, L"Second entry"},
        {"choosing entry 2 of the submenu", true, 4, 2, 258, "", 1, L"Subset two"},
    };
    for (const Click& c : clicks) {
        gPopupCommands = 0;
        gMenuKeys = {menu, c.choose, c.subChoose, 0};
        SendMessageW(untitled, c.hot ? WM_MOUSEMOVE : WM_MOUSELEAVE, 0, MAKELPARAM(5, 5));
        const UINT_PTR timer = SetTimer(nullptr, 0, 100, pressMenuKeys);
        SendMessageW(untitled, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        KillTimer(nullptr, timer);
        SendMessageW(untitled, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        pumpMessages();
        check(getDlgDropdownMenuValue(ref, 4) == c.value && checkedEntries(menu) == c.checked &&
                  gPopupCommands == c.commands && showsText(untitled, c.shown),
              std::string(c.what) + ": value " + std::to_string(getDlgDropdownMenuValue(ref, 4)) +
                  ", checked \"" + checkedEntries(menu) + "\", " + std::to_string(gPopupCommands) +
                  " command(s)");
    }
    if (!pictures.empty())
        writeWindowPicture(hwnd, pictures + (themed ? "\\popup-buttons-themed.bmp" : "\\popup-buttons.bmp"));

    gPopupButtonProc = WNDPROC(SetWindowLongPtrW(untitled, GWLP_WNDPROC, LONG_PTR(endWatcher)));
    disposeDlgWindow(&dialog);
    check(gUserDataAtEnd == 0, "the record is freed with the button: its user data is cleared");
    destroyMenu(&titledMenu);
    destroyMenu(&menuRef);
}

// Menu rows keep their key equivalent apart from their text.
void menuTextsAndKeys() {
    MenuRef menu = createMenuNative(250, "Test");
    expect(appendItemToMenu(menu, "Save", 's') == 0, "a row is appended");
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

// The shortcut a row shows follows its key flags: 0x200 is Ctrl with Alt,
// the arrow, Delete and F3 keys go by their names.  A full menu of 255
// rows ignores further rows without failing the building.
void menuKeyEquivalents() {
    struct Case {
        uint32_t flags;
        const char* shown;
    };
    const Case cases[] = {
        {'n', "New\tCtrl+N"},
        {'W' | kMenuShift, "New\tCtrl+Shift+W"},
        {'P' | kMenuControl, "New\tCtl+Alt+P"},
        {VK_F3 | kMenuNoCtrl, "New\tF3"},
        {VK_F3 | kMenuNoCtrl | kMenuShift, "New\tShift+F3"},
        {VK_UP, "New\tCtrl+Up"},
        {VK_DOWN, "New\tCtrl+Dn"},
        {VK_DELETE, "New\tCtrl+Del"},
        {0, "New"},
    };
    MenuRef menu = createMenuNative(251, "Keys");
    for (const Case& c : cases) {
        appendItemToMenu(menu, "New", c.flags);
        char shown[256] = "";
        GetMenuStringA(reinterpret_cast<HMENU>(menu), UINT(countMenuItems(menu) - 1), shown, sizeof shown,
                       MF_BYPOSITION);
        expect(std::strcmp(shown, c.shown) == 0, std::string("key flags give ") + shown);
    }
    while (countMenuItems(menu) < 255)
        appendItemToMenu(menu, "Row", 0);
    expect(appendItemToMenu(menu, "One too many", 'M') == 0 && countMenuItems(menu) == 255,
           "a full menu takes no more rows and the building goes on");
    destroyMenu(&menu);
}

// The program's own menu bar: the rows show the Windows keys, key-only
// entries make no row yet have their accelerators, and the rows after them
// are found by id and dispatched by position as before.
void programMenuBar() {
    expect(createMenuInfoList(menuDefs, 8, kNumMenuDefs) == 0 && buildMenus(menuDefs) == 0,
           "the program's menus are built");
    setLastRegularMenuID(kTaxPtnDotplotMenuID);
    win::buildAccelerators();
    const int bar = GetMenuItemCount(win::state().menuBar);
    char title[256] = "";
    GetMenuStringA(win::state().menuBar, UINT(bar - 1), title, sizeof title, MF_BYPOSITION);
    expect(bar == 8 && std::strcmp(title, "Help") == 0,
           "eight menus, Help the last: " + std::to_string(bar) + ", " + title);
    struct Row {
        int menuId;
        int row;
        const char* shown;
    };
    const Row rows[] = {
        {kFileMenuID, 22, "&Quit\tCtrl+Q"},
        {kFileMenuID, 5, "Clos&e All\tCtrl+Shift+W"},
        {kEditMenuID, 2, "Redo\tCtrl+Y"},
        {kEditMenuID, 10, "Clear Display Buffer\tCtrl+K"},
        {kEditMenuID, 11, "Edit Display Buffer"},
        {kEditMenuID, 16, "Find Next\tF3"},
        {kEditMenuID, 17, "Find Previous\tShift+F3"},
        {kEditMenuID, 23, "Recall Next Command\tCtrl+Dn"},
        {kEditMenuID, 24, "Delete Current Command\tCtrl+Del"},
        {kEditMenuID, 25, "Delete All Commands"},
        {kWindowMenuID, 1, "Tile Editor Windows"},
        {kWindowMenuID, 5, "Main Output Display\tCtrl+0"},
        {136, 1, "About VORN..."},
        {136, 2, "Check for Updates..."},
        {kLineBreaksMenuID, 1, "Mac Classic"},
    };
    for (const Row& r : rows) {
        char shown[256] = "";
        GetMenuStringA(hmenuOf(findMenuRef(r.menuId)), UINT(r.row - 1), shown, sizeof shown, MF_BYPOSITION);
        expect(std::strcmp(shown, r.shown) == 0,
               "menu " + std::to_string(r.menuId) + " row " + std::to_string(r.row) + ": " + shown);
    }
    MenuDef* file = findMenuDefForMenuID(kFileMenuID);
    MenuDef* edit = findMenuDefForMenuID(kEditMenuID);
    expect(countMenuItems(file->menu) == 22 && countMenuItems(edit->menu) == 25,
           "22 File rows and 25 Edit rows: " + std::to_string(countMenuItems(file->menu)) + ", " +
               std::to_string(countMenuItems(edit->menu)));
    expect(findMenuRowForItemID(edit, 208) == 0 && findMenuRowForItemID(edit, 221) == 0,
           "the key-only entries have no row");
    expect(findMenuRowForItemID(edit, 209) == 11 && findMenuRowForItemID(edit, 222) == 25 &&
               edit->items[itemListPosForMenuRow(edit, 11)].commandId == 209 &&
               edit->items[itemListPosForMenuRow(edit, 25)].commandId == 222 &&
               itemListPosForMenuRow(edit, 26) == -1,
           "the rows after them are found by id and by row");
    struct Accel {
        WORD cmd;
        BYTE modifiers;
        WORD key;
    };
    const Accel accels[] = {
        {201, FVIRTKEY | FCONTROL, 'Y'},
        {208, FVIRTKEY | FSHIFT | FCONTROL, 'K'},
        {213, FVIRTKEY, VK_F3},
        {214, FVIRTKEY | FSHIFT, VK_F3},
        {221, FVIRTKEY | FCONTROL, VK_BACK},
        {116, FVIRTKEY | FCONTROL, 'Q'},
    };
    std::vector<ACCEL> table(size_t(CopyAcceleratorTableA(win::state().accelerators, nullptr, 0)));
    CopyAcceleratorTableA(win::state().accelerators, table.data(), int(table.size()));
    for (const Accel& a : accels) {
        const bool found = std::any_of(table.begin(), table.end(), [&](const ACCEL& e) {
            return e.cmd == a.cmd && (e.fVirt & ~0x80) == a.modifiers && e.key == a.key;
        });
        expect(found, "the accelerator of " + std::to_string(a.cmd));
    }
    disposeMenuInfoList();
}

// ---- the per-user records in the registry ------------------------------------------------

const char* const kPrefsKey = "Software\\Quillon\\VORN\\Preferences";

// The values of a subkey of the preferences key: name -> text (numbers as
// decimal text, with "#" before them); empty when the subkey is missing.
std::map<std::string, std::string> registryValues(const char* subkey) {
    std::map<std::string, std::string> values;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, (std::string(kPrefsKey) + "\\" + subkey).c_str(), 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
        return values;
    for (DWORD i = 0;; ++i) {
        char name[64];
        BYTE data[1024];
        DWORD nameSize = sizeof name, dataSize = sizeof data - 1, type = 0;
        if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
        if (type == REG_DWORD)
            values[name] = "#" + std::to_string(*reinterpret_cast<DWORD*>(data));
        else if (type == REG_SZ)
            values[name] =
                std::string(reinterpret_cast<char*>(data), strnlen(reinterpret_cast<char*>(data), dataSize));
        else
            values[name] = "?";
    }
    RegCloseKey(key);
    return values;
}

bool registrySubkeyExists(const char* subkey) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, (std::string(kPrefsKey) + "\\" + subkey).c_str(), 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

void setRegistryString(const char* subkey, const char* name, const char* text) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kPrefsKey) + "\\" + subkey).c_str(), 0, nullptr, 0,
                        KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), DWORD(std::strlen(text) + 1));
    RegCloseKey(key);
}

std::string valuesText(const std::map<std::string, std::string>& values) {
    std::string text;
    for (const auto& [name, value] : values)
        text += name + "=" + value + "; ";
    return text;
}

// The file at `path` added to the recent-files list, as opening it does.
void addRecentFile(const std::string& path) {
    FileSpec recent{};
    initFileSpecFromPathname(path.c_str(), &recent);
    addToRecentList(&recent);
}

// The recent-files list: the full paths as "r0" to "r19", most recent first,
// with their count in "Number"; a file chosen again moves to the front, a
// 21st gives the oldest's place; the menu lists the full paths in that
// order; a blank value is skipped and values past "Number" are not read;
// an empty list leaves no subkey.
void recentStoreRoundTrip() {
    RegDeleteKeyA(HKEY_CURRENT_USER, (std::string(kPrefsKey) + "\\Recent").c_str());
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::vector<std::string> files;
    for (int i = 0; i < 22; ++i) {
        files.push_back(std::string(temp) + "recent" + std::to_string(i) + ".nex");
        std::ofstream(files.back()) << "#nexus\n";
    }
    for (int i : {0, 1, 2, 0})
        addRecentFile(files[size_t(i)]);
    std::map<std::string, std::string> values = registryValues("Recent");
    expect(values ==
               std::map<std::string, std::string>{
                   {"Number", "#3"}, {"r0", files[0]}, {"r1", files[2]}, {"r2", files[1]}},
           "three files, the first chosen again, most recent first: " + valuesText(values));

    for (const std::string& f : files)
        addRecentFile(f);
    values = registryValues("Recent");
    expect(values.size() == 21 && values["Number"] == "#20" && values["r0"] == files[21] &&
               values["r19"] == files[2],
           "22 files: the 20 newest stay: " + valuesText(values));

    // A blank value is skipped, one past "Number" is never read.
    setRegistryString("Recent", "r1", "");
    setRegistryString("Recent", "r20", files[0].c_str());
    expect(openRecentStore() == 0, "the store opens");
    RecentStoreEntry first, second;
    expect(recentStoreCount() == 19 && recentStoreEntry(0, &first) && first.path == files[21] &&
               recentStoreEntry(1, &second) && second.path == files[19],
           "the blank entry is skipped: " + std::to_string(recentStoreCount()));
    expect(recentStoreAdd("relative.nex", 1) == 0, "a relative path is refused");
    closeRecentStore();
    values = registryValues("Recent");
    expect(values["Number"] == "#19" && values["r1"] == files[19] && values.count("r19") == 0 &&
               values.count("r20") == 0,
           "the rewrite closes the gap: " + valuesText(values));

    const std::vector<RecentRow> rows =
        recentMenuRows({{128, "C:\\work\\b\\x.nex"}, {129, "C:\\work\\a\\x.nex"}, {130, "C:\\A.nex"}});
    expect(rows.size() == 3 && rows[0].text == "C:\\work\\b\\x.nex" && rows[1].text == "C:\\work\\a\\x.nex" &&
               rows[2].text == "C:\\A.nex" && rows[0].id == 128,
           "the menu lists the full paths in store order");

    struct TempCase {
        const char* path;
        bool temporary;
    };
    for (const TempCase& c : {TempCase{"C:\\Users\\u\\AppData\\Local\\Temp\\vorn3.tmp\\in.nex", true},
                              TempCase{"C:\\Users\\u\\AppData\\Local\\Temp\\in.nex", false},
                              TempCase{"C:\\data\\run.tmp\\in.nex", false}})
        expect(isTemporaryRecentPath(c.path) == c.temporary, std::string("temporary or not: ") + c.path);

    expect(openRecentStore() == 0, "the store opens");
    recentStoreRemoveAll();
    closeRecentStore();
    expect(!registrySubkeyExists("Recent"), "an emptied list leaves no subkey");
    for (const std::string& f : files)
        DeleteFileA(f.c_str());
}

// The settings store: the changed options as "group.keyword=value" in the
// string values "s0", "s1", ... of the subkey "Settings" with their count in
// "Number", applied at the next start; a store that shrinks leaves stale
// values past "Number", which are never read.  The command history: "h0",
// "h1", ... of "History", oldest first, and after loading the newest is
// recalled first.
void settingsStoreInRegistry() {
    zek_initializeCmdOptions();
    installOptionDeclarations();
    RegDeleteKeyA(HKEY_CURRENT_USER, (std::string(kPrefsKey) + "\\Settings").c_str());
    factorySettings(1);
    treeInfo.maxtrees = 500;
    treeInfo.increase = kIncreaseAuto;
    expect(updateSettingsFile(0, true, false) == 0, "the store is written");
    std::map<std::string, std::string> values = registryValues("Settings");
    const bool two = values.size() == 3 && values["Number"] == "#2";
    expect(two && ((values["s0"] == "Search.maxtrees=500" && values["s1"] == "Search.increase=auto") ||
                   (values["s1"] == "Search.maxtrees=500" && values["s0"] == "Search.increase=auto")),
           "the changed options are stored: " + valuesText(values));

    factorySettings(1);
    applyUserPreferences();
    expect(treeInfo.maxtrees == 500 && treeInfo.increase == kIncreaseAuto,
           "the store is applied: maxtrees " + std::to_string(treeInfo.maxtrees));

    treeInfo.maxtrees = 100; // its factory value
    expect(updateSettingsFile(0, false, true) == 0, "the store is rewritten");
    values = registryValues("Settings");
    expect(values["Number"] == "#1" && values["s0"] == "Search.increase=auto" && values.count("s1") == 1,
           "a factory value leaves the store, the stale value stays: " + valuesText(values));
    setRegistryString("Settings", "s1", "Search.maxtrees=700");
    factorySettings(1);
    applyUserPreferences();
    expect(treeInfo.maxtrees == 100 && treeInfo.increase == kIncreaseAuto,
           "a value past \"Number\" is not read: maxtrees " + std::to_string(treeInfo.maxtrees));
    factorySettings(1);
    RegDeleteKeyA(HKEY_CURRENT_USER, (std::string(kPrefsKey) + "\\Settings").c_str());

    zek_initializeCmdRecall();
    deleteAllCmdStrings();
    setRegistryString("History", "h5", "stale;");
    for (const char* command : {"execute finch.nex;", "hsearch;", "describetrees 1/ plot=phylogram;"})
        storeCmdString(command);
    expect(saveCmdStrings(nullptr) == 0, "the history is saved");
    values = registryValues("History");
    expect(values == std::map<std::string, std::string>{{"Number", "#3"},
                                                        {"h0", "execute finch.nex;"},
                                                        {"h1", "hsearch;"},
                                                        {"h2", "describetrees 1/ plot=phylogram;"}},
           "the history, oldest first, in a subkey made anew: " + valuesText(values));
    deleteAllCmdStrings();
    expect(loadCmdStrings(nullptr) == 0 && cmdHistoryCount() == 3, "the history is loaded");
    const char* newest = showPrevCmdString();
    expect(newest != nullptr && std::string(newest) == "describetrees 1/ plot=phylogram;",
           "the newest command is recalled first");
    deleteAllCmdStrings();
    RegDeleteKeyA(HKEY_CURRENT_USER, (std::string(kPrefsKey) + "\\History").c_str());
}

// ---- the Venn control ----------------------------------------------------------------------

std::string rectText(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A top-level window that counts the clicks its children report.
int gChildClicks = 0;
LRESULT CALLBACK clickCountingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) ++gChildClicks;
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// A captioned top-level window of the class `className` (registered on
// first use with `proc`) whose client area is width × height: the host of
// the controls under test, its procedure seeing what they report.
HWND makeTestHost(const char* className, WNDPROC proc, int width, int height) {
    WNDCLASSA wc{};
    if (!GetClassInfoA(GetModuleHandleA(nullptr), className, &wc)) {
        wc = WNDCLASSA{};
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        wc.lpszClassName = className;
        RegisterClassA(&wc);
    }
    RECT r{0, 0, width, height};
    AdjustWindowRect(&r, WS_OVERLAPPED | WS_CAPTION, FALSE);
    return CreateWindowExA(0, className, "Host", WS_OVERLAPPED | WS_CAPTION, 40, 40, r.right - r.left,
                           r.bottom - r.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

HWND makeHost(int width, int height) {
    return makeTestHost("VennTestHost", clickCountingProc, width, height);
}

HWND makeVenn(HWND host, int x, int y, int width, int height, int id = 15) {
    return CreateWindowExA(0, kVennClass, "", WS_CHILD | WS_VISIBLE, x, y, width, height, host,
                           HMENU(intptr_t(id)), GetModuleHandleA(nullptr), nullptr);
}

void pumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Points inside the left-only region, the overlap and the right-only region,
// on the ellipses' middle line.
struct VennPoints {
    POINT leftOnly, overlap, rightOnly;
};
VennPoints pointsOf(const VennLayout& l) {
    const int y = (l.leftEllipse.top + l.leftEllipse.bottom) / 2;
    return {{(l.leftEllipse.left + l.rightEllipse.left) / 2, y},
            {(l.rightEllipse.left + l.leftEllipse.right) / 2, y},
            {(l.leftEllipse.right + l.rightEllipse.right) / 2, y}};
}

// The ellipses are the control's height across, overlap by 0.4 of it and sit
// in the middle; the labels take what is left on either side.
void vennGeometry() {
    struct Case {
        int width, height;
        RECT left, right, leftLabel, rightLabel;
    };
    const Case cases[] = {
        {218, 78, {48, 0, 126, 78}, {95, 0, 173, 78}, {0, 0, 47, 78}, {172, 0, 218, 78}},
        {300, 100, {71, 0, 171, 100}, {131, 0, 231, 100}, {0, 0, 70, 100}, {231, 0, 300, 100}},
        // 41 × 1.6 = 65.6 is cut to 65, 41 × 0.6 = 24.6 rounds to 25.
        {101, 41, {19, 0, 60, 41}, {44, 0, 85, 41}, {0, 0, 18, 41}, {84, 0, 101, 41}},
    };
    HWND host = makeHost(320, 120);
    for (const Case& c : cases) {
        HWND venn = makeVenn(host, 0, 0, c.width, c.height);
        VennLayout l{};
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + ": ";
        expect(venn != nullptr && getVennLayout(venn, &l), what + "the control is made");
        expect(sameRect(l.leftEllipse, c.left), what + "left ellipse " + rectText(l.leftEllipse));
        expect(sameRect(l.rightEllipse, c.right), what + "right ellipse " + rectText(l.rightEllipse));
        expect(sameRect(l.leftLabel, c.leftLabel), what + "left label " + rectText(l.leftLabel));
        expect(sameRect(l.rightLabel, c.rightLabel), what + "right label " + rectText(l.rightLabel));
        expect(getVennControlValue(controlRefOf(venn)) == 1 &&
                   getVennControlEnabledRegions(controlRefOf(venn)) == 7,
               what + "value 1 and every region selectable at creation");
        DestroyWindow(venn);
    }
    // Moved into place after creation, it lays itself out for its new size.
    HWND venn = makeVenn(host, 0, 0, 10, 10);
    MoveWindow(venn, 0, 0, 218, 78, FALSE);
    VennLayout l{};
    expect(getVennLayout(venn, &l) && sameRect(l.leftEllipse, cases[0].left),
           "a resized control lays itself out again: " + rectText(l.leftEllipse));
    DestroyWindow(host);
}

// Each region is white, light grey when selected, and the overlap grey when
// all three are; the outer regions are framed in black.
void vennDrawing() {
    const COLORREF white = RGB(255, 255, 255), light = RGB(192, 192, 192), grey = RGB(128, 128, 128);
    struct Case {
        int value;
        COLORREF leftOnly, overlap, rightOnly;
    };
    const Case cases[] = {
        {0, white, white, white}, {7, light, grey, light},  {5, light, white, light},
        {2, white, light, white}, {3, white, light, light}, {6, light, light, white},
    };
    HWND host = makeHost(240, 100);
    HWND venn = makeVenn(host, 0, 0, 218, 78);
    VennLayout l{};
    getVennLayout(venn, &l);
    const VennPoints p = pointsOf(l);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 218, 78);
    HGDIOBJ old = SelectObject(dc, bitmap);
    for (const Case& c : cases) {
        RECT all{0, 0, 218, 78};
        FillRect(dc, &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
        setVennControlValue(controlRefOf(venn), c.value);
        SendMessageA(venn, WM_PRINTCLIENT, WPARAM(dc), PRF_CLIENT);
        const COLORREF got[3] = {GetPixel(dc, p.leftOnly.x, p.leftOnly.y),
                                 GetPixel(dc, p.overlap.x, p.overlap.y),
                                 GetPixel(dc, p.rightOnly.x, p.rightOnly.y)};
        char text[160];
        std::snprintf(text, sizeof text, "value %d: colours %06lx %06lx %06lx", c.value, got[0], got[1],
                      got[2]);
        expect(got[0] == c.leftOnly && got[1] == c.overlap && got[2] == c.rightOnly, text);
        const int y = p.overlap.y;
        expect(GetPixel(dc, l.leftEllipse.left, y) == RGB(0, 0, 0) &&
                   GetPixel(dc, l.rightEllipse.right - 1, y) == RGB(0, 0, 0),
               "the outer regions are framed in black");
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    DestroyWindow(host);
}

// A click switches the first selectable region under it (left only, right
// only, overlap), repaints at once and tells the parent; a click that
// switches nothing neither repaints nor tells.
void vennClicks() {
    enum Where { LeftOnly, Overlap, RightOnly, Outside };
    struct Case {
        const char* what;
        int enabled, before;
        Where where;
        int after;
    };
    const Case cases[] = {
        {"overlap of the full diagram", 7, 7, Overlap, 5},
        {"overlap again", 7, 5, Overlap, 7},
        {"left only", 7, 0, LeftOnly, 4},
        {"right only", 7, 4, RightOnly, 5},
        {"left only, not selectable (no trees in memory)", 3, 3, LeftOnly, 3},
        {"overlap, not selectable: the regions do not overlap", 5, 0, Overlap, 0},
        {"outside the ellipses", 7, 3, Outside, 3},
    };
    HWND host = makeHost(240, 100);
    HWND venn = makeVenn(host, 10, 10, 218, 78);
    ShowWindow(host, SW_SHOWNOACTIVATE);
    UpdateWindow(host);
    pumpMessages();
    VennLayout l{};
    getVennLayout(venn, &l);
    const VennPoints p = pointsOf(l);
    const COLORREF marker = RGB(255, 0, 255);
    for (const Case& c : cases) {
        setVennControlEnabledRegions(controlRefOf(venn), c.enabled);
        setVennControlValue(controlRefOf(venn), c.before);
        InvalidateRect(venn, nullptr, FALSE);
        UpdateWindow(venn);
        // Paint over the control; a repaint of the click brings the diagram back.
        HDC dc = GetDC(venn);
        HBRUSH brush = CreateSolidBrush(marker);
        RECT all{0, 0, 218, 78};
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        ValidateRect(venn, nullptr);
        const POINT at = c.where == LeftOnly    ? p.leftOnly
                         : c.where == Overlap   ? p.overlap
                         : c.where == RightOnly ? p.rightOnly
                                                : POINT{2, 2};
        gChildClicks = 0;
        SendMessageA(venn, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
        const bool repainted = GetPixel(dc, p.overlap.x, p.overlap.y) != marker;
        ReleaseDC(venn, dc);
        const bool changed = c.after != c.before;
        expect(getVennControlValue(controlRefOf(venn)) == c.after,
               std::string(c.what) + ": value " + std::to_string(getVennControlValue(controlRefOf(venn))));
        expect(repainted == changed,
               std::string(c.what) + (changed ? ": repainted at once" : ": not repainted"));
        expect(gChildClicks == (changed ? 1 : 0),
               std::string(c.what) + ": the parent heard " + std::to_string(gChildClicks) + " click(s)");
    }
    DestroyWindow(host);
}

// In a dialog the Venn item is the control, read and set as the item's value;
// the Venn operations leave any other control's user data alone.
void vennInDialog() {
    hlDefineDialog("VennOptions", {{3, HlKind::Venn, nullptr}, {4, HlKind::List, nullptr}});
    setupVennControl(nullptr);
    DlgInfo dialog{};
    expect(createDlgNative(&dialog, "VennOptions") == 0, "a dialog with a Venn item is made");
    if (dialog.dialogRef == nullptr) return;
    ControlRef venn = getDlgControl(dialog.dialogRef, 3);
    expect(venn != nullptr && classOf(hwndOf(venn)) == kVennClass, "the Venn item is a Venn control");
    setDlgCtlValue(dialog.dialogRef, 3, 6);
    expect(getVennControlValue(venn) == 6 && getDlgCtlValue(dialog.dialogRef, 3) == 6,
           "the item's value is the control's");
    setVennControlLabels(venn, "Trees currently\nin memory", "Trees from file");
    ControlRef list = getDlgControl(dialog.dialogRef, 4);
    int marker = 0;
    setCtlUserData(list, &marker);
    setVennControlValue(list, 5);
    setVennControlEnabledRegions(list, 3);
    expect(getCtlUserData(list) == &marker && getVennControlValue(list) == 0,
           "another control's user data is left alone");
    disposeDlgWindow(&dialog);
}

// A picture of four Venn controls with their labels, for looking at.
void writeVennPicture(const std::string& folder) {
    HWND host = makeHost(480, 200);
    const int values[] = {7, 5, 2, 1};
    for (int i = 0; i < 4; ++i) {
        HWND venn = makeVenn(host, (i % 2) * 240 + 10, (i / 2) * 95 + 10, 218, 78, 20 + i);
        SendMessageA(venn, WM_SETFONT, WPARAM(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
        setVennControlLabels(controlRefOf(venn), "Trees currently\nin memory", "Trees from file");
        setVennControlValue(controlRefOf(venn), values[i]);
    }
    ShowWindow(host, SW_SHOWNOACTIVATE);
    UpdateWindow(host);
    pumpMessages();
    writeWindowPicture(host, folder + "\\venn.bmp");
    DestroyWindow(host);
}

// ---- the page grid control ----------------------------------------------------------------------

// A parent that keeps the commands its children send.
struct ChildCommand {
    int count;
    WPARAM wParam;
    LPARAM lParam;
};
ChildCommand gGridCommand{};
LRESULT CALLBACK gridHostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) gGridCommand = {gGridCommand.count + 1, wParam, lParam};
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

HWND makeGridHost(int width, int height) {
    return makeTestHost("GridTestHost", gridHostProc, width, height);
}

// A grid control set up as initPageGridControl sets up a dialog's: the state
// as its user data, the displayed cells and the frame as its size.
HWND makeGrid(HWND host, PageGridState* state, int value, int x = 10, int y = 10, int id = 14) {
    HWND grid = CreateWindowExA(0, kGridClass, "", WS_CHILD | WS_VISIBLE, x, y,
                                state->displayedColumns * state->cellWidth + 2,
                                state->displayedRows * state->cellHeight + 2, host, HMENU(intptr_t(id)),
                                GetModuleHandleA(nullptr), nullptr);
    setCtlUserData(controlRefOf(grid), state);
    setPageGridValue(grid, value);
    return grid;
}

// The class has the arrow cursor and the button face behind it; a new
// control holds one row and one column; the value operations leave other
// windows alone.
void pageGridClass() {
    expect(registerPageGridClass() == 0 && registerPageGridClass() == 0, "the grid class is registered once");
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    expect(GetClassInfoExA(GetModuleHandleA(nullptr), kGridClass, &wc) != 0, "class ZEK_GridControl exists");
    expect(wc.hCursor == LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)), "the grid's cursor is the arrow");
    expect(wc.hbrBackground == GetSysColorBrush(COLOR_BTNFACE), "the grid's background is the button face");
    HWND host = makeGridHost(200, 100);
    HWND grid = CreateWindowExA(0, kGridClass, "", WS_CHILD, 0, 0, 50, 50, host, HMENU(intptr_t(14)),
                                GetModuleHandleA(nullptr), nullptr);
    expect(getPageGridValue(grid) == packGridValue(1, 1), "a new grid selects one row and one column");
    setPageGridValue(grid, packGridValue(7, 9));
    expect(getPageGridValue(grid) == 7 * 256 + 9, "the value is rows × 256 + columns");
    SetWindowLongPtrA(host, GWLP_USERDATA, 12345);
    setPageGridValue(host, packGridValue(2, 2));
    expect(getPageGridValue(host) == 0 && GetWindowLongPtrA(host, GWLP_USERDATA) == 12345,
           "another window is no grid and keeps its user data");
    DestroyWindow(host);
}

// The cells are the client size less the frame, divided by the displayed or
// the selected rows and columns, whichever are more; the selected ones are
// filled with the highlight colour, their boundaries drawn grey 191; without
// the theme the background is white in a black frame.
void pageGridDrawing() {
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT), white = RGB(255, 255, 255),
                   line = RGB(191, 191, 191), black = RGB(0, 0, 0);
    struct Case {
        const char* what;
        PageGridState state; // cell width and height, displayed rows and columns
        int rows, columns;   // selected
        int cellWidth, cellHeight;
    };
    const Case cases[] = {
        {"3 × 3 cells with 4 rows × 2 columns selected: a quarter of the height, a third of the width",
         {20, 20, 3, 3},
         4,
         2,
         20,
         15},
        {"15 × 15 portrait cells, 3 × 2 selected", {11, 15, 15, 15}, 3, 2, 11, 15},
        {"15 × 15 landscape cells, all selected", {15, 11, 15, 15}, 15, 15, 15, 11},
        {"2 × 2 cells with 1 × 5 selected", {30, 20, 2, 2}, 1, 5, 12, 20},
    };
    HWND host = makeGridHost(300, 300);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 300, 300);
    HGDIOBJ old = SelectObject(dc, bitmap);
    for (const Case& c : cases) {
        PageGridState state = c.state;
        HWND grid = makeGrid(host, &state, packGridValue(c.rows, c.columns));
        // Without the theme (a class list that names no theme class keeps
        // it from the control): white in a black frame.
        SetWindowTheme(grid, L" ", L" ");
        expect(OpenThemeData(grid, L"ListView") == nullptr, "the grid can be kept from the theme");
        RECT client;
        GetClientRect(grid, &client);
        RECT all{0, 0, 300, 300};
        FillRect(dc, &all, HBRUSH(GetStockObject(GRAY_BRUSH)));
        SendMessageA(grid, WM_PRINTCLIENT, WPARAM(dc), PRF_CLIENT);
        const int rows = std::max(state.displayedRows, c.rows),
                  columns = std::max(state.displayedColumns, c.columns);
        std::vector<std::string> wrong;
        auto want = [&](int x, int y, COLORREF colour, const char* where) {
            const COLORREF got = GetPixel(dc, x, y);
            if (got != colour) {
                char text[120];
                std::snprintf(text, sizeof text, "%s at (%d,%d) is %06lx", where, x, y, got);
                wrong.push_back(text);
            }
        };
        for (int r = 1; r <= rows; ++r)
            for (int k = 1; k <= columns; ++k) {
                // The middle of each cell, and a point of its left and top
                // boundaries away from the corners.
                const int x = 1 + (k - 1) * c.cellWidth, y = 1 + (r - 1) * c.cellHeight;
                const bool selected = r <= c.rows && k <= c.columns;
                want(x + c.cellWidth / 2, y + c.cellHeight / 2, selected ? highlight : white,
                     "a cell's middle");
                if (k > 1) want(x, y + c.cellHeight / 2, line, "a column boundary");
                if (r > 1) want(x + c.cellWidth / 2, y, line, "a row boundary");
            }
        want(0, 0, black, "the frame's corner");
        want(client.right - 1, client.bottom / 2, black, "the frame's right edge");
        want(client.right / 2, client.bottom - 1, black, "the frame's bottom edge");
        expect(wrong.empty(), std::string(c.what) + (wrong.empty() ? "" : ": " + wrong[0]));
        // With the theme, where there is one, the list view's background and
        // the same cells over it.
        SetWindowTheme(grid, nullptr, nullptr);
        if (HTHEME theme = OpenThemeData(grid, L"ListView")) {
            CloseThemeData(theme);
            FillRect(dc, &all, HBRUSH(GetStockObject(GRAY_BRUSH)));
            SendMessageA(grid, WM_PRINTCLIENT, WPARAM(dc), PRF_CLIENT);
            wrong.clear();
            want(1 + c.cellWidth / 2, 1 + c.cellHeight / 2, highlight, "the first cell's middle");
            want(1 + c.cellWidth, 1 + c.cellHeight / 2, line, "the first column boundary");
            expect(wrong.empty(), std::string("themed: ") + c.what + (wrong.empty() ? "" : ": " + wrong[0]));
        }
        DestroyWindow(grid);
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    DestroyWindow(host);
}

// A click selects the rectangle up to the cell under it, counted from 3
// pixels in, in cells of the inner client area divided by the displayed rows
// and columns; a new corner is drawn at once and told to the parent as a
// click of the control's id, the corner already selected changes nothing.
void pageGridClicks() {
    struct Case {
        const char* what;
        int before;
        POINT at;
        int after;
    };
    // 15 × 15 cells 11 wide and 15 high: 167 × 227 pixels.
    const Case cases[] = {
        {"row 3, column 2", packGridValue(1, 1), {19, 40}, packGridValue(3, 2)},
        {"the corner already selected", packGridValue(3, 2), {19, 40}, packGridValue(3, 2)},
        {"the first pixels inside the frame count for the first cell",
         packGridValue(3, 2),
         {1, 1},
         packGridValue(1, 1)},
        {"3 pixels past a boundary: the first cell still",
         packGridValue(2, 2),
         {13, 17},
         packGridValue(1, 1)},
        {"4 pixels past it: the next", packGridValue(1, 1), {14, 18}, packGridValue(2, 2)},
        {"the bottom right corner", packGridValue(1, 1), {166, 226}, packGridValue(15, 15)},
        {"a selection past the grid gives way to the cell clicked",
         packGridValue(20, 3),
         {19, 40},
         packGridValue(3, 2)},
    };
    PageGridState state{11, 15, 15, 15};
    HWND host = makeGridHost(200, 250);
    HWND grid = makeGrid(host, &state, packGridValue(1, 1));
    ShowWindow(host, SW_SHOWNOACTIVATE);
    UpdateWindow(host);
    pumpMessages();
    const COLORREF marker = RGB(255, 0, 255);
    for (const Case& c : cases) {
        setPageGridValue(grid, c.before);
        InvalidateRect(grid, nullptr, FALSE);
        UpdateWindow(grid);
        // Paint over the control; a repaint of the click brings the grid back.
        HDC dc = GetDC(grid);
        HBRUSH brush = CreateSolidBrush(marker);
        RECT all{0, 0, 167, 227};
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        ValidateRect(grid, nullptr);
        gGridCommand = {};
        SendMessageA(grid, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.at.x, c.at.y));
        const bool repainted = GetPixel(dc, 6, 8) != marker;
        ReleaseDC(grid, dc);
        const bool changed = c.after != c.before;
        const int value = getPageGridValue(grid);
        expect(value == c.after, std::string(c.what) + ": value " + std::to_string(value >> 8) + " × " +
                                     std::to_string(value & 0xFF));
        expect(repainted == changed,
               std::string(c.what) + (changed ? ": repainted at once" : ": not repainted"));
        expect(gGridCommand.count == (changed ? 1 : 0) &&
                   (!changed || (gGridCommand.wParam == MAKEWPARAM(14, BN_CLICKED) &&
                                 gGridCommand.lParam == LPARAM(grid))),
               std::string(c.what) + ": the parent heard " + std::to_string(gGridCommand.count) +
                   " command(s) of the control's id");
    }
    // Before it is set up it has no cells to click.
    HWND bare = CreateWindowExA(0, kGridClass, "", WS_CHILD | WS_VISIBLE, 180, 10, 50, 50, host,
                                HMENU(intptr_t(15)), GetModuleHandleA(nullptr), nullptr);
    gGridCommand = {};
    SendMessageA(bare, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 40));
    expect(getPageGridValue(bare) == packGridValue(1, 1) && gGridCommand.count == 0,
           "a grid not yet set up ignores clicks");
    DestroyWindow(host);
}

// In the program's "TreesPerPage" dialog the grid item is the control: set
// up, it takes the size of its cells and its frame where it stands, inside
// the dialog and clear of the other items in either orientation, and its
// value is the item's.
void pageGridInDialog() {
    expect(setupGridControl() == 0, "setupGridControl registers the grid");
    DlgInfo dialog{};
    expect(createDlgNative(&dialog, "TreesPerPage") == 0, "the TreesPerPage dialog is made");
    if (dialog.dialogRef == nullptr) return;
    DialogRef ref = dialog.dialogRef;
    HWND hwnd = reinterpret_cast<HWND>(getDlgWindowRef(ref));
    HWND grid = GetDlgItem(hwnd, 14);
    expect(grid != nullptr && classOf(grid) == kGridClass, "item 14 is the grid control");
    if (grid == nullptr) {
        disposeDlgWindow(&dialog);
        return;
    }
    auto placeOf = [&] {
        RECT r;
        GetWindowRect(grid, &r);
        MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    const RECT laidOut = placeOf();
    struct Case {
        const char* what;
        int cellHeight, cellWidth;
    };
    for (const Case& c : {Case{"portrait", 15, 11}, Case{"landscape", 11, 15}}) {
        expect(initPageGridControl(ref, 14, 3, 2, 15, 15, c.cellHeight, c.cellWidth) == 0,
               std::string(c.what) + ": the grid is set up");
        const RECT r = placeOf();
        expect(r.left == laidOut.left && r.top == laidOut.top && r.right - r.left == 15 * c.cellWidth + 2 &&
                   r.bottom - r.top == 15 * c.cellHeight + 2,
               std::string(c.what) +
                   ": 15 cells and the frame each way where it was laid out: " + rectText(r));
        expect(getDlgCtlValue(ref, 14) == packGridValue(3, 2), std::string(c.what) + ": the value 3 × 2");
        for (const std::string& problem : layoutProblems(hwnd))
            expect(false, std::string(c.what) + ": " + problem);
    }
    // The count beside the grid is set while the dialog runs and is longer
    // than the caption it was laid out for; it must show whole.
    for (const char* text : {"Pages/tree = 6", "Trees/page = 225"}) {
        setDlgStaticText(ref, 15, text);
        expect(win::windowText(GetDlgItem(hwnd, 15)) == text, std::string(text) + ": the label's text");
        for (const std::string& problem : layoutProblems(hwnd))
            expect(false, std::string(text) + ": " + problem);
    }
    setDlgGridControlValue(ref, 14, 4, 5);
    const GridCell cell = handleDlgGridControlClick(ref, 14);
    expect(cell.row == 4 && cell.column == 5 && getPageGridValue(grid) == packGridValue(4, 5),
           "the selection set is the one read back");
    disposeDlgWindow(&dialog);
}

// A picture of two grids, for looking at: the program's portrait grid with
// 3 × 2 selected, and 3 × 3 cells with 4 × 2 selected.
void writePageGridPicture(const std::string& folder) {
    HWND host = makeGridHost(260, 250);
    PageGridState portrait{11, 15, 15, 15}, small{20, 20, 3, 3};
    makeGrid(host, &portrait, packGridValue(3, 2), 10, 10, 20);
    makeGrid(host, &small, packGridValue(4, 2), 190, 10, 21);
    ShowWindow(host, SW_SHOWNOACTIVATE);
    UpdateWindow(host);
    pumpMessages();
    writeWindowPicture(host, folder + "\\page-grid.bmp");
    DestroyWindow(host);
}

// ---- running dialogs: their cancel keys, nesting, colours and default item ---------------------

// What a run of the cancel-key dialog saw: the action its handler posts when
// the dialog shows (then a click on item 5, whose command marks the dialog
// as still open and finishes it as OK), and how often item 2's command ran.
enum class DialogAction { EscapeKey, ClickItem2, ClickOK, EscapeInOpenList };
struct CancelKeyRun {
    DialogAction action = DialogAction::EscapeKey;
    int refusals = 0; // validations to refuse
    bool stillOpen = false;
    int item2Runs = 0;
    int valuesRead = 0;       // messages 5 with 1
    int valuesReadIfOpen = 0; // ... when item 5 found the dialog open
    bool listOpenIfOpen = false;
} gCancelKeyRun;

int countItem2(DlgInfo*, int, intptr_t) {
    ++gCancelKeyRun.item2Runs;
    return 0;
}

int markStillOpen(DlgInfo* dialog, int, intptr_t) {
    gCancelKeyRun.stillOpen = true;
    gCancelKeyRun.valuesReadIfOpen = gCancelKeyRun.valuesRead;
    gCancelKeyRun.listOpenIfOpen =
        SendMessageA(GetDlgItem(dialog->dialogRef->hwnd, 6), CB_GETDROPPEDSTATE, 0, 0) != 0;
    dialog->done = true;
    return 0;
}

void postClick(HWND dialog, int item) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(item, BN_CLICKED), LPARAM(GetDlgItem(dialog, item)));
}

int cancelKeyHandler(DlgInfo* dialog, int message, intptr_t argument) {
    CancelKeyRun& run = gCancelKeyRun;
    switch (message) {
    case kDlgMsgShown: {
        HWND hwnd = reinterpret_cast<HWND>(getDlgInfoWindowRef(dialog));
        if (run.action == DialogAction::EscapeInOpenList) {
            // The pop-up's list is dropped down, the key goes to the pop-up.
            HWND popup = GetDlgItem(hwnd, 6);
            for (const char* row : {"a", "b"})
                SendMessageA(popup, CB_ADDSTRING, 0, LPARAM(row));
            SetFocus(popup);
            SendMessageA(popup, CB_SHOWDROPDOWN, TRUE, 0);
            PostMessageA(popup, WM_KEYDOWN, VK_ESCAPE, 0);
        } else if (run.action == DialogAction::EscapeKey)
            PostMessageA(hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
        else
            postClick(hwnd, run.action == DialogAction::ClickOK ? kDlgItemOK : 2);
        postClick(hwnd, 5);
        return 0;
    }
    case kDlgMsgControlChanged:
        run.valuesRead += argument == 1;
        return 0;
    case kDlgMsgValidate:
        return run.refusals > 0 ? run.refusals-- : 0;
    case kDlgMsgOK:
        return 7;
    default:
        return 0;
    }
}

// Escape and item 2 by the dialog's cancel item and its cancel-keys flag:
// item 2 cancels only where it is the cancel item (the about box's item 2
// is "Info and Credits...", and a click on it once closed the box);
// Escape as the cancel keys ends the dialog, as OK where the default item
// is also the cancel item (the tree preview's Close keeps what was set);
// without them Escape is item 2, and in a pop-up whose list is open it
// closes the list alone.  OK refused by validation leaves the dialog open,
// the values already read from its controls.
void cancelKeysAndItemTwo() {
    hlDefineDialog("CancelKeys", {{1, HlKind::PushButton, "Close"},
                                  {2, HlKind::PushButton, "More..."},
                                  {3, HlKind::PushButton, "Done"},
                                  {5, HlKind::PushButton, "Finish"},
                                  {6, HlKind::Popup, nullptr}});
    const DlgItemCmd commands[] = {{2, countItem2, 0}, {5, markStillOpen, 0}};
    struct Case {
        const char* what;
        int defaultItem, cancelItem;
        uint32_t flags;
        DialogAction action;
        bool stillOpen; // the action left the dialog open
        int result;     // -1: cancelled; 7: ended as OK
        int item2Runs;
        int refusals = 0;
        int valuesReadIfOpen = 0;
    };
    const Case cases[] = {
        {"Escape where Cancel is item 2", 1, 2, 0, DialogAction::EscapeKey, false, -1, 0},
        {"a click on Cancel, item 2", 1, 2, 0, DialogAction::ClickItem2, false, -1, 0},
        {"a click on item 2 of an about box (no cancel item, cancel keys)", 1, 0, kDlgFlagCancelKeys,
         DialogAction::ClickItem2, true, 7, 1},
        {"Escape in an about box", 1, 0, kDlgFlagCancelKeys, DialogAction::EscapeKey, false, -1, 0},
        {"Escape where Close is default and cancel item (cancel keys)", 1, 1, kDlgFlagCancelKeys,
         DialogAction::EscapeKey, false, 7, 0},
        {"Escape where the cancel item is item 3, without cancel keys", 1, 3, 0, DialogAction::EscapeKey,
         true, 7, 1},
        {"OK refused by validation", 1, 2, 0, DialogAction::ClickOK, true, 7, 0, 1, 1},
        {"Escape in a pop-up whose list is open closes the list", 1, 2, 0, DialogAction::EscapeInOpenList,
         true, 7, 0},
    };
    for (const Case& c : cases) {
        gCancelKeyRun = CancelKeyRun{c.action, c.refusals};
        const int result = myModalDialog("CancelKeys", nullptr, cancelKeyHandler, commands, 2, -1, 0,
                                         c.defaultItem, c.cancelItem, nullptr, nullptr, 0, c.flags, nullptr);
        const CancelKeyRun& run = gCancelKeyRun;
        expect(result == c.result && run.stillOpen == c.stillOpen && run.item2Runs == c.item2Runs &&
                   run.valuesReadIfOpen == c.valuesReadIfOpen && !run.listOpenIfOpen,
               std::string(c.what) + ": result " + std::to_string(result) +
                   (run.stillOpen ? ", left open" : ", closed") + ", item 2 ran " +
                   std::to_string(run.item2Runs) + " time(s), values read " +
                   std::to_string(run.valuesReadIfOpen) + " time(s) while open");
    }
}

// A dialog opened from another: what was seen while the inner one ran and
// after it ended.
struct NestedRun {
    uint32_t innerFlags = 0;
    bool outerEnabledAlone = false; // the outer dialog took input before the inner one opened
    bool innerEnabled = false, outerDisabled = false;
    RECT outer{}, inner{};
    bool outerEnabledAfter = false;
    int focusAfter = 0;
} gNestedRun;

int innerHandler(DlgInfo* dialog, int message, intptr_t) {
    if (message != kDlgMsgShown) return 0;
    HWND inner = reinterpret_cast<HWND>(getDlgInfoWindowRef(dialog));
    HWND outer = reinterpret_cast<HWND>(getDlgInfoWindowRef(dialog->enclosing));
    gNestedRun.innerEnabled = IsWindowEnabled(inner) != FALSE;
    gNestedRun.outerDisabled = IsWindowEnabled(outer) == FALSE;
    GetWindowRect(outer, &gNestedRun.outer);
    GetWindowRect(inner, &gNestedRun.inner);
    postClick(inner, 1);
    return 0;
}

int openInner(DlgInfo* dialog, int, intptr_t) {
    myModalDialog("NestInner", nullptr, innerHandler, nullptr, 0, -1, 0, kDlgItemOK, kDlgItemCancel, nullptr,
                  nullptr, 0, gNestedRun.innerFlags, nullptr);
    HWND outer = reinterpret_cast<HWND>(getDlgInfoWindowRef(dialog));
    gNestedRun.outerEnabledAfter = IsWindowEnabled(outer) != FALSE;
    gNestedRun.focusAfter =
        GetFocus() != nullptr && GetParent(GetFocus()) == outer ? GetDlgCtrlID(GetFocus()) : 0;
    postClick(outer, 2);
    return 0;
}

int outerHandler(DlgInfo* dialog, int message, intptr_t) {
    if (message != kDlgMsgShown) return 0;
    HWND outer = reinterpret_cast<HWND>(getDlgInfoWindowRef(dialog));
    gNestedRun.outerEnabledAlone = IsWindowEnabled(outer) != FALSE;
    // Large enough for the inner dialog to be centred over it.
    SetWindowPos(outer, nullptr, 60, 40, 640, 560, SWP_NOZORDER);
    SetFocus(GetDlgItem(outer, 3));
    postClick(outer, 4);
    return 0;
}

// A running dialog takes input (it was disabled as its own parent once, so
// that a user could click nothing in it); one opened from it disables it
// while it runs and is centred over it, halfway down, unless flag 0x80
// leaves it where its template places it; afterwards the outer dialog is
// enabled with the focus on its item 1.
void nestedDialogs() {
    hlDefineDialog("NestOuter", {{3, HlKind::EditText, nullptr}, {4, HlKind::PushButton, "Inner..."}});
    hlDefineDialog("NestInner", {{3, HlKind::StaticText, "An inner dialog"}});
    const DlgItemCmd commands[] = {{4, openInner, 0}};
    for (const uint32_t flags : {0u, kDlgFlagKeepPlace}) {
        const std::string what = flags == 0 ? "a nested dialog: " : "a nested dialog kept in place: ";
        gNestedRun = NestedRun{flags};
        myModalDialog("NestOuter", nullptr, outerHandler, commands, 1, -1, 0, kDlgItemOK, kDlgItemCancel,
                      nullptr, nullptr, 0, 0, nullptr);
        const NestedRun& n = gNestedRun;
        expect(n.outerEnabledAlone, what + "a running dialog takes input");
        expect(n.innerEnabled && n.outerDisabled,
               what + "the inner dialog takes input and the outer none while it runs");
        expect(n.outerEnabledAfter && n.focusAfter == kDlgItemOK,
               what + "afterwards the outer dialog takes input, the focus on item 1, not " +
                   std::to_string(n.focusAfter));
        const int w = n.inner.right - n.inner.left, h = n.inner.bottom - n.inner.top;
        const LONG x = n.outer.left + (n.outer.right - n.outer.left - w) / 2;
        const LONG y = n.outer.top + (n.outer.bottom - n.outer.top - h) / 2;
        // The template places it at (10, 10) in dialog units from its
        // owner's corner: within a few dozen pixels of it.
        const bool placed = flags == 0 ? std::abs(n.inner.left - x) <= 1 && std::abs(n.inner.top - y) <= 1
                                       : n.inner.left >= n.outer.left && n.inner.left <= n.outer.left + 40 &&
                                             n.inner.top >= n.outer.top && n.inner.top <= n.outer.top + 60;
        expect(placed, what + "at " + std::to_string(n.inner.left) + "," + std::to_string(n.inner.top) +
                           ", the owner at " + std::to_string(n.outer.left) + "," +
                           std::to_string(n.outer.top) + ", centred at " + std::to_string(x) + "," +
                           std::to_string(y));
    }
}

// The labels of a dialog that do not show their whole text: the lines the
// text breaks into at the label's width are wider or more than it holds.
std::vector<std::string> cutLabels(HWND dialog) {
    std::vector<std::string> cut;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t text[1024] = L"";
        GetWindowTextW(child, text, 1024);
        if (_stricmp(classOf(child).c_str(), "Static") != 0 || !IsWindowVisible(child) || text[0] == L'\0')
            continue;
        RECT r;
        GetClientRect(child, &r);
        HDC dc = GetDC(child);
        HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessageW(child, WM_GETFONT, 0, 0)));
        RECT need{0, 0, r.right, 0};
        DrawTextW(dc, text, -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
        SelectObject(dc, old);
        ReleaseDC(child, dc);
        if (need.right > r.right || need.bottom > r.bottom)
            cut.push_back("label " + std::to_string(GetDlgCtrlID(child)) + " shows " +
                          std::to_string(r.right) + "x" + std::to_string(r.bottom) + " of its text's " +
                          std::to_string(need.right) + "x" + std::to_string(need.bottom) + " pixels");
    }
    return cut;
}

// The about box is white on pure blue, as the splash window is: its
// labels white on blue, its face blue; a dialog without the flag keeps the
// system's colours.  Its "Info and Credits..." opens the credits page
// over it, whose "How To Cite..." opens the citation; Escape closes each.
// Each shows the whole of the texts it is given (the notice, the
// acknowledgements, the citation), its labels grown to them, nothing
// overlapping.
void aboutBoxPages(const std::string& pictures) {
    std::vector<std::string> seen, problems;
    int blue = 0, white = 0, pixels = 0;
    std::thread user([&] {
        auto page = [&](const char* title) {
            HWND dialog = waitForWindow("#32770", title);
            if (dialog == nullptr) return dialog;
            seen.push_back(title);
            for (const std::vector<std::string>& found : {cutLabels(dialog), layoutProblems(dialog)})
                for (const std::string& problem : found)
                    problems.push_back(std::string(title) + ": " + problem);
            if (!pictures.empty())
                writeWindowPicture(dialog, pictures + "\\about-" + std::to_string(seen.size()) + ".bmp");
            return dialog;
        };
        HWND about = page("About VORN");
        if (about == nullptr) return;
        RECT client;
        GetClientRect(about, &client);
        RedrawWindow(about, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        Sleep(200);
        for (uint32_t p : windowPixels(about, client)) {
            blue += p == 0x0000FF;
            white += p == 0xFFFFFF;
            ++pixels;
        }
        postClick(about, 2);
        HWND credits = page("Info and Credits");
        if (credits != nullptr) {
            postClick(credits, 2);
            if (HWND citation = page("Citing VORN")) PostMessageA(citation, WM_KEYDOWN, VK_ESCAPE, 0);
            for (int i = 0; i < 200 && IsWindowVisible(FindWindowA("#32770", "Citing VORN")); ++i)
                Sleep(25);
            PostMessageA(credits, WM_KEYDOWN, VK_ESCAPE, 0);
        }
        for (int i = 0; i < 200 && IsWindowVisible(FindWindowA("#32770", "Info and Credits")); ++i)
            Sleep(25);
        // The box is left open where a page failed to open.
        if (IsWindowVisible(about)) PostMessageA(about, WM_KEYDOWN, VK_ESCAPE, 0);
    });
    aboutVornDlg();
    user.join();
    std::string pages;
    for (const std::string& s : seen)
        pages += (pages.empty() ? "" : ", ") + s;
    expect(pages == "About VORN, Info and Credits, Citing VORN",
           "the about box opens its credits page and that the citation: " + pages);
    expect(pixels > 0 && blue > pixels / 2 && white > 20,
           "the about box is white on blue: " + std::to_string(blue) + " blue and " + std::to_string(white) +
               " white pixels of " + std::to_string(pixels));
    for (const std::string& problem : problems)
        expect(false, problem);

    // The colours a dialog gives its face and labels, with the flag and without.
    hlDefineDialog("Colours", {{3, HlKind::StaticText, "A label"}});
    for (const uint32_t flags : {kDlgFlagColouredBg, 0u}) {
        DlgInfo dialog{};
        dialog.flags = flags;
        if (createDlgNative(&dialog, "Colours") != 0) {
            expect(false, "the dialog of colours is made");
            continue;
        }
        HWND hwnd = reinterpret_cast<HWND>(getDlgWindowRef(dialog.dialogRef));
        HDC dc = CreateCompatibleDC(nullptr);
        auto brushColour = [](LRESULT brush) {
            LOGBRUSH lb{};
            return brush != 0 && GetObjectA(HGDIOBJ(brush), sizeof lb, &lb) == sizeof lb ? lb.lbColor
                                                                                         : CLR_INVALID;
        };
        const COLORREF face = brushColour(SendMessageA(hwnd, WM_CTLCOLORDLG, WPARAM(dc), LPARAM(hwnd)));
        const COLORREF label =
            brushColour(SendMessageA(hwnd, WM_CTLCOLORSTATIC, WPARAM(dc), LPARAM(GetDlgItem(hwnd, 3))));
        const COLORREF text = GetTextColor(dc);
        DeleteDC(dc);
        const bool coloured = face == RGB(0, 0, 255) && label == RGB(0, 0, 255) && text == RGB(255, 255, 255);
        expect(coloured == (flags != 0), std::string(flags != 0 ? "with" : "without") +
                                             " the coloured flag the face is " + std::to_string(face) +
                                             ", the label " + std::to_string(label) + " on " +
                                             std::to_string(text));
        disposeDlgWindow(&dialog);
    }
}

int gRadioCommand = 0;
int recordRadioCommand(DlgInfo*, int item, intptr_t) {
    gRadioCommand = item;
    return 0;
}

// A radio group: buttons 12 to 14 in group box 15.  A click on a button is
// the group's command; disabling the box, through the layer or directly,
// disables its buttons, and enabling it enables them.
void radioGroupBox() {
    hlDefineDialog("RadioBox", {{12, HlKind::RadioButton, "one"},
                                {13, HlKind::RadioButton, "two"},
                                {14, HlKind::RadioButton, "three"},
                                {15, HlKind::RadioGroup, "Group"}});
    const DlgItemCmd commands[] = {{13, recordRadioCommand, 0}, {15, recordRadioCommand, 0}};
    DlgInfo dialog{};
    dialog.itemCmds = commands;
    dialog.itemCmdCount = 2;
    dialog.ready = true;
    if (createDlgNative(&dialog, "RadioBox") != 0)
        return expect(false, "the dialog of a radio group is made");
    const int members[] = {12, 13, 14, 0};
    vInitRadioGroupControl(dialog.dialogRef, 15, members);
    HWND hwnd = reinterpret_cast<HWND>(getDlgWindowRef(dialog.dialogRef));
    SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(13, BN_CLICKED), LPARAM(GetDlgItem(hwnd, 13)));
    expect(gRadioCommand == 15 && getDlgRadioGroupValue(dialog.dialogRef, 15) == 1,
           "a click on button 13 is the command of its group 15, not " + std::to_string(gRadioCommand));
    auto enabledButtons = [&] {
        int n = 0;
        for (int item : {12, 13, 14})
            n += IsWindowEnabled(GetDlgItem(hwnd, item)) != FALSE;
        return n;
    };
    enableDlgItem(dialog.dialogRef, 15, false);
    expect(enabledButtons() == 0, "disabling group 15 disables its three buttons");
    enableDlgItem(dialog.dialogRef, 15, true);
    expect(enabledButtons() == 3, "enabling it enables them");
    EnableWindow(GetDlgItem(hwnd, 15), FALSE);
    expect(enabledButtons() == 0, "the box disabled directly disables them too");
    disposeDlgWindow(&dialog);
}

// Making another item the default moves the focus to it when the old
// default had it (Return presses the button with the focus), and only
// then.
void defaultItemAndFocus() {
    hlDefineDialog("DefaultItem", {{3, HlKind::EditText, nullptr}, {4, HlKind::PushButton, "Apply"}});
    struct Case {
        const char* what;
        int focused; // before the change
        int focusAfter;
    };
    const Case cases[] = {{"the old default had the focus", kDlgItemOK, 4}, {"a field had it", 3, 3}};
    for (const Case& c : cases) {
        DlgInfo dialog{};
        dialog.defaultItem = kDlgItemOK;
        if (createDlgNative(&dialog, "DefaultItem") != 0) {
            expect(false, "the dialog of default items is made");
            return;
        }
        HWND hwnd = reinterpret_cast<HWND>(getDlgWindowRef(dialog.dialogRef));
        ShowWindow(hwnd, SW_SHOW);
        SetForegroundWindow(hwnd);
        SetFocus(GetDlgItem(hwnd, c.focused));
        pumpMessages();
        setDlgDefaultButton(&dialog, 4);
        pumpMessages();
        const LRESULT id = SendMessageA(hwnd, DM_GETDEFID, 0, 0);
        const int focus = GetFocus() != nullptr ? GetDlgCtrlID(GetFocus()) : 0;
        expect(HIWORD(id) == DC_HASDEFID && LOWORD(id) == 4 && focus == c.focusAfter,
               std::string(c.what) + ": default " + std::to_string(LOWORD(id)) + ", focus on " +
                   std::to_string(focus));
        disposeDlgWindow(&dialog);
    }
}

// The simple operations on a dialog's items: an edit field's text, blanks
// and tabs stripped on request, and its selection packed start | end << 16;
// a slider's range past 16 bits and its position; a pop-up's value counted
// from 1, 0 before any choice; an item that does not exist reads as
// disabled, unchosen and empty.
void simpleItemOperations() {
    hlDefineDialog(
        "SimpleItems",
        {{3, HlKind::EditText, nullptr}, {4, HlKind::Slider, nullptr}, {5, HlKind::Popup, nullptr}});
    DlgInfo dialog{};
    if (createDlgNative(&dialog, "SimpleItems") != 0)
        return expect(false, "the dialog of simple items is made");
    DialogRef ref = dialog.dialogRef;
    char text[32] = "";
    setDlgEditText(ref, 3, " \tname 2\t ");
    getDlgEditText(ref, 3, text, sizeof text, true);
    const std::string stripped = text;
    getDlgEditText(ref, 3, text, sizeof text, false);
    expect(stripped == "name 2" && std::string(text) == " \tname 2\t ",
           "an edit field reads \"" + stripped + "\" stripped and \"" + text + "\" as typed");
    setDlgEditTextSelection(ref, 3, 2 | 7u << 16);
    expect(getDlgEditTextSelection(ref, 3) == (2 | 7u << 16),
           "the field's selection 2..7 reads back as " +
               std::to_string(getDlgEditTextSelection(ref, 3) & 0xFFFF) + ".." +
               std::to_string(getDlgEditTextSelection(ref, 3) >> 16));
    ControlRef slider = getDlgControl(ref, 4);
    setSliderRange(slider, 10, 70000);
    setSliderPosition(slider, 65600);
    HWND bar = hwndOf(slider);
    expect(SendMessageA(bar, TBM_GETRANGEMIN, 0, 0) == 10 &&
               SendMessageA(bar, TBM_GETRANGEMAX, 0, 0) == 70000 && getSliderPosition(slider) == 65600,
           "a slider's range 10..70000 and position 65600: position " +
               std::to_string(getSliderPosition(slider)));
    expect(getDlgPopupMenuValue(ref, 5) == 0, "a pop-up reads 0 before any choice");
    const char* rows[] = {"first", "second", "third"};
    MenuRef menu = createDlgMenuFromStringArray(rows, 3);
    attachDlgMenuNative(ref, 5, menu, false);
    setDlgPopupMenuValue(ref, 5, 2);
    expect(getDlgPopupMenuValue(ref, 5) == 2 &&
               SendMessageA(GetDlgItem(ref->hwnd, 5), CB_GETCURSEL, 0, 0) == 1,
           "a pop-up set to 2 shows its second row and reads 2");
    std::snprintf(text, sizeof text, "stale");
    getDlgEditText(ref, 99, text, sizeof text, true);
    expect(!isDlgItemEnabled(ref, 99) && getDlgPopupMenuValue(ref, 99) == 0 &&
               getDlgDropdownMenuValue(ref, 99) == 0 && text[0] == '\0',
           std::string("an item that does not exist reads as disabled, unchosen and \"") + text + "\"");
    disposeDlgWindow(&dialog);
    destroyMenu(&menu);
}

// ---- dialog lists -------------------------------------------------------------------------------

// The names of the test lists' items; the fourth has a letter outside
// ASCII (UTF-8), the second is longer than a list is wide.
void testItemName(uint32_t index, char* buffer, int size) {
    if (index == 1)
        std::snprintf(buffer, size_t(size), "Rhinolophus_ferrumequinum_from_the_Balkans");
    else if (index == 3)
        std::snprintf(buffer, size_t(size), "M\xC3\xBCller_%u", index + 1);
    else
        std::snprintf(buffer, size_t(size), "taxon_%u", index + 1);
}

// A row-text function with a third column: each item's type, as the
// character-type dialog's list shows it.
int typeRowText(ControlRef control, uint32_t itemNumber, int column, char* cell, int cellSize) {
    if (column != 2) return numberedListCallback(control, itemNumber, column, cell, cellSize);
    std::snprintf(cell, size_t(cellSize), "%s", itemNumber % 2 != 0 ? "unord" : "ord");
    return 0;
}

// The command of a list item: how often it ran and whether the last was a
// double click.
struct ListCommands {
    int runs = 0;
    bool doubleClicked = false;
} gListCommands;

int countListCommand(DlgInfo* dialog, int, intptr_t index) {
    ++gListCommands.runs;
    DlgList* list = getDlgList(dialog, uint32_t(index));
    gListCommands.doubleClicked = list != nullptr && list->doubleClicked;
    return 0;
}

const DlgItemCmd kListTestCommands[] = {{3, countListCommand, 0}, {4, countListCommand, 1}};

// A dialog with two list items, 3 and 4, whose records the test makes.
bool openListDialog(DlgInfo* dialog) {
    static bool defined = false;
    if (!defined) hlDefineDialog("ListPairTest", {{3, HlKind::List, nullptr}, {4, HlKind::List, nullptr}});
    defined = true;
    *dialog = DlgInfo{};
    dialog->listCount = 2;
    dialog->lists = static_cast<DlgList**>(allocArray(sizeof(DlgList*), 2));
    dialog->itemCmds = kListTestCommands;
    dialog->itemCmdCount = 2;
    const bool made = createDlgNative(dialog, "ListPairTest") == 0;
    expect(made, "a dialog with two lists is made");
    dialog->ready = true;
    return made;
}

void closeListDialog(DlgInfo* dialog) {
    disposeDlgLists(dialog);
    disposeDlgWindow(dialog);
}

HWND listView(const DlgList* list) {
    return list != nullptr ? hwndOf(list->control) : nullptr;
}

// The text a view shows in a cell, as it asks the dialog for it.
std::string cellOf(HWND view, int row, int column) {
    char text[256] = "";
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(view, LVM_GETITEMTEXTA, WPARAM(row), LPARAM(&item));
    return text;
}

std::wstring wideCellOf(HWND view, int row, int column) {
    wchar_t text[256] = L"";
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 256;
    SendMessageW(view, LVM_GETITEMTEXTW, WPARAM(row), LPARAM(&item));
    return text;
}

std::string columnTitle(HWND view, int column) {
    char text[64] = "";
    LVCOLUMNA c{};
    c.mask = LVCF_TEXT;
    c.pszText = text;
    c.cchTextMax = sizeof text;
    if (!SendMessageA(view, LVM_GETCOLUMNA, WPARAM(column), LPARAM(&c))) return "(none)";
    return text;
}

int columnCount(HWND view) {
    HWND header = HWND(SendMessageA(view, LVM_GETHEADER, 0, 0));
    return header != nullptr ? int(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

int clientWidthWithoutScrollBar(HWND view) {
    RECT client{};
    GetClientRect(view, &client);
    const bool bar = (GetWindowLongA(view, GWL_STYLE) & WS_VSCROLL) != 0;
    return int(client.right) + (bar ? GetSystemMetrics(SM_CXVSCROLL) : 0);
}

int viewRows(HWND view) {
    return int(SendMessageA(view, LVM_GETITEMCOUNT, 0, 0));
}

// The rows of a numbered list as the number column shows them, trimmed.
std::string shownNumbers(HWND view) {
    std::string shown;
    for (int r = 0; r < viewRows(view); ++r) {
        std::string cell = cellOf(view, r, 0);
        cell.erase(0, cell.find_first_not_of(' '));
        shown += (r > 0 ? " " : "") + cell;
    }
    return shown;
}

// Numbered lists: "#" as wide as the largest number (eight pixels a digit,
// three digits at least) right-aligned in its digits, "Name" the rest but
// the scroll bar; a plain list one "Item" column; "-" without names.
void listColumnsAndCells() {
    struct Case {
        uint32_t items;
        int numberWidth;
        const char* row7; // the number column of row 7
    };
    const Case cases[] = {{9, 26, "8"}, {120, 26, "  8"}, {1200, 34, "   8"}, {100000, 50, "     8"}};
    for (const Case& c : cases) {
        DlgInfo dialog;
        if (!openListDialog(&dialog)) return;
        const std::string what = "a numbered list of " + std::to_string(c.items) + " items";
        expect(createDlgList(&dialog, 3, 0, c.items, c.items, numberedListCallback, nullptr, nullptr, nullptr,
                             testItemName, kDlgListNumbered) == 0,
               what + " is made");
        HWND view = listView(getDlgList(&dialog, 0));
        // The columns leave room for the scroll bar, which shows once the
        // rows are more than the list holds.
        const int width = clientWidthWithoutScrollBar(view);
        const int width0 = int(SendMessageA(view, LVM_GETCOLUMNWIDTH, 0, 0));
        const int width1 = int(SendMessageA(view, LVM_GETCOLUMNWIDTH, 1, 0));
        expect(classOf(view) == "SysListView32" && columnCount(view) == 2 && columnTitle(view, 0) == "#" &&
                   columnTitle(view, 1) == "Name",
               what + ": columns \"" + columnTitle(view, 0) + "\" and \"" + columnTitle(view, 1) + "\"");
        expect(width0 == c.numberWidth && width1 == width - c.numberWidth - GetSystemMetrics(SM_CXVSCROLL),
               what + ": column widths " + std::to_string(width0) + " and " + std::to_string(width1) +
                   " in " + std::to_string(width));
        resizeNumberedLists(&dialog);
        expect(SendMessageA(view, LVM_GETCOLUMNWIDTH, 0, 0) == width0 &&
                   SendMessageA(view, LVM_GETCOLUMNWIDTH, 1, 0) == width1,
               what +
                   ": the dialog's resize lays the columns out as they were, the scroll bar showing or not");
        expect(viewRows(view) == int(c.items), what + ": " + std::to_string(viewRows(view)) + " rows");
        expect(cellOf(view, 7, 0) == c.row7 && cellOf(view, 7, 1) == "taxon_8",
               what + ": row 7 shows \"" + cellOf(view, 7, 0) + "\" \"" + cellOf(view, 7, 1) + "\"");
        expect(wideCellOf(view, 3, 1) == L"M\u00FCller_4", what + ": a name in UTF-8 keeps its letters");
        expect(cellOf(view, int(c.items), 1).empty(), what + ": a row past the last is empty");
        closeListDialog(&dialog);
    }
    DlgInfo dialog;
    if (!openListDialog(&dialog)) return;
    expect(createDlgList(&dialog, 3, 0, 5, 5, simpleListCallback, nullptr, nullptr, nullptr, nullptr, 0) ==
                   0 &&
               createDlgList(&dialog, 4, 1, 5, 5, numberedListCallback, nullptr, nullptr, nullptr, nullptr,
                             kDlgListNumbered) == 0,
           "lists without names are made");
    HWND plain = listView(getDlgList(&dialog, 0)), numbered = listView(getDlgList(&dialog, 1));
    expect(columnCount(plain) == 1 && columnTitle(plain, 0) == "Item" &&
               SendMessageA(plain, LVM_GETCOLUMNWIDTH, 0, 0) ==
                   clientWidthWithoutScrollBar(plain) - GetSystemMetrics(SM_CXVSCROLL),
           "a plain list has one column \"Item\" as wide as the list but the scroll bar");
    expect(cellOf(plain, 2, 0) == "-" && cellOf(numbered, 2, 0) == "3" && cellOf(numbered, 2, 1) == "-",
           "a list without names shows \"-\": \"" + cellOf(plain, 2, 0) + "\", \"" + cellOf(numbered, 2, 1) +
               "\"");
    closeListDialog(&dialog);
    // A list whose row-text function is the dialog's own shows its third
    // column beside the name.
    if (!openListDialog(&dialog)) return;
    createDlgList(&dialog, 3, 0, 30, 30, typeRowText, nullptr, nullptr, nullptr, testItemName,
                  kDlgListNumbered);
    HWND typed = listView(getDlgList(&dialog, 0));
    int widths = 0;
    for (int c = 0; c < 3; ++c)
        widths += int(SendMessageA(typed, LVM_GETCOLUMNWIDTH, WPARAM(c), 0));
    expect(columnCount(typed) == 3 && cellOf(typed, 4, 1) == "taxon_5" && cellOf(typed, 4, 2) == "unord" &&
               cellOf(typed, 5, 2) == "ord",
           "a third column shows what the row-text function gives: "
           " + cellOf(typed, 4, 2) + "
           "");
    expect(widths == clientWidthWithoutScrollBar(typed) - GetSystemMetrics(SM_CXVSCROLL),
           "the three columns fill the list but the scroll bar: " + std::to_string(widths));
    closeListDialog(&dialog);
}

// The selection operations over the view's own selection, and the flags
// that follow them.
void listSelection() {
    DlgInfo dialog;
    if (!openListDialog(&dialog)) return;
    createDlgList(&dialog, 3, 0, 6, 6, numberedListCallback, nullptr, nullptr, nullptr, testItemName,
                  kDlgListNumbered);
    createDlgList(&dialog, 4, 1, 6, 6, numberedListCallback, nullptr, nullptr, nullptr, testItemName,
                  kDlgListNumbered | kDlgListSingleSelection);
    DlgList* many = getDlgList(&dialog, 0);
    DlgList* one = getDlgList(&dialog, 1);
    select1ListRow(many, 1, true);
    select1ListRow(many, 4, true);
    select1ListRow(many, 99, true);
    expect(countSelectedListRows(many) == 2 && isListRowSelected(1, many) && isListRowSelected(4, many) &&
               !isListRowSelected(2, many) && !isListRowSelected(99, many),
           "two rows selected (a row past the last is ignored): " +
               std::to_string(countSelectedListRows(many)));
    expect(many->anySelected && !many->allSelected, "the flags of two rows of six");
    select1ListRow(many, 4, false);
    expect(countSelectedListRows(many) == 1 && !isListRowSelected(4, many), "a row deselected");
    selectAllListRows(many);
    expect(countSelectedListRows(many) == 6 && many->allSelected && many->anySelected &&
               GetFocus() == listView(many),
           "select all: " + std::to_string(countSelectedListRows(many)) + " rows, the list focused");
    deselectAllListRows(many);
    expect(countSelectedListRows(many) == 0 && !many->allSelected && !many->anySelected, "deselect all");
    selectAllListRows(many);
    resizeList(many, 4);
    expect(viewRows(listView(many)) == 4 && countSelectedListRows(many) == 0,
           "rows that come to hold other items keep no selection");
    select1ListRow(one, 2, true);
    select1ListRow(one, 5, true);
    expect(countSelectedListRows(one) == 1 && isListRowSelected(5, one),
           "a single-selection list keeps one row");
    closeListDialog(&dialog);
}

// Moving the selected rows of one list of a pair to the other: the moved
// items take their places in order and no row stays selected.
void pairedListMoves() {
    struct Move {
        uint32_t from;               // the list the rows leave
        std::vector<uint32_t> items; // the items selected there
        const char* left;            // the items of each list after the move
        const char* right;
    };
    const Move moves[] = {
        {0, {3, 9}, "1 2 4 6 7 8 10", "3 5 9"},
        {1, {5}, "1 2 4 5 6 7 8 10", "3 9"},
        {1, {}, "1 2 4 5 6 7 8 10", "3 9"},
        {0, {1, 2, 4, 5, 6, 7, 8, 10}, "", "1 2 3 4 5 6 7 8 9 10"},
    };
    DlgInfo dialog;
    if (!openListDialog(&dialog)) return;
    RBSet* right = createSet(10);
    addItemToSet(right, 4);
    createDlgList(&dialog, 3, 0, 10, 10, numberedListCallback, right, nullptr, nullptr, testItemName,
                  kDlgListNumbered | kDlgListComplement);
    createDlgList(&dialog, 4, 1, 10, 10, numberedListCallback, right, nullptr, nullptr, testItemName,
                  kDlgListNumbered);
    DlgList* lists[2] = {getDlgList(&dialog, 0), getDlgList(&dialog, 1)};
    for (const Move& m : moves) {
        DlgList* from = lists[m.from];
        for (uint32_t r = 0; r < from->rowCount; ++r)
            if (std::find(m.items.begin(), m.items.end(), from->rows[r]) != m.items.end())
                select1ListRow(from, r, true);
        movePairedListItems(from, lists[1 - m.from]);
        const std::string left = shownNumbers(listView(lists[0])), shown = shownNumbers(listView(lists[1]));
        std::string members;
        for (uint32_t i = 0; i < 10; ++i)
            if (isItemInSet(lists[1]->members, i))
                members += (members.empty() ? "" : " ") + std::to_string(i + 1);
        expect(left == m.left && shown == m.right && members == m.right &&
                   lists[0]->rowCount == uint32_t(viewRows(listView(lists[0]))),
               std::string("a move from the ") + (m.from == 0 ? "left" : "right") + " list: left \"" + left +
                   "\", right \"" + shown + "\" (members " + members + ")");
        expect(countSelectedListRows(lists[0]) + countSelectedListRows(lists[1]) == 0 &&
                   !lists[0]->anySelected && !lists[1]->anySelected,
               "no row stays selected after a move");
    }
    destroySet(right);
    closeListDialog(&dialog);
}

// What the user does in a list runs the list item's command once per
// gesture; what the layer does itself runs nothing.
void listNotifications() {
    DlgInfo dialog;
    if (!openListDialog(&dialog)) return;
    RBSet* chosen = createSet(8);
    addItemToSet(chosen, 1);
    gListCommands = {};
    createDlgList(&dialog, 3, 0, 8, 8, numberedListCallback, nullptr, nullptr, chosen, testItemName,
                  kDlgListNumbered);
    DlgList* list = getDlgList(&dialog, 0);
    HWND view = listView(list);
    selectAllListRows(list);
    deselectAllListRows(list);
    select1ListRow(list, 1, true);
    pumpMessages();
    expect(gListCommands.runs == 0,
           "the layer's own selecting runs no command: " + std::to_string(gListCommands.runs));
    // The arrow key moves the selection from row 1 to row 2: a row
    // deselected and one selected, one command.
    LVITEMA focus{};
    focus.stateMask = LVIS_FOCUSED;
    focus.state = LVIS_FOCUSED;
    SendMessageA(view, LVM_SETITEMSTATE, 1, LPARAM(&focus));
    SendMessageA(view, WM_KEYDOWN, VK_DOWN, 0);
    SendMessageA(view, WM_KEYUP, VK_DOWN, 0);
    pumpMessages();
    expect(gListCommands.runs == 1 && !gListCommands.doubleClicked && isListRowSelected(2, list) &&
               countSelectedListRows(list) == 1 && list->anySelected,
           "an arrow key's new selection runs the command once: " + std::to_string(gListCommands.runs) +
               " runs, " + std::to_string(countSelectedListRows(list)) + " selected");
    RECT row{};
    row.left = LVIR_BOUNDS;
    SendMessageA(view, LVM_GETITEMRECT, 2, LPARAM(&row));
    const LPARAM at = MAKELPARAM((row.left + row.right) / 2, (row.top + row.bottom) / 2);
    SendMessageA(view, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    SendMessageA(view, WM_LBUTTONUP, 0, at);
    pumpMessages();
    expect(gListCommands.runs >= 2 && gListCommands.doubleClicked && list->doubleClicked,
           "a double click runs the command as one: " + std::to_string(gListCommands.runs) + " runs");
    destroySet(chosen);
    closeListDialog(&dialog);
}

// A picture of a dialog with a pair of numbered lists, some rows selected
// and one name longer than its column.
void writeListPicture(const std::string& folder) {
    DlgInfo dialog;
    if (!openListDialog(&dialog)) return;
    RBSet* right = createSet(1200);
    for (uint32_t i : {4u, 10u, 11u, 999u})
        addItemToSet(right, i);
    createDlgList(&dialog, 3, 0, 1200, 1200, numberedListCallback, right, nullptr, nullptr, testItemName,
                  kDlgListNumbered | kDlgListComplement);
    createDlgList(&dialog, 4, 1, 1200, 1200, numberedListCallback, right, nullptr, right, testItemName,
                  kDlgListNumbered);
    select1ListRow(getDlgList(&dialog, 0), 2, true);
    select1ListRow(getDlgList(&dialog, 0), 3, true);
    HWND hwnd = reinterpret_cast<HWND>(getDlgWindowRef(dialog.dialogRef));
    ShowWindow(hwnd, SW_SHOWNA);
    UpdateWindow(hwnd);
    pumpMessages();
    writeWindowPicture(hwnd, folder + "\\dialog-lists.bmp");
    destroySet(right);
    closeListDialog(&dialog);
}

// ---- DLLs carried as resources, the updater --------------------------------------------------

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string resourceBytes(int number) {
    HMODULE self = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(self, MAKEINTRESOURCEA(number), "BINARY");
    if (found == nullptr) return "";
    const void* bytes = LockResource(LoadResource(self, found));
    return std::string(static_cast<const char*>(bytes), SizeofResource(self, found));
}

std::string moduleFile(HMODULE module) {
    char path[MAX_PATH] = "";
    GetModuleFileNameA(module, path, MAX_PATH);
    return path;
}

bool exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void removeFolder(const std::string& folder) {
    for (const char* name : {"winSparkle.dll", "vorn-missing.dll", "updater-calls.txt"})
        DeleteFileA((folder + "\\" + name).c_str());
    RemoveDirectoryA(folder.c_str());
}

// Answers the first message box titled title with OK and keeps its text.
struct MessageBoxAnswerer {
    std::string title, text;
    bool seen = false;
    std::thread thread;
    explicit MessageBoxAnswerer(const char* t) : title(t) {
        thread = std::thread([this] {
            for (int i = 0; i < 200 && !seen; ++i) {
                HWND box = FindWindowA(nullptr, title.c_str());
                if (box == nullptr) {
                    Sleep(25);
                    continue;
                }
                EnumChildWindows(
                    box,
                    [](HWND child, LPARAM self) -> BOOL {
                        char name[32] = "", words[512] = "";
                        GetClassNameA(child, name, sizeof name);
                        GetWindowTextA(child, words, sizeof words);
                        if (_stricmp(name, "Static") == 0 && words[0] != '\0')
                            reinterpret_cast<MessageBoxAnswerer*>(self)->text += words;
                        return TRUE;
                    },
                    LPARAM(this));
                seen = true;
                PostMessageA(box, WM_COMMAND, IDOK, 0);
            }
        });
    }
    ~MessageBoxAnswerer() { thread.join(); }
};

// A carried DLL is loaded from the user's folder: written there on the
// first start, used as found there later, looked up by name alone when the
// folder is not known, and the user is told when it is nowhere.
void resourceDlls() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string folder = std::string(temp) + "vorn-dll-test";
    const std::string dll = folder + "\\winSparkle.dll";
    const std::string carried = resourceBytes(kUpdaterDllResource);
    expect(carried.size() > 1024 && carried.compare(0, 2, "MZ") == 0 &&
               FindResourceExA(GetModuleHandleA(nullptr), "BINARY", MAKEINTRESOURCEA(kUpdaterDllResource),
                               MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)) != nullptr,
           "the updater DLL is carried as resource 258, in US English (1033)");

    struct Case {
        const char* what;
        bool folderKnown;
        std::string before; // the DLL's bytes in the folder beforehand; empty: no folder
        const char* name;
        int number;
        bool loads;
        std::string after; // the DLL's bytes in the folder afterwards; empty: none
    };
    const std::string older = carried + std::string(64, 'x'); // still a loadable DLL, but not the carried one
    const Case cases[] = {
        {"first start: the folder is made and the DLL written there", true, "", "winSparkle.dll",
         kUpdaterDllResource, true, carried},
        {"a copy already there is loaded unchanged", true, older, "winSparkle.dll", kUpdaterDllResource, true,
         older},
        {"a broken copy is written anew", true, "not a DLL", "winSparkle.dll", kUpdaterDllResource, true,
         carried},
        {"the folder not known: by name alone, nothing written", false, "", "winSparkle.dll",
         kUpdaterDllResource, true, ""},
        {"nowhere at all", true, "", "vorn-missing.dll", 999, false, ""},
    };
    for (const Case& c : cases) {
        removeFolder(folder);
        if (!c.before.empty()) {
            CreateDirectoryA(folder.c_str(), nullptr);
            std::ofstream(dll, std::ios::binary) << c.before;
        }
        HMODULE module = nullptr;
        {
            MessageBoxAnswerer answerer("Error loading DLL");
            module = loadResourceDLLFrom(c.folderKnown ? folder.c_str() : nullptr, c.name, c.number);
            if (c.loads)
                answerer.seen = true; // no box expected: stop waiting
            else
                expect(answerer.text == std::string("A required DLL file (") + c.name + ") was not found.",
                       std::string(c.what) + ": the user is told: " + answerer.text);
        }
        expect((module != nullptr) == c.loads, std::string(c.what) + ": loaded " + moduleFile(module));
        if (module != nullptr && c.folderKnown)
            expect(_stricmp(moduleFile(module).c_str(), dll.c_str()) == 0,
                   std::string(c.what) + ": loaded from the user's folder");
        const std::string file = folder + "\\" + c.name;
        expect(c.after.empty() ? !exists(file) : fileBytes(file) == c.after,
               std::string(c.what) + ": the folder holds what it should");
        if (module != nullptr) FreeLibrary(module);
    }
    removeFolder(folder);
    expect(writeResourceToFile(GetModuleHandleA(nullptr), 999, dll.c_str()) == 1 && !exists(dll),
           "a missing resource is not written");
    expect(writeResourceToFile(GetModuleHandleA(nullptr), kUpdaterDllResource,
                               (folder + "\\no\\x.dll").c_str()) == 1,
           "a file in a missing folder is not written");
}

bool gMayQuit = true;
bool mayQuit() {
    return gMayQuit;
}

// The updater is loaded from the user's folder, told where its feed is and
// given the program's two answers; "Check for Updates..." runs its check,
// which asks whether the program may quit (no: a command runs), and the
// clean-up ends it.  Its stand-in writes down each call.
void updaterCalls() {
    char folder[kAppPathSize], record[kAppPathSize];
    expect(getAppDataFolder(folder, "updater-calls.txt", record) == 0,
           "the application-data folder is known");
    removeFolder(folder);
    setWinProgramHooks(WinProgramHooks{mayQuit, nullptr, nullptr, nullptr});
    gMayQuit = false;
    expect(initUpdater() == 0, "the updater starts");
    doCheckForUpdatesCmd();
    finalizeUpdater();
    doCheckForUpdatesCmd(); // after the clean-up: nothing
    const std::string url = updaterAppcastURL();
    const std::string expected = "win_sparkle_set_appcast_url " + url +
                                 "\r\n"
                                 "win_sparkle_init\r\n"
                                 "win_sparkle_set_can_shutdown_callback set\r\n"
                                 "win_sparkle_set_shutdown_request_callback set\r\n"
                                 "win_sparkle_check_update_with_ui " +
                                 url +
                                 "\r\n"
                                 "can_shutdown 0\r\n"
                                 "win_sparkle_cleanup\r\n";
    const std::string got = fileBytes(record);
    expect(got == expected, "the updater's calls:\n" + got);
    expect(url.size() > 31 && url.compare(url.size() - 31, 31, "/vorn-updates/win32/appcast.xml") == 0,
           "the feed's path: " + url);
    expect(exists(std::string(folder) + "\\winSparkle.dll"),
           "the updater DLL was written to the user's folder");
    gMayQuit = true;
    expect(updaterCanShutdown() == 1, "with nothing running the program may quit for an update");
    expect(isXPOrLater() && isVistaOrLater(), "the version tests pass on this Windows");

    // The updater asks the program to end so that it can replace it: the
    // process ends at once with status 0 through the program's end at once
    // (128), and the updater's clean-up is not called on the way out.  A
    // process of its own, this program run with "--updater-shutdown".
    char self[MAX_PATH] = "", temp[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    GetTempPathA(MAX_PATH, temp);
    const std::string ended = std::string(temp) + "vorn-updater-ended.txt";
    DeleteFileA(ended.c_str());
    DeleteFileA(record);
    std::string line = "\"" + std::string(self) + "\" --updater-shutdown";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    DWORD status = 99;
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &child)) {
        WaitForSingleObject(child.hProcess, 60000);
        GetExitCodeProcess(child.hProcess, &status);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
    }
    const std::string calls = fileBytes(record);
    expect(status == 0 && fileBytes(ended) == "128" && calls.find("win_sparkle_init") != std::string::npos &&
               calls.find("win_sparkle_cleanup") == std::string::npos,
           "the updater's request to end: status " + std::to_string(status) + ", the program's end \"" +
               fileBytes(ended) + "\", the updater's calls:\n" + calls);
    DeleteFileA(ended.c_str());
}

// The process that the updater asks to end (see updaterCalls): the updater
// started and its clean-up set for the end as the program does, then the
// request.  The program's end writes its status into a file.
int updaterShutdownProcess() {
    setWinProgramHooks(WinProgramHooks{[] { return true; },
                                       [](int status) {
                                           char temp[MAX_PATH] = "";
                                           GetTempPathA(MAX_PATH, temp);
                                           std::ofstream(std::string(temp) + "vorn-updater-ended.txt")
                                               << status;
                                       },
                                       nullptr, nullptr});
    if (initUpdater() != 0) return 2;
    std::atexit(finalizeUpdater);
    updaterShutdownRequest();
    return 3; // not reached: the request ends the process
}

// The contract's operations on controls: a scroll bar's range and position,
// an up-down control's (either output of the range may be left out), the
// combo box emptied and the clipboard's text.
void controlOperations() {
    HWND host = makeHost(200, 100);
    HWND bar = CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | SBS_HORZ, 0, 0, 100, 16, host, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    HWND updown = CreateWindowExA(0, "msctls_updown32", "", WS_CHILD, 0, 20, 16, 20, host, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | CBS_DROPDOWN, 0, 40, 100, 80, host, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    setScrollbarRange(controlRefOf(bar), 3, 40);
    setScrollbarValue(controlRefOf(bar), 17);
    int lo = 0, hi = 0;
    GetScrollRange(bar, SB_CTL, &lo, &hi);
    expect(lo == 3 && hi == 40 && GetScrollPos(bar, SB_CTL) == 17,
           "a scroll bar's range " + std::to_string(lo) + ".." + std::to_string(hi) + " and position " +
               std::to_string(GetScrollPos(bar, SB_CTL)));
    setUpDownRange(controlRefOf(updown), -5, 250);
    setUpDownValue(controlRefOf(updown), 120);
    lo = hi = 0;
    getUpDownRange(controlRefOf(updown), &lo, &hi);
    int onlyHigh = 0;
    getUpDownRange(controlRefOf(updown), nullptr, &onlyHigh);
    expect(lo == -5 && hi == 250 && onlyHigh == 250 && getUpDownValue(controlRefOf(updown)) == 120,
           "an up-down control's range and value");
    for (const char* row : {"a", "b"})
        SendMessageA(combo, CB_ADDSTRING, 0, LPARAM(row));
    clearComboBox(controlRefOf(combo));
    expect(SendMessageA(combo, CB_GETCOUNT, 0, 0) == 0, "the combo box is emptied");
    setClipboardToString("tree one = (a,(b,c));");
    std::string pasted;
    if (OpenClipboard(nullptr)) {
        if (HANDLE data = GetClipboardData(CF_TEXT)) {
            pasted = static_cast<const char*>(GlobalLock(data));
            GlobalUnlock(data);
        }
        CloseClipboard();
    }
    expect(pasted == "tree one = (a,(b,c));", "the clipboard holds the text: " + pasted);
    DestroyWindow(host);
}

WNDPROC gProcBeforeSubclass = nullptr;
int gSubclassedMessages = 0;
LRESULT CALLBACK subclassCounter(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER + 7) ++gSubclassedMessages;
    return CallWindowProcA(gProcBeforeSubclass, hwnd, message, wParam, lParam);
}

// The layer's own window operations: a placement read with its length set
// (the length of the record on 32- and 64-bit Windows alike), a style set,
// a window subclassed (its messages reach the new procedure, which hands
// them on to the one given back) and a window's first child.
void windowUtilities() {
    HWND host = makeHost(200, 100);
    HWND first = CreateWindowExA(0, "STATIC", "first", WS_CHILD, 0, 0, 50, 20, host, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    CreateWindowExA(0, "STATIC", "second", WS_CHILD, 0, 30, 50, 20, host, nullptr, GetModuleHandleA(nullptr),
                    nullptr);
    WINDOWPLACEMENT placement;
    std::memset(&placement, 0xFF, sizeof placement);
    RECT box{};
    GetWindowRect(host, &box);
    expect(getWindowPlacement(host, &placement) && placement.length == 44 &&
               placement.rcNormalPosition.right - placement.rcNormalPosition.left == box.right - box.left &&
               placement.rcNormalPosition.bottom - placement.rcNormalPosition.top == box.bottom - box.top,
           "the placement is read with its length 44: " + std::to_string(placement.length));
    setWindowStyle(first, WS_CHILD | WS_VISIBLE | SS_RIGHT);
    expect(GetWindowLongPtrA(first, GWL_STYLE) == LONG_PTR(WS_CHILD | WS_VISIBLE | SS_RIGHT),
           "the style is set");
    const WNDPROC own = WNDPROC(GetWindowLongPtrA(first, GWLP_WNDPROC));
    gProcBeforeSubclass = subclassWindow(first, subclassCounter);
    gSubclassedMessages = 0;
    SendMessageA(first, WM_USER + 7, 0, 0);
    char text[16] = "";
    GetWindowTextA(first, text, sizeof text);
    expect(gProcBeforeSubclass == own && gSubclassedMessages == 1 && std::strcmp(text, "first") == 0,
           "subclassing gives back the procedure the window had, and its messages pass the new one first");
    expect(subclassWindow(first, gProcBeforeSubclass) == subclassCounter, "the subclass is undone");
    expect(getFirstChildWindow(host) == first && getFirstChildWindow(first) == nullptr,
           "the first child of a window, none of a window without children");
    DestroyWindow(host);
}

// Bounds in fractional pixels go to the nearest pixel, halves up, also for
// negative positions; truncation would shift an item left or up by a pixel.
void itemBoundsRounded() {
    hlDefineDialog("ItemBounds", {{3, HlKind::StaticText, "Bounds"}});
    DlgInfo dialog{};
    if (createDlgNative(&dialog, "ItemBounds") != 0) {
        expect(false, "the dialog of item bounds is made");
        return;
    }
    DialogRef ref = dialog.dialogRef;
    HWND hwnd = reinterpret_cast<HWND>(getDlgWindowRef(ref));
    struct Case {
        GRectF bounds;
        RECT expected; // left, top, right, bottom in the dialog's client area
    };
    const Case cases[] = {
        {{10.5, 20.4, 30.6, 40.49}, {11, 20, 42, 60}},
        {{7.0, 8.0, 9.0, 10.0}, {7, 8, 16, 18}},
        {{-2.5, -0.6, 12.5, 0.5}, {-2, -1, 11, 0}},
    };
    for (const Case& c : cases) {
        setDlgItemBoundsCGRect(ref, 3, c.bounds);
        RECT r{};
        GetWindowRect(GetDlgItem(hwnd, 3), &r);
        MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
        expect(r.left == c.expected.left && r.top == c.expected.top && r.right == c.expected.right &&
                   r.bottom == c.expected.bottom,
               "bounds " + std::to_string(c.bounds.x) + "," + std::to_string(c.bounds.y) + " " +
                   std::to_string(c.bounds.width) + "x" + std::to_string(c.bounds.height) + " give " +
                   std::to_string(r.left) + "," + std::to_string(r.top) + ".." + std::to_string(r.right) +
                   "," + std::to_string(r.bottom));
    }
    disposeDlgWindow(&dialog);
}

int gFieldStateMessages = 0;
WNDPROC gFieldProc = nullptr;
LRESULT CALLBACK fieldStateCounter(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CANCELMODE || message == WM_ENABLE) ++gFieldStateMessages;
    return CallWindowProcA(gFieldProc, hwnd, message, wParam, lParam);
}

// A text field asked for the state it is in gets no message (disabling one
// that is disabled would cancel its mode again); selecting a field selects
// its text at once and moves the focus through the dialog's queue.
void textFieldStates() {
    hlDefineDialog("FieldStates", {{3, HlKind::EditText, nullptr}, {4, HlKind::EditText, nullptr}});
    DlgInfo dialog{};
    if (createDlgNative(&dialog, "FieldStates") != 0) {
        expect(false, "the dialog of field states is made");
        return;
    }
    DialogRef ref = dialog.dialogRef;
    HWND hwnd = reinterpret_cast<HWND>(getDlgWindowRef(ref));
    HWND field = GetDlgItem(hwnd, 3);
    gFieldProc = WNDPROC(SetWindowLongPtrA(field, GWLP_WNDPROC, LONG_PTR(fieldStateCounter)));
    struct Case {
        bool enable;
        bool changes;
    };
    const Case cases[] = {{true, false}, {false, true}, {false, false}, {true, true}, {true, false}};
    for (const Case& c : cases) {
        gFieldStateMessages = 0;
        enableDlgItem(ref, 3, c.enable);
        expect((gFieldStateMessages > 0) == c.changes && isDlgItemEnabled(ref, 3) == c.enable,
               std::string(c.enable ? "enabling" : "disabling") + " a field " +
                   (c.changes ? "that changes" : "already so") + ": " + std::to_string(gFieldStateMessages) +
                   " message(s)");
    }
    SetWindowLongPtrA(field, GWLP_WNDPROC, LONG_PTR(gFieldProc));
    ShowWindow(hwnd, SW_SHOW);
    SetForegroundWindow(hwnd);
    SetFocus(field);
    pumpMessages();
    setDlgEditText(ref, 4, "abcdef");
    selectDlgTextItem(ref, 4);
    DWORD from = 1, to = 0;
    SendMessageA(GetDlgItem(hwnd, 4), EM_GETSEL, WPARAM(&from), LPARAM(&to));
    MSG m;
    expect(from == 0 && to == 6,
           "the field's text is selected: " + std::to_string(from) + ".." + std::to_string(to));
    expect(PeekMessageA(&m, hwnd, WM_NEXTDLGCTL, WM_NEXTDLGCTL, PM_NOREMOVE) != FALSE && GetFocus() == field,
           "the focus moves through the dialog's queue");
    pumpMessages();
    expect(GetFocus() == GetDlgItem(hwnd, 4), "the selected field has the focus");
    disposeDlgWindow(&dialog);
}

// The output display draws the line-drawing codes of tree diagrams as box
// shapes, also beside names written in UTF-8; the OEM font gets them as its
// own code page's bytes.
void outputRowTexts() {
    struct Case {
        const char* bytes;
        const wchar_t* expected;
        const char* oem;
    };
    const Case cases[] = {
        {"plain text", L"plain text", "plain text"},
        {"\xDF\xDC\xDC\xDC taxon", L"\u250C\u2500\u2500\u2500 taxon", "\xDA\xC4\xC4\xC4 taxon"},
        {"\xDD  \xDE\xDC"
         "12",
         L"\u2502  \u2514\u250012",
         "\xB3  \xC0\xC4"
         "12"},
        {"\xDB\xE0\xE1\xE2\xE3\xE4", L"\u253C\u2524\u251C\u2534\u25CF\u00B7", "\xC5\xB4\xC3\xC1\xB0\xFA"},
        // a name in UTF-8 after a line; a code before a lone continuation byte
        {"\xDC\xDC \xC3\xB1"
         "and\xC3\xBA",
         L"\u2500\u2500 \u00F1and\u00FA",
         "\xC4\xC4 \xC3\xB1"
         "and\xC3\xBA"},
        {"\xDC\xDC\xE3\xA9", L"\u2500\u2500\u25CF\u00A9", "\xC4\xC4\xB0\xA9"},
    };
    for (const Case& c : cases) {
        const std::wstring row = winOutputRowText(c.bytes);
        expect(row == c.expected, std::string("output row \"") + c.bytes + "\" in UTF-16");
        expect(winOutputRowOemText(c.bytes) == c.oem,
               std::string("output row \"") + c.bytes + "\" for the OEM font");
    }
}

// ---- windows ---------------------------------------------------------------------------------

HWND gTestMdiClient = nullptr;
LRESULT CALLBACK testFrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefFrameProcA(hwnd, gTestMdiClient, message, wParam, lParam);
}

// A frame with its MDI client, made the layer's, in front.
void makeTestFrame() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = testFrameProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = HBRUSH(COLOR_APPWORKSPACE + 1);
    wc.lpszClassName = "VornTestFrame";
    RegisterClassA(&wc);
    HWND frame = CreateWindowExA(0, "VornTestFrame", "Frame", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0,
                                 1000, 800, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    CLIENTCREATESTRUCT ccs{nullptr, 1000};
    gTestMdiClient = CreateWindowExA(0, "MDICLIENT", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0,
                                     980, 740, frame, nullptr, GetModuleHandleA(nullptr), &ccs);
    win::state().frame = frame;
    win::state().mdiClient = gTestMdiClient;
    ShowWindow(frame, SW_SHOW);
    SetForegroundWindow(frame);
    pumpMessages();
}

// The output display's face is a fixed-pitch face, not the OEM font's
// stand-in (wine answers for Consolas with a face of its own); and the face
// the program carries for systems without Consolas, font resource 1, is
// there and installs.
void outputFontIsFixedPitch() {
    expect(installOutputFont_Native() == 0 && win::state().outputFont != nullptr, "the output font is made");
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, win::state().outputFont);
    TEXTMETRICA tm{};
    GetTextMetricsA(screen, &tm);
    SelectObject(screen, old);
    // The pitch bit set means variable pitch.
    expect(!win::state().systemOutputFont && (tm.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0,
           "the output font has a fixed pitch and is not the system's stand-in");

    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(8));
    HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
    DWORD fonts = 0;
    expect(loaded != nullptr &&
               AddFontMemResourceEx(LockResource(loaded), SizeofResource(module, found), nullptr, &fonts) !=
                   nullptr &&
               fonts > 0,
           "the carried output font installs");
    HFONT carried =
        CreateFontA(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, FIXED_PITCH, "Anonymous Pro");
    old = SelectObject(screen, carried);
    char face[LF_FACESIZE] = "";
    GetTextFaceA(screen, LF_FACESIZE, face);
    SelectObject(screen, old);
    DeleteObject(carried);
    ReleaseDC(nullptr, screen);
    expect(std::string(face) == "Anonymous Pro",
           std::string("the carried face is drawn, not \"") + face + "\"");
}

// A document window is a child of the MDI client with the full frame; a
// floating one floats over the frame with only a caption (no sizing
// border, no maximise box).
void createdWindows() {
    struct Case {
        const char* what;
        uint32_t windowClass;
        bool mdiChild, sizing, maximiseBox;
        DWORD exStyle;
    };
    const Case cases[] = {
        {"a floating window", kWindowClassFloating, false, false, false, WS_EX_DLGMODALFRAME},
        {"a document window", 0, true, true, true, WS_EX_CLIENTEDGE},
    };
    for (const Case& c : cases) {
        WindowRef window =
            createWindow(c.what, c.windowClass, 100, 100, 300, 120, createWindowInfo(5, 0, nullptr));
        HWND h = hwndOf(window);
        const LONG_PTR style = GetWindowLongPtrA(h, GWL_STYLE), ex = GetWindowLongPtrA(h, GWL_EXSTYLE);
        expect(window != nullptr && (GetParent(h) == gTestMdiClient) == c.mdiChild &&
                   (c.mdiChild || GetWindow(h, GW_OWNER) == win::state().frame),
               std::string(c.what) + (c.mdiChild ? " is an MDI child" : " is owned by the frame"));
        expect((style & WS_CAPTION) == WS_CAPTION && ((style & WS_THICKFRAME) != 0) == c.sizing &&
                   ((style & WS_MAXIMIZEBOX) != 0) == c.maximiseBox && (ex & c.exStyle) == c.exStyle,
               std::string(c.what) + ": its frame");
        expect(getWindowID(window) == 5, std::string(c.what) + " carries its record");
        expect(destroyWindow(window) == nullptr && !IsWindow(h), std::string(c.what) + " is destroyed");
    }
    expect(createWindow("none", 0, 0, 0, 100, 100, nullptr) == nullptr, "no window without a record");
}

// Relocating, selecting, the front window, the default metrics and a Stop
// button of a program window.
void windowOperations() {
    WindowRef a = createWindow("a", 0, 100, 100, 300, 200, createWindowInfo(5, 0, nullptr));
    WindowRef b = createWindow("b", 0, 150, 150, 300, 200, createWindowInfo(5, 0, nullptr));
    showWindow(a);
    showWindow(b);
    POINT origin{0, 0};
    ClientToScreen(gTestMdiClient, &origin);
    // Screen rectangles of the content: 600 × 400 at (20, 30) of the MDI client.
    const GRect target{int16_t(origin.y + 30), int16_t(origin.x + 20), int16_t(origin.y + 430),
                       int16_t(origin.x + 620)};
    setWindowFlags(a, kWinFlagMoved | kWinFlagZoomed | kWinFlagZoomedFull);
    relocateWindow(a, target);
    const GRect got = getCurrentWindowRect(a);
    expect(got.top == target.top && got.left == target.left && got.bottom == target.bottom &&
               got.right == target.right,
           "relocated to its rectangle");
    expect(getWindowFlags(a) == kWinFlagMoved, "relocating clears only the zoom flags");
    relocateWindow(nullptr, target); // nothing

    ShowWindow(hwndOf(a), SW_MINIMIZE);
    selectWindow(a);
    pumpMessages();
    expect(HWND(SendMessageA(gTestMdiClient, WM_MDIGETACTIVE, 0, 0)) == hwndOf(a) && !IsIconic(hwndOf(a)),
           "a minimised window selected is active and restored");
    SetForegroundWindow(win::state().frame);
    expect(getFrontWindow() == a, "the active child is the front window");

    setWindowFlags(b, kWinFlagLocationMask);
    forgetWindowLoc(b, 5);
    expect((getWindowFlags(b) & kWinFlagLocationMask) == 0, "a forgotten location clears the location flags");

    const WindowMetrics m = getWindowMetrics(nullptr);
    const int side = GetSystemMetrics(SM_CXDLGFRAME);
    expect(m.left == side && m.right == side && m.bottom == side &&
               m.top == GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION),
           "the default metrics are a dialog frame's with a caption");

    ControlRef stop = addStopButtonToWindow(b, 10, 10, 60, 20);
    setAbortedStatus(0);
    SendMessageA(hwndOf(stop), BM_CLICK, 0, 0);
    expect(getAbortedStatus() != 0, "the Stop button of a window stops");
    setAbortedStatus(0);
    destroyWindow(a);
    destroyWindow(b);
}

// ---- menu choices and keys in the frame, the front window ------------------------------------

// What the functions of a small menu table ran, in order.
std::vector<std::string> gMenuRuns;
int noteOpen() {
    gMenuRuns.push_back("Open");
    return 0;
}
int noteCopy() {
    gMenuRuns.push_back("Copy");
    return 0;
}
int noteRecentRow(int row) {
    gMenuRuns.push_back("Recent row " + std::to_string(row));
    return 0;
}
void noteFileUpdate() {
    gMenuRuns.push_back("File update");
}
void noteEditUpdate() {
    gMenuRuns.push_back("Edit update");
}

std::string joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& t : texts)
        all += (all.empty() ? "" : ", ") + t;
    return all;
}

// A maximised document window puts its system menu first in the frame's
// menu bar and its minimise, restore and close buttons last: a menu about
// to open is still brought up to date by its own update function and a
// row still runs its own function, and the buttons act on the window
// (chosen, the menu bar sends their position as for any of its items).
void menuChoicesWithMaximisedWindow() {
    static const MenuItemDef fileRows[] = {{100, "&Open...", noteOpen, 'O'},
                                           {102, "Open &Recent", nullptr, kMenuSubmenu | 200}};
    static const MenuItemDef editRows[] = {{202, "Cut", nullptr, 'X'}, {203, "Copy", noteCopy, 'C'}};
    static MenuDef table[] = {
        {"File", fileRows, 129, 2, nullptr, nullptr, noteFileUpdate},
        {"Edit", editRows, 130, 2, nullptr, nullptr, noteEditUpdate},
        {nullptr, nullptr, 200, 0, noteRecentRow, nullptr, nullptr},
    };
    HWND frame = win::state().frame;
    expect(createMenuInfoList(table, 2, 3) == 0 && buildMenus(table) == 0,
           "a menu bar of two menus and a dynamic submenu is built");
    setLastRegularMenuID(kTaxPtnDotplotMenuID);
    HMENU bar = win::state().menuBar, edit = hmenuOf(table[1].menu);
    for (const char* path : {"C:\\a.nex", "C:\\b.nex", "C:\\c.nex"})
        appendItemToMenu(table[2].menu, path, 0);
    SetMenu(frame, bar);
    WindowRef window = createWindow("document", 0, 100, 100, 300, 200, createWindowInfo(5, 0, nullptr));
    showWindow(window);
    selectWindow(window);
    HWND child = hwndOf(window);
    // The position in the bar of the button of a system command, -1 when
    // the bar shows none.
    auto buttonAt = [bar](UINT command) {
        for (int i = 0; i < GetMenuItemCount(bar); ++i)
            if (GetMenuItemID(bar, i) == command) return i;
        return -1;
    };
    struct Button {
        UINT command;
        const char* what;
        bool (*done)(HWND);
    };
    const Button buttons[] = {
        {SC_RESTORE, "Restore", [](HWND h) { return !IsZoomed(h) && !IsIconic(h); }},
        {SC_MINIMIZE, "Minimise", [](HWND h) { return IsIconic(h) != 0; }},
    };
    for (const Button& b : buttons) {
        SendMessageA(gTestMdiClient, WM_MDIMAXIMIZE, WPARAM(child), 0);
        pumpMessages();
        const int at = buttonAt(b.command);
        expect(IsZoomed(child) && at >= 0 && GetSubMenu(bar, 2) == edit,
               std::string("maximised, the window's ") + b.what +
                   " button and its system menu are in the bar");
        if (b.command == SC_RESTORE) {
            gMenuRuns.clear();
            win::updateMenuForHandle(edit);
            win::handleMenuCommandAt(edit, 1);
            win::handleMenuCommandAt(hmenuOf(table[2].menu), 2);
            expect(joined(gMenuRuns) == "Edit update, Copy, Recent row 3",
                   "the Edit menu, third in the bar, opens and runs its own row, and a dynamic submenu's "
                   "callback gets the row chosen: " +
                       joined(gMenuRuns));
        }
        if (at < 0) continue;
        win::handleMenuCommandAt(bar, at);
        pumpMessages();
        expect(b.done(child), std::string("the bar's ") + b.what + " button acts on the window");
        ShowWindow(child, SW_RESTORE);
    }
    destroyWindow(window);
    SetMenu(frame, nullptr);
    disposeMenuInfoList();
}

// The text of the command line and the text on the clipboard.
std::string cmdLineText() {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    return GetComboBoxInfo(win::state().cmdLine, &info) ? win::windowText(info.hwndItem) : "";
}

std::string clipboardText() {
    std::string text;
    if (OpenClipboard(nullptr)) {
        if (HANDLE data = GetClipboardData(CF_TEXT)) {
            text = static_cast<const char*>(GlobalLock(data));
            GlobalUnlock(data);
        }
        CloseClipboard();
    }
    return text;
}

// While the main window is in front, the Edit menu's Undo, Cut, Copy, Paste,
// Clear and Select All act on the command line, by their keys as from the
// menu: each is enabled when it can act there (Copy only with text
// selected), and a key pressed when it cannot does nothing.  Set Font and
// Tabs keeps its text.  Another window in front leaves the line alone.
void editRowsOnCommandLine() {
    win::registerMainClasses();
    const auto saved = win::state();
    const MainWindowData savedMain = mainWnData;
    HWND host = makeHost(600, 120);
    win::state().cmdArea = CreateWindowExA(0, kCmdAreaClass, "", WS_CHILD | WS_VISIBLE, 0, 60, 600, 58, host,
                                           nullptr, GetModuleHandleA(nullptr), nullptr);
    WindowRef main = createWindow("main", 0, 100, 100, 300, 200, createWindowInfo(kWindowMain, 0, nullptr));
    WindowRef other = createWindow("other", 0, 150, 150, 300, 200, createWindowInfo(5, 0, nullptr));
    showWindow(main);
    showWindow(other);
    mainWnData.window = main;
    expect(createMenuInfoList(menuDefs, 8, kNumMenuDefs) == 0 && buildMenus(menuDefs) == 0,
           "the program's menus are built");
    setLastRegularMenuID(kTaxPtnDotplotMenuID);
    MenuDef* edit = findMenuDefForMenuID(kEditMenuID);
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    HWND line = win::state().cmdLine != nullptr && GetComboBoxInfo(win::state().cmdLine, &info)
                    ? info.hwndItem
                    : nullptr;
    expect(line != nullptr, "the command area has its command line");
    // Each step sets the line and its selection as the program does (null:
    // the line as the step before left it), and then the clipboard.
    struct Step {
        const char* what;
        WindowRef front;
        const char* lineBefore;
        int selStart, selEnd;
        const char* clipboardBefore;
        int commandId;
        const char* lineAfter;
        const char* clipboardAfter;
    };
    const Step steps[] = {
        {"Ctrl+V pastes at the caret", main, "hsearch ", 8, 8, "nreps=5", 204, "hsearch nreps=5", "nreps=5"},
        {"Ctrl+C without a selection copies nothing", main, "hsearch nreps=5", 3, 3, nullptr, 203,
         "hsearch nreps=5", "nreps=5"},
        {"Ctrl+A selects the whole line", main, nullptr, 0, 0, nullptr, 206, "hsearch nreps=5", "nreps=5"},
        {"Ctrl+C then copies it", main, nullptr, 0, 0, nullptr, 203, "hsearch nreps=5", "hsearch nreps=5"},
        {"Ctrl+X cuts the selection", main, "hsearch nreps=5", 0, 8, nullptr, 202, "nreps=5", "hsearch "},
        {"Ctrl+Z undoes the cut", main, nullptr, 0, 0, nullptr, 200, "hsearch nreps=5", "hsearch "},
        {"Clear removes the selection", main, "hsearch nreps=5", 7, 15, nullptr, 205, "hsearch", "hsearch "},
        {"another window in front: Ctrl+V leaves the line", other, "hsearch", 7, 7, "nreps=5", 204, "hsearch",
         "nreps=5"},
    };
    for (const Step& s : steps) {
        if (line == nullptr) break;
        selectWindow(s.front);
        SetForegroundWindow(win::state().frame);
        if (s.lineBefore != nullptr) setCmdLineText(s.lineBefore, s.selStart, s.selEnd);
        if (s.clipboardBefore != nullptr) setClipboardToString(s.clipboardBefore);
        win::handleMenuCommandId(s.commandId);
        expect(cmdLineText() == s.lineAfter && clipboardText() == s.clipboardAfter,
               std::string(s.what) + ": the line reads \"" + cmdLineText() + "\", the clipboard \"" +
                   clipboardText() + "\"");
    }
    // The rows as the menu shows them, with nothing selected in the line.
    selectWindow(main);
    setCmdLineText("hsearch", 2, 2);
    updateMenuBeforeShowing(kEditMenuID);
    auto grayed = [edit](int commandId) {
        return (GetMenuState(hmenuOf(edit->menu), UINT(findMenuRowForItemID(edit, commandId) - 1),
                             MF_BYPOSITION) &
                MF_GRAYED) != 0;
    };
    expect(grayed(203) && grayed(202) && !grayed(204) && !grayed(206),
           "nothing selected: Cut and Copy are disabled, Paste and Select All enabled");
    char shown[256] = "";
    GetMenuStringA(hmenuOf(edit->menu), UINT(findMenuRowForItemID(edit, 210) - 1), shown, sizeof shown,
                   MF_BYPOSITION);
    expect(std::strcmp(shown, "Set Font and Tabs...\tCtrl+T") == 0,
           std::string("the font row keeps its text: ") + shown);
    disposeMenuInfoList();
    SetMenu(win::state().frame, nullptr);
    destroyWindow(main);
    destroyWindow(other);
    DestroyWindow(host);
    mainWnData = savedMain;
    win::state() = saved;
}

// While a window of another program is in front, the program has no front
// window; its own frame in front again, the active document window is.
void frontWindowBehindAnotherProgram() {
    WindowRef window = createWindow("document", 0, 100, 100, 300, 200, createWindowInfo(5, 0, nullptr));
    showWindow(window);
    selectWindow(window);
    SetForegroundWindow(win::state().frame);
    pumpMessages();
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    char command[] = "notepad.exe";
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        expect(false, "another program starts (notepad.exe)");
        destroyWindow(window);
        return;
    }
    WaitForInputIdle(pi.hProcess, 30000);
    // Its window, once shown, put in front.
    HWND theirs = nullptr;
    for (int tries = 0; tries < 300 && theirs == nullptr; ++tries) {
        for (HWND w = FindWindowA("Notepad", nullptr); w != nullptr && theirs == nullptr;
             w = FindWindowExA(nullptr, w, "Notepad", nullptr)) {
            DWORD process = 0;
            GetWindowThreadProcessId(w, &process);
            if (process == pi.dwProcessId && IsWindowVisible(w)) theirs = w;
        }
        if (theirs == nullptr) Sleep(100);
    }
    if (theirs != nullptr) SetForegroundWindow(theirs);
    for (int tries = 0; tries < 100 && GetForegroundWindow() != theirs; ++tries)
        Sleep(100);
    expect(theirs != nullptr && GetForegroundWindow() == theirs && getFrontWindow() == nullptr,
           "another program in front: no front window");
    SetForegroundWindow(win::state().frame);
    for (int tries = 0; tries < 100 && GetForegroundWindow() != win::state().frame; ++tries)
        Sleep(100);
    expect(getFrontWindow() == window, "the frame in front again: the document window is the front window");
    TerminateProcess(pi.hProcess, 0);
    WaitForSingleObject(pi.hProcess, 30000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    destroyWindow(window);
}

// A window moved goes with its content to the place given, as its
// rectangles are the content's, its size kept; one partly outside the MDI
// client is pulled in to the client's edge.
void windowsMovedByTheirContent() {
    WindowRef window = createWindow("moved", 0, 100, 100, 300, 200, createWindowInfo(5, 0, nullptr));
    showWindow(window);
    POINT origin{0, 0};
    ClientToScreen(gTestMdiClient, &origin);
    const GRect before = getCurrentWindowRect(window);
    moveWindow(window, origin.x + 50, origin.y + 60);
    const GRect moved = getCurrentWindowRect(window);
    expect(moved.left == origin.x + 50 && moved.top == origin.y + 60 &&
               moved.right - moved.left == before.right - before.left &&
               moved.bottom - moved.top == before.bottom - before.top,
           "the content moves to the place given, its size kept: " + std::to_string(moved.left - origin.x) +
               ", " + std::to_string(moved.top - origin.y));
    SetWindowPos(hwndOf(window), nullptr, -40, -30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    forceWindowToOneScreen(window);
    const GRect area = getMaxWindowRect(window, false), bounds = getWindowBounds(window);
    expect(bounds.left == area.left && bounds.top == area.top,
           "pulled in to the client's top-left corner: " + std::to_string(bounds.left - area.left) + ", " +
               std::to_string(bounds.top - area.top));
    destroyWindow(window);
}

// ---- reading documents -------------------------------------------------------------------------

// A document's line-break kind is that of its first line break; a file
// without one (an empty one too) takes the system's CR LF.  The text comes
// back with LF breaks whatever the kind.
void documentLineBreaks() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    struct Case {
        const char* what;
        std::string bytes;
        int16_t kind;
        const char* text;
    };
    const Case cases[] = {
        {"LF first", "a\nb\r\n", kLineBreakLF, "a\nb\n"},
        {"CR LF first", "a\r\nb\n", kLineBreakCRLF, "a\nb\n"},
        {"CR first", "a\rb\r\n", kLineBreakCR, "a\nb\n"},
        {"a CR at the end", "ab\r", kLineBreakCR, "ab\n"},
        {"no line break", "abc", kLineBreakCRLF, "abc"},
        {"empty", "", kLineBreakCRLF, ""},
    };
    for (const Case& c : cases) {
        DocInfo doc{};
        std::snprintf(doc.name, sizeof doc.name, "%s", "breaks.nex");
        std::snprintf(doc.folder.path, sizeof doc.folder.path, "%s", temp);
        const std::string path = std::string(temp) + "breaks.nex";
        std::ofstream(path, std::ios::binary) << c.bytes;
        char* text = nullptr;
        int64_t length = -1;
        expect(readFile(&doc, &text, &length) == 0 && text != nullptr,
               std::string(c.what) + ": the file is read");
        expect(doc.lineBreakKind == c.kind,
               std::string(c.what) + ": line-break kind " + std::to_string(doc.lineBreakKind));
        expect(text != nullptr && std::string(text, size_t(length)) == c.text,
               std::string(c.what) + ": the text read");
        deallocBlock(text);
        DeleteFileA(path.c_str());
    }
}

// ---- Find and Replace in an editor window ------------------------------------------------------

struct EditorFixture {
    DocInfo doc{};
    HWND edit = nullptr;
    explicit EditorFixture(const std::string& text) {
        std::snprintf(doc.name, sizeof doc.name, "%s", "find.nex");
        doc.window = createEditorWindow(&doc);
        if (doc.window == nullptr) return;
        setEditText(text.c_str(), int64_t(text.size()), &doc);
        edit = GetDlgItem(hwndOf(doc.window), 100);
    }
    ~EditorFixture() {
        if (doc.window != nullptr) DestroyWindow(hwndOf(doc.window));
    }
    void select(int a, int b) { SendMessageA(edit, EM_SETSEL, WPARAM(a), LPARAM(b)); }
    std::pair<int, int> selection() {
        DWORD a = 0, b = 0;
        SendMessageA(edit, EM_GETSEL, WPARAM(&a), LPARAM(&b));
        return {int(a), int(b)};
    }
};

// An editor window made active checks its file on disk once the activation
// is over: a file gone since it was read makes the document a new one, one
// still there as it was leaves it be.
void editorActivationChecksDisk() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    struct Case {
        const char* what;
        bool fileThere;
        bool becomesNew;
    };
    const Case cases[] = {{"a file gone", false, true}, {"a file unchanged", true, false}};
    for (const Case& c : cases) {
        const std::string path = std::string(temp) + "activated.nex";
        DeleteFileA(path.c_str());
        if (c.fileThere) std::ofstream(path, std::ios::binary) << "text\n";
        FileSpec file{};
        std::snprintf(file.path, sizeof file.path, "%s", path.c_str());
        DocInfo* doc = createDocInfoFromFileSpec(&file);
        if (doc != nullptr) doc->window = createEditorWindow(doc);
        if (doc == nullptr || doc->window == nullptr) {
            expect(false, "an editor window is made");
            return;
        }
        doc->modTime = c.fileThere ? getFileModTime(&file) : 20000000000;
        HWND window = hwndOf(doc->window);
        SendMessageA(window, WM_MDIACTIVATE, 0, LPARAM(window));
        expect(!doc->untitled, std::string(c.what) + ": nothing is checked while the window activates");
        pumpMessages();
        expect(doc->untitled == c.becomesNew,
               std::string(c.what) +
                   (c.becomesNew ? ": the document becomes a new one" : ": the document stays"));
        // The record stays in the document list, with no window.
        DestroyWindow(window);
        doc->window = nullptr;
        setExecDoc(nullptr);
        DeleteFileA(path.c_str());
    }
}

// A document is saved with its own line breaks; saved in CR or LF breaks a
// last line without one gains one, in CR LF it is saved as it stands.
void documentSavedBreaks() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    struct Case {
        int16_t kind;
        const char* text;
        const char* saved;
    };
    const Case cases[] = {
        {kLineBreakLF, "a\nb", "a\nb\n"},
        {kLineBreakCR, "a\nb", "a\rb\r"},
        {kLineBreakCRLF, "a\nb", "a\r\nb"},
        {kLineBreakLF, "a\nb\n", "a\nb\n"},
        {kLineBreakLF, "", ""},
    };
    for (const Case& c : cases) {
        EditorFixture e(c.text);
        if (e.edit == nullptr) {
            expect(false, "an editor window is made");
            return;
        }
        std::snprintf(e.doc.name, sizeof e.doc.name, "%s", "saved.nex");
        std::snprintf(e.doc.folder.path, sizeof e.doc.folder.path, "%s", temp);
        e.doc.lineBreakKind = c.kind;
        const std::string path = std::string(temp) + "saved.nex";
        expect(writeDocContentsToFile(&e.doc, true) == 0, "the document is saved");
        const std::string saved = fileBytes(path);
        std::string shown;
        for (char ch : saved)
            shown += ch == '\r' ? "\\r" : ch == '\n' ? "\\n" : std::string(1, ch);
        expect(saved == c.saved, "kind " + std::to_string(c.kind) + " saves " + shown);
        DeleteFileA(path.c_str());
    }
}

// The selection becomes a find string only on one line and up to 100
// characters; the state bits follow the strings and the selection.
void findStrings() {
    const std::string longLine(150, 'x');
    EditorFixture e("alpha beta\nGamma beta\n" + longLine + "\n");
    if (e.edit == nullptr) return expect(false, "the editor window is made");
    forceErrorMsgToMainWindow(true); // the refusals are printed, not shown as alerts
    struct Case {
        const char* what;
        int start, end;
        int result;
        const char* buffer; // what the buffer holds afterwards
    };
    const Case cases[] = {
        {"a word", 0, 5, 0, "alpha"},           {"two lines", 6, 17, 1, "kept"},
        {"150 characters", 24, 174, 1, "kept"}, {"100 characters", 24, 124, 0, nullptr},
        {"nothing selected", 3, 3, 0, ""},
    };
    for (const Case& c : cases) {
        char buffer[256] = "kept";
        e.select(c.start, c.end);
        const int r = copySelectionToFindBuffer(&e.doc, buffer, true);
        expect(r == c.result, std::string(c.what) + ": result " + std::to_string(r));
        const std::string want = c.buffer != nullptr ? c.buffer : std::string(100, 'x');
        expect(buffer == want, std::string(c.what) + ": buffer \"" + buffer + "\"");
    }
    struct State {
        const char* find;
        const char* replace;
        bool caseSensitive;
        int start, end;
        int bits;
    };
    const State states[] = {
        {"", "", false, 0, 5, 0},      {"", "b", false, 0, 5, 2},    {"alpha", "", false, 0, 5, 7},
        {"ALPHA", "", false, 0, 5, 7}, {"ALPHA", "", true, 0, 5, 3}, {"alpha", "", false, 0, 4, 3},
    };
    for (const State& st : states) {
        setEditorFindStrings(st.find, st.replace, st.caseSensitive);
        e.select(st.start, st.end);
        expect(findReplaceState(&e.doc) == st.bits, std::string("state of \"") + st.find + "\"/\"" +
                                                        st.replace +
                                                        "\": " + std::to_string(findReplaceState(&e.doc)));
    }
    forceErrorMsgToMainWindow(false);
}

// Find next and previous go round the text; Replace changes only a
// selection that is the find string; Replace All every occurrence.
void findAndReplace() {
    EditorFixture e("alpha beta\nGamma beta\n");
    if (e.edit == nullptr) return expect(false, "the editor window is made");
    setEditorFindStrings("beta", "delta", false);
    e.select(0, 0);
    expect(findInDoc(&e.doc, true) == 0 && e.selection() == std::make_pair(6, 10), "the first beta");
    expect(findInDoc(&e.doc, true) == 0 && e.selection() == std::make_pair(18, 22), "the second beta");
    expect(findInDoc(&e.doc, true) == 0 && e.selection() == std::make_pair(6, 10),
           "round to the first again");
    expect(findInDoc(&e.doc, false) == 0 && e.selection() == std::make_pair(18, 22),
           "backwards round the start");
    setEditorFindStrings("gamma", nullptr, true);
    expect(findInDoc(&e.doc, true) == 1, "a case-sensitive gamma is not found");
    setEditorFindStrings("gamma", nullptr, false);
    expect(findInDoc(&e.doc, true) == 0 && e.selection() == std::make_pair(12, 17), "gamma finds Gamma");

    setEditorFindStrings("beta", "delta", false);
    e.select(0, 5);
    expect(replaceInDoc(&e.doc) == 1 && win::windowText(e.edit) == "alpha beta\r\nGamma beta\r\n",
           "a selection other than the find string is not replaced");
    e.select(6, 10);
    expect(replaceInDoc(&e.doc) == 0 && win::windowText(e.edit) == "alpha delta\r\nGamma beta\r\n",
           "the selected find string is replaced: " + win::windowText(e.edit));
    expect(e.doc.modified || isDocModified(&e.doc), "the document is modified");
    setEditorFindStrings("a", "aa", false);
    expect(replaceAllInDoc(&e.doc) == 0 && win::windowText(e.edit) == "aalphaa deltaa\r\nGaammaa betaa\r\n",
           "every occurrence replaced, a replacement holding the find string included: " +
               win::windowText(e.edit));
    setEditorFindStrings("", "", false);
}

HWND waitForWindow(const char* cls, const char* title) {
    for (int i = 0; i < 400; ++i) {
        if (HWND h = FindWindowA(cls, title); h != nullptr && IsWindowVisible(h)) return h;
        Sleep(25);
    }
    return nullptr;
}

// The font dialog's tab size: 17 is refused with a warning and the dialog
// stays open, 16 is taken; Cancel changes nothing.
void fontAndTabs() {
    EditorFixture e("a\tb\n");
    if (e.edit == nullptr) return expect(false, "the editor window is made");
    e.doc.tabWidth = 4;
    struct Case {
        const char* what;
        std::vector<const char*> entries; // typed in turn, each followed by OK; empty: Cancel
        const char* refusal;              // the warning after the first entry, or null
        int result, tabWidth;
    };
    const Case cases[] = {
        {"17 refused, then 16", {"17", "16"}, "Tab size must be in range 1-16.", 0, 16},
        {"Cancel", {}, nullptr, -1, 16},
    };
    for (const Case& c : cases) {
        std::string warning;
        bool found = false;
        std::thread user([&] {
            HWND dialog = waitForWindow("#32770", "Font");
            found = dialog != nullptr;
            if (dialog == nullptr) return;
            if (c.entries.empty()) {
                PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
                return;
            }
            for (size_t i = 0; i < c.entries.size(); ++i) {
                SetDlgItemTextA(dialog, 100, c.entries[i]);
                PostMessageA(dialog, WM_COMMAND, IDOK, 0);
                if (i == 0 && c.refusal != nullptr) {
                    if (HWND box = waitForWindow("#32770", "Tab Size")) {
                        EnumChildWindows(
                            box,
                            [](HWND child, LPARAM out) -> BOOL {
                                char name[32] = "", words[256] = "";
                                GetClassNameA(child, name, sizeof name);
                                GetWindowTextA(child, words, sizeof words);
                                if (_stricmp(name, "Static") == 0 && words[0] != '\0')
                                    *reinterpret_cast<std::string*>(out) += words;
                                return TRUE;
                            },
                            LPARAM(&warning));
                        PostMessageA(box, WM_COMMAND, IDOK, 0);
                        Sleep(200);
                    }
                }
            }
        });
        const int r = runSetFontAndTabsDlg(&e.doc);
        user.join();
        expect(found, std::string(c.what) + ": the font dialog is shown");
        expect(c.refusal == nullptr || warning == c.refusal,
               std::string(c.what) + ": warned \"" + warning + "\"");
        expect(r == c.result && e.doc.tabWidth == c.tabWidth, std::string(c.what) + ": result " +
                                                                  std::to_string(r) + ", tab width " +
                                                                  std::to_string(e.doc.tabWidth));
    }
}

// Ctrl+Shift+G in an editor asks for a line, offering the caret's, and puts
// the caret at its start; a number past the end goes to the last line, 0 is
// refused with the dialog left open, Cancel leaves the caret be.
void goToLineKey() {
    EditorFixture e("one\ntwo\nthree\nfour\nfive");
    if (e.edit == nullptr) return expect(false, "the editor window is made");
    struct Case {
        const char* what;
        const char* typed; // then OK; null: Cancel
        bool refused;      // the dialog stays open after OK (then Cancel)
        int caretLine;     // 0-based, afterwards
    };
    const Case cases[] = {
        {"line 3", "3", false, 2},     {"past the end", "99", false, 4}, {"0 refused", "0", true, 4},
        {"Cancel", nullptr, false, 4}, {"line 1", "1", false, 0},
    };
    BYTE keys[256];
    GetKeyboardState(keys);
    const BYTE saved[2] = {keys[VK_CONTROL], keys[VK_SHIFT]};
    for (const Case& c : cases) {
        std::string offered;
        bool shown = false, stayed = false;
        std::thread user([&] {
            HWND dialog = waitForWindow("#32770", "Go to Line");
            shown = dialog != nullptr;
            if (dialog == nullptr) return;
            char field[16] = "";
            GetDlgItemTextA(dialog, 100, field, sizeof field);
            offered = field;
            if (c.typed != nullptr) {
                SetDlgItemTextA(dialog, 100, c.typed);
                SendMessageA(dialog, WM_COMMAND, IDOK, 0);
            }
            if (c.typed == nullptr || c.refused) {
                stayed = IsWindow(dialog) && IsWindowVisible(dialog);
                PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            }
        });
        const int before = int(SendMessageA(e.edit, EM_LINEFROMCHAR, WPARAM(e.selection().first), 0));
        keys[VK_CONTROL] = keys[VK_SHIFT] = 0x80;
        SetKeyboardState(keys);
        SendMessageA(e.edit, WM_KEYDOWN, 'G', 0);
        keys[VK_CONTROL] = saved[0];
        keys[VK_SHIFT] = saved[1];
        SetKeyboardState(keys);
        user.join();
        const auto [a, b] = e.selection();
        const int line = int(SendMessageA(e.edit, EM_LINEFROMCHAR, WPARAM(a), 0));
        const int start = int(SendMessageA(e.edit, EM_LINEINDEX, WPARAM(line), 0));
        expect(shown, std::string(c.what) + ": the dialog is shown");
        expect(offered == std::to_string(before + 1),
               std::string(c.what) + ": the caret's line offered, \"" + offered + "\"");
        expect(!c.refused || stayed, std::string(c.what) + ": the dialog stays open");
        expect(line == c.caretLine && a == b && a == start,
               std::string(c.what) + ": caret at " + std::to_string(a) + ", line " + std::to_string(line));
    }
    // Ctrl+G alone is no editor key, and its character is not typed.
    SendMessageA(e.edit, WM_KEYDOWN, 'G', 0);
    SendMessageA(e.edit, WM_CHAR, 0x07, 0);
    expect(GetWindowTextLengthA(e.edit) == int(std::strlen("one\r\ntwo\r\nthree\r\nfour\r\nfive")),
           "Ctrl+G types nothing");
}

// The editor window's size grip sits in the corner of its client area at
// every size, and a move or resize by the user is kept with the window.
void editorGripAndPlace() {
    EditorFixture e("text\n");
    if (e.edit == nullptr) return expect(false, "the editor window is made");
    HWND hwnd = hwndOf(e.doc.window);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    HWND grip = GetDlgItem(hwnd, 101);
    char name[32] = "";
    if (grip != nullptr) GetClassNameA(grip, name, sizeof name);
    expect(grip != nullptr && _stricmp(name, "ScrollBar") == 0 &&
               (GetWindowLongA(grip, GWL_STYLE) & SBS_SIZEGRIP) != 0,
           std::string("the size grip is a size-grip scroll bar, class \"") + name + "\"");
    for (const auto& [w, h] : {std::pair{300, 200}, std::pair{420, 310}}) {
        SetWindowPos(hwnd, nullptr, 10, 20, w, h, SWP_NOZORDER);
        RECT client, r;
        GetClientRect(hwnd, &client);
        if (grip == nullptr) break;
        GetWindowRect(grip, &r);
        MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
        expect(r.right == client.right && r.bottom == client.bottom &&
                   r.right - r.left == GetSystemMetrics(SM_CXVSCROLL) &&
                   r.bottom - r.top == GetSystemMetrics(SM_CYHSCROLL),
               "the grip in the corner at " + std::to_string(w) + " x " + std::to_string(h));
    }
    WindowInfo* info = getWindowInfoRef(e.doc.window);
    if (info == nullptr) return expect(false, "the editor window has its record");
    info->flags &= ~(kWinFlagMoved | kWinFlagResized);
    SendMessageA(hwnd, WM_EXITSIZEMOVE, 0, 0);
    const GRect now = getCurrentWindowRect(e.doc.window);
    expect((info->flags & kWinFlagMoved) != 0 && (info->flags & kWinFlagResized) != 0 &&
               info->rect.left == now.left && info->rect.top == now.top && info->rect.right == now.right &&
               info->rect.bottom == now.bottom,
           "a move by the user is kept with the window");
}

// ---- the drawing layer on GDI -----------------------------------------------------------------

// A white 32-bit bitmap of w by h in a memory context, for drawing into and
// reading back.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    Canvas(int w, int h) {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO bi{};
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        old = SelectObject(dc, bitmap);
        RECT all{0, 0, w, h};
        FillRect(dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // The colours of a row from x0 to x1 (or a column, across rows), as
    // one letter a pixel: w white, k black, r red, b blue, g grey 217, ? other.
    std::string run(int x0, int y0, int x1, int y1) const {
        SetViewportOrgEx(dc, 0, 0, nullptr); // the pixels of the bitmap, whatever was drawn
        std::string s;
        for (int x = x0, y = y0;; x += x1 > x0 ? 1 : 0, y += y1 > y0 ? 1 : 0) {
            const COLORREF c = GetPixel(dc, x, y);
            s += c == RGB(255, 255, 255)   ? 'w'
                 : c == RGB(0, 0, 0)       ? 'k'
                 : c == RGB(255, 0, 0)     ? 'r'
                 : c == RGB(0, 0, 255)     ? 'b'
                 : c == RGB(217, 217, 217) ? 'g'
                                           : '?';
            if (x == x1 && y == y1) break;
        }
        return s;
    }
};

// The grid lines are one pixel of grey 217 at any resolution; the dotted
// mode sets every other pixel black whatever the colour and width, and its
// end gives the solid line back; a coordinate's half rounds up, also below
// zero.
void drawingLineModes() {
    struct Case {
        const char* what;
        float scale; // the context's units per point
        void (*draw)(DrawContext* c);
        int x0, y0, x1, y1; // the pixels read
        const char* expected;
        const char* also = nullptr; // another form that passes (a pattern's other phase)
    };
    StdColor red{"", 1, 0, 0};
    static ColorRef redRef = createColorRefFromRGBValue(&red);
    const Case cases[] = {
        {"grid line on the screen", 1,
         [](DrawContext* c) {
             setLineWidth(c, 3);
             setGridLineMode(c);
             drawLineSegment(c, 4, 20, 40, 20, true);
             restoreNormalLineMode(c);
         },
         20, 17, 20, 23, "wwwgwww"},
        {"grid line on a 600-dpi printer", 600.0f / 72,
         [](DrawContext* c) {
             setGridLineMode(c);
             drawLineSegment(c, 4, 20, 40, 20, true);
             restoreNormalLineMode(c);
         },
         20, 17, 20, 23, "wwwgwww"},
        {"back to the normal line after the grid", 1,
         [](DrawContext* c) {
             setGridLineMode(c);
             restoreNormalLineMode(c);
             drawLineSegment(c, 4, 20, 40, 20, true);
         },
         20, 18, 20, 22, "wwkww"},
        {"dotted line, red and 3 wide before", 1,
         [](DrawContext* c) {
             setStrokeColor(c, redRef);
             setLineWidth(c, 3);
             beginDottedLineMode(c);
             drawLineSegment(c, 0, 20, 63, 20, true);
             endDottedLineMode(c);
         },
         10, 20, 17, 20, "kwkwkwkw", "wkwkwkwk"},
        {"dotted line, one pixel across", 1,
         [](DrawContext* c) {
             setLineWidth(c, 3);
             beginDottedLineMode(c);
             drawLineSegment(c, 0, 20, 63, 20, true);
             endDottedLineMode(c);
         },
         10, 18, 10, 22, "wwkww"},
        {"solid red line after the dotted mode", 1,
         [](DrawContext* c) {
             setStrokeColor(c, redRef);
             setLineWidth(c, 3);
             beginDottedLineMode(c);
             endDottedLineMode(c);
             drawLineSegment(c, 0, 20, 63, 20, true);
             strokePath(c);
         },
         10, 20, 17, 20, "rrrrrrrr"},
        {"a half below zero rounds up", 1,
         [](DrawContext* c) {
             SetViewportOrgEx(c->graphics->dc, 20, 20, nullptr);
             drawLine(c, -2.5f, -10, -2.5f, 10);
         },
         16, 20, 19, 20, "wwkw"},
        {"a half above zero rounds up", 1, [](DrawContext* c) { drawLine(c, 2.5f, 10, 2.5f, 30); }, 1, 20, 4,
         20, "wwkw"},
    };
    for (const Case& k : cases) {
        Canvas canvas(64, 40);
        DrawContext context{};
        context.graphics = winCreateGraphics(canvas.dc, k.scale);
        k.draw(&context);
        strokePath(&context);
        winReleaseGraphics(context.graphics);
        const std::string got = canvas.run(k.x0, k.y0, k.x1, k.y1);
        expect(got == k.expected || (k.also != nullptr && got == k.also),
               std::string(k.what) + ": " + got + ", not " + k.expected);
    }
}

// A stroke with a stripe pattern paints the colours in turn, a square of
// the line's width each, along the segment: across x for a level segment
// and down y for an upright one, in a path or drawn at once.
void stripedStrokes() {
    struct Case {
        const char* what;
        float x1, y1, x2, y2;
        bool inPath;
        int rx0, ry0, rx1, ry1;
        const char* expected;
    };
    const Case cases[] = {
        {"level segment", 0, 20, 63, 20, true, 8, 20, 23, 20, "rrrrbbbbrrrrbbbb"},
        // Turned down the page, the stripes run the other way.
        {"upright segment", 30, 0, 30, 63, true, 30, 8, 30, 23, "bbbbrrrrbbbbrrrr"},
        {"level segment outside a path", 0, 20, 63, 20, false, 8, 20, 23, 20, "rrrrbbbbrrrrbbbb"},
        {"level segment, across its width", 0, 20, 63, 20, true, 9, 17, 9, 22, "wrrrrw"},
    };
    StdColor red{"", 1, 0, 0}, blue{"", 0, 0, 1};
    ColorRef colors[2] = {createColorRefFromRGBValue(&red), createColorRefFromRGBValue(&blue)};
    for (const Case& k : cases) {
        Canvas canvas(64, 64);
        DrawContext context{};
        context.graphics = winCreateGraphics(canvas.dc, 1);
        setLineWidth(&context, 4);
        context.pattern = createStripePattern(colors, 2, 4, std::atan2(-(k.y2 - k.y1), k.x2 - k.x1));
        if (k.inPath)
            drawLineSegment(&context, k.x1, k.y1, k.x2, k.y2, true);
        else
            drawLine(&context, k.x1, k.y1, k.x2, k.y2);
        releasePattern(context.pattern);
        context.pattern = nullptr;
        winReleaseGraphics(context.graphics);
        const std::string got = canvas.run(k.rx0, k.ry0, k.rx1, k.ry1);
        expect(got == k.expected, std::string(k.what) + ": " + got + ", not " + k.expected);
    }
    releaseColorRef(colors[0]);
    releaseColorRef(colors[1]);

    // Recorded in a page's metafile and played into the preview, the stripes
    // stay: the level segment of the page, at its middle row.
    HDC screen = GetDC(nullptr);
    HENHMETAFILE page = winRecordPageMetafile(screen, GRectF{0, 0, 64, 64}, nullptr, [](DrawContext* c) {
        StdColor red{"", 1, 0, 0}, blue{"", 0, 0, 1};
        ColorRef colors[2] = {createColorRefFromRGBValue(&red), createColorRefFromRGBValue(&blue)};
        setLineWidth(c, 4);
        c->pattern = createStripePattern(colors, 2, 4, 0);
        drawLineSegment(c, 0, 32, 64, 32, true);
        releasePattern(c->pattern);
        c->pattern = nullptr;
        releaseColorRef(colors[0]);
        releaseColorRef(colors[1]);
        return 0;
    });
    ReleaseDC(nullptr, screen);
    Canvas canvas(64, 64);
    const RECT all{0, 0, 64, 64};
    if (page != nullptr) PlayEnhMetaFile(canvas.dc, page, &all);
    const std::string row = canvas.run(2, 32, 61, 32);
    expect(page != nullptr && std::count(row.begin(), row.end(), 'r') >= 20 &&
               std::count(row.begin(), row.end(), 'b') >= 20,
           "stripes played from a page's metafile: " + row);
    if (page != nullptr) DeleteEnhMetaFile(page);
}

// The heights of the fonts a page's metafile records.
std::vector<LONG> fontHeightsOf(HENHMETAFILE metafile) {
    std::vector<LONG> heights;
    EnumEnhMetaFile(
        nullptr, metafile,
        [](HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM data) -> int {
            if (record->iType == EMR_EXTCREATEFONTINDIRECTW)
                reinterpret_cast<std::vector<LONG>*>(data)->push_back(
                    reinterpret_cast<const EMREXTCREATEFONTINDIRECTW*>(record)->elfw.elfLogFont.lfHeight);
            return 1;
        },
        &heights, nullptr);
    return heights;
}

int drawTwentyPointText(DrawContext* context) {
    FontInfo font{"Arial", 20, 0, nullptr};
    TextStyle* style = createTextStyle(context, &font);
    const unsigned char word[] = "Sedge";
    drawQuartzTextUnicode(word, 5, nullptr, context, 36, 100, style, nullptr, nullptr, 0, nullptr);
    destroyTextStyle(style);
    return 0;
}

// A style's point size becomes the context's units: points on a page
// recorded for a metafile, size × dots per inch / 72 pixels on a printer
// and on a page recorded in a printer's pixels, whose frame is still the
// paper's size.  Its metrics are the font's average character width and,
// for an outline font, its Mac ascent and descent.
void textSizesAndMetrics() {
    struct Page {
        float unitsPerInch;
        LONG fontHeight;
    };
    for (const Page& k : {Page{72, -20}, Page{300, -83}}) {
        // US Letter with quarter-inch edges in the page's units.
        const float u = k.unitsPerInch;
        const GRectF paper{-u / 4, -u / 4, 8.5f * u, 11 * u};
        HDC screen = GetDC(nullptr);
        HENHMETAFILE page = winRecordPageMetafile(screen, paper, nullptr, drawTwentyPointText, nullptr, u, u);
        ReleaseDC(nullptr, screen);
        const std::vector<LONG> heights = page != nullptr ? fontHeightsOf(page) : std::vector<LONG>{};
        ENHMETAHEADER header{};
        if (page != nullptr) GetEnhMetaFileHeader(page, sizeof header, &header);
        const RECTL& f = header.rclFrame;
        char text[200];
        std::snprintf(text, sizeof text,
                      "a 20-point text on a page of %g units an inch: font %ld, frame %ld x %ld", double(u),
                      heights.empty() ? 0L : long(heights[0]), long(f.right), long(f.bottom));
        expect(heights == std::vector<LONG>{k.fontHeight} && std::abs(f.right - 21590) <= 30 &&
                   std::abs(f.bottom - 27940) <= 30,
               text);
        if (page != nullptr) DeleteEnhMetaFile(page);
    }

    struct Case {
        const char* face;
        int points;
        float dpi;
        int pixels; // the font's height
    };
    const Case cases[] = {{"Arial", 12, 300, 50}, {"Arial", 9, 600, 75}, {"Courier New", 10, 96, 13}};
    for (const Case& k : cases) {
        Canvas canvas(8, 8);
        DrawContext context{};
        context.graphics = winCreateGraphics(canvas.dc, k.dpi / 72);
        FontInfo info{};
        std::snprintf(info.name, sizeof info.name, "%s", k.face);
        info.size = k.points;
        TextStyle* style = createTextStyle(&context, &info);
        TextMetrics m{};
        getTextMetrics(&context, style, &m);
        destroyTextStyle(style);
        winReleaseGraphics(context.graphics);
        // The same font made by hand.
        HFONT font = CreateFontA(-k.pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, 0, 0,
                                 ANTIALIASED_QUALITY, 0, k.face);
        HGDIOBJ old = SelectObject(canvas.dc, font);
        TEXTMETRICA tm{};
        GetTextMetricsA(canvas.dc, &tm);
        float ascent = float(tm.tmAscent), descent = float(tm.tmDescent);
        if (const UINT size = GetOutlineTextMetricsA(canvas.dc, 0, nullptr); size != 0) {
            std::vector<char> buffer(size);
            auto* otm = reinterpret_cast<OUTLINETEXTMETRICA*>(buffer.data());
            if (GetOutlineTextMetricsA(canvas.dc, size, otm) != 0 && otm->otmMacAscent > 0) {
                ascent = float(otm->otmMacAscent);
                descent = float(-otm->otmMacDescent);
            }
        }
        SelectObject(canvas.dc, old);
        DeleteObject(font);
        char text[240];
        std::snprintf(text, sizeof text,
                      "%s %d points at %g dpi: ascent %g descent %g height %g leading %g width %g, "
                      "expected %g %g %g %d %d",
                      k.face, k.points, double(k.dpi), double(m.ascent), double(m.descent), double(m.height),
                      double(m.leading), double(m.emWidth), double(ascent), double(descent),
                      double(ascent + descent), int(tm.tmExternalLeading), int(tm.tmAveCharWidth));
        expect(m.ascent == ascent && m.descent == descent && m.height == ascent + descent &&
                   m.leading == float(tm.tmExternalLeading) && m.emWidth == float(tm.tmAveCharWidth),
               text);
    }
}

// ---- pages saved as metafiles ----------------------------------------------------------------

// The page saved: one line and one word, as a tree page draws them.
int drawSavedPage(DrawContext* context) {
    drawLine(context, 36, 72, 300, 72);
    FontInfo font{"Arial", 12, 0, nullptr};
    TextStyle* style = createTextStyle(context, &font);
    const char word[] = "Quillwort";
    drawQuartzTextUnicode(reinterpret_cast<const unsigned char*>(word), int(sizeof word - 1), nullptr,
                          context, 36, 100, style, nullptr, nullptr, 0, nullptr);
    destroyTextStyle(style);
    return 0;
}

int failToDrawPage(DrawContext*) {
    return 1;
}

// What a metafile holds: its line segments and the text of its text records.
struct PageRecords {
    int lines = 0;
    std::string text;
};

PageRecords recordsOf(HENHMETAFILE metafile) {
    PageRecords records;
    EnumEnhMetaFile(
        nullptr, metafile,
        [](HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM data) -> int {
            auto* r = reinterpret_cast<PageRecords*>(data);
            const auto* bytes = reinterpret_cast<const char*>(record);
            if (record->iType == EMR_LINETO || record->iType == EMR_POLYLINE16 ||
                record->iType == EMR_POLYLINE) {
                ++r->lines;
            } else if (record->iType == EMR_EXTTEXTOUTW) {
                const auto* t = reinterpret_cast<const EMREXTTEXTOUTW*>(record);
                const auto* chars = reinterpret_cast<const wchar_t*>(bytes + t->emrtext.offString);
                for (DWORD i = 0; i < t->emrtext.nChars; ++i)
                    r->text += char(chars[i]);
            } else if (record->iType == EMR_EXTTEXTOUTA) {
                const auto* t = reinterpret_cast<const EMREXTTEXTOUTA*>(record);
                r->text.append(bytes + t->emrtext.offString, t->emrtext.nChars);
            }
            return 1;
        },
        &records, nullptr);
    return records;
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        if (std::strcmp(found.cFileName, ".") != 0 && std::strcmp(found.cFileName, "..") != 0)
            names.push_back(found.cFileName);
    } while (FindNextFileA(h, &found));
    FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
}

// The folder `name` in the temporary folder, made if it is not there.
std::string makeTempFolder(const std::string& name) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string folder = std::string(temp) + name;
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

// The page shown is saved as an enhanced metafile that opens with the
// paper's frame and the page's records, or as an old-style metafile whose
// records convert back to the same page; a name with a space and a letter
// outside ASCII is kept.
void metafilesSaved() {
    const std::string folder = makeTempFolder("vorn metafiles");
    const GRectF paper{-18, -18, 612, 792}; // US Letter in points, quarter-inch edges
    const std::string emf = folder + "\\tree p\xe4ge.emf", wmf = folder + "\\tree page.wmf";
    expect(savePageAsMetafile(emf.c_str(), paper, drawSavedPage) == 0, "an enhanced metafile is saved");
    if (HENHMETAFILE saved = GetEnhMetaFileA(emf.c_str())) {
        ENHMETAHEADER header{};
        GetEnhMetaFileHeader(saved, sizeof header, &header);
        const RECTL& f = header.rclFrame;
        // The paper's size in hundredths of a millimetre, give or take the
        // rounding of the device's pixels.
        expect(f.left == 0 && f.top == 0 && std::abs(f.right - 21590) <= 30 &&
                   std::abs(f.bottom - 27940) <= 30,
               "the metafile's frame is the paper's: " + std::to_string(f.right) + " x " +
                   std::to_string(f.bottom));
        const PageRecords records = recordsOf(saved);
        expect(header.nRecords > 4 && records.lines >= 1 && records.text == "Quillwort",
               "the enhanced metafile holds the page: " + std::to_string(header.nRecords) + " records, " +
                   std::to_string(records.lines) + " line(s), text \"" + records.text + "\"");
        DeleteEnhMetaFile(saved);
    } else {
        expect(false, "the enhanced metafile opens");
    }
    expect(savePageAsMetafile(wmf.c_str(), paper, drawSavedPage) == 0, "an old-style metafile is saved");
    const std::string bytes = fileBytes(wmf);
    const auto* header = reinterpret_cast<const METAHEADER*>(bytes.data());
    expect(bytes.size() > sizeof(METAHEADER) && header->mtHeaderSize == 9 &&
               size_t(header->mtSize) * 2 == bytes.size(),
           "the old-style metafile is written raw, its size in its header (" + std::to_string(bytes.size()) +
               " bytes)");
    if (HENHMETAFILE back = SetWinMetaFileBits(
            UINT(bytes.size()), reinterpret_cast<const BYTE*>(bytes.data()), nullptr, nullptr)) {
        const PageRecords records = recordsOf(back);
        expect(records.text == "Quillwort",
               "the old-style metafile holds the text: \"" + records.text + "\"");
        DeleteEnhMetaFile(back);
    } else {
        expect(false, "the old-style metafile converts back");
    }
    expect(filesIn(folder) == std::vector<std::string>{"tree page.wmf", "tree p\xe4ge.emf"},
           "nothing else is left in the folder");
    for (const std::string& name : filesIn(folder))
        DeleteFileA((folder + "\\" + name).c_str());
    RemoveDirectoryA(folder.c_str());
}

// Makes folder and, inside it, locked as a read-only folder; gives a folder
// that takes no new file: locked, or where root may write into it anyway
// (wine's read-only folder), the system's own folder, which takes no file
// even then.  The caller removes locked's attribute and both folders.
std::string makeReadOnlyFolder(const std::string& folder, const std::string& locked) {
    CreateDirectoryA(folder.c_str(), nullptr);
    CreateDirectoryA(locked.c_str(), nullptr);
    SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_READONLY);
    const std::string probe = locked + "\\probe";
    HANDLE h = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return locked;
    CloseHandle(h);
    DeleteFileA(probe.c_str());
    return "Z:\\sys";
}

// A save that cannot be made is reported and loses nothing: a file already
// there keeps what it held and no partial file is left.
void metafileSaveFailures() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string folder = std::string(temp) + "vorn-metafile-failures";
    const std::string locked = folder + "\\locked";
    const std::string readOnlyFolder = makeReadOnlyFolder(folder, locked);
    const std::string old = "the only copy";
    auto keep = [&](const std::string& path, bool readOnly) {
        std::ofstream(path, std::ios::binary) << old;
        if (readOnly) SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    };
    keep(folder + "\\kept.emf", true);
    keep(folder + "\\kept.wmf", true);
    keep(folder + "\\drawn.emf", false);
    struct Case {
        const char* what;
        std::string path;
        int (*draw)(DrawContext*);
    } cases[] = {
        {"into a read-only folder", readOnlyFolder + "\\tree.emf", drawSavedPage},
        {"as a WMF into a read-only folder", readOnlyFolder + "\\tree.wmf", drawSavedPage},
        {"over a read-only file", folder + "\\kept.emf", drawSavedPage},
        {"as a WMF over a read-only file", folder + "\\kept.wmf", drawSavedPage},
        {"into a folder that does not exist", folder + "\\gone\\tree.emf", drawSavedPage},
        {"of a page that cannot be drawn", folder + "\\drawn.emf", failToDrawPage},
    };
    const std::vector<std::string> before = filesIn(folder), lockedBefore = filesIn(readOnlyFolder);
    for (const Case& c : cases) {
        const uint64_t errors = errorsShownCount();
        const int result = savePageAsMetafile(c.path.c_str(), GRectF{-18, -18, 612, 792}, c.draw);
        expect(result == 1, std::string("a save ") + c.what + " fails");
        expect(errorsShownCount() == errors + 1, std::string("a save ") + c.what + " is reported once");
    }
    expect(filesIn(folder) == before && filesIn(readOnlyFolder) == lockedBefore,
           "the failed saves leave no file behind");
    for (const char* name : {"kept.emf", "kept.wmf", "drawn.emf"})
        expect(fileBytes(folder + "\\" + name) == old, std::string(name) + " keeps what it held");
    for (const char* name : {"kept.emf", "kept.wmf", "drawn.emf"}) {
        SetFileAttributesA((folder + "\\" + name).c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA((folder + "\\" + name).c_str());
    }
    SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryA(locked.c_str());
    RemoveDirectoryA(folder.c_str());
}

// What a user sees in a file dialog: the file kinds it offers, the kind
// chosen and the name proposed; with the two controls that change them.
struct FileDialogView {
    HWND types = nullptr, name = nullptr;
    std::vector<std::string> filters;
    int chosenFilter = -1;
    std::string proposed;
};
FileDialogView viewFileDialog(HWND dialog) {
    FileDialogView view;
    view.types = GetDlgItem(dialog, 0x470);
    view.name = GetDlgItem(dialog, 0x47c);
    if (view.name == nullptr) view.name = GetDlgItem(dialog, 0x480);
    char text[MAX_PATH] = "";
    for (int i = 0; i < int(SendMessageA(view.types, CB_GETCOUNT, 0, 0)); ++i) {
        SendMessageA(view.types, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
        view.filters.push_back(text);
    }
    view.chosenFilter = int(SendMessageA(view.types, CB_GETCURSEL, 0, 0));
    GetWindowTextA(view.name, text, sizeof text);
    view.proposed = text;
    return view;
}

bool endsWithNoCase(const std::string& text, const char* end) {
    const size_t n = std::strlen(end);
    return text.size() >= n && _stricmp(text.c_str() + text.size() - n, end) == 0;
}

// The Save dialog of a tree page offers the two metafile kinds, proposes
// the name it is given, and the kind chosen gives a name typed without
// extension its extension (which then chooses the format).
void metafileSaveDialog() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    struct Case {
        const char* what;
        int filter; // 0 enhanced, 1 old-style
        const char* typed;
        const char* chosen;
    } cases[] = {
        {"the enhanced kind, a name without extension", 0, "page", "page.emf"},
        {"the old-style kind, a name without extension", 1, "page", "page.wmf"},
        {"the enhanced kind, a name typed with .wmf", 0, "page.wmf", "page.wmf"},
    };
    for (const Case& c : cases) {
        FileDialogView seen;
        std::thread user([&] {
            HWND dialog = waitForWindow("#32770", "Save tree page as metafile:");
            if (dialog == nullptr) return;
            Sleep(200);
            seen = viewFileDialog(dialog);
            SendMessageA(seen.types, CB_SETCURSEL, WPARAM(c.filter), 0);
            // As a choice with the mouse ends.
            for (WORD code : {WORD(CBN_SELCHANGE), WORD(CBN_SELENDOK)})
                SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(0x470, code), LPARAM(seen.types));
            SetWindowTextA(seen.name, (std::string(temp) + c.typed).c_str());
            PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        });
        char path[1024] = "";
        const int result = dlgSpecifyOutputFile("C:\\data\\primates.emf", kSaveDlgMetafile,
                                                "Save tree page as metafile:", path);
        user.join();
        expect(seen.filters ==
                   std::vector<std::string>{"Enhanced metafile (*.emf)", "Windows metafile (*.wmf)"},
               std::string(c.what) + ": the kinds offered");
        expect(seen.proposed == "primates.emf",
               std::string(c.what) + ": the name proposed is " + seen.proposed);
        const std::string chosen = path;
        expect(result == 0 && endsWithNoCase(chosen, c.chosen),
               std::string(c.what) + ": the file chosen is " + chosen);
    }
}

// ---- printing ------------------------------------------------------------------------------------

// Which pages print, in which order: the editor document's pages from its
// line count and lines per page, clipped to the Print dialog's range as the
// session reads it, and repeated for collated or uncollated copies.
void printPagePlans() {
    struct Case {
        const char* what;
        int lines, linesPerPage;
        int from, to; // the dialog's range; 0: all pages
        PrintCopies copies;
        std::vector<int> order;
    };
    const Case cases[] = {
        {"130 lines at 60 a page", 130, 60, 0, 0, {1, 1}, {1, 2, 3}},
        {"130 lines, pages 2 to 9", 130, 60, 2, 9, {1, 1}, {2, 3}},
        {"120 lines fill two pages", 120, 60, 0, 0, {1, 1}, {1, 2}},
        {"an empty document prints one page", 0, 60, 0, 0, {1, 1}, {1}},
        {"two collated copies", 130, 60, 0, 0, {2, 1}, {1, 2, 3, 1, 2, 3}},
        {"two uncollated copies", 130, 60, 0, 0, {1, 2}, {1, 1, 2, 2, 3, 3}},
        {"a range beyond the last page", 130, 60, 5, 9, {1, 1}, {}},
    };
    for (const Case& c : cases) {
        PrtSession* session = beginPrtSession();
        if (session == nullptr) return expect(false, "a print session is made");
        session->pageCount = editorPageCount(c.lines, c.linesPerPage);
        if (c.from > 0) setPrintDialogRange(session, c.from, c.to);
        getPageRangeNative(session);
        const std::vector<int> got = printedPageOrder(session->firstPage, session->lastPage, c.copies);
        endPrtSession(session);
        std::string shown;
        for (int p : got)
            shown += std::to_string(p) + " ";
        expect(got == c.order, std::string(c.what) + ": pages printed " + shown);
    }
    // A caller that gives no page count allows pages up to 999.
    for (const auto& [from, to, first, last] : {std::array<int, 4>{0, 0, 1, 999}, {5, 2000, 5, 999}}) {
        PrtSession* session = beginPrtSession();
        if (session == nullptr) return expect(false, "a print session is made");
        if (from > 0) setPrintDialogRange(session, from, to);
        getPageRangeNative(session);
        expect(session->firstPage == first && session->lastPage == last,
               "no page count, range " + std::to_string(from) + " to " + std::to_string(to) + ": pages " +
                   std::to_string(session->firstPage) + " to " + std::to_string(session->lastPage));
        endPrtSession(session);
    }

    // The copies the Print dialog asked for: from the dialog's count and
    // collate choice, or (Vista and later) from the printer settings when
    // they ask for more or for collation.
    struct CopiesCase {
        const char* what;
        int dialogCopies;
        bool dialogCollate;
        int settingsCopies;
        bool settingsCollate, vista;
        int collated, perPage;
    };
    const CopiesCase copies[] = {
        {"3 collated", 3, true, 1, false, true, 3, 1},
        {"3 uncollated", 3, false, 1, false, true, 1, 3},
        {"the settings' count, uncollated", 1, false, 4, false, true, 1, 4},
        {"the settings' collation wins", 2, false, 2, true, true, 2, 1},
        {"before Vista the settings do not count", 1, false, 4, true, false, 1, 1},
        {"no count is one copy", 0, true, 0, false, true, 1, 1},
    };
    for (const CopiesCase& c : copies) {
        const PrintCopies got =
            printCopies(c.dialogCopies, c.dialogCollate, c.settingsCopies, c.settingsCollate, c.vista);
        expect(got.collated == c.collated && got.perPage == c.perPage,
               std::string(c.what) + ": " + std::to_string(got.collated) + " collated, " +
                   std::to_string(got.perPage) + " of each page");
    }

    // Lines per page: the printable height less an inch, in body lines, less
    // three; a line too tall for the page still prints one line a page.
    struct LayoutCase {
        const char* what;
        int dpi, vertRes, bodyLine, linesPerPage;
    };
    const LayoutCase layouts[] = {
        {"60 lines of 50 pixels at 300 dpi", 300, 300 + 63 * 50, 50, 60},
        {"a part line is not counted", 300, 300 + 63 * 50 + 49, 50, 60},
        {"a font taller than the page", 300, 3000, 4000, 1},
    };
    for (const LayoutCase& c : layouts) {
        const EditorPageLayout l = editorPageLayout(c.dpi, c.dpi, 2400, c.vertRes, 40, c.bodyLine, 25, 4);
        expect(l.linesPerPage == c.linesPerPage && l.marginX == c.dpi / 2 && l.marginY == c.dpi / 2 &&
                   l.tabStop == 100,
               std::string(c.what) + ": " + std::to_string(l.linesPerPage) + " lines a page, margins " +
                   std::to_string(l.marginX) + ", " + std::to_string(l.marginY) + ", tab stop " +
                   std::to_string(l.tabStop));
    }
}

// One text drawn into a metafile: where, in which font, with which
// alignment.
struct DrawnText {
    std::string text;
    int x, y;
    bool right; // aligned on its right end
    std::string face;
    LONG height, weight;
};

int CALLBACK collectTexts(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM data) {
    struct State {
        std::vector<DrawnText>* out;
        std::map<DWORD, LOGFONTW> fonts;
        LOGFONTW current;
        bool right;
    };
    auto* s = reinterpret_cast<State*>(data);
    switch (record->iType) {
    case EMR_EXTCREATEFONTINDIRECTW: {
        auto* r = reinterpret_cast<const EMREXTCREATEFONTINDIRECTW*>(record);
        s->fonts[r->ihFont] = r->elfw.elfLogFont;
        break;
    }
    case EMR_SELECTOBJECT: {
        auto* r = reinterpret_cast<const EMRSELECTOBJECT*>(record);
        if (auto f = s->fonts.find(r->ihObject); f != s->fonts.end()) s->current = f->second;
        break;
    }
    case EMR_SETTEXTALIGN:
        s->right = (reinterpret_cast<const EMRSETTEXTALIGN*>(record)->iMode & TA_RIGHT) == TA_RIGHT;
        break;
    case EMR_EXTTEXTOUTA:
    case EMR_EXTTEXTOUTW: {
        auto* r = reinterpret_cast<const EMREXTTEXTOUTW*>(record);
        const auto* base = reinterpret_cast<const char*>(record) + r->emrtext.offString;
        std::string text;
        for (DWORD i = 0; i < r->emrtext.nChars; ++i)
            text +=
                record->iType == EMR_EXTTEXTOUTW ? char(reinterpret_cast<const wchar_t*>(base)[i]) : base[i];
        char face[LF_FACESIZE] = "";
        WideCharToMultiByte(CP_ACP, 0, s->current.lfFaceName, -1, face, sizeof face, nullptr, nullptr);
        s->out->push_back({text, int(r->emrtext.ptlReference.x), int(r->emrtext.ptlReference.y), s->right,
                           face, s->current.lfHeight, s->current.lfWeight});
        break;
    }
    default:
        break;
    }
    return 1;
}

// The texts that a page drawn by draw leaves in a metafile standing in for
// the printer.
std::vector<DrawnText> textsOfPage(const std::function<void(HDC)>& draw) {
    HDC reference = GetDC(nullptr);
    HDC dc = CreateEnhMetaFileA(reference, nullptr, nullptr, nullptr);
    draw(dc);
    HENHMETAFILE page = CloseEnhMetaFile(dc);
    ReleaseDC(nullptr, reference);
    std::vector<DrawnText> texts;
    struct {
        std::vector<DrawnText>* out;
        std::map<DWORD, LOGFONTW> fonts;
        LOGFONTW current;
        bool right;
    } state{&texts, {}, {}, false};
    RECT all{0, 0, 0, 0};
    EnumEnhMetaFile(nullptr, page, collectTexts, &state, &all);
    DeleteEnhMetaFile(page);
    return texts;
}

// An editor page on the printer: the header (the document's name, "Page n"
// right-aligned a margin from the right edge, the date below) in bold
// 9-point Arial half an inch in from the printable area's corner, then the
// page's lines in the document's font three header lines down, a tab going
// on to the next multiple of the tab width in average characters.
void editorPageDrawn() {
    std::string text;
    for (int i = 1; i <= 130; ++i)
        text += i == 61   ? "ab\tc\n"
                : i == 62 ? "abcde\tf\tg\n"
                          : "line " + std::to_string(i) + (i < 130 ? "\n" : "");
    EditorFixture e(text);
    if (e.edit == nullptr) return expect(false, "the editor window is made");
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    auto font = [&](const char* face, int points, int weight) {
        return CreateFontA(-MulDiv(points, dpi, 72), 0, 0, 0, weight, FALSE, FALSE, FALSE, ANSI_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_DONTCARE, face);
    };
    HFONT header = font("Arial", 9, FW_BOLD), body = font("Courier New", 10, FW_DONTCARE);
    auto measure = [&](HFONT f, int* ave) {
        HGDIOBJ old = SelectObject(screen, f);
        TEXTMETRICA tm{};
        GetTextMetricsA(screen, &tm);
        SelectObject(screen, old);
        if (ave != nullptr) *ave = tm.tmAveCharWidth;
        return int(tm.tmHeight + tm.tmExternalLeading);
    };
    int ave = 0;
    const int hh = measure(header, nullptr), bh = measure(body, &ave);
    ReleaseDC(nullptr, screen);
    // A letter page at the screen's resolution with 60 lines a page.
    const int width = dpi * 8, height = dpi + 63 * bh;
    const EditorPageLayout layout = editorPageLayout(dpi, dpi, width, height, hh, bh, ave, 4);
    expect(layout.linesPerPage == 60, "60 lines a page: " + std::to_string(layout.linesPerPage));
    const int mx = dpi / 2, my = dpi / 2;
    struct Case {
        int page;
        int lines;             // body lines drawn
        const char* firstLine; // the first segment drawn in the body font
    };
    for (const Case& c : {Case{2, 60, "ab"}, Case{3, 10, "line 121"}}) {
        std::vector<char> buffer(1024);
        int result = -1;
        const std::vector<DrawnText> texts = textsOfPage([&](HDC dc) {
            result = drawEditorPage(dc, layout, header, body, "trees.nex", "Fri Dec 18 07:21:17 2026", e.edit,
                                    c.page, buffer);
        });
        const std::string page = "page " + std::to_string(c.page) + ": ";
        expect(result == 0, page + "drawn");
        if (texts.size() < 4) {
            expect(false, page + std::to_string(texts.size()) + " texts drawn");
            continue;
        }
        const std::string number = "Page " + std::to_string(c.page);
        const struct {
            const DrawnText& got;
            const char* text;
            int x, y;
            bool right;
        } head[] = {{texts[0], "trees.nex", mx, my, false},
                    {texts[1], number.c_str(), width - mx, my, true},
                    {texts[2], "Fri Dec 18 07:21:17 2026", mx, my + hh, false}};
        for (const auto& h : head)
            expect(h.got.text == h.text && h.got.x == h.x && h.got.y == h.y && h.got.right == h.right &&
                       h.got.face == "Arial" && h.got.weight == FW_BOLD &&
                       h.got.height == -MulDiv(9, dpi, 72),
                   page + "header \"" + h.got.text + "\" at " + std::to_string(h.got.x) + ", " +
                       std::to_string(h.got.y) + (h.got.right ? " right-aligned" : "") + " in " + h.got.face +
                       " " + std::to_string(h.got.weight) + " " + std::to_string(h.got.height));
        std::vector<DrawnText> lines(texts.begin() + 3, texts.end());
        std::set<int> rows;
        for (const DrawnText& t : lines)
            rows.insert(t.y);
        expect(int(rows.size()) == c.lines && lines[0].text == c.firstLine && lines[0].x == mx &&
                   lines[0].y == my + 3 * hh && *rows.rbegin() == my + 3 * hh + (c.lines - 1) * bh &&
                   lines[0].face == "Courier New" && lines[0].weight == FW_DONTCARE,
               page + std::to_string(rows.size()) + " lines, the first \"" + lines[0].text + "\" at " +
                   std::to_string(lines[0].x) + ", " + std::to_string(lines[0].y) + " in " + lines[0].face);
        if (c.page != 2) continue;
        // "ab\tc": c at the first tab stop; "abcde\tf\tg": f at the second,
        // g at the third.
        const int stop = 4 * ave;
        std::map<std::string, int> at;
        for (const DrawnText& t : lines)
            at[t.text] = t.x;
        expect(at.count("c") && at["c"] == mx + stop && at.count("f") && at["f"] == mx + 2 * stop &&
                   at.count("g") && at["g"] == mx + 3 * stop,
               "tabs advance to multiples of 4 average characters (" + std::to_string(stop) +
                   " pixels): c at " + std::to_string(at["c"] - mx) + ", f at " +
                   std::to_string(at["f"] - mx) + ", g at " + std::to_string(at["g"] - mx));
    }
    DeleteObject(header);
    DeleteObject(body);
}

std::string gPrintAlerts;
int recordPrintAlert(int, const char* message, const char*, const char*, const char*, const char*,
                     const char*, int, int) {
    gPrintAlerts += message != nullptr ? message : "";
    return 1;
}
int recordPrintText(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    gPrintAlerts += text;
    return n;
}

// A DEVNAMES block naming the printer's driver, device and port, as the
// Print dialog returns it.
HGLOBAL devNamesBlock(const std::string& driver, const std::string& device, const std::string& output) {
    const std::string strings = driver + '\0' + device + '\0' + output + '\0';
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVNAMES) + strings.size());
    auto* names = static_cast<DEVNAMES*>(GlobalLock(block));
    names->wDriverOffset = WORD(sizeof(DEVNAMES));
    names->wDeviceOffset = WORD(sizeof(DEVNAMES) + driver.size() + 1);
    names->wOutputOffset = WORD(sizeof(DEVNAMES) + driver.size() + device.size() + 2);
    std::memcpy(reinterpret_cast<char*>(names) + sizeof(DEVNAMES), strings.data(), strings.size());
    GlobalUnlock(block);
    return block;
}

std::string printWindowText(HWND window) {
    char text[256] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string itemText(HWND dialog, int item) {
    char text[256] = "";
    GetDlgItemTextA(dialog, item, text, sizeof text);
    return text;
}

// The abort dialog: its template, and a job cancelled with it during its
// second page, which ends with status 2 and "Printing canceled by user.".
// A failing printer call ends the job with status 1 and the printing error.
void printAbortDialogCancels(const std::string& pictures) {
    HWND frame = win::state().frame;
    HWND plain = CreateDialogParamA(
        win::state().instance, "PRINT_DIALOG", frame,
        [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    expect(plain != nullptr && printWindowText(plain) == "Printing in Progress" &&
               itemText(plain, IDCANCEL) == "Cancel" && itemText(plain, 100) == "Now printing (%s)" &&
               itemText(plain, 101) == "Connected to %s",
           "the PRINT_DIALOG resource: \"" + (plain != nullptr ? printWindowText(plain) : std::string()) +
               "\", \"" + itemText(plain, IDCANCEL) + "\", \"" + itemText(plain, 100) + "\", \"" +
               itemText(plain, 101) + "\"");
    if (plain != nullptr) DestroyWindow(plain);

    setPrinterSettings(nullptr, devNamesBlock("winspool", "Laser 5", "LPT1:"));
    const FrontEnd saved = frontEnd();
    FrontEnd recording = saved;
    recording.standardAlert = recordPrintAlert;
    setFrontEnd(recording);
    const ZekPrintfFxn printer = zek_printf;
    zek_printf = recordPrintText;

    struct Case {
        const char* what;
        int (*print)(PrtSession* session);
        int status;
        const char* told;
    };
    static std::string shown;
    static bool ownerDisabled = false, cancelled = false;
    static const std::string* picturesOf = nullptr;
    picturesOf = &pictures;
    const Case cases[] = {
        {"Cancel during page 2",
         [](PrtSession* session) {
             HWND dialog = printAbortDialog();
             ownerDisabled = !IsWindowEnabled(win::state().frame);
             shown = dialog != nullptr
                         ? printWindowText(dialog) + " | " + itemText(dialog, 100) + " | " +
                               itemText(dialog, 101) + " | " +
                               (GetFocus() == GetDlgItem(dialog, IDCANCEL) ? "focused" : "unfocused")
                         : "no dialog";
             if (dialog == nullptr) return 1;
             if (!picturesOf->empty()) writeWindowPicture(dialog, *picturesOf + "\\print-abort.bmp");
             // Page 2 begins; the user presses Cancel while it prints.
             if (beginPrintPage(session) != 0) return 1;
             PostMessageA(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
             cancelled = !printAbortProc(nullptr, 0) && printingCancelled(session);
             endPrintPage(session);
             return endPrintDocument(session);
         },
         2, "Printing canceled by user."},
        {"StartDoc fails",
         [](PrtSession* session) { return beginPrintDocument(session) != 0 ? endPrintDocument(session) : 0; },
         1, "A printing error occurred"},
    };
    EditorFixture editor("text\n");
    for (const Case& c : cases) {
        gPrintAlerts.clear();
        shown.clear();
        ownerDisabled = cancelled = false;
        PrtSession* session = beginPrtSession();
        if (session == nullptr) return expect(false, "a print session is made");
        setPrintJobName(session, "trees.nex");
        // Printed from an editor window: its frame is what is disabled.
        setPrintOwner(session, hwndOf(editor.doc.window));
        session->print = c.print;
        // A memory context stands in for the printer: it takes the abort
        // procedure but starts no document.
        const int status = printOnDevice(session, CreateCompatibleDC(nullptr), PrintCopies{1, 1});
        HWND dialog = printAbortDialog();
        const int ended = endPrtSession(session);
        expect(status == c.status && ended == c.status && gPrintAlerts.find(c.told) != std::string::npos,
               std::string(c.what) + ": status " + std::to_string(status) + ", ended " +
                   std::to_string(ended) + ", told \"" + gPrintAlerts + "\"");
        expect(printAbortDialog() == nullptr && !IsWindow(dialog) && IsWindowEnabled(frame),
               std::string(c.what) + ": the abort dialog is gone and the frame enabled again");
        if (c.status == 2)
            expect(ownerDisabled && cancelled &&
                       shown == "trees.nex | Now printing (winspool) | Connected to Laser 5 | focused",
                   std::string(c.what) + ": the dialog showed \"" + shown + "\"" +
                       (ownerDisabled ? "" : ", the frame not disabled") +
                       (cancelled ? "" : ", Cancel did not cancel"));
    }
    zek_printf = printer;
    setFrontEnd(saved);
    killPrintingSystem();
}

// ---- printing and Page Setup without a printer -------------------------------------------------

// Answers every system box that the process shows while it lives (wine's
// "install a printer" warnings among them) with OK, and keeps their titles
// and texts.  Boxes already open when it starts are left alone.
struct SystemBoxes {
    std::vector<std::string> seen;
    std::set<HWND> before, answered;
    bool done = false;
    std::thread thread;
    SystemBoxes() {
        for (HWND w = FindWindowExA(nullptr, nullptr, "#32770", nullptr); w != nullptr;
             w = FindWindowExA(nullptr, w, "#32770", nullptr))
            before.insert(w);
        thread = std::thread([this] {
            while (!done) {
                for (HWND w = FindWindowExA(nullptr, nullptr, "#32770", nullptr); w != nullptr;
                     w = FindWindowExA(nullptr, w, "#32770", nullptr)) {
                    DWORD pid = 0;
                    GetWindowThreadProcessId(w, &pid);
                    if (pid != GetCurrentProcessId() || !IsWindowVisible(w) || before.count(w) ||
                        answered.count(w))
                        continue;
                    std::string text = printWindowText(w) + ":";
                    EnumChildWindows(
                        w,
                        [](HWND child, LPARAM out) -> BOOL {
                            char name[32] = "";
                            GetClassNameA(child, name, sizeof name);
                            if (_stricmp(name, "Static") == 0)
                                *reinterpret_cast<std::string*>(out) += " " + printWindowText(child);
                            return TRUE;
                        },
                        LPARAM(&text));
                    seen.push_back(text);
                    answered.insert(w);
                    PostMessageA(w, WM_COMMAND, IDOK, 0);
                }
                Sleep(25);
            }
        });
    }
    // Stops once the boxes the call showed are answered and gone.
    std::vector<std::string> stop() {
        pumpMessages();
        done = true;
        thread.join();
        return seen;
    }
};

int gPageSetupAccepted = 0;
int acceptPageSetupForTest(DlgInfo*) {
    ++gPageSetupAccepted;
    return 0;
}

// Without a printer (wine has none) each way to print tells the user once,
// through the system's own warning, and nothing more: no printing error of
// the program's after it, nothing printed, the settings left alone, no
// window left disabled.  The tree preview still has a page to show, and
// takes its orientation from the printer settings.
void printingWithoutPrinter() {
    killPrintingSystem();
    const FrontEnd saved = frontEnd();
    FrontEnd recording = saved;
    recording.standardAlert = recordPrintAlert;
    setFrontEnd(recording);
    const ZekPrintfFxn printer = zek_printf;
    zek_printf = recordPrintText;
    EditorFixture editor("line 1\nline 2\n");
    struct Case {
        const char* what;
        std::function<int()> run;
        int result;
    };
    const Case cases[] = {
        {"File > Print of an editor window",
         [&] { return printEditorDocument(&editor.doc, hwndOf(editor.doc.window), editor.edit, false); }, 1},
        {"File > Page Setup",
         [&] { return runPageSetupDlg(editor.doc.window, acceptPageSetupForTest, nullptr); }, 1},
        {"printing a tree plot: its page rectangles",
         [] {
             PrtSession* session = beginPrtSession();
             if (session == nullptr) return -1;
             const int result = updatePrtSettings(session);
             return endPrtSession(session) == 0 ? result : -2;
         },
         1},
    };
    for (const Case& c : cases) {
        gPrintAlerts.clear();
        gPageSetupAccepted = 0;
        SystemBoxes boxes;
        const int result = c.run();
        const std::vector<std::string> seen = boxes.stop();
        std::string shown;
        for (const std::string& box : seen)
            shown += "[" + box + "] ";
        expect(result == c.result && seen.size() == 1 && gPrintAlerts.empty() && gPageSetupAccepted == 0,
               std::string(c.what) + ": result " + std::to_string(result) + ", the system's boxes " + shown +
                   ", the program said \"" + gPrintAlerts + "\"");
        expect(printAbortDialog() == nullptr && IsWindowEnabled(win::state().frame) &&
                   IsWindowEnabled(hwndOf(editor.doc.window)),
               std::string(c.what) + ": no abort dialog, every window enabled");
    }

    // The preview asks quietly and shows a letter page of its own.
    SystemBoxes boxes;
    PrtSession* session = beginPrtSession();
    int result = -1;
    GRectF page{}, paper{};
    if (session != nullptr) {
        session->preview = true;
        result = updatePrtSettings(session);
        page = session->context->pageRect;
        paper = session->context->paperRect;
        endPrtSession(session);
    }
    expect(result == 0 && boxes.stop().empty() && page.width == 576 && page.height == 756 && paper.x == -18 &&
               paper.width == 612 && paper.height == 792,
           "the preview without a printer: " + std::to_string(result) + ", a page of " +
               std::to_string(page.width) + " x " + std::to_string(page.height) + " points");

    // Page Setup's margins are in the unit of the user's locale: an inch on
    // each side until the user sets others.
    char measure[4] = "";
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, measure, sizeof measure);
    const PageSetupValues values = pageSetupValues();
    const LONG inch = measure[0] == '0' ? 2540 : 1000;
    expect(values.metric == (measure[0] == '0') && values.margins.left == inch &&
               values.margins.top == inch && values.margins.right == inch && values.margins.bottom == inch,
           std::string("Page Setup's margins: ") + (values.metric ? "metric" : "inches") + ", " +
               std::to_string(values.margins.left) + " on the left");
    zek_printf = printer;
    setFrontEnd(saved);

    // The tree preview lays its page out across the paper when the printer
    // settings ask for landscape.
    struct Orientation {
        const char* what;
        bool settings;
        short orientation;
        bool landscape;
    };
    const Orientation orientations[] = {
        {"portrait settings", true, DMORIENT_PORTRAIT, false},
        {"landscape settings", true, DMORIENT_LANDSCAPE, true},
        {"no settings", false, 0, false},
    };
    for (const Orientation& o : orientations) {
        killPrintingSystem();
        if (o.settings) {
            HGLOBAL mode = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVMODEA));
            auto* m = static_cast<DEVMODEA*>(GlobalLock(mode));
            m->dmSize = sizeof(DEVMODEA);
            m->dmFields = DM_ORIENTATION;
            m->dmOrientation = o.orientation;
            GlobalUnlock(mode);
            setPrinterSettings(mode, devNamesBlock("winspool", "Laser 5", "LPT1:"));
        }
        expect(printingLandscape(getPageFormat()) == o.landscape,
               std::string(o.what) + ": landscape " + (o.landscape ? "expected" : "not expected"));
    }
    killPrintingSystem();
}

// ---- option panels of the file dialogs ---------------------------------------------------------

// The template of every panel of the program's file dialogs makes a child
// dialog holding each item of the panel's table under its item number, of
// the right class, and no OK or Cancel of its own.
void everyPanelHasItsItems(const std::vector<std::pair<std::string, std::vector<HlItemDef>>>& tables) {
    const char* const panels[] = {"Import",          "Export",         "SaveDistances", "GetTreesPanel",
                                  "LoadConstrPanel", "SaveTreesPanel", "OpenDocument",  "SaveFileAs"};
    HWND host = CreateWindowExA(0, "STATIC", "host", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    for (const char* name : panels) {
        std::map<int, HlKind> kinds;
        const std::vector<uint8_t> bytes = buildFilePanelTemplate(name, &kinds);
        std::vector<DWORD> aligned((bytes.size() + 3) / 4);
        if (!bytes.empty()) std::memcpy(aligned.data(), bytes.data(), bytes.size());
        HWND panel = bytes.empty()
                         ? nullptr
                         : CreateDialogIndirectParamA(
                               GetModuleHandleA(nullptr), reinterpret_cast<LPCDLGTEMPLATEA>(aligned.data()),
                               host, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
        expect(panel != nullptr, std::string(name) + ": the panel is made from its template");
        if (panel == nullptr) continue;
        expect((GetWindowLongA(panel, GWL_STYLE) & (WS_CHILD | WS_CAPTION)) == WS_CHILD,
               std::string(name) + ": a child without caption");
        int items = 0, controls = 0;
        for (const auto& [table, list] : tables) {
            if (table != name) continue;
            for (const HlItemDef& item : list) {
                const bool added =
                    item.kind == HlKind::PushButton && item.title != nullptr &&
                    (std::strcmp(item.title, "OK") == 0 || std::strcmp(item.title, "Cancel") == 0);
                if (item.kind == HlKind::RadioGroup || added) continue;
                ++items;
                HWND control = GetDlgItem(panel, item.item);
                const std::string what = std::string(name) + ": item " + std::to_string(item.item);
                expect(control != nullptr && _stricmp(classOf(control).c_str(), classFor(item.kind)) == 0,
                       what + " is a " + classFor(item.kind) +
                           (control != nullptr ? ", not a " + classOf(control) : ", missing"));
                expect(kinds.count(item.item) == 1 && kinds[item.item] == item.kind,
                       what + ": its kind is known");
            }
        }
        for (HWND c = GetWindow(panel, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
            ++controls;
            const std::string text = win::windowText(c);
            expect(text != "OK" && text != "Cancel",
                   std::string(name) + ": no " + text + " button in the panel");
        }
        expect(items > 0 && controls == items, std::string(name) + ": " + std::to_string(controls) +
                                                   " controls for " + std::to_string(items) + " items");
        DestroyWindow(panel);
    }
    DestroyWindow(host);
}

// What the test panel's handler and functions saw and hold.
struct PanelValues {
    int kind = 1; // the pop-up's row
    bool interleave = true;
    int triangle = 0; // the radio run 4 and 5
    std::vector<int> events;
    int finished = 0; // 1 read back after OK, -1 told of a cancel
};
PanelValues gPanel;

// Items 1 and 2, the numbers of OK and Cancel in a dialog of its own, are
// ordinary items of a panel.
enum TestPanelItem {
    kTpInterleave = 1,
    kTpOptions = 2,
    kTpLabel = 3,
    kTpKind = 4,
    kTpLower = 5,
    kTpUpper = 6
};

int testPanelHandler(DlgInfo* dialog, int message, intptr_t) {
    static const char* const rows[] = {"NEXUS", "PHYLIP (relaxed: names of any length)", "FASTA"};
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit:
        return initDlgPopupMenu(ref, kTpKind, rows, 3);
    case kDlgMsgSetControls:
        setDlgPopupMenuValue(ref, kTpKind, gPanel.kind);
        checkDlgItem(ref, kTpInterleave, gPanel.interleave);
        setFileDlgRadioGrpValue(ref, kTpLower, 2, gPanel.triangle);
        return 0;
    default:
        return 0;
    }
}

int testPanelInit(FileDlgData* data) {
    if (!data->save) setFileDlgOKButtonTitle(data, "Execute");
    return 0;
}

void testPanelEvent(FileDlgData* data, int item) {
    gPanel.events.push_back(item);
    DialogRef ref = getDlgRef(data->panel);
    if (item == kTpKind)
        changeFileDlgExtension(data, getDlgPopupMenuValue(ref, kTpKind) == 3 ? ".fas" : ".nex");
    if (item == kTpLower || item == kTpUpper) setFileDlgRadioGrpValue(ref, kTpLower, 2, item - kTpLower);
}

int testPanelFinish(FileDlgData* data, bool cancelled) {
    gPanel.finished = cancelled ? -1 : 1;
    DialogRef ref = getDlgRef(data->panel);
    if (cancelled || ref == nullptr) return 0;
    gPanel.kind = getDlgPopupMenuValue(ref, kTpKind);
    gPanel.interleave = isDlgItemChecked(ref, kTpInterleave);
    gPanel.triangle = getFileDlgRadioGrpValue(ref, kTpLower, 2);
    return 0;
}

// The file types a dialog offers: an Open dialog with the program's
// standard filter the NEXUS and tree files and all files, all files chosen
// (the file typed in full: wine looks for a name without its extension
// before it adds one); a dialog without it
// plain text and all files, all files chosen, a name typed without
// extension saved as a text file.
void fileDialogFilters() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string nexus = std::string(temp) + "filtered.nex";
    std::ofstream(nexus) << "#nexus\n";
    struct Case {
        const char* what;
        bool save;
        std::vector<std::string> filters;
        int chosenFilter;
        const char* typed;
        const char* chosen;
    };
    const Case cases[] = {
        {"an Open dialog with the standard filter",
         false,
         {"Nexus files (*.nex, *.nxs)", "Tree files (*.tre)", "All files (*.*)"},
         2,
         "filtered.nex",
         "filtered.nex"},
        {"a Save dialog without filter",
         true,
         {"Plain text (*.txt)", "All files (*.*)"},
         1,
         "notes",
         "notes.txt"},
    };
    for (const Case& c : cases) {
        FileDialogView seen;
        std::thread user([&] {
            HWND dialog = waitForWindow("#32770", "Filtered file dialog");
            if (dialog == nullptr) return;
            Sleep(200);
            seen = viewFileDialog(dialog);
            SetWindowTextA(seen.name, (std::string(temp) + c.typed).c_str());
            PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        });
        std::string chosen;
        int result;
        if (c.save) {
            char path[1024] = "";
            result = dlgSpecifyOutputFile("C:\\data\\out", kSaveDlgText, "Filtered file dialog", path);
            chosen = path;
        } else {
            FileDlgData* data =
                createFileDlgData(false, "Filtered file dialog", nullptr, 0, -1, nullptr, nullptr, nullptr);
            useStdVornFileFilter(data);
            result = myGetFileDlg(data);
            chosen = data->chosen.path;
            destroyFileDlgData(data);
        }
        user.join();
        expect(seen.filters == c.filters, std::string(c.what) + ": the kinds offered");
        expect(seen.chosenFilter == c.chosenFilter,
               std::string(c.what) + ": the kind chosen at first " + std::to_string(seen.chosenFilter));
        expect(result == 0 && endsWithNoCase(chosen, c.chosen),
               std::string(c.what) + ": the file chosen is " + chosen);
    }
    DeleteFileA(nexus.c_str());
}

// An Open and a Save dialog with a panel, worked by a user: the panel is in
// the dialog below the system's controls and shows the values; a change of
// its pop-up renames the proposed file; after OK the values are read back
// from the controls (before the dialog's windows end), after Cancel nothing
// is; the Open dialog's button takes the panel's title.
void fileDialogPanels() {
    hlDefineDialog("TestFilePanel", {{kTpInterleave, HlKind::CheckBox, "Interleave"},
                                     {kTpOptions, HlKind::PushButton, "Options..."},
                                     {kTpLabel, HlKind::StaticText, "Format:"},
                                     {kTpKind, HlKind::Popup, nullptr},
                                     {kTpLower, HlKind::RadioButton, "Lower"},
                                     {kTpUpper, HlKind::RadioButton, "Upper"}});
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string existing = std::string(temp) + "panel data.nex";
    if (FILE* f = std::fopen(existing.c_str(), "wb")) {
        std::fputs("#NEXUS\n", f);
        std::fclose(f);
    }
    struct Case {
        const char* what;
        bool save;
        bool ok;
    } cases[] = {
        {"Save, OK", true, true},
        {"Save, Cancel", true, false},
        {"Open, OK", false, true},
    };
    for (const Case& c : cases) {
        gPanel = PanelValues{};
        const std::string what = c.what;
        const char* title = c.save ? "Save with a panel:" : "Open with a panel";
        std::vector<std::string> seen;
        std::string proposed, renamed, okTitle;
        std::thread user([&] {
            HWND dialog = waitForWindow("#32770", title);
            if (dialog == nullptr) return;
            Sleep(300);
            HWND panel = FindWindowExA(dialog, nullptr, "#32770", nullptr);
            HWND name = GetDlgItem(dialog, 0x47c);
            if (name == nullptr) name = GetDlgItem(dialog, 0x480);
            if (panel == nullptr || name == nullptr) return;
            HWND kind = GetDlgItem(panel, kTpKind);
            seen.push_back(win::windowText(GetDlgItem(panel, kTpLabel)));
            seen.push_back(std::to_string(SendMessageA(kind, CB_GETCOUNT, 0, 0)) + " rows, row " +
                           std::to_string(SendMessageA(kind, CB_GETCURSEL, 0, 0) + 1));
            seen.push_back(SendMessageA(GetDlgItem(panel, kTpInterleave), BM_GETCHECK, 0, 0) == BST_CHECKED
                               ? "interleave"
                               : "-");
            seen.push_back(
                SendMessageA(GetDlgItem(panel, kTpLower), BM_GETCHECK, 0, 0) == BST_CHECKED ? "lower" : "-");
            // The pop-up, laid out before its rows were known, shows the
            // longest of them whole.
            seen.push_back(widestComboRow(kind) + GetSystemMetrics(SM_CXVSCROLL) <= comboWidth(kind) ? "whole"
                                                                                                     : "cut");
            // The panel's controls lie below the system's, inside the dialog.
            RECT d, types;
            GetClientRect(dialog, &d);
            MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT*>(&d), 2);
            GetWindowRect(GetDlgItem(dialog, 0x470), &types);
            bool below = true;
            for (HWND k = GetWindow(panel, GW_CHILD); k != nullptr; k = GetWindow(k, GW_HWNDNEXT)) {
                RECT r;
                GetWindowRect(k, &r);
                below = below && r.top >= types.bottom && r.bottom <= d.bottom && r.left >= d.left &&
                        r.right <= d.right;
            }
            seen.push_back(below ? "below" : "misplaced");
            okTitle = win::windowText(GetDlgItem(dialog, IDOK));
            proposed = win::windowText(name);
            SendMessageA(kind, CB_SETCURSEL, 2, 0);
            SendMessageA(panel, WM_COMMAND, MAKEWPARAM(kTpKind, CBN_SELCHANGE), LPARAM(kind));
            renamed = win::windowText(name);
            SendMessageA(GetDlgItem(panel, kTpInterleave), BM_CLICK, 0, 0);
            SendMessageA(GetDlgItem(panel, kTpUpper), BM_CLICK, 0, 0);
            // Return on the panel's button 2 presses that button, not the
            // dialog's Cancel.
            HWND options = GetDlgItem(panel, kTpOptions);
            SendMessageA(dialog, WM_NEXTDLGCTL, WPARAM(options), TRUE);
            PostMessageA(options, WM_KEYDOWN, VK_RETURN, 0);
            PostMessageA(options, WM_KEYUP, VK_RETURN, 0);
            Sleep(500);
            seen.push_back(IsWindowVisible(dialog) ? "open after Return" : "closed by Return");
            SetWindowTextA(name, c.save ? (std::string(temp) + "panel saved.fas").c_str() : existing.c_str());
            PostMessageA(dialog, WM_COMMAND, c.ok ? IDOK : IDCANCEL, 0);
        });
        FileDlgData* data = createFileDlgData(c.save, title, "TestFilePanel", 0, -1, testPanelInit,
                                              testPanelEvent, testPanelFinish);
        setFileDlgHandlerFxn(data, testPanelHandler);
        const int result = c.save ? mySaveFileDlg(data, title, "C:\\data\\sample.nex", kSaveDlgText, 0, true)
                                  : myGetFileDlg(data);
        const std::string chosen = data->chosenPath;
        destroyFileDlgData(data);
        user.join();
        const std::vector<std::string> shown{"Format:", "3 rows, row 1", "interleave",       "lower",
                                             "whole",   "below",         "open after Return"};
        std::string text;
        for (const std::string& s : seen)
            text += s + "; ";
        expect(seen == shown, what + ": the panel shows " + text);
        if (c.save) {
            expect(proposed == "sample.nex" && renamed == "sample.fas",
                   what + ": FASTA renames the proposed file: " + proposed + " -> " + renamed);
        } else {
            expect(okTitle == "Execute", what + ": the button is titled " + okTitle);
        }
        const std::vector<int> events{kTpKind, kTpInterleave, kTpUpper, kTpOptions};
        expect(gPanel.events == events, what + ": the panel's events reach the event function");
        if (c.ok) {
            expect(result == 0 && gPanel.finished == 1, what + ": chosen, and the panel read back");
            expect(gPanel.kind == 3 && !gPanel.interleave && gPanel.triangle == 1,
                   what + ": the values read back are the panel's: row " + std::to_string(gPanel.kind) +
                       (gPanel.interleave ? ", interleave, " : ", -, ") + std::to_string(gPanel.triangle));
            const std::string want = c.save ? "panel saved.fas" : "panel data.nex";
            expect(chosen.size() >= want.size() &&
                       _stricmp(chosen.c_str() + chosen.size() - want.size(), want.c_str()) == 0,
                   what + ": the file chosen is " + chosen);
        } else {
            expect(result == -1 && gPanel.finished == -1, what + ": cancelled, and the finish told so");
            expect(gPanel.kind == 1 && gPanel.interleave && gPanel.triangle == 0,
                   what + ": no value is read back");
        }
    }
    DeleteFileA(existing.c_str());
}

// ---- the tree preview's layout -----------------------------------------------------------------

// The tree preview leaves its pane's room free, at its first size and after
// the user made it smaller: no control lies under the pane, and the page
// buttons and Close stand in one column right of it, inside the dialog.
// Given a folder, pictures of both sizes are left there.
void previewLayout(const std::string& pictures) {
    std::vector<std::string> problems;
    bool shown = false;
    std::thread user([&] {
        HWND dialog = waitForWindow("#32770", "Preview/Print trees");
        shown = dialog != nullptr;
        if (dialog == nullptr) return;
        Sleep(300);
        auto check = [&](const std::string& size) {
            RECT client, pane;
            GetClientRect(dialog, &client);
            HWND paneWindow = GetDlgItem(dialog, 2);
            GetWindowRect(paneWindow, &pane);
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&pane), 2);
            if (pane.right - pane.left < 50 || pane.bottom - pane.top < 50)
                problems.push_back(size + ": the pane is too small");
            for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
                 child = GetWindow(child, GW_HWNDNEXT)) {
                if (child == paneWindow || !IsWindowVisible(child)) continue;
                RECT r, overlap;
                GetWindowRect(child, &r);
                MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
                const int id = GetDlgCtrlID(child);
                if (IntersectRect(&overlap, &r, &pane))
                    problems.push_back(size + ": item " + std::to_string(id) + " lies under the pane");
                const bool pageButton = id == 1 || (id >= 54 && id <= 58);
                if (pageButton &&
                    (r.left <= pane.right || r.right > client.right || r.bottom > client.bottom))
                    problems.push_back(size + ": button " + std::to_string(id) + " is not right of the pane");
            }
        };
        check("full size");
        if (!pictures.empty()) writeWindowPicture(dialog, pictures + "\\preview-full.bmp");
        RECT w;
        GetWindowRect(dialog, &w);
        SetWindowPos(dialog, nullptr, 0, 0, 760, 560, SWP_NOMOVE | SWP_NOZORDER);
        Sleep(300);
        check("760 x 560");
        if (!pictures.empty()) writeWindowPicture(dialog, pictures + "\\preview-small.bmp");
        PostMessageA(dialog, WM_COMMAND, 1, 0);
    });
    treePlotDlg({});
    user.join();
    expect(shown, "the tree preview opens");
    for (const std::string& problem : problems)
        expect(false, "the tree preview's layout: " + problem);
}

// ---- the page-layout view of a tree on several pages --------------------------------------------

// A tree spread over a block of pages is drawn once, in the units of its
// pages: US Letter less half-inch margins, 540 by 720 points, page (r, c)
// starting at 36 + 540 c, 36 + 720 r.  The fixture marks every page with a
// line from a tenth to half of its width, a tenth of its height down.
int gBlockRows = 1, gBlockColumns = 1;
constexpr float kBlockMargin = 36, kBlockPageW = 540, kBlockPageH = 720;

int drawPageBlock(DrawContext* context) {
    setLineWidth(context, 8);
    for (int r = 0; r < gBlockRows; ++r)
        for (int c = 0; c < gBlockColumns; ++c) {
            const float x = kBlockMargin + kBlockPageW * float(c), y = kBlockMargin + kBlockPageH * float(r);
            drawLine(context, x + kBlockPageW / 10, y + kBlockPageH / 10, x + kBlockPageW / 2,
                     y + kBlockPageH / 10);
        }
    return 0;
}

// The pane of the page-layout view holds the whole block of pages: each page
// at the same share of the pane as on paper, not one page stretched over
// the block, with the page boundaries drawn as grid lines.
void pageLayoutPreview(const std::string& pictures) {
    struct Case {
        const char* what;
        int rows, columns;
    } cases[] = {{"2 by 2 pages", 2, 2}, {"1 by 3 pages", 1, 3}, {"one page", 1, 1}};
    for (const Case& k : cases) {
        gBlockRows = k.rows;
        gBlockColumns = k.columns;
        // The pane in the block's proportions, 150 pixels per page width.
        const int cellW = 150, cellH = 200, w = cellW * k.columns + 20, h = cellH * k.rows + 20;
        const RECT bounds{10, 10, 10 + cellW * k.columns, 10 + cellH * k.rows};
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        BITMAPINFO bi{};
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(dc, bitmap);
        const GRectF paper{-18, -18, 612, 792};
        const GRectF block{kBlockMargin, kBlockMargin, kBlockPageW * float(k.columns),
                           kBlockPageH * float(k.rows)};
        HENHMETAFILE page = winRecordPageMetafile(screen, paper, nullptr, drawPageBlock, &block);
        ReleaseDC(nullptr, screen);
        expect(page != nullptr, std::string(k.what) + ": the block is recorded");
        ENHMETAHEADER header{};
        if (page != nullptr) GetEnhMetaFileHeader(page, sizeof header, &header);
        expect(std::abs(header.rclFrame.right - LONG(block.width * 2540 / 72)) <= 30 &&
                   std::abs(header.rclFrame.bottom - LONG(block.height * 2540 / 72)) <= 30,
               std::string(k.what) + ": the metafile's frame is the block, " +
                   std::to_string(header.rclFrame.right) + " x " + std::to_string(header.rclFrame.bottom));
        winPaintPagePreview(dc, bounds, page, k.rows, k.columns);
        GdiFlush();
        const DWORD stride = DWORD((w * 3 + 3) & ~3);
        // Dark anywhere within a pixel of (x, y), counted from the top.
        auto dark = [&](int x, int y) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int px = x + dx, py = h - 1 - (y + dy);
                    if (px < 0 || px >= w || py < 0 || py >= h) continue;
                    const unsigned char* p =
                        static_cast<const unsigned char*>(bits) + DWORD(py) * stride + DWORD(px) * 3;
                    if (p[0] + p[1] + p[2] < 3 * 128) return true;
                }
            return false;
        };
        for (int r = 0; r < k.rows; ++r)
            for (int c = 0; c < k.columns; ++c) {
                const int x = 10 + cellW * c, y = 10 + cellH * r;
                const std::string cell =
                    std::string(k.what) + ", page " + std::to_string(r * k.columns + c + 1);
                // The mark runs from 15 to 75 pixels into its page, 20 down.
                expect(dark(x + 20, y + cellH / 10) && dark(x + 45, y + cellH / 10) &&
                           dark(x + 70, y + cellH / 10),
                       cell + ": its mark is drawn at the page's size");
                expect(!dark(x + 90, y + cellH / 10) && !dark(x + 45, y + cellH / 10 + 12) &&
                           !dark(x + 5, y + 20),
                       cell + ": nothing beside its mark");
            }
        // The page boundaries: every line between pages, and nothing else.
        for (int c = 1; c < k.columns; ++c)
            for (int r = 0; r < k.rows; ++r)
                expect(dark(10 + cellW * c, 10 + cellH * r + cellH / 2),
                       std::string(k.what) + ": the boundary left of column " + std::to_string(c + 1));
        for (int r = 1; r < k.rows; ++r)
            for (int c = 0; c < k.columns; ++c)
                expect(dark(10 + cellW * c + cellW * 3 / 4, 10 + cellH * r),
                       std::string(k.what) + ": the boundary above row " + std::to_string(r + 1));
        expect(!dark(10 + cellW * k.columns * 3 / 4 + cellW / 8, 10 + cellH * k.rows * 3 / 4 + cellH / 8),
               std::string(k.what) + ": no line inside a page");
        if (!pictures.empty() && k.rows * k.columns == 4)
            writeBitsPicture(bits, w, h, pictures + "\\preview-page-layout.bmp");
        if (page != nullptr) DeleteEnhMetaFile(page);
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
}

// ---- the command line --------------------------------------------------------------------------

int gPaneScroll = -1;
int gPaneWheels = 0;
LRESULT CALLBACK paneScrollRecorder(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_VSCROLL) gPaneScroll = LOWORD(wParam);
    if (message == WM_MOUSEWHEEL) ++gPaneWheels;
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The page keys, Home, End and the arrows in the command line scroll the
// output pane and leave the typed text alone; Escape clears the line when
// no command runs.
void commandLineKeys() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = paneScrollRecorder;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "VornTestPane";
    RegisterClassA(&wc);
    win::registerMainClasses();
    const auto saved = win::state();
    HWND host = makeHost(600, 120);
    win::state().pane = CreateWindowExA(0, "VornTestPane", "", WS_CHILD, 0, 0, 600, 60, host, nullptr,
                                        GetModuleHandleA(nullptr), nullptr);
    win::state().cmdArea = CreateWindowExA(0, kCmdAreaClass, "", WS_CHILD | WS_VISIBLE, 0, 60, 600, 58, host,
                                           nullptr, GetModuleHandleA(nullptr), nullptr);
    HWND line = win::state().cmdLine;
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (line == nullptr || !GetComboBoxInfo(line, &info) || info.hwndItem == nullptr) {
        expect(false, "the command area has its command line");
    } else {
        struct Case {
            WPARAM key;
            int scroll;
            const char* name;
        };
        const Case cases[] = {{VK_PRIOR, SB_PAGEUP, "Page Up"}, {VK_NEXT, SB_PAGEDOWN, "Page Down"},
                              {VK_HOME, SB_TOP, "Home"},        {VK_END, SB_BOTTOM, "End"},
                              {VK_UP, SB_LINEUP, "Up"},         {VK_DOWN, SB_LINEDOWN, "Down"}};
        for (const Case& c : cases) {
            SetWindowTextA(line, "hsearch");
            gPaneScroll = -1;
            SendMessageA(info.hwndItem, WM_KEYDOWN, c.key, 0);
            char text[64] = "";
            GetWindowTextA(line, text, sizeof text);
            expect(gPaneScroll == c.scroll && std::strcmp(text, "hsearch") == 0,
                   std::string(c.name) + " scrolls the output (" + std::to_string(gPaneScroll) +
                       ") and leaves \"" + text + "\"");
        }
        SetWindowTextA(line, "hsearch");
        SendMessageA(info.hwndItem, WM_KEYDOWN, VK_ESCAPE, 0);
        expect(GetWindowTextLengthA(line) == 0 && getAbortedStatus() == 0,
               "Escape clears the command line and stops nothing");
        // The wheel reaches the focused field wherever the pointer is.
        struct Wheel {
            HWND over;
            int paneWheels;
        };
        const Wheel wheels[] = {{win::state().pane, 1}, {win::state().cmdArea, 0}, {line, 0}};
        for (const Wheel& w : wheels) {
            RECT r;
            GetWindowRect(w.over, &r);
            gPaneWheels = 0;
            SendMessageA(info.hwndItem, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-WHEEL_DELTA)),
                         MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
            expect(gPaneWheels == w.paneWheels,
                   "the wheel over the " + classOf(w.over) +
                       (w.paneWheels != 0 ? " scrolls the output" : " leaves the output alone"));
        }
    }
    DestroyWindow(host);
    win::state() = saved;
}

// ---- the command area: its layout, a failed command, the history list ---------------------------

// A command that fails comes back into the command line with the token
// where reading stopped selected; one that ran, or that the user stopped,
// leaves the line empty.  The executor stands in for the command loop: it
// leaves the command-line input's last token where the case says.
struct FakeRun {
    int result;
    int64_t tokenStart, tokenEnd;
};
FakeRun gFakeRun{};
int fakeCommandLoop() {
    if (InputInfo* input = getActiveInput()) {
        input->charPos = {gFakeRun.tokenStart, 0};
        input->afterChar = {gFakeRun.tokenEnd, 0};
    }
    return gFakeRun.result;
}

std::pair<int, int> editSelection(HWND edit) {
    DWORD a = 0, b = 0;
    SendMessageA(edit, EM_GETSEL, WPARAM(&a), LPARAM(&b));
    return {int(a), int(b)};
}

std::string selectionText(std::pair<int, int> s) {
    return std::to_string(s.first) + "-" + std::to_string(s.second);
}

void commandArea() {
    win::registerMainClasses();
    const auto saved = win::state();
    HWND host = makeHost(600, 120);
    ShowWindow(host, SW_SHOW);
    win::state().pane = nullptr;
    win::state().cmdArea = CreateWindowExA(0, kCmdAreaClass, "", WS_CHILD | WS_VISIBLE, 0, 60, 600, 58, host,
                                           nullptr, GetModuleHandleA(nullptr), nullptr);
    HWND area = win::state().cmdArea, line = win::state().cmdLine;
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (line == nullptr || !GetComboBoxInfo(line, &info) || info.hwndItem == nullptr) {
        expect(false, "the command area has its command line");
        DestroyWindow(host);
        win::state() = saved;
        return;
    }
    HWND edit = info.hwndItem;
    auto placeOf = [area](HWND h) {
        RECT r;
        GetWindowRect(h, &r);
        MapWindowPoints(nullptr, area, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };

    // 600 pixels wide: the line 570 wide at (8, 8), the buttons 60 by 20 in
    // the band below it, the arrows right of the line, the grip in the corner.
    RECT client;
    GetClientRect(area, &client);
    const RECT lineAt = placeOf(line);
    expect(lineAt.left == 8 && lineAt.top == 8 && lineAt.right - lineAt.left == 570,
           "the command line at (8, 8), 570 wide: " + rectText(lineAt));
    const int band = (client.bottom - lineAt.bottom - 22) / 2 + lineAt.bottom;
    struct Placed {
        HWND control;
        const char* what;
        RECT at;
    };
    HWND grip = FindWindowExA(area, nullptr, "ScrollBar", nullptr);
    const Placed placed[] = {
        {win::state().buttons[0], "Execute", {8, band, 68, band + 20}},
        {win::state().buttons[1], "Clear", {78, band, 138, band + 20}},
        {win::state().buttons[2], "Delete", {148, band, 208, band + 20}},
        {win::state().buttons[3], "Pause", {448, band, 508, band + 20}},
        {win::state().buttons[4], "Stop", {518, band, 578, band + 20}},
        {win::state().buttons[5], "the history arrows", {582, 8, 596, 28}},
        {grip, "the size grip", {588, 46, 600, 58}},
    };
    for (const Placed& p : placed)
        expect(p.control != nullptr && sameRect(placeOf(p.control), p.at) && IsWindowVisible(p.control),
               std::string(p.what) + " at " + rectText(p.at) +
                   (p.control != nullptr ? ", found at " + rectText(placeOf(p.control)) : ", missing"));
    expect(grip != nullptr && (GetWindowLongA(grip, GWL_STYLE) & SBS_SIZEGRIP) != 0,
           "the grip is a size-grip scroll bar");

    allocCmdLine();
    zek_initializeCmdRecall();
    deleteAllCmdStrings();
    InputInfo typed{};
    typed.batch = false;
    InputInfo* before = getActiveInput();
    setActiveInput(&typed);
    zek_setExecCmdFxn(fakeCommandLoop);
    forceErrorMsgToMainWindow(true);
    struct Run {
        const char* what;
        const char* typed;
        FakeRun run;
        const char* lineAfter;
        std::pair<int, int> selected;
    };
    const Run runs[] = {
        {"a failing command", "lset nst=5", {1, 9, 10}, "lset nst=5;", {9, 10}},
        {"a failing command typed with blanks and its ;",
         "  hsearch addseq=xx; ",
         {1, 15, 17},
         "hsearch addseq=xx;",
         {15, 17}},
        {"a failing shell command", "!nothing", {1, 0, 8}, "!nothing", {0, 8}},
        {"a command the user stopped", "bootstrap", {2, 0, 9}, "", {0, 0}},
        {"a command that ran", "describe", {0, 0, 8}, "", {0, 0}},
    };
    for (const Run& r : runs) {
        SetWindowTextA(line, r.typed);
        gFakeRun = r.run;
        SendMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
        const std::string after = win::windowText(line);
        expect(after == r.lineAfter, std::string(r.what) + ": the line holds \"" + after + "\"");
        if (r.lineAfter[0] != '\0')
            expect(editSelection(edit) == r.selected && GetFocus() == edit,
                   std::string(r.what) + ": its last token " + selectionText(r.selected) +
                       " is selected in the focused line, not " + selectionText(editSelection(edit)));
    }

    // The list is the history, newest first, filled when it opens; the entry
    // chosen is recalled with the caret at its end, and typing makes it an
    // edited text.
    SetWindowTextA(line, "half typed");
    SendMessageA(line, CB_SHOWDROPDOWN, TRUE, 0);
    std::vector<std::string> rows;
    for (int i = 0; i < int(SendMessageA(line, CB_GETCOUNT, 0, 0)); ++i) {
        char row[300] = "";
        SendMessageA(line, CB_GETLBTEXT, WPARAM(i), LPARAM(row));
        rows.push_back(row);
    }
    const std::vector<std::string> newestFirst{"describe;", "bootstrap;", "!nothing", "hsearch addseq=xx;",
                                               "lset nst=5;"};
    expect(rows == newestFirst,
           "the opened list shows the history newest first (" + std::to_string(rows.size()) + " rows)");
    expect(win::windowText(line) == "half typed", "opening the list leaves the typed text");
    SendMessageA(line, CB_SETCURSEL, 2, 0);
    SendMessageA(area, WM_COMMAND, MAKEWPARAM(kCmdLineId, CBN_SELENDOK), LPARAM(line));
    // The combo box then puts the row into the field and selects it all.
    SetWindowTextA(line, rows.size() > 2 ? rows[2].c_str() : "");
    SendMessageA(line, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
    SendMessageA(line, CB_SHOWDROPDOWN, FALSE, 0);
    expect(std::string(getCmdLineBufferText()) == "!nothing" && cmdLine.recalled,
           std::string("the third row is the entry recalled: \"") + getCmdLineBufferText() + "\"");
    expect(editSelection(edit) == std::make_pair(8, 8),
           "the caret stands at the end of the recalled entry: " + selectionText(editSelection(edit)));
    SendMessageA(edit, WM_CHAR, 'x', 0);
    expect(!cmdLine.recalled, "a character typed makes the line an edited text");

    // The arrows walk the history over the range of its entries.
    int low = -1, high = -1;
    SendMessageA(win::state().buttons[5], UDM_GETRANGE32, WPARAM(&low), LPARAM(&high));
    expect(low == 0 && high == cmdHistoryCount(), "the arrows' range is 0 to the number of entries: " +
                                                      std::to_string(low) + " to " + std::to_string(high));
    // A click on the up arrow recalls the command before the edited text
    // (the one it was recalled from); with the history empty it does
    // nothing, even enabled.
    enableCmdAreaItems(true, 7);
    auto clickUpArrow = [] {
        EnableWindow(win::state().buttons[5], TRUE);
        SendMessageA(win::state().buttons[5], WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(7, 4));
        SendMessageA(win::state().buttons[5], WM_LBUTTONUP, 0, MAKELPARAM(7, 4));
    };
    SetWindowTextA(line, "");
    clickUpArrow();
    expect(win::windowText(line) == "!nothing" && cmdLine.recalled,
           "the up arrow recalls \"!nothing\": \"" + win::windowText(line) + "\"");
    deleteAllCmdStrings();
    SetWindowTextA(line, "kept");
    clickUpArrow();
    expect(win::windowText(line) == "kept", "with the history empty the up arrow leaves the line alone");

    forceErrorMsgToMainWindow(false);
    zek_setExecCmdFxn(nullptr);
    setActiveInput(before);
    deleteAllCmdStrings();
    DestroyWindow(host);
    win::state() = saved;
}

// ---- editor windows: the control's notices, reading and saving files ---------------------------

// Answers the first message box titled title, keeping its text and owner.
struct BoxWatcher {
    std::string title, text;
    HWND owner = nullptr;
    bool seen = false;
    std::thread thread;
    explicit BoxWatcher(const char* t) : title(t) {
        thread = std::thread([this] {
            for (int i = 0; i < 200 && !seen; ++i) {
                HWND box = FindWindowA("#32770", title.c_str());
                if (box == nullptr) {
                    Sleep(25);
                    continue;
                }
                EnumChildWindows(
                    box,
                    [](HWND child, LPARAM self) -> BOOL {
                        char name[32] = "", words[512] = "";
                        GetClassNameA(child, name, sizeof name);
                        GetWindowTextA(child, words, sizeof words);
                        if (_stricmp(name, "Static") == 0 && words[0] != '\0')
                            reinterpret_cast<BoxWatcher*>(self)->text += words;
                        return TRUE;
                    },
                    LPARAM(this));
                owner = GetWindow(box, GW_OWNER);
                seen = true;
                PostMessageA(box, WM_COMMAND, IDOK, 0);
            }
        });
    }
    ~BoxWatcher() {
        if (thread.joinable()) thread.join();
    }
};

// The editor control's notices of a full text and of exhausted memory are
// told in an error box owned by the frame and titled with the program's
// name: the full text as typing past the control's limit gives it.
void editorControlNotices() {
    struct Case {
        const char* what;
        int notice;
        const char* text;
    };
    const Case cases[] = {
        {"typing past the text limit", EN_MAXTEXT, "Too much text for edit control (EN_MAXTEXT)"},
        {"memory running out", EN_ERRSPACE, "Edit control unable to allocate memory (EN_ERRSPACE)"},
    };
    for (const Case& c : cases) {
        EditorFixture e("abc");
        if (e.edit == nullptr) return expect(false, "the editor window is made");
        BoxWatcher box("VORN");
        if (c.notice == EN_MAXTEXT) {
            SendMessageA(e.edit, EM_SETLIMITTEXT, 3, 0);
            SendMessageA(e.edit, EM_SETSEL, 3, 3);
            SendMessageA(e.edit, WM_CHAR, 'x', 0);
        } else {
            SendMessageA(hwndOf(e.doc.window), WM_COMMAND, MAKEWPARAM(100, c.notice), LPARAM(e.edit));
        }
        box.thread.join();
        expect(box.seen && box.text == c.text && box.owner == win::state().frame,
               std::string(c.what) + ": a box owned by the frame says \"" + box.text + "\"");
    }
}

// What the program prints while it is installed (errors print instead of
// showing alerts).
std::string gPrinted;
int printInto(const char* format, ...) {
    char text[2048];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    for (const char* c = text; *c != '\0'; ++c)
        if (*c != '\b') gPrinted += *c; // the mark of an error's continuation column
    return n;
}
struct PrintedOutput {
    ZekPrintfFxn before = zek_printf;
    PrintedOutput() {
        gPrinted.clear();
        forceErrorMsgToMainWindow(true);
        zek_printf = printInto;
    }
    ~PrintedOutput() {
        zek_printf = before;
        forceErrorMsgToMainWindow(false);
    }
};

// A document file that cannot be opened gives error 130, one whose reading
// fails error 163; nothing is read either way.
void documentReadFailures() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string path = std::string(temp) + "unreadable.nex";
    struct Case {
        const char* what;
        std::string folder;
        const char* name;
        bool held; // another program holds the file open, sharing nothing
        const char* error;
    };
    // (Reading the memory of a process from address 0 fails: a file that
    // opens and cannot be read.)
    const Case cases[] = {
        {"a file that is not there", temp, "unreadable.nex", false,
         "Error(#130): File \"unreadable.nex\" could not be opened."},
        {"a file another program holds unshared", temp, "unreadable.nex", true,
         "Error(#130): File \"unreadable.nex\" could not be opened."},
        {"a file that opens and fails to read", "Z:\\proc\\self\\", "mem", false,
         "Error(#163): Error reading file"},
    };
    for (const Case& c : cases) {
        DeleteFileA(path.c_str());
        HANDLE held = INVALID_HANDLE_VALUE;
        if (c.held) {
            std::ofstream(path, std::ios::binary) << "#nexus\nbegin data;\n";
            held = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                               nullptr);
        }
        DocInfo doc{};
        std::snprintf(doc.name, sizeof doc.name, "%s", c.name);
        std::snprintf(doc.folder.path, sizeof doc.folder.path, "%s", c.folder.c_str());
        char* text = nullptr;
        int64_t length = -1;
        int result;
        {
            PrintedOutput printed;
            result = readFile(&doc, &text, &length);
        }
        expect(result == 1 && text == nullptr && length == 0, std::string(c.what) + ": nothing is read");
        expect(gPrinted.find(c.error) != std::string::npos,
               std::string(c.what) + ": reported as " + c.error + ", printed: " + gPrinted);
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        DeleteFileA(path.c_str());
    }
}

// A save that cannot be made reports error 130 and leaves the file on disk
// as it was, with no partial file beside it; where no new file can be made
// beside the document, it is written in place.
void documentSaveFailures() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string folder = std::string(temp) + "vorn-save-failures";
    const std::string locked = folder + "\\locked";
    const std::string readOnlyFolder = makeReadOnlyFolder(folder, locked);
    const std::string old = "the only copy\r\n", edited = "edited text";
    struct Case {
        const char* what;
        std::string folder, name;
        bool existing, readOnly, blockBeside, inPlace;
        int result;
        const char* saved; // what the file holds afterwards, or null: no file
    };
    const Case cases[] = {
        {"over a read-only file", folder, "kept.nex", true, true, false, false, 1, old.c_str()},
        {"as a new file into a read-only folder", readOnlyFolder, "new.nex", false, false, false, true, 1,
         nullptr},
        {"into a folder that does not exist", folder + "\\gone", "new.nex", false, false, false, false, 1,
         nullptr},
        {"over a file with no room for a new file beside it", folder, "blocked.nex", true, false, true, false,
         0, edited.c_str()},
        {"over a file", folder, "plain.nex", true, false, false, false, 0, edited.c_str()},
    };
    for (const Case& c : cases) {
        const std::string path = c.folder + "\\" + c.name, beside = path + ".vorn-new";
        if (c.existing) std::ofstream(path, std::ios::binary) << old;
        if (c.readOnly) SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
        if (c.blockBeside) CreateDirectoryA(beside.c_str(), nullptr);
        EditorFixture e(edited);
        if (e.edit == nullptr) return expect(false, "an editor window is made");
        std::snprintf(e.doc.name, sizeof e.doc.name, "%s", c.name.c_str());
        std::snprintf(e.doc.folder.path, sizeof e.doc.folder.path, "%s\\", c.folder.c_str());
        e.doc.lineBreakKind = kLineBreakCRLF;
        const uint64_t errors = errorsShownCount();
        int result;
        {
            PrintedOutput printed;
            result = writeDocContentsToFile(&e.doc, c.inPlace);
        }
        expect(result == c.result, std::string(c.what) + ": result " + std::to_string(result));
        expect(errorsShownCount() == errors + uint64_t(c.result),
               std::string(c.what) + (c.result != 0 ? ": reported once" : ": nothing reported"));
        if (c.result != 0)
            expect(gPrinted.find("Error(#130): File \"" + c.name + "\" could not be opened.") !=
                       std::string::npos,
                   std::string(c.what) + ": reported as error 130: " + gPrinted);
        const DWORD attributes = GetFileAttributesA(path.c_str());
        expect(c.saved != nullptr ? fileBytes(path) == c.saved : attributes == INVALID_FILE_ATTRIBUTES,
               std::string(c.what) + (c.saved != nullptr ? ": the file holds \"" + fileBytes(path) + "\""
                                                         : ": no file is made"));
        const DWORD besideAttributes = GetFileAttributesA(beside.c_str());
        expect(c.blockBeside ? (besideAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                             : besideAttributes == INVALID_FILE_ATTRIBUTES,
               std::string(c.what) + ": no partial file is left beside it");
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (c.folder != readOnlyFolder) DeleteFileA(path.c_str());
        RemoveDirectoryA(beside.c_str());
    }
    SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryA(locked.c_str());
    RemoveDirectoryA(folder.c_str());
}

// Editor windows are of the class "ZEK_Editor".  An empty file is made new,
// or over a file only when asked to replace it; a file that cannot be made
// is error 164 naming its full path, unless quiet.  The documents named when
// the program was started from the shell open in editor windows, each
// one's folder made the current directory.
void filesAndFolders() {
    {
        EditorFixture e("text");
        expect(e.doc.window != nullptr && classOf(hwndOf(e.doc.window)) == "ZEK_Editor",
               "an editor window's class: " + (e.doc.window != nullptr ? classOf(hwndOf(e.doc.window)) : ""));
    }
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string folder = std::string(temp) + "vorn-files";
    CreateDirectoryA(folder.c_str(), nullptr);
    FileSpec where{};
    initFileSpecFromPathname((folder + "\\").c_str(), &where);
    const std::string made = folder + "\\made.txt";
    DeleteFileA(made.c_str());
    struct Case {
        const char* what;
        bool existing, replace, quiet;
        int result;
        bool reported;
    };
    const Case cases[] = {
        {"a new file", false, false, false, 0, false},
        {"over a file, replacing it", true, true, false, 0, false},
        {"over a file, not replacing it", true, false, false, 164, true},
        {"over a file, not replacing it, quietly", true, false, true, 164, false},
    };
    for (const Case& c : cases) {
        if (c.existing)
            std::ofstream(made, std::ios::binary) << "kept";
        else
            DeleteFileA(made.c_str());
        FileSpec out{};
        int result;
        {
            PrintedOutput printed;
            result = createTextFile("made.txt", &where, c.replace, c.quiet, &out);
        }
        expect(result == c.result, std::string(c.what) + ": result " + std::to_string(result));
        const bool reported =
            gPrinted.find("Error(#164): Unable to create file \"" + made + "\"") != std::string::npos;
        expect(reported == c.reported, std::string(c.what) + ": reported with the full path: " + gPrinted);
        const std::string bytes = fileBytes(made);
        expect(c.result == 0 ? bytes.empty() && _stricmp(out.path, made.c_str()) == 0 : bytes == "kept",
               std::string(c.what) + ": the file holds \"" + bytes + "\"");
    }
    // A change within the second of the time recorded is a change; a file
    // that is gone has no time.
    std::ofstream(made) << "x";
    auto setWriteTime = [&made](uint64_t ticks) {
        HANDLE h = CreateFileA(made.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               0, nullptr);
        FILETIME t{DWORD(ticks), DWORD(ticks >> 32)};
        SetFileTime(h, nullptr, nullptr, &t);
        CloseHandle(h);
    };
    FileSpec madeSpec{};
    initFileSpecFromPathname(made.c_str(), &madeSpec);
    const uint64_t second2020 = 132223104000000000ULL; // 2020-01-01, in 100 ns since 1601
    setWriteTime(second2020);
    const int64_t before = getFileModTime(&madeSpec);
    setWriteTime(second2020 + 5000000);
    const int64_t after = getFileModTime(&madeSpec);
    expect(fileTimeIsValid(before) && fileTimesDiffer(before, after) && !fileTimesDiffer(after, after),
           "a file written again within the same second has another time");
    DeleteFileA(made.c_str());
    expect(getFileModTime(&madeSpec) == 0 && !fileTimeIsValid(getFileModTime(&madeSpec)),
           "a file that is gone has no time");

    const std::string first = folder + "\\first.nex", second = folder + "\\second.nex";
    std::ofstream(first) << "#nexus\n";
    std::ofstream(second) << "#nexus\n";
    SetCurrentDirectoryA(temp);
    std::string a = first, b = second;
    char* paths[] = {a.data(), b.data()};
    openFilesFromCommandLine(2, paths);
    for (const std::string& path : {first, second}) {
        DocInfo* doc = editorDocumentOfFile(path.c_str());
        expect(doc != nullptr && doc->window != nullptr && IsWindow(hwndOf(doc->window)),
               "a document named at start opens in an editor window: " + path);
        if (doc != nullptr) closeEditWindow(doc, false, false, true);
    }
    char current[kPathnameBufferSize] = "";
    getCurrentDirString(current);
    std::string shown = current;
    while (!shown.empty() && (shown.back() == '\\' || shown.back() == '/'))
        shown.pop_back();
    expect(_stricmp(shown.c_str(), folder.c_str()) == 0, "its folder is the current directory: " + shown);
    SetCurrentDirectoryA(temp);
    DeleteFileA(first.c_str());
    DeleteFileA(second.c_str());
    RemoveDirectoryA(folder.c_str());
}

// ---- the tree preview's orientation frame -------------------------------------------------------

// The preview places its items itself; the frame of its radio group
// follows them at every size: round the three buttons and the field and
// label beside the third, the heading on its top edge, over no other item.
void previewOrientationFrame(const std::string& pictures) {
    std::vector<std::string> problems;
    bool shown = false;
    std::thread user([&] {
        HWND dialog = waitForWindow("#32770", "Preview/Print trees");
        shown = dialog != nullptr;
        if (dialog == nullptr) return;
        Sleep(300);
        auto rectOf = [dialog](int item) {
            RECT r{};
            GetWindowRect(GetDlgItem(dialog, item), &r);
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
            return r;
        };
        auto check = [&](const std::string& size) {
            HWND box = GetDlgItem(dialog, 25);
            const LONG style = box != nullptr ? GetWindowLongA(box, GWL_STYLE) : 0;
            if (box == nullptr || (style & BS_TYPEMASK) != BS_GROUPBOX || !IsWindowVisible(box)) {
                problems.push_back(size + ": no frame is shown round the group");
                return;
            }
            if (GetWindowLongPtrW(box, GWLP_USERDATA) != (3 | 22 << 10 | 24 << 20))
                problems.push_back(size + ": the frame does not hold its buttons 22 to 24");
            const RECT frame = rectOf(25), heading = rectOf(19);
            for (int item : {22, 23, 24, 21, 26}) {
                const RECT r = rectOf(item);
                if (r.left < frame.left + 3 || r.right > frame.right - 3 || r.bottom > frame.bottom - 3 ||
                    r.top < heading.bottom)
                    problems.push_back(size + ": item " + std::to_string(item) + " " + rectText(r) +
                                       " is not inside the frame " + rectText(frame));
            }
            const int middle = (heading.top + heading.bottom) / 2;
            if (middle < frame.top || middle > frame.top + 12 || heading.left <= frame.left ||
                heading.right >= frame.right)
                problems.push_back(size + ": the heading " + rectText(heading) +
                                   " is not on the top edge of " + rectText(frame));
            for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
                 child = GetWindow(child, GW_HWNDNEXT)) {
                const int id = GetDlgCtrlID(child);
                if (child == box || !IsWindowVisible(child) || id == 19 || id == 21 || id == 26 ||
                    (id >= 22 && id <= 24))
                    continue;
                RECT r = rectOf(id), overlap;
                if (IntersectRect(&overlap, &r, &frame))
                    problems.push_back(size + ": item " + std::to_string(id) + " " + rectText(r) +
                                       " lies in the frame " + rectText(frame));
            }
        };
        check("full size");
        if (!pictures.empty()) writeWindowPicture(dialog, pictures + "\\preview-orientation-full.bmp");
        SetWindowPos(dialog, nullptr, 0, 0, 760, 560, SWP_NOMOVE | SWP_NOZORDER);
        Sleep(300);
        check("760 x 560");
        if (!pictures.empty()) writeWindowPicture(dialog, pictures + "\\preview-orientation-small.bmp");
        PostMessageA(dialog, WM_COMMAND, 1, 0);
    });
    treePlotDlg({});
    user.join();
    expect(shown, "the tree preview opens");
    for (const std::string& problem : problems)
        expect(false, "the tree preview's orientation frame: " + problem);
}

// The frame opens at the normal place it was left in; without one (or with
// an empty one) in the work area less 10 pixels a side, no wider than
// 6 pixels a character of the output lines and 400 more.
void frameStartPlace() {
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    RECT fallback{work.left + 10, work.top + 10, work.right - 10, work.bottom - 10};
    fallback.right = std::min<LONG>(fallback.right, fallback.left + 6 * getOutputLineLength() + 400);
    struct Case {
        const char* what;
        bool stored;
        RECT normal;
        RECT expected;
    };
    const Case cases[] = {
        {"a stored place", true, {50, 60, 850, 660}, {50, 60, 850, 660}},
        {"an empty stored place", true, {0, 0, 0, 0}, fallback},
        {"no stored place", false, {}, fallback},
    };
    for (const Case& c : cases) {
        HKEY k = nullptr;
        RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Quillon\\VORN\\Preferences\\WindowPos", 0, nullptr, 0,
                        KEY_READ | KEY_WRITE, nullptr, &k, nullptr);
        WINDOWPLACEMENT wp{};
        wp.length = sizeof wp;
        wp.showCmd = SW_SHOWMAXIMIZED;
        wp.rcNormalPosition = c.normal;
        if (c.stored)
            RegSetValueExA(k, "AppWindowPos", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&wp), sizeof wp);
        else
            RegDeleteValueA(k, "AppWindowPos");
        RegCloseKey(k);
        const RECT r = win::initialFrameRect();
        expect(sameRect(r, c.expected), std::string(c.what) + " opens the frame at " + rectText(r));
    }
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Quillon\\VORN\\Preferences\\WindowPos");
}

// At an orderly end only the placements that changed since the start are
// stored; forgetting the output display's place deletes it and takes the
// present places as the ones started with.
void windowPlacementsSaved() {
    const auto saved = win::state();
    WindowRef display =
        createWindow("display", 0, 40, 40, 400, 300, createWindowInfo(kWindowMain, 0, nullptr));
    win::state().display = hwndOf(display);
    const char* key = "Software\\Quillon\\VORN\\Preferences\\WindowPos";
    auto stored = [key](const char* value) {
        HKEY k = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
        const bool there = RegQueryValueExA(k, value, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
        RegCloseKey(k);
        return there;
    };
    struct Case {
        const char* what;
        bool moveFrame, moveDisplay;
    };
    const Case cases[] = {
        {"nothing moved", false, false},
        {"only the output display moved", false, true},
        {"both moved", true, true},
    };
    int moves = 0;
    for (const Case& c : cases) {
        RegDeleteKeyA(HKEY_CURRENT_USER, key);
        win::rememberWindowPlacements();
        RECT f;
        GetWindowRect(win::state().frame, &f);
        if (c.moveFrame)
            MoveWindow(win::state().frame, f.left + 5, f.top, f.right - f.left, f.bottom - f.top, TRUE);
        if (c.moveDisplay) MoveWindow(win::state().display, 60 + 10 * moves++, 70, 400, 300, TRUE);
        saveMainWindowSettings(nullptr);
        expect(stored("AppWindowPos") == c.moveFrame && stored("DisplayWindowPos") == c.moveDisplay,
               std::string(c.what) + ": the frame's place " + (stored("AppWindowPos") ? "" : "not ") +
                   "stored, the display's " + (stored("DisplayWindowPos") ? "" : "not ") + "stored");
        if (c.moveFrame)
            MoveWindow(win::state().frame, f.left, f.top, f.right - f.left, f.bottom - f.top, TRUE);
    }
    WINDOWPLACEMENT back{};
    expect(win::readWindowPlacement("DisplayWindowPos", &back) && back.rcNormalPosition.left == 70 &&
               back.rcNormalPosition.top == 70,
           "the display's place is read back");
    forgetWindowLoc(display, kWindowMain);
    saveMainWindowSettings(nullptr);
    expect(!stored("DisplayWindowPos"), "a forgotten display place is deleted and not stored again unmoved");
    RegDeleteKeyA(HKEY_CURRENT_USER, key);
    destroyWindow(display);
    win::state() = saved;
}

// ---- the splash window -------------------------------------------------------------------------

// The splash window is a blue window of its own class, 500 by 380 and
// centred, above every other window, with the logo bitmap and the white
// version line under it painted before any message loop runs; it goes when
// removed, not before it has been up for a second.  Given a folder, a
// picture of it is left there.
void splashWindow(const std::string& pictures) {
    HBITMAP logo = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(256));
    BITMAP bm{};
    expect(logo != nullptr && GetObjectA(logo, sizeof bm, &bm) != 0, "the logo is bitmap resource 256");
    if (logo != nullptr) DeleteObject(logo);
    const ULONGLONG shown = GetTickCount64();
    showSplashWindow();
    HWND splash = FindWindowA("Splash", "Starting VORN");
    expect(splash != nullptr && IsWindowVisible(splash), "a visible window of class Splash");
    if (splash == nullptr) return;
    const LONG_PTR style = GetWindowLongPtrA(splash, GWL_STYLE),
                   exStyle = GetWindowLongPtrA(splash, GWL_EXSTYLE);
    expect((style & WS_POPUP) && (style & WS_DLGFRAME) && (exStyle & WS_EX_TOPMOST),
           "a topmost pop-up window with a dialog frame");
    expect((GetClassLongPtrA(splash, GCL_STYLE) & (CS_HREDRAW | CS_VREDRAW)) == (CS_HREDRAW | CS_VREDRAW),
           "the class redraws on resizing");
    RECT r;
    GetWindowRect(splash, &r);
    const int sx = GetSystemMetrics(SM_CXSCREEN), sy = GetSystemMetrics(SM_CYSCREEN);
    expect(r.right - r.left == 500 && r.bottom - r.top == 380 && r.left == (sx - 500) / 2 &&
               r.top == (sy - 380) / 2,
           "500 by 380 pixels, centred: " + rectText(r));
    // What the screen shows of the client area: no message loop runs while
    // the program starts, so nothing is pumped here either.
    RECT c;
    GetClientRect(splash, &c);
    POINT origin{0, 0};
    ClientToScreen(splash, &origin);
    HDC window = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(window);
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), c.right, -c.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    uint32_t* bits = nullptr;
    HBITMAP shot = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    HGDIOBJ old = SelectObject(dc, shot);
    BitBlt(dc, 0, 0, c.right, c.bottom, window, origin.x, origin.y, SRCCOPY);
    GdiFlush();
    auto count = [&](int top, int bottom, uint32_t rgb) {
        int n = 0;
        for (int y = std::max(top, 0); y < std::min<int>(bottom, c.bottom); ++y)
            for (int x = 0; x < c.right; ++x)
                n += (bits[size_t(y) * size_t(c.right) + size_t(x)] & 0xFFFFFF) == rgb;
        return n;
    };
    const int logoBottom = 10 + bm.bmHeight;
    expect(count(0, 10, 0x0000FF) == c.right * 10, "blue above the logo");
    expect(count(10, logoBottom, 0xFFFFFF) > 500, "the logo's white tree and name");
    expect(count(logoBottom, logoBottom + 20, 0xFFFFFF) == 0, "nothing between the logo and the text");
    expect(count(logoBottom + 20, logoBottom + 60, 0xFFFFFF) > 50, "the white text under the logo");
    expect(count(c.bottom - 10, c.bottom, 0x0000FF) == c.right * 10, "blue at the bottom");
    SelectObject(dc, old);
    DeleteObject(shot);
    DeleteDC(dc);
    ReleaseDC(nullptr, window);
    if (!pictures.empty()) writeWindowPicture(splash, pictures + "\\splash.bmp");
    removeSplashWindow();
    expect(GetTickCount64() - shown >= 990, "up for a second");
    expect(!IsWindow(splash), "removed");
    const ULONGLONG again = GetTickCount64();
    removeSplashWindow();
    expect(GetTickCount64() - again < 100, "a second removal returns at once");
}

// ---- the frame, the output display and the command area as the program makes them -----------

// What the program would open: each file handed to it, with whether it is
// to be edited.
std::vector<std::pair<std::string, bool>> gOpened;
void recordOpened(const char* path, bool edit) {
    gOpened.emplace_back(path, edit);
}

// A drop of files as the shell makes it: a DROPFILES block followed by the
// names, the last ended twice.
HDROP makeDrop(const std::vector<std::string>& paths) {
    size_t bytes = sizeof(DROPFILES) + 1;
    for (const std::string& p : paths)
        bytes += p.size() + 1;
    HGLOBAL block = GlobalAlloc(GHND, bytes);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(block));
    drop->pFiles = sizeof(DROPFILES);
    char* at = reinterpret_cast<char*>(drop + 1);
    for (const std::string& p : paths) {
        std::memcpy(at, p.c_str(), p.size() + 1);
        at += p.size() + 1;
    }
    GlobalUnlock(block);
    return HDROP(block);
}

std::string statusPart(int part) {
    char text[300] = "";
    const LRESULT length = SendMessageA(win::state().statusBar, SB_GETTEXTLENGTHA, WPARAM(part), 0);
    if (LOWORD(length) < sizeof text)
        SendMessageA(win::state().statusBar, SB_GETTEXTA, WPARAM(part), LPARAM(text));
    return text;
}

// Records the scrolling the output pane is asked for, then scrolls it.
WNDPROC gPaneProc = nullptr;
std::vector<int> gPaneScrolls;
LRESULT CALLBACK paneScrollWatcher(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_VSCROLL) gPaneScrolls.push_back(LOWORD(wParam));
    return CallWindowProcA(gPaneProc, hwnd, message, wParam, lParam);
}

// The frame with its status bar and the output display in its MDI client,
// made by their window classes, then taken apart again; the layer's state,
// the program's hooks and the output fonts are the test's own meanwhile.
struct ProgramWindows {
    win::State saved = win::state();
    WinProgramHooks hooks = winProgramHooks();
    HWND frame = nullptr, display = nullptr;
    ProgramWindows() {
        win::registerMainClasses();
        setWinProgramHooks(WinProgramHooks{nullptr, nullptr, recordOpened, nullptr});
        // The frame puts the menu bar into itself and would destroy it with
        // itself; the program's fonts go with the output pane.
        win::state().menuBar = nullptr;
        win::state().outputFont = win::state().outputBold = nullptr;
        installOutputFont_Native();
        frame = CreateWindowExA(0, kFrameClass, "VORN", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 20, 20, 900,
                                640, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ShowWindow(frame, SW_SHOW);
        display = CreateWindowExA(WS_EX_MDICHILD, kDisplayClass, "Output Display", 0, 0, 0, 700, 500,
                                  win::state().mdiClient, nullptr, GetModuleHandleA(nullptr), nullptr);
        ShowWindow(display, SW_SHOWNORMAL);
        pumpMessages();
    }
    ~ProgramWindows() {
        // The frame's end posts the quit of the program's loop, which the
        // test's thread takes back.
        win::state().outerLoopRunning = true;
        DestroyWindow(frame);
        MSG quit;
        while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        setWinProgramHooks(hooks);
        win::state() = saved;
    }
};

// The frame's status bar: three parts, the middle one without borders; the
// status line's text shows in the first once the timer's tick asks for it,
// and the data file's name, centred, in the last.
void frameStatusBar(ProgramWindows& w) {
    RECT client;
    GetClientRect(w.frame, &client);
    const int third = std::max(int(client.right) / 3, 200);
    int edges[3] = {};
    const int parts = int(SendMessageA(win::state().statusBar, SB_GETPARTS, 3, LPARAM(edges)));
    expect(parts == 3 && edges[0] == client.right - third - 100 && edges[1] == client.right - third &&
               edges[2] == -1,
           "the status bar's parts end at " + std::to_string(edges[0]) + ", " + std::to_string(edges[1]) +
               " and " + std::to_string(edges[2]));
    expect((HIWORD(SendMessageA(win::state().statusBar, SB_GETTEXTLENGTHA, 1, 0)) & SBT_NOBORDERS) != 0,
           "the middle part has no borders");

    zek_initializeStatusLine();
    for (const char* text : {"Searching...", "\tReady for command"}) {
        setStatusText("%s", text);
        drawStatusText();
        pumpMessages();
        expect(statusPart(0) == text,
               std::string("the status line shows \"") + text + "\": \"" + statusPart(0) + "\"");
    }

    char dataFile[kPathnameBufferSize] = "";
    char* before = getDataFileName();
    setDataFileName(dataFile);
    DocInfo* dataDoc = getDataDoc();
    setDataDoc(nullptr);
    struct Case {
        const char* what;
        const char* file;
        const char* shown;
    };
    const Case cases[] = {{"no data", "", "\tNo datafile open"},
                          {"data read from a file", "C:\\data\\finch 2.nex", "\tfinch 2.nex"},
                          {"data read from a file named with slashes", "C:/data/run.nex", "\trun.nex"}};
    for (const Case& c : cases) {
        copyPathname(c.file, dataFile);
        drawDatafileArea();
        expect(statusPart(2) == c.shown,
               std::string(c.what) + ": the data-file part reads \"" + statusPart(2) + "\"");
    }
    setDataFileName(before);
    setDataDoc(dataDoc);
}

// Dropped files: several are opened for editing, one as the drop rules say
// (executed files turn the output's event checking on); a name longer than
// a path is left out, not opened cut short.
void droppedFiles(ProgramWindows& w) {
    const std::string longName = "C:\\" + std::string(300, 'a') + ".nex";
    const bool oneEdited = getIndirectLaunchMode(1) != 0;
    struct Case {
        const char* what;
        std::vector<std::string> dropped;
        std::vector<std::pair<std::string, bool>> opened;
        bool eventChecking;
    };
    const Case cases[] = {
        {"three files",
         {"C:\\a.nex", "C:\\b c.nex", "D:\\x\\c.nex"},
         {{"C:\\a.nex", true}, {"C:\\b c.nex", true}, {"D:\\x\\c.nex", true}},
         false},
        {"two files and a name longer than a path",
         {"C:\\a.nex", longName, "C:\\c.nex"},
         {{"C:\\a.nex", true}, {"C:\\c.nex", true}},
         false},
        {"one file", {"C:\\run.nex"}, {{"C:\\run.nex", oneEdited}}, !oneEdited},
    };
    for (const Case& c : cases) {
        gOpened.clear();
        setOutputEventChecking(false);
        SendMessageA(w.frame, WM_DROPFILES, WPARAM(makeDrop(c.dropped)), 0);
        expect(gOpened == c.opened, std::string(c.what) + ": " + std::to_string(gOpened.size()) + " opened");
        expect(setOutputEventChecking(false) == c.eventChecking,
               std::string(c.what) +
                   (c.eventChecking ? ": the output's event checking on" : ": event checking left off"));
    }
    gOpened.clear();
}

// A file handed over by a second instance opens in an editor window, and
// its folder becomes the current directory.
void fileHandedOver(ProgramWindows& w) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string folder = temp;
    while (folder.size() > 3 && folder.back() == '\\')
        folder.pop_back();
    const std::string path = folder + "\\handed over.nex";
    std::ofstream(path) << "#nexus\n";
    char saved[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, saved);
    const bool wasInited = isCurDirInited();
    setCurrentDirFromString("C:\\");
    gOpened.clear();
    COPYDATASTRUCT data{0, DWORD(path.size() + 1), const_cast<char*>(path.c_str())};
    const LRESULT r = SendMessageA(w.frame, WM_COPYDATA, 0, LPARAM(&data));
    FileSpec current{};
    getCurrentDirSpec(&current);
    expect(r == 0 && gOpened == std::vector<std::pair<std::string, bool>>{{path, true}},
           "the file handed over is opened for editing");
    expect(_stricmp(current.path, folder.c_str()) == 0,
           std::string("its folder is the current directory: ") + current.path);
    gOpened.clear();
    DeleteFileA(path.c_str());
    SetCurrentDirectoryA(saved);
    setCurDirInited(wasInited);
}

// The output display over its pane and command area: the pane shows whole
// lines above a command area of about 58 pixels; Home in the display goes
// to the top of the output; with Shift held a resize keeps the width;
// leaving the display turns the output's event checking off.
void outputDisplay(ProgramWindows& w) {
    HWND pane = win::state().pane, area = win::state().cmdArea;
    SetWindowPos(w.display, nullptr, 0, 0, 640, 480, SWP_NOZORDER | SWP_NOMOVE);
    RECT client, paneAt, areaAt;
    GetClientRect(w.display, &client);
    GetWindowRect(pane, &paneAt);
    GetWindowRect(area, &areaAt);
    const int f = GetSystemMetrics(SM_CYFRAME), lh = win::state().lineHeight;
    const int rows = int(std::floor(double(client.bottom - 2 * f - 58) / lh + 0.5));
    const int paneHeight = f + rows * lh + 2;
    expect(paneAt.bottom - paneAt.top == paneHeight &&
               areaAt.bottom - areaAt.top == client.bottom - paneHeight && areaAt.top == paneAt.bottom,
           "the pane is " + std::to_string(paneHeight) + " high (" + std::to_string(rows) +
               " rows), the command area takes the rest: " + rectText(paneAt) + " over " + rectText(areaAt));

    gPaneScrolls.clear();
    gPaneProc = WNDPROC(SetWindowLongPtrA(pane, GWLP_WNDPROC, LONG_PTR(paneScrollWatcher)));
    SendMessageA(w.display, WM_KEYDOWN, VK_HOME, 0);
    SendMessageA(w.display, WM_KEYDOWN, VK_END, 0);
    SetWindowLongPtrA(pane, GWLP_WNDPROC, LONG_PTR(gPaneProc));
    expect(gPaneScrolls == std::vector<int>{SB_TOP},
           "Home in the display scrolls the output to its top, End nothing");

    const int width = int(client.right) + 2 * GetSystemMetrics(SM_CXFRAME);
    BYTE keys[256];
    GetKeyboardState(keys);
    for (bool shift : {false, true}) {
        BYTE held[256];
        std::memcpy(held, keys, sizeof held);
        held[VK_SHIFT] = shift ? 0x80 : 0;
        SetKeyboardState(held);
        RECT sizing{10, 10, 910, 400};
        const LRESULT r = SendMessageA(w.display, WM_SIZING, WMSZ_BOTTOMRIGHT, LPARAM(&sizing));
        const LONG right = shift ? 10 + width : 910;
        expect(sizing.right == right && (r != 0) == shift,
               std::string(shift ? "with Shift held the width stays " : "without Shift the width follows: ") +
                   std::to_string(sizing.right - sizing.left));
    }
    SetKeyboardState(keys);

    setOutputEventChecking(true);
    SendMessageA(w.display, WM_MDIACTIVATE, WPARAM(w.display), 0);
    expect(!setOutputEventChecking(false),
           "leaving the output display turns the output's event checking off");

    // The command line in a font of its own: 14 pixels of the output face.
    LOGFONTA line{}, output{};
    GetObjectA(HFONT(SendMessageA(win::state().cmdLine, WM_GETFONT, 0, 0)), sizeof line, &line);
    GetObjectA(win::state().outputFont, sizeof output, &output);
    expect(line.lfHeight == 14 && (line.lfPitchAndFamily & 0xF0) == FF_SWISS &&
               line.lfCharSet == ANSI_CHARSET && std::strcmp(line.lfFaceName, output.lfFaceName) == 0,
           std::string("the command line's font: ") + std::to_string(line.lfHeight) + " pixels of \"" +
               line.lfFaceName + "\", the output's \"" + output.lfFaceName + "\"");
    expect((GetClassLongPtrA(area, GCL_STYLE) & (CS_HREDRAW | CS_VREDRAW)) == (CS_HREDRAW | CS_VREDRAW),
           "the command area is redrawn whole when resized");
}

// While a command runs the busy cursor goes on over the program's own
// surfaces and gives way over borders, scroll bars and controls; idle, the
// pane shows its cursor and the scroll bar the arrow.
void busyCursorOverWindows(ProgramWindows& w) {
    HWND pane = win::state().pane, area = win::state().cmdArea, execute = win::state().buttons[0];
    struct Case {
        const char* what;
        HWND window, under;
        int hit;
        bool busy;
        LRESULT result;
        bool suspended;
    };
    const Case cases[] = {
        {"the frame's work area", w.frame, w.frame, HTCLIENT, true, 1, false},
        {"the frame's title", w.frame, w.frame, HTCAPTION, true, -1, true},
        {"the output pane", pane, pane, HTCLIENT, true, 0, false},
        {"the output pane's scroll bar", pane, pane, HTVSCROLL, true, 1, true},
        {"the output pane's border", pane, pane, HTBORDER, true, 0, true},
        {"the output display's scroll bar", w.display, w.display, HTVSCROLL, true, 1, true},
        {"the command area", area, area, HTCLIENT, true, 1, false},
        {"a button of the command area", area, execute, HTCLIENT, true, 0, true},
        {"the output pane, idle", pane, pane, HTCLIENT, false, 1, false},
        {"the output pane's scroll bar, idle", pane, pane, HTVSCROLL, false, 1, false},
    };
    for (const Case& c : cases) {
        if (c.busy) {
            startAnimatedCursor();
            // Suspended softly first: a resume shows.
            suspendCursorAnimation(false);
        }
        const LRESULT r =
            SendMessageA(c.window, WM_SETCURSOR, WPARAM(c.under), MAKELPARAM(c.hit, WM_MOUSEMOVE));
        const bool suspended = isCursorAnimationSuspended();
        if (c.busy) stopAnimatedCursor();
        expect((c.result < 0 || r == c.result) && suspended == c.suspended,
               std::string(c.what) + ": answered " + std::to_string(r) + ", the busy cursor " +
                   (suspended ? "suspended" : "running"));
    }
}

// The wheel's lines per notch are read again when the user changes them.
void wheelLinesFollowTheSystem(ProgramWindows& w) {
    UINT before = 3;
    SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &before, 0);
    struct Case {
        UINT lines;
        int kept;
    };
    for (const Case& c : {Case{5, 5}, Case{WHEEL_PAGESCROLL, -1}, Case{3, 3}}) {
        SystemParametersInfoA(SPI_SETWHEELSCROLLLINES, c.lines, nullptr, 0);
        SendMessageA(w.frame, WM_WININICHANGE, SPI_SETWHEELSCROLLLINES, 0);
        expect(win::wheelScrollLines() == c.kept,
               "the wheel's lines per notch: " + std::to_string(win::wheelScrollLines()) + " for " +
                   std::to_string(int(c.lines)));
    }
    SystemParametersInfoA(SPI_SETWHEELSCROLLLINES, before, nullptr, 0);
    SendMessageA(w.frame, WM_WININICHANGE, SPI_SETWHEELSCROLLLINES, 0);
}

// The wheel over the output pane scrolls it by the system's lines per notch
// (a page when the system says so), a fraction of a line kept until the
// next notch the same way makes it whole; over the command area it recalls
// a command and leaves the output where it is.
void wheelScrollsTheOutput(ProgramWindows& w) {
    zek_initializeOutputBuffer();
    clearDisplayBuffer();
    for (int i = 0; i < 200; ++i) {
        const std::string line = "line " + std::to_string(i);
        addLineToBuffer(line.c_str(), int(line.size()));
    }
    setOutputNumRows(20);
    UINT before = 3;
    SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &before, 0);
    RECT pane, area;
    GetWindowRect(win::state().pane, &pane);
    GetWindowRect(win::state().cmdArea, &area);
    const POINT overPane{(pane.left + pane.right) / 2, (pane.top + pane.bottom) / 2};
    const POINT overArea{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
    struct Case {
        const char* what;
        UINT lines;
        std::vector<int> deltas;
        POINT at;
        int moved;
    };
    const Case cases[] = {
        {"a notch down, 3 lines a notch", 3, {-WHEEL_DELTA}, overPane, 3},
        {"a notch up", 3, {WHEEL_DELTA}, overPane, -3},
        {"two quarter notches down, 2 lines a notch", 2, {-30, -30}, overPane, 1},
        {"a notch down, a page a notch", WHEEL_PAGESCROLL, {-WHEEL_DELTA}, overPane, 20},
        {"a notch down over the command area", 3, {-WHEEL_DELTA}, overArea, 0},
    };
    for (const Case& c : cases) {
        setDisplayTopLine(100);
        SystemParametersInfoA(SPI_SETWHEELSCROLLLINES, c.lines, nullptr, 0);
        SendMessageA(w.frame, WM_WININICHANGE, SPI_SETWHEELSCROLLLINES, 0);
        for (int delta : c.deltas)
            win::doMouseWheelCmdRecall(delta, c.at.x, c.at.y);
        expect(displayTopLine() - 100 == c.moved, std::string(c.what) + ": the output moved " +
                                                      std::to_string(displayTopLine() - 100) + " lines");
    }
    SystemParametersInfoA(SPI_SETWHEELSCROLLLINES, before, nullptr, 0);
    SendMessageA(w.frame, WM_WININICHANGE, SPI_SETWHEELSCROLLLINES, 0);
    clearDisplayBuffer();
}

void programWindows() {
    ProgramWindows w;
    expect(w.frame != nullptr && w.display != nullptr && win::state().cmdLine != nullptr,
           "the frame and the output display are made");
    if (w.display == nullptr || win::state().cmdLine == nullptr) return;
    frameStatusBar(w);
    droppedFiles(w);
    fileHandedOver(w);
    outputDisplay(w);
    busyCursorOverWindows(w);
    wheelLinesFollowTheSystem(w);
    wheelScrollsTheOutput(w);
}

// ---- files, settings and start-up of the program ---------------------------------------------

// The user's documents folder as the system names it.
std::string documentsFolder() {
    wchar_t wide[MAX_PATH];
    char folder[kPathnameBufferSize] = "";
    if (SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, wide) == S_OK)
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, folder, sizeof folder, nullptr, nullptr);
    return folder;
}

std::string currentDirSpecText() {
    FileSpec dir{};
    return getCurrentDirSpec(&dir) != nullptr ? dir.path : "(none)";
}

// "~" is the documents folder (a user name after it names nobody), and so is
// the current directory until the program sets one; a drive's root is named
// by the drive alone; a name joined to a folder that ends in "\" gets no
// "/"; the console's history file is in the documents folder.
void documentsFolderAsHome() {
    const std::string documents = documentsFolder();
    expect(!documents.empty(), "the system names a documents folder");
    CreateDirectoryA(documents.c_str(), nullptr);
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string tempFolder = temp;
    while (tempFolder.size() > 3 && tempFolder.back() == '\\')
        tempFolder.pop_back();

    const bool wasInited = isCurDirInited();
    setCurDirInited(false);
    expect(currentDirSpecText() == documents,
           "before a directory was set, the current one is the documents folder: " + currentDirSpecText());

    FileSpec data{};
    std::snprintf(data.path, sizeof data.path, "%s", "C:\\data\\");
    struct NameCase {
        const char* name;
        const FileSpec* directory;
        std::string expanded;
    };
    const NameCase names[] = {
        {"~", nullptr, documents},
        {"~\\run.nex", nullptr, documents + "\\run.nex"},
        {"~/run.nex", nullptr, documents + "\\run.nex"},
        {"~ann\\run.nex", &data, "C:\\data\\~ann\\run.nex"},
        {"run.nex", &data, "C:\\data\\run.nex"},
        {"D:\\x\\run.nex", &data, "D:\\x\\run.nex"},
    };
    for (const NameCase& c : names) {
        char out[kPathnameBufferSize];
        expandPathname(c.name, c.directory, out);
        expect(out == c.expanded, std::string("\"") + c.name + "\" expands to " + out);
    }
    char joined[kPathnameBufferSize];
    makePathnameFromFilenameAndDirectory("run.nex", "C:\\data\\", joined);
    expect(std::strcmp(joined, "C:\\data\\run.nex") == 0, std::string("joined after a \"\\\": ") + joined);

    struct DirCase {
        const char* what;
        std::string path;
        std::string current;
    };
    const DirCase dirs[] = {
        {"a drive's root", "C:\\", "C:"},
        {"the drive alone", "C:", "C:"},
        {"a folder", tempFolder, tempFolder},
        {"\"~\"", "~", documents},
    };
    for (const DirCase& c : dirs) {
        setCurDirInited(false);
        const int result = setCurrentDirFromString(c.path.c_str());
        expect(result == 0 && isCurDirInited() &&
                   _stricmp(currentDirSpecText().c_str(), c.current.c_str()) == 0,
               std::string(c.what) + " made current reads " + currentDirSpecText());
    }

    char history[kPathnameBufferSize] = "";
    expect(getHistoryFilePath(history, sizeof history) == 0 && history == documents + "/.vornhistory",
           std::string("the console's history file: ") + history);
    SetCurrentDirectoryA(temp);
    setCurDirInited(wasInited);
}

// The longest command the command line takes (and the ";" it adds) comes
// back from the registry whole.
void longestCommandKeptInHistory() {
    zek_initializeCmdRecall();
    deleteAllCmdStrings();
    std::string longest = "log file=";
    longest.resize(size_t(getMaxCmdLineChars()), 'x');
    longest += ';';
    storeCmdString("hsearch;");
    storeCmdString(longest.c_str());
    expect(saveCmdStrings(nullptr) == 0, "the history is saved");
    deleteAllCmdStrings();
    expect(loadCmdStrings(nullptr) == 0 && cmdHistoryCount() == 2, "the history is loaded");
    const char* back = cmdHistoryString(1);
    expect(back != nullptr && back == longest,
           "a command of " + std::to_string(longest.size()) +
               " characters comes back whole: " + std::to_string(back != nullptr ? std::strlen(back) : 0));
    deleteAllCmdStrings();
    RegDeleteKeyA(HKEY_CURRENT_USER, (std::string(kPrefsKey) + "\\History").c_str());
}

// The Windows list keeps an entry whose file is gone, in the menu and when
// a file is added, until it is chosen: then error 148 and the entry goes.
// A temporary file's entry goes at start-up whether its file is there or not.
void recentListKeepsMissingFiles() {
    expect(createMenuInfoList(menuDefs, 8, kNumMenuDefs) == 0 && buildMenus(menuDefs) == 0,
           "the program's menus are built");
    RegDeleteKeyA(HKEY_CURRENT_USER, (std::string(kPrefsKey) + "\\Recent").c_str());
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string kept = std::string(temp) + "kept.nex", added = std::string(temp) + "added.nex";
    const std::string gone = std::string(temp) + "gone.nex";
    const std::string tempRun = std::string(temp) + "vorn7.tmp\\in.nex";
    for (const std::string& f : {kept, added})
        std::ofstream(f) << "#nexus\n";
    DeleteFileA(gone.c_str());
    setRegistryString("Recent", "r0", kept.c_str());
    setRegistryString("Recent", "r1", gone.c_str());
    setRegistryString("Recent", "r2", tempRun.c_str());
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, (std::string(kPrefsKey) + "\\Recent").c_str(), 0, KEY_WRITE, &key) ==
        ERROR_SUCCESS) {
        const DWORD three = 3;
        RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&three), sizeof three);
        RegCloseKey(key);
    }
    expect(updateOpenRecentMenu(true) == 0 && recentDocListSize() == 2,
           "start-up drops the temporary entry, keeps the missing file: " +
               std::to_string(recentDocListSize()));
    addRecentFile(added);
    std::map<std::string, std::string> values = registryValues("Recent");
    expect(
        values ==
            std::map<std::string, std::string>{{"Number", "#3"}, {"r0", added}, {"r1", kept}, {"r2", gone}},
        "an added file goes first, the missing one stays: " + valuesText(values));
    char row[kPathnameBufferSize] = "";
    GetMenuStringA(hmenuOf(findMenuRef(kRecentMenuID)), 2, row, sizeof row, MF_BYPOSITION);
    expect(recentDocListSize() == 3 && row == gone, std::string("the menu shows it: ") + row);

    FileSpec chosen{};
    FileSpec* result;
    {
        PrintedOutput printed;
        result = getFileSpecForRecentMenuItem(3, false, &chosen);
    }
    expect(result == nullptr && gPrinted.find("Error(#148)") != std::string::npos,
           "choosing it reports the file missing: " + gPrinted);
    values = registryValues("Recent");
    expect(values == std::map<std::string, std::string>{{"Number", "#2"}, {"r0", added}, {"r1", kept}},
           "and drops it: " + valuesText(values));
    expect(getFileSpecForRecentMenuItem(2, false, &chosen) != nullptr &&
               _stricmp(chosen.path, kept.c_str()) == 0,
           std::string("a file that is there opens: ") + chosen.path);
    RegDeleteKeyA(HKEY_CURRENT_USER, (std::string(kPrefsKey) + "\\Recent").c_str());
    disposeMenuInfoList();
    for (const std::string& f : {kept, added})
        DeleteFileA(f.c_str());
}

// The editor's default font, size and tab width are the "EditorFontTabs"
// settings: a new editor window takes them, the store keeps them from one
// run to the next, and the factory values are the program's own face at 10
// points with tabs of 4.
void editorFontSettings() {
    factorySettings(1);
    expect(std::strcmp(gEditFont.fontName, "Anonymous Pro") == 0 && gEditFont.fontSize == 10 &&
               gEditFont.tabSpaces == 4,
           std::string("the factory editor font: ") + gEditFont.fontName + " " +
               std::to_string(gEditFont.fontSize) + ", tabs " + std::to_string(gEditFont.tabSpaces));
    RegDeleteKeyA(HKEY_CURRENT_USER, (std::string(kPrefsKey) + "\\Settings").c_str());
    setDefaultEditorFontAndSize("Courier New", 14, 6);
    DocInfo doc{};
    std::snprintf(doc.name, sizeof doc.name, "%s", "font.nex");
    doc.fontSize = -1; // the defaults
    doc.tabWidth = -1;
    doc.window = createEditorWindow(&doc);
    HWND edit = doc.window != nullptr ? GetDlgItem(hwndOf(doc.window), 100) : nullptr;
    LOGFONTA lf{};
    HFONT font = edit != nullptr ? HFONT(SendMessageA(edit, WM_GETFONT, 0, 0)) : nullptr;
    expect(font != nullptr && GetObjectA(font, sizeof lf, &lf) != 0 &&
               std::strcmp(lf.lfFaceName, "Courier New") == 0,
           std::string("a new editor window takes the default font: ") + lf.lfFaceName);
    expect(std::strcmp(doc.fontName, "Courier New") == 0 && doc.fontSize == 14 && doc.tabWidth == 6,
           std::string("and records it with its size and tab width in the document: ") + doc.fontName + " " +
               std::to_string(doc.fontSize) + ", tabs " + std::to_string(doc.tabWidth));
    if (doc.window != nullptr) DestroyWindow(hwndOf(doc.window));
    expect(updateSettingsFile(kListEditorFont, false, true) == 0, "the editor font settings are stored");
    const std::map<std::string, std::string> values = registryValues("Settings");
    std::set<std::string> lines;
    for (const auto& [name, value] : values)
        if (name != "Number") lines.insert(value);
    expect(lines == std::set<std::string>{"EditorFontTabs.fontName=Courier New", "EditorFontTabs.fontSize=14",
                                          "EditorFontTabs.tabSpaces=6"},
           "as the group \"EditorFontTabs\": " + valuesText(values));
    factorySettings(1);
    applyUserPreferences();
    expect(std::strcmp(gEditFont.fontName, "Courier New") == 0 && gEditFont.fontSize == 14 &&
               gEditFont.tabSpaces == 6,
           std::string("and applied at the next start: ") + gEditFont.fontName);
    factorySettings(1);
    RegDeleteKeyA(HKEY_CURRENT_USER, (std::string(kPrefsKey) + "\\Settings").c_str());
}

// What a run of vorn-win.exe started from a console gave: its exit status
// and what it wrote to standard error.
struct ProgramRun {
    DWORD status = DWORD(-1);
    std::string errors;
};

// Runs the program beside these tests in folder with the arguments, from
// this console program as a console's user would start it, its standard
// output and error into a file.
ProgramRun runProgram(const std::string& folder, const std::string& arguments) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string exe = self;
    exe = exe.substr(0, exe.find_last_of('\\') + 1) + "vorn-win.exe";
    const std::string errorsFile = folder + "\\stderr.txt";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE errors = CreateFileA(errorsFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = errors;
    si.hStdError = errors;
    PROCESS_INFORMATION pi{};
    std::string line = "\"" + exe + "\" " + arguments;
    ProgramRun run;
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &si, &pi)) {
        // A run that waits (taken for one started from the shell, with
        // its arguments as documents) is ended.
        if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
        GetExitCodeProcess(pi.hProcess, &run.status);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    CloseHandle(errors);
    run.errors = fileBytes(errorsFile);
    DeleteFileA(errorsFile.c_str());
    return run;
}

// The program started from a console reads the console program's options:
// a bad option or -r with -a prints the usage and ends with 64; -w sets the
// output width; -r replaces the start-up log and -a appends to it; a log
// that cannot be opened ends a run without a user (-n) with 8; a file to
// execute that is not there is error 102 and ends such a run with 32.
void programCommandLine() {
    const std::string folder = makeTempFolder("vorn-command-line");
    const std::string log = folder + "\\run.log";
    std::ofstream(folder + "\\run.nex")
        << "#NEXUS\nbegin vorn;\n[!" << std::string(200, 'w') << "]\nquit;\nend;\n";
    // The longest run of "w" in the log: the longest output line.
    auto longestLine = [&log] {
        const std::string text = fileBytes(log);
        size_t longest = 0, run = 0;
        for (char c : text) {
            run = c == 'w' ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        return longest;
    };
    const std::string usage =
        "Usage: vorn-win.exe [ -L logfilename ] [ -r | -a ] [-w width ] [ -fhnuV ] [ execfilename ]";
    struct Case {
        const char* what;
        std::string arguments;
        DWORD status;
        const char* errors;  // in standard error, or null
        const char* logged;  // in the log, or null
        size_t longestLine;  // of the output, 0: not looked at
        bool earlierLogKept; // a log there before the run is still at its start
    };
    const Case cases[] = {
        {"an unknown option", "-x run.nex", 64, "Usage: ", nullptr, 0, true},
        {"-r with -a", "-r -a run.nex", 64, "Error: only one of '-r' and '-a' may be requested.", nullptr, 0,
         true},
        {"-w 120, -r", "-n -w 120 -L run.log -r run.nex", 0, nullptr, nullptr, 120, false},
        {"without -w, -a", "-n -L run.log -a run.nex", 0, nullptr, nullptr, 100, true},
        {"a log that cannot be opened", "-n -L nofolder\\run.log -r run.nex", 8, nullptr, nullptr, 0, true},
        {"a file to execute that is not there", "-n -L run.log -r missing.nex", 32, nullptr,
         "Cannot find file \"missing.nex\"", 0, false},
    };
    for (const Case& c : cases) {
        std::ofstream(log) << "an earlier run\n";
        const ProgramRun run = runProgram(folder, c.arguments);
        expect(run.status == c.status, std::string(c.what) + ": status " + std::to_string(run.status));
        if (c.errors != nullptr)
            expect(run.errors.find(c.errors) != std::string::npos &&
                       (c.status != 64 || run.errors.find(usage) != std::string::npos),
                   std::string(c.what) + ": standard error says \"" + c.errors + "\": " + run.errors);
        const std::string logged = fileBytes(log);
        if (c.logged != nullptr)
            expect(logged.find(c.logged) != std::string::npos, std::string(c.what) + ": the log: " + logged);
        if (c.longestLine != 0)
            expect(longestLine() == c.longestLine, std::string(c.what) + ": output lines of " +
                                                       std::to_string(longestLine()) + " characters");
        expect((logged.rfind("an earlier run", 0) == 0) == c.earlierLogKept,
               std::string(c.what) + ": the earlier log " + (c.earlierLogKept ? "kept" : "replaced"));
    }
    for (const char* name : {"run.nex", "run.log"})
        DeleteFileA((folder + "\\" + name).c_str());
    RemoveDirectoryA(folder.c_str());
    // The runs' records (history, settings, window places) are not the
    // tests'.
    RegDeleteTreeA(HKEY_CURRENT_USER, kPrefsKey);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--updater-shutdown") == 0) return updaterShutdownProcess();
    initWindowsLayer(GetModuleHandleA(nullptr));
    zek_initializeDialogs("vorn_dialogs");
    defineProgramDialogs();
    defineTreeCommandDialogs();
    defineTreePlotDialogs();
    everyDialogHasItsItems(definedDialogTables(), argc > 1 ? argv[1] : "");
    tabbedDialogsPaneByPane(argc > 1 ? argv[1] : "");
    fieldsBesideTheirButtons();
    subOptionsIndented();
    picturesDrawn();
    radioGroupsAreIndependent();
    for (bool themed : {false, true})
        popupButtons(argc > 1 ? argv[1] : "", themed);
    menuTextsAndKeys();
    menuKeyEquivalents();
    programMenuBar();
    recentStoreRoundTrip();
    registerVennControlClass();
    vennGeometry();
    vennDrawing();
    vennClicks();
    vennInDialog();
    pageGridClass();
    pageGridDrawing();
    pageGridClicks();
    pageGridInDialog();
    if (argc > 1) writePageGridPicture(argv[1]);
    cancelKeysAndItemTwo();
    nestedDialogs();
    aboutBoxPages(argc > 1 ? argv[1] : "");
    defaultItemAndFocus();
    radioGroupBox();
    simpleItemOperations();
    listColumnsAndCells();
    listSelection();
    pairedListMoves();
    listNotifications();
    if (argc > 1) writeListPicture(argv[1]);
    resourceDlls();
    updaterCalls();
    controlOperations();
    windowUtilities();
    itemBoundsRounded();
    outputRowTexts();
    textFieldStates();
    zek_initializeEditor();
    makeTestFrame();
    outputFontIsFixedPitch();
    createdWindows();
    windowOperations();
    menuChoicesWithMaximisedWindow();
    editRowsOnCommandLine();
    frontWindowBehindAnotherProgram();
    windowsMovedByTheirContent();
    documentLineBreaks();
    findStrings();
    findAndReplace();
    editorActivationChecksDisk();
    documentSavedBreaks();
    fontAndTabs();
    goToLineKey();
    editorGripAndPlace();
    drawingLineModes();
    stripedStrokes();
    textSizesAndMetrics();
    metafilesSaved();
    metafileSaveFailures();
    metafileSaveDialog();
    printPagePlans();
    editorPageDrawn();
    printAbortDialogCancels(argc > 1 ? argv[1] : "");
    printingWithoutPrinter();
    everyPanelHasItsItems(definedDialogTables());
    fileDialogPanels();
    fileDialogFilters();
    previewLayout(argc > 1 ? argv[1] : "");
    pageLayoutPreview(argc > 1 ? argv[1] : "");
    if (argc > 1) writeVennPicture(argv[1]);
    commandLineKeys();
    commandArea();
    editorControlNotices();
    documentReadFailures();
    documentSaveFailures();
    filesAndFolders();
    previewOrientationFrame(argc > 1 ? argv[1] : "");
    frameStartPlace();
    windowPlacementsSaved();
    splashWindow(argc > 1 ? argv[1] : "");
    // Last: it sets every option to its factory value.
    settingsStoreInRegistry();
    documentsFolderAsHome();
    longestCommandKeptInHistory();
    recentListKeepsMissingFiles();
    editorFontSettings();
    // Late: it takes the program's output fonts apart with the display.
    programWindows();
    // After every other: the program's runs leave records of their own.
    programCommandLine();
    std::printf("%d failure(s)\n", gFailures);
    return gFailures == 0 ? 0 : 1;
}
