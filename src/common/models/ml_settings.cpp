/*
 * Defines the settings records and answers the questions about them that take more than one field:
 * whether likelihoods are conditioned on variability, and whether a frequency setting amounts to
 * equal frequencies.
 */
#include "src/common/models/ml_settings.h"

#include <cmath>

#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"

MLSettings ml{};
MLSettings save_ml{};

bool likeConditionedOnVariability(DataInfo* data) {
    if (ml.condVar == kCondVarNo || data == nullptr || !(data->blockFlags & kDataHasChars) ||
        data->charFlags == nullptr)
        return false;
    // The constant-character flags are computed with the data's other
    // derived flags, which a freshly read matrix does not have yet.
    if (checkInitDataInfo(data) != 0) return false;
    // With every character excluded the loop finds no constant one, and the answer is true.
    for (uint32_t c = 0; c < data->nchar; ++c) {
        const uint32_t f = data->charFlags[c];
        if (!(f & kCharExcluded) && (f & kCharConstant)) return false;
    }
    return true;
}

bool forcingMkv(DataInfo* data) {
    return likeConditionedOnVariability(data) && data->dataType == kDataTypeStandard;
}

bool stateFreqsAreEqual(int32_t mode, const double* values, int n, bool modeOnly) {
    if (modeOnly || mode != kFreqUser) return mode == kFreqEqual;
    if (values == nullptr || n < 1) return false;
    // The last value is left out because it follows from a sum of 1.
    for (int i = 0; i < n - 1; ++i)
        if (std::fabs(values[i] - 1.0 / n) > 1e-10) return false;
    return true;
}
