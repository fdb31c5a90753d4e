// The matrix rows of an exported file: labels, cells (single states,
// missing data, gaps, state sets), recoding of multistate characters into
// two-state columns, codon translation and reverse translation, line
// wrapping and interleaved blocks.

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/genetic_codes.h"
#include "src/common/exchange/export.h"
#include "src/common/data/export_labels.h"
#include "src/common/exchange/import_export_settings.h"
#include "zek/base/strings.h"
#include "zek/io/aux_output.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"

namespace {

constexpr size_t kLabelSize = 1024;
constexpr int kTextLabelCap = 32; // simple text: longest label counted up to 32
// The limit counts the leading '#', leaving 49 characters for the name.
constexpr size_t kMegaLabelMax = 50;

bool isOrderedForParsimony(const DataInfo* data, uint32_t c) {
    const uint32_t type = data->charFlags[c] & kCharBasicTypeMask;
    return type == kCharOrdered || type == kCharIrreversible || type == kCharDollo;
}

bool isIncluded(const DataInfo* data, uint32_t c) {
    return (data->charFlags[c] & (kCharExcluded | kCharEliminated)) == 0;
}

// Without stored counts the result is 0, which exportColumnsOf treats like a two-state character:
// one column.
int observedStates(const DataInfo* data, uint32_t c) {
    return data->nObsStates != nullptr ? data->nObsStates[c] : 0;
}

// The symbol written for missing cells.
int exportMissingSymbol(const DataInfo* data) {
    // Fasta uses the letter for an unknown base or residue, in the case of the data's symbols.
    // Standard data have no such letter and fall through to '?'.
    if (exprt.format == kExportFasta && !exprt.translateToAA && !exprt.revtransToDNA) {
        const bool lower = data->symbolCase == 1;
        if (isDataTypeNucleotide(data->dataType)) return lower ? 'n' : 'N';
        if (data->dataType == kDataTypeProtein) return lower ? 'x' : 'X';
    }
    // A translated file needs the symbol of the output alphabet, not of the stored data: DNA
    // written as protein gets 'X'.
    if (exprt.format == kExportFasta && exprt.translateToAA) return 'X';
    if (exprt.format == kExportFasta && exprt.revtransToDNA) return 'N';
    return '?';
}

// Serves one export. writeMatrix fills the input fields, then run derives the format, symbol map,
// label width, separator and units, in that order, before it writes the first row. The cell
// writers rely on all of these being set.
struct MatrixWriter {
    DataInfo* data = nullptr;
    const char* eol = "\n";
    const char* codonTable = nullptr;
    bool recodeOrdered = false, keepUnordered = true, leaveOutOrdered = false;
    MatrixWriteNotes* notes = nullptr;
    int format = 0;
    int missing = '?';
    int map[kStateCodeMapSize] = {};
    // Shifted by one so that index -1, the entry for the gap symbol, is valid. It points into this
    // same object, so a copied writer would refer to the original's map until run sets the pointer
    // again.
    int* codeMap = map + 1;
    // Zero means that labels are not padded and continuation lines are not indented.
    int labelWidth = 0;
    // Zero means that nothing is written between units.
    char separator = 0;
    RevTranLookup revtran{};

    // What a unit of output is: an included character, a codon (three
    // included characters) or an amino acid to reverse-translate.
    std::vector<uint32_t> units;
    // The length of this vector, not of units, is the number of units written: translating 301
    // nucleotides gives 301 entries in units but 100 here.
    std::vector<int> columns; // output columns of each unit (0: left out)

    void put(const char* s) { auxPuts(s); }

    // Hennig86 symbol of state index i.
    int hennigState(int i) {
        // Digits, then lower case, then upper case: state 7 gives '7', 12 gives 'c', 36 gives 'A',
        // and 62 or above gives '@'. The note is raised from index 10 on.
        if (i < 10) return '0' + i;
        notes->moreThan10 = true;
        if (i < 36) return 'a' + (i - 10);
        if (i < 62) return 'A' + (i - 36);
        return '@';
    }

