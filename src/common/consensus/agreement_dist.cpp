// The agreement distances of TreeDist: "d1", the number of taxa removed so
// that two trees agree, and "d", which adds how far apart the removed taxa
// attach in the two trees.
#include "src/common/consensus/consensus_settings.h"
#include "src/common/consensus/mast.h"
#include "src/common/consensus/tree_distances.h"
#include "src/common/data/data_info.h"
#include "src/common/trees/tree.h"
#include "zek/io/progress.h"

int initAgreementDist(TreeDistInfo* tdi) {
    tdi->maxIntDist = tdi->m;
    tdi->normaliser = tdi->m;
    // The number of removed taxa is a whole number; the other measure may have a fractional part.
    tdi->realValued = tdi->measure == kTdAgreement;
    return 1;
}

namespace {

// Finds the agreement of two trees and stores their distance in d, which is left unchanged on
// failure. Both trees pass through the same work tree, one after the other.
int onePair(TreeDistInfo* tdi, uint32_t first, uint32_t second, Tree* work, double* d) {
    const bool dMeasure = tdi->measure == kTdAgreement;
    AgreementData* ad = initializeAgreement(tdi->n, 2, tdi->rooted, dMeasure);
    if (ad == nullptr) return 1;
    int result = 0;
    if (getRivalTree(first, 0, ad, work) != 0 || getRivalTree(second, 1, ad, work) != 0) result = 1;
    if (result == 0) result = calcAgreementSets(ad, nullptr);
    // For the count of removed taxa, 10 taxa with a best agreement of 7 give a distance of 3.
    if (result == 0) *d = dMeasure ? agreementMetricD(ad) : double(tdi->n - agreementBestSize(ad));
    destroyAgreement(ad);
    return result;
}

} // namespace

// Compares each tree with the reference tree when there is one, otherwise each pair once. The
// first nonzero result ends the loops and is returned.
int calcAgreementMetricDistances(TreeDistInfo* tdi) {
    Tree* work = createTreeN(tdi->n, tdi->data->ntax, 1);
    if (work == nullptr) return 1;
    tdi->minDist = kTreeDistNone;
    tdi->maxDist = 0;
    tdi->evenOnly = false;
    const uint32_t count = uint32_t(tdi->trees.size());
    int result = 0;
    double d = 0;
    if (tdi->refTree != 0) {
        for (uint32_t i = 0; i < count && result == 0; i++) {
            // The reference is not compared with itself when it is also in the list.
            if (i == tdi->refPos) continue;
            result = onePair(tdi, tdi->refTree, tdi->trees[i], work, &d);
            if (result == 0) result = finishOneTreeDistance(tdi, d, 0, 0, -1, i, true);
        }
    } else {
        // Takes pairs with j below i: three trees give (1,0), (2,0) and (2,1).
        for (uint32_t i = 1; i < count && result == 0; i++)
            for (uint32_t j = 0; j < i && result == 0; j++) {
                result = onePair(tdi, tdi->trees[i], tdi->trees[j], work, &d);
                if (result == 0) result = finishOneTreeDistance(tdi, d, 0, 0, int32_t(i), j, true);
            }
    }
    destroyTree(work, 1);
    return result;
}
