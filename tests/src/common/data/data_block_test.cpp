// The data-block reader and the matrix reader: cells as read in both storage
// modes, the errors of bad blocks (which must leave the active data set as it
// was), distance matrices, and the example files.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/src/common/data/data_test_environment.h"
#include "src/common/app/factory_settings.h"
#include "src/common/app/option_decls.h"
#include "src/common/data/data_block.h"
#include "src/common/data/data_info.h"
#include "src/common/data/matrix_reader.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "zek/base/int_set.h"
#include "zek/base/memory.h"
#include "zek/base/string_list.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/aux_output.h"
#include "zek/io/hooks.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"
#include "test_paths.h"

namespace {

// Every message line since the last clear, in order. It stands at file level because the capture
// hook is a plain function without access to the fixture; a test clears it before a read whose
// messages it checks.
std::vector<std::string> gLines;
void captureLine(const char* line) {
    gLines.emplace_back(line);
}

// The lines are joined without a separator, so a searched text may run over from one captured
// piece into the next.
std::string allOutput() {
    std::string s;
    for (const auto& l : gLines)
        s += l;
    return s;
}

// The error numbers reported, in order.
std::vector<int> errorNumbers() {
    std::vector<int> out;
    for (const auto& l : gLines) {
        int n = 0;
        // The line must start with "Error(#" and a number must follow, or sscanf does not return
        // 1. Warnings and notes are thereby skipped, and "Error(#308)" yields 308.
        if (std::sscanf(l.c_str(), "Error(#%d)", &n) == 1) out.push_back(n);
    }
    return out;
}

// Runs blocks through the real reader from memory. read() feeds the text in and leaves its result
// in the active data set, from which cells() and labels() make strings that the tests compare with
// literals.
class DataBlockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gLines.clear();
        // A fatal failure here keeps the test body from running, but TearDown still runs; opened_
        // is then false and closeInput() does nothing.
        ASSERT_TRUE(env_.start(captureLine));
    }
    void TearDown() override {
        // The input is detached and its text released while the environment is still up.
        closeInput();
        env_.stop();
    }

    // Reads one block whose text follows its BEGIN line (through END;).
    int read(int kind, const std::string& body) {
        // The text of the previous read is kept until here, or until TearDown, so a test may call
        // read() as often as it likes.
        closeInput();
        text_ = createResizText(0, false);
        // -99 marks a failure to set up the text, apart from the 0 and 1 the tests expect of the
        // reader.
        if (text_ == nullptr || appendResizText(text_, body.data(), uint32_t(body.size())) != 0) return -99;
        // Assigning a fresh value drops the position and state that an earlier read left in the
        // same object.
        input_ = InputInfo{};
        input_.text = text_;
        input_.inMemory = true;
        input_.lineEnding = kLineEndLF;
        initInputStatus(&input_);
        opened_ = true;
        // The flag is set just around the reader call. The result is stored first so that the flag
        // is cleared after a failed read as well.
        setParsingNexusBlock(1);
        const int result = readData(kind, nullptr, nullptr);
        setParsingNexusBlock(0);
        return result;
    }
    void closeInput() {
        if (!opened_) return;
        // If input_ is still the active input, the one before it is made active again. This has to
        // precede the release of the text, or the active input would refer to freed memory.
        if (getActiveInput() == &input_) setActiveInput(input_.prevInput);
        text_ = destroyResizText(text_);
        opened_ = false;
    }

    // The matrix of the active data set as text: one row per stored taxon,
    // each cell its symbol, "?" missing, "-" gap, or "{..}" with the states.
    static std::string cells() {
        const DataInfo* d = activeDataInfo();
        std::string out;
        for (uint32_t t = 0; t < d->ntax; ++t) {
            for (uint32_t c = 0; c < d->nchar; ++c) {
                const int code = getXijStored(d, int(t), int(c));
                // The gap code is compared first, as a plain int. Of the other codes, those below
                // nsym are single states, nsym itself is missing, and those above it stand for
                // state sets. With the four DNA symbols, 0-3 are A, C, G, T, 4 is "?", and 5
                // upward are sets.
                if (code == kCellGap) {
                    out += '-';
                } else if (uint32_t(code) == d->nsym) {
                    out += '?';
                } else if (uint32_t(code) < d->nsym) {
                    out += d->symbols[code];
                } else {
                    out += '{';
                    // Bit s of the mask stands for symbols[s], so a set is written in symbol
                    // order, however the matrix spelled it. A and G give mask 5 and the text {AG};
                    // a protein Z comes out as {QE} because Q precedes E in the symbols.
                    const uint64_t mask = getCodeMask(d, code);
                    for (uint32_t s = 0; s < d->nsym; ++s)
                        if (mask >> s & 1) out += d->symbols[s];
                    out += '}';
                }
            }
            out += '\n';
        }
        return out;
    }
    // A blank follows every label, the last one too, so expected strings end in a blank. A taxon
    // without a label shows as "(null)" rather than being passed to the string as a null pointer.
    static std::string labels() {
        const DataInfo* d = activeDataInfo();
        std::string out;
        for (uint32_t t = 0; t < d->ntax; ++t) {
            const char* l = getStringFromList(d->taxLabels, t);
            out += l != nullptr ? l : "(null)";
            out += ' ';
        }
        return out;
    }

    // A member rather than a local of read(), because it can still be the active input after the
    // reader returns; closeInput() recognizes it by its address.
    InputInfo input_{};
    ResizText* text_ = nullptr;
    // True from the moment input_ is initialized until closeInput() has released its text; it
    // makes a second closeInput() harmless.
    bool opened_ = false;
    DataTestEnvironment env_;
};

// ---- matrices that read -------------------------------------------------------

struct GoodCase {
    const char* name;
    int kind;
    // What follows the BEGIN line, through END; as read() wants it.
    const char* body;
    // In the notation of cells(): one line per taxon, sets in braces even where the matrix has
    // parentheses.
    const char* cells;
    const char* labels;
};

