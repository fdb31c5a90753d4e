/*
 * Scores a list of trees by parsimony, one after another, and reports lengths, fit indices and
 * compatible characters on screen and, on request, in the score file. pscoresRun drives the work:
 * for each tree it loads a parent array, updates the length bounds, computes the length and then
 * reads the per-character steps and sums kept in ParsData. That record is shared by the trees in
 * turn, so whatever the report needs later is copied into TreeScores, charSteps or the tests' work
 * record before the next tree is loaded. Apart from the score file's header, results are written
 * only after the loop over trees has ended. The settings in pars choose the measures at every
 * stage, so they must stay the same throughout a run.
 */
#include "src/common/parsimony/pscores.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/data/user_types.h"
#include "src/common/trees/score_file_settings.h"
#include "src/common/parsimony/pars_bounds.h"
#include "src/common/parsimony/pars_checks.h"
#include "src/common/parsimony/pars_data.h"
#include "src/common/parsimony/pars_length.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/parsimony/pscores_command.h"
#include "src/common/parsimony/pscores_tests.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/data/criterion.h"
#include "src/common/data/engine_calls.h"
#include "zek/base/strings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/aux_output.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"

namespace {

struct Measure {
    const char* title;
    const char* heading;
};
// printTable picks rows by number: 0 the length, 1 the compatible count, 2 to 5 CI, RI, RC and HI,
// 6 the Goloboff fit. Moving an entry would put the wrong heading on a row.
constexpr Measure kMeasures[7] = {
    {"Tree lengths", "Length"},  {"Number compatible", "# Compatible"},  {"Consistency indices", "CI"},
    {"Retention indices", "RI"}, {"Rescaled consistency indices", "RC"}, {"Homoplasy indices", "HI"},
    {"Goloboff fits", "G-fit"},
};

// With a threshold of 1 a character counts for at most its minimum plus 1, so for whole steps the
// length reflects how many characters exceed their minimum. The compatible count is then reported
// even if no option asks for it.
bool compatibilityScoring() {
    return currentTraits().parsimonySettingsScore && pars.threshold == 1;
}

// Goloboff weighting brings in the fit without the option. Headers, values and the request for
// per-character steps all use this one test, which keeps them in agreement.
bool showGfit() {
    return pars.Gfit || pars.goloboff;
}

// One tree's scores.
struct TreeScores {
    // The four indices are -1 for a tree of length 0, and ri also when the summed bounds coincide.
    // gfit and nCompatible stay 0 when they are not wanted, because the vector of scores starts
    // out zeroed.
    double length, ci, ri, rc, hi, gfit;
    uint32_t nCompatible;
    // Kept in ascending order, which the range printing in pscoresRun depends on.
    std::vector<uint32_t> compatible; // character numbers from 1
};

bool counted(const DataInfo* data, uint32_t c) {
    return !(data->charFlags[c] & (kCharExcluded | kCharEliminated));
}

// With a null buffer of size 0, snprintf writes nothing and returns the length it would need: 120
// gives 3.
int digits(uint32_t n) {
    return std::snprintf(nullptr, 0, "%u", n);
}

// The order and conditions here must match writeScoreFileLine and writeScoreFileCharLine, or
// values land under the wrong heading. Each column brings its own leading tab.
void writeScoreFileColumns() {
    if (pars.TL) auxPuts("\tLength");
    if (pars.compatibility || pars.cmpList || compatibilityScoring()) auxPuts("\t# Compatible");
    if (pars.CI) auxPuts("\tCI");
    if (pars.RI) auxPuts("\tRI");
    if (pars.RC) auxPuts("\tRC");
    if (pars.HI) auxPuts("\tHI");
    if (showGfit()) auxPuts("\tG-fit");
}

void writeScoreFileHeader() {
    auxPuts("Tree");
    writeScoreFileColumns();
    // The columns are repeated for single characters, to the right of the tree's own, so tree
    // lines and character lines can share one header.
    if (pars.single != 0) {
        auxPuts("\tCharacter");
        writeScoreFileColumns();
    }
    auxPutNewline();
}

// The characters that get lines of their own in the score file: the
// included ones (only the variable ones with single=var).
bool singleLine(const DataInfo* data, uint32_t c) {
    if (!counted(data, c)) return false;
    // Callers have already ruled out single = 0, so any value but 2 means variable characters
    // only.
    return pars.single == 2 || !(data->charFlags[c] & kCharConstant);
}

// One character's line under a tree line: empty cells under the tree
// columns, then the character's own values (steps: its steps on the tree).
void writeScoreFileCharLine(const DataInfo* data, uint32_t c, const float* steps) {
    const ParsData* pd = data->parsData;
    char buf[64];
    // Starts at 1 for the Tree column. With only TL and CI set the count is 3: the loop writes two
    // tabs, and the tab before the character number moves it to the fourth column, under
    // Character.
    int treeColumns =
        1 + (pars.TL ? 1 : 0) + (pars.compatibility || pars.cmpList || compatibilityScoring() ? 1 : 0) +
        (pars.CI ? 1 : 0) + (pars.RI ? 1 : 0) + (pars.RC ? 1 : 0) + (pars.HI ? 1 : 0) + (showGfit() ? 1 : 0);
    for (int k = 1; k < treeColumns; k++)
        auxPuts("\t");
    auxPrintf("\t%d", int(c) + 1);
    // A negative exemplar means there are no packed steps to look up. Steps and bounds are then
    // taken as 0, which makes the ratios undefined rather than reading outside the arrays.
    const int32_t ex = pd->exemplar[c];
    const double s = ex >= 0 ? steps[ex] : 0;
    const double minAlt = ex >= 0 ? pd->minStepsAlt[ex] : 0;
    // minForFit affects CI, RI and RC only; HI, compatibility and the Goloboff fit use minAlt
    // whatever the setting. HI therefore need not be 1 - CI: with minSteps 1, minStepsAlt 2 and 4
    // steps, minForFit 0 gives CI 0.25 and HI 0.5.
    const double mn = ex >= 0 ? (pars.minForFit ? pd->minStepsAlt[ex] : pd->minSteps[ex]) : 0;
    const double mx = ex >= 0 ? pd->maxSteps[ex] : 0;
    // A maximum of kNoScore or more counts as unknown, and then every measure prints a dash, not
    // just the RI that uses it. An asymmetric matrix also blanks the measures, except the
    // compatibility cell.
    const bool known = mx < kNoScore;
    const bool asym = (data->charFlags[c] & kCharBasicTypeMask) == kCharStepMatrix &&
                      data->userTypes != nullptr && data->userTypes[c] != nullptr &&
                      data->userTypes[c]->asymmetric;
    // The sentinel kNoScore in extraLen puts a plus after the character's measures. The length
    // cell does not get one, and dashes stay bare.
    const char* plus = ex >= 0 && pd->extraLen[ex] == float(kNoScore) ? "+" : "";
    if (pars.TL) auxPrintf("\t%s", fltScoreToStr(s, 0, pars.realValued ? int(pars.scoreDecimals) : 0));
    auto measure = [&](double v) {
        if (!known || asym)
            auxPuts("\t-");
        else
            auxPrintf("\t%s%s", fitMeasureToStr(v, buf, sizeof buf, 6), plus);
    };
    if (pars.compatibility || pars.cmpList || compatibilityScoring()) {
        // A constant character counts as compatible without looking at its steps.
        if (!known)
            auxPuts("\t-");
        else
            auxPrintf("\t%d%s", (data->charFlags[c] & kCharConstant) || s == minAlt ? 1 : 0, plus);
    }
    const double ci = calc1CI(mn, s), ri = calc1RI(mn, s, mx);
    if (pars.CI) measure(ci);
    if (pars.RI) measure(ri);
    // Two undefined values of -1 would multiply to 1 and look like a perfect score, so either one
    // being undefined makes RC undefined too.
    if (pars.RC) measure(ci >= 0 && ri >= 0 ? ci * ri : -1);
    if (pars.HI) measure(s == 0 ? -1 : 1 - calc1CI(minAlt, s));
    if (showGfit()) {
        if (!known || asym) {
            auxPuts("\t-");
        } else {
            const double g = calc1GFit(minAlt, s);
            // PeeWee style shows ten times the fit with one decimal, so 0.75 prints as 7.5. The -1
            // of an undefined fit is left unscaled.
            auxPrintf("\t%.*f%s", pars.gPeeWee ? 1 : 6, pars.gPeeWee && g >= 0 ? g * 10 : g, plus);
        }
    }
    auxPutNewline();
}

// Follows the column order of writeScoreFileColumns. Each value is printed before buf is filled
// again, so one buffer serves all the indices.
void writeScoreFileLine(int32_t number, const TreeScores& s) {
    char buf[64];
    auxPrintf("%d", number);
    if (pars.TL) auxPrintf("\t%s", treeScoreToString(s.length, 0));
    if (pars.compatibility || pars.cmpList || compatibilityScoring()) auxPrintf("\t%u", s.nCompatible);
    if (pars.CI) auxPrintf("\t%s", fitMeasureToStr(s.ci, buf, sizeof buf, 6));
    if (pars.RI) auxPrintf("\t%s", fitMeasureToStr(s.ri, buf, sizeof buf, 6));
    if (pars.RC) auxPrintf("\t%s", fitMeasureToStr(s.rc, buf, sizeof buf, 6));
    if (pars.HI) auxPrintf("\t%s", fitMeasureToStr(s.hi, buf, sizeof buf, 6));
    if (showGfit()) auxPrintf("\t%.*f", pars.gPeeWee ? 1 : 6, s.gfit);
    auxPutNewline();
}

// The table of trees: blocks of as many tree columns as fit the line.
int printTable(const PScoresTreeSource& trees, const std::vector<TreeScores>& scores, const ParsData* pd,
               int numberWidth, int scoreWidth, bool fitBlock) {
    clearStatusText();
    forceBlankLine();
    int w = std::max(numberWidth, scoreWidth);
    bool print = pars.TL;
    // Starts at 0, so only a negative fit can change it; such a fit may need a wider column.
    double smallestFit = 0;
    for (const TreeScores& s : scores)
        smallestFit = std::min(smallestFit, s.gfit);
    if (fitBlock) {
        myprintf("  Sum of min. possible lengths = %s\n",
                 fltScoreToStr(pd->sumMinSteps, 0, pars.lengthDecimals));
        myprintf("  Sum of max. possible lengths = %s\n",
                 fltScoreToStr(pd->sumMaxSteps, 0, pars.lengthDecimals));
        // An index with three decimals, such as 0.123, takes five characters.
        w = std::max(w, 5);
        if (showGfit()) w = std::max(w, numDigitsFlt(smallestFit, 3));
        print = true;
    }
    const bool compat = compatibilityScoring() || pars.compatibility;
    if (compat) {
        w = std::max(w, digits(activeDataInfo()->nchar));
        print = true;
    }
    if (!print) return 0;
    // "# Compatible" is exactly 12 characters wide; the other headings fit in 7.
    const int labelWidth = compat || pars.cmpList ? 12 : 7;
    const int colWidth = w + 1;
    int perBlock = maxOutputColumns(colWidth, labelWidth, nullptr);
    // The block loop advances by this amount, so a value of 0 would never end it.
    if (perBlock < 1) perBlock = 1;
    setStatusText("Outputting parsimony scores...");
    const bool under = haveUnknownExtraLength();
    char buf[32];
    // With 10 trees and 4 to a block, the blocks cover positions 0-3, 4-7 and 8-9.
    for (uint32_t first = 0; first < trees.nTrees; first += uint32_t(perBlock)) {
        const uint32_t last = std::min(trees.nTrees, first + uint32_t(perBlock));
        myprintf("\n%-*s", labelWidth, "Tree #");
        for (uint32_t p = first; p < last; p++)
            myprintf("%*u", colWidth, uint32_t(trees.treeNumbers[p]));
        putNewline();
        if (pars.TL) {
            myprintf("%-*s", labelWidth, kMeasures[0].heading);
            for (uint32_t p = first; p < last; p++) {
                const char* text =
                    fltScoreToStr(scores[p].length, w, pars.realValued ? pars.lengthDecimals : 0);
                // The plus takes the extra column in colWidth, so both forms have the same total
                // width and the columns stay aligned.
                if (under)
                    myprintf("%*s+", w, text);
                else
                    myprintf("%*s", colWidth, text);
            }
            putNewline();
        }
        if (compat) {
            myprintf("%-*s", labelWidth, kMeasures[1].heading);
            for (uint32_t p = first; p < last; p++)
                myprintf("%*u", colWidth, scores[p].nCompatible);
            putNewline();
        }
        if (pd->sumMinSteps > 0) {
            // The four indices differ only in switch, heading row and field, so a pointer to
            // member lets one loop print them all.
            const struct {
                bool show;
                int row;
                double TreeScores::*field;
            } rows[] = {{pars.CI, 2, &TreeScores::ci},
                        {pars.RI, 3, &TreeScores::ri},
                        {pars.RC, 4, &TreeScores::rc},
                        {pars.HI, 5, &TreeScores::hi}};
            for (const auto& r : rows) {
                if (!r.show) continue;
                myprintf("%-*s", labelWidth, kMeasures[r.row].heading);
                for (uint32_t p = first; p < last; p++)
                    myprintf("%*s", colWidth, fitMeasureToStr(scores[p].*r.field, buf, sizeof buf, 3));
                putNewline();
            }
            if (showGfit()) {
                myprintf("%-*s", labelWidth, kMeasures[6].heading);
                for (uint32_t p = first; p < last; p++)
                    myprintf("%*.*f", colWidth, pars.gPeeWee ? 1 : 3, scores[p].gfit);
                putNewline();
            }
        }
        if (getAbortedStatus()) return 2;
    }
    return 0;
}

} // namespace

