#include "src/common/consensus/consensus_settings.h"

AgreeOptions agree{};
BootJackOptions btjkOpt{};
HomPartOptions homOpt{};
PermuteOptions permOpt{};
TreeDistOptions tdOpt{};
ConTreeOptions conOpt{};
SumTreesOptions sumTrOpt{};
