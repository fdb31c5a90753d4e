// The Windows layer's drawing: line paths, colours, patterns, clipping and
// transformations on a GDI device context (advanced graphics mode, so that
// turned text and world transforms work), and text styles as GDI fonts.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "zek/gui/drawing.h"
#include "zek/gui/windows/win_drawing.h"
#include "zek/gui/windows/win_state.h"
#include "zek/io/output.h"

struct PlatformFontDesc {
    char name[LF_FACESIZE];
    float size; // points
};
struct PlatformFont {
    HFONT font;
};
struct PlatformColor {
    COLORREF rgb;
};
// A stripe pattern: squares of the colours in turn, each size wide, turned
// by the angle.
struct PlatformPattern {
    std::vector<COLORREF> colors;
    float size;  // context units
    float angle; // radians
};

namespace {

// A coordinate in the device context's units: the nearest whole unit, a
// half rounded up (also below zero, where a page's margins lie).
int px(float v) {
    return int(std::floor(v + 0.5f));
}

HDC dcOf(DrawContext* context) {
    return context != nullptr && context->graphics != nullptr ? context->graphics->dc : nullptr;
}

// The pen of the current settings, selected into the context: in the dotted
// mode a black pen that sets every other pixel, in the grid mode a solid
// pen one pixel wide, else a pen of the line width with round ends.
void selectPen(PlatformGraphics* g) {
    HPEN pen;
    if (g->dotted) {
        LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
        pen = ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &lb, 0, nullptr);
    } else if (g->grid) {
        LOGBRUSH lb{BS_SOLID, g->stroke, 0};
        pen = ExtCreatePen(PS_COSMETIC | PS_SOLID, 1, &lb, 0, nullptr);
    } else {
        LOGBRUSH lb{BS_SOLID, g->stroke, 0};
        pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND,
                           DWORD(std::max(1, px(g->lineWidth))), &lb, 0, nullptr);
    }
    HGDIOBJ old = SelectObject(g->dc, pen);
    if (old != nullptr && old != GetStockObject(BLACK_PEN) && old == g->pen) DeleteObject(old);
    g->pen = pen;
}

// Whether strokes now paint the context's stripe pattern (the dotted mode
// keeps its own pen).
bool striped(const DrawContext* context) {
    return context->graphics != nullptr && context->pattern != nullptr && !context->pattern->colors.empty() &&
           !context->graphics->dotted;
}

// The stripe a distance along the pattern's direction falls in.
COLORREF stripeColor(const PlatformPattern& p, float u) {
    const int count = int(p.colors.size());
    const long stripe = long(std::floor(u / p.size));
    return p.colors[size_t(((stripe % count) + count) % count)];
}

// A stroke of the stripe pattern is painted as pieces in solid pens, each
// the part of the line that one stripe crosses: GDI's pattern pens are laid
// in device pixels and are lost when a metafile is played elsewhere.  The
// pieces of a segment are those of the page's stripes at the pattern's
// angle; an arc's pieces are each the pattern's size long.
void addStripePieces(DrawContext* context, const PlatformGraphics::Piece& whole) {
    const PlatformPattern& p = *context->pattern;
    std::vector<PlatformGraphics::Piece>& out = context->graphics->pieces;
    constexpr int kMostPieces = 4096;
    if (whole.arc) {
        const float length = std::fabs(whole.a2 - whole.a1) * whole.r;
        const int n = std::clamp(int(std::ceil(length / p.size)), 1, kMostPieces);
        for (int i = 0; i < n; ++i) {
            PlatformGraphics::Piece piece = whole;
            piece.a1 = whole.a1 + (whole.a2 - whole.a1) * float(i) / float(n);
            piece.a2 = whole.a1 + (whole.a2 - whole.a1) * float(i + 1) / float(n);
            piece.color = p.colors[size_t(i) % p.colors.size()];
            out.push_back(piece);
        }
        return;
    }
    const float c = std::cos(p.angle), s = std::sin(p.angle);
    const float u1 = whole.x1 * c + whole.y1 * s, u2 = whole.x2 * c + whole.y2 * s;
    // The points along the segment where it crosses from one stripe to the
    // next, as fractions of its length.
    std::vector<float> cuts{0};
    if (std::fabs(u2 - u1) > 1e-6f) {
        const float lo = std::min(u1, u2), hi = std::max(u1, u2);
        for (float k = std::floor(lo / p.size) + 1; k * p.size < hi && int(cuts.size()) < kMostPieces; ++k)
            cuts.push_back((k * p.size - u1) / (u2 - u1));
        std::sort(cuts.begin(), cuts.end());
    }
    cuts.push_back(1);
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        PlatformGraphics::Piece piece = whole;
        const float t1 = cuts[i], t2 = cuts[i + 1];
        piece.x1 = whole.x1 + (whole.x2 - whole.x1) * t1;
        piece.y1 = whole.y1 + (whole.y2 - whole.y1) * t1;
        piece.x2 = whole.x1 + (whole.x2 - whole.x1) * t2;
        piece.y2 = whole.y1 + (whole.y2 - whole.y1) * t2;
        piece.color = stripeColor(p, u1 + (u2 - u1) * (t1 + t2) / 2);
        out.push_back(piece);
    }
}

