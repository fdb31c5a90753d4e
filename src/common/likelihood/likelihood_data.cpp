#include "src/common/likelihood/likelihood_data.h"

#include "src/common/data/site_patterns.h"

void disposeLikelihoodData(bool) { // STAND-IN
}
bool reconstructingByLikelihood() { // STAND-IN
    return false;
}
uint64_t getMLStateSet(const TreeNode*, int) { // STAND-IN
    return ~uint64_t{0};
}
void invalidateSitePatterns(DataInfo*) { // STAND-IN: only the site patterns that distances use.
    invalidateSitePatternData(true);
}
int initAAmodelNames() { // STAND-IN
    return 0;
}
void clearMLDistancesComputed() { // STAND-IN
}
