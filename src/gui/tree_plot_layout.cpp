// The layout of tree plots: traversal, rooted coordinates, the unrooted
// layout with its equal-daylight passes, subtree colour masks and the page
// arithmetic.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "src/gui/tree_plot.h"

// Turns a linked tree, whose nodes refer to one another by index through firstChild, nextSib and
// anc, into drawing coordinates. setPlotCoordinates drives the work: rootedCoordinates or
// prepareUnrootedPlot, chosen by plot.flags, places the nodes within a unit square, and
// finalTreePlotAdjustments stretches that square over the drawing area. Steps that need parents
// first walk tree.preorder forwards, those that need children first walk it backwards, so
// setTraversal has to run again after links change. gPlt holds the settings shared by the layouts
// and the page arithmetic.
TreePlotSettings gPlt;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * std::numbers::pi;

// The result lies in [0, 2 pi).
double wrapZeroTwoPi(double a) {
    if (a < 0 || a >= kTwoPi) {
        a = std::fmod(a, kTwoPi);
        if (a < 0) a += kTwoPi;
    }
    // Adding a full turn to a tiny negative remainder such as -1e-20 rounds to exactly 2 pi, which
    // is outside the range, so it becomes 0.
    return a >= kTwoPi ? 0 : a;
}

// Shifts by pi, wraps into [0, 2 pi) and shifts back: 3.5 becomes 6.64, then 0.36, then -2.78. The
// upper end pi itself maps to -pi.
double wrapMinusPlusPi(double a) {
    if (a >= -kPi && a < kPi) return a;
    a = std::fmod(a + kPi, kTwoPi);
    if (a < 0) a += kTwoPi;
    return a - kPi;
}

// The list is a copy, so a caller may relink the children while going through it.
std::vector<int> childrenOf(const PlotTree& tree, int node) {
    std::vector<int> kids;
    for (int c = tree.nodes[size_t(node)].firstChild; c >= 0; c = tree.nodes[size_t(c)].nextSib)
        kids.push_back(c);
    return kids;
}

// Makes kids the children of node in the order given, rewriting their anc and nextSib. A former
// child left out of the list keeps its old links, and preorder, tips, leftTip and rightTip stay as
// they were until setTraversal runs.
void setChildren(PlotTree& tree, int node, const std::vector<int>& kids) {
    tree.nodes[size_t(node)].firstChild = kids.empty() ? -1 : kids[0];
    for (size_t i = 0; i < kids.size(); ++i) {
        tree.nodes[size_t(kids[i])].anc = node;
        tree.nodes[size_t(kids[i])].nextSib = i + 1 < kids.size() ? kids[i + 1] : -1;
    }
}

// The length of the edge above the node as drawn.
double edgeLength(const PlotTree& tree, int node, bool phylogram) {
    // Without branch lengths each edge counts as one step.
    if (!phylogram) return 1;
    const PlotNode& n = tree.nodes[size_t(node)];
    int first = tree.nodes[size_t(tree.root)].firstChild;
    // True when the root has exactly two children: a first, a second and no third.
    bool twoAtRoot = first >= 0 && tree.nodes[size_t(first)].nextSib >= 0 &&
                     tree.nodes[size_t(tree.nodes[size_t(first)].nextSib)].nextSib < 0;
    // The two edges at such a root of an unrooted tree may have drawn lengths of their own in
    // rootChildLens, index 0 for the first child and 1 for the second. A negative entry means none
    // is set, and the node's own length is used.
    if (!tree.rooted && n.anc == tree.root && twoAtRoot) {
        int which = tree.nodes[size_t(tree.root)].firstChild == node ? 0 : 1;
        if (tree.rootChildLens[which] >= 0) return tree.rootChildLens[which];
    }
    // A negative branch length is drawn by its size, so a child never lies nearer the root than
    // its parent.
    return std::fabs(n.brlen);
}

// The first node sets all four bounds, so older values in plot do not leak in. With an empty
// preorder the bounds stay unchanged.
void recordBounds(const PlotTree& tree, PlotData& plot) {
    bool first = true;
    for (int v : tree.preorder) {
        const PlotNode& n = tree.nodes[size_t(v)];
        if (first || n.x < plot.minX) plot.minX = n.x;
        if (first || n.x > plot.maxX) plot.maxX = n.x;
        if (first || n.y < plot.minY) plot.minY = n.y;
        if (first || n.y > plot.maxY) plot.maxY = n.y;
        first = false;
    }
}

} // namespace

// ---- the tree ---------------------------------------------------------------------------------

bool isTip(const PlotTree& tree, int node) {
    return tree.nodes[size_t(node)].firstChild < 0;
}

// Gives -1 for a tip.
int lastChild(const PlotTree& tree, int node) {
    int c = tree.nodes[size_t(node)].firstChild;
    while (c >= 0 && tree.nodes[size_t(c)].nextSib >= 0)
        c = tree.nodes[size_t(c)].nextSib;
    return c;
}

int childCount(const PlotTree& tree, int node) {
    int count = 0;
    for (int c = tree.nodes[size_t(node)].firstChild; c >= 0; c = tree.nodes[size_t(c)].nextSib)
        ++count;
    return count;
}

// Rebuilds preorder and what is derived from it: tip counts and the first and last tip below each
// node. An explicit stack replaces recursion, so a very deep tree cannot exhaust the call stack.
// In the resulting order every subtree is one unbroken run of entries, which DaylightPasses relies
// on.
void setTraversal(PlotTree& tree) {
    tree.preorder.clear();
    if (tree.root < 0) return;
    tree.nodes[size_t(tree.root)].anc = -1;
    std::vector<int> stack{tree.root};
    while (!stack.empty()) {
        int v = stack.back();
        stack.pop_back();
        tree.preorder.push_back(v);
        std::vector<int> kids = childrenOf(tree, v);
        // Pushed in reverse so that the first child is popped, and so visited, first.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            stack.push_back(*it);
    }
    // Backwards through preorder children come before parents, so their counts and end tips are
    // ready to be combined.
    for (auto it = tree.preorder.rbegin(); it != tree.preorder.rend(); ++it) {
        PlotNode& n = tree.nodes[size_t(*it)];
        if (n.firstChild < 0) {
            n.tips = 1;
            n.leftTip = n.rightTip = *it;
        } else {
            n.tips = 0;
            for (int c = n.firstChild; c >= 0; c = tree.nodes[size_t(c)].nextSib)
                n.tips += tree.nodes[size_t(c)].tips;
            n.leftTip = tree.nodes[size_t(n.firstChild)].leftTip;
            n.rightTip = tree.nodes[size_t(lastChild(tree, *it))].rightTip;
        }
    }
}

// Needs an up-to-date preorder, since nodes outside it are not counted.
int countTips(const PlotTree& tree) {
    int count = 0;
    for (int v : tree.preorder)
        count += isTip(tree, v);
    return count;
}

