/*
 * Gives the tree commands' shared option records their single definition and zeroed start.
 */
#include "src/common/trees/tree_command_settings.h"

RandTreeOptions evalRand{};
TreeGenOptions treeGen{};
LoadConstrOptions ldCnstrOpt{};
SaveTreesOptions svtr{};
MatrixRepOptions mrep{};
// Zero is kCollapseNo, so no branch-collapsing rule is preselected.
int32_t condenseCollapse = 0;
bool condenseDelDupes = false;
bool gSortTreesByScore = false;
DescribeOptions describe{};
char specialFlnam[kParamLongTextSize] = {};
FilterOptions fltr{};
char taxsetTag[kParamTextSize] = {};