    // One unchanged cell of character c for active taxon t.
    void writeCell(int t, uint32_t c) {
        // Codes below nsym are single states, nsym itself is missing data, and higher codes stand
        // for sets of states. The branches below depend on this order.
        const int code = getXijRaw(data, t, int(c));
        const int nsym = int(data->nsym);
        if (code == kCellGap) {
            auxPutc('-');
        } else if (code == nsym) {
            auxPutc(missing);
        } else if (code < nsym) {
            // Hennig86 gets the state's index as a symbol, whatever symbol the data use for it.
            auxPutc(format == kExportHennig ? hennigState(code) : codeMap[code]);
        } else if (format == kExportHennig) {
            auxPutc(missing);
            notes->multistateTaxa = true;
        } else if (code < kStateCodeMapSize - 1 && codeMap[code] != 0) {
            // A set with a one-letter symbol, such as R for A and G, is written as that letter.
            // The bound in the condition keeps the index inside the map, and a zero entry means
            // that no such letter exists.
            auxPutc(codeMap[code]);
        } else if (format == kExportTabText || format == kExportText || format == kExportNexus) {
            // The cell keeps the brackets it was read with: a polymorphism
            // stays a polymorphism whatever the msTaxa setting.
            const uint64_t mask = getCodeMask(data, code);
            // getXijRaw takes the active taxon number but this call takes the stored one, hence
            // the conversion.
            const bool poly = isPolyCell(data, data->activeToStored[t], int(c));
            // Enough for 64 state symbols and the terminator.
            char states[72];
            stateString(uint32_t(mask), uint32_t(mask >> 32), data->symbols, states);
            auxPutc(poly ? '(' : '{');
            put(states);
            auxPutc(poly ? ')' : '}');
        } else {
            // The remaining formats have no notation for a set, so the cell is lost as missing and
            // the closing messages say so.
            auxPutc(missing);
            notes->multistateTaxa = true;
        }
    }

    // The two-state columns of a recoded character.
    void writeRecoded(int t, uint32_t c, int ncols) {
        // Additive coding: column k is '1' when the state ranks above k. With four observed states
        // there are three columns, so the lowest state gives 000, the third 110 and the highest
        // 111. Each branch must write exactly ncols characters, or the row would no longer line up
        // with the header.
        const int code = getXijRaw(data, t, int(c));
        if (code == kCellGap) {
            for (int k = 0; k < ncols; k++)
                auxPutc('-');
            return;
        }
        uint64_t mask = getCodeMask(data, code);
        const uint64_t observed = data->obsStates != nullptr ? data->obsStates[c] : mask;
        // Also catches a cell with no observed state. An empty mask must not go further, because
        // counting its zero bits gives 64, an invalid shift in rank.
        if (code == int(data->nsym) || (mask & observed) == 0) {
            for (int k = 0; k < ncols; k++)
                auxPutc(missing);
            return;
        }
        mask &= observed;
        // States are ranked among the character's observed states.
        auto rank = [&](int bit) { return std::popcount(observed & ((uint64_t(1) << bit) - 1)); };
        // Ranks close the holes between observed states: with states 0, 2 and 5 observed, state 5
        // has rank 2, which fits the two columns.
        const int lo = rank(std::countr_zero(mask));
        const int hi = rank(63 - std::countl_zero(mask));
        const bool several = std::popcount(mask) > 1;
        // PHYLIP reads 'b' as both states present. Uncertain cells, and the other formats, get the
        // missing symbol instead.
        const bool poly = several && format == kExportPhylip && isPolymorphicMST(data, t, int(c));
        // Columns below the lowest state and from the highest one on are certain; those between
        // depend on which state is true. A cell with ranks 1 and 3 in three columns gives '1'
        // followed by two uncertain symbols.
        for (int k = 0; k < ncols; k++) {
            if (k < lo)
                auxPutc('1');
            else if (k >= hi)
                auxPutc('0');
            else
                auxPutc(poly ? 'b' : missing);
        }
    }

