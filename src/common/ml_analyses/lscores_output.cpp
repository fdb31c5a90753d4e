// What LScores writes about the trees it scored: the estimate stores and
// their window and score-file forms, the scores table, the site-likelihood
// tables and the score file's heading, tree and site lines.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/partitions.h"
#include "src/common/data/site_patterns.h"
#include "src/common/likelihood/lik_utils.h"
#include "src/common/likelihood/likelihood_data.h"
#include "src/common/likelihood/ml_condlike.h"
#include "src/common/likelihood/ml_eval.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/models/rate_variation.h"
#include "src/common/ml_analyses/lscores.h"
#include "src/common/ml_analyses/ml_command_settings.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_list.h"
#include "src/common/likelihood/model_group.h"
#include "zek/base/strings.h"
#include "zek/io/aux_output.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"
#include "zek/numeric/safe_math.h"

namespace {

// Order of the upper triangle of a four-state matrix read row by row, so entry k of a nucleotide
// R-matrix has name k. A loop over these names must stop at six entries.
constexpr const char* kDnaRateNames[6] = {"AC", "AG", "AT", "CG", "CT", "GT"};
constexpr const char* kDnaBaseNames[4] = {"A", "C", "G", "T"};
// Indexed by state like kDnaBaseNames: state 0, symbol R, is A+G and state 1, symbol Y, is C+T.
constexpr const char* kRYNames[2] = {"A+G", "C+T"};
// An estimate printed "infinity".
constexpr double kInfiniteEstimate = DBL_MAX;
// A shape at or above this is printed as "infinity", in the window, the score file and the scores
// table alike.
constexpr double kShapeInfinite = 500.0;
// Only the window form uses this floor: a shape of 0.00005 is shown there as "< 0.000100", while
// the score file gets the number itself.
constexpr double kShapeSmallest = 0.0001;
constexpr int kNoWidth = 63; // fltToStr with no width limit

// Tells from the setting, not the value, whether frequencies are estimated. The estimates
// themselves live in `pi`, so storing or restoring them leaves this answer unchanged.
bool estFreqs(const Model* m) {
    return m->freqs != nullptr && m->freqs[0] == kFreqsEstimate;
}
// The -1.0 in `tratio` marks "estimate"; the estimated ratio is kept apart in `workTratio`.
// Writing the estimate into `tratio` would make this test fail for the next tree.
bool estTratio(const Model* m) {
    return m->kind == kModelNucleotide && m->nst == kNst2 && m->tratio == -1.0;
}
// Excludes the ratio case first, so a model reports either a ti/tv ratio or an R-matrix, never
// both. Callers rely on this in their if/else pairs.
bool estRmatrix(const Model* m) {
    return !estTratio(m) && m->rmatrix != nullptr && m->rmatrix[0] == -1.0;
}
bool siteSpecific(const Model* m) {
    return m->rateInfo != nullptr && (m->rateInfo->flags & kRateSiteSpecific) != 0;
}
// False for site-specific rates even when `shape` holds the -1.0 marker, since such a model
// reports a rate per class instead of a gamma shape. estPinv follows the same rule.
bool estShape(const Model* m) {
    return !siteSpecific(m) && m->shape == -1.0;
}
bool estPinv(const Model* m) {
    return !siteSpecific(m) && m->pinv == -1.0;
}
// Counts the unordered pairs of states: 4 states give 4*3/2 = 6 entries, 2 states give 1, and 20
// states give 190.
uint32_t rmatrixEntries(const Model* m) {
    const uint32_t n = numModelStates(m);
    return n * (n - 1) / 2;
}
// The working shape is in `rateInfo` when that exists; `m->shape` may be just the -1.0 marker
// tested by estShape.
double currentShape(const Model* m) {
    return m->rateInfo != nullptr ? m->rateInfo->shape : m->shape;
}
// An unset symbol becomes '?', so that a NUL character never reaches a "%c" or cuts short a label
// built from the result.
char stateSymbol(const Model* m, uint32_t s) {
    if (m->kind == kModelRY) return s == 0 ? 'R' : 'Y';
    return m->symbols[s] != '\0' ? m->symbols[s] : '?';
}
// Name of site-rate class k of the model (its subset of the rate partition).
const char* siteRateName(const Model* m, uint32_t k) {
    // Each missing step, be it no partition, no subset k or no name, ends in "?", so the result is
    // never null and can go straight to strlen and "%s".
    const SetPtn* ptn = m->siteRatePartition != nullptr ? getNexPtn(m->siteRatePartition) : nullptr;
    const char* name = ptn != nullptr && k < numPtnSubsets(ptn) ? getPtnSubsetName(ptn, k) : nullptr;
    return name != nullptr ? name : "?";
}
int longestSiteRateName(const Model* m) {
    int longest = 0;
    for (uint32_t k = 0; k < numRatesForModel(m); ++k)
        longest = std::max(longest, int(std::strlen(siteRateName(m, k))));
    return longest;
}
// The frequencies of tree t for a model: its estimates when it estimates
// them, else its own.
void treeFreqs(const LScoresData* lscd, const Model* m, uint32_t index, uint32_t t, double pi[4]) {
    for (uint32_t s = 0; s < 4; ++s)
        pi[s] = estFreqs(m) && lscd->freqEst != nullptr ? lscd->freqEst[index][s][t] : m->pi[s];
}

// Returns a std::string, so the characters outlive the local buffer. Callers take c_str() inside
// the printing call itself, while the temporary still exists.
std::string fmt(double value, int width, int prec) {
    char text[64];
    return fltToStr(value, width, prec, text);
}

} // namespace

