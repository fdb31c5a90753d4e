// The optimality criterion: the apply function of `criterion`, what a change
// of criterion does to the scoring services, the single tree-scoring entry
// point of the searches and the texts that name a criterion.
//
// Criterion arguments follow the score services: 0 parsimony, 1 likelihood,
// 2 distance, 3 quartet consistency, 4 the current criterion.
#pragma once

#include <cstddef>

#include "src/common/data/criterion.h"
#include "src/common/data/engine_calls.h"

struct CmdParam;
struct DataInfo;
struct Tree;

// kCurrentCriterion and kCriterionQuartet are in src/common/data/criterion.h.

// 4 gives the current criterion; anything else is returned unchanged.
int getActiveCriterion(int criterion);
// "parsimony", "likelihood", "distance" or "quartet consistency".
const char* criterionName(int criterion);
const char* currentCriterionString();

// Apply function of `criterion` (Set): when the value changed, prints the
// new criterion and performs the criterion-change steps.  Returns 0.
int criterionInfo(CmdParam* param);
// After settings were applied (factory settings): with announce, prints the
// criterion; always performs the criterion-change steps.  Returns 0.
int initOptimalityCriterion(int announce);

// A light switch for work that must score under another criterion for a
// while: only the criterion and the real-valued score flag change (and a new
// parsimony preparation is requested when that flag changes under
// parsimony); the comparison function and the score-valued options stay
// those of the outer criterion.  Returns the previous criterion, which
// restoreOriginalOptCrit takes back.
int tempResetOptCrit(int criterion);
void restoreOriginalOptCrit(int saved);

// The score of tree (a working tree of data's active taxa) under the current
// criterion; 1e37 when the criterion has no scorer or the score cannot be
// computed (parsimony and distance report their own errors).
double computeTreeScore(Tree* tree, DataInfo* data);

// Whether trees of that rootedness may be scored under criterion (4: the
// current one).  0, or 1 after errors 701, 850, 851 or the character-status
// update's own error.
int checkCritRootedness(bool rooted, int criterion);
// criterionSpecifiesRootedTrees is declared in src/common/data/engine_calls.h.
// Whether scores of criterion (4: the current one) are real numbers.
bool criterionIsRealValued(int criterion);

// The full criterion description (name plus threshold, Goloboff or profile
// details under parsimony, the objective under distance) into buffer.
char* makeFullCriterionString(char* buffer, size_t size);
// The text of the distance objective function into buffer.
char* distObjFxnStr(char* buffer, size_t size);
// "Optimality criterion = ..." and the criterion's settings block, indented
// by 2, through print (null: myprintf).
void showCriterion(int (*print)(const char* format, ...));
