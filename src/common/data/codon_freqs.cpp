/*
 * Turns codon counts into three model estimates of codon frequency and prints them with a
 * log-likelihood conversion term. The command obtains a work record, loads the genetic code into
 * it, has the frequencies computed there, and then reads the same record for the table and the
 * term. The stop codons come from the loaded code, so it must be in place before the frequencies
 * are computed. The position frequencies are fitted numerically, with the error function writing
 * its trial values straight into the record.
 */
#include "src/common/data/codon_freqs.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "src/common/data/data_info.h"
#include "src/common/data/genetic_codes.h"
#include "src/common/data/status_settings.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/numeric/praxis.h"

namespace {

// A codon index packs three bases of two bits each, the first position highest. With the order A,
// C, G, T, index 48 (binary 110000) is TAA: position 0 gives 48 >> 4 = 3, position 1 gives 0.
int base(int codon, int position) {
    return (codon >> (2 * (2 - position))) & 3;
}

} // namespace

double kpError(double* x, void* data) {
    auto* e = static_cast<CF3x4Error*>(data);
    double pi[3][4];
    for (int p = 0; p < 3; ++p) {
        pi[p][0] = x[3 * p];
        pi[p][1] = x[3 * p + 1];
        pi[p][2] = x[3 * p + 2];
        pi[p][3] = 1.0 - pi[p][0] - pi[p][1] - pi[p][2];
        for (int b = 0; b < 4; ++b)
            e->corrected[p][b] = pi[p][b];
    }
    // S[p][b] is the chance that a codon with base b at position p is a stop; pStop is the chance
    // of a stop overall.
    double S[3][4] = {};
    double pStop = 0.0;
    for (int k = 0; k < e->nStops; ++k) {
        const int s = e->stops[k];
        const int b1 = base(s, 0), b2 = base(s, 1), b3 = base(s, 2);
        S[0][b1] += pi[1][b2] * pi[2][b3];
        S[1][b2] += pi[0][b1] * pi[2][b3];
        S[2][b3] += pi[0][b1] * pi[1][b2];
        pStop += pi[0][b1] * pi[1][b2] * pi[2][b3];
    }
    double err = 0.0;
    for (int p = 0; p < 3; ++p)
        for (int b = 0; b < 4; ++b) {
            // Conditions on the codon not being a stop. With all frequencies 1/4 and stops TAA,
            // TAG and TGA, S for T at the first position is 3/16 and pStop is 3/64, so the
            // prediction is (13/16)(1/4)/(61/64) = 13/61, below 1/4.
            const double predicted = (1.0 - S[p][b]) * pi[p][b] / (1.0 - pStop);
            const double d = predicted - e->observed[p][b];
            err += d * d;
        }
    return err;
}

int calcEmpirCodonFreqs(CodonUsageWork* w) {
    getCodonCounts(w);
    const uint32_t ntax = w->data->nActive;
    // Empirical codon and amino-acid frequencies.
    double total = 0.0;
    for (int c = 0; c < kNumCodons; ++c) {
        double sum = 0.0;
        for (uint32_t t = 0; t < ntax; ++t)
            sum += w->counts[size_t(t) * kNumCodons + c];
        w->empirFreqs[c] = sum;
        total += sum;
    }
    std::memset(w->aaFreqsAlt, 0, sizeof w->aaFreqsAlt);
    for (int c = 0; c < kNumCodons; ++c) {
        // With no codons counted, the frequencies stay 0 instead of dividing by zero.
        w->empirFreqs[c] = total > 0.0 ? w->empirFreqs[c] / total : 0.0;
        w->aaFreqsAlt[w->aaIndex[c]] += w->empirFreqs[c];
    }
    // Observed base frequencies by position; row 3 their mean.
    std::memset(w->nucFreqs, 0, sizeof w->nucFreqs);
    for (int c = 0; c < kNumCodons; ++c)
        for (int p = 0; p < 3; ++p) {
            w->nucFreqs[p][base(c, p)] += w->empirFreqs[c];
            w->nucFreqs[3][base(c, p)] += w->empirFreqs[c];
        }
    // Row 3 received every codon frequency once per position, so its sum is three times that of a
    // position row.
    for (int b = 0; b < 4; ++b)
        w->nucFreqs[3][b] *= 1.0 / 3.0;
    int stops[kNumCodons];
    int nStops = 0;
    for (int c = 0; c < kNumCodons; ++c)
        if (w->code[c] == '*') stops[nStops++] = c;
    // Corrected position frequencies: start from the observed ones.
    double x[9];
    // Only A, C and G are free; kpError derives T, which keeps each position's sum at 1.
    for (int p = 0; p < 3; ++p)
        for (int b = 0; b < 3; ++b)
            x[3 * p + b] = w->nucFreqs[p][b];
    PraxisData* pd = createPraxisData(x, 9, 0);
    if (pd == nullptr) return 1;
    CF3x4Error e{w->posFreqs, w->nucFreqs, stops, nStops};
    praxis(-1.0, -1.0, 9, kpError, &e, pd);
    // Every evaluation overwrites posFreqs, and the minimiser's last trial need not be its best
    // point, so this call must come before posFreqs is used.
    kpError(x, &e); // the corrected rows of the solution
    destroyPraxisData(pd);
    for (int c = 0; c < kNumCodons; ++c) {
        const int b1 = base(c, 0), b2 = base(c, 1), b3 = base(c, 2);
        w->f3x4[c] = w->nucFreqs[0][b1] * w->nucFreqs[1][b2] * w->nucFreqs[2][b3];
        w->cf3x4[c] = w->posFreqs[0][b1] * w->posFreqs[1][b2] * w->posFreqs[2][b3];
        w->f1x4[c] = w->nucFreqs[3][b1] * w->nucFreqs[3][b2] * w->nucFreqs[3][b3];
    }
    // Each estimator over the non-stop codons.
    for (double* f : {w->f1x4, w->f3x4, w->cf3x4}) {
        // The products cover all 64 codons, stops included. Uniform bases with three stops give
        // 1/64 each and a stop share of 3/64, so each sense codon becomes 1/61.
        double stopShare = 0.0;
        for (int k = 0; k < nStops; ++k)
            stopShare += f[stops[k]];
        for (int c = 0; c < kNumCodons; ++c)
            f[c] /= 1.0 - stopShare;
    }
    std::memset(w->aaFreqs, 0, sizeof w->aaFreqs);
    for (int c = 0; c < kNumCodons; ++c)
        w->aaFreqs[w->aaIndex[c]] += w->cf3x4[c];
    return 0;
}

