// The PScores command (synonym LenFit): parsimony lengths and fit measures
// of trees in memory, with the score file.
#pragma once

// The remembered tree list of the score commands (PScores, LScores,
// DScores, PatFitTest).
constexpr int kTreeSetScores = 3;

// The body of the command handler: 0, 1 after an error, 2 when stopped.
int pscoresCommand();
