// The quartet commands: SVDQuartets, QSearch, QScores and quartet puzzling.
#pragma once

// Command handlers.
int doSVDQuartetsCmd();
// QSearch (quartet_search.cpp): assembles a tree from the stored quartets.
int doQSearchCmd();
// QScores (quartet_search.cpp): the quartet support of every tree in memory.
int doQScoresCmd();
int doPuzzleCmd();
