// The drawing layer on the headless platform: paths, line modes, colours and
// patterns drawn with cairo; fonts found through fontconfig; text laid out,
// measured and drawn with pango.  Sizes are absolute context units, so a
// 12-point style is 12 units high on a page, in a PDF, an SVG or a PNG drawn
// at scale 1, and its metrics are the same on every surface (unhinted).
#include "zek/gui/headless/headless_drawing.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Rgba {
    double r = 0, g = 0, b = 0, a = 1;
};

// What cairo keeps as one source but the layer keeps apart: the stroke and
// fill colours, saved and restored with the graphics state.
struct ColorState {
    // Used by strokeNow when the context has no pattern set.
    Rgba stroke;
    // Used by fillRectF; text takes its own colour argument instead.
    Rgba fill;
};

} // namespace

// One output surface with all that is needed to draw on it. It owns the surface, the cairo context
// and the pango context, and hlCloseImageGraphics releases them together.
struct PlatformGraphics {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    // Null until the first text is measured or drawn; pangoOf creates it then.
    PangoContext* pango = nullptr;
    HlImageKind kind = HlImageKind::Png;
    // For a PNG the file is written only at closing, so the path has to be kept until then.
    std::string path;
    ColorState colors;
    // Grows and shrinks in step with cairo's own save stack: saveGraphicsState pushes on both and
    // restoreGraphicsState pops both.
    std::vector<ColorState> saved;
    // Raised by strokeNow, drawLine and drawArc; fills and text do not change it.
    HlDrawCounts counts;
};

struct PlatformFontDesc {
    PangoFontDescription* desc = nullptr; // family, weight, style and absolute size
    std::string postScriptName;           // of the face it resolves to
};

// Belongs to the TextStyle that caches it and is freed by destroyTextStyle.
struct PlatformFont {
    PangoFontDescription* desc = nullptr; // the descriptor with the style traits applied
};

struct PlatformColor {
    Rgba rgba;
};

struct PlatformPattern {
    cairo_pattern_t* pattern = nullptr;
};

namespace {

// ---- fonts -----------------------------------------------------------------------------

struct FcFace {
    std::string family;
    std::string postScriptName;
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
};

// The static runs FcInit once, on the first call; a failure is remembered and not tried again, and
// the callers then do without a font lookup.
bool fontconfigReady() {
    static bool ready = FcInit() == FcTrue;
    return ready;
}

// The installed faces whose property `object` equals value.
std::vector<FcFace> listFaces(const char* object, const char* value) {
    std::vector<FcFace> faces;
    // An unusable value gives an empty list, which callers read as "no such face".
    if (!fontconfigReady() || value == nullptr || value[0] == '\0') return faces;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, object, reinterpret_cast<const FcChar8*>(value));
    FcObjectSet* set = FcObjectSetBuild(FC_FAMILY, FC_POSTSCRIPT_NAME, FC_WEIGHT, FC_SLANT, nullptr);
    FcFontSet* list = FcFontList(nullptr, pattern, set);
    if (list != nullptr) {
        for (int i = 0; i < list->nfont; ++i) {
            FcFace face;
            // The string fontconfig returns here belongs to the listed pattern, so it is copied
            // into the face before the set is destroyed below.
            FcChar8* s = nullptr;
            if (FcPatternGetString(list->fonts[i], FC_FAMILY, 0, &s) == FcResultMatch)
                face.family = reinterpret_cast<const char*>(s);
            if (FcPatternGetString(list->fonts[i], FC_POSTSCRIPT_NAME, 0, &s) == FcResultMatch)
                face.postScriptName = reinterpret_cast<const char*>(s);
            // A weight or slant that cannot be read as an integer leaves the field at its default,
            // regular or roman.
            FcPatternGetInteger(list->fonts[i], FC_WEIGHT, 0, &face.weight);
            FcPatternGetInteger(list->fonts[i], FC_SLANT, 0, &face.slant);
            faces.push_back(face);
        }
        FcFontSetDestroy(list);
    }
    FcObjectSetDestroy(set);
    FcPatternDestroy(pattern);
    return faces;
}

// Fontconfig and pango number weights differently, so the value cannot be passed straight on:
// fontconfig's bold is 200 and becomes 700, its regular is 80 and becomes 400.
PangoWeight pangoWeightOf(int fcWeight) {
    return PangoWeight(FcWeightToOpenType(fcWeight));
}

