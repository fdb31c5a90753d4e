/*
 * Computes the probabilities of change between states along a branch, with first and second
 * derivatives for the callers that optimise lengths. updateBetaForDnaModel and
 * updateBetaForGeneralModel first derive the scale constants from the frequencies, and the matrix
 * functions then read them from the model, so a changed frequency or ratio needs a new update.
 * chooseChgMatrixFxns matches a model to a closed form or to the eigen decomposition. The calc
 * functions run that choice over the rate categories, add rows for ambiguous tips and, where
 * wanted, apply weights and make float copies. Matrices live in ChDvSet arrays from allocChDvSets.
 * In an untransposed matrix, row i is the starting state and column j the end state.
 */
#include "src/common/likelihood/transition_probs.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

#include "src/common/likelihood/lik_utils.h"
#include "src/common/likelihood/ml_kernels.h"
#include "src/common/likelihood/ml_spectral.h"
#include "src/common/models/rate_variation.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_list.h"
#include "zek/base/memory.h"
#include "zek/numeric/rate_diag.h"
#include "zek/numeric/safe_math.h"

namespace {

// Bounds the stack buffers of the eigen-based functions, so a model with more states must not
// reach them.
constexpr uint32_t kMaxEigenStates = 64;
constexpr uint32_t kMatrixAlign = 64;

void setIdentity(double** p, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t j = 0; j < n; ++j)
            p[i][j] = 0.0;
        p[i][i] = 1.0;
    }
}

void zeroSquare(double** p, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = 0; j < n; ++j)
            p[i][j] = 0.0;
}

const double* nucConst(const Model* m, uint32_t j) {
    return m->nucConst + 4 * j;
}

// Fills the 4 x 4 HKY-family matrix from e0 = exp(-beta x) and the
// transition-class exponential of each column state.
void fillHkyFamily(const Model* m, double e0, const double* ej, double** p) {
    // Filled column by column, because the constants belong to the end state j. With states
    // numbered 0 to 3, j ^ 2 is the transition partner (0 with 2, 1 with 3), while j ^ 1 and j ^ 3
    // are the two transversions.
    for (uint32_t j = 0; j < 4; ++j) {
        const double* k = nucConst(m, j);
        const double pj = m->pi[j];
        const uint32_t partner = j ^ 2u;
        // With equal frequencies and kappa 1, beta is 4/3 and the constants are 0.25, 0.5 and 0.5.
        // At x = 0.1 both exponentials are 0.8752, so the diagonal is 0.9064 and each other entry
        // 0.0312, and the row sums to 1. At x = 0 the terms cancel to the identity.
        p[j][j] = pj + k[0] * e0 + k[1] * ej[j];
        p[partner][j] = pj + k[0] * e0 - k[2] * ej[j];
        const double tv = pj * (1.0 - e0);
        p[j ^ 1u][j] = tv;
        p[j ^ 3u][j] = tv;
    }
}

// The derivative matrices of the HKY family: s the transversion rate, h[j] the
// transition-class rate of column j, e0 and e[j] their exponentials at t.
void fillHkyFamilyDerivs(const Model* m, double s, double e0, const double* h, const double* e,
                         ChDvSet* set) {
    for (uint32_t j = 0; j < 4; ++j) {
        const double* k = nucConst(m, j);
        const double pj = m->pi[j];
        const uint32_t partner = j ^ 2u;
        const double a = k[0], b = k[1], c = k[2];
        // These differentiate fillHkyFamily term by term. The minus sign of the transversion
        // exponent is written out with s, whereas h[j] already carries its own sign; the signs
        // would break if both were passed the same way.
        set->deriv1[j][j] = b * h[j] * e[j] - s * a * e0;
        set->deriv1[partner][j] = -s * a * e0 - c * h[j] * e[j];
        set->deriv2[j][j] = b * h[j] * h[j] * e[j] + s * s * a * e0;
        set->deriv2[partner][j] = s * s * a * e0 - c * h[j] * h[j] * e[j];
        const double d1 = s * pj * e0, d2 = -s * s * pj * e0;
        set->deriv1[j ^ 1u][j] = d1;
        set->deriv1[j ^ 3u][j] = d1;
        set->deriv2[j ^ 1u][j] = d2;
        set->deriv2[j ^ 3u][j] = d2;
    }
}

// exp(a), or 0 when a is below -300.
double expCut(double a) {
    // e^-300 is about 5e-131, far too small to change a sum that contains 0.25.
    return a < -300.0 ? 0.0 : std::exp(a);
}

