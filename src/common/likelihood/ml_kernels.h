// The arithmetic of the likelihood engine: conditional-likelihood loops and
// edge evaluators.  Kernels never see the tree: the traversal hands them
// flat arrays (the layout of ml_condlike.h) and the matrices of each rate
// category, and they loop over a pattern range.
//
// Families, all computing the same quantities: the nucleotide family (four
// states, sums unrolled) and the generic n-state family, double precision
// scalar -- the reference every other family is tested against -- and the
// vector families over the same layout: SSE2 (two doubles per register;
// nucleotides, and any even state count), AVX2 with fused multiply-add
// (four doubles: nucleotides, and state counts that are multiples of four)
// and AVX-512 (eight doubles: nucleotides, two rate categories per
// register).  Each instruction set lives in its own file compiled with its
// own flags.  The highest level the processor-feature table allows is
// read once at start-up (initMLKernelIsa); a run then takes, among the
// families up to that level, the one the table's fixed preference order
// puts first for its kind, precision and state count (ml_kernel_table.cpp:
// the widest is not always the fastest).  setMLKernelIsa forces a level.
// Every choice of an instruction set is made there: the passes that serve
// all vector families (rescaling, spectral forms, transition-matrix
// products) ask mlPassIsa.
//
// Kernel files are named <families>_<isa>: the families the file holds
// (ml_dna: four states in double precision; ml_gen: any state count in
// double precision; ml_sp: single precision, ml_sp_dna and ml_sp_gen when
// the file holds one of its two; ml_spectral: the spectral forms of an
// edge; rescaling: the rescaling passes), joined when a file holds several,
// then the instruction set the file alone is compiled for: scalar, sse2,
// avx, avx2 or avx512.
#pragma once

#include <cstdint>

struct ModelGroup;

// Matrices of one child of a CL step, per rate category:
//  - internal child: P, S x S row-major, P[k][l] = prob. of l in the child
//    given k at the node (stride S*S doubles between categories);
//  - tip child: the tip table, nCodes x S, T[c][k] = sum over the states x
//    of code c of P[k][x]; row S (missing) all ones.
struct CLStep {
    double* out;           // output array (values of pattern 0, category 0)
    const double* in[2];   // input arrays of internal children, else null
    const uint8_t* tip[2]; // tip codes per pattern of tip children, else null
    const double* mat[2];  // matrices of each child for category 0
    uint32_t matStride[2]; // doubles between the matrices of consecutive categories
    uint32_t nCats;        // K, rate categories of every pattern
    uint32_t nStates;      // S
    uint32_t statePad;     // doubles per (pattern, category) block
    uint32_t patLo, patHi; // pattern range [patLo, patHi)
    double threshold;      // rescaling threshold; <= 0: never report
};

// Evaluation matrices per rate category: M[i][j] = pi_i w_q P_ij(t) and its
// first and second derivatives with respect to t (S x S).  For a tip end the
// table form is used: nCodes x statePad with row c = sum over the states x
// of code c of row x of the full matrix; row S (missing) = pi_j w_q (0 in
// the derivatives).
struct EvalStep {
    const double* near;    // internal: the node's upCLA; one tip: the other end's array
    const double* far;     // internal: the node's downCLA; one tip: null
    const uint8_t* tip;    // one tip: the tip's codes, else null
    const double* M[3];    // chg, deriv1, deriv2 for category 0
    uint32_t matStride;    // doubles between consecutive categories
    const double* weights; // [P] pattern weights
    const double* constL;  // [P] constant-site likelihoods, or null
    const double* rescA;   // [P] log rescalers of one end, or null
    const double* rescB;   // [P] log rescalers of the other end, or null
    uint32_t nCats, nStates, statePad;
    uint32_t patLo, patHi;
    int mode;                     // 1 lnL, 2 first derivative, 4 second (with 2)
    double divisor, corr1, corr2; // conditioning terms (1, 0, 0 when unconditioned)
};