PangoStyle pangoStyleOf(int fcSlant) {
    if (fcSlant == FC_SLANT_ITALIC) return PANGO_STYLE_ITALIC;
    if (fcSlant == FC_SLANT_OBLIQUE) return PANGO_STYLE_OBLIQUE;
    return PANGO_STYLE_NORMAL;
}

// The PostScript name of the face fontconfig picks for a family, weight and
// slant.
std::string matchedPostScriptName(const std::string& family, int fcWeight, int fcSlant) {
    if (!fontconfigReady()) return family;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, fcWeight);
    FcPatternAddInteger(pattern, FC_SLANT, fcSlant);
    // Both substitutions have to run before FcFontMatch: the first applies the user's configured
    // rules and aliases, the second fills in properties the pattern leaves open.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    // The family name stands in when nothing matches or the matched face has no PostScript name.
    // As matching picks the nearest installed face, the result can also name a face of another
    // family.
    std::string name = family;
    FcChar8* s = nullptr;
    if (match != nullptr && FcPatternGetString(match, FC_POSTSCRIPT_NAME, 0, &s) == FcResultMatch)
        name = reinterpret_cast<const char*>(s);
    if (match != nullptr) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return name;
}

// The descriptor of a name (a PostScript name, else a family name) at size.
PlatformFontDesc* createFontDesc(const char* name, float size) {
    auto* fd = new PlatformFontDesc;
    fd->desc = pango_font_description_new();
    std::string family = name != nullptr ? name : "";
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
    // A PostScript name identifies a face, so its family, weight and slant replace the defaults.
    // For example, "Foo-Bold" listed with family "Foo" and weight 200 gives family "Foo" at pango
    // weight 700. A name with no such face is kept as a family name, regular and upright.
    std::vector<FcFace> byPostScript = listFaces(FC_POSTSCRIPT_NAME, family.c_str());
    if (!byPostScript.empty()) {
        family = byPostScript[0].family;
        weight = byPostScript[0].weight;
        slant = byPostScript[0].slant;
    }
    pango_font_description_set_family(fd->desc, family.c_str());
    pango_font_description_set_weight(fd->desc, pangoWeightOf(weight));
    pango_font_description_set_style(fd->desc, pangoStyleOf(slant));
    // An absolute size is not multiplied by the resolution as a point size would be. Pango counts
    // in 1/1024 units, so size 12 is stored as 12288.
    pango_font_description_set_absolute_size(fd->desc, double(size) * PANGO_SCALE);
    fd->postScriptName = matchedPostScriptName(family, weight, slant);
    return fd;
}

void destroyFontDesc(PlatformFontDesc* fd) {
    if (fd == nullptr) return;
    pango_font_description_free(fd->desc);
    delete fd;
}

// The font of a style: its descriptor with bold and italic applied where
// the family has such faces, else the plain face.
PlatformFont* fontOfStyle(TextStyle* style) {
    // The font is built once per style. Later changes to the bold or italic bits of a style have
    // no effect after its first use, whereas the underline bit is read for each layout.
    if (style->font != nullptr) return style->font;
    auto* font = new PlatformFont;
    // A copy, so that the traits do not alter the style's own descriptor.
    font->desc = pango_font_description_copy(style->descriptor->desc);
    const char* family = pango_font_description_get_family(font->desc);
    std::vector<FcFace> faces = listFaces(FC_FAMILY, family);
    bool hasBold = false;
    bool hasItalic = false;
    // Bold and italic are looked for separately, possibly in different faces: a family with one
    // bold and one italic face gets both traits even if no single face has both. Semibold counts
    // as bold, and oblique counts as italic.
    for (const FcFace& f : faces) {
        hasBold = hasBold || f.weight >= FC_WEIGHT_DEMIBOLD;
        hasItalic = hasItalic || f.slant != FC_SLANT_ROMAN;
    }
    if ((style->style & kTextBold) != 0 && hasBold)
        pango_font_description_set_weight(font->desc, PANGO_WEIGHT_BOLD);
    if ((style->style & kTextItalic) != 0 && hasItalic)
        pango_font_description_set_style(font->desc, PANGO_STYLE_ITALIC);
    style->font = font;
    return font;
}

// ---- cairo helpers ---------------------------------------------------------------------------

void setSource(cairo_t* cr, const Rgba& c) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

