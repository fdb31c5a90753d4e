// The Windows layer's graphics context: a GDI device context (a window's, a
// printer page's or a metafile's) with the pen settings of the drawing layer.
#pragma once

#include <windows.h>

#include <vector>

struct PlatformGraphics {
    HDC dc;
    float scale; // device units per drawing unit (text sizes)
    COLORREF stroke;
    COLORREF fill;
    float lineWidth = 1;
    bool dotted = false;
    HPEN pen = nullptr;
    struct Saved {
        int level;
        COLORREF stroke;
        COLORREF fill;
        float lineWidth;
        bool dotted;
    };
    std::vector<Saved> saved;
};

// A graphics context over dc (not owned); release frees the record only.
PlatformGraphics* winCreateGraphics(HDC dc, float scale);
void winReleaseGraphics(PlatformGraphics* graphics);
