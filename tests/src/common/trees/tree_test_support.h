// Helpers of the tree tests: trees built from parenthesised descriptions
// (tips named by capital letters A = tip 0, B = tip 1, ..., or by numbers
// from 0; ":x" gives a branch length), descriptions written back, a full
// validity check of a tree's links and traversal sequence, and seeded random
// binary trees.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "src/common/trees/tree.h"
#include "src/common/trees/tree_restructure.h"
#include "zek/base/random.h"

namespace tree_test {

struct TreeDeleter {
    void operator()(Tree* t) const { destroyTree(t, 1); }
};
using TreePtr = std::unique_ptr<Tree, TreeDeleter>;

inline TreePtr newTree(uint32_t n, bool withSets = true, uint32_t total = 0) {
    Tree* t = createTreeN(n, total != 0 ? total : n, withSets ? 1 : 0);
    if (t != nullptr) initNodes(t, n);
    return TreePtr(t);
}

// Parses a description into tree (re-initialised for its tip capacity).
// The outer group hangs below the special root (rooted) or is rerooted at
// the first tip of the description (unrooted).
class Parser {
  public:
    Parser(Tree* tree, const std::string& text) : tree_(tree), s_(text) {}
    TreeNode* parseNode() {
        skip();
        TreeNode* v;
        if (s_[pos_] == '(') {
            ++pos_;
            v = findFreeNode(tree_);
            v->anc = v; // reserved while its children are read
            TreeNode* last = nullptr;
            for (;;) {
                TreeNode* c = parseNode();
                c->anc = v;
                if (last == nullptr)
                    v->firstChild = c;
                else
                    last->nextSib = c;
                last = c;
                skip();
                if (s_[pos_] == ',') {
                    ++pos_;
                    continue;
                }
                ++pos_; // ')'
                break;
            }
        } else {
            int k;
            if (std::isupper(static_cast<unsigned char>(s_[pos_]))) {
                k = s_[pos_] - 'A';
                ++pos_;
            } else {
                k = int(std::strtol(s_.c_str() + pos_, nullptr, 10));
                while (std::isdigit(static_cast<unsigned char>(s_[pos_])))
                    ++pos_;
            }
            v = tree_->tips + k;
            if (firstTip_ == nullptr) firstTip_ = v;
        }
        skip();
        if (pos_ < s_.size() && s_[pos_] == ':') {
            ++pos_;
            char* end = nullptr;
            v->brlen = std::strtod(s_.c_str() + pos_, &end);
            pos_ = size_t(end - s_.c_str());
        }
        return v;
    }
    TreeNode* firstTip() const { return firstTip_; }