// In the interleaved case "..T." under ACGT becomes ACTT, and ".C." under GGA becomes GCA. In the
// transposed case the rows are characters, so the first taxon takes the first cell of each row,
// "02", and the taxa are labelled by number. N is the set of all four bases, while "?" is missing.
// A TAXA block has no characters, hence two empty rows. An eliminated character is stored as
// missing, and its cell may even hold symbols that are not valid, such as {zz}.
const GoodCase kGoodCases[] = {
    {"dna_sequential_with_sets", kDataBlock,
     "dimensions ntax=3 nchar=6; format datatype=dna gap=-;\n"
     "matrix\n a ACGT-N\n b R(AC){AC}?-a\n c acgtgt\n;\nend;\n",
     "ACGT-{ACGT}\n{AG}{AC}{AC}?-A\nACGTGT\n", "a b c "},
    {"interleaved_match_char", kDataBlock,
     "dimensions ntax=2 nchar=7;\nformat datatype=dna interleave matchchar=.;\nmatrix\n"
     "one ACGT\ntwo ..T.\n\none GGA\ntwo .C.\n;\nend;\n",
     "ACGTGGA\nACTTGCA\n", "one two "},
    {"transposed_with_labels", kDataBlock,
     "dimensions ntax=3 nchar=2; format transpose symbols=\"012\";\nmatrix\n"
     "c1 012\nc2 2(01)?\n;\nend;\n",
     "02\n1{01}\n2?\n", "1 2 3 "},
    {"labels_right", kDataBlock,
     "dimensions ntax=2 nchar=3; format labels=right;\nmatrix\n 011 x\n 1?0 y\n;\nend;\n", "011\n1?0\n",
     "x y "},
    {"labels_none", kDataBlock, "dimensions ntax=2 nchar=3; format nolabels;\nmatrix\n 011\n 100\n;\nend;\n",
     "011\n100\n", "1 2 "},
    {"comments_between_cells", kDataBlock,
     "dimensions ntax=2 nchar=4; format symbols=\"0 1 2\";\nmatrix\n x 0[c]1[nested [x] ]2 0\n y 2 2[;]1 "
     "1\n;\nend;\n",
     "0120\n2211\n", "x y "},
    {"taxa_then_characters", kTaxaBlock, "dimensions ntax=2; taxlabels p q;\nend;\n", "\n\n", "p q "},
    {"user_symbol_before_dna", kDataBlock,
     "dimensions ntax=1 nchar=3; format datatype=dna symbols=\"X\";\nmatrix\n t XAC\n;\nend;\n", "XAC\n",
     "t "},
    {"nucleotide_u_read_as_t", kDataBlock,
     "dimensions ntax=1 nchar=4; format datatype=nucleotide;\nmatrix\n t ACGU\n;\nend;\n", "ACGT\n", "t "},
    {"runs_broken_by_blanks_comments_gaps_and_sets", kDataBlock,
     "dimensions ntax=3 nchar=12; format datatype=dna gap=- matchchar=.;\nmatrix\n"
     " a ACGT-AC GT[x]A(AC)G\n b AC.T--CCG\tA{CG}T\n c ACGTACGTAC\nG?\n;\nend;\n",
     "ACGT-ACGTA{AC}G\nACGT--CCGA{CG}T\nACGTACGTACG?\n", "a b c "},
    {"eliminate_skips_cells", kDataBlock,
     "dimensions ntax=2 nchar=3; eliminate 2;\nmatrix\n a 0(01)1\n b 1{zz}0\n;\nend;\n", "0?1\n1?0\n",
     "a b "},
};

TEST_F(DataBlockTest, MatricesReadAlikeInBothStorageModes) {
    for (const GoodCase& c : kGoodCases) {
        for (int compact = 0; compact <= 1; ++compact) {
            SCOPED_TRACE(std::string(c.name) + (compact ? " compact" : " full"));
            // The mode is set before the read because the matrix is stored in the form chosen at
            // that time.
            setDataStorageMode(compact);
            gLines.clear();
            // Fatal on failure, since cells() and labels() would otherwise describe whatever data
            // set was active before.
            ASSERT_EQ(read(c.kind, c.body), 0) << allOutput();
            EXPECT_EQ(cells(), c.cells);
            EXPECT_EQ(labels(), c.labels);
            // A TAXA block brings no matrix, so its flag is compared with itself and the check
            // bears only on the other kinds.
            EXPECT_EQ(activeDataInfo()->compact, c.kind == kTaxaBlock ? activeDataInfo()->compact : compact);
        }
    }
}

// Matrices of more than one group of rows, one line per taxon and
// interleaved, narrow and wide enough for the compact store to enter its
// groups on a second thread, with sets and missing cells breaking the runs:
// compact storage must give the cells that full storage gives.
TEST_F(DataBlockTest, LargeMatricesReadAlikeInBothStorageModes) {
    struct Case {
        int ntax, nchar, passWidth; // 0: one line per taxon
    } const cases[] = {{150, 90, 0}, {150, 90, 30}, {150, 4500, 0}};
    // A fixed seed gives the same matrices on every run, so a failure can be repeated.
    uint32_t seed = 7;
    // A linear congruential generator on wrapping 32-bit arithmetic. The upper 16 bits are
    // returned because the low bits of such a generator repeat after short periods.
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (const Case& k : cases) {
        std::vector<std::vector<std::string>> cellText(k.ntax, std::vector<std::string>(k.nchar));
        for (auto& row : cellText)
            for (auto& cell : row) {
                // About one cell in 40 is a set and one in 40 is missing; the rest are single
                // bases. These cells interrupt the runs of plain states at irregular places.
                const uint32_t r = next() % 40;
                cell = r == 0 ? "(AC)" : r == 1 ? "?" : std::string(1, "ACGT"[next() % 4]);
            }
        // Without interleaving the width is the whole row, so the loop below makes a single pass.
        // With 90 characters and a width of 30 it makes three.
        const int width = k.passWidth != 0 ? k.passWidth : k.nchar;
        std::string body = "dimensions ntax=" + std::to_string(k.ntax) + " nchar=" + std::to_string(k.nchar) +
                           ";\nformat datatype=dna missing=?";
        body += k.passWidth != 0 ? " interleave;\nmatrix\n" : ";\nmatrix\n";
        // The pass width must divide nchar, because the inner loop runs to first + width without
        // checking the end of the row.
        for (int first = 0; first < k.nchar; first += width) {
            for (int t = 0; t < k.ntax; t++) {
                body += "t" + std::to_string(t) + " ";
                for (int c = first; c < first + width; c++)
                    body += cellText[t][c];
                body += "\n";
            }
        }
        body += ";\nend;\n";
        std::string want;
        for (const auto& row : cellText) {
            // The expected text comes from the generated cells, not from the other storage mode,
            // so an error common to both modes is found too. Only the set changes its spelling;
            // "?" and the bases are written by cells() as they stand.
            for (const auto& cell : row)
                want += cell == "(AC)" ? "{AC}" : cell;
            want += "\n";
        }
        for (int compact = 0; compact <= 1; ++compact) {
            SCOPED_TRACE(std::to_string(k.nchar) +
                         (k.passWidth != 0 ? " interleaved" : " one line per taxon") +
                         (compact ? " compact" : " full"));
            setDataStorageMode(compact);
            gLines.clear();
            ASSERT_EQ(read(kDataBlock, body.c_str()), 0) << allOutput();
            EXPECT_EQ(cells(), want);
        }
    }
}

