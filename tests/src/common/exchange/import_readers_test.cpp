// The readers of foreign data files: each case gives a file's text and the
// ToNEXUS settings, and expects either the NEXUS text the reader appends or
// the numbered error (or warning) it reports.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../data/data_test_environment.h"
#include "src/common/exchange/import_export_settings.h"
#include "src/common/exchange/import_readers.h"
#include "zek/io/aux_output.h"
#include "zek/io/stream.h"

namespace {

// Shared by the whole process, because the callback receives only the line and no context pointer.
// Nothing empties it between cases of one test, so the loops clear it themselves; otherwise a
// message from an earlier case could satisfy the search of a later one.
std::vector<std::string> gLines;
void captureLine(const char* line) {
    gLines.emplace_back(line);
}

// Ends each captured line with a line break, so a text to be searched for must lie within one
// reported line. The same text is printed when an expectation fails, which shows what the reader
// complained about.
std::string captured() {
    std::string text;
    for (const std::string& line : gLines)
        text += line + "\n";
    return text;
}

// The cases fill this with brace lists by position, so the order of the fields is part of how the
// tables are read: format, data type, interleaved, distance triangle. A new field belongs at the
// end, where its default serves the existing lists.
struct Settings {
    int format = kImportRelPhylip;
    int dataType = kImportNucleotide;
    bool interleaved = false;
    int dmatrix = kDMatrixLower;
};

class ImportReaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gLines.clear();
        // A fatal failure here makes gtest skip the test body, so no reader runs without a started
        // environment.
        ASSERT_TRUE(env_.start(captureLine));
        // Taken at its maximum so that long messages are least likely to be split over captured
        // lines, where captured() would put a line break inside the text a case looks for.
        setOutputLineLength(kMaxOutputLineLength);
    }
    void TearDown() override { env_.stop(); }

    // Runs the reader of settings.format on file; its result in *result.
    std::string convert(const Settings& s, const std::string& file, int* result) {
        // imprt is global and outlives the call, so these fields are all set again before each
        // run. A case therefore does not depend on which case ran before it.
        imprt.format = s.format;
        imprt.dataType = s.dataType;
        imprt.interleaved = s.interleaved;
        imprt.dmatrix = s.dmatrix;
        imprt.gapSymbol = '-';
        imprt.missSymbol = '?';
        imprt.identSymbol = '.';
        std::snprintf(imprt.fromFile, sizeof imprt.fromFile, "%s", "in.dat");
        // Kept so that it can be made active again at the end: input is a local object, and
        // nothing may still refer to it once this method returns.
        InputInfo* previous = getActiveInput();
        InputInfo input{};
        input.text = createResizText(64, false);
        // The length is passed explicitly, so control characters and bytes above 127 in a case
        // reach the reader unchanged.
        appendResizText(input.text, file.data(), uint32_t(file.size()));
        input.inMemory = true;
        // Stays LF even for the cases whose text holds CR or CR LF, so those cases show how the
        // readers treat the other line ends under this setting.
        input.lineEnding = kLineEndLF;
        initInputStatus(&input);
        ResizText* out = createResizText(256, false);
        using Reader = int (*)(ResizText*);
        // Indexed directly by the format constant, so the entries must stand in the order of the
        // kImport values, and a new format needs its entry at the matching place. Both PHYLIP
        // formats share one reader, as do both text formats; these readers tell the variants apart
        // by the settings in imprt.
        static constexpr Reader kReaders[] = {importPhylip, importPhylip,  importFasta, importHennig,
                                              importText,   importText,    importGCG,   importMega,
                                              importPIR,    importFreqpars};
        *result = kReaders[s.format](out);
        // Copies the text by its length while the buffer still exists; the next line destroys it.
        std::string text(getResizTextBuffer(out), getResizTextLength(out));
        destroyResizText(out);
        // Must come before the text of input is destroyed, so that the active input is never one
        // whose text is gone.
        setActiveInput(previous);
        destroyResizText(input.text);
        return text;
    }

    DataTestEnvironment env_;
};

// The file is a std::string and not a plain pointer because a case may build its text, as the one
// with a label of over 100 characters does.
struct GoodCase {
    const char* name;
    Settings settings;
    std::string file;
    std::string nexus;
};

