// The drawing of tree plots: fonts and the room they take, the branches of
// each style with their subtree colours, the scale bar, edge values, taxon
// labels, tree labels and the page title.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "src/gui/tree_plot.h"

namespace {

// Lays out and draws one page of tree plots. plotTreePage turns the settings in gPlt into flags,
// has calcLayout fix the fonts and the drawing rectangle, and runs plot1Tree for each tree on the
// page. plot1Tree sets the node coordinates, strokes the branches in black, strokes coloured
// subtrees over them and writes the text last. PlotData carries the measurements between these
// steps, so their order matters, while the text styles sit in the shared gPlt fonts and are remade
// by each layout. Coordinates refer to the whole plot; the drawing code subtracts the page offset.
constexpr float kPi = std::numbers::pi_v<float>;

// Pointers into the shared settings, so making or destroying styles through this table changes the
// fonts that all plots draw with.
PlotFont* plotFonts[] = {&gPlt.taxa, &gPlt.brlen, &gPlt.label, &gPlt.title};

void destroyStyle(PlotFont& font) {
    font.text = destroyTextStyle(font.text);
}

// Replaces the font's style at the given size and returns 0, or 1 when no style could be created,
// in which case font.text is null. The size used, at least 1, is written to font.size;
// requestedSize is left alone, so an automatic choice can be made afresh at the next layout.
int makeStyle(DrawContext* context, PlotFont& font, int size) {
    destroyStyle(font);
    FontInfo info{};
    std::snprintf(info.name, sizeof info.name, "%s", validFontName(font.name, "DejaVu Sans"));
    info.size = std::max(size, 1);
    // Style bits other than bold and italic are dropped here.
    info.style = font.style & (kTextBold | kTextItalic);
    font.size = info.size;
    font.text = createTextStyle(context, &info);
    return font.text != nullptr ? 0 : 1;
}

// Brings an angle into the range from -pi up to, but not including, pi. fmod keeps the sign of its
// first argument, hence the correction for negative results: -1.5 pi becomes -0.5 pi after the
// shift and fmod, 1.5 pi after the correction, and 0.5 pi at the end.
float wrapMinusPlusPi(float a) {
    a = std::fmod(a + kPi, 2 * kPi);
    if (a < 0) a += 2 * kPi;
    return a - kPi;
}

// ---- primitives -------------------------------------------------------------------------------

struct Pen {
    DrawContext* c;
    PlotData* plot;
};

// Tells whether a branch is to be dashed. Only a phylogram draws lengths to scale, so in other
// plots a negative length makes no difference to the line.
bool negativeBranch(const PlotTree& tree, int node, const PlotData& plot) {
    return (plot.flags & kPlotFlagPhylogram) != 0 && tree.nodes[size_t(node)].brlen < 0;
}

// The colours of a mask as one colour or a stripe pattern across the
// segment's direction; a segment stroked on its own.
void drawTreeLine(Pen& p, float x1, float y1, float x2, float y2, bool dashed, uint64_t colors = 0) {
    x1 -= p.plot->pageOffsetX, x2 -= p.plot->pageOffsetX;
    y1 -= p.plot->pageOffsetY, y2 -= p.plot->pageOffsetY;
    if (colors != 0) {
        // Strokes what has been collected so far while the old colour still holds; otherwise
        // pending black segments would be stroked in the subtree's colour.
        strokePath(p.c);
        saveGraphicsState(p.c);
        std::vector<ColorRef> refs;
        // The mask has 64 bits, so colours past the 64th cannot be represented, and shifting by 64
        // or more would be undefined.
        for (size_t i = 0; i < p.plot->subtreeColors.size() && i < 64; ++i)
            if ((colors >> i & 1) != 0) {
                const SubtreeColor& s = p.plot->subtreeColors[i];
                StdColor std{"", s.red, s.green, s.blue};
                refs.push_back(createColorRefFromRGBValue(&std));
            }
        PlatformPattern* pattern = nullptr;
        if (refs.size() == 1) {
            setStrokeColor(p.c, refs[0]);
        } else {
            // Page y grows downwards, so the y difference is negated to give the segment's angle
            // in the usual upward sense.
            pattern = createStripePattern(refs.data(), int(refs.size()), p.plot->lineWidth,
                                          std::atan2(-(y2 - y1), x2 - x1));
            p.c->pattern = pattern;
        }
        if (dashed) beginDottedLineMode(p.c);
        drawLineSegment(p.c, x1, y1, x2, y2, true);
        if (dashed) endDottedLineMode(p.c);
        // The context holds a bare pointer to the pattern, so it is cleared before the pattern is
        // released.
        p.c->pattern = nullptr;
        if (pattern != nullptr) releasePattern(pattern);
        for (ColorRef r : refs)
            releaseColorRef(r);
        restoreGraphicsState(p.c);
        return;
    }
    if (dashed) {
        beginDottedLineMode(p.c);
        drawLineSegment(p.c, x1, y1, x2, y2, true);
        endDottedLineMode(p.c);
        // Starts a new path, so that solid segments that follow do not join onto the dashed one.
        beginPath(p.c);
        return;
    }
    drawLineSegment(p.c, x1, y1, x2, y2, false);
}

// Draws an arc about the plot's centre, the counterpart of drawTreeLine for circle plots. Without
// colours the arc joins the pending path, so it can connect with the radial lines before and after
// it; with colours it is stroked as a path of its own inside a saved graphics state.
void drawTreeArc(Pen& p, float angle1, float angle2, float radius, uint64_t colors = 0) {
    float cx = p.plot->centerX - p.plot->pageOffsetX, cy = p.plot->centerY - p.plot->pageOffsetY;
    if (colors == 0) {
        // An arc may be the first piece after a stroke, when no path is open to add it to.
        if (!p.c->pathPending) beginPath(p.c);
        drawArc(p.c, cx, cy, radius, angle1, angle2);
        if (p.c->strokeEverySegment) strokePath(p.c);
        return;
    }
    strokePath(p.c);
    saveGraphicsState(p.c);
    std::vector<ColorRef> refs;
    for (size_t i = 0; i < p.plot->subtreeColors.size() && i < 64; ++i)
        if ((colors >> i & 1) != 0) {
            const SubtreeColor& s = p.plot->subtreeColors[i];
            StdColor std{"", s.red, s.green, s.blue};
            refs.push_back(createColorRefFromRGBValue(&std));
        }
    PlatformPattern* pattern = nullptr;
    if (refs.size() == 1) {
        setStrokeColor(p.c, refs[0]);
    } else {
        // The stripes follow the tangent at the middle of the arc. With angles of 0 and pi/2 the
        // middle is pi/4 and the pattern angle is pi/2 - pi/4 = pi/4; as in drawTreeLine, the
        // sense is reversed because y grows downwards.
        pattern = createStripePattern(refs.data(), int(refs.size()), p.plot->lineWidth,
                                      kPi / 2 - angle1 - (angle2 - angle1) / 2);
        p.c->pattern = pattern;
    }
    beginPath(p.c);
    drawArc(p.c, cx, cy, radius, angle1, angle2);
    strokePath(p.c);
    p.c->pattern = nullptr;
    if (pattern != nullptr) releasePattern(pattern);
    for (ColorRef r : refs)
        releaseColorRef(r);
    restoreGraphicsState(p.c);
}

// ---- the styles -------------------------------------------------------------------------------

// Colours an edge carries: those of its node and its ancestor.
uint64_t edgeColors(const PlotTree& tree, int node, bool colorPass) {
    // A zero mask makes drawTreeLine take its plain route, which lets one call serve both passes.
    // The root has no edge and gets no colours either.
    if (!colorPass) return 0;
    const PlotNode& n = tree.nodes[size_t(node)];
    return n.anc < 0 ? 0 : n.colorsU & tree.nodes[size_t(n.anc)].colorsU;
}

// The pieces of a fork's connector (vertical line, or arc) between
// neighbouring children, each with the colours present on both sides of
// it; the piece that holds the fork's own position is split there, the parts
// towards coloured children also carrying the colours that go on above.
template <typename Draw>
void connectorPieces(const PlotTree& tree, int fork, const std::vector<float>& at, float forkAt, Draw draw) {
    // The positions in "at" must be in sibling order, one for each child, because they are matched
    // to the children by index.
    std::vector<int> kids;
    for (int c = tree.nodes[size_t(fork)].firstChild; c >= 0; c = tree.nodes[size_t(c)].nextSib)
        kids.push_back(c);
    size_t k = kids.size();
    // prefix[i] gathers the colours of children 0 to i, suffix[i] those of children i to the last.
    // A colour belongs on the piece between i and i + 1 when it is in both prefix[i] and suffix[i
    // + 1]. With child masks 1, 1 and 2, the first piece gets 1 & 3 = 1 and the second 1 & 2 = 0.
    std::vector<uint64_t> prefix(k), suffix(k);
    for (size_t i = 0; i < k; ++i)
        prefix[i] = tree.nodes[size_t(kids[i])].colorsU | (i > 0 ? prefix[i - 1] : 0);
    for (size_t i = k; i-- > 0;)
        suffix[i] = tree.nodes[size_t(kids[i])].colorsU | (i + 1 < k ? suffix[i + 1] : 0);
    const PlotNode& f = tree.nodes[size_t(fork)];
    // Colours shared with the fork's ancestor continue along the edge above, so the connector has
    // to lead them from the coloured children to the fork. The root has no such edge.
    uint64_t above = f.anc >= 0 ? f.colorsU & tree.nodes[size_t(f.anc)].colorsU : 0;
    // Written as i + 1 < k because k is unsigned: k - 1 would wrap round for a node without
    // children. A single child gives no pieces.
    for (size_t i = 0; i + 1 < k; ++i) {
        uint64_t both = prefix[i] & suffix[i + 1];
        float a = at[i], b = at[i + 1];
        // Positions may rise or fall from child to child, hence min and max. Take two children
        // with masks 1 and 0 and colour 1 going on above: both is 0, so the part from the first
        // child to the fork gets colour 1 and the part beyond the fork gets none.
        if (forkAt > std::min(a, b) && forkAt < std::max(a, b)) {
            draw(a, forkAt, both | (above & prefix[i]));
            draw(forkAt, b, both | (above & suffix[i + 1]));
        } else {
            draw(a, b, both);
        }
    }
}

// In the plain pass the first child draws the fork's whole outline: its own horizontal line, the
// vertical connector and the last child's horizontal line, each starting where the previous one
// ended. Middle children add only their own line. The colour pass instead draws edges one by one
// and then the connectors in pieces, since colours can change at every child.
void drawRectTree(Pen& p, const PlotTree& tree, bool colorPass) {
    for (int v : tree.preorder) {
        const PlotNode& n = tree.nodes[size_t(v)];
        if (n.anc < 0) continue;
        const PlotNode& a = tree.nodes[size_t(n.anc)];
        if (!colorPass) {
            if (a.firstChild != v && n.nextSib < 0) continue; // drawn with the first child
            drawTreeLine(p, n.x, n.y, a.x, n.y, negativeBranch(tree, v, *p.plot));
            // An only child has no sibling to connect to, so its horizontal line is all there is.
            if (a.firstChild == v && n.nextSib >= 0) {
                int last = lastChild(tree, n.anc);
                const PlotNode& l = tree.nodes[size_t(last)];
                drawTreeLine(p, a.x, n.y, a.x, l.y, false);
                drawTreeLine(p, a.x, l.y, l.x, l.y, negativeBranch(tree, last, *p.plot));
            }
            continue;
        }
        uint64_t colors = edgeColors(tree, v, true);
        if (colors != 0) drawTreeLine(p, n.x, n.y, a.x, n.y, negativeBranch(tree, v, *p.plot), colors);
    }
    // The connectors come after the horizontal lines, in a second walk, because the colours of a
    // piece depend on all children of the fork.
    if (!colorPass) return;
    for (int v : tree.preorder) {
        if (isTip(tree, v)) continue;
        std::vector<float> ys;
        for (int c = tree.nodes[size_t(v)].firstChild; c >= 0; c = tree.nodes[size_t(c)].nextSib)
            ys.push_back(tree.nodes[size_t(c)].y);
        float x = tree.nodes[size_t(v)].x;
        connectorPieces(tree, v, ys, tree.nodes[size_t(v)].y, [&](float y1, float y2, uint64_t colors) {
            if (colors != 0) drawTreeLine(p, x, y1, x, y2, false, colors);
        });
    }
}

// Draws each line from a node to its lineOrigin, which need not be its direct ancestor; nodes with
// a negative lineOrigin have no line of their own. In an unrooted tree the outermost two lines are
// drawn as one bent stroke, from the leftmost tip through its origin to the rightmost tip. The
// colour pass strokes every line separately, so it does not need this pairing.
void drawSlantedTree(Pen& p, const PlotTree& tree, bool colorPass) {
    int rightmost = tree.nodes[size_t(tree.root)].rightTip;
    int leftmost = tree.nodes[size_t(tree.root)].leftTip;
    for (int v : tree.preorder) {
        const PlotNode& n = tree.nodes[size_t(v)];
        if (n.anc < 0 || n.lineOrigin < 0) continue;
        const PlotNode& o = tree.nodes[size_t(n.lineOrigin)];
        if (colorPass) {
            uint64_t colors = n.colorsU & tree.nodes[size_t(n.anc)].colorsU;
            if (colors != 0) drawTreeLine(p, n.x, n.y, o.x, o.y, false, colors);
            continue;
        }
        if (!tree.rooted && v == rightmost) continue; // drawn on from the leftmost tip's line
        drawTreeLine(p, n.x, n.y, o.x, o.y, negativeBranch(tree, v, *p.plot));
        // This test mirrors the skip above: the rightmost tip's line is left out at its own turn
        // and drawn here. Changing one without the other would lose the line or draw it twice.
        if (!tree.rooted && v == leftmost && tree.nodes[size_t(rightmost)].lineOrigin >= 0) {
            const PlotNode& r = tree.nodes[size_t(rightmost)];
            drawTreeLine(p, o.x, o.y, r.x, r.y, negativeBranch(tree, rightmost, *p.plot));
        }
    }
}

// Follows the scheme of drawRectTree with radial lines in place of horizontal ones and an arc in
// place of the vertical connector. A branch runs between the node and its anchor point rather than
// to the parent's own position, and the arc closes the distance along the parent's radius.
void drawCircleTree(Pen& p, const PlotTree& tree, bool colorPass) {
    for (int v : tree.preorder) {
        const PlotNode& n = tree.nodes[size_t(v)];
        if (n.anc < 0) continue;
        if (colorPass) {
            uint64_t colors = edgeColors(tree, v, true);
            if (colors != 0)
                drawTreeLine(p, n.x, n.y, n.anchorX, n.anchorY, negativeBranch(tree, v, *p.plot), colors);
            continue;
        }
        // The four combinations of first and last: an only child and a middle child draw just
        // their radial line, a first child with siblings draws the outline, and a last child with
        // siblings falls through because the first one has already drawn it.
        const PlotNode& a = tree.nodes[size_t(n.anc)];
        bool first = a.firstChild == v, last = n.nextSib < 0;
        if (first && last) {
            drawTreeLine(p, n.x, n.y, n.anchorX, n.anchorY, negativeBranch(tree, v, *p.plot));
        } else if (!first && !last) {
            drawTreeLine(p, n.x, n.y, n.anchorX, n.anchorY, negativeBranch(tree, v, *p.plot));
        } else if (first) {
            // The clade's outline: the first child's radial line, the arc at
            // the parent's radius and the last child's radial line.
            int lastKid = lastChild(tree, n.anc);
            const PlotNode& l = tree.nodes[size_t(lastKid)];
            drawTreeLine(p, n.x, n.y, n.anchorX, n.anchorY, negativeBranch(tree, v, *p.plot));
            drawTreeArc(p, float(n.angle), float(l.angle), float(a.radius));
            drawTreeLine(p, l.anchorX, l.anchorY, l.x, l.y, negativeBranch(tree, lastKid, *p.plot));
        }
    }
    if (!colorPass) return;
    for (int v : tree.preorder) {
        if (isTip(tree, v)) continue;
        std::vector<float> angles;
        for (int c = tree.nodes[size_t(v)].firstChild; c >= 0; c = tree.nodes[size_t(c)].nextSib)
            angles.push_back(float(tree.nodes[size_t(c)].angle));
        float radius = float(tree.nodes[size_t(v)].radius);
        // Same division as in drawRectTree, with child angles as positions; each piece becomes an
        // arc at the fork's radius.
        connectorPieces(tree, v, angles, float(tree.nodes[size_t(v)].angle),
                        [&](float a1, float a2, uint64_t colors) {
                            if (colors != 0) drawTreeArc(p, a1, a2, radius, colors);
                        });
    }
}

// Each edge is a straight line between ancestor and node, so no connectors are needed. In the
// plain pass edgeColors yields 0 and every edge is drawn; in the colour pass edges without a
// shared colour are skipped.
void drawUnrootedTree(Pen& p, const PlotTree& tree, bool colorPass) {
    for (int v : tree.preorder) {
        const PlotNode& n = tree.nodes[size_t(v)];
        if (n.anc < 0) continue;
        const PlotNode& a = tree.nodes[size_t(n.anc)];
        uint64_t colors = edgeColors(tree, v, colorPass);
        if (colorPass && colors == 0) continue;
        drawTreeLine(p, a.x, a.y, n.x, n.y, negativeBranch(tree, v, *p.plot), colors);
    }
}

// ---- text -------------------------------------------------------------------------------------

// A label as the drawing layer takes text: single bytes, those from 0x80 up
// standing for the characters of their substitution pairs.  Labels are
// UTF-8; a byte that does not begin a valid UTF-8 sequence is a Latin-1
// character.  Past 128 distinct characters beyond ASCII the rest show as "?".
struct LatinText {
    std::string bytes;
    std::vector<CharSubstitution> subs;
};

LatinText latinTextOf(const std::string& text) {
    LatinText out;
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        uint32_t cp = b[i];
        size_t length = 1;
        // The lead byte tells how many continuation bytes follow: 110xxxxx one, 1110xxxx two,
        // 11110xxx three. ASCII, stray continuation bytes and other values give 0 and are taken as
        // single characters.
        int extra = (b[i] & 0xe0) == 0xc0 ? 1 : (b[i] & 0xf0) == 0xe0 ? 2 : (b[i] & 0xf8) == 0xf0 ? 3 : 0;
        if (extra > 0) {
            // Keeps the payload bits of the lead byte: 5, 4 or 3 of them for one, two or three
            // further bytes. For C3 A9 the value starts as 3, and 3 << 6 | 0x29 gives 0xE9.
            uint32_t value = b[i] & (0x3f >> extra);
            bool valid = true;
            for (int k = 1; valid && k <= extra; ++k) {
                if (i + size_t(k) >= n || (b[i + size_t(k)] & 0xc0) != 0x80)
                    valid = false;
                else
                    value = value << 6 | (b[i + size_t(k)] & 0x3f);
            }
            // A sequence that decodes to less than 0x80 is an overlong form of ASCII and is not
            // accepted; C1 81 would be 0x41. Its lead byte is then read alone as Latin-1, as is a
            // lead byte without its continuation bytes, and decoding resumes at the very next
            // byte.
            if (valid && value >= 0x80) {
                cp = value;
                length = size_t(extra) + 1;
            }
        }
        i += length;
        if (cp < 0x80) {
            out.bytes += char(cp);
            continue;
        }
        // Zero means no code yet, which cannot clash with a real one because codes start at 0x80.
        // A character seen before reuses its byte, and the limit of 128 entries keeps the highest
        // code at 0xFF.
        unsigned char code = 0;
        for (const CharSubstitution& s : out.subs)
            if (s.character == cp) code = s.byte;
        if (code == 0 && out.subs.size() < 128) {
            code = static_cast<unsigned char>(0x80 + out.subs.size());
            out.subs.push_back(CharSubstitution{code, cp});
        }
        out.bytes += code != 0 ? char(code) : '?';
    }
    return out;
}

