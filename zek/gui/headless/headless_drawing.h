// The headless platform's drawing surfaces: a drawing context that draws
// with cairo into a PNG, SVG or PDF file, so that a test (or a print job,
// which writes one PDF page per printed page) can keep what was drawn and
// look at it.
#pragma once

#include <string>

#include "zek/gui/drawing.h"

enum class HlImageKind { Png, Svg, Pdf };

// A drawing context on a new image of width × height units (PNG: pixels,
// times scale; a white background) that hlCloseImageContext writes to path.
// Null when the surface cannot be made.
DrawContext* hlCreateImageContext(HlImageKind kind, const std::string& path, double width, double height,
                                  double scale = 1);
// PDF: ends the current page and begins the next one of the same size.
void hlNextImagePage(DrawContext* context);
// Strokes what is pending, writes and closes the file and frees the context
// (null accepted): 0, or 1 when the file could not be written.
int hlCloseImageContext(DrawContext* context);

// The same for a context the caller owns (the page context of a print job):
// the graphics of a new image, and closing them (0, or 1 when the file could
// not be written).
PlatformGraphics* hlCreateImageGraphics(HlImageKind kind, const std::string& path, double width,
                                        double height, double scale = 1);
int hlCloseImageGraphics(PlatformGraphics* graphics);
void hlNextImageGraphicsPage(PlatformGraphics* graphics, double width, double height);
// Moves the origin to (x, y) and scales what follows (a printed page's
// printable area and scale).
void hlTranslateAndScale(PlatformGraphics* graphics, double x, double y, double scale);

// The number of segments and strokes made on a context since it was made
// (what a test of the path rules counts).
struct HlDrawCounts {
    int segments = 0;
    int strokes = 0;
};
HlDrawCounts hlDrawCounts(const DrawContext* context);

// The platform's name of the font a descriptor resolves to (its PostScript
// name) and whether a name resolves to bold or italic faces.
std::string hlResolvedFontName(const PlatformFontDesc* descriptor);
