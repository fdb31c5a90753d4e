// The tree-search commands: heuristic and exact searches, CountSwaps, and the
// `start` option of HSearch.
#pragma once

// Command handlers (CountSwaps: count_swaps.h).
int doHSearchCmd();
int doBandbCmd();

struct CmdParam;
struct KeptOptionText;
// `start` of HSearch (handler getStarterOptions) keeps its text as
// keepOptionTextHandler does; its factory text is "Stepwise".
extern KeptOptionText gStarterOptionText;
int getStarterOptions(int message, CmdParam* param, void* arg);