// Strict labels fill exactly ten columns, so in "abcdefghijACGTA" the states begin at the eleventh
// character without any blank between.
Settings phylip(int dataType = kImportNucleotide, bool interleaved = false) {
    return {kImportPhylip, dataType, interleaved, kDMatrixLower};
}
// Relaxed labels end at a blank or, when quoted, at the closing quote, so their length may vary
// from row to row.
Settings relaxed(int dataType = kImportNucleotide, bool interleaved = false) {
    return {kImportRelPhylip, dataType, interleaved, kDMatrixLower};
}
// For the formats without a distance matrix. The triangle is fixed to lower in all three helpers,
// so distance cases write their Settings out in full.
Settings format(int f, int dataType = kImportNucleotide, bool interleaved = false) {
    return {f, dataType, interleaved, kDMatrixLower};
}

// Spacing is part of the expected text. PHYLIP pads labels to the longest plus two blanks: 'b (x)'
// takes 7 characters with its quotes, so alpha gets 4 blanks to reach column 9. FASTA adds one
// blank and counts bytes: the quoted Greek name takes 14 bytes, so the 7-byte name after it gets 8
// blanks. Distances take as many decimals as the file uses, and the diagonal is written as zero
// even where the file gives 1.5. Hennig trees count taxa from 0 and NEXUS trees from 1, so (0(1
// 2)) becomes (1,(2,3)).
const std::vector<GoodCase> kGoodCases = {
    {"relaxed_sequential", relaxed(), "2 4\nalpha ACGT\n'b (x)' AC-T\n",
     "Begin data;\n\tDimensions ntax=2 nchar=4;\n\tFormat datatype=nucleotide gap=- missing=? matchchar=.;\n"
     "\tMatrix\nalpha    ACGT\n'b (x)'  AC-T\n\t;\nEnd;\n"},
    {"strict_label_runs_into_states", phylip(), "2 5\nabcdefghijACGTA\nshort     CC GT A\n",
     "Begin data;\n\tDimensions ntax=2 nchar=5;\n\tFormat datatype=nucleotide gap=- missing=? matchchar=.;\n"
     "\tMatrix\nabcdefghij  ACGTA\nshort       CCGTA\n\t;\nEnd;\n"},
    {"digits_and_blanks_skipped", relaxed(), "1 8\nt1  ACGT5 ACGT\n",
     "Begin data;\n\tDimensions ntax=1 nchar=8;\n\tFormat datatype=nucleotide gap=- missing=? matchchar=.;\n"
     "\tMatrix\nt1  ACGTACGT\n\t;\nEnd;\n"},
    {"sequential_rows_over_lines", relaxed(), "2 6\na ACG\nTAC\nb AC\nGTAC\n",
     "Begin data;\n\tDimensions ntax=2 nchar=6;\n\tFormat datatype=nucleotide gap=- missing=? matchchar=.;\n"
     "\tMatrix\na  ACGTAC\nb  ACGTAC\n\t;\nEnd;\n"},
    {"interleaved_labels_repeat", relaxed(kImportNucleotide, true), "2 6\naa ACG\nb  TTT\n\nTAC\nGGG\n",
     "Begin data;\n\tDimensions ntax=2 nchar=6;\n"
     "\tFormat datatype=nucleotide gap=- missing=? matchchar=. interleave;\n"
     "\tMatrix\naa  ACG\nb   TTT\n\naa  TAC\nb   GGG\n\t;\nEnd;\n"},
    {"standard_polymorphism", relaxed(kImportStandard), "1 4\nt 0P1B\n",
     "Begin data;\n\tDimensions ntax=1 nchar=4;\n\tFormat symbols=\"01\" missing=? equate=\"p=(01)\";\n"
     "\tMatrix\nt  0p1p\n\t;\nEnd;\n"},
    {"restriction_sites", relaxed(kImportRestSite), "1 4\nt 01+-\n",
     "Begin data;\n\tDimensions ntax=1 nchar=4;\n\tFormat symbols=\"-+\" missing=? matchchar=.;\n"
     "\tMatrix\nt  -++-\n\t;\nEnd;\n"},
    {"diaglower_distances",
     {kImportRelPhylip, kImportDistance, false, kDMatrixDiagLower},
     "3\na 1.5\nb 0.25 0\nc 1 2.125 0",
     "Begin distances;\n\tDimensions newtaxa=y ntax=3;\n\tFormat triangle=lower diagonal=yes;\n\tMatrix\n"
     "a    0.000\nb    0.250  0.000\nc    1.000  2.125  0.000\n\t;\nEnd;\n"},
    {"full_distances",
     {kImportPhylip, kImportDistance, false, kDMatrixFull},
     "2\nx         0 3\ny         3 0\n",
     "Begin distances;\n\tDimensions newtaxa=y ntax=2;\n\tFormat triangle=both;\n\tMatrix\n"
     "x    0  3\ny    3  0\n\t;\nEnd;\n"},
    {"trailing_trees", relaxed(), "2 2\na AC\nb AG\n2\n(a,\n b);\n(b,a);\n",
     "Begin data;\n\tDimensions ntax=2 nchar=2;\n\tFormat datatype=nucleotide gap=- missing=? matchchar=.;\n"
     "\tMatrix\na  AC\nb  AG\n\t;\nEnd;\n\nBegin trees;\n\ttree PHYLIP1 = (a,b);\n\ttree PHYLIP2 = "
     "(b,a);\nEnd;\n"},
    {"fasta_description_and_comment", format(kImportFasta),
     "; a comment\n>one first sequence\nAC GT\n>two\nA-\nGT\n",
     "Begin data;\n\tDimensions ntax=2 nchar=4;\n\tFormat datatype=nucleotide gap=- missing=?;\n\tMatrix\n"
     "one ACGT\ntwo A-GT\n\t;\nEnd;\n"},
    {"fasta_odd_names", format(kImportFasta, kImportProtein), ">sp|P1|a-b_c\nMK\n>x(y)\nMR\n",
     "Begin data;\n\tDimensions ntax=2 nchar=2;\n\tFormat datatype=protein gap=- missing=?;\n\tMatrix\n"
     "'sp|P1|a-b_c' MK\n'x(y)'        MR\n\t;\nEnd;\n"},
    {"pir_dna_then_rna", format(kImportPIR), ">D1;s1\ndescription one\nACGT*\n>R1;s2\nd2\nAC\nGU*\n",
     "Begin data;\n\tDimensions ntax=2 nchar=4;\n\tFormat datatype=nucleotide gap=-;\n\tMatrix\n"
     "s1 ACGT\ns2 ACGU\n\t;\nEnd;\n"},
    {"msf_protein_regrouped", format(kImportGCG),
     "PileUp\n\n MSF: 12  Type: P  Check: 1 ..\n\n Name: aa Len: 12\n Name: b Len: 12\n\n//\n\n"
     "           1\naa  mkvl.ab cde\nb   MKVL~ABCDE\n\naa  fg\nb   FG\n",
     "\n[PileUp\n\n MSF: 12  Type: P  Check: 1 ..\n\n]\n\nBegin data;\n\tDimensions ntax=2 nchar=12;\n"
     "\tFormat datatype=protein interleave gap=. missing=~ equate=\"-=.\";\n\tMatrix\n"
     "  aa  mkvl.abcde \n   b  MKVL~ABCDE \n\n  aa  fg\n   b  FG\n\t;\nEnd;\n"},
    {"hennig_xread_and_tread", format(kImportHennig86),
     "xr 'my title' 3 2\nmy_taxon 0-2\nb 20?\n;\ntread (0(1 2));\nproc /;\n",
     "\n[!my title]\n\nBegin data;\n\tDimensions ntax=2 nchar=3;\n\tFormat symbols=\"0~2\";\n\tMatrix\n"
     "'my_taxon'\n0?2\nb\n20?\n\t;\nEnd;\n\nBegin trees;\n\ttree hennig1 = [&U] (1,(2,3));\nEnd;\n"},
    {"hennig_two_matrices", format(kImportHennig86), "XREAD 1 1 a 3; xread 1 1 b 1;",
     "\nBegin data;\n\tDimensions ntax=1 nchar=1;\n\tFormat symbols=\"3~3\";\n\tMatrix\na\n3\n\t;\nEnd;\n"
     "\nBegin data;\n\tDimensions ntax=1 nchar=1;\n\tFormat symbols=\"1~1\";\n\tMatrix\nb\n1\n\t;\nEnd;\n"},
    {"tab_text_polymorphism", format(kImportTabText), "my taxon\tA\tT\tGT\nt2\tA\t(AC)\tG\n",
     "Begin data;\n\tDimensions ntax=2 nchar=3;\n\tFormat datatype=nucleotide gap=- missing=? matchchar=.;\n"
     "\tMatrix\nmy_taxon AT{GT}\nt2       A(AC)G\n\t;\nEnd;\n"},
    {"simple_text_standard_symbols", format(kImportText, kImportStandard),
     "a 2 0 (0,1)\nb 1 {0 1 2} a\n\nc junk\n",
     "Begin data;\n\tDimensions ntax=2 nchar=3;\n\tFormat datatype=standard symbols=\"012a\" missing=? "
     "matchchar=.;\n"
     "\tMatrix\na 20(01)\nb 1{012}a\n\t;\nEnd;\n"},
    {"simple_text_interleaved", format(kImportText, kImportStandard, true), "a 01\nb 10\n\na 1\nb 0\n",
     "Begin data;\n\tDimensions ntax=2 nchar=3;\n"
     "\tFormat datatype=standard symbols=\"01\" missing=? matchchar=. interleave;\n"
     "\tMatrix\na 01\nb 10\n\na 1\nb 0\n\t;\nEnd;\n"},
    // Line ends of every kind in one file; a CR of a CR LF pair reads as a
    // line end of its own there, which the readers pass over.
    {"mixed_line_ends_strict", phylip(), "2 4\r\nfirst     AC\rGT\nsecond    ACGT\r\n",
     "Begin data;\n\tDimensions ntax=2 nchar=4;\n\tFormat datatype=nucleotide gap=- missing=? matchchar=.;\n"
     "\tMatrix\nfirst   ACGT\nsecond  ACGT\n\t;\nEnd;\n"},
    {"mixed_line_ends_fasta", format(kImportFasta), ">a\r\nAC\rGT\n>b\nAC\r\nGT\r",
     "Begin data;\n\tDimensions ntax=2 nchar=4;\n\tFormat datatype=nucleotide gap=- missing=?;\n\tMatrix\n"
     "a ACGT\nb ACGT\n\t;\nEnd;\n"},
    {"non_ascii_names", format(kImportFasta), ">\xce\xa9mega_\xc3\xa9t\xc3\xa9\nAC\n>z\xc3\xbcrich\nGT\n",
     "Begin data;\n\tDimensions ntax=2 nchar=2;\n\tFormat datatype=nucleotide gap=- missing=?;\n\tMatrix\n"
     "'\xce\xa9mega_\xc3\xa9t\xc3\xa9' AC\nz\xc3\xbcrich        GT\n\t;\nEnd;\n"},
    // A relaxed label has at most 100 characters; the rest of the word is dropped.
    {"relaxed_label_too_long", relaxed(), "1 2\n" + std::string(100, 'x') + "yyyy AC\n",
     "Begin data;\n\tDimensions ntax=1 nchar=2;\n\tFormat datatype=nucleotide gap=- missing=? matchchar=.;\n"
     "\tMatrix\n" +
         std::string(100, 'x') + "  AC\n\t;\nEnd;\n"},
    {"mega_newer_style_protein", format(kImportMega),
     "#MEGA\n!Title Small;\n!Format DataType=Protein NTaxa=2;\n!Description two rows;\n"
     "#one MK\"inner\"V\n\"between\"#two MRV\n",
     "\nBegin data;\n[!Title:Small;\n]\n\n[!Description: two rows\n]\n\tDimensions ntax=2 nchar=3;\n"
     "\tFormat datatype=protein gap=- missing=? matchchar=.;\n\tMatrix\none  MK[inner]V\n[between]two  MRV\n"
     "\t;\nEnd;\n"},
    {"mega_question_equates_missing", format(kImportMega),
     "#MEGA\n!Title q;\n!Format Missing=N;\n#a AC?N\n#b ACGT\n",
     "\nBegin data;\n[!Title:q;\n]\n\tDimensions ntax=2 nchar=4;\n"
     "\tFormat datatype=nucleotide gap=- missing=N matchchar=. equate=\"?=N\";\n\tMatrix\na  AC?N\nb  "
     "ACGT\n\t;\nEnd;\n"},
    {"mega_older_style", format(kImportMega), "#MEGA\nTITLE: old file\n  a note\n#a ACG?\n#b AC\nGT\n",
     "\nBegin data;\n[!Title:old file\n  a note\n]\n\tDimensions ntax=2 nchar=4;\n"
     "\tFormat datatype=nucleotide gap=- missing=? matchchar=.;\n\tMatrix\na  ACG?\nb  AC\nGT\n\t;\nEnd;\n"},
};

