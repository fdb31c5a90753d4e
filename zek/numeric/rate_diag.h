// Eigen-decomposition of a rate matrix Q and the transition probabilities
// P(t) = exp(Qt) = U diag(exp(lambda t)) U^-1 computed from it.
//
// A time-reversible Q with state frequencies pi is symmetrised to
// S = Pi^1/2 Q Pi^-1/2 and decomposed by LAPACK's symmetric divide-and-conquer
// solver (dsyevd); U = Pi^-1/2 V and W = Pi^1/2 V, so U^-1 = W^T.  A symmetric
// Q (equal frequencies) is decomposed as it is, and W is U.  A general Q is
// decomposed by dgeevx with balancing and U inverted by LU; complex
// eigenvalues are refused.
#pragma once

#include <cstdint>

struct MatrixDiag {
    double* eigenvalues; // n, ascending for the symmetric solver
    double** U;          // n x n; column k is the right eigenvector of Q for eigenvalue k
    double** inverse;    // n x n storage of W when Q is not symmetric, else null
    double** W;          // U^-1 transposed: U^-1[k][j] = W[j][k]; U itself when Q is symmetric
    float** Uf;          // single-precision copies of U and W, allocated on request and
    float** Wf;          //   filled by the caller (never written here)
    double* sqrtPi;      // sqrt(pi[i]) then 1/sqrt(pi[i]) (2n), only when symmetrising
    double* work;        // max(solver work size, n, inversion work size) doubles
    int32_t* iwork;      // the solver's integer work size
    double* general;     // general case only: imaginary parts and balancing scales (2n)
    int32_t* ipiv;       // general case only: pivots of the inversion (n)
    uint32_t n;          // states
    int32_t lwork;       // solver work sizes found at allocation
    int32_t liwork;
    int32_t linv;       // inversion work size (0 with the symmetric solver)
    uint8_t symmetric;  // Q itself is symmetric
    uint8_t symmetrise; // Q is reversible but not symmetric: symmetrised with pi
    uint8_t symSolver;  // either of the two: dsyevd decomposes
};

// symmetric, reversible and floatCopies are flags (the fourth argument is
// unused).  Null on memory failure (everything freed) or n = 0.
MatrixDiag* allocMatrixDiag(uint32_t n, uint8_t symmetric, uint8_t reversible, uint8_t unused,
                            uint8_t floatCopies);
MatrixDiag* deallocMatrixDiag(MatrixDiag* md); // null allowed; returns null

// Decomposes the n x n rate matrix q.  qCopy, when not null, receives a copy
// of q first and is worked on instead, so q stays; otherwise q is overwritten
// by its symmetrised form in the symmetrising case.  pi: n state frequencies
// (read only when symmetrising; each must be positive and finite).  0, or 1
// on failure ("Unexpected matrix diagonalization failure." is printed when the
// solver fails); on failure the decomposition must not be used.
int diagonalizeRateMatrix(double** q, double** qCopy, const double* pi, MatrixDiag* md);

// A function applied to lambda_k t in place of the exponential.
using ExpAtFxn = double (*)(double);
// p = U diag(fn(lambda_k t)) W^T; fn null means exp_safe, expBuf null means
// md->work.  Entries not greater than 0 (rounding, -0, NaN) are stored as 0;
// rows are not renormalised.
void calcExpAt(const MatrixDiag* md, double t, ExpAtFxn fn, double* expBuf, double** p);
