/*
 * Offers small dense matrix helpers and thin wrappers that call LAPACK and BLAS through a table of
 * loaded functions. Matrices are arrays of row pointers; where one goes to LAPACK as a[0], its
 * rows must be contiguous, and LAPACK, which reads by columns, sees the transpose. Determinants
 * are unaffected and the inverse comes back in row order. The wrappers with an info result return
 * kNoLibrary when the table is missing, which the LU and inversion helpers turn into 1.
 */
#include "zek/numeric/linalg.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "zek/numeric/matrices.h"
#include "zek/numeric/numeric_libraries.h"

namespace {

// The info of a routine that could not be called: the libraries are missing
// (reported when they were first needed).
constexpr int kNoLibrary = -1000;

} // namespace

void makeIdentityMatrix(double** m, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) {
        for (uint32_t j = 0; j < n; j++)
            m[i][j] = 0.0;
        m[i][i] = 1.0;
    }
}

void transposeSquareMatrixInPlace(double** m, uint32_t n) {
    for (uint32_t i = 0; i < n; i++)
        for (uint32_t j = i + 1; j < n; j++) {
            double t = m[i][j];
            m[i][j] = m[j][i];
            m[j][i] = t;
        }
}

double dotProduct(const double* x, const double* y, uint32_t n) {
    double sum = 0.0;
    for (uint32_t i = 0; i < n; i++)
        sum += x[i] * y[i];
    return sum;
}

void scaleVector(double* x, uint32_t n, double s) {
    for (uint32_t i = 0; i < n; i++)
        x[i] *= s;
}

void scaleMatrix(double** m, uint32_t nrows, uint32_t ncols, double s) {
    for (uint32_t i = 0; i < nrows; i++)
        for (uint32_t j = 0; j < ncols; j++)
            m[i][j] *= s;
}

double euclideanNorm(const double* x, uint32_t n) {
    return zek_lapack_dnrm2(static_cast<int32_t>(n), x, 1);
}

int computeLUfactorization(double** a, uint32_t n, int32_t* ipiv, double* det) {
    if (n == 0) {
        if (det != nullptr) *det = 1.0;
        return 0;
    }
    int32_t nn = static_cast<int32_t>(n);
    // The factors are those of the transpose: read by rows, U with its diagonal fills the lower
    // triangle and the unit triangular L lies above it.
    int info = zek_lapack_dgetrf(nn, nn, a[0], nn, ipiv);
    if (det == nullptr) return info != 0 ? 1 : 0;
    if (info != 0) {
        *det = 0.0;
        return 1;
    }
    double sign = 1.0;
    // Pivots count from 1, and each entry other than i + 1 is a row exchange that flips the sign.
    // For rows (0, 1) and (1, 0) the pivots are 2, 2: one exchange, diagonal 1, 1, determinant -1.
    for (uint32_t i = 0; i < n; i++)
        if (ipiv[i] != static_cast<int32_t>(i + 1)) sign = -sign;
    double d = sign;
    for (uint32_t i = 0; i < n; i++)
        d *= a[i][i];
    *det = d;
    return 0;
}

int invertMatrix(double** a, int32_t n, int32_t* ipiv, double* work, int32_t lwork, double** ainv) {
    // A positive lwork does the real work: copy unless in place, factorise, then invert. With
    // lwork = -1 the factorisation is skipped and dgetri only writes the best work size to
    // work[0]; ainv may then be null, hence dummy.
    if (lwork > 0) {
        if (a != ainv) copyMatrix(reinterpret_cast<void* const*>(a), reinterpret_cast<void**>(ainv), n, n, 8);
        if (zek_lapack_dgetrf(n, n, ainv[0], n, ipiv) != 0) return 1;
    }
    int32_t lw = lwork;
    double dummy = 0.0;
    int info = zek_lapack_dgetri(n, ainv != nullptr ? ainv[0] : &dummy, n > 0 ? n : 1, ipiv, work, &lw);
    return info != 0 ? 1 : 0;
}

// Factorises A = L L^T reading only the diagonal and upper triangle of a, which stay intact; L
// goes below the diagonal and its diagonal into diag. For rows (4, 2), (2, 5) and b = (8, 8): diag
// = (2, 2), a[1][0] = 1, the forward pass gives (4, 2) and the backward pass x = (1.5, 1). A
// return of 1 leaves x unwritten but a and diag partly overwritten.
int solveCholeskyDecomp(double** a, uint32_t n, double* diag, const double* b, double* x) {
    for (uint32_t i = 0; i < n; i++) {
        double sum = a[i][i];
        for (uint32_t k = 0; k < i; k++)
            sum -= a[i][k] * a[i][k];
        // Also refuses a NaN sum, which no comparison with 0 would catch.
        if (!(sum > 0.0)) return 1;
        double root = std::sqrt(sum);
        diag[i] = root;
        for (uint32_t j = i + 1; j < n; j++) {
            double s = a[i][j];
            for (uint32_t k = 0; k < i; k++)
                s -= a[j][k] * a[i][k];
            a[j][i] = s / root;
        }
    }
    for (uint32_t i = 0; i < n; i++) {
        double s = b[i];
        for (uint32_t k = 0; k < i; k++)
            s -= a[i][k] * x[k];
        x[i] = s / diag[i];
    }
    // Solves L^T x = y in place from the last row up. The decrement inside the test lets the
    // unsigned index reach 0 without wrapping.
    for (uint32_t i = n; i-- > 0;) {
        double s = x[i];
        for (uint32_t k = i + 1; k < n; k++)
            s -= a[k][i] * x[k];
        x[i] = s / diag[i];
    }
    return 0;
}

