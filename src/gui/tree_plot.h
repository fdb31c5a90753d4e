// Tree plots: the settings of the plot, the tree being plotted with its
// layout, the page machinery that divides pages among trees or a tree among
// pages, the rooted layouts (rectangular, slanted, circle), the unrooted
// layout with its equal-daylight passes, subtree colours, and the drawing of
// branches, scale bar, edge values and taxon labels through the drawing
// layer.
//
// Coordinates are first computed in the unit square (x from the root
// towards the tips, y from the first tip to the last), then mapped into the
// drawing area of the tree's cell (`finalTreePlotAdjustments`); y grows
// downwards, as on the page.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zek/gui/drawing.h"

// ---- settings ---------------------------------------------------------------------------------

enum PlotType : int { kPlotRect = 0, kPlotSlant = 1, kPlotCircle = 2, kPlotUnrooted = 3 };
enum RotTaxLabels : int { kRotNo = 0, kRotMatchBranch = 1, kRotArbitrary = 2 };

// One of the four fonts of a plot: taxon labels, edge values, tree labels
// and the title.
struct PlotFont {
    char name[256];
    int requestedSize; // 0: automatic (taxon labels and edge values)
    uint32_t style;    // kTextBold | kTextItalic
    int size;          // the size used for the current destination
    TextStyle* text;   // made for the destination, freed by finalizePlotDestination
};

// The tree-plot settings (`gPlt`): one record per process.
struct TreePlotSettings {
    int type = kPlotRect;
    bool phylogram = true;
    bool bLabel = false;     // branch lengths on the edges of ordinary trees
    bool grpFreqs = true;    // support values on the edges of consensus trees
    bool userBrlens = false; // the branch lengths stored with the trees, not estimated
    bool hideTermBrL = false;
    PlotFont taxa{"Helvetica", 0, 0, 0, nullptr};
    PlotFont brlen{"Helvetica", 0, 0, 0, nullptr};
    PlotFont label{"Helvetica", 12, 0, 0, nullptr};
    PlotFont title{"Helvetica", 12, 0, 0, nullptr};
    int lineSize = 100;   // hundredths of a point
    bool showType = true; // special trees labelled with their kind
    bool numbers = true;  // ordinary trees labelled with their number and name
    bool showTitle = false;
    int orientation = 0; // tall, wide: kept with the options, not consulted
    bool vertical = false;
    double hMargin = 0.5; // inches
    double vMargin = 0.5;
    double intertreeGap = 0.5;
    int device = 0; // kept with the options, not consulted
    int rotTaxLabels = kRotMatchBranch;
    int angle = 0; // degrees, for kRotArbitrary
    bool rotBrText = true;
    int origin = 90; // circle trees: degrees from north
    int extent = 0;  // circle trees: degrees spanned, 0 the full circle
    bool labelsUp = true;
    bool scale = true;
    int nDecimals = 3;
    int nConDecimals = 0;
    char titleText[256] = "";
    int rowsPerPage = 1;
    int colsPerPage = 1;
    int pageRowsPerTree = 1;
    int pageColsPerTree = 1;
    bool multPagePerTree = false; // yes: the trees-per-page grid; no: the pages-per-tree grid
    bool showPageLayout = false;  // the preview shows a whole multi-page tree with its page boundaries
    bool showTipLabels = true;
    double uConverge = 0.1;
    int uMaxPass = 20;
    bool postscript = true;        // kept with the options, not consulted
    bool separateSegments = false; // every segment stroked on its own
};
extern TreePlotSettings gPlt;

// The option lists of tree plots: the pages grid, the plot options (with the
// pages grid in their middle) and the dialog's list (the plot options and
// the rooting options).
constexpr int kListTreesPerPage = 102;
constexpr int kListPlotTrees = 103;
constexpr int kListPlotTreesDialog = 105;
// Adds the plot options and four options of Set (showTipLabels, uConverge,
// uMaxPass, postscript) to the program's option table.  Safe to call again.
void installTreePlotOptions();
// Makes TipColor, TaxColor and SubtreeColor keep their colours with the
// data set (the console only notes that they are ignored).
void installColorCommands();
// The tree plots of the graphical layer: their options, the colouring
// commands and the definitions of the plot's dialogs.  Called at start-up.
void initTreePlots();

// ---- the tree ---------------------------------------------------------------------------------