ExpAtFxn modelExpFxn(const Model* m) {
    // The fallback here is exp_safe, unlike chgExp below, which falls back to the plain
    // exponential.
    return m->expFxn != nullptr ? reinterpret_cast<ExpAtFxn>(m->expFxn) : exp_safe;
}

// e^a for the closed-form change matrices, or the model's exponential slot
// when one is installed (maximum-likelihood distances put the moment-
// generating function of a gamma distribution there).
double chgExp(const Model* m, double a) {
    return m->expFxn != nullptr ? reinterpret_cast<ExpAtFxn>(m->expFxn)(a) : std::exp(a);
}
double chgExpCut(const Model* m, double a) {
    return m->expFxn != nullptr ? reinterpret_cast<ExpAtFxn>(m->expFxn)(a) : expCut(a);
}

ChgMatrixFxn chgFxnOf(const Model* m) {
    // An installed function takes precedence over the choice by model kind. With an empty slot the
    // choice is made on each call and not stored, as the model is const here.
    if (m->chgProbFxn != nullptr) return reinterpret_cast<ChgMatrixFxn>(m->chgProbFxn);
    ChgMatrixFxn chg = nullptr;
    ChDvMatrixFxn chdv = nullptr;
    chooseChgMatrixFxns(m, false, &chg, &chdv);
    return chg;
}

ChDvMatrixFxn chdvFxnOf(const Model* m) {
    if (m->chgDerivFxn != nullptr) return reinterpret_cast<ChDvMatrixFxn>(m->chgDerivFxn);
    ChgMatrixFxn chg = nullptr;
    ChDvMatrixFxn chdv = nullptr;
    chooseChgMatrixFxns(m, false, &chg, &chdv);
    return chdv;
}

// Transposes the n x n block in place.
void transposeSquare(double** p, uint32_t n) {
    // Visits the pairs above the diagonal once; running over all pairs would swap each one back.
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = i + 1; j < n; ++j) {
            const double v = p[i][j];
            p[i][j] = p[j][i];
            p[j][i] = v;
        }
}

// Each ambiguity row of the tip (rows n+1 ...) becomes the sum of the rows of
// its member states.
void sumAmbiguityRows(const TipRowCodes* tip, uint32_t n, double** p) {
    // ambig[0] is the total number of rows. With 4 states and ambig[0] = 6, rows 0 to 3 are the
    // states, row 4 is the missing code, filled by the caller, and row 5 is built from the code in
    // ambig[1]. A member list starts with its length.
    const uint32_t rows = tip->ambig[0];
    for (uint32_t r = n + 1; r < rows; ++r) {
        const uint8_t* members = tip->codeMembers[tip->ambig[r - n]];
        double* out = p[r];
        for (uint32_t j = 0; j < n; ++j)
            out[j] = 0.0;
        for (uint32_t k = 1; k <= members[0]; ++k) {
            // Reads the finished state rows, so any transposition or weighting has to come first;
            // the sums then inherit it.
            const double* in = p[members[k]];
            for (uint32_t j = 0; j < n; ++j)
                out[j] += in[j];
        }
    }
}

void copyToFloat(double* const* p, uint32_t rows, uint32_t n, float** fp) {
    // A null target means that no single-precision copy is kept.
    if (fp == nullptr) return;
    for (uint32_t i = 0; i < rows; ++i)
        for (uint32_t j = 0; j < n; ++j)
            fp[i][j] = static_cast<float>(p[i][j]);
}

// The rate multiplier of category q (or of the site-specific class) and its
// probability; the number of categories the operation fills.
struct CategoryRates {
    const double* rates;
    const double* probs;
    uint32_t first;
    uint32_t count;
};

CategoryRates categoriesOf(const Model* m, int32_t siteRateClass) {
    // Static because the returned struct points at it after the function has ended.
    static const double kOne = 1.0;
    const MLRateInfo* ri = m->rateInfo;
    if (ri == nullptr) return {&kOne, &kOne, 0, 1};
    // A site-specific class yields a single category that starts at that class, so its matrix
    // lands in set 0 whatever the class number is.
    if (siteRateClass >= 0 && (ri->flags & kRateSiteSpecific))
        return {ri->rates, ri->probs, static_cast<uint32_t>(siteRateClass), 1};
    return {ri->rates, ri->probs, 0, ri->nCategs};
}