// Draws text with its baseline starting at x, y in plot coordinates, turned by angle. Empty text
// or a missing style draws nothing. Without a colour a null reference is passed on. The graphics
// state is saved around the call, so a rotation does not leak into later drawing.
void drawTreeText(PlotData& plot, DrawContext* c, const std::string& text, float x, float y, float angle,
                  TextStyle* style, const StdColor* color = nullptr) {
    if (text.empty() || style == nullptr) return;
    x -= plot.pageOffsetX;
    y -= plot.pageOffsetY;
    ColorRef ref = color != nullptr ? createColorRefFromRGBValue(color) : nullptr;
    saveGraphicsState(c);
    if (angle != 0) {
        translateAndRotate(c, x, y, angle);
        // The origin now lies at the text's start, so the position must not be applied a second
        // time.
        x = y = 0;
    }
    LatinText latin = latinTextOf(text);
    std::vector<uint32_t> scratch(latin.bytes.size());
    drawQuartzTextUnicode(reinterpret_cast<const unsigned char*>(latin.bytes.data()), int(latin.bytes.size()),
                          scratch.data(), c, x, y, style, ref, latin.subs.data(), int(latin.subs.size()),
                          nullptr);
    restoreGraphicsState(c);
    if (ref != nullptr) releaseColorRef(ref);
}