// ---- estimate stores ---------------------------------------------------------------

void storeParamEstimatesForOutput(LScoresData* lscd, uint32_t t) {
    if (estimatingGRateScaler() && lscd->rateScalerEst != nullptr) lscd->rateScalerEst[t] = getMLRateScaler();
    uint32_t i = 0;
    // `i` counts active models in traversal order. Every reader of the stores walks the models the
    // same way, so the set of active models must not change between storing and output.
    for (Model* m = firstActiveModel(); m != nullptr && i < lscd->nModels; m = nextActiveModel(m), ++i) {
        const uint32_t n = numModelStates(m);
        if (estFreqs(m) && lscd->freqEst != nullptr)
            for (uint32_t s = 0; s < n && s < lscd->nFreqRows; ++s)
                lscd->freqEst[i][s][t] = m->pi[s];
        if (estTratio(m) && lscd->tratioEst != nullptr) {
            lscd->tratioEst[i][t] = m->workTratio;
        } else if (estRmatrix(m) && lscd->rmatrixEst != nullptr && m->workRates != nullptr) {
            for (uint32_t k = 0; k < rmatrixEntries(m) && k < lscd->nRmatrixRows; ++k)
                lscd->rmatrixEst[i][k][t] = m->workRates[k];
        }
        // Site-specific models store one rate per class; the others store shape and pinv.
        // restoreEstimates and the output functions branch on the same test, so a change here has
        // to be made there too.
        if (siteSpecific(m)) {
            if (lscd->siteRateEst != nullptr)
                for (uint32_t k = 0; k < numRatesForModel(m) && k < lscd->nSiteRateRows; ++k)
                    lscd->siteRateEst[i][k][t] = m->rateInfo->rates[k];
        } else {
            if (estShape(m) && lscd->shapeEst != nullptr) lscd->shapeEst[i][t] = currentShape(m);
            if (estPinv(m) && lscd->pinvEst != nullptr) lscd->pinvEst[i][t] = m->workPinv;
        }
        if (estimatingModelRates() && lscd->relRateEst != nullptr) lscd->relRateEst[i][t] = m->relRate;
    }
}

namespace {

// Column t of the stores back into the models: they hold tree t's estimates.
void restoreEstimates(LScoresData* lscd, uint32_t t) {
    uint32_t i = 0;
    for (Model* m = firstActiveModel(); m != nullptr && i < lscd->nModels; m = nextActiveModel(m), ++i) {
        const uint32_t n = numModelStates(m);
        if (estFreqs(m) && lscd->freqEst != nullptr)
            for (uint32_t s = 0; s < n && s < lscd->nFreqRows; ++s)
                m->pi[s] = lscd->freqEst[i][s][t];
        if (estTratio(m) && lscd->tratioEst != nullptr) {
            m->workTratio = lscd->tratioEst[i][t];
        } else if (estRmatrix(m) && lscd->rmatrixEst != nullptr && m->workRates != nullptr) {
            for (uint32_t k = 0; k < rmatrixEntries(m) && k < lscd->nRmatrixRows; ++k)
                m->workRates[k] = lscd->rmatrixEst[i][k][t];
        }
        if (siteSpecific(m)) {
            if (lscd->siteRateEst != nullptr)
                for (uint32_t k = 0; k < numRatesForModel(m) && k < lscd->nSiteRateRows; ++k)
                    m->rateInfo->rates[k] = lscd->siteRateEst[i][k][t];
        } else {
            // Writing goes through `rateInfo`, so it must exist here, whereas currentShape can
            // fall back on the model when reading.
            if (estShape(m) && lscd->shapeEst != nullptr && m->rateInfo != nullptr)
                m->rateInfo->shape = lscd->shapeEst[i][t];
            if (estPinv(m) && lscd->pinvEst != nullptr) m->workPinv = lscd->pinvEst[i][t];
        }
        if (estimatingModelRates() && lscd->relRateEst != nullptr) m->relRate = lscd->relRateEst[i][t];
    }
}

} // namespace

