// Tree plots: node coordinates of small trees in each style against values
// worked out by hand, the unrooted layout and its daylight passes, subtree
// colour masks, the page arithmetic, plots of real trees drawn into PDF, SVG
// and PNG and compared with reference images, and trees that cannot be
// drawn as asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "src/gui/tree_plot.h"
#include "tests/src/gui/tree_plot_fixture.h"
#include "tests/zek/gui/image_compare.h"
#include "zek/gui/headless/headless_drawing.h"
#include "zek/gui/headless/headless_printing.h"

namespace {

using tree_plot_test::crossingEdges;
using tree_plot_test::randomTree;
using tree_plot_test::readFile;
using tree_plot_test::readNewick;
using tree_plot_test::starTree;

constexpr double kPi = std::numbers::pi;

class TreePlot : public ::testing::Test {
  protected:
    void SetUp() override { gPlt = TreePlotSettings(); }
    void TearDown() override {
        PlotData none;
        finalizePlotDestination(none);
        gPlt = TreePlotSettings();
    }
};

// Unit-square coordinates: a drawing area of 1 × 1 at the origin.
PlotData unitPlot(int type, bool phylogram) {
    PlotData plot;
    initPlotTypeFlags(plot, type);
    if (phylogram) plot.flags |= kPlotFlagPhylogram;
    plot.drawWidth = plot.drawHeight = 1;
    return plot;
}

const PlotNode& tip(const PlotTree& tree, const std::string& label) {
    for (const PlotNode& n : tree.nodes)
        if (n.firstChild < 0 && n.label == label) return n;
    static PlotNode none;
    ADD_FAILURE() << "no tip " << label;
    return none;
}

// The node whose tips below are exactly these (by label).
const PlotNode& mrca(const PlotTree& tree, std::set<std::string> labels) {
    for (int v : tree.preorder) {
        std::set<std::string> below;
        std::vector<int> stack{v};
        while (!stack.empty()) {
            int u = stack.back();
            stack.pop_back();
            if (tree.nodes[size_t(u)].firstChild < 0) below.insert(tree.nodes[size_t(u)].label);
            for (int c = tree.nodes[size_t(u)].firstChild; c >= 0; c = tree.nodes[size_t(c)].nextSib)
                stack.push_back(c);
        }
        if (below == labels && tree.nodes[size_t(v)].firstChild >= 0) return tree.nodes[size_t(v)];
    }
    static PlotNode none;
    ADD_FAILURE() << "no such clade";
    return none;
}

TEST_F(TreePlot, RootedCoordinatesOfASmallTreeInEachStyle) {
    // ((A:1,B:2):1,C:1), rooted: R above the first fork F, X the fork of A
    // and B.  Depths A 2, B 3, C 1, X 1; tips in preorder A, B, C.
    struct Point {
        const char* node; // a tip's label, or "X", "F", "R"
        double x, y;
    };
    struct Case {
        const char* what;
        int type;
        bool phylogram;
        int extent, origin;
        std::vector<Point> points;
    };
    const double s3 = std::sqrt(3.0);
    const Case cases[] = {
        // Tips spaced by n - 1; x by the depth over the largest depth 3.
        {"rectangular phylogram",
         kPlotRect,
         true,
         0,
         90,
         {{"A", 2 / 3.0, 0},
          {"B", 1, 0.5},
          {"C", 1 / 3.0, 1},
          {"X", 1 / 3.0, 0.25},
          {"F", 0, 0.625},
          {"R", 0, 0.625}}},
        // Tips at 1, each fork one unit left of its leftmost-reaching child.
        {"rectangular cladogram",
         kPlotRect,
         false,
         0,
         90,
         {{"A", 1, 0},
          {"B", 1, 0.5},
          {"C", 1, 1},
          {"X", 2 / 3.0, 0.25},
          {"F", 1 / 3.0, 0.625},
          {"R", 0, 0.625}}},
        // Tips spaced by n, then stretched by n / (n - 1); a fork at
        // 1 - its tips' span and their middle; the root at (0, 0.5) stretched.
        {"slanted",
         kPlotSlant,
         false,
         0,
         90,
         {{"A", 1, 0},
          {"B", 1, 0.5},
          {"C", 1, 1},
          {"X", 2 / 3.0, 0.25},
          {"F", 1 / 3.0, 0.5},
          {"R", 0, 0.75}}},
        // Radius x / 2 about (0.5, 0.5); tips at 0, 120 and 240 degrees
        // clockwise from three o'clock (y grows downwards).
        {"circle phylogram, full circle",
         kPlotCircle,
         true,
         0,
         90,
         {{"A", 0.5 + 1 / 3.0, 0.5},
          {"B", 0.25, 0.5 + s3 / 4},
          {"C", 0.5 - 1 / 12.0, 0.5 - s3 / 12},
          {"X", 0.5 + 1 / 12.0, 0.5 + s3 / 12}}},
        // Half a circle from twelve o'clock: tips at -90, 0 and 90 degrees
        // (n - 1 steps).
        {"circle cladogram, 180 degrees from north",
         kPlotCircle,
         false,
         180,
         0,
         {{"A", 0.5, 0}, {"B", 1, 0.5}, {"C", 0.5, 1}}},
    };
    for (const Case& c : cases) {
        gPlt.extent = c.extent;
        gPlt.origin = c.origin;
        PlotTree tree = readNewick("((A:1,B:2):1,C:1);", true);
        PlotData plot = unitPlot(c.type, c.phylogram);
        std::string message;
        ASSERT_EQ(setPlotCoordinates(tree, plot, &message), 0) << c.what << ": " << message;
        int f = tree.nodes[size_t(tree.root)].firstChild;
        for (const Point& p : c.points) {
            std::string name = p.node;
            const PlotNode& n = name == "R"   ? tree.nodes[size_t(tree.root)]
                                : name == "F" ? tree.nodes[size_t(f)]
                                : name == "X" ? mrca(tree, {"A", "B"})
                                              : tip(tree, name);
            EXPECT_NEAR(n.x, p.x, 1e-6) << c.what << ", " << name;
            EXPECT_NEAR(n.y, p.y, 1e-6) << c.what << ", " << name;
        }
    }
}

TEST_F(TreePlot, SlantedOuterLinesAndCircleHoleAndZeroEdges) {
    // The outer lines of a slanted tree run from the outermost tips to the
    // root; B's line ends at X.
    PlotTree slanted = readNewick("((A:1,B:2):1,C:1);", true);
    PlotData plot = unitPlot(kPlotSlant, false);
    ASSERT_EQ(setPlotCoordinates(slanted, plot, nullptr), 0);
    EXPECT_EQ(tip(slanted, "A").lineOrigin, slanted.root);
    EXPECT_EQ(tip(slanted, "C").lineOrigin, slanted.root);
    EXPECT_EQ(&slanted.nodes[size_t(tip(slanted, "B").lineOrigin)], &mrca(slanted, {"A", "B"}));
    EXPECT_EQ(mrca(slanted, {"A", "B"}).lineOrigin, -1);

    // A circle plot of a tree that is not rooted leaves a hole of a tenth of
    // the radius: the root at 0.1 / 2 from the centre.
    gPlt.extent = 0;
    PlotTree unrooted = readNewick("(A:1,B:1,(C:1,D:1):1);", false);
    plot = unitPlot(kPlotCircle, false);
    ASSERT_EQ(setPlotCoordinates(unrooted, plot, nullptr), 0);
    const PlotNode& root = unrooted.nodes[size_t(unrooted.root)];
    EXPECT_NEAR(std::hypot(root.x - 0.5, root.y - 0.5), 0.05, 1e-6);
    EXPECT_NEAR(std::hypot(tip(unrooted, "A").x - 0.5, tip(unrooted, "A").y - 0.5), 0.5, 1e-6);

    // A phylogram merges an internal edge of length 0 into its parent; a
    // terminal edge of length 0 stays.
    PlotTree zero = readNewick("(((A:1,B:0):0,C:1):1,D:1);", true);
    contractZeroEdges(zero);
    EXPECT_EQ(childCount(zero, zero.nodes[size_t(zero.nodes[size_t(zero.root)].firstChild)].firstChild), 3);
    EXPECT_EQ(countTips(zero), 4);
    EXPECT_EQ(tip(zero, "B").brlen, 0);
}

// The angular extents of the subtrees about each internal node, and the
// spread (largest minus smallest) of the gaps between neighbouring ones.
double largestDaylightDifference(const PlotTree& tree) {
    double largest = 0;
    for (int v : tree.preorder) {
        const PlotNode& node = tree.nodes[size_t(v)];
        if (node.firstChild < 0) continue;
        std::vector<std::vector<int>> sides;
        std::vector<int> heads;
        std::vector<bool> inside(tree.nodes.size(), false);
        for (int c = node.firstChild; c >= 0; c = tree.nodes[size_t(c)].nextSib) {
            std::vector<int> members, stack{c};
            while (!stack.empty()) {
                int u = stack.back();
                stack.pop_back();
                members.push_back(u);
                inside[size_t(u)] = true;
                for (int k = tree.nodes[size_t(u)].firstChild; k >= 0; k = tree.nodes[size_t(k)].nextSib)
                    stack.push_back(k);
            }
            sides.push_back(members);
            heads.push_back(c);
        }
        if (node.anc >= 0) {
            std::vector<int> members;
            for (int u : tree.preorder)
                if (!inside[size_t(u)] && u != v) members.push_back(u);
            sides.push_back(members);
            heads.push_back(node.anc);
        }
        std::vector<std::pair<double, double>> arcs; // start, width
        for (size_t i = 0; i < sides.size(); ++i) {
            auto angle = [&](int u) {
                return std::atan2(tree.nodes[size_t(u)].y - node.y, tree.nodes[size_t(u)].x - node.x);
            };
            double head = angle(heads[i]), lo = 0, hi = 0;
            for (int u : sides[i]) {
                double d = std::remainder(angle(u) - head, 2 * kPi);
                lo = std::min(lo, d);
                hi = std::max(hi, d);
            }
            arcs.emplace_back(head + lo, hi - lo);
        }
        if (arcs.size() < 2) continue;
        for (auto& a : arcs)
            a.first = std::fmod(a.first + 4 * kPi, 2 * kPi);
        std::sort(arcs.begin(), arcs.end());
        double least = 1e9, most = -1e9;
        for (size_t i = 0; i < arcs.size(); ++i) {
            const auto& a = arcs[i];
            const auto& b = arcs[(i + 1) % arcs.size()];
            double gap = b.first - (a.first + a.second);
            if (i + 1 == arcs.size()) gap += 2 * kPi;
            least = std::min(least, gap);
            most = std::max(most, gap);
        }
        largest = std::max(largest, most - least);
    }
    return largest;
}

TEST_F(TreePlot, UnrootedLayoutCentreOrderAndDaylightPasses) {
    // A pectinate tree of 6 tips with a basal trichotomy: the nodes above 3
    // and above 4 tips both score 6; the one above 3, met first children
    // before parents, becomes the centre.
    PlotTree pectinate = readNewick("(A:1,B:1,(C:1,(D:1,(E:1,F:1):1):1):1);", false);
    orderUnrootedTree(pectinate);
    EXPECT_EQ(pectinate.nodes[size_t(pectinate.root)].tips, 6);
    std::set<std::string> centreKids;
    for (int c = pectinate.nodes[size_t(pectinate.root)].firstChild; c >= 0;
         c = pectinate.nodes[size_t(c)].nextSib)
        centreKids.insert(pectinate.nodes[size_t(c)].firstChild < 0 ? pectinate.nodes[size_t(c)].label
                                                                    : "fork");
    EXPECT_EQ(centreKids, (std::set<std::string>{"D", "fork"}));

    struct Case {
        const char* what;
        PlotTree tree;
        bool phylogram;
        double bound; // of the largest daylight difference after the passes
    };
    Case cases[] = {
        // The passes stop once no subtree turns by uConverge (0.1 rad).
        {"5 taxa", readNewick("(A:0.1,B:0.2,(C:0.3,(D:0.1,E:0.2):0.15):0.05);", false), true, 0.1},
        {"20 taxa", randomTree(20, 11, false), true, 0.2},
        {"20 taxa, cladogram", randomTree(20, 12, false), false, 0.2},
    };
    for (Case& c : cases) {
        gPlt.uConverge = 0.1;
        gPlt.uMaxPass = 20;
        PlotData plot;
        plot.drawWidth = 400;
        plot.drawHeight = 300;
        PlotTree first = c.tree;
        orderUnrootedTree(first);
        ASSERT_EQ(startUnrootedPlot(first, c.phylogram, nullptr), 0);
        double before = largestDaylightDifference(first);
        orderUnrootedTree(c.tree);
        int passes = 0;
        double turn = 0;
        std::string message;
        ASSERT_EQ(prepareUnrootedPlot(c.tree, plot, c.phylogram, &message, &passes, &turn), 0) << message;
        double after = largestDaylightDifference(c.tree);
        std::printf(
            "%s: largest daylight difference %.4f rad before the passes, %.4f after %d passes (last turn "
            "%.4f)\n",
            c.what, before, after, passes, turn);
        RecordProperty(std::string(c.what) + " daylight difference", std::to_string(after));
        EXPECT_EQ(crossingEdges(c.tree), 0) << c.what;
        EXPECT_LE(after, c.bound) << c.what;
        EXPECT_LE(after, before + 1e-9) << c.what;
        EXPECT_LE(passes, gPlt.uMaxPass);
        // Normalised into the unit square, the larger extent 1.
        EXPECT_NEAR(std::max(plot.extentX, plot.extentY), 1, 1e-5) << c.what;

        // Run on with a finer threshold, the daylight evens out further.
        gPlt.uConverge = 1e-4;
        gPlt.uMaxPass = 200;
        PlotTree fine = c.tree;
        orderUnrootedTree(fine);
        ASSERT_EQ(prepareUnrootedPlot(fine, plot, c.phylogram, nullptr, &passes, &turn), 0);
        double finer = largestDaylightDifference(fine);
        std::printf("%s: %.5f rad after %d passes with uConverge 1e-4\n", c.what, finer, passes);
        EXPECT_LE(finer, after + 1e-9) << c.what;
        EXPECT_EQ(crossingEdges(fine), 0) << c.what;
    }
}

// One equal-daylight pass as defined, node by node: about every internal
// node in preorder, every node's angle is taken, each subtree's extent is
// scanned over all its nodes, and the subtrees after the first are turned
// to leave equal daylight between them.  Positions in x, y.
double referenceDaylightPass(const PlotTree& tree, std::vector<double>& x, std::vector<double>& y) {
    auto wrap02 = [](double a) {
        a = std::fmod(a, 2 * kPi);
        if (a < 0) a += 2 * kPi;
        return a >= 2 * kPi ? 0 : a;
    };
    auto wrapPi = [](double a) {
        a = std::fmod(a + kPi, 2 * kPi);
        if (a < 0) a += 2 * kPi;
        return a - kPi;
    };
    const std::vector<int>& pre = tree.preorder;
    std::vector<size_t> position(tree.nodes.size()), size(tree.nodes.size());
    for (size_t i = 0; i < pre.size(); ++i)
        position[size_t(pre[i])] = i;
    for (auto it = pre.rbegin(); it != pre.rend(); ++it) {
        size[size_t(*it)] = 1;
        for (int c = tree.nodes[size_t(*it)].firstChild; c >= 0; c = tree.nodes[size_t(c)].nextSib)
            size[size_t(*it)] += size[size_t(c)];
    }
    std::vector<double> r(tree.nodes.size()), th(tree.nodes.size());
    double largest = 0;
    for (int v : pre) {
        if (tree.nodes[size_t(v)].firstChild < 0) continue;
        double vx = x[size_t(v)], vy = y[size_t(v)];
        for (int u : pre) {
            double dx = x[size_t(u)] - vx, dy = y[size_t(u)] - vy;
            r[size_t(u)] = std::hypot(dx, dy);
            th[size_t(u)] = r[size_t(u)] <= 1e-10 ? 0 : wrap02(std::atan2(dy, dx));
        }
        struct Side {
            size_t from, to;
            bool outside;
            double start, end, width;
        };
        auto measure = [&](Side& s, int head) {
            double lo = 0, hi = 0;
            for (size_t i = 0; i < pre.size(); ++i) {
                if ((i >= s.from && i < s.to) == s.outside) continue;
                double d = wrapPi(th[size_t(pre[i])] - th[size_t(head)]);
                lo = std::min(lo, d);
                hi = std::max(hi, d);
            }
            s.start = wrap02(th[size_t(head)] + lo);
            s.end = wrap02(th[size_t(head)] + hi);
            s.width = hi - lo;
        };
        std::vector<Side> sides;
        int anc = tree.nodes[size_t(v)].anc;
        if (anc >= 0) {
            Side s{position[size_t(v)], position[size_t(v)] + size[size_t(v)], true, 0, 0, 0};
            measure(s, anc);
            sides.push_back(s);
        }
        for (int w = tree.nodes[size_t(v)].firstChild; w >= 0; w = tree.nodes[size_t(w)].nextSib) {
            Side s{position[size_t(w)], position[size_t(w)] + size[size_t(w)], false, 0, 0, 0};
            measure(s, w);
            sides.push_back(s);
        }
        double widths = 0;
        for (const Side& s : sides)
            widths += s.width;
        double daylight = (2 * kPi - widths) / double(sides.size());
        if (daylight > 0) {
            double previousEnd = sides[0].end;
            for (size_t i = 1; i < sides.size(); ++i) {
                double turn = wrap02(previousEnd + daylight - sides[i].start);
                for (size_t j = sides[i].from; j < sides[i].to; ++j)
                    th[size_t(pre[j])] += turn;
                largest = std::max(largest, std::min(turn, 2 * kPi - turn));
                previousEnd = wrap02(sides[i].end + turn);
            }
        }
        for (int u : pre) {
            x[size_t(u)] = r[size_t(u)] * std::cos(th[size_t(u)]);
            y[size_t(u)] = r[size_t(u)] * std::sin(th[size_t(u)]);
        }
    }
    return largest;
}

TEST_F(TreePlot, DaylightPassesFromHullsMatchTheNodeByNodeDefinition) {
    // The passes take each subtree's extent from convex hulls, split where
    // the hull does not show the extremes; the layout must be the one that
    // scanning every node gives, pass after pass.
    std::string pectinate = "(A:0.3";
    for (int i = 0; i < 30; ++i)
        pectinate = "(" + pectinate + ",t" + std::to_string(i) + ":0." + std::to_string(1 + i % 7) + ")";
    pectinate += ",B:0.2,C:0.1);";
    struct Case {
        const char* what;
        PlotTree tree;
        bool phylogram;
    };
    Case cases[] = {
        {"5 taxa", readNewick("(A:0.1,B:0.2,(C:0.3,(D:0.1,E:0.2):0.15):0.05);", false), true},
        {"20 taxa", randomTree(20, 11, false), true},
        {"300 taxa", randomTree(300, 4, false), true},
        {"300 taxa, cladogram", randomTree(300, 6, false), false},
        {"pectinate, 33 taxa", readNewick(pectinate, false), true},
        {"zero-length edges and a polytomy",
         readNewick("(A:0.1,(B:0,C:0,(D:0.2,E:0):0):0.3,(F:0.1,G:0.1,H:0.1,I:0.2):0.1,J:0);", false), true},
        {"100 taxa of a real size",
         readNewick(readFile(std::string(VORN_TEST_DATA_DIR) + "/gui/random100.tre"), false), true},
    };
    for (Case& c : cases) {
        orderUnrootedTree(c.tree);
        ASSERT_EQ(startUnrootedPlot(c.tree, c.phylogram, nullptr), 0) << c.what;
        std::vector<double> x(c.tree.nodes.size()), y(c.tree.nodes.size());
        for (int v : c.tree.preorder) {
            x[size_t(v)] = c.tree.nodes[size_t(v)].x;
            y[size_t(v)] = c.tree.nodes[size_t(v)].y;
        }
        double span = 0;
        for (int v : c.tree.preorder)
            span = std::max(span, std::hypot(x[size_t(v)], y[size_t(v)]));
        PlotTree fast = c.tree;
        for (int pass = 1; pass <= 6; ++pass) {
            double expectedTurn = referenceDaylightPass(c.tree, x, y);
            double turn = -1;
            ASSERT_EQ(equalDaylightPasses(fast, 1, 0, &turn), 1);
            EXPECT_NEAR(turn, expectedTurn, 1e-6) << c.what << ", pass " << pass;
            // Both relative to the centre (the reference moves the origin).
            int root = c.tree.root;
            double worst = 0;
            for (int v : c.tree.preorder) {
                double dx =
                    (fast.nodes[size_t(v)].x - fast.nodes[size_t(root)].x) - (x[size_t(v)] - x[size_t(root)]);
                double dy =
                    (fast.nodes[size_t(v)].y - fast.nodes[size_t(root)].y) - (y[size_t(v)] - y[size_t(root)]);
                worst = std::max(worst, std::hypot(dx, dy));
            }
            EXPECT_LT(worst, 1e-5 * span) << c.what << ", pass " << pass;
            // The next pass starts from the same points.
            for (int v : c.tree.preorder) {
                x[size_t(v)] = fast.nodes[size_t(v)].x;
                y[size_t(v)] = fast.nodes[size_t(v)].y;
            }
        }
    }
}

TEST_F(TreePlot, UnrootedFinalTurnLinesUpTheTwoMostDistantTips) {
    struct Case {
        const char* what;
        bool rotatedLabels;
        float width, height;
        bool vertical; // the two most distant tips one above the other
    };
    for (const Case& c :
         {Case{"unrotated labels", false, 400, 300, true}, Case{"tall area", true, 200, 300, true},
          Case{"rotated labels, wide area", true, 400, 300, false}}) {
        PlotTree tree = readNewick("(A:0.1,B:0.2,(C:0.3,(D:0.1,E:0.2):0.15):0.05);", false);
        orderUnrootedTree(tree);
        PlotData plot;
        if (c.rotatedLabels) plot.flags |= kPlotFlagRotateLabels;
        plot.drawWidth = c.width;
        plot.drawHeight = c.height;
        ASSERT_EQ(prepareUnrootedPlot(tree, plot, true, nullptr), 0);
        double best = -1, dx = 0, dy = 0;
        for (const PlotNode& a : tree.nodes)
            for (const PlotNode& b : tree.nodes)
                if (a.firstChild < 0 && b.firstChild < 0 && a.label != b.label && !a.label.empty() &&
                    !b.label.empty()) {
                    double d = std::hypot(a.x - b.x, a.y - b.y);
                    if (d > best) best = d, dx = a.x - b.x, dy = a.y - b.y;
                }
        if (c.vertical)
            EXPECT_NEAR(dx, 0, 1e-5) << c.what;
        else
            EXPECT_NEAR(dy, 0, 1e-5) << c.what;
        EXPECT_EQ(plot.tall, c.vertical) << c.what;
    }
    // With no passes the first layout stays: tips at equal angles.
    gPlt.uMaxPass = 0;
    PlotTree tree = readNewick("(A:1,B:1,C:1,D:1);", false);
    orderUnrootedTree(tree);
    PlotData plot;
    int passes = -1;
    ASSERT_EQ(prepareUnrootedPlot(tree, plot, true, nullptr, &passes), 0);
    EXPECT_EQ(passes, 0);
    EXPECT_NEAR(std::hypot(tip(tree, "A").x - tip(tree, "C").x, tip(tree, "A").y - tip(tree, "C").y), 1,
                1e-5);
}

TEST_F(TreePlot, SubtreeColourMasksStartAtTheCommonAncestor) {
    // ((A,B),(C,(D,E))): colour 0 on A and B, colour 1 on D and E, colour
    // 2 on B and D (shared branches down to both from the first fork).
    std::vector<SubtreeColor> colors = {{1, 0, 0, {0, 1}}, {0, 0, 1, {3, 4}}, {0, 1, 0, {1, 3}}};
    struct Case {
        const char* what;
        bool rooted;
        uint64_t a, b, c, d, e, ab, cde, de;
    };
    for (const Case& k : {
             // Without a root above the first fork a colour starts at the
             // common ancestor of its tips: colour 0 not above AB, colour 1
             // not above DE; colour 2 runs through the first fork.
             Case{"not rooted", false, 0b001, 0b101, 0, 0b110, 0b010, 0b100, 0b100, 0b100},
             // A root above the first fork gives the fork every colour below
             // it: each coloured tip's path up to the fork is coloured.
             Case{"rooted", true, 0b001, 0b101, 0, 0b110, 0b010, 0b101, 0b110, 0b110},
         }) {
        PlotTree tree = readNewick("((A:1,B:1):1,(C:1,(D:1,E:1):1):1);", k.rooted);
        setSubtreeColorMasks(tree, colors);
        auto edge = [&](const PlotNode& n) { return n.colorsU & tree.nodes[size_t(n.anc)].colorsU; };
        EXPECT_EQ(edge(tip(tree, "A")), k.a) << k.what;
        EXPECT_EQ(edge(tip(tree, "B")), k.b) << k.what;
        EXPECT_EQ(edge(tip(tree, "C")), k.c) << k.what;
        EXPECT_EQ(edge(tip(tree, "D")), k.d) << k.what;
        EXPECT_EQ(edge(tip(tree, "E")), k.e) << k.what;
        EXPECT_EQ(edge(mrca(tree, {"A", "B"})), k.ab) << k.what;
        EXPECT_EQ(edge(mrca(tree, {"C", "D", "E"})), k.cde) << k.what;
        EXPECT_EQ(edge(mrca(tree, {"D", "E"})), k.de) << k.what;
    }
}

TEST_F(TreePlot, PageGridsCountsNamesSizesAndScaleBarValues) {
    // Trees on a 2 × 3 grid filled column by column from the right.
    const int expected[][2] = {{0, 2}, {1, 2}, {0, 1}, {1, 1}, {0, 0}, {1, 0}};
    for (int k = 0; k < 6; ++k) {
        int row = -1, column = -1;
        treeGridCell(k, 2, 3, true, &row, &column);
        EXPECT_EQ(row, expected[k][0]) << k;
        EXPECT_EQ(column, expected[k][1]) << k;
    }
    int row = -1, column = -1;
    treeGridCell(4, 2, 3, false, &row, &column);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 1);

