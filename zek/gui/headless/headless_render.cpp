/*
 * Turns dialogs and windows of the headless platform into PNG pictures. A dialog takes two steps:
 * hlLayoutDialog measures the visible controls and places them in panes, and hlDrawDialogPicture
 * paints that finished layout without going back to the dialog. A window is painted directly from
 * its controls and the rows the caller passes. Captions are converted by the same function for
 * measuring and for drawing. Both picture functions return 1 when no image context can be made,
 * and otherwise the result of closing it.
 */
#include "zek/gui/headless/headless_render.h"

#include <algorithm>
#include <cstring>

#include "zek/gui/dialogs.h"
#include "zek/gui/headless/headless_drawing.h"
#include "zek/gui/headless/headless_state.h"
#include "zek/gui/platform_files.h"

namespace {

constexpr float kPaneWidth = 470; // one pane's frame
constexpr float kMargin = 12;     // inside a frame and around the picture
constexpr float kGap = 8;         // between items on a line
constexpr float kLine = 24;       // one line of items
constexpr float kTextLine = 15;   // one line of a wrapped caption
constexpr float kTitleBar = 24;   // the window's title bar
constexpr float kPaneTitle = 22;  // a pane's tab above its frame
constexpr int kPanesPerRow = 3;
constexpr float kFontSize = 11;

// The style is created on the first call and kept for the rest of the run, so measuring and
// drawing share one object and callers must not release it.
TextStyle* uiStyle() {
    static TextStyle* style = [] {
        FontInfo f{};
        std::snprintf(f.name, sizeof f.name, "%s", "DejaVu Sans");
        f.size = int(kFontSize);
        return createTextStyle(nullptr, &f);
    }();
    return style;
}

TextStyle* fixedStyle() {
    static TextStyle* style = [] {
        FontInfo f{};
        std::snprintf(f.name, sizeof f.name, "%s", "DejaVu Sans Mono");
        f.size = 10;
        return createTextStyle(nullptr, &f);
    }();
    return style;
}

// Captions are UTF-8, the drawing's bytes Latin: each character beyond the
// Latin range stands as a byte of the unused range 0x80-0x9F with a
// substitution pair naming it.
struct LatinText {
    std::string bytes;
    std::vector<CharSubstitution> substitutions;
};
// Decodes one character at a time and emits exactly one byte for each. The ellipsis E2 80 A6 has
// two continuation bytes and decodes to 0x2026; if it is the first such character, the output gets
// byte 0x80 and the pair (0x80, 0x2026).
LatinText latinOf(const std::string& utf8) {
    LatinText out;
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        // The shifted mask strips the length bits from the lead byte: 0x1F for two-byte, 0x0F for
        // three-byte and 0x07 for four-byte sequences.
        uint32_t c = extra == 0 ? b : b & (0x3F >> extra);
        size_t k = 1;
        // The bound stops a sequence cut off at the end of the string. As k starts at 1, the outer
        // loop moves forward on every pass.
        for (; k <= size_t(extra) && i + k < utf8.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += k;
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.bytes += char(c);
            continue;
        }
        unsigned char stand = 0;
        for (const CharSubstitution& s : out.substitutions)
            if (s.character == c) stand = s.byte;
        // The range 0x80 to 0x9F has 32 places. A 33rd different character finds none left and
        // comes out as a question mark.
        if (stand == 0 && out.substitutions.size() < 32) {
            stand = static_cast<unsigned char>(0x80 + out.substitutions.size());
            out.substitutions.push_back(CharSubstitution{stand, c});
        }
        out.bytes += char(stand != 0 ? stand : '?');
    }
    return out;
}

float textWidth(const std::string& text, TextStyle* style = uiStyle()) {
    const LatinText latin = latinOf(text);
    if (latin.substitutions.empty()) return lengthText(nullptr, text.c_str(), style);
    // Characters beyond the Latin range measure as an "m" does.
    std::string measured = latin.bytes;
    for (char& ch : measured)
        if (static_cast<unsigned char>(ch) >= 0x80 && static_cast<unsigned char>(ch) < 0xA0) ch = 'm';
    return lengthText(nullptr, measured.c_str(), style);
}

