// Site-pattern probabilities of four DNA sequences whose gene trees arise
// under the multispecies coalescent inside a rooted four-taxon species tree
// and evolve under the Jukes-Cantor model, exactly; their derivatives; and
// the method-of-moments node ages that invert them.
//
// Quartet (a, b, c, d) and its shape: symmetric ((a,b),(c,d)) with node N1
// the ancestor of a and b, N2 of c and d, N3 the root; asymmetric
// (((a,b),c),d) with N1 the ancestor of a and b, N2 of a, b and c, N3 the
// root.  Ages t1, t2, t3 of N1, N2, N3 are in coalescent units (two lineages
// coalesce at rate 1); a lineage accumulates t*theta/2 expected
// substitutions per site in t units.
//
// Observed pattern index: i = 64*s_d + 16*s_c + 4*s_a + s_b (states 0..3).
#pragma once

#include <cstdint>

constexpr int kQuartetPatterns = 256;
constexpr int kPatternTypes = 15;
constexpr int kSymClasses = 9;
constexpr int kAsymClasses = 11;
constexpr int kMaxClasses = 11;
constexpr int kSymTerms = 9;
constexpr int kAsymTerms = 10;
constexpr int kMaxTerms = 10;

// Patterns in each class (symmetric 9 classes, asymmetric 11; each sums to 256).
extern const int kSymClassSize[kSymClasses];
extern const int kAsymClassSize[kAsymClasses];

inline int numClasses(bool symmetric) {
    return symmetric ? kSymClasses : kAsymClasses;
}
inline int numTerms(bool symmetric) {
    return symmetric ? kSymTerms : kAsymTerms;
}
inline const int* classSizes(bool symmetric) {
    return symmetric ? kSymClassSize : kAsymClassSize;
}
// The observed index of the states of a, b, c and d.
inline int quartetPatternIndex(int sa, int sb, int sc, int sd) {
    return 64 * sd + 16 * sc + 4 * sa + sb;
}
// The pattern type (0..14: how the four states coincide) of an observed index.
int patternType(int index);
// The class of a pattern type in a shape.
int patternClass(int type, bool symmetric);

// The coefficient matrix (rows: classes, columns: basis terms), scaled by
// 1/256, and when dC is given its derivative with respect to theta.
void formCmatrix(bool symmetric, double C[kMaxClasses][kMaxTerms], double dC[kMaxClasses][kMaxTerms],
                 double theta);
// The basis terms at the ages (t1, t2, t3).
void formBetas(const double ages[3], bool symmetric, double theta, double beta[kMaxTerms]);

// Class probabilities P_k (pattern probability times class size; they sum
// to 1).  theta must be positive.
void exactClassProbs(bool symmetric, const double ages[3], double theta, double P[kMaxClasses]);
// The 256 pattern probabilities by observed index.
void exactPatternProbs(bool symmetric, const double ages[3], double theta, double p[kQuartetPatterns]);

// The log-likelihood sum_k n_k ln P_k over the classes, with its gradient
// with respect to (t1, t2, t3, theta) when grad is given.  The lowest double
// (and a zero gradient) when a class with a count has no positive
// probability.
double classLogLikelihood(bool symmetric, const double ages[3], double theta, const double n[kMaxClasses],
                          double grad[4]);

// Class counts from the 256 counts of a quartet.
void poolPatternCounts(bool symmetric, const double counts[kQuartetPatterns], double n[kMaxClasses]);

// Method-of-moments ages of a quartet for a fixed theta from its class counts
// n (total N).  True when they are valid: all non-negative, the root the
// oldest and, in the asymmetric shape, N1 not older than N2.
bool momentAges(bool symmetric, const double n[kMaxClasses], double N, double theta, double ages[3]);
