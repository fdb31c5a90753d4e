// The MATRIX command of data blocks: the taxa-by-characters matrix of DATA and
// CHARACTERS blocks (sequential, interleaved or transposed, labels left, right
// or none, match character, polymorphic "(...)" and uncertain "{...}" cells),
// and the distance and weight matrices of DISTANCES blocks in every triangle
// form.
//
// Cells are read in one pass with a byte loop over the active input; comments
// and line counting follow the tokenizer's rules (a comment anywhere between
// cells is handed to the tokenizer).  Each distinct plain symbol is decoded
// once per MATRIX command.
#pragma once

#include <cstddef>
#include <cstdint>

struct DataInfo;
struct ReadDataInfo;
struct RBSet;

// The MATRIX command of a DATA or CHARACTERS block: prints the reading context
// (symbols, missing, gap, equates, match symbol) and reads the matrix.
// 0, 1 after an error, 2 when the user interrupted.
int doMatrixCmd(DataInfo* data);
int readCharMatrix(DataInfo* data, ReadDataInfo* rdi);

// Reads one taxon label for matrix row `expected` and returns the stored taxon
// index of the row, or -1 after an error.  storeNames: the label names the
// taxon; strict: the label must name a known taxon (searched among all taxa
// when searchAll); seen: taxa already met in this pass (may be null).
int readTaxLabel(DataInfo* data, int expected, bool storeNames, bool strict, bool searchAll, RBSet* seen);

// Cell code of one state symbol; 254 after reporting an error (taxon and
// character are stored indices, reported 1-based).
int stateSymbolToCode(DataInfo* data, int symbol, int taxon, int character);

// The MATRIX and DISTANCEWTS commands of a DISTANCES block.  0 or 1.
int readAndStoreDistanceMatrix(DataInfo* data);
int readAndStoreDistanceWts(DataInfo* data);

// Reads one distance token (for the PHYLIP distance import): the value; at the
// end of input, after error 118 for ";" or error 341 for a token that is not a
// number, kDistanceReadFailed.  A diagonal token is read and gives 0.
// decimals receives the number of digits after the decimal point.
constexpr double kDistanceReadFailed = 1.7976931348623157e308;
double readDistanceValue(const char* punct, bool isDiagonal, char* buffer, int bufferSize, int* decimals);

// The distance matrix of the last DISTANCES block, as read: n taxa, lower
// triangle (entry [i][j], i > j, at i * (i - 1) / 2 + j), optional weights of
// the same shape, the largest value and the largest number of decimals.
// Distances with a few decimals, as files give them, are held as integers:
// when every value read is exactly m / 10^d for one d <= 9 and integers m of
// 32 bits, scaled holds the m and values is null (half the memory), and
// userDistanceAt gives back each value read bit for bit.
struct UserDistances {
    int32_t n;
    double* values;  // n * (n - 1) / 2 entries, or null when held scaled
    int32_t* scaled; // or these, entry k being scaled[k] / scale
    double scale;    // 10^d
    double* weights; // null, or n * (n - 1) / 2 entries
    double maxValue;
    int32_t maxDecimals;
};
// Entry k of the lower triangle.
inline double userDistanceAt(const UserDistances* u, size_t k) {
    return u->values != nullptr ? u->values[k] : double(u->scaled[k]) / u->scale;
}
// The whole lower triangle, n * (n - 1) / 2 entries, into out.
void copyUserDistances(const UserDistances* u, double* out);
// The distance matrix held for the active data set, or null.
const UserDistances* getUserDistances();
// Releases the held matrix (also when a new data set is installed).
void releaseUserDistances();
// The matrix read by the DISTANCES block being read becomes the held one (at
// the block's END), or is dropped (when the block fails).
void commitPendingDistances();
void dropPendingDistances();