// Copies the colour out, so the caller may release the ColorRef afterwards. A null reference gives
// the default Rgba, opaque black.
Rgba rgbaOf(ColorRef color) {
    return color != nullptr ? color->rgba : Rgba{};
}

// Strokes the current path in the stroke colour or the context's pattern.
void strokeNow(DrawContext* context) {
    PlatformGraphics* g = context->graphics;
    if (g == nullptr) return;
    // A pattern on the context takes precedence over the stroke colour. The source is set anew for
    // each stroke because fills and text replace cairo's single source.
    if (context->pattern != nullptr && context->pattern->pattern != nullptr)
        cairo_set_source(g->cr, context->pattern->pattern);
    else
        setSource(g->cr, g->colors.stroke);
    // cairo_stroke also clears the path, so the same segments are not drawn twice.
    cairo_stroke(g->cr);
    ++g->counts.strokes;
}

// The pango context for text on this surface, created on first use and owned by the graphics, so
// callers must not release it.
PangoContext* pangoOf(PlatformGraphics* g) {
    if (g->pango == nullptr) {
        g->pango = pango_cairo_create_context(g->cr);
        cairo_font_options_t* options = cairo_font_options_create();
        // Without hinting, and with glyph positions left unrounded, advances stay fractional and
        // text widths do not depend on the pixel grid.
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(g->pango, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(g->pango, FALSE);
    }
    // This copies cairo's current transformation into the pango context, so it has to come before
    // the matrix is cleared below; the other way round the transformation would be back in force.
    pango_cairo_update_context(g->cr, g->pango);
    // Fonts are chosen for user space whatever the transformation (without
    // hinting they measure the same), so that text turned to many angles
    // does not load a font for each.
    pango_context_set_matrix(g->pango, nullptr);
    return g->pango;
}

// A layout of the UTF-8 text in the style's font.
PangoLayout* makeLayout(PlatformGraphics* g, TextStyle* style, const std::string& utf8) {
    // The caller owns the returned layout and releases it with g_object_unref.
    PangoLayout* layout = pango_layout_new(pangoOf(g));
    pango_layout_set_font_description(layout, fontOfStyle(style)->desc);
    pango_layout_set_text(layout, utf8.c_str(), int(utf8.size()));
    if ((style->style & kTextUnderline) != 0) {
        PangoAttrList* attrs = pango_attr_list_new();
        // The list takes over the attribute, which by default covers the whole text. The layout
        // keeps its own reference to the list, so ours is dropped at once.
        pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
    }
    return layout;
}

// Appends one code point as one to four bytes. For example, 0xE9 becomes C3 A9 and 0x20AC becomes
// E2 82 AC. It does no checking: latinToUtf8 has already dropped surrogates and values above
// 0x10FFFF.
void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Bytes as characters of the Latin range (NUL and invalid code points are
// left out: pango takes neither).
std::string latinToUtf8(const unsigned char* bytes, int length, const CharSubstitution* subs, int subCount,
                        uint32_t* characters) {
    std::string out;
    for (int i = 0; i < length; ++i) {
        uint32_t c = bytes[i];
        // Substitutions apply only to bytes from 0x80 up, so ASCII cannot be remapped; the first
        // entry for a byte wins. With an entry from 0x80 to 0x20AC, the byte 0x80 yields the three
        // bytes E2 82 AC; without one it stays code point 0x80.
        if (c >= 0x80)
            for (int k = 0; k < subCount; ++k)
                if (subs[k].byte == bytes[i]) {
                    c = subs[k].character;
                    break;
                }
        // Recorded before unusable code points are skipped, so characters[i] matches bytes[i] even
        // where the text leaves a character out. The array needs room for length entries.
        if (characters != nullptr) characters[i] = c;
        if (c == 0 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) continue;
        appendUtf8(out, c);
    }
    return out;
}

} // namespace

// ---- surfaces ---------------------------------------------------------------------------------

PlatformGraphics* hlCreateImageGraphics(HlImageKind kind, const std::string& path, double width,
                                        double height, double scale) {
    cairo_surface_t* surface = nullptr;
    switch (kind) {
    case HlImageKind::Png:
        // Only the PNG is sized by scale, rounded up so that the last partial pixel is kept: a
        // width of 595 at scale 1.5 is 892.5 and gives 893 pixels. SVG and PDF take the width and
        // height in points and ignore scale.
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(std::ceil(width * scale)),
                                             int(std::ceil(height * scale)));
        break;
    case HlImageKind::Svg:
        surface = cairo_svg_surface_create(path.c_str(), width, height);
        break;
    case HlImageKind::Pdf:
        surface = cairo_pdf_surface_create(path.c_str(), width, height);
        break;
    }
    // On failure cairo returns a surface in an error state rather than null, so the status has to
    // be checked; that surface still has to be destroyed. A null pointer remains only if kind
    // matches no case.
    if (surface == nullptr || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        if (surface != nullptr) cairo_surface_destroy(surface);
        return nullptr;
    }
    auto* g = new PlatformGraphics;
    g->surface = surface;
    g->cr = cairo_create(surface);
    g->kind = kind;
    g->path = path;
    if (kind == HlImageKind::Png) {
        // A new ARGB image is transparent, so it is painted white to look like paper.
        cairo_set_source_rgb(g->cr, 1, 1, 1);
        cairo_paint(g->cr);
        cairo_scale(g->cr, scale, scale);
    }
    // Cairo starts with a width of 2; the layer's lines are one unit wide until setLineWidth
    // changes them.
    cairo_set_line_width(g->cr, 1);
    return g;
}