    // u is the position in units of the codon's first nucleotide. The three are consecutive among
    // included characters, so an excluded character between them in the matrix is skipped over.
    void writeCodon(int t, size_t u) {
        int x[3];
        int gaps = 0;
        bool ambiguous = false;
        for (int p = 0; p < 3; p++) {
            x[p] = getXijRaw(data, t, int(units[u + size_t(p)]));
            // Gaps are counted apart from other cells. A code of 4 or more, or one outside the
            // single states, is no plain base and could not index the codon table.
            if (x[p] == kCellGap)
                gaps++;
            else if (x[p] >= 4 || x[p] >= int(data->nsym))
                ambiguous = true;
        }
        // Three gaps are a true gap in the protein. One or two make the codon missing, and this
        // test comes first, so a codon with both a gap and an ambiguity is counted as gapped.
        if (gaps == 3) {
            auxPutc('-');
        } else if (gaps > 0) {
            auxPutc(missing);
            notes->gappedCodons++;
        } else if (ambiguous) {
            auxPutc(missing);
            notes->ambiguousCodons++;
        } else {
            // The three bases are digits in base 4: states 2, 0, 3 give 32 + 0 + 3 = 35, and the
            // largest index is 63. A stop codon is counted but still written as '*'.
            const char aa = codonTable[16 * x[0] + 4 * x[1] + x[2]];
            if (aa == '*') notes->stopCodons++;
            auxPutc(aa);
        }
    }

    // Writes four characters in each branch, a blank and a triplet, which is the width setUnits
    // and writeUnit report.
    void writeReverse(int t, uint32_t c) {
        const int code = getXijRaw(data, t, int(c));
        auxPutc(' ');
        if (code == kCellGap) {
            put("---");
            return;
        }
        if (code == int(data->nsym)) {
            for (int p = 0; p < 3; p++)
                auxPutc(missing);
            return;
        }
        const uint64_t mask = getCodeMask(data, code);
        uint8_t bases[3] = {0, 0, 0};
        bool known = true;
        // Collects the possible bases for each codon position over all states of the cell. States
        // that map to GAY and AAY together give RAY. This can admit codons that belong to neither
        // state.
        for (int s = 0; s < 64 && known; s++) {
            if (!(mask & (uint64_t(1) << s))) continue;
            // One state without bases makes the whole cell NNN, even if other states in it do have
            // codons.
            if (s >= 64 || (revtran.bases[0][s] | revtran.bases[1][s] | revtran.bases[2][s]) == 0) {
                known = false;
                break;
            }
            for (int p = 0; p < 3; p++)
                bases[p] = uint8_t(bases[p] | revtran.bases[p][s]);
        }
        if (!known) {
            put("NNN");
            return;
        }
        for (int p = 0; p < 3; p++)
            auxPutc(dnaBitsToCode(bases[p]));
    }

    // The label as the format writes it.
    void writeLabel(int t) {
        // Fasta and Hennig86 put the label on a line of its own; the other formats leave the
        // position on the line where the states follow.
        const char* raw = getTaxLabel(data, t);
        char label[kLabelSize];
        switch (format) {
        case kExportPhylip:
            // Strict PHYLIP takes the name from the first ten columns, so a short name must be
            // padded to exactly that width.
            auxPrintf("%-*s", labelWidth, phylipLabel(raw, false, true, label, sizeof label));
            break;
        case kExportRelPhylip:
            auxPrintf("%-*s", labelWidth, phylipLabel(raw, true, false, label, sizeof label));
            break;
        case kExportFasta: {
            std::string s(raw);
            // Many Fasta readers end the name at the first blank, which would cut a two-word
            // label.
            std::replace(s.begin(), s.end(), ' ', '_');
            auxMPuts(">", s.c_str(), eol, nullptr);
            break;
        }
        case kExportHennig:
            auxMPuts(hennigLabel(raw, label, sizeof label), eol, nullptr);
            break;
        case kExportTabText:
            auxMPuts(raw, "\t", nullptr);
            break;
        case kExportText: {
            std::string s(raw);
            std::replace(s.begin(), s.end(), ' ', '_');
            // The width pads but does not cut: a 40-character label in a column of 33 is written
            // in full.
            auxPrintf("%-*s", labelWidth, s.c_str());
            // A label as long as the column would run into the states.
            if (int(s.size()) >= labelWidth) auxPutc(' ');
            break;
        }
        case kExportNexus:
            auxPrintf("%-*s", labelWidth, nexusizeString(raw, label, sizeof label));
            break;
        case kExportMega: {
            std::string s = std::string("#") + raw;
            // Cut with the '#' already in place, so that the limit applies to what is written.
            if (s.size() > kMegaLabelMax) s.resize(kMegaLabelMax);
            std::replace(s.begin(), s.end(), ' ', '_');
            auxPrintf("%-*s", labelWidth, s.c_str());
            break;
        }
        default:
            break;
        }
    }

