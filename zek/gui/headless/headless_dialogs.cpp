// The headless platform: dialogs, their controls and lists, and the driver
// through which a test script plays the user in a dialog.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "zek/base/int_set.h"
#include "zek/gui/dialog_controls.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/headless/headless.h"
#include "zek/gui/headless/headless_state.h"
#include "zek/gui/window_records.h"
#include "zek/io/sounds.h"
#include "zek/io/user_activity.h"

using hl::state;

namespace {

// Runs dialogs without a screen: each is a set of controls in memory, built from a definition
// stored under its name and worked by a script the test has queued. createDlgNative builds the
// controls, runModalDlgLoop sends the opening messages and runs the script once, and
// disposeDlgWindow frees everything. The driver's actions change a control and then send the
// matching command or message, after which the framework's rules decide whether the dialog closes.
// A list keeps its rows in the DlgList and its selection in the control, so the two must be
// resized together. The definition must exist before the dialog is created, and a dialog without a
// script is cancelled and counted.
PlatformDialog* platformDialogOf(DlgInfo* dialog) {
    return dialog != nullptr ? dialog->dialogRef : nullptr;
}

// Gives null for a missing dialog as well as for an unknown item number. The functions below count
// on this to ignore such items quietly.
PlatformControl* itemOf(DialogRef dialog, int item) {
    if (dialog == nullptr) return nullptr;
    auto it = dialog->items.find(item);
    return it != dialog->items.end() ? it->second : nullptr;
}

// The radio group that item belongs to, or null.
PlatformControl* groupOfMember(DialogRef dialog, int item) {
    // A radio button does not know its group, so the groups are searched for one that lists it as
    // a member. The first match is taken.
    for (auto& [number, control] : dialog->items)
        if (control->kind == HlKind::RadioGroup &&
            std::find(control->radioMembers.begin(), control->radioMembers.end(), item) !=
                control->radioMembers.end())
            return control;
    return nullptr;
}

// Only marks the dialog as closed; the window and its controls stay until disposeDlgWindow. That
// lets a script still read the controls after the dialog has ended.
void closeDialog(DlgInfo* dialog, bool cancelled) {
    dialog->cancelled = cancelled;
    if (PlatformDialog* pd = platformDialogOf(dialog)) pd->closed = true;
}

// A click on a button of the dialog, by the event rules of the framework.
void buttonCommand(DlgInfo* dialog, int item) {
    // An item number of 0 stands for no such button, so it is kept from matching an unset default,
    // cancel or help item. If dlgOKAllowed refuses, the dialog stays open and nothing else is run
    // for the click.
    if (item == dialog->defaultItem && item != 0) {
        if (dlgOKAllowed(dialog)) closeDialog(dialog, false);
        return;
    }
    // Cancelling closes at once, without asking dlgOKAllowed or dlgDoneAllowed.
    if (item == dialog->cancelItem && item != 0) {
        closeDialog(dialog, true);
        return;
    }
    // Help is noted and shown, but the dialog stays open.
    if (item == dialog->helpInfo.item && item != 0) {
        if (PlatformDialog* pd = platformDialogOf(dialog)) pd->helpRequested = true;
        showHelpTopic(dialog->helpInfo.topic);
        return;
    }
    // Any other item runs its command first. Only then is dlgDoneAllowed asked, because the
    // command may be what finishes the dialog.
    handleUserDialogCmd(item, dialog);
    if (dlgDoneAllowed(dialog)) closeDialog(dialog, false);
}

// Sorts the item numbers in ascending order but does not move the selection flags along, so the
// caller must reset the selection afterwards, as movePairedListItems does through resizeList.
void sortRows(DlgList* list) {
    std::sort(list->rows, list->rows + list->rowCount);
}

} // namespace

// ---- definitions ----------------------------------------------------------------------------

void hlDefineDialog(const std::string& name, const std::vector<HlItemDef>& items, int helpItem) {
    std::vector<HlItemDef> all = items;
    // OK and Cancel are added only where the definition has no item with that number, so a
    // definition can give either button another kind or title.
    for (int button : {kDlgItemOK, kDlgItemCancel})
        if (std::none_of(all.begin(), all.end(), [button](const HlItemDef& d) { return d.item == button; }))
            all.push_back({button, HlKind::PushButton, button == kDlgItemOK ? "OK" : "Cancel"});
    // A second definition under the same name replaces the first.
    state().definitions[name] = {all, helpItem};
}

bool hlHaveDialogDefinition(const std::string& name) {
    return state().definitions.count(name) != 0;
}

// ---- dialogs ------------------------------------------------------------------------------------

