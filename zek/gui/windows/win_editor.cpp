// The Windows layer's editor windows: an MDI child holding the program's own
// editor control, a multi-line EDIT control with the document's text (CR LF
// line breaks inside the control, the document's own kind in its file), and
// printing of an editor document.
#include <windows.h>

#include <commdlg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "zek/base/memory.h"
#include "zek/gui/custom_events.h"
#include "zek/gui/document.h"
#include "zek/gui/drawing.h"
#include "zek/gui/menus.h"
#include "zek/gui/platform_app.h"
#include "zek/gui/platform_files.h"
#include "zek/gui/printing.h"
#include "zek/gui/window_records.h"
#include "zek/gui/windows/win_editor.h"
#include "zek/gui/windows/win_printing.h"
#include "zek/gui/windows/win_state.h"
#include "zek/io/file_names.h"
#include "zek/io/hooks.h"
#include "zek/io/messages.h"
#include "zek/io/stream.h"

using win::state;

// The text object of a document is its editor window's EDIT control.
struct PlatformTextObject {
    // A child of the document's MDI window, made in that window's WM_CREATE and destroyed along
    // with it.
    HWND edit;
    std::string snapshot; // the text being executed
    HFONT font = nullptr; // a font chosen for this window, owned here
};

namespace {

// The control's id inside its editor window. Layout, focus and font code find the control by it,
// and WM_COMMAND notifications are matched against it.
constexpr int kEditId = 100;

PlatformTextObject* textOf(DocInfo* doc) {
    return doc != nullptr ? doc->textObject : nullptr;
}

// The raw control text, with CR LF breaks, so offsets into it match the positions EM_GETSEL and
// EM_SETSEL use. Without a text object it is empty.
std::string editText(const PlatformTextObject* t) {
    return t != nullptr ? win::windowText(t->edit) : std::string();
}

// These two buffers serve the menu commands and are also the dialog's own edit buffers, so what is
// typed there arrives here directly. The code copies up to kMaxFindLength characters plus the
// terminator into them, so kMaxFindLength must stay below 256.
char gFind[256];
char gReplace[256];
bool gCaseSensitive = false;
// Kept at file level because the modeless dialog goes on using the structure after runFindDlg has
// returned.
FINDREPLACEA gFindDialog{};
HWND gFindWindow = nullptr;

// Equal byte lengths are required first, so callers can step over a match by the find string's
// length. Ignoring case, the comparison follows the user's locale instead of plain ASCII folding.
bool sameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    return gCaseSensitive ? a == b
                          : CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), int(a.size()),
                                           b.data(), int(b.size())) == CSTR_EQUAL;
}

// Both ends are zero when there is no control, which callers read as an empty selection at the
// start. The offsets count CR LF as two.
void selectionOf(const PlatformTextObject* t, DWORD* start, DWORD* end) {
    *start = *end = 0;
    if (t != nullptr) SendMessageA(t->edit, EM_GETSEL, WPARAM(start), LPARAM(end));
}

std::string selectedText(const PlatformTextObject* t) {
    DWORD a, b;
    selectionOf(t, &a, &b);
    const std::string text = editText(t);
    // The end is checked against the text just read, so an offset beyond it gives an empty string
    // and substr stays in range.
    return b > a && b <= text.size() ? text.substr(a, b - a) : std::string();
}

