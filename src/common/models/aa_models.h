// Amino-acid models: the table of predefined exchangeability matrices with
// their equilibrium frequencies, the name lists of the `aaRMatrix` option,
// and the loading of a protein model's exchangeabilities.
//
// The 20 states are always in the order A R N D C Q E G H I L K M F P S T W Y V.
#pragma once

struct Model;

// The amino-acid matrix choices: 0 "oneST", 1 to 7 the predefined matrices.
constexpr int kNumAAMatrixChoices = 8;
constexpr int kNumAAExchangeabilities = 190;

// One predefined matrix.  `rates` are in lower-triangle row order of the
// 20 x 20 matrix: (R,A), (N,A), (N,R), (D,A), ... (V,Y); `source` names the
// published model file the values were copied from, null when the table
// holds no values for the matrix.
struct AAPredefined {
    const char* displayName;
    const char* optionName;
    const char* source;
    double rates[kNumAAExchangeabilities];
    double freqs[20];
};

int numPrefinedAAModels(); // 7
// Row `index` (1 to 7) of the table, else null.
const AAPredefined* aaPredefinedMatrix(int index);

// Builds the table of amino-acid model names; non-zero on memory failure.
int initAAmodelNames();
// Option names, each ended by a NUL (a value-name list).
extern const char aaPredefRmatrixString[];
// Display names by choice.
extern const char* const aaRmatrixString[kNumAAMatrixChoices];
// The value text of the `aaRMatrix` option.
extern const char aaRmatrixCmdString[];

// Loads a protein model's exchangeabilities (upper-triangle row order
// (A,R), (A,N), ... (Y,V)) for its matrix choice: estimated when
// `estRmatrixAA` is set, the user's values, or a predefined matrix, whose
// frequencies become the model's intrinsic frequencies.  0, or 1 after an
// error was reported (a predefined matrix whose values are not available).
int setAARateMatrix(Model* model);
