// The Windows layer: dialogs made from their item tables as in-memory dialog
// templates, their modal loop by the framework's event rules, the controls
// of dialogs, and the font dialog (the dialog lists are in win_lists.cpp).
//
// A template lays the items out in lines, a label beside its field, the
// lines in columns; tab panes stacked in the same place inside the tab
// control; OK and Cancel at the bottom right.  The controls get their item
// numbers as ids.
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "zek/base/int_set.h"
#include "zek/gui/dialog_controls.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/platform_app.h"
#include "zek/gui/window_records.h"
#include "zek/gui/windows/win_lists.h"
#include "zek/gui/windows/win_page_grid.h"
#include "zek/gui/windows/win_popup_button.h"
#include "zek/gui/windows/win_program.h"
#include "zek/gui/windows/win_resources.h"
#include "zek/gui/windows/win_state.h"
#include "zek/gui/windows/win_venn.h"
#include "zek/io/user_activity.h"

using win::state;

namespace {

struct Definition {
    std::vector<HlItemDef> items;
    std::vector<std::string> titles; // owned copies
    int helpItem = 0;
};
std::map<std::string, Definition>& definitions() {
    static std::map<std::string, Definition> d;
    return d;
}

// ---- templates -------------------------------------------------------------------------------

class TemplateWriter {
  public:
    void align() {
        while (bytes_.size() % 4 != 0)
            bytes_.push_back(0);
    }
    void word(uint16_t w) {
        bytes_.push_back(uint8_t(w & 0xFF));
        bytes_.push_back(uint8_t(w >> 8));
    }
    void dword(uint32_t d) {
        word(uint16_t(d & 0xFFFF));
        word(uint16_t(d >> 16));
    }
    void text(const char* s) {
        wchar_t wide[512];
        const int n = MultiByteToWideChar(CP_UTF8, 0, s != nullptr ? s : "", -1, wide, 512);
        for (int i = 0; i < std::max(n, 1); ++i)
            word(n > 0 ? uint16_t(wide[i]) : 0);
    }
    std::vector<uint8_t>& bytes() { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
};

struct Placed {
    const HlItemDef* def;
    short x, y, cx, cy;
    bool hidden = false; // made without WS_VISIBLE
};

// ---- the layout of a template ------------------------------------------------------------------
//
// The items are placed in lines, in the order of the table (or the dialog's
// placement order): a field (edit text, pop-up, combo box, arrows) stands on
// the line of the item before it, so a label, check box or radio button
// comes before its field, and a label after a field stays on its line as
// its unit.  A radio group whose buttons take several lines stands in a
// frame (its group box) with its heading on the frame's top edge; fields
// after the captions of lines one under the other are aligned.  Lines fill
// columns of about equal height.  A tabbed dialog's
// panes are laid out one over the other inside the tab control; OK, Cancel,
// Help and Defaults stand in a row at the bottom.  All sizes are dialog
// units of the template's font.

constexpr int kMarginDlu = 7;  // round the dialog and inside a tab control
constexpr int kGapDlu = 4;     // between items on a line
constexpr int kLineGapDlu = 3; // between lines
constexpr int kTextDlu = 8;    // one line of text
constexpr int kTabStripDlu = 16;

// Text widths in dialog units, measured in the template's font.
class TextMeasure {
  public:
    TextMeasure() {
        dc_ = CreateCompatibleDC(nullptr);
        if (dc_ == nullptr) return;
        font_ = CreateFontA(-MulDiv(8, GetDeviceCaps(dc_, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                            FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                            DEFAULT_PITCH | FF_DONTCARE, "MS Shell Dlg");
        if (font_ != nullptr) old_ = SelectObject(dc_, font_);
        // The dialog base unit: the average width of the letters.
        SIZE letters{};
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        if (GetTextExtentPoint32A(dc_, alphabet, 52, &letters) && letters.cx > 0)
            baseX_ = (letters.cx / 26 + 1) / 2;
        TEXTMETRICA tm{};
        if (GetTextMetricsA(dc_, &tm) && tm.tmHeight > 0) baseY_ = int(tm.tmHeight);
    }
    ~TextMeasure() {
        if (dc_ == nullptr) return;
        if (old_ != nullptr) SelectObject(dc_, old_);
        if (font_ != nullptr) DeleteObject(font_);
        DeleteDC(dc_);
    }
    TextMeasure(const TextMeasure&) = delete;
    TextMeasure& operator=(const TextMeasure&) = delete;

    int width(const std::string& text) const {
        if (text.empty()) return 0;
        wchar_t wide[512];
        const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide, 512) - 1;
        SIZE size{};
        if (dc_ == nullptr || n <= 0 || !GetTextExtentPoint32W(dc_, wide, n, &size))
            return int(text.size()) * 4; // the average letter is 4 units wide
        return (int(size.cx) * 4 + baseX_ - 1) / baseX_;
    }
    // The units that hold so many pixels across, and down.
    int unitsAcross(int pixels) const { return (pixels * 4 + baseX_ - 1) / baseX_; }
    int unitsDown(int pixels) const { return (pixels * 8 + baseY_ - 1) / baseY_; }
    // The lines the text takes when broken at blanks to room.
    int lines(const std::string& text, int room) const {
        int count = 1, used = 0;
        const int blank = width(" ");
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find(' ', at);
            if (end == std::string::npos) end = text.size();
            const int word = width(text.substr(at, end - at));
            if (used > 0 && used + blank + word > room) {
                ++count;
                used = word;
            } else {
                used += (used > 0 ? blank : 0) + word;
            }
            at = end + 1;
        }
        return count;
    }

  private:
    HDC dc_ = nullptr;
    HFONT font_ = nullptr;
    HGDIOBJ old_ = nullptr;
    int baseX_ = 6;
    int baseY_ = 13;
};

bool isField(HlKind kind) {
    return kind == HlKind::EditText || kind == HlKind::Popup || kind == HlKind::Dropdown ||
           kind == HlKind::ComboBox || kind == HlKind::UpDown;
}

struct LineItem {
    const HlItemDef* def;
    int cx, cy;
    bool stretch;       // takes the width of its column
    bool blank = false; // room only
    bool cell = false;  // a cell of a matrix
};
struct Line {
    std::vector<LineItem> items;
    int width = 0, height = 0;
    int indent = 0;            // a sub-option's line stands under its option's caption
    int before = 0, after = 0; // room above and below: the edges of a group's frame
    int pad = 0;               // room after the first item, that aligns the fields of lines
};

// Marks in a placement order: the next item starts a line, or a column; a
// blank cell of a field's width; the next item is a cell (a field's width,
// on the line), for the rows and columns of a matrix; the next item starts a
// line indented under the caption of the button above (a sub-option).
const HlItemDef kNewLine{kPlaceNewLine, HlKind::StaticText, nullptr};
const HlItemDef kNewColumn{kPlaceNewColumn, HlKind::StaticText, nullptr};
const HlItemDef kBlankCell{kPlaceBlankCell, HlKind::StaticText, nullptr};
const HlItemDef kCell{kPlaceCell, HlKind::StaticText, nullptr};
const HlItemDef kIndent{kPlaceIndent, HlKind::StaticText, nullptr};
const HlItemDef kNarrowCell{kPlaceNarrowCell, HlKind::StaticText, nullptr};
constexpr int kFieldDlu = 40;
// The largest page grid a dialog sets up: 15 cells of up to 15 pixels
// either way, and the frame.
constexpr int kLargestPageGridPixels = 15 * 15 + 2;
constexpr int kNarrowCellDlu = 24; // a radio button with a one-letter caption
constexpr int kIndentDlu = 12;     // a check box's or radio button's box and its gap
// A radio group's frame: its content stands in by kFrameInsetDlu; without a
// heading on its top edge the frame leaves kFrameTopDlu above its first
// line (the edge is drawn half a line below the box's top); kFrameBottomDlu
// below its last line.
constexpr int kFrameInsetDlu = 6;
constexpr int kFrameTopDlu = 8;
constexpr int kFrameBottomDlu = 5;
// A picture of a dialog (the rooted forms of an outgroup).
constexpr int kPictureWidthDlu = 44;
constexpr int kPictureHeightDlu = 26;

// A radio group of a dialog's table and the radio buttons it stands for:
// those just before it in the table, or else the first run of radio buttons
// that no other group takes (a group listed after the dialog's other items).
struct TableGroup {
    const HlItemDef* def;
    std::vector<int> members;
    bool label = false; // the frame of a label (framed on one line too)
};
std::vector<TableGroup> tableGroups(const std::vector<HlItemDef>& items) {
    std::vector<TableGroup> groups;
    std::vector<bool> taken(items.size(), false);
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].kind != HlKind::RadioGroup) continue;
        TableGroup g{&items[i], {}};
        for (size_t k = i; k > 0 && items[k - 1].kind == HlKind::RadioButton; --k) {
            g.members.insert(g.members.begin(), items[k - 1].item);
            taken[k - 1] = true;
        }
        groups.push_back(g);
    }
    for (TableGroup& g : groups) {
        for (size_t k = 0; g.members.empty() && k < items.size(); ++k)
            for (; k < items.size() && items[k].kind == HlKind::RadioButton && !taken[k]; ++k) {
                g.members.push_back(items[k].item);
                taken[k] = true;
            }
    }
    return groups;
}

// A label after a field is its unit ("seconds", "% deletion") and stands on
// its line, unless it begins with a capital: then it heads what follows.
bool isUnit(const HlItemDef& def) {
    return def.kind == HlKind::StaticText && def.title != nullptr && !std::isupper(uint8_t(def.title[0]));
}

// The item's size where room units are left for it; a caption too long for
// room is broken into lines.
LineItem sizeItem(const TextMeasure& measure, const HlItemDef& def, int room) {
    const std::string title = def.title != nullptr ? def.title : "";
    LineItem it{&def, 0, 0, false};
    switch (def.kind) {
    case HlKind::CheckBox:
    case HlKind::RadioButton: {
        const int w = measure.width(title) + 14;
        it.cx = std::min(w, room);
        it.cy = w > room ? kTextDlu * measure.lines(title, room - 14) + 2 : 10;
        break;
    }
    case HlKind::StaticText:
        if (def.title == nullptr) {
            // Filled in by the dialog: a line of the column's width.
            it.cx = 160;
            it.cy = kTextDlu;
            it.stretch = true;
        } else {
            const int w = measure.width(title) + 2;
            it.cx = std::min(w, room);
            it.cy = w > room ? kTextDlu * measure.lines(title, room - 2) : kTextDlu;
        }
        break;
    case HlKind::EditText:
        it.cx = kFieldDlu;
        it.cy = 12;
        break;
    case HlKind::Popup:
    case HlKind::Dropdown:
    case HlKind::ComboBox:
        it.cx = std::max(90, measure.width(title) + 20);
        it.cy = 12;
        break;
    case HlKind::UpDown:
        it.cx = 10;
        it.cy = 12;
        break;
    case HlKind::PushButton:
        it.cx = std::max(50, measure.width(title) + 16);
        it.cy = 14;
        break;
    case HlKind::List:
        it.cx = 150;
        it.cy = 80;
        it.stretch = true;
        break;
    case HlKind::Pane:
        it.cx = 220;
        it.cy = 80;
        it.stretch = true;
        break;
    case HlKind::Venn:
        it.cx = 220;
        it.cy = 110;
        break;
    case HlKind::PageGrid:
        // Sized to its cells by the dialog once it is made: room for the
        // largest grid either way.
        it.cx = measure.unitsAcross(kLargestPageGridPixels);
        it.cy = measure.unitsDown(kLargestPageGridPixels);
        break;
    case HlKind::Slider:
        it.cx = 120;
        it.cy = 14;
        break;
    case HlKind::Tab:
        it.cx = 220;
        it.cy = 14;
        break;
    default:
        it.cx = std::max(40, measure.width(title) + 4);
        it.cy = 10;
        break;
    }
    it.cx = std::min(it.cx, std::max(room, 10));
    return it;
}

