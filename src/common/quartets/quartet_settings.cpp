#include "src/common/quartets/quartet_settings.h"

PuzzleSettings puzOpt{};
SvdqSettings svdqOpt{};
QuartetSettings qopt{};
QAgeSettings qAgeOpt{};
PastralSettings pastralOpt{};
DConSeqSettings dconOpt{};