// Example: under the root, a fork of (A,B) with edge 0.1 and C with edge 0.2 becomes a fork of A,
// B and C, where C's edge is 0.3. The distance between any two tips is unchanged.
void derootPlotTree(PlotTree& tree) {
    if (!tree.rooted) return;
    tree.rooted = false;
    // The special root goes; a first fork of two children loses one of its
    // edges: an internal child's children join the fork, its edge added to
    // the other child's.
    int fork = tree.nodes[size_t(tree.root)].firstChild;
    if (fork < 0) return;
    tree.root = fork;
    tree.nodes[size_t(fork)].anc = -1;
    std::vector<int> kids = childrenOf(tree, fork);
    if (kids.size() == 2) {
        // The first internal child is the one dissolved. With two tips there is none, and the fork
        // keeps its two children.
        int inner = !isTip(tree, kids[0]) ? 0 : !isTip(tree, kids[1]) ? 1 : -1;
        if (inner >= 0) {
            int c = kids[size_t(inner)], other = kids[size_t(1 - inner)];
            tree.nodes[size_t(other)].brlen += tree.nodes[size_t(c)].brlen;
            std::vector<int> merged = childrenOf(tree, c);
            // The merged children stand where their parent stood, before or after the other child,
            // so the left to right order of the tips is kept.
            if (inner == 0)
                merged.push_back(other);
            else
                merged.insert(merged.begin(), other);
            setChildren(tree, fork, merged);
            tree.nodes[size_t(c)] = PlotNode{}; // an unused record
        }
    }
    setTraversal(tree);
}

// Dissolves internal nodes whose edge is shorter than 1e-10 and hands their children to the
// parent, which turns forks joined by zero edges into one larger fork.
void contractZeroEdges(PlotTree& tree) {
    bool changed = false;
    // Children before parents, so that a chain of zero edges collapses into
    // its top.
    std::vector<int> order = tree.preorder;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        int v = *it;
        PlotNode& n = tree.nodes[size_t(v)];
        // Tips stay, as does the root and, whatever its length, a node directly below the root.
        if (n.firstChild < 0 || n.anc < 0 || n.anc == tree.root || std::fabs(n.brlen) >= 1e-10) continue;
        int parent = n.anc;
        // Both lists are taken before any relinking, because setChildren overwrites the nextSib
        // links they are read from.
        std::vector<int> kids = childrenOf(tree, parent);
        std::vector<int> mine = childrenOf(tree, v);
        auto at = std::find(kids.begin(), kids.end(), v);
        // erase returns the place just after the removed node, and inserting there keeps the
        // order: (A,v,D) with v = (B,C) becomes (A,B,C,D).
        at = kids.erase(at);
        kids.insert(at, mine.begin(), mine.end());
        setChildren(tree, parent, kids);
        // The record stays in tree.nodes so that the other indices remain valid, but nothing links
        // to it any more.
        tree.nodes[size_t(v)].firstChild = -1;
        tree.nodes[size_t(v)].anc = -1;
        tree.nodes[size_t(v)].label.clear();
        changed = true;
    }
    if (changed) setTraversal(tree);
}

// ---- rooted coordinates -----------------------------------------------------------------------

void initPlotTypeFlags(PlotData& plot, int type) {
    static const uint32_t bits[] = {kPlotFlagRect, kPlotFlagSlant, kPlotFlagCircle, kPlotFlagUnrooted};
    plot.flags = (plot.flags & ~0xfu) | bits[std::clamp(type, 0, 3)];
}

namespace {

// Places the nodes with x running from the root towards the tips and y across the tips, both
// scaled to about 0 to 1; a circle then reads x as radius and y as angle. Returns 1, with a
// message if one is wanted, when a phylogram has no length to show.
int rootedCoordinates(PlotTree& tree, PlotData& plot, std::string* message) {
    bool phylogram = (plot.flags & kPlotFlagPhylogram) != 0;
    bool slant = (plot.flags & kPlotFlagSlant) != 0;
    bool circle = (plot.flags & kPlotFlagCircle) != 0;
    const std::vector<int>& pre = tree.preorder;
    double maxX = 0;
    int tipIndex = 0;
    for (int v : pre) {
        PlotNode& n = tree.nodes[size_t(v)];
        // Depth below the root; preorder guarantees that the parent's x is already final.
        n.x = n.anc < 0 ? 0 : float(tree.nodes[size_t(n.anc)].x + edgeLength(tree, v, phylogram));
        maxX = std::max(maxX, double(n.x));
        if (n.firstChild < 0) n.y = float(tipIndex++);
    }
    // The depths are divided by maxX further down, which would be meaningless for a phylogram
    // without length.
    if (phylogram && maxX < 2.220446049250313e-16) {
        if (message != nullptr) *message = "All branches have zero length; cannot plot phylogram.";
        return 1;
    }
    for (auto it = pre.rbegin(); it != pre.rend(); ++it) {
        PlotNode& n = tree.nodes[size_t(*it)];
        if (n.firstChild >= 0)
            n.y = (tree.nodes[size_t(n.firstChild)].y + tree.nodes[size_t(lastChild(tree, *it))].y) / 2;
    }
    if (!phylogram) {
        // In a cladogram all tips line up at the greatest depth and each fork sits one step before
        // its nearest child. In ((A,B),(C,(D,E))) the greatest depth is 3, so the fork of A and B
        // moves from 1 to 2.
        for (auto it = pre.rbegin(); it != pre.rend(); ++it) {
            PlotNode& n = tree.nodes[size_t(*it)];
            if (n.firstChild < 0) {
                n.x = float(maxX);
            } else {
                float least = tree.nodes[size_t(n.firstChild)].x;
                for (int c = n.firstChild; c >= 0; c = tree.nodes[size_t(c)].nextSib)
                    least = std::min(least, tree.nodes[size_t(c)].x);
                n.x = least - 1;
            }
        }
    }
    int n = tipIndex;
    // A full circle divides by n so that the last tip does not fall on the first: four tips get 0,
    // 0.25, 0.5 and 0.75. A rooted slanted plot also divides by n, which leaves the fork over all
    // tips at x = 1/n and so keeps room for the root at 0. Otherwise the tips span 0 to 1.
    double divisor = (circle && gPlt.extent == 0) || (slant && tree.rooted) ? n : n - 1;
    // A single tip would give a divisor of 0.
    if (divisor < 1) divisor = 1;
    // Happens when the root is itself the only tip.
    if (maxX <= 0) maxX = 1;
    tipIndex = 0;
    for (int v : pre) {
        PlotNode& node = tree.nodes[size_t(v)];
        if (node.firstChild >= 0) continue;
        node.y = float(tipIndex++ / divisor);
        node.x = phylogram ? float(node.x / maxX) : 1.0f;
    }
    // Children first, because a fork's y is the middle between its first and last child, which
    // must already be scaled.
    for (auto it = pre.rbegin(); it != pre.rend(); ++it) {
        PlotNode& node = tree.nodes[size_t(*it)];
        if (node.firstChild < 0) continue;
        if (!slant) {
            node.x = float(node.x / maxX);
            node.y = (tree.nodes[size_t(node.firstChild)].y + tree.nodes[size_t(lastChild(tree, *it))].y) / 2;
        } else {
            // The wider the span of tips, the further left the fork: tips at 0.25 and 0.75 put it
            // at x = 0.5, y = 0.5. Forks that share a leftmost tip therefore lie on one straight
            // line through the point (1, y of that tip), and likewise on the right, which lets the
            // code further down merge their lines into one.
            float yl = tree.nodes[size_t(node.leftTip)].y, yr = tree.nodes[size_t(node.rightTip)].y;
            node.x = 1 - yr + yl;
            node.y = yl + (yr - yl) / 2;
        }
    }
    // Maps x from 0..1 to 0.1..1, so the root of an unrooted tree becomes a small ring around the
    // centre and its edges do not all start at one point.
    if (circle && !tree.rooted)
        for (int v : pre)
            tree.nodes[size_t(v)].x = 0.9f * tree.nodes[size_t(v)].x + 0.1f;
    PlotNode& root = tree.nodes[size_t(tree.root)];
    if (slant) {
        if (root.firstChild >= 0) root.leftTip = tree.nodes[size_t(root.firstChild)].leftTip;
        root.x = 0;
        root.y = 0.5f;
    }
    if (circle) {
        // An extent of 0 stands for the full circle, other values are degrees.
        double sweep = gPlt.extent == 0 ? kTwoPi : gPlt.extent * kPi / 180;
        // With origin 0 the first tip points to -90 degrees, that is to the smallest y of the
        // circle.
        double start = (gPlt.origin - 90) * kPi / 180;
        // The radii from x before any node moves.
        std::vector<float> x(tree.nodes.size());
        for (int v : pre)
            x[size_t(v)] = tree.nodes[size_t(v)].x;
        for (auto it = pre.rbegin(); it != pre.rend(); ++it) {
            PlotNode& node = tree.nodes[size_t(*it)];
            // Half of x, so that the outermost nodes lie on a circle of radius 0.5 about (0.5,
            // 0.5), which just fits the unit square.
            node.radius = x[size_t(*it)] / 2.0;
            node.angle = node.y * sweep + start;
            node.x = float(0.5 + node.radius * std::cos(node.angle));
            node.y = float(0.5 + node.radius * std::sin(node.angle));
            // The anchor lies in the node's own direction but at the parent's radius, where the
            // radial line of the edge meets the parent's arc. For the root it is the node itself.
            double r = node.anc >= 0 ? x[size_t(node.anc)] / 2.0 : node.radius;
            node.anchorX = float(0.5 + r * std::cos(node.angle));
            node.anchorY = float(0.5 + r * std::sin(node.angle));
        }
    }
    if (slant) {
        // Undoes the division by n for the tips' y: with four tips 0, 0.25, 0.5, 0.75 become 0,
        // 1/3, 2/3, 1. It has to come after x was derived from the smaller values.
        if (tree.rooted && n > 1)
            for (int v : pre)
                tree.nodes[size_t(v)].y *= float(n) / float(n - 1);
        for (int v : pre)
            tree.nodes[size_t(v)].lineOrigin = tree.nodes[size_t(v)].anc;
        // The outermost line of each side runs from the tip straight to the
        // highest ancestor of which it is the leftmost (or rightmost) tip.
        for (int v : pre) {
            if (!isTip(tree, v)) continue;
            for (int side = 0; side < 2; ++side) {
                // Answers which tip is outermost below a on the side being looked at.
                auto sideTip = [&](int a) {
                    return side == 0 ? tree.nodes[size_t(a)].leftTip : tree.nodes[size_t(a)].rightTip;
                };
                // A tip that is not outermost even for its parent keeps the plain line to that
                // parent.
                int a = tree.nodes[size_t(v)].anc;
                if (a < 0 || sideTip(a) != v) continue;
                int top = a;
                while (tree.nodes[size_t(top)].anc >= 0 && sideTip(tree.nodes[size_t(top)].anc) == v) {
                    // A fork passed on the climb gets -1, for no line of its own, as the tip's
                    // long line covers that stretch. In ((A,B),C) without a stem, A's line runs to
                    // the top fork, the fork of A and B gets -1, and B's line ends at that fork.
                    tree.nodes[size_t(top)].lineOrigin = -1;
                    top = tree.nodes[size_t(top)].anc;
                }
                tree.nodes[size_t(v)].lineOrigin = top;
            }
        }
    }
    return 0;
}

} // namespace

