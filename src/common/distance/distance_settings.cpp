#include "src/common/distance/distance_settings.h"

DistSettings dist{};
int32_t felsMaxPasses = 0;
double felsMaxDelta = 0.0;
int32_t lsIterProg = 0;
ClusterOptions clust{};
StarDecompOptions starDcmp{};
PairDiffOptions pairDiff{};
SaveDistOptions saveDist{};