    struct CountCase {
        bool treesPerPage;
        int rows, columns, trees;
        bool all;
        int pages;
    };
    for (const CountCase& c : {CountCase{true, 2, 2, 10, true, 3}, CountCase{true, 1, 1, 10, true, 10},
                               CountCase{false, 2, 2, 1, false, 4}, CountCase{false, 2, 2, 3, true, 12},
                               CountCase{true, 2, 2, 10, false, 1}}) {
        gPlt.multPagePerTree = c.treesPerPage;
        gPlt.rowsPerPage = gPlt.pageRowsPerTree = c.rows;
        gPlt.colsPerPage = gPlt.pageColsPerTree = c.columns;
        EXPECT_EQ(treePlotPageCount(c.trees, c.all), c.pages) << c.rows << "x" << c.columns << " " << c.trees;
    }
    gPlt.pageRowsPerTree = 2;
    gPlt.pageColsPerTree = 3;
    int t = -1, pr = -1, pc = -1;
    pageOfTree(11, &t, &pr, &pc);
    EXPECT_EQ(t, 1);
    EXPECT_EQ(pr, 1);
    EXPECT_EQ(pc, 1);

    for (auto [data, pdf] :
         std::vector<std::pair<std::string, std::string>>{{"primates.nex", "primates.pdf"},
                                                          {"primates.NEXUS", "primates.pdf"},
                                                          {"primates.phylip", "primates.phylip.pdf"},
                                                          {"/data/set/primates.nex", "primates.pdf"},
                                                          {"", "untitled.pdf"}})
        EXPECT_EQ(treePlotFileName(data), pdf) << data;

