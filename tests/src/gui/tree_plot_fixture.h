// Trees for the tree-plot tests: a reader of Newick text into plot trees
// (labels, branch lengths, internal labels as support values), trees made
// to a shape, and the geometry the tests check.
#pragma once

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "src/gui/tree_plot.h"

namespace tree_plot_test {

// Newick text into a plot tree.  A rooted tree gets the root node of one
// child above its first fork.
inline PlotTree readNewick(const std::string& text, bool rooted) {
    PlotTree tree;
    // Read position in the text, shared by the lambdas below; each one moves it past what it has
    // taken.
    size_t at = 0;
    auto skip = [&] {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
    };
    // Runs parallel to tree.nodes: the last child so far of each node, or -1. New children are
    // linked on at the end in text order without walking the sibling chain.
    std::vector<int> lastKid;
    auto newNode = [&](int anc) {
        tree.nodes.emplace_back();
        lastKid.push_back(-1);
        int index = int(tree.nodes.size()) - 1;
        tree.nodes.back().anc = anc;
        if (anc >= 0) {
            if (lastKid[size_t(anc)] < 0)
                tree.nodes[size_t(anc)].firstChild = index;
            else
                tree.nodes[size_t(lastKid[size_t(anc)])].nextSib = index;
            lastKid[size_t(anc)] = index;
        }
        return index;
    };
    // A quoted name is taken as it stands, so it may hold blanks and delimiters. An unquoted one
    // stops at a delimiter, keeps inner blanks and loses trailing ones.
    auto readName = [&] {
        std::string name;
        skip();
        if (at < text.size() && text[at] == '\'') {
            ++at;
            while (at < text.size() && text[at] != '\'')
                name += text[at++];
            ++at;
            return name;
        }
        while (at < text.size() && std::string(":,();").find(text[at]) == std::string::npos)
            name += text[at++];
        while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back())))
            name.pop_back();
        return name;
    };
    int taxa = 0;
    std::vector<int> stack;
    int top = -1;
    if (rooted) top = newNode(-1);
    int current = -1;
    // -1 for a tree that is not rooted, so its first '(' becomes the root; otherwise the first
    // fork hangs below top.
    int parent = top;
    for (;;) {
        skip();
        if (at >= text.size() || text[at] == ';') break;
        char c = text[at];
        if (c == '(') {
            ++at;
            int node = newNode(parent);
            if (parent < 0) tree.root = node;
            stack.push_back(node);
            parent = node;
            continue;
        }
        // The parent stays the same, so what follows becomes the next sibling.
        if (c == ',') {
            ++at;
            continue;
        }
        if (c == ')') {
            ++at;
            // Needs an open '(' on the stack: the text must have balanced parentheses.
            current = stack.back();
            stack.pop_back();
            parent = stack.empty() ? top : stack.back();
            std::string name = readName();
            // atof gives 0 for a label that is no number; without a label the support keeps its
            // default.
            if (!name.empty()) tree.nodes[size_t(current)].support = float(std::atof(name.c_str()));
        } else {
            current = newNode(parent);
            tree.nodes[size_t(current)].label = readName();
            tree.nodes[size_t(current)].taxon = taxa++;
        }
        // Only a tip or a just closed fork gets here, so the length belongs to current.
        skip();
        if (at < text.size() && text[at] == ':') {
            ++at;
            size_t used = 0;
            // The cut at 40 characters saves copying the rest of the text for each length. stod
            // throws where no number follows the colon.
            tree.nodes[size_t(current)].brlen = std::stod(text.substr(at, 40), &used);
            at += used;
        }
    }
    if (rooted) tree.root = top;
    tree.rooted = rooted;
    // Comes last, as the links and the root must be final; crossingEdges walks the preorder.
    setTraversal(tree);
    return tree;
}

