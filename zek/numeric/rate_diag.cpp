#include "zek/numeric/rate_diag.h"

#include <cmath>
#include <cstring>

#include "zek/base/memory.h"
#include "zek/io/hooks.h"
#include "zek/numeric/linalg.h"
#include "zek/numeric/matrices.h"
#include "zek/numeric/safe_math.h"

MatrixDiag* deallocMatrixDiag(MatrixDiag* md) {
    if (md == nullptr) return nullptr;
    deallocArray(md->eigenvalues);
    deallocMatrixOf(md->U);
    deallocMatrixOf(md->inverse);
    deallocMatrixOf(md->Uf);
    deallocMatrixOf(md->Wf);
    deallocArray(md->sqrtPi);
    deallocArray(md->work);
    deallocArray(md->iwork);
    deallocArray(md->general);
    deallocArray(md->ipiv);
    deallocBlock(md);
    return nullptr;
}

MatrixDiag* allocMatrixDiag(uint32_t n, uint8_t symmetric, uint8_t reversible, uint8_t /*unused*/,
                            uint8_t floatCopies) {
    if (n == 0 || n > 46340) return nullptr; // n * n must fit the 32-bit sizes LAPACK takes
    auto* md = static_cast<MatrixDiag*>(allocBlock(sizeof(MatrixDiag)));
    if (md == nullptr) return nullptr;
    md->n = n;
    md->symmetric = symmetric ? 1 : 0;
    md->symmetrise = !symmetric && reversible ? 1 : 0;
    md->symSolver = symmetric || reversible ? 1 : 0;

    md->U = allocMatrixOf<double>(n, n);
    md->eigenvalues = allocArrayOf<double>(n);
    if (floatCopies) {
        md->Uf = allocMatrixOf<float>(n, n);
        md->Wf = allocMatrixOf<float>(n, n);
    }
    if (memoryErrorHasOccurred()) return deallocMatrixDiag(md);
    if (md->symmetric) {
        md->W = md->U;
    } else {
        md->inverse = allocMatrixOf<double>(n, n);
        if (md->inverse == nullptr) return deallocMatrixDiag(md);
        md->W = md->inverse;
    }

    int32_t nn = static_cast<int32_t>(n);
    double wsize = 0.0;
    int32_t isize = 0;
    if (md->symSolver) {
        if (zek_lapack_dsyevd("V", "L", nn, nullptr, nn, nullptr, &wsize, -1, &isize, -1) != 0)
            return deallocMatrixDiag(md);
        md->lwork = static_cast<int32_t>(wsize);
        md->liwork = isize;
        md->linv = 0;
    } else {
        if (zek_lapack_dgeevx("B", "N", "V", "N", nn, nullptr, nn, nullptr, nullptr, nullptr, nn, nullptr, nn,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &wsize, -1, nullptr) != 0)
            return deallocMatrixDiag(md);
        md->lwork = static_cast<int32_t>(wsize);
        md->liwork = 0;
        double invSize = 0.0;
        if (invertMatrix(nullptr, nn, nullptr, &invSize, -1, nullptr) != 0) return deallocMatrixDiag(md);
        md->linv = static_cast<int32_t>(invSize);
        md->general = allocArrayOf<double>(2 * n);
        md->ipiv = allocArrayOf<int32_t>(n);
    }
    if (md->lwork < nn) md->lwork = nn;
    if (md->symmetrise) md->sqrtPi = allocArrayOf<double>(2 * n);
    int32_t size = md->lwork > md->linv ? md->lwork : md->linv;
    if (size > 0) md->work = allocArrayOf<double>(static_cast<uint32_t>(size));
    if (md->liwork > 0) md->iwork = allocArrayOf<int32_t>(static_cast<uint32_t>(md->liwork));
    if (memoryErrorHasOccurred()) return deallocMatrixDiag(md);
    return md;
}