// The text broken at blanks into lines of at most width.
std::vector<std::string> wrap(const std::string& text, float width) {
    // Fills each line greedily and measures the whole candidate line each time, not a sum of word
    // widths.
    std::vector<std::string> lines;
    std::string line;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        const std::string longer = line.empty() ? word : line + " " + word;
        // The test for an empty line lets a word wider than the limit stand alone on its line;
        // words are not split.
        if (!line.empty() && textWidth(longer) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
        // Stepping over just one blank makes a double blank yield an empty word, which keeps the
        // second blank inside a line. Leading blanks vanish, since an empty line takes the next
        // word without a separator.
        at = end + 1;
    }
    // Empty text still gives one empty line, so a caller gets at least one line to size and draw.
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}

// These kinds may continue a line in flow, and a static text right after one of them may do so
// too.
bool isField(HlKind kind) {
    return kind == HlKind::EditText || kind == HlKind::Popup || kind == HlKind::ComboBox ||
           kind == HlKind::UpDown || kind == HlKind::Dropdown;
}

// The text an item shows: a field's text, a pop-up's chosen row, else the
// caption.
std::string shownText(const PlatformControl* c) {
    if (c->kind == HlKind::EditText || c->kind == HlKind::ComboBox) return c->text;
    // Rows count from 1, so a value of 0 means no row is chosen and the title is shown instead.
    if ((c->kind == HlKind::Popup || c->kind == HlKind::Dropdown) && c->menu != nullptr && c->value > 0) {
        char text[256] = "";
        getMenuItemText(c->menu, c->value, text);
        return text;
    }
    if (c->kind == HlKind::UpDown) return std::to_string(c->value);
    return c->title;
}

// The item's box size and its lines of text within the width left for it.
void sizeItem(DlgInfo* dialog, const PlatformControl* c, float room, HlItemBox* box) {
    const std::string text = shownText(c);
    float w = 0, h = 18;
    switch (c->kind) {
    case HlKind::CheckBox:
    case HlKind::RadioButton:
        // The 18 units taken off the room are the space for the mark. They are added back to the
        // width below and match the text offset in drawItem.
        box->lines = wrap(text, room - 18);
        for (const auto& l : box->lines)
            w = std::max(w, textWidth(l));
        w += 18;
        // One line gives 15 + 3 = 18, the normal height; three lines give 48.
        h = std::max(18.0f, kTextLine * float(box->lines.size()) + 3);
        break;
    case HlKind::StaticText:
        box->lines = wrap(text, room);
        for (const auto& l : box->lines)
            w = std::max(w, textWidth(l));
        h = std::max(18.0f, kTextLine * float(box->lines.size()) + 3);
        break;
    case HlKind::EditText:
        box->lines = {text};
        w = std::max(64.0f, textWidth(text) + 12);
        h = 20;
        break;
    case HlKind::Popup:
    case HlKind::Dropdown:
    case HlKind::ComboBox:
        box->lines = {text};
        w = std::max(90.0f, textWidth(text) + 30);
        h = 20;
        break;
    case HlKind::PushButton:
        box->lines = {text};
        w = textWidth(text) + 24;
        h = 22;
        break;
    case HlKind::List: {
        // A list shows at most six rows, then "..." if there are more. Its height is at least that
        // of three lines, 3 × 15 + 6 = 51, and at most that of seven, 111.
        HlDialogDriver driver(dialog);
        const uint32_t rows = std::min<uint32_t>(driver.rowCount(c->item), 6);
        for (uint32_t r = 0; r < rows; ++r)
            box->lines.push_back(driver.rowText(c->item, r));
        if (driver.rowCount(c->item) > rows) box->lines.push_back("...");
        w = room;
        h = std::max(3u, uint32_t(box->lines.size())) * kTextLine + 6;
        break;
    }
    default:
        box->lines = {text};
        w = std::max(60.0f, textWidth(text) + 12);
        h = 20;
        break;
    }
    // The box is cut to the room left, but the room counts as at least 30. With 50 units left, an
    // item 120 wide shrinks to 50 and stays on the line; with 20 left it becomes 30, which no
    // longer fits, and flow moves it to a new line.
    box->box.width = std::min(w, std::max(room, 30.0f));
    box->box.height = h;
}