// A node of a plotted tree.  Links are indices into the tree's nodes (-1:
// none); the edge values (branch length, support) belong to the edge above
// the node.
struct PlotNode {
    int anc = -1;
    int firstChild = -1;
    int nextSib = -1;
    double brlen = 0;
    float support = -1; // negative: none
    int taxon = -1;     // tips: the taxon number from 0 (subtree colours)
    std::string label;  // tips: the taxon label
    // The layout.
    float x = 0;
    float y = 0;
    int leftTip = -1;
    int rightTip = -1;
    int lineOrigin = -1; // slanted: where the node's line starts (-1: none)
    float anchorX = 0;   // circle: the branch's end on the parent's circle
    float anchorY = 0;
    double angle = 0; // circle and unrooted
    double radius = 0;
    double extentStart = 0; // unrooted: the angular extent of the subtree
    double extentEnd = 0;
    double dist = 0;      // unrooted: distance from the centre
    int tips = 0;         // tips below
    uint64_t colorsU = 0; // subtree colours of the tips below, then of the edge above
    uint64_t colorsS = 0; // colours shared below
};

struct PlotTree {
    std::vector<PlotNode> nodes;
    int root = -1;
    // A rooted tree's root is a node of one child, the first fork; a tree
    // that is not rooted has a root of two or more children.
    bool rooted = false;
    // A tree that is not rooted drawn rooted: the lengths its root's two
    // children show (negative: their own).
    double rootChildLens[2] = {-1, -1};
    // The root node above the first fork was added for the plot (a tree
    // rooted for output hangs from its first fork): subtree colours then
    // start at the common ancestor of their tips, as at a fork without
    // anything above it.
    bool addedRoot = false;
    std::vector<int> preorder; // rebuilt by setTraversal
};

// The preorder sequence (children in their order) and the tips below every
// node.
void setTraversal(PlotTree& tree);
int countTips(const PlotTree& tree);
bool isTip(const PlotTree& tree, int node);
int lastChild(const PlotTree& tree, int node);
int childCount(const PlotTree& tree, int node);

// ---- plot state -------------------------------------------------------------------------------

// Flags of PlotData.
constexpr uint32_t kPlotFlagSlant = 0x1;
constexpr uint32_t kPlotFlagCircle = 0x2;
constexpr uint32_t kPlotFlagUnrooted = 0x4;
constexpr uint32_t kPlotFlagRect = 0x8;
constexpr uint32_t kPlotFlagEdgeValuesAvailable = 0x10;
constexpr uint32_t kPlotFlagBrlensAvailable = 0x20;
constexpr uint32_t kPlotFlagObtainLengths = 0x40;
constexpr uint32_t kPlotFlagUserBrlens = 0x80;
constexpr uint32_t kPlotFlagDrawEdgeValues = 0x100;
constexpr uint32_t kPlotFlagPhylogram = 0x200;
constexpr uint32_t kPlotFlagRotateLabels = 0x400;
constexpr uint32_t kPlotFlagRotateEdgeText = 0x800;
constexpr uint32_t kPlotFlagSubtreeColors = 0x4000;

// What the scale-bar text counts (its unit).
enum ScaleUnit : int {
    kScaleChanges = 0,
    kScaleLengthUnits,
    kScaleSubstitutionsPerSite,
    kScaleChangesPerCharacter
};

// A subtree colour: the taxa whose induced subtree it colours.
struct SubtreeColor {
    float red, green, blue;
    std::vector<int> taxa;
};

// Where a taxon label was drawn: its baseline starts at (x, y) and runs
// width along angle (radians, y downwards); the text rises ascent above the
// baseline and falls descent below it.
struct LabelBox {
    int tip;
    float x, y, angle, width, ascent, descent;
};

// The state of one plot (`PlotData`).
struct PlotData {
    uint32_t flags = 0;
    float centerX = 0, centerY = 0; // circle plots, after placement
    GRectF pageRect{}, paperRect{}; // setPageRectsForTreePlot
    float cellWidth = 0, cellHeight = 0;
    float pageOffsetX = 0, pageOffsetY = 0; // of the page being drawn within a multi-page tree
    float drawWidth = 0, drawHeight = 0, drawX = 0, drawY = 0;
    float originX = 0, originY = 0;
    float hMargin = 0, vMargin = 0; // drawing units
    float gapX = 0, gapY = 0;
    float taxaLineHeight = 0, taxaAscent = 0, taxaDescent = 0;
    float edgeAscent = 0, edgeLineHeight = 0;
    float titleAscent = 0, labelAscent = 0;
    float titleWidth = 0;
    float titleBand = 0, labelBand = 0, scaleBand = 0, freeHeight = 0;
    float labelX = 0, labelY = 0;
    float minX = 0, maxX = 0, minY = 0, maxY = 0; // unrooted layout bounds
    float extentX = 1, extentY = 1;               // unrooted layout extents after normalising
    bool tall = false;
    float labelGap = 0;    // 1/16 inch plus half the line width
    float labelLimit = 0;  // labels wider than this are cut when drawn (0: none)
    float labelCenter = 0; // (ascent - descent) / 2
    float lineWidth = 1;
    float unitsPerInchX = 72, unitsPerInchY = 72, destScale = 1;
    int row = 0, column = 0;           // the grid cell of the tree being drawn
    int pageRows = 1, pageColumns = 1; // the grid in use
    int numTips = 0;
    bool consensusTree = false; // edges show support values
    bool distanceTree = false;
    ScaleUnit scaleUnit = kScaleChanges;
    std::vector<SubtreeColor> subtreeColors;
    // Tip colours by taxon number (empty: none).
    std::vector<StdColor> tipColors;
    // The taxon labels of the last tree drawn, as drawn.
    std::vector<LabelBox> labelBoxes;
};