// The control's text with LF line breaks.
std::string lfText(const PlatformTextObject* t) {
    std::string s = editText(t), out;
    out.reserve(s.size());
    // A CR is dropped where an LF follows it, and a lone CR stays: "a\r\nb\rc" becomes "a\nb\rc".
    for (size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
    return out;
}

// The EDIT control breaks lines at CR LF, so a CR LF pair, a lone CR and a lone LF each become one
// CR LF. "a\nb\rc" becomes "a\r\nb\r\nc".
std::string crlfOf(const char* text, size_t length) {
    std::string out;
    out.reserve(length + length / 16);
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\r') {
            out += "\r\n";
            // The LF of a pair is skipped here; otherwise the LF branch would turn one break into
            // two.
            if (i + 1 < length && text[i + 1] == '\n') ++i;
        } else if (text[i] == '\n') {
            out += "\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

// A button of the Find and Replace dialog over this window.
void findDialogCommand(HWND hwnd, const FINDREPLACEA* fr) {
    // The dialog is closing and its handle is about to become invalid. Clearing it lets runFindDlg
    // make a new dialog next time.
    if (fr->Flags & FR_DIALOGTERM) {
        gFindWindow = nullptr;
        return;
    }
    // The message comes to the window that owns the dialog, so the buttons act on that window's
    // document even when another editor is in front.
    DocInfo* doc = getDocRefForWindow(windowRefOf(hwnd));
    gCaseSensitive = (fr->Flags & FR_MATCHCASE) != 0;
    if (fr->Flags & FR_FINDNEXT) {
        findInDoc(doc, (fr->Flags & FR_DOWN) != 0);
    } else if (fr->Flags & FR_REPLACE) {
        // After a replacement, or when the selection was not a match to begin with, move on to the
        // next match. If the selection matches but the document may not be changed, the selection
        // stays where it is.
        if (replaceInDoc(doc) == 0 || (findReplaceState(doc) & 4) == 0) findInDoc(doc, true);
    } else if (fr->Flags & FR_REPLACEALL) {
        replaceAllInDoc(doc);
    }
}

constexpr int kSizeGripId = 101;

// ---- Go to Line -------------------------------------------------------------------------------

constexpr int kLineNumberItem = 100;

// Passed by pointer through the dialog's creation parameter, so it has to outlive the modal call;
// goToLine keeps it on its stack.
struct GoToLineData {
    int line;  // in: the caret's line; out: the line chosen
    int lines; // the text's line count
};

// A dialog template in memory: the caption, then each item's class (a
// predefined one by its atom) and text, every part on its alignment.
class TemplateWriter {
  public:
    // The parts have to follow in the order Windows reads them: header, menu, class, caption and
    // then, because of DS_SETFONT, the font size and name. The items argument must equal the
    // number of item calls that follow, since Windows reads that many records.
    TemplateWriter(const wchar_t* caption, short cx, short cy, int items) {
        DLGTEMPLATE t{};
        t.style = DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
        t.cdit = WORD(items);
        t.cx = cx;
        t.cy = cy;
        put(&t, sizeof t);
        word(0); // no menu
        word(0); // the dialog class
        text(caption);
        word(8); // the font's size in points, then its name
        text(L"MS Shell Dlg");
    }
    void item(WORD atom, const wchar_t* caption, int id, DWORD style, short x, short y, short cx, short cy) {
        // Each item record has to start on a DWORD boundary. The texts before it vary in length,
        // so padding is worked out from the bytes written so far.
        align();
        DLGITEMTEMPLATE i{};
        i.style = style | WS_CHILD | WS_VISIBLE;
        i.x = x;
        i.y = y;
        i.cx = cx;
        i.cy = cy;
        i.id = WORD(id);
        put(&i, sizeof i);
        // The marker 0xFFFF says that the class is given as an atom in the next word and not as a
        // string.
        word(0xFFFF);
        word(atom);
        text(caption);
        word(0); // no creation data
    }
    // The byte vector promises no DWORD alignment, so the template is copied into DWORD storage,
    // rounded up: 18 bytes take (18 + 3) / 4 = 5 DWORDs. The pointer lasts as long as the writer
    // and until the next call.
    LPCDLGTEMPLATEW get() {
        aligned_.assign((bytes_.size() + 3) / 4, 0);
        std::memcpy(aligned_.data(), bytes_.data(), bytes_.size());
        return reinterpret_cast<LPCDLGTEMPLATEW>(aligned_.data());
    }

  private:
    void put(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes_.insert(bytes_.end(), b, b + n);
    }
    void word(WORD w) { put(&w, sizeof w); }
    // The terminating zero is counted in, as the template's strings have no length field.
    void text(const wchar_t* t) { put(t, (std::wcslen(t) + 1) * sizeof(wchar_t)); }
    void align() {
        while (bytes_.size() % 4 != 0)
            bytes_.push_back(0);
    }
    std::vector<uint8_t> bytes_;
    std::vector<DWORD> aligned_;
};

INT_PTR CALLBACK goToLineProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // This is null until WM_INITDIALOG has stored the pointer, so the local is set again in that
    // case.
    auto* data = reinterpret_cast<GoToLineData*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, GWLP_USERDATA, lParam);
        data = reinterpret_cast<GoToLineData*>(lParam);
        SetDlgItemInt(dialog, kLineNumberItem, UINT(data->line), FALSE);
        // Nine digits are at most 999999999, which fits an int, so the number read cannot
        // overflow.
        SendDlgItemMessageA(dialog, kLineNumberItem, EM_LIMITTEXT, 9, 0);
        SendDlgItemMessageA(dialog, kLineNumberItem, EM_SETSEL, 0, -1);
        // TRUE lets Windows give the focus to the first tab stop, which is the number field with
        // its contents selected.
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            BOOL read = FALSE;
            // An empty field leaves read false; a typed 0 reads correctly but is refused by the
            // test for numbers below 1.
            const UINT line = GetDlgItemInt(dialog, kLineNumberItem, &read, FALSE);
            if (!read || line < 1) {
                // Nothing to go to: the field keeps the focus.
                MessageBeep(MB_OK);
                SendDlgItemMessageA(dialog, kLineNumberItem, EM_SETSEL, 0, -1);
                SetFocus(GetDlgItem(dialog, kLineNumberItem));
                return TRUE;
            }
            // A number past the end becomes the last line: 500 in a text of 120 lines gives 120.
            data->line = int(std::min<UINT>(line, UINT(data->lines)));
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// The caret goes to the start of the line asked for (a number past the
// end: the last line), scrolled into view.
void goToLine(HWND edit) {
    const int lines = std::max(1, int(SendMessageA(edit, EM_GETLINECOUNT, 0, 0)));
    DWORD start = 0, end = 0;
    SendMessageA(edit, EM_GETSEL, WPARAM(&start), LPARAM(&end));
    // EM_LINEFROMCHAR counts lines from 0 and the dialog from 1, hence the + 1 here and the - 1
    // when the answer is turned back into a position. With a selection, its start decides the line
    // offered.
    GoToLineData data{int(SendMessageA(edit, EM_LINEFROMCHAR, WPARAM(start), 0)) + 1, lines};
    // The last argument is the item count and has to match the four item calls below.
    TemplateWriter t(L"Go to Line", 160, 52, 4);
    t.item(0x0082, L"Line number:", -1, SS_LEFT, 7, 9, 50, 8);
    t.item(0x0081, L"", kLineNumberItem, WS_BORDER | WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL, 60, 7, 93, 12);
    t.item(0x0080, L"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 49, 31, 50, 14);
    t.item(0x0080, L"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 103, 31, 50, 14);
    // The owner is the top-level window, because the edit control is a child and a modal dialog
    // has to disable the whole frame. Cancel and a dialog that could not be made both leave the
    // caret alone.
    if (DialogBoxIndirectParamW(state().instance, t.get(), GetAncestor(edit, GA_ROOT), goToLineProc,
                                LPARAM(&data)) != IDOK)
        return;
    const LRESULT at = SendMessageA(edit, EM_LINEINDEX, WPARAM(data.line - 1), 0);
    SendMessageA(edit, EM_SETSEL, WPARAM(at), LPARAM(at));
    SendMessageA(edit, EM_SCROLLCARET, 0, 0);
    SetFocus(edit);
}

// The editor control: the system's EDIT control with the go-to-line key,
// Ctrl+Shift+G. The menus' keys never reach it: the message loop
// translates them first.
WNDPROC gEditProc = nullptr;

// GetKeyState is negative while a key is down. Alt must be up because AltGr is reported as
// Ctrl+Alt, and an AltGr character should still reach the text.
bool goToLineKeys(WPARAM key) {
    return key == 'G' && GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_SHIFT) < 0 &&
           GetKeyState(VK_MENU) >= 0;
}

LRESULT CALLBACK editControlProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    // Handling the key press does not stop the character message that TranslateMessage makes from
    // it, so that one is swallowed separately below.
    if (message == WM_KEYDOWN && goToLineKeys(wParam)) {
        goToLine(edit);
        return 0;
    }
    // The key's character, Ctrl+G's BEL, is not text.
    if (message == WM_CHAR && wParam == 0x07) return 0;
    // The previous procedure is called through CallWindowProcA and not directly, since
    // SetWindowLongPtr may return a special handle instead of a function address.
    return CallWindowProcA(gEditProc, edit, message, wParam, lParam);
}

// Cases that return are finished here, while those that break go on to DefMDIChildProcA. WM_SIZE
// has to reach it, because the MDI client relies on it for maximized children.
LRESULT CALLBACK editorWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The number of a registered message is known only at run time, so it cannot be a case label.
    // It is 0 if registration failed, which would otherwise match WM_NULL.
    static const UINT findMessage = RegisterWindowMessageA(FINDMSGSTRINGA);
    if (message == findMessage && findMessage != 0) {
        findDialogCommand(hwnd, reinterpret_cast<const FINDREPLACEA*>(lParam));
        return 0;
    }
    switch (message) {
    case WM_CREATE: {
        // ES_AUTOHSCROLL turns word wrap off, so the control's line numbers are those of the text.
        // ES_NOHIDESEL keeps a found string highlighted while the Find dialog has the focus. The
        // size is zero until the first WM_SIZE.
        HWND edit = CreateWindowExA(0, "EDIT", "",
                                    WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_VSCROLL | WS_HSCROLL |
                                        ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_NOHIDESEL,
                                    0, 0, 0, 0, hwnd, HMENU(intptr_t(kEditId)), state().instance, nullptr);
        // A starting font; applyDocumentFont replaces it once the document is attached.
        SendMessageA(edit, WM_SETFONT, WPARAM(state().outputFont), TRUE);
        // Without this the control would stop accepting typed text at its much smaller default
        // limit.
        SendMessageA(edit, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
        if (edit != nullptr) {
            const WNDPROC previous =
                WNDPROC(SetWindowLongPtrA(edit, GWLP_WNDPROC, LONG_PTR(&editControlProc)));
            // All editor controls share gEditProc, which is sound because they come from the same
            // class. Storing editControlProc itself there would make it call itself without end.
            if (previous != &editControlProc) gEditProc = previous;
        }
        // The size grip in the corner between the control's scroll bars.
        CreateWindowExA(0, "SCROLLBAR", nullptr, WS_CHILD | WS_VISIBLE | SBS_SIZEGRIP, 0, 0,
                        GetSystemMetrics(SM_CXVSCROLL), GetSystemMetrics(SM_CYHSCROLL), hwnd,
                        HMENU(intptr_t(kSizeGripId)), state().instance, nullptr);
        return 0;
    }
    case WM_SIZE: {
        const int w = LOWORD(lParam), h = HIWORD(lParam);
        const int gw = GetSystemMetrics(SM_CXVSCROLL), gh = GetSystemMetrics(SM_CYHSCROLL);
        // The control fills the whole client area and the grip is laid over its lower right
        // corner. In a 400 by 300 client with 17-pixel scroll bars the grip goes to (383, 283).
        MoveWindow(GetDlgItem(hwnd, kEditId), 0, 0, w, h, TRUE);
        if (HWND grip = GetDlgItem(hwnd, kSizeGripId)) {
            SetWindowPos(grip, HWND_TOP, w - gw, h - gh, gw, gh, 0);
            InvalidateRect(grip, nullptr, TRUE);
        }
        break;
    }
    case WM_EXITSIZEMOVE:
        // Moved or resized by the user: the place is kept with the window.
        updateWindowFlagsAfterMoveOrResize(windowRefOf(hwnd));
        break;
    case WM_SETFOCUS:
        // The frame window takes no typing itself, so the focus is handed on to the control.
        SetFocus(GetDlgItem(hwnd, kEditId));
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) != kEditId) break;
        switch (HIWORD(wParam)) {
        case EN_CHANGE:
            // The control's own modified flag is passed on, so a change notice that arrives with
            // the flag clear does not mark the document. The document can still be missing while
            // the window is being made.
            if (DocInfo* doc = getDocRefForWindow(windowRefOf(hwnd))) setDocModified(doc, isDocModified(doc));
            return 0;
        case EN_ERRSPACE:
            MessageBoxA(state().frame, "Edit control unable to allocate memory (EN_ERRSPACE)",
                        zek_getAppName(), MB_OK | MB_ICONERROR);
            return 0;
        case EN_MAXTEXT:
            MessageBoxA(state().frame, "Too much text for edit control (EN_MAXTEXT)", zek_getAppName(),
                        MB_OK | MB_ICONERROR);
            return 0;
        }
        break;
    case WM_CLOSE:
        // Returning without the default handling leaves it to closeStandardWindow whether the
        // window goes, since DefMDIChildProcA would destroy it at once.
        closeStandardWindow(windowRefOf(hwnd), false);
        return 0;
    case WM_DESTROY: {
        // The font made for this window (at its making or in the font
        // dialog) goes with it; the shared fonts stay.
        HFONT font = HFONT(SendMessageA(GetDlgItem(hwnd, kEditId), WM_GETFONT, 0, 0));
        // A parent gets WM_DESTROY before its children are destroyed, so the control can still be
        // asked for its font. The stock font is excluded because applyDocumentFont falls back on
        // it, and outputFont because other windows may be using it.
        if (font != nullptr && font != state().outputFont && font != HFONT(GetStockObject(OEM_FIXED_FONT)))
            DeleteObject(font);
        break;
    }
    // Both the window losing and the window gaining activation get this message, and lParam names
    // the one gaining it.
    case WM_MDIACTIVATE:
        // Once active, the window checks its file on disk (and becomes the
        // document that commands execute from) after the activation has
        // run its course.
        if (HWND(lParam) == hwnd) {
            SetFocus(GetDlgItem(hwnd, kEditId));
            PostMessageA(hwnd, WM_APP, 0, 0);
        }
        break;
    case WM_APP: {
        // The check may ask the user, and its alert activates windows
        // again: one check at a time.
        static bool checking = false;
        // The flag is static and so shared by all editor windows. A request that arrives during a
        // check is dropped, not kept for later.
        if (!checking) {
            checking = true;
            activateEditWindow(windowRefOf(hwnd), true);
            checking = false;
        }
        return 0;
    }
    }
    return DefMDIChildProcA(hwnd, message, wParam, lParam);
}