// Returns 0 on success and 1 with a message otherwise. The cell, margin and drawing sizes in plot
// must be set before the call, because the last step uses them to place the result.
int setPlotCoordinates(PlotTree& tree, PlotData& plot, std::string* message) {
    // Only a missing traversal is made here; an outdated one is taken as it is, so code that
    // relinks nodes has to call setTraversal itself.
    if (tree.preorder.empty()) setTraversal(tree);
    plot.numTips = countTips(tree);
    if (plot.numTips < 1) {
        if (message != nullptr) *message = "The tree has no tips to plot.";
        return 1;
    }
    if ((plot.flags & kPlotFlagUnrooted) != 0) {
        if (prepareUnrootedPlot(tree, plot, (plot.flags & kPlotFlagPhylogram) != 0, message) != 0) return 1;
    } else if (rootedCoordinates(tree, plot, message) != 0) {
        return 1;
    }
    // Comes last, since both layouts deliver coordinates in unit scale.
    finalTreePlotAdjustments(tree, plot);
    return 0;
}

// ---- the unrooted layout ----------------------------------------------------------------------

void monkeyPuzzle(PlotTree& tree, int node, int depth) {
    if (depth % 2 == 1) {
        std::vector<int> kids = childrenOf(tree, node);
        if (kids.size() > 1) {
            std::rotate(kids.begin(), kids.end() - 1, kids.end());
            setChildren(tree, node, kids);
        }
    }
    for (int c : childrenOf(tree, node))
        if (!isTip(tree, c)) monkeyPuzzle(tree, c, depth + 1);
}

// Prepares a tree for the unrooted layout by moving the root to a central fork and reordering the
// children. This changes the links and branch lengths of the tree itself, not just the plot.
void orderUnrootedTree(PlotTree& tree) {
    setTraversal(tree);
    int n = countTips(tree);
    // The centre: the internal node whose removal best balances the tips.
    int centre = -1;
    double best = 0;
    for (auto it = tree.preorder.rbegin(); it != tree.preorder.rend(); ++it) {
        const PlotNode& v = tree.nodes[size_t(*it)];
        if (v.firstChild < 0) continue;
        // The product of the tip counts in all directions around the node, the way up included.
        // With 6 tips, a fork with 2 and 1 below it and 3 beyond scores 3 * 2 * 1 = 6. The root
        // scores 0 because no tip lies above it. A double keeps large products from overflowing.
        double score = n - v.tips;
        for (int c = v.firstChild; c >= 0; c = tree.nodes[size_t(c)].nextSib)
            score *= tree.nodes[size_t(c)].tips;
        // The comparison is strict, so of equal scores the first one met from the end of preorder
        // stays.
        if (score > best) {
            best = score;
            centre = *it;
        }
    }
    if (centre < 0) centre = tree.root; // a star: the root is the only fork
    if (centre != tree.root) {
        // Re-root: the edges of the path from the centre up to the root turn
        // round, each keeping its length.
        std::vector<int> path{centre};
        while (tree.nodes[size_t(path.back())].anc >= 0)
            path.push_back(tree.nodes[size_t(path.back())].anc);
        // Saved first, because the loop overwrites brlen on the path while later steps still need
        // the old values.
        std::vector<double> lens;
        for (int v : path)
            lens.push_back(tree.nodes[size_t(v)].brlen);
        // From the old root downwards: the lower node is cut from the upper one, then the upper
        // one is hung below it as its last child.
        for (size_t i = path.size() - 1; i > 0; --i) {
            int upper = path[i], lower = path[i - 1];
            std::vector<int> kids = childrenOf(tree, upper);
            kids.erase(std::find(kids.begin(), kids.end(), lower));
            setChildren(tree, upper, kids);
            std::vector<int> lowerKids = childrenOf(tree, lower);
            lowerKids.push_back(upper);
            setChildren(tree, lower, lowerKids);
            // A length is stored at the lower end of its edge, and after the turn that end is the
            // former upper node.
            tree.nodes[size_t(upper)].brlen = lens[i - 1];
        }
        tree.root = centre;
        tree.nodes[size_t(centre)].anc = -1;
        tree.nodes[size_t(centre)].brlen = 0;
        // Turning the path changed which tips lie below its nodes, and the sort that follows
        // compares those counts.
        setTraversal(tree);
    }
    // Children by decreasing tips (equal ones keep their order).
    for (int v : tree.preorder) {
        std::vector<int> kids = childrenOf(tree, v);
        std::stable_sort(kids.begin(), kids.end(), [&](int a, int b) {
            return tree.nodes[size_t(a)].tips > tree.nodes[size_t(b)].tips;
        });
        if (!kids.empty()) setChildren(tree, v, kids);
    }
    // Starts at depth 1 below the centre, whose own children keep their decreasing order.
    for (int c : childrenOf(tree, tree.root))
        if (!isTip(tree, c)) monkeyPuzzle(tree, c, 1);
    // The new child order also changes preorder and the end tips, on which the layout's angles
    // depend.
    setTraversal(tree);
}

