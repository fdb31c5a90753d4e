// Text tree diagrams.  A diagram is built line by line: every column of a
// line holds a small code of direction bits (1 up, 2 right, 4 down, 8 left;
// 16 the change glyph, 17 the negative-branch glyph), which is mapped to a
// drawing code of the output layer when the line is finished; labels are
// written after the mapping so that their text is never translated.
#include "src/common/trees/tree_diagrams.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/engine_calls.h"
#include "src/common/trees/rooting.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_restructure.h"
#include "src/common/trees/tree_settings.h"
#include "zek/base/strings.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"

int gLongestLabel = 0;

// The set is split over two 32-bit work fields, the low half in work1 and the high half in work2.
// They are scratch fields, so nothing else may use them between the plot setup and the drawing.
void setNodePlotStates(TreeNode* node, uint64_t states) {
    node->work1 = int32_t(uint32_t(states));
    node->work2 = int32_t(uint32_t(states >> 32));
}
uint64_t nodePlotStates(const TreeNode* node) {
    // Both halves pass through uint32_t first; a negative work1 would otherwise be sign-extended
    // and set the whole upper half.
    return (uint64_t(uint32_t(node->work2)) << 32) | uint32_t(node->work1);
}
void setNodeChangeMark(TreeNode* node, bool mark) {
    node->workFlags[0] = mark ? 1 : 0;
}
bool nodeChangeMark(const TreeNode* node) {
    return node->workFlags[0] != 0;
}

namespace {

constexpr int kLineBufferSize = 512; // a line holds at most 254 characters plus labels

// The bits are combined with OR as branches meet in a cell, and the sum indexes kGrafChar: up and
// down give 1 + 4 = 5, a vertical line, and up, right and left give 11, a tee pointing up.
constexpr int kUp = 1, kRight = 2, kDown = 4, kLeft = 8;
constexpr int kChangeCell = 16, kNegativeCell = 17;

// Drawing code of each cell code.
constexpr unsigned char kGrafChar[18] = {
    ' ',           kDrawLowerLeft,    kDrawHorzLine, kDrawLowerLeft, kDrawUpperLeft,
    kDrawVertLine, kDrawUpperLeft,    kDrawTeeRight, kDrawHorzLine,  '9',
    kDrawHorzLine, kDrawTeeUp,        'C',           kDrawTeeLeft,   'E',
    kDrawCross,    kDrawFilledCircle, kDrawMiddleDot};

// Restores the label function of the caller on every path.
class LabelFxnScope {
  public:
    // The constructor installs the new function and keeps the one it replaced. Copying is deleted
    // because a second object would restore the old function twice.
    explicit LabelFxnScope(TaxLabelFxn fn) : previous_(setTaxLabelFxn(fn)) {}
    ~LabelFxnScope() { setTaxLabelFxn(previous_); }
    LabelFxnScope(const LabelFxnScope&) = delete;
    LabelFxnScope& operator=(const LabelFxnScope&) = delete;

  private:
    TaxLabelFxn previous_;
};

int numDigits(int n) {
    // Starts at one so that 0 counts as one digit; 100 passes the loop twice and gives 3.
    int d = 1;
    for (n = std::abs(n); n >= 10; n /= 10)
        ++d;
    return d;
}

// One diagram in the making: the nodes in preorder and their geometry.
struct Diagram {
    Tree* tree;
    DataInfo* data;
    int kind;
    int character;
    bool phylogram;
    bool rooted;
    bool compressed;
    bool showTaxNum;
    const char* symbols; // kinds 4 and 5
    // Built from the next links of the tree. Read backwards it visits children before their
    // parents, which layOut relies on.
    std::vector<TreeNode*> pre;
    // Per record index (node - tree->nodes).
    std::vector<float> x, y;
    // Filled by layOut. The column is where the node itself stands, the line is its row counted
    // from 0 at the top.
    std::vector<int> col, line;
    std::vector<double> len; // signed branch length drawn (phylogram)
    std::vector<int> firstTipLine, lastTipLine;

