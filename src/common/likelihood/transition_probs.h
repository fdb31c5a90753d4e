// Transition-probability matrices P(t) of the substitution models, their
// first and second derivatives with respect to the branch length, and the
// shapes the kernels read: tip matrices transposed and extended by one row per
// tip code, and evaluation matrices weighted by the state frequencies and the
// rate-category probability.
//
// Storage layout (the kernels depend on it):
// - Every matrix is a row-pointer Matrix (zek/numeric/matrices.h): row
//   pointers into one contiguous row-major block, row i at block + i * n.
//   Entry [i][j] is the probability of state j at the far end of the branch
//   given state i at the near end, except in the transposed tip form, where
//   row x holds P(i -> x) for every parent state i.
// - Row codes of a tip: 0 .. n-1 the single states, n missing data (every
//   state possible), n+1, n+2, ... the ambiguity codes of that tip in the
//   order of its list (`TipRowCodes`).  A matrix sized for tips has as many
//   rows as the largest tip needs; the closed forms fill only the n x n block.
// - The sets of the K rate categories made by `allocChDvSets` lie back to
//   back: category q's `chg` rows are the nRows * n doubles that start at
//   set[0].chg[0] + q * nRows * n (likewise `deriv1`, `deriv2` and the float
//   copies), so a kernel reads the matrices of one rate category, and of all
//   categories in order, as one contiguous 64-byte aligned run.
// - Nucleotide states are A 0, C 1, G 2, T 3; the transition partner of j is
//   j ^ 2, the other two states are its transversion partners.
//
// Times: a change matrix takes x = rate multiplier * branch length; a change-
// and-derivatives function takes the branch length t and the multiplier r
// separately and differentiates with respect to t.  A product x below 1e-10
// (or a multiplier r below 1e-10) gives the identity (zero derivatives).
#pragma once

#include <cstdint>

struct Model;

constexpr double kMinChgTime = 1e-10;

// P, dP/dt and d2P/dt2 for one rate category; float copies only in single
// precision runs (null otherwise).
struct ChDvSet {
    double** chg;
    double** deriv1;
    double** deriv2;
    float** fChg;
    float** fDeriv1;
    float** fDeriv2;
};

// The rows of one tip beyond its single states.  `ambig` is the tip's list:
// byte 0 the number of rows the tip needs (n: no missing data and no
// ambiguity; n + 1: missing data only; else n + 1 + its distinct ambiguity
// codes), then the ambiguity codes in row order.  `codeMembers[code]` points
// at the members of an ambiguity code: a count byte and that many states.
struct TipRowCodes {
    const uint8_t* ambig;
    const uint8_t* const* codeMembers;
};

// The closed forms, installed in a model's change-matrix and change-and-
// derivatives slots (`chgProbFxn`, `chgDerivFxn`).
using ChgMatrixFxn = void (*)(const Model* model, double x, double** p);
using ChDvMatrixFxn = void (*)(const Model* model, double t, double r, ChDvSet* set);

void hky_ChgMatrix(const Model* model, double x, double** p);
void hky_ChDvMatrix(const Model* model, double t, double r, ChDvSet* set);
void f84_ChgMatrix(const Model* model, double x, double** p);
void f84_ChDvMatrix(const Model* model, double t, double r, ChDvSet* set);
// Equal frequencies only; the derivative form computes with r = 1 and uses r
// for the zero guard alone, so it may serve only where every multiplier is 1.
void k2p_ChgMatrix(const Model* model, double x, double** p);
void k2p_ChDvMatrix(const Model* model, double t, double r, ChDvSet* set);
// Two states (RY-coded and two-state models).
void cf_ChgMatrix(const Model* model, double x, double** p);
void cf_ChDvMatrix(const Model* model, double t, double r, ChDvSet* set);
// Equal input over numDataStates states.
void pp_ChgMatrix(const Model* model, double x, double** p);
void pp_ChDvMatrix(const Model* model, double t, double r, ChDvSet* set);
// The eigen-decomposition of the model's rate matrix (model->eigen, at most
// 64 states).  P is clipped at 0, the derivatives are not.
void gtr_ChgMatrix(const Model* model, double x, double** p);
void gtr_ChDvMatrix(const Model* model, double t, double r, ChDvSet* set);