// The pane of an item: the first pane whose range holds it, else -1.
int paneOf(const DlgInfo* dialog, int item) {
    const DlgPaneInfo* p = dialog->paneInfo;
    if (p == nullptr) return -1;
    for (int i = 0; i < p->paneCount; ++i)
        if (item >= p->panes[i].firstItem && item <= p->panes[i].lastItem) return i;
    return -1;
}

// One entry of a pane's items as laid out: an item, or a placement mark.
struct Placed {
    PlatformControl* control = nullptr;
    int mark = 0;
};

constexpr float kCell = 64; // a field's width, and a cell's

// Lays the entries out in lines from (left, top) within width; returns the
// height used.
float flow(DlgInfo* dialog, const std::vector<Placed>& entries, int pane, float left, float top, float width,
           std::vector<HlItemBox>* out) {
    // The position x, y is where the next box goes. The flags carry the effect of marks forward to
    // the next item, since a mark has no box of its own.
    float x = left, y = top, lineHeight = 0;
    HlKind previous = HlKind::Pane;
    bool lineEmpty = true, breakLine = false, cell = false, any = false;
    const auto newLine = [&] {
        // An empty line adds no height, so several breaks in a row act as one. A used line
        // advances by at least 24: a 20-unit box gives 20 + 4, a 48-unit caption 52.
        if (!lineEmpty) y += std::max(lineHeight, kLine - 4) + 4;
        x = left;
        lineHeight = 0;
        lineEmpty = true;
        breakLine = false;
    };
    for (const Placed& e : entries) {
        if (e.control == nullptr) {
            // The break is only noted here and carried out when the next item or blank cell
            // arrives, so a mark at the very end adds no space.
            if (e.mark == kHlPlaceNewLine || e.mark == kHlPlaceNewColumn) breakLine = true;
            if (e.mark == kHlPlaceCell) cell = true;
            // A blank cell moves x on by 64 + 8 = 72 without making a box. It counts as a field
            // before it, so a static text that follows may stay on the same line.
            if (e.mark == kHlPlaceBlankCell) {
                if (breakLine) newLine();
                x += kCell + kGap;
                lineEmpty = false;
                previous = HlKind::EditText;
            }
            continue;
        }
        PlatformControl* c = e.control;
        HlItemBox box;
        box.item = c->item;
        box.kind = c->kind;
        box.pane = pane;
        box.enabled = c->enabled;
        box.checked = c->value != 0;
        // An item continues the line if it sits in a cell, is a field, or is a caption right
        // behind a field, as in a caption, its field and a unit after it. Anything else, such as a
        // check box, starts a new line.
        const bool joins = !breakLine && !lineEmpty &&
                           (cell || isField(c->kind) || (c->kind == HlKind::StaticText && isField(previous)));
        sizeItem(dialog, c, joins ? left + width - x : width, &box);
        if (cell) box.box.width = kCell;
        // Also reached by an item that wanted to join but turned out too wide.
        if (!joins || x + box.box.width > left + width) {
            newLine();
            // The first measurement used the rest of the old line. On the new line the item has
            // the full width, so its text is wrapped again. A cell skips this to keep its fixed
            // width.
            if (joins && !cell) sizeItem(dialog, c, width, &box);
        }
        box.box.x = x;
        box.box.y = y;
        x += box.box.width + kGap;
        lineHeight = std::max(lineHeight, box.box.height);
        lineEmpty = false;
        cell = false;
        any = true;
        previous = c->kind;
        out->push_back(box);
    }
    // The last line counts with its bare height, without the gap that newLine adds. With no item
    // placed the height is 0, even if there were marks.
    return any ? y + lineHeight - top : 0;
}