// Compares the whole text, so a change in a reader's spacing or order of commands fails here too.
// The expectations are not fatal, and one broken case does not hide the ones after it.
TEST_F(ImportReaderTest, ConvertsWellFormedFiles) {
    for (const GoodCase& c : kGoodCases) {
        SCOPED_TRACE(c.name);
        gLines.clear();
        // Starts at a failing value, so a zero can only come from the reader.
        int result = -1;
        std::string nexus = convert(c.settings, c.file, &result);
        EXPECT_EQ(result, 0) << captured();
        EXPECT_EQ(nexus, c.nexus);
    }
}

// FASTA states are taken a run at a time; a run stops at whatever the
// record loop must see itself (a blank, a control character, ';' and the
// rest of its line, '>'), and rows longer than the reader's chunk of states
// go out whole.
TEST_F(ImportReaderTest, FastaStatesOfLongRecordsAndWhatStopsARun) {
    // The two patterns repeat after 4 and 5 states, so a piece that is dropped, doubled or taken
    // from the wrong place changes the row or its length. The count 20011 is a multiple of neither
    // period nor of the line width 61, which leaves a last line of 3 states.
    std::string a, b;
    for (int i = 0; i < 20011; ++i) {
        a += "ACGT"[i % 4];
        b += "TGCA-"[i % 5];
    }
    std::string file = ">a\n";
    // The offset grows by 61, which leaves 1 when divided by 3, so every third line ends in CR LF,
    // beginning with the first: offsets 0 and 183 do, 61 and 122 do not. Runs thus stop at both
    // kinds of line end within one record.
    for (size_t i = 0; i < a.size(); i += 61)
        file += a.substr(i, 61) + (i % 3 == 0 ? "\r\n" : "\n");
    // The same states of b with a blank, a tab, a control character, a
    // comment to the end of its line and a record start that ends the row.
    file += ">b\n" + b.substr(0, 7) + " " + b.substr(7, 5) + "\t" + b.substr(12, 3) + "\x01" +
            b.substr(15, 9000) + ";ACGT ignored\n" + b.substr(9015) + ">c\n" + a + "\n";
    int result = -1;
    const std::string nexus = convert(format(kImportFasta), file, &result);
    EXPECT_EQ(result, 0) << captured();
    // The rows of a and c must come out the same although one was cut into lines and the other was
    // not.
    EXPECT_EQ(nexus, "Begin data;\n\tDimensions ntax=3 nchar=20011;\n\tFormat datatype=nucleotide gap=- "
                     "missing=?;\n\tMatrix\na " +
                         a + "\nb " + b + "\nc " + a + "\n\t;\nEnd;\n");
}