// The width a text takes as drawn (to the right edge of its ink).
float textWidth(DrawContext* c, const std::string& text, TextStyle* style) {
    // Empty text and a missing style count as zero width, matching drawTreeText, which draws
    // nothing for them.
    if (text.empty() || style == nullptr) return 0;
    LatinText latin = latinTextOf(text);
    std::vector<uint32_t> scratch(latin.bytes.size());
    GRectF bounds{};
    drawQuartzTextUnicode(reinterpret_cast<const unsigned char*>(latin.bytes.data()), int(latin.bytes.size()),
                          scratch.data(), c, 0, 0, style, nullptr, latin.subs.data(), int(latin.subs.size()),
                          &bounds);
    // The ink may begin to the right of the origin, so that distance is added: bounds with x = 1
    // and width 30 give 31. Text without ink, such as blanks, has no width.
    return bounds.width > 0 ? bounds.x + bounds.width : 0;
}

// Colours are indexed by taxon, not by node. A null result means the tip has no colour of its own,
// which covers an empty table, a node without a taxon and a taxon past the table's end.
const StdColor* tipColor(const PlotData& plot, const PlotNode& n) {
    if (plot.tipColors.empty() || n.taxon < 0 || size_t(n.taxon) >= plot.tipColors.size()) return nullptr;
    return &plot.tipColors[size_t(n.taxon)];
}

