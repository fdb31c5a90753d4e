/*
 * Turns distance matrices into text, either as paged tables on the screen or as a file in one of
 * several layouts. The show command validates the data and the distance type, then prints the
 * user's matrix, a freshly computed one, or a combined table of total and mean differences built
 * from two scratch matrices. The export command settles the file name and options first, obtains
 * the matrix, and only then opens the file. Both paths share the same rules for title, decimals
 * and column width, so these are worked out from the matrix before any cell is written. The
 * current distance type, the save options and the two matrix slots are global state that the
 * functions read and, in one case, change for a while and restore.
 */
#include "src/common/distance/show_dist.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "src/common/data/option_list_ids.h"
#include "src/common/data/criterion.h"
#include "src/common/data/data_prep.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/matrix_reader.h"
#include "src/common/data/taxon_status.h"
#include "src/common/distance/distance_calc.h"
#include "src/common/distance/distance_matrix.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/data/engine_calls.h"
#include "zek/base/strings.h"
#include "zek/base/time_info.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/aux_output.h"
#include "zek/io/file_names.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"

// The path buffer lives only while doExportDistCmd runs: it is allocated there and released by
// that function's scope guard, so the path must not be kept beyond the command.
FilenameCmdParam gDistancesFile{};

namespace {

// Longest label shown on screen. The label buffer in showDistanceMatrix is sized from it, with one
// byte more for the terminator. Files take labels without this limit.
constexpr int kMaxLabel = 32;
// Indexed by saveDist.format, so the order must follow the kDistFmt values.
constexpr const char* kExtensions[5] = {".txt", ".txt", ".nxd", ".phy", ".phy"};
// Indexed by saveDist.triangle and written as they stand into the NEXUS Format line, so both the
// order and the spelling matter.
constexpr const char* kTriangleWords[3] = {"lower", "upper", "both"};

// Counts divisions by ten: 345 becomes 34, then 3, giving 3. Zero and negative values give 1.
int digitsOf(int v) {
    int d = 1;
    while (v >= 10) {
        v /= 10;
        ++d;
    }
    return d;
}

// Decimals of the parsimony scores of the active data (non-zero with
// non-integer weights).
int parsScoreDecimals(const DataInfo* data) {
    // The summary must be recomputed first, because charWts is global and is read straight
    // afterwards.
    computeWtSummary(data);
    return charWts.nonIntegerIncluded ? charWts.maxDecimalsIncluded : 0;
}

// Decimals with which a matrix is shown or saved (`fallback` for the types
// without a rule of their own).
int matrixDecimals(const DMatrix* dm, const DataInfo* data, int fallback) {
    // Matrices of scores follow the character weights: with integer weights they show no decimals
    // at all. An absolute distance follows them too unless subst is 3, where the entries are
    // ratios and need the fallback.
    switch (dm->type) {
    case kDistUser:
        return dm->userDecimals;
    case kDistTotal:
        return parsScoreDecimals(data);
    case kDistAbs:
        if (dm->subst != 3) return parsScoreDecimals(data);
        return fallback;
    default:
        return fallback;
    }
}

// Above 100 with decimals, formatValue switches to five significant digits, whose longest form,
// such as 1.2346e+05, has 10 characters, so 12 is enough. Otherwise the width is that of the
// largest entry plus a gap of two: 0.51234 with 5 decimals has 7 characters and gives 9. A
// negative maximum is measured as zero.
int matrixWidth(const DMatrix* dm, int decimals) {
    if (decimals != 0 && dm->maxDist > 100.0) return 12;
    char text[64];
    snprintf(text, sizeof text, "%.*f", decimals, dm->maxDist < 0.0 ? 0.0 : dm->maxDist);
    return int(std::strlen(text)) + 2;
}

// Keeps large values within the fixed width of matrixWidth, so the two tests on 100 must stay in
// step. With 5 decimals 123.456 prints as 123.46; with 0 decimals it prints as 123.
void formatValue(double v, int decimals, char* out, size_t size) {
    if (decimals != 0 && v > 100.0)
        snprintf(out, size, "%.*g", 5, v);
    else
        snprintf(out, size, "%.*f", decimals, v);
}

// Undefined entries carry the matrix maximum as their value, so the test is an exact comparison
// and means something only when nUndefined is above zero.
bool isUndefinedCell(const DMatrix* dm, double v) {
    return dm->nUndefined > 0 && v == dm->maxDist;
}

// A pair without data is stored as negative zero. Since -0.0 == 0.0 holds, only the sign bit tells
// it from a true distance of zero.
bool isNoDataCell(double v) {
    return v == 0.0 && std::signbit(v);
}

// Indented printers of the settings report.
int indentedScreenPrintf(const char* format, ...) {
    // Adds no blanks itself: the indent comes from the output level that showDistanceMatrix sets
    // around the report. Text beyond 1023 characters is cut.
    va_list args;
    va_start(args, format);
    char text[1024];
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    myputs(text);
    return 0;
}

// Kept between calls because one line of the report may arrive in several pieces. Text written
// directly with auxPrintf does not update it, so writeMatrixFile sets it again before the report.
bool gAuxAtLineStart = true;
int indentedAuxPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char text[1024];
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    for (const char* p = text; *p != '\0'; ++p) {
        // Backspaces are dropped, so none reach the file, and they leave the line-start state as
        // it was.
        if (*p == '\b') continue;
        // Indents only when a line has text, so that empty lines stay empty.
        if (gAuxAtLineStart && *p != '\n') auxPuts("  ");
        auxPutc(*p);
        gAuxAtLineStart = *p == '\n';
    }
    return 0;
}

} // namespace

