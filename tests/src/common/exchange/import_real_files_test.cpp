// Real files written by other programs: the NEXUS matrix a reader writes has
// the names and cells of the source, as an independent reading of the source
// in this test finds them.

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../data/data_test_environment.h"
#include "src/common/exchange/import_export_settings.h"
#include "src/common/exchange/import_readers.h"
#include "zek/io/aux_output.h"
#include "zek/io/stream.h"
#include "test_paths.h"

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>; // label, states

// Must keep its final slash, because the file names are appended directly.
const std::string kFiles = std::string(VORN_TEST_DATA_DIR) + "/../e2e/cases/exchange_files/";

// Opened in binary so that the line ends arrive as they are in the file. A file that cannot be
// opened gives an empty string, which then shows up as a wrong number of rows in the test.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Takes out tabs, CR and line breaks too, so a row's cells compare equal however they were
// grouped. The cast is needed because isspace is undefined for negative char values.
std::string withoutBlanks(const std::string& s) {
    std::string out;
    for (char c : s)
        if (!std::isspace(static_cast<unsigned char>(c))) out.push_back(c);
    return out;
}

// The rows of the first matrix of a NEXUS text; interleaved blocks are joined
// by label.  Labels are given unquoted.
Rows nexusRows(const std::string& nexus) {
    Rows rows;
    size_t start = nexus.find("\tMatrix\n");
    size_t end = nexus.find("\t;\n", start);
    if (start == std::string::npos || end == std::string::npos) return rows;
    // The 8 is the length of "\tMatrix\n". The end lies at the tab before the semicolon, so the
    // last row keeps its line break.
    std::istringstream lines(nexus.substr(start + 8, end - start - 8));
    std::string line;
    while (std::getline(lines, line)) {
        // MSF rows are indented to align their labels on the right, so the label may start after
        // blanks. A line with no other character separates two blocks.
        size_t p = line.find_first_not_of(' ');
        if (p == std::string::npos) continue;
        std::string label;
        // Inside quotes two apostrophes stand for one, so 'it''s' gives it's; a single one ends
        // the label, and p is left just behind it, where the states begin.
        if (line[p] == '\'') {
            for (p++; p < line.size(); p++) {
                if (line[p] == '\'') {
                    if (p + 1 < line.size() && line[p + 1] == '\'') {
                        label.push_back('\'');
                        p++;
                        continue;
                    }
                    p++;
                    break;
                }
                label.push_back(line[p]);
            }
        } else {
            // On a line without a blank q is npos: the label then takes the rest of the line, and
            // the size test below gives empty states.
            size_t q = line.find(' ', p);
            label = line.substr(p, q - p);
            p = q;
        }
        std::string states = p < line.size() ? withoutBlanks(line.substr(p)) : std::string();
        // Labels must be unique within a matrix, since rows with equal labels are joined into one.
        // The order is that of the first block.
        bool found = false;
        for (auto& row : rows)
            if (row.first == label) {
                row.second += states;
                found = true;
            }
        if (!found) rows.emplace_back(label, states);
    }
    return rows;
}

// Independent readings of the sources.
Rows fastaRows(const std::string& text) {
    Rows rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] == '>') {
            // For ">one first" the blank is at 4, so 3 characters from position 1 give "one".
            // Without a blank the count becomes huge and substr stops at the end of the line.
            rows.emplace_back(line.substr(1, line.find(' ') - 1), "");
        } else if (!rows.empty()) {
            rows.back().second += withoutBlanks(line);
        }
    }
    return rows;
}

// PHYLIP with strict (10-character) or relaxed labels, interleaved or not.
Rows phylipRows(const std::string& text, bool relaxed) {
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    int ntax = 0, nchar = 0;
    std::istringstream(line) >> ntax >> nchar;
    Rows rows;
    // The first ntax lines that are not blank carry labels; later ones go to the rows in turn.
    // With 7 taxa the eighth such line continues row 0 and the fifteenth does so again. A
    // sequential file therefore has to hold each row on one line.
    int next = 0;
    while (std::getline(lines, line)) {
        if (withoutBlanks(line).empty()) continue;
        if (int(rows.size()) < ntax) {
            std::string label, rest;
            if (relaxed) {
                // Needs a blank behind the label, because substr throws when given npos as its
                // start.
                size_t q = line.find(' ');
                label = line.substr(0, q);
                rest = line.substr(q);
            } else {
                // Needs at least 10 characters on the line, as the states are taken from position
                // 10 on. Blanks that pad the label are removed, blanks within it stay.
                label = line.substr(0, 10);
                label.erase(label.find_last_not_of(' ') + 1);
                rest = line.substr(10);
            }
            rows.emplace_back(label, withoutBlanks(rest));
        } else {
            rows[size_t(next)].second += withoutBlanks(line);
            next = (next + 1) % ntax;
        }
    }
    // Checks this reading against the file's own count, so a mistake here is not blamed on the
    // reader under test.
    for (auto& row : rows)
        EXPECT_EQ(int(row.second.size()), nchar) << row.first;
    return rows;
}