    // 14 points shrink to fit, never below 6.
    EXPECT_EQ(autoTaxaSize(10, 16, 720), 14);
    EXPECT_EQ(autoTaxaSize(100, 16, 720), int(std::floor(14 * 720 / (100 * 1.05 * 16) + 0.5)));
    EXPECT_EQ(autoTaxaSize(5000, 16, 720), 6);

    EXPECT_NEAR(scaleBarValue(0.07), 0.05, 1e-12);
    EXPECT_NEAR(scaleBarValue(0.012), 0.01, 1e-12);
    EXPECT_NEAR(scaleBarValue(3.4), 5, 1e-12);
    EXPECT_NEAR(scaleBarValue(2.9), 1, 1e-12);
    EXPECT_EQ(scaleBarText(0.05, kScaleSubstitutionsPerSite), "0.05 substitutions/site");
    EXPECT_EQ(scaleBarText(1, kScaleChanges), "1 change");
    EXPECT_EQ(scaleBarText(5, kScaleLengthUnits), "5 length units");
    EXPECT_EQ(scaleBarText(1, kScaleChangesPerCharacter), "1 change/character");
}

// ---- drawing ------------------------------------------------------------------------------------

struct Drawn {
    int result = 0;
    std::string message;
    PlotData plot;
    PlotTree tree; // as laid out for the last page
};