// The result is compared only as zero or not zero, so a reader may return any nonzero value for a
// failure. The message may be any part of one reported line; the cases use an error number where
// that is enough and the wording where a position or name matters.
struct BadCase {
    const char* name;
    Settings settings;
    const char* file;
    const char* message; // text the output must hold
    int result;          // 0: a complaint that does not stop the import
};

// Taxa and characters in messages count from 1: in "t ACJT" the J is character 3 of taxon 1. Error
// 114 is the one for text that ends too soon, and a PHYLIP row meets it even with all its states
// present if the final line break is absent. The MEGA count cases have two taxa of two sites: the
// first declares 5 and 3 and looks for the complaint about sites, the second declares only the
// taxa.
const BadCase kBadCases[] = {
    {"phylip_no_counts", relaxed(), "x y\na AC\n", "Error(#902)", 1},
    {"phylip_zero_taxa", relaxed(), "0 4\n", "relaxed PHYLIP file", 1},
    {"phylip_letter_outside_set", relaxed(), "1 4\nt ACJT\n",
     "Invalid character state 'J' for taxon 1 character 3", 1},
    {"phylip_no_final_line_break", relaxed(), "1 4\nt ACGT", "Error(#114)", 1},
    {"phylip_truncated", phylip(), "2 4\na         ACGT\nb         AC", "Error(#114)", 1},
    {"phylip_options_on_first_line", relaxed(), "1 2 I\nt AC\n", "PHYLIP options on the first line", 0},
    {"phylip_invalid_symbol_warning", relaxed(), "1 2\nt A*\n", "(first is '*')", 0},
    {"distance_not_a_number",
     {kImportRelPhylip, kImportDistance, false, kDMatrixLower},
     "2\na\nb x\n",
     "Invalid distance value: x",
     1},
    {"fasta_text_outside_records", format(kImportFasta), "ACGT\n", "as a FASTA file", 1},
    {"fasta_empty", format(kImportFasta), "", "as a FASTA file", 1},
    {"fasta_only_comments", format(kImportFasta), ";one\n;two\n", "as a FASTA file", 1},
    {"fasta_shorter", format(kImportFasta), ">a\nACGT\n>b\nACG\n", "Sequence \"b\" is shorter than", 1},
    {"fasta_longer", format(kImportFasta), ">a\nACGT\n>b\nACGTA\n", "Sequence \"b\" is longer than", 1},
    {"fasta_cut_header", format(kImportFasta), ">a desc", "Error(#114)", 1},
    {"pir_mixed_kinds", format(kImportPIR), ">P1;a\nd\nMK*\n>D1;b\nd\nAC*\n", "Error(#911)", 1},
    {"pir_unknown_kind", format(kImportPIR), ">X1;a\nd\nMK*\n", "Unsupported NBRF/PIR format: X", 1},
    {"pir_no_semicolon", format(kImportPIR), ">P1 a", "Expecting semicolon", 1},
    {"pir_no_end", format(kImportPIR), ">P1;a\nd\nMK", "Error(#114)", 1},
    {"msf_digit_in_row", format(kImportGCG), "MSF: 2 Type: N ..\n\nName: a\n//\na A1\n",
     "Invalid character state '1' for taxon 1 character 2", 1},
    {"msf_no_header", format(kImportGCG), "hello\n", "GCG/MSF", 1},
    {"hennig_single_x", format(kImportHennig86), "x 1 1 a 0;", "Error(#905)", 1},
    {"hennig_bracket_state", format(kImportHennig86), "xread 2 1 a [01]0;", "Invalid character state '['", 1},
    {"hennig_counts_not_numbers", format(kImportHennig86), "xread a b;", "as a Hennig86 file", 1},
    {"hennig_cut_matrix", format(kImportHennig86), "xread 3 1 a 01", "Error(#114)", 1},
    {"text_unclosed_paren", format(kImportText), "a 0(01\n", "Unbalanced '(' for taxon 1", 1},
    {"text_row_length", format(kImportText), "a 01\nb 011\n",
     "Taxon 2 (b) has 3 characters; previous taxa had 2", 1},
    {"text_interleaved_row_length", format(kImportText, kImportStandard, true), "a 01\nb 011\n",
     "has 3 characters in this block", 1},
    {"text_empty", format(kImportTabText), "", "Error(#114)", 1},
    {"mega_no_header", format(kImportMega), "#a ACGT\n", "as a MEGA file", 1},
    {"mega_unterminated_remark", format(kImportMega), "#MEGA\nTITLE: t\n#a AC\"GT\n", "Unterminated quote",
     1},
    {"mega_count_warnings", format(kImportMega),
     "#MEGA\n!Title t;\n!Format NTaxa=5 NSites=3;\n#a AC\n#b GT\n",
     "Warning: Number of sites specified in MEGA format statement does not match file contents.", 0},
    {"mega_taxa_warning", format(kImportMega), "#MEGA\n!Title t;\n!Format NTaxa=5;\n#a AC\n#b GT\n",
     "Warning: Number of taxa specified in MEGA format statement does not match file contents.", 0},
};