void weightRows(double** p, const double* pi, double w, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        // Row i is the state at the tip end of the edge, so it takes the frequency of i together
        // with the category's probability.
        const double f = pi[i] * w;
        for (uint32_t j = 0; j < n; ++j)
            p[i][j] *= f;
    }
}

} // namespace

const double* transposedEigenW(const double* const* W, uint32_t n, uint32_t rowPad) {
    // One entry is kept per thread, which needs no lock. Both n and rowPad must not exceed 64, and
    // rowPad must be at least n for complete rows.
    struct Transposed {
        uint32_t n = 0, rowPad = 0;
        double source[64 * 64];
        alignas(64) double wt[64 * 64];
    };
    // Made on the thread's first call: in the thread's static storage it
    // would be zero-filled by every thread the program starts.
    thread_local std::unique_ptr<Transposed> kept;
    if (kept == nullptr) kept = std::make_unique<Transposed>();
    Transposed& c = *kept;
    bool same = c.n == n && c.rowPad == rowPad;
    // The key is the content of W and not its address, since a decomposition can be recomputed in
    // place. The comparison is bytewise and stops at the first row that differs.
    for (uint32_t j = 0; same && j < n; ++j)
        same = std::memcmp(c.source + size_t(j) * n, W[j], n * sizeof(double)) == 0;
    if (same) return c.wt;
    c.n = n;
    c.rowPad = rowPad;
    for (uint32_t j = 0; j < n; ++j)
        std::memcpy(c.source + size_t(j) * n, W[j], n * sizeof(double));
    // Row k of the result collects W[j][k] over j and is filled with zeros up to rowPad: with n =
    // 20 and rowPad = 24, the last four places of a row are 0. The pointer belongs to the thread's
    // buffer; a later call with another matrix overwrites it, and the caller must not free it.
    for (uint32_t k = 0; k < n; ++k)
        for (uint32_t j = 0; j < rowPad; ++j)
            c.wt[size_t(k) * rowPad + j] = j < n ? W[j][k] : 0.0;
    return c.wt;
}

void setIdentChgDeriv(ChDvSet* set, uint32_t n) {
    setIdentity(set->chg, n);
    zeroSquare(set->deriv1, n);
    zeroSquare(set->deriv2, n);
}

// ---- HKY ----------------------------------------------------------------------

void hky_ChgMatrix(const Model* model, double x, double** p) {
    // Below the smallest time, negative values included, the branch counts as having no change.
    if (x < kMinChgTime) {
        setIdentity(p, 4);
        return;
    }
    const double e0 = chgExp(model, -model->beta * x);
    double ej[4];
    for (uint32_t j = 0; j < 4; ++j)
        ej[j] = chgExp(model, nucConst(model, j)[3] * x);
    fillHkyFamily(model, e0, ej, p);
}

void hky_ChDvMatrix(const Model* model, double t, double r, ChDvSet* set) {
    if (r < kMinChgTime) {
        setIdentChgDeriv(set, 4);
        return;
    }
    // Derivatives are taken with respect to t, with the category rate r kept apart, so r enters
    // them through s and h.
    const double s = model->beta * r;
    const double e0 = std::exp(-s * t);
    double h[4], e[4];
    for (uint32_t j = 0; j < 4; ++j) {
        h[j] = nucConst(model, j)[3] * r;
        e[j] = std::exp(h[j] * t);
    }
    fillHkyFamily(model, e0, e, set->chg);
    fillHkyFamilyDerivs(model, s, e0, h, e, set);
}

// ---- F84 ----------------------------------------------------------------------

void f84_ChgMatrix(const Model* model, double x, double** p) {
    if (x < kMinChgTime) {
        setIdentity(p, 4);
        return;
    }
    const double e0 = chgExp(model, -model->beta * x);
    const double e1 = chgExp(model, -model->beta * (model->kappa + 1.0) * x);
    // F84 has one transition-class exponential common to all columns; repeating it lets the HKY
    // filler serve both families.
    const double ej[4] = {e1, e1, e1, e1};
    fillHkyFamily(model, e0, ej, p);
}

void f84_ChDvMatrix(const Model* model, double t, double r, ChDvSet* set) {
    if (r < kMinChgTime) {
        setIdentChgDeriv(set, 4);
        return;
    }
    const double s = model->beta * r;
    // Differs from HKY, where this rate depends on the frequency of the column's purine or
    // pyrimidine group.
    const double g = -(model->kappa + 1.0) * model->beta * r;
    const double e0 = std::exp(-s * t);
    const double e1 = std::exp(g * t);
    const double h[4] = {g, g, g, g};
    const double e[4] = {e1, e1, e1, e1};
    fillHkyFamily(model, e0, e, set->chg);
    fillHkyFamilyDerivs(model, s, e0, h, e, set);
}