struct Region {
    std::vector<Placed> placed; // relative to the region's corner
    int width = 0, height = 0;
};

// The frames of the radio groups among the lines: a group whose buttons
// stand on two lines or more is framed from its heading (a label alone on
// the line above its first button, which then stands on the frame's top
// edge) or its first button to its last button and the sub-options
// indented under it.  A group inside another's frame has none of its own.
struct Frame {
    const TableGroup* group;
    size_t first, last;
    bool heading;
    int indent; // of the frame's edge
};
bool continuesGroup(const Line& line, int indent) {
    if (line.items.size() != 1 || line.indent != indent) return false;
    const LineItem& it = line.items[0];
    return !it.cell && it.def->kind == HlKind::StaticText && it.def->title != nullptr &&
           std::strncmp(it.def->title, "...", 3) == 0;
}

std::vector<Frame> findFrames(std::vector<Line>& lines, const std::vector<TableGroup>& groups) {
    std::vector<Frame> frames;
    auto lineOf = [&lines](int item) {
        for (size_t i = 0; i < lines.size(); ++i)
            for (const LineItem& it : lines[i].items)
                if (!it.blank && it.def->item == item) return i;
        return lines.size();
    };
    for (const TableGroup& g : groups) {
        size_t first = lines.size(), last = 0;
        bool cells = false;
        for (int m : g.members) {
            const size_t at = lineOf(m);
            if (at == lines.size()) {
                first = lines.size();
                break;
            }
            first = std::min(first, at);
            last = std::max(last, at);
            for (const LineItem& it : lines[at].items)
                cells = cells || it.cell;
        }
        if (first >= lines.size() || (first == last && !g.label) || cells) continue;
        const int indent = lines[first].indent;
        while (last + 1 < lines.size() && lines[last + 1].indent > indent)
            ++last;
        // A label that goes on with the group's sentence ("Keep trees
        // that...", the buttons, "...compatible with constraints") closes it.
        if (last + 1 < lines.size() && continuesGroup(lines[last + 1], indent)) ++last;
        const Line* above = first > 0 ? &lines[first - 1] : nullptr;
        const bool heading = above != nullptr && above->items.size() == 1 && above->indent == indent &&
                             above->items[0].def->kind == HlKind::StaticText &&
                             above->items[0].def->title != nullptr && !above->items[0].cell;
        if (heading) --first;
        const bool inside = std::any_of(frames.begin(), frames.end(),
                                        [&](const Frame& f) { return !(last < f.first || first > f.last); });
        if (!inside) frames.push_back({&g, first, last, heading, indent});
    }
    for (const Frame& f : frames) {
        for (size_t i = f.first; i <= f.last; ++i) {
            lines[i].indent += kFrameInsetDlu;
            lines[i].width += kFrameInsetDlu;
        }
        if (!f.heading) lines[f.first].before += kFrameTopDlu;
        lines[f.last].after += kFrameBottomDlu;
    }
    return frames;
}

// Lines that each hold a label, check box or radio button and then a field
// or picture, one after another at the same indent, have their fields
// aligned after the widest of the first items, where the lines have room.
void alignFields(std::vector<Line>& lines, int maxWidth, const std::string& name) {
    auto aligns = [&name](const Line& line) {
        if (line.items.size() < 2) return false;
        const HlItemDef& first = *line.items[0].def;
        const HlItemDef& second = *line.items[1].def;
        for (const LineItem& it : line.items)
            if (it.cell || it.blank || it.stretch) return false;
        const bool caption = first.title != nullptr && first.title[0] != '\0' &&
                             (first.kind == HlKind::StaticText || first.kind == HlKind::CheckBox ||
                              first.kind == HlKind::RadioButton);
        const bool picture = dialogItemLook(name, second.item) != ItemLook::Plain;
        return caption && (isField(second.kind) || picture);
    };
    for (size_t i = 0; i < lines.size();) {
        size_t end = i;
        int widest = 0;
        while (end < lines.size() && aligns(lines[end]) && lines[end].indent == lines[i].indent) {
            widest = std::max(widest, lines[end].items[0].cx);
            ++end;
        }
        if (end - i < 2) {
            i = std::max(end, i + 1);
            continue;
        }
        bool room = true;
        for (size_t k = i; k < end; ++k)
            room = room && lines[k].width + widest - lines[k].items[0].cx <= maxWidth;
        for (size_t k = i; room && k < end; ++k) {
            lines[k].pad = widest - lines[k].items[0].cx;
            lines[k].width += lines[k].pad;
        }
        i = end;
    }
}

// Lays the items out in lines no wider than maxWidth, in columns of about
// equal height where they are more than maxHeight; the radio groups whose
// buttons are among the items get their frames.
Region layOutRegion(const TextMeasure& measure, const std::string& name,
                    const std::vector<const HlItemDef*>& items, const std::vector<TableGroup>& groups,
                    int maxWidth, int maxHeight) {
    std::vector<Line> lines;
    std::vector<size_t> columnStarts; // lines that begin a column by the order's mark
    HlKind previous = HlKind::Pane;
    bool breakLine = false, cell = false, narrow = false;
    int indent = 0;
    for (const HlItemDef* def : items) {
        if (def == &kIndent) {
            breakLine = true;
            ++indent;
            continue;
        }
        if (def == &kNewLine || def == &kNewColumn) {
            breakLine = true;
            if (def == &kNewColumn) columnStarts.push_back(lines.size());
            continue;
        }
        if (def == &kCell || def == &kNarrowCell) {
            cell = true;
            narrow = def == &kNarrowCell;
            continue;
        }
        Line* line = lines.empty() ? nullptr : &lines.back();
        const bool inCell = cell || def == &kBlankCell;
        const bool picture = dialogItemLook(name, def->item) != ItemLook::Plain;
        const bool joins = line != nullptr && !breakLine && !line->items.empty() &&
                           !line->items.back().stretch &&
                           (inCell || isField(def->kind) || picture || (isUnit(*def) && isField(previous)));
        LineItem it = sizeItem(measure, *def, maxWidth);
        if (picture) {
            it.cx = kPictureWidthDlu;
            it.cy = kPictureHeightDlu;
            it.stretch = false;
        }
        if (inCell) {
            it.cx = narrow ? kNarrowCellDlu : kFieldDlu;
            it.cy = std::min(it.cy, 12);
            it.stretch = false;
            it.blank = def == &kBlankCell;
            it.cell = true;
        }
        breakLine = cell = narrow = false;
        if (!joins || it.stretch || line->width + kGapDlu + it.cx > maxWidth) {
            lines.emplace_back();
            line = &lines.back();
            line->width = line->indent = kIndentDlu * indent;
            indent = 0;
        }
        line->width += (line->items.empty() ? 0 : kGapDlu) + it.cx;
        line->height = std::max(line->height, it.cy);
        line->items.push_back(it);
        previous = def->kind;
    }
    // A field alone on its line is made wide enough for a name.
    for (Line& line : lines)
        if (line.items.size() == 1 &&
            (line.items[0].def->kind == HlKind::EditText || line.items[0].def->kind == HlKind::ComboBox)) {
            line.items[0].cx = std::min(maxWidth - line.indent, 120);
            line.width = line.indent + line.items[0].cx;
        }
    const std::vector<Frame> frames = findFrames(lines, groups);
    alignFields(lines, maxWidth, name);
    // Columns of about equal height, broken between lines; a heading (a
    // label alone on its line) goes with the line below it.
    int total = 0;
    for (const Line& line : lines)
        total += line.before + line.height + line.after + kLineGapDlu;
    const int columns = std::max(1, (total + maxHeight - 1) / std::max(1, maxHeight));
    const int target = (total + columns - 1) / columns;
    std::vector<std::vector<const Line*>> byColumn(1);
    int used = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        const bool inFrame = std::any_of(frames.begin(), frames.end(),
                                         [i](const Frame& f) { return i > f.first && i <= f.last; });
        if (!columnStarts.empty()) {
            // The order's marks alone break the columns.
            if (std::find(columnStarts.begin(), columnStarts.end(), i) != columnStarts.end() &&
                !byColumn.back().empty())
                byColumn.emplace_back();
        } else if (used > 0 && used + line.height > target && int(byColumn.size()) < columns && !inFrame) {
            // A short group goes whole to the next column: its heading (a
            // label alone on its line) within the last few lines moves
            // over with the lines below it.
            std::vector<const Line*> next;
            std::vector<const Line*>& column = byColumn.back();
            constexpr size_t kShortGroup = 4;
            for (size_t back = 1; back <= std::min(kShortGroup, column.size() - 1); ++back) {
                const Line* heading = column[column.size() - back];
                if (heading->items.size() == 1 && heading->items[0].def->kind == HlKind::StaticText &&
                    heading->items[0].def->title != nullptr) {
                    next.assign(column.end() - std::ptrdiff_t(back), column.end());
                    column.resize(column.size() - back);
                    break;
                }
            }
            byColumn.push_back(next);
            used = 0;
            for (const Line* l : next)
                used += l->before + l->height + l->after + kLineGapDlu;
        }
        byColumn.back().push_back(&line);
        used += line.before + line.height + line.after + kLineGapDlu;
    }
    Region region;
    std::vector<int> tops(lines.size()), columnOf(lines.size()), columnX, columnWidth;
    int x = 0;
    for (const auto& column : byColumn) {
        int width = 0;
        for (const Line* line : column)
            width = std::max(width, line->width);
        int y = 0;
        for (const Line* line : column) {
            y += line->before;
            const size_t index = size_t(line - lines.data());
            tops[index] = y;
            columnOf[index] = int(columnX.size());
            int at = x + line->indent;
            for (size_t k = 0; k < line->items.size(); ++k) {
                const LineItem& it = line->items[k];
                const int cx = it.stretch ? std::max(it.cx, width - (at - x)) : it.cx;
                if (!it.blank)
                    region.placed.push_back(
                        {it.def, short(at), short(y + (line->height - it.cy) / 2), short(cx), short(it.cy)});
                width = std::max(width, at - x + cx);
                at += cx + kGapDlu + (k == 0 ? line->pad : 0);
            }
            y += line->height + line->after + kLineGapDlu;
        }
        region.height = std::max(region.height, y - kLineGapDlu);
        columnX.push_back(x);
        columnWidth.push_back(width);
        x += width + 2 * kMarginDlu;
        region.width = x - 2 * kMarginDlu;
    }
    // Each frame from its top edge to below its last line, across its
    // column (a frame split between columns stays unseen).
    for (const Frame& f : frames) {
        const int column = columnOf[f.first];
        const int left = columnX[size_t(column)] + f.indent;
        const int top = tops[f.first] - (f.heading ? 0 : kFrameTopDlu);
        const int bottom = tops[f.last] + lines[f.last].height + kFrameBottomDlu - 1;
        Placed box{f.group->def, short(left), short(top),
                   short(columnX[size_t(column)] + columnWidth[size_t(column)] + kFrameInsetDlu / 2 - left),
                   short(bottom - top)};
        box.hidden = columnOf[f.last] != column;
        region.placed.push_back(box);
    }
    return region;
}