// Ends the current page. The new size is set after cairo_show_page, so it applies to the PDF page
// about to start and not to the finished one; other kinds keep their size.
void hlNextImageGraphicsPage(PlatformGraphics* g, double width, double height) {
    if (g == nullptr) return;
    cairo_show_page(g->cr);
    if (g->kind == HlImageKind::Pdf) cairo_pdf_surface_set_size(g->surface, width, height);
}

void hlTranslateAndScale(PlatformGraphics* g, double x, double y, double scale) {
    if (g == nullptr) return;
    // The shift comes first and so is in the units in force before scaling: with x = 10 and scale
    // = 2, a point at x = 5 lands at 10 + 5 * 2 = 20.
    cairo_translate(g->cr, x, y);
    cairo_scale(g->cr, scale, scale);
}

// Finishes the output and frees the graphics, which must not be used afterwards. Returns 0 on
// success or for null, and 1 if writing failed.
int hlCloseImageGraphics(PlatformGraphics* g) {
    if (g == nullptr) return 0;
    int result = 0;
    if (g->kind == HlImageKind::Png) {
        // The PNG has to be written before cairo_surface_finish, after which the pixels can no
        // longer be used.
        cairo_surface_flush(g->surface);
        if (cairo_surface_write_to_png(g->surface, g->path.c_str()) != CAIRO_STATUS_SUCCESS) result = 1;
    }
    if (g->pango != nullptr) g_object_unref(g->pango);
    cairo_destroy(g->cr);
    // For PDF and SVG the remaining output is written here, so the status is read after this call
    // to catch a failed write.
    cairo_surface_finish(g->surface);
    if (cairo_surface_status(g->surface) != CAIRO_STATUS_SUCCESS) result = 1;
    cairo_surface_destroy(g->surface);
    delete g;
    return result;
}

// Makes a context that owns its graphics; hlCloseImageContext frees both. The paper and page
// rectangles are in unscaled units, so a larger scale gives more pixels but the same layout.
DrawContext* hlCreateImageContext(HlImageKind kind, const std::string& path, double width, double height,
                                  double scale) {
    PlatformGraphics* g = hlCreateImageGraphics(kind, path, width, height, scale);
    if (g == nullptr) return nullptr;
    auto* context = new DrawContext{};
    context->graphics = g;
    context->paperRect = GRectF{0, 0, float(width), float(height)};
    context->pageRect = context->paperRect;
    return context;
}

void hlNextImagePage(DrawContext* context) {
    if (context == nullptr) return;
    // Pending lines are stroked before the page ends; otherwise they would be missing from it and
    // their path would carry over to the next.
    strokePath(context);
    hlNextImageGraphicsPage(context->graphics, context->paperRect.width, context->paperRect.height);
}

int hlCloseImageContext(DrawContext* context) {
    if (context == nullptr) return 0;
    // Without this, segments collected since the last stroke would be lost with the surface.
    strokePath(context);
    int result = hlCloseImageGraphics(context->graphics);
    delete context;
    return result;
}

// Returns a copy, so the numbers do not follow later drawing; a context without graphics gives
// default counts.
HlDrawCounts hlDrawCounts(const DrawContext* context) {
    return context != nullptr && context->graphics != nullptr ? context->graphics->counts : HlDrawCounts{};
}