struct EvalResult {
    double negLnL;    // -ln L
    double negDeriv1; // -d lnL/dt
    double negDeriv2; // -d2 lnL/dt2
};

// Loops: each returns 1 when some computed value lies below the threshold
// (the test stops after the first hit), else 0.  The one-tip loop takes its
// tip child as child 0.
using CLLoopFxn = int (*)(const CLStep& step);
// Multiplies the output values by the contribution of one further child
// (child 0 of the step): the one-edge routine of a polytomy.
using CLMulFxn = int (*)(const CLStep& step);
using EvalFxn = EvalResult (*)(const EvalStep& step);

int clLoop_0Tip_Dna(const CLStep& step);
int clLoop_1Tip_Dna(const CLStep& step);
int clLoop_2Tip_Dna(const CLStep& step);
EvalResult eval0Tip_Dna(const EvalStep& step);
EvalResult eval1Tip_Dna(const EvalStep& step);

int clLoop_0Tip_Gen(const CLStep& step);
int clLoop_1Tip_Gen(const CLStep& step);
int clLoop_2Tip_Gen(const CLStep& step);
int clLoopNonbin_Gen(const CLStep& step);
EvalResult eval0Tip_Gen(const EvalStep& step);
EvalResult eval1Tip_Gen(const EvalStep& step);

int clLoop_0Tip_Dna_Vec(const CLStep& step);
int clLoop_1Tip_Dna_Vec(const CLStep& step);
int clLoop_2Tip_Dna_Vec(const CLStep& step);
EvalResult eval0Tip_Dna_Vec(const EvalStep& step);
EvalResult eval1Tip_Dna_Vec(const EvalStep& step);

// Need an even number of states.
int clLoop_0Tip_Gen_Vec(const CLStep& step);
int clLoop_1Tip_Gen_Vec(const CLStep& step);
int clLoop_2Tip_Gen_Vec(const CLStep& step);
EvalResult eval0Tip_Gen_Vec(const EvalStep& step);
EvalResult eval1Tip_Gen_Vec(const EvalStep& step);

// ---- single precision ----------------------------------------------------------
// The same steps over float arrays, float matrices and float rescalers: the
// values and every product and sum of a rate category are floats; each
// category's sums are widened to double before they are added up, and the
// logarithms, derivative ratios and rescaler sums are taken in double.  The
// threshold is the float nearest the run's rescaling threshold, widened
// (rescaleThresholdSP); a loop asks for rescaling when the smallest value it
// wrote, widened, lies below it (a value that underflowed to 0 always does).
// matVersion[c] names the values of mat[c]: a number from
// newChgMatrixVersion (transition_probs.h) taken when they were filled and
// not changed since, or 0 when unknown.  A loop that keeps a form made from
// the matrices between calls reuses it when the version and pointer match,
// and compares the values themselves when the version is 0.
struct CLStepSP {
    float* out;
    const float* in[2];
    const uint8_t* tip[2];
    const float* mat[2];
    uint32_t matStride[2];
    uint32_t nCats, nStates, statePad;
    uint32_t patLo, patHi;
    double threshold;
    uint64_t matVersion[2];
};
struct EvalStepSP {
    const float* near;
    const float* far;
    const uint8_t* tip;
    const float* M[3];
    uint32_t matStride;
    const double* weights;
    const double* constL;
    const float* rescA;
    const float* rescB;
    uint32_t nCats, nStates, statePad;
    uint32_t patLo, patHi;
    int mode;
    double divisor, corr1, corr2;
};
using CLLoopFxnSP = int (*)(const CLStepSP& step);
using EvalFxnSP = EvalResult (*)(const EvalStepSP& step);

