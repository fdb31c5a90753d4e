#include "src/common/data/codon_freqs.h"

#include "zek/cmd/cmd_options.h"

int doModProjectCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