void drawArcNow(HDC dc, float cx, float cy, float radius, float angle1, float angle2);

// Paints the pieces waiting for the stroke, with square-ended pens of the
// line width, and forgets them.
void paintStripePieces(PlatformGraphics* g) {
    if (g->pieces.empty()) return;
    const DWORD width = DWORD(std::max(1, px(g->lineWidth)));
    HPEN pen = nullptr;
    COLORREF current = 0;
    for (const PlatformGraphics::Piece& piece : g->pieces) {
        if (pen == nullptr || piece.color != current) {
            LOGBRUSH lb{BS_SOLID, piece.color, 0};
            HPEN next = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_ROUND, width, &lb, 0,
                                     nullptr);
            if (next == nullptr) continue;
            SelectObject(g->dc, next);
            if (pen != nullptr) DeleteObject(pen);
            pen = next;
            current = piece.color;
        }
        if (piece.arc) {
            drawArcNow(g->dc, piece.x1, piece.y1, piece.r, piece.a1, piece.a2);
        } else {
            MoveToEx(g->dc, px(piece.x1), px(piece.y1), nullptr);
            LineTo(g->dc, px(piece.x2), px(piece.y2));
        }
    }
    SelectObject(g->dc, g->pen);
    if (pen != nullptr) DeleteObject(pen);
    g->pieces.clear();
}

// An arc about (cx, cy) from angle1 to angle2 (radians, towards growing y).
void drawArcNow(HDC dc, float cx, float cy, float radius, float angle1, float angle2) {
    // GDI angles run counter-clockwise on the screen; the page's run towards
    // growing y, which is clockwise.
    const float start = -angle1 * 180.0f / float(M_PI);
    const float sweep = -(angle2 - angle1) * 180.0f / float(M_PI);
    MoveToEx(dc, px(cx + radius * std::cos(angle1)), px(cy + radius * std::sin(angle1)), nullptr);
    SetArcDirection(dc, sweep < 0 ? AD_CLOCKWISE : AD_COUNTERCLOCKWISE);
    AngleArc(dc, px(cx), px(cy), DWORD(std::max(0.0f, radius)), start, sweep);
}

} // namespace

PlatformGraphics* winCreateGraphics(HDC dc, float scale) {
    auto* g = new PlatformGraphics{};
    g->dc = dc;
    g->scale = scale;
    SetGraphicsMode(dc, GM_ADVANCED);
    SetBkMode(dc, TRANSPARENT);
    selectPen(g);
    return g;
}

void winReleaseGraphics(PlatformGraphics* graphics) {
    if (graphics == nullptr) return;
    if (graphics->pen != nullptr) DeleteObject(SelectObject(graphics->dc, GetStockObject(BLACK_PEN)));
    delete graphics;
}

// ---- lines and paths --------------------------------------------------------------------

void beginPath(DrawContext* context) {
    HDC dc = dcOf(context);
    if (dc == nullptr) return;
    if (context->pathPending) strokePath(context);
    BeginPath(dc);
    context->pathPending = true;
}

