// The options of tree plots: the PlotTrees group with its TreesPerPage
// group, the dialog's list (the PlotTrees options and the rooting options),
// and four options of Set; with them the start-up preferences (declared
// with their dialog).  The graphical layer adds them to the program's
// declaration table when it starts, so that they are listed, saved with
// the settings and restored by a factory reset like every other option.
#include "src/common/app/option_decls.h"
#include "src/common/data/option_list_ids.h"
#include "src/gui/program_dialogs.h"
#include "src/gui/tree_plot.h"
#include "zek/cmd/cmd_options.h"

namespace {

// Binds option keywords to fields of the global gPlt, each with its default value. Installing only
// hands over a function; the declarations are made when that function is called with a list id and
// the list to fill. It passes the id to three declarers, and the tree-plot one uses it to choose
// which groups go into the list. The options are given the addresses of gPlt's fields, the same
// fields the preparing and printing code reads.
constexpr int32_t P = kParamFactory;
constexpr const char* kYesNo = nullptr;
constexpr const char* kNoHelp = nullptr;

// A font is declared as three options of one group, and its style starts at 0. The string call
// takes the key before the group, while the integer calls take the group before the key. Both are
// plain strings, so the compiler would not notice a swap.
void declareFont(const char* g, const char* nameKey, const char* sizeKey, const char* styleKey,
                 PlotFont& font, int size, CmdParamList* list) {
    do_String_Parm(nameKey, g, kParamText, P, font.name, "Helvetica", nullptr, "<font-name>", kNoHelp, list);
    do_Int_Parm(g, sizeKey, kParamInt, P, &font.requestedSize, size, nullptr, nullptr, kNoHelp, list);
    do_Int_Parm(g, styleKey, kParamInt, P, &font.style, 0, nullptr, nullptr, kNoHelp, list);
}

void declareTreesPerPage(CmdParamList* list) {
    const char* g = "TreesPerPage";
    do_Int_Parm(g, "rowsPerPage", kParamInt, P, &gPlt.rowsPerPage, 1, nullptr, nullptr, kNoHelp, list);
    do_Int_Parm(g, "colsPerPage", kParamInt, P, &gPlt.colsPerPage, 1, nullptr, nullptr, kNoHelp, list);
    do_Int_Parm(g, "pageRowsPerTree", kParamInt, P, &gPlt.pageRowsPerTree, 1, nullptr, nullptr, kNoHelp,
                list);
    do_Int_Parm(g, "pageColsPerTree", kParamInt, P, &gPlt.pageColsPerTree, 1, nullptr, nullptr, kNoHelp,
                list);
    // When set, a page holds rowsPerPage x colsPerPage trees and each tree takes one page. When
    // clear, a page holds one tree, spread over pageRowsPerTree x pageColsPerTree pages. With 2
    // and 3 in both pairs, that is six trees on a page or six pages for a tree; with the defaults
    // both products are 1.
    do_Bool_Parm(g, "multPagePerTree", kParamYesNo, P, &gPlt.multPagePerTree, 0, nullptr, kYesNo, kNoHelp,
                 list);
    do_Bool_Parm(g, "showPageLayout", kParamYesNo, P, &gPlt.showPageLayout, 0, nullptr, kYesNo, kNoHelp,
                 list);
}

// The PlotTrees options; the TreesPerPage group sits in their middle
// (declared here unless the whole table is being traversed, which visits
// list 102 on its own).
void declarePlotTrees(CmdParamList* list, bool withTreesPerPage) {
    const char* g = "PlotTrees";
    // The words are packed into one literal, each ended by \0. The compiler adds one more \0,
    // which leaves an empty string as the end mark: "tall\0wide\0" takes 11 bytes, the last two
    // both zero. Keep the final \0 when adding a word.
    do_Int_Parm(g, "Type", kParamEnum, P, &gPlt.type, kPlotRect, nullptr, "rect\0slant\0circle\0unrooted\0",
                kNoHelp, list);
    do_Bool_Parm(g, "Phylogram", kParamYesNo, P, &gPlt.phylogram, 1, nullptr, kYesNo, kNoHelp, list);
    // Switching this on makes the plot obtain branch lengths even when Phylogram is off.
    do_Bool_Parm(g, "BLabel", kParamYesNo, P, &gPlt.bLabel, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "GrpFreqs", kParamYesNo, P, &gPlt.grpFreqs, 1, nullptr, kYesNo, kNoHelp, list);
    // Off does not rule out stored lengths: setTreePlotSourceFlags still takes them when the data
    // set has neither characters nor distances to estimate from.
    do_Bool_Parm(g, "UserBrlens", kParamYesNo, P, &gPlt.userBrlens, 0, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "HideTermBrL", kParamYesNo, P, &gPlt.hideTermBrL, 0, nullptr, kYesNo, kNoHelp, list);
    declareFont(g, "TaxaFont", "TaxaSize", "TaxaStyle", gPlt.taxa, 0, list);
    declareFont(g, "BrlenFont", "BrlenSize", "BrlenStyle", gPlt.brlen, 0, list);
    declareFont(g, "LabelFont", "LabelSize", "LabelStyle", gPlt.label, 12, list);
    declareFont(g, "TitleFont", "TitleSize", "TitleStyle", gPlt.title, 12, list);
    do_Int_Parm(g, "LineSize", kParamInt, P, &gPlt.lineSize, 100, nullptr, nullptr, kNoHelp, list);
    do_Bool_Parm(g, "ShowType", kParamYesNo, P, &gPlt.showType, 1, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "Numbers", kParamYesNo, P, &gPlt.numbers, 1, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "ShowTitle", kParamYesNo, P, &gPlt.showTitle, 0, nullptr, kYesNo, kNoHelp, list);
    do_Int_Parm(g, "Orientation", kParamEnum, P, &gPlt.orientation, 0, nullptr, "tall\0wide\0", kNoHelp,
                list);
    if (withTreesPerPage) declareTreesPerPage(list);
    do_Bool_Parm(g, "Vertical", kParamYesNo, P, &gPlt.vertical, 0, nullptr, kYesNo, kNoHelp, list);
    do_Flt_Parm(g, "HMargin", kParamReal, P, &gPlt.hMargin, 0.5, nullptr, kNoHelp, list);
    do_Flt_Parm(g, "VMargin", kParamReal, P, &gPlt.vMargin, 0.5, nullptr, kNoHelp, list);
    do_Flt_Parm(g, "IntertreeGap", kParamReal, P, &gPlt.intertreeGap, 0.5, nullptr, kNoHelp, list);
    do_Int_Parm(g, "Device", kParamEnum, P, &gPlt.device, 0, nullptr, "quickDraw\0postScript\0", kNoHelp,
                list);
    do_Int_Parm(g, "RotTaxLabels", kParamEnum, P, &gPlt.rotTaxLabels, kRotMatchBranch, nullptr,
                "no\0matchBranch\0arbitrary\0", kNoHelp, list);
    do_Int_Parm(g, "Angle", kParamInt, P, &gPlt.angle, 0, nullptr, nullptr, kNoHelp, list);
    do_Bool_Parm(g, "RotBrText", kParamYesNo, P, &gPlt.rotBrText, 1, nullptr, kYesNo, kNoHelp, list);
    do_Int_Parm(g, "Origin", kParamInt, P, &gPlt.origin, 90, nullptr, nullptr, kNoHelp, list);
    do_Int_Parm(g, "Extent", kParamInt, P, &gPlt.extent, 0, nullptr, nullptr, kNoHelp, list);
    do_Bool_Parm(g, "LabelsUp", kParamYesNo, P, &gPlt.labelsUp, 1, nullptr, kYesNo, kNoHelp, list);
    do_Bool_Parm(g, "Scale", kParamYesNo, P, &gPlt.scale, 1, nullptr, kYesNo, kNoHelp, list);
    do_Int_Parm(g, "NDecimals", kParamInt, P, &gPlt.nDecimals, 3, nullptr, nullptr, kNoHelp, list);
    do_Int_Parm(g, "NConDecimals", kParamInt, P, &gPlt.nConDecimals, 0, nullptr, nullptr, kNoHelp, list);
    do_String_Parm("TitleText", g, kParamText, P, gPlt.titleText, "", nullptr, "<title>", kNoHelp, list);
}

// These belong to the group Set but keep their values in gPlt, so they are declared here and added
// to both the Set list and the whole table.
void declareSetExtras(CmdParamList* list) {
    const char* g = "Set";
    do_Bool_Parm(g, "showTipLabels", kParamYesNo, P, &gPlt.showTipLabels, 1, nullptr, kYesNo, kNoHelp, list);
    do_Flt_Parm(g, "uConverge", kParamReal, P, &gPlt.uConverge, 0.1, nullptr, kNoHelp, list);
    do_Int_Parm(g, "uMaxPass", kParamInt, P, &gPlt.uMaxPass, 20, nullptr, nullptr, kNoHelp, list);
    do_Bool_Parm(g, "postscript", kParamYesNo, P, &gPlt.postscript, 1, nullptr, kYesNo, kNoHelp, list);
}

void declareTreePlotOptions(int listId, CmdParamList* list) {
    switch (listId) {
    case 0: // the whole table: every list's own options once
        declareTreesPerPage(list);
        // False, because the line before has already declared the six TreesPerPage options; true
        // would put each of them into the table twice.
        declarePlotTrees(list, false);
        declareSetExtras(list);
        break;
    case kListSet:
        declareSetExtras(list);
        break;
    case kListTreesPerPage:
        declareTreesPerPage(list);
        break;
    case kListPlotTrees:
        declarePlotTrees(list, true);
        break;
    case kListPlotTreesDialog:
        declarePlotTrees(list, true);
        // The rooting options belong to another list and are only included here, after the
        // PlotTrees ones. They are the one difference from the plain PlotTrees list, and the whole
        // table above leaves them to their own list.
        includeCmdParamList(kListRooting, list);
        break;
    // The same id is also passed to the start-up and editor font declarers, so an id that means
    // nothing here simply adds nothing.
    default:
        break;
    }
}

// Every option the graphical layer adds: the tree plots', the start-up
// preferences' and the editor font's.
void declareGraphicalOptions(int listId, CmdParamList* list) {
    declareTreePlotOptions(listId, list);
    declareStartupOptions(listId, list);
    declareEditorFontOptions(listId, list);
}

} // namespace

void installTreePlotOptions() {
    setExtraOptionDeclarations(declareGraphicalOptions);
}
