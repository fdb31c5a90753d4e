// The Windows layer's graphics context: a GDI device context (a window's, a
// printer page's or a metafile's) with the pen settings of the drawing layer.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "zek/gui/drawing.h"

struct PlatformGraphics {
    HDC dc;
    float scale; // the context's units per point (line widths and text sizes)
    COLORREF stroke;
    COLORREF fill;
    float lineWidth = 1;
    bool dotted = false; // the dotted line mode
    bool grid = false;   // the grid line mode
    HPEN pen = nullptr;
    // A part of a stroke in one colour of a stripe pattern, waiting for the
    // path's stroke: a segment (x1, y1)-(x2, y2), or an arc about (x1, y1).
    struct Piece {
        bool arc;
        float x1, y1, x2, y2;
        float r = 0, a1 = 0, a2 = 0;
        COLORREF color = 0;
    };
    std::vector<Piece> pieces;
    struct Saved {
        int level;
        COLORREF stroke;
        COLORREF fill;
        float lineWidth;
        bool dotted;
        bool grid;
    };
    std::vector<Saved> saved;
};

// A graphics context over dc (not owned); release frees the record only.
// scale is the context's units per point, which text sizes are given in: a
// printer's dots per inch / 72, 1 on a page drawn in points.  Line widths
// are the context's units.
PlatformGraphics* winCreateGraphics(HDC dc, float scale);
void winReleaseGraphics(PlatformGraphics* graphics);

// The page that draw draws, recorded into an enhanced metafile made on the
// reference context: drawn in the page's units (points, or a printer's
// pixels: so many units per inch) on a context of the paper's size, the
// paper's corner at the origin as on a printed page.  The metafile holds
// the area given (by default the paper), its frame that area's size in
// hundredths of a millimetre.  With a file name the metafile is written
// there as well (a file begun is removed when the page fails).  Null when
// the metafile could not be made or the page not drawn.
HENHMETAFILE winRecordPageMetafile(HDC reference, const GRectF& paper, const char* file,
                                   int (*draw)(DrawContext* context), const GRectF* area = nullptr,
                                   float unitsPerInchX = 72, float unitsPerInchY = 72);
// A page preview: bounds filled white, the page (when there is one) played
// into them, a black frame and, for a block of rows by columns pages, the
// page boundaries as grid lines.
void winPaintPagePreview(HDC dc, const RECT& bounds, HENHMETAFILE page, int rows, int columns);

// A row of output text as the output display draws it.  In UTF-16: each
// line-drawing code becomes its Unicode shape, a valid UTF-8 sequence its
// character, and any other byte the character it is in the ANSI code page.
// For the OEM fixed font, which draws code page 437: each line-drawing code
// becomes its code page 437 byte and other bytes stay as they are.
std::wstring winOutputRowText(const char* text);
std::string winOutputRowOemText(const char* text);
