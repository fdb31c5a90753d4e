// What the option-list tests of every area check against: which types carry
// named values, and how many bytes a factory value of each type occupies.
#pragma once

#include <cstdint>

#include "zek/cmd/cmd_options.h"

namespace option_tests {

inline bool isEnumType(int type) {
    return type == kParamTwoNames || type == kParamEnum || type == kParamEnumYesNo;
}

// Bytes a factory value of this type occupies; 0 for types without one.
inline int32_t factorySizeOf(int type) {
    switch (type) {
    case kParamYesNo:
    case kParamTwoNames:
        return 1;
    case kParamInt:
    case kParamIntOrWord:
    case kParamIntOrNo:
    case kParamChar:
    case kParamEnum:
    case kParamEnumYesNo:
        return 4;
    case kParamReal:
    case kParamRealOrNo:
        return 8;
    case kParamSeed:
        return 16;
    default:
        return 0;
    }
}

} // namespace option_tests