int createDlgNative(DlgInfo* dialog, const char* windowName) {
    // All failures are found before anything is allocated, so a result of 1 leaves the dialog
    // without a window and with nothing to free.
    if (dialog == nullptr || windowName == nullptr) return 1;
    auto it = state().definitions.find(windowName);
    if (it == state().definitions.end()) return 1;
    auto* pd = new PlatformDialog;
    pd->dialog = dialog;
    // This link marks the window as part of a dialog record. hlReset reads it and takes such a
    // window off the list without deleting it.
    pd->window.dialog = pd;
    pd->window.title = windowName;
    for (const HlItemDef& def : it->second.first) {
        PlatformControl* c = hl::newControl(&pd->window, def.kind, def.item, def.title);
        c->dialog = pd;
        // The map is only an index for finding controls by number; the window's list owns them.
        pd->items[def.item] = c;
    }
    // The definition's help item fills a gap only: a help item the dialog already has is kept.
    if (it->second.second != 0 && dialog->helpInfo.item == 0)
        dialog->helpInfo.item = static_cast<int16_t>(it->second.second);
    // The order is top, left, bottom, right, so a dialog without a saved place stands at 100, 100
    // and is 400 wide and 300 high.
    GRect rect{100, 100, 400, 500};
    if ((dialog->flags & kDlgFlagRememberLoc) && dialog->windowKind != 0) {
        // A saved place is looked up only for a dialog that asks to be remembered and has a window
        // kind to look it up by. A result other than 0 is recorded in the window's flags as a
        // valid saved location.
        if (getSavedWindowLoc(dialog->windowKind, &rect, true, nullptr) != 0) {
            pd->window.content = rect;
            dialog->windowInfo->flags |= kWinFlagSavedLocValid;
        }
    }
    pd->window.content = rect;
    dialog->dialogRef = pd;
    setWindowInfoRef(&pd->window, dialog->windowInfo);
    hl::addWindow(&pd->window);
    if ((dialog->flags & kDlgFlagRememberLoc) != 0) forceWindowToOneScreen(&pd->window);
    return 0;
}

int runModalDlgLoop(DlgInfo* dialog) {
    PlatformDialog* pd = platformDialogOf(dialog);
    // A dialog that fails to initialise is cleaned up and never shown. Its script is not taken
    // from the queue, so it is still there for the next dialog of that name.
    if (sendDlgMessage(dialog, kDlgMsgInit, 0) != 0) {
        sendDlgMessage(dialog, kDlgMsgCleanUp, 0);
        return 1;
    }
    // Off while the controls get their first values, and on again before the pane and the window
    // are shown, so a handler can tell the two stages apart.
    dialog->ready = false;
    sendDlgMessage(dialog, kDlgMsgSetControls, 0);
    dialog->ready = true;
    if (dialog->paneInfo != nullptr) {
        // Tab values count from 1 and panes from 0, so pane 0 is shown as tab value 1.
        if (PlatformControl* tab = itemOf(pd, dialog->paneInfo->tabItem))
            tab->value = dialog->paneInfo->currentPane + 1;
        showCurrentDlgPane(dialog);
    }
    pd->window.visible = true;
    hl::bringToFront(&pd->window);
    sendDlgMessage(dialog, kDlgMsgShown, 0);

    // Scripts are matched by the window's title as it stands now. It starts out as the
    // definition's name, but the messages sent above may have changed it.
    const std::string name = pd->window.title;
    state().dialogsRun.push_back(name);
    auto& scripts = state().dialogScripts;
    // The first match is taken, so several scripts queued for one name are used in the order they
    // were queued.
    auto it = std::find_if(scripts.begin(), scripts.end(), [&](const auto& s) { return s.first == name; });
    if (it != scripts.end()) {
        // The script is moved out and its entry erased before it runs. It may open another dialog
        // or queue more scripts, and either would change the list under the iterator.
        HlDialogScript script = std::move(it->second);
        scripts.erase(it);
        HlDialogDriver driver(dialog);
        script(driver);
    } else {
        state().unscripted++;
    }
    // The script has returned, so nothing more can close the dialog; this keeps an open one from
    // reaching finishModalDialog.
    if (!pd->closed) closeDialog(dialog, true); // the script left it open: the user cancels
    pd->window.visible = false;
    return finishModalDialog(dialog);
}

// The window leaves the list before its memory goes. The info is detached and not freed here, and
// dialogRef is cleared last, so that later calls find no platform dialog and do nothing. Control
// pointers obtained earlier are invalid afterwards.
void disposeDlgWindow(DlgInfo* dialog) {
    PlatformDialog* pd = platformDialogOf(dialog);
    if (pd == nullptr) return;
    hl::removeWindow(&pd->window);
    pd->window.info = nullptr;
    hl::freeControls(&pd->window);
    delete pd;
    dialog->dialogRef = nullptr;
}

WindowRef getDlgWindowRef(DialogRef dialog) {
    return dialog != nullptr ? &dialog->window : nullptr;
}

ControlRef getDlgControl(DialogRef dialog, int item) {
    return itemOf(dialog, item);
}

// Acts on the dialog that encloses the topmost one, so the new dialog must already be on top when
// this is called. Without an enclosing dialog nothing happens. reenableParentDlg finds the parent
// in the same way, so it must be called while the inner dialog is still on top.
void disableParentDlg() {
    DlgInfo* top = topDialog();
    DlgInfo* parent = top != nullptr ? top->enclosing : nullptr;
    if (parent != nullptr && parent->dialogRef != nullptr) parent->dialogRef->window.enabled = false;
}

void reenableParentDlg() {
    DlgInfo* top = topDialog();
    DlgInfo* parent = top != nullptr ? top->enclosing : nullptr;
    if (parent != nullptr && parent->dialogRef != nullptr) parent->dialogRef->window.enabled = true;
}

void setDlgDefaultButtonNative(DlgInfo* dialog, int item) {
    if (PlatformDialog* pd = platformDialogOf(dialog)) pd->window.defaultButton = itemOf(pd, item);
}

// Takes the same path as a real click, so the dialog closes only if dlgOKAllowed agrees.
void simulateOKButtonClick(DlgInfo* dialog) {
    buttonCommand(dialog, dialog->defaultItem);
}

// Nothing is drawn, so the inversion is recorded as one redraw. A disabled button is not counted.
void invertDlgButton(DialogRef dialog, int item) {
    if (PlatformControl* c = itemOf(dialog, item); c != nullptr && c->enabled) c->redraws++;
}

