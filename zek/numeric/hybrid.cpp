#include "zek/numeric/hybrid.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include <cminpack.h>

#include "zek/numeric/minimize.h"

namespace {

struct Callback {
    HybridFxn fcn;
    void* userdata;
    bool badValue; // a function value was NaN or infinite
    int jacobianCalls;
};

int adapter(void* p, int n, const double* x, double* fvec, int iflag) {
    auto* cb = static_cast<Callback*>(p);
    int flag = iflag;
    cb->fcn(n, x, fvec, cb->userdata, &flag);
    if (flag < 0) return flag;
    for (int i = 0; i < n; i++)
        if (!std::isfinite(fvec[i])) {
            cb->badValue = true;
            return -1;
        }
    if (iflag == 2) cb->jacobianCalls++;
    // The user's stop ends the solve like a callback's own request.
    if (minimizerStopRequested()) return kHybridStopped;
    return 0;
}

} // namespace

int hybrid(HybridFxn fcn, int n, double* x, double* fvec, double xtol, int maxfev, int ml, int mu,
           double epsfcn, double* diag, int mode, double factor, int* nfev, double** fjac, double* r,
           double* qtf, double* wa1, double* wa2, double* wa3, double* wa4, void* userdata, uint8_t* sing) {
    if (sing != nullptr) *sing = 0;
    if (nfev != nullptr) *nfev = 0;
    if (n <= 0) return 0;
    for (int i = 0; i < n; i++)
        if (!std::isfinite(x[i])) return 0;

    // MINPACK stores the Jacobian by columns with a leading dimension: rows
    // laid out contiguously are used in place and transposed at the end,
    // other layouts go through a copy.
    bool contiguous = true;
    for (int i = 1; i < n && contiguous; i++)
        contiguous = fjac[i] == fjac[0] + static_cast<ptrdiff_t>(i) * n;
    std::vector<double> copy;
    double* block = fjac[0];
    if (!contiguous) {
        copy.resize(static_cast<size_t>(n) * n);
        block = copy.data();
    }
    Callback cb{fcn, userdata, false, 0};
    int calls = 0;
    int lr = n * (n + 1) / 2;
    int info = ::hybrd(adapter, &cb, n, x, fvec, xtol, maxfev, ml, mu, epsfcn, diag, mode, factor, 0, &calls,
                       block, n, r, lr, qtf, wa1, wa2, wa3, wa4);
    if (nfev != nullptr) *nfev = calls;
    if (cb.badValue) return 0;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            if (j > i) {
                double t = block[i * n + j];
                block[i * n + j] = block[j * n + i];
                block[j * n + i] = t;
            }
    if (!contiguous)
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
                fjac[i][j] = block[i * n + j];
    if (sing != nullptr && info > 0 && cb.jacobianCalls >= (ml + mu + 1 < n ? ml + mu + 1 : n)) {
        // Row j of the packed triangle starts at j n - j (j - 1) / 2.
        for (int j = 0; j < n; j++)
            if (r[j * n - j * (j - 1) / 2] == 0.0) *sing = 1;
    }
    return info;
}
