// Text tree diagrams: a tree drawn left to right with one line per tip
// (compressed) or two, taxon labels at the right and optional labels on the
// internal nodes, as a cladogram (every branch one unit, tips aligned) or a
// phylogram (horizontal lengths proportional to branch lengths).  The lines
// hold drawing codes that the output layer shows as box characters or their
// ASCII forms.
#pragma once

#include <cstdint>

struct DataInfo;
struct Tree;
struct TreeNode;

// Diagram kinds (the kind argument of drawTree).
constexpr int kDiagramCladogram = 1;
constexpr int kDiagramPhylogram = 2;
constexpr int kDiagramReconstruct = 4; // states of one character, set by the plot
constexpr int kDiagramMPRSets = 5;     // MPR sets of one character
constexpr int kDiagramSupport = 6;     // groups with support values
constexpr int kDiagramDataLabels = 7;  // labels from the data set (constraint trees)
constexpr int kDiagramAgreement = 8;   // agreement subtree

// Label characters that fit on a line of the diagram being drawn.
extern int gLongestLabel;

// The per-node values the character-state plots hand to the diagram: the
// 64-bit state set of the node for the plotted character, and the change
// mark (the branch below the node is drawn with the change glyph).  The
// diagram clears the marks in every other kind.
void setNodePlotStates(TreeNode* node, uint64_t states);
uint64_t nodePlotStates(const TreeNode* node);
void setNodeChangeMark(TreeNode* node, bool mark);
bool nodeChangeMark(const TreeNode* node);

// Draws tree (loaded and, where needed, rooted by the caller) as a diagram of
// the kind; character is the plotted character of kinds 4 and 5 and ignored
// otherwise; labelInternal asks for the internal labels of the kind; data null
// means the active data set.  The tree is unchanged on return.  Always 0; a
// stop request ends the diagram after the current line.
int drawTree(Tree* tree, int kind, int character, bool labelInternal, DataInfo* data);