// ---- layout -----------------------------------------------------------------------------------

// The style bits of the flags from the plot type.
void initPlotTypeFlags(PlotData& plot, int type);
// Node coordinates for the current style in the unit square, then placed in
// the drawing area.  0; 1 with message set when the tree cannot be laid out.
int setPlotCoordinates(PlotTree& tree, PlotData& plot, std::string* message);
// Contracts every internal edge below the first fork whose length is 0
// (|length| < 1e-10) into its parent, as a phylogram shows them.
void contractZeroEdges(PlotTree& tree);
// Turns a rooted tree into one that is not rooted (the root's two edges
// become one).
void derootPlotTree(PlotTree& tree);

// The unrooted layout.
void orderUnrootedTree(PlotTree& tree);
void monkeyPuzzle(PlotTree& tree, int node, int depth);
int startUnrootedPlot(PlotTree& tree, bool phylogram, std::string* message);
// The equal-daylight passes on a first layout: at most maxPasses, ending
// after a pass whose largest turn of a subtree is below converge (radians).
// The passes run; largestTurn (when not null) receives the last pass's
// largest turn.
int equalDaylightPasses(PlotTree& tree, int maxPasses, double converge, double* largestTurn = nullptr);
// The whole unrooted layout: 0, or 1 with the message.  passes (when not
// null) receives the passes run, largestTurn the largest turn of the last.
int prepareUnrootedPlot(PlotTree& tree, PlotData& plot, bool phylogram, std::string* message,
                        int* passes = nullptr, double* largestTurn = nullptr);
void rotateEntirePlot(PlotTree& tree, PlotData& plot);

// The subtree colour masks (bit i: colour entry i).
void setSubtreeColorMasks(PlotTree& tree, const std::vector<SubtreeColor>& colors);

// ---- pages ------------------------------------------------------------------------------------

// The page and paper rectangles of the plot on a paper of the size given,
// with its units per inch.
void setPageRectsForTreePlot(PlotData& plot, float paperWidth, float paperHeight, float unitsX, float unitsY);
// Fonts, bands, cell and drawing area for a tree of the plot.
void calcLayout(DrawContext* context, const PlotTree& tree, PlotData& plot, bool treeLabels);
int setTaxaAndEdgeFonts(DrawContext* context, PlotData& plot, int numTips, bool treeLabels);
// Maps the unit-square layout into the drawing area of the tree's cell.
void finalTreePlotAdjustments(PlotTree& tree, PlotData& plot);
// The automatic taxon-label size: 14 points shrunk to fit n lines of the
// height given (each 1.05 line heights of 14 points), at least 6.
int autoTaxaSize(int numTips, float lineHeightAt14, float available);
// The grid cell of the k-th tree of a page.
void treeGridCell(int k, int rows, int columns, bool vertical, int* row, int* column);
// Pages printed: all pages, or the current one (all pages of the current
// tree when a tree spans several).
int treePlotPageCount(int numTrees, bool all);
// The name offered for a PDF of the plot from the data file's name.
std::string treePlotFileName(const std::string& dataFileName);
// A page of a tree spread over several pages: its tree, page row and page
// column from the page number (from 1).
void pageOfTree(int page, int* tree, int* pageRow, int* pageColumn);

// ---- drawing ----------------------------------------------------------------------------------

// The scale bar's value from the mean branch length.
double scaleBarValue(double meanBranchLength);
std::string scaleBarText(double value, ScaleUnit unit);
// Draws one tree laid out for the page row and column given; tree label
// null: none.  0, or 1 with the message (nothing drawn).
int plot1Tree(PlotTree& tree, DrawContext* context, PlotData& plot, bool firstOnPage, int pageRow,
              int pageColumn, const char* treeLabel, std::string* message);
// Frees the text styles of the four plot fonts.
void finalizePlotDestination(PlotData& plot);

// Makes the text styles of the four fonts for the destination.
int makePlotTextStyles(DrawContext* context);

// Draws a whole page: the trees from first (one tree per cell of the trees-
// per-page grid), or the page of a tree spread over several pages.
// Everything laid out for the paper of the context.  0, or 1 with message.
int plotTreePage(DrawContext* context, std::vector<PlotTree>& trees, int first, PlotData& plot, int pageRow,
                 int pageColumn, const std::vector<std::string>& labels, std::string* message);

