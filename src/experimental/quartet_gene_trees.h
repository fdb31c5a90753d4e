// The fifteen rooted gene trees of a quartet under the multispecies
// coalescent in a rooted species quartet: their probabilities, their
// expected node ages given the topology, and the pattern probabilities of
// a substitution model (JC69, or a reversible model with rates across sites)
// on them at those ages (the expected-branch-length approximation of the
// quartet's pattern probabilities).
//
// Gene trees, tips 0..3 = a, b, c, d: caterpillars 0..11
// (((a,b),c),d) (((a,b),d),c) (((a,c),b),d) (((b,c),a),d) (((a,c),d),b)
// (((b,c),d),a) (((a,d),b),c) (((a,d),c),b) (((b,d),a),c) (((b,d),c),a)
// (((c,d),a),b) (((c,d),b),a), with ages (cherry, middle node, root);
// balanced 12..14 ((a,b),(c,d)) ((a,c),(b,d)) ((a,d),(b,c)), with ages
// (first cherry, second cherry, root).
#pragma once

#include <cstdint>

constexpr int kQuartetGeneTrees = 15;

struct PatSimModel;
// A reversible substitution model made ready for the expected-branch-length
// probabilities: its rate matrix decomposed, and its rate categories (an
// invariable category of rate 0 and weight pinvar when pinvar > 0; the
// others the gamma distribution's generalised Laguerre quadrature with
// gammaCategories points, or one rate, scaled to mean 1 / (1 - pinvar)).
struct ExpBrlenModel;
// Null when the rate matrix cannot be decomposed (a message is printed) or
// memory runs out.
ExpBrlenModel* createExpBrlenModel(const PatSimModel& model, uint32_t gammaCategories);
void destroyExpBrlenModel(ExpBrlenModel* model); // null accepted
// The model is JC69 with one rate (the closed forms serve it).
bool expBrlenModelIsJC(const ExpBrlenModel* model);

// Probabilities (summing to 1) and expected ages of the gene trees in the
// species quartet with node ages t1 < t3, t2 < t3 (symmetric) or t1 < t2 < t3
// (asymmetric), coalescent units.
void calcGeneTreeProbs(bool symmetric, const double ages[3], double prob[kQuartetGeneTrees],
                       double geneAges[kQuartetGeneTrees][3]);

// The 256 pattern probabilities (observed index of quartet_pattern_probs.h)
// of evolution on the gene trees at their expected ages (a branch of dt
// units carries dt*theta/2 substitutions at rate 1) under the model (null:
// JC69), mixed by the gene-tree probabilities and the rate categories.
void calcExpBrlenPatternProbs(const double prob[kQuartetGeneTrees],
                              const double geneAges[kQuartetGeneTrees][3], double theta,
                              const ExpBrlenModel* model, double out[256]);
// Under JC69, per pattern type (quartet_pattern_probs.h): the probability of
// each single pattern of the type (all patterns of a type are equally
// probable under JC69).
void calcExpBrlenTypeProbs(const double prob[kQuartetGeneTrees], const double geneAges[kQuartetGeneTrees][3],
                           double theta, double typeProb[15]);
