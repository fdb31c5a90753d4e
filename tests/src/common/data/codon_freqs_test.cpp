// Codon frequency estimates: the CF3x4 position frequencies reproduce the
// observed base composition among the non-stop codons, every estimator sums
// to 1 over the non-stop codons, and without stop codons of positive
// probability CF3x4 is F3x4.
#include "tests/src/common/data/status_fixture.h"

#include <cmath>
#include <string>

#include "src/common/data/codon_freqs.h"
#include "src/common/data/genetic_codes.h"

namespace {

using status_test::StatusTest;

// A codon number holds its three bases in two bits each, the first position highest. Codon 50
// (binary 110010) gives 50 >> 4 = 3, then (50 >> 2) & 3 = 0, then 50 & 3 = 2.
int base(int codon, int position) {
    return (codon >> (2 * (2 - position))) & 3;
}

class CodonFreqs : public StatusTest {
  protected:
    void TearDown() override {
        // The work structure was allocated for the loaded data set, so it goes before the base
        // fixture's teardown.
        deallocCodonUsageWork(work_);
        StatusTest::TearDown();
    }
    // nchar must be the length of each row. The genetic code is filled in before the frequencies
    // are calculated, and the result stays owned by the fixture.
    CodonUsageWork* estimate(const std::string& matrix, int nchar) {
        load("dimensions ntax=3 nchar=" + std::to_string(nchar) + "; format datatype=dna;\nmatrix\n" +
             matrix + ";\nend;\n");
        work_ = allocCodonUsageWork(data());
        EXPECT_NE(work_, nullptr);
        EXPECT_GE(getGenCode("standard", work_->code, work_->aaLetters, &work_->nAminoAcids), 0);
        EXPECT_EQ(calcEmpirCodonFreqs(work_), 0);
        return work_;
    }
    CodonUsageWork* work_ = nullptr;
};

TEST_F(CodonFreqs, CorrectedFrequenciesReproduceTheObservedComposition) {
    // Codons with T first (TTA, TGG, TCC, TAC) give the stop codons weight.
    const CodonUsageWork* w = estimate("a TTAGCCATGTGGAAACTT\n"
                                       "b TCCGCAATGTACAAGTTG\n"
                                       "c TTGGCTATATGGGAACTA\n",
                                       18);
    double sums[4] = {};
    double composition[3][4] = {};
    bool differ = false;
    for (int c = 0; c < kNumCodons; ++c) {
        // The empirical frequencies are summed over all 64 codons, so this stands before the stop
        // codons are skipped.
        sums[0] += w->empirFreqs[c];
        if (w->code[c] == '*') continue;
        sums[1] += w->f1x4[c];
        sums[2] += w->f3x4[c];
        sums[3] += w->cf3x4[c];
        for (int p = 0; p < 3; ++p)
            composition[p][base(c, p)] += w->cf3x4[c];
        differ |= std::fabs(w->cf3x4[c] - w->f3x4[c]) > 1e-3;
    }
    for (double s : sums)
        EXPECT_NEAR(s, 1.0, 1e-12);
    // Summing CF3x4 over the codons with base b at position p must give that base's observed
    // frequency there.
    for (int p = 0; p < 3; ++p)
        for (int b = 0; b < 4; ++b)
            EXPECT_NEAR(composition[p][b], w->nucFreqs[p][b], 1e-4) << "position " << p + 1 << " base " << b;
    EXPECT_TRUE(differ) << "the stop codons must move CF3x4 away from F3x4";
}

// TAA, TAG and TGA all begin with T, so without a T in first position F3x4 gives them zero and
// nothing is left to correct.
TEST_F(CodonFreqs, WithoutTAtTheFirstPositionCF3x4IsF3x4) {
    const CodonUsageWork* w = estimate("a GCCATGAAACTTGGA\n"
                                       "b GCAATGAAGCTGGGT\n"
                                       "c GCTATAGAACTAGGC\n",
                                       15);
    for (int c = 0; c < kNumCodons; ++c)
        EXPECT_NEAR(w->cf3x4[c], w->f3x4[c], 1e-6) << c;
}

} // namespace
