// Genetic codes and codon usage: the published tables in codon-index order,
// code names, amino-acid order, IUPAC codes, the data a codon operation
// needs, codon counting with its gap and ambiguity rules, the printed code,
// and the reverse-translation lookup.
#include "tests/src/common/data/status_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "src/common/data/char_status.h"
#include "src/common/data/genetic_codes.h"
#include "src/common/data/status_settings.h"

namespace {

using status_test::gLines;
using status_test::StatusTest;

// The index of a codon written with the letters A, C, G, T.
int codon(const char* bases) {
    // A, C, G, T count as 0 to 3 and the first base weighs most, so ATG is 16 * 0 + 4 * 3 + 2 =
    // 14. The letters must be upper-case and from this set.
    const auto base = [](char b) { return int(std::strchr("ACGT", b) - "ACGT"); };
    return 16 * base(bases[0]) + 4 * base(bases[1]) + base(bases[2]);
}

class GeneticCodesTest : public StatusTest {};

TEST_F(GeneticCodesTest, PublishedTablesInCodonOrder) {
    // The stops column is the number of '*' entries in the whole table, so it also catches a wrong
    // entry at a codon not listed. The vertebrate mitochondrial code has four: TAA, TAG, AGA and
    // AGG.
    const struct {
        const char* name;
        int stops;
        const char* codon;
        char aminoAcid;
    } cases[] = {
        {"standard", 3, "TGA", '*'}, {"standard", 3, "ATG", 'M'},  {"standard", 3, "AGG", 'R'},
        {"standard", 3, "GCT", 'A'}, {"vertMito", 4, "TGA", 'W'},  {"vertMito", 4, "AGA", '*'},
        {"vertMito", 4, "ATA", 'M'}, {"yeastMito", 2, "CTT", 'T'}, {"invertMito", 2, "AGG", 'S'},
        {"altYeast", 3, "CTG", 'S'}, {"ncbi4", 2, "TGA", 'W'},     {"ncbi6", 1, "TAA", 'Q'},
        {"ncbi9", 2, "AAA", 'N'},    {"ncbi10", 2, "TGA", 'C'},    {"ncbi13", 2, "AGA", 'G'},
        {"ncbi14", 1, "TAA", 'Y'},   {"ncbi16", 2, "TAG", 'L'},    {"ncbi21", 2, "ATA", 'M'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.codon);
        // Tables hold 64 letters and a terminator, one letter for each codon index.
        char table[65], letters[65];
        int count = 0;
        ASSERT_GE(getGenCode(c.name, table, letters, &count), 0);
        EXPECT_EQ(table[codon(c.codon)], c.aminoAcid);
        EXPECT_EQ(std::count(table, table + 64, '*'), c.stops);
        EXPECT_EQ(std::strlen(table), 64u);
    }
    char table[65];
    // Each name must lead back to its own index. The letters and count outputs may be null when
    // only the table is wanted.
    for (int i = 0; i < kNumGeneticCodes; ++i)
        EXPECT_EQ(getGenCode(genCodeName(i), table, nullptr, nullptr), i);
}

TEST_F(GeneticCodesTest, NamesMatchInFullIgnoringCase) {
    char table[65], letters[65];
    int count = 0;
    EXPECT_EQ(getGenCode("VERTMITO", table, letters, &count), 1);
    // Twenty amino acids and the stop make the count of 21.
    EXPECT_STREQ(letters, "ACDEFGHIKLMNPQRSTVWY*") << "letters first, the stop after them";
    EXPECT_EQ(count, 21);
    // A mere prefix of a name is refused with -1 and a message.
    EXPECT_EQ(getGenCode("vert", table, nullptr, nullptr), -1);
    EXPECT_NE(output().find("Genetic code 'vert' is not defined."), std::string::npos) << output();
    EXPECT_STREQ(genCodeName(12), "ncbi21");
    EXPECT_EQ(genCodeName(13), nullptr);
}

TEST_F(GeneticCodesTest, AminoAcidOrderAndIupacCodes) {
    char text[] = "*b+aBA";
    // The element size is 1, so single characters are sorted, and strlen keeps the terminator out
    // of the sort. Letters come first, upper case before lower case of the same letter, and other
    // signs follow.
    std::qsort(text, std::strlen(text), 1, compareAACodesAscending);
    EXPECT_STREQ(text, "AaBb*+");
    // Bits 1, 2, 4 and 8 stand for A, C, G and T, so position 5 is A with G, written R. No bits
    // gives "?", and all four give N.
    std::string codes;
    for (uint32_t bits = 0; bits < 16; ++bits)
        codes += dnaBitsToCode(bits);
    EXPECT_EQ(codes, "?ACMGRSVTWYHKDBN");
}

TEST_F(GeneticCodesTest, CodonOperationsNeedWholeReadingFrames) {
    load("dimensions ntax=2 nchar=10; format datatype=dna;\nmatrix\n a ACGTACGTAC\n b ACGTACGTAC\n;\nend;\n");
    int32_t count = 0;
    // Ten included characters do not divide into codons, so the count comes back as -1.
    EXPECT_FALSE(canDoCodonModels(data(), false, &count));
    EXPECT_EQ(count, -1);
    EXPECT_NE(output().find("must be a multiple of 3"), std::string::npos) << "reported even without report";
    // Dropping the tenth character leaves nine, which make three codons. The flag is set directly,
    // so afterCharInclusionChange must follow to bring dependent data up to date.
    data()->charFlags[9] |= kCharExcluded;
    afterCharInclusionChange(data());
    EXPECT_TRUE(canDoCodonModels(data(), true, &count));
    EXPECT_EQ(count, 3);

    load("dimensions ntax=2 nchar=3; format datatype=protein;\nmatrix\n a MKV\n b MKV\n;\nend;\n");
    // Unlike the bad length above, the wrong data type is refused silently unless a report is
    // asked for.
    EXPECT_FALSE(canDoCodonModels(data(), false, &count));
    EXPECT_EQ(output(), "");
    EXPECT_FALSE(canDoCodonModels(data(), true, &count));
    EXPECT_NE(output().find("only allowed for nucleotide data"), std::string::npos);
}

TEST_F(GeneticCodesTest, CodonsWithGapsOrAmbiguitiesAreLeftOut) {
    // Taxon a: ATG AAA AAG; b: A-G (partial gap) --- (all gaps) AAR (ambiguous).
    load("dimensions ntax=2 nchar=9; format datatype=dna gap=-;\nmatrix\n a ATGAAAAAG\n b "
         "A-G---AAR\n;\nend;\n");
    CodonUsageWork* work = allocCodonUsageWork(data());
    ASSERT_NE(work, nullptr);
    // The code is loaded into the work record itself, so that the amino-acid figures checked below
    // refer to the standard code.
    ASSERT_GE(getGenCode("standard", work->code, work->aaLetters, &work->nAminoAcids), 0);
    getCodonCounts(work);
    // Counts are stored taxon after taxon, 64 to each, so taxon b starts at offset 64.
    const uint32_t* a = work->counts;
    const uint32_t* b = work->counts + 64;
    EXPECT_EQ(a[codon("ATG")] + a[codon("AAA")] + a[codon("AAG")], 3u);
    // All three codons of b are dropped, for a partial gap, a full gap and an ambiguity. AAR is
    // left out although both of its readings code for lysine.
    EXPECT_EQ(std::count(b, b + 64, 0u), 64);
    EXPECT_TRUE(work->observed[codon("AAA")]);
    EXPECT_FALSE(work->observed[codon("AGG")]);
    // nCodonsOfAA is indexed by amino acid, reached from a codon through aaIndex. It describes the
    // code rather than the data: TTA occurs in neither taxon, yet leucine still has its six
    // codons.
    EXPECT_EQ(work->nCodonsOfAA[work->aaIndex[codon("ATG")]], 1);
    EXPECT_EQ(work->nCodonsOfAA[work->aaIndex[codon("TTA")]], 6);
    const std::string out = output();
    EXPECT_NE(out.find("codon positions in 1\n******           location (e.g., taxon b, characters 1-3)."),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("1 codon containing gap(s) are ignored in codon-level analyses.\n"),
              std::string::npos);
    EXPECT_NE(out.find("1 codon(s) containing missing data and/or partial ambiguities are ignored"),
              std::string::npos);
    deallocCodonUsageWork(work);
}

TEST_F(GeneticCodesTest, PrintedCodeListsStopsLast) {
    char table[65], letters[65];
    int count = 0;
    ASSERT_EQ(getGenCode("vertMito", table, letters, &count), 1);
    // Rows follow the order of letters, in which getGenCode puts the stop last.
    showGeneticCode("Vertebrate mitochondrial", table, letters, count);
    const std::string out = output();
    const std::string head = "Vertebrate mitochondrial\n\n    AA code    Codons\n    "
                             "----------------------------------------\n";
    EXPECT_EQ(out.substr(0, head.size()), head);
    EXPECT_NE(out.find("\n          M    ATA ATG (ATR)\n"), std::string::npos) << out;
    // The parentheses hold one ambiguity code per codon position. For the stops AGA, AGG, TAA and
    // TAG the first bases A and T give W, and the other two positions give R, hence WRR. Such a
    // summary can cover more codons than are listed: WRR also matches TGA, which is tryptophan
    // here.
    EXPECT_NE(
        out.find("          W    TGA TGG (TGR)\n          Y    TAC TAT (TAY)\n          *    AGA AGG TAA "
                 "TAG (WRR)\n"),
        std::string::npos)
        << out;
}

TEST_F(GeneticCodesTest, ReverseTranslationLookup) {
    load("dimensions ntax=1 nchar=3; format datatype=protein;\nmatrix\n a MLW\n;\nend;\n");
    // The lookup takes its genetic code from this global option, not from an argument.
    std::strcpy(genCodeOpt.genCode, "standard");
    RevTranLookup lookup{};
    ASSERT_EQ(initRevTranLookup(&lookup, data()), 0);
    // Columns of the lookup follow the position of the amino acid in the data's symbol list, so
    // the index is found there and not assumed.
    const auto at = [&](char aa) { return int(std::strchr(data()->symbols, aa) - data()->symbols); };
    // M: ATG only.  L: TTA TTG CTN.  W: TGG.
    EXPECT_EQ(lookup.bases[0][at('M')], 1);
    // Entries are sets of bases with the bits A 1, C 2, G 4, T 8, so ATG gives 1, 8, 4 at its
    // three positions.
    EXPECT_EQ(lookup.bases[1][at('M')], 8);
    EXPECT_EQ(lookup.bases[2][at('M')], 4);
    // Leucine codons begin with T or C, giving 8 | 2. CTN alone allows any third base, so that
    // position is 15.
    EXPECT_EQ(lookup.bases[0][at('L')], 2 | 8);
    EXPECT_EQ(lookup.bases[2][at('L')], 15);
    EXPECT_EQ(lookup.bases[1][at('W')], 4);
    EXPECT_EQ(lookup.nAminoAcids, 21);
    // An unknown code name must make the set-up fail with 1. The option is put back afterwards
    // because it is global and would outlast this test.
    std::strcpy(genCodeOpt.genCode, "nosuch");
    EXPECT_EQ(initRevTranLookup(&lookup, data()), 1);
    std::strcpy(genCodeOpt.genCode, "standard");
}

} // namespace