// The items in the order the template places them.
std::vector<const HlItemDef*> placementOrder(const std::string& name, const Definition& def) {
    std::vector<const HlItemDef*> ordered;
    const std::vector<int>& first = dialogPlacementOrder(name);
    for (int item : first) {
        for (const HlItemDef* mark : {&kNewLine, &kNewColumn, &kBlankCell, &kCell, &kIndent, &kNarrowCell})
            if (item == mark->item) ordered.push_back(mark);
        for (const HlItemDef& d : def.items)
            if (d.item == item) ordered.push_back(&d);
    }
    for (const HlItemDef& d : def.items)
        if (d.item > 0 && std::find(first.begin(), first.end(), d.item) == first.end()) ordered.push_back(&d);
    return ordered;
}

std::vector<Placed> layOutDialog(const std::string& name, const Definition& def, const DlgPaneInfo* panes,
                                 short* widthOut, short* heightOut) {
    const TextMeasure measure;
    auto paneOf = [panes](int item) {
        for (int p = 0; panes != nullptr && p < panes->paneCount; ++p) {
            const DlgPaneRange& r = panes->panes[p];
            if ((item >= r.firstItem && item <= r.lastItem) ||
                (item >= r.firstItem + 10000 && item <= r.lastItem + 10000))
                return p;
        }
        return -1;
    };
    const bool tabbed = panes != nullptr && panes->paneCount > 0;
    // The buttons of the bottom row: OK, Cancel, Help and Defaults.
    auto inBottomRow = [&](const HlItemDef& d) {
        if (d.item == kDlgItemOK || d.item == kDlgItemCancel) return true;
        if (d.kind != HlKind::PushButton || paneOf(d.item) >= 0) return false;
        const std::string title = d.title != nullptr ? d.title : "";
        return d.item == def.helpItem || title == "Help" || title == "Defaults...";
    };
    std::vector<const HlItemDef*> outside;
    std::vector<std::vector<const HlItemDef*>> inPane(tabbed ? size_t(panes->paneCount) : 0);
    std::vector<const HlItemDef*> bottom;
    const HlItemDef* tab = nullptr;
    std::vector<const HlItemDef*> hidden;
    std::vector<const HlItemDef*>* last = &outside;
    std::vector<TableGroup> groups = tableGroups(def.items);
    // The frames of labels, after those of the radio groups.
    static const HlItemDef kLabelFrameBox{kLabelFrameId, HlKind::RadioGroup, nullptr};
    for (const LabelFrame* f : dialogLabelFrames(name))
        groups.push_back({&kLabelFrameBox, f->items, true});
    for (const HlItemDef* d : placementOrder(name, def)) {
        if (d->kind == HlKind::RadioGroup) continue; // its box comes with its buttons
        if (d->item > 0 && dialogItemLook(name, d->item) == ItemLook::Hidden)
            hidden.push_back(d);
        else if (d->item <= 0)
            last->push_back(d); // a mark goes with the item before it
        else if (inBottomRow(*d))
            bottom.push_back(d);
        else if (tabbed && d->kind == HlKind::Tab && d->item == panes->tabItem)
            tab = d;
        else if (paneOf(d->item) >= 0)
            (last = &inPane[size_t(paneOf(d->item))])->push_back(d);
        else
            (last = &outside)->push_back(d);
    }
    std::vector<Placed> placed;
    int width = 0, y = kMarginDlu;
    const Region top = layOutRegion(measure, name, outside, groups, 300, tabbed ? 80 : 250);
    for (Placed p : top.placed) {
        p.x = short(p.x + kMarginDlu);
        p.y = short(p.y + y);
        placed.push_back(p);
    }
    width = top.width;
    if (!top.placed.empty()) y += top.height + 2 * kLineGapDlu;
    if (tabbed) {
        std::vector<Region> regions;
        int paneWidth = 0, paneHeight = 0;
        for (const auto& items : inPane) {
            regions.push_back(layOutRegion(measure, name, items, groups, 250, 190));
            paneWidth = std::max(paneWidth, regions.back().width);
            paneHeight = std::max(paneHeight, regions.back().height);
        }
        // The tab control holds its strip of labels and every pane.
        int strip = 0;
        const DialogTitles* titles = dialogTitlesOf(name);
        for (int p = 0; p < panes->paneCount; ++p)
            strip +=
                measure.width(titles != nullptr && size_t(p) < titles->tabs.size() ? titles->tabs[size_t(p)]
                                                                                   : "Page 0") +
                12;
        const int tabWidth = std::max(paneWidth + 2 * kMarginDlu, strip + 4);
        const int tabHeight = kTabStripDlu + paneHeight + 2 * kMarginDlu;
        if (tab != nullptr)
            placed.push_back({tab, short(kMarginDlu), short(y), short(tabWidth), short(tabHeight)});
        for (const Region& r : regions)
            for (Placed p : r.placed) {
                p.x = short(p.x + 2 * kMarginDlu);
                p.y = short(p.y + y + kTabStripDlu + kMarginDlu);
                placed.push_back(p);
            }
        width = std::max(width, tabWidth);
        y += tabHeight + 2 * kLineGapDlu;
    }
    // The bottom row: OK and Cancel at the right, the other buttons at the
    // left.
    int left = kMarginDlu, rowWidth = 0;
    std::vector<Placed> row;
    const HlItemDef *ok = nullptr, *cancel = nullptr;
    for (const HlItemDef* d : bottom) {
        if (d->item == kDlgItemOK) {
            ok = d;
        } else if (d->item == kDlgItemCancel) {
            cancel = d;
        } else {
            const LineItem it = sizeItem(measure, *d, 200);
            row.push_back({d, short(left), short(y), short(it.cx), 14});
            left += it.cx + kGapDlu;
        }
    }
    int right = 0;
    for (const HlItemDef* d : {ok, cancel})
        if (d != nullptr) right += sizeItem(measure, *d, 200).cx + kGapDlu;
    rowWidth = left - kMarginDlu + kGapDlu + right;
    width = std::max({width, rowWidth, 120});
    int x = kMarginDlu + width;
    for (const HlItemDef* d : {cancel, ok}) {
        if (d == nullptr) continue;
        const int cx = sizeItem(measure, *d, 200).cx;
        x -= cx;
        row.push_back({d, short(x), short(y), short(cx), 14});
        x -= kGapDlu;
    }
    placed.insert(placed.end(), row.begin(), row.end());
    // Every radio group has its box, unseen where it has no frame (its
    // buttons on one line, or inside another group's frame), round its
    // buttons; the boxes lie under every other item but the tab control.
    for (const TableGroup& g : groups) {
        if (std::any_of(placed.begin(), placed.end(), [&g](const Placed& p) { return p.def == g.def; }))
            continue;
        RECT r{SHRT_MAX, SHRT_MAX, 0, 0};
        for (const Placed& p : placed)
            if (std::find(g.members.begin(), g.members.end(), p.def->item) != g.members.end()) {
                r.left = std::min(r.left, LONG(p.x));
                r.top = std::min(r.top, LONG(p.y));
                r.right = std::max(r.right, LONG(p.x + p.cx));
                r.bottom = std::max(r.bottom, LONG(p.y + p.cy));
            }
        if (r.right <= r.left) r = {kMarginDlu, kMarginDlu, kMarginDlu + 10, kMarginDlu + 8};
        placed.push_back(
            {g.def, short(r.left), short(r.top), short(r.right - r.left), short(r.bottom - r.top), true});
    }
    // The tab control lies under all (what stands on its panes paints its
    // own face, and the control paints only round them).
    std::stable_partition(placed.begin(), placed.end(),
                          [](const Placed& p) { return p.def->kind != HlKind::RadioGroup; });
    std::stable_partition(placed.begin(), placed.end(),
                          [](const Placed& p) { return p.def->kind != HlKind::Tab; });
    for (const HlItemDef* d : hidden)
        placed.push_back({d, short(kMarginDlu), short(kMarginDlu), 10, 8, true});
    *widthOut = short(width + 2 * kMarginDlu);
    *heightOut = short(y + 14 + kMarginDlu);
    return placed;
}