// Draws the tree on pages of width × height points (or units, of which a
// destination of unitsPerInch has so many an inch) into path, every page of
// a tree spread over several pages (PDF: one page each; otherwise the page
// given).
Drawn drawTree(const PlotTree& source, HlImageKind kind, const std::string& path, double width, double height,
               PlotData plot, const char* label = nullptr, int onlyRow = 0, int onlyColumn = 0,
               float unitsPerInch = 0) {
    Drawn d;
    DrawContext* c = hlCreateImageContext(kind, path, width, height, 1);
    if (c == nullptr) {
        d.result = -1;
        return d;
    }
    c->unitsPerInchX = c->unitsPerInchY = unitsPerInch;
    int rows = gPlt.multPagePerTree ? 1 : gPlt.pageRowsPerTree,
        columns = gPlt.multPagePerTree ? 1 : gPlt.pageColsPerTree;
    bool all = kind == HlImageKind::Pdf;
    bool firstPage = true;
    for (int r = 0; r < rows; ++r)
        for (int col = 0; col < columns; ++col) {
            if (!all && (r != onlyRow || col != onlyColumn)) continue;
            if (!firstPage) hlNextImagePage(c);
            firstPage = false;
            std::vector<PlotTree> trees{source};
            std::vector<std::string> labels;
            if (label != nullptr) labels.push_back(label);
            d.plot = plot;
            d.result = plotTreePage(c, trees, 0, d.plot, r, col, labels, &d.message);
            d.tree = trees[0];
        }
    if (hlCloseImageContext(c) != 0 && d.result == 0) d.result = -2;
    return d;
}