std::string hlResolvedFontName(const PlatformFontDesc* descriptor) {
    return descriptor != nullptr ? descriptor->postScriptName : std::string();
}

// ---- lines and paths -----------------------------------------------------------------------------

void beginPath(DrawContext* context) {
    // Strokes what is pending first, so a new path never discards earlier segments. The mode
    // changes below rely on this: they call beginPath before they alter the line style, and the
    // older lines keep the old one.
    strokePath(context);
    if (context->graphics != nullptr) cairo_new_path(context->graphics->cr);
    context->pathPending = true;
}

// Does nothing unless a path is pending. The flag is cleared even when there is no surface, so the
// calls work the same while a job is only being laid out.
void strokePath(DrawContext* context) {
    if (!context->pathPending) return;
    strokeNow(context);
    context->pathPending = false;
}

// Adds a segment without stroking it. A path must be pending already, as drawLineSegment ensures:
// strokePath skips the segment otherwise, and the next beginPath drops it. The pen moves even
// without a surface.
void drawLine(DrawContext* context, float x1, float y1, float x2, float y2) {
    if (context->graphics != nullptr) {
        cairo_move_to(context->graphics->cr, x1, y1);
        cairo_line_to(context->graphics->cr, x2, y2);
        ++context->graphics->counts.segments;
    }
    context->pen = FPoint{x2, y2};
}

// Strokes at once when asked or when the context strokes every segment.
int drawLineSegment(DrawContext* context, float x1, float y1, float x2, float y2, bool strokeNow) {
    if (!context->pathPending) beginPath(context);
    drawLine(context, x1, y1, x2, y2);
    // The parameter hides the strokeNow function in this body, so the stroke goes through
    // strokePath, which also clears the pending flag.
    if (strokeNow || context->strokeEverySegment) strokePath(context);
    return 0;
}

// Returns the previous setting so that a caller can put it back. Segments already pending are not
// stroked by the change.
bool setStrokeEverySegment(DrawContext* context, bool flag) {
    bool previous = context->strokeEverySegment;
    context->strokeEverySegment = flag;
    return previous;
}

void setGridLineMode(DrawContext* context) {
    // Lines drawn so far are stroked in the normal style, and only then is that style saved and
    // changed. Each call needs a matching restoreNormalLineMode, which pops the saved state.
    beginPath(context);
    saveGraphicsState(context);
    if (context->graphics == nullptr) return;
    cairo_set_line_width(context->graphics->cr, 0.5);
    context->graphics->colors.stroke = Rgba{0.7, 0.7, 0.7, 1};
}

// The grid lines still pending are stroked in the grid style first (the path
// is no part of the saved state and would otherwise take the normal style);
// a new path is pending afterwards, as one was before.
void restoreNormalLineMode(DrawContext* context) {
    strokePath(context);
    restoreGraphicsState(context);
    beginPath(context);
}

void beginDottedLineMode(DrawContext* context) {
    beginPath(context);
    if (context->graphics == nullptr) return;
    // One unit on, two units off. Butt caps add nothing to the ends; round ones would lengthen
    // each dot by half the line width at both ends.
    const double dash[] = {1, 2};
    cairo_set_dash(context->graphics->cr, dash, 2, 0);
    cairo_set_line_cap(context->graphics->cr, CAIRO_LINE_CAP_BUTT);
}

void endDottedLineMode(DrawContext* context) {
    // The dotted segments are stroked here while the dash is still set; clearing it first would
    // draw them solid.
    beginPath(context);
    if (context->graphics == nullptr) return;
    cairo_set_dash(context->graphics->cr, nullptr, 0, 0);
    cairo_set_line_cap(context->graphics->cr, CAIRO_LINE_CAP_ROUND);
}

// Cairo reads the width when it strokes, so segments still pending take the new width too. Call
// strokePath first to keep the old one for them.
void setLineWidth(DrawContext* context, float width) {
    if (context->graphics != nullptr) cairo_set_line_width(context->graphics->cr, width);
}

// Only stores a copy of the colour. It takes effect at the next stroke, for pending segments as
// well.
void setStrokeColor(DrawContext* context, ColorRef color) {
    if (context->graphics != nullptr) context->graphics->colors.stroke = rgbaOf(color);
}

void setFillColor(DrawContext* context, ColorRef color) {
    if (context->graphics != nullptr) context->graphics->colors.fill = rgbaOf(color);
}