    void setLabelWidth() {
        uint32_t longest = 0;
        uint32_t longestNexus = 0;
        for (uint32_t t = 0; t < data->nActive; t++) {
            const char* raw = getTaxLabel(data, int(t));
            longest = std::max(longest, uint32_t(std::strlen(raw)));
            char label[kLabelSize];
            // Nexus labels are measured in their quoted form, since quoting can make them longer
            // than the raw text.
            longestNexus =
                std::max(longestNexus, uint32_t(std::strlen(nexusizeString(raw, label, sizeof label))));
        }
        switch (format) {
        case kExportPhylip:
            labelWidth = 10;
            break;
        case kExportRelPhylip:
        case kExportMega:
            // Two columns more than the longest raw label. In MEGA the leading '#' takes one of
            // them, which still leaves a blank before the states.
            labelWidth = int(longest) + 2;
            break;
        case kExportText:
            // A longest label of 20 gives width 21; one of 40 is counted as 32 and gives 33, so
            // that one long name does not push all rows to the right.
            labelWidth = int(std::min<uint32_t>(longest, kTextLabelCap)) + 1;
            break;
        case kExportNexus:
            labelWidth = int(longestNexus) + 2;
            break;
        default:
            labelWidth = 0;
            break;
        }
    }

    // Hennig86 cells are separated by blanks when a recoded (or state-tree)
    // character may give several columns.
    void setSeparator() {
        separator = format == kExportTabText ? '\t' : 0;
        if (format != kExportHennig) return;
        bool hasCSTree = false;
        bool multistateOrdered = false;
        for (uint32_t c = 0; c < data->nchar; c++) {
            if (!isIncluded(data, c)) continue;
            const uint32_t flags = data->charFlags[c];
            if (flags & kCharStateTree) hasCSTree = true;
            const uint32_t type = flags & kCharBasicTypeMask;
            if (observedStates(data, c) > 2 && type != kCharUnordered && type != kCharStepMatrix)
                multistateOrdered = true;
        }
        // The blank goes between characters, not inside one: a recoded character's columns stay
        // together, as in "0 110 1". Without a multistate ordered character the states are written
        // side by side.
        if (multistateOrdered && (recodeOrdered || hasCSTree)) separator = ' ';
    }

    // Fills units and columns; 1 after the state-tree error.
    int setUnits() {
        for (uint32_t c = 0; c < data->nchar; c++) {
            if (!isIncluded(data, c)) continue;
            // Reverse translation works on amino acids alone, matching the count doExportCmd put
            // in the header.
            if (exprt.revtransToDNA && !(data->charFlags[c] & kCharAminoAcid)) continue;
            units.push_back(c);
        }
        if (exprt.translateToAA) {
            // The division drops one or two nucleotides left over at the end. No per-character
            // widths are needed, so the loop below is skipped.
            columns.assign(units.size() / 3, 1);
            return 0;
        }
        for (uint32_t c : units) {
            if (exprt.revtransToDNA) {
                // A blank and three bases.
                columns.push_back(4);
                continue;
            }
            const int n = exportColumnsOf(data, c, recodeOrdered, keepUnordered, leaveOutOrdered);
            // Recoding ranks states along a line, which a branching state tree does not follow.
            // Such a character is still accepted when it makes a single column.
            if (n > 1 && (data->charFlags[c] & kCharStateTree))
                return errorMsg(0,
                                "Exporting of character-state tree characters is not currently supported.");
            // A zero is stored too, so that columns[u] keeps describing units[u].
            columns.push_back(n);
        }
        return 0;
    }