std::vector<uint8_t> buildTemplate(const std::string& name, const Definition& def, const DlgPaneInfo* panes,
                                   short* widthOut, short* heightOut) {
    short width = 0, height = 0;
    const std::vector<Placed> placed = layOutDialog(name, def, panes, &width, &height);

    TemplateWriter t;
    t.dword(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_SETFONT | DS_MODALFRAME | DS_3DLOOK);
    t.dword(WS_EX_DLGMODALFRAME);
    t.word(uint16_t(placed.size()));
    t.word(10);
    t.word(10);
    t.word(uint16_t(width));
    t.word(uint16_t(height));
    t.word(0); // no menu
    t.word(0); // the standard dialog class
    const DialogTitles* titles = dialogTitlesOf(name);
    t.text(titles != nullptr ? titles->caption : name.c_str());
    t.word(8);
    t.text("MS Shell Dlg");
    for (const Placed& p : placed) {
        t.align();
        DWORD style = WS_CHILD | (p.hidden ? 0 : WS_VISIBLE);
        const ItemLook look = dialogItemLook(name, p.def->item);
        const char* cls = "BUTTON";
        const char* title = p.def->title != nullptr ? p.def->title : "";
        switch (p.def->kind) {
        case HlKind::PushButton:
            style |= WS_TABSTOP | (p.def->item == kDlgItemOK ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
            break;
        case HlKind::CheckBox:
            style |= WS_TABSTOP | BS_AUTOCHECKBOX | (p.cy > 10 ? BS_MULTILINE | BS_TOP : 0);
            break;
        case HlKind::RadioButton:
            style |= BS_RADIOBUTTON | (p.cy > 10 ? BS_MULTILINE | BS_TOP : 0);
            break; // grouped by the layer, not by Windows
        case HlKind::EditText:
            cls = "EDIT";
            style |= WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
            break;
        case HlKind::Venn:
            cls = kVennClass;
            break;
        case HlKind::PageGrid:
            cls = kGridClass;
            break;
        case HlKind::RadioGroup:
            // Its frame, the heading (an item of its own) on its top edge;
            // painted after the items above it, never over them.
            style |= BS_GROUPBOX | WS_CLIPSIBLINGS;
            break;
        case HlKind::StaticText:
        case HlKind::Busy:
            cls = "STATIC";
            // A picture is drawn by the layer (WM_DRAWITEM).
            if (look != ItemLook::Plain && look != ItemLook::Hidden) style |= SS_OWNERDRAW;
            break;
        case HlKind::Pane:
            // Drawn by its dialog's painter (WM_DRAWITEM).
            cls = "STATIC";
            style |= SS_OWNERDRAW;
            break;
        case HlKind::Popup:
            cls = "COMBOBOX";
            style |= WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL;
            break;
        case HlKind::Dropdown:
            // A popup button, drawn by the layer (WM_DRAWITEM).
            style |= WS_TABSTOP | BS_OWNERDRAW;
            break;
        case HlKind::ComboBox:
            cls = "COMBOBOX";
            style |= WS_TABSTOP | CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL;
            break;
        case HlKind::List:
            // Report views with owner data: the dialog gives each cell's
            // text when it is shown (win_lists.cpp).
            cls = WC_LISTVIEWA;
            style |= WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_ALIGNLEFT | LVS_OWNERDATA |
                     LVS_NOSORTHEADER;
            break;
        case HlKind::Slider:
            cls = TRACKBAR_CLASSA;
            break;
        case HlKind::UpDown:
            cls = UPDOWN_CLASSA;
            break;
        case HlKind::Tab:
            cls = WC_TABCONTROLA;
            style |= WS_CLIPSIBLINGS;
            break;
        case HlKind::ScrollBar:
            cls = "SCROLLBAR";
            break;
        }
        t.dword(style);
        t.dword(0);
        t.word(uint16_t(p.x));
        t.word(uint16_t(p.y));
        t.word(uint16_t(p.cx));
        t.word(uint16_t((p.def->kind == HlKind::Popup || p.def->kind == HlKind::ComboBox) ? 120 : p.cy));
        t.word(uint16_t(p.def->item));
        t.text(cls);
        t.text(title);
        t.word(0);
    }
    *widthOut = width;
    *heightOut = height;
    return t.bytes();
}

PlatformDialog* dialogOf(DlgInfo* dialog) {
    return dialog != nullptr ? dialog->dialogRef : nullptr;
}

HWND itemWindow(DialogRef dialog, int item) {
    return dialog != nullptr && dialog->hwnd != nullptr ? GetDlgItem(dialog->hwnd, item) : nullptr;
}

HlKind kindOf(DialogRef dialog, int item) {
    if (dialog == nullptr) return HlKind::StaticText;
    auto it = dialog->kinds.find(item);
    return it != dialog->kinds.end() ? it->second : HlKind::StaticText;
}

// The codes of a list item's command: what its view told (no control's
// WM_COMMAND code is negative).
constexpr int kListSelectionChanged = -1;
constexpr int kListDoubleClicked = -2;

void closeDialog(DlgInfo* dialog, bool cancelled) {
    dialog->cancelled = cancelled;
    if (PlatformDialog* pd = dialogOf(dialog)) pd->closed = true;
}

// A command of a control, by the framework's event rules.
void itemCommand(DlgInfo* dialog, int item, int code) {
    PlatformDialog* pd = dialogOf(dialog);
    if (pd == nullptr || pd->closed || dlgEventsSuppressed()) return;
    const HlKind kind = kindOf(pd, item);
    if (kind == HlKind::EditText || kind == HlKind::ComboBox) {
        if (code != EN_CHANGE && code != CBN_EDITCHANGE && code != CBN_SELCHANGE) return;
    } else if (kind == HlKind::Popup) {
        if (code != CBN_SELCHANGE) return;
    } else if (kind == HlKind::List) {
        if (code != kListSelectionChanged && code != kListDoubleClicked) return;
        for (uint32_t i = 0; i < dialog->listCount; ++i) {
            DlgList* list = getDlgList(dialog, i);
            if (list != nullptr && list->item == item) {
                list->doubleClicked = code == kListDoubleClicked;
                updateSelectionFlags(list);
            }
        }
    } else if (code != BN_CLICKED) {
        return;
    }
    if (kind == HlKind::RadioButton) {
        // A member's click checks it alone in its group and is the group's
        // command.
        for (auto& [group, members] : pd->radioGroups) {
            if (std::find(members.begin(), members.end(), item) == members.end()) continue;
            for (int m : members)
                checkDlgItem(pd, m, m == item);
            item = group;
            break;
        }
        if (kindOf(pd, item) == HlKind::RadioButton) checkDlgItem(pd, item, true);
    }
    if (item == dialog->defaultItem && item != 0) {
        if (dlgOKAllowed(dialog)) closeDialog(dialog, false);
        return;
    }
    if (item == dialog->cancelItem && item != 0) {
        closeDialog(dialog, true);
        return;
    }
    if (item == dialog->helpInfo.item && item != 0) {
        showHelpTopic(dialog->helpInfo.topic);
        return;
    }
    if (!dialog->ready) return;
    handleUserDialogCmd(item, dialog);
    if (dlgDoneAllowed(dialog)) closeDialog(dialog, false);
}

// Escape.  As the dialog's cancel keys (flag 0x40) it ends the dialog at
// once, cancelled only when the default item is not the cancel item: a
// dialog whose one button closes it (the tree preview's Close) ends as that
// button ends it, keeping what was set.  Otherwise it is a click on item 2,
// which cancels where item 2 is the cancel item.
void cancelKey(DlgInfo* dialog) {
    PlatformDialog* pd = dialogOf(dialog);
    if (pd == nullptr || pd->closed || dlgEventsSuppressed()) return;
    if (dialog->flags & kDlgFlagCancelKeys)
        closeDialog(dialog, dialog->defaultItem != dialog->cancelItem);
    else
        itemCommand(dialog, kDlgItemCancel, BN_CLICKED);
}

// Whether a key for window is one for a pop-up of the dialog whose list is
// open: Escape then closes the list, not the dialog.
bool inOpenList(HWND dialog, HWND window) {
    for (HWND h = window; h != nullptr && h != dialog; h = GetParent(h)) {
        char cls[16] = "";
        GetClassNameA(h, cls, sizeof cls);
        if (_stricmp(cls, "ComboBox") == 0) return SendMessageA(h, CB_GETDROPPEDSTATE, 0, 0) != 0;
    }
    return false;
}

std::map<std::pair<std::string, int>, WinPanePainter>& panePainters() {
    static std::map<std::pair<std::string, int>, WinPanePainter> painters;
    return painters;
}

// The tab control's rectangle and client area in dialog coordinates.
bool tabControlRect(HWND dialog, HWND* tab, RECT* r) {
    *tab = FindWindowExA(dialog, nullptr, WC_TABCONTROLA, nullptr);
    if (*tab == nullptr) return false;
    GetWindowRect(*tab, r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(r), 2);
    return true;
}

// The tab control painted as it shows, into a pattern brush of its size.
HBRUSH makeTabPaneBrush(HWND tab) {
    RECT r;
    GetWindowRect(tab, &r);
    HDC screen = GetDC(tab);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, r.right - r.left, r.bottom - r.top);
    HGDIOBJ old = SelectObject(memory, bitmap);
    SendMessageA(tab, WM_PRINTCLIENT, WPARAM(memory), PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
    SelectObject(memory, old);
    HBRUSH brush = CreatePatternBrush(bitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(tab, screen);
    return brush;
}

// A label, check box or radio button on a tab pane is painted with the
// pane's own face (which a theme paints lighter than the dialog), the brush
// aligned with the tab control, and its text without background; null for
// any other control.
HBRUSH tabPaneColours(PlatformDialog* pd, HWND control, HDC dc) {
    char cls[16] = "";
    GetClassNameA(control, cls, sizeof cls);
    if (_stricmp(cls, "Static") != 0 && _stricmp(cls, "Button") != 0) return nullptr;
    HWND tab = nullptr;
    RECT t, c, common;
    if (!tabControlRect(pd->hwnd, &tab, &t)) return nullptr;
    GetWindowRect(control, &c);
    MapWindowPoints(nullptr, pd->hwnd, reinterpret_cast<POINT*>(&c), 2);
    if (!IntersectRect(&common, &c, &t) || !EqualRect(&common, &c)) return nullptr;
    if (pd->tabPaneBrush == nullptr) pd->tabPaneBrush = makeTabPaneBrush(tab);
    if (pd->tabPaneBrush == nullptr) return nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetBrushOrgEx(dc, t.left - c.left, t.top - c.top, nullptr);
    return pd->tabPaneBrush;
}

// A dialog of flag 0x100 (the about box) is white on pure blue, as the
// splash window is.
constexpr COLORREF kColouredBackground = RGB(0, 0, 255);
constexpr COLORREF kColouredText = RGB(255, 255, 255);

bool colouredBackground(const PlatformDialog* pd) {
    return pd != nullptr && pd->dialog != nullptr && (pd->dialog->flags & kDlgFlagColouredBg) != 0;
}

// One brush for every such dialog, kept for the process.
HBRUSH colouredBackgroundBrush() {
    static const HBRUSH brush = CreateSolidBrush(kColouredBackground);
    return brush;
}

// The box of a radio group: enabling or disabling it does the same to
// every button of the group (those between the first and last packed ids
// that name the box); all else is the box's own.
WNDPROC gGroupBoxProcedure = nullptr;
LRESULT CALLBACK radioGroupWndProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ERASEBKGND) {
        // Inside a frame on a tab pane the tab control does not paint: the
        // box paints the pane's face there, as a label would.
        RECT r;
        GetClientRect(box, &r);
        const auto brush = HBRUSH(SendMessageW(GetParent(box), WM_CTLCOLORSTATIC, wParam, LPARAM(box)));
        if (brush != nullptr) FillRect(HDC(wParam), &r, brush);
        return 1;
    }
    if (message == WM_ENABLE) {
        const LONG_PTR packed = GetWindowLongPtrW(box, GWLP_USERDATA);
        const int first = int(packed >> 10 & 0x3FF), last = int(packed >> 20 & 0x3FF);
        HWND dialog = GetParent(box);
        for (int item = first; item <= last; ++item)
            if (HWND button = GetDlgItem(dialog, item))
                if (GetWindowLongPtrW(button, GWLP_USERDATA) == GetDlgCtrlID(box))
                    EnableWindow(button, BOOL(wParam));
        InvalidateRect(box, nullptr, TRUE);
        return 1;
    }
    return CallWindowProcW(gGroupBoxProcedure, box, message, wParam, lParam);
}

} // namespace

// The group box of a radio group holds count | first id << 10 | last id <<
// 20 (ids below 1024); each button holds the box's id.
void packRadioGroup(HWND dialog, int groupItem, const std::vector<int>& members) {
    HWND box = dialog != nullptr ? GetDlgItem(dialog, groupItem) : nullptr;
    if (box == nullptr || members.empty()) return;
    const auto [first, last] = std::minmax_element(members.begin(), members.end());
    SetWindowLongPtrW(box, GWLP_USERDATA,
                      LONG_PTR(members.size() & 0x3FF) | LONG_PTR(*first & 0x3FF) << 10 |
                          LONG_PTR(*last & 0x3FF) << 20);
    for (int m : members)
        if (HWND button = GetDlgItem(dialog, m)) SetWindowLongPtrW(button, GWLP_USERDATA, groupItem);
    if (GetWindowLongPtrW(box, GWLP_WNDPROC) != LONG_PTR(radioGroupWndProc)) {
        const auto before = WNDPROC(SetWindowLongPtrW(box, GWLP_WNDPROC, LONG_PTR(radioGroupWndProc)));
        if (gGroupBoxProcedure == nullptr) gGroupBoxProcedure = before;
    }
}