// Steps over single-child nodes at the base, as when a tree is rooted at a tip, to the first node
// that branches. A tree without any fork yields its tip, and a negative root is returned as it is.
int firstFork(const PlotTree& tree) {
    int v = tree.root;
    while (v >= 0 && childCount(tree, v) == 1)
        v = tree.nodes[size_t(v)].firstChild;
    return v;
}

// The longest start of the label (whole characters) that fits the width
// with "..." after it; width receives its drawn width.
std::string cutLabel(DrawContext* c, const std::string& label, TextStyle* style, float limit, float* width) {
    std::vector<size_t> ends; // byte ends of each character
    // A character ends where the next byte is not a UTF-8 continuation byte, so a cut cannot fall
    // inside a multi-byte character.
    for (size_t i = 1; i <= label.size(); ++i)
        if (i == label.size() || (static_cast<unsigned char>(label[i]) & 0xc0) != 0x80) ends.push_back(i);
    size_t lo = 0, hi = ends.size(); // characters kept: the most that fit lies in [lo, hi]
    while (lo < hi) {
        // Rounding up is what ends the search: with lo = 3 and hi = 4, rounding down would give
        // mid = 3 and leave lo unchanged for ever. For five characters of which three fit, mid is
        // 3, then 4, and the search stops with lo = hi = 3.
        size_t mid = (lo + hi + 1) / 2;
        if (textWidth(c, label.substr(0, ends[mid - 1]) + "...", style) <= limit)
            lo = mid;
        else
            hi = mid - 1;
    }
    // When not even one character fits, the result is the bare "...", which may itself be wider
    // than the limit.
    std::string cut = (lo > 0 ? label.substr(0, ends[lo - 1]) : std::string()) + "...";
    *width = textWidth(c, cut, style);
    return cut;
}

// Places each tip's label beyond the end of its branch and records where it went. Rectangular and
// slanted plots put all labels to the right, level or at the common labelAngle; circle and
// unrooted plots place each by the direction of its own branch and do not use labelAngle.
void drawTaxonLabels(DrawContext* c, const PlotTree& tree, PlotData& plot, float labelAngle) {
    TextStyle* style = gPlt.taxa.text;
    bool rotated = (plot.flags & kPlotFlagRotateLabels) != 0;
    bool radial = (plot.flags & (kPlotFlagCircle | kPlotFlagUnrooted)) != 0;
    float gap = plot.labelGap, centre = plot.labelCenter;
    plot.labelBoxes.clear();
    auto draw = [&](int v, const std::string& text, float x, float y, float angle, float width,
                    const StdColor* color) {
        drawTreeText(plot, c, text, x, y, angle, style, color);
        // Boxes are stored with the page offset removed, so they match the positions on the page
        // being drawn rather than those in the whole plot.
        plot.labelBoxes.push_back(LabelBox{v, x - plot.pageOffsetX, y - plot.pageOffsetY, angle, width,
                                           plot.taxaAscent, plot.taxaDescent});
    };
    for (int v : tree.preorder) {
        const PlotNode& n = tree.nodes[size_t(v)];
        if (n.firstChild >= 0) continue;
        const StdColor* color = tipColor(plot, n);
        std::string text = n.label;
        float width = textWidth(c, text, style);
        // Uses the limit set by calcLayout, where zero means that labels are not cut. width is
        // updated along with the text, since the placement below depends on it.
        if (plot.labelLimit > 0 && width > plot.labelLimit)
            text = cutLabel(c, text, style, plot.labelLimit, &width);
        if (!radial) {
            if (!rotated) {
                draw(v, text, n.x + gap, n.y + centre, 0, width, color);
            } else {
                FPoint at = makeFPoint(n.x, n.y);
                translateFPoint(&at, gap, labelAngle);
                // A quarter turn from the reading direction points below the text, so this lowers
                // the baseline to centre the label on the branch end. With ascent 10 and descent 4
                // the shift is 3, and the text reaches 7 units to either side.
                translateFPoint(&at, centre, labelAngle + kPi / 2);
                draw(v, text, at.x, at.y, labelAngle, width, color);
            }
            continue;
        }
        float a = (plot.flags & kPlotFlagCircle) != 0
                      ? float(n.angle)
                      : (n.anc >= 0 ? angleOfRotation(tree.nodes[size_t(n.anc)].x,
                                                      tree.nodes[size_t(n.anc)].y, n.x, n.y)
                                    : 0);
        // The comparisons below assume an angle between -pi and pi, in which positive means
        // downwards and an absolute value above pi/2 means leftwards.
        a = wrapMinusPlusPi(a);
        bool left = std::fabs(a) > kPi / 2;
        FPoint at = makeFPoint(n.x, n.y);
        if (!rotated) {
            // Level labels are placed in three ways. Within 0.5 radian of horizontal they are
            // centred vertically beside the tip; within 0.5 radian of vertical they are centred
            // horizontally above or below it; in between, a corner of the text is set near the
            // tip. Text is positioned by its left end, so labels to the left are moved back by
            // their width.
            if (std::fabs(a) < 0.5f || std::fabs(std::fabs(a) - kPi) < 0.5f) {
                translateFPoint(&at, gap, a);
                at.y += centre;
                if (left) at.x -= width;
            } else if (std::fabs(std::fabs(a) - kPi / 2) < 0.5f) {
                at.x -= width / 2;
                // y is a baseline. Below the tip the ascent has to be added to keep the top of the
                // text clear of the branch; above it the gap alone is enough.
                at.y += a > 0 ? gap + plot.taxaAscent : -gap;
            } else {
                translateFPoint(&at, gap, a);
                if (a > 0) at.y += plot.taxaAscent;
                if (left) at.x -= width;
            }
            draw(v, text, at.x, at.y, 0, width, color);
        } else {
            translateFPoint(&at, gap, a);
            // A label on the left half would read upside down along its branch. It is started from
            // its outer end instead and turned by half a circle, so it covers the same stretch;
            // the centring shift changes sign because the text's lower side is now the other one.
            if (gPlt.labelsUp && left) {
                translateFPoint(&at, -centre, a + kPi / 2);
                translateFPoint(&at, width, a);
                draw(v, text, at.x, at.y, a - kPi, width, color);
            } else {
                translateFPoint(&at, centre, a + kPi / 2);
                draw(v, text, at.x, at.y, a, width, color);
            }
        }
    }
}

// ---- scale bar and edge values ------------------------------------------------------------------

struct BarInfo {
    double mean = 0;
    // Stays -1 when no edge was chosen; drawScaleBar then draws nothing, and scaleBarLength must
    // not be called.
    int longest = -1;
};

BarInfo scaleBarInfo(const PlotTree& tree) {
    BarInfo info;
    // Starting below zero lets an edge of length 0 be chosen. The strict comparison further down
    // keeps the first of several equally long edges in preorder.
    double sum = 0, best = -1;
    int count = 0;
    for (int v : tree.preorder) {
        const PlotNode& n = tree.nodes[size_t(v)];
        // The root has no edge above it, so its length counts neither towards the mean nor as the
        // longest.
        if (n.anc < 0) continue;
        sum += n.brlen;
        ++count;
        if (n.brlen > best) {
            best = n.brlen;
            info.longest = v;
        }
    }
    info.mean = count > 0 ? sum / count : 0;
    return info;
}