// ---- K2P ----------------------------------------------------------------------

void k2p_ChgMatrix(const Model* model, double x, double** p) {
    if (x < kMinChgTime) {
        setIdentity(p, 4);
        return;
    }
    const double b = model->beta;
    const double e0 = chgExpCut(model, -b * x);
    const double e1 = chgExpCut(model, -b * (1.0 + model->kappa) * x / 2.0);
    // The HKY form with all frequencies at 0.25 reduces to three distinct values, one each for no
    // change, a transition and a transversion. Since same + ts + 2 tv = 1, the rows sum to 1.
    const double same = 0.25 + e0 / 4.0 + e1 / 2.0;
    const double ts = 0.25 + e0 / 4.0 - e1 / 2.0;
    const double tv = 0.25 - e0 / 4.0;
    for (uint32_t i = 0; i < 4; ++i) {
        p[i][i] = same;
        p[i][i ^ 2u] = ts;
        p[i][i ^ 1u] = tv;
        p[i][i ^ 3u] = tv;
    }
}

void k2p_ChDvMatrix(const Model* model, double t, double r, ChDvSet* set) {
    if (r < kMinChgTime) {
        setIdentChgDeriv(set, 4);
        return;
    }
    const double b = model->beta;
    const double k1 = 1.0 + model->kappa;
    const double e0 = expCut(-b * t);
    const double e1 = expCut(-b * k1 * t / 2.0);
    const double vals[3][3] = {
        {0.25 + e0 / 4.0 + e1 / 2.0, 0.25 + e0 / 4.0 - e1 / 2.0, 0.25 - e0 / 4.0},
        {-b * e0 / 4.0 - b * k1 * e1 / 4.0, -b * e0 / 4.0 + b * k1 * e1 / 4.0, b * e0 / 4.0},
        {b * b * e0 / 4.0 + b * b * k1 * k1 * e1 / 8.0, b * b * e0 / 4.0 - b * b * k1 * k1 * e1 / 8.0,
         -b * b * e0 / 4.0},
    };
    double** out[3] = {set->chg, set->deriv1, set->deriv2};
    for (int m = 0; m < 3; ++m)
        for (uint32_t i = 0; i < 4; ++i) {
            out[m][i][i] = vals[m][0];
            out[m][i][i ^ 2u] = vals[m][1];
            out[m][i][i ^ 1u] = vals[m][2];
            out[m][i][i ^ 3u] = vals[m][2];
        }
}

// ---- two states -----------------------------------------------------------------

void cf_ChgMatrix(const Model* model, double x, double** p) {
    if (x < kMinChgTime) {
        setIdentity(p, 2);
        return;
    }
    const double p0 = model->pi[0], p1 = model->pi[1];
    // The factor 1 / (2 p0 p1) sets the mean rate to one change per unit of x. With both
    // frequencies at 0.5 it is 2, giving p[0][1] = 0.5 (1 - e^(-2x)).
    const double e = chgExp(model, -x / (2.0 * p0 * p1));
    p[0][1] = p1 * (1.0 - e);
    p[1][0] = p0 * (1.0 - e);
    // Taking the diagonal as the complement makes the rows sum to 1 without a second formula.
    p[0][0] = 1.0 - p[0][1];
    p[1][1] = 1.0 - p[1][0];
}

void cf_ChDvMatrix(const Model* model, double t, double r, ChDvSet* set) {
    if (r < kMinChgTime) {
        setIdentChgDeriv(set, 2);
        return;
    }
    const double p0 = model->pi[0], p1 = model->pi[1];
    const double b = r / (2.0 * p0 * p1);
    const double e = std::exp(-b * t);
    double** p = set->chg;
    p[0][1] = p1 * (1.0 - e);
    p[1][0] = p0 * (1.0 - e);
    p[0][0] = 1.0 - p[0][1];
    p[1][1] = 1.0 - p[1][0];
    double** d1 = set->deriv1;
    d1[0][1] = b * p1 * e;
    d1[1][0] = b * p0 * e;
    // Rows of a probability matrix sum to 1 at any t, so the rows of its derivatives sum to 0.
    d1[0][0] = -d1[0][1];
    d1[1][1] = -d1[1][0];
    double** d2 = set->deriv2;
    d2[0][0] = b * b * p1 * e;
    d2[1][1] = b * b * p0 * e;
    d2[0][1] = -d2[0][0];
    d2[1][0] = -d2[1][1];
}