// First layout, before any daylight pass: the centre at the origin, the tips' targets evenly
// spaced on a circle, and every node one edge length from its parent in the direction of its tips.
// Needs a current traversal. Returns 1 for a phylogram whose edges sum to zero.
int startUnrootedPlot(PlotTree& tree, bool phylogram, std::string* message) {
    const std::vector<int>& pre = tree.preorder;
    int n = countTips(tree);
    PlotNode& centre = tree.nodes[size_t(tree.root)];
    centre.dist = 0;
    centre.angle = 0;
    centre.x = centre.y = 0;
    double longest = 0, sum = 0;
    int k = 0;
    for (int v : pre) {
        PlotNode& node = tree.nodes[size_t(v)];
        if (node.anc >= 0) {
            double l = phylogram ? std::fabs(node.brlen) : 1;
            sum += l;
            node.dist = tree.nodes[size_t(node.anc)].dist + l;
            longest = std::max(longest, node.dist);
        }
        // k advances for tips only, so with 8 tips they get 0, 45, 90 degrees and so on in
        // preorder.
        node.angle = node.firstChild < 0 ? kTwoPi * k++ / n : 0;
    }
    if (phylogram && sum < 2.220446049250313e-16 && pre.size() > 1) {
        if (message != nullptr) *message = "All branches have zero length; cannot plot unrooted phylogram.";
        return 1;
    }
    // Where each tip lies on the circle of the longest distance.
    std::vector<float> cx(tree.nodes.size()), cy(tree.nodes.size());
    for (int v : pre) {
        PlotNode& node = tree.nodes[size_t(v)];
        node.radius = node.firstChild < 0 ? longest : 0;
        node.x = float(node.radius * std::cos(node.angle));
        node.y = float(node.radius * std::sin(node.angle));
        cx[size_t(v)] = node.x;
        cy[size_t(v)] = node.y;
    }
    // Angle from a placed node to a tip's target; 0 when the two coincide and no direction exists.
    auto direction = [&](int from, int tip) {
        double dx = cx[size_t(tip)] - tree.nodes[size_t(from)].x,
               dy = cy[size_t(tip)] - tree.nodes[size_t(from)].y;
        return dx == 0 && dy == 0 ? 0.0 : std::atan2(dy, dx);
    };
    // Parents first, since the direction is measured from the parent's final position.
    for (int v : pre) {
        PlotNode& node = tree.nodes[size_t(v)];
        if (node.anc < 0) continue;
        double l = phylogram ? std::fabs(node.brlen) : 1;
        double a;
        if (node.firstChild < 0) {
            a = direction(node.anc, v);
        } else {
            double a1 = direction(node.anc, node.leftTip), a2 = direction(node.anc, node.rightTip);
            // Keeps the bisector on the proper side when the range crosses the half turn: 170 and
            // -170 degrees are taken as 170 and 190, which gives 180 and not 0.
            if (a2 < a1) a2 += kTwoPi;
            a = wrapZeroTwoPi((a1 + a2) / 2);
        }
        node.x = float(tree.nodes[size_t(node.anc)].x + l * std::cos(a));
        node.y = float(tree.nodes[size_t(node.anc)].y + l * std::sin(a));
    }
    return 0;
}

namespace {

// The equal-daylight passes.  At every internal node v the angular extents
// about v of the subtrees around it are needed: of each child's subtree and
// of the rest of the tree.  Scanning every node for every v would cost the
// square of the tree's size per pass; instead each extent is taken from
// convex hulls.  A point set whose hull's corners, seen from v, lie within
// less than a half turn that does not hold the direction straight behind
// the subtree's head has its extremes at two of those corners; a set that
// fails the test is split into its parts (a subtree into its head and its
// children's subtrees; the rest of the tree into the parent, the siblings'
// subtrees and the rest above the parent) until every part passes or is a
// single node.  The extents are those of every node, as before.
//
// The hulls are kept as lists of nodes, so that they stay true while their
// subtree is only turned as a whole: the hull of a subtree is made again
// when the pass has treated all of it; the hull of the rest of the tree
// about v is made when v is treated, from the parent's, and nothing outside
// v's subtree moves until v's subtree is done.
class DaylightPasses {
  public:
    // Works on double copies of the coordinates, so that repeated turns do not pile up float
    // rounding. Sizes and hulls are built from the tips upwards, because each is put together from
    // those of the children.
    explicit DaylightPasses(PlotTree& tree)
        : tree_(tree), pre_(tree.preorder), x_(tree.nodes.size()), y_(tree.nodes.size()),
          position_(tree.nodes.size()), size_(tree.nodes.size()), discA_(tree.nodes.size()),
          discB_(tree.nodes.size()), reach_(tree.nodes.size()), hull_(tree.nodes.size()),
          restHull_(tree.nodes.size()) {
        for (int v : pre_) {
            x_[size_t(v)] = tree.nodes[size_t(v)].x;
            y_[size_t(v)] = tree.nodes[size_t(v)].y;
        }
        for (size_t i = 0; i < pre_.size(); ++i)
            position_[size_t(pre_[i])] = int(i);
        for (auto it = pre_.rbegin(); it != pre_.rend(); ++it) {
            size_[size_t(*it)] = 1;
            for (int c = firstChild(*it); c >= 0; c = nextSib(c))
                size_[size_t(*it)] += size_[size_t(c)];
            makeSubtreeHull(*it);
        }
    }

    // One pass; the largest turn of a subtree.
    double pass() {
        double largest = 0;
        std::vector<int> open; // internal nodes whose subtrees are being treated
        for (size_t i = 0; i < pre_.size(); ++i) {
            int v = pre_[i];
            closeFinished(open, int(i));
            if (firstChild(v) < 0) continue;
            largest = std::max(largest, treat(v));
            open.push_back(v);
        }
        closeFinished(open, int(pre_.size()));
        return largest;
    }

    // The positions into the tree's nodes.
    void store() {
        for (int v : pre_) {
            tree_.nodes[size_t(v)].x = float(x_[size_t(v)]);
            tree_.nodes[size_t(v)].y = float(y_[size_t(v)]);
        }
    }

  private:
    struct Side {
        int head;
        // Angles in radians. The width is kept apart because start and end are wrapped: a range
        // from 350 to 10 degrees is 20 wide although its end is the smaller number.
        double start, end, width;
    };

    int firstChild(int v) const { return tree_.nodes[size_t(v)].firstChild; }
    int nextSib(int v) const { return tree_.nodes[size_t(v)].nextSib; }
    int anc(int v) const { return tree_.nodes[size_t(v)].anc; }

    // A subtree at position 3 with 4 nodes is finished when the walk reaches 7. Inner subtrees lie
    // on top of the stack and close first, so an outer hull is built from hulls that are already
    // renewed.
    void closeFinished(std::vector<int>& open, int at) {
        while (!open.empty() && position_[size_t(open.back())] + size_[size_t(open.back())] <= at) {
            makeSubtreeHull(open.back());
            open.pop_back();
        }
    }

