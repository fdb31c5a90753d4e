// The quartet commands: SVDQuartets, QSearch, QScores and quartet puzzling.
#pragma once

// Command handlers.
int doSVDQuartetsCmd();
int doQSearchCmd();
int doQScoresCmd();
int doPuzzleCmd();