ControlRef controlWithKeyboardFocus(DlgInfo* dialog) {
    PlatformDialog* pd = platformDialogOf(dialog);
    return pd != nullptr ? itemOf(pd, pd->focus) : nullptr;
}

void setActiveDlgPane(DlgInfo* dialog, int pane) {
    if (dialog->paneInfo == nullptr) return;
    if (PlatformControl* tab = itemOf(dialog->dialogRef, dialog->paneInfo->tabItem)) tab->value = pane + 1;
}

// Turns the tab's value, counted from 1, back into a pane counted from 0. A dialog that has panes
// but no tab control falls back to the stored current pane.
int getActiveDlgPane(DlgInfo* dialog) {
    if (dialog->paneInfo == nullptr) return 0;
    PlatformControl* tab = itemOf(dialog->dialogRef, dialog->paneInfo->tabItem);
    return tab != nullptr ? tab->value - 1 : dialog->paneInfo->currentPane;
}

void showDlgPaneItems(DlgInfo* dialog, int pane, bool show) {
    // The pane number is used as an array index below, so anything outside 0 to paneCount - 1 is
    // turned away here.
    if (dialog->paneInfo == nullptr || pane < 0 || pane >= dialog->paneInfo->paneCount) return;
    const DlgPaneRange& range = dialog->paneInfo->panes[pane];
    // The last item belongs to the range. Numbers in between that have no control are skipped, so
    // a range may have gaps.
    for (int item = range.firstItem; item <= range.lastItem; ++item)
        if (PlatformControl* c = itemOf(dialog->dialogRef, item)) c->visible = show;
}

int getActiveDlgEditTextItem(DlgInfo* dialog) {
    PlatformDialog* pd = platformDialogOf(dialog);
    if (pd == nullptr) return 0;
    PlatformControl* c = itemOf(pd, pd->focus);
    // Only an edit field counts: with the focus on a combo box or any other control the result is
    // 0.
    return c != nullptr && c->kind == HlKind::EditText ? pd->focus : 0;
}

void setDlgItemFocus(DialogRef dialog, int item) {
    if (dialog != nullptr && itemOf(dialog, item) != nullptr) dialog->focus = item;
}

MenuRef getDlgMenuRef(DialogRef dialog, int item, bool) {
    PlatformControl* c = itemOf(dialog, item);
    return c != nullptr ? c->menu : nullptr;
}

// Makes the control a menu control whatever its defined kind was. Menu values count from 1, so a
// value still at 0 is moved to the first entry, while a value set earlier is kept. Returns 1
// without a change when the control or the menu is missing.
int attachDlgMenuNative(DialogRef dialog, int item, MenuRef menu, bool dropDown) {
    PlatformControl* c = itemOf(dialog, item);
    if (c == nullptr || menu == nullptr) return 1;
    c->menu = menu;
    c->kind = dropDown ? HlKind::Dropdown : HlKind::Popup;
    c->minimum = 1;
    c->maximum = countMenuItems(menu);
    if (c->value < 1) c->value = 1;
    return 0;
}

void disposeDlgButtonMenu(DialogRef dialog, int item, int) {
    if (PlatformControl* c = itemOf(dialog, item)) c->menu = nullptr;
}

void vInitRadioGroupControl(DialogRef dialog, int groupItem, const int* members) {
    PlatformControl* group = itemOf(dialog, groupItem);
    if (group == nullptr) return;
    group->kind = HlKind::RadioGroup;
    // Cleared first, so that setting up a group again replaces its members and does not add to
    // them.
    group->radioMembers.clear();
    // The member list ends with a 0, so 0 cannot be a member. A null list gives an empty group.
    for (const int* m = members; m != nullptr && *m != 0; ++m)
        group->radioMembers.push_back(*m);
}

int centerAndBindForPairedLists(DialogRef, int, int, int) {
    return 0;
}

// ---- controls ---------------------------------------------------------------------------------------

void checkDlgItem(DialogRef dialog, int item, bool on) {
    if (PlatformControl* c = itemOf(dialog, item)) c->value = on ? 1 : 0;
}

bool isDlgItemChecked(DialogRef dialog, int item) {
    PlatformControl* c = itemOf(dialog, item);
    return c != nullptr && c->value != 0;
}

// The value is a position in the member list, counted from 0, and not an item number. With members
// 11, 12 and 13 a value of 1 checks item 12 and unchecks the others; a value of -1 unchecks all
// three.
void setDlgRadioGroupValue(DialogRef dialog, int groupItem, int value) {
    PlatformControl* group = itemOf(dialog, groupItem);
    if (group == nullptr) return;
    for (size_t i = 0; i < group->radioMembers.size(); ++i)
        checkDlgItem(dialog, group->radioMembers[i], int(i) == value);
}

// Returns the position of the first checked member, or -1 when none is checked or the group does
// not exist.
int getDlgRadioGroupValue(DialogRef dialog, int groupItem) {
    PlatformControl* group = itemOf(dialog, groupItem);
    if (group == nullptr) return -1;
    for (size_t i = 0; i < group->radioMembers.size(); ++i)
        if (isDlgItemChecked(dialog, group->radioMembers[i])) return int(i);
    return -1;
}

void setDlgPopupMenuValue(DialogRef dialog, int item, int value) {
    if (PlatformControl* c = itemOf(dialog, item)) c->value = value;
}

