// Small services of the likelihood engine: information criteria, the
// unconstrained (saturated multinomial) likelihood of the site patterns and
// its adjustment for ambiguous cells, the ti/tv ratio against kappa, the
// likelihoods of constant sites under invariable sites, normalised rate
// matrices and their eigen-decomposition, and the bookkeeping of previous
// parameter estimates.  Likelihoods are carried as -ln L.
#pragma once

#include <cstdint>

struct Model;
struct CompressedPatterns;

// Marks a failed unconstrained likelihood (worse than any real score).
constexpr double kUnconstrLikeFailed = 9e36;

// Information criteria for -ln L, k parameters and sample size n.  AICc takes
// n at least k + 2 (denominator at least 1); n = DBL_MAX gives AIC.
double calcAIC(double negLnL, double k);
double calcAICc(double negLnL, double k, double n);
double calcBIC(double negLnL, double k, double n);

// -ln L of the unconstrained model of the patterns: -sum w_i ln(w_i / W) over
// the patterns of positive weight.  When some pattern has a missing or
// ambiguous cell the weights are first redistributed over the compatible
// fully resolved patterns (adjustPatternFreqsForAmbig, printing its table).
// kUnconstrLikeFailed on memory failure.
double calcUnconstrLike(const CompressedPatterns* pats);
// The EM redistribution of the counts of unresolved patterns over the
// resolved patterns compatible with them.  counts: in, the weights; out, the
// adjusted counts.  0, or 1 on memory failure.
int adjustPatternFreqsForAmbig(const CompressedPatterns* pats, double* counts, int maxIter, double tolerance,
                               bool print);
// -ln L of counts: -sum c ln(c / C) over positive counts.
double unconstrLikeOfCounts(const double* counts, uint32_t n);

// The ti/tv ratio R against kappa for the HKY parameterisation or, with f84,
// for F84's.  pi: A, C, G, T.
double convertRtoK(double r, const double* pi, bool f84);
double convertKtoR(double kappa, const double* pi, bool f84);

// Sum of the model's frequencies over the states in mask (bit s = state s).
double sumConstantStateFreqs(uint64_t mask, const Model* model);
// Fills model->invarLikes[p] = pinv * sumConstantStateFreqs(mask[p]) for the
// nPatterns patterns given by their constant-state masks (patterns of other
// models must be given mask 0 or be left out by the caller).  Returns 0.
int calcConstSiteLikes(Model* model, const uint64_t* constMasks, uint32_t nPatterns);
// The model's constant-site likelihoods when it has invariable sites (pinv
// not 0) and ML distances are not being computed; else null.
const double* getConstLForSiteCateg(const Model* model, bool doingMLDistances);

// Q from exchangeabilities r (upper-triangle row order, or with lowerOrder
// lower-triangle row order) and frequencies pi, normalised to mean rate 1;
// q is n x n row-major.
void makeQfromRPi(uint32_t n, const double* r, bool lowerOrder, const double* pi, double* q);
// Builds the model's rate matrix from workRates and pi and diagonalises it in
// model->eigen (allocated when missing); float copies of the eigenvectors when
// the workspace has them.  0, or 1 when the diagonalisation failed.
int updateGTRmatrix(Model* model);
// Counts the calls of updateGTRmatrix: tables built from an eigen system
// stay valid while the count is the one they were built at.
uint64_t eigenSystemGeneration();

// The accelerator library is never used.
bool usingBeagle();

// Previous estimates (forgetPreviousEstimates and forgetPreviousSiteRates
// live with the model list).
void saveParamEstimatesForModel(Model* model);
// rateScaler: the run's global rate scaler when it is estimated (else
// ignored).
void saveParamEstimates(double rateScaler);