// Fills and frames keep a pending path: it is set aside and put back.
void fillRectF(DrawContext* context, GRectF rect) {
    PlatformGraphics* g = context->graphics;
    if (g == nullptr) return;
    // The copy is needed because cairo_fill would otherwise fill the pending segments along with
    // the rectangle and then clear them.
    cairo_path_t* pending = cairo_copy_path(g->cr);
    cairo_new_path(g->cr);
    cairo_rectangle(g->cr, rect.x, rect.y, rect.width, rect.height);
    setSource(g->cr, g->colors.fill);
    cairo_fill(g->cr);
    cairo_append_path(g->cr, pending);
    cairo_path_destroy(pending);
}

// Strokes the rectangle at once, in the context's pattern if it has one, and counts as one stroke.
// The pending flag is untouched, since the path set aside is still pending afterwards.
void strokeRectF(DrawContext* context, GRectF rect) {
    PlatformGraphics* g = context->graphics;
    if (g == nullptr) return;
    cairo_path_t* pending = cairo_copy_path(g->cr);
    cairo_new_path(g->cr);
    cairo_rectangle(g->cr, rect.x, rect.y, rect.width, rect.height);
    strokeNow(context);
    cairo_append_path(g->cr, pending);
    cairo_path_destroy(pending);
}

// Adds an arc to the path, with angles in radians, and leaves the pen at its end. Like drawLine it
// strokes nothing itself.
void drawArc(DrawContext* context, float cx, float cy, float radius, float angle1, float angle2) {
    PlatformGraphics* g = context->graphics;
    float endX = cx + radius * std::cos(angle2);
    float endY = cy + radius * std::sin(angle2);
    if (g != nullptr) {
        // Starts a separate piece of path; otherwise cairo would join the previous point to the
        // start of the arc with a line.
        cairo_new_sub_path(g->cr);
        // The order of the angles sets the direction. cairo_arc would add full turns to a smaller
        // end angle: from 1 to 0.5 it would run nearly all the way round, where the negative form
        // goes back by 0.5.
        if (angle2 >= angle1)
            cairo_arc(g->cr, cx, cy, radius, angle1, angle2);
        else
            cairo_arc_negative(g->cr, cx, cy, radius, angle1, angle2);
        ++g->counts.segments;
    }
    context->pen = FPoint{endX, endY};
}

// Saves cairo's state and the two colours together. The current path and the context's own fields,
// such as its pattern, pen and pending flag, are not part of it.
void saveGraphicsState(DrawContext* context) {
    PlatformGraphics* g = context->graphics;
    if (g == nullptr) return;
    cairo_save(g->cr);
    g->saved.push_back(g->colors);
}

void restoreGraphicsState(DrawContext* context) {
    PlatformGraphics* g = context->graphics;
    // A restore without a matching save is ignored; passed on to cairo it would put the drawing
    // context into an error state that stops all further drawing.
    if (g == nullptr || g->saved.empty()) return;
    cairo_restore(g->cr);
    g->colors = g->saved.back();
    g->saved.pop_back();
}

// Makes a repeating row of coloured squares, one per entry, to be used as a stroke source. The
// caller releases it with releasePattern.
PlatformPattern* createStripePattern(const ColorRef* colors, int count, float size, float angle) {
    // Written as a negated comparison so that a NaN size is refused too.
    if (count < 1 || !(size > 0)) return nullptr;
    // The tile needs whole pixels, so the size is rounded up and the pattern matrix corrects the
    // difference. For size 2.5 and two colours, cell is 3 and the tile is 6 by 3 pixels; the
    // matrix scales by 3 / 2.5 = 1.2, so 2.5 user units cover one square.
    int cell = std::max(1, int(std::ceil(size)));
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cell * count, cell);
    cairo_t* cr = cairo_create(tile);
    for (int i = 0; i < count; ++i) {
        setSource(cr, rgbaOf(colors[i]));
        cairo_rectangle(cr, i * cell, 0, cell, cell);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    auto* p = new PlatformPattern;
    p->pattern = cairo_pattern_create_for_surface(tile);
    // The pattern holds its own reference to the tile, so this only gives up ours.
    cairo_surface_destroy(tile);
    cairo_pattern_set_extend(p->pattern, CAIRO_EXTEND_REPEAT);
    // Nearest sampling keeps the edges between colours sharp instead of blending neighbouring
    // squares.
    cairo_pattern_set_filter(p->pattern, CAIRO_FILTER_NEAREST);
    // The pattern's matrix maps user space to pattern space: scale the tile to
    // the square size, then turn it.
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, cell / double(size), cell / double(size));
    // The angle is negated because the matrix runs from user space to the pattern: turning the
    // lookup backwards turns the visible stripes forwards.
    cairo_matrix_rotate(&m, -angle);
    cairo_pattern_set_matrix(p->pattern, &m);
    return p;
}