// Prints tree t's estimates from the stores to the window, the score file or both. As a side
// effect the models are left holding that tree's estimates. File fields each begin with a tab, so
// the caller must already have written the start of the line.
void outputParamEstimates(LScoresData* lscd, bool toWindow, bool toFile, uint32_t t) {
    // A tree of zero likelihood has no estimates: its column holds zeros,
    // which must not become the models' parameters.
    if (lscd->scores == nullptr || lscd->scores[t] < 9e36) restoreEstimates(lscd, t);
    if (estimatingGRateScaler() && lscd->rateScalerEst != nullptr) {
        if (toWindow) myprintf("global rate scaler = %g\n", lscd->rateScalerEst[t]);
        if (toFile) auxPrintf("\t%f", lscd->rateScalerEst[t]);
    }
    const bool many = numActiveModels() > 1;
    uint32_t i = 0;
    for (Model* m = firstActiveModel(); m != nullptr && i < lscd->nModels; m = nextActiveModel(m), ++i) {
        const uint32_t n = numModelStates(m);
        // The model's name is printed only when there are several models and this one has
        // something to report. The same flag guards the indentation here and its removal at the
        // end of the loop, which keeps the two balanced.
        const bool named = toWindow && many && countEstimatedModelParams(m) > 0;
        if (named) {
            myprintf("Model '%s'\n", m->name);
            indentOutput(2);
        }
        if (estFreqs(m) && lscd->freqEst != nullptr) {
            if (toWindow) {
                myprintf("pi =\b");
                for (uint32_t s = 0; s < n && s < lscd->nFreqRows; ++s)
                    myprintf(" %c:%f", stateSymbol(m, s), lscd->freqEst[i][s][t]);
                myprintf("\n");
            }
            if (toFile)
                for (uint32_t s = 0; s < n && s < lscd->nFreqRows; ++s)
                    auxPrintf("\t%.8f", lscd->freqEst[i][s][t]);
        }
        if (estTratio(m) && lscd->tratioEst != nullptr) {
            const double r = lscd->tratioEst[i][t];
            if (toWindow) {
                double pi[4];
                // The conversion depends on base frequencies, so it uses those estimated on this
                // very tree when the model estimates them.
                treeFreqs(lscd, m, i, t, pi);
                const bool f84 = m->useF84 != 0;
                myprintf(f84 ? "ti/tv ratio = %f (ti/tv parameter = %f)\n"
                             : "ti/tv ratio = %f (kappa = %f)\n",
                         r, convertRtoK(r, pi, f84));
            }
            if (toFile) auxPrintf("\t%.8f", r);
        } else if (estRmatrix(m) && lscd->rmatrixEst != nullptr) {
            // Clamped to the rows of the store, so a model with more state pairs than rows is
            // never read past its end.
            const uint32_t entries = std::min<uint32_t>(rmatrixEntries(m), lscd->nRmatrixRows);
            if (toWindow) {
                myprintf("R-matrix:\n");
                // Stops at six because kDnaRateNames has no seventh name.
                for (uint32_t k = 0; k < 6 && k < entries; ++k)
                    myprintf("  %s=%g\n", kDnaRateNames[k], lscd->rmatrixEst[i][k][t]);
            }
            if (toFile) {
                // Format 0 leaves out the sixth rate: a nucleotide model writes AC, AG, AT, CG and
                // CT, and only the other format adds GT. scoreFileHeadings applies the same limit,
                // which keeps values under their headings.
                const uint32_t written = std::min<uint32_t>(entries, lscOpt.scFileFormat == 0 ? 5 : 6);
                for (uint32_t k = 0; k < written; ++k)
                    auxPrintf("\t%.8f", lscd->rmatrixEst[i][k][t]);
            }
        }
        if (siteSpecific(m)) {
            if (lscd->siteRateEst != nullptr) {
                const uint32_t rates = std::min<uint32_t>(numRatesForModel(m), lscd->nSiteRateRows);
                if (toWindow) {
                    myprintf("Relative rates:\n");
                    // All names are right-aligned to the longest one, so the equals signs line up.
                    const int width = longestSiteRateName(m);
                    for (uint32_t k = 0; k < rates; ++k)
                        myprintf("  %*s = %f\n", width, siteRateName(m, k), lscd->siteRateEst[i][k][t]);
                }
                if (toFile)
                    for (uint32_t k = 0; k < rates; ++k)
                        auxPrintf("\t%.8f", lscd->siteRateEst[i][k][t]);
            }
        } else {
            // In the file pinv comes before shape, the order in which scoreFileHeadings names
            // them. The scores table shows them the other way round, so the two orders should not
            // be mixed up.
            if (estPinv(m) && lscd->pinvEst != nullptr) {
                if (toWindow) myprintf("pinv = %s\n", fmt(lscd->pinvEst[i][t], kNoWidth, 6).c_str());
                if (toFile) auxPrintf("\t%.8f", lscd->pinvEst[i][t]);
            }
            if (estShape(m) && lscd->shapeEst != nullptr) {
                const double shape = lscd->shapeEst[i][t];
                if (toWindow) {
                    myprintf("gamma shape");
                    if (shape >= kShapeInfinite)
                        myprintf("= infinity\n");
                    else if (shape <= kShapeSmallest)
                        myprintf("< %f\n", kShapeSmallest);
                    else
                        myprintf("= %f\n", shape);
                }
                if (toFile) {
                    // A word replaces the number here, so a reader of the score file must accept
                    // text in the shape column.
                    if (shape >= kShapeInfinite)
                        auxPuts("\tinfinity");
                    else
                        auxPrintf("\t%f", shape);
                }
            }
        }
        if (estimatingModelRates() && lscd->relRateEst != nullptr) {
            if (toWindow) myprintf("relRate = %s\n", fmt(lscd->relRateEst[i][t], kNoWidth, 6).c_str());
            if (toFile) auxPrintf("\t%.8f", lscd->relRateEst[i][t]);
        }
        if (named) indentOutput(-2);
    }
    // Ends the line even when no parameter was estimated. writeTreeScoreLine depends on this, as
    // it writes no newline of its own.
    if (toFile) auxPutNewline();
}

