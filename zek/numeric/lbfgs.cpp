/*
 * Runs a bound-constrained minimisation by reverse communication: the driver loop calls the
 * solver, reads its request from the task text, evaluates the objective when asked and calls
 * again. The solver's state between calls lives in the workspace and in task, so neither may be
 * changed or shared during a run. Around each solver call descriptor 1 of the whole process is
 * redirected, so output of other threads to it in that time is captured too.
 */
#include "zek/numeric/lbfgs.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "zek/base/memory.h"
#include "zek/io/hooks.h"
#include "zek/numeric/minimize.h"
#include "zek/numeric/numeric_libraries.h"
#include "zek/numeric/safe_math.h"

namespace {

constexpr double kDoubleEps = 2.220446049250313e-16;
constexpr size_t kTaskLength = 60;

// The solver writes its reports (and, whatever the print level, a line when a
// search direction is not a descent direction) to the Fortran runtime's
// standard output.  Each call runs with standard output sent to an anonymous
// file; afterwards the runtime's buffer is flushed into it and the text goes
// to the output layer.
class CaptureStdout {
  public:
    // Text already buffered by stdio is flushed first, or it could land in the capture file. On a
    // failed step saved_ ends as -1, which tells the destructor that there is nothing to restore.
    CaptureStdout() {
        std::fflush(stdout);
        file_ = memfd_create("lbfgsb-report", 0);
        if (file_ < 0) return;
        saved_ = dup(1);
        if (saved_ < 0 || dup2(file_, 1) < 0) {
            release();
            return;
        }
    }
    ~CaptureStdout() {
        if (saved_ < 0) {
            release();
            return;
        }
        const ZekNumericLibraries* lib = zek_numericLibraries();
        // Unit 6 is Fortran's standard output. It must be flushed while descriptor 1 still points
        // to the file; after the dup2 below the text would bypass the output layer.
        if (lib != nullptr && lib->fortranFlush != nullptr) {
            int unit = 6;
            lib->fortranFlush(&unit);
        }
        dup2(saved_, 1);
        off_t size = lseek(file_, 0, SEEK_END);
        if (size > 0) {
            // Descriptor 1 shared this file's offset, which now stands at the end, so reading has
            // to begin with a rewind.
            lseek(file_, 0, SEEK_SET);
            char buf[1024];
            ssize_t got;
            while ((got = read(file_, buf, sizeof buf - 1)) > 0) {
                buf[got] = '\0';
                zek_printf("%s", buf);
            }
        }
        release();
    }

  private:
    void release() {
        if (saved_ >= 0) close(saved_);
        if (file_ >= 0) close(file_);
        saved_ = file_ = -1;
    }
    int file_ = -1;
    int saved_ = -1;
};

// Compares only the prefix, because task is blank-padded and has no terminating null.
bool taskIs(const char* task, const char* prefix) {
    return std::strncmp(task, prefix, std::strlen(prefix)) == 0;
}

bool finite(const double* v, uint32_t n) {
    for (uint32_t i = 0; i < n; i++)
        if (!std::isfinite(v[i])) return false;
    return true;
}

} // namespace

// In single precision *epsmch is 2^-23 and the ratio 2^29, so factr = 10 is passed as 10 * 2^29
// and the solver's tolerance becomes 10 * 2^-23.
void zek_setulb(int32_t n, int32_t m, double* x, const double* l, const double* u, const int32_t* nbd,
                double* f, double* g, double factr, double* epsmch, double pgtol, double* wa, int32_t* iwa,
                char* task, int32_t iprint, char* csave, int32_t* lsave, int32_t* isave, double* dsave) {
    // The solver computes its tolerance as factr * 2^-52; a coarser precision
    // is given the same tolerance through factr.
    double scaledFactr = factr >= 0.0 ? factr * (*epsmch / kDoubleEps) : factr;
    int32_t level = iprint > 0 ? 0 : iprint;
    const ZekNumericLibraries* lib = zek_numericLibraries();
    if (lib == nullptr) {
        // The solver's own form of a failure, blank-padded: its callers stop.
        constexpr const char* kNoSolver = "ERROR: THE SOLVER COULD NOT BE LOADED";
        std::memset(task, ' ', kTaskLength);
        std::memcpy(task, kNoSolver, std::strlen(kNoSolver));
        return;
    }
    CaptureStdout capture;
    lib->setulb(&n, &m, x, l, u, nbd, f, g, &scaledFactr, &pgtol, wa, iwa, task, &level, csave, lsave, isave,
                dsave, kTaskLength, kTaskLength);
}