void releasePattern(PlatformPattern* pattern) {
    if (pattern == nullptr) return;
    cairo_pattern_destroy(pattern->pattern);
    delete pattern;
}

// Moves the origin first and then turns about it. Points already in the path stay where they were,
// because cairo transforms them as they are added.
void translateAndRotate(DrawContext* context, float x, float y, float angle) {
    PlatformGraphics* g = context->graphics;
    if (g == nullptr) return;
    cairo_translate(g->cr, x, y);
    cairo_rotate(g->cr, angle);
}

// Narrows the clip to its overlap with the rectangle; a later call cannot widen it again. To undo
// it, wrap the drawing in saveGraphicsState and restoreGraphicsState.
void setClippingToCGRect(DrawContext* context, GRectF rect) {
    PlatformGraphics* g = context->graphics;
    if (g == nullptr) return;
    cairo_path_t* pending = cairo_copy_path(g->cr);
    cairo_new_path(g->cr);
    cairo_rectangle(g->cr, rect.x, rect.y, rect.width, rect.height);
    cairo_clip(g->cr);
    cairo_append_path(g->cr, pending);
    cairo_path_destroy(pending);
}

// ---- colours --------------------------------------------------------------------------------------

ColorRef createColorRefFromRGBValue(const StdColor* color) {
    if (color == nullptr) return nullptr;
    auto* c = new PlatformColor;
    // Colours made here are fully opaque. The caller owns the result and frees it with
    // releaseColorRef.
    c->rgba = Rgba{color->red, color->green, color->blue, 1};
    return c;
}

void releaseColorRef(ColorRef color) {
    delete color;
}

// ---- text -------------------------------------------------------------------------------------------

TextStyle* createTextStyle(DrawContext*, const FontInfo* font) {
    if (font == nullptr) return nullptr;
    auto* style = new TextStyle{};
    // The descriptor belongs to the style. The font with bold and italic applied is left until
    // fontOfStyle first needs it.
    style->descriptor = createFontDesc(font->name, float(font->size));
    style->size = float(font->size);
    style->style = font->style;
    return style;
}

// Frees the style with its cached font and descriptor, and returns null so that the caller can
// clear its pointer in the same statement.
TextStyle* destroyTextStyle(TextStyle* style) {
    if (style == nullptr) return nullptr;
    if (style->font != nullptr) {
        pango_font_description_free(style->font->desc);
        delete style->font;
    }
    destroyFontDesc(style->descriptor);
    delete style;
    return nullptr;
}

// Text is measured without a surface too (a print job lays its pages out
// before its first page exists): a one-pixel image serves then.
static PlatformGraphics* measuringGraphics(DrawContext* context) {
    if (context != nullptr && context->graphics != nullptr) return context->graphics;
    // Created once and kept for the rest of the process, so it is never closed. If creation fails
    // the null is kept as well, and the measuring functions check for it.
    static PlatformGraphics* spare = hlCreateImageGraphics(HlImageKind::Png, "", 1, 1, 1);
    return spare;
}

void getTextMetrics(DrawContext* context, TextStyle* style, TextMetrics* metrics) {
    *metrics = TextMetrics{};
    PlatformGraphics* g = measuringGraphics(context);
    if (g == nullptr || style == nullptr) return;
    PangoFontMetrics* m = pango_context_get_metrics(pangoOf(g), fontOfStyle(style)->desc, nullptr);
    metrics->ascent = float(pango_font_metrics_get_ascent(m)) / PANGO_SCALE;
    metrics->descent = float(pango_font_metrics_get_descent(m)) / PANGO_SCALE;
    metrics->height = metrics->ascent + metrics->descent;
    float lineHeight = float(pango_font_metrics_get_height(m)) / PANGO_SCALE;
    // Leading is what the font's line height adds to ascent and descent: 11 and 3 with a line
    // height of 15 give 1. A line height that is smaller or unknown gives 0, never a negative
    // value.
    metrics->leading = lineHeight > metrics->height ? lineHeight - metrics->height : 0;
    pango_font_metrics_unref(m);
    PangoLayout* layout = makeLayout(g, style, "m");
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    // The em width is the advance of the letter "m" in this font, not the point size.
    metrics->emWidth = float(logical.width) / PANGO_SCALE;
    g_object_unref(layout);
}

