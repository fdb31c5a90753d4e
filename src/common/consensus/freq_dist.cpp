/*
 * Defines closeFreqDistFile, which returns at once and changes no state.
 */
#include "src/common/consensus/freq_dist.h"

void closeFreqDistFile() { // STAND-IN
}
