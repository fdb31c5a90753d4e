// Small dense linear algebra on double matrices (zek/numeric/matrices.h) and
// vectors, and the thin layer through which the program calls LAPACK and BLAS.
//
// Matrices are handed to LAPACK as their element block (row 0) with the row
// length as the leading dimension, so LAPACK sees the transpose of the matrix
// as the program indexes it.  Every use relies only on results that this does
// not change or that are read back transposed: symmetric eigen-decompositions
// (eigenvectors come back one per row), singular values, determinants and
// inverses.
//
// Numerical failures are result codes, never messages: 0 success, 1 failure;
// the LAPACK wrappers return LAPACK's info unchanged (negative: an illegal
// argument; positive: a numerical failure).
#pragma once

#include <cstdint>

// Every element of the n x n matrix 0, then m[i][i] = 1.
void makeIdentityMatrix(double** m, uint32_t n);
void transposeSquareMatrixInPlace(double** m, uint32_t n);
// Sum of x[i] * y[i] over i < n, accumulated in double; 0 for n = 0.
double dotProduct(const double* x, const double* y, uint32_t n);
void scaleVector(double* x, uint32_t n, double s);
// Every element times s, row by row through the row pointers (rows need not
// be contiguous).
void scaleMatrix(double** m, uint32_t nrows, uint32_t ncols, double s);
// The Euclidean norm by BLAS dnrm2 (scaled: neither overflows nor underflows).
double euclideanNorm(const double* x, uint32_t n);

// LU-factorises the n x n matrix a in place (of its transpose, see above).
// With det, stores the determinant (0.0 on failure; 1.0 for n = 0).  0, or 1
// when the factorisation reports a non-zero info (a singular matrix).
int computeLUfactorization(double** a, uint32_t n, int32_t* ipiv, double* det);
// Inverts a into ainv (which may be a itself) with lwork > 0; with lwork <= 0
// only queries the optimal work size into work[0] (a, ipiv and ainv may be
// null and are not touched).  0, or 1 on a non-zero info.
int invertMatrix(double** a, int32_t n, int32_t* ipiv, double* work, int32_t lwork, double** ainv);
// Cholesky-factorises the symmetric positive-definite a (read from its
// diagonal and upper triangle) and solves a x = b.  The factor's strict lower
// triangle goes to a's strict lower triangle, its diagonal to diag; the upper
// triangle and diagonal of a stay.  0, or 1 when a is not positive definite
// (a, diag and x then partly written).
int solveCholeskyDecomp(double** a, uint32_t n, double* diag, const double* b, double* x);

// LAPACK and BLAS wrappers: the routine's arguments in its order, integers by
// value, arrays by pointer, each character argument a one-letter string.
// Each passes the hidden string lengths that gfortran-built LAPACK expects and
// returns info.  The libraries are loaded by the first call
// (numeric_libraries.h); when they cannot be, info is -1000 (and dnrm2
// sums the squares itself).
int zek_lapack_dsyevd(const char* jobz, const char* uplo, int32_t n, double* a, int32_t lda, double* w,
                      double* work, int32_t lwork, int32_t* iwork, int32_t liwork);
int zek_lapack_dgeevx(const char* balanc, const char* jobvl, const char* jobvr, const char* sense, int32_t n,
                      double* a, int32_t lda, double* wr, double* wi, double* vl, int32_t ldvl, double* vr,
                      int32_t ldvr, int32_t* ilo, int32_t* ihi, double* scale, double* abnrm, double* rconde,
                      double* rcondv, double* work, int32_t lwork, int32_t* iwork);
int zek_lapack_dgetrf(int32_t m, int32_t n, double* a, int32_t lda, int32_t* ipiv);
int zek_lapack_dgetri(int32_t n, double* a, int32_t lda, const int32_t* ipiv, double* work, int32_t* lwork);
int zek_lapack_dgesdd(const char* jobz, int32_t m, int32_t n, double* a, int32_t lda, double* s, double* u,
                      int32_t ldu, double* vt, int32_t ldvt, double* work, int32_t lwork, int32_t* iwork);
int zek_lapack_dgejsv(const char* joba, const char* jobu, const char* jobv, const char* jobr,
                      const char* jobt, const char* jobp, int32_t m, int32_t n, double* a, int32_t lda,
                      double* sva, double* u, int32_t ldu, double* v, int32_t ldv, double* work,
                      int32_t lwork, int32_t* iwork);
// Singular value decomposition by one-sided QR iteration (dgesvd).
int zek_lapack_dgesvd(const char* jobu, const char* jobvt, int32_t m, int32_t n, double* a, int32_t lda,
                      double* s, double* u, int32_t ldu, double* vt, int32_t ldvt, double* work,
                      int32_t lwork);
// Solves A X = B from an LU factorisation (dgetrs); trans "N" or "T".
int zek_lapack_dgetrs(const char* trans, int32_t n, int32_t nrhs, const double* a, int32_t lda,
                      const int32_t* ipiv, double* b, int32_t ldb);
double zek_lapack_dnrm2(int32_t n, const double* x, int32_t incx);