// A minimum of 2 and 4 steps give 0.5. Zero steps return -1 instead of dividing by zero.
double calc1CI(double minSteps, double steps) {
    return steps == 0 ? -1 : minSteps / steps;
}

// With minimum 2, maximum 7 and 4 steps the result is (7 - 4) / (7 - 2) = 0.6. Equal bounds would
// make the divisor zero, hence the second test.
double calc1RI(double minSteps, double steps, double maxSteps) {
    if (steps == 0 || maxSteps == minSteps) return -1;
    return (maxSteps - steps) / (maxSteps - minSteps);
}

// Without extra steps the fit is 1, and it falls as they are added: with gK 3, minimum 1 and 3
// steps it is 4 / 6, about 0.667.
double calc1GFit(double minSteps, double steps) {
    if (steps == 0) return -1;
    const double k = pars.gK;
    return (k + 1) / (steps - minSteps + k + 1);
}

char* fitMeasureToStr(double value, char* buf, size_t size, int decimals) {
    // The exact codes must be tested first, since -3 and -2 would also pass the test for negative
    // values. The small tolerance there lets a value just below zero from rounding print as a
    // number instead of 0/0.
    if (value == -3)
        std::snprintf(buf, size, "-");
    else if (value == -2)
        std::snprintf(buf, size, "n/a");
    else if (value < -1e-10)
        std::snprintf(buf, size, "0/0");
    else
        std::snprintf(buf, size, "%.*f", decimals, value);
    return buf;
}