// A bad cell deep in a wide matrix stops the read while the compact store
// may still be entering earlier groups: the error is reported and nothing
// is left half-built.
TEST_F(DataBlockTest, BadCellInAWideMatrixStopsTheRead) {
    // The DIMENSIONS text below repeats these two numbers and has to be changed with them.
    constexpr int ntax = 140, nchar = 5000;
    std::string body = "dimensions ntax=140 nchar=5000;\nformat datatype=dna;\nmatrix\n";
    for (int t = 0; t < ntax; t++) {
        std::string row;
        // A formula in place of random bases; the c / 11 term shifts the pattern every eleven
        // characters so that rows do not simply repeat a short cycle.
        for (int c = 0; c < nchar; c++)
            row += "ACGT"[(t * 7 + c * 3 + c / 11) % 4];
        // J is neither a base nor an ambiguity code. It stands in the 131st of 140 rows at
        // character 4001, so many rows have been taken in before the reader meets it.
        if (t == 130) row[4000] = 'J';
        body += "t" + std::to_string(t) + " " + row + "\n";
    }
    body += ";\nend;\n";
    for (int compact = 0; compact <= 1; ++compact) {
        SCOPED_TRACE(compact ? "compact" : "full");
        setDataStorageMode(compact);
        gLines.clear();
        EXPECT_EQ(read(kDataBlock, body.c_str()), 1);
        // Only the presence of an error is required here; its number is not fixed by this test.
        EXPECT_FALSE(errorNumbers().empty()) << allOutput();
    }
}

// Later passes of an interleaved matrix find their rows by name; compact
// storage cannot take rows out of order.
TEST_F(DataBlockTest, InterleavedPassesFindRowsByName) {
    const char* body = "dimensions ntax=2 nchar=4;\nformat datatype=dna interleave;\nmatrix\n"
                       "one AC\ntwo GT\n\ntwo AA\none CC\n;\nend;\n";
    setDataStorageMode(0);
    // The second pass lists the taxa in reverse. Matched by name, "one" gets AC and then CC, and
    // "two" gets GT and then AA; matched by position the halves would be exchanged. Full storage
    // accepts this with a note.
    ASSERT_EQ(read(kDataBlock, body), 0) << allOutput();
    EXPECT_EQ(cells(), "ACCC\nGTAA\n");
    EXPECT_NE(allOutput().find("Note: Inclusion and/or order of taxa were not consistent across all blocks!"),
              std::string::npos);
    setDataStorageMode(1);
    gLines.clear();
    // The same text is now an error, since only the storage mode has changed.
    EXPECT_EQ(read(kDataBlock, body), 1);
    EXPECT_NE(
        allOutput().find("Taxa must be input in a consistent order across blocks when using compact data "
                         "storage."),
        std::string::npos)
        << allOutput();
}

TEST_F(DataBlockTest, ParenthesesMarkPolymorphicCellsBracesDoNot) {
    ASSERT_EQ(read(kDataBlock,
                   "dimensions ntax=1 nchar=4; format datatype=dna;\nmatrix\n t (AC){AC}(A)()\n;\nend;\n"),
              0);
    const DataInfo* d = activeDataInfo();
    EXPECT_EQ(getXijStored(d, 0, 0), getXijStored(d, 0, 1)); // one mask, one code
    // Polymorphism is recorded apart from the cell code: the first two cells share a code and
    // differ only in this flag. Code that needs to tell (AC) from {AC} must therefore ask
    // isPolyCell().
    EXPECT_TRUE(isPolyCell(d, 0, 0));
    EXPECT_FALSE(isPolyCell(d, 0, 1));
    EXPECT_EQ(getXijStored(d, 0, 2), 0); // (A) is the state A
    EXPECT_FALSE(isPolyCell(d, 0, 2));
    EXPECT_EQ(uint32_t(getXijStored(d, 0, 3)), d->nsym); // () is missing, and polymorphic
    EXPECT_TRUE(isPolyCell(d, 0, 3));
}

TEST_F(DataBlockTest, GapInsideASetBecomesAGapWithAWarning) {
    ASSERT_EQ(read(kDataBlock,
                   "dimensions ntax=1 nchar=2; format datatype=dna gap=-;\nmatrix\n t (-A)C\n;\nend;\n"),
              0);
    // The gap takes over the whole cell and the state A is dropped. The read still succeeds, so
    // the warning is the only sign of it.
    EXPECT_EQ(getXijStored(activeDataInfo(), 0, 0), kCellGap);
    EXPECT_NE(allOutput().find("One or more \"gap\" symbols were found in ambiguity combinations"),
              std::string::npos);
}

// The symbols are declared in capitals and used in lower case. Without "respectcase" both mean the
// same states, and the symbol list takes on the case of the matrix.
TEST_F(DataBlockTest, LowerCaseMatrixTurnsTheSymbolsLowerCase) {
    ASSERT_EQ(
        read(kDataBlock, "dimensions ntax=1 nchar=3; format symbols=\"ABC\";\nmatrix\n t abc\n;\nend;\n"), 0);
    EXPECT_STREQ(activeDataInfo()->symbols, "abc");
}

TEST_F(DataBlockTest, SymbolRangesAndDnaUserSymbols) {
    ASSERT_EQ(
        read(kDataBlock, "dimensions ntax=1 nchar=2; format symbols=\"0~9\";\nmatrix\n t 09\n;\nend;\n"), 0);
    // The range 0~9 is written out as its ten characters, both ends included.
    EXPECT_STREQ(activeDataInfo()->symbols, "0123456789");
    ASSERT_EQ(read(kDataBlock,
                   "dimensions ntax=1 nchar=1; format datatype=dna symbols=\"X\";\nmatrix\n t X\n;\nend;\n"),
              0);
    // User symbols precede the built-in ones, so X has code 0 and A moves to 1. The flag records
    // this order, as codes of such a block differ from those of plain DNA.
    EXPECT_STREQ(activeDataInfo()->symbols, "XACGT");
    EXPECT_TRUE(activeDataInfo()->blockFlags & kDataUserSymbolsFirst);
}

