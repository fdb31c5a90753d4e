/*
 * Gives the settings records their single definitions, shared program-wide.
 */
#include "src/common/consensus/consensus_settings.h"

#include "zek/cmd/cmd_options.h"

AgreeOptions agree{};
BootJackOptions btjkOpt{};
HomPartOptions homOpt{};
// Needs the complete type; the settings header only forward-declares it.
KeptOptionText gHomPartition{};
PermuteOptions permOpt{};
TreeDistOptions tdOpt{};
ConTreeOptions conOpt{};
SumTreesOptions sumTrOpt{};