// A pane's items in the placement order, the items it does not list after
// them in item order.  Marks stay only between items of the pane.
std::vector<Placed> placeInOrder(const std::vector<PlatformControl*>& controls,
                                 const std::vector<int>& order) {
    std::vector<Placed> placed;
    // Keeps a control from being placed twice when the order names its item again, and shows at
    // the end which controls the order left out.
    std::vector<bool> taken(controls.size(), false);
    std::vector<int> marks;
    for (int entry : order) {
        // Entries of zero or below are marks. They are held back until the next item shows whether
        // they belong to this pane.
        if (entry <= 0) {
            marks.push_back(entry);
            continue;
        }
        for (size_t i = 0; i < controls.size(); ++i)
            if (!taken[i] && controls[i]->item == entry) {
                taken[i] = true;
                // Marks ahead of the pane's first item are dropped, so a pane never starts with a
                // break or a blank cell.
                if (!placed.empty())
                    for (int m : marks)
                        placed.push_back(Placed{nullptr, m});
                placed.push_back(Placed{controls[i], 0});
                break;
            }
        // Marks before an item of another pane go with that item. For the order 5, mark, 9, mark,
        // 7 and a pane holding 5 and 7, the result is 5, mark, 7 with the second mark only.
        if (entry > 0) marks.clear();
    }
    for (size_t i = 0; i < controls.size(); ++i)
        if (!taken[i]) placed.push_back(Placed{controls[i], 0});
    return placed;
}

// The caller owns the returned reference and must release it, as Palette does in its destructor.
ColorRef color(float r, float g, float b) {
    StdColor c{"", r, g, b};
    return createColorRefFromRGBValue(&c);
}

// Draws a caption (UTF-8), or with utf8 false a line of the program's
// output (Latin bytes).
void drawText(DrawContext* c, const std::string& text, float x, float baseline, TextStyle* style,
              ColorRef ink, bool utf8 = true) {
    if (text.empty()) return;
    // Program output is already Latin, so its bytes pass unchanged and without substitutions.
    // Decoding it as UTF-8 would garble every byte above 0x7F.
    const LatinText latin = utf8 ? latinOf(text) : LatinText{text, {}};
    drawQuartzTextUnicode(reinterpret_cast<const unsigned char*>(latin.bytes.data()), int(latin.bytes.size()),
                          nullptr, c, x, baseline, style, ink, latin.substitutions.data(),
                          int(latin.substitutions.size()), nullptr);
}

void frame(DrawContext* c, GRectF r, ColorRef fill, ColorRef edge) {
    // A null fill draws the outline only and leaves what is underneath visible.
    if (fill != nullptr) {
        setFillColor(c, fill);
        fillRectF(c, r);
    }
    setStrokeColor(c, edge);
    strokeRectF(c, r);
}

// Owns its colours and releases them at the end of its scope. Pass it by reference: the destructor
// of a copy would release the same colours a second time. Both picture functions keep it in an
// inner block, so it is gone before the image context is closed.
struct Palette {
    ColorRef black = color(0, 0, 0);
    ColorRef grey = color(0.55f, 0.55f, 0.55f);
    ColorRef light = color(0.93f, 0.93f, 0.93f);
    ColorRef title = color(0.82f, 0.85f, 0.9f);
    ColorRef white = color(1, 1, 1);
    ColorRef blue = color(0.2f, 0.35f, 0.7f);
    ~Palette() {
        for (ColorRef r : {black, grey, light, title, white, blue})
            releaseColorRef(r);
    }
};