// ---- scores table ----------------------------------------------------------------------

namespace {

// One block of trees side by side, passed to all the row printers. `shown` points into a vector
// owned by showTreeScores and is valid only while that function runs.
struct TableLayout {
    LScoresData* lscd;
    const uint32_t* shown; // tree indices of the block
    uint32_t count;
    int fullLabel; // label column, with the model indentation
    const char* indent;
};

void printScoreCell(const TableLayout& L, double value) {
    char text[64];
    // A tree of zero likelihood carries a huge marker value instead of a score; printed as a
    // number it would overflow the column.
    if (value >= kLScoreZeroLike)
        std::strcpy(text, "Infinite");
    else
        formatRealValueForOutput(value, L.lscd->lnlDigits, L.lscd->columnWidth, 1, L.lscd->lnlDecimals, 0,
                                 text, sizeof text);
    myprintf("%*s", L.lscd->columnWidth, text);
}

// `values` is indexed by tree, not by column: with shown = {4, 0}, the first cell is values[4] and
// the second values[0].
void scoreRow(const TableLayout& L, const char* label, const double* values) {
    myprintf("%-*s", L.fullLabel, label);
    for (uint32_t c = 0; c < L.count; ++c)
        printScoreCell(L, values[L.shown[c]]);
    myprintf("\n");
}

// A parameter cell: "-" for a tree of zero likelihood, "infinity" from
// `infinite` on, else the value in the column.
void paramCell(const TableLayout& L, uint32_t t, double value, int prec, double infinite = kInfiniteEstimate,
               bool fixedDecimals = false) {
    const int w = L.lscd->columnWidth;
    // The score is tested before the value because the stores hold zeros for such a tree, which
    // would otherwise look like real estimates.
    if (L.lscd->scores[t] >= kLScoreZeroLike) {
        myprintf("%*s", w, "-");
    } else if (value >= infinite) {
        myprintf("%*s", w, "infinity");
    } else if (fixedDecimals) {
        // Two blanks and a number of width w-2 make up the full column, and the decimals are
        // always printed. With w = 12 and prec = 6, 0.25 appears as 0.250000 right-aligned in ten
        // places.
        myprintf("%*s%*.*f", 2, "", w - 2, prec, value);
    } else {
        myprintf("%*s", w, fmt(value, w - 2, prec).c_str());
    }
}

// A row under a heading: two blanks, the label in labelWidth-2.
void headedLabel(const TableLayout& L, const char* label) {
    myprintf("%s  %-*s", L.indent, L.lscd->labelWidth - 2, label);
}
void plainLabel(const TableLayout& L, const char* label) {
    myprintf("%s%-*s", L.indent, L.lscd->labelWidth, label);
}

// Prints the rows of one model for the trees of the block. `i` must be the model's position in the
// active traversal, because it selects the model's part of each store.
void modelRows(const TableLayout& L, Model* m, uint32_t i) {
    LScoresData* lscd = L.lscd;
    const uint32_t n = numModelStates(m);
    // With several models, one that estimates nothing itself still needs its name when relative
    // model rates are estimated, as its "Rate" row follows.
    if (lscd->multiModel && (countEstimatedModelParams(m) > 0 || estimatingModelRates()))
        myprintf("model '%s':\n", m->name);
    if (estFreqs(m) && lscd->freqEst != nullptr) {
        const char* what = (m->kind == kModelNucleotide || m->kind == kModelRY) ? "Base"
                           : m->kind == kModelAminoAcid                         ? "AA"
                                                                                : "State";
        myprintf("%s%s frequencies:\n", L.indent, what);
        for (uint32_t s = 0; s < n && s < lscd->nFreqRows; ++s) {
            // A two-character array turns the symbol into a string for use as a label; it serves
            // models that are neither nucleotide nor RY.
            char symbol[2] = {stateSymbol(m, s), '\0'};
            const char* label = m->kind == kModelNucleotide ? kDnaBaseNames[s]
                                : m->kind == kModelRY       ? kRYNames[s]
                                                            : symbol;
            headedLabel(L, label);
            for (uint32_t c = 0; c < L.count; ++c)
                paramCell(L, L.shown[c], lscd->freqEst[i][s][L.shown[c]], 6, kInfiniteEstimate, true);
            myprintf("\n");
        }
    }
    if (estTratio(m) && lscd->tratioEst != nullptr) {
        myprintf("%sTi/tv:\n", L.indent);
        headedLabel(L, "exp. ratio");
        for (uint32_t c = 0; c < L.count; ++c)
            paramCell(L, L.shown[c], lscd->tratioEst[i][L.shown[c]], 6);
        myprintf("\n");
        // The row's name and the conversion below both follow `useF84`, so that the label fits the
        // number.
        headedLabel(L, m->useF84 ? "parameter" : "kappa");
        for (uint32_t c = 0; c < L.count; ++c) {
            const uint32_t t = L.shown[c];
            double pi[4];
            // Worked out per column, since each tree may have its own estimated frequencies.
            treeFreqs(lscd, m, i, t, pi);
            paramCell(L, t, convertRtoK(lscd->tratioEst[i][t], pi, m->useF84 != 0), 6);
        }
        myprintf("\n");
    } else if (estRmatrix(m) && lscd->rmatrixEst != nullptr) {
        myprintf("%sRate matrix R:\n", L.indent);
        uint32_t k = 0;
        // Walks the upper triangle while k runs along the store's rows. For four states the pairs
        // (0,1), (0,2), (0,3), (1,2), (1,3), (2,3) get k = 0 to 5, which matches kDnaRateNames.
        // Once k reaches nRmatrixRows the inner loop no longer runs.
        for (uint32_t a = 0; a < n; ++a)
            for (uint32_t b = a + 1; b < n && k < lscd->nRmatrixRows; ++b, ++k) {
                char pair[3] = {stateSymbol(m, a), stateSymbol(m, b), '\0'};
                headedLabel(L, m->kind == kModelNucleotide && k < 6 ? kDnaRateNames[k] : pair);
                for (uint32_t c = 0; c < L.count; ++c)
                    paramCell(L, L.shown[c], lscd->rmatrixEst[i][k][L.shown[c]], 5);
                myprintf("\n");
            }
    }
    if (siteSpecific(m)) {
        if (lscd->siteRateEst != nullptr) {
            myprintf("%sRelative site rates:\n", L.indent);
            for (uint32_t k = 0; k < numRatesForModel(m) && k < lscd->nSiteRateRows; ++k) {
                headedLabel(L, siteRateName(m, k));
                for (uint32_t c = 0; c < L.count; ++c)
                    paramCell(L, L.shown[c], lscd->siteRateEst[i][k][L.shown[c]], 5);
                myprintf("\n");
            }
        }
    } else {
        if (estShape(m) && lscd->shapeEst != nullptr) {
            plainLabel(L, "Shape");
            // The only row that passes a limit: shapes from 500 on read "infinity", as in
            // outputParamEstimates.
            for (uint32_t c = 0; c < L.count; ++c)
                paramCell(L, L.shown[c], lscd->shapeEst[i][L.shown[c]], 6, kShapeInfinite);
            myprintf("\n");
        }
        if (estPinv(m) && lscd->pinvEst != nullptr) {
            plainLabel(L, "P_inv");
            for (uint32_t c = 0; c < L.count; ++c)
                paramCell(L, L.shown[c], lscd->pinvEst[i][L.shown[c]], 6);
            myprintf("\n");
        }
    }
    if (estimatingModelRates() && lscd->relRateEst != nullptr) {
        plainLabel(L, "Rate");
        for (uint32_t c = 0; c < L.count; ++c)
            paramCell(L, L.shown[c], lscd->relRateEst[i][L.shown[c]], 6);
        myprintf("\n");
    }
}

} // namespace