// Windows of this class may be MDI children or ordinary windows, so the default procedure is
// chosen from the extended style at each message. The wrong one would break activation and
// maximizing.
LRESULT CALLBACK documentWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        closeStandardWindow(windowRefOf(hwnd), false);
        return 0;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == kWindowStopId && HIWORD(wParam) == BN_CLICKED) {
        doStopButtonAction();
        return 0;
    }
    if (GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_MDICHILD)
        return DefMDIChildProcA(hwnd, message, wParam, lParam);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

} // namespace

int zek_initializeEditor() {
    WNDCLASSA wc{};
    wc.hInstance = state().instance;
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    wc.hIcon = LoadIconA(state().instance, MAKEINTRESOURCEA(2));
    wc.hbrBackground = HBRUSH(COLOR_WINDOW + 1);
    wc.lpfnWndProc = editorWndProc;
    wc.lpszClassName = kEditorClass;
    RegisterClassA(&wc);
    // The same structure registers the second class; everything but the procedure and the name
    // carries over from the editor class.
    wc.lpfnWndProc = documentWndProc;
    wc.lpszClassName = kDocumentClass;
    RegisterClassA(&wc);
    return 0;
}

int zek_finalizeEditor() {
    // Nothing to undo: Windows drops the class registrations when the process ends.
    return 0;
}

