#include "src/common/search/constraints.h"

#include "zek/cmd/cmd_options.h"

int defineConstraint() { // STAND-IN
    return reportCommandNotAvailable();
}
int doShowConstraintsCmd() { // STAND-IN
    return reportCommandNotAvailable();
}

void deallocAllConstraints() { // STAND-IN
}

KeptOptionText gConstraintNameText;     // STAND-IN: kept as text until constraints can be defined.
KeptOptionText gNonpConstraintNameText; // STAND-IN: kept as text until constraints can be defined.