// Sets the table's layout fields in `lscd`, then prints the trees in blocks that fit the output
// width, and last the site tables if asked for. `worst` sets the column width, so it should be the
// score that needs the most room. Returns 2 after an abort, else 0.
int showTreeScores(LScoresData* lscd, DataInfo* data, uint32_t nShown, double worst) {
    pushStatusText(false, "Outputting likelihood scores...");
    // Six places fit "Scaler", the longest label printed in every case it applies. A ti/tv model
    // needs 12: "exp. ratio" has ten characters and headedLabel puts two blanks before it. Rate
    // class names get the same two.
    int labelWidth = 6;
    for (Model* m = firstActiveModel(); m != nullptr; m = nextActiveModel(m)) {
        if (estTratio(m)) labelWidth = std::max(labelWidth, 12);
        if (siteSpecific(m))
            for (uint32_t k = 0; k < numRatesForModel(m); ++k)
                labelWidth = std::max(labelWidth, int(std::strlen(siteRateName(m, k))) + 2);
    }
    lscd->labelWidth = labelWidth;
    lscd->multiModel = numActiveModels() > 1;
    const int fullLabel = labelWidth + (lscd->multiModel ? 2 : 0);
    int digits = 0, decimals = 0;
    setLscoreDigits(&digits, &decimals);
    lscd->lnlDigits = digits;
    lscd->lnlDecimals = decimals;
    // The call has a null buffer and is used for the length it returns. Two more places separate
    // the columns, and no column is narrower than 12, which leaves ten for a parameter value.
    lscd->columnWidth =
        std::max(12, formatRealValueForOutput(worst, digits, 0, 1, decimals, 0, nullptr, 0) + 2);
    // At least one tree per block, however narrow the output: with 0 the block loop would never
    // advance.
    const uint32_t perBlock = uint32_t(std::max(1, maxOutputColumns(lscd->columnWidth, fullLabel, nullptr)));
    std::vector<uint32_t> shown(nShown);
    // Turns a position in the table into a tree index, by score rank or in plain order. Everything
    // after this looks up scores and stores through the index.
    for (uint32_t k = 0; k < nShown; ++k)
        shown[k] = lscd->sortByScore && lscd->order != nullptr ? lscd->order[k] : k;

    // With 7 trees and 3 per block, the blocks start at 0, 3 and 6 and hold 3, 3 and 1 trees. An
    // abort is noticed between blocks and between models.
    for (uint32_t first = 0; first < nShown && !getAbortedStatus(); first += perBlock) {
        TableLayout L{lscd, shown.data() + first, std::min(perBlock, nShown - first), fullLabel,
                      lscd->multiModel ? "  " : ""};
        myprintf("\n%-*s", fullLabel, "Tree");
        for (uint32_t c = 0; c < L.count; ++c)
            myprintf("%*d", lscd->columnWidth, lscd->treeNumbers[L.shown[c]]);
        myprintf("\n");
        tableLine(fullLabel + lscd->columnWidth * int(L.count), 0);
        scoreRow(L, "-ln L", lscd->scores);
        if (lscOpt.AIC && lscd->aic != nullptr) scoreRow(L, "AIC", lscd->aic);
        if (lscOpt.AICc && lscd->aicc != nullptr) scoreRow(L, "AICc", lscd->aicc);
        if (lscOpt.BIC && lscd->bic != nullptr) scoreRow(L, "BIC", lscd->bic);
        if (estimatingGRateScaler() && lscd->rateScalerEst != nullptr) {
            myprintf("%-*s", fullLabel, ml.UCM ? "BrLen" : "Scaler");
            for (uint32_t c = 0; c < L.count; ++c)
                paramCell(L, L.shown[c], lscd->rateScalerEst[L.shown[c]], 6);
            myprintf("\n");
        }
        uint32_t i = 0;
        for (Model* m = firstActiveModel(); m != nullptr && i < lscd->nModels && !getAbortedStatus();
             m = nextActiveModel(m), ++i)
            modelRows(L, m, i);
    }
    int result = 0;
    // Site tables follow the order of the scores table and stop at the first tree whose table
    // reports an abort.
    if (lscOpt.siteLikes && !getAbortedStatus() && lscd->siteLnL != nullptr)
        for (uint32_t k = 0; k < nShown && result == 0; ++k)
            result = showSiteLikelihoods(lscd, data, shown[k]);
    // Reached on every path, as the function has no earlier return; a new one would have to pop
    // the status text as well.
    popStatusText();
    return getAbortedStatus() ? 2 : 0;
}