// The closed form that serves the model: `k2pAllowed` says that the run
// permits the K2P pair (one or two substitution types, equal frequencies,
// shape 0, pinv 0, no site-specific rates, no estimated or previous relative
// rates among two or more models).  Mk models have none (both null).
void chooseChgMatrixFxns(const Model* model, bool k2pAllowed, ChgMatrixFxn* chg, ChDvMatrixFxn* chdv);
// Installs chooseChgMatrixFxns' choice in the model's two slots.
void setChgMatrixFxns(Model* model, bool k2pAllowed);

// P = identity, dP = d2P = 0 over the n x n block.
void setIdentChgDeriv(ChDvSet* set, uint32_t n);

// The change matrix for a conditional-likelihood step: P(x) from the model's
// change-matrix slot, transposed when a tip is given or transpose is set, and
// with a tip given extended by its rows: row n all ones, each ambiguity row
// the sum of its member rows.  p needs the tip's row count of rows.
void calcChgMatrix(const TipRowCodes* tip, const Model* model, double x, bool transpose, uint32_t n,
                   double** p);
// Float copy of p: the tip's row count of rows with a tip, else n rows.
void storeChgMatrix_SP(double* const* p, const TipRowCodes* tip, uint32_t n, float** fp);

// The number of rows a matrix shaped for the tip has (n without a tip).
uint32_t tipRowCount(const TipRowCodes* tip, uint32_t n);

// A version for matrices just (re)computed: a number never given before in
// the process, and never 0 (which stands for "unknown").  Whoever fills
// matrices that a kernel may keep a derived form of between calls takes a
// new one each time it writes them, so that the kernel tells by one
// comparison whether they changed (CLStepSP::matVersion).
uint64_t newChgMatrixVersion();

// One set per rate category of the model (its rates times the model's
// relative rate m, for branch length t).  siteRateClass >= 0 names the class
// of a site category with site-specific rates: only the first set is filled,
// for that class, and the result is 1.  Otherwise the result is the number of
// rate categories filled.
//   calcChgMatricesForSiteCat: `chg` only, P(r t), tip-shaped when a tip is
//     given (reconstruction).
//   calcPiMforSiteCat: `chg`, `deriv1`, `deriv2` with row i multiplied by
//     pi_i * w_q; with a tip row n becomes pi_j * w_q (derivatives 0) and each
//     ambiguity row the sum of its member rows; float copies when the set has
//     them.  An evaluator's pattern likelihood is then
//     sum_i sum_j CL_i(near) * entry_ij * CL_j(far).
//   calcPiPforSiteCat: the same weighting for `chg` alone (site likelihoods).
uint32_t calcChgMatricesForSiteCat(const Model* model, double t, const TipRowCodes* tip,
                                   int32_t siteRateClass, uint32_t n, ChDvSet* sets);
uint32_t calcPiMforSiteCat(const Model* model, double t, const TipRowCodes* tip, int32_t siteRateClass,
                           uint32_t n, ChDvSet* sets);
uint32_t calcPiPforSiteCat(const Model* model, double t, const TipRowCodes* tip, uint32_t n,
                           int32_t siteRateClass, ChDvSet* sets);

// Rate normalisers and the nucleotide constant table nucConst[4 j + 0..3] =
// a_j, b_j, c_j, lambda_j (lambda only for the HKY parameterisation).
// updateBetaForDnaModel takes kappa from the working ti/tv ratio with two
// substitution types (else 1).  Both return 0.
int updateBetaForDnaModel(Model* model);
int updateBetaForGeneralModel(Model* model);

// K sets of nRows x n matrices in the contiguous layout above (float copies
// with singlePrecision); null on memory failure (nothing left allocated).
ChDvSet* allocChDvSets(uint32_t k, uint32_t nRows, uint32_t n, bool singlePrecision);
ChDvSet* deallocChDvSets(ChDvSet* sets, uint32_t k); // null allowed; returns null