// The advance width of a NUL-terminated text in user units, or 0 if something needed is null. No
// substitutions are applied, so bytes from 0x80 up are measured as the Latin characters of the
// same number.
float lengthText(DrawContext* context, const char* text, TextStyle* style) {
    PlatformGraphics* g = measuringGraphics(context);
    if (g == nullptr || style == nullptr || text == nullptr) return 0;
    std::string utf8 = latinToUtf8(reinterpret_cast<const unsigned char*>(text), int(std::strlen(text)),
                                   nullptr, 0, nullptr);
    PangoLayout* layout = makeLayout(g, style, utf8);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return float(logical.width) / PANGO_SCALE;
}

// Draws the text with its baseline at y or, when bounds is given, only measures it and draws
// nothing. Measuring works without a surface or context; drawing needs a context and does nothing
// if it has no graphics.
void drawQuartzTextUnicode(const unsigned char* bytes, int length, uint32_t* characters, DrawContext* context,
                           float x, float y, TextStyle* style, ColorRef color,
                           const CharSubstitution* substitutions, int substitutionCount, GRectF* bounds) {
    PlatformGraphics* g = bounds != nullptr ? measuringGraphics(context) : context->graphics;
    if (g == nullptr || style == nullptr || bytes == nullptr || length <= 0) {
        // Empty input gives an empty rectangle at the given position, and characters is left
        // unfilled.
        if (bounds != nullptr) *bounds = GRectF{x, y, 0, 0};
        return;
    }
    std::string utf8 = latinToUtf8(bytes, length, substitutions, substitutionCount, characters);
    PangoLayout* layout = makeLayout(g, style, utf8);
    // Pango places a layout by its top edge while the caller gives the baseline: with y = 100 and
    // a baseline 11 units below the top, the layout starts at 89.
    double top = y - double(pango_layout_get_baseline(layout)) / PANGO_SCALE;
    if (bounds != nullptr) {
        // The ink rectangle covers the marks themselves and not the advance, so it can begin left
        // of x or be narrower than lengthText reports.
        PangoRectangle ink;
        pango_layout_get_extents(layout, &ink, nullptr);
        *bounds = GRectF{float(x + double(ink.x) / PANGO_SCALE), float(top + double(ink.y) / PANGO_SCALE),
                         float(ink.width) / PANGO_SCALE, float(ink.height) / PANGO_SCALE};
    } else {
        // Text is drawn apart from the path being built.
        cairo_path_t* pending = cairo_copy_path(g->cr);
        cairo_new_path(g->cr);
        setSource(g->cr, rgbaOf(color));
        cairo_move_to(g->cr, x, top);
        pango_cairo_show_layout(g->cr, layout);
        // Removes the current point set for the text, so that only the pending path is put back.
        cairo_new_path(g->cr);
        cairo_append_path(g->cr, pending);
        cairo_path_destroy(pending);
    }
    g_object_unref(layout);
}

// Copies the resolved name and size into the font info but stores the descriptor pointer itself,
// so the descriptor has to outlive that use. A name too long for the array is cut off, and the
// size is rounded to a whole number: 12.5 becomes 13.
void setFontInfoFont(PlatformFontDesc* descriptor, FontInfo* font) {
    if (descriptor == nullptr || font == nullptr) return;
    font->descriptor = descriptor;
    std::snprintf(font->name, sizeof font->name, "%s", descriptor->postScriptName.c_str());
    font->size = int(std::lround(pango_font_description_get_size(descriptor->desc) / double(PANGO_SCALE)));
}

// ---- fonts ----------------------------------------------------------------------------------------

bool fontExists(const char* name) {
    if (name == nullptr || name[0] == '\0') return false;
    // Looks only at installed faces, by PostScript name and then by family. FcFontMatch would not
    // do here, since it offers a substitute for an unknown name.
    return !listFaces(FC_POSTSCRIPT_NAME, name).empty() || !listFaces(FC_FAMILY, name).empty();
}
