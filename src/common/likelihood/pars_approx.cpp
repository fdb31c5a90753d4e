#include "src/common/likelihood/pars_approx.h"

#include "src/common/models/model_list.h"

// STAND-IN: the workspace cannot be built yet; callers start from arbitrary lengths.
ParsApproxData* getParsApprox(const ModelGroup*) {
    return nullptr;
}

int allocInitParsApprox(ModelGroup*, Tree*) {
    return 1;
}

void deallocParsApprox(ModelGroup*) {}

int calcParsApprox(Tree*, ModelGroup*, bool, bool, bool) {
    return 1;
}
