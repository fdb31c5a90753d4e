// The likelihood of each site pattern on a scored tree, and each rate
// category's share of it, for the LScores outputs: the engine's site
// likelihoods (src/common/likelihood/site_likes.h).
#include "src/common/likelihood/site_likes.h"
#include "src/common/ml_analyses/lscores.h"
#include "src/common/likelihood/model_group.h"

int calcSiteLikelihoods(ModelGroup* group, Tree* tree, double* siteL, double* lnL, double** categ) {
    return calcSiteLnLikes(group, tree, siteL, lnL, categ);
}