BFGSData* createBFGSData(double* x, uint32_t n, uint32_t m, uint8_t singlePrecision) {
    auto* b = static_cast<BFGSData*>(allocBlock(sizeof(BFGSData)));
    if (b == nullptr) return nullptr;
    b->x = x;
    b->eps = singlePrecision ? 1.1920928955078125e-7 : kDoubleEps;
    b->sqrtEps = std::sqrt(b->eps);
    b->maxEvals = kLBFGSMaxEvaluations;
    if (n > 0) {
        b->g = allocArrayOf<double>(3 * n);
        if (b->g != nullptr) {
            b->l = b->g + n;
            b->u = b->g + 2 * n;
        }
        b->nbd = allocArrayOf<int32_t>(n);
        // Computed in 64 bits and capped, so that a huge size asks for too much instead of
        // wrapping to a small block. For n = 2, m = 5 it is 30 + 300 + 60 = 390.
        uint64_t wa = (2ull * m + 5) * n + 12ull * m * m + 12ull * m;
        b->wa = static_cast<double*>(allocArray(sizeof(double), wa > UINT32_MAX ? UINT32_MAX : uint32_t(wa)));
        b->iwa = allocArrayOf<int32_t>(3 * n);
    }
    if (memoryErrorHasOccurred()) return destroyBFGSData(b);
    return b;
}

BFGSData* destroyBFGSData(BFGSData* bfgs) {
    if (bfgs == nullptr) return nullptr;
    // Also releases l and u, which point into this block; x stays with the caller.
    deallocArray(bfgs->g);
    deallocArray(bfgs->nbd);
    deallocArray(bfgs->wa);
    deallocArray(bfgs->iwa);
    deallocBlock(bfgs);
    return nullptr;
}

int optimizeLBFGS(BFGSFxn fn, void* data, uint32_t n, uint32_t m, BFGSData* bfgs, double* f, double factr,
                  double pgtol, int32_t iprint) {
    if (n > 0 && !finite(bfgs->x, n)) return 0;
    char task[kTaskLength];
    std::memset(task, ' ', kTaskLength);
    std::memcpy(task, "START", 5);
    bfgs->nEvals = 0;
    const uint32_t limit = bfgs->maxEvals > 0 ? bfgs->maxEvals : kLBFGSMaxEvaluations;
    for (;;) {
        zek_setulb(static_cast<int32_t>(n), static_cast<int32_t>(m), bfgs->x, bfgs->l, bfgs->u, bfgs->nbd, f,
                   bfgs->g, factr, &bfgs->eps, pgtol, bfgs->wa, bfgs->iwa, task, iprint, bfgs->csave,
                   bfgs->lsave, bfgs->isave, bfgs->dsave);
        if (taskIs(task, "FG")) {
            // Tested before the call, so the objective runs at most limit times.
            if (bfgs->nEvals >= limit) return 0;
            bfgs->nEvals++;
            *f = fn(n, bfgs, data);
            if (!std::isfinite(*f) || !finite(bfgs->g, n) || minimizerStopRequested()) {
                *f = kNoMinimum;
                return 0;
            }
            continue;
        }
        // NEW_X only announces a finished iteration. Other texts end the run, including the ERROR
        // text zek_setulb writes when the library is missing, which gives 0.
        if (taskIs(task, "NEW_X")) continue;
        return taskIs(task, "CONV") ? 1 : 0;
    }
}

double calcFiniteDifferenceDvForBFGS(BFGSData* bfgs, double f0, uint32_t i,
                                     double (*fn)(double* x, void* data), void* data) {
    // Bounds that nbd does not activate are replaced by infinities, since their stored values,
    // such as the initial zeros, would otherwise restrict the step.
    int32_t kind = bfgs->nbd[i];
    double lower = kind == 1 || kind == 2 ? bfgs->l[i] : -HUGE_VAL;
    double upper = kind == 2 || kind == 3 ? bfgs->u[i] : HUGE_VAL;
    return calcFiniteDifferenceDv(bfgs->x, i, lower, upper, bfgs->sqrtEps, f0, fn, data);
}
