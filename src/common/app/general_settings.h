// General settings that options set: the warning switches, the per-command
// file flags and the END abbreviation switch.  The values start as zero;
// factory values come from the option declarations (set at start-up by
// factorySettings).
#pragma once

// Warning switches.
struct WarningSettings {
    bool warnReset;       // ask before a data block replaces the active data set
    bool warnTree;        // ask before tree-file operations replace unsaved trees
    bool warnTSave;       // ask before quitting with unsaved trees
    bool warnBlkName;     // note on skipped blocks with unrecognised names
    bool warnRoot;        // note when input trees are rooted otherwise than the settings need
    bool warnRedef;       // note (or ask) when a named set, constraint, ... is redefined
    bool warnTFileNoData; // ask before a tree file without data defines the taxa
};
inline WarningSettings wrng{};

// The per-command file flags gReplaceFile and gAppendToFile live with the
// auxiliary output files.
#include "zek/io/aux_output.h"

// Abbreviations of END (ENDB ... ENDBLOCK) are accepted.
inline bool gAllowEndAbbrev = false;