int getDlgPopupMenuValue(DialogRef dialog, int item) {
    PlatformControl* c = itemOf(dialog, item);
    return c != nullptr ? c->value : 0;
}

void setDlgDropdownMenuValueNative(DialogRef dialog, int item, int value) {
    setDlgPopupMenuValue(dialog, item, value);
}

int getDlgDropdownMenuValue(DialogRef dialog, int item) {
    return getDlgPopupMenuValue(dialog, item);
}

void setDlgCtlValue(DialogRef dialog, int item, int value) {
    if (PlatformControl* c = itemOf(dialog, item)) c->value = value;
}

int getDlgCtlValue(DialogRef dialog, int item) {
    PlatformControl* c = itemOf(dialog, item);
    return c != nullptr ? c->value : 0;
}

void setDlgEditText(DialogRef dialog, int item, const char* text) {
    if (PlatformControl* c = itemOf(dialog, item)) {
        c->text = text != nullptr ? text : "";
        c->redraws++;
    }
}

char* getDlgEditText(DialogRef dialog, int item, char* buffer, int bufferSize, bool strip) {
    PlatformControl* c = itemOf(dialog, item);
    // Null tells the caller that there was no text to fetch; the buffer is then left unwritten.
    if (c == nullptr || buffer == nullptr || bufferSize <= 0) return nullptr;
    std::string text = c->text;
    if (strip) {
        const size_t first = text.find_first_not_of(" \t");
        const size_t last = text.find_last_not_of(" \t");
        // The test for npos covers a text that is empty or all blanks, where there is no range to
        // cut out. For two spaces, "ab" and a tab, first is 2 and last is 3, which keeps 2
        // characters.
        text = first == std::string::npos ? "" : text.substr(first, last - first + 1);
    }
    // Copies at most bufferSize - 1 bytes and always ends the text with a zero.
    std::snprintf(buffer, size_t(bufferSize), "%s", text.c_str());
    return buffer;
}

void setDlgEditTextSelection(DialogRef dialog, int item, uint32_t selection) {
    if (PlatformControl* c = itemOf(dialog, item)) c->selection = selection;
}

uint32_t getDlgEditTextSelection(DialogRef dialog, int item) {
    PlatformControl* c = itemOf(dialog, item);
    return c != nullptr ? c->selection : 0;
}

void selectDlgTextItem(DialogRef dialog, int item) {
    PlatformControl* c = itemOf(dialog, item);
    if (c == nullptr) return;
    dialog->focus = item;
    // The start is 0 and the end, in the high 16 bits, is the length, so the whole text is
    // selected: 5 characters give 0x00050000.
    c->selection = uint32_t(c->text.size()) << 16;
}

void setDlgStaticText(DialogRef dialog, int item, const char* text) {
    // Static text lives in the title, not in the text field; HlDialogDriver::text reads it from
    // there for anything but edit fields and combo boxes.
    if (PlatformControl* c = itemOf(dialog, item)) c->title = text != nullptr ? text : "";
}

void setDlgButtonTitle(DialogRef dialog, int item, const char* text) {
    setDlgStaticText(dialog, item, text);
}

void setDlgItemToSmallFont(DialogRef dialog, int item, bool flag) {
    if (PlatformControl* c = itemOf(dialog, item)) c->smallFont = flag;
}

void appendComboBoxItem(DialogRef dialog, int item, const char* text) {
    if (PlatformControl* c = itemOf(dialog, item)) c->comboItems.emplace_back(text != nullptr ? text : "");
}

void enableDlgItem(DialogRef dialog, int item, bool enable) {
    PlatformControl* c = itemOf(dialog, item);
    if (c == nullptr) return;
    c->enabled = enable;
    // A radio group passes the change on to its buttons. For other controls the member list is
    // empty and the loop does nothing. A group must not contain itself, or this would not end.
    for (int member : c->radioMembers)
        enableDlgItem(dialog, member, enable);
}

bool isDlgItemEnabled(DialogRef dialog, int item) {
    PlatformControl* c = itemOf(dialog, item);
    return c != nullptr && c->enabled;
}

void showDlgItem(DialogRef dialog, int item, bool show) {
    if (PlatformControl* c = itemOf(dialog, item)) c->visible = show;
}

void setDlgItemBoundsCGRect(DialogRef dialog, int item, GRectF rect) {
    if (PlatformControl* c = itemOf(dialog, item)) c->boundsF = rect;
}

void setSliderRange(ControlRef control, int minimum, int maximum) {
    if (control == nullptr) return;
    control->minimum = minimum;
    control->maximum = maximum;
}

void setSliderPosition(ControlRef control, int position) {
    // The upper limit is raised to the minimum if the range is reversed, since std::clamp needs
    // ordered limits. In a range of 0 to 10, a position of 14 is stored as 10.
    if (control != nullptr)
        control->value = std::clamp(position, control->minimum, std::max(control->minimum, control->maximum));
}

int getSliderPosition(ControlRef control) {
    return control != nullptr ? control->value : 0;
}

void installSliderCallbackHandler(ControlRef control) {
    // With this set, HlDialogDriver::drag reports each position on the way; otherwise only the end
    // of the drag is reported.
    if (control != nullptr) control->tracking = true;
}

int getVennControlValue(ControlRef control) {
    return control != nullptr ? control->value : 0;
}

void setVennControlValue(ControlRef control, int value) {
    // Each of the low three bits stands for one region, and higher bits are dropped: 13 is stored
    // as 5.
    if (control != nullptr) control->value = value & 7;
}