namespace {

bool allFinite(double* const* q, uint32_t n) {
    for (uint32_t i = 0; i < n; i++)
        for (uint32_t j = 0; j < n; j++)
            if (!std::isfinite(q[i][j])) return false;
    return true;
}

void reportFailure() {
    zek_printf("\nUnexpected matrix diagonalization failure.\n");
}

// A general Q: LAPACK is given Q itself (its transpose in the program's
// indexing), returns the right eigenvectors one per row of U, and U is then
// transposed so that column k holds eigenvector k.  W is the inverse of U,
// transposed.
int diagonalizeGeneral(double** q, MatrixDiag* md) {
    uint32_t n = md->n;
    int32_t nn = static_cast<int32_t>(n);
    double** a = md->inverse;
    for (uint32_t i = 0; i < n; i++)
        for (uint32_t j = 0; j < n; j++)
            a[j][i] = q[i][j];
    double* wi = md->general;
    double* scale = md->general + n;
    int32_t ilo = 0, ihi = 0;
    double abnrm = 0.0;
    int info =
        zek_lapack_dgeevx("B", "N", "V", "N", nn, a[0], nn, md->eigenvalues, wi, nullptr, nn, md->U[0], nn,
                          &ilo, &ihi, scale, &abnrm, nullptr, nullptr, md->work, md->lwork, nullptr);
    if (info != 0) {
        reportFailure();
        return 1;
    }
    for (uint32_t k = 0; k < n; k++)
        if (wi[k] != 0.0) return 1; // complex eigenvalues: not a usable substitution model
    transposeSquareMatrixInPlace(md->U, n);
    int32_t lw = md->linv > 0 ? md->linv : nn;
    if (invertMatrix(md->U, nn, md->ipiv, md->work, lw, md->inverse) != 0) return 1;
    transposeSquareMatrixInPlace(md->inverse, n);
    return 0;
}

} // namespace

int diagonalizeRateMatrix(double** q, double** qCopy, const double* pi, MatrixDiag* md) {
    uint32_t n = md->n;
    if (qCopy != nullptr) {
        copyMatrix(reinterpret_cast<void* const*>(q), reinterpret_cast<void**>(qCopy), n, n, sizeof(double));
        q = qCopy;
    }
    // LAPACK given NaN or infinite entries either fails or returns garbage
    // with info 0; refuse them here.
    if (!allFinite(q, n)) return 1;
    if (!md->symSolver) return diagonalizeGeneral(q, md);

    double* s = md->sqrtPi;
    double* r = md->sqrtPi != nullptr ? md->sqrtPi + n : nullptr;
    if (md->symmetrise) {
        for (uint32_t i = 0; i < n; i++) {
            if (!(pi[i] > 0.0) || !std::isfinite(pi[i])) return 1;
            s[i] = std::sqrt(pi[i]);
            r[i] = 1.0 / s[i];
        }
        for (uint32_t i = 0; i < n; i++)
            for (uint32_t j = i + 1; j < n; j++) {
                q[i][j] = (r[j] * s[i]) * q[i][j];
                q[j][i] = q[i][j];
            }
    }
    double** u = md->U;
    copyMatrix(reinterpret_cast<void* const*>(q), reinterpret_cast<void**>(u), n, n, sizeof(double));
    int32_t nn = static_cast<int32_t>(n);
    if (zek_lapack_dsyevd("V", "L", nn, u[0], nn, md->eigenvalues, md->work, md->lwork, md->iwork,
                          md->liwork) != 0) {
        reportFailure();
        return 1;
    }
    if (md->symmetrise) {
        // Row k of U holds eigenvector v_k; U[row][col] = v_col(row) / sqrt(pi[row])
        // and W[row][col] = v_col(row) * sqrt(pi[row]), reading both mirror
        // entries before either is written.
        double** w = md->W;
        for (uint32_t i = 0; i < n; i++)
            for (uint32_t j = i; j < n; j++) {
                double vij = u[j][i]; // v_j(i)
                double vji = u[i][j]; // v_i(j)
                u[i][j] = vij * r[i];
                w[i][j] = vij * s[i];
                u[j][i] = vji * r[j];
                w[j][i] = vji * s[j];
            }
    } else {
        transposeSquareMatrixInPlace(u, n);
    }
    return 0;
}

