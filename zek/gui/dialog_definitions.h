// The definitions of dialogs as item tables: each control of a dialog by its
// item number, kind and caption.  The program's dialogs are defined once in
// these terms (src/gui); each platform makes its dialog windows from them
// (the headless platform as records, the Windows layer as dialog templates
// laid out from the table).
#pragma once

#include <string>
#include <vector>

enum class HlKind {
    PushButton,
    CheckBox,
    RadioButton,
    RadioGroup, // stands for its member buttons
    EditText,
    StaticText,
    Popup,    // a pop-up menu (value = 1-based row)
    Dropdown, // a button with a menu
    ComboBox,
    List,
    Slider,
    UpDown,
    Tab,  // a tab control (value = 1-based pane)
    Venn, // the Venn-diagram control (value = bit mask)
    Busy, // a busy indicator
    ScrollBar,
    Pane,     // an output or text pane
    PageGrid, // the page grid control (value = rows × 256 + columns)
};

// One control of a dialog definition.
struct HlItemDef {
    int item;
    HlKind kind;
    const char* title; // or null
};

// Defines (or replaces) the dialog named name: its controls by item number.
// Item 1 (OK) and item 2 (Cancel) are added as push buttons when missing.
// helpItem names the Help button (0: none).
void hlDefineDialog(const std::string& name, const std::vector<HlItemDef>& items, int helpItem = 0);
bool hlHaveDialogDefinition(const std::string& name);