TEST_F(DataBlockTest, CharacterLabelCommands) {
    // Each entry is a number, an optional name and, after the slash, state names. Entry 2 has
    // states but no name, so its label reads "-"; quotes let a label contain a blank.
    ASSERT_EQ(read(kDataBlock, "dimensions ntax=1 nchar=3;\ncharstatelabels 1 size / small large, 2 / a b, "
                               "3 'tail length';\nmatrix\n t 010\n;\nend;\n"),
              0)
        << allOutput();
    const DataInfo* d = activeDataInfo();
    EXPECT_STREQ(getCharLabel(d, 0), "size");
    EXPECT_STREQ(getCharLabel(d, 1), "-");
    EXPECT_STREQ(getCharLabel(d, 2), "tail length");

    gLines.clear();
    ASSERT_EQ(read(kDataBlock, "dimensions ntax=1 nchar=3;\ncharlabels first 2;\nmatrix\n t 010\n;\nend;\n"),
              0);
    // Fetched again because the second read may have put another data set in place of the first.
    d = activeDataInfo();
    EXPECT_STREQ(getCharLabel(d, 0), "first");
    EXPECT_STREQ(getCharLabel(d, 1), "-"); // an all-digit name equal to the number is not kept
    // The label "2" is counted as read although it is not kept, so the warning says 2 for three
    // characters and not 1.
    EXPECT_NE(allOutput().find("   Warning: Number of character labels read (= 2) less than 'NChar'.\n"),
              std::string::npos)
        << allOutput();
}

TEST_F(DataBlockTest, OptionsCommandSetsTheMultistateAndGapModes) {
    // The OPTIONS command writes to the global settings, which outlast the data set. The two
    // values are saved here and put back at the end, so that later tests do not inherit them.
    const int32_t gapMode = pars.gapMode, msTaxa = pars.msTaxa;
    ASSERT_EQ(read(kDataBlock, "dimensions ntax=1 nchar=1; options gapmode=newstate mstaxa=polymorph;\n"
                               "format datatype=dna;\nmatrix\n t R\n;\nend;\n"),
              0)
        << allOutput();
    EXPECT_EQ(pars.gapMode, kGapModeNewState);
    EXPECT_EQ(pars.msTaxa, kMsTaxaPolymorph);
    // Under "polymorph" the IUPAC equates are polymorphic.
    EXPECT_TRUE(isPolyCell(activeDataInfo(), 0, 0));
    pars.gapMode = gapMode;
    pars.msTaxa = msTaxa;
}

// ---- errors --------------------------------------------------------------------------

struct BadCase {
    const char* name;
    int kind;
    const char* body;
    // The number of the first error reported. Later errors are not compared, and 0 would mean that
    // any failure will do.
    int error;
};

// Some cases turn on counts. In the ragged case b has three cells in a pass where a has two,
// although its total is still nchar. In the 64-symbol case 10 digits, 26 capitals, 26 small
// letters and two signs make 64. The range a~Z runs backwards, as "a" follows "Z" in ASCII. An
// NTAX of 16385 is one more than 16384. The blocks without a matrix fail in an earlier command or
// at END, so each body holds just what leads to its error.
const BadCase kBadCases[] = {
    {"invalid_state", kDataBlock, "dimensions ntax=2 nchar=2;\nmatrix\n a 01\n b 0x\n;\nend;\n", 308},
    {"missing_semicolon", kDataBlock, "dimensions ntax=1 nchar=2;\nmatrix\n a 01\n b\nend;\n", 314},
    {"ragged_interleaved_row", kDataBlock,
     "dimensions ntax=2 nchar=4; format interleave;\nmatrix\n a 01\n b 011\n a 10\n b 1\n;\nend;\n", 312},
    {"ntax_above_maximum", kDataBlock, "dimensions ntax=16385 nchar=2;\nend;\n", 302},
    {"no_dimensions", kDataBlock, "format datatype=dna;\nmatrix\n a AC\n;\nend;\n", 301},
    {"no_nchar", kDataBlock, "dimensions ntax=2;\nmatrix\n a AC\n;\nend;\n", 303},
    {"match_in_first_taxon", kDataBlock,
     "dimensions ntax=2 nchar=2; format matchchar=.;\nmatrix\n a 0.\n b 01\n;\nend;\n", 311},
    {"gap_in_symbols", kDataBlock, "dimensions ntax=1 nchar=1; format symbols=\"01-\" gap=-;\nend;\n", 316},
    {"gap_equals_missing", kDataBlock, "dimensions ntax=1 nchar=1; format gap=? ;\nend;\n", 318},
    {"sixty_four_symbols_no_gap", kDataBlock,
     "dimensions ntax=1 nchar=1; format respectcase symbols=\"0~9 A~Z a~z !@\";\nend;\n", 319},
    {"repeated_symbol", kDataBlock, "dimensions ntax=1 nchar=1; format symbols=\"011\";\nend;\n", 328},
    {"dna_symbol_conflict", kDataBlock,
     "dimensions ntax=1 nchar=1; format datatype=dna symbols=\"A\";\nend;\n", 329},
    {"bad_symbol_range", kDataBlock, "dimensions ntax=1 nchar=1; format symbols=\"a~Z\";\nend;\n", 315},
    {"question_mark_symbol", kDataBlock, "dimensions ntax=1 nchar=1; format symbols=\"0?\";\nend;\n", 317},
    {"dimensions_not_first", kDataBlock, "format datatype=dna; dimensions ntax=1 nchar=1;\nend;\n", 301},
    {"two_dimensions", kDataBlock, "dimensions ntax=1 nchar=1; dimensions ntax=1 nchar=1;\nend;\n", 335},
    {"no_matrix", kDataBlock, "dimensions ntax=1 nchar=1;\nend;\n", 347},
    {"taxa_without_labels", kTaxaBlock, "dimensions ntax=2;\nend;\n", 338},
    {"distances_ntax_without_newtaxa", kDistancesBlock, "dimensions ntax=2;\nend;\n", 336},
    {"unknown_taxon_in_second_pass", kDataBlock,
     "dimensions ntax=2 nchar=2; format interleave;\nmatrix\n a 0\n b 1\n a 0\n c 1\n;\nend;\n", 306},
    {"taxon_twice_in_a_pass", kDataBlock,
     "dimensions ntax=2 nchar=2; format interleave;\nmatrix\n a 0\n b 1\n a 0\n a 1\n;\nend;\n", 307},
    {"row_longer_than_nchar", kDataBlock,
     "dimensions ntax=2 nchar=2; format interleave;\nmatrix\n a 011\n b 10\n;\nend;\n", 313},
    {"unknown_command", kDataBlock, "dimensions ntax=1 nchar=1; frobnicate;\nend;\n", 112},
    {"semicolon_for_taxon_name", kDataBlock, "dimensions ntax=2 nchar=1;\nmatrix\n a 0\n ;\nend;\n", 608},
    {"end_of_file_in_matrix", kDataBlock, "dimensions ntax=2 nchar=3;\nmatrix\n a 011\n b 1", 114},
    {"bad_distance", kDistancesBlock, "dimensions newtaxa ntax=2;\nmatrix\n a 0\n b x 0\n;\nend;\n", 341},
    {"distance_without_semicolon", kDistancesBlock,
     "dimensions newtaxa ntax=2;\nmatrix\n a 0\n b 1 0\nend;\n", 344},
    {"equate_symbol_invalid", kDataBlock, "dimensions ntax=1 nchar=1; format equate=\"X=(0 5)\";\nend;\n",
     322},
};

