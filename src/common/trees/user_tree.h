// The UserTree command (one tree typed with the command replaces the trees
// in memory) and the TreeWts command (the weights of the trees in memory:
// shown, or given anew).
#pragma once

// The bodies of the commands: 0, or 1 after an error.
int userTreeCommand();
int treeWtsCommand();
// The table of tree weights: 0, or 1 when memory ran out.
int showTreeWts();