// ---- the trees in memory ----------------------------------------------------------------------

struct Tree;
struct DataInfo;

// The plot tree of a tree of the engine: its topology, branch lengths and
// support values, tip labels (of the main tree buffer) and taxon numbers
// (stored, as the colour commands count them).  A tree hung from one of its
// tips is not rooted: its centre is the tip's neighbour.
PlotTree plotTreeFromTree(const Tree* tree, const DataInfo* data);
// The tip and subtree colours of the data set.
void setPlotColorsFromData(PlotData& plot, const DataInfo* data);

// A plot of trees of the tree buffer: their numbers, the trees prepared so
// far (fetched, rooted and with their lengths), their labels, and the cache
// that keeps a tree or page whose lengths were estimated from being
// estimated again.
struct TreePlotSource {
    std::vector<int> treeNumbers; // from 1
    std::vector<PlotTree> trees;  // one per number; valid where prepared
    std::vector<bool> prepared;
    std::vector<std::string> labels; // number and name of each tree
    int treesPerPage = 1;
    int pagesPerTree = 1;
    bool pageLayoutView = false;
    int lastTreeOptimized = 0;  // 0: none
    int lastPageOptimized = -1; // -1: none
};
// The flags that say which lengths the trees get: stored lengths (user
// lengths), estimated ones, or none.  0.
int setTreePlotSourceFlags(TreePlotSource& source, PlotData& plot);
// Prepares the trees of the page at index on the command thread (with
// printing, index counts pages of a tree spread over several).  0, or the
// failure of the last tree that could not be prepared.
int prepareTreePlotPage(TreePlotSource& source, PlotData& plot, int index, bool printing);

// ---- the preview and print dialog -------------------------------------------------------------

// The label of a special tree of the kind given, shown with `ShowType`:
// for agreement subtrees index (from 0) and count number them, and with a
// kernel the last is the kernel; empty for a kind without a label.
std::string specialTreeLabel(int kind, int index, int count, bool kernel);
// Whether special trees of the kind show values on their edges (support
// values of consensus trees, lengths of distance trees).
bool specialTreeShowsEdgeValues(int kind);
// Runs the preview and print dialog for the special trees that the last
// consensus, agreement, distance or quartet command left (1 when there are
// none).
int specialTreePlotDlg();

// Runs the preview and print dialog for the trees of those numbers (from
// 1).  The dialog framework's result.
int treePlotDlg(const std::vector<int>& treeNumbers);
// Draws the page the preview shows into a context of the paper's size (the
// platform's pane scales it).  0; 1 when the page could not be prepared
// (the pane then shows an empty page).
int drawTreePreviewPage(DrawContext* context);
// What the open preview shows.
struct TreePreviewState {
    bool open = false;
    int index = 0; // the page or tree shown, from 0
    int count = 0; // positions of the page counter
    bool pageError = false;
    int pagesPrepared = 0;
    // Changes with every page prepared, across previews: a platform that
    // keeps the drawn page records it again when this changes.
    int pageSerial = 0;
    int lastTreeOptimized = 0;
    GRectF paneBounds{}; // of the preview pane in the dialog
    float paneScale = 0; // dialog units per unit of the page shown
    GRectF paperRect{};  // of the preview's paper, in drawing units (page at the origin)
    float unitsPerInchX = 72, unitsPerInchY = 72; // of those drawing units
    // The part of the drawing the pane shows (paper's corner at the origin):
    // the paper, or in the page-layout view the block of the tree's pages.
    GRectF shownRect{};
    // The pages of that block, whose boundaries the pane draws as grid
    // lines (1 by 1 outside the page-layout view).
    int pageRows = 1, pageColumns = 1;
};
TreePreviewState treePreviewState();
// The definitions of the plot's dialogs as item tables.
void defineTreePlotDialogs();

// ---- printing ---------------------------------------------------------------------------------

// The name of the last PDF of a plot, offered again (empty at first).
extern std::string gTreePlotFileName;
// Prints all pages of the trees, or the current page (the pages of the
// current tree when a tree spans several) through the print dialog; the job
// is named after gTreePlotFileName, first made from the data file's name.
// 0 (also when cancelled), or the failure with the message of a tree that
// could not be drawn.  prepare (when given) is called with the index of the
// first tree of each page before the page is drawn (non-zero: the page
// fails); with outputFile the pages go into that PDF file without the print
// dialog.
int printTreePlot(std::vector<PlotTree>& trees, PlotData& plot, const std::vector<std::string>& labels,
                  bool all, int current, const std::string& dataFileName, std::string* message,
                  const std::function<int(int)>& prepare = {}, const char* outputFile = nullptr);
