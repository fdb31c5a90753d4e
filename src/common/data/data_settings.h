// Settings of the data subsystem that options set: the layout of
// character-matrix output and the NEXUS input and output options.  (The
// data-format settings, `dataParam`, are in data_block.h.)
// The values the records start with are zero; factory values come from the
// option declarations (set at start-up by factorySettings).
#pragma once

#include <cstdint>

// Layout of character-matrix output (ShowMatrix and the matrix listings).
struct CharMatrixFormat {
    bool showExcluded;  // excluded characters are shown
    bool cmLabels;      // character labels as column headers
    bool cmShowEq;      // a state equal to the first taxon's shows as the match character
    bool cmCstatus;     // character status shown above the matrix
    int32_t cmColWidth; // columns per cell
};
inline CharMatrixFormat cmFmt{};

// `allDigLab` values: taxon labels made only of digits.
enum AllDigitLabels : int32_t { kAllDigProhibit = 0, kAllDigWarn = 1, kAllDigNoWarn = 2 };

// NEXUS input and output options.
struct NexusOptions {
    int32_t allDigLab;   // AllDigitLabels
    bool allowPunct;     // punctuation allowed in unquoted names (not standard NEXUS)
    uint8_t nexusBlocks; // files written with 0: one DATA block, 1: TAXA and CHARACTERS blocks
    uint8_t taxlabMatch; // taxon-label matching 0: relaxed, 1: strict
    uint8_t underscores; // underscores in names 0: converted to blanks, 1: kept
    bool hashComments;   // '#' at the start of a line begins a comment
    bool dotPlot;        // partition listings as dot plots (nonpersistent)
};
inline NexusOptions nexOpt{};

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

// `warnRedef`: a redefined named set, partition, ... is noted (or asked about).
inline bool warnOnRedefinition() {
    return wrng.warnRedef;
}
