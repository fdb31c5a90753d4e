/*
 * Holds the one shared copy of each outside-program command's settings between commands.
 */
#include "src/common/exchange/external_program_settings.h"

RaxmlSettings raxmlOpt{};
GarliSettings garliOpt{};
FastTreeSettings fstTrOpt{};
AstralSettings astralOpt{};
KeptOptionText gRaxmlPartition{};

char* raxmlCPartition() {
    return gRaxmlPartition.text;
}
