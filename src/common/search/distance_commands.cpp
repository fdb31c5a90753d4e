/*
 * Forwards each command to its runner; method 1 turns the clustering flag on, any other value off.
 */
#include "src/common/search/distance_commands.h"

#include "src/common/search/clustering_command.h"

int doDScoresCmd() {
    return runDScoresCommand();
}
int doNJCmd() {
    return runClusteringCommand(false);
}
int doStarDecompCmd() {
    return runStarDecompCommand();
}

int doClustering(int method) {
    return runClusteringCommand(method == 1);
}