// ---- site tables -------------------------------------------------------------------------

namespace {

// The characters the site tables and lines show: not excluded, and not
// constant when the run is conditioned on variability.
bool siteShown(const DataInfo* data, uint32_t c) {
    return !(data->charFlags[c] & kCharExcluded);
}

// Site data are kept per pattern, and this maps a character to its pattern. A result of -1 means
// there is none, so callers must test it before using it as an index.
int patternOf(const ModelGroup* group, uint32_t c) {
    const CompressedPatterns* cp = group->patterns != nullptr ? group->patterns->cpats : nullptr;
    return cp != nullptr && c < cp->nchar ? cp->charToPattern[c] : -1;
}

// Rate of category slot j of the pattern's model (0 for the invariable slot).
double slotRate(const LScoresData* lscd, uint32_t j) {
    const ModelGroup* group = lscd->modelGroup;
    if (lscd->invarSlot && j == 0) return 0.0;
    // Slots count the invariable one, while getRateForClaCateg counts only the others: with an
    // invariable slot, slot 3 is category 2; without it, slot 3 is category 3.
    const uint32_t q = j - (lscd->invarSlot ? 1 : 0);
    return getRateForClaCateg(int(q), group);
}

// Prints one block of sites: likelihood, log-likelihood and, on request, the categories' shares.
// `row` holds log-likelihoods per pattern and `categ` points to each pattern's category values for
// the same tree. L is filled first because the shares are divided by it.
int show1SiteLikeLine(LScoresData* lscd, const std::vector<uint32_t>& sites, const double* row,
                      double* const* categ) {
    const ModelGroup* group = lscd->modelGroup;
    myprintf("\n%-10s", "site");
    for (uint32_t c : sites)
        myprintf("%12d", int(c + 1));
    myprintf("\n");
    char text[64];
    std::vector<double> L(sites.size());
    myprintf("%-10s", "L");
    for (size_t k = 0; k < sites.size(); ++k) {
        const int p = patternOf(group, sites[k]);
        // A character without a pattern counts as likelihood 1 and log-likelihood 0, and shows
        // dashes in the category rows.
        if (p < 0) {
            L[k] = 1.0;
            myprintf("%12.6f", 1.0);
            continue;
        }
        // The huge value marks zero likelihood and is not a logarithm, so it must not go through
        // the exponential.
        L[k] = row[p] >= kLScoreZeroLike ? 0.0 : exp_safe(row[p]);
        myprintf("%12s", convertDouble(L[k], "%9.6f", "%9.3e", 0.001, text, sizeof text));
    }
    myprintf("\n%-10s", "ln L");
    for (uint32_t c : sites) {
        const int p = patternOf(group, c);
        if (p < 0)
            myprintf("%12.6f", 0.0);
        else if (row[p] >= kLScoreZeroLike)
            myprintf("%12s", "-infinity");
        else
            myprintf("%12s", convertDouble(row[p], "%9.6f", "%9.3e", 0.001, text, sizeof text));
    }
    myprintf("\n");
    if (lscOpt.categLikes && lscd->nCategories > 1 && categ != nullptr) {
        const size_t n = sites.size();
        std::vector<double> best(n, 0.0), mean(n, 0.0);
        std::vector<int> bestSlot(n, -1);
        const uint32_t first = lscd->invarSlot ? 1 : 0;
        for (uint32_t j = 0; j < lscd->nCategories; ++j) {
            // The invariable slot gets number 0 and the rest count from 1; without that slot the
            // first category is 1. The "max_categ" row uses the same numbering.
            myprintf("  prob_%-3d", int(j) - int(first) + 1);
            for (size_t k = 0; k < n; ++k) {
                const int p = patternOf(group, sites[k]);
                if (p < 0) {
                    myprintf("%12c", '-');
                    continue;
                }
                const double v = categ[p][j];
                // A negative value stands for "no value", and a site of zero likelihood has no
                // shares to divide into. Skipping both keeps them out of the mean and the maximum.
                if (v < 0.0 || L[k] <= 0.0) {
                    myprintf("%12s", "-");
                    continue;
                }
                // A share is the category's contribution over the site's likelihood. With L =
                // 0.02, contributions 0.005 and 0.015 give 0.25 and 0.75; at rates 0.5 and 1.5 the
                // mean below becomes 0.125 + 1.125 = 1.25.
                const double q = v / L[k];
                myprintf("%12s", convertDouble(q, "%10.4f", "%10.3e", 0.01, text, sizeof text));
                // The strict comparison keeps the lowest slot on a tie. As `best` starts at 0, a
                // site with no positive share keeps slot -1 and prints dashes.
                if (q > best[k]) {
                    best[k] = q;
                    bestSlot[k] = int(j);
                }
                mean[k] += q * slotRate(lscd, j);
            }
            myprintf("\n");
        }
        myprintf("%-10s", "post_mean");
        for (size_t k = 0; k < n; ++k)
            if (bestSlot[k] < 0)
                myprintf("%12c", '-');
            else
                myprintf("%12s", convertDouble(mean[k], "%9.6f", "%9.3e", 0.001, text, sizeof text));
        myprintf("\n%-10s", "max_categ");
        for (size_t k = 0; k < n; ++k)
            if (bestSlot[k] < 0)
                myprintf("%12c", '-');
            else
                myprintf("%12d", bestSlot[k] - int(first) + 1);
        myprintf("\n");
    }
    return getAbortedStatus() ? 2 : 0;
}

} // namespace

