// The drawing layer: line paths on a drawing context, the grid and dotted
// line modes, the named standard colours, text styles with measured metrics
// and the checks of font names.  Tree plots, the page grid, the search status
// window and the output pane draw through it.
//
// Coordinates are floating-point context units (points on pages and in PDF,
// SVG and PNG files; pixels in windows) in top-down page coordinates: y grows
// downwards and text is drawn with its baseline at the given y.
//
// The operations under "platform" have one body per platform (the headless
// platform draws with cairo and measures text with pango; the Windows layer
// with GDI); the rest is shared arithmetic over them.
#pragma once

#include <cstdint>

#include "zek/gui/gui_types.h"

struct PlatformGraphics; // the platform's graphics context (window, page or file)
struct PlatformFontDesc; // a font descriptor: name and size
struct PlatformFont;     // a font object made from a descriptor and style traits
struct PlatformColor;    // a colour object
struct PlatformPattern;  // a line pattern

using ColorRef = PlatformColor*;

// A point in context units.
struct FPoint {
    float x;
    float y;
};

// A drawing context: the platform's graphics context plus the state of the
// path being built.
struct DrawContext {
    PlatformGraphics* graphics;
    FPoint pen;               // where the last segment ended
    bool pathPending;         // a path has been begun and not yet stroked
    bool strokeEverySegment;  // drawLineSegment strokes each segment at once
    PlatformPattern* pattern; // strokes use this pattern instead of the colour (null: none)
    // Filled by updatePrtSettings for a printed page, in drawing units: the
    // printable area, at (0, 0), and the whole sheet around it (its origin
    // negative by the top and left margins).
    GRectF pageRect;
    GRectF paperRect;
    // The units of those rectangles per inch, across and down: a printer's
    // dots per inch where its pages are drawn in its pixels; 0 for points.
    float unitsPerInchX;
    float unitsPerInchY;
};
// The units per inch of a context's pages (72 where it leaves them unset).
inline float unitsPerInchX(const DrawContext* context) {
    return context != nullptr && context->unitsPerInchX > 0 ? context->unitsPerInchX : 72;
}
inline float unitsPerInchY(const DrawContext* context) {
    return context != nullptr && context->unitsPerInchY > 0 ? context->unitsPerInchY : 72;
}

// A named standard colour: red, green and blue from 0 to 1.
struct StdColor {
    const char* name;
    float red;
    float green;
    float blue;
};
constexpr int kNumStdColors = 22;
extern const StdColor stdColors[kNumStdColors];

// Style bits of text.
constexpr uint32_t kTextBold = 1;
constexpr uint32_t kTextItalic = 2;
constexpr uint32_t kTextUnderline = 4;

// A font record of the caller: what a text style is made from.
struct FontInfo {
    char name[256];               // PostScript or family name
    int size;                     // points
    uint32_t style;               // kTextBold | kTextItalic | kTextUnderline
    PlatformFontDesc* descriptor; // set by setFontInfoFont (not owned)
};

// A text style: the descriptor of a font name and size, the font made from
// it on first use (with the bold and italic traits), its size and style bits.
struct TextStyle {
    PlatformFontDesc* descriptor;
    PlatformFont* font; // null until first used
    float size;         // points
    uint32_t style;
};

// Text metrics in context units.
struct TextMetrics {
    float ascent;
    float descent; // positive: below the baseline
    float height;  // ascent + descent
    float leading; // the extra space between lines
    float emWidth; // advance width of the letter "m"
};

// A character-substitution pair of drawQuartzTextUnicode: a byte from 0x80
// up and the character (Unicode code point) drawn for it.
struct CharSubstitution {
    unsigned char byte;
    uint32_t character;
};

// ---- lines and paths (platform) ------------------------------------------------------

// Strokes a pending path, then begins a new one and marks it pending.
void beginPath(DrawContext* context);
// Strokes the pending path, if any, and clears the mark.
void strokePath(DrawContext* context);
// Adds the segment (x1, y1)-(x2, y2) to the current path; the pen ends at
// (x2, y2).
void drawLine(DrawContext* context, float x1, float y1, float x2, float y2);
// Begins a path when none is pending, adds the segment and, with strokeNow,
// strokes at once.  Returns 0.
int drawLineSegment(DrawContext* context, float x1, float y1, float x2, float y2, bool strokeNow);
// Returns the previous flag.
bool setStrokeEverySegment(DrawContext* context, bool flag);
// Strokes what is pending, begins a new path, saves the graphics state and
// draws 0.5-unit lines in 70 % grey until restoreNormalLineMode.
void setGridLineMode(DrawContext* context);
void restoreNormalLineMode(DrawContext* context);
// Strokes what is pending, begins a new path and draws dashes of 1 on and 2
// off with butt caps; endDottedLineMode strokes what is pending, begins a new
// path and returns to solid lines with round caps.
void beginDottedLineMode(DrawContext* context);
void endDottedLineMode(DrawContext* context);

