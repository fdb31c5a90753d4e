#include "src/common/search/criteria.h"

#include "src/common/data/char_status.h"
#include "src/common/search/search_settings.h"

int getOptimalityCriterion() {
    return gCriterion;
}

int setOptimalityCriterion(int criterion, bool apply) {
    const int previous = gCriterion;
    gCriterion = criterion;
    if (apply) initOptimalityCriterion(0);
    return previous;
}

bool searchIncludesAncestor() {
    return srch.includeAnc;
}

int criterionInfo(CmdParam*) { // STAND-IN
    return 0;
}
void initOptimalityCriterion(int) { // STAND-IN
}

bool criterionSpecifiesRootedTrees() { // STAND-IN
    return gCriterion == kCriterionParsimony && (srch.includeAnc || nonFreeRevCharsIncluded());
}