int doModProjectCmd() {
    DataInfo* data = activeDataInfo();
    if (!canDoCodonModels(data, true, nullptr)) return 1;
    CodonUsageWork* w = allocCodonUsageWork(data);
    if (w == nullptr) return 1;
    // Fills w->code, from which calcEmpirCodonFreqs finds the stops. From here on, each exit must
    // free the work record.
    const int code = getGenCode(genCodeOpt.genCode, w->code, w->aaLetters, &w->nAminoAcids);
    if (code < 0) {
        deallocCodonUsageWork(w);
        return 1;
    }
    myprintf("\nCalculating terms for projecting likelihoods between models of different dimension:\n");
    myprintf("\n    Genetic code in effect = %s\n", genCodeName(code));
    if (genCodeOpt.showGenCode) showGeneticCode(nullptr, w->code, w->aaLetters, w->nAminoAcids);
    if (calcEmpirCodonFreqs(w) != 0) {
        deallocCodonUsageWork(w);
        return 1;
    }
    if (genCodeOpt.showFreq) {
        myprintf("\nCodon frequencies for F3x4 and F1x4 models:\n\n");
        myprintf("codon  AA   empirical        F1x4        F3x4       CF3x4\n");
        tableLine(INT_MAX, 0);
        double sums[4] = {};
        char text[4] = {};
        for (int c = 0; c < kNumCodons; ++c) {
            for (int p = 0; p < 3; ++p)
                text[p] = "ACGT"[base(c, p)];
            myprintf("  %s   %c%12.5f", text, w->code[c], w->empirFreqs[c]);
            sums[0] += w->empirFreqs[c];
            // The rescaling leaves values in the stop entries, so they are shown as 0 and kept out
            // of the three model totals; the empirical total does include stops.
            if (w->code[c] == '*') {
                myprintf("%12.5f%12.5f%12.5f\n", 0.0, 0.0, 0.0);
            } else {
                myprintf("%12.5f%12.5f%12.5f\n", w->f1x4[c], w->f3x4[c], w->cf3x4[c]);
                sums[1] += w->f1x4[c];
                sums[2] += w->f3x4[c];
                sums[3] += w->cf3x4[c];
            }
        }
        tableLine(INT_MAX, 0);
        myprintf("totals   %12.5f%12.5f%12.5f%12.5f\n", sums[0], sums[1], sums[2], sums[3]);
    }
    double correction = 0.0;
    for (uint32_t t = 0; t < data->nActive; ++t)
        for (int c = 0; c < kNumCodons; ++c) {
            const uint32_t n = w->counts[size_t(t) * kNumCodons + c];
            // Skipping zero counts also avoids 0 times the log of 0, which would turn the whole
            // sum into NaN.
            if (n == 0 || w->code[c] == '*') continue;
            // Adds the log of the codon's share within its amino acid, once per occurrence. A
            // codon holding half of its amino acid's frequency and seen 10 times adds 10 ln 0.5,
            // about -6.93.
            correction += n * std::log(w->cf3x4[c] / w->aaFreqs[w->aaIndex[c]]);
        }
    myprintf(
        "\nCorrection term for converting likelihoods for \"+F\" amino-acid models to DNA/codon models = "
        "%.10g\n\n",
        correction);
    deallocCodonUsageWork(w);
    return 0;
}