// The data rows of an NBRF/PIR file: name after the ';', sequence to the '*'.
Rows pirRows(const std::string& text) {
    Rows rows;
    size_t p = 0;
    while ((p = text.find('>', p)) != std::string::npos) {
        // In ">P1;s1\ndesc\nMK*" the name lies between the semicolon at 3 and the line end at 6,
        // the description ends at 11, and the sequence runs from 12 up to the star at 14. The
        // search for the next record resumes at the star.
        size_t semi = text.find(';', p);
        size_t eol = text.find('\n', semi);
        std::string name = text.substr(semi + 1, eol - semi - 1);
        size_t seqStart = text.find('\n', eol + 1) + 1;
        size_t star = text.find('*', seqStart);
        rows.emplace_back(withoutBlanks(name), withoutBlanks(text.substr(seqStart, star - seqStart)));
        p = star;
    }
    return rows;
}

class RealFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Output lines are dropped, so a failed import shows only through the reader's result.
        ASSERT_TRUE(env_.start([](const char*) {}));
    }
    void TearDown() override { env_.stop(); }

    std::string convert(int format, const std::string& file, bool interleaved,
                        int dataType = kImportNucleotide) {
        imprt.format = format;
        imprt.dataType = dataType;
        imprt.interleaved = interleaved;
        imprt.gapSymbol = '-';
        imprt.missSymbol = '?';
        imprt.identSymbol = '.';
        InputInfo* previous = getActiveInput();
        InputInfo input{};
        input.text = createResizText(64, false);
        std::string content = slurp(kFiles + file);
        appendResizText(input.text, content.data(), uint32_t(content.size()));
        input.inMemory = true;
        input.lineEnding = kLineEndLF;
        initInputStatus(&input);
        ResizText* out = createResizText(4096, false);
        using Reader = int (*)(ResizText*);
        // Both PHYLIP formats fall through to importPhylip, which has to learn from imprt.format
        // whether labels are strict. An unlisted format would end up there too.
        Reader reader = format == kImportFasta  ? importFasta
                        : format == kImportPIR  ? importPIR
                        : format == kImportGCG  ? importGCG
                        : format == kImportMega ? importMega
                                                : importPhylip;
        EXPECT_EQ(reader(out), 0) << file;
        std::string text(getResizTextBuffer(out), getResizTextLength(out));
        destroyResizText(out);
        setActiveInput(previous);
        destroyResizText(input.text);
        return text;
    }

    DataTestEnvironment env_;
};

TEST_F(RealFileTest, CellsAndNamesEqualTheSources) {
    const Rows strict = phylipRows(slurp(kFiles + "phylip_interleaved.phy"), false);
    // Fatal, because strict is the reference for the files below and is indexed by their row
    // numbers; each of them is checked for the same 7 rows first.
    ASSERT_EQ(strict.size(), 7u);
    EXPECT_EQ(nexusRows(convert(kImportPhylip, "phylip_interleaved.phy", true)), strict);

    const Rows sequential = phylipRows(slurp(kFiles + "phylip_sequential.phy"), false);
    ASSERT_EQ(sequential.size(), 5u);
    EXPECT_EQ(nexusRows(convert(kImportPhylip, "phylip_sequential.phy", false)), sequential);

    const Rows relaxed = phylipRows(slurp(kFiles + "biopython_relaxed.phy"), true);
    ASSERT_EQ(relaxed.size(), 7u);
    EXPECT_EQ(nexusRows(convert(kImportRelPhylip, "biopython_relaxed.phy", true)), relaxed);

    // The other files hold the same alignment under the same names.
    const Rows fasta = fastaRows(slurp(kFiles + "biopython.fas"));
    ASSERT_EQ(fasta.size(), 7u);
    // Compares the cells with the strict PHYLIP reading before the reader runs, which ties the two
    // independent readings to each other.
    for (size_t i = 0; i < fasta.size(); i++)
        EXPECT_EQ(fasta[i].second, strict[i].second);
    EXPECT_EQ(nexusRows(convert(kImportFasta, "biopython.fas", false)), fasta);

    const Rows pir = pirRows(slurp(kFiles + "emboss.pir"));
    ASSERT_EQ(pir.size(), 7u);
    EXPECT_EQ(nexusRows(convert(kImportPIR, "emboss.pir", false)), pir);

    // MSF and MEGA rename or cut some names; the cells are the alignment's.
    for (auto [format, file] :
         {std::pair{int(kImportGCG), "emboss.msf"}, std::pair{int(kImportMega), "emboss.meg"}}) {
        SCOPED_TRACE(file);
        // Only the MEGA file is read as interleaved; nexusRows joins the blocks of either output
        // by label.
        Rows rows = nexusRows(convert(format, file, format == kImportMega));
        ASSERT_EQ(rows.size(), 7u);
        for (size_t i = 0; i < rows.size(); i++) {
            // The MEGA file writes a state equal to the first row's as '.'.
            std::string& cells = rows[i].second;
            // With ACGT as the first row, "..A." becomes ACAT. The first row is handled first and
            // keeps its cells. A dot in the MSF output stays, because importGCG declares it as the
            // gap symbol. The second bound keeps a row longer than the first from reading past its
            // end; the comparison below then reports the difference.
            for (size_t c = 0; c < cells.size() && c < rows[0].second.size(); c++)
                if (cells[c] == '.' && format == kImportMega) cells[c] = rows[0].second[c];
            EXPECT_EQ(cells, strict[i].second);
        }
    }
}

} // namespace
