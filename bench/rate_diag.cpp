// Transition probabilities from a rate-matrix eigen-decomposition: the
// decomposition itself and P(t) for 4 states (nucleotides) and 20 states
// (amino acids).
#include <benchmark/benchmark.h>

#include "zek/numeric/linalg.h"
#include "zek/numeric/matrices.h"
#include "zek/numeric/rate_diag.h"

namespace {

// A reversible Q with unequal frequencies and unequal exchangeabilities.
void fillReversible(double** q, double* pi, uint32_t n) {
    double total = 0.0;
    for (uint32_t i = 0; i < n; i++) {
        // Frequencies rise linearly before scaling: for n = 4 they are 1, 1.37, 1.74 and 2.11,
        // with total 6.22, so pi[0] is about 0.161.
        pi[i] = 1.0 + 0.37 * i;
        total += pi[i];
    }
    for (uint32_t i = 0; i < n; i++)
        pi[i] /= total;
    for (uint32_t i = 0; i < n; i++) {
        double row = 0.0;
        for (uint32_t j = 0; j < n; j++) {
            if (i == j) continue;
            // Values run from 0.5 to 1.7; i = 1, j = 3 gives 0.5 + 4 · 0.3 = 1.7. The symmetry
            // makes pi[i]·q[i][j] equal pi[j]·q[j][i], which is what makes Q reversible.
            double exch = 0.5 + ((i + j) % 5) * 0.3; // symmetric in i and j
            q[i][j] = exch * pi[j];
            row += q[i][j];
        }
        // The diagonal cancels the rest of the row, so each row sums to zero as a rate matrix
        // requires.
        q[i][i] = -row;
    }
}

struct Setup {
    uint32_t n;
    double** q;
    double** work;
    double** p;
    // The fixed size limits n to 64, because fillReversible writes n entries here.
    double pi[64];
    MatrixDiag* md;
    explicit Setup(uint32_t n) : n(n) {
        q = allocMatrixOf<double>(n, n);
        work = allocMatrixOf<double>(n, n);
        p = allocMatrixOf<double>(n, n);
        fillReversible(q, pi, n);
        md = allocMatrixDiag(n, 0, 1, 0, 0);
        // Decomposing in the constructor leaves md filled before BM_calcExpAt starts timing.
        diagonalizeRateMatrix(q, work, pi, md);
    }
    ~Setup() {
        deallocMatrixDiag(md);
        deallocMatrixOf(q);
        deallocMatrixOf(work);
        deallocMatrixOf(p);
    }
};

void BM_calcExpAt(benchmark::State& state) {
    Setup s(static_cast<uint32_t>(state.range(0)));
    double t = 0.1;
    for (auto _ : state) {
        calcExpAt(s.md, t, nullptr, nullptr, s.p);
        benchmark::DoNotOptimize(s.p[0][0]);
        // Changes t slightly so that successive calls never get the same argument; after a million
        // iterations it has only reached about 0.101.
        t += 1e-9;
    }
}
BENCHMARK(BM_calcExpAt)->Arg(4)->Arg(20)->Unit(benchmark::kNanosecond);

void BM_diagonalizeRateMatrix(benchmark::State& state) {
    Setup s(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) {
        // Repeats the constructor's decomposition into the same md and work matrices, so their
        // allocation is not timed.
        int r = diagonalizeRateMatrix(s.q, s.work, s.pi, s.md);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_diagonalizeRateMatrix)->Arg(4)->Arg(20)->Unit(benchmark::kNanosecond);

} // namespace
