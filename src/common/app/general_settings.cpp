/*
 * Gives callers the redefinition warning switch without their reading wrng.
 */
#include "src/common/app/general_settings.h"

#include "src/common/data/engine_calls.h"

bool warnOnRedefinition() {
    return wrng.warnRedef;
}