    // The convex hull of the points given, as nodes (Andrew's monotone chain).
    std::vector<int> hullOf(std::vector<int> points) const {
        std::sort(points.begin(), points.end(), [&](int p, int q) {
            return x_[size_t(p)] < x_[size_t(q)] ||
                   (x_[size_t(p)] == x_[size_t(q)] && y_[size_t(p)] < y_[size_t(q)]);
        });
        if (points.size() < 3) return points;
        auto cross = [&](int o, int p, int q) {
            return (x_[size_t(p)] - x_[size_t(o)]) * (y_[size_t(q)] - y_[size_t(o)]) -
                   (y_[size_t(p)] - y_[size_t(o)]) * (x_[size_t(q)] - x_[size_t(o)]);
        };
        std::vector<int> hull(2 * points.size());
        size_t k = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            // Drops the middle point when the three do not turn left; points on a straight line go
            // too.
            while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
                --k;
            hull[k++] = points[i];
        }
        // Second half of the outline, from right to left. The bound t keeps it from removing
        // corners of the first half.
        for (size_t i = points.size() - 1, t = k + 1; i > 0; --i) {
            while (k >= t && cross(hull[k - 2], hull[k - 1], points[i - 1]) <= 0)
                --k;
            hull[k++] = points[i - 1];
        }
        // The last entry is the starting point once more.
        hull.resize(k > 1 ? k - 1 : k);
        return hull;
    }

    // Relies on current hulls of the children. Using their corners instead of all nodes below v
    // keeps the work small, as a point inside a child's hull cannot be a corner of the larger one.
    void makeSubtreeHull(int v) {
        std::vector<int> points{v};
        for (int c = firstChild(v); c >= 0; c = nextSib(c))
            points.insert(points.end(), hull_[size_t(c)].begin(), hull_[size_t(c)].end());
        hull_[size_t(v)] = hullOf(std::move(points));
        // A disc about the subtree: centred between its two most distant
        // corners (so that it moves with the subtree), through its farthest
        // corner.
        const std::vector<int>& hull = hull_[size_t(v)];
        int a = v, b = v;
        double best = -1;
        for (size_t i = 0; i < hull.size(); ++i)
            for (size_t j = i + 1; j < hull.size(); ++j) {
                double dx = x_[size_t(hull[i])] - x_[size_t(hull[j])],
                       dy = y_[size_t(hull[i])] - y_[size_t(hull[j])];
                if (dx * dx + dy * dy > best) {
                    best = dx * dx + dy * dy;
                    a = hull[i];
                    b = hull[j];
                }
            }
        discA_[size_t(v)] = a;
        discB_[size_t(v)] = b;
        double cx = (x_[size_t(a)] + x_[size_t(b)]) / 2, cy = (y_[size_t(a)] + y_[size_t(b)]) / 2, reach = 0;
        for (int u : hull)
            reach = std::max(reach, std::hypot(x_[size_t(u)] - cx, y_[size_t(u)] - cy));
        // The slight enlargement keeps a corner from falling outside the disc through rounding.
        reach_[size_t(v)] = reach * (1 + 1e-12);
    }

    // The hull of every node outside v's subtree.
    void makeRestHull(int v) {
        int p = anc(v);
        if (p < 0) {
            restHull_[size_t(v)].clear();
            return;
        }
        std::vector<int> points{p};
        if (anc(p) >= 0)
            points.insert(points.end(), restHull_[size_t(p)].begin(), restHull_[size_t(p)].end());
        for (int s = firstChild(p); s >= 0; s = nextSib(s))
            if (s != v) points.insert(points.end(), hull_[size_t(s)].begin(), hull_[size_t(s)].end());
        restHull_[size_t(v)] = hullOf(std::move(points));
    }

    // Extents seen from the node being treated, relative to a head's angle
    // (cosine and sine kept to turn directions into the head's frame).
    struct View {
        View(double x, double y, double angle)
            : vx(x), vy(y), headAngle(angle), headCos(std::cos(angle)), headSin(std::sin(angle)) {}
        double vx, vy, headAngle, headCos, headSin;
        // Both start at 0 because the head itself, at relative angle 0, belongs to the set. The
        // range can only grow.
        double lo = 0, hi = 0;
        // Pseudo-angles of lo and hi (see pseudoAngle).
        double loP = 0, hiP = 0;
        void take(double d) {
            if (d < lo) {
                lo = d;
                loP = pseudoAngle(std::cos(d), std::sin(d));
            }
            if (d > hi) {
                hi = d;
                hiP = pseudoAngle(std::cos(d), std::sin(d));
            }
        }
    };

    // A value that grows with the angle of (x, y) from -pi to pi, cheaper
    // than the angle itself.
    static double pseudoAngle(double x, double y) {
        double q = y / (std::fabs(x) + std::fabs(y));
        return x >= 0 ? q : y >= 0 ? 2 - q : -2 - q;
    }

    // Whether every point of the disc about (x, y) of radius r lies within
    // the view's range already (so it cannot widen it).
    bool discWithin(const View& view, double x, double y, double r) const {
        double dx = x - view.vx, dy = y - view.vy;
        double d2 = dx * dx + dy * dy;
        // From inside the disc, or from its very edge, it is seen in all directions or nearly half
        // a turn, and no tangents can be used.
        if (!(d2 > (r + 1e-9) * (r + 1e-9))) return false;
        double d = std::sqrt(d2);
        // The direction to the disc's centre, turned into the head's frame.
        double cx = (dx * view.headCos + dy * view.headSin) / d,
               cy = (dy * view.headCos - dx * view.headSin) / d;
        // Sine and cosine of half the angle under which the disc is seen. Adding and subtracting
        // that angle gives the two tangent directions without any call for an arc.
        double sa = r / d, ca = std::sqrt(std::max(0.0, 1 - sa * sa));
        double low = pseudoAngle(cx * ca + cy * sa, cy * ca - cx * sa);
        double mid = pseudoAngle(cx, cy);
        double high = pseudoAngle(cx * ca - cy * sa, cy * ca + cx * sa);
        // The order of low, mid and high breaks when the disc reaches across the direction behind
        // the head, where the pseudo-angle jumps from 2 to -2. The small margins make a doubtful
        // case count as not within, which costs time but not accuracy.
        return low <= mid && mid <= high && view.loP + 1e-12 < low && high < view.hiP - 1e-12;
    }

    // A point that practically coincides with the viewpoint has no direction and gets 0.
    static double angleAbout(double vx, double vy, double x, double y) {
        double dx = x - vx, dy = y - vy;
        return dx * dx + dy * dy <= 1e-20 ? 0 : wrapZeroTwoPi(std::atan2(dy, dx));
    }

    // A node's angle about v less the head's, in [-pi, pi).
    double relativeAngle(const View& view, int u) const {
        return wrapMinusPlusPi(angleAbout(view.vx, view.vy, x_[size_t(u)], y_[size_t(u)]) - view.headAngle);
    }

    void takeNode(View& view, int u) const {
        // A cheap test that saves the arc tangent for a node that cannot widen the range.
        if (discWithin(view, x_[size_t(u)], y_[size_t(u)], 0)) return;
        view.take(relativeAngle(view, u));
    }

