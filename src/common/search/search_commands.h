// The tree-search commands: heuristic and exact searches, CountSwaps, the
// commands that score the trees in memory (SortTrees, RandTrees, Filter) and
// the `start` option of HSearch.
#pragma once

// Command handlers (CountSwaps: count_swaps.h).
int doHSearchCmd();
int doBandbCmd();
int doAllTreesCmd();
// The commands on the trees in memory that score them under the criterion.
int doSortTreesCmd();
int doRandTreesCmd();
int doFilterCmd();
int doReverseFilterCmd();
// GenerateTrees, which may keep only the trees a constraint admits.
int doGenerateTreesCmd();

struct CmdParam;
struct KeptOptionText;
// `start` of HSearch (handler getStarterOptions) keeps its text as
// keepOptionTextHandler does; its factory text is "Stepwise".
extern KeptOptionText gStarterOptionText;
int getStarterOptions(int message, CmdParam* param, void* arg);