int setupVennControl(ControlRef control) {
    if (control != nullptr) control->kind = HlKind::Venn;
    return 0;
}

void setVennControlLabels(ControlRef control, const char* left, const char* right) {
    if (control == nullptr) return;
    control->vennLabels[0] = left != nullptr ? left : "";
    control->vennLabels[1] = right != nullptr ? right : "";
}

void setVennControlEnabledRegions(ControlRef control, int mask) {
    if (control != nullptr) control->vennEnabled = mask & 7;
}

int getVennControlEnabledRegions(ControlRef control) {
    return control != nullptr ? control->vennEnabled : 0;
}

int setupGridControlNative() {
    return 0;
}

// The drawn grid is the whole control: no frame around it.
void sizeGridControlNative(DialogRef dialog, int item, int width, int height) {
    if (PlatformControl* c = itemOf(dialog, item)) {
        c->boundsF.width = float(width);
        c->boundsF.height = float(height);
    }
}

// ---- lists ------------------------------------------------------------------------------------------

int initDlgList(DlgList* list, DlgInfo* dialog, int item, uint32_t flags) {
    PlatformControl* c = itemOf(dialog->dialogRef, item);
    if (c == nullptr) return 1;
    c->kind = HlKind::List;
    c->list = list;
    c->listFlags = flags;
    // The list and its control point to each other. This has to be set before resizeList, which
    // returns without doing anything for a list that has no control.
    list->control = c;
    c->userData = list;
    resizeList(list, list->rowCount);
    return 0;
}

// Sets the control's row count and drops the whole selection, since old positions may no longer
// mean the same rows. The DlgList's own rows and count are not changed, so the caller must bring
// those up to date itself.
void resizeList(DlgList* list, uint32_t rowCount) {
    if (list == nullptr || list->control == nullptr) return;
    list->control->rowCount = rowCount;
    list->control->selected.assign(rowCount, false);
    list->control->redraws++;
}

void select1ListRow(DlgList* list, uint32_t row, bool select) {
    if (list == nullptr || list->control == nullptr || row >= list->control->rowCount) return;
    PlatformControl* c = list->control;
    // In a list with single selection the old row is cleared first, but only when selecting;
    // deselecting a row leaves the others as they are.
    if (select && (c->listFlags & kDlgListSingleSelection)) c->selected.assign(c->rowCount, false);
    c->selected[row] = select;
    // Called after the flags have changed, so that it works from the new selection.
    updateSelectionFlags(list);
}

void selectAllListRows(DlgList* list) {
    if (list == nullptr || list->control == nullptr) return;
    list->control->selected.assign(list->control->rowCount, true);
    updateSelectionFlags(list);
}

void deselectAllListRows(DlgList* list) {
    if (list == nullptr || list->control == nullptr) return;
    list->control->selected.assign(list->control->rowCount, false);
    updateSelectionFlags(list);
}

uint32_t countSelectedListRows(DlgList* list) {
    if (list == nullptr || list->control == nullptr) return 0;
    return uint32_t(std::count(list->control->selected.begin(), list->control->selected.end(), true));
}

bool isListRowSelected(uint32_t row, DlgList* list) {
    return list != nullptr && list->control != nullptr && row < list->control->rowCount &&
           list->control->selected[row];
}

void forceDlgListUpdate(DlgList* list) {
    if (list == nullptr || list->control == nullptr) return;
    PlatformControl* c = list->control;
    // scrolledTo goes back to the first row, which is where it stays when nothing is selected.
    c->redraws++;
    c->scrolledTo = 0;
    // The selected row that comes first: by name when the list is sorted by
    // name, else the smallest item number.
    bool found = false;
    std::string best;
    for (uint32_t r = 0; r < c->rowCount; ++r) {
        if (!c->selected[r]) continue;
        if (c->listFlags & kDlgListSortable) {
            char cell[256] = "";
            if (list->rowText != nullptr) list->rowText(c, list->rows[r], 1, cell, sizeof cell);
            std::string name = cell;
            // Names are compared in lower case, so "alpha" comes before "Beta", which plain
            // character order would reverse.
            std::transform(name.begin(), name.end(), name.begin(), ::tolower);
            if (!found || name < best) {
                best = name;
                c->scrolledTo = r;
            }
        } else if (!found || list->rows[r] < list->rows[c->scrolledTo]) {
            // Here rows holds item numbers while r is a position: with items 9 and 4 selected at
            // rows 0 and 1, row 1 is chosen.
            c->scrolledTo = r;
        }
        // Until this is set, scrolledTo is just 0 and may be a row that is not selected, so the
        // first selected row is taken without a comparison.
        found = true;
    }
}

// Moves the selected rows from one list to the other. With 4, 7 and 9 in the source, 7 selected
// and 5 in the destination, the source ends as 4 and 9 and the destination as 5 and 7. The
// destination must have a control too for its selection to be reset.
void movePairedListItems(DlgList* source, DlgList* destination) {
    if (source == nullptr || destination == nullptr || source->control == nullptr) return;
    // The rows that stay are packed into the same array. kept is never ahead of r, so no row is
    // overwritten before it has been read.
    uint32_t kept = 0;
    for (uint32_t r = 0; r < source->rowCount; ++r) {
        const uint32_t item = source->rows[r];
        // Rows that no longer fit into the destination stay in the source even though they are
        // selected. The selection is still the old one here, since resizeList runs only after the
        // loop.
        if (isListRowSelected(r, source) && destination->rowCount < destination->capacity) {
            destination->rows[destination->rowCount++] = item;
            // Rows hold item numbers counted from 1 while the sets count from 0, so item 7 is
            // member 6.
            if (source->members != nullptr) removeItemFromSet(source->members, item - 1);
            if (destination->members != nullptr) addItemToSet(destination->members, item - 1);
        } else {
            source->rows[kept++] = item;
        }
    }
    source->rowCount = kept;
    // Only the destination needs sorting, because new rows were added at its end; the source keeps
    // the order it had.
    sortRows(destination);
    // Both selections are cleared, since positions in either list may now stand for other items.
    // The counts must be final by this point.
    resizeList(source, source->rowCount);
    resizeList(destination, destination->rowCount);
    updateSelectionFlags(source);
    updateSelectionFlags(destination);
}