namespace {

void setEditTabWidth(HWND edit, int width);

// The document's font and tab width, the editor defaults (the
// "EditorFontTabs" settings) where it has none of its own, go to its control
// and are recorded in the document; a font that cannot be made is the
// system's fixed-pitch one.
void applyDocumentFont(DocInfo* doc, PlatformTextObject* t) {
    HDC dc = GetDC(t->edit);
    // Points become pixels at the screen's resolution: 10 points at 96 dots per inch give 13. The
    // minus sign asks for that character height without the internal leading.
    const int height = -MulDiv(docFontSize(doc), GetDeviceCaps(dc, LOGPIXELSY), 72);
    ReleaseDC(t->edit, dc);
    const std::string name = docFontName(doc);
    // The member is overwritten without deleting an earlier font, so this must run once for each
    // text object, as createEditorWindow does.
    t->font =
        CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, name.c_str());
    SendMessageA(t->edit, WM_SETFONT,
                 WPARAM(t->font != nullptr ? t->font : HFONT(GetStockObject(OEM_FIXED_FONT))), TRUE);
    // The values in effect are written back, so a document that relied on the defaults now carries
    // them as its own.
    std::snprintf(doc->fontName, sizeof doc->fontName, "%s", name.c_str());
    doc->fontSize = docFontSize(doc);
    doc->tabWidth = short(docTabSpaces(doc));
    setEditTabWidth(t->edit, doc->tabWidth);
}

} // namespace

// The record is made first and then the window, after which the two are joined and the text object
// is added. Null means that nothing was left behind.
WindowRef createEditorWindow(DocInfo* doc) {
    if (doc == nullptr || state().mdiClient == nullptr) return nullptr;
    WindowInfo* info = createWindowInfo(kWindowEditor, 0, nullptr);
    if (info == nullptr) return nullptr;
    info->userData = doc;
    // The default place is in screen coordinates; the window's are the MDI
    // client's.
    const GRect r = getDefaultEditorWindowLoc();
    POINT at{r.left, r.top};
    // Only the corner is converted; the width and height are the same in both coordinate systems.
    ScreenToClient(state().mdiClient, &at);
    HWND hwnd = CreateWindowExA(WS_EX_MDICHILD | WS_EX_CLIENTEDGE, kEditorClass, doc->name,
                                WS_OVERLAPPEDWINDOW, at.x, at.y, rectWidth(r), rectHeight(r),
                                state().mdiClient, nullptr, state().instance, nullptr);
    if (hwnd == nullptr) {
        freeWindowInfo(info);
        return nullptr;
    }
    // An MDI child comes up visible even without WS_VISIBLE. It is hidden here, so the caller has
    // to show it, for example once the text is in.
    ShowWindow(hwnd, SW_HIDE);
    // Messages sent while CreateWindowExA ran came before this link, so the window procedure
    // cannot count on a record or a document during creation.
    setWindowInfoRef(windowRefOf(hwnd), info);
    // The control exists by now, because WM_CREATE has run inside CreateWindowExA.
    auto* t = new PlatformTextObject{GetDlgItem(hwnd, kEditId), {}};
    doc->textObject = t;
    applyDocumentFont(doc, t);
    return windowRefOf(hwnd);
}

namespace {

constexpr const char* kMsgCannotOpen =
    "File \"%s\" could not be opened.\tEither the filename is not valid, or "
    "you do not have sufficient access permissions.";

// Error 130 for a document file that cannot be opened.
int reportCannotOpen(const char* path) {
    return errorMsg(130, kMsgCannotOpen, filenameInPathname(path));
}

// A write that failed, in the words of the file errors where there are
// some.
void reportWriteFailure(DWORD error, const char* path) {
    // Messages name the file without its folders. Related Windows errors share one file error
    // code, and an error not listed goes through under its Windows number.
    const char* name = filenameInPathname(path);
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        showFileError(-34, name);
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        showFileError(-5000, name);
        break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        showFileError(-45, name);
        break;
    default:
        showFileError(int(error), name);
    }
}

// The whole of bytes written to file: false at the first failing write.
bool writeAll(HANDLE file, const std::string& bytes) {
    // Writes go out in pieces of at most 1 MiB, so 2.5 MiB takes three if each is complete. The
    // position advances by what was really written, and a write of 0 bytes counts as failure so
    // that the loop cannot run forever.
    for (size_t at = 0; at < bytes.size();) {
        const DWORD chunk = DWORD(std::min<size_t>(bytes.size() - at, 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + at, chunk, &written, nullptr) || written == 0) return false;
        at += written;
    }
    return true;
}

} // namespace

// On success the caller gets a new block holding the text with LF breaks, and the document
// remembers which break its file used. On failure the result is nonzero and the text stays null.
int readFile(DocInfo* doc, char** text, int64_t* length) {
    *text = nullptr;
    *length = 0;
    FileSpec* location = docFileSpec(doc);
    if (location == nullptr) return 1;
    // Sharing for writing lets the file be read while another program holds it open for writing.
    HANDLE file = CreateFileA(location->path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return reportCannotOpen(location->path);
    std::string bytes;
    bool ok = true;
    for (;;) {
        char buffer[65536];
        DWORD n = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) {
            ok = false;
            break;
        }
        if (n == 0) break;
        bytes.append(buffer, n);
    }
    CloseHandle(file);
    if (!ok) return errorMsg(163, "Error reading file");
    // The first line break tells the kind; a file without any is saved
    // with the system's own, as a new one is.
    int16_t kind = kLineBreakCRLF;
    // Only the first break counts: "a\nb\r\nc" is taken as LF, and since the text is held with LF
    // alone, saving writes every break that way. A CR as the last byte of the file means the CR
    // kind.
    const size_t first = bytes.find_first_of("\r\n");
    if (first != std::string::npos && bytes[first] == '\n')
        kind = kLineBreakLF;
    else if (first != std::string::npos)
        kind = first + 1 < bytes.size() && bytes[first + 1] == '\n' ? kLineBreakCRLF : kLineBreakCR;
    doc->lineBreakKind = kind;
    std::string lf;
    lf.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            lf += '\n';
            // Skipping the LF of a pair keeps CR LF one break, so "a\r\r\nb" becomes "a\n\nb".
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else {
            lf += bytes[i];
        }
    }
    *text = static_cast<char*>(allocBlock(uint32_t(lf.size() + 1)));
    if (*text == nullptr) return 1;
    // Copied by length, so zero bytes inside the file are kept. The terminator added after them is
    // not counted in the length.
    std::memcpy(*text, lf.data(), lf.size());
    (*text)[lf.size()] = '\0';
    *length = int64_t(lf.size());
    return 0;
}

