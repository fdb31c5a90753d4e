// The quartet commands: SVDQuartets, QSearch, QScores and quartet puzzling.
#pragma once

// Command handlers.
int doSVDQuartetsCmd();
// QSearch (quartet_search.cpp): assembles a tree from the stored quartets.
int doQSearchCmd();
// QScores (quartet_search.cpp): the quartet support of every tree in memory.
int doQScoresCmd();
int doPuzzleCmd();
// The file of the step trees that Puzzle proposes.
inline constexpr const char* kPuzzleDefaultTreeFile = "puzzle.tre";
// Under the likelihood criterion: whether a puzzling run would estimate model
// parameters (other than branch lengths), in *estimated.  0, or 1 when the
// models could not be set up (reported).
struct DataInfo;
int puzzleEstimatesModelParms(DataInfo* data, bool* estimated);