// ---- equal input ----------------------------------------------------------------

void pp_ChgMatrix(const Model* model, double x, double** p) {
    const uint32_t n = static_cast<uint32_t>(numDataStates(model));
    if (x < kMinChgTime) {
        setIdentity(p, n);
        return;
    }
    const double e = chgExp(model, -model->beta * x);
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = 0; j < n; ++j)
            p[i][j] = i == j ? model->pi[i] + (1.0 - model->pi[i]) * e : model->pi[j] * (1.0 - e);
}

void pp_ChDvMatrix(const Model* model, double t, double r, ChDvSet* set) {
    const uint32_t n = static_cast<uint32_t>(numDataStates(model));
    if (r < kMinChgTime) {
        setIdentChgDeriv(set, n);
        return;
    }
    const double s = model->beta * r;
    const double e = std::exp(-s * t);
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = 0; j < n; ++j) {
            const double pj = model->pi[j];
            if (i == j) {
                set->chg[i][j] = pj + (1.0 - pj) * e;
                set->deriv1[i][j] = -s * e * (1.0 - pj);
                set->deriv2[i][j] = s * s * e * (1.0 - pj);
            } else {
                set->chg[i][j] = pj * (1.0 - e);
                set->deriv1[i][j] = s * pj * e;
                set->deriv2[i][j] = -s * s * pj * e;
            }
        }
}

// ---- general rate matrix ------------------------------------------------------------

void gtr_ChgMatrix(const Model* model, double x, double** p) {
    // The eigen decomposition must already match the current rates and frequencies; nothing here
    // refreshes it.
    const MatrixDiag* md = model->eigen;
    const uint32_t n = md->n;
    if (x < kMinChgTime) {
        setIdentity(p, n);
        return;
    }
    // A buffer of our own: the workspace's is shared by every thread.
    double expBuf[kMaxEigenStates];
    // The vector products are considered for 5 to 64 states only; four states, and machines where
    // the pass is scalar, go through calcExpAt.
    const int passes = n > 4 && n <= 64 ? mlPassIsa(nullptr) : kIsaScalar;
    if (passes >= kIsaAVX2) {
        // The same matrix on 512-bit or 256-bit registers.
        const ExpAtFxn fn = modelExpFxn(model);
        for (uint32_t k = 0; k < n; ++k)
            expBuf[k] = fn(md->eigenvalues[k] * x);
        (passes >= kIsaAVX512 ? expProductAvx512 : expProductAvx2)(md->U, md->W, expBuf, n, p);
        return;
    }
    calcExpAt(md, x, modelExpFxn(model), expBuf, p);
}

void gtr_ChDvMatrix(const Model* model, double t, double r, ChDvSet* set) {
    const MatrixDiag* md = model->eigen;
    const uint32_t n = md->n;
    if (r < kMinChgTime) {
        setIdentChgDeriv(set, n);
        return;
    }
    const ExpAtFxn fn = modelExpFxn(model);
    double s[kMaxEigenStates], w[kMaxEigenStates], sw[kMaxEigenStates], ssw[kMaxEigenStates];
    for (uint32_t k = 0; k < n; ++k) {
        // Differentiating e^(s t) brings down one factor s each time, so sw and ssw give the first
        // and second derivative by the same sum as the matrix itself. An eigenvalue of 0 adds to
        // the probabilities but not to the derivatives.
        s[k] = md->eigenvalues[k] * r;
        w[k] = fn(s[k] * t);
        sw[k] = s[k] * w[k];
        ssw[k] = s[k] * sw[k];
    }
    for (uint32_t i = 0; i < n; ++i) {
        const double* u = md->U[i];
        for (uint32_t j = 0; j < n; ++j) {
            const double* v = md->W[j]; // inverse row k, column j is W[j][k]
            double a = 0.0, b = 0.0, c = 0.0;
            for (uint32_t k = 0; k < n; ++k) {
                const double uv = u[k] * v[k];
                a += uv * w[k];
                b += uv * sw[k];
                c += uv * ssw[k];
            }
            // Rounding can push a probability near 0 slightly below it, hence the clamp.
            // Derivatives may properly be negative and are kept as they are.
            set->chg[i][j] = a > 0.0 ? a : 0.0;
            set->deriv1[i][j] = b;
            set->deriv2[i][j] = c;
        }
    }
}

