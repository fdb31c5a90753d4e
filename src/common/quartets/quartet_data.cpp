#include "src/common/quartets/quartet_data.h"

#include "zek/cmd/cmd_options.h"

void deallocQuartetData(DataInfo*) { // STAND-IN
}
int processQuartetsBlock() { // STAND-IN
    return skipBlockNotYetRead("QUARTETS");
}
int readNthreadsParam(int message, CmdParam* param, void* arg) { // STAND-IN
    return keepOptionTextWithFactory(message, param, arg, "auto");
}
int showSpeciesTreeDeprecated(CmdParam*) { // STAND-IN
    return 0;
}