// An estimate of -ln L across an edge whose far end is the fork of two
// inputs, made without storing the fork's values: the fork's inputs as a
// loop takes them (a tip-like input as child 0; out and threshold unused)
// and, per pattern and rate category, the near end's values times the
// edge's evaluation matrix (near[k] = sum over i of x_i M[i][k]) in the
// layout of an array.  The pattern likelihood is the sum of near times the
// fork's values, unscaled; its log rescaler the sum of the near end's and
// the two inputs' (null: none).  scratch holds patHi - patLo floats.
struct ForkEdgeStepSP {
    CLStepSP fork;
    const float* near;
    const float* rescNear;
    const float* rescA; // the fork's child 0
    const float* rescB; // child 1
    const double* weights;
    float* scratch;
};
// negLnL: -sum over patterns of w (ln L + g), L as computed in float and
// the logarithms within 1e-14; bound: sum over patterns of w (|g| + |ln L|
// + 12) with |g| the sum of the rescalers' magnitudes, the measure of the
// estimate's distance from the evaluation of the fork's array that the
// caller scales.  False (nothing set) when a pattern of nonzero weight has
// a likelihood below 2^-100 or not finite, or the step has other than
// four rate categories of four values each.
struct ForkEdgeSums {
    double negLnL;
    double bound;
};
using ForkEdgeFxnSP = bool (*)(const ForkEdgeStepSP& step, ForkEdgeSums* sums);
// The near end of such an edge: out = per pattern and rate category the
// category's matrix mat[0] (row-major, the transpose of the evaluation
// matrix) times in[0], or for a tip-like near end (tip[0]) the row of its
// code in mat[0] (the evaluation matrix in tip form); four categories.
using NearFormFxnSP = void (*)(const CLStepSP& step);

int clLoop_0Tip_SP(const CLStepSP& step);
int clLoop_1Tip_SP(const CLStepSP& step);
int clLoop_2Tip_SP(const CLStepSP& step);
int clLoopNonbin_SP(const CLStepSP& step);
EvalResult eval0Tip_SP(const EvalStepSP& step);
EvalResult eval1Tip_SP(const EvalStepSP& step);

// The threshold a single-precision loop compares with: clRescale as the
// nearest float, widened to double.
double rescaleThresholdSP(double clRescale);

// Instruction-set levels of the kernel families, lowest first.
// kIsaPreferred is no level: the setting of setMLKernelIsa under which a
// run takes the preferred family up to the processor's level.
enum MLKernelIsa : int { kIsaPreferred = -1, kIsaScalar = 0, kIsaSSE2 = 1, kIsaAVX2 = 2, kIsaAVX512 = 3 };

// The kernel table of a model group.
struct MLKernelTable {
    CLLoopFxn loop0, loop1, loop2;
    CLMulFxn loopNonbin;
    EvalFxn eval0, eval1;
    const char* name;     // "dna-scalar", "generic-avx2", ...
    int isa = kIsaScalar; // MLKernelIsa of the family
    // The float forms of a single-precision family (then the double forms
    // above are null: its arrays hold floats); null in the double families.
    CLLoopFxnSP loop0SP = nullptr, loop1SP = nullptr, loop2SP = nullptr, loopNonbinSP = nullptr;
    EvalFxnSP eval0SP = nullptr, eval1SP = nullptr;
    // The estimate of an edge to a fork (ForkEdgeStepSP) and the form of
    // its near end, or null where the family has none.
    ForkEdgeFxnSP forkEdgeSP = nullptr;
    NearFormFxnSP nearFormSP = nullptr;
    bool singlePrecision() const { return loop0SP != nullptr; }
};
// The double scalar families; kModelNucleotide groups get the unrolled one.
const MLKernelTable* dnaScalarKernels();
const MLKernelTable* genericScalarKernels();
// The vector families; each needs its instruction set on the processor
// (SSE2 is always there on x86-64).  The generic ones need an even state
// count (SSE2) or a multiple of four (AVX2).
const MLKernelTable* dnaSse2Kernels();
const MLKernelTable* genericSse2Kernels();
const MLKernelTable* dnaAvx2Kernels();
const MLKernelTable* genericAvx2Kernels();
const MLKernelTable* dnaAvx512Kernels();
// The single-precision families: float arrays, any state count (scalar),
// nucleotides on SSE registers of four floats, on AVX-512 registers of
// sixteen (four rate categories of a pattern, or four patterns of one
// category) and on pairs of AVX2 registers of eight (the AVX-512 family's
// values to the bit), and any
// other multiple of four states on SSE registers.
const MLKernelTable* singlePrecisionKernels();
const MLKernelTable* dnaSingleSseKernels();
const MLKernelTable* genericSingleSseKernels();
const MLKernelTable* dnaSingleAvx512Kernels();
const MLKernelTable* dnaSingleAvx2Kernels();

