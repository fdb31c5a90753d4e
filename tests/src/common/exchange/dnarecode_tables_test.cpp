// The recoding tables of DnaRecode under the standard genetic code.

#include <gtest/gtest.h>

#include <vector>

#include "src/common/data/genetic_codes.h"
#include "src/common/data/status_settings.h"
#include "src/common/exchange/dna_recode.h"

namespace {

// Builds the table of one scheme from the standard genetic code and returns it by value, so a test
// can hold several side by side. A failed code lookup is only recorded by EXPECT_GE and does not
// stop the build.
std::vector<uint16_t> tableFor(int scheme) {
    char code[kNumCodons + 1], letters[kNumCodons + 1];
    int count = 0;
    EXPECT_GE(getGenCode("standard", code, letters, &count), 0);
    std::vector<uint16_t> table(kRecodeTableSize);
    buildRecodeTable(scheme, code, table.data());
    return table;
}

struct TripletCase {
    const char* codon;
    const char* deg13;
    const char* degFull;
    const char* degRY;
    const char* regier;
};

TEST(DnaRecodeTables, CodonSchemes) {
    // AGT shows how the schemes differ: deg13 and regier keep serine's AGY apart from its TCN
    // codons, while degFull merges both sets position by position, A or T = W, G or C = S, any =
    // N, giving WSN.
    const TripletCase cases[] = {
        {"TTA", "YTN", "YTN", "YTR", "YTN"},
        {"AGT", "AGY", "WSN", "AGY", "AGY"},
        {"CGA", "MGN", "MGN", "CGR", "MGN"},
        // The stop codons (TAA, TAG, TGA) hold both purines at positions 2 and 3.
        {"TAA", "TAR", "TRR", "TRR", "TAA"},
        {"ATG", "ATG", "ATG", "ATG", "ATG"},
        // An ambiguous codon: the union of the codons it covers (TTR: Leu
        // codons TTA and TTG).
        {"TTR", "YTN", "YTN", "YTR", "YTN"},
    };
    const auto deg13 = tableFor(kRecodeDeg13), degFull = tableFor(kRecodeDegFull),
               degRY = tableFor(kRecodeDegRY), regier = tableFor(kRecodeRegier);
    for (const TripletCase& c : cases) {
        EXPECT_EQ(recodedTriplet(deg13.data(), c.codon), c.deg13) << c.codon;
        EXPECT_EQ(recodedTriplet(degFull.data(), c.codon), c.degFull) << c.codon;
        EXPECT_EQ(recodedTriplet(degRY.data(), c.codon), c.degRY) << c.codon;
        EXPECT_EQ(recodedTriplet(regier.data(), c.codon), c.regier) << c.codon;
    }
}

TEST(DnaRecodeTables, RegierClasses) {
    const auto regier = tableFor(kRecodeRegier);
    // ATR covers ATA, which gives ATH, and ATG, which stays ATG; their union is ATN. RAY and TRA
    // must become NNN instead, so a plain union does not explain every row.
    const std::pair<const char*, const char*> cases[] = {
        {"TTR", "YTN"}, {"RAY", "NNN"}, {"TAN", "TAN"}, {"TTY", "TTY"}, {"AGA", "MGN"}, {"AGC", "AGY"},
        {"ATA", "ATH"}, {"ATR", "ATN"}, {"TGS", "TGB"}, {"TGY", "TGY"}, {"CAM", "CAN"}, {"GAG", "GAR"},
        {"CCA", "CCN"}, {"MGT", "MGN"}, {"YTC", "YTN"}, {"NNN", "NNN"}, {"TGA", "TGA"}, {"TRA", "NNN"},
    };
    for (const auto& [codon, expected] : cases)
        EXPECT_EQ(recodedTriplet(regier.data(), codon), expected) << codon;
}

TEST(DnaRecodeTables, PurinePyrimidine) {
    const auto ry = tableFor(kRecodeRY);
    // Indexes are bit sets of bases: 1 and 4 are the purines, 2 and 8 the pyrimidines. Set 5 (1|4)
    // stays in class 1, 10 (2|8) in class 2, and a set with both kinds, such as 3 or 15, gives 3.
    const std::pair<int, int> cases[] = {{1, 1}, {4, 1}, {2, 2}, {8, 2}, {5, 1}, {10, 2}, {15, 3}, {3, 3}};
    for (const auto& [set, expected] : cases)
        EXPECT_EQ(ry[set], expected) << set;
}

} // namespace