// Converts a length in branch units to a distance on the page, using the longest edge as the
// yardstick: its drawn extent divided by its length, times value. An edge of 0.2 drawn 40 units
// long makes a bar of 0.1 take 20 units. info.longest must be a valid node with an ancestor.
float scaleBarLength(const PlotTree& tree, const PlotData& plot, const BarInfo& info, double value) {
    const PlotNode& n = tree.nodes[size_t(info.longest)];
    const PlotNode& a = tree.nodes[size_t(n.anc)];
    double extent, length = n.brlen;
    if ((plot.flags & (kPlotFlagRect | kPlotFlagSlant)) != 0) {
        extent = n.x - a.x;
        // In an unrooted tree a sibling's extent and length are both added, which treats the two
        // edges as one. Extents of 40 and 20 for lengths 0.2 and 0.1 give 60 / 0.3, the same scale
        // as either edge alone.
        if (!tree.rooted) {
            int sib = a.firstChild != info.longest ? a.firstChild : n.nextSib;
            if (sib >= 0) {
                extent += tree.nodes[size_t(sib)].x - a.x;
                length += tree.nodes[size_t(sib)].brlen;
            }
        }
    } else if ((plot.flags & kPlotFlagCircle) != 0) {
        // The radial line of the branch: from the parent's circle to the node.
        extent = std::hypot(n.x - n.anchorX, n.y - n.anchorY);
    } else {
        extent = std::hypot(n.x - a.x, n.y - a.y);
    }
    if (length <= 0) return 0;
    return float(extent / length * value);
}

// Called twice for a tree: with text false while the line state is still active, and with text
// true after it has been restored. Both calls derive the same position and length from the tree,
// so bar and caption stay aligned.
void drawScaleBar(DrawContext* c, const PlotTree& tree, PlotData& plot, bool text) {
    BarInfo info = scaleBarInfo(tree);
    // Written as a negated comparison so that a mean that is not a number is turned away together
    // with zero and negative ones.
    if (info.longest < 0 || !(info.mean > 0)) return;
    double value = scaleBarValue(info.mean);
    float length = scaleBarLength(tree, plot, info, value);
    if (!(length > 0)) return;
    // x is the left edge of the tree's cell and y the bottom of its scale band, reached by adding
    // up the bands from the top. The bar lies 0.6 of an edge-value line above that bottom and the
    // caption's baseline 0.3 above it.
    float x = plot.lineWidth / 2 + plot.hMargin + float(plot.column) * plot.cellWidth;
    float y = float(plot.row) * plot.cellHeight + plot.vMargin + plot.titleBand + plot.labelBand +
              plot.freeHeight + plot.scaleBand;
    if (!text) {
        float by = y - 0.6f * plot.edgeLineHeight;
        drawLineSegment(c, x - plot.pageOffsetX, by - plot.pageOffsetY, x + length - plot.pageOffsetX,
                        by - plot.pageOffsetY, true);
    } else {
        float tx = plot.unitsPerInchX / 16 + plot.lineWidth + length + x;
        drawTreeText(plot, c, scaleBarText(value, plot.scaleUnit), tx, y - 0.3f * plot.edgeLineHeight, 0,
                     gPlt.brlen.text);
    }
}

std::string formatValue(double value, int decimals) {
    decimals = std::clamp(decimals, 0, 12);
    double cutoff = std::pow(10.0, -decimals);
    // Values that would round to zero are written as plain "0", which avoids forms such as
    // "-0.000" and gives drawEdgeValues a fixed text to test for. With three decimals, 0.0004
    // becomes "0" and 0.0006 becomes "0.001".
    if (std::fabs(value) < cutoff / 2) return "0";
    char text[128];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Writes branch lengths, or node support in a consensus tree, beside the edges. The loop decides
// for each node whether it has a value to show, then passes the ends of the edge as this plot
// style draws it to write, which finds the position.
void drawEdgeValues(DrawContext* c, const PlotTree& tree, PlotData& plot, int decimals, bool suppressZero) {
    bool support = plot.consensusTree;
    // Restricted means values on internal edges only: at the user's setting, or because support
    // describes groups and not single tips.
    bool restricted = gPlt.hideTermBrL || support;
    TextStyle* style = gPlt.brlen.text;
    TextMetrics m{};
    getTextMetrics(c, style, &m);
    float halfAscent = m.ascent / 2;
    float o = plot.unitsPerInchX / 36 + plot.lineWidth / 2;
    int root = tree.root;
    // An unrooted tree whose root has two children shows their two edges as one. It gets a single
    // value, written at the root, and the children write none.
    bool combinedRoot = !tree.rooted && childCount(tree, root) == 2;
    auto valueOf = [&](int v) -> double {
        const PlotNode& n = tree.nodes[size_t(v)];
        return support ? double(n.support) : n.brlen;
    };
    auto write = [&](const std::string& text, float x1, float y1, float x2, float y2) {
        float width = textWidth(c, text, style);
        if ((plot.flags & kPlotFlagRect) != 0) {
            // Half a line width is taken off each end so the text is centred on the visible part
            // of the branch; its baseline lies o above the line.
            float left = std::min(x1, x2) + plot.lineWidth / 2, right = std::max(x1, x2) - plot.lineWidth / 2;
            drawTreeText(plot, c, text, (left + right) / 2 - width / 2, y2 - o, 0, style);
            return;
        }
        float a = angleOfRotation(x1, y1, x2, y2);
        float mx = (x1 + x2) / 2, my = (y1 + y2) / 2;
        // Level text has to be moved far enough from a sloping edge that its box clears the line,
        // which depends on both its width and its height. Turned text runs along the edge and
        // needs only the constant distance o.
        if ((plot.flags & kPlotFlagRotateEdgeText) == 0) {
            float off;
            float rem = std::fmod(std::fabs(a), kPi / 2);
            // The general distance equals half the width times |sin a| plus half the ascent times
            // |cos a|, the reach of the text box across the edge. At 45 degrees, width 30 and half
            // ascent 4 give (15 + 4) * 0.71, about 13.4, plus o. The formula divides by tan(a),
            // which is zero for a horizontal edge, hence the separate case.
            if (rem < 1e-6f || kPi / 2 - rem < 1e-6f)
                off = o + halfAscent;
            else
                off = o + (width / 2 + std::fabs(halfAscent / std::tan(a))) * std::fabs(std::sin(a));
            FPoint at = makeFPoint(mx, my);
            // With y growing downwards, a - pi/2 points to the upper side of an edge that runs to
            // the right.
            translateFPoint(&at, off, a - kPi / 2);
            drawTreeText(plot, c, text, at.x - width / 2, at.y + halfAscent, 0, style);
        } else {
            // Edges running leftwards are turned by half a circle so that the text is not upside
            // down; the offset is taken from the turned angle, which keeps the text above the
            // line.
            float turn = std::fabs(a) > kPi / 2 ? a + kPi : a;
            FPoint at = makeFPoint(mx, my);
            translateFPoint(&at, o, turn - kPi / 2);
            translateFPoint(&at, -width / 2, turn);
            drawTreeText(plot, c, text, at.x, at.y, turn, style);
        }
    };
    for (int v : tree.preorder) {
        const PlotNode& n = tree.nodes[size_t(v)];
        bool internal = n.firstChild >= 0;
        bool writes;
        double value;
        if (v == root) {
            writes = combinedRoot &&
                     (!restricted || (!isTip(tree, n.firstChild) && !isTip(tree, lastChild(tree, v))));
            value = valueOf(n.firstChild) + valueOf(lastChild(tree, v));
            // Lengths of the two halves add up, but support does not: both halves stand for the
            // same split, so the larger value is shown.
            if (support && combinedRoot) value = std::max(valueOf(n.firstChild), valueOf(lastChild(tree, v)));
        } else if (combinedRoot && n.anc == root) {
            writes = false;
            value = 0;
        } else if (!restricted) {
            writes = true;
            value = valueOf(v);
        } else {
            writes = internal && (n.anc != root || !tree.rooted);
            // In a rooted tree the edges that leave the root show no value when only internal ones
            // are written.
            if (tree.rooted && n.anc >= 0 && tree.nodes[size_t(n.anc)].anc < 0) writes = false;
            value = valueOf(v);
        }
        if (!writes) continue;
        // A negative support is not a value to print, whereas negative branch lengths are written
        // like any others.
        if (support && value < 0) continue;
        std::string text = formatValue(value, decimals);
        // Both tests are needed: the first catches true zeros, the second values that only become
        // "0" at the chosen number of decimals.
        if (suppressZero && (std::fabs(value) <= 1e-10 || text == "0")) continue;
        if (v == root) {
            // The combined value has no single edge to sit on, so it goes just to the right of the
            // root, centred on its height.
            drawTreeText(plot, c, text, n.x + o, n.y + halfAscent, 0, style);
            continue;
        }
        const PlotNode& a = tree.nodes[size_t(n.anc)];
        if ((plot.flags & kPlotFlagRect) != 0)
            write(text, a.x, n.y, n.x, n.y);
        else if ((plot.flags & kPlotFlagCircle) != 0)
            write(text, n.anchorX, n.anchorY, n.x, n.y);
        else if ((plot.flags & kPlotFlagSlant) != 0 && n.lineOrigin >= 0)
            write(text, tree.nodes[size_t(n.lineOrigin)].x, tree.nodes[size_t(n.lineOrigin)].y, n.x, n.y);
        else
            write(text, a.x, a.y, n.x, n.y);
    }
}

} // namespace