TEST_F(ImportReaderTest, ReportsBadFiles) {
    for (const BadCase& c : kBadCases) {
        SCOPED_TRACE(c.name);
        gLines.clear();
        int result = -1;
        // The returned text is ignored on purpose: these cases do not fix what a reader has
        // already written when it stops.
        convert(c.settings, c.file, &result);
        EXPECT_EQ(result != 0, c.result != 0);
        // Checked for the warnings as well, where the import goes on and the message is the only
        // sign of the problem.
        EXPECT_NE(captured().find(c.message), std::string::npos) << captured();
    }
}

} // namespace

namespace {

// A FREQPARS file of n taxa and one locus of two alleles at which taxon t
// has the frequencies t/(n-1) and 1 - t/(n-1): n distinct profiles.
std::string freqparsWithProfiles(int n) {
    // Lays the file out in the order title, counts, taxon names, format, locus. For n = 40 the
    // counts line is "40 1", the names run from t0 to t39 and the format is (A4,40F8.5).
    std::string file = "profiles\n" + std::to_string(n) + " 1\n";
    for (int t = 0; t < n; t++)
        file += "t" + std::to_string(t) + " ";
    // The format must agree with the rows below: A4 covers the four characters of "al1 " and "al2
    // ", and each F8.5 covers one value printed eight columns wide.
    file += "\n(A4," + std::to_string(n) + "F8.5)\nlocus 2\nal1 ";
    std::string second = "al2 ";
    // Both allele rows are filled in one pass, the second held aside until the first is complete,
    // because the file needs one whole row after the other.
    for (int t = 0; t < n; t++) {
        char value[16];
        // Needs n of at least 2, since it divides by n - 1. For n = 40 taxon 1 gets 0.02564 and
        // 0.97436. Neighbouring taxa differ by 1/(n - 1), which at 65 taxa is still about 0.0156,
        // so five decimals keep the profiles distinct.
        std::snprintf(value, sizeof value, "%8.5f", double(t) / (n - 1));
        file += value;
        std::snprintf(value, sizeof value, "%8.5f", 1.0 - double(t) / (n - 1));
        second += value;
    }
    return file + "\n" + second + "\n";
}

// Each distinct profile needs a symbol of its own, so the number of taxa decides how far the
// symbol list is used up. The three sizes show a list that needs both cases of letters, one that
// just does without, and one that is too long.
TEST_F(ImportReaderTest, FreqparsSymbolsAndLimits) {
    int result = -1;
    std::string nexus = convert(format(kImportFreqPars), freqparsWithProfiles(40), &result);
    ASSERT_EQ(result, 0) << captured();
    // 26 small letters and 10 digits serve 36 profiles, so 40 need the capitals A to D as well. As
    // a and A then mean different profiles, respectCase has to appear.
    EXPECT_NE(nexus.find("\tFormat respectCase symbols=\"abcdefghijklmnopqrstuvwxyz0123456789ABCD\";\n"),
              std::string::npos)
        << nexus;
    EXPECT_NE(nexus.find("\tUsertype locus = 40 abcdefghijklmnopqrstuvwxyz0123456789ABCD\n"),
              std::string::npos);

    gLines.clear();
    // Exactly 36 profiles use up the small letters and digits, so no capitals and no respectCase
    // are expected.
    nexus = convert(format(kImportFreqPars), freqparsWithProfiles(36), &result);
    EXPECT_NE(nexus.find("\tFormat symbols=\"abcdefghijklmnopqrstuvwxyz0123456789\";\n"), std::string::npos);

    // Cleared so that the error looked for below can only come from the run with 65 profiles.
    gLines.clear();
    convert(format(kImportFreqPars), freqparsWithProfiles(65), &result);
    EXPECT_NE(result, 0);
    EXPECT_NE(captured().find("Error(#918)"), std::string::npos) << captured();
}

TEST_F(ImportReaderTest, FreqparsErrors) {
    // The first five rows each spoil one item: the taxon count, the locus count, the allele count,
    // the format and a value with an exponent. The sixth promises two alleles but ends after one.
    // The last has an OPTIONS line before the format and must be read without error; its empty
    // message marks it as the good one.
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"t\n0 1\n", "Expecting number of taxa found \"0\""},
        {"t\n2 x\n", "Expecting number of loci found \"x\""},
        {"t\n1 1\na\n(A4,F5.2)\nloc 0\n", "Expecting number of alleles found \"0\""},
        {"t\n1 1\na\n(A4,F5)\nloc 1\n", "Bad format specification: syntax error."},
        {"t\n1 1\na\n(A4,F5.2)\nloc 1\nal1 0.5e1\n", "Data syntax error in real field."},
        {"t\n2 1\na b\n(A4,2F5.2)\nloc 2\nal1  0.50 1.00\n", "Error(#114)"},
        {"t\n1 1\na\nOPTIONS whatever\n(A4,F5.2)\nloc 1\nal1  1.00\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        gLines.clear();
        int result = -1;
        convert(format(kImportFreqPars), c.file, &result);
        // An empty message means that success is expected, any other that the import must fail.
        EXPECT_EQ(result != 0, c.message[0] != '\0');
        // Searching for an empty text succeeds at position 0, so this line holds for the good case
        // without a branch.
        EXPECT_NE(captured().find(c.message), std::string::npos) << captured();
    }
}

} // namespace
