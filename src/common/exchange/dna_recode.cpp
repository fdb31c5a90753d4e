// DnaRecode: rewrites the active DNA matrix in place, reducing each
// nucleotide to purine or pyrimidine (RY) or each codon to a degenerate
// codon that hides synonymous differences (deg13, degFull, degRY, regier).
//
// Nucleotide sets are 4-bit masks A=1, C=2, G=4, T=8.  The recoding table
// has 4096 entries indexed by (first << 8) | (second << 4) | third; an entry
// holds the new sets in the same layout (RY uses entries 1 to 15).

#include "src/common/exchange/dna_recode.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "src/common/data/char_status.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/genetic_codes.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/raw_patterns.h"
#include "src/common/data/status_settings.h"
#include "src/common/exchange/exchange_commands.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/thread/command_thread.h"

namespace {

// One bit per base, so sets are joined with | and tested with &; kN has all four bits set.
constexpr uint16_t kA = 1, kC = 2, kG = 4, kT = 8, kN = 15;
// Indexed by the scheme value, so the names must stay in the order of the scheme constants.
constexpr const char* kSchemeNames[] = {"RY", "deg13", "degFull", "degRY", "regier"};

// The masks 1 .. 15 in the order the tables print them: A C M G R S V T W Y H K D B N.
constexpr uint16_t kPrintOrder[15] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// TTA, for example, packs to (8 << 8) | (8 << 4) | 1 = 2177. Each argument must fit in 4 bits or
// it would spill into its neighbour.
uint16_t entry(uint16_t a, uint16_t b, uint16_t c) {
    return uint16_t((a << 8) | (b << 4) | c);
}
// Inverts dnaBitsToCode by trying each mask in turn. A letter that matches none gives 0, the empty
// set.
uint16_t maskOfLetter(char ch) {
    for (uint16_t m = 0; m < 16; m++)
        if (dnaBitsToCode(m) == ch) return m;
    return 0;
}
uint16_t baseMask(int index) {
    return uint16_t(1u << index);
}

// Codon tables of the genetic-code schemes: new sets of each unambiguous
// codon (codon index 16*b1 + 4*b2 + b3, bases A C G T).
void buildCodonMap(int scheme, const char* code, uint16_t newSets[64][3]) {
    for (int codon = 0; codon < 64; codon++) {
        const char aa = code[codon];
        // Two bits per base: codon 60 is 3, 3, 0, that is TTA.
        const int b[3] = {codon >> 4, (codon >> 2) & 3, codon & 3};
        uint16_t sets[3] = {0, 0, 0};
        if (scheme == kRecodeDeg13) {
            // Synonymous codons that share the second position.
            for (int other = 0; other < 64; other++) {
                // Under the standard code TTA (Leu) collects C and T at the first position and all
                // four bases at the third, giving YTN. The test on the second position keeps the
                // two serine groups apart: TCA becomes TCN and does not take in AGY.
                if (code[other] != aa || ((other >> 2) & 3) != b[1]) continue;
                sets[0] |= baseMask(other >> 4);
                sets[2] |= baseMask(other & 3);
            }
            sets[1] = baseMask(b[1]);
        } else {
            // Bases seen at each position over all codons of this amino acid, whatever their
            // second base. The codon itself is among them, so no set is empty.
            uint16_t present[3] = {0, 0, 0};
            for (int other = 0; other < 64; other++) {
                if (code[other] != aa) continue;
                present[0] |= baseMask(other >> 4);
                present[1] |= baseMask((other >> 2) & 3);
                present[2] |= baseMask(other & 3);
            }
            for (int p = 0; p < 3; p++) {
                if (scheme == kRecodeDegFull) {
                    // Under the standard code each serine codon becomes WSN here, because TCN and
                    // AGY are pooled.
                    sets[p] = present[p];
                } else { // degRY
                    // A base is widened to R or Y only if both members of its own class occur at
                    // this position. For Ile in the standard code, ATC becomes ATY, but ATA stays
                    // ATA because no Ile codon ends in G.
                    const bool purines = (present[p] & (kA | kG)) == (kA | kG);
                    const bool pyrimidines = (present[p] & (kC | kT)) == (kC | kT);
                    const uint16_t base = baseMask(b[p]);
                    if ((base & (kA | kG)) && purines)
                        sets[p] = kA | kG;
                    else if ((base & (kC | kT)) && pyrimidines)
                        sets[p] = kC | kT;
                    else
                        sets[p] = base;
                }
            }
        }
        for (int p = 0; p < 3; p++)
            newSets[codon][p] = sets[p];
    }
}

// The regier class of a codon of three sets, or its own value.
uint16_t regierEntry(uint16_t a, uint16_t b, uint16_t c) {
    auto is = [](uint16_t m, char letter) { return m == maskOfLetter(letter); };
    // The caller passes only non-empty sets; an empty c would count as both pyrOnly and purOnly.
    const bool pyrOnly = (c & (kA | kG)) == 0; // T, C, Y
    const bool purOnly = (c & (kC | kT)) == 0; // A, G, R
    const bool mixed = !pyrOnly && !purOnly;   // M K S W H B V D N
    auto cls = [](const char* name) {
        return entry(maskOfLetter(name[0]), maskOfLetter(name[1]), maskOfLetter(name[2]));
    };
    // The tests run in order and the first match wins, so the special cases must stay ahead of the
    // general ones below. TTA, TTN and any CTx or YTx all end as YTN, which leaves just TTT, TTC
    // and TTY for the next test.
    if ((is(a, 'T') && is(b, 'T') && !pyrOnly) || ((is(a, 'C') || is(a, 'Y')) && is(b, 'T')))
        return cls("YTN");
    if (is(a, 'T') && is(b, 'T') && pyrOnly) return cls("TTY");
    if ((is(a, 'C') || is(a, 'M')) && is(b, 'G')) return cls("MGN");
    // AGA, AGG and mixed thirds such as AGN join the CGx codons in MGN.
    if (is(a, 'A') && is(b, 'G')) return pyrOnly ? cls("AGY") : cls("MGN");
    if (is(a, 'A') && is(b, 'T')) {
        // Without G in the third set the result is ATH; G alone keeps ATG, and G together with
        // other bases gives ATN.
        if ((c & kG) == 0) return cls("ATH");
        return c == kG ? cls("ATG") : cls("ATN");
    }
    // For these first two bases the third is always widened to N.
    static const char* const anyThird[] = {"GT", "TC", "CC", "AC", "GC", "GG"};
    for (const char* two : anyThird)
        if (is(a, two[0]) && is(b, two[1])) return entry(a, b, kN);
    // Pyrimidine endings become Y. Purine and mixed endings of these pairs fall through to the
    // tests below.
    static const char* const yThird[] = {"TA", "CA", "AA", "GA", "TG"};
    for (const char* two : yThird)
        if (is(a, two[0]) && is(b, two[1]) && pyrOnly) return entry(a, b, kC | kT);
    static const char* const rnThird[] = {"CA", "AA", "GA"};
    for (const char* two : rnThird) {
        if (!is(a, two[0]) || !is(b, two[1])) continue;
        if (purOnly) return entry(a, b, kA | kG);
        if (mixed) return entry(a, b, kN);
    }
    // TGA and TGR match neither test here and reach the last line, which returns them unchanged.
    if (is(a, 'T') && is(b, 'G')) {
        if (c == kG) return cls("TGG");
        if (is(c, 'K') || is(c, 'S') || is(c, 'B')) return cls("TGB");
    }
    if (is(a, 'N') && is(b, 'N') && is(c, 'N')) return cls("NNN");
    // x & (x - 1) clears the lowest bit, so a nonzero result means more than one base. An
    // ambiguous first or second position not caught above, as in RTA (R = 5, 5 & 4 = 4), gives
    // NNN. YTx and MGx were handled earlier and must be.
    if ((a & (a - 1)) != 0 || (b & (b - 1)) != 0) return cls("NNN");
    return entry(a, b, c);
}

} // namespace

