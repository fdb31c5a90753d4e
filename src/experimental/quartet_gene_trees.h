// The fifteen rooted gene trees of a quartet under the multispecies
// coalescent in a rooted species quartet: their probabilities, their
// expected node ages given the topology, and the pattern probabilities of
// JC69 evolution on them at those ages (the expected-branch-length
// approximation of the quartet's pattern probabilities).
//
// Gene trees, tips 0..3 = a, b, c, d: caterpillars 0..11
// (((a,b),c),d) (((a,b),d),c) (((a,c),b),d) (((b,c),a),d) (((a,c),d),b)
// (((b,c),d),a) (((a,d),b),c) (((a,d),c),b) (((b,d),a),c) (((b,d),c),a)
// (((c,d),a),b) (((c,d),b),a), with ages (cherry, middle node, root);
// balanced 12..14 ((a,b),(c,d)) ((a,c),(b,d)) ((a,d),(b,c)), with ages
// (first cherry, second cherry, root).
#pragma once

constexpr int kQuartetGeneTrees = 15;

// Probabilities (summing to 1) and expected ages of the gene trees in the
// species quartet with node ages t1 < t3, t2 < t3 (symmetric) or t1 < t2 < t3
// (asymmetric), coalescent units.
void calcGeneTreeProbs(bool symmetric, const double ages[3], double prob[kQuartetGeneTrees],
                       double geneAges[kQuartetGeneTrees][3]);

// The 256 pattern probabilities (observed index of quartet_pattern_probs.h)
// of JC69 evolution on the gene trees at their expected ages (a branch of dt
// units carries dt*theta/2 substitutions), mixed by the gene-tree
// probabilities.
// The same per pattern type (quartet_pattern_probs.h): the probability of
// each single pattern of the type (all patterns of a type are equally
// probable under JC69).
void calcExpBrlenTypeProbs(const double prob[kQuartetGeneTrees], const double geneAges[kQuartetGeneTrees][3],
                           double theta, double typeProb[15]);
void calcExpBrlenPatternProbs(const double prob[kQuartetGeneTrees],
                              const double geneAges[kQuartetGeneTrees][3], double theta, double out[256]);