PlotData plotWithLengths() {
    PlotData plot;
    plot.flags = kPlotFlagBrlensAvailable | kPlotFlagEdgeValuesAvailable;
    return plot;
}

void expectLikeReference(const std::string& png, const std::string& name) {
    ImageDifference d = compareImages(png, referenceImage(name, png));
    ASSERT_TRUE(d.loaded) << name;
    ASSERT_TRUE(d.sameSize) << name;
    EXPECT_LT(d.differingShare, 0.004) << name;
    EXPECT_LT(d.meanDifference, 1.5) << name;
}

// The horizontal lines of an SVG drawn by cairo: "M x y L x2 y" paths.
struct Segment {
    double x1, y1, x2, y2;
};
std::vector<Segment> svgSegments(const std::string& svg) {
    std::vector<Segment> segments;
    for (size_t at = svg.find(" d=\"M "); at != std::string::npos; at = svg.find(" d=\"M ", at + 1)) {
        Segment s{};
        if (std::sscanf(svg.c_str() + at, " d=\"M %lf %lf L %lf %lf", &s.x1, &s.y1, &s.x2, &s.y2) == 4)
            segments.push_back(s);
    }
    return segments;
}

// What overlaps in a drawn plot: taxon labels that run over a branch
// (each branch a segment, arcs of circle plots as short chords) or over
// another label, and labels that leave the paper.  Label boxes are the
// drawn text's run and height, less a quarter point all round so that
// boxes that only touch do not count.
struct Overlaps {
    int labelOnBranch = 0, labelOnLabel = 0, offPaper = 0;
    std::string first;
    int total() const { return labelOnBranch + labelOnLabel + offPaper; }
};

Overlaps findOverlaps(const Drawn& d, double paperWidth, double paperHeight) {
    struct Pt {
        double x, y;
    };
    struct Quad {
        Pt p[4];
        int tip;
    };
    const PlotTree& t = d.tree;
    std::vector<Quad> quads;
    for (const LabelBox& b : d.plot.labelBoxes) {
        double c = std::cos(b.angle), s = std::sin(b.angle), shrink = 0.25;
        auto at = [&](double along, double down) {
            return Pt{b.x + along * c - down * s, b.y + along * s + down * c};
        };
        double w = std::max(0.0, double(b.width) - shrink);
        double up = -double(b.ascent) + shrink, down = double(b.descent) - shrink;
        quads.push_back(Quad{{at(shrink, up), at(w, up), at(w, down), at(shrink, down)}, b.tip});
    }
    std::vector<std::pair<Pt, Pt>> segments;
    bool circle = (d.plot.flags & kPlotFlagCircle) != 0;
    for (int v : t.preorder) {
        const PlotNode& n = t.nodes[size_t(v)];
        if (n.anc < 0) continue;
        const PlotNode& a = t.nodes[size_t(n.anc)];
        if (circle)
            segments.push_back({{n.anchorX, n.anchorY}, {n.x, n.y}});
        else if ((d.plot.flags & kPlotFlagRect) != 0)
            segments.push_back({{a.x, n.y}, {n.x, n.y}});
        else if ((d.plot.flags & kPlotFlagSlant) != 0 && n.lineOrigin >= 0)
            segments.push_back(
                {{t.nodes[size_t(n.lineOrigin)].x, t.nodes[size_t(n.lineOrigin)].y}, {n.x, n.y}});
        else if ((d.plot.flags & kPlotFlagSlant) == 0)
            segments.push_back({{a.x, a.y}, {n.x, n.y}});
    }
    for (int v : t.preorder) {
        const PlotNode& n = t.nodes[size_t(v)];
        int first = n.firstChild, last = lastChild(t, v);
        if (first < 0 || first == last) continue;
        if ((d.plot.flags & kPlotFlagRect) != 0) {
            segments.push_back({{n.x, t.nodes[size_t(first)].y}, {n.x, t.nodes[size_t(last)].y}});
        } else if (circle) {
            double a1 = t.nodes[size_t(first)].angle, a2 = t.nodes[size_t(last)].angle;
            int steps = 32;
            for (int k = 0; k < steps; ++k) {
                double u1 = a1 + (a2 - a1) * k / steps, u2 = a1 + (a2 - a1) * (k + 1) / steps;
                segments.push_back(
                    {{d.plot.centerX + n.radius * std::cos(u1), d.plot.centerY + n.radius * std::sin(u1)},
                     {d.plot.centerX + n.radius * std::cos(u2), d.plot.centerY + n.radius * std::sin(u2)}});
            }
        }
    }
    auto inside = [](const Quad& q, Pt p) {
        int sign = 0;
        for (int i = 0; i < 4; ++i) {
            Pt a = q.p[i], b = q.p[(i + 1) % 4];
            double cr = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
            int sg = cr > 0 ? 1 : cr < 0 ? -1 : 0;
            if (sg == 0) continue;
            if (sign == 0) sign = sg;
            if (sg != sign) return false;
        }
        return true;
    };
    auto crosses = [](Pt a, Pt b, Pt c, Pt e) {
        return tree_plot_test::segmentsCross(a.x, a.y, b.x, b.y, c.x, c.y, e.x, e.y);
    };
    auto quadHitsSegment = [&](const Quad& q, Pt a, Pt b) {
        if (inside(q, a) || inside(q, b)) return true;
        for (int i = 0; i < 4; ++i)
            if (crosses(q.p[i], q.p[(i + 1) % 4], a, b)) return true;
        return false;
    };
    Overlaps o;
    auto note = [&](const std::string& what) {
        if (o.first.empty()) o.first = what;
    };
    for (const Quad& q : quads) {
        for (const Pt& p : q.p)
            if (p.x < 0 || p.y < 0 || p.x > paperWidth || p.y > paperHeight) {
                ++o.offPaper;
                note(t.nodes[size_t(q.tip)].label + " leaves the paper");
                break;
            }
        for (const auto& [a, b] : segments)
            if (quadHitsSegment(q, a, b)) {
                ++o.labelOnBranch;
                note(t.nodes[size_t(q.tip)].label + " runs over a branch");
                break;
            }
    }
    for (size_t i = 0; i < quads.size(); ++i)
        for (size_t j = i + 1; j < quads.size(); ++j) {
            bool hit = false;
            for (int k = 0; k < 4 && !hit; ++k)
                hit = quadHitsSegment(quads[j], quads[i].p[k], quads[i].p[(k + 1) % 4]);
            if (hit) {
                ++o.labelOnLabel;
                note(t.nodes[size_t(quads[i].tip)].label + " runs over " +
                     t.nodes[size_t(quads[j].tip)].label);
            }
        }
    return o;
}

