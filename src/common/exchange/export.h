// The Export command: writes the active data set (deleted taxa and excluded
// characters left out) in PHYLIP, relaxed PHYLIP, FASTA, Hennig86,
// tab-delimited text, simple text, NEXUS or MEGA form.
#pragma once

#include <cstdint>

#include "zek/cmd/cmd_options.h"

struct DataInfo;
struct CmdParam;

// The variable of Export's `file` option.
extern FilenameCmdParam gExportFile;

// The command handler: 0 success; 1 failure (reported).
int doExportCmd();
// Handler of the `file` option: the default name takes the extension of the
// format in force, then the option behaves as every file-name option.
int getExportFlnam(int message, CmdParam* param, void* arg);

// Name of a format (an ExportFormat) in messages, and its file extension.
const char* exportFormatName(int format);
const char* exportExtension(int format);

// The symbol written for each cell code: map[-1] the gap symbol, map[0 ..
// nsym-1] the state symbols, map[nsym] the missing symbol, and above nsym the
// EQUATE symbol of that state set (0 when none).  map points at entry 0 of
// an array of kStateCodeMapSize ints whose first entry is map[-1].
constexpr int kStateCodeMapSize = 257;
void initStateCodeMap(const DataInfo* data, int* map);

// What writeMatrix reports back.
struct MatrixWriteNotes {
    bool multistateTaxa; // a state set was written as the missing symbol
    bool moreThan10;     // a Hennig86 state needed a letter
    int stopCodons;      // translation: stop codons made
    int ambiguousCodons; // translation: triplets with ambiguous or missing bases
    int gappedCodons;    // translation: triplets with one or two gaps
};

// Writes the matrix rows of the active output (auxPutc ...) for the current
// `exprt` settings.  eol: the line break; codonTable: the 64 amino-acid
// letters for translation, or null; the three flags are the export
// decisions for multistate characters.  0, or 1 after an error.
int writeMatrix(DataInfo* data, const char* eol, const char* codonTable, bool recodeOrdered,
                bool keepUnordered, bool leaveOutOrdered, MatrixWriteNotes* notes);

// The number of matrix columns one included character c becomes: 0 left
// out, 1 unchanged, or (observed states - 1) when recoded.
int exportColumnsOf(const DataInfo* data, uint32_t c, bool recodeOrdered, bool keepUnordered,
                    bool leaveOutOrdered);