// Relies on the sizes chosen in sizeItem: the text offsets here must fit the margins added there.
// Fields and buttons read the first line without a check, so the caller must supply at least one.
void drawItem(DrawContext* c, const HlItemBox& b, const Palette& p) {
    ColorRef ink = b.enabled ? p.black : p.grey;
    const GRectF r = b.box;
    switch (b.kind) {
    case HlKind::CheckBox:
    case HlKind::RadioButton: {
        const GRectF mark{r.x + 1, r.y + 3, 11, 11};
        if (b.kind == HlKind::CheckBox) {
            frame(c, mark, p.white, ink);
        } else {
            // A radio button's ring.
            setStrokeColor(c, ink);
            beginPath(c);
            drawArc(c, mark.x + 5.5f, mark.y + 5.5f, 5.5f, 0, 6.2831853f);
            strokePath(c);
        }
        if (b.checked) {
            setFillColor(c, ink);
            // Both fills are centred in the 11-unit mark: 2.5 + 6 + 2.5 for the check box and 3 +
            // 5 + 3 for the radio button.
            fillRectF(c, b.kind == HlKind::CheckBox ? GRectF{mark.x + 2.5f, mark.y + 2.5f, 6, 6}
                                                    : GRectF{mark.x + 3, mark.y + 3, 5, 5});
        }
        for (size_t i = 0; i < b.lines.size(); ++i)
            drawText(c, b.lines[i], r.x + 18, r.y + 13 + kTextLine * float(i), uiStyle(), ink);
        break;
    }
    case HlKind::StaticText:
        for (size_t i = 0; i < b.lines.size(); ++i)
            drawText(c, b.lines[i], r.x, r.y + 13 + kTextLine * float(i), uiStyle(), ink);
        break;
    case HlKind::EditText:
        frame(c, r, p.white, ink);
        drawText(c, b.lines[0], r.x + 4, r.y + 14, uiStyle(), ink);
        break;
    case HlKind::Popup:
    case HlKind::Dropdown:
    case HlKind::ComboBox:
        frame(c, r, p.light, ink);
        drawText(c, b.lines[0], r.x + 5, r.y + 14, uiStyle(), ink);
        // The letter stands in for the arrow. The 30 units that sizeItem adds to the text width
        // leave room for it at the right edge.
        drawText(c, "v", r.x + r.width - 14, r.y + 14, uiStyle(), ink);
        break;
    case HlKind::PushButton:
        frame(c, r, p.light, ink);
        drawText(c, b.lines[0], r.x + 12, r.y + 15, uiStyle(), ink);
        break;
    case HlKind::List:
        frame(c, r, p.white, ink);
        for (size_t i = 0; i < b.lines.size(); ++i)
            drawText(c, b.lines[i], r.x + 4, r.y + 14 + kTextLine * float(i), uiStyle(), ink);
        break;
    default:
        frame(c, r, p.light, ink);
        if (!b.lines.empty()) drawText(c, b.lines[0], r.x + 4, r.y + 14, uiStyle(), ink);
        break;
    }
}

void drawTitleBar(DrawContext* c, const std::string& title, float width, const Palette& p) {
    frame(c, GRectF{0.5f, 0.5f, width - 1, kTitleBar}, p.title, p.grey);
    drawText(c, title, (width - textWidth(title)) / 2, 17, uiStyle(), p.black);
}

} // namespace