int zek_lapack_dsyevd(const char* jobz, const char* uplo, int32_t n, double* a, int32_t lda, double* w,
                      double* work, int32_t lwork, int32_t* iwork, int32_t liwork) {
    const ZekNumericLibraries* lib = zek_numericLibraries();
    if (lib == nullptr) return kNoLibrary;
    int info = 0;
    // Fortran takes arguments by address, and the trailing ones are the hidden lengths of the
    // character arguments, one per letter option. The wrappers below follow the same pattern, so
    // their number must match the options.
    lib->dsyevd(jobz, uplo, &n, a, &lda, w, work, &lwork, iwork, &liwork, &info, 1, 1);
    return info;
}

int zek_lapack_dgeevx(const char* balanc, const char* jobvl, const char* jobvr, const char* sense, int32_t n,
                      double* a, int32_t lda, double* wr, double* wi, double* vl, int32_t ldvl, double* vr,
                      int32_t ldvr, int32_t* ilo, int32_t* ihi, double* scale, double* abnrm, double* rconde,
                      double* rcondv, double* work, int32_t lwork, int32_t* iwork) {
    const ZekNumericLibraries* lib = zek_numericLibraries();
    if (lib == nullptr) return kNoLibrary;
    int info = 0;
    // For a matrix stored by rows, vl and vr exchange roles, because the left eigenvectors of the
    // transpose are the right ones of the matrix.
    lib->dgeevx(balanc, jobvl, jobvr, sense, &n, a, &lda, wr, wi, vl, &ldvl, vr, &ldvr, ilo, ihi, scale,
                abnrm, rconde, rcondv, work, &lwork, iwork, &info, 1, 1, 1, 1);
    return info;
}

int zek_lapack_dgetrf(int32_t m, int32_t n, double* a, int32_t lda, int32_t* ipiv) {
    const ZekNumericLibraries* lib = zek_numericLibraries();
    if (lib == nullptr) return kNoLibrary;
    int info = 0;
    lib->dgetrf(&m, &n, a, &lda, ipiv, &info);
    return info;
}

int zek_lapack_dgetri(int32_t n, double* a, int32_t lda, const int32_t* ipiv, double* work, int32_t* lwork) {
    const ZekNumericLibraries* lib = zek_numericLibraries();
    if (lib == nullptr) return kNoLibrary;
    int info = 0;
    // Needs the factors and pivots of a preceding dgetrf. lwork is already a pointer here and is
    // passed on directly.
    lib->dgetri(&n, a, &lda, ipiv, work, lwork, &info);
    return info;
}

int zek_lapack_dgetrs(const char* trans, int32_t n, int32_t nrhs, const double* a, int32_t lda,
                      const int32_t* ipiv, double* b, int32_t ldb) {
    const ZekNumericLibraries* lib = zek_numericLibraries();
    if (lib == nullptr) return kNoLibrary;
    int info = 0;
    // With factors taken from a row-stored matrix, trans must be "T" to solve A x = b, since they
    // describe the transpose.
    lib->dgetrs(trans, &n, &nrhs, a, &lda, ipiv, b, &ldb, &info, 1);
    return info;
}

int zek_lapack_dgesdd(const char* jobz, int32_t m, int32_t n, double* a, int32_t lda, double* s, double* u,
                      int32_t ldu, double* vt, int32_t ldvt, double* work, int32_t lwork, int32_t* iwork) {
    const ZekNumericLibraries* lib = zek_numericLibraries();
    if (lib == nullptr) return kNoLibrary;
    int info = 0;
    lib->dgesdd(jobz, &m, &n, a, &lda, s, u, &ldu, vt, &ldvt, work, &lwork, iwork, &info, 1);
    return info;
}

int zek_lapack_dgejsv(const char* joba, const char* jobu, const char* jobv, const char* jobr,
                      const char* jobt, const char* jobp, int32_t m, int32_t n, double* a, int32_t lda,
                      double* sva, double* u, int32_t ldu, double* v, int32_t ldv, double* work,
                      int32_t lwork, int32_t* iwork) {
    const ZekNumericLibraries* lib = zek_numericLibraries();
    if (lib == nullptr) return kNoLibrary;
    int info = 0;
    // Unlike dgesdd and dgesvd, this routine returns V itself, not its transpose.
    lib->dgejsv(joba, jobu, jobv, jobr, jobt, jobp, &m, &n, a, &lda, sva, u, &ldu, v, &ldv, work, &lwork,
                iwork, &info, 1, 1, 1, 1, 1, 1);
    return info;
}

int zek_lapack_dgesvd(const char* jobu, const char* jobvt, int32_t m, int32_t n, double* a, int32_t lda,
                      double* s, double* u, int32_t ldu, double* vt, int32_t ldvt, double* work,
                      int32_t lwork) {
    const ZekNumericLibraries* lib = zek_numericLibraries();
    if (lib == nullptr) return kNoLibrary;
    int info = 0;
    lib->dgesvd(jobu, jobvt, &m, &n, a, &lda, s, u, &ldu, vt, &ldvt, work, &lwork, &info, 1, 1);
    return info;
}

double zek_lapack_dnrm2(int32_t n, const double* x, int32_t incx) {
    if (n <= 0) return 0.0;
    const ZekNumericLibraries* lib = zek_numericLibraries();
    // The result is a norm with no room for an error code, so a missing library is replaced by a
    // direct sum. The sign of the stride does not matter to it: x = (3, 9, 4) with n = 2 and incx
    // = 2 or -2 gives 5.
    if (lib == nullptr) {
        double sum = 0.0;
        for (int32_t i = 0; i < n; ++i)
            sum += x[size_t(i) * size_t(std::abs(incx))] * x[size_t(i) * size_t(std::abs(incx))];
        return std::sqrt(sum);
    }
    return lib->dnrm2(&n, x, &incx);
}
