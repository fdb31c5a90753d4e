// Popup buttons of the Windows layer: an owner-drawn dialog button that
// shows a menu when clicked and keeps the entry chosen from it.  A button
// of the caption kind shows its own caption (a titled drop-down such as
// "CharSets"); one of the choice kind shows the text of the chosen entry.
#pragma once

#include <windows.h>

#include <cstdint>

constexpr int32_t kPopupButtonCaption = 12345; // shows its own caption
constexpr int32_t kPopupButtonChoice = 12346;  // shows the chosen entry

// The record of a popup button, kept in the button's GWLP_USERDATA from
// attachPopupButton until the button is destroyed.
struct PopupButton {
    int32_t kind;
    HWND dialog;
    HMENU menu; // entry command ids are set to their 1-based positions
    int item;
    WNDPROC previous; // the button's own window procedure
    HANDLE theme;     // of the "Button" theme class, or null
    void (*draw)(PopupButton* record, const DRAWITEMSTRUCT* draw);
    int value; // the chosen entry, 1-based; 0 before any choice
    uint8_t pressed;
    uint8_t hot; // the pointer is over the button
};

// Makes the owner-drawn button a popup button of kind over menu (or gives a
// popup button that menu and kind): 0, or 1 when there is no button or no
// record could be made.
int attachPopupButton(HWND dialog, HWND button, HMENU menu, int32_t kind);
// The button's popup record, or null when it is no popup button.
PopupButton* popupButtonOf(HWND button);
// Stores the value and repaints the button; nothing without a record.
void setPopupButtonValue(HWND button, int value);

// WM_DRAWITEM of a button, for a dialog procedure or a hook: true when the
// button is a popup button and was drawn.
bool drawOwnerDrawnButton(const DRAWITEMSTRUCT* draw);
// Draws an owner-drawn popup button that has no menu (none was attached):
// its caption and arrow, so that it does not show as a hole in the dialog.
void drawPopupButtonWithoutMenu(const DRAWITEMSTRUCT* draw);

// Checks entry n (1-based position) of the menu and unchecks all others.
void checkOnlyMenuItem(HMENU menu, int n);

LRESULT CALLBACK popupButtonWndProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam);