// The pen and fill settings the plots and the page grid use beside the path
// operations.  A null colour is black.
void setLineWidth(DrawContext* context, float width);
void setStrokeColor(DrawContext* context, ColorRef color);
void setFillColor(DrawContext* context, ColorRef color);
void fillRectF(DrawContext* context, GRectF rect);
void strokeRectF(DrawContext* context, GRectF rect);
// Adds an arc about (cx, cy) of the radius from angle1 to angle2 (radians,
// clockwise on the page, that is towards growing y) to the current path,
// towards smaller angles when angle2 < angle1.
void drawArc(DrawContext* context, float cx, float cy, float radius, float angle1, float angle2);
void saveGraphicsState(DrawContext* context);
void restoreGraphicsState(DrawContext* context);
// Makes a repeating pattern of one square per colour (each square `size`
// wide and high, left to right in the order given), turned by angle
// (radians), for patterned strokes (context->pattern).  Null on failure.
PlatformPattern* createStripePattern(const ColorRef* colors, int count, float size, float angle);
void releasePattern(PlatformPattern* pattern);

// ---- points and rectangles ------------------------------------------------------------

FPoint makeFPoint(float x, float y);
// Moves the point by distance·cos(angle) across and distance·sin(angle) down.
void translateFPoint(FPoint* point, float distance, float angle);
// atan2(y2 − y1, x2 − x1); 0 when the points coincide.
float angleOfRotation(float x1, float y1, float x2, float y2);
// (top, left, top + height, left + width).
GRect makeRect(int left, int top, int width, int height);
GPoint makePoint(int x, int y);
GRectF makeCGRect(float x, float y, float width, float height);
// Scales width and height.
GRectF scaleCGRect(GRectF rect, float sx, float sy);
// Sets the origin.
GRectF moveCGRect(GRectF rect, float x, float y);
GRectF offsetCGRect(GRectF rect, float dx, float dy);
// Moves the origin in by (dx, dy) and shrinks the size by twice that.
GRectF insetCGRect(GRectF rect, float dx, float dy);
// Every edge rounded as floor(v + 0.5) (right = x + width, bottom = y +
// height).
GRect makeRectFromCGRect(GRectF rect);
void setClippingToCGRect(DrawContext* context, GRectF rect); // platform
// Moves the origin of what follows to (x, y) and turns it by the angle
// (radians, towards positive y); undone by restoreGraphicsState.
void translateAndRotate(DrawContext* context, float x, float y, float angle); // platform

// ---- colours ----------------------------------------------------------------------------

// The colour at index (0 to 21), or null outside the table.
const StdColor* getStdColor(int index);
// The colour whose name equals name ignoring case, or null.
const StdColor* findStdColor(const char* name);
// Platform colour objects (opaque, alpha 1); release accepts null.
ColorRef createColorRefFromRGBValue(const StdColor* color);
void releaseColorRef(ColorRef color);

// ---- text (platform) --------------------------------------------------------------------

// The style of the font record's name and size, its style bits copied; null
// when no descriptor can be made.
TextStyle* createTextStyle(DrawContext* context, const FontInfo* font);
// Releases descriptor and font; returns null.
TextStyle* destroyTextStyle(TextStyle* style);
// Makes the font when needed (bold and italic applied where the family has
// them, else the plain font) and fills the metrics.
void getTextMetrics(DrawContext* context, TextStyle* style, TextMetrics* metrics);
// The width of the text as drawn in the style, each byte one character of
// the Latin range.
float lengthText(DrawContext* context, const char* text, TextStyle* style);
// Draws length bytes of text with its baseline at (x, y): bytes from 0x80 up
// are mapped through the substitution pairs (unmatched bytes keep their
// Latin value), in the colour (black when null), underlined for style bit 4.
// With bounds the text is not drawn: bounds receives its image (ink)
// rectangle at that position.  characters is the caller's scratch buffer of
// at least length entries (may be null).
void drawQuartzTextUnicode(const unsigned char* bytes, int length, uint32_t* characters, DrawContext* context,
                           float x, float y, TextStyle* style, ColorRef color,
                           const CharSubstitution* substitutions, int substitutionCount, GRectF* bounds);
// Stores the descriptor in the record and copies the font's PostScript name
// and its size, to the nearest whole point, into it.
void setFontInfoFont(PlatformFontDesc* descriptor, FontInfo* font);
// Nothing here: the style is passed to each drawing call instead.
void setTextStyle();

// ---- fonts -------------------------------------------------------------------------------

// A font of that PostScript name or, failing that, of that family name is
// installed (platform).
bool fontExists(const char* name);
// The name when it is non-empty and exists, else the default.
const char* validFontName(const char* name, const char* defaultName);
// Keeps a non-empty existing name (0); otherwise copies the default (at most
// 255 characters) into the 256-byte buffer and returns 1, or 0 when the
// buffer already held the default.
int forceValidFontName(char* name, const char* defaultName);
// size when 0 <= size <= 72, else the default.
int validFontSize(int size, int defaultSize);