HlDialogLayout hlLayoutDialog(DlgInfo* dialog, const std::vector<std::string>& paneTitles,
                              const std::string& caption, const std::vector<int>& order) {
    // A missing dialog, or one without a platform dialog behind it, returns this layout with
    // nothing added.
    HlDialogLayout layout;
    PlatformDialog* pd = dialog != nullptr ? dialog->dialogRef : nullptr;
    if (pd == nullptr) return layout;
    layout.title = caption.empty() ? pd->window.title : caption;
    const int paneCount = dialog->paneInfo != nullptr ? dialog->paneInfo->paneCount : 0;
    const int currentPane = dialog->paneInfo != nullptr ? dialog->paneInfo->currentPane : -1;
    // The items of each pane and those below the panes, in item order.  A
    // pane not shown keeps its items hidden, so visibility counts only for
    // the pane on show and the items outside the panes.
    std::vector<std::vector<PlatformControl*>> byPane(size_t(paneCount) + 1);
    std::vector<PlatformControl*> buttons;
    for (auto& [item, c] : pd->items) {
        // These two kinds get no box in the picture.
        if (c->kind == HlKind::RadioGroup || c->kind == HlKind::Tab) continue;
        const int pane = paneOf(dialog, item);
        if ((pane < 0 || pane == currentPane) && !c->visible) continue;
        // Only push buttons outside the panes go to the bottom line; a button inside a pane flows
        // with the other items there. Slot 0 of byPane holds the items outside the panes and slot
        // i + 1 those of pane i, so the -1 from paneOf lands in slot 0.
        if (pane < 0 && c->kind == HlKind::PushButton)
            buttons.push_back(c);
        else
            byPane[size_t(pane + 1)].push_back(c);
    }
    const float inner = kPaneWidth - 2 * kMargin;
    float y = kTitleBar + kMargin;
    // Items outside the panes (other than buttons) above them.
    if (!byPane[0].empty())
        y += flow(dialog, placeInOrder(byPane[0], order), -1, kMargin, y, kPaneWidth * 2, &layout.items) +
             kMargin;
    // At least one column even without panes, since this value is also the loop's step and must
    // not be 0. Five panes make a row of three and a row of two.
    const int columns = std::max(1, std::min(paneCount, kPanesPerRow));
    for (int first = 0; first < paneCount; first += columns) {
        float rowHeight = 0;
        const size_t before = layout.items.size();
        for (int i = first; i < std::min(paneCount, first + columns); ++i) {
            const float left = kMargin + float(i - first) * (kPaneWidth + kMargin);
            const float used = flow(dialog, placeInOrder(byPane[size_t(i + 1)], order), i, left + kMargin,
                                    y + kPaneTitle + kMargin, inner, &layout.items);
            rowHeight = std::max(rowHeight, used);
            // Titles are added in pane order, one for each pane, and the frames below follow the
            // same order. The drawing code pairs the two lists by index.
            layout.paneTitles.push_back(size_t(i) < paneTitles.size() ? paneTitles[size_t(i)]
                                                                      : "Pane " + std::to_string(i + 1));
        }
        (void)before;
        // The frames need a second pass because all panes of a row share the height of the
        // tallest, which is known only once every one of them has been laid out.
        for (int i = first; i < std::min(paneCount, first + columns); ++i) {
            const float left = kMargin + float(i - first) * (kPaneWidth + kMargin);
            layout.panes.push_back(GRectF{left, y + kPaneTitle, kPaneWidth, rowHeight + 2 * kMargin});
        }
        // Covers the tab, the content, the inner margins above and below it, and one more margin
        // before the next row.
        y += kPaneTitle + rowHeight + 3 * kMargin;
    }
    // Three panes give 12 + 3 × 482 = 1458 and no panes 470 + 24 = 494. The loop below widens this
    // if an item reaches further right.
    float width =
        paneCount > 0 ? kMargin + float(columns) * (kPaneWidth + kMargin) : kPaneWidth + 2 * kMargin;
    for (const auto& b : layout.items)
        width = std::max(width, b.box.x + b.box.width + kMargin);
    // The buttons in one line at the bottom right, OK last.
    std::stable_sort(buttons.begin(), buttons.end(), [](const PlatformControl* a, const PlatformControl* b) {
        // Item 1 ranks last and item 2 just before it; the stable sort leaves the rest in item
        // order. Items 1, 2, 5 become 5, 2, 1.
        auto rank = [](int item) { return item == 1 ? 2 : item == 2 ? 1 : 0; };
        return rank(a->item) < rank(b->item);
    });
    float x = width - kMargin;
    // Walks from the last button back to the first and places each one to the left of the one
    // before, starting at the right margin.
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
        HlItemBox b;
        b.item = (*it)->item;
        b.kind = (*it)->kind;
        b.enabled = (*it)->enabled;
        sizeItem(dialog, *it, kPaneWidth, &b);
        x -= b.box.width;
        b.box.x = x;
        b.box.y = y;
        x -= kGap;
        layout.items.push_back(b);
    }
    layout.width = width;
    // The 22 is the height sizeItem gives a push button. The space is reserved even when the
    // dialog has no buttons.
    layout.height = y + 22 + kMargin;
    return layout;
}

int hlDrawDialogPicture(const HlDialogLayout& layout, const std::string& path) {
    DrawContext* c = hlCreateImageContext(HlImageKind::Png, path, layout.width, layout.height);
    if (c == nullptr) return 1;
    {
        Palette p;
        setLineWidth(c, 1);
        frame(c, GRectF{0.5f, 0.5f, layout.width - 1, layout.height - 1}, nullptr, p.grey);
        drawTitleBar(c, layout.title, layout.width, p);
        for (size_t i = 0; i < layout.panes.size(); ++i) {
            const GRectF f = layout.panes[i];
            const std::string& t = layout.paneTitles[i];
            frame(c, GRectF{f.x + 0.5f, f.y + 0.5f, f.width, f.height}, nullptr, p.grey);
            // The tab's bottom edge falls on the frame's top edge: -22 + 4.5 + 18 gives 0.5 below
            // f.y, the same offset as the frame.
            frame(c, GRectF{f.x + 8.5f, f.y - kPaneTitle + 4.5f, textWidth(t) + 16, kPaneTitle - 4}, p.light,
                  p.grey);
            drawText(c, t, f.x + 16, f.y - 5, uiStyle(), p.blue);
        }
        for (const auto& b : layout.items) {
            // The layout stays as it is and only a copy is moved. A line of width 1 centred on a
            // half unit covers one whole unit instead of half of two.
            HlItemBox shifted = b;
            shifted.box.x += 0.5f;
            shifted.box.y += 0.5f;
            drawItem(c, shifted, p);
        }
        strokePath(c);
    }
    return hlCloseImageContext(c);
}