TEST_F(DataBlockTest, FailingBlocksLeaveTheActiveDataSetIntact) {
    // One cell is a state set, so the comparison afterwards also covers the table of sets and not
    // only single states.
    const char* good =
        "dimensions ntax=2 nchar=3; format symbols=\"012\";\nmatrix\n keep1 012\n keep2 1(01)0\n;\nend;\n";
    for (const BadCase& c : kBadCases) {
        for (int compact = 0; compact <= 1; ++compact) {
            SCOPED_TRACE(std::string(c.name) + (compact ? " compact" : " full"));
            setDataStorageMode(compact);
            // Read anew for every case, in the same storage mode as the bad block, so no case
            // depends on the one before.
            ASSERT_EQ(read(kDataBlock, good), 0);
            const DataInfo* before = activeDataInfo();
            // A copy of the text is needed besides the pointer: the same object could have had its
            // contents overwritten.
            const std::string cellsBefore = cells();
            gLines.clear();
            EXPECT_EQ(read(c.kind, c.body), 1);
            const std::vector<int> errors = errorNumbers();
            if (c.error != 0) {
                ASSERT_FALSE(errors.empty()) << allOutput();
                // The first error is the cause; further ones may follow from it.
                EXPECT_EQ(errors.front(), c.error) << allOutput();
            }
            EXPECT_EQ(activeDataInfo(), before);
            EXPECT_EQ(cells(), cellsBefore);
            EXPECT_EQ(labels(), "keep1 keep2 ");
        }
    }
}

TEST_F(DataBlockTest, InvalidStateNamesTaxonAndCharacter) {
    EXPECT_EQ(read(kDataBlock, "dimensions ntax=2 nchar=3;\nmatrix\n a 010\n b 01x\n;\nend;\n"), 1);
    // Taxon and character are counted from 1 in messages: b is the second row and x its third
    // cell.
    EXPECT_NE(allOutput().find("Invalid character state 'x' for taxon 2 character 3."), std::string::npos)
        << allOutput();
}

TEST_F(DataBlockTest, ABlockWithoutDimensionsNeverUsesAnEarlierBlocksCounts) {
    ASSERT_EQ(read(kDataBlock, "dimensions ntax=2 nchar=2;\nmatrix\n a 01\n b 10\n;\nend;\n"), 0);
    gLines.clear();
    // These rows would fit the counts of the block before, so the read could succeed if those
    // counts were carried over.
    EXPECT_EQ(read(kDataBlock, "matrix\n a 01\n b 10\n;\nend;\n"), 1);
    ASSERT_FALSE(errorNumbers().empty());
    EXPECT_EQ(errorNumbers().front(), 301);
}

TEST_F(DataBlockTest, CharactersBlockNeedsTaxa) {
    // With the active data set purged there are no taxa to which the characters could belong.
    purgeData(activeDataInfo(), false, false, false);
    EXPECT_EQ(read(kCharactersBlock, "dimensions nchar=1;\nmatrix\n a 0\n;\nend;\n"), 1);
    ASSERT_FALSE(errorNumbers().empty());
    EXPECT_EQ(errorNumbers().front(), 331);
}

TEST_F(DataBlockTest, CharactersBlockReadsIntoTheTaxaOfATaxaBlock) {
    ASSERT_EQ(read(kTaxaBlock, "dimensions ntax=2; taxlabels p q;\nend;\n"), 0);
    // NTAX is not given: the number of taxa and their names come from the TAXA block, and the rows
    // are matched to p and q.
    ASSERT_EQ(read(kCharactersBlock, "dimensions nchar=2;\nmatrix\n p 10\n q 01\n;\nend;\n"), 0)
        << allOutput();
    EXPECT_EQ(labels(), "p q ");
    EXPECT_EQ(cells(), "10\n01\n");
    EXPECT_TRUE(activeDataInfo()->blockFlags & kDataHasChars);
}

TEST_F(DataBlockTest, SecondCharactersBlockAppendsItsCharacters) {
    ASSERT_EQ(read(kDataBlock, "dimensions ntax=2 nchar=3;\nmatrix\n p 010\n q 101\n;\nend;\n"), 0);
    gLines.clear();
    ASSERT_EQ(read(kCharactersBlock, "dimensions nchar=2;\nmatrix\n p 11\n q 00\n;\nend;\n"), 0)
        << allOutput();
    EXPECT_EQ(labels(), "p q ");
    // The new characters follow the old ones in each row: 010 and 11 make 01011, five characters
    // in all.
    EXPECT_EQ(cells(), "01011\n10100\n");
}

