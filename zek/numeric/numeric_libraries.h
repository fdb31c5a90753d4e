// The LAPACK, BLAS and L-BFGS-B routines the program calls, loaded from the
// system's shared libraries the first time one of them is needed.
//
// Loading these libraries (and the Fortran runtime and OpenBLAS behind them)
// costs more than everything else the program does to start, and OpenBLAS
// starts a pool of threads when it loads; a run that never needs them (most
// runs) pays for neither.  OpenBLAS is loaded with one thread: the matrices
// of this program are small (4 to 61 states), where one call spread over
// threads is many times slower than one thread.
#pragma once

#include <cstddef>

extern "C" {
using ZekDsyevd = void (*)(const char* jobz, const char* uplo, const int* n, double* a, const int* lda,
                           double* w, double* work, const int* lwork, int* iwork, const int* liwork,
                           int* info, size_t, size_t);
using ZekDgeevx = void (*)(const char* balanc, const char* jobvl, const char* jobvr, const char* sense,
                           const int* n, double* a, const int* lda, double* wr, double* wi, double* vl,
                           const int* ldvl, double* vr, const int* ldvr, int* ilo, int* ihi, double* scale,
                           double* abnrm, double* rconde, double* rcondv, double* work, const int* lwork,
                           int* iwork, int* info, size_t, size_t, size_t, size_t);
using ZekDgetrf = void (*)(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
using ZekDgetri = void (*)(const int* n, double* a, const int* lda, const int* ipiv, double* work,
                           const int* lwork, int* info);
using ZekDgetrs = void (*)(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda,
                           const int* ipiv, double* b, const int* ldb, int* info, size_t);
using ZekDgesdd = void (*)(const char* jobz, const int* m, const int* n, double* a, const int* lda, double* s,
                           double* u, const int* ldu, double* vt, const int* ldvt, double* work,
                           const int* lwork, int* iwork, int* info, size_t);
using ZekDgejsv = void (*)(const char* joba, const char* jobu, const char* jobv, const char* jobr,
                           const char* jobt, const char* jobp, const int* m, const int* n, double* a,
                           const int* lda, double* sva, double* u, const int* ldu, double* v, const int* ldv,
                           double* work, const int* lwork, int* iwork, int* info, size_t, size_t, size_t,
                           size_t, size_t, size_t);
using ZekDgesvd = void (*)(const char* jobu, const char* jobvt, const int* m, const int* n, double* a,
                           const int* lda, double* s, double* u, const int* ldu, double* vt, const int* ldvt,
                           double* work, const int* lwork, int* info, size_t, size_t);
using ZekDnrm2 = double (*)(const int* n, const double* x, const int* incx);
using ZekSetulb = void (*)(const int* n, const int* m, double* x, const double* l, const double* u,
                           const int* nbd, double* f, double* g, const double* factr, const double* pgtol,
                           double* wa, int* iwa, char* task, const int* iprint, char* csave, int* lsave,
                           int* isave, double* dsave, size_t, size_t);
// The Fortran runtime's flush of one unit (its standard output is unit 6).
using ZekFortranFlush = void (*)(int* unit);
}

// The entry points of the loaded libraries (the Fortran routines, with the
// hidden string lengths gfortran passes after the arguments).
struct ZekNumericLibraries {
    ZekDsyevd dsyevd;
    ZekDgeevx dgeevx;
    ZekDgetrf dgetrf;
    ZekDgetri dgetri;
    ZekDgetrs dgetrs;
    ZekDgesdd dgesdd;
    ZekDgejsv dgejsv;
    ZekDgesvd dgesvd;
    ZekDnrm2 dnrm2;
    ZekSetulb setulb;
    ZekFortranFlush fortranFlush; // may be null
};

// The routines, loading the libraries on the first call.  Null when they
// cannot be loaded: the error is reported on that first call only, and
// every later call returns null at once.  Safe to call from any thread.
const ZekNumericLibraries* zek_numericLibraries();
// Whether the libraries have been loaded (for tests of start-up cost).
bool zek_numericLibrariesLoaded();
