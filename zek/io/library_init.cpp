// Initialisation of the base library as a whole.
#include "zek/base/memory.h"
#include "zek/io/hooks.h"
#include "zek/io/output.h"

int zek_init() {
    setOutputLineLength(kDefaultOutputLineLength);
    zek_io.fLock = true;
    return 0;
}