void strokePath(DrawContext* context) {
    HDC dc = dcOf(context);
    if (dc == nullptr || !context->pathPending) return;
    EndPath(dc);
    StrokePath(dc);
    paintStripePieces(context->graphics);
    context->pathPending = false;
}

void drawLine(DrawContext* context, float x1, float y1, float x2, float y2) {
    HDC dc = dcOf(context);
    if (dc == nullptr) return;
    context->pen = FPoint{x2, y2};
    if (striped(context)) {
        // Painted when the path is stroked, or at once outside a path.
        addStripePieces(context, PlatformGraphics::Piece{false, x1, y1, x2, y2});
        if (!context->pathPending) paintStripePieces(context->graphics);
        return;
    }
    MoveToEx(dc, px(x1), px(y1), nullptr);
    LineTo(dc, px(x2), px(y2));
}

int drawLineSegment(DrawContext* context, float x1, float y1, float x2, float y2, bool strokeNow) {
    if (!context->pathPending) beginPath(context);
    drawLine(context, x1, y1, x2, y2);
    if (strokeNow || context->strokeEverySegment) strokePath(context);
    return 0;
}

bool setStrokeEverySegment(DrawContext* context, bool flag) {
    const bool old = context->strokeEverySegment;
    context->strokeEverySegment = flag;
    return old;
}

void setGridLineMode(DrawContext* context) {
    strokePath(context);
    beginPath(context);
    saveGraphicsState(context);
    if (PlatformGraphics* g = context->graphics) {
        g->stroke = RGB(217, 217, 217);
        g->grid = true;
        selectPen(g);
    }
}

void restoreNormalLineMode(DrawContext* context) {
    strokePath(context);
    restoreGraphicsState(context);
}

void beginDottedLineMode(DrawContext* context) {
    strokePath(context);
    beginPath(context);
    if (PlatformGraphics* g = context->graphics) {
        g->dotted = true;
        selectPen(g);
    }
}

void endDottedLineMode(DrawContext* context) {
    strokePath(context);
    beginPath(context);
    if (PlatformGraphics* g = context->graphics) {
        g->dotted = false;
        selectPen(g);
    }
}

void setLineWidth(DrawContext* context, float width) {
    if (PlatformGraphics* g = context->graphics) {
        g->lineWidth = width;
        selectPen(g);
    }
}

void setStrokeColor(DrawContext* context, ColorRef color) {
    if (PlatformGraphics* g = context->graphics) {
        g->stroke = color != nullptr ? color->rgb : RGB(0, 0, 0);
        selectPen(g);
    }
}

void setFillColor(DrawContext* context, ColorRef color) {
    if (PlatformGraphics* g = context->graphics) g->fill = color != nullptr ? color->rgb : RGB(0, 0, 0);
}

void fillRectF(DrawContext* context, GRectF rect) {
    HDC dc = dcOf(context);
    if (dc == nullptr) return;
    RECT r{px(rect.x), px(rect.y), px(rect.x + rect.width), px(rect.y + rect.height)};
    HBRUSH brush = CreateSolidBrush(context->graphics->fill);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

void strokeRectF(DrawContext* context, GRectF rect) {
    HDC dc = dcOf(context);
    if (dc == nullptr) return;
    HGDIOBJ old = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, px(rect.x), px(rect.y), px(rect.x + rect.width), px(rect.y + rect.height));
    SelectObject(dc, old);
}

void drawArc(DrawContext* context, float cx, float cy, float radius, float angle1, float angle2) {
    HDC dc = dcOf(context);
    if (dc == nullptr) return;
    context->pen = FPoint{cx + radius * std::cos(angle2), cy + radius * std::sin(angle2)};
    if (striped(context)) {
        addStripePieces(context, PlatformGraphics::Piece{true, cx, cy, 0, 0, radius, angle1, angle2});
        if (!context->pathPending) paintStripePieces(context->graphics);
        return;
    }
    drawArcNow(dc, cx, cy, radius, angle1, angle2);
}

void saveGraphicsState(DrawContext* context) {
    if (PlatformGraphics* g = context->graphics) {
        g->saved.push_back({SaveDC(g->dc), g->stroke, g->fill, g->lineWidth, g->dotted, g->grid});
    }
}

