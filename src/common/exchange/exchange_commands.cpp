/*
 * Answers each of the exchange commands by returning the result of reportCommandNotAvailable; the
 * handlers take no arguments, read no options and do no work on the data set themselves.
 */
#include "src/common/exchange/exchange_commands.h"

#include "zek/cmd/cmd_options.h"

int doCondenseCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doRaxmlCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doGarliCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doFastTreeCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doAstralCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doDnaRecodeCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doMergeTaxaCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doCheckVersionCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