// Gathers the shown characters into blocks and hands each full block to show1SiteLikeLine. `t` is
// a tree index and `siteLnL[t]` must be filled.
int showSiteLikelihoods(LScoresData* lscd, DataInfo* data, uint32_t t) {
    myprintf("\nLikelihoods for each site on tree %d:\n", lscd->treeNumbers[t]);
    // The 12 and 10 are the widths of the cells and labels printed by show1SiteLikeLine and have
    // to change along with them.
    const uint32_t perBlock = uint32_t(std::max(1, maxOutputColumns(12, 10, nullptr)));
    std::vector<uint32_t> sites;
    // One flat array holds the patterns of all trees in turn: with 200 patterns, tree 3 starts at
    // 600. The product is taken in size_t so that many trees times many patterns cannot wrap at 32
    // bits.
    double* const* categ =
        lscd->categContrib != nullptr ? lscd->categContrib + size_t(t) * lscd->nPatterns : nullptr;
    int result = 0;
    for (uint32_t c = 0; c < data->nchar && result == 0; ++c) {
        if (!siteShown(data, c)) continue;
        sites.push_back(c);
        if (sites.size() == perBlock) {
            result = show1SiteLikeLine(lscd, sites, lscd->siteLnL[t], categ);
            sites.clear();
        }
    }
    // Prints the last, partly filled block: 25 sites at 10 per block leave 5 for this call.
    if (result == 0 && !sites.empty()) result = show1SiteLikeLine(lscd, sites, lscd->siteLnL[t], categ);
    return result;
}

// ---- score file ------------------------------------------------------------------------------