    // Takes the angles of a set's hull corners (a part of the set's range)
    // and tells whether they give the whole set's range: when the corners,
    // seen from v, lie within less than a half turn that does not hold the
    // direction straight behind the head.  The corners are ordered by a
    // pseudo-angle in the head's frame (monotone in the true angle from -pi
    // to pi), so that only the two extremes need their angles.
    bool takeCorners(View& view, const std::vector<int>& hull) const {
        if (hull.empty()) return false;
        // Starting values beyond the pseudo-angle's range of -2 to 2, so any corner replaces them.
        double least = 3, most = -3;
        int low = -1, high = -1;
        bool whole = true;
        for (int u : hull) {
            double dx = x_[size_t(u)] - view.vx, dy = y_[size_t(u)] - view.vy;
            if (dx * dx + dy * dy <= 1e-18) {
                takeNode(view, u);
                // A corner at the viewpoint itself means the corners no longer bound the
                // directions of the other points.
                whole = false;
                continue;
            }
            double rx = dx * view.headCos + dy * view.headSin, ry = dy * view.headCos - dx * view.headSin;
            double q = ry / (std::fabs(rx) + std::fabs(ry));
            double p = rx >= 0 ? q : ry >= 0 ? 2 - q : -2 - q;
            if (p < least) least = p, low = u;
            if (p > most) most = p, high = u;
        }
        // Every corner coincided with the viewpoint.
        if (low < 0) return false;
        // The angles of the extremes are needed only where they widen the
        // range.
        if (least < view.loP) view.take(relativeAngle(view, low));
        if (most > view.hiP) view.take(relativeAngle(view, high));
        // An extreme this close to 2 or -2 touches the direction behind the head, where the range
        // could wrap round.
        if (!whole || least <= -2 + 1e-9 || most >= 2 - 1e-9) return false;
        // Less than a half turn from the lowest corner to the highest.
        double lx = x_[size_t(low)] - view.vx, ly = y_[size_t(low)] - view.vy;
        double hx = x_[size_t(high)] - view.vx, hy = y_[size_t(high)] - view.vy;
        // Positive when the highest corner lies less than a half turn counterclockwise from the
        // lowest. A single corner gives 0 and is accepted through low == high.
        double cross = lx * hy - ly * hx;
        return low == high || cross > 1e-9 * std::hypot(lx, ly) * std::hypot(hx, hy);
    }

    // Tries the cheapest test first: the disc, then the hull corners, and only then the head and
    // the children's subtrees one by one. Whatever a failed corner test has already put into the
    // view are angles of real nodes, so the range stays correct.
    void takeSubtree(View& view, int s) const {
        size_t a = size_t(discA_[size_t(s)]), b = size_t(discB_[size_t(s)]);
        if (discWithin(view, (x_[a] + x_[b]) / 2, (y_[a] + y_[b]) / 2, reach_[size_t(s)])) return;
        if (takeCorners(view, hull_[size_t(s)])) return;
        takeNode(view, s);
        for (int c = firstChild(s); c >= 0; c = nextSib(c))
            takeSubtree(view, c);
    }

    // Every node outside v's subtree, in parts: the parent, the siblings'
    // subtrees and the rest above the parent.
    void takeRestInParts(View& view, int v) const {
        // x is the branch the climb came from; leaving it out keeps v's own subtree out of the
        // range.
        for (int x = v, p = anc(v); p >= 0; x = p, p = anc(p)) {
            takeNode(view, p);
            for (int s = firstChild(p); s >= 0; s = nextSib(s))
                if (s != x) takeSubtree(view, s);
        }
    }

    Side measure(View view, int head) const {
        Side side{head, 0, 0, 0};
        side.start = wrapZeroTwoPi(view.headAngle + view.lo);
        side.end = wrapZeroTwoPi(view.headAngle + view.hi);
        side.width = view.hi - view.lo;
        return side;
    }

    // Evens out the gaps around v by turning whole subtrees about it, and returns the largest turn
    // made. The side towards the root, or the first child when v is the root, stays fixed.
    double treat(int v) {
        double vx = x_[size_t(v)], vy = y_[size_t(v)];
        makeRestHull(v);
        std::vector<Side> sides;
        double childWidths = 0;
        for (int w = firstChild(v); w >= 0; w = nextSib(w)) {
            View view(vx, vy, angleAbout(vx, vy, x_[size_t(w)], y_[size_t(w)]));
            takeSubtree(view, w);
            sides.push_back(measure(view, w));
            childWidths += sides.back().width;
        }
        int a = anc(v);
        if (a >= 0) {
            View view(vx, vy, angleAbout(vx, vy, x_[size_t(a)], y_[size_t(a)]));
            if (!takeCorners(view, restHull_[size_t(v)])) {
                // The corners' range is a part of the rest's: when even it
                // leaves no daylight, nothing turns about v.
                if (view.hi - view.lo + childWidths >= kTwoPi) return 0;
                takeRestInParts(view, v);
            }
            // Placed first, which makes it the fixed side: turning the rest of the tree would move
            // nodes whose hulls are in use.
            sides.insert(sides.begin(), measure(view, a));
        }
        for (const Side& side : sides) {
            tree_.nodes[size_t(side.head)].extentStart = side.start;
            tree_.nodes[size_t(side.head)].extentEnd = side.end;
        }
        double widths = 0;
        for (const Side& s : sides)
            widths += s.width;
        // Widths of 100, 60 and 80 degrees leave 120, so each of the three gaps gets 40.
        double daylight = (kTwoPi - widths) / double(sides.size());
        double largest = 0;
        // Overlapping sides leave nothing to share out.
        if (daylight <= 0) return largest;
        double previousEnd = sides[0].end;
        for (size_t i = 1; i < sides.size(); ++i) {
            const Side& s = sides[i];
            // The side is turned until it starts one gap after the end of the side before it. If
            // the fixed side of 100 degrees ends at 50, the next runs from 90 to 150 and the last
            // from 190 to 270, which again leaves 40 up to the fixed side's start at 310.
            double turn = wrapZeroTwoPi(previousEnd + daylight - s.start);
            double c = std::cos(turn), sn = std::sin(turn);
            // The subtree is a run in preorder, so head and descendants turn together and keep
            // their shape.
            int from = position_[size_t(s.head)], to = from + size_[size_t(s.head)];
            for (int j = from; j < to; ++j) {
                int u = pre_[size_t(j)];
                double dx = x_[size_t(u)] - vx, dy = y_[size_t(u)] - vy;
                x_[size_t(u)] = vx + dx * c - dy * sn;
                y_[size_t(u)] = vy + dx * sn + dy * c;
            }
            PlotNode& head = tree_.nodes[size_t(s.head)];
            head.extentStart = wrapZeroTwoPi(s.start + turn);
            head.extentEnd = wrapZeroTwoPi(s.end + turn);
            // A turn of 350 degrees counts as 10 the other way, so convergence is judged by the
            // real movement.
            largest = std::max(largest, std::min(turn, kTwoPi - turn));
            previousEnd = head.extentEnd;
        }
        return largest;
    }

    PlotTree& tree_;
    // Refers to the tree's own list, so the tree must not be traversed anew or relinked while this
    // object exists.
    const std::vector<int>& pre_;
    std::vector<double> x_, y_;
    // The subtree of v fills pre_ from position_[v] up to, but not including, position_[v] +
    // size_[v].
    std::vector<int> position_, size_;
    // A disc holding each subtree: its centre halfway between two nodes, its radius.
    std::vector<int> discA_, discB_;
    std::vector<double> reach_;
    std::vector<std::vector<int>> hull_, restHull_;
};

} // namespace