void deleteDlgListNative(DlgList* list) {
    // Cuts the control's link to the list, so that the driver, which tests this pointer, no longer
    // reaches a list that is being deleted.
    if (list != nullptr && list->control != nullptr) list->control->list = nullptr;
}

void resizeNumberedLists(DlgInfo* dialog) {
    for (uint32_t i = 0; dialog != nullptr && i < dialog->listCount; ++i)
        if (DlgList* list = getDlgList(dialog, i); list != nullptr && list->control != nullptr)
            list->control->redraws++;
}

// ---- the driver -------------------------------------------------------------------------------------

HlDialogDriver::HlDialogDriver(DlgInfo* dialog) : dialog_(dialog) {}

const std::string& HlDialogDriver::name() const {
    return dialog_->dialogRef->window.title;
}

PlatformControl* HlDialogDriver::control(int item) const {
    return itemOf(dialog_->dialogRef, item);
}

// False once the dialog is marked closed, and also after its window has been freed. The driver's
// actions ask this first, so the rest of a script runs without effect after the dialog ends.
bool HlDialogDriver::open() const {
    return dialog_->dialogRef != nullptr && !dialog_->dialogRef->closed;
}

// The item command of a control and message 5: what any change of a
// control leads to.
void HlDialogDriver::itemCommand(int item) {
    if (!open()) return;
    // While events are suppressed the action is answered with a sound and no command is run. A
    // value the caller has already set stays set.
    if (dlgEventsSuppressed()) {
        oopsSound();
        return;
    }
    buttonCommand(dialog_, item);
}

// A key released in an edit field: the item command of the focused field,
// then message 5.
void HlDialogDriver::keyReleased(int item) {
    if (!open()) return;
    if (dlgEventsSuppressed()) {
        oopsSound();
        return;
    }
    // A field with an entry in the dialog's command table gets its own command, which may also
    // finish the dialog. Any other field only causes the general message that a control has
    // changed.
    bool bound = false;
    for (uint32_t i = 0; i < dialog_->itemCmdCount; ++i)
        if (dialog_->itemCmds[i].item == item) bound = true;
    if (bound) {
        handleUserDialogCmd(item, dialog_);
        if (dlgDoneAllowed(dialog_)) closeDialog(dialog_, false);
    } else {
        sendDlgMessage(dialog_, kDlgMsgControlChanged, 0);
    }
}

// Replaces the whole text in one step and reports a single key, where type reports one for each
// character. Disabled fields are left alone.
void HlDialogDriver::setText(int item, const std::string& text) {
    PlatformControl* c = control(item);
    if (c == nullptr || !c->enabled || !open()) return;
    dialog_->dialogRef->focus = item;
    c->text = text;
    // Start and end are both the length, which puts the caret behind the text: 3 characters give
    // 0x00030003.
    c->selection = uint32_t(text.size()) | uint32_t(text.size()) << 16;
    keyReleased(item);
}

void HlDialogDriver::type(int item, const std::string& text) {
    PlatformControl* c = control(item);
    if (c == nullptr || !c->enabled || !open()) return;
    dialog_->dialogRef->focus = item;
    for (char ch : text) {
        // The caret is read again for each character and held within the text, because the command
        // run for the previous key may have changed either one.
        size_t caret = std::min<size_t>(c->selection & 0xFFFF, c->text.size());
        const size_t end = std::min<size_t>(std::max<size_t>(c->selection >> 16, caret), c->text.size());
        // Replaces the selected part, or inserts when nothing is selected. Typing x over
        // characters 1 to 3 of "abcd" gives "axd", with the caret at 2.
        c->text.replace(caret, end - caret, 1, ch);
        caret++;
        c->selection = uint32_t(caret) | uint32_t(caret) << 16;
        keyReleased(item);
        // The command may have closed the dialog, in which case the remaining characters are
        // dropped.
        if (!open()) return;
    }
}

void HlDialogDriver::backspace(int item) {
    PlatformControl* c = control(item);
    if (c == nullptr || !c->enabled || !open()) return;
    size_t caret = std::min<size_t>(c->selection & 0xFFFF, c->text.size());
    // At the start of the text there is nothing to delete, and no key is reported either.
    if (caret == 0) return;
    // Deletes the character before the caret: "abc" with the caret at 2 becomes "ac" with the
    // caret at 1.
    c->text.erase(caret - 1, 1);
    caret--;
    c->selection = uint32_t(caret) | uint32_t(caret) << 16;
    keyReleased(item);
}