bool haveNonLengthMeasures() {
    return pars.CI || pars.RI || pars.HI || pars.RC || showGfit() || pars.compatibility || pars.cmpList ||
           compatibilityScoring();
}

int pscoresRun(DataInfo* data, const PScoresTreeSource& trees, bool toFile) {
    ParsData* pd = data->parsData;
    const bool wantTests = (pars.KHTest || pars.nonparamTest) && trees.nTrees > 1;
    const bool singles = toFile && pars.single != 0;
    // Asks the length code for the steps of each character. A new use of treeSteps further down
    // needs its condition added here, or it may read steps that were not computed for this tree.
    const bool perChar = showGfit() || pars.compatibility || pars.cmpList || compatibilityScoring() ||
                         pars.threshold > 0 || pars.goloboff || wantTests || singles;
    // Each tree's per-character steps, for the score file's character lines.
    std::vector<float> charSteps(singles ? size_t(trees.nTrees) * pd->nChars : 0);
    PScoresWork work;
    bool unitWeights = true;
    if (wantTests) {
        for (uint32_t c = 0; c < data->nchar; c++) {
            if (!counted(data, c)) continue;
            work.chars.push_back(int32_t(c));
            if (data->weights[c].wt != 1) unitWeights = false;
        }
        // One row per tree and one column per counted character. The zeros stand for characters
        // without an exemplar, which the filling loop skips.
        work.charLen.assign(size_t(trees.nTrees) * work.chars.size(), 0.0);
        work.scoreEpsilon = pd->scoreEpsilon;
    }
    std::vector<TreeScores> scores(trees.nTrees);
    std::vector<int32_t> parent(pd->nNodes);
    if (toFile) writeScoreFileHeader();
    int numberWidth = 4;
    for (uint32_t p = 0; p < trees.nTrees; p++)
        numberWidth = std::max(numberWidth, digits(uint32_t(trees.treeNumbers[p])));
    double total = 0, totalFit = 0;
    const bool score = pars.overall || toFile || wantTests;
    if (score) {
        setStatusText("Calculating parsimony scores...");
        for (uint32_t p = 0; p < trees.nTrees; p++) {
            if (trees.load(trees.context, p, parent.data(), pd->nNodes) != 0) return 1;
            // Comes before the length so that the sums read below for the indices are up to date
            // for trees of this rootedness.
            if (updateLenBounds(data, trees.rooted) != 0) return 1;
            double len = lengthOfParents(data, parent.data(), pd->nNodes, perChar);
            if (len == kNoScore) return 1;
            // The threshold score replaces the plain length from here on, so the total, the mean
            // and the tree's indices are all based on it.
            if (pars.threshold > 0) len = thresholdScore(data, nullptr);
            TreeScores& s = scores[p];
            s.length = len;
            total += len;
            s.ci = s.ri = s.rc = s.hi = -1;
            if (len != 0) {
                // With sumMinSteps and sumMinAlt 20, sumMaxSteps 60 and a length of 40, CI, RI and
                // HI are each 0.5 and RC is 0.25.
                s.ci = pd->sumMinSteps / len;
                s.ri = pd->sumMaxSteps == pd->sumMinSteps
                           ? -1
                           : (pd->sumMaxSteps - len) / (pd->sumMaxSteps - pd->sumMinSteps);
                s.rc = s.ci * s.ri;
                s.hi = 1 - pd->sumMinAlt / len;
            }
            if (showGfit()) {
                s.gfit = goloboffFit(data, nullptr);
                totalFit += s.gfit;
            }
            if (pars.compatibility || pars.cmpList || compatibilityScoring()) {
                for (uint32_t c = 0; c < data->nchar; c++) {
                    if (!counted(data, c)) continue;
                    const int32_t ex = pd->exemplar[c];
                    const bool constant = (data->charFlags[c] & kCharConstant) != 0;
                    // Compatible means that the steps on this tree equal the character's minimum
                    // exactly. The stored number is c + 1, as characters are shown from 1.
                    if (constant || (ex >= 0 && pd->treeSteps[ex] == pd->minStepsAlt[ex]))
                        s.compatible.push_back(c + 1);
                }
                s.nCompatible = uint32_t(s.compatible.size());
            }
            // The next tree's steps replace these, and the character lines are written only after
            // the loop, so this tree's row is saved now.
            if (singles)
                std::copy(pd->treeSteps, pd->treeSteps + pd->nChars,
                          charSteps.begin() + long(size_t(p) * pd->nChars));
            if (wantTests) {
                // Each character's length: its steps (capped under a
                // threshold), weighted when some weight is not 1.
                double* row = work.charLen.data() + size_t(p) * work.chars.size();
                for (size_t k = 0; k < work.chars.size(); k++) {
                    const uint32_t c = uint32_t(work.chars[k]);
                    const int32_t ex = pd->exemplar[c];
                    if (ex < 0) continue;
                    double x = pd->treeSteps[ex];
                    // With a minimum of 2 and a threshold of 3, a character of 7 steps counts as
                    // 5.
                    if (pars.threshold > 0) x = std::min(x, double(pd->minStepsAlt[ex]) + pars.threshold);
                    row[k] = unitWeights ? x : x * data->weights[c].wt;
                }
            }
            if (getAbortedStatus()) return 2;
        }
    }
    if (wantTests) {
        for (uint32_t p = 0; p < trees.nTrees; p++) {
            work.treeNumbers.push_back(trees.treeNumbers[p]);
            work.lengths.push_back(scores[p].length);
        }
    }
    // Runs only when every tree has been scored, so a run that fails or is stopped earlier leaves
    // just the header in the file.
    if (toFile)
        for (uint32_t p = 0; p < trees.nTrees; p++) {
            writeScoreFileLine(trees.treeNumbers[p], scores[p]);
            if (pars.single != 0)
                for (uint32_t c = 0; c < data->nchar; c++)
                    if (singleLine(data, c))
                        writeScoreFileCharLine(data, c, charSteps.data() + size_t(p) * pd->nChars);
        }
    // Heading and settings.
    double largest = 0;
    for (const TreeScores& s : scores)
        largest = std::max(largest, s.length);
    int scoreWidth = int(std::strlen(fltScoreToStr(largest, 0, pars.realValued ? pars.lengthDecimals : 0)));
    // The plus printed after a length uses up the column that separates neighbours, so one more is
    // reserved.
    if (haveUnknownExtraLength()) scoreWidth++;
    const bool fitBlock = haveNonLengthMeasures() && pd->sumMinSteps > 0;
    myprintf("\nLen\bgths ");
    if (fitBlock) myprintf("and fit measures ");
    myprintf("of trees in memory%s:\n", "");
    indentOutput(2);
    showParsSettings(data, false, myprintf);
    if (toFile) myprintf("\nTree scores written to file \"%s\"\n", sfopt.name);
    if (!sfopt.displayOut) myprintf("Output to main window suppressed (results sent only to file)\n");
    indentOutput(-2);
    if (pars.overall && sfopt.displayOut) {
        const int r = printTable(trees, scores, pd, numberWidth, scoreWidth, fitBlock);
        if (r != 0) return r;
        if (pars.means) {
            myprintf("\nMean tree length = %f\n", total / trees.nTrees);
            if (showGfit()) myprintf("Mean Goloboff score = %f\n", totalFit / trees.nTrees);
        }
    }
    if (pars.cmpList) {
        myprintf("\nCompatible characters for each tree:\n");
        myprintf("\n%*s%14s      List of compatible characters\n", numberWidth, "Tree", "N");
        // 14 is the width of the N column; 35 covers the six spaces and the 29 characters of the
        // list's heading.
        tableLine(numberWidth + 14 + 35, 0);
        for (uint32_t p = 0; p < trees.nTrees; p++) {
            myprintf("%*d%14u      \b", numberWidth, trees.treeNumbers[p], scores[p].nCompatible);
            const std::vector<uint32_t>& list = scores[p].compatible;
            for (size_t i = 0; i < list.size();) {
                size_t j = i;
                // Extends j over consecutive numbers so that a run prints as a range: 1 2 3 7 9 10
                // becomes 1-3 7 9-10. Setting i to j + 1 then moves past the whole run.
                while (j + 1 < list.size() && list[j + 1] == list[j] + 1)
                    j++;
                if (j > i)
                    myprintf("%s%u-%u", i == 0 ? "" : " ", list[i], list[j]);
                else
                    myprintf("%s%u", i == 0 ? "" : " ", list[i]);
                i = j + 1;
            }
            putNewline();
        }
    }
    // Any nonzero result of the tests is returned as 2, the code for a stopped run.
    if (wantTests && pscoresTests(data, work) != 0) return 2;
    clearStatusText();
    return 0;
}

int doPScoresCmd() {
    return pscoresCommand();
}