namespace {

// The two most distant tips: over all pairs in preorder (of equal distances
// the first pair met stays); past a few thousand tips, over the corners of
// their convex hull by rotating calipers.
void farthestTips(const PlotTree& tree, const std::vector<int>& tips, int* a, int* b) {
    auto dist2 = [&](int p, int q) {
        double dx = double(tree.nodes[size_t(p)].x) - tree.nodes[size_t(q)].x;
        double dy = double(tree.nodes[size_t(p)].y) - tree.nodes[size_t(q)].y;
        return dx * dx + dy * dy;
    };
    // Below any squared distance, so that even two tips at the same point form a pair. With fewer
    // than two tips both results stay -1.
    double best = -1;
    *a = *b = -1;
    // Up to 3000 tips this is at most 4,498,500 comparisons; beyond that the square growth is
    // avoided by looking at hull corners, among which the farthest pair must lie.
    if (tips.size() <= 3000) {
        for (size_t i = 0; i < tips.size(); ++i)
            for (size_t j = i + 1; j < tips.size(); ++j) {
                double d = dist2(tips[i], tips[j]);
                if (d > best) {
                    best = d;
                    *a = tips[i];
                    *b = tips[j];
                }
            }
        return;
    }
    std::vector<int> points = tips;
    auto px = [&](int v) { return double(tree.nodes[size_t(v)].x); };
    auto py = [&](int v) { return double(tree.nodes[size_t(v)].y); };
    std::sort(points.begin(), points.end(),
              [&](int p, int q) { return px(p) < px(q) || (px(p) == px(q) && py(p) < py(q)); });
    auto cross = [&](int o, int p, int q) {
        return (px(p) - px(o)) * (py(q) - py(o)) - (py(p) - py(o)) * (px(q) - px(o));
    };
    std::vector<int> hull(2 * points.size());
    size_t k = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    for (size_t i = points.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], points[i - 1]) <= 0)
            --k;
        hull[k++] = points[i - 1];
    }
    hull.resize(k > 1 ? k - 1 : k);
    size_t h = hull.size();
    if (h < 2) {
        *a = points.front();
        *b = points.back();
        return;
    }
    for (size_t i = 0, j = 1; i < h; ++i) {
        size_t i2 = (i + 1) % h;
        // Moves j on while the next corner is farther from the line through the edge, measured by
        // the triangle's area. As i advances j does not go back, so the search goes round the hull
        // about once.
        while (true) {
            size_t j2 = (j + 1) % h;
            if (std::fabs(cross(hull[i], hull[i2], hull[j2])) >
                std::fabs(cross(hull[i], hull[i2], hull[j]))) {
                j = j2;
            } else {
                break;
            }
        }
        for (int candidate : {hull[i], hull[i2]}) {
            double d = dist2(candidate, hull[j]);
            if (d > best) {
                best = d;
                *a = candidate;
                *b = hull[j];
            }
        }
    }
}

} // namespace

// Turns the plot so that the line between the two farthest tips is upright or level, then records
// the bounds, which prepareUnrootedPlot needs even when nothing was turned.
void rotateEntirePlot(PlotTree& tree, PlotData& plot) {
    std::vector<int> tips;
    for (int v : tree.preorder)
        if (isTip(tree, v)) tips.push_back(v);
    int a = -1, b = -1;
    farthestTips(tree, tips, &a, &b);
    double best = a >= 0 ? std::hypot(tree.nodes[size_t(a)].x - tree.nodes[size_t(b)].x,
                                      tree.nodes[size_t(a)].y - tree.nodes[size_t(b)].y)
                         : 0;
    if (a >= 0 && best > 0) {
        // Copied before the loop, because tip a is moved too: it becomes the origin of the turned
        // plot.
        double ax = tree.nodes[size_t(a)].x, ay = tree.nodes[size_t(a)].y;
        double phi = std::atan2(ay - tree.nodes[size_t(b)].y, ax - tree.nodes[size_t(b)].x);
        bool rotated = (plot.flags & kPlotFlagRotateLabels) != 0;
        // Upright unless labels are rotated and the drawing area is at least as wide as it is
        // high; then the long axis is laid level.
        double turn = !rotated || plot.drawHeight > plot.drawWidth ? kPi / 2 - phi : -phi;
        for (int v : tree.preorder) {
            PlotNode& node = tree.nodes[size_t(v)];
            double dx = node.x - ax, dy = node.y - ay;
            double r = std::hypot(dx, dy);
            double t = r <= 1e-10 ? 0 : std::atan2(dy, dx);
            node.x = float(r * std::cos(t + turn));
            node.y = float(r * std::sin(t + turn));
        }
    }
    recordBounds(tree, plot);
}

// Returns the number of passes run. The pass whose largest turn falls below converge is the last
// one, and its result is kept. With maxPasses of 0 or less the tree is untouched and the reported
// turn is 0.
int equalDaylightPasses(PlotTree& tree, int maxPasses, double converge, double* largestTurn) {
    int run = 0;
    double turn = 0;
    if (maxPasses > 0) {
        DaylightPasses daylight(tree);
        while (run < maxPasses) {
            turn = daylight.pass();
            ++run;
            if (turn < converge) break;
        }
        daylight.store();
    }
    if (largestTurn != nullptr) *largestTurn = turn;
    return run;
}

// Takes the tree in its present child order. The results in passes and largestTurn are optional.
int prepareUnrootedPlot(PlotTree& tree, PlotData& plot, bool phylogram, std::string* message, int* passes,
                        double* largestTurn) {
    if (startUnrootedPlot(tree, phylogram, message) != 0) return 1;
    const std::vector<int>& pre = tree.preorder;
    double turn = 0;
    int run = equalDaylightPasses(tree, gPlt.uMaxPass, gPlt.uConverge, &turn);
    if (passes != nullptr) *passes = run;
    if (largestTurn != nullptr) *largestTurn = turn;
    rotateEntirePlot(tree, plot);
    float width = plot.maxX - plot.minX, height = plot.maxY - plot.minY;
    plot.tall = width < height;
    float extent = std::max(width, height);
    // One scale for both axes keeps angles and lengths true. A plot 4 wide and 2 high gets s =
    // 0.25 and extents of 1 and 0.5. When all nodes share one point the scale 1 avoids a division
    // by zero.
    float s = extent > 0 ? 1 / extent : 1;
    for (int v : pre) {
        PlotNode& node = tree.nodes[size_t(v)];
        node.x = (node.x - plot.minX) * s;
        node.y = (node.y - plot.minY) * s;
    }
    plot.extentX = width * s;
    plot.extentY = height * s;
    if (extent <= 0) plot.extentX = plot.extentY = 0;
    return 0;
}

// ---- subtree colours --------------------------------------------------------------------------

void setSubtreeColorMasks(PlotTree& tree, const std::vector<SubtreeColor>& colors) {
    for (PlotNode& n : tree.nodes)
        n.colorsU = n.colorsS = 0;
    // A mask has 64 bits, so further colours are ignored.
    for (size_t i = 0; i < colors.size() && i < 64; ++i)
        for (int v : tree.preorder) {
            PlotNode& n = tree.nodes[size_t(v)];
            if (n.firstChild < 0 &&
                std::find(colors[i].taxa.begin(), colors[i].taxa.end(), n.taxon) != colors[i].taxa.end())
                n.colorsU = n.colorsS = n.colorsU | uint64_t(1) << i;
        }
    const std::vector<int>& pre = tree.preorder;
    for (auto it = pre.rbegin(); it != pre.rend(); ++it) {
        PlotNode& n = tree.nodes[size_t(*it)];
        if (n.firstChild < 0) continue;
        // any collects colours found below some child and twice those found below at least two,
        // where paths of one colour meet. all starts with every bit set, as the intersection over
        // the children needs.
        uint64_t any = 0, twice = 0, all = ~uint64_t(0);
        for (int c = n.firstChild; c >= 0; c = tree.nodes[size_t(c)].nextSib) {
            const PlotNode& child = tree.nodes[size_t(c)];
            twice |= any & child.colorsU;
            any |= child.colorsU;
            all &= child.colorsS;
        }
        n.colorsU = any;
        // The colours certain for this fork: held by every child, or joined here.
        n.colorsS = all | twice;
    }
    // Top down from the first fork.
    int fork = tree.root;
    // Skips single-child nodes such as a root stem. They come before the fork in preorder and keep
    // the plain union from the upward walk.
    while (fork >= 0 && childCount(tree, fork) == 1)
        fork = tree.nodes[size_t(fork)].firstChild;
    if (fork < 0) return;
    bool below = false;
    for (int v : pre) {
        if (v == fork) below = true;
        if (!below) continue;
        PlotNode& n = tree.nodes[size_t(v)];
        // At the top of the tree nothing above can carry a colour on, so only the certain ones
        // remain. A fork that hangs below a further node keeps its union.
        if (v == fork)
            n.colorsU = n.anc < 0 || (tree.addedRoot && n.anc == tree.root) ? n.colorsS : n.colorsU;
        else
            n.colorsU = n.colorsS | (n.colorsU & tree.nodes[size_t(n.anc)].colorsU);
    }
}