// Blocks that continue a data set: every cell of every block keeps its
// meaning in the merged matrix, whether the blocks share their symbols (the
// later block continues the data set's table of state sets) or not (the
// codes of both are mapped into a table for the union of the symbols).
struct MergeCase {
    const char* name;
    std::vector<const char*> blocks; // the first a DATA block, the rest CHARACTERS blocks
    // The whole merged matrix, with the columns of the blocks side by side in reading order.
    const char* cells;
    // The union of the symbols in the data set's own order, with new ones added at the end. X
    // comes after ACGT here, although a DNA block read alone puts it first.
    const char* symbols;
};

// The last case shows why codes must be mapped. With symbols "210" the state 2 has code 0 in its
// own block, but code 2 in the data set, whose symbols are "012". If codes were copied unchanged,
// the cells 0{01}2 of taxon a would read as other states. The DNA cases without a user symbol
// share one symbol list, so there the point is that sets from both blocks, such as R and Y, keep
// separate codes.
const MergeCase kMergeCases[] = {
    {"dna_sets_of_both_blocks",
     {"dimensions ntax=3 nchar=4; format datatype=dna gap=-;\nmatrix\nalpha ACGR\nbeta ACGT\ngamma "
      "AC-T\n;\nend;\n",
      "dimensions nchar=3; format datatype=dna;\nmatrix\nalpha YAA\nbeta CCC\ngamma GGK\n;\nend;\n"},
     "ACG{AG}{CT}AA\nACGTCCC\nAC-TGG{GT}\n",
     "ACGT"},
    {"dna_three_blocks",
     {"dimensions ntax=2 nchar=2; format datatype=dna;\nmatrix\na RN\nb ?Y\n;\nend;\n",
      "dimensions nchar=2; format datatype=dna;\nmatrix\na MR\nb Y?\n;\nend;\n",
      "dimensions nchar=2; format datatype=dna;\nmatrix\na WY\nb SR\n;\nend;\n"},
     "{AG}{ACGT}{AC}{AG}{AT}{CT}\n?{CT}{CT}?{CG}{AG}\n",
     "ACGT"},
    {"dna_then_dna_with_a_user_symbol",
     {"dimensions ntax=2 nchar=3; format datatype=dna;\nmatrix\na AR?\nb YCT\n;\nend;\n",
      "dimensions nchar=3; format datatype=dna symbols=\"X\";\nmatrix\na X{AX}K\nb ?RA\n;\nend;\n"},
     "A{AG}?X{AX}{GT}\n{CT}CT?{AG}A\n",
     "ACGTX"},
    {"protein_sets_of_both_blocks",
     {"dimensions ntax=2 nchar=3; format datatype=protein;\nmatrix\na ARB\nb NDZ\n;\nend;\n",
      "dimensions nchar=3; format datatype=protein;\nmatrix\na BZQ\nb ?EB\n;\nend;\n"},
     "AR{ND}{ND}{QE}Q\nND{QE}?E{ND}\n",
     "ARNDCQEGHILKMFPSTWYV"},
    {"standard_two_symbols_then_four",
     {"dimensions ntax=2 nchar=3;\nmatrix\na 0?1\nb 1{01}0\n;\nend;\n",
      "dimensions nchar=3; format symbols=\"0123\";\nmatrix\na 23?\nb (12)03\n;\nend;\n"},
     "0?123?\n1{01}0{12}03\n",
     "0123"},
    {"standard_symbols_in_another_order",
     {"dimensions ntax=2 nchar=2; format symbols=\"012\";\nmatrix\na 0{12}\nb 2?\n;\nend;\n",
      "dimensions nchar=3; format symbols=\"210\";\nmatrix\na 0{01}2\nb ?21\n;\nend;\n"},
     "0{12}0{01}2\n2??21\n",
     "012"},
};

TEST_F(DataBlockTest, MergedBlocksKeepTheMeaningOfEveryCell) {
    for (const MergeCase& c : kMergeCases) {
        for (int compact = 0; compact <= 1; ++compact) {
            SCOPED_TRACE(std::string(c.name) + (compact ? " compact" : " full"));
            setDataStorageMode(compact);
            gLines.clear();
            // The leading DATA block starts a new data set in each mode; the CHARACTERS blocks
            // after it extend that set.
            for (size_t b = 0; b < c.blocks.size(); ++b)
                ASSERT_EQ(read(b == 0 ? kDataBlock : kCharactersBlock, c.blocks[b]), 0) << allOutput();
            EXPECT_EQ(cells(), c.cells);
            EXPECT_STREQ(activeDataInfo()->symbols, c.symbols);
            // The count and the string must grow together, because cells() takes nsym as the code
            // for missing.
            EXPECT_EQ(activeDataInfo()->nsym, std::strlen(c.symbols));
            EXPECT_EQ(activeDataInfo()->nBlocks, int32_t(c.blocks.size()));
        }
    }
}

// A bad file never crashes the reader: every prefix of a block and every
// single-byte change of it either reads or fails cleanly.
TEST_F(DataBlockTest, TruncatedAndAlteredBlocksFailCleanly) {
    // The block packs in much of the syntax: a comment, both kinds of sets, a gap inside a set, an
    // equate, match characters, labels and two interleaved passes. Cuts and changes thus fall
    // inside every one of them.
    const std::string body =
        "dimensions ntax=3 nchar=5; format datatype=dna gap=- matchchar=. interleave "
        "equate=\"X=(AC)\";\ncharlabels c1 c2 c3 c4 c5;\nmatrix\n a AC[x]GT\n b .(AG){C-}X\n"
        " c RYN-\n\n a A\n b .\n c -\n;\nend;\n";
    // The unaltered block has to read, or the loop would test only an early error again and again.
    ASSERT_EQ(read(kDataBlock, body), 0) << allOutput();
    for (size_t n = 0; n < body.size(); ++n) {
        // The result is ignored on purpose: a prefix may read or fail, and the test fails only if
        // the reader crashes or hangs.
        read(kDataBlock, body.substr(0, n));
        std::string altered = body;
        // Each position gets one of eleven characters that matter to the tokenizer, chosen by its
        // index: byte 0 becomes a semicolon, byte 12 an opening bracket. The modulus must equal
        // the number of characters in the string.
        altered[n] = ";[]()'\"{}=\n"[n % 11];
        read(kDataBlock, altered);
        // A damaged block may end in a memory error; the status is cleared so that it does not
        // carry over to the next round.
        clearMemoryErrorStatus();
    }
}

// ---- distances ------------------------------------------------------------------------