int hlDrawWindowPicture(WindowRef window, const std::vector<std::string>& rows, float lineHeight,
                        const std::string& path, const HlBar* bar) {
    if (window == nullptr) return 1;
    const float width = float(rectWidth(window->content));
    // The title bar is added on top of the content, so everything given in content coordinates
    // must be moved down by kTitleBar when drawn.
    const float height = float(rectHeight(window->content)) + kTitleBar;
    DrawContext* c = hlCreateImageContext(HlImageKind::Png, path, width, height);
    if (c == nullptr) return 1;
    {
        Palette p;
        setLineWidth(c, 1);
        frame(c, GRectF{0.5f, 0.5f, width - 1, height - 1}, nullptr, p.grey);
        drawTitleBar(c, window->title, width, p);
        const bool main = window == hlMainWindow();
        // The main window: the output pane above a command area of two lines.
        const float commandArea = main ? 64 : 0;
        const float paneBottom = height - commandArea;
        for (size_t i = 0; i < rows.size(); ++i) {
            const float baseline = kTitleBar + lineHeight * float(i + 1) - 3;
            // Rows are drawn from the top and those that no longer fit are left out, so the caller
            // decides which rows are seen by where its list begins.
            if (baseline > paneBottom - 2) break;
            drawText(c, rows[i], 6, baseline, fixedStyle(), p.black, false);
        }
        if (main) {
            frame(c, GRectF{0.5f, paneBottom + 0.5f, width - 1, commandArea - 1}, p.light, p.grey);
            std::string command, datafile;
            // If several controls of one kind exist, the last one supplies the text.
            for (PlatformControl* k : window->controls) {
                if (k->kind == HlKind::ComboBox) command = k->text;
                if (k->kind == HlKind::StaticText) datafile = k->title;
            }
            // The command line gives up 390 units of the width, which leaves space on its right
            // for the row of buttons.
            const GRectF line{8.5f, paneBottom + 8.5f, width - 390, 20};
            frame(c, line, p.white, p.black);
            drawText(c, command, line.x + 4, line.y + 14, uiStyle(), p.black);
            float x = line.x + line.width + 10;
            // These buttons are a fixed set and do not come from the window's controls, so they
            // look the same whatever state the controls are in.
            for (const char* b : {"Execute", "Clear", "Delete", "Pause", "Stop"}) {
                const GRectF r{x, paneBottom + 7.5f, textWidth(b) + 20, 22};
                frame(c, r, p.white, p.black);
                drawText(c, b, r.x + 10, r.y + 15, uiStyle(), p.black);
                x += r.width + 6;
            }
            drawText(c, datafile, 10, height - 10, uiStyle(), p.grey);
        } else {
            if (bar != nullptr) {
                const GRectF r{bar->box.x + 0.5f, bar->box.y + kTitleBar + 0.5f, bar->box.width,
                               bar->box.height};
                frame(c, r, p.white, p.black);
                // The clamp keeps the filled part inside the frame: 250 on a bar 200 wide fills
                // 50, and anything above 1000 fills all 200.
                const float filled = r.width * float(std::clamp(bar->permille, 0, 1000)) / 1000;
                setFillColor(c, p.blue);
                fillRectF(c, GRectF{r.x, r.y, filled, r.height});
            }
            for (PlatformControl* k : window->controls) {
                // Controls without any width are left out.
                if (rectWidth(k->bounds) == 0) continue;
                HlItemBox b;
                b.kind = k->kind;
                b.enabled = k->enabled;
                // The title is used whatever the kind, so a field shows its title here and not its
                // text, and a check box is drawn without its state. The single line also meets
                // what drawItem expects.
                b.lines = {k->title};
                b.box = GRectF{float(k->bounds.left) + 0.5f, float(k->bounds.top) + kTitleBar + 0.5f,
                               float(rectWidth(k->bounds)), float(rectHeight(k->bounds))};
                drawItem(c, b, p);
            }
        }
        strokePath(c);
    }
    return hlCloseImageContext(c);
}