  private:
    void skip() {
        while (pos_ < s_.size() && s_[pos_] == ' ')
            ++pos_;
    }
    Tree* tree_;
    std::string s_;
    size_t pos_ = 0;
    TreeNode* firstTip_ = nullptr;
};

inline void buildInto(Tree* tree, const std::string& text, bool rooted) {
    initNodes(tree, tree->nTips != 0 ? tree->nTips : tree->maxTips);
    for (uint32_t i = 0; i < tree->numNodes; ++i)
        tree->nodes[i].brlen = 0;
    Parser p(tree, text);
    TreeNode* top = p.parseNode();
    top->anc = nullptr;
    if (rooted) {
        TreeNode* r = tree->nodes;
        r->firstChild = top;
        top->anc = r;
        tree->root = r;
        tree->flags |= TREE_ROOTED;
    } else {
        tree->root = top;
        tree->flags &= ~TREE_ROOTED;
        rerootTree(tree, p.firstTip(), 1);
        // A two-group description leaves its top node with one child.
        deleteExtraNodes(tree);
    }
    setTraversalSeq(tree);
    determineIfTreeIsBinary(tree);
    if (tree->setBlock != nullptr) repointSetRecords(tree);
}

inline TreePtr build(const std::string& text, uint32_t n, bool rooted, bool withSets = true) {
    TreePtr t = newTree(n, withSets);
    buildInto(t.get(), text, rooted);
    return t;
}

inline std::string tipName(const TreeNode* v) {
    if (v->number >= 0 && v->number < 26) return std::string(1, char('A' + v->number));
    return std::to_string(v->number);
}

inline std::string describeNode(const TreeNode* v, bool lengths) {
    std::string s;
    if (v->firstChild == nullptr) {
        s = tipName(v);
    } else {
        s = "(";
        for (const TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib) {
            if (c != v->firstChild) s += ",";
            s += describeNode(c, lengths);
        }
        s += ")";
    }
    if (lengths) {
        char buf[32];
        std::snprintf(buf, sizeof buf, ":%g", v->brlen);
        s += buf;
    }
    return s;
}

// The description as the tree holds it: the root's child for a rooted tree
// of one root fork, else the root's children in a group (a tip root first).
inline std::string describe(const Tree* tree, bool lengths = false) {
    const TreeNode* r = tree->root;
    if (r->number < 0 && r->firstChild != nullptr && r->firstChild->nextSib == nullptr)
        return describeNode(r->firstChild, lengths);
    std::string s = "(";
    bool first = true;
    if (r->number >= 0 && uint32_t(r->number) < tree->nTips) {
        s += tipName(r);
        first = false;
        r = r->firstChild;
    }
    for (const TreeNode* c = r->firstChild; c != nullptr; c = c->nextSib) {
        if (!first) s += ",";
        first = false;
        s += describeNode(c, lengths);
    }
    return s + ")";
}

// Links, tips and traversal sequence all agree.  Returns "" or what is wrong.
inline std::string validate(Tree* tree, uint32_t expectedTips) {
    TreeNode* root = tree->root;
    if (root == nullptr) return "no root";
    if (root->anc != nullptr) return "root has an ancestor";
    std::vector<TreeNode*> pre;
    std::vector<TreeNode*> stack{root};
    std::set<int32_t> tips;
    std::set<const TreeNode*> seen;
    while (!stack.empty()) {
        TreeNode* v = stack.back();
        stack.pop_back();
        if (!seen.insert(v).second) return "node reached twice";
        if (v < tree->nodes || v >= tree->nodes + tree->numNodes) return "node outside the pool";
        pre.push_back(v);
        if (v->firstChild == nullptr && v != root) {
            if (!tips.insert(v->number).second) return "tip twice";
        }
        std::vector<TreeNode*> kids;
        for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib) {
            if (c->anc != v) return "child's ancestor is not its parent";
            kids.push_back(c);
            if (kids.size() > tree->numNodes) return "cycle in child list";
        }
        if (v != root && v->firstChild != nullptr && v->firstChild->nextSib == nullptr)
            return "node of one child";
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            stack.push_back(*it);
    }
    if (root->number >= 0 && uint32_t(root->number) < tree->nTips) {
        if (!tips.insert(root->number).second) return "root tip twice";
        if (root->firstChild == nullptr || root->firstChild->nextSib != nullptr)
            return "tip root without one child";
    }
    if (tips.size() != expectedTips) return "tips: " + std::to_string(tips.size());
    for (int32_t t : tips)
        if (t < 0 || uint32_t(t) >= tree->nTips) return "tip number out of range";
    setTraversalSeq(tree);
    TreeNode* v = root;
    for (size_t i = 0; i < pre.size(); ++i, v = v->next) {
        if (v != pre[i]) return "sequence differs from preorder at " + std::to_string(i);
        if (i >= 2 && v->prev != pre[i - 1]) return "prev link wrong";
    }
    if (v != nullptr) return "sequence too long";
    if (tree->seqTail != pre.back()) return "seqTail wrong";
    return "";
}

// A random binary tree of n tips by random addition, unrooted (held at tip
// 0) or rooted.
inline void randomTree(Tree* tree, uint32_t n, bool rooted, RNGState* rng) {
    const uint32_t firstAdded = rooted ? 2 : 3;
    if (rooted)
        make3Tree(tree, n, -1, 0, 1);
    else
        make3Tree(tree, n, 0, 1, 2);
    setTraversalSeq(tree);
    std::vector<TreeNode*> present;
    for (TreeNode* v = tree->root->firstChild; v != nullptr; v = v->next)
        present.push_back(v);
    for (uint32_t k = firstAdded; k < n; ++k) {
        TreeNode* w = findFreeNode(tree);
        TreeNode* target = present[randomInteger(rng, uint32_t(present.size()))];
        binConnectLeaf(tree->tips + k, target, w);
        present.push_back(tree->tips + k);
        present.push_back(w);
    }
    tree->flags |= TREE_SEQ_VALID;
}

} // namespace tree_test