void restoreGraphicsState(DrawContext* context) {
    PlatformGraphics* g = context->graphics;
    if (g == nullptr || g->saved.empty()) return;
    const auto s = g->saved.back();
    g->saved.pop_back();
    g->pen = nullptr; // the restored context has its own pen selected again
    RestoreDC(g->dc, s.level);
    g->stroke = s.stroke;
    g->fill = s.fill;
    g->lineWidth = s.lineWidth;
    g->dotted = s.dotted;
    g->grid = s.grid;
    selectPen(g);
}

PlatformPattern* createStripePattern(const ColorRef* colors, int count, float size, float angle) {
    if (colors == nullptr || count <= 0 || !(size > 0)) return nullptr;
    auto* p = new PlatformPattern{{}, size, angle};
    for (int i = 0; i < count; ++i)
        p->colors.push_back(colors[i] != nullptr ? colors[i]->rgb : RGB(0, 0, 0));
    return p;
}

void releasePattern(PlatformPattern* pattern) {
    delete pattern;
}

void setClippingToCGRect(DrawContext* context, GRectF rect) {
    HDC dc = dcOf(context);
    if (dc == nullptr) return;
    BeginPath(dc);
    Rectangle(dc, px(rect.x), px(rect.y), px(rect.x + rect.width), px(rect.y + rect.height));
    EndPath(dc);
    SelectClipPath(dc, RGN_AND);
}

void translateAndRotate(DrawContext* context, float x, float y, float angle) {
    HDC dc = dcOf(context);
    if (dc == nullptr) return;
    XFORM t{std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), x, y};
    ModifyWorldTransform(dc, &t, MWT_LEFTMULTIPLY);
}

// ---- colours ----------------------------------------------------------------------------

ColorRef createColorRefFromRGBValue(const StdColor* color) {
    if (color == nullptr) return nullptr;
    auto c = [](float v) { return BYTE(std::clamp(std::lround(v * 255), 0L, 255L)); };
    return new PlatformColor{RGB(c(color->red), c(color->green), c(color->blue))};
}

void releaseColorRef(ColorRef color) {
    delete color;
}

// ---- text --------------------------------------------------------------------------------

TextStyle* createTextStyle(DrawContext*, const FontInfo* font) {
    if (font == nullptr) return nullptr;
    auto* d = new PlatformFontDesc{};
    std::snprintf(d->name, sizeof d->name, "%s", font->name[0] != '\0' ? font->name : "Arial");
    d->size = float(font->size > 0 ? font->size : 10);
    auto* s = new TextStyle{d, nullptr, d->size, font->style};
    return s;
}

TextStyle* destroyTextStyle(TextStyle* style) {
    if (style == nullptr) return nullptr;
    if (style->font != nullptr) {
        DeleteObject(style->font->font);
        delete style->font;
    }
    delete style->descriptor;
    delete style;
    return nullptr;
}

namespace {

// The style's font, made on first use: its size in points converted to the
// context's units (a printer's pixels: size × dots per inch / 72), to the
// nearest whole unit.
HFONT fontOf(DrawContext* context, TextStyle* style) {
    if (style->font == nullptr) {
        const float scale =
            context != nullptr && context->graphics != nullptr ? context->graphics->scale : 1.0f;
        const int height = -std::max(1, px(style->size * scale));
        style->font = new PlatformFont{
            CreateFontA(height, 0, 0, 0, (style->style & kTextBold) ? FW_BOLD : FW_NORMAL,
                        (style->style & kTextItalic) != 0, (style->style & kTextUnderline) != 0, 0,
                        ANSI_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, style->descriptor->name)};
    }
    return style->font->font;
}

HDC measuringDC(DrawContext* context) {
    HDC dc = dcOf(context);
    static HDC screen = CreateCompatibleDC(nullptr);
    return dc != nullptr ? dc : screen;
}

} // namespace

