// The drawing layer on the headless platform: the shared arithmetic, the
// path rules, text measured by pango, and a sheet of every primitive, line
// style, colour and text style drawn into PNG, SVG and PDF and compared with
// a reference image.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/zek/gui/image_compare.h"
#include "zek/gui/drawing.h"
#include "zek/gui/headless/headless_drawing.h"

namespace {

const float kPi = 3.14159265f;

std::string scratchDir() {
    return testScratchDir();
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

FontInfo fontRecord(const char* name, int size, uint32_t style) {
    FontInfo f{};
    std::snprintf(f.name, sizeof f.name, "%s", name);
    f.size = size;
    f.style = style;
    return f;
}

TEST(DrawingArithmetic, StandardColoursAreFoundByNameIgnoringCase) {
    EXPECT_EQ(findStdColor("RED"), &stdColors[4]);
    EXPECT_EQ(findStdColor("red"), &stdColors[4]);
    EXPECT_EQ(findStdColor("Red"), &stdColors[4]);
    EXPECT_EQ(findStdColor("reddish"), nullptr);
    EXPECT_EQ(findStdColor(""), nullptr);
    // Aqua and cyan are the same colour under two names; the table order
    // decides which record a name finds.
    EXPECT_EQ(findStdColor("aqua"), &stdColors[16]);
    EXPECT_EQ(findStdColor("DkGreen"), &stdColors[21]);
    for (int i = 0; i < kNumStdColors; ++i)
        EXPECT_EQ(findStdColor(stdColors[i].name), getStdColor(i)) << i;
    EXPECT_EQ(getStdColor(-1), nullptr);
    EXPECT_EQ(getStdColor(22), nullptr);
    EXPECT_FLOAT_EQ(findStdColor("brown")->red, 0.55f);
    EXPECT_FLOAT_EQ(findStdColor("brown")->green, 0.27f);
    EXPECT_FLOAT_EQ(findStdColor("brown")->blue, 0.06f);
}

TEST(DrawingArithmetic, AnglesPointsAndRectangles) {
    struct Case {
        float x1, y1, x2, y2, angle;
    };
    for (const Case& c : {Case{3, 4, 3, 4, 0}, Case{0, 0, 0, 1, kPi / 2}, Case{0, 0, 1, 0, 0},
                          Case{0, 0, -1, 0, kPi}, Case{1, 1, 0, 0, -3 * kPi / 4}})
        EXPECT_NEAR(angleOfRotation(c.x1, c.y1, c.x2, c.y2), c.angle, 1e-6) << c.x2 << "," << c.y2;

    FPoint p = makeFPoint(1, 2);
    translateFPoint(&p, 2, kPi / 2);
    EXPECT_NEAR(p.x, 1, 1e-6);
    EXPECT_NEAR(p.y, 4, 1e-6);

    GRect r = makeRect(10, 20, 30, 40);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.bottom, 60);
    EXPECT_EQ(r.right, 40);

    GRectF f = insetCGRect(offsetCGRect(scaleCGRect(makeCGRect(1, 2, 10, 20), 2, 0.5f), 1, 1), 1, 2);
    EXPECT_FLOAT_EQ(f.x, 3);
    EXPECT_FLOAT_EQ(f.y, 5);
    EXPECT_FLOAT_EQ(f.width, 18);
    EXPECT_FLOAT_EQ(f.height, 6);
    f = moveCGRect(f, -7, 8);
    EXPECT_FLOAT_EQ(f.x, -7);
    EXPECT_FLOAT_EQ(f.width, 18);

    // Every edge is rounded as floor(v + 0.5): halves go up, also below zero.
    struct RoundCase {
        GRectF in;
        GRect out;
    };
    for (const RoundCase& c : {RoundCase{{0.5f, 1.49f, 2.0f, 2.0f}, {1, 1, 3, 3}},
                               RoundCase{{-0.5f, -1.5f, 1.0f, 1.0f}, {-1, 0, 0, 1}},
                               RoundCase{{2.4f, 2.6f, 0.2f, 0.2f}, {3, 2, 3, 3}}}) {
        GRect got = makeRectFromCGRect(c.in);
        EXPECT_EQ(got.top, c.out.top);
        EXPECT_EQ(got.left, c.out.left);
        EXPECT_EQ(got.bottom, c.out.bottom);
        EXPECT_EQ(got.right, c.out.right);
    }
}

TEST(DrawingFonts, NamesAndSizesAreCheckedAgainstTheInstalledFonts) {
    EXPECT_EQ(validFontSize(72, 11), 72);
    EXPECT_EQ(validFontSize(73, 11), 11);
    EXPECT_EQ(validFontSize(0, 11), 0);
    EXPECT_EQ(validFontSize(-1, 11), 11);

    // A family name and a PostScript name both count; case does not matter
    // for families.
    EXPECT_TRUE(fontExists("DejaVu Sans"));
    EXPECT_TRUE(fontExists("dejavu sans"));
    EXPECT_TRUE(fontExists("DejaVuSans-Bold"));
    EXPECT_FALSE(fontExists("Menlo-Regular"));
    EXPECT_FALSE(fontExists(""));

    EXPECT_STREQ(validFontName("DejaVu Sans Mono", "DejaVu Sans"), "DejaVu Sans Mono");
    EXPECT_STREQ(validFontName("Menlo-Regular", "DejaVu Sans"), "DejaVu Sans");
    EXPECT_STREQ(validFontName("", "DejaVu Sans"), "DejaVu Sans");

    char name[256] = "DejaVu Serif";
    EXPECT_EQ(forceValidFontName(name, "DejaVu Sans"), 0);
    EXPECT_STREQ(name, "DejaVu Serif");
    std::snprintf(name, sizeof name, "Menlo-Regular");
    EXPECT_EQ(forceValidFontName(name, "DejaVu Sans"), 1);
    EXPECT_STREQ(name, "DejaVu Sans");
    // An empty buffer whose default is not installed either: the default is
    // copied (1); a buffer already holding it reports 0.
    name[0] = '\0';
    EXPECT_EQ(forceValidFontName(name, "No Such Face"), 1);
    EXPECT_EQ(forceValidFontName(name, "No Such Face"), 0);
    EXPECT_STREQ(name, "No Such Face");
}

class DrawingSurface : public ::testing::Test {
  protected:
    void SetUp() override {
        context_ = hlCreateImageContext(HlImageKind::Png, scratchDir() + "/scratch.png", 200, 100);
        ASSERT_NE(context_, nullptr);
    }
    void TearDown() override { EXPECT_EQ(hlCloseImageContext(context_), 0); }
    DrawContext* context_ = nullptr;
};

TEST_F(DrawingSurface, SegmentsCollectIntoOnePathUntilStroked) {
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(drawLineSegment(context_, 10.0f * i, 0, 10.0f * i + 5, 50, false), 0);
    EXPECT_TRUE(context_->pathPending);
    EXPECT_FLOAT_EQ(context_->pen.x, 45);
    EXPECT_FLOAT_EQ(context_->pen.y, 50);
    EXPECT_EQ(hlDrawCounts(context_).strokes, 0);
    strokePath(context_);
    EXPECT_EQ(hlDrawCounts(context_).segments, 5);
    EXPECT_EQ(hlDrawCounts(context_).strokes, 1);
    strokePath(context_); // nothing pending: nothing stroked
    EXPECT_EQ(hlDrawCounts(context_).strokes, 1);

    // Stroke-now, and a context that strokes every segment.
    drawLineSegment(context_, 0, 0, 1, 1, true);
    EXPECT_EQ(hlDrawCounts(context_).strokes, 2);
    EXPECT_FALSE(setStrokeEverySegment(context_, true));
    drawLineSegment(context_, 0, 0, 1, 1, false);
    drawLineSegment(context_, 0, 0, 1, 1, false);
    EXPECT_EQ(hlDrawCounts(context_).strokes, 4);
    EXPECT_TRUE(setStrokeEverySegment(context_, false));

    // beginPath strokes what is pending; so do the line modes.
    drawLineSegment(context_, 0, 0, 1, 1, false);
    beginPath(context_);
    EXPECT_EQ(hlDrawCounts(context_).strokes, 5);
    drawLine(context_, 0, 0, 2, 2);
    setGridLineMode(context_);
    EXPECT_EQ(hlDrawCounts(context_).strokes, 6);
    drawLine(context_, 0, 0, 2, 2);
    restoreNormalLineMode(context_); // the grid lines are stroked in the grid style
    EXPECT_EQ(hlDrawCounts(context_).strokes, 7);
    drawLine(context_, 0, 0, 2, 2);
    beginDottedLineMode(context_);
    drawLine(context_, 0, 0, 2, 2);
    endDottedLineMode(context_);
    EXPECT_EQ(hlDrawCounts(context_).strokes, 9);
}

TEST_F(DrawingSurface, TextIsMeasuredByThePlatformNotByFixedWidths) {
    FontInfo f12 = fontRecord("DejaVu Sans", 12, 0);
    FontInfo f24 = fontRecord("DejaVu Sans", 24, 0);
    FontInfo bold = fontRecord("DejaVu Sans", 12, kTextBold);
    FontInfo mono = fontRecord("DejaVuSansMono", 12, 0);
    TextStyle* s12 = createTextStyle(context_, &f12);
    TextStyle* s24 = createTextStyle(context_, &f24);
    TextStyle* sBold = createTextStyle(context_, &bold);
    TextStyle* sMono = createTextStyle(context_, &mono);
    ASSERT_TRUE(s12 && s24 && sBold && sMono);

    TextMetrics m12, m24, mMono;
    getTextMetrics(context_, s12, &m12);
    getTextMetrics(context_, s24, &m24);
    getTextMetrics(context_, sMono, &mMono);
    // DejaVu Sans: ascent 0.928 and descent 0.236 of the em (its hhea
    // values), the "m" 0.974 of the em wide.
    EXPECT_NEAR(m12.ascent, 12 * 0.928, 0.15);
    EXPECT_NEAR(m12.descent, 12 * 0.236, 0.15);
    EXPECT_FLOAT_EQ(m12.height, m12.ascent + m12.descent);
    EXPECT_GE(m12.leading, 0);
    EXPECT_NEAR(m12.emWidth, 12 * 0.974, 0.1);
    EXPECT_NEAR(m24.emWidth, 2 * m12.emWidth, 0.05);
    EXPECT_NEAR(m24.height, 2 * m12.height, 0.1);

    // Widths add up from the font's advances, and grow with size and weight.
    EXPECT_NEAR(lengthText(context_, "mmmm", s12), 4 * m12.emWidth, 0.01);
    EXPECT_NEAR(lengthText(context_, "Taxon_12", s24), 2 * lengthText(context_, "Taxon_12", s12), 0.05);
    EXPECT_GT(lengthText(context_, "Taxon", sBold), lengthText(context_, "Taxon", s12));
    EXPECT_LT(lengthText(context_, "iiii", s12), lengthText(context_, "WWWW", s12));
    EXPECT_NEAR(lengthText(context_, "iiii", sMono), lengthText(context_, "WWWW", sMono), 0.01);
    EXPECT_EQ(lengthText(context_, "", s12), 0);
    // Bytes from 0x80 up are Latin-range characters: "\xE9" is one
    // character as wide as U+00E9.
    EXPECT_NEAR(lengthText(context_, "caf\xE9", s12), lengthText(context_, "cafe", s12), 0.5);

    // The image of drawn text lies on the baseline within the measured width.
    GRectF ink;
    const unsigned char text[] = "Hxg";
    drawQuartzTextUnicode(text, 3, nullptr, context_, 20, 50, s12, nullptr, nullptr, 0, &ink);
    EXPECT_GE(ink.x, 20 - 0.5);
    EXPECT_LE(ink.x + ink.width, 20 + lengthText(context_, "Hxg", s12) + 0.5);
    EXPECT_LT(ink.y, 50 - 0.6 * 12);          // the H reaches up...
    EXPECT_GT(ink.y + ink.height, 50 + 0.1f); // ...and the g below the baseline

    // The record a font panel fills: PostScript name and whole points.
    FontInfo back{};
    setFontInfoFont(sBold->descriptor, &back);
    EXPECT_STREQ(back.name, "DejaVuSans");
    EXPECT_EQ(back.size, 12);
    EXPECT_EQ(back.descriptor, sBold->descriptor);
    FontInfo psBold = fontRecord("DejaVuSans-Bold", 11, 0);
    TextStyle* sPsBold = createTextStyle(context_, &psBold);
    setFontInfoFont(sPsBold->descriptor, &back);
    EXPECT_STREQ(back.name, "DejaVuSans-Bold");
    EXPECT_GT(lengthText(context_, "Taxon", sPsBold), lengthText(context_, "Taxon", s12) * 11 / 12);

    for (TextStyle* s : {s12, s24, sBold, sMono, sPsBold})
        EXPECT_EQ(destroyTextStyle(s), nullptr);
    EXPECT_EQ(destroyTextStyle(nullptr), nullptr);
}

// The sheet: every colour as a swatch and a stroke, the line widths, caps,
// dotted and grid modes, a patterned stroke, arcs each way, a clipped frame,
// and the text styles, each text framed by its measured width and its
// ascent and descent.
void drawSheet(DrawContext* c) {
    FontInfo small = fontRecord("DejaVu Sans", 7, 0);
    TextStyle* label = createTextStyle(c, &small);
    std::vector<ColorRef> colors;
    for (int i = 0; i < kNumStdColors; ++i)
        colors.push_back(createColorRefFromRGBValue(getStdColor(i)));
    ColorRef black = colors[3];

    // Colours.
    for (int i = 0; i < kNumStdColors; ++i) {
        float x = 10 + 26.0f * i;
        setFillColor(c, colors[size_t(i)]);
        fillRectF(c, makeCGRect(x, 10, 22, 16));
        setStrokeColor(c, black);
        setLineWidth(c, 0.5f);
        strokeRectF(c, makeCGRect(x, 10, 22, 16));
        setStrokeColor(c, colors[size_t(i)]);
        setLineWidth(c, 3);
        drawLineSegment(c, x, 32, x + 22, 32, true);
        const char* name = stdColors[i].name;
        float w = lengthText(c, name, label);
        drawQuartzTextUnicode(reinterpret_cast<const unsigned char*>(name), int(std::strlen(name)), nullptr,
                              c, x + 11 - w / 2, 44 + 8 * float(i % 2), label, black, nullptr, 0, nullptr);
    }

    // Line widths and caps.
    setStrokeColor(c, black);
    float widths[] = {0.5f, 1, 2, 4, 8};
    for (int i = 0; i < 5; ++i) {
        setLineWidth(c, widths[i]);
        drawLineSegment(c, 10, 70 + 12.0f * i, 150, 70 + 12.0f * i, true);
    }
    // Dotted mode (round caps again after it).
    setLineWidth(c, 1);
    beginDottedLineMode(c);
    for (int i = 0; i < 3; ++i)
        drawLine(c, 170, 70 + 10.0f * i, 320, 70 + 10.0f * i);
    drawLine(c, 170, 100, 320, 130);
    endDottedLineMode(c);
    setLineWidth(c, 8);
    drawLineSegment(c, 180, 125, 250, 125, true);
    // Grid mode over a black frame.
    setLineWidth(c, 1);
    strokeRectF(c, makeCGRect(340, 65, 120, 60));
    setGridLineMode(c);
    for (int i = 1; i < 6; ++i)
        drawLine(c, 340 + 20.0f * i, 65, 340 + 20.0f * i, 125);
    for (int i = 1; i < 3; ++i)
        drawLine(c, 340, 65 + 20.0f * i, 460, 65 + 20.0f * i);
    restoreNormalLineMode(c);
    // A patterned stroke of three colours, turned to the segment.
    ColorRef three[] = {colors[4], colors[9], colors[12]};
    float angle = angleOfRotation(480, 125, 580, 65);
    c->pattern = createStripePattern(three, 3, 6, angle);
    setLineWidth(c, 6);
    drawLineSegment(c, 480, 125, 580, 65, true);
    releasePattern(c->pattern);
    c->pattern = nullptr;

    // Arcs: clockwise a half circle, anticlockwise a quarter.
    setLineWidth(c, 2);
    setStrokeColor(c, colors[12]);
    beginPath(c);
    drawArc(c, 60, 180, 30, 0, kPi);
    strokePath(c);
    setStrokeColor(c, colors[18]);
    beginPath(c);
    drawArc(c, 140, 180, 30, 0, -kPi / 2);
    strokePath(c);
    // A clipped frame: only the left half of the green rectangle shows.
    saveGraphicsState(c);
    setClippingToCGRect(c, makeCGRect(200, 150, 40, 60));
    setFillColor(c, colors[9]);
    fillRectF(c, makeCGRect(200, 160, 80, 40));
    restoreGraphicsState(c);
    setStrokeColor(c, black);
    setLineWidth(c, 1);
    strokeRectF(c, makeCGRect(200, 160, 80, 40));

    // Text styles, each framed by its measured width and its metrics.
    struct Sample {
        const char* font;
        int size;
        uint32_t style;
        const char* text;
    };
    const Sample samples[] = {
        {"DejaVu Sans", 12, 0, "Plain 12"},
        {"DejaVu Sans", 12, kTextBold, "Bold 12"},
        {"DejaVu Sans", 12, kTextItalic, "Italic 12"},
        {"DejaVu Sans", 12, kTextBold | kTextItalic, "Bold italic 12"},
        {"DejaVu Sans", 12, kTextUnderline, "Underlined 12"},
        {"DejaVu Serif", 18, 0, "Serif 18"},
        {"DejaVu Sans Mono", 10, 0, "Mono 10 (|||WWW)"},
        {"DejaVu Sans", 24, 0, "Sans 24 \xE9\xE8"},
    };
    float x = 300;
    float y = 165;
    for (const Sample& s : samples) {
        FontInfo f = fontRecord(s.font, s.size, s.style);
        TextStyle* style = createTextStyle(c, &f);
        TextMetrics m;
        getTextMetrics(c, style, &m);
        float w = lengthText(c, s.text, style);
        if (x + w > 640) {
            x = 300;
            y += 34;
        }
        setStrokeColor(c, colors[1]);
        setLineWidth(c, 0.5f);
        strokeRectF(c, makeCGRect(x, y - m.ascent, w, m.height));
        drawQuartzTextUnicode(reinterpret_cast<const unsigned char*>(s.text), int(std::strlen(s.text)),
                              nullptr, c, x, y, style, colors[13], nullptr, 0, nullptr);
        x += w + 10;
        destroyTextStyle(style);
    }
    // The output pane's box-drawing substitutions: bytes 0x80 up as other
    // characters.
    const CharSubstitution boxes[] = {{0x80, 0x2500}, {0x81, 0x2502}, {0x82, 0x250C}, {0x83, 0x2514}};
    const unsigned char tree[] = {0x82, 0x80, 0x80, ' ', 'A', ' ', 0x81, ' ', 0x83, 0x80, 0x80, ' ', 'B'};
    FontInfo monoInfo = fontRecord("DejaVu Sans Mono", 12, 0);
    TextStyle* mono = createTextStyle(c, &monoInfo);
    uint32_t characters[sizeof tree];
    drawQuartzTextUnicode(tree, int(sizeof tree), characters, c, 10, 240, mono, nullptr, boxes, 4, nullptr);
    EXPECT_EQ(characters[0], 0x250Cu);
    EXPECT_EQ(characters[4], uint32_t('A'));
    destroyTextStyle(mono);

    for (ColorRef color : colors)
        releaseColorRef(color);
    destroyTextStyle(label);
}

TEST(DrawingSheet, EveryPrimitiveColourAndStyleIntoPngSvgAndPdf) {
    const double width = 660, height = 260;
    std::string png = scratchDir() + "/sheet.png";
    std::string svg = scratchDir() + "/sheet.svg";
    std::string pdf = scratchDir() + "/sheet.pdf";
    for (auto [kind, path] : {std::pair{HlImageKind::Png, png}, std::pair{HlImageKind::Svg, svg},
                              std::pair{HlImageKind::Pdf, pdf}}) {
        DrawContext* c = hlCreateImageContext(kind, path, width, height, kind == HlImageKind::Png ? 2 : 1);
        ASSERT_NE(c, nullptr);
        drawSheet(c);
        ASSERT_EQ(hlCloseImageContext(c), 0);
    }

    ImageDifference d = compareImages(png, referenceImage("drawing_sheet.png", png));
    ASSERT_TRUE(d.loaded);
    ASSERT_TRUE(d.sameSize);
    EXPECT_LT(d.differingShare, 0.004);
    EXPECT_LT(d.meanDifference, 1.5);

    // Every colour reached the SVG file as a fill.
    std::string text = readAll(svg);
    ASSERT_NE(text.find("<svg"), std::string::npos);
    ASSERT_NE(text.find("</svg>"), std::string::npos);
    std::vector<std::array<double, 3>> fills;
    for (size_t at = text.find("fill:rgb("); at != std::string::npos; at = text.find("fill:rgb(", at + 1)) {
        std::array<double, 3> rgb{};
        if (std::sscanf(text.c_str() + at, "fill:rgb(%lf%%,%lf%%,%lf%%)", &rgb[0], &rgb[1], &rgb[2]) == 3)
            fills.push_back(rgb);
    }
    for (const StdColor& c : stdColors) {
        bool found = false;
        for (const auto& f : fills)
            found =
                found || (std::fabs(f[0] - 100 * c.red) < 0.01 && std::fabs(f[1] - 100 * c.green) < 0.01 &&
                          std::fabs(f[2] - 100 * c.blue) < 0.01);
        EXPECT_TRUE(found) << c.name;
    }
    EXPECT_NE(text.find("stroke-dasharray:1,2"), std::string::npos);
    std::string pdfText = readAll(pdf);
    EXPECT_EQ(pdfText.rfind("%PDF-", 0), 0u);
}

TEST(DrawingSheet, ASurfaceThatCannotBeWrittenIsReported) {
    DrawContext* c = hlCreateImageContext(HlImageKind::Png, "/nonexistent-folder/x.png", 10, 10);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(hlCloseImageContext(c), 1);
    EXPECT_EQ(hlCreateImageContext(HlImageKind::Pdf, "/nonexistent-folder/x.pdf", 10, 10), nullptr);
}

} // namespace