char* distanceMatrixTitle(const DMatrix* dm, DataInfo* data, char* out) {
    // A type outside the name table falls back on the current setting, and if that is outside as
    // well the name is left empty, so the table is never read past entry 19.
    const uint32_t type = dm->type < 20 ? dm->type : dist.distance;
    const char* name = type < 20 ? distOutputStr[type] : "";
    const bool nuc = (data->blockFlags & kDataIsNucleotide) != 0;
    if (nuc && dm->subst == 3) {
        snprintf(out, 128, "Ti/tv ratios for %s distance", name);
        return out;
    }
    // These types are also used for data other than nucleotides, where the number of states is
    // part of the method: 20 states give "(20-state)" after the name.
    if (!nuc && (type == kDistJC || type == kDistF81 || type == kDistLogDet))
        snprintf(out, 128, "%s (%d-state) distance matrix", name, dm->nStates);
    else
        snprintf(out, 128, "%s distance matrix", name);
    // The cast is needed because toupper is undefined for negative char values.
    out[0] = char(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

// Prints the lower triangle in blocks of columns. With a line of 80, a header of 13 and cells of
// 9, (80 - 13) / 9 gives 7 columns, so 12 taxa take two blocks, columns 0 to 6 and 7 to 11. The
// slot keeps its matrix whatever the result.
int showDistanceMatrix(DMatrix** slot, DataInfo* data) {
    DMatrix* dm = *slot;
    if (dm == nullptr) return 1;
    const int n = int(dm->ntax);
    const int decimals = matrixDecimals(dm, data, 5);
    const int w = matrixWidth(dm, decimals);
    // The last taxon's number is taken as the widest. The test on n avoids asking for taxon -1.
    const int numWidth = n > 0 ? digitsOf(getTaxNum(data, n - 1)) : 1;
    const int labelWidth = int(longestTaxonLabel(data, kMaxLabel));
    const int header = numWidth + labelWidth + 1;
    int perPage = (getOutputLineLength() - header) / w;
    // At least one column per block, however narrow the line; a step of zero would keep the block
    // loop from advancing.
    if (perPage < 1) perPage = 1;
    char title[128];
    distanceMatrixTitle(dm, data, title);
    myprintf("\n%s\n", title);
    // The indent applies to the settings report alone; without restoring it the matrix would be
    // shifted and exceed the width computed above.
    const int savedIndent = indentOutput(2);
    showDistSettings(false, false, false, indentedScreenPrintf);
    setOutputIndentLevel(savedIndent);
    const bool tratio = dm->subst == 3;
    char cell[64];
    char label[kMaxLabel + 1];
    for (int c0 = 0; c0 < n; c0 += perPage) {
        const int c1 = std::min(n, c0 + perPage);
        if (c0 > 0) myprintf("\n%s (continued)\n", title);
        myprintf("\n%*s", header, "");
        for (int c = c0; c < c1; ++c)
            myprintf("%*d", w, getTaxNum(data, c));
        myprintf("\n");
        // Rows before c0 have no lower-triangle cell in this block, so each block starts at its
        // own first column.
        for (int r = c0; r < n; ++r) {
            // Polled once per row, so a stop takes effect between complete lines.
            if (getAbortedStatus()) return 2;
            truncTaxLabel(data, r, kMaxLabel, label);
            myprintf("%*d %-*s", numWidth, getTaxNum(data, r), labelWidth, label);
            // Ends at the diagonal or at the block's last column, whichever comes first.
            for (int c = c0; c <= std::min(r, c1 - 1); ++c) {
                if (c == r) {
                    myprintf("%*s", w, "-");
                    continue;
                }
                const double v = dm->matrix[r][c];
                // A marked ratio shows only the star, while a marked distance shows its number
                // followed by the star. The number gets w - 1 columns so that the star still fits
                // in the cell.
                if (isNoDataCell(v) || isUndefinedCell(dm, v)) {
                    if (tratio) {
                        myprintf("%*c", w, '*');
                    } else {
                        // The absolute value prints the negative zero of a pair without data as
                        // 0.00000 rather than -0.00000.
                        formatValue(std::fabs(v), decimals, cell, sizeof cell);
                        myprintf("%*s*", w - 1, cell);
                    }
                } else {
                    formatValue(v, decimals, cell, sizeof cell);
                    myprintf("%*s", w, cell);
                }
            }
            myprintf("\n");
        }
    }
    if (tratio && dm->nUndefined > 0)
        myprintf("\n  * Ti/tv ratio undefined\n");
    else if (dm->nUndefined + dm->nNoData > 0)
        myprintf("\n  * Undefined distance\n");
    return 0;
}

void showPairwiseTaxaMatrix(const void* const* matrix, DataInfo* data, int elementKind, int triangle, int n,
                            const int32_t* rowMap, const char* title, const char* lowerLabel,
                            const char* upperLabel, int width, int decimals) {
    // The header width is two leading blanks plus the number, one blank, and the label, which is
    // where the 3 comes from. It must match the row format below.
    const int numWidth = digitsOf(n);
    const int labelWidth = int(longestTaxonLabel(data, kMaxLabel));
    const int header = numWidth + labelWidth + 3;
    int perPage = (getOutputLineLength() - header) / width;
    if (perPage < 1) perPage = 1;
    // Used only below the diagonal of double tables, where showStdDistances puts character totals;
    // the other non-integer cells use the caller's decimals.
    const int lowerDecimals = parsScoreDecimals(data);
    bool marked = false;
    // The rows are untyped, so elementKind must agree with their real element type or the memory
    // is misread. Every int32 fits a double exactly, so integer cells lose nothing on the way.
    auto value = [&](int r, int c) -> double {
        switch (elementKind) {
        case 0:
            return static_cast<const int32_t*>(matrix[r])[c];
        case 1:
            return static_cast<const float*>(matrix[r])[c];
        default:
            return static_cast<const double*>(matrix[r])[c];
        }
    };
    for (int c0 = 0; c0 < n; c0 += perPage) {
        const int c1 = std::min(n, c0 + perPage);
        myprintf("\n%s", title);
        if (c0 > 0) myprintf(" (continued)");
        myprintf("\n");
        if (triangle == 2) {
            myprintf("\n   Below diagonal: %s\n", lowerLabel);
            myprintf("   Above diagonal: %s\n", upperLabel);
        }
        myprintf("\n%*s", header, "");
        for (int c = c0; c < c1; ++c)
            myprintf("%*d", width, rowMap[c] + 1);
        myprintf("\n");
        // With both triangles every row has cells in every block; with one triangle the rows above
        // the block's first column would be empty.
        for (int r = triangle == 2 ? 0 : c0; r < n; ++r) {
            if (getAbortedStatus()) break;
            myprintf("%*d %-*.*s", numWidth + 2, rowMap[r] + 1, labelWidth, kMaxLabel,
                     taxLabelString(data, rowMap[r]));
            const int last = triangle == 2 ? c1 - 1 : std::min(r, c1 - 1);
            for (int c = c0; c <= last; ++c) {
                if (c == r) {
                    myprintf("%*c", width, '-');
                    continue;
                }
                // Both triangles: the cell shows its own entry; an upper
                // triangle alone shows the entry mirrored into it.
                const bool upper = triangle == 1 || c > r;
                // For the upper triangle alone the layout is still that of a lower one: row 4,
                // column 1 shows matrix[1][4].
                const double shown = triangle == 1 ? value(c, r) : value(r, c);
                // Tested before the element kind, so the mark works for float and double tables;
                // an integer zero has no sign and never matches.
                if (shown == 0.0 && std::signbit(shown)) {
                    myprintf("%*s", width, "0*");
                    marked = true;
                } else if (elementKind == 0) {
                    myprintf("%*d", width, int(shown));
                } else {
                    myprintf("%*.*f", width, (elementKind == 2 && !upper) ? lowerDecimals : decimals, shown);
                }
            }
            myprintf("\n");
        }
    }
    if (marked) myprintf("\n%*s = undefined distance arbitrarily set to zero\n", numWidth + 2, "*");
}

namespace {

// Total (below) and mean (above) character differences of every pair.
int showStdDistances(DataInfo* data) {
    // Works on the active taxa: full is a square table whose lower half receives totals and upper
    // half means, and rows holds pointers into it, so full must not be resized once they are
    // taken. rowMap leads from active to stored taxa for the labels.
    const int n = int(data->nActive);
    std::vector<std::vector<double>> full(size_t(n), std::vector<double>(size_t(n), 0.0));
    std::vector<const void*> rows(static_cast<size_t>(n));
    std::vector<int32_t> rowMap(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        rows[size_t(i)] = full[size_t(i)].data();
        rowMap[size_t(i)] = data->activeToStored[i];
    }
    // The global type is switched for each of the two calculations and put back before the result
    // is examined, so an error or a stop leaves the user's choice intact.
    const uint32_t savedType = dist.distance;
    DMatrix* total = nullptr;
    DMatrix* mean = nullptr;
    dist.distance = kDistTotal;
    int result = calcDistanceMatrix(data, kDistTotal, false, true, true, nullptr, &total);
    // The means are computed only when the totals succeeded, and the result of the last
    // calculation run is what the caller gets.
    if (result == 0) {
        dist.distance = kDistMean;
        result = calcDistanceMatrix(data, kDistMean, false, true, true, nullptr, &mean);
    }
    dist.distance = savedType;
    // Starts from the column headings and grows to the longest cell text. Totals up to 152 need 3
    // characters and a mean of 0.18234 needs 7, so the width becomes 7 and the table is printed
    // with 8, leaving a gap.
    int width = digitsOf(n);
    const int totalDecimals = parsScoreDecimals(data);
    if (result == 0) {
        char text[64];
        for (int i = 1; i < n; ++i)
            for (int j = 0; j < i; ++j) {
                if (!haveDataForTaxonPair(data, i, j)) {
                    // Only the lower cell gets the negative zero, so such a pair shows 0* below
                    // the diagonal and a plain zero above it.
                    full[size_t(i)][size_t(j)] = -0.0;
                    full[size_t(j)][size_t(i)] = 0.0;
                    continue;
                }
                full[size_t(i)][size_t(j)] = total->matrix[i][j];
                full[size_t(j)][size_t(i)] = mean->matrix[i][j];
                snprintf(text, sizeof text, "%.*f", totalDecimals, total->matrix[i][j]);
                width = std::max(width, int(std::strlen(text)));
                // The five decimals here must equal the last argument of the table call below, or
                // the measured width would not fit.
                snprintf(text, sizeof text, "%.5f", mean->matrix[i][j]);
                width = std::max(width, int(std::strlen(text)));
            }
        if (total->nNoData > 0) {
            showNoDataWarning(data, total->nNoData, total->firstNoDataI, total->firstNoDataJ);
            // Leaves room for the star of the marked cells.
            ++width;
        }
        const bool missing = data->missingIncluded != 0 || data->hasMsTaxa != 0;
        showPairwiseTaxaMatrix(rows.data(), data, 2, 2, n, rowMap.data(), "Pairwise distances between taxa",
                               "Total character differences",
                               missing ? "Mean character differences (adjusted for missing data)"
                                       : "Mean character differences",
                               width + 1, 5);
    }
    destroyDMatrix(total);
    destroyDMatrix(mean);
    // The two scratch calculations may have marked the computed matrix valid.
    invalidateDistances();
    return result;
}

} // namespace

// The data are prepared and the command's end is read before the distance type is checked, and
// nothing is printed here until all three succeed. Returns 0, 1 on an error, or the code of a
// calculation or printout that ended early.
int doShowDistCmd() {
    DataInfo* data = activeDataInfo();
    if (data == nullptr || prepareData(kCurrentCriterion, 0, true) != 0) return 1;
    if (readSemicolon() != 0) return 1;
    if (checkDistType(kDistCurrent, false, data) != 0) return 1;
    const uint32_t type = dist.distance;
    // Without character data nothing can be calculated, so the user's matrix is the only source
    // whatever type is set.
    if (type == kDistUser || !(data->blockFlags & kDataHasChars)) {
        if (getUserDistances() == nullptr) return 0;
        // The check receives the slot's address and so may change it, which is why the slot is
        // tested again.
        if (checkUserDMatrix(&gUserDistances, data) != 0 || gUserDistances == nullptr) return 1;
        return showDistanceMatrix(&gUserDistances, data);
    }
    if (type == kDistTotal || type == kDistMean) return showStdDistances(data);
    // The matrix goes into the global slot and stays there after the command, unlike the scratch
    // matrices of the total and mean table.
    const int result =
        calcDistanceMatrix(data, kDistCurrent, false, false, false, nullptr, &gComputedDistances);
    if (result != 0) return result;
    return showDistanceMatrix(&gComputedDistances, data);
}

// ---------------------------------------------------------------------------
// SaveDist

namespace {

// The row label of a file format.
std::string fileLabel(const char* label, int format) {
    // NEXUS labels are quoted as needed and tab-delimited ones are left alone. The others lose the
    // characters ,;() and have blanks and underscores made uniform: "Homo_sapiens (A)" becomes
    // "Homo sapie" in PHYLIP, after the cut to ten characters, and "Homo_sapiens_A" in the relaxed
    // form.
    std::string out;
    if (format == kDistFmtNexus) {
        char buffer[512];
        nexusizeString(label, buffer, sizeof buffer);
        return buffer;
    }
    if (format == kDistFmtTabText) return label;
    for (const char* p = label; *p != '\0'; ++p) {
        if (std::strchr(",;()", *p) != nullptr) continue;
        if (*p == ' ' || *p == '_')
            out += format == kDistFmtPhylip ? ' ' : '_';
        else
            out += *p;
    }
    if (format == kDistFmtPhylip && out.size() > 10) out.resize(10);
    return out;
}

// Writes to the auxiliary stream that the caller has already opened and will close. One-column
// output returns early; the other formats go through a preamble, the rows and, for NEXUS, a
// closing.
void writeMatrixFile(DMatrix* dm, DataInfo* data, int decimals, int w) {
    const int n = int(dm->ntax);
    const int format = saveDist.format;
    const int triangle = saveDist.triangle;
    // A full square always includes its diagonal, whatever the option says.
    const bool diagonal = saveDist.diagonal || triangle == kTriangleBoth;
    // Undefined ratios are always starred; undefined distances only when the option asks for it,
    // and otherwise their stored value is written.
    const bool asterisk = dm->subst == 3 || saveDist.undefined == 1;
    auto isUndef = [&](double v) { return dm->nUndefined > 0 && v == dm->maxDist; };
    char cell[64];
    // One line per pair and no heading, so triangle and diagonal play no part: 4 taxa give 6
    // lines.
    if (format == kDistFmtOneColumn) {
        for (int i = 1; i < n; ++i)
            for (int j = 0; j < i; ++j) {
                const double v = dm->matrix[i][j];
                auxPrintf("%s\t%s\t", getTaxLabel(data, i), getTaxLabel(data, j));
                if (isUndef(v) && asterisk)
                    auxPuts("*\n");
                else if (v > 100.0)
                    auxPrintf("%g\n", v);
                else
                    auxPrintf("%.*f\n", decimals, std::fabs(v));
            }
        return;
    }
    // PHYLIP names have a fixed field of ten characters, the length to which fileLabel cuts them.
    // For the rest the converted labels are measured, since quoting can make them longer.
    int labelWidth = 10;
    if (format != kDistFmtPhylip) {
        labelWidth = 0;
        for (int i = 0; i < n; ++i)
            labelWidth = std::max(labelWidth, int(fileLabel(getTaxLabel(data, i), format).size()));
    }
    if (format == kDistFmtTabText) {
        // In an upper triangle without diagonal the first column would hold no values, so its
        // heading is left out. The row loop starts at column 1 for the same reason, and the two
        // must agree.
        const int first = (triangle == kTriangleUpper && !diagonal) ? 1 : 0;
        for (int c = first; c < n; ++c)
            auxPrintf("\t%s", getTaxLabel(data, c));
        auxPutNewline();
    } else if (format == kDistFmtNexus) {
        auxPutNEXUS();
        // The settings report is enclosed in a NEXUS comment, closed by the bracket written after
        // it, so that programs reading the file skip it.
        auxPrintf("\n[Distance matrix saved %s]\n[!\n", getDateTimeString());
        gAuxAtLineStart = true;
        showDistSettings(false, false, true, indentedAuxPrintf);
        auxPrintf("]\n\nBegin taxa;\n\tDimensions ntax=%d;\n", n);
        auxPuts("\tTaxlabels\n");
        for (int i = 0; i < n; ++i)
            auxPrintf("\t\t%s\n", fileLabel(getTaxLabel(data, i), format).c_str());
        auxPuts("\t\t;\nEnd;\n\nBegin distances;\n");
        auxPrintf("\tFormat triangle=%s labels", kTriangleWords[triangle]);
        // With both triangles the word is omitted, since the diagonal is then always present.
        if (triangle != kTriangleBoth) auxPrintf("%sdiagonal", saveDist.diagonal ? " " : " no");
        auxPuts(";\n\tMatrix\n");
    } else {
        auxPrintf("%d\n", n);
    }
    // Tab-delimited cells are written without padding, the others right-aligned in w columns.
    // Values above 100 go out with six significant digits, so 123.4567 becomes 123.457. The
    // absolute value removes the sign of a negative zero.
    auto writeValue = [&](double v) {
        if (format == kDistFmtTabText) {
            auxPutc('\t');
            if (isUndef(v) && asterisk)
                auxPrintf("%*c", 1, '*');
            else if (v > 100.0)
                auxPrintf("%g", v);
            else
                auxPrintf("%.*f", decimals, std::fabs(v));
            return;
        }
        if (isUndef(v) && asterisk)
            auxPrintf("%*c", w, '*');
        else if (v > 100.0)
            auxPrintf("%*g", w, v);
        else
            auxPrintf("%*.*f", w, decimals, std::fabs(v));
    };
    for (int r = 0; r < n; ++r) {
        const std::string label = fileLabel(getTaxLabel(data, r), format);
        if (format == kDistFmtTabText)
            auxPuts(label.c_str());
        else
            auxPrintf("%-*s", labelWidth + 4, label.c_str());
        // The last row of an upper triangle without diagonal has no values, so only its label is
        // written. Tab-delimited text still gets its tabs, which keeps the number of columns equal
        // in all rows.
        const bool lastUpperNoDiag = triangle == kTriangleUpper && !diagonal && r == n - 1;
        if (!(lastUpperNoDiag && format != kDistFmtTabText)) {
            // Both bounds are inclusive. In a lower triangle without diagonal, row 0 gets to = -1
            // and so no cells.
            int from = 0, to = n - 1;
            if (triangle == kTriangleLower) to = diagonal ? r : r - 1;
            if (triangle == kTriangleUpper) from = diagonal ? 0 : 1;
            for (int c = from; c <= to; ++c) {
                // Cells left of the triangle are filled to keep the columns aligned. For 4 taxa
                // without diagonal, row 2 has blanks for columns 1 and 2 and a value for column 3.
                if (triangle == kTriangleUpper && (diagonal ? c < r : c <= r)) {
                    if (format == kDistFmtTabText)
                        auxPutc('\t');
                    else
                        auxPrintf("%*s", w, "");
                    continue;
                }
                // Here c can be larger than r, so the entry is fetched through dmEntry instead of
                // by direct indexing, which elsewhere is used only below the diagonal.
                writeValue(c == r ? 0.0 : dmEntry(dm, uint32_t(r), uint32_t(c)));
            }
        }
        auxPutNewline();
    }
    if (format == kDistFmtNexus) auxPuts("\t;\nEnd;\n");
    (void)cell;
}

} // namespace

const char* saveDistExtension(int format) {
    // A format outside the table yields an empty extension rather than a read past its end.
    return format >= 0 && format < int(std::size(kExtensions)) ? kExtensions[format] : "";
}

int getDistancesFlnam(int message, CmdParam* param, void* arg) {
    auto* option = static_cast<FilenameCmdParam*>(param->variable);
    // Done on every message, so the default extension follows the format in force at that moment.
    if (option != nullptr) setFilenameDefaultExt(option, saveDistExtension(saveDist.format));
    // A file chosen in the Save dialog is part of the echoed command, so
    // that the command typed writes the same file.
    if (message == kParamMsgEcho) {
        // A default name is not echoed, since the command produces it again by itself.
        if (option != nullptr && option->path != nullptr && option->path[0] != '\0' && !option->isDefault) {
            // Room for a path in which every character is a quote to be doubled, plus the
            // enclosing quotes and the terminator.
            char quoted[2 * kPathnameBufferSize + 2];
            myprintf(" %s=%s", param->keyword, nexusizeString(option->path, quoted, sizeof quoted));
        }
        return 0;
    }
    return handleFilenameCmdParam(message, param, arg);
}

int doExportDistCmd() {
    DataInfo* data = activeDataInfo();
    if (data == nullptr) return 1;
    if (checkDistType(kDistCurrent, false, data) != 0) return 1;
    // The name buffer is made for the command and freed at its end.
    struct FileScope {
        // Runs on every return below, including the early errors, so the buffer and the flag never
        // carry over to the next command.
        ~FileScope() {
            deallocFilenameCmdParamBuffer(&gDistancesFile);
            gDistancesFile.isDefault = false;
        }
    } fileScope;
    // The buffer must exist before a default name can be written into it.
    if (checkPathnameBuffer(&gDistancesFile.path, nullptr) != 0) return 1;
    makeDefaultFilename(makeBaseFilenameForCmdParam(), saveDistExtension(saveDist.format),
                        gDistancesFile.path);
    // Stays true unless reading the options supplies a name; the test after the options relies on
    // this.
    gDistancesFile.isDefault = true;
    // Both flags are global, so a choice made in an earlier command would otherwise still apply.
    gReplaceFile = false;
    gAppendToFile = false;
    // Chosen from a menu, the Save dialog names the file and sets the
    // options; typed, they are read.
    if (getCmdParamsOrDialog(kListSaveDist) <= 0) return 1;
    // A name the user gave is taken as given; a default one takes the
    // extension of the format chosen.
    if (gDistancesFile.isDefault)
        makeDefaultFilename(makeBaseFilenameForCmdParam(), saveDistExtension(saveDist.format),
                            gDistancesFile.path);
    const char* path = gDistancesFile.path;
    // Obtained before the file is opened, so a failed calculation does not touch an existing file.
    DMatrix* dm = getDMatrix(false, kDistCurrent, data, false, nullptr);
    if (dm == nullptr) return 1;
    AuxOut* writer = openAuxOutStream(path, replaceChoice(&gReplaceFile), gAppendToFile);
    if (writer == nullptr) return 1;
    pushStatusText(false, "Saving distance matrix...");
    int decimals = saveDist.ndecimals;
    // These three types have their own rule for decimals, which takes precedence over the number
    // chosen in the options; a ratio matrix still falls back on that number.
    if (dm->type == kDistUser || dm->type == kDistTotal || dm->type == kDistAbs)
        decimals = matrixDecimals(dm, data, saveDist.ndecimals);
    const int w = matrixWidth(dm, decimals);
    writeMatrixFile(dm, data, decimals, w);
    // The name is copied while the writer is open, because it is needed for the message after the
    // writer has been closed.
    char shown[1024];
    strcpy_n(shown, auxPathnameForDisplay(writer, 255), sizeof shown);
    // The result counts as part of the save: if closing fails, the command returns 1 and does not
    // report the file as written. The status text is removed first, so it is cleared in both
    // cases.
    const int closeResult = closeAuxOutStream(writer);
    popStatusText();
    if (closeResult != 0) return 1;
    char title[128];
    distanceMatrixTitle(dm, data, title);
    myprintf("\n%s written to file \"%s\"\n", title, shown);
    return 0;
}