// ---- pages ------------------------------------------------------------------------------------

void setPageRectsForTreePlot(PlotData& plot, float paperWidth, float paperHeight, float unitsX,
                             float unitsY) {
    plot.unitsPerInchX = unitsX;
    plot.unitsPerInchY = unitsY;
    // The margins are in inches. The origin is the corner inside the margins, so the paper starts
    // at negative coordinates: paper of 612 by 792 at 72 units per inch with margins of 1 gives a
    // page of 468 by 648 and paper from (-72, -72).
    float hm = float(gPlt.hMargin) * unitsX, vm = float(gPlt.vMargin) * unitsY;
    plot.pageRect = GRectF{0, 0, paperWidth - 2 * hm, paperHeight - 2 * vm};
    plot.paperRect = GRectF{-hm, -vm, paperWidth, paperHeight};
}

// Shrinks the label size in proportion to the room: 50 tips with a line height of 16 need 840, so
// 600 gives size 10. The result lies between 6 and 14, and at 6 the labels may still need more
// than is available.
int autoTaxaSize(int numTips, float lineHeightAt14, float available) {
    float needed = float(numTips) * 1.05f * lineHeightAt14;
    if (available >= needed || needed <= 0) return 14;
    return std::max(6, int(std::floor(14 * available / needed + 0.5f)));
}

// The cell of the k-th tree, counted from 0. Normally rows are filled from left to right; with
// vertical set, columns are filled downwards starting from the rightmost. In 2 rows and 3 columns,
// k = 3 gives row 1, column 0, or else row 1, column 1.
void treeGridCell(int k, int rows, int columns, bool vertical, int* row, int* column) {
    *row = *column = 0;
    if (rows * columns <= 1) return;
    if (!vertical) {
        *row = k / columns;
        *column = k % columns;
    } else {
        *row = k % rows;
        *column = columns - 1 - k / rows;
    }
}

// With multPagePerTree set, several trees share a page; otherwise a tree may spread over a grid of
// pages. Without all, the count is for one tree.
int treePlotPageCount(int numTrees, bool all) {
    int pagesPerTree = gPlt.multPagePerTree ? 1 : gPlt.pageRowsPerTree * gPlt.pageColsPerTree;
    int treesPerPage = gPlt.multPagePerTree ? gPlt.rowsPerPage * gPlt.colsPerPage : 1;
    if (!all) return pagesPerTree > 1 ? pagesPerTree : 1;
    if (pagesPerTree > 1) return numTrees * pagesPerTree;
    // Rounds up, so a partly filled last page counts: 7 trees at 4 per page need 2.
    return (numTrees + treesPerPage - 1) / treesPerPage;
}

// page counts from 1, the results from 0. With 2 by 2 pages per tree, page 7 is tree 1, row 1,
// column 0. The lower bound of 1 guards the divisions against a grid setting of 0.
void pageOfTree(int page, int* tree, int* pageRow, int* pageColumn) {
    int pagesPerTree = std::max(1, gPlt.pageRowsPerTree * gPlt.pageColsPerTree);
    int cols = std::max(1, gPlt.pageColsPerTree);
    *tree = (page - 1) / pagesPerTree;
    int rest = (page - 1) % pagesPerTree;
    *pageRow = rest / cols;
    *pageColumn = rest % cols;
}

// Drops the directory, so the name is relative. data/primates.nex gives primates.pdf, while
// primates.tree gives primates.tree.pdf. A name that merely begins with a dot is kept whole.
std::string treePlotFileName(const std::string& dataFileName) {
    std::string name = dataFileName.empty() ? "untitled" : dataFileName;
    size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    // An extension of up to four characters with its dot, or ".nexus", is
    // replaced; a longer one stays.
    if (dot != std::string::npos && dot > 0) {
        std::string ext = name.substr(dot);
        std::string lower;
        for (char c : ext)
            lower += char(std::tolower(static_cast<unsigned char>(c)));
        if (ext.size() <= 4 || lower == ".nexus") name.erase(dot);
    }
    return name + ".pdf";
}

// Maps unit coordinates to the page, within the cell given by plot.row and plot.column. It
// overwrites the nodes' coordinates, so it may run just once after each layout; a second call
// would scale them again.
void finalTreePlotAdjustments(PlotTree& tree, PlotData& plot) {
    float cellX = float(plot.column) * plot.cellWidth + plot.hMargin;
    float cellY = float(plot.row) * plot.cellHeight + plot.vMargin + plot.titleBand;
    plot.labelX = cellX;
    plot.labelY = cellY + plot.labelAscent;
    plot.originX = cellX + plot.drawX;
    plot.originY = cellY + plot.drawY;
    float sx = plot.drawWidth, sy = plot.drawHeight;
    if ((plot.flags & kPlotFlagUnrooted) != 0) {
        float ex = plot.extentX, ey = plot.extentY, scale;
        // The longer side fills its direction unless the other one would then overflow. A tall
        // plot with ex = 0.5 in an area 200 wide and 600 high would be 300 wide, so the scale
        // drops from 600 to 400.
        if (plot.tall) {
            scale = plot.drawHeight;
            if (plot.drawHeight * ex > plot.drawWidth)
                scale = plot.drawWidth / (plot.drawHeight * ex) * plot.drawHeight;
        } else {
            scale = plot.drawWidth;
            if (plot.drawWidth * ey > plot.drawHeight)
                scale = plot.drawHeight / (plot.drawWidth * ey) * plot.drawWidth;
        }
        // Centres the plot in the room left over; in that example 100 remains above and below.
        plot.originX += (plot.drawWidth - ex * scale) / 2;
        plot.originY += (plot.drawHeight - ey * scale) / 2;
        sx = sy = scale;
    }
    for (int v : tree.preorder) {
        PlotNode& n = tree.nodes[size_t(v)];
        n.x = n.x * sx + plot.originX;
        n.y = n.y * sy + plot.originY;
        if ((plot.flags & kPlotFlagCircle) != 0) {
            n.anchorX = n.anchorX * sx + plot.originX;
            n.anchorY = n.anchorY * sy + plot.originY;
            // Takes the horizontal scale, so it agrees with the node positions when drawWidth
            // equals drawHeight.
            n.radius *= sx;
        }
    }
    // The point (0.5, 0.5) of the layout, about which a circular plot was drawn.
    plot.centerX = 0.5f * sx + plot.originX;
    plot.centerY = 0.5f * sy + plot.originY;
}
