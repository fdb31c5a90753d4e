// ShowDist and SaveDist: the distance matrix printed in pages of columns, or
// written to a file as one column, tab-delimited text, NEXUS, PHYLIP or
// relaxed PHYLIP; and the general printer of taxon-by-taxon tables.
#pragma once

#include <cstdint>

struct DataInfo;
struct DMatrix;

int doShowDistCmd();
int doExportDistCmd();

// The file of SaveDist (`file`): a file-name option whose default name takes
// the extension of the chosen format (saveDistExtension).
struct CmdParam;
struct FilenameCmdParam;
extern FilenameCmdParam gDistancesFile;
int getDistancesFlnam(int message, CmdParam* param, void* arg);
// The default extension of a SaveDist format (".txt", ".nxd", ".phy").
const char* saveDistExtension(int format);

// Prints the matrix of a slot.  0, 1 (memory) or 2 (interrupted).
int showDistanceMatrix(DMatrix** slot, DataInfo* data);
// Title of a matrix ("Kimura 2-parameter distance matrix", ...) into out
// (128 bytes).
char* distanceMatrixTitle(const DMatrix* dm, DataInfo* data, char* out);

// A taxon-by-taxon table.  matrix: n rows of n entries of kind elementKind
// (0 int32, 1 float, 2 double); triangle 0 lower, 1 upper, 2 both;
// rowMap[r] is the stored taxon of row r.  A -0.0 cell prints "0*".
void showPairwiseTaxaMatrix(const void* const* matrix, DataInfo* data, int elementKind, int triangle, int n,
                            const int32_t* rowMap, const char* title, const char* lowerLabel,
                            const char* upperLabel, int width, int decimals);
