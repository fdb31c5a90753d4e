// The commands that build trees from distances: NJ and UPGMA (one tree by
// clustering) and StarDecomp (star decomposition scored by the distance
// fit), and DScores.  Each returns 0, 1 after an error was reported, or 2 when stopped.
#pragma once

int runClusteringCommand(bool isUPGMA);
// The method of the last run, or the one chosen in the NJ/UPGMA dialog:
// chosen from a menu, the command runs it.
extern bool gClusterUPGMAChosen;
int runStarDecompCommand();
// DScores: the distance-criterion scores of trees in memory.
int runDScoresCommand();
