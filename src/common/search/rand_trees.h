// RandTrees: the score distribution of random trees drawn equiprobably from
// all labelled binary trees on the active taxa.
#pragma once

int randTreesCommand();