    size_t idx(const TreeNode* v) const { return size_t(v - tree->nodes); }
    bool isStatePlot() const { return kind == kDiagramReconstruct || kind == kDiagramMPRSets; }
};

void tipStates(const Diagram& d, const TreeNode* tip, char* out) {
    const uint64_t s = nodePlotStates(tip);
    tipStateString(uint32_t(s), uint32_t(s >> 32), d.symbols, d.data, tip->number, d.character, false, out);
}

// Children's first and last lines: the lines of a node's first child and of
// its last child.
int firstChildLine(const Diagram& d, const TreeNode* v) {
    return d.line[d.idx(v->firstChild)];
}
int lastChildLine(const Diagram& d, const TreeNode* v) {
    const TreeNode* c = v->firstChild;
    while (c->nextSib != nullptr)
        c = c->nextSib;
    return d.line[d.idx(c)];
}

// Builds one line of codes, translates it and writes the tip labels.
// Returns the length of the text in buf.
int fillLine(const Diagram& d, int lineNo, int width, char* buf) {
    // Cells start at 0, which maps to a blank, and gather direction bits from the nodes that touch
    // this line. Only after the loop are they turned into drawing codes.
    unsigned char cells[kLineBufferSize];
    std::memset(cells, 0, sizeof cells);
    int rightmost = -1;
    const TreeNode* tipHere = nullptr;
    for (const TreeNode* v : d.pre) {
        const size_t i = d.idx(v);
        const int c = d.col[i];
        // The horizontal part of a branch lies on the line of its lower node and runs from the
        // parent's column to its own. When both columns are equal, as for a branch of length zero,
        // there is nothing to draw.
        if (v->anc != nullptr && d.line[i] == lineNo && c != d.col[d.idx(v->anc)]) {
            const int pc = d.col[d.idx(v->anc)];
            if (nodeChangeMark(v) && d.isStatePlot()) {
                // A marked branch is overwritten from end to end, both corner cells included, so
                // the change glyph replaces bits set earlier.
                for (int k = std::min(pc, c); k <= std::max(pc, c); ++k)
                    cells[k] = kChangeCell;
            } else {
                // The end cells get only the bit that faces the branch, so that they can join the
                // vertical line of the parent or of the node into a corner or tee. The cells
                // between get right and left, or the dot when the length is negative.
                cells[pc] |= kRight;
                const bool negative = d.phylogram && d.len[i] < 0.0;
                for (int k = pc + 1; k < c; ++k) {
                    if (negative)
                        cells[k] = kNegativeCell;
                    else
                        cells[k] |= kRight | kLeft;
                }
                cells[c] |= kLeft;
            }
            rightmost = std::max(rightmost, std::max(pc, c));
        }
        if (v->firstChild == nullptr) {
            if (d.line[i] == lineNo) {
                // The extra bit turns the end of the branch (left, 8) into a full horizontal cell
                // (8 + 2 = 10) that leads up to the label.
                if (!(nodeChangeMark(v) && d.isStatePlot())) cells[c] |= kRight;
                rightmost = std::max(rightmost, c);
                tipHere = v;
            }
        } else {
            // An internal node owns a vertical line in its column from its first child's line to
            // its last child's. The two end lines get only the bit pointing inwards, which makes
            // them corners.
            const int first = firstChildLine(d, v), last = lastChildLine(d, v);
            if (lineNo >= first && lineNo <= last) {
                if (v->anc == nullptr && nodeChangeMark(v) && d.isStatePlot()) {
                    cells[c] = kChangeCell;
                } else {
                    if (lineNo > first) cells[c] |= kUp;
                    if (lineNo < last) cells[c] |= kDown;
                }
                rightmost = std::max(rightmost, c);
            }
        }
    }
    int n = 0;
    for (; n <= rightmost; ++n) {
        const unsigned code = cells[n];
        unsigned char ch;
        // Tested with >= because direction bits may have been added to a glyph cell: 16 | 2 is 18,
        // which would read past the end of kGrafChar.
        if (code >= kChangeCell)
            ch = code == kNegativeCell && d.phylogram ? kDrawMiddleDot : kDrawFilledCircle;
        else
            ch = kGrafChar[code];
        buf[n] = char(ch);
    }
    buf[n] = 0;
    if (tipHere != nullptr) {
        // Tips have lines of their own, so at most one label is written here. It begins with a
        // blank in the column just after the tip.
        const int at = d.col[d.idx(tipHere)] + 1;
        while (n < at)
            buf[n++] = ' ';
        char label[kLineBufferSize];
        std::snprintf(label, sizeof label, "%.*s", gLongestLabel, taxLabelForTip(d.data, tipHere));
        char text[2 * kLineBufferSize];
        if (d.isStatePlot()) {
            char states[80];
            tipStates(d, tipHere, states);
            std::snprintf(text, sizeof text, " %s %s", states, label);
        } else if (d.showTaxNum) {
            std::snprintf(text, sizeof text, " %s(%d)", label, int(origNodeNum(d.tree, tipHere, d.data)));
        } else {
            std::snprintf(text, sizeof text, " %s", label);
        }
        // What is left of the buffer after the label's start, less the terminator; longer text is
        // cut there.
        const int room = kLineBufferSize - 1 - at;
        std::snprintf(buf + at, size_t(room + 1), "%s", text);
        n = int(std::strlen(buf));
    }
    (void)width;
    return n;
}

// Writes text over buf so that it ends at column end (or starts at start
// when start >= 0), never before column 0; blanks fill any gap up to it.
void overlayAt(char* buf, int* n, int start, const char* text) {
    // A label wider than the space to its left is moved right to column 0 and may then run past
    // its node.
    if (start < 0) start = 0;
    const int len = int(std::strlen(text));
    // Text that would not fit with its terminator is dropped whole.
    if (start + len >= kLineBufferSize) return;
    while (*n < start)
        buf[(*n)++] = ' ';
    std::memcpy(buf + start, text, size_t(len));
    // Text lying inside the line leaves the length and the terminator alone; only text that
    // reaches past the end moves them.
    if (start + len > *n) {
        *n = start + len;
        buf[*n] = 0;
    }
}

void addInternalNodeLabels(const Diagram& d, int lineNo, char* buf, int* n) {
    const TreeNode* root = d.tree->root;
    const int rootChildren = int(countChildren(root));
    for (const TreeNode* v : d.pre) {
        if (v->firstChild == nullptr) continue;
        const size_t i = d.idx(v);
        if (d.line[i] != lineNo) continue;
        const int c = d.col[i];
        char text[80];
        if (d.isStatePlot()) {
            // A root with two children is a point on a branch of the tree and not a fork of three,
            // so it gets no state label.
            if (v == root && rootChildren == 2) continue;
            const uint64_t s = nodePlotStates(v);
            stateString(uint32_t(s), uint32_t(s >> 32), d.symbols, text);
            // Start chosen so that the last character stands in the node's column: with c = 20 and
            // a text of 2 characters it fills columns 19 and 20.
            overlayAt(buf, n, c - int(std::strlen(text)) + 1, text);
        } else if (d.kind == kDiagramSupport) {
            if (d.rooted) {
                if (v == root || v->anc == root) continue;
            } else if (rooting.rootMethod != kRootOutgroup) {
                if (v == root) continue;
            } else if (v == root) {
                if (rootChildren != 2) continue;
                const TreeNode* a = root->firstChild;
                const TreeNode* b = a->nextSib;
                if (a->firstChild == nullptr || b->firstChild == nullptr) continue;
                // With outgroup rooting a root with two internal children splits one branch in
                // two. The children's values are added and printed once at the root, and the test
                // further down skips the children themselves.
                std::snprintf(text, sizeof text, "%.0f", double(a->support) + double(b->support));
                overlayAt(buf, n, c - int(std::strlen(text)) + 1, text);
                continue;
            } else if (v->anc == root && rootChildren == 2) {
                continue;
            }
            std::snprintf(text, sizeof text, "%.0f", double(v->support));
            const int len = int(std::strlen(text));
            const int pc = v->anc != nullptr ? d.col[d.idx(v->anc)] : c;
            // Centres the value on the branch above the node: with pc = 10, c = 20 and 2
            // characters it starts at 20 - 12 / 2 = 14.
            overlayAt(buf, n, c - (len + c - pc) / 2, text);
        } else {
            if (v == root && rootChildren < 3) continue;
            std::snprintf(text, sizeof text, "%d", int(nodeNum(d.tree, v)));
            overlayAt(buf, n, c - int(std::strlen(text)) + 1, text);
        }
    }
}

// The width left for the tree (W) and the label width, from the longest
// label and what is printed beside it.
void setWidths(Diagram& d, bool labelInternal, int* treeWidth) {
    int L = int(longestLabelOnTree(d.tree, d.data, treeDraw.taxLabels == 0 ? 32 : 0));
    // One column is kept for the blank before the label. With 80 columns and a longest label of 12
    // the tree gets 67.
    int W = getOutputLineLength() - L - 1;
    if (d.isStatePlot()) {
        // State plots print the states between tip and label, so the longest state string and its
        // blank are taken off as well.
        int longest = 1;
        char states[80];
        for (const TreeNode* v : d.pre) {
            if (v->firstChild != nullptr) continue;
            if (nodePlotStates(v) == ~uint64_t(0)) continue;
            tipStates(d, v, states);
            longest = std::max(longest, int(std::strlen(states)));
        }
        W -= longest + 1;
    } else if (d.showTaxNum || (d.kind == kDiagramSupport && labelInternal)) {
        const int lastActive = d.data != nullptr && d.data->nActive > 0 ? int(d.data->nActive) - 1 : 0;
        // Room for the number in parentheses: the digits of the last active taxon's number plus 2.
        W -= numDigits(d.data != nullptr ? getTaxNum(d.data, lastActive) : 0) + 2;
    }
    if (W < 20) {
        // The tree keeps at least 20 columns and the labels pay for it. With 70 columns and L =
        // 60, W would be 9, so labels are cut to 60 + 9 - 20 = 49, and 20 + 1 + 49 fills the line.
        gLongestLabel = L + W - 20;
        W = 20;
    } else {
        gLongestLabel = L;
    }
    *treeWidth = W;
}

void layOut(Diagram& d, int W) {
    Tree* tree = d.tree;
    // The arrays are indexed by node record, not by position in the tree, so they need room for
    // the whole capacity.
    const size_t records = tree->capacityNodes;
    d.x.assign(records, 0.0f);
    d.y.assign(records, 0.0f);
    d.col.assign(records, 0);
    d.line.assign(records, 0);
    d.len.assign(records, 0.0);
    // Depths in preorder; tips numbered downwards in preorder.
    const TreeNode* rootChildA = nullptr;
    const TreeNode* rootChildB = nullptr;
    // When an unrooted phylogram has its root placed on an edge, the two parts of that edge have
    // lengths of their own in the tree, and these are used below in place of brlen.
    if (d.phylogram && !d.rooted && tree->rootEdgeChild != nullptr && tree->rootEdgeParent != nullptr &&
        tree->rootEdgeChild->anc == tree->root && tree->rootEdgeParent->anc == tree->root) {
        rootChildA = tree->rootEdgeChild;
        rootChildB = tree->rootEdgeParent;
    }
    float depth = 0.0f;
    float tipCount = 0.0f;
    for (TreeNode* v : d.pre) {
        const size_t i = d.idx(v);
        if (v->anc != nullptr) {
            double b = 1.0;
            if (d.phylogram) {
                b = v == rootChildA   ? tree->rootEdgeChildLen
                    : v == rootChildB ? tree->rootEdgeParentLen
                                      : v->brlen;
                // The signed length is kept for choosing the glyph, while the position uses its
                // absolute value, so that a negative branch still runs to the right.
                d.len[i] = b;
                b = std::fabs(b);
            }
            d.x[i] = d.x[d.idx(v->anc)] + float(b);
        }
        depth = std::max(depth, d.x[i]);
        // Tips take 0, 1, 2 and so on from top to bottom; internal nodes get their place in the
        // next pass, once their children have one.
        if (v->firstChild == nullptr) d.y[i] = tipCount++;
    }
    // Postorder: vertical positions of internal nodes, cladogram depths.
    for (auto it = d.pre.rbegin(); it != d.pre.rend(); ++it) {
        TreeNode* v = *it;
        if (v->firstChild == nullptr) continue;
        const TreeNode* last = v->firstChild;
        while (last->nextSib != nullptr)
            last = last->nextSib;
        // Halfway between first and last child; children in between have no influence. For tips at
        // 0 and 3 this is 1.5.
        d.y[d.idx(v)] = (d.y[d.idx(v->firstChild)] + d.y[d.idx(last)]) / 2.0f;
    }
    if (!d.phylogram) {
        for (auto it = d.pre.rbegin(); it != d.pre.rend(); ++it) {
            TreeNode* v = *it;
            const size_t i = d.idx(v);
            if (v->firstChild == nullptr) {
                // In a cladogram the tips are moved to the greatest depth and an internal node
                // stands one unit left of its leftmost child. For ((A,B),C) the depth is 2, the
                // tips stand at 2, the inner node at 1 and the root at 0.
                d.x[i] = depth;
            } else {
                float least = d.x[d.idx(v->firstChild)];
                for (const TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib)
                    least = std::min(least, d.x[d.idx(c)]);
                d.x[i] = least - 1.0f;
            }
        }
    }
    // Without any branch length the depth is 0 and the scaling below would divide by it.
    if (depth == 0.0f) depth = 1.0f;
    // Scaling to columns and lines, children before parents.
    for (auto it = d.pre.rbegin(); it != d.pre.rend(); ++it) {
        TreeNode* v = *it;
        const size_t i = d.idx(v);
        // The deepest node lands in column W - 1. With W = 67 and a depth of 2, a node at 1 goes
        // to column 33.
        const float q = d.x[i] * float(W - 1) / depth;
        d.col[i] = int(std::floor(double(q) + 0.5));
        v->plotX = float(d.col[i]);
        if (d.compressed) {
            d.line[i] = int(std::floor(double(d.y[i]) + 0.5));
            if (v->firstChild != nullptr && d.line[i] <= d.line[d.idx(v->firstChild)]) ++d.line[i];
        } else {
            // Tips fall on the even lines, which leaves a line between neighbours for the forks.
            d.line[i] = int(std::floor(2.0 * double(d.y[i]) + 0.5));
        }
        // Overrides the midpoint: the root of a rooted tree starts on the line of its first child.
        if (d.rooted && v == tree->root && v->firstChild != nullptr) d.line[i] = d.line[d.idx(v->firstChild)];
        v->plotY = float(d.line[i]);
    }
}

} // namespace