void getTextMetrics(DrawContext* context, TextStyle* style, TextMetrics* metrics) {
    if (style == nullptr || metrics == nullptr) return;
    HDC dc = measuringDC(context);
    HGDIOBJ old = SelectObject(dc, fontOf(context, style));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    float ascent = float(tm.tmAscent), descent = float(tm.tmDescent);
    // An outline font's ascent and descent are those of its Mac metrics, so
    // that lines of text are spaced as on a page drawn on the other
    // platforms.
    if (const UINT size = GetOutlineTextMetricsA(dc, 0, nullptr); size >= sizeof(OUTLINETEXTMETRICA)) {
        std::vector<char> buffer(size);
        auto* otm = reinterpret_cast<OUTLINETEXTMETRICA*>(buffer.data());
        if (GetOutlineTextMetricsA(dc, size, otm) != 0 && otm->otmMacAscent > 0) {
            ascent = float(otm->otmMacAscent);
            descent = float(-otm->otmMacDescent);
        }
    }
    SelectObject(dc, old);
    metrics->ascent = ascent;
    metrics->descent = descent;
    metrics->height = ascent + descent;
    metrics->leading = float(tm.tmExternalLeading);
    metrics->emWidth = float(tm.tmAveCharWidth);
}

float lengthText(DrawContext* context, const char* text, TextStyle* style) {
    if (text == nullptr || style == nullptr) return 0;
    HDC dc = measuringDC(context);
    HGDIOBJ old = SelectObject(dc, fontOf(context, style));
    SIZE s{};
    GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &s);
    SelectObject(dc, old);
    return float(s.cx);
}

void drawQuartzTextUnicode(const unsigned char* bytes, int length, uint32_t*, DrawContext* context, float x,
                           float y, TextStyle* style, ColorRef color, const CharSubstitution* substitutions,
                           int substitutionCount, GRectF* bounds) {
    if (bytes == nullptr || length <= 0 || style == nullptr) return;
    std::vector<wchar_t> text(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) {
        uint32_t c = bytes[i];
        for (int k = 0; c >= 0x80 && k < substitutionCount; ++k)
            if (substitutions[k].byte == bytes[i]) c = substitutions[k].character;
        text[size_t(i)] = wchar_t(c);
    }
    HDC dc = measuringDC(context);
    HGDIOBJ old = SelectObject(dc, fontOf(context, style));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SIZE s{};
    GetTextExtentPoint32W(dc, text.data(), length, &s);
    if (bounds != nullptr) {
        *bounds = GRectF{x, y - float(tm.tmAscent), float(s.cx), float(tm.tmAscent + tm.tmDescent)};
    } else if (dcOf(context) != nullptr) {
        SetTextColor(dc, color != nullptr ? color->rgb : RGB(0, 0, 0));
        SetTextAlign(dc, TA_BASELINE | TA_LEFT);
        TextOutW(dc, px(x), px(y), text.data(), length);
    }
    SelectObject(dc, old);
}

void setFontInfoFont(PlatformFontDesc* descriptor, FontInfo* font) {
    if (descriptor == nullptr || font == nullptr) return;
    font->descriptor = descriptor;
    std::snprintf(font->name, sizeof font->name, "%s", descriptor->name);
    font->size = int(std::lround(descriptor->size));
}

bool fontExists(const char* name) {
    if (name == nullptr || name[0] == '\0') return false;
    LOGFONTA lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", name);
    bool found = false;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExA(
        dc, &lf,
        [](const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM data) -> int {
            *reinterpret_cast<bool*>(data) = true;
            return 0;
        },
        LPARAM(&found), 0);
    ReleaseDC(nullptr, dc);
    return found;
}

// ---- page metafiles --------------------------------------------------------------------