// ---- fonts and layout -------------------------------------------------------------------------

int makePlotTextStyles(DrawContext* context) {
    int failed = 0;
    for (PlotFont* f : plotFonts)
        failed |= makeStyle(context, *f, f->size > 0 ? f->size : 12);
    return failed;
}

// The styles belong to the shared fonts rather than to this plot, so they have to be made again
// before anything else is drawn with them.
void finalizePlotDestination(PlotData& plot) {
    for (PlotFont* f : plotFonts)
        destroyStyle(*f);
    plot.subtreeColors.clear();
}

// Makes the four styles and stores their measurements in the plot. Title and tree-label fonts come
// first because their bands reduce the height from which an automatic taxon size is worked out;
// the edge-value size in turn follows from the taxon size. Returns 1 as soon as a style cannot be
// made, with later measurements left as they were.
int setTaxaAndEdgeFonts(DrawContext* context, PlotData& plot, int numTips, bool treeLabels) {
    TextMetrics m{};
    if (makeStyle(context, gPlt.title, gPlt.title.requestedSize > 0 ? gPlt.title.requestedSize : 12) != 0 ||
        makeStyle(context, gPlt.label, gPlt.label.requestedSize > 0 ? gPlt.label.requestedSize : 12) != 0)
        return 1;
    getTextMetrics(context, gPlt.title.text, &m);
    plot.titleAscent = m.ascent;
    getTextMetrics(context, gPlt.label.text, &m);
    plot.labelAscent = m.ascent;
    plot.titleBand = gPlt.showTitle ? 2 * plot.titleAscent : 0;
    plot.labelBand = treeLabels ? 2 * plot.labelAscent : 0;
    bool scaleShown = gPlt.scale && (plot.flags & kPlotFlagPhylogram) != 0;
    int taxaSize = gPlt.taxa.requestedSize;
    // No size was requested, so one is derived: the styles are made on trial at 14 points, and the
    // measured line height, the number of tips and the height available go to autoTaxaSize.
    if (taxaSize <= 0) {
        if (makeStyle(context, gPlt.taxa, 14) != 0) return 1;
        getTextMetrics(context, gPlt.taxa.text, &m);
        // The scale bar's band at the edge-value size of 14-point labels.
        if (makeStyle(context, gPlt.brlen, gPlt.brlen.requestedSize > 0 ? gPlt.brlen.requestedSize : 8) != 0)
            return 1;
        TextMetrics e{};
        getTextMetrics(context, gPlt.brlen.text, &e);
        float bands = plot.titleBand + plot.labelBand + (scaleShown ? 2 * (e.ascent + e.descent) : 0);
        float available;
        // multPagePerTree set means a grid of several trees on one page, whose rows share the
        // height; when it is not set, one tree may extend over pageRowsPerTree pages and has all
        // of their height.
        if (!gPlt.multPagePerTree)
            available = plot.pageRect.height * float(gPlt.pageRowsPerTree) - bands;
        else
            available = (plot.pageRect.height - bands) / float(std::max(1, gPlt.rowsPerPage));
        taxaSize = autoTaxaSize(numTips, m.ascent + m.descent, available);
    }
    // Edge values take 0.6 of the taxon size, rounded, but not less than 6: 14 gives 8, the size
    // used for the trial above, and 9 gives 5, raised to 6.
    int edgeSize = gPlt.brlen.requestedSize > 0 ? gPlt.brlen.requestedSize
                                                : std::max(6, int(std::floor(0.6 * taxaSize + 0.5)));
    if (makeStyle(context, gPlt.taxa, taxaSize) != 0 || makeStyle(context, gPlt.brlen, edgeSize) != 0)
        return 1;
    // The trial styles may have been replaced, so all measurements are taken again from the final
    // ones.
    getTextMetrics(context, gPlt.brlen.text, &m);
    plot.edgeAscent = m.ascent;
    plot.edgeLineHeight = m.ascent + m.descent;
    getTextMetrics(context, gPlt.taxa.text, &m);
    plot.taxaAscent = m.ascent;
    plot.taxaDescent = m.descent;
    plot.taxaLineHeight = m.ascent + m.descent;
    plot.scaleBand = scaleShown ? 2 * plot.edgeLineHeight : 0;
    return 0;
}