int drawTree(Tree* tree, int kind, int character, bool labelInternal, DataInfo* data) {
    // Held for the whole function so that the widths are measured with the same label function
    // that later writes the labels.
    LabelFxnScope labels(kind == kDiagramDataLabels ? getTaxLabel : taxLabelForMainTreeBuf);
    if (tree->root == nullptr || tree->root->firstChild == nullptr) {
        myprintf("(tree has no terminal taxa)\n");
        return 0;
    }
    // The steps below reorder and may re-root the caller's tree in place, and this copy is what
    // puts it back. If it cannot be made, nothing is drawn and the result is still 0.
    Tree* saved = shallowCopyTree(tree, nullptr);
    if (saved == nullptr) return 0;
    if (data == nullptr) data = activeDataInfo();
    Diagram d{};
    d.tree = tree;
    d.data = data;
    d.kind = kind;
    d.character = character;
    d.phylogram = kind == kDiagramPhylogram;
    d.rooted = (tree->flags & TREE_ROOTED) != 0;
    d.compressed = treeDraw.tCompress;
    d.showTaxNum = !d.isStatePlot() && (treeDraw.showTaxNum || (kind == kDiagramSupport && labelInternal));
    d.symbols = d.isStatePlot() && data != nullptr ? symbolsLoc(data, character) : nullptr;

    if (treeDraw.tOrder != kTOrderStandard) orderTree(tree, treeDraw.tOrder, data);
    // An unrooted tree can be stored hanging from a tip. Drawn that way the tip would stand at the
    // left edge without a label, so an internal node is made the root for the drawing.
    if (!d.rooted && tree->root->number >= 0 && tree->root->firstChild != nullptr &&
        tree->root->firstChild->nextSib == nullptr) {
        TreeNode* tip = tree->root;
        TreeNode* child = tip->firstChild;
        TreeNode* fork = child->firstChild == nullptr ? findFreeNode(tree) : nullptr;
        if (fork != nullptr) {
            // Two taxa joined directly: a spare record becomes the fork.
            tip->firstChild = nullptr;
            tip->nextSib = child;
            // The whole distance between the two taxa stays on the child's branch, so the new fork
            // adds no length.
            tip->brlen = 0.0;
            child->nextSib = nullptr;
            tip->anc = child->anc = fork;
            fork->firstChild = tip;
            fork->anc = fork->nextSib = nullptr;
            fork->brlen = 0.0;
            tree->root = fork;
        } else {
            rerootAtFirstFork(tree);
            tree->root->brlen = 0.0;
        }
    }
    // The links may have changed above. Marking the preorder stale makes checkTraversalSeq renew
    // the next links that the loop below follows.
    tree->flags &= ~TREE_SEQ_VALID;
    checkTraversalSeq(tree);
    for (TreeNode* v = tree->root; v != nullptr; v = v->next) {
        d.pre.push_back(v);
        if (!d.isStatePlot()) setNodeChangeMark(v, false);
    }
    int W = 0;
    setWidths(d, labelInternal, &W);
    layOut(d, W);

    int tips = 0;
    for (const TreeNode* v : d.pre)
        if (v->firstChild == nullptr) ++tips;
    // With 5 tips this is 5 lines when compressed and 9 otherwise, as no blank line follows the
    // last tip.
    const int lines = d.compressed ? tips : 2 * tips - 1;
    forceBlankLine();
    char buf[kLineBufferSize];
    for (int k = 0; k < lines; ++k) {
        // Leaves the loop and not the function, because the caller's tree still has to be restored
        // below.
        if (getAbortedStatus() != 0) break;
        int n = fillLine(d, k, W, buf);
        if (labelInternal) addInternalNodeLabels(d, k, buf, &n);
        // Translation of drawing codes is switched on only while a diagram line is printed, and
        // the earlier setting is put back at once.
        const bool previous = setOutputTranslation(true);
        myprintf("%s\n", buf);
        setOutputTranslation(previous);
    }
    // Undoes the ordering, the re-rooting and the spare fork; it must come before the copy is
    // destroyed.
    shallowCopyTree(saved, tree);
    destroyTree(saved, 0);
    forceBlankLine();
    return 0;
}