int buildRecodeTable(int scheme, const char* code, uint16_t* table) {
    // Entries with an empty set at some position are not filled by the codon schemes and stay 0.
    std::memset(table, 0, sizeof(uint16_t) * kRecodeTableSize);
    if (scheme == kRecodeRY) {
        // Purines are written as A and pyrimidines as C. A set with both, such as W = 9, becomes
        // A|C = 3, which is M.
        for (uint16_t m = 1; m < 16; m++)
            table[m] = uint16_t(((m & (kA | kG)) ? kA : 0) | ((m & (kC | kT)) ? kC : 0));
        return 0;
    }
    // The class rules are fixed, so code is not read for this scheme.
    if (scheme == kRecodeRegier) {
        for (uint16_t a = 1; a < 16; a++)
            for (uint16_t b = 1; b < 16; b++)
                for (uint16_t c = 1; c < 16; c++)
                    table[entry(a, b, c)] = regierEntry(a, b, c);
        return 0;
    }
    uint16_t newSets[64][3];
    buildCodonMap(scheme, code, newSets);
    // An ambiguous codon: position by position the union over the
    // unambiguous codons it covers.
    for (uint16_t a = 1; a < 16; a++)
        for (uint16_t b = 1; b < 16; b++)
            for (uint16_t c = 1; c < 16; c++) {
                // Under deg13 and the standard code, ATR covers ATA (ATH) and ATG (ATG), so its
                // entry is ATN. An unambiguous codon covers only itself and gets its own sets.
                uint16_t sets[3] = {0, 0, 0};
                for (int i = 0; i < 4; i++) {
                    if (!(a & baseMask(i))) continue;
                    for (int j = 0; j < 4; j++) {
                        if (!(b & baseMask(j))) continue;
                        for (int k = 0; k < 4; k++) {
                            if (!(c & baseMask(k))) continue;
                            const int codon = 16 * i + 4 * j + k;
                            for (int p = 0; p < 3; p++)
                                sets[p] |= newSets[codon][p];
                        }
                    }
                }
                table[entry(a, b, c)] = entry(sets[0], sets[1], sets[2]);
            }
    return 0;
}