// Works out everything that depends on the page size and this tree's labels: fonts, cells, margins
// and the rectangle the branches may fill. The plot's flags must be set beforehand, because the
// room for labels depends on the plot type and on label rotation.
void calcLayout(DrawContext* context, const PlotTree& tree, PlotData& plot, bool treeLabels) {
    if (gPlt.lineSize < 1) gPlt.lineSize = 100;
    // The destination's units: points, or a printer's pixels.
    float rx = unitsPerInchX(context), ry = unitsPerInchY(context), s = plot.destScale;
    // lineSize counts hundredths of a point: 100 gives a width of 1 at 72 units per inch and about
    // 4.2 at 300. h is half of it, the part of a line that extends beyond its centre.
    float w = float(gPlt.lineSize) * 0.01f * rx / 72, h = w / 2;
    plot.lineWidth = w;
    setPageRectsForTreePlot(plot, context->paperRect.width, context->paperRect.height, rx, ry);
    // Must follow the page rectangles, whose height it uses, and precede the measuring of labels,
    // which needs the final taxon style.
    setTaxaAndEdgeFonts(context, plot, countTips(tree), treeLabels);
    float longest = 0;
    if (gPlt.showTipLabels)
        for (int v : tree.preorder)
            if (isTip(tree, v))
                longest = std::max(longest, textWidth(context, tree.nodes[size_t(v)].label, gPlt.taxa.text));
    plot.labelGap = rx / 16 + h;
    float pageW = plot.pageRect.width, pageH = plot.pageRect.height;
    if (!gPlt.multPagePerTree) {
        plot.pageRows = std::max(1, gPlt.pageRowsPerTree);
        plot.pageColumns = std::max(1, gPlt.pageColsPerTree);
        plot.gapX = plot.gapY = 0;
        // One tree takes all its pages as a single cell. The title band is subtracted once, since
        // the title stands only at the top of the first row of pages.
        plot.cellWidth = pageW * s * float(plot.pageColumns);
        plot.cellHeight = float(plot.pageRows) * pageH * s - plot.titleBand * s;
        plot.titleWidth = pageW * s * float(plot.pageColumns);
    } else {
        plot.pageRows = std::max(1, gPlt.rowsPerPage);
        plot.pageColumns = std::max(1, gPlt.colsPerPage);
        plot.gapX = float(gPlt.intertreeGap) * rx;
        plot.gapY = float(gPlt.intertreeGap) * ry;
        if (plot.pageRows * plot.pageColumns == 1) plot.gapX = plot.gapY = 0;
        // Each cell includes the gap after it, and one gap is added to the page so that the last
        // one falls outside. A width of 500 with a gap of 20 and two columns gives cells of 260,
        // of which 240 are usable, and 240 + 20 + 240 = 500.
        plot.cellWidth = (pageW * s + plot.gapX) / float(plot.pageColumns);
        plot.cellHeight = (pageH * s - plot.titleBand * s + plot.gapY) / float(plot.pageRows);
        plot.titleWidth = pageW * s;
    }
    // A label longer than half the cell's width (a quarter in circle and
    // unrooted plots, whose labels stand on both sides) would leave the
    // tree no room: such labels are cut to that width when drawn.
    bool radialLabels = (plot.flags & (kPlotFlagCircle | kPlotFlagUnrooted)) != 0;
    float labelCap = (radialLabels ? 0.25f : 0.5f) * (plot.cellWidth - plot.gapX);
    plot.labelLimit = 0;
    // The reserved length is lowered along with the limit, so the room kept below agrees with what
    // drawTaxonLabels will draw. A cap of zero or less leaves the labels uncut.
    if (longest > labelCap && labelCap > 0) {
        plot.labelLimit = labelCap;
        longest = labelCap;
    }
    float m = rx / 16 + h + longest;
    plot.hMargin = float(gPlt.hMargin) * rx;
    plot.vMargin = float(gPlt.vMargin) * ry;
    // The cell's height without the gap and the bands for tree label and scale bar; drawScaleBar
    // adds the same parts again to find the band's bottom.
    plot.freeHeight = plot.cellHeight - plot.gapY - plot.labelBand - plot.scaleBand;
    plot.labelCenter = (plot.taxaAscent - plot.taxaDescent) / 2;
    float w0 = plot.cellWidth - plot.gapX, height = plot.freeHeight, line = plot.taxaLineHeight;
    bool rotated = (plot.flags & kPlotFlagRotateLabels) != 0;
    // Labels stand on both sides, so the room m is taken off left and right. Above and below,
    // level labels need just one line each, while turned ones can extend by their full length.
    if ((plot.flags & (kPlotFlagCircle | kPlotFlagUnrooted)) != 0) {
        plot.drawX = m;
        plot.drawWidth = w0 - 2 * m;
        if (!rotated) {
            plot.drawHeight = height - 2 * line;
            plot.drawY = plot.labelBand + line;
        } else {
            plot.drawHeight = height - 2 * m;
            plot.drawY = plot.labelBand + m;
        }
        if ((plot.flags & kPlotFlagCircle) != 0) {
            // A circle needs a square, so the shorter side is used and the rectangle is centred in
            // the space that remains.
            float side = std::min(plot.drawWidth, plot.drawHeight);
            plot.drawX += (plot.drawWidth - side) / 2;
            plot.drawY += (plot.drawHeight - side) / 2;
            plot.drawWidth = plot.drawHeight = side;
        }
    } else if (!rotated) {
        plot.drawX = h;
        plot.drawWidth = w0 - m - h;
        // Half a text line, or half the line width if that is larger, is kept above the first and
        // below the last tip, whose labels are centred on their branches.
        plot.drawHeight = height - std::max(line, w);
        plot.drawY = plot.labelBand + std::max(line, w) / 2;
    } else {
        float c = plot.labelCenter, ascent = plot.taxaAscent;
        float x = w0, y = height, a = 0, previous = -1;
        // The angle depends on the shape of the drawing area, and that area depends on the room
        // the turned labels take, so the two are refined in turn until the angle changes by less
        // than 0.001 radian, for 30 rounds at most. A fixed angle needs one round only.
        for (int round = 0; round < 30; ++round) {
            a = gPlt.rotTaxLabels == kRotArbitrary ? float(gPlt.angle) * kPi / 180 : std::atan(0.5f * y / x);
            x = w0 - m * std::cos(a) - ascent * std::sin(a);
            y = height - m * std::sin(a) - c * std::cos(a);
            if (gPlt.rotTaxLabels == kRotArbitrary || std::fabs(a - previous) < 0.001f) break;
            previous = a;
        }
        float e = std::max(0.5f * std::cos(a) * ascent, h);
        // Turned labels hang below the lowest tip by their length times sin(a): 80 units at 30
        // degrees take 40. The y from the loop serves only to find the angle; the height is
        // settled here.
        float below = longest * std::sin(a) + e + (line / 2 + e) * std::cos(a);
        plot.drawX = h;
        plot.drawWidth = x - h;
        plot.drawHeight = height - below;
        plot.drawY = plot.labelBand + e;
    }
    // On a small page margins and labels can use up the whole cell, and a width or height of zero
    // or less would upset the scaling of the tree.
    plot.drawWidth = std::max(plot.drawWidth, 1.0f);
    plot.drawHeight = std::max(plot.drawHeight, 1.0f);
}

// ---- drawing ----------------------------------------------------------------------------------

double scaleBarValue(double mean) {
    if (!(mean > 0)) return 0;
    double p = std::pow(10.0, std::floor(std::log10(mean)));
    return std::fabs(p - mean) <= std::fabs(5 * p - mean) ? p : 5 * p;
}

std::string scaleBarText(double value, ScaleUnit unit) {
    // Only a value of 1, within rounding, takes the singular; fractions read as "0.5 changes".
    const char* plural = std::fabs(value - 1) <= 1e-6 ? "" : "s";
    char text[256];
    switch (unit) {
    case kScaleLengthUnits:
        std::snprintf(text, sizeof text, "%g length unit%s", value, plural);
        break;
    case kScaleSubstitutionsPerSite:
        std::snprintf(text, sizeof text, "%g substitution%s/site", value, plural);
        break;
    case kScaleChangesPerCharacter:
        std::snprintf(text, sizeof text, "%g change%s/character", value, plural);
        break;
    default:
        std::snprintf(text, sizeof text, "%g change%s", value, plural);
        break;
    }
    return text;
}

