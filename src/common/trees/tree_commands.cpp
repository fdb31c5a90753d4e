#include "src/common/trees/tree_commands.h"

#include "src/common/data/data_info.h"
#include "src/common/trees/rooting.h"
#include "src/common/trees/rand_trees.h"
#include "src/common/trees/sort_trees.h"
#include "src/common/trees/tree_filter.h"
#include "src/common/trees/tree_generation.h"
#include "src/common/trees/tree_writer.h"
#include "src/common/trees/trees_block.h"
#include "src/common/trees/user_tree.h"
#include "zek/cmd/cmd_options.h"

int doGetTreesCmd() {
    return loadTrees(false);
}
int doLoadConstrCmd() {
    return loadTrees(true);
}
int doRootTreesCmd() {
    return rootTreesCommand();
}
int doDerootTreesCmd() {
    return derootTreesCommand();
}
int doSortTreesCmd() {
    return sortTreesCommand();
}
int doRandTreesCmd() {
    return randTreesCommand();
}
int doAllTreesCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doUserTreeCmd() {
    return userTreeCommand();
}
int doTreeWtsCmd() {
    return treeWtsCommand();
}
int doTreeInfoCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int doMatrixRepCmd() {
    return saveTreesToFile(activeDataInfo(), true);
}
int doGenerateTreesCmd() {
    return generateTreesCommand();
}
int doFilterCmd() {
    return filterCommand();
}
int doReverseFilterCmd() {
    return reverseFilterCommand();
}
int doSaveTreesCmd() {
    return saveTreesToFile(activeDataInfo(), false);
}
int doMRCALabelsCmd() { // STAND-IN
    return reportCommandNotAvailable();
}
int makeYuleTrees() {
    return yuleTreesCommand();
}
int makeYangRannalaTrees() {
    return yangRannalaTreesCommand();
}
