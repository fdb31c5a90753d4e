/*
 * Defines the single, zero-initialised instance of each settings record the quartet commands
 * share.
 */
#include "src/common/quartets/quartet_settings.h"

PuzzleSettings puzOpt{};
SvdqSettings svdqOpt{};
KeptOptionText gSvdqLoci{};
KeptOptionText gSvdqThreads{};
QuartetSettings qopt{};
QAgeSettings qAgeOpt{};
PastralSettings pastralOpt{};
DConSeqSettings dconOpt{};