namespace {

// Two doubles side by side (the compiler's generic vectors: a register of
// two lanes where the target has one, a pair of scalars elsewhere).
typedef double Pair __attribute__((vector_size(16)));

// p[t] = sum over k < n, in order, of a[k] wt[k n + t], for t < 2B, floored
// at zero.
template <uint32_t B> inline void expAtSums(const double* a, const double* wt, uint32_t n, double* p) {
    Pair s[B];
#pragma GCC unroll 8
    for (uint32_t t = 0; t < B; t++)
        s[t] = Pair{0.0, 0.0};
    for (uint32_t k = 0; k < n; k++, wt += n) {
        const Pair ak = Pair{a[k], a[k]};
#pragma GCC unroll 8
        for (uint32_t t = 0; t < B; t++) {
            Pair x;
            std::memcpy(&x, wt + 2 * t, sizeof x);
            s[t] += ak * x;
        }
    }
#pragma GCC unroll 8
    for (uint32_t t = 0; t < B; t++)
        for (uint32_t h = 0; h < 2; h++)
            p[2 * t + h] = s[t][h] > 0.0 ? s[t][h] : 0.0;
}

} // namespace

void calcExpAt(const MatrixDiag* md, double t, ExpAtFxn fn, double* expBuf, double** p) {
    uint32_t n = md->n;
    double* e = expBuf != nullptr ? expBuf : md->work;
    const double* lambda = md->eigenvalues;
    if (fn == nullptr) {
        for (uint32_t k = 0; k < n; k++)
            e[k] = exp_safe(lambda[k] * t);
    } else {
        for (uint32_t k = 0; k < n; k++)
            e[k] = fn(lambda[k] * t);
    }
    double* const* u = md->U;
    double* const* w = md->W;
    // Each element is the sum over k, in order, of (U_ik e_k) W_jk.  Up to
    // kExpAtRow states the sums of eight (then two, then one) elements of
    // a row run side by side over a transposed W, so that they stay in
    // registers and the compiler can put them in vector lanes: the same
    // operations in the same order per element, where one element after
    // the other waited on each addition of its own sum.
    constexpr uint32_t kExpAtRow = 64;
    if (n <= kExpAtRow) {
        double wt[kExpAtRow * kExpAtRow], a[kExpAtRow];
        for (uint32_t j = 0; j < n; j++)
            for (uint32_t k = 0; k < n; k++)
                wt[k * n + j] = w[j][k];
        for (uint32_t i = 0; i < n; i++) {
            const double* ui = u[i];
            double* pi = p[i];
            for (uint32_t k = 0; k < n; k++)
                a[k] = ui[k] * e[k];
            uint32_t j = 0;
            for (; j + 8 <= n; j += 8)
                expAtSums<4>(a, wt + j, n, pi + j);
            for (; j + 2 <= n; j += 2)
                expAtSums<1>(a, wt + j, n, pi + j);
            if (j < n) {
                double sum = 0.0;
                for (uint32_t k = 0; k < n; k++)
                    sum += a[k] * wt[k * n + j];
                pi[j] = sum > 0.0 ? sum : 0.0;
            }
        }
        return;
    }
    for (uint32_t i = 0; i < n; i++) {
        const double* ui = u[i];
        double* pi = p[i];
        for (uint32_t j = 0; j < n; j++) {
            const double* wj = w[j];
            double sum = 0.0;
            for (uint32_t k = 0; k < n; k++)
                sum += (ui[k] * e[k]) * wj[k];
            pi[j] = sum > 0.0 ? sum : 0.0;
        }
    }
}