    // Writes unit u of taxon t; the number of output characters.
    int writeUnit(int t, size_t u) {
        // Here u counts codons, so its first nucleotide is at 3 * u.
        if (exprt.translateToAA) {
            writeCodon(t, u * 3);
            return 1;
        }
        const uint32_t c = units[u];
        if (exprt.revtransToDNA) {
            writeReverse(t, c);
            return 4;
        }
        // run skips units with zero columns before calling; without that, a left-out character
        // would be written as an ordinary cell.
        const int n = columns[u];
        if (n > 1)
            writeRecoded(t, c, n);
        else
            writeCell(t, c);
        return n;
    }

    int run() {
        format = exprt.format;
        missing = exportMissingSymbol(data);
        initStateCodeMap(data, map + 1);
        codeMap = map + 1;
        if (exprt.revtransToDNA && initRevTranLookup(&revtran, data) != 0) return 1;
        setLabelWidth();
        setSeparator();
        if (setUnits() != 0) return 1;

        const size_t nUnits = columns.size();
        const bool translating = exprt.translateToAA || exprt.revtransToDNA;
        // Translated sequences are written as one long line per taxon, neither interleaved nor
        // wrapped.
        const bool interleaved = exprt.interleaved && !translating;
        // Zero or a negative setting means no limit.
        const long width = exprt.charsPerLine > 0 ? exprt.charsPerLine : LONG_MAX;
        // The PHYLIP formats name the taxa in the first block alone; later blocks start directly
        // with the states.
        const bool labelledBlocks = format != kExportPhylip && format != kExportRelPhylip;
        size_t start = 0;
        for (int block = 0;; block++) {
            // Where a line breaks depends on the unit widths alone, which are the same for each
            // taxon, so all rows of a block stop at the same unit and the last row's end serves
            // for all.
            size_t end = start;
            for (uint32_t t = 0; t < data->nActive; t++) {
                // An interruption is noticed between taxa. The 1 returned makes doExportCmd
                // abandon the file instead of renaming a partial one.
                if (gAborted_.load() != 0) return 1;
                if (block == 0 || labelledBlocks) writeLabel(int(t));
                if (auxFileError()) return 1;
                long count = 0;
                bool wrote = false;
                bool lineStart = true;
                size_t u = start;
                for (; u < nUnits; u++) {
                    if (columns[u] == 0) continue;
                    // The first line of a row already has its label. The indent waits until
                    // another unit is due, so a row that ends exactly at a line break leaves no
                    // line of blanks.
                    if (lineStart && wrote && labelWidth > 0) {
                        // A continuation line of the row.
                        for (int i = 0; i < labelWidth; i++)
                            auxPutc(' ');
                    }
                    if (separator != 0 && !lineStart) auxPutc(separator);
                    // A unit is not split between lines, so a line can exceed the limit: at 59 of
                    // 60, a three-column character brings it to 62 before the break.
                    count += writeUnit(int(t), u);
                    wrote = true;
                    lineStart = false;
                    if (!translating && count >= width) {
                        if (interleaved) {
                            // Step past the unit just written, or the next block would repeat it.
                            u++;
                            break;
                        }
                        put(eol);
                        count = 0;
                        lineStart = true;
                    }
                }
                // A row whose last unit filled the line has already been ended: 120 columns at 60
                // per line get two line breaks, not three. A row in which nothing was written
                // still gets its break.
                if (!(count == 0 && wrote)) put(eol);
                end = u;
            }
            // A block that wrote nothing (no rows) cannot be followed by one
            // that would.
            if (!interleaved || end >= nUnits || end == start) break;
            // Units left out at the end of the block do not start another.
            size_t next = end;
            // Looks ahead so that trailing left-out characters do not produce a block of labels
            // without states.
            while (next < nUnits && columns[next] == 0)
                next++;
            if (next >= nUnits) break;
            // An empty line separates the blocks.
            put(eol);
            start = end;
        }
        if (exprt.translateToAA) {
            // The counts add up over all taxa, so one codon position with a stop in five taxa
            // counts five times.
            if (notes->stopCodons != 0)
                myprintf(
                    "\nNote: %d stop codons were created during translation.  Are you sure you're using the "
                    "right genetic code?\n",
                    notes->stopCodons);
            if (notes->ambiguousCodons != 0)
                myprintf(
                    "\nNote: %d triplet%s containing DNA ambiguity codes were not translated to amino acids "
                    "and have been exported as 'missing'.",
                    notes->ambiguousCodons, notes->ambiguousCodons == 1 ? "" : "s");
            if (notes->gappedCodons != 0)
                myprintf(
                    "\nNote: %d triplet%s containing either 1 or 2 gap characters (rather than 3) have been "
                    "converted to 'missing'.",
                    notes->gappedCodons, notes->gappedCodons == 1 ? "" : "s");
        }
        // Catches a failure in the last row, after which the loop makes no further check.
        return auxFileError() ? 1 : 0;
    }
};

} // namespace

