#include "src/common/models/model_list.h"

#include "src/common/data/site_patterns.h"

const char* mlModelSymbols() { // STAND-IN
    return nullptr;
}
void destroyModelList() { // STAND-IN
}
int createModelList() { // STAND-IN
    return 0;
}
void resetSiteSpecRates() { // STAND-IN
}
void markModelsForReinit() { // STAND-IN
}
void deallocAllModelGroupData() { // STAND-IN: frees only the site patterns that distances use.
    deallocSitePatternData(activeModelGroup());
    invalidateDistances();
}
void releaseSiteRatesPartition(const NexObj*) { // STAND-IN
}
int initDefaultModelGroup() { // STAND-IN
    return 0;
}