// ---- choice of the closed form ------------------------------------------------------

void chooseChgMatrixFxns(const Model* model, bool k2pAllowed, ChgMatrixFxn* chg, ChDvMatrixFxn* chdv) {
    // Six substitution types take the eigen route even with equal frequencies, since the closed
    // forms know a single transition/transversion ratio. Two-state kinds use their own form just
    // while there are at most 2 states; with more they fall through to the general test at the
    // end.
    switch (model->kind) {
    case kModelNucleotide:
        if (model->nst == kNst6) {
            *chg = gtr_ChgMatrix, *chdv = gtr_ChDvMatrix;
        } else if (modelFreqsAreEqual(model)) {
            if (k2pAllowed)
                *chg = k2p_ChgMatrix, *chdv = k2p_ChDvMatrix;
            else
                *chg = hky_ChgMatrix, *chdv = hky_ChDvMatrix;
        } else if (model->useF84) {
            *chg = f84_ChgMatrix, *chdv = f84_ChDvMatrix;
        } else {
            *chg = hky_ChgMatrix, *chdv = hky_ChDvMatrix;
        }
        return;
    case kModelRY:
    case kModelTwoState:
        if (model->nStates <= 2) {
            *chg = cf_ChgMatrix, *chdv = cf_ChDvMatrix;
            return;
        }
        break;
    default:
        break;
    }
    if (modelNeedsEigenSystem(model))
        *chg = gtr_ChgMatrix, *chdv = gtr_ChDvMatrix;
    else // k states without a rate matrix, "oneST" amino acids, and Mk (equal input, equal frequencies)
        *chg = pp_ChgMatrix, *chdv = pp_ChDvMatrix;
}

void setChgMatrixFxns(Model* model, bool k2pAllowed) {
    ChgMatrixFxn chg = nullptr;
    ChDvMatrixFxn chdv = nullptr;
    chooseChgMatrixFxns(model, k2pAllowed, &chg, &chdv);
    // Stored as untyped pointers that chgFxnOf and chdvFxnOf cast back, so the type written here
    // must be the type read there. Once set, the slots win over a new choice, so a change of model
    // kind, substitution types or equality of frequencies calls for another call.
    model->chgProbFxn = reinterpret_cast<void*>(chg);
    model->chgDerivFxn = reinterpret_cast<void*>(chdv);
}

// ---- shaping for the kernels -----------------------------------------------------------

uint32_t tipRowCount(const TipRowCodes* tip, uint32_t n) {
    // Without an ambiguity table a tip needs just the n state rows.
    return tip != nullptr && tip->ambig != nullptr ? tip->ambig[0] : n;
}

uint64_t newChgMatrixVersion() {
    // Atomic: tests and the command thread may fill matrices at once.
    static std::atomic<uint64_t> last{0};
    // Numbers start at 1, which leaves 0 free as a value no fill receives. Relaxed ordering is
    // enough because the counter has to be unique and does not publish other data.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void calcChgMatrix(const TipRowCodes* tip, const Model* model, double x, bool transpose, uint32_t n,
                   double** p) {
    chgFxnOf(model)(model, x, p);
    // For a tip the matrix is turned so that a row is the tip's observed state and a column the
    // state at the other end. The lookup by tip code then yields a contiguous row of n values.
    if (tip != nullptr || transpose) transposeSquare(p, n);
    const uint32_t rows = tipRowCount(tip, n);
    if (rows <= n) return;
    // A missing cell allows all end states, and the probabilities of reaching them sum to 1 from
    // any start. The row must be written after the transposition, which covers the n x n block
    // only.
    for (uint32_t j = 0; j < n; ++j)
        p[n][j] = 1.0;
    sumAmbiguityRows(tip, n, p);
}

void storeChgMatrix_SP(double* const* p, const TipRowCodes* tip, uint32_t n, float** fp) {
    copyToFloat(p, tipRowCount(tip, n), n, fp);
}

uint32_t calcChgMatricesForSiteCat(const Model* model, double t, const TipRowCodes* tip,
                                   int32_t siteRateClass, uint32_t n, ChDvSet* sets) {
    const CategoryRates cats = categoriesOf(model, siteRateClass);
    // The sets receive plain probabilities without frequencies or category weights, and the float
    // copies are not touched; storeChgMatrix_SP makes one when needed. The caller provides at
    // least as many sets as the count returned.
    for (uint32_t q = 0; q < cats.count; ++q) {
        const double r = model->relRate * cats.rates[cats.first + q];
        calcChgMatrix(tip, model, r * t, false, n, sets[q].chg);
    }
    return cats.count;
}