inline std::string readFile(const std::string& path) {
    // Binary mode keeps the bytes unchanged. A file that does not open gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A random rooted binary tree of n tips (a Yule process, lengths from an
// exponential distribution of mean 0.1), the same for the same seed.
inline PlotTree randomTree(int n, unsigned seed, bool rooted = true) {
    std::mt19937 random(seed);
    std::exponential_distribution<double> length(10.0);
    std::vector<std::string> parts;
    for (int i = 0; i < n; ++i)
        parts.push_back(std::string("t").append(std::to_string(i + 1)));
    // Each round joins two parts into one: 20 tips take 19 rounds rooted, 17 unrooted. An unrooted
    // tree needs n of at least 3, a rooted one at least 1.
    while (parts.size() > (rooted ? 1u : 3u)) {
        size_t a = random() % parts.size();
        std::string first = parts[a];
        // Removed before the second draw, so a part is never joined to itself. Changing the order
        // of the draws changes the tree of every seed.
        parts.erase(parts.begin() + long(a));
        size_t b = random() % parts.size();
        std::string second = parts[b];
        char la[40], lb[40];
        std::snprintf(la, sizeof la, ":%.5f", length(random));
        std::snprintf(lb, sizeof lb, ":%.5f", length(random));
        parts[b] = "(" + first + la + "," + second + lb + ")";
    }
    std::string text;
    if (rooted) {
        text = parts[0] + ";";
    } else {
        // The last three parts meet in a basal trichotomy, with fixed lengths.
        text = "(" + parts[0] + ":0.1," + parts[1] + ":0.1," + parts[2] + ":0.1);";
    }
    return readNewick(text, rooted);
}

// A star of n tips of the length given.
inline PlotTree starTree(int n, double length) {
    // std::to_string writes six decimals, so 0.1 becomes "t1:0.100000".
    std::string text = "(";
    for (int i = 0; i < n; ++i)
        text += (i > 0 ? ",t" : "t") + std::to_string(i + 1) + ":" + std::to_string(length);
    return readNewick(text + ");", false);
}

// Whether segments ab and cd cross (touching ends do not count).
inline bool segmentsCross(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                          double dy) {
    // The side of line pq on which r lies, from the sign of a cross product. Values within 1e-9
    // count as on the line, which makes touching ends 0.
    auto orient = [](double px, double py, double qx, double qy, double rx, double ry) {
        double v = (qx - px) * (ry - py) - (qy - py) * (rx - px);
        return v > 1e-9 ? 1 : v < -1e-9 ? -1 : 0;
    };
    int o1 = orient(ax, ay, bx, by, cx, cy), o2 = orient(ax, ay, bx, by, dx, dy);
    int o3 = orient(cx, cy, dx, dy, ax, ay), o4 = orient(cx, cy, dx, dy, bx, by);
    // Each segment must have the other's ends on opposite sides. For (0,0)-(2,2) and (0,2)-(2,0)
    // the signs are 1, -1 and -1, 1: they cross.
    return o1 * o2 < 0 && o3 * o4 < 0;
}

// Pairs of edges of the laid-out tree that cross.
inline int crossingEdges(const PlotTree& tree) {
    // An edge is named by its lower node; the root has none.
    std::vector<int> edges;
    for (int v : tree.preorder)
        if (tree.nodes[size_t(v)].anc >= 0) edges.push_back(v);
    int crossings = 0;
    for (size_t i = 0; i < edges.size(); ++i)
        for (size_t j = i + 1; j < edges.size(); ++j) {
            const PlotNode& a = tree.nodes[size_t(edges[i])];
            const PlotNode& b = tree.nodes[size_t(edges[j])];
            const PlotNode& pa = tree.nodes[size_t(a.anc)];
            const PlotNode& pb = tree.nodes[size_t(b.anc)];
            // Edges that share a node only touch there, so they add 0.
            crossings += segmentsCross(a.x, a.y, pa.x, pa.y, b.x, b.y, pb.x, pb.y);
        }
    return crossings;
}

} // namespace tree_plot_test
