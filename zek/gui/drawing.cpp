// The shared arithmetic of the drawing layer: points, rectangles, the
// standard colour table and the checks of font names and sizes.
#include "zek/gui/drawing.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

// The position in this table is the index getStdColor takes. Cyan and aqua share their values, as
// do magenta and fuchsia, so a colour does not lead back to a single name. A row short of
// kNumStdColors would leave a null name for findStdColor to compare.
const StdColor stdColors[kNumStdColors] = {
    {"white", 1, 1, 1},
    {"silver", 0.75f, 0.75f, 0.75f},
    {"gray", 0.5f, 0.5f, 0.5f},
    {"black", 0, 0, 0},
    {"red", 1, 0, 0},
    {"maroon", 0.5f, 0, 0},
    {"yellow", 1, 1, 0},
    {"olive", 0.5f, 0.5f, 0},
    {"lime", 0, 1, 0},
    {"green", 0, 0.5f, 0},
    {"cyan", 0, 1, 1},
    {"teal", 0, 0.5f, 0.5f},
    {"blue", 0, 0, 1},
    {"navy", 0, 0, 0.5f},
    {"magenta", 1, 0, 1},
    {"purple", 0.5f, 0, 0.5f},
    {"aqua", 0, 1, 1},
    {"fuchsia", 1, 0, 1},
    {"orange", 1, 0.5f, 0},
    {"brown", 0.55f, 0.27f, 0.06f},
    {"turquoise", 0, 0.8f, 0.8f},
    {"dkgreen", 0, 0.3f, 0},
};

FPoint makeFPoint(float x, float y) {
    return FPoint{x, y};
}

void translateFPoint(FPoint* point, float distance, float angle) {
    point->x += distance * std::cos(angle);
    point->y += distance * std::sin(angle);
}

float angleOfRotation(float x1, float y1, float x2, float y2) {
    if (x1 == x2 && y1 == y2) return 0;
    return std::atan2(y2 - y1, x2 - x1);
}

// GRect lists its edges as top, left, bottom, right: makeRect(10, 20, 100, 50) gives {20, 10, 70,
// 110}. The sums are made in int and then narrowed, so every edge must fit in 16 bits.
GRect makeRect(int left, int top, int width, int height) {
    return GRect{int16_t(top), int16_t(left), int16_t(top + height), int16_t(left + width)};
}

GPoint makePoint(int x, int y) {
    return GPoint{int16_t(x), int16_t(y)};
}

GRectF makeCGRect(float x, float y, float width, float height) {
    return GRectF{x, y, width, height};
}

GRectF scaleCGRect(GRectF rect, float sx, float sy) {
    rect.width *= sx;
    rect.height *= sy;
    return rect;
}

GRectF moveCGRect(GRectF rect, float x, float y) {
    rect.x = x;
    rect.y = y;
    return rect;
}

GRectF offsetCGRect(GRectF rect, float dx, float dy) {
    rect.x += dx;
    rect.y += dy;
    return rect;
}

// Negative distances enlarge the rectangle. Nothing is clamped: a width of 10 inset by 6 becomes
// -2.
GRectF insetCGRect(GRectF rect, float dx, float dy) {
    return GRectF{rect.x + dx, rect.y + dy, rect.width - 2 * dx, rect.height - 2 * dy};
}

// The far edges are rounded from their own positions, not from a rounded size, so rectangles that
// touch still touch afterwards. For x = 0.4 and width = 1.2 the edges are 0 and 2. Halves go up,
// also below zero: -2.5 becomes -2.
GRect makeRectFromCGRect(GRectF rect) {
    auto round = [](float v) { return int16_t(std::floor(v + 0.5f)); };
    return GRect{round(rect.y), round(rect.x), round(rect.y + rect.height), round(rect.x + rect.width)};
}

const StdColor* getStdColor(int index) {
    return index >= 0 && index < kNumStdColors ? &stdColors[index] : nullptr;
}

const StdColor* findStdColor(const char* name) {
    if (name == nullptr) return nullptr;
    for (const StdColor& c : stdColors)
        if (strcasecmp(c.name, name) == 0) return &c;
    return nullptr;
}

const char* validFontName(const char* name, const char* defaultName) {
    return name != nullptr && name[0] != '\0' && fontExists(name) ? name : defaultName;
}

int forceValidFontName(char* name, const char* defaultName) {
    if (name[0] != '\0' && fontExists(name)) return 0;
    char kept[256];
    // Cutting the default to 255 characters first makes the comparison below use exactly the text
    // that would be stored.
    std::snprintf(kept, sizeof kept, "%s", defaultName);
    bool same = std::strcmp(name, kept) == 0;
    std::snprintf(name, 256, "%s", kept);
    return same ? 0 : 1;
}

int validFontSize(int size, int defaultSize) {
    return size >= 0 && size <= 72 ? size : defaultSize;
}

void setTextStyle() {}