// map must point one element past the start of an array of kStateCodeMapSize, since indices from
// -1 to kStateCodeMapSize - 2 are written.
void initStateCodeMap(const DataInfo* data, int* map) {
    const int nsym = int(data->nsym);
    map[-1] = data->gapSym;
    for (int i = 0; i < nsym; i++)
        map[i] = static_cast<unsigned char>(data->symbols[i]);
    // A '?' stands in when the data define no missing symbol.
    map[nsym] = data->missingSym != 0 ? data->missingSym : '?';
    const int codes = int(numStateCodes(data));
    for (int code = nsym + 1; code < kStateCodeMapSize - 1; code++) {
        // Codes the data do not use are cleared, so that each entry has a defined value.
        if (code >= codes) {
            map[code] = 0;
            continue;
        }
        const uint64_t mask = getCodeMask(data, code);
        // Holds the single symbol for a set of states. writeCell reads zero as no such symbol and
        // then turns to brackets or missing.
        map[code] = statesToEquate(uint32_t(mask), uint32_t(mask >> 32), data->symbols, -1, data);
    }
}

// Gives 0 for a character left out, 1 for an unchanged one and more for a recoded one. The header
// count and the writer both call it, so they must pass the same three decisions.
int exportColumnsOf(const DataInfo* data, uint32_t c, bool recodeOrdered, bool keepUnordered,
                    bool leaveOutOrdered) {
    if (data->dataType != kDataTypeStandard) return 1;
    const int states = observedStates(data, c);
    // Two or fewer states already fit a two-state column, so the settings for multistate
    // characters do not apply.
    if (states <= 2) return 1;
    if (isOrderedForParsimony(data, c)) {
        // Recoding is tested first: four observed states give three columns even when
        // leaveOutOrdered is set.
        if (recodeOrdered) return states - 1;
        return leaveOutOrdered ? 0 : 1;
    }
    return keepUnordered ? 1 : 0;
}

// Clears notes first, so the caller's earlier values are lost. codonTable may be null unless
// translation is on, because writeCodon is its sole reader. Returns 0 when the whole matrix was
// written; the stream stays open for the caller's closing text.
int writeMatrix(DataInfo* data, const char* eol, const char* codonTable, bool recodeOrdered,
                bool keepUnordered, bool leaveOutOrdered, MatrixWriteNotes* notes) {
    *notes = MatrixWriteNotes{};
    MatrixWriter writer;
    writer.data = data;
    writer.eol = eol;
    writer.codonTable = codonTable;
    writer.recodeOrdered = recodeOrdered;
    writer.keepUnordered = keepUnordered;
    writer.leaveOutOrdered = leaveOutOrdered;
    writer.notes = notes;
    return writer.run();
}