TEST_F(DataBlockTest, DistanceTrianglesAgree) {
    // The same three distances in five layouts. In the upper triangle a row starts at its
    // diagonal, so b has only "0 3"; without a diagonal the first row of the lower triangle is
    // just its name.
    const char* layouts[] = {
        "format triangle=lower;\nmatrix\n a 0\n b 1 0\n c 2 3 0\n;\nend;\n",
        "format triangle=lower nodiagonal;\nmatrix\n a\n b 1\n c 2 3\n;\nend;\n",
        "format triangle=upper;\nmatrix\n a 0 1 2\n b 0 3\n c 0\n;\nend;\n",
        "format triangle=both;\nmatrix\n a 0 1 2\n b 1 0 3\n c 2 3 0\n;\nend;\n",
        "format triangle=both labels=right;\nmatrix\n 0 1 2 a\n 1 0 3 b\n 2 3 0 c\n;\nend;\n",
    };
    for (const char* layout : layouts) {
        SCOPED_TRACE(layout);
        ASSERT_EQ(read(kDistancesBlock, std::string("dimensions newtaxa ntax=3;\n") + layout), 0)
            << allOutput();
        // The entries are held as the lower triangle, row by row without the diagonal, whichever
        // layout was read.
        const UserDistances* u = getUserDistances();
        ASSERT_NE(u, nullptr);
        ASSERT_EQ(u->n, 3);
        EXPECT_EQ(userDistanceAt(u, 0), 1.0); // d(b,a)
        EXPECT_EQ(userDistanceAt(u, 1), 2.0); // d(c,a)
        EXPECT_EQ(userDistanceAt(u, 2), 3.0); // d(c,b)
        EXPECT_EQ(labels(), "a b c ");
    }
}

TEST_F(DataBlockTest, AsymmetricMatrixIsAveragedAndNegativesReset) {
    ASSERT_EQ(read(kDistancesBlock, "dimensions newtaxa ntax=3;\nformat triangle=both;\nmatrix\n"
                                    " a 0 1 -2\n b 3 0 3\n c -2 3 0\n;\nend;\n"),
              0);
    const UserDistances* u = getUserDistances();
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(userDistanceAt(u, 0), 2.0); // (1 + 3) / 2
    // Both entries of this pair are -2. They agree, so the pair is not reported as asymmetric, but
    // each is reset, which makes the two in the message.
    EXPECT_EQ(userDistanceAt(u, 1), 0.0);
    const std::string out = allOutput();
    EXPECT_NE(out.find("Distance matrix is not symmetric:"), std::string::npos) << out;
    EXPECT_NE(out.find("   d(2,1)=3.000000000, d(1,2)=1.000000000\n"), std::string::npos) << out;
    EXPECT_NE(out.find("2 negative distances were reset to zero."), std::string::npos) << out;
}