uint32_t calcPiMforSiteCat(const Model* model, double t, const TipRowCodes* tip, int32_t siteRateClass,
                           uint32_t n, ChDvSet* sets) {
    const CategoryRates cats = categoriesOf(model, siteRateClass);
    const ChDvMatrixFxn chdv = chdvFxnOf(model);
    const uint32_t rows = tipRowCount(tip, n);
    for (uint32_t q = 0; q < cats.count; ++q) {
        ChDvSet* set = &sets[q];
        const double r = model->relRate * cats.rates[cats.first + q];
        const double w = cats.probs[cats.first + q];
        chdv(model, t, r, set);
        // Weighting comes before the extra rows, so that ambiguity sums are built from weighted
        // rows and are not weighted twice.
        weightRows(set->chg, model->pi, w, n);
        weightRows(set->deriv1, model->pi, w, n);
        weightRows(set->deriv2, model->pi, w, n);
        if (rows > n) {
            for (uint32_t j = 0; j < n; ++j) {
                // Summing pi[i] P[i][j] over i gives pi[j] at any branch length, because the
                // frequencies are stationary. The missing row therefore needs no matrix, and its
                // derivatives are 0.
                set->chg[n][j] = model->pi[j] * w;
                set->deriv1[n][j] = 0.0;
                set->deriv2[n][j] = 0.0;
            }
            sumAmbiguityRows(tip, n, set->chg);
            sumAmbiguityRows(tip, n, set->deriv1);
            sumAmbiguityRows(tip, n, set->deriv2);
        }
        copyToFloat(set->chg, rows, n, set->fChg);
        copyToFloat(set->deriv1, rows, n, set->fDeriv1);
        copyToFloat(set->deriv2, rows, n, set->fDeriv2);
    }
    return cats.count;
}

uint32_t calcPiPforSiteCat(const Model* model, double t, const TipRowCodes* tip, uint32_t n,
                           int32_t siteRateClass, ChDvSet* sets) {
    const CategoryRates cats = categoriesOf(model, siteRateClass);
    const ChgMatrixFxn chg = chgFxnOf(model);
    const uint32_t rows = tipRowCount(tip, n);
    for (uint32_t q = 0; q < cats.count; ++q) {
        ChDvSet* set = &sets[q];
        const double r = model->relRate * cats.rates[cats.first + q];
        const double w = cats.probs[cats.first + q];
        // The same weighted rows as calcPiMforSiteCat, without the cost of derivatives. Here the
        // rate and the length are multiplied beforehand, since nothing is differentiated.
        chg(model, r * t, set->chg);
        weightRows(set->chg, model->pi, w, n);
        if (rows > n) {
            for (uint32_t j = 0; j < n; ++j)
                set->chg[n][j] = model->pi[j] * w;
            sumAmbiguityRows(tip, n, set->chg);
        }
        copyToFloat(set->chg, rows, n, set->fChg);
    }
    return cats.count;
}

// ---- normalisers ------------------------------------------------------------------------

int updateBetaForDnaModel(Model* model) {
    const double* pi = model->pi;
    const bool f84 = model->useF84 != 0;
    // Models without a separate transition ratio use kappa 1, which in the HKY form gives
    // transitions and transversions the same rate.
    const double kappa = model->nst == kNst2 ? convertRtoK(model->workTratio, pi, f84) : 1.0;
    model->kappa = kappa;
    // States 0 and 2 form one group and 1 and 3 the other. Both sums have to be above 0, because
    // they are divisors below.
    const double piR = pi[0] + pi[2], piY = pi[1] + pi[3];
    if (f84) {
        const double sumSq = pi[0] * pi[0] + pi[1] * pi[1] + pi[2] * pi[2] + pi[3] * pi[3];
        model->beta =
            1.0 /
            (1.0 - sumSq +
             kappa * (1.0 - (pi[0] * pi[0] + pi[2] * pi[2]) / piR - (pi[1] * pi[1] + pi[3] * pi[3]) / piY));
    } else {
        // Scales the mean rate to one change per unit of length. With equal frequencies and kappa
        // 1 this is 0.5 / (0.25 + 0.125) = 4/3.
        model->beta = 0.5 / (piR * piY + kappa * (pi[1] * pi[3] + pi[0] * pi[2]));
    }
    // Four constants per end state, in the order in which fillHkyFamily and hky_ChgMatrix read
    // them: two factors for the diagonal, one for the transition partner and the exponent's rate.
    for (uint32_t j = 0; j < 4; ++j) {
        const double group = (j == 0 || j == 2) ? piR : piY;
        double* k = model->nucConst + 4 * j;
        k[0] = pi[j] / group - pi[j];
        k[1] = 1.0 - pi[j] / group;
        k[2] = pi[j] / group;
        k[3] = f84 ? 0.0 : -model->beta * (1.0 + group * (kappa - 1.0));
    }
    return 0;
}

