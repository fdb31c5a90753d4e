#include "src/common/trees/trees_block.h"

#include "zek/cmd/cmd_options.h"

int processTreesBlock() { // STAND-IN
    return skipBlockNotYetRead("TREES");
}
