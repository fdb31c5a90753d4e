// The code mappers from data cells to model states.
#include "tests/src/common/data/status_fixture.h"

#include "src/common/data/data_prep.h"

namespace {

using status_test::StatusTest;

class DataPrepTest : public StatusTest {
  protected:
    // The state each symbol's code maps to, as a string of numbers.
    static std::string mapped(DataCodeMapper mapper, const char* modelSymbols) {
        std::string s;
        for (uint32_t code = 0; code <= data()->nsym + 1; code++)
            s += std::to_string(mapper(modelSymbols, int(code), data())) + " ";
        return s;
    }
};

TEST_F(DataPrepTest, NucleotidesMapByLetter) {
    // The extra user symbol X comes first: A (code 1) gives 0, T (code 4) 3,
    // X none; the missing code and beyond none.
    load("dimensions ntax=2 nchar=2; format datatype=dna symbols=\"X\";\nmatrix\n a AX\n b TC\n;\nend;\n");
    ASSERT_STREQ(data()->symbols, "XACGT");
    EXPECT_EQ(mapped(dataCodeToDna4State, "ACGT"), "255 0 1 2 3 255 255 ");
    EXPECT_EQ(mapped(dataCodeToDna2State, "RY"), "255 0 1 0 1 255 255 ");
}

TEST_F(DataPrepTest, PlainNucleotidesKeepTheirCodes) {
    load("dimensions ntax=2 nchar=2; format datatype=rna;\nmatrix\n a AU\n b GC\n;\nend;\n");
    EXPECT_EQ(mapped(dataCodeToDna4State, "ACGT"), "0 1 2 3 255 255 ");
    // Purines and pyrimidines: A and G both 0.
    EXPECT_EQ(mapped(dataCodeToDna2State, "RY"), "0 1 0 1 255 255 ");
}

TEST_F(DataPrepTest, StandardAndProteinSymbolsMapByPosition) {
    load("dimensions ntax=2 nchar=1; format symbols=\"ab\" respectcase;\nmatrix\n a a\n b b\n;\nend;\n");
    // Case counts with respectCase: "A" is not "a".
    EXPECT_EQ(mapped(dataCodeToStdState, "ba"), "1 0 255 255 ");
    EXPECT_EQ(mapped(dataCodeToStdState, "AB"), "255 255 255 255 ");
    // Amino-acid models compare ignoring case.
    EXPECT_EQ(mapped(dataCodeToAAState, "BA"), "1 0 255 255 ");
}

} // namespace