// The highest level the processor-feature table (zek/base/processor.h)
// allows: AVX-512 needs avx512f, AVX2 needs avx2 and fma3, SSE2 sse2.
// Called once at start-up after the table is filled; returns the level.
// Runs then take the preferred families up to it.
int initMLKernelIsa();
// Forces a level, for tests and benchmarks: runs set up later take the
// widest family up to it that serves them, so that every family can be
// chosen (the level is never above what the processor has: it becomes the
// lower of the two).  kIsaPreferred returns to the preference order at the
// processor's level.  Returns the previous setting (a level, or
// kIsaPreferred), which restores it when given back.
int setMLKernelIsa(int isa);
// The highest level runs may take now.
int getMLKernelIsa();
// The level of the passes that serve every vector family with the portable
// loops' values to the bit (the rescaling of runs of values, the spectral
// forms of an edge, the products that make the general transition
// matrices): kIsaAVX512 or kIsaAVX2 by the level runs may take now, else
// kIsaScalar.  They follow that level, not the family's: a single-precision
// nucleotide run has no 256-bit family, a single-precision protein run at
// the AVX-512 level takes the 256-bit one.  A run whose family (table, when
// given) is a scalar one takes the scalar passes.
int mlPassIsa(const MLKernelTable* table);
// The family for a run: the group kind (kModelNucleotide gets the
// nucleotide families), the state count, whether the run is vectorised and
// whether it computes in single precision.  A vectorised run takes the
// first family of its preference order that the level and the state count
// allow (the widest one when a level is forced); a run that is not
// vectorised, or that no vector family serves, the scalar family of its
// precision (the nucleotide one for nucleotides in double precision).
const MLKernelTable* selectMLKernels(int32_t kind, uint32_t nStates, bool vectorized,
                                     bool singlePrecision = false);

// ---- the spectral form of an edge (ml_eval.cpp), four states ----------------------
// The per-pattern work of prepareEdgeSpectrum and evaluateEdgeSpectrum with
// one register per rate category.  piU and Wr are 4 x 4 row-major tables,
// catW the K category weights; u and d are the pattern's rows at both ends
// (four values per category, categories back to back); c gets K x 4
// coefficients c[q][k] = w_q (sum_i u_qi piU_ik) (sum_j d_qj Wr_jk).
struct SpectralDnaFxns {
    void (*coefBoth)(const double* piU, const double* Wr, const double* catW, uint32_t K, const double* u,
                     const double* d, double* c);
    // The same with a tip code's row ar (= its row of piU) at the near end.
    void (*coefTip)(const double* ar, const double* Wr, const double* catW, uint32_t K, const double* d,
                    double* c);
    // out[0..2] = the sums over m < width (a multiple of four) of c[m]
    // times E0[m], E1[m] and E2[m].
    void (*sums)(const double* c, const double* E0, const double* E1, const double* E2, uint32_t width,
                 double* out);
};
// The 256-bit forms (ml_spectral_avx.cpp), bit for bit the portable loops'
// results; the caller checks the processor.
const SpectralDnaFxns* spectralDnaAvx2();

// Adds one pattern to result (shared by every evaluator).  L, dL and d2L
// are the pattern's sums over categories and states in the rescaled domain,
// g its log rescaler, w its weight, constL its constant-site likelihood (0
// none).  Returns 1 when the site likelihood is not a normal positive
// number: the result is then (-2, largest double, largest double).
int updateEvalResult(bool wantL, bool wantD1, bool wantD2, double L, double dL, double d2L, double g,
                     double w, double constL, double divisor, double corr1, double corr2, EvalResult* result);