int scoreFileHeadings(LScoresData* lscd) {
    if (lscd->partition != nullptr) auxPuts("Subset\t");
    auxPuts("Tree\t-lnL");
    if (lscOpt.siteLikes) {
        auxPuts("\tSite\t-lnL");
        if (lscOpt.categLikes && lscd->nCategories > 1) {
            const int first = lscd->invarSlot ? 1 : 0;
            for (uint32_t j = 0; j < lscd->nCategories; ++j)
                auxPrintf("\tProb_%d", int(j) + 1 - first);
            auxPuts("\tPosterior_mean\tMax_categ");
        }
    }
    if (estimatingGRateScaler()) auxPuts("\tgratescaler");
    const bool many = numActiveModels() > 1;
    for (Model* m = firstActiveModel(); m != nullptr; m = nextActiveModel(m)) {
        // `pre` points into this string, which therefore has to live until the model's headings
        // are written. With several models the prefix tells apart columns that would share a name.
        std::string prefix = many ? std::string(m->name) + "_" : std::string();
        const char* pre = prefix.c_str();
        if (estFreqs(m))
            for (uint32_t s = 0; s < numModelStates(m); ++s)
                auxPrintf("\t%spi%c", pre, stateSymbol(m, s));
        if (estTratio(m)) {
            auxPrintf("\t%sti/tv", pre);
        } else if (estRmatrix(m)) {
            // The limit also keeps the index inside the six names of kDnaRateNames.
            const uint32_t written = std::min<uint32_t>(rmatrixEntries(m), lscOpt.scFileFormat == 0 ? 5 : 6);
            for (uint32_t k = 0; k < written; ++k)
                auxPrintf("\t%sr%s", pre, kDnaRateNames[k]);
        }
        if (siteSpecific(m)) {
            for (uint32_t k = 0; k < numRatesForModel(m); ++k)
                auxPrintf("\t%ssiterate_%s", pre, siteRateName(m, k));
        } else {
            if (estPinv(m)) auxPrintf("\t%spinv", pre);
            if (estShape(m)) auxPrintf("\t%sshape", pre);
        }
    }
    auxPutNewline();
    return auxFileError() ? 1 : 0;
}

// Writes the tree's own line: the score, dashes in place of site data, and the estimates. Returns
// 1 if the file reports an error.
int writeTreeScoreLine(LScoresData* lscd, uint32_t t) {
    if (lscd->partition != nullptr) auxPrintf("%s\t", lscd->subsetName != nullptr ? lscd->subsetName : "");
    auxPrintf("%d\t", lscd->treeNumbers[t]);
    if (lscd->scores[t] >= kLScoreZeroLike)
        auxPuts("infinity");
    else
        auxPrintf("%.8f", lscd->scores[t]);
    if (lscOpt.siteLikes) {
        // Dashes fill the Site and site -lnL columns so that the parameters land under their
        // headings. With 4 categories, 4+2 = 6 more follow, the last two for the posterior mean
        // and the best category.
        auxPuts("\t-\t-");
        if (lscOpt.categLikes && lscd->nCategories > 1)
            for (uint32_t k = 0; k < lscd->nCategories + 2; ++k)
                auxPuts("\t-");
    }
    // Restores the tree's estimates into the models and also ends the line.
    outputParamEstimates(lscd, false, true, t);
    return auxFileError() ? 1 : 0;
}

// Writes one line per character that is not excluded. `siteL` holds plain likelihoods per pattern,
// not the logarithms that showSiteLikelihoods reads, and the file gets their negative logarithm.
int writeSiteLikesToFile(LScoresData* lscd, DataInfo* data, const double* siteL, uint32_t t) {
    const ModelGroup* group = lscd->modelGroup;
    double* const* categ =
        lscd->categContrib != nullptr ? lscd->categContrib + size_t(t) * lscd->nPatterns : nullptr;
    char text[64];
    for (uint32_t c = 0; c < data->nchar; ++c) {
        if (data->charFlags[c] & kCharExcluded) continue;
        // An empty Subset field; the two tabs after it leave Tree and -lnL empty, which puts the
        // character number under Site. These lines end after the site columns and carry no
        // parameters.
        if (lscd->partition != nullptr) auxPutc('\t');
        auxPrintf("\t\t%u\t", c + 1);
        const int p = patternOf(group, c);
        if (p < 0) {
            auxPutc('-');
        } else if (siteL[p] < 1e-300) {
            auxPuts("infinity");
        } else {
            auxPuts(convertDouble(-std::log(siteL[p]), "%.8f", "%.3e", 1e-6, text, 16));
        }
        if (lscOpt.categLikes && lscd->nCategories > 1) {
            double best = 0.0, mean = 0.0;
            int bestSlot = -1;
            for (uint32_t j = 0; j < lscd->nCategories; ++j) {
                // With no pattern or no category data, v is -1. The test below then stops at its
                // first half, so siteL[p] is never read with p = -1.
                const double v = p >= 0 && categ != nullptr ? categ[p][j] : -1.0;
                if (v < 0.0 || siteL[p] <= 0.0) {
                    auxPuts("\t-");
                    continue;
                }
                const double q = v / siteL[p];
                auxPrintf("\t%.6f", q);
                if (q > best) {
                    best = q;
                    bestSlot = int(j);
                }
                mean += q * slotRate(lscd, j);
            }
            // Both closing columns are filled either way, which keeps the number of fields
            // constant from line to line.
            if (bestSlot < 0)
                auxPuts("\t-\t-");
            else
                auxPrintf("\t%.6f\t%d", mean, bestSlot + 1 - (lscd->invarSlot ? 1 : 0));
        }
        auxPutNewline();
    }
    return auxFileError() ? 1 : 0;
}
