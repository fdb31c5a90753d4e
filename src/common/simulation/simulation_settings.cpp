/*
 * Defines the shared simulation options and count lists, all zero-initialized.
 */
#include "src/common/simulation/simulation_settings.h"

SimulationSettings simOpt{};
SimCountList simNcharList{}, simNlociList{}, simNsitesList{};
