/*
 * Defines the single shared instance of each command's settings record, zero-initialised.
 */
#include "src/common/ml_analyses/ml_command_settings.h"

LScoresOptions lscOpt{};
SurfCheckOptions surfChk{};
AutoModelOptions autoMod{};
AutoPartitionOptions autoPartOpt{};
ClockCheckerOptions clkChkOpt{};
OrthoFilterOptions ofltOpt{};
PatFitOptions patfitOpt{};