// Null text empties the control. The undo reset at the end makes the loaded text the starting
// point, neither undoable nor counted as a change.
int setEditText(const char* text, int64_t length, DocInfo* doc) {
    PlatformTextObject* t = textOf(doc);
    if (t == nullptr) return 1;
    const std::string s = crlfOf(text != nullptr ? text : "", text != nullptr ? size_t(length) : 0);
    SetWindowTextA(t->edit, s.c_str());
    initUndoStack(doc);
    return 0;
}

// With inPlace the text is written straight into the existing file; otherwise through a new file
// that replaces it. Returns 0 once the text is stored and nonzero on failure.
int writeDocContentsToFile(DocInfo* doc, bool inPlace) {
    PlatformTextObject* t = textOf(doc);
    FileSpec* location = docFileSpec(doc);
    if (t == nullptr || location == nullptr) return 1;
    // While commands run from the document its control is read-only, and saving is refused as
    // well.
    if (doc->executing) {
        errorMsg(135, "You cannot modify contents of this window while executing from it.\tYou will be able "
                      "to continue editing once execution has completed.");
        return 1;
    }
    std::string text = lfText(t);
    // Saved line by line, a last line without a line break gains one; a
    // document of the system's CR LF kind is saved as it stands.
    if (doc->lineBreakKind != kLineBreakCRLF && !text.empty() && text.back() != '\n') text += '\n';
    if (doc->lineBreakKind == kLineBreakCRLF || doc->lineBreakKind == kLineBreakCR) {
        std::string out;
        for (char c : text) {
            if (c != '\n') {
                out += c;
            } else {
                out += '\r';
                if (doc->lineBreakKind == kLineBreakCRLF) out += '\n';
            }
        }
        text = out;
    }
    const std::string path = location->path;
    // A read-only file is not written over (wine would let a new file take
    // its place).
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return reportCannotOpen(path.c_str());
    // Saved over a file, the text goes to a new file beside it on the same
    // volume, which then takes its place, so that the old file stays whole
    // until the new one is complete; where no file can be made there, the
    // file is written in place.
    std::string written = path;
    // An invalid handle after the first attempt, or with no attempt at all, leads to the in-place
    // open below. From then on, whether written differs from path tells which way was taken.
    HANDLE file = INVALID_HANDLE_VALUE;
    if (!inPlace) {
        written = path + ".vorn-new";
        file = CreateFileA(written.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    }
    if (file == INVALID_HANDLE_VALUE) {
        written = path;
        // CREATE_ALWAYS empties the existing file at once, which is why this is the second choice.
        file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (file == INVALID_HANDLE_VALUE) return reportCannotOpen(path.c_str());
    bool ok = writeAll(file, text);
    // The error is taken before CloseHandle, which could overwrite it.
    DWORD error = ok ? 0 : GetLastError();
    // A close can fail even though the writes succeeded. It then counts as a failed save, and the
    // new file does not replace the old one.
    if (!CloseHandle(file) && ok) {
        ok = false;
        error = GetLastError();
    }
    if (ok && written != path &&
        !MoveFileExA(written.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        error = GetLastError();
    }
    if (!ok) {
        // The unfinished new file is removed. In the in-place case there is none, and the
        // document's file itself is left alone.
        if (written != path) DeleteFileA(written.c_str());
        reportWriteFailure(error, path.c_str());
        return 1;
    }
    // Reached only after a complete save, so a failed one leaves the text marked as modified.
    SendMessageA(t->edit, EM_SETMODIFY, FALSE, 0);
    return 0;
}

bool isDocModified(DocInfo* doc) {
    PlatformTextObject* t = textOf(doc);
    return t != nullptr && SendMessageA(t->edit, EM_GETMODIFY, 0, 0) != 0;
}

// Clears the modified flag as well as the undo step, so it belongs after loading text and not in
// the middle of editing.
void initUndoStack(DocInfo* doc) {
    if (PlatformTextObject* t = textOf(doc)) {
        SendMessageA(t->edit, EM_EMPTYUNDOBUFFER, 0, 0);
        SendMessageA(t->edit, EM_SETMODIFY, FALSE, 0);
    }
}

void breakTypingSequence(DocInfo*) {}

void emptyTextForRevert(DocInfo* doc) {
    if (PlatformTextObject* t = textOf(doc)) SetWindowTextA(t->edit, "");
}

// start and end are document positions, with a line break counted as one character.
void setEditorSelection(EditTextRef text, int64_t start, int64_t end, bool scroll) {
    if (text == nullptr) return;
    // The control counts CR LF as two characters; the document counts one.
    const std::string s = editText(text);
    // Walks the control's text counting a CR LF pair once. In "ab\r\ncd" document position 3,
    // before the c, becomes control position 4. Positions past the end stop at the end, and
    // negative ones give 0.
    auto toControl = [&s](int64_t pos) {
        int64_t chars = 0, i = 0;
        for (; i < int64_t(s.size()) && chars < pos; ++i, ++chars)
            if (s[size_t(i)] == '\r' && i + 1 < int64_t(s.size()) && s[size_t(i + 1)] == '\n') ++i;
        return i;
    };
    SendMessageA(text->edit, EM_SETSEL, WPARAM(toControl(start)), LPARAM(toControl(end)));
    if (scroll) SendMessageA(text->edit, EM_SCROLLCARET, 0, 0);
}

void selectInputRange(DocInfo* doc, int64_t startPos, int64_t endPos, bool scroll) {
    if (doc != nullptr) setEditorSelection(doc->textObject, startPos, endPos, scroll);
}

int64_t editTextLength(EditTextRef text) {
    // Counted as the document counts, so "a\r\nb" has length 3.
    return text != nullptr ? int64_t(lfText(text).size()) : 0;
}

void selectEntireDoc(DocInfo* doc) {
    // An end of -1 means up to the end of the text.
    if (PlatformTextObject* t = textOf(doc)) SendMessageA(t->edit, EM_SETSEL, 0, -1);
}

bool canCopyFromDoc(DocInfo* doc) {
    PlatformTextObject* t = textOf(doc);
    DWORD a = 0, b = 0;
    if (t != nullptr) SendMessageA(t->edit, EM_GETSEL, WPARAM(&a), LPARAM(&b));
    return t != nullptr && b > a;
}

bool canPasteToDoc(DocInfo* doc) {
    // Windows offers CF_TEXT for Unicode text on the clipboard too, so this one format is enough.
    return textOf(doc) != nullptr && IsClipboardFormatAvailable(CF_TEXT);
}

int doEditorUndo(DocInfo* doc) {
    PlatformTextObject* t = textOf(doc);
    // The editor commands return 0 for done and 1 for not done; here a control with nothing to
    // undo gives 1.
    return t != nullptr && SendMessageA(t->edit, EM_UNDO, 0, 0) ? 0 : 1;
}

int doEditorRedo(DocInfo* doc) {
    // The control's single undo step undoes itself.
    return doEditorUndo(doc);
}

int doEditorCut(DocInfo* doc) {
    // Commands that change the text ask okToModifyDoc first; copying does not need to. The result
    // is 0 even when nothing was selected.
    if (PlatformTextObject* t = textOf(doc); t != nullptr && okToModifyDoc(doc, true)) {
        SendMessageA(t->edit, WM_CUT, 0, 0);
        return 0;
    }
    return 1;
}

int doEditorCopy(DocInfo* doc) {
    if (PlatformTextObject* t = textOf(doc)) {
        SendMessageA(t->edit, WM_COPY, 0, 0);
        return 0;
    }
    return 1;
}

int doEditorPaste(DocInfo* doc) {
    if (PlatformTextObject* t = textOf(doc); t != nullptr && okToModifyDoc(doc, true)) {
        SendMessageA(t->edit, WM_PASTE, 0, 0);
        return 0;
    }
    return 1;
}

int doEditorClear(DocInfo* doc) {
    if (PlatformTextObject* t = textOf(doc); t != nullptr && okToModifyDoc(doc, true)) {
        SendMessageA(t->edit, WM_CLEAR, 0, 0);
        return 0;
    }
    return 1;
}

namespace {

// Both items look at the control's single undo step. Redo takes its wording from it but stays
// disabled, since using Undo again already brings the change back.
int setUndoRedoItem(DocInfo* doc, MenuDef* def, int commandId, bool undo) {
    PlatformTextObject* t = textOf(doc);
    const bool available = t != nullptr && SendMessageA(t->edit, EM_CANUNDO, 0, 0) != 0;
    setMenuItemIDText(def, commandId,
                      available ? (undo ? "Undo" : "Redo") : (undo ? "Can't Undo" : "Can't Redo"));
    enableMenuItemID(def, commandId, available && undo);
    return 0;
}

} // namespace

int setUndoMenuItem(DocInfo* doc, MenuDef* def, int commandId) {
    return setUndoRedoItem(doc, def, commandId, true);
}

int setRedoMenuItem(DocInfo* doc, MenuDef* def, int commandId) {
    return setUndoRedoItem(doc, def, commandId, false);
}

// ---- Find and Replace ---------------------------------------------------------------------------

const char* editorFindString() {
    return gFind;
}

const char* editorReplaceString() {
    return gReplace;
}

bool editorFindCaseSensitive() {
    return gCaseSensitive;
}

void setEditorFindStrings(const char* find, const char* replace, bool caseSensitive) {
    // A null string leaves the stored one as it is, so one can be set without the other; the case
    // setting is replaced on every call. Longer strings are cut at kMaxFindLength.
    if (find != nullptr) std::snprintf(gFind, kMaxFindLength + 1, "%s", find);
    if (replace != nullptr) std::snprintf(gReplace, kMaxFindLength + 1, "%s", replace);
    gCaseSensitive = caseSensitive;
}

// The buffer needs room for kMaxFindLength characters and a terminator. An empty selection is
// copied as an empty string and counts as success.
int copySelectionToFindBuffer(DocInfo* doc, char* buffer, bool singleLine) {
    PlatformTextObject* t = textOf(doc);
    if (t == nullptr || buffer == nullptr) return 1;
    const std::string selection = selectedText(t);
    if (singleLine && selection.find_first_of("\r\n") != std::string::npos) {
        showErrorMsg(0, "\"Find\" and \"Replace\" strings cannot span multiple lines.");
        return 1;
    }
    // Too long is an error here and not a silent cut, since a shortened string would find other
    // places than the selected text.
    if (selection.size() > size_t(kMaxFindLength))
        return errorMsg(165, "Maximum length of \"Find\" string is %d characters.", kMaxFindLength);
    std::memcpy(buffer, selection.data(), selection.size());
    buffer[selection.size()] = '\0';
    return 0;
}

// A set of bits: 1 for a find string, 2 for a find or replace string, 4 for a selection equal to
// the find string. With "foo" to find and "FOO" selected this gives 7 ignoring case and 3
// otherwise.
int findReplaceState(DocInfo* doc) {
    int bits = 0;
    if (gFind[0] != '\0') bits |= 1;
    if (gFind[0] != '\0' || gReplace[0] != '\0') bits |= 2;
    if (gFind[0] != '\0' && textOf(doc) != nullptr && sameText(selectedText(textOf(doc)), gFind)) bits |= 4;
    return bits;
}

int findInDoc(DocInfo* doc, bool forward) {
    PlatformTextObject* t = textOf(doc);
    const std::string find = gFind;
    if (t == nullptr || find.empty()) return 1;
    // The search runs on the control's own CR LF text, so an index found can be used as a
    // selection position without conversion.
    const std::string text = editText(t);
    DWORD a, b;
    selectionOf(t, &a, &b);
    auto matchesAt = [&](size_t i) {
        return i + find.size() <= text.size() && sameText(text.substr(i, find.size()), find);
    };
    // From just past the selection (forward) or just before it, round the
    // text once.
    const size_t n = text.size();
    for (size_t k = 0; k < n; ++k) {
        // In a text of 10 with the selection starting and ending at 4, forward tries 4 to 9 and
        // then 0 to 3, and backward 3 to 0 and then 9 to 4. Adding n keeps the unsigned value from
        // going below zero when a is 0. A lone match that is already selected is found again last.
        const size_t i = forward ? (size_t(b) + k) % n : (size_t(a) + n - 1 - k) % n;
        if (matchesAt(i)) {
            SendMessageA(t->edit, EM_SETSEL, WPARAM(i), LPARAM(i + find.size()));
            SendMessageA(t->edit, EM_SCROLLCARET, 0, 0);
            return 0;
        }
    }
    MessageBeep(MB_OK);
    return 1;
}

int replaceInDoc(DocInfo* doc) {
    PlatformTextObject* t = textOf(doc);
    // okToModifyDoc comes last, so it is consulted only when there is a match to replace.
    if (t == nullptr || (findReplaceState(doc) & 4) == 0 || !okToModifyDoc(doc, true)) return 1;
    // TRUE makes the replacement undoable. The caret ends up after the new text, so the next
    // forward search starts beyond it.
    SendMessageA(t->edit, EM_REPLACESEL, TRUE, LPARAM(gReplace));
    setDocModified(doc, true);
    return 0;
}

int replaceAllInDoc(DocInfo* doc) {
    PlatformTextObject* t = textOf(doc);
    const std::string find = gFind;
    if (t == nullptr || find.empty() || !okToModifyDoc(doc, true)) return 1;
    const std::string text = editText(t);
    std::string out;
    bool changed = false;
    // The result is built apart from the text being searched, so replacements are not searched
    // again: "a" replaced by "aa" turns "a-a" into "aa-aa".
    for (size_t i = 0; i < text.size();) {
        if (i + find.size() <= text.size() && sameText(text.substr(i, find.size()), find)) {
            out += gReplace;
            i += find.size();
            changed = true;
        } else {
            out += text[i++];
        }
    }
    // Without a match the control is left untouched, so neither the undo step nor the modified
    // state changes.
    if (!changed) return 1;
    SendMessageA(t->edit, EM_SETSEL, 0, -1);
    // One replacement of the whole text makes the command a single undo step. Setting the window
    // text instead would discard the undo step.
    SendMessageA(t->edit, EM_REPLACESEL, TRUE, LPARAM(out.c_str()));
    setDocModified(doc, true);
    return 0;
}

// Not finding the string is no failure of the command: the beep says it.
int doFindNext() {
    findInDoc(frontEditorDoc(), true);
    return 0;
}

int doFindPrevious() {
    findInDoc(frontEditorDoc(), false);
    return 0;
}

int doReplace() {
    return replaceInDoc(frontEditorDoc());
}

int doEnterFindStr() {
    char buffer[256];
    // The null keeps the other string. An empty selection therefore clears the find string, while
    // a refused one leaves it as it was.
    if (copySelectionToFindBuffer(frontEditorDoc(), buffer, true) == 0)
        setEditorFindStrings(buffer, nullptr, gCaseSensitive);
    return 0;
}

int doEnterReplaceStr() {
    char buffer[256];
    if (copySelectionToFindBuffer(frontEditorDoc(), buffer, true) == 0)
        setEditorFindStrings(nullptr, buffer, gCaseSensitive);
    return 0;
}

// The system's Find and Replace dialog, modeless, over the front editor
// window, which hears of its buttons (FINDMSGSTRING).
int runFindDlg(const char*, int) {
    DocInfo* doc = frontEditorDoc();
    if (doc == nullptr || doc->window == nullptr) return 1;
    // Just one dialog exists at a time. A second call brings it forward, still owned by the editor
    // window it was opened over.
    if (gFindWindow != nullptr && IsWindow(gFindWindow)) {
        SetActiveWindow(gFindWindow);
        return 0;
    }
    gFindDialog = FINDREPLACEA{};
    gFindDialog.lStructSize = sizeof gFindDialog;
    gFindDialog.hwndOwner = hwndOf(doc->window);
    gFindDialog.Flags = FR_DOWN | (gCaseSensitive ? FR_MATCHCASE : 0);
    gFindDialog.lpstrFindWhat = gFind;
    // The length counts the terminator, matching the limit in setEditorFindStrings.
    gFindDialog.wFindWhatLen = kMaxFindLength + 1;
    gFindDialog.lpstrReplaceWith = gReplace;
    gFindDialog.wReplaceWithLen = kMaxFindLength + 1;
    gFindWindow = ReplaceTextA(&gFindDialog);
    return gFindWindow != nullptr ? 0 : 1;
}

int canFindReplace() {
    return findReplaceState(frontEditorDoc());
}

// ---- the font and tab-size dialog -------------------------------------------------------------------

namespace {

constexpr int kTabSizeItem = 100;

// Carries the tab width into the font dialog and back. It belongs to runSetFontAndTabsDlg, which
// waits for the dialog.
struct FontTabsData {
    int tabWidth;
};

// The system's font dialog with a "Tab size:" field (item 100) added below
// its own items; OK with a tab size outside 1 to 16 is refused and the
// dialog stays open.
UINT_PTR CALLBACK fontTabsHookProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* cf = reinterpret_cast<CHOOSEFONTA*>(lParam);
        auto* data = reinterpret_cast<FontTabsData*>(cf->lCustData);
        // Later messages do not carry the CHOOSEFONTA pointer, so the data is stored with the
        // window for the OK button.
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, LONG_PTR(data));
        RECT r;
        GetWindowRect(hwnd, &r);
        const int grow = 34;
        RECT client;
        // Measured before the dialog grows, so client.bottom is the old lower edge. The field
        // added there ends 7 + 20 = 27 pixels below it, within the 34 gained.
        GetClientRect(hwnd, &client);
        SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top + grow,
                     SWP_NOMOVE | SWP_NOZORDER);
        HFONT font = HFONT(SendMessageA(hwnd, WM_GETFONT, 0, 0));
        HWND label = CreateWindowExA(0, "STATIC", "Tab size:", WS_CHILD | WS_VISIBLE, 12, client.bottom + 10,
                                     60, 16, hwnd, nullptr, state().instance, nullptr);
        HWND edit = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", std::to_string(data->tabWidth).c_str(),
                                    WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_NUMBER, 76, client.bottom + 7, 40,
                                    20, hwnd, HMENU(intptr_t(kTabSizeItem)), state().instance, nullptr);
        SendMessageA(label, WM_SETFONT, WPARAM(font), FALSE);
        SendMessageA(edit, WM_SETFONT, WPARAM(font), FALSE);
        SendMessageA(edit, EM_SETLIMITTEXT, 2, 0);
        // The script choice means nothing for a fixed-pitch editor font.
        for (int item : {1140, 1094})
            if (HWND h = GetDlgItem(hwnd, item)) ShowWindow(h, SW_HIDE);
        // Centred over the owner, halfway down.
        if (HWND owner = GetWindow(hwnd, GW_OWNER)) {
            RECT o;
            GetWindowRect(owner, &o);
            // Measured again because the dialog has grown since; the old rectangle would centre it
            // too low.
            GetWindowRect(hwnd, &r);
            SetWindowPos(hwnd, nullptr, o.left + ((o.right - o.left) - (r.right - r.left)) / 2,
                         o.top + ((o.bottom - o.top) - (r.bottom - r.top)) / 2, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER);
        }
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        auto* data = reinterpret_cast<FontTabsData*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        char text[8] = "";
        // The count includes the terminator, so this reads two digits, as many as the field
        // accepts.
        GetDlgItemTextA(hwnd, kTabSizeItem, text, 3);
        // An empty field gives 0 and is refused along with the other values out of range.
        const int width = std::atoi(text);
        if (width < 1 || width > 16) {
            MessageBoxA(hwnd, "Tab size must be in range 1-16.", "Tab Size", MB_OK | MB_ICONWARNING);
            SendDlgItemMessageA(hwnd, kTabSizeItem, EM_SETSEL, 0, -1);
            SetFocus(GetDlgItem(hwnd, kTabSizeItem));
            return TRUE; // the dialog stays open
        }
        // The FALSE returned after this lets the font dialog carry out OK itself.
        if (data != nullptr) data->tabWidth = width;
    }
    return FALSE;
}