// A matrix is held as integers scaled by 10^d only when every value comes
// back from them bit for bit; anything else keeps the doubles.  Either way
// every entry reads as the number its text gives (or the mean of two
// asymmetric entries).
TEST_F(DataBlockTest, DistancesAreHeldAsScaledIntegersOnlyWhenExact) {
    // Scaling must fit every value into a 32-bit integer, at most 2147483647. "decimals" needs
    // five places and gives 12345, 50000 and 100000. 2.147483647 times 1e9 is just the limit, and
    // one more is too large. 3000000.5 beside 0.001 needs three places, hence 3000000500, which
    // does not fit. With ten places 0.5 alone becomes 5000000000. 1.5e-3 is 0.0015 and needs four
    // places. Negative zero would lose its sign as an integer.
    const struct {
        const char* name;
        // Kept as text so that the block and strtod() below start from the same digits.
        const char* d21;
        const char* d31;
        const char* d32;
        double scale; // 0: held as doubles
    } cases[] = {
        {"decimals", "0.12345", "0.5", "1", 1e5},
        {"integers", "1", "2", "300", 1.0},
        {"nine decimals, largest integer", "2.147483647", "0.000000001", "0", 1e9},
        {"nine decimals, one past", "2.147483648", "0.000000001", "0", 0.0},
        {"ten decimals", "0.1234567891", "0.5", "1", 0.0},
        {"too large for the decimals", "3000000.5", "0.001", "1", 0.0},
        {"exponent", "1.5e-3", "0.25", "1", 1e4},
        {"negative zero", "-0", "0.5", "1", 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = std::string("dimensions newtaxa ntax=3;\nmatrix\n a 0\n b ") + c.d21 +
                                 " 0\n c " + c.d31 + " " + c.d32 + " 0\n;\nend;\n";
        ASSERT_EQ(read(kDistancesBlock, body), 0) << allOutput();
        const UserDistances* u = getUserDistances();
        ASSERT_NE(u, nullptr);
        // Just one of the two arrays is present: scaled integers when a scale is expected, doubles
        // otherwise.
        EXPECT_EQ(u->scaled != nullptr, c.scale != 0.0);
        EXPECT_EQ(u->values == nullptr, c.scale != 0.0);
        if (c.scale != 0.0) EXPECT_EQ(u->scale, c.scale);
        const double expected[] = {std::strtod(c.d21, nullptr), std::strtod(c.d31, nullptr),
                                   std::strtod(c.d32, nullptr)};
        double copied[3];
        // Both ways of access are checked, the single entry and the copy of the whole triangle, as
        // each has to undo the scaling.
        copyUserDistances(u, copied);
        for (size_t k = 0; k < 3; ++k) {
            const double at = userDistanceAt(u, k);
            // Compared as bytes because -0.0 == 0.0 is true; an ordinary comparison would not
            // notice a lost sign.
            EXPECT_EQ(std::memcmp(&at, &expected[k], sizeof at), 0) << k << ": " << at;
            EXPECT_EQ(std::memcmp(&copied[k], &expected[k], sizeof at), 0) << k << ": " << copied[k];
        }
    }
    // The mean of an asymmetric pair may have more digits than either.
    ASSERT_EQ(read(kDistancesBlock, "dimensions newtaxa ntax=2;\nformat triangle=both;\nmatrix\n"
                                    " a 0 0.1\n b 0.2 0\n;\nend;\n"),
              0);
    ASSERT_NE(getUserDistances(), nullptr);
    EXPECT_EQ(getUserDistances()->scaled, nullptr);
    // The sum is written out instead of 0.15, since 0.1 + 0.2 in doubles is slightly more than 0.3
    // and the mean keeps that excess.
    EXPECT_EQ(userDistanceAt(getUserDistances(), 0), (0.1 + 0.2) / 2.0);
}

// After a TAXA block the taxa are known: a DISTANCES block needs no
// DIMENSIONS command.
TEST_F(DataBlockTest, DistancesAfterATaxaBlockNeedNoDimensions) {
    ASSERT_EQ(read(kTaxaBlock, "dimensions ntax=3; taxlabels a b c;\nend;\n"), 0);
    // The lack of DIMENSIONS is accepted here, while the same command is required when the taxa
    // come from a DATA block, as the next test shows.
    ASSERT_EQ(read(kDistancesBlock, "matrix\n a 0\n b 1 0\n c 2 3 0\n;\nend;\n"), 0) << allOutput();
    ASSERT_NE(getUserDistances(), nullptr);
    EXPECT_EQ(userDistanceAt(getUserDistances(), 0), 1.0);
    EXPECT_TRUE(errorNumbers().empty()) << allOutput();
}

TEST_F(DataBlockTest, DistancesWithoutNewTaxaUseTheActiveTaxa) {
    ASSERT_EQ(read(kDataBlock, "dimensions ntax=2 nchar=1;\nmatrix\n a 0\n b 1\n;\nend;\n"), 0);
    DataInfo* data = activeDataInfo();
    ASSERT_EQ(read(kDistancesBlock, "matrix\n a 0\n b 0.5 0\n;\nend;\n"), 1); // no DIMENSIONS: 301
    // An empty DIMENSIONS command is enough: the number of taxa is taken from the active data set.
    ASSERT_EQ(read(kDistancesBlock, "dimensions;\nmatrix\n a 0\n b 0.5 0\n;\nend;\n"), 0) << allOutput();
    // The distances are added to the existing data set, so the pointer stays the same and both
    // flags are set, characters and distances.
    EXPECT_EQ(activeDataInfo(), data);
    EXPECT_TRUE(data->blockFlags & kDataHasChars);
    EXPECT_TRUE(data->blockFlags & kDataHasDistances);
    ASSERT_NE(getUserDistances(), nullptr);
    EXPECT_EQ(userDistanceAt(getUserDistances(), 0), 0.5);
}

TEST_F(DataBlockTest, NTaxWithoutNewTaxaNamesTheBlockItIsIn) {
    // The blocks below state the correct number of taxa, so they are refused for giving NTAX at
    // all without NEWTAXA, not for a wrong count.
    ASSERT_EQ(read(kDataBlock, "dimensions ntax=2 nchar=1;\nmatrix\n a 0\n b 1\n;\nend;\n"), 0);
    const struct {
        int kind;
        const char* block;
        const char* text;
    } cases[] = {
        {kCharactersBlock, "Characters", "dimensions ntax=2 nchar=1;\nmatrix\n a 0\n b 1\n;\nend;\n"},
        {kDistancesBlock, "Distances", "dimensions ntax=2;\nmatrix\n a 0\n b 0.5 0\n;\nend;\n"},
    };
    // The second case still finds the taxa, because the first one fails without touching the
    // active data set.
    for (const auto& c : cases) {
        gLines.clear();
        EXPECT_EQ(read(c.kind, c.text), 1);
        ASSERT_FALSE(errorNumbers().empty());
        EXPECT_EQ(errorNumbers().front(), 336);
        const std::string expected = std::string("If specified in a ") + c.block + " block 'NTax'";
        EXPECT_NE(allOutput().find(expected), std::string::npos) << allOutput();
    }
}

// ---- real files -------------------------------------------------------------------------

std::string exampleBody(const char* file, const char* block) {
    // The repository's examples folder: VORN_TEST_DATA_DIR is <repository>/tests/data
    // (which need not exist, so the path is cut as text rather than resolved).
    std::string root = VORN_TEST_DATA_DIR;
    // Each round cuts the last part of the path: /r/tests/data becomes /r/tests and then /r.
    for (int i = 0; i < 2; ++i)
        root = root.substr(0, root.find_last_of('/'));
    // A file that cannot be opened leaves the text empty, so the function returns "" and the
    // caller's check on the body fails.
    std::ifstream in(root + "/examples/" + file);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    // The text after "begin <block>;" (any case).
    std::string lower = text;
    // The search runs on a lower-case copy of equal length, so a position found there holds in the
    // original, whose labels and symbols keep their case. The cast is needed because tolower() is
    // undefined for negative char values.
    for (char& c : lower)
        c = char(tolower(static_cast<unsigned char>(c)));
    const size_t at = lower.find(std::string("begin ") + block + ";");
    if (at == std::string::npos) return "";
    // 7 is the length of "begin " plus the semicolon; with "data" the body starts 11 characters
    // after the match. Whatever follows the block's END in the file stays in the text.
    return text.substr(at + 7 + std::strlen(block));
}

TEST_F(DataBlockTest, ExampleFilesReadWithTheirCounts) {
    struct Example {
        const char* file;
        const char* block;
        int kind;
        // The counts the file must give; a file with distances alone has no characters.
        uint32_t ntax, nchar;
    } examples[] = {
        {"avian_ovomucoids.nex", "data", kDataBlock, 89, 88},  {"finch.nex", "data", kDataBlock, 4, 16119},
        {"replicase.nex", "data", kDataBlock, 9, 720},         {"morphology.nex", "data", kDataBlock, 8, 12},
        {"distances.nex", "distances", kDistancesBlock, 5, 0},
    };
    for (const Example& e : examples) {
        SCOPED_TRACE(e.file);
        const std::string body = exampleBody(e.file, e.block);
        ASSERT_FALSE(body.empty());
        std::string full;
        for (int compact = 0; compact <= 1; ++compact) {
            setDataStorageMode(compact);
            gLines.clear();
            ASSERT_EQ(read(e.kind, body), 0) << allOutput();
            EXPECT_TRUE(errorNumbers().empty()) << allOutput();
            EXPECT_EQ(activeDataInfo()->ntax, e.ntax);
            EXPECT_EQ(activeDataInfo()->nchar, e.nchar);
            // Full storage comes first and its cells are the reference for the compact round, so
            // the order of the two modes matters. For the distance file the rows are empty and the
            // counts carry the check.
            if (compact == 0)
                full = cells();
            else
                EXPECT_EQ(cells(), full);
        }
    }
}

} // namespace