namespace {

// The items a frame holds: its buttons and what else stands in it (its
// heading on its top edge, the fields of its lines).
std::vector<int> framedItems(HWND dialog, HWND box, std::vector<int> items) {
    auto rectOf = [dialog](HWND h) {
        RECT r;
        GetWindowRect(h, &r);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    const RECT r = rectOf(box);
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        const RECT c = rectOf(child);
        const int id = GetDlgCtrlID(child);
        if (child != box && c.top >= r.top && c.left >= r.left && c.right <= r.right &&
            c.bottom <= r.bottom && std::find(items.begin(), items.end(), id) == items.end())
            items.push_back(id);
    }
    return items;
}

// A dialog that places its own items (the tree preview, as its window
// changes size) places the buttons, heading and fields of a framed radio
// group but not its frame: the frame follows them.  It stands round the
// buttons and the fields on their lines with the margins of a laid-out
// frame, as far as the items round it leave room, its top edge through the
// middle of the heading, which is made only as wide as its text so that
// the edge shows right of it.  A frame without room for its edges (its
// items split between columns, or others too close) is hidden.
void refitGroupFrames(PlatformDialog* pd, int item) {
    if (pd == nullptr) return;
    auto rectOf = [pd](HWND h) {
        RECT r;
        GetWindowRect(h, &r);
        MapWindowPoints(nullptr, pd->hwnd, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    for (PlatformDialog::GroupFrame& f : pd->groupFrames) {
        // Once the dialog places an item of the frame, the frame follows
        // every item it places, as any may stand in its way.
        f.followsItems = f.followsItems || std::find(f.items.begin(), f.items.end(), item) != f.items.end();
        if (!f.followsItems) continue;
        HWND box = GetDlgItem(pd->hwnd, f.box);
        if (box == nullptr) continue;
        // The buttons (each holds the box's id) and what stands on their
        // lines make the content; a label above every button is the
        // heading.  The frame's other items are now placed elsewhere.
        std::vector<RECT> buttons;
        std::vector<int> framed;
        bool anyShown = false;
        for (int id : f.items)
            if (HWND h = GetDlgItem(pd->hwnd, id);
                h != nullptr && GetWindowLongPtrW(h, GWLP_USERDATA) == f.box) {
                buttons.push_back(rectOf(h));
                framed.push_back(id);
                anyShown = anyShown || (GetWindowLongW(h, GWL_STYLE) & WS_VISIBLE) != 0;
            }
        if (buttons.empty()) continue;
        RECT content = buttons[0];
        for (const RECT& b : buttons)
            UnionRect(&content, &content, &b);
        HWND heading = nullptr;
        for (int id : f.items) {
            HWND h = GetDlgItem(pd->hwnd, id);
            if (h == nullptr || GetWindowLongPtrW(h, GWLP_USERDATA) == f.box) continue;
            const RECT r = rectOf(h);
            const bool onALine = std::any_of(buttons.begin(), buttons.end(), [&r](const RECT& b) {
                return r.top < b.bottom && b.top < r.bottom;
            });
            if (onALine) {
                UnionRect(&content, &content, &r);
                framed.push_back(id);
            } else if (heading == nullptr && r.bottom <= content.top &&
                       kindOf(pd, id) == HlKind::StaticText) {
                heading = h;
                framed.push_back(id);
            }
        }
        // Margins in dialog units of the dialog's font, as a laid-out frame has.
        RECT margins{kFrameInsetDlu, kFrameTopDlu, kFrameInsetDlu, kFrameBottomDlu};
        MapDialogRect(pd->hwnd, &margins);
        HDC dc = GetDC(box);
        HGDIOBJ oldFont = SelectObject(dc, HGDIOBJ(SendMessageW(box, WM_GETFONT, 0, 0)));
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        // The box draws its edge tm.tmHeight / 2 - 1 below its top.
        const int edgeBelowTop = int(tm.tmHeight) / 2 - 1;
        RECT frame{content.left - margins.left, content.top - margins.top, content.right + margins.right,
                   content.bottom + margins.bottom};
        int topEdge = 0;
        if (heading != nullptr) {
            RECT h = rectOf(heading);
            wchar_t text[256] = L"";
            GetWindowTextW(heading, text, 256);
            SelectObject(dc, HGDIOBJ(SendMessageW(heading, WM_GETFONT, 0, 0)));
            RECT need{0, 0, 0, 0};
            DrawTextW(dc, text, -1, &need, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
            if (need.right + 2 < h.right - h.left) {
                MoveWindow(heading, h.left, h.top, need.right + 2, h.bottom - h.top, TRUE);
                h.right = h.left + need.right + 2;
            }
            topEdge = (h.top + h.bottom) / 2;
            frame.top = topEdge - edgeBelowTop;
            frame.left = std::min<LONG>(frame.left, h.left - margins.left / 2);
            frame.right = std::max<LONG>(frame.right, h.right + margins.right);
        } else {
            topEdge = content.top - margins.top + edgeBelowTop;
        }
        SelectObject(dc, oldFont);
        ReleaseDC(box, dc);
        RECT client;
        GetClientRect(pd->hwnd, &client);
        // Two pixels from the dialog's edges at least.
        frame.left = std::max(frame.left, client.left + 2);
        frame.right = std::min(frame.right, client.right - 2);
        frame.bottom = std::min(frame.bottom, client.bottom - 2);
        // The edges give way to the items round the frame.
        bool fits = frame.top >= client.top;
        for (HWND other = GetWindow(pd->hwnd, GW_CHILD); fits && other != nullptr;
             other = GetWindow(other, GW_HWNDNEXT)) {
            const int id = GetDlgCtrlID(other);
            // (The dialog itself may not be shown yet.)
            if (other == box || (GetWindowLongW(other, GWL_STYLE) & WS_VISIBLE) == 0 ||
                std::find(framed.begin(), framed.end(), id) != framed.end())
                continue;
            RECT r = rectOf(other), common;
            if (!IntersectRect(&common, &r, &frame)) continue;
            if (r.top >= content.bottom)
                frame.bottom = r.top;
            else if (r.right <= content.left)
                frame.left = r.right;
            else if (r.left >= content.right)
                frame.right = r.left;
            else
                fits = false; // over the content or the top edge
        }
        // Each edge is two pixels wide and wants one more between it and
        // what it frames.
        fits = fits && content.left - frame.left >= 3 && frame.right - content.right >= 3 &&
               frame.bottom - content.bottom >= 3 && topEdge + 3 <= content.top;
        f.fits = fits;
        if (fits)
            MoveWindow(box, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, FALSE);
        ShowWindow(box, fits && anyShown ? SW_SHOWNA : SW_HIDE);
        InvalidateRect(pd->hwnd, nullptr, TRUE);
    }
}

INT_PTR CALLBACK dialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CTLCOLORSTATIC: {
        auto* pd = reinterpret_cast<PlatformDialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
        if (pd == nullptr) return FALSE;
        if (HBRUSH pane = tabPaneColours(pd, HWND(lParam), HDC(wParam))) return INT_PTR(pane);
        if (!colouredBackground(pd)) return FALSE;
        SetTextColor(HDC(wParam), kColouredText);
        SetBkColor(HDC(wParam), kColouredBackground);
        return INT_PTR(colouredBackgroundBrush());
    }
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORBTN: {
        auto* pd = reinterpret_cast<PlatformDialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
        return colouredBackground(pd) ? INT_PTR(colouredBackgroundBrush()) : FALSE;
    }
    case WM_DESTROY: {
        auto* pd = reinterpret_cast<PlatformDialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
        if (pd != nullptr && pd->tabPaneBrush != nullptr) {
            DeleteObject(pd->tabPaneBrush);
            pd->tabPaneBrush = nullptr;
        }
        return FALSE;
    }
    case WM_DRAWITEM: {
        auto* pd = reinterpret_cast<PlatformDialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
        const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (draw->CtlType == ODT_BUTTON) {
            // The only owner-drawn buttons are popup buttons.
            if (!drawOwnerDrawnButton(draw)) drawPopupButtonWithoutMenu(draw);
            return TRUE;
        }
        if (pd == nullptr || draw->CtlType != ODT_STATIC) return FALSE;
        const ItemLook look = dialogItemLook(pd->name, int(draw->CtlID));
        if (look != ItemLook::Plain && look != ItemLook::Hidden) {
            drawItemPicture(draw->hDC, draw->rcItem, look, IsWindowEnabled(draw->hwndItem) != 0);
            return TRUE;
        }
        auto it = panePainters().find({pd->name, int(draw->CtlID)});
        if (it != panePainters().end() && it->second != nullptr)
            it->second(draw->hDC, draw->rcItem);
        else
            FillRect(draw->hDC, &draw->rcItem, HBRUSH(GetStockObject(WHITE_BRUSH)));
        return TRUE;
    }
    case WM_INITDIALOG:
        SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
        return FALSE;
    case WM_COMMAND: {
        // Item 2 is Cancel only where it is the dialog's cancel item: in the
        // about box it is "Info and Credits...".  (The Escape key, which the
        // dialog manager would send as item 2 too, is the loop's.)
        auto* pd = reinterpret_cast<PlatformDialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
        if (pd == nullptr || pd->dialog == nullptr) return FALSE;
        itemCommand(pd->dialog, LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    }
    case WM_NOTIFY: {
        auto* pd = reinterpret_cast<PlatformDialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (pd != nullptr && pd->dialog != nullptr && hdr->code == TCN_SELCHANGE) {
            handleUserDialogCmd(int(hdr->idFrom), pd->dialog);
            return TRUE;
        }
        if (pd != nullptr && pd->dialog != nullptr && kindOf(pd, int(hdr->idFrom)) == HlKind::List) {
            // A click's selection changes come one by one: the list's
            // command runs once, when they are all told.  A double click
            // runs it at once, after a change still waiting.
            const int item = int(hdr->idFrom);
            switch (win::listNotification(hdr)) {
            case win::ListNotice::SelectionChanged:
                if (win::markListChanged(hdr->hwndFrom))
                    PostMessageA(hwnd, win::kListChangedMessage, WPARAM(item), 0);
                break;
            case win::ListNotice::DoubleClicked:
                if (win::takeListChanged(hdr->hwndFrom)) itemCommand(pd->dialog, item, kListSelectionChanged);
                itemCommand(pd->dialog, item, kListDoubleClicked);
                break;
            case win::ListNotice::None:
                break;
            }
            SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, 0);
            return TRUE;
        }
        return FALSE;
    }
    case win::kListChangedMessage: {
        auto* pd = reinterpret_cast<PlatformDialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
        const int item = int(wParam);
        if (win::takeListChanged(GetDlgItem(hwnd, item)) && pd != nullptr && pd->dialog != nullptr)
            itemCommand(pd->dialog, item, kListSelectionChanged);
        return TRUE;
    }
    case WM_HSCROLL: {
        // A slider being dragged: its record's change function follows.
        auto* pd = reinterpret_cast<PlatformDialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
        if (pd != nullptr && lParam != 0) dlgSliderTracked(controlRefOf(HWND(lParam)));
        return TRUE;
    }
    case WM_SIZE: {
        auto* pd = reinterpret_cast<PlatformDialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
        if (pd != nullptr && pd->dialog != nullptr && wParam != SIZE_MINIMIZED) dlgWindowResized(pd->dialog);
        return FALSE;
    }
    case WM_CLOSE: {
        auto* pd = reinterpret_cast<PlatformDialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
        if (pd != nullptr && pd->dialog != nullptr) closeDialog(pd->dialog, true);
        return TRUE;
    }
    }
    return FALSE;
}

} // namespace

// ---- definitions ----------------------------------------------------------------------------

void hlDefineDialog(const std::string& name, const std::vector<HlItemDef>& items, int helpItem) {
    Definition def;
    def.items = items;
    def.helpItem = helpItem;
    for (int button : {kDlgItemOK, kDlgItemCancel})
        if (std::none_of(def.items.begin(), def.items.end(),
                         [button](const HlItemDef& d) { return d.item == button; }))
            def.items.push_back({button, HlKind::PushButton, button == kDlgItemOK ? "OK" : "Cancel"});
    definitions()[name] = def;
}

void setWinPanePainter(const char* dialogName, int item, WinPanePainter painter) {
    panePainters()[{dialogName, item}] = painter;
}

bool hlHaveDialogDefinition(const std::string& name) {
    return definitions().count(name) != 0;
}

std::vector<std::pair<std::string, std::vector<HlItemDef>>> definedDialogTables() {
    std::vector<std::pair<std::string, std::vector<HlItemDef>>> tables;
    for (const auto& [name, def] : definitions())
        tables.emplace_back(name, def.items);
    return tables;
}

// ---- the font dialog ---------------------------------------------------------------

namespace {

struct FontDlgData {
    FontApplyFxn apply;
    void* data;
};

FontChoice choiceOf(const LOGFONTA& lf, int pointSize) {
    FontChoice c{};
    std::snprintf(c.name, sizeof c.name, "%s", lf.lfFaceName);
    c.size = pointSize / 10;
    c.bold = lf.lfWeight >= FW_BOLD;
    c.italic = lf.lfItalic != 0;
    return c;
}

// The Apply button of the font dialog (its id is 1026) hands the font shown
// to the caller and leaves the dialog open.
UINT_PTR CALLBACK fontHook(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* cf = reinterpret_cast<CHOOSEFONTA*>(lParam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, LONG_PTR(cf));
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == 1026) {
        auto* cf = reinterpret_cast<CHOOSEFONTA*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (cf == nullptr) return TRUE;
        LOGFONTA lf{};
        SendMessageA(hwnd, WM_CHOOSEFONT_GETLOGFONT, 0, LPARAM(&lf));
        HDC dc = GetDC(hwnd);
        const int points = -MulDiv(lf.lfHeight, 720, GetDeviceCaps(dc, LOGPIXELSY));
        ReleaseDC(hwnd, dc);
        auto* d = reinterpret_cast<FontDlgData*>(cf->lCustData);
        if (d != nullptr && d->apply != nullptr) d->apply(choiceOf(lf, points), d->data);
        return TRUE;
    }
    return FALSE;
}

} // namespace