TEST_F(TreePlot, TwelveTaxaWithBranchLengthsAndSupportIntoPdfSvgAndPng) {
    // The maximum-likelihood tree of 12 vertebrates of iqtree-example.phy
    // with ultrafast bootstrap support (IQ-TREE 2.0.7: -m GTR+G -B 1000
    // --seed 1).
    PlotTree tree = readNewick(readFile(std::string(VORN_TEST_DATA_DIR) + "/gui/vertebrates12.tre"), false);
    ASSERT_EQ(countTips(tree), 12);
    PlotData plot = plotWithLengths();
    plot.flags |= kPlotFlagDrawEdgeValues;
    plot.consensusTree = true; // the edges show support values
    plot.scaleUnit = kScaleSubstitutionsPerSite;
    gPlt.showTitle = true;
    std::snprintf(gPlt.titleText, sizeof gPlt.titleText, "%s", "Vertebrates, 12 taxa");
    std::string dir = testScratchDir();
    Drawn drawn;
    for (auto [kind, name] :
         {std::pair{HlImageKind::Pdf, "/tree12.pdf"}, std::pair{HlImageKind::Svg, "/tree12.svg"},
          std::pair{HlImageKind::Png, "/tree12.png"}}) {
        drawn = drawTree(tree, kind, dir + name, 500, 400, plot, "Tree 1");
        ASSERT_EQ(drawn.result, 0) << drawn.message;
        Overlaps overlaps = findOverlaps(drawn, 500, 400);
        EXPECT_EQ(overlaps.total(), 0) << overlaps.first;
    }
    expectLikeReference(dir + "/tree12.png", "tree_plot_12.png");
    EXPECT_EQ(readFile(dir + "/tree12.pdf").rfind("%PDF-", 0), 0u);

    // The scale bar: mean branch length 0.14 gives 0.1; its length is 0.1 of
    // the width that the longest root-to-tip path takes.
    double sum = 0, longestPath = 0;
    int edges = 0;
    const PlotTree& laid = drawn.tree;
    for (int v : laid.preorder) {
        const PlotNode& n = laid.nodes[size_t(v)];
        if (n.anc < 0) continue;
        sum += n.brlen;
        ++edges;
        double path = 0;
        for (int u = v; laid.nodes[size_t(u)].anc >= 0; u = laid.nodes[size_t(u)].anc)
            path += laid.nodes[size_t(u)].brlen;
        longestPath = std::max(longestPath, path);
    }
    double value = scaleBarValue(sum / edges);
    EXPECT_NEAR(value, 0.1, 1e-12);
    double expected = value / longestPath * drawn.plot.drawWidth;
    bool found = false;
    for (const Segment& s : svgSegments(readFile(dir + "/tree12.svg")))
        if (std::fabs(s.y1 - s.y2) < 1e-6 && std::fabs(std::fabs(s.x2 - s.x1) - expected) < 0.05 &&
            s.y1 > drawn.plot.originY + drawn.plot.drawHeight)
            found = true;
    EXPECT_TRUE(found) << "no bar of " << expected << " points below the tree in the SVG";
}

TEST_F(TreePlot, HundredTaxaCircularAndUnrooted) {
    // A random tree of 100 taxa (IQ-TREE 2.0.7: -r 100 --seed 7).  Drawn as
    // cladograms (every tip at the rim of the circle; the unrooted tree of
    // equal edges), nothing runs over a branch or off the paper; the circle
    // has no label over another either.  As phylograms the short terminal
    // edges of this tree put tips inside the tree, and their labels over
    // branches: those plots are drawn and their overlaps only counted.
    PlotTree tree = readNewick(readFile(std::string(VORN_TEST_DATA_DIR) + "/gui/random100.tre"), false);
    ASSERT_EQ(countTips(tree), 100);
    std::string dir = testScratchDir();
    struct Case {
        int type;
        const char* name;
        double page;
        bool phylogram;
        int labelsOnLabels; // at most
    };
    for (const Case& c : {Case{kPlotCircle, "tree100_circle", 600, false, 0},
                          Case{kPlotUnrooted, "tree100_unrooted", 800, false, 3},
                          Case{kPlotCircle, "tree100_circle_phylogram", 600, true, -1},
                          Case{kPlotUnrooted, "tree100_unrooted_phylogram", 800, true, -1}}) {
        gPlt.type = c.type;
        gPlt.phylogram = c.phylogram;
        for (auto [kind, ext] : {std::pair{HlImageKind::Pdf, ".pdf"}, std::pair{HlImageKind::Svg, ".svg"},
                                 std::pair{HlImageKind::Png, ".png"}}) {
            std::string name = dir + "/" + c.name + ext;
            Drawn drawn = drawTree(tree, kind, name, c.page, c.page, plotWithLengths());
            ASSERT_EQ(drawn.result, 0) << drawn.message;
            if (c.type == kPlotUnrooted) EXPECT_EQ(crossingEdges(drawn.tree), 0) << c.name;
            if (kind == HlImageKind::Svg && c.phylogram) {
                // The scale bar against the branches: every radial line (circle)
                // or edge (unrooted) is drawn at one scale of its length; the
                // bar in the SVG is its value at that scale.
                const PlotTree& laid = drawn.tree;
                std::vector<double> scales;
                double sum = 0;
                int edges = 0;
                for (int v : laid.preorder) {
                    const PlotNode& n = laid.nodes[size_t(v)];
                    if (n.anc < 0) continue;
                    sum += n.brlen;
                    ++edges;
                    const PlotNode& a = laid.nodes[size_t(n.anc)];
                    double drawnLength = c.type == kPlotCircle ? std::hypot(n.x - n.anchorX, n.y - n.anchorY)
                                                               : std::hypot(n.x - a.x, n.y - a.y);
                    if (n.brlen > 0.05) scales.push_back(drawnLength / n.brlen);
                }
                std::sort(scales.begin(), scales.end());
                ASSERT_FALSE(scales.empty());
                EXPECT_NEAR(scales.front(), scales.back(), 1e-3 * scales.back()) << c.name << ": one scale";
                double value = scaleBarValue(sum / edges);
                double expected = value * scales[scales.size() / 2];
                const PlotData& p = drawn.plot;
                double foot = p.vMargin + p.titleBand + p.labelBand + p.freeHeight;
                bool found = false;
                for (const Segment& seg : svgSegments(readFile(name)))
                    if (std::fabs(seg.y1 - seg.y2) < 1e-6 && seg.y1 > foot &&
                        std::fabs(std::fabs(seg.x2 - seg.x1) - expected) < 0.05)
                        found = true;
                EXPECT_TRUE(found) << c.name << ": no bar of " << expected << " points (" << value << ")";
            }
            if (kind != HlImageKind::Png) continue;
            Overlaps overlaps = findOverlaps(drawn, c.page, c.page);
            std::printf("%s: %d labels over branches, %d over labels, %d off the paper\n", c.name,
                        overlaps.labelOnBranch, overlaps.labelOnLabel, overlaps.offPaper);
            if (c.labelsOnLabels < 0) continue;
            EXPECT_EQ(overlaps.labelOnBranch, 0) << c.name << ": " << overlaps.first;
            EXPECT_EQ(overlaps.offPaper, 0) << c.name << ": " << overlaps.first;
            EXPECT_LE(overlaps.labelOnLabel, c.labelsOnLabels) << c.name << ": " << overlaps.first;
        }
        if (!c.phylogram) expectLikeReference(dir + "/" + c.name + ".png", std::string(c.name) + ".png");
    }
}

