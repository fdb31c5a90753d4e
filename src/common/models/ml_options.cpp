#include "src/common/models/ml_options.h"

int forceReinitML(CmdParam*) { // STAND-IN: accepts every value.
    return 0;
}
int forceReinitPatML(CmdParam*) { // STAND-IN: accepts every value.
    return 0;
}
int forceRecompress(CmdParam*) { // STAND-IN: accepts every value.
    return 0;
}
int checkNGammaCat(CmdParam*) { // STAND-IN: accepts every value.
    return 0;
}