void HlDialogDriver::click(int item) {
    PlatformControl* c = control(item);
    if (c == nullptr || !c->enabled || !c->visible || !open()) return;
    // Checked here as well as in itemCommand, because the value is changed in between; a click
    // that is refused must not toggle the box.
    if (dlgEventsSuppressed()) {
        oopsSound();
        return;
    }
    switch (c->kind) {
    case HlKind::CheckBox:
        c->value = c->value != 0 ? 0 : 1;
        break;
    case HlKind::RadioButton:
        // Every member is set, so exactly the clicked button ends up on. The function then returns
        // early, because the command is sent for the group and not for the button.
        if (PlatformControl* group = groupOfMember(dialog_->dialogRef, item)) {
            for (int m : group->radioMembers)
                checkDlgItem(dialog_->dialogRef, m, m == item);
            // A member's click is the group's command.
            itemCommand(group->item);
            return;
        }
        // A button outside any group can be switched on by a click but not off again.
        c->value = 1;
        break;
    default:
        break;
    }
    itemCommand(item);
}

void HlDialogDriver::pick(int item, int value) {
    PlatformControl* c = control(item);
    if (c == nullptr || !c->enabled || !open()) return;
    c->value = value;
    // Values count from 1 and the item array from 0, so picking 2 copies comboItems[1]. A value
    // outside the list is stored but leaves the text alone.
    if (c->kind == HlKind::ComboBox && value >= 1 && size_t(value) <= c->comboItems.size())
        c->text = c->comboItems[size_t(value - 1)];
    itemCommand(item);
}

// The given rows replace the old selection. Rows beyond the end are ignored by select1ListRow, and
// in a list with single selection the last valid one wins. One command is sent at the end, however
// many rows were given.
void HlDialogDriver::selectRows(int item, const std::vector<uint32_t>& rows) {
    PlatformControl* c = control(item);
    if (c == nullptr || c->list == nullptr || !open()) return;
    deselectAllListRows(c->list);
    for (uint32_t r : rows)
        select1ListRow(c->list, r, true);
    c->list->doubleClicked = false;
    itemCommand(item);
}

void HlDialogDriver::doubleClickRow(int item, uint32_t row) {
    PlatformControl* c = control(item);
    if (c == nullptr || c->list == nullptr || !open()) return;
    deselectAllListRows(c->list);
    select1ListRow(c->list, row, true);
    // Set only for the length of the command, so the handler can tell a double click from a plain
    // selection.
    c->list->doubleClicked = true;
    itemCommand(item);
    // The command may have detached the list from its control, so the link is tested again before
    // the flag is cleared.
    if (c->list != nullptr) c->list->doubleClicked = false;
}

void HlDialogDriver::clickRegion(int item, int region) {
    PlatformControl* c = control(item);
    if (c == nullptr || c->kind != HlKind::Venn || !c->enabled || !c->visible || !open()) return;
    // The region is a bit mask; a click on a region that is not enabled changes nothing and sends
    // no command.
    if ((c->vennEnabled & region) == 0) return;
    // Toggles the region and leaves the others alone: a value of 5 with region 1 becomes 4, and a
    // second click brings back 5.
    c->value ^= region & 7;
    itemCommand(item);
}

// Each position is held within the slider's range and, if tracking is installed, reported as it is
// passed. The item command comes once, when the drag ends.
void HlDialogDriver::drag(int item, const std::vector<int>& positions) {
    PlatformControl* c = control(item);
    if (c == nullptr || !c->enabled || !open()) return;
    for (int p : positions) {
        setSliderPosition(c, p);
        if (c->tracking) dlgSliderTracked(c);
    }
    itemCommand(item);
}

void HlDialogDriver::choosePane(int pane) {
    if (dialog_->paneInfo == nullptr) return;
    PlatformControl* tab = control(dialog_->paneInfo->tabItem);
    if (tab == nullptr || !open()) return;
    // Only the tab's value is set, counted from 1; switching the items is left to the command sent
    // next.
    tab->value = pane + 1;
    itemCommand(tab->item);
}

// Returns whether the dialog is closed afterwards, so a test can see that OK was refused. A dialog
// that was already closed gives true, and suppressed events give false.
bool HlDialogDriver::pressOK() {
    if (!open()) return true;
    if (dlgEventsSuppressed()) {
        oopsSound();
        return false;
    }
    // If the dialog has no default item, the OK button is used. It does not then match the default
    // item in buttonCommand, so dlgOKAllowed is not asked.
    buttonCommand(dialog_, dialog_->defaultItem != 0 ? dialog_->defaultItem : kDlgItemOK);
    return !open();
}

// Closes directly and not through buttonCommand, so it works even for a dialog without a cancel
// item.
void HlDialogDriver::pressCancel() {
    if (!open()) return;
    if (dlgEventsSuppressed()) {
        oopsSound();
        return;
    }
    closeDialog(dialog_, true);
}

void HlDialogDriver::pressHelp() {
    if (open() && dialog_->helpInfo.item != 0) itemCommand(dialog_->helpInfo.item);
}

void HlDialogDriver::pressCancelKey() {
    if (!open()) return;
    // While events are suppressed the key does not close the dialog and makes no sound, unlike the
    // button: it sets the aborted status.
    if (dlgEventsSuppressed()) {
        setAbortedStatus(1);
        return;
    }
    if (dialog_->flags & kDlgFlagCancelKeys)
        closeDialog(dialog_, false); // a single-button dialog ends as with OK, unvalidated
    else
        closeDialog(dialog_, true);
}

void HlDialogDriver::resize(int width, int height) {
    if (!open()) return;
    // The window gets its new size first, so that dlgWindowResized can lay things out from it.
    sizeWindow(getDlgInfoWindowRef(dialog_), width, height, true);
    dlgWindowResized(dialog_);
}