TEST_F(TreePlot, AColouredSubtree) {
    PlotTree tree = readNewick(readFile(std::string(VORN_TEST_DATA_DIR) + "/gui/vertebrates12.tre"), false);
    PlotData plot = plotWithLengths();
    // Taxa from 0: Turtle 4, Sphenodon 5, Lizard 6, Crocodile 7, Bird 8;
    // Human 9, Seal 10, Cow 11.
    plot.subtreeColors = {{1, 0, 0, {4, 5, 6, 7, 8}}, {0, 0, 1, {9, 10, 11}}, {0, 0.5f, 0, {7, 8, 10}}};
    plot.tipColors.assign(12, StdColor{"black", 0, 0, 0});
    for (int t : {9, 10, 11})
        plot.tipColors[size_t(t)] = StdColor{"blue", 0, 0, 1};
    std::string dir = testScratchDir();
    for (auto [kind, ext] : {std::pair{HlImageKind::Svg, ".svg"}, std::pair{HlImageKind::Png, ".png"}}) {
        Drawn drawn = drawTree(tree, kind, dir + "/coloured" + ext, 500, 400, plot);
        ASSERT_EQ(drawn.result, 0) << drawn.message;
        Overlaps overlaps = findOverlaps(drawn, 500, 400);
        EXPECT_EQ(overlaps.total(), 0) << overlaps.first;
    }
    expectLikeReference(dir + "/coloured.png", "tree_plot_coloured.png");
    std::string svg = readFile(dir + "/coloured.svg");
    EXPECT_NE(svg.find("rgb(100%,0%,0%)"), std::string::npos);
    EXPECT_NE(svg.find("rgb(0%,0%,100%)"), std::string::npos);
    EXPECT_NE(svg.find("<pattern"), std::string::npos) << "the branches of two colours";
}

// A destination of more units an inch than points (a printer's pixels) gets
// its margins and lines in its own units: the plot takes them from the
// destination.
TEST_F(TreePlot, MarginsAndLinesInTheDestinationsUnits) {
    PlotTree tree = readNewick(readFile(std::string(VORN_TEST_DATA_DIR) + "/gui/vertebrates12.tre"), false);
    struct Case {
        float unitsPerInch; // 0: the destination leaves it unset (points)
        float scale;        // its units per point
    };
    for (const Case& c : {Case{0, 1}, Case{72, 1}, Case{144, 2}}) {
        const std::string svg = testScratchDir() + "/units" + std::to_string(int(c.unitsPerInch)) + ".svg";
        Drawn drawn = drawTree(tree, HlImageKind::Svg, svg, 612 * c.scale, 792 * c.scale, plotWithLengths(),
                               nullptr, 0, 0, c.unitsPerInch);
        ASSERT_EQ(drawn.result, 0) << drawn.message;
        const PlotData& p = drawn.plot;
        // Half-inch margins on US Letter, 100 % lines of a point.
        EXPECT_FLOAT_EQ(p.pageRect.width, 540 * c.scale) << c.unitsPerInch;
        EXPECT_FLOAT_EQ(p.pageRect.height, 720 * c.scale) << c.unitsPerInch;
        EXPECT_FLOAT_EQ(p.paperRect.x, -36 * c.scale) << c.unitsPerInch;
        EXPECT_FLOAT_EQ(p.lineWidth, c.scale) << c.unitsPerInch;
    }
}

TEST_F(TreePlot, AFiveHundredTaxonTreeOverSeveralPages) {
    PlotTree tree = randomTree(500, 5);
    struct Case {
        int rows, columns;
    };
    for (const Case& c : {Case{6, 1}, Case{4, 2}, Case{3, 3}}) {
        gPlt.pageRowsPerTree = c.rows;
        gPlt.pageColsPerTree = c.columns;
        std::string pdf = testScratchDir() + "/tree500_" + std::to_string(c.rows) + "x" +
                          std::to_string(c.columns) + ".pdf";
        Drawn drawn = drawTree(tree, HlImageKind::Pdf, pdf, 612, 792, plotWithLengths());
        ASSERT_EQ(drawn.result, 0) << drawn.message;
        std::string bytes = readFile(pdf);
        int pages = 0;
        for (size_t at = bytes.find("/Type /Page"); at != std::string::npos;
             at = bytes.find("/Type /Page", at + 1))
            pages += at + 11 < bytes.size() && bytes[at + 11] != 's';
        EXPECT_EQ(pages, c.rows * c.columns);
        // The tree is laid out over the block of pages: the cell is the
        // pages' printable heights together, and the labels are as large as
        // 500 lines in that height allow (never below 6 points).
        const PlotData& p = drawn.plot;
        EXPECT_NEAR(p.cellHeight, c.rows * (792 - 72), 1e-3);
        EXPECT_NEAR(p.cellWidth, c.columns * (612 - 72), 1e-3);
        int size = gPlt.taxa.size;
        EXPECT_GE(size, 6);
        EXPECT_LE(size, 14);
        // Neighbouring tips are at least a line of the labels apart, and each
        // tip falls on exactly one page.
        std::vector<float> ys;
        std::map<int, int> perPage;
        for (int v : drawn.tree.preorder) {
            const PlotNode& n = drawn.tree.nodes[size_t(v)];
            if (n.firstChild >= 0) continue;
            ys.push_back(n.y);
            int pageRow = int((n.y - p.vMargin) / (792 - 72));
            ++perPage[pageRow];
        }
        std::sort(ys.begin(), ys.end());
        float spacing = (ys.back() - ys.front()) / float(ys.size() - 1);
        if (size > 6) EXPECT_GE(spacing, p.taxaLineHeight * 0.99f) << c.rows;
        EXPECT_EQ(int(perPage.size()), c.rows);
        std::printf("%d x %d pages: labels of %d points, tips %.2f points apart\n", c.rows, c.columns, size,
                    spacing);
    }
}

