#include "src/common/search/criteria.h"

int criterionInfo(CmdParam*) { // STAND-IN
    return 0;
}
void initOptimalityCriterion(int) { // STAND-IN
}
