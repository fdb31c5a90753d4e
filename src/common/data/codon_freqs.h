// Codon frequency estimates (empirical, F1x4, F3x4 and CF3x4) and the
// ModProject command, which shows them with the term that converts the
// likelihood of an amino-acid model with empirical frequencies ("+F") into
// the codon space.
#pragma once

struct CodonUsageWork;

// Fills the frequency fields of the work record for its genetic code: the
// codon counts of every active taxon, the empirical codon and amino-acid
// frequencies, the observed base frequencies by codon position (and their
// mean), the corrected position frequencies of CF3x4 (minimising kpError),
// and the F1x4, F3x4 and CF3x4 codon frequencies, each divided by the share
// of the non-stop codons.  0, or 1 when the minimiser's work space could not
// be had.
int calcEmpirCodonFreqs(CodonUsageWork* work);
// The CF3x4 error for the 9 free position frequencies x (A, C, G at
// positions 1..3; T the rest): the squared differences between the base
// frequencies among non-stop codons that the position frequencies predict
// and the observed ones.  data: a CF3x4Error.
double kpError(double* x, void* data);

struct CF3x4Error {
    double (*corrected)[4];      // [3][4] filled with the position frequencies of x
    const double (*observed)[4]; // [3][4] observed base frequencies by position
    const int* stops;            // stop codon indices
    int nStops;
};

// Command handlers.
int doModProjectCmd();