TEST_F(TreePlot, BadTreesAreDrawnOrRefusedWithAMessage) {
    std::string many(1000, 'x');
    std::string star;
    struct Case {
        const char* what;
        PlotTree tree;
        int type;
        bool lengths;
        int result;
        const char* message;
    };
    Case cases[] = {
        {"zero lengths, phylogram", readNewick("((A:0,B:0):0,C:0);", true), kPlotRect, true, 1,
         "All branches have zero length; cannot plot phylogram."},
        {"zero lengths, unrooted phylogram", readNewick("(A:0,B:0,C:0,D:0);", false), kPlotUnrooted, true, 1,
         "All branches have zero length; cannot plot unrooted phylogram."},
        {"zero lengths, cladogram", readNewick("((A:0,B:0):0,C:0);", true), kPlotRect, false, 0, ""},
        {"zero lengths, unrooted cladogram", readNewick("(A:0,B:0,C:0,D:0);", false), kPlotUnrooted, false, 0,
         ""},
        {"negative lengths", readNewick("((A:-0.2,B:0.3):0.1,C:0.2);", true), kPlotRect, true, 0, ""},
        {"negative lengths, circle", readNewick("((A:-0.2,B:0.3):0.1,C:0.2);", true), kPlotCircle, true, 0,
         ""},
        {"missing lengths", readNewick("((A,B),C);", true), kPlotRect, false, 0, ""},
        {"single taxon", readNewick("A:1;", true), kPlotRect, true, 0, ""},
        {"single taxon, unrooted", readNewick("A:1;", true), kPlotUnrooted, true, 0, ""},
        {"single taxon, circle", readNewick("A:1;", true), kPlotCircle, true, 0, ""},
        {"two taxa, unrooted", readNewick("(A:1,B:1);", false), kPlotUnrooted, true, 0, ""},
        {"labels of 1000 characters", readNewick("((" + many + ":1,B:1):1,C:1);", true), kPlotRect, true, 0,
         ""},
        {"non-ASCII labels", readNewick("(('Ångström':1,'Δέλτα':1):1,'日本語':1,'\xe9t\xe9':1);", false),
         kPlotUnrooted, true, 0, ""},
        {"50,000-taxon star, rectangular", starTree(50000, 0.1), kPlotRect, true, 0, ""},
        {"50,000-taxon star, unrooted", starTree(50000, 0.1), kPlotUnrooted, true, 0, ""},
    };
    std::string dir = testScratchDir();
    int i = 0;
    for (Case& c : cases) {
        PlotData previous;
        finalizePlotDestination(previous); // the text styles of the last case
        gPlt = TreePlotSettings();
        gPlt.type = c.type;
        PlotData plot = c.lengths ? plotWithLengths() : PlotData();
        std::string path = dir + "/bad" + std::to_string(i++) + ".svg";
        // Labels turned to 50,000 angles would take a font for each in the
        // vector file: the star's labels stay level.
        if (c.tree.nodes.size() > 10000) gPlt.rotTaxLabels = kRotNo;
        Drawn drawn = drawTree(c.tree, HlImageKind::Svg, path, 400, 400, plot);
        EXPECT_EQ(drawn.result, c.result) << c.what << ": " << drawn.message;
        EXPECT_EQ(drawn.message, c.message) << c.what;
        // What is drawn stays on the paper, and a long label leaves the tree
        // half the width (it is cut, ending in "...").
        if (drawn.result == 0 && countTips(c.tree) < 100) {
            Overlaps overlaps = findOverlaps(drawn, 400, 400);
            EXPECT_EQ(overlaps.offPaper, 0) << c.what << ": " << overlaps.first;
            if (c.type == kPlotRect) EXPECT_GT(drawn.plot.drawWidth, 150) << c.what;
        }
        if (std::string(c.what).rfind("labels of 1000", 0) == 0) {
            EXPECT_GT(drawn.plot.labelLimit, 0);
            for (const LabelBox& b : drawn.plot.labelBoxes)
                EXPECT_LE(b.width, drawn.plot.labelLimit + 0.01f)
                    << drawn.tree.nodes[size_t(b.tip)].label.size();
        }
        if (std::string(c.what).rfind("negative", 0) == 0)
            EXPECT_NE(readFile(path).find("stroke-dasharray"), std::string::npos)
                << c.what << " drawn dashed";
    }
}

TEST_F(TreePlot, PrintingWritesOnePdfPagePerPage) {
    // Each PDF page of the job, counted in its file.
    auto pdfPages = [](const std::string& path) {
        std::string bytes = readFile(path);
        int pages = 0;
        for (size_t at = bytes.find("/Type /Page"); at != std::string::npos;
             at = bytes.find("/Type /Page", at + 1))
            pages += at + 11 < bytes.size() && bytes[at + 11] != 's';
        return pages;
    };
    std::vector<PlotTree> ten;
    std::vector<std::string> labels;
    for (int i = 0; i < 10; ++i) {
        ten.push_back(randomTree(8, unsigned(20 + i)));
        labels.push_back("Tree " + std::to_string(i + 1));
    }
    struct Case {
        const char* what;
        bool treesPerPage;
        int rows, columns;
        bool all;
        int current;
        size_t trees;
        int pages;
    };
    const Case cases[] = {
        {"10 trees on a 2 x 2 grid, all pages", true, 2, 2, true, 0, 10, 3},
        {"10 trees on a 2 x 2 grid, the current page", true, 2, 2, false, 2, 10, 1},
        {"one tree over 2 x 2 pages, the current tree", false, 2, 2, false, 0, 1, 4},
        {"3 trees over 1 x 2 pages, all pages", false, 1, 2, true, 0, 3, 6},
    };
    hlResetPrinting();
    gTreePlotFileName.clear();
    std::string dir = testScratchDir();
    int n = 0;
    for (const Case& c : cases) {
        gPlt.multPagePerTree = c.treesPerPage;
        gPlt.rowsPerPage = gPlt.pageRowsPerTree = c.rows;
        gPlt.colsPerPage = gPlt.pageColsPerTree = c.columns;
        std::vector<PlotTree> trees(ten.begin(), ten.begin() + long(c.trees));
        std::string pdf = dir + "/printed" + std::to_string(n++) + ".pdf";
        hlSetPrintDestination(pdf);
        hlAnswerPrintDialog(HlPrintAnswer{});
        PlotData plot = plotWithLengths();
        std::string message;
        ASSERT_EQ(printTreePlot(trees, plot, labels, c.all, c.current, "primates.nex", &message), 0)
            << message;
        ASSERT_FALSE(hlPrintJobs().empty());
        EXPECT_EQ(hlPrintJobs().back().pageCount, c.pages) << c.what;
        EXPECT_EQ(hlPrintJobs().back().name, "primates.pdf") << c.what;
        EXPECT_EQ(pdfPages(pdf), c.pages) << c.what;
    }
    // A cancelled print dialog prints nothing and is no failure.
    size_t jobs = hlPrintJobs().size();
    hlAnswerPrintDialog(HlPrintAnswer{false});
    PlotData plot = plotWithLengths();
    EXPECT_EQ(printTreePlot(ten, plot, labels, true, 0, "primates.nex", nullptr), 0);
    ASSERT_EQ(hlPrintJobs().size(), jobs + 1);
    EXPECT_TRUE(hlPrintJobs().back().cancelled);
    EXPECT_EQ(hlPrintJobs().back().pageCount, 0);
    hlResetPrinting();
    gTreePlotFileName.clear();
}

} // namespace