void setEditTabWidth(HWND edit, int width) {
    // Tab stops are in dialog units, four to a character of the font.
    const int stop = 4 * width;
    // A count of 1 sets a stop at every multiple of this distance: a width of 8 gives stops every
    // 32 units. The control does not redraw by itself, hence the invalidation.
    SendMessageA(edit, EM_SETTABSTOPS, 1, LPARAM(&stop));
    InvalidateRect(edit, nullptr, TRUE);
}

} // namespace

// Returns 0 when the choice was applied, -1 when the dialog ended without one and 1 when there is
// no text object.
int runSetFontAndTabsDlg(DocInfo* doc) {
    PlatformTextObject* t = textOf(doc);
    if (t == nullptr) return 1;
    LOGFONTA lf{};
    HFONT current = HFONT(SendMessageA(t->edit, WM_GETFONT, 0, 0));
    // If the control's font cannot be described, the dialog starts from a stock fixed-pitch font.
    if (current == nullptr || GetObjectA(current, sizeof lf, &lf) == 0)
        GetObjectA(GetStockObject(ANSI_FIXED_FONT), sizeof lf, &lf);
    FontTabsData data{doc->tabWidth > 0 ? doc->tabWidth : 4};
    CHOOSEFONTA cf{};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = state().frame;
    cf.lpLogFont = &lf;
    cf.Flags = CF_SCREENFONTS | CF_ENABLEHOOK | CF_INITTOLOGFONTSTRUCT | CF_ANSIONLY | CF_FIXEDPITCHONLY |
               CF_FORCEFONTEXIST;
    cf.lpfnHook = fontTabsHookProc;
    cf.lCustData = LPARAM(&data);
    if (!ChooseFontA(&cf)) return -1;
    HFONT font = CreateFontIndirectA(&lf);
    if (font != nullptr) {
        // The control gets the new font before the old one is deleted, so it does not hold a
        // deleted font. A null t->font means that the shared stock font was in use, which must not
        // be deleted.
        SendMessageA(t->edit, WM_SETFONT, WPARAM(font), TRUE);
        if (t->font != nullptr) DeleteObject(t->font);
        t->font = font;
        std::snprintf(doc->fontName, sizeof doc->fontName, "%s", lf.lfFaceName);
        // iPointSize is in tenths of a point: 120 becomes 12, and 105 is cut to 10.
        doc->fontSize = cf.iPointSize / 10;
    }
    // The tab width is applied even when the font could not be made, in which case the old font
    // stays.
    doc->tabWidth = short(data.tabWidth);
    setEditTabWidth(t->edit, data.tabWidth);
    return 0;
}