std::string recodedTriplet(const uint16_t* table, const char* triplet) {
    // A letter without a mask selects an entry with an empty position, which is 0 in the codon
    // tables.
    const uint16_t e =
        table[entry(maskOfLetter(triplet[0]), maskOfLetter(triplet[1]), maskOfLetter(triplet[2]))];
    return {dnaBitsToCode(e >> 8), dnaBitsToCode((e >> 4) & 15), dnaBitsToCode(e & 15)};
}

namespace {

void showMappings(int scheme, const uint16_t* table) {
    const bool codons = scheme != kRecodeRY;
    myprintf("\n    %s mappings:\n\n", codons ? "Triplet" : "DNA-code");
    if (!codons) {
        for (uint16_t m : kPrintOrder)
            myprintf("    %c --> %c\n", dnaBitsToCode(m), dnaBitsToCode(table[m]));
        return;
    }
    myprintf("    Position     ------------------------ Position 3 -----------------------\n");
    myprintf("       1 & 2    ");
    for (uint16_t m : kPrintOrder)
        myprintf(" %3c", dnaBitsToCode(m));
    myprintf("\n    ");
    // The 4 spaces and 72 dashes match the 76 columns of a table row: 16 for the first two
    // positions and 15 triplets of 4 each.
    for (int i = 0; i < 12 + 4 * 15; i++)
        myputs("-");
    myprintf("\n");
    for (uint16_t a : kPrintOrder)
        for (uint16_t b : kPrintOrder) {
            myprintf("          %c%c    ", dnaBitsToCode(a), dnaBitsToCode(b));
            for (uint16_t c : kPrintOrder) {
                const uint16_t e = table[entry(a, b, c)];
                myprintf(" %c%c%c", dnaBitsToCode(e >> 8), dnaBitsToCode((e >> 4) & 15),
                         dnaBitsToCode(e & 15));
            }
            myprintf("\n");
        }
}

// Passes data to the recoding thread and its results back. The table is borrowed and must outlive
// the run. The two firstGap fields mean something only when gappedCodons is above 0.
struct RecodeWork {
    DataInfo* data;
    int scheme;
    const uint16_t* table;
    std::vector<uint8_t> cells; // ntax rows of nchar codes: the new matrix
    int gappedCodons;
    int firstGapTaxon;
    uint32_t firstGapChar;
};

// The set of a cell code (missing counts as N); 0 for a gap.
uint16_t cellSet(const DataInfo* data, int code) {
    if (code == kCellGap) return 0;
    if (code == int(data->nsym)) return kN;
    // A code with none of the four base bits also yields 0 and is then handled like a gap.
    return uint16_t(getCodeMask(data, code) & kN);
}

// Recodes the cells held in the work record and leaves the data set itself alone. On an early
// return of 1 the copy may be half recoded, but doDnaRecodeCmd then stops before installing it.
int32_t dnaRecodeThreadProc(void* arg) {
    auto* w = static_cast<RecodeWork*>(arg);
    DataInfo* data = w->data;
    const uint32_t nchar = data->nchar;
    const uint32_t ntax = data->ntax;
    auto cell = [&](uint32_t t, uint32_t c) -> uint8_t& { return w->cells[size_t(t) * nchar + c]; };
    auto codeOf = [&](uint16_t set) -> int {
        const int code = statesetToCode(set, data);
        return code;
    };
    if (w->scheme == kRecodeRY) {
        for (uint32_t t = 0; t < ntax; t++)
            for (uint32_t c = 0; c < nchar; c++) {
                const uint16_t set = cellSet(data, cell(t, c));
                if (set == 0) continue;
                const int code = codeOf(w->table[set]);
                // The error code must be tested as an int, before the cast to uint8_t could turn
                // it into an ordinary cell value.
                if (code == kCellError) return 1;
                cell(t, c) = uint8_t(code);
            }
        return 0;
    }
    // Codons are formed from successive characters that firstAllNucChar and nextAllNucChar yield,
    // so their three columns need not be adjacent. A value of nchar or more means there are no
    // further ones.
    uint32_t c1 = firstAllNucChar(data);
    while (c1 < nchar) {
        const uint32_t c2 = nextAllNucChar(c1, data);
        const uint32_t c3 = c2 < nchar ? nextAllNucChar(c2, data) : nchar;
        if (c3 >= nchar) break; // an incomplete last triplet stays as it is
        for (uint32_t t = 0; t < ntax; t++) {
            const uint16_t s[3] = {cellSet(data, cell(t, c1)), cellSet(data, cell(t, c2)),
                                   cellSet(data, cell(t, c3))};
            const int gaps = int(s[0] == 0) + int(s[1] == 0) + int(s[2] == 0);
            if (gaps > 0) {
                // The post-increment records the position only for the first partly gapped codon.
                // As the outer loop runs over codons, that is the leftmost one, and within it the
                // lowest taxon.
                if (gaps < 3 && w->gappedCodons++ == 0) {
                    w->firstGapTaxon = int(t);
                    w->firstGapChar = c1;
                }
                // One gap is enough to turn the whole codon into gaps, since the table has no
                // usable entry for an empty position.
                cell(t, c1) = cell(t, c2) = cell(t, c3) = uint8_t(kCellGap);
                continue;
            }
            const uint16_t e = w->table[entry(s[0], s[1], s[2])];
            // All three codes are found and checked before any cell is written, so a codon is not
            // left half replaced.
            const int codes[3] = {codeOf(uint16_t(e >> 8)), codeOf(uint16_t((e >> 4) & 15)),
                                  codeOf(uint16_t(e & 15))};
            if (codes[0] == kCellError || codes[1] == kCellError || codes[2] == kCellError) return 1;
            cell(t, c1) = uint8_t(codes[0]);
            cell(t, c2) = uint8_t(codes[1]);
            cell(t, c3) = uint8_t(codes[2]);
        }
        c1 = nextAllNucChar(c3, data);
    }
    return 0;
}

// Puts the new matrix in place of the data set's.  0, or 1 on memory
// failure (the matrix unchanged).
int installMatrix(DataInfo* data, const std::vector<uint8_t>& cells) {
    const uint32_t nchar = data->nchar, ntax = data->ntax;
    if (!data->compact) {
        for (uint32_t t = 0; t < ntax; t++)
            std::memcpy(data->rows[t], &cells[size_t(t) * nchar], nchar);
        return 0;
    }
    // Recoding can make columns equal that differed before, so the patterns are built afresh from
    // the new cells instead of being edited.
    RawPatData* store = createRawPatData(int32_t(ntax), nchar, nchar);
    if (store == nullptr) return 1;
    std::vector<uint8_t> column(ntax);
    for (uint32_t c = 0; c < nchar; c++) {
        // Eliminated characters are not entered into the new store.
        if (data->charFlags[c] & kCharEliminated) continue;
        // The cells lie row by row, so the states of one character are gathered across the taxa
        // first.
        for (uint32_t t = 0; t < ntax; t++)
            column[t] = cells[size_t(t) * nchar + c];
        if (insertFullPatternIntoBSTree(store, column.data(), c) < 0) {
            destroyRawPatData(store);
            return 1;
        }
    }
    if (storeDataFromBSTree(store, data) != 0) {
        destroyRawPatData(store);
        return 1;
    }
    // The old store is freed only after both building steps have succeeded; the failure paths
    // above destroy the new one instead.
    destroyRawPatData(data->patData);
    data->patData = store;
    return 0;
}

} // namespace

