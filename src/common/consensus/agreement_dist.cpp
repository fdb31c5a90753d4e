// The agreement distances of TreeDist.
#include "src/common/consensus/tree_distances.h"
#include "zek/cmd/cmd_options.h"

int initAgreementDist(TreeDistInfo* tdi) { // STAND-IN
    tdi->maxIntDist = tdi->m;
    tdi->normaliser = tdi->m;
    return 1;
}
int calcAgreementMetricDistances(TreeDistInfo* /*tdi*/) { // STAND-IN
    return reportCommandNotAvailable();
}