int runFontDlg(WindowRef parent, FontChoice* choice, FontApplyFxn apply, void* data) {
    if (choice == nullptr) return 1;
    LOGFONTA lf{};
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", choice->name);
    HDC dc = GetDC(nullptr);
    lf.lfHeight = -MulDiv(choice->size, GetDeviceCaps(dc, LOGPIXELSY), 72);
    ReleaseDC(nullptr, dc);
    lf.lfWeight = choice->bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = choice->italic;
    FontDlgData d{apply, data};
    CHOOSEFONTA cf{};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = parent != nullptr ? hwndOf(parent) : state().frame;
    cf.lpLogFont = &lf;
    cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_ENABLEHOOK | (apply != nullptr ? CF_APPLY : 0);
    cf.lpfnHook = fontHook;
    cf.lCustData = LPARAM(&d);
    if (!ChooseFontA(&cf)) return 1;
    *choice = choiceOf(lf, cf.iPointSize);
    return 0;
}

// ---- dialogs ------------------------------------------------------------------------------------

int createDlgNative(DlgInfo* dialog, const char* windowName) {
    if (dialog == nullptr || windowName == nullptr) return 1;
    auto it = definitions().find(windowName);
    if (it == definitions().end()) return 1;
    short width = 0, height = 0;
    std::vector<uint8_t> bytes = buildTemplate(windowName, it->second, dialog->paneInfo, &width, &height);
    // The template must be DWORD-aligned in memory.
    std::vector<DWORD> aligned((bytes.size() + 3) / 4);
    std::memcpy(aligned.data(), bytes.data(), bytes.size());
    registerVennControlClass();
    registerPageGridClass();
    auto* pd = new PlatformDialog;
    pd->dialog = dialog;
    pd->name = windowName;
    for (const HlItemDef& def : it->second.items)
        pd->kinds[def.item] = def.kind;
    HWND owner = topDialog() != nullptr && topDialog() != dialog && topDialog()->dialogRef != nullptr
                     ? topDialog()->dialogRef->hwnd
                     : state().frame;
    // A Unicode dialog: the captions of the template keep the characters
    // outside the ANSI code page (an ANSI dialog shows them as "?").
    pd->hwnd = CreateDialogIndirectParamW(state().instance, reinterpret_cast<LPCDLGTEMPLATEW>(aligned.data()),
                                          owner, dialogProc, LPARAM(pd));
    if (pd->hwnd == nullptr) {
        delete pd;
        return 1;
    }
    // The radio groups as the table gives them, until the dialog makes its
    // own; those with a frame are shown and hidden with their buttons.
    for (const TableGroup& g : tableGroups(it->second.items)) {
        packRadioGroup(pd->hwnd, g.def->item, g.members);
        HWND box = GetDlgItem(pd->hwnd, g.def->item);
        if (box != nullptr && (GetWindowLongA(box, GWL_STYLE) & WS_VISIBLE) != 0)
            pd->groupFrames.push_back({g.def->item, framedItems(pd->hwnd, box, g.members)});
    }
    if (it->second.helpItem != 0 && dialog->helpInfo.item == 0)
        dialog->helpInfo.item = static_cast<int16_t>(it->second.helpItem);
    dialog->dialogRef = pd;
    setWindowInfoRef(windowRefOf(pd->hwnd), dialog->windowInfo);
    // Centred over its owner (the dialog it was opened from, else the
    // frame) and halfway down, or at the kind's remembered place; with flag
    // 0x80 it stays where the template places it.
    RECT r, f;
    GetWindowRect(pd->hwnd, &r);
    if (owner != nullptr)
        GetWindowRect(owner, &f);
    else
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &f, 0);
    int x = f.left + ((f.right - f.left) - (r.right - r.left)) / 2;
    int y = f.top + ((f.bottom - f.top) - (r.bottom - r.top)) / 2;
    bool place = (dialog->flags & kDlgFlagKeepPlace) == 0;
    GRect saved{};
    if ((dialog->flags & kDlgFlagRememberLoc) && dialog->windowKind != 0 &&
        getSavedWindowLoc(dialog->windowKind, &saved, true, nullptr) != 0) {
        x = saved.left;
        y = saved.top;
        place = true;
        dialog->windowInfo->flags |= kWinFlagSavedLocValid;
    }
    if (place)
        SetWindowPos(pd->hwnd, nullptr, std::max(0, x), std::max(0, y), 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
}

int runModalDlgLoop(DlgInfo* dialog) {
    PlatformDialog* pd = dialogOf(dialog);
    if (pd == nullptr) return 1;
    if (sendDlgMessage(dialog, kDlgMsgInit, 0) != 0) {
        sendDlgMessage(dialog, kDlgMsgCleanUp, 0);
        return 1;
    }
    dialog->ready = false;
    sendDlgMessage(dialog, kDlgMsgSetControls, 0);
    dialog->ready = true;
    if (dialog->paneInfo != nullptr) {
        if (HWND tab = itemWindow(pd, dialog->paneInfo->tabItem)) {
            // Tabs the titles table does not name are numbered.
            const DialogTitles* titles = dialogTitlesOf(pd->name);
            for (int p = TabCtrl_GetItemCount(tab); p < dialog->paneInfo->paneCount; ++p) {
                std::string label = titles != nullptr && size_t(p) < titles->tabs.size()
                                        ? titles->tabs[size_t(p)]
                                        : "Page " + std::to_string(p + 1);
                TCITEMA tci{};
                tci.mask = TCIF_TEXT;
                tci.pszText = label.data();
                TabCtrl_InsertItem(tab, p, &tci);
            }
            TabCtrl_SetCurSel(tab, dialog->paneInfo->currentPane);
        }
        showCurrentDlgPane(dialog);
    }
    HWND owner = GetWindow(pd->hwnd, GW_OWNER);
    if (owner != nullptr) EnableWindow(owner, FALSE);
    ShowWindow(pd->hwnd, SW_SHOW);
    SetForegroundWindow(pd->hwnd);
    sendDlgMessage(dialog, kDlgMsgShown, 0);
    PlatformDialog* outer = state().modalDialog;
    state().modalDialog = pd;
    MSG msg;
    while (!pd->closed) {
        const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got <= 0) {
            if (got == 0) PostQuitMessage(int(msg.wParam));
            dialog->cancelled = true;
            break;
        }
        if (win::dispatchCustomEvents(msg)) continue;
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE && !inOpenList(pd->hwnd, msg.hwnd)) {
            cancelKey(dialog);
            continue;
        }
        if (IsDialogMessageA(pd->hwnd, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    state().modalDialog = outer;
    if (owner != nullptr) EnableWindow(owner, TRUE);
    ShowWindow(pd->hwnd, SW_HIDE);
    if (owner != nullptr) SetForegroundWindow(owner);
    return finishModalDialog(dialog);
}

void disposeDlgWindow(DlgInfo* dialog) {
    PlatformDialog* pd = dialogOf(dialog);
    if (pd == nullptr) return;
    for (auto& [item, menu] : pd->menus)
        if (menu != nullptr) DestroyMenu(menu);
    if (pd->hwnd != nullptr) DestroyWindow(pd->hwnd);
    delete pd;
    dialog->dialogRef = nullptr;
}

WindowRef getDlgWindowRef(DialogRef dialog) {
    return dialog != nullptr ? windowRefOf(dialog->hwnd) : nullptr;
}

ControlRef getDlgControl(DialogRef dialog, int item) {
    return controlRefOf(itemWindow(dialog, item));
}

// Around a nested dialog (the top one): the dialog it was opened from takes
// no input while it runs, and afterwards has the focus on its item 1 when
// it has a default item.
void disableParentDlg() {
    DlgInfo* top = topDialog();
    DlgInfo* parent = top != nullptr ? top->enclosing : nullptr;
    if (parent != nullptr && parent->dialogRef != nullptr) EnableWindow(parent->dialogRef->hwnd, FALSE);
}

void reenableParentDlg() {
    DlgInfo* top = topDialog();
    DlgInfo* parent = top != nullptr ? top->enclosing : nullptr;
    if (parent == nullptr || parent->dialogRef == nullptr) return;
    EnableWindow(parent->dialogRef->hwnd, TRUE);
    if (parent->defaultItem != 0) setDlgItemFocus(parent->dialogRef, kDlgItemOK);
}

// Return presses the new default item; when the old one had the focus, the
// focus goes with it, as a button with the focus is the one Return presses.
void setDlgDefaultButtonNative(DlgInfo* dialog, int item) {
    PlatformDialog* pd = dialogOf(dialog);
    if (pd == nullptr) return;
    HWND current = dialog->defaultItem != 0 ? GetDlgItem(pd->hwnd, dialog->defaultItem) : nullptr;
    HWND next = GetDlgItem(pd->hwnd, item);
    if (item != dialog->defaultItem && current != nullptr && next != nullptr && GetFocus() == current)
        PostMessageA(pd->hwnd, WM_NEXTDLGCTL, WPARAM(next), TRUE);
    SendMessageA(pd->hwnd, DM_SETDEFID, WPARAM(item), 0);
}

void simulateOKButtonClick(DlgInfo* dialog) {
    if (dialog != nullptr && dialog->defaultItem != 0) itemCommand(dialog, dialog->defaultItem, BN_CLICKED);
}

void invertDlgButton(DialogRef dialog, int item) {
    if (HWND b = itemWindow(dialog, item)) {
        SendMessageA(b, BM_SETSTATE, TRUE, 0);
        Sleep(80);
        SendMessageA(b, BM_SETSTATE, FALSE, 0);
    }
}

ControlRef controlWithKeyboardFocus(DlgInfo*) {
    return controlRefOf(GetFocus());
}

void setActiveDlgPane(DlgInfo* dialog, int pane) {
    if (dialog == nullptr || dialog->paneInfo == nullptr) return;
    if (HWND tab = itemWindow(dialogOf(dialog), dialog->paneInfo->tabItem)) TabCtrl_SetCurSel(tab, pane);
}

int getActiveDlgPane(DlgInfo* dialog) {
    if (dialog == nullptr || dialog->paneInfo == nullptr) return 0;
    HWND tab = itemWindow(dialogOf(dialog), dialog->paneInfo->tabItem);
    return tab != nullptr ? std::max(0, int(TabCtrl_GetCurSel(tab))) : dialog->paneInfo->currentPane;
}

void showDlgPaneItems(DlgInfo* dialog, int pane, bool show) {
    if (dialog == nullptr || dialog->paneInfo == nullptr || pane < 0 || pane >= dialog->paneInfo->paneCount)
        return;
    const DlgPaneRange& r = dialog->paneInfo->panes[pane];
    for (int item = r.firstItem; item <= r.lastItem; ++item)
        showDlgItem(dialog->dialogRef, item, show);
}

int getActiveDlgEditTextItem(DlgInfo* dialog) {
    PlatformDialog* pd = dialogOf(dialog);
    HWND focus = GetFocus();
    if (pd == nullptr || focus == nullptr || GetParent(focus) != pd->hwnd) return 0;
    const int item = GetDlgCtrlID(focus);
    return kindOf(pd, item) == HlKind::EditText ? item : 0;
}

void setDlgItemFocus(DialogRef dialog, int item) {
    if (HWND h = itemWindow(dialog, item)) SendMessageA(dialog->hwnd, WM_NEXTDLGCTL, WPARAM(h), TRUE);
}

MenuRef getDlgMenuRef(DialogRef dialog, int item, bool) {
    if (dialog == nullptr) return nullptr;
    if (const PopupButton* button = popupButtonOf(itemWindow(dialog, item))) return menuRefOf(button->menu);
    auto it = dialog->menus.find(item);
    return it != dialog->menus.end() ? menuRefOf(it->second) : nullptr;
}

namespace {

// How far an item standing in `box` (dialog coordinates) may reach to the
// right: up to `limit`, the next visible item beside it on its line, or the
// edge of a tab control or a group's frame holding it, less half a margin.
int rightEdgeOfRoom(HWND parent, HWND item, const RECT& box, int limit, int margin) {
    int room = limit;
    for (HWND other = GetWindow(parent, GW_CHILD); other != nullptr; other = GetWindow(other, GW_HWNDNEXT)) {
        if (other == item || (GetWindowLongA(other, GWL_STYLE) & WS_VISIBLE) == 0) continue;
        RECT o;
        GetWindowRect(other, &o);
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&o), 2);
        // A holder is no neighbour, but the item stays inside it.
        if (o.left <= box.left && o.right >= box.right && o.top <= box.top && o.bottom >= box.bottom) {
            room = std::min(room, int(o.right) - margin / 2);
            continue;
        }
        if (o.left >= box.right && o.top < box.bottom && o.bottom > box.top)
            room = std::min(room, int(o.left) - margin / 2);
    }
    return room;
}