// Draws one tree in the cell that calcLayout and plot.row and plot.column describe. The tree
// itself may be changed: an unrooted plot removes its root and reorders it, and a phylogram
// contracts its zero-length edges. Returns 1 if no coordinates can be set, before anything has
// been drawn.
int plot1Tree(PlotTree& tree, DrawContext* context, PlotData& plot, bool firstOnPage, int pageRow,
              int pageColumn, const char* treeLabel, std::string* message) {
    if (tree.preorder.empty()) setTraversal(tree);
    if ((plot.flags & kPlotFlagUnrooted) != 0) {
        // These changes to the shape must come before the coordinates, which are computed from the
        // final tree.
        derootPlotTree(tree);
        orderUnrootedTree(tree);
    }
    if ((plot.flags & kPlotFlagPhylogram) != 0) contractZeroEdges(tree);
    if (setPlotCoordinates(tree, plot, message) != 0) return 1;
    // Lines.
    saveGraphicsState(context);
    setLineWidth(context, plot.lineWidth);
    beginPath(context);
    bool previousMode = setStrokeEverySegment(context, gPlt.separateSegments);
    // Only a tree spread over several pages is shifted, by whole pages. The title band was taken
    // off cellHeight once and is added back to recover the full height: with two rows of 700 and a
    // title band of 24, (1376 + 24) / 2 is 700 again.
    if (plot.pageRows * plot.pageColumns > 1 && !gPlt.multPagePerTree) {
        plot.pageOffsetX = float(pageColumn) * (plot.cellWidth / float(plot.pageColumns)) / plot.destScale;
        plot.pageOffsetY =
            float(pageRow) * ((plot.cellHeight + plot.titleBand) / float(plot.pageRows)) / plot.destScale;
    } else {
        plot.pageOffsetX = plot.pageOffsetY = 0;
    }
    Pen pen{context, &plot};
    StdColor black{"black", 0, 0, 0};
    ColorRef blackRef = createColorRefFromRGBValue(&black);
    setStrokeColor(context, blackRef);
    auto drawStyle = [&](bool colorPass) {
        if ((plot.flags & kPlotFlagSlant) != 0)
            drawSlantedTree(pen, tree, colorPass);
        else if ((plot.flags & kPlotFlagUnrooted) != 0)
            drawUnrootedTree(pen, tree, colorPass);
        else if ((plot.flags & kPlotFlagCircle) != 0)
            drawCircleTree(pen, tree, colorPass);
        else
            drawRectTree(pen, tree, colorPass);
    };
    drawStyle(false);
    // The black lines must be on the page before the coloured ones, which are drawn over them.
    strokePath(context);
    if (!plot.subtreeColors.empty()) {
        plot.flags |= kPlotFlagSubtreeColors;
        // The colour pass reads the masks in the nodes, so they have to be filled in first.
        setSubtreeColorMasks(tree, plot.subtreeColors);
        drawStyle(true);
        // Black is set again and a fresh path begun for the scale bar, which is stroked after the
        // coloured pass.
        setStrokeColor(context, blackRef);
        beginPath(context);
    }
    bool scaleShown = (plot.flags & kPlotFlagPhylogram) != 0 || plot.distanceTree;
    if (scaleShown && gPlt.scale) drawScaleBar(context, tree, plot, false);
    strokePath(context);
    // The mode is put back by hand to what it was before this tree.
    setStrokeEverySegment(context, previousMode);
    restoreGraphicsState(context);
    // Text.
    if (gPlt.showTipLabels) {
        float angle = 0;
        if (gPlt.rotTaxLabels == kRotArbitrary) {
            angle = float(gPlt.angle) * kPi / 180;
        } else if (gPlt.rotTaxLabels == kRotMatchBranch) {
            // Labels take the direction from the first fork to its rightmost tip, so they continue
            // the line along that side of the tree.
            int fork = firstFork(tree);
            if (fork >= 0) {
                const PlotNode& f = tree.nodes[size_t(fork)];
                const PlotNode& r = tree.nodes[size_t(f.rightTip)];
                angle = angleOfRotation(f.x, f.y, r.x, r.y);
            }
        }
        drawTaxonLabels(context, tree, plot, angle);
    }
    if (scaleShown && gPlt.scale) drawScaleBar(context, tree, plot, true);
    if ((plot.flags & kPlotFlagDrawEdgeValues) != 0) {
        // Support values and branch lengths have separate settings for their decimals. Zeros are
        // left out only in phylograms, where such an edge has no visible length to label.
        int decimals = plot.consensusTree ? gPlt.nConDecimals : gPlt.nDecimals;
        drawEdgeValues(context, tree, plot, decimals, (plot.flags & kPlotFlagPhylogram) != 0);
    }
    if (treeLabel != nullptr && treeLabel[0] != '\0')
        drawTreeText(plot, context, treeLabel, plot.labelX, plot.labelY, 0, gPlt.label.text);
    // Tested for the first tree and the top row of pages only, so a page with several trees gets
    // one title and lower pages of a large tree get none.
    if (gPlt.showTitle && firstOnPage && pageRow == 0 && gPlt.titleText[0] != '\0') {
        float width = textWidth(context, gPlt.titleText, gPlt.title.text);
        float y = plot.pageOffsetY + plot.vMargin + plot.titleAscent;
        drawTreeText(plot, context, gPlt.titleText,
                     plot.hMargin + (plot.titleWidth - width) / 2 + plot.pageOffsetX, y, 0, gPlt.title.text);
    }
    releaseColorRef(blackRef);
    return 0;
}

// Draws the trees that belong on one page, starting with index first, and returns nonzero with a
// message when that index is out of range. pageRow and pageColumn select the part of a tree that
// extends over several pages; in a grid the tree's place comes from treeGridCell.
int plotTreePage(DrawContext* context, std::vector<PlotTree>& trees, int first, PlotData& plot, int pageRow,
                 int pageColumn, const std::vector<std::string>& labels, std::string* message) {
    if (first < 0 || size_t(first) >= trees.size()) {
        if (message != nullptr) *message = "There is no tree to plot on this page.";
        return 1;
    }
    initPlotTypeFlags(plot, gPlt.type);
    bool rect = gPlt.type == kPlotRect;
    // The plot is used again from page to page, so each flag is cleared explicitly when its
    // setting does not apply, or an earlier choice would persist. Matching the branch direction
    // has no effect in a rectangular plot, whose branches are level.
    if ((gPlt.rotTaxLabels == kRotArbitrary && gPlt.angle != 0) ||
        (gPlt.rotTaxLabels == kRotMatchBranch && !rect))
        plot.flags |= kPlotFlagRotateLabels;
    else
        plot.flags &= ~kPlotFlagRotateLabels;
    if (gPlt.rotBrText && !rect)
        plot.flags |= kPlotFlagRotateEdgeText;
    else
        plot.flags &= ~kPlotFlagRotateEdgeText;
    // Lengths are drawn to scale only when the trees have them, and not in slanted plots, whatever
    // the setting says.
    if (gPlt.phylogram && gPlt.type != kPlotSlant && (plot.flags & kPlotFlagBrlensAvailable) != 0)
        plot.flags |= kPlotFlagPhylogram;
    else
        plot.flags &= ~kPlotFlagPhylogram;
    // One label is enough to reserve the band in every cell, so trees without a label stay in line
    // with the others.
    bool treeLabels = !labels.empty();
    calcLayout(context, trees[size_t(first)], plot, treeLabels);
    // Read after calcLayout, which sets the numbers of rows and columns. On the last page the end
    // of the tree list cuts the grid short.
    int treesPerPage = gPlt.multPagePerTree ? plot.pageRows * plot.pageColumns : 1;
    int last = std::min(int(trees.size()), first + treesPerPage);
    int result = 0;
    for (int k = 0; first + k < last; ++k) {
        PlotTree& tree = trees[size_t(first + k)];
        plot.row = plot.column = 0;
        if (gPlt.multPagePerTree)
            treeGridCell(k, plot.pageRows, plot.pageColumns, gPlt.vertical, &plot.row, &plot.column);
        // Tip count and label lengths differ between trees, so fonts and drawing rectangle are
        // worked out anew for each; the first was done before the loop.
        if (k > 0) calcLayout(context, tree, plot, treeLabels);
        const char* label = size_t(first + k) < labels.size() ? labels[size_t(first + k)].c_str() : nullptr;
        result = plot1Tree(tree, context, plot, k == 0, pageRow, pageColumn, label, message);
    }
    return result;
}
