// Settings of data import (ToNEXUS, and the Format command inside MEGA
// files) and data export (Export).  The records start as zero; factory
// values come from the option declarations (set at start-up by
// factorySettings).
#pragma once

#include <cstdint>

#include "zek/cmd/cmd_options.h"

// `format` of ToNEXUS: the foreign formats, in the order of the option's values.
enum ImportFormat : int32_t {
    kImportPhylip = 0,
    kImportRelPhylip = 1,
    kImportFasta = 2,
    kImportHennig86 = 3,
    kImportTabText = 4,
    kImportText = 5,
    kImportGCG = 6,
    kImportMega = 7,
    kImportPIR = 8,
    kImportFreqPars = 9,
};
// `dataType` of ToNEXUS.
enum ImportDataType : int32_t {
    kImportNucleotide = 0,
    kImportProtein = 1,
    kImportRestSite = 2,
    kImportStandard = 3,
    kImportDistance = 4,
};
// `dmatrix` of ToNEXUS: shape of a PHYLIP distance matrix.
enum ImportDMatrix : int32_t { kDMatrixLower = 0, kDMatrixDiagLower = 1, kDMatrixFull = 2 };

// Import.
struct ImportSettings {
    char toFile[kParamLongTextSize];   // the NEXUS file written; empty = derived from fromFile
    char fromFile[kParamLongTextSize]; // the foreign file read
    int32_t format;                    // ImportFormat
    int32_t dataType;                  // ImportDataType
    int32_t megaDataType;              // MEGA files: index into DNA, RNA, nucleotide, protein; -1 = none
    int32_t nseqs;                     // MEGA files: declared number of sequences; 0 = not declared
    int32_t nsites;                    // MEGA files: declared number of sites; 0 = not declared
    int32_t dmatrix;                   // ImportDMatrix
    int32_t gapSymbol;                 // one character; 0 = none
    int32_t missSymbol;                // one character; 0 = none
    int32_t identSymbol;               // match character; 0 = none
    bool interleaved;                  // the matrix is in interleaved blocks
    bool equateQuestion;               // MEGA: '?' occurs while the missing symbol is another character
};
extern ImportSettings imprt;

// `format`, `lineBreaks`, `mstaxaHennig`, `unordPhylip` and `ordPhylip` of Export.
enum ExportFormat : int32_t {
    kExportPhylip = 0,
    kExportRelPhylip = 1,
    kExportFasta = 2,
    kExportHennig = 3,
    kExportTabText = 4,
    kExportText = 5,
    kExportNexus = 6,
    kExportMega = 7,
};
enum ExportLineBreaks : int32_t {
    kLineBreaksNative = 0,
    kLineBreaksMac = 1,
    kLineBreaksDos = 2,
    kLineBreaksUnix = 3
};
enum ExportMsTaxaHennig : uint8_t { kHennigBinCode = 0, kHennigMissing = 1 };
enum ExportUnordPhylip : uint8_t { kUnordExclude = 0, kUnordUnmodified = 1 };
enum ExportOrdPhylip : int32_t { kOrdExclude = 0, kOrdBinCode = 1, kOrdUnmodified = 2 };

// Export.  (Whether NEXUS files get one DATA block or TAXA and CHARACTERS
// blocks is `nexusBlocks` of nexOpt.)
struct ExportSettings {
    int32_t format;       // ExportFormat
    int32_t lineBreaks;   // ExportLineBreaks
    int32_t charsPerLine; // state characters per line; 0 = all
    uint8_t mstaxaHennig; // ExportMsTaxaHennig
    uint8_t unordPhylip;  // ExportUnordPhylip
    int32_t ordPhylip;    // ExportOrdPhylip
    bool interleaved;     // interleaved blocks
    bool translateToAA;   // nucleotides are translated to amino acids (one command)
    bool revtransToDNA;   // amino acids are reverse-translated to nucleotides (one command)
};
extern ExportSettings exprt;