int doDnaRecodeCmd() {
    DataInfo* data = activeDataInfo();
    if (verifyNucleotideData(data, "DnaRecode") != 0) return 1;
    if (verifyNoDeletedTaxa(data, "DNA recoding") != 0) return 1;
    if (getCmdParams(kListDnaRecode, nullptr, nullptr) <= 0) return 1;
    if (checkInitDataInfo(data) != 0) return 1;
    const int scheme = dnaRecOpt.scheme;
    const bool codons = scheme != kRecodeRY;
    int32_t nCodons = 0;
    // The codon check is made only for the codon schemes; RY treats each character on its own.
    if (codons && !canDoCodonModels(data, true, &nCodons)) return 1;
    myprintf("\nRecoding DNA using scheme = %s\n", kSchemeNames[scheme]);
    char code[kNumCodons + 1], letters[kNumCodons + 1];
    int count = 0;
    // The genetic code is fetched for RY and regier too, so a failure here ends the command under
    // any scheme.
    const int index = getGenCode(genCodeOpt.genCode, code, letters, &count);
    if (index < 0) return 1;
    if (codons) {
        myprintf("\n    Genetic code used for recoding = %s\n", genCodeName(index));
        if (genCodeOpt.showGenCode) showGeneticCode(nullptr, code, letters, count);
    }
    std::vector<uint16_t> table(kRecodeTableSize);
    buildRecodeTable(scheme, code, table.data());
    if (dnaRecOpt.showMappings) showMappings(scheme, table.data());

    RecodeWork work{data, scheme, table.data(), {}, 0, 0, 0};
    try {
        work.cells.resize(size_t(data->ntax) * data->nchar);
    } catch (const std::bad_alloc&) {
        return errorMsg(0, "Not enough memory to recode the data.");
    }
    // The thread works on this copy, laid out as ntax rows of nchar codes. The active matrix is
    // not written until installMatrix, so an error during recoding leaves it as it was.
    for (uint32_t t = 0; t < data->ntax; t++)
        for (uint32_t c = 0; c < data->nchar; c++)
            work.cells[size_t(t) * data->nchar + c] = uint8_t(getXijStored(data, int(t), int(c)));
    if (const int r = runSecondaryThread(dnaRecodeThreadProc, &work); r != 0) return r;
    if (installMatrix(data, work.cells) != 0) return errorMsg(0, "Not enough memory to recode the data.");
    myprintf("\nDNA recoding completed; original data matrix has been replaced.\n");
    if (work.gappedCodons > 0)
        showIncompleteGapMsg(data, work.gappedCodons, work.firstGapTaxon, work.firstGapChar);
    // Must come after installMatrix, because it has to act on the recoded matrix.
    forceCharInitialization(data);
    return 0;
}