// A one-line label whose text the dialog sets while it runs ("Pages/tree =
// 12") was laid out for its caption; a longer text would wrap out of sight,
// so the label widens to its text as far as the room on its line allows.
// A text longer still (the about box's notice, the citation) wraps onto as
// many lines as it needs: what stands below the label moves down, what
// holds it (a frame, the tab control) and the dialog grow by the lines
// added.  Labels of several lines wrap by design and keep their size.
void widenLabelToText(HWND label) {
    HWND parent = GetParent(label);
    if (parent == nullptr) return;
    const std::string text = win::windowText(label);
    if (text.empty() || text.find('\n') != std::string::npos) return;
    HDC dc = GetDC(label);
    HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessageA(label, WM_GETFONT, 0, 0)));
    SIZE size{};
    TEXTMETRICA metrics{};
    GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &size);
    GetTextMetricsA(dc, &metrics);
    RECT r;
    GetWindowRect(label, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    int width = r.right - r.left;
    RECT lines{0, 0, 0, 0};
    if (size.cx > width && r.bottom - r.top < 2 * metrics.tmHeight) {
        RECT client;
        GetClientRect(parent, &client);
        RECT margin{kMarginDlu, 0, 0, 0};
        MapDialogRect(parent, &margin);
        const int room = rightEdgeOfRoom(parent, label, r, int(client.right) - int(margin.left), margin.left);
        width = std::max(width, std::min(int(size.cx), room - int(r.left)));
        // The lines the static control breaks the text into at that width.
        lines.right = width;
        if (size.cx > width)
            DrawTextA(dc, text.c_str(), int(text.size()), &lines, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
    }
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    const int added = std::max(0, int(lines.bottom) - int(r.bottom - r.top));
    if (width > r.right - r.left || added > 0)
        SetWindowPos(label, nullptr, 0, 0, width, r.bottom - r.top + added,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (added == 0 || (GetWindowLongA(parent, GWL_STYLE) & WS_CHILD) != 0) return;
    for (HWND other = GetWindow(parent, GW_CHILD); other != nullptr; other = GetWindow(other, GW_HWNDNEXT)) {
        if (other == label) continue;
        RECT o;
        GetWindowRect(other, &o);
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&o), 2);
        if (o.top >= r.bottom)
            SetWindowPos(other, nullptr, o.left, o.top + added, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        else if (o.top <= r.top && o.bottom >= r.bottom && o.left <= r.left && o.right >= r.right)
            SetWindowPos(other, nullptr, 0, 0, o.right - o.left, o.bottom - o.top + added,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Taller by the lines added, as much higher as lower.
    RECT d;
    GetWindowRect(parent, &d);
    SetWindowPos(parent, nullptr, d.left, std::max(0, int(d.top) - added / 2), d.right - d.left,
                 d.bottom - d.top + added, SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(parent, nullptr, TRUE);
}

// A pop-up sized before its rows were known is widened to show its widest
// row, as far as the room on its line allows (up to the next item to its
// right or the dialog's edge); its list always opens wide enough for every
// row.  The option panel of a file dialog (a child dialog, filled while the
// file dialog is being made, which then fits itself round the panel)
// widens with it.
void fitComboToRows(HWND combo) {
    HWND parent = GetParent(combo);
    if (parent == nullptr) return;
    HDC dc = GetDC(combo);
    HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessageA(combo, WM_GETFONT, 0, 0)));
    int widest = 0;
    const int rows = int(SendMessageA(combo, CB_GETCOUNT, 0, 0));
    for (int row = 0; row < rows; ++row) {
        const int length = int(SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(row), 0));
        if (length <= 0) continue;
        std::wstring text(size_t(length) + 1, L'\0');
        SendMessageW(combo, CB_GETLBTEXT, WPARAM(row), LPARAM(text.data()));
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), length, &size);
        widest = std::max(widest, int(size.cx));
    }
    SelectObject(dc, old);
    ReleaseDC(combo, dc);
    // The text's margins and the arrow button.
    const int need = widest + GetSystemMetrics(SM_CXVSCROLL) + 3 * GetSystemMetrics(SM_CXEDGE) + 4;
    RECT r;
    GetWindowRect(combo, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    SendMessageA(combo, CB_SETDROPPEDWIDTH, WPARAM(std::max(need, int(r.right - r.left))), 0);
    if (need <= r.right - r.left) return;
    RECT client;
    GetClientRect(parent, &client);
    RECT margin{kMarginDlu, 0, 0, 0};
    MapDialogRect(parent, &margin);
    const bool panel = (GetWindowLongA(parent, GWL_STYLE) & WS_CHILD) != 0;
    RECT box;
    GetWindowRect(combo, &box); // the closed box: its line
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&box), 2);
    box.bottom = box.top + (int(SendMessageA(combo, CB_GETITEMHEIGHT, WPARAM(-1), 0)) + 8);
    const int room =
        panel ? int(r.left) + need
              : rightEdgeOfRoom(parent, combo, box, int(client.right) - int(margin.left), margin.left);
    const int width = std::min(need, room - int(r.left));
    if (width <= r.right - r.left) return;
    SetWindowPos(combo, nullptr, 0, 0, width, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (panel && r.left + width + margin.left > client.right)
        SetWindowPos(parent, nullptr, 0, 0, int(r.left) + width + int(margin.left), int(client.bottom),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

int attachDlgMenuNative(DialogRef dialog, int item, MenuRef menu, bool dropDown) {
    HWND control = itemWindow(dialog, item);
    if (control == nullptr || menu == nullptr) return 1;
    char cls[16] = "";
    GetClassNameA(control, cls, sizeof cls);
    if (_stricmp(cls, "Button") == 0) {
        // A titled drop-down shows its title ("CharSets"), the chosen set
        // being checked in its menu; one without a title shows the entry
        // chosen.
        const bool titled = GetWindowTextLengthW(control) > 0;
        return attachPopupButton(dialog->hwnd, control, hmenuOf(menu),
                                 dropDown && titled ? kPopupButtonCaption : kPopupButtonChoice);
    }
    dialog->menus[item] = hmenuOf(menu);
    SendMessageA(control, CB_RESETCONTENT, 0, 0);
    char text[256];
    for (int row = 1; row <= GetMenuItemCount(hmenuOf(menu)); ++row) {
        text[0] = '\0';
        GetMenuStringA(hmenuOf(menu), UINT(row - 1), text, sizeof text, MF_BYPOSITION);
        SendMessageA(control, CB_ADDSTRING, 0, LPARAM(text));
    }
    fitComboToRows(control);
    return 0;
}

void disposeDlgButtonMenu(DialogRef dialog, int item, int) {
    if (dialog != nullptr) dialog->menus.erase(item);
}

void vInitRadioGroupControl(DialogRef dialog, int groupItem, const int* members) {
    if (dialog == nullptr || members == nullptr) return;
    std::vector<int>& group = dialog->radioGroups[groupItem];
    group.clear();
    for (const int* m = members; *m != 0; ++m)
        group.push_back(*m);
    dialog->kinds[groupItem] = HlKind::RadioGroup;
    packRadioGroup(dialog->hwnd, groupItem, group);
}

int centerAndBindForPairedLists(DialogRef, int, int, int) {
    return 0;
}

// ---- controls -------------------------------------------------------------------------------------

void checkDlgItem(DialogRef dialog, int item, bool on) {
    if (HWND h = itemWindow(dialog, item)) SendMessageA(h, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool isDlgItemChecked(DialogRef dialog, int item) {
    HWND h = itemWindow(dialog, item);
    return h != nullptr && SendMessageA(h, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void setDlgRadioGroupValue(DialogRef dialog, int groupItem, int value) {
    if (dialog == nullptr) return;
    const std::vector<int>& group = dialog->radioGroups[groupItem];
    for (size_t i = 0; i < group.size(); ++i)
        checkDlgItem(dialog, group[i], int(i) == value);
}

int getDlgRadioGroupValue(DialogRef dialog, int groupItem) {
    if (dialog == nullptr) return -1;
    const std::vector<int>& group = dialog->radioGroups[groupItem];
    for (size_t i = 0; i < group.size(); ++i)
        if (isDlgItemChecked(dialog, group[i])) return int(i);
    // With none checked the group stands for its first button the user could
    // choose, else its first.
    for (size_t i = 0; i < group.size(); ++i)
        if (isDlgItemEnabled(dialog, group[i])) return int(i);
    return 0;
}

void setDlgPopupMenuValue(DialogRef dialog, int item, int value) {
    if (HWND h = itemWindow(dialog, item)) SendMessageA(h, CB_SETCURSEL, WPARAM(value - 1), 0);
}

int getDlgPopupMenuValue(DialogRef dialog, int item) {
    HWND h = itemWindow(dialog, item);
    return h != nullptr ? int(SendMessageA(h, CB_GETCURSEL, 0, 0)) + 1 : 0;
}

void setDlgCtlValue(DialogRef dialog, int item, int value) {
    HWND h = itemWindow(dialog, item);
    if (h == nullptr) return;
    switch (kindOf(dialog, item)) {
    case HlKind::Tab:
        TabCtrl_SetCurSel(h, value - 1);
        break;
    case HlKind::Slider:
        SendMessageA(h, TBM_SETPOS, TRUE, value);
        break;
    case HlKind::UpDown:
        SendMessageA(h, UDM_SETPOS32, 0, value);
        break;
    case HlKind::Popup:
        setDlgPopupMenuValue(dialog, item, value);
        break;
    case HlKind::Dropdown:
        setDlgDropdownMenuValueNative(dialog, item, value);
        break;
    case HlKind::CheckBox:
    case HlKind::RadioButton:
        checkDlgItem(dialog, item, value != 0);
        break;
    case HlKind::Venn:
        setVennControlValue(controlRefOf(h), value);
        break;
    case HlKind::PageGrid:
        setPageGridValue(h, value);
        break;
    default:
        SetWindowLongPtrA(h, GWLP_USERDATA, value);
        break;
    }
}

int getDlgCtlValue(DialogRef dialog, int item) {
    HWND h = itemWindow(dialog, item);
    if (h == nullptr) return 0;
    switch (kindOf(dialog, item)) {
    case HlKind::Tab:
        return int(TabCtrl_GetCurSel(h)) + 1;
    case HlKind::Slider:
        return int(SendMessageA(h, TBM_GETPOS, 0, 0));
    case HlKind::UpDown:
        return int(SendMessageA(h, UDM_GETPOS32, 0, 0));
    case HlKind::Popup:
        return getDlgPopupMenuValue(dialog, item);
    case HlKind::Dropdown:
        return getDlgDropdownMenuValue(dialog, item);
    case HlKind::CheckBox:
    case HlKind::RadioButton:
        return isDlgItemChecked(dialog, item) ? 1 : 0;
    case HlKind::Venn:
        return getVennControlValue(controlRefOf(h));
    case HlKind::PageGrid:
        return getPageGridValue(h);
    default:
        return int(GetWindowLongPtrA(h, GWLP_USERDATA));
    }
}

void setDlgEditText(DialogRef dialog, int item, const char* text) {
    if (HWND h = itemWindow(dialog, item)) SetWindowTextA(h, text != nullptr ? text : "");
}

char* getDlgEditText(DialogRef dialog, int item, char* buffer, int bufferSize, bool strip) {
    if (buffer == nullptr || bufferSize <= 0) return nullptr;
    buffer[0] = '\0'; // an item that does not exist reads as empty
    HWND h = itemWindow(dialog, item);
    if (h == nullptr) return nullptr;
    std::string text = win::windowText(h);
    if (strip) {
        const size_t a = text.find_first_not_of(" \t\r\n");
        const size_t b = text.find_last_not_of(" \t\r\n");
        text = a == std::string::npos ? std::string() : text.substr(a, b - a + 1);
    }
    std::snprintf(buffer, size_t(bufferSize), "%s", text.c_str());
    return buffer;
}

void setDlgEditTextSelection(DialogRef dialog, int item, uint32_t selection) {
    if (HWND h = itemWindow(dialog, item)) SendMessageA(h, EM_SETSEL, selection & 0xFFFF, selection >> 16);
}

uint32_t getDlgEditTextSelection(DialogRef dialog, int item) {
    DWORD start = 0, end = 0;
    if (HWND h = itemWindow(dialog, item)) SendMessageA(h, EM_GETSEL, WPARAM(&start), LPARAM(&end));
    return (start & 0xFFFF) | (end & 0xFFFF) << 16;
}

void selectDlgTextItem(DialogRef dialog, int item) {
    // The focus moves once the caller's handler has returned to the dialog's
    // loop; the text is selected at once.
    if (HWND h = itemWindow(dialog, item)) {
        PostMessageA(dialog->hwnd, WM_NEXTDLGCTL, WPARAM(h), TRUE);
        SendMessageA(h, EM_SETSEL, 0, -1);
    }
}

void setDlgStaticText(DialogRef dialog, int item, const char* text) {
    setDlgEditText(dialog, item, text);
    if (HWND h = itemWindow(dialog, item)) widenLabelToText(h);
}

void setDlgButtonTitle(DialogRef dialog, int item, const char* text) {
    setDlgEditText(dialog, item, text);
}

void setDlgItemToSmallFont(DialogRef, int, bool) {}

void appendComboBoxItem(DialogRef dialog, int item, const char* text) {
    if (HWND h = itemWindow(dialog, item)) {
        SendMessageA(h, CB_ADDSTRING, 0, LPARAM(text != nullptr ? text : ""));
        fitComboToRows(h);
    }
}

void enableDlgItem(DialogRef dialog, int item, bool enable) {
    if (dialog != nullptr && kindOf(dialog, item) == HlKind::RadioGroup) {
        // The box greys its frame and its buttons; a button disabled alone
        // is enabled with the group as well.
        if (HWND box = itemWindow(dialog, item)) EnableWindow(box, enable);
        for (int m : dialog->radioGroups[item])
            enableDlgItem(dialog, m, enable);
        return;
    }
    HWND h = itemWindow(dialog, item);
    if (h == nullptr) return;
    // Disabling a field cancels its mode (a selection being dragged) even
    // when it is disabled already; a field already in the state is left be.
    char cls[16] = "";
    GetClassNameA(h, cls, sizeof cls);
    if (_stricmp(cls, "Edit") == 0 && (IsWindowEnabled(h) != FALSE) == enable) return;
    EnableWindow(h, enable);
}

bool isDlgItemEnabled(DialogRef dialog, int item) {
    HWND h = itemWindow(dialog, item);
    return h != nullptr && IsWindowEnabled(h);
}

void showDlgItem(DialogRef dialog, int item, bool show) {
    if (dialog != nullptr && kindOf(dialog, item) == HlKind::RadioGroup) {
        for (int m : dialog->radioGroups[item])
            showDlgItem(dialog, m, show);
        for (const PlatformDialog::GroupFrame& f : dialog->groupFrames)
            if (f.box == item)
                if (HWND box = itemWindow(dialog, item))
                    ShowWindow(box, show && f.fits ? SW_SHOWNA : SW_HIDE);
        return;
    }
    if (HWND h = itemWindow(dialog, item)) ShowWindow(h, show ? SW_SHOWNA : SW_HIDE);
}

void setDlgItemBoundsCGRect(DialogRef dialog, int item, GRectF rect) {
    // To the nearest pixel; the caller repaints once its items are placed.
    const auto pixel = [](double v) { return int(std::floor(v + 0.5)); };
    if (HWND h = itemWindow(dialog, item))
        MoveWindow(h, pixel(rect.x), pixel(rect.y), pixel(rect.width), pixel(rect.height), FALSE);
    refitGroupFrames(dialog, item);
}

void setSliderRange(ControlRef control, int minimum, int maximum) {
    if (control != nullptr)
        SendMessageA(hwndOf(control), TBM_SETRANGEMIN, FALSE, minimum),
            SendMessageA(hwndOf(control), TBM_SETRANGEMAX, TRUE, maximum);
}

void setSliderPosition(ControlRef control, int position) {
    if (control != nullptr) SendMessageA(hwndOf(control), TBM_SETPOS, TRUE, position);
}

int getSliderPosition(ControlRef control) {
    return control != nullptr ? int(SendMessageA(hwndOf(control), TBM_GETPOS, 0, 0)) : 0;
}

void installSliderCallbackHandler(ControlRef) {}

// File dialog option panels

namespace {

uint16_t templateWord(const std::vector<uint8_t>& bytes, size_t at) {
    return uint16_t(bytes[at] | bytes[at + 1] << 8);
}

// The offset after a template's string or ordinal (0xFFFF and a number).
size_t skipTemplateText(const std::vector<uint8_t>& bytes, size_t at) {
    if (templateWord(bytes, at) == 0xFFFF) return at + 4;
    while (templateWord(bytes, at) != 0)
        at += 2;
    return at + 2;
}

} // namespace

std::vector<uint8_t> buildFilePanelTemplate(const std::string& name, std::map<int, HlKind>* kinds) {
    auto it = definitions().find(name);
    if (it == definitions().end()) return {};
    // The panel is laid out as any dialog is, its items numbered from 100 so
    // that none is taken for the dialog's own OK or Cancel; the OK and Cancel
    // buttons a definition is given when it has no items 1 and 2 are not the
    // panel's (the file dialog has its own).
    constexpr int kShift = 100;
    std::map<int, HlKind> own;
    Definition shifted;
    for (const HlItemDef& d : it->second.items) {
        const bool added = d.kind == HlKind::PushButton && d.title != nullptr &&
                           ((d.item == kDlgItemOK && std::strcmp(d.title, "OK") == 0) ||
                            (d.item == kDlgItemCancel && std::strcmp(d.title, "Cancel") == 0));
        if (added) continue;
        own[d.item] = d.kind;
        shifted.items.push_back({d.item + kShift, d.kind, d.title});
    }
    short width = 0, height = 0;
    const std::vector<uint8_t> laid = buildTemplate(name, shifted, nullptr, &width, &height);
    // The header of the laid-out dialog: style, extended style, item count,
    // position and size, then menu, class, caption and (with DS_SETFONT) the
    // font.
    const DWORD style = DWORD(templateWord(laid, 0) | templateWord(laid, 2) << 16);
    const int count = templateWord(laid, 8);
    size_t at = skipTemplateText(laid, skipTemplateText(laid, skipTemplateText(laid, 18)));
    if (style & DS_SETFONT) at = skipTemplateText(laid, at + 2);
    // Its items keep their places and sizes; only the panel's own are kept,
    // under their item numbers again.
    struct Kept {
        size_t from, to;
        int item;
    };
    std::vector<Kept> kept;
    short right = 0, bottom = 0;
    for (int i = 0; i < count; ++i) {
        at = (at + 3) & ~size_t(3);
        const size_t from = at;
        const short x = short(templateWord(laid, from + 8)), y = short(templateWord(laid, from + 10));
        const short cx = short(templateWord(laid, from + 12));
        short cy = short(templateWord(laid, from + 14));
        const int id = templateWord(laid, from + 16);
        at = skipTemplateText(laid, skipTemplateText(laid, from + 18));
        at += 2 + templateWord(laid, at);
        if (id < kShift) continue;
        kept.push_back({from, at, id - kShift});
        // A pop-up's height in the template is its open list's.
        const HlKind kind = own[id - kShift];
        if (kind == HlKind::Popup || kind == HlKind::ComboBox) cy = 14;
        right = std::max(right, short(x + cx));
        bottom = std::max(bottom, short(y + cy));
    }
    if (kinds != nullptr) *kinds = own;
    TemplateWriter t;
    t.dword(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | DS_CONTROL | DS_3DLOOK | DS_SETFONT);
    t.dword(0);
    t.word(uint16_t(kept.size()));
    t.word(0);
    t.word(0);
    t.word(uint16_t(right + 7));
    t.word(uint16_t(bottom + 7));
    t.word(0); // no menu
    t.word(0); // the standard dialog class
    t.word(0); // no caption
    t.word(8);
    t.text("MS Shell Dlg");
    for (const Kept& k : kept) {
        t.align();
        const size_t start = t.bytes().size();
        t.bytes().insert(t.bytes().end(), laid.begin() + std::ptrdiff_t(k.from),
                         laid.begin() + std::ptrdiff_t(k.to));
        t.bytes()[start + 16] = uint8_t(k.item & 0xFF);
        t.bytes()[start + 17] = uint8_t(k.item >> 8);
    }
    return t.bytes();
}