void activateEditWindowNative(DocInfo* doc, bool activate) {
    // Only activation has work to do here; deactivating changes nothing.
    if (PlatformTextObject* t = textOf(doc); t != nullptr && activate) SetFocus(t->edit);
}

void destroyTextObject() {}

void adjustEditorScrollbars(DocInfo*, int) {}

void saveDocWindowInfo(DocInfo*) {}

int initializeEditDocExecution(DocInfo* doc) {
    PlatformTextObject* t = textOf(doc);
    if (t == nullptr) return 1;
    // Execution reads this LF copy, not the control. doc->contents points into the string, so it
    // must not be changed until finalizeEditDocExecution.
    t->snapshot = lfText(t);
    SendMessageA(t->edit, EM_SETREADONLY, TRUE, 0);
    doc->contents = t->snapshot.c_str();
    doc->contentsLength = long(t->snapshot.size());
    return 0;
}

void finalizeEditDocExecution(DocInfo* doc) {
    PlatformTextObject* t = textOf(doc);
    if (doc != nullptr) {
        // The document lets go of the text before the snapshot it points into is cleared, even if
        // the text object is gone.
        doc->contents = nullptr;
        doc->contentsLength = 0;
    }
    if (t == nullptr) return;
    t->snapshot.clear();
    // Ends the read-only state begun by initializeEditDocExecution, so each start needs its
    // matching end or the window stays locked.
    SendMessageA(t->edit, EM_SETREADONLY, FALSE, 0);
}

int printEditDoc() {
    DocInfo* doc = frontEditorDoc();
    PlatformTextObject* t = textOf(doc);
    // The text is taken from the control, so unsaved changes are printed too. Without a front
    // editor document the result is 1.
    return t != nullptr ? printEditorDocument(doc, hwndOf(doc->window), t->edit, false) : 1;
}