HENHMETAFILE winRecordPageMetafile(HDC reference, const GRectF& paper, const char* file,
                                   int (*draw)(DrawContext* context), const GRectF* area, float unitsPerInchX,
                                   float unitsPerInchY) {
    const GRectF held = area != nullptr ? *area : GRectF{0, 0, paper.width, paper.height};
    if (draw == nullptr || paper.width <= 0 || paper.height <= 0 || held.width <= 0 || held.height <= 0 ||
        !(unitsPerInchX > 0) || !(unitsPerInchY > 0))
        return nullptr;
    const RECT frame{0, 0, LONG(held.width * 2540 / unitsPerInchX), LONG(held.height * 2540 / unitsPerInchY)};
    HDC dc = CreateEnhMetaFileA(reference, file, &frame, "VORN\0Tree page\0\0");
    if (dc == nullptr) return nullptr;
    // The frame in the reference device's pixels is the viewport the page's
    // units map onto.
    HDC measure = reference != nullptr ? reference : GetDC(nullptr);
    const int hres = GetDeviceCaps(measure, HORZRES), vres = GetDeviceCaps(measure, VERTRES);
    const int hsize = std::max(1, GetDeviceCaps(measure, HORZSIZE)),
              vsize = std::max(1, GetDeviceCaps(measure, VERTSIZE));
    if (measure != reference) ReleaseDC(nullptr, measure);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, int(held.width), int(held.height), nullptr);
    SetViewportExtEx(dc, int(frame.right * hres / (hsize * 100L)), int(frame.bottom * vres / (vsize * 100L)),
                     nullptr);
    SetWindowOrgEx(dc, int(held.x), int(held.y), nullptr);
    DrawContext context{};
    context.graphics = winCreateGraphics(dc, unitsPerInchY / 72);
    context.unitsPerInchX = unitsPerInchX;
    context.unitsPerInchY = unitsPerInchY;
    context.paperRect = paper;
    context.pageRect = GRectF{0, 0, paper.width + 2 * paper.x, paper.height + 2 * paper.y};
    const int drawn = draw(&context);
    winReleaseGraphics(context.graphics);
    HENHMETAFILE page = CloseEnhMetaFile(dc);
    if (drawn != 0 && page != nullptr) {
        DeleteEnhMetaFile(page);
        page = nullptr;
    }
    if (page == nullptr && file != nullptr) DeleteFileA(file);
    return page;
}

void winPaintPagePreview(HDC dc, const RECT& bounds, HENHMETAFILE page, int rows, int columns) {
    FillRect(dc, &bounds, HBRUSH(GetStockObject(WHITE_BRUSH)));
    if (page != nullptr) PlayEnhMetaFile(dc, page, &bounds);
    FrameRect(dc, &bounds, HBRUSH(GetStockObject(BLACK_BRUSH)));
    // Each page of the block has the same share of the pane.
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    const LONG width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
    for (int c = 1; c < columns; ++c) {
        const LONG x = bounds.left + LONG(width * c / columns);
        MoveToEx(dc, x, bounds.top, nullptr);
        LineTo(dc, x, bounds.bottom);
    }
    for (int r = 1; r < rows; ++r) {
        const LONG y = bounds.top + LONG(height * r / rows);
        MoveToEx(dc, bounds.left, y, nullptr);
        LineTo(dc, bounds.right, y);
    }
    SelectObject(dc, oldPen);
}

namespace {

// The length of the valid UTF-8 sequence at p (1 to 4 bytes), or 0 when the
// bytes there are not one.
int utf8SequenceLength(const unsigned char* p) {
    const unsigned char lead = p[0];
    int length = 0;
    unsigned char low = 0x80, high = 0xBF; // bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;  // no overlong forms
        if (lead == 0xED) high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (p[1] < low || p[1] > high) return 0;
    for (int i = 2; i < length; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    return length;
}

} // namespace

std::wstring winOutputRowText(const char* text) {
    std::wstring row;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        if (*p < 0x80) {
            row += wchar_t(*p++);
            continue;
        }
        // Drawing codes are bytes that could begin a UTF-8 sequence: the
        // code stands when no valid sequence follows (tree lines, a code
        // next to a blank, a digit or another code, never follow that way).
        const int length = utf8SequenceLength(p);
        if (length > 0) {
            wchar_t units[2];
            const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(p),
                                              length, units, 2);
            row.append(units, size_t(std::max(n, 0)));
            p += length;
        } else if (const SpecialChar* special = findSpecialChar(*p)) {
            row += wchar_t(special->unicode);
            ++p;
        } else {
            wchar_t unit = L'?';
            MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(p), 1, &unit, 1);
            row += unit;
            ++p;
        }
    }
    return row;
}

std::string winOutputRowOemText(const char* text) {
    std::string row(text);
    for (char& c : row)
        if (const SpecialChar* special = findSpecialChar(static_cast<unsigned char>(c)))
            c = char(special->cp437);
    return row;
}