int updateBetaForGeneralModel(Model* model) {
    const int n = numDataStates(model);
    double sumSq = 0.0;
    for (int i = 0; i < n; ++i)
        sumSq += model->pi[i] * model->pi[i];
    // The chance that two states drawn from the frequencies differ is 1 - sumSq, so dividing by it
    // makes the mean rate 1. Four equal states give 1 / 0.75 = 4/3, and twenty give 20/19.
    model->beta = 1.0 / (1.0 - sumSq);
    return 0;
}

// ---- storage ------------------------------------------------------------------------------

ChDvSet* allocChDvSets(uint32_t k, uint32_t nRows, uint32_t n, bool singlePrecision) {
    if (k == 0 || nRows == 0 || n == 0) return nullptr;
    auto* sets = static_cast<ChDvSet*>(allocArray(sizeof(ChDvSet), k));
    if (sets == nullptr) return nullptr;
    const uint32_t perSet = nRows * n;
    const int kinds = singlePrecision ? 6 : 3;
    bool failed = false;
    // Each kind of matrix gets one aligned block for all k sets and one array of row pointers into
    // it; kinds 0 to 2 are double, 3 to 5 float.
    for (int m = 0; m < kinds && !failed; ++m) {
        const bool isFloat = m >= 3;
        const uint32_t elem = isFloat ? sizeof(float) : sizeof(double);
        char* block = static_cast<char*>(allocAlignedArray(elem, k * perSet, kMatrixAlign));
        auto** rows = static_cast<void**>(allocArray(sizeof(void*), k * nRows));
        if (block == nullptr || rows == nullptr) {
            deallocAlignedArray(block, 1);
            deallocArray(rows);
            failed = true;
            break;
        }
        for (uint32_t q = 0; q < k; ++q) {
            void** r = rows + q * nRows;
            for (uint32_t i = 0; i < nRows; ++i)
                r[i] = block + (static_cast<size_t>(q) * perSet + static_cast<size_t>(i) * n) * elem;
            switch (m) {
            case 0:
                sets[q].chg = reinterpret_cast<double**>(r);
                break;
            case 1:
                sets[q].deriv1 = reinterpret_cast<double**>(r);
                break;
            case 2:
                sets[q].deriv2 = reinterpret_cast<double**>(r);
                break;
            case 3:
                sets[q].fChg = reinterpret_cast<float**>(r);
                break;
            case 4:
                sets[q].fDeriv1 = reinterpret_cast<float**>(r);
                break;
            default:
                sets[q].fDeriv2 = reinterpret_cast<float**>(r);
                break;
            }
        }
    }
    // The kind that failed has released its own pieces already; this frees the kinds completed
    // before it and hands back null.
    if (failed) return deallocChDvSets(sets, k);
    return sets;
}

ChDvSet* deallocChDvSets(ChDvSet* sets, uint32_t k) {
    if (sets == nullptr || k == 0) return nullptr;
    // Set 0 holds the row-pointer arrays and, through its first row, the blocks.
    void** rows[6] = {reinterpret_cast<void**>(sets[0].chg),     reinterpret_cast<void**>(sets[0].deriv1),
                      reinterpret_cast<void**>(sets[0].deriv2),  reinterpret_cast<void**>(sets[0].fChg),
                      reinterpret_cast<void**>(sets[0].fDeriv1), reinterpret_cast<void**>(sets[0].fDeriv2)};
    for (void** r : rows) {
        if (r == nullptr) continue;
        // Row 0 of set 0 is the start of the block, so that pointer must never be redirected while
        // the sets are in use. The block goes before the row array, because its address is read
        // from there.
        deallocAlignedArray(r[0], 1);
        deallocArray(r);
    }
    deallocArray(sets);
    // Always null, so a caller can clear its pointer with the same statement.
    return nullptr;
}
