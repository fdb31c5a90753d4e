#include "src/common/data/reweight.h"

#include "zek/cmd/cmd_options.h"

int doReweightCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
