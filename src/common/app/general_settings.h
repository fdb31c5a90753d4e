// General settings that options set: the warning switches, the per-command
// file flags and the END abbreviation switch.  The values start as zero;
// factory values come from the option declarations (set at start-up by
// factorySettings).
#pragma once

// The warning switches (`wrng`) are read by the data set and the engines and
// live with the data settings.
#include "src/common/data/data_settings.h"

// The per-command file flags gReplaceFile and gAppendToFile live with the
// auxiliary output files.
#include "zek/io/aux_output.h"

// Abbreviations of END (ENDB ... ENDBLOCK) are accepted.
inline bool gAllowEndAbbrev = false;

// The `defaultMode` option's copy of the default mode (the mode itself is
// kept by the user-activity layer): refreshed from the mode each time the
// option list is declared, and handed on when it changes.
extern bool gDefaultModeOption;