std::string HlDialogDriver::text(int item) const {
    PlatformControl* c = control(item);
    if (c == nullptr) return "";
    // Edit fields and combo boxes hold what the user changes in text; the wording of all other
    // controls is in title.
    return c->kind == HlKind::EditText || c->kind == HlKind::ComboBox ? c->text : c->title;
}

bool HlDialogDriver::checked(int item) const {
    PlatformControl* c = control(item);
    return c != nullptr && c->value != 0;
}

int HlDialogDriver::value(int item) const {
    PlatformControl* c = control(item);
    // A radio group reads as its selected member, counted from 0.
    if (c != nullptr && c->kind == HlKind::RadioGroup && !c->radioMembers.empty())
        return getDlgRadioGroupValue(dialog_->dialogRef, item);
    return c != nullptr ? c->value : 0;
}

bool HlDialogDriver::enabled(int item) const {
    PlatformControl* c = control(item);
    return c != nullptr && c->enabled;
}

bool HlDialogDriver::visible(int item) const {
    PlatformControl* c = control(item);
    return c != nullptr && c->visible;
}

int HlDialogDriver::focus() const {
    return dialog_->dialogRef != nullptr ? dialog_->dialogRef->focus : 0;
}

uint32_t HlDialogDriver::rowCount(int item) const {
    PlatformControl* c = control(item);
    return c != nullptr ? c->rowCount : 0;
}

std::string HlDialogDriver::rowText(int item, uint32_t row, int column) const {
    PlatformControl* c = control(item);
    // The row is used as an index below, so it is checked against the list's own count. A list
    // without a text function gives an empty string.
    if (c == nullptr || c->list == nullptr || row >= c->list->rowCount || c->list->rowText == nullptr)
        return "";
    char cell[256] = "";
    c->list->rowText(c, c->list->rows[row], column, cell, sizeof cell);
    return cell;
}

// The rows come back in ascending order, whatever order they were selected in.
std::vector<uint32_t> HlDialogDriver::selectedRows(int item) const {
    std::vector<uint32_t> rows;
    PlatformControl* c = control(item);
    if (c == nullptr) return rows;
    for (uint32_t r = 0; r < c->rowCount; ++r)
        if (c->selected[r]) rows.push_back(r);
    return rows;
}

uint32_t HlDialogDriver::scrolledTo(int item) const {
    PlatformControl* c = control(item);
    return c != nullptr ? c->scrolledTo : 0;
}

std::string HlDialogDriver::popupText(int item, int row) const {
    PlatformControl* c = control(item);
    if (c == nullptr || c->menu == nullptr) return "";
    char text[256] = "";
    getMenuItemText(c->menu, row, text);
    return text;
}

// Must be called before the dialog opens. The script is used once, so a dialog that opens twice
// needs two entries.
void hlExpectDialog(const std::string& name, HlDialogScript script) {
    state().dialogScripts.emplace_back(name, std::move(script));
}

const std::vector<std::string>& hlDialogsRun() {
    return state().dialogsRun;
}

// Counts alerts, queries, dialogs and font dialogs that came up with nothing queued for them. A
// test can compare it with 0 to catch one it did not expect.
int hlUnscriptedCount() {
    return state().unscripted;
}

// ---- the font dialog ---------------------------------------------------------------------------

namespace {

FontChoice makeChoice(const std::string& name, int size, bool bold, bool italic) {
    FontChoice font{};
    // A name longer than the array is cut, and the result is always terminated.
    std::snprintf(font.name, sizeof font.name, "%s", name.c_str());
    font.size = size;
    font.bold = bold;
    font.italic = italic;
    return font;
}

} // namespace

// Hands a trial font to the caller's function but does not store it as the choice. After a
// decision it does nothing.
void HlFontDialogDriver::apply(const std::string& name, int size, bool bold, bool italic) {
    if (decided) return;
    const FontChoice font = makeChoice(name, size, bold, italic);
    if (applyFxn != nullptr) applyFxn(font, data);
}

// The first choice stands, since later calls return at once when a decision has been made.
void HlFontDialogDriver::choose(const std::string& name, int size, bool bold, bool italic) {
    if (decided) return;
    chosen = makeChoice(name, size, bold, italic);
    decided = accepted = true;
}

// Does not look at decided, so a cancel after choose withdraws the choice.
void HlFontDialogDriver::cancel() {
    decided = true;
    accepted = false;
}

void hlExpectFontDialog(HlFontDialogScript script) {
    state().fontScripts.push_back(std::move(script));
}

// Returns 0 when a font was chosen and 1 otherwise. With no script queued the dialog counts as
// cancelled, and as unscripted.
int runFontDlg(WindowRef, FontChoice* choice, FontApplyFxn apply, void* data) {
    if (choice == nullptr) return 1;
    auto& scripts = state().fontScripts;
    if (scripts.empty()) {
        state().unscripted++;
        return 1;
    }
    // Taken out of the queue before it runs, so that the script may queue another one itself.
    HlFontDialogScript script = std::move(scripts.front());
    scripts.pop_front();
    HlFontDialogDriver driver(*choice);
    driver.applyFxn = apply;
    driver.data = data;
    script(driver);
    // The caller's font is overwritten only on acceptance, so after a cancel it still has its old
    // value. Trial fonts already passed to the apply function are not taken back here.
    if (!driver.accepted) return 1;
    *choice = driver.chosen;
    return 0;
}
