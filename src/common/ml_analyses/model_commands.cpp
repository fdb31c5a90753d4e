/*
 * Prints likelihood models as labelled lines and carries out the commands that set, show and
 * partition them. showModel writes one model, from its data type down to the name it corresponds
 * to, and hands exchange rates to showExchangeabilities and frequencies to showFreqValues. A
 * stored -1 in the rate matrix, ti/tv ratio, invariable proportion or gamma shape means
 * "estimated" and must not be read as a number. The commands work on shared state: the global ml
 * settings, the model list and the list of model partitions. A command that fixes or frees all
 * parameters has to invalidate the likelihood preparation afterwards.
 */
#include "src/common/ml_analyses/model_commands.h"

#include <cstdio>
#include <cstring>

#include "src/common/data/data_info.h"
#include "src/common/data/data_prep.h"
#include "src/common/data/engine_calls.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/partitions.h"
#include "src/common/likelihood/likelihood_data.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_list.h"
#include "src/common/likelihood/model_group.h"
#include "zek/base/strings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/thread/command_thread.h"

namespace {

// Labels are right-aligned to this width so that the equals signs line up; a longer label would
// push its own sign to the right.
constexpr int kLabelWidth = 34;

// "%c%c=%#.7g" widths of a value list printed in columns.
int valueColumnWidth(const Model* m, const double* values, uint32_t count) {
    // "XY" takes the place of two one-character state symbols, so the measured length equals the
    // printed one. The values 0.25 and 1.5 give "XY=0.2500000" and "XY=1.500000", hence a width of
    // 12. An empty list gives 0.
    int w = 0;
    for (uint32_t k = 0; k < count; ++k) {
        char text[64];
        const int len = std::snprintf(text, sizeof text, "XY=%#.7g", values[k]);
        if (len > w) w = len;
    }
    (void)m;
    return w;
}

// Prints the pairs (i, j), i < j, of n states in upper-triangle order with
// their values in columns of width w.
void showValueColumns(const Model* m, const double* values, uint32_t n, ModelOutFxn out) {
    // There are n(n-1)/2 pairs, 190 for 20 states. The values must be stored row by row in the
    // order of the loops below, because k simply counts up and is not computed from i and j.
    const int w = valueColumnWidth(m, values, n * (n - 1) / 2);
    uint32_t k = 0;
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = i + 1; j < n; ++j) {
            char text[64];
            std::snprintf(text, sizeof text, "%c%c=%#.7g", m->symbols[i], m->symbols[j], values[k++]);
            out("%-*s ", w, text);
        }
    out("\n");
}

void showFreqValues(const Model* m, const double* values, ModelOutFxn out) {
    // The caller has already begun the line, so a missing array still has to end it.
    if (values == nullptr) {
        out("\n");
        return;
    }
    // The two-class model has just two sums to print, under fixed labels and not under the model's
    // symbols.
    if (m->kind == kModelRY) {
        out(" A+G=%.5f C+T=%.5f\n", values[0], values[1]);
        return;
    }
    for (uint32_t i = 0; i < m->nStates; ++i) {
        if (i > 0) out(" ");
        // Amino-acid frequencies get five decimals, others six significant digits. The array must
        // hold at least nStates entries.
        out(m->kind == kModelAminoAcid ? "%c=%.5f" : "%c=%.6g", m->symbols[i], values[i]);
    }
    out("\n");
}

// The published model a kind-0 submodel of GTR corresponds to, from the
// classes of its pairs AC AG AT CG CT GT; null when none.
const char* gtrSubmodel(const Model* m, bool equal) {
    // Entries 1 and 4 are the transitions AG and CT; 0, 2, 3 and 5 are the transversions. With six
    // classes or more nothing is restricted, so there is no submodel to name.
    const int32_t* c = m->classMap;
    if (c == nullptr || m->nRateClasses >= 6) return nullptr;
    const bool transversionsShare = c[0] == c[2] && c[0] == c[3] && c[0] == c[5];
    // With one class for all transversions, the transitions decide. The map 0 1 0 0 1 0 has two
    // classes and gives K80 or HKY85, depending on the frequencies. The map 0 1 0 0 0 0 also has
    // two but separates AG from CT, so it has no name here. The map 0 1 0 0 2 0 gives TN93 when
    // frequencies are unequal.
    if (transversionsShare) {
        if (m->nRateClasses == 1) return equal ? "JC69" : "F81";
        if (m->nRateClasses == 2) return c[1] == c[4] ? (equal ? "K80" : "HKY85") : nullptr;
        return equal ? nullptr : "TN93";
    }
    // K81 pairs AC with GT, AT with CG and AG with CT, as in the map 0 1 2 2 1 0, and requires
    // equal frequencies.
    if (equal && m->nRateClasses == 3 && c[0] == c[5] && c[2] == c[3] && c[1] == c[4]) return "K81";
    return nullptr;
}

} // namespace

void showExchangeabilities(const Model* m, ModelOutFxn out) {
    if (out == nullptr) out = myprintf;
    const uint32_t n = m->nStates;
    const uint32_t pairs = n * (n > 0 ? n - 1 : 0) / 2;
    // A -1 in the first entry marks the whole matrix as estimated. No rates are printed then, just
    // how the pairs are grouped.
    if (m->rmatrix != nullptr && m->rmatrix[0] == -1.0) {
        out(" estimated\n");
        out("%*s =", kLabelWidth, "GTR submodel classification");
        if (m->restrictedRates && m->classMap != nullptr) {
            // The pairs are scanned again for every class so that members of a class come out
            // together. Over ACGT the map 0 1 0 0 1 0 prints " a:AC,AT,CG,GT b:AG,CT". p advances
            // in the loop header, so it stays in step with the pair even when a pair is skipped.
            for (int32_t k = 0; k < m->nRateClasses; ++k) {
                bool firstPair = true;
                uint32_t p = 0;
                for (uint32_t i = 0; i < n; ++i)
                    for (uint32_t j = i + 1; j < n; ++j, ++p) {
                        if (m->classMap[p] != k) continue;
                        if (firstPair)
                            out(" %c:", 'a' + k);
                        else
                            out(",");
                        out("%c%c", m->symbols[i], m->symbols[j]);
                        firstPair = false;
                    }
            }
            out("\n");
        } else {
            out(" unrestricted\n");
        }
        // Pairs whose rate is held at zero carry class -1. The loop above starts at class 0 and
        // passes them over, so they get their own line.
        if (m->zeroRateClass && m->classMap != nullptr) {
            out("%*s   0:", kLabelWidth, "");
            bool firstPair = true;
            uint32_t p = 0;
            for (uint32_t i = 0; i < n; ++i)
                for (uint32_t j = i + 1; j < n; ++j, ++p) {
                    if (m->classMap[p] != -1) continue;
                    if (!firstPair) out(",");
                    out("%c%c", m->symbols[i], m->symbols[j]);
                    firstPair = false;
                }
            out("\n");
        }
        return;
    }
    // With fewer than two states there are no pairs, and without a matrix no values; the line
    // begun by the caller is just ended.
    if (n <= 1 || m->rmatrix == nullptr) {
        out("\n");
        return;
    }
    // Up to four states there are at most six pairs, which go on the current line. Larger matrices
    // are printed in columns.
    if (n <= 4) {
        uint32_t p = 0;
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t j = i + 1; j < n; ++j)
                out(" %c%c=%.6g", m->symbols[i], m->symbols[j], m->rmatrix[p++]);
        out("\n");
        return;
    }
    (void)pairs;
    showValueColumns(m, m->rmatrix, n, out);
}

void showModel(const Model* m, const ModelGroup* group, bool showName, bool showValues, bool continuousGamma,
               ModelOutFxn out) {
    // The model must not be null, but the group may be: it is read just for whether the
    // likelihoods are conditioned on variability, and null counts as not conditioned.
    if (out == nullptr) out = myprintf;
    if (showName) out("\nModel '%s':\n", m->name[0] != '\0' ? m->name : "default");
    const bool conditioned = group != nullptr && group->condOnVar;
    // Used three times below: for the variant note, for the frequency line and for choosing
    // between names such as JC69 and F81.
    const bool equal = modelFreqsAreEqual(m);
    switch (m->kind) {
    case kModelNucleotide:
    case kModelRY: {
        out("%*s = nucleotide", kLabelWidth, "Data type");
        if (m->kind == kModelRY) out(" (R/Y)");
        out("\n");
        // The two-class model has no substitution types or exchange rates to report; its name is
        // put together at the end.
        if (m->kind == kModelRY) break;
        const int types = nstTypeCount(m->nst);
        // Under kNst6 the number of rates is the number of rate classes, so grouping the pairs
        // brings out the "restricted" note. For the other settings both counts are equal and that
        // note cannot appear.
        const int rates = m->nst == kNst6 ? m->nRateClasses : types;
        out("%*s = %u", kLabelWidth, "Substitution types", static_cast<unsigned>(types));
        if (rates < types)
            out(" (restricted to %d distinct rate%s)", rates, pluralize(rates));
        else if (m->nst == kNst2 && !equal)
            out(" (%s variant)", m->useF84 ? "F84" : "HKY85");
        out("\n");
        if (m->nst == kNst2) {
            out("%*s = ", kLabelWidth, "Ti/tv ratio");
            if (m->tratio == -1.0)
                out("estimated\n");
            else
                out("%g\n", m->tratio);
        } else if (m->nst == kNst6) {
            out("%*s =\b", kLabelWidth, "Exchangeabilities");
            showExchangeabilities(m, out);
        }
        break;
    }
    case kModelMkv:
        out("%*s = standard\n", kLabelWidth, "Data type");
        out("%*s = \b", kLabelWidth, "Constant-character handling");
        out("likelihoods conditioned on assumption that only variable characters are observed (\"Mkv\" "
            "model)\n");
        out("%*s = \b", kLabelWidth, "State space");
        if (ml.mkStateSpace == 0)
            out("variable");
        else
            out("fixed (all characters assumed to have %d possible states)", static_cast<int>(m->nStates));
        out("\n");
        break;
    case kModelAminoAcid:
        out("%*s = amino-acid\n", kLabelWidth, "Data type");
        out("%*s = \b", kLabelWidth, "Rate matrix");
        // Type 0 is the equal-rate model and a positive type inside the table has a name. Any
        // other type falls through to the matrix itself, which is either estimated or printed
        // value by value. The range test also guards the table lookup.
        if (m->aaRMatrixType == 0)
            out("OneST (Poisson/proportional)\n");
        else if (m->aaRMatrixType > 0 && m->aaRMatrixType < kNumAAMatrixChoices)
            out("%s\n", aaRmatrixString[m->aaRMatrixType]);
        else if (m->rmatrix == nullptr || m->rmatrix[0] == -1.0)
            out("estimated\n");
        else
            showValueColumns(m, m->rmatrix, m->nStates, out);
        break;
    case kModelTwoState:
    case kModelKState:
        out("%*s = standard\n", kLabelWidth, "Data type");
        if (m->kind == kModelKState) {
            out("%*s =\b", kLabelWidth, "Exchangeabilities");
            // A one-rate model has no separate exchange rates worth listing, so the detailed
            // display is skipped.
            if (modelHasOneST(m))
                out(" Poisson/proportional model (OneST)\n");
            else
                showExchangeabilities(m, out);
        }
        break;
    default:
        break;
    }

    if (m->kind != kModelNone) {
        out("%*s = ", kLabelWidth, "State frequencies");
        // The first frequency doubles as a code for the source of all of them. The tests for the
        // estimate code, equality and the empirical code therefore come before the value is taken
        // as a user's frequency.
        if (m->freqs != nullptr && m->freqs[0] == kFreqsEstimate) {
            out("estimated\n");
        } else if (equal) {
            out("equal");
            if (m->kind == kModelMkv) out(" (required by model)");
            out("\n");
        } else if (m->freqs[0] == kFreqsEmpirical || m->empiricalFreqs) {
            if (showValues && replicateWord() != nullptr) {
                // Inside a bootstrap or jackknife the frequencies are those
                // of each replicate's resampled data, not the data's.
                out("%s (of each %s replicate's resampled data)\n", "empirical", replicateWord());
            } else if (showValues) {
                out("%s: \b", "empirical");
                showFreqValues(m, m->pi, out);
            } else {
                out("%s\n", "empirical");
            }
        } else if (m->freqs[0] >= 0.0) {
            // User frequencies are printed from freqs, where they were entered. For empirical and
            // intrinsic ones the numbers are in pi.
            out("%s: \b", "user-specified");
            showFreqValues(m, m->freqs, out);
        } else if (showValues) {
            out("%s: \b", "intrinsic");
            showFreqValues(m, m->pi, out);
        } else {
            out("%s\n", "intrinsic");
        }
    }

    // Collects the rate part of the model's name for the correspondence line. Site-specific rates
    // rule out the gamma part, so the longest result is "+I+G", which fits in the buffer.
    char suffix[8] = "";
    const bool siteRates = m->siteRatePartition != nullptr || m->siteRateSet != nullptr;
    // Under conditioning on variability neither site-specific rates nor invariable sites are
    // reported, but site-specific rates still suppress the gamma lines further down.
    if (!conditioned) {
        if (siteRates) {
            strcpy_n(suffix, "+SS", sizeof suffix);
            out("%*s = \b", kLabelWidth, "Site-category rates");
            // An estimate in progress names the current partition. Otherwise the rates come from
            // an earlier estimate, whose own partition is named, or from a rate-set.
            if (m->estSiteRates)
                out("estimated using character-partition \"%s\"\n", getNexObjName(m->siteRatePartition));
            else if (m->siteRatePartition != nullptr)
                out("previously estimated values for partition \"%s\"\n",
                    getNexObjName(m->prevEstSiteRatePtn));
            else
                out("assigned according to rate-set \"%s\"\n", getNexObjName(m->siteRateSet));
        } else {
            out("%*s = ", kLabelWidth, "Proportion of invariable sites");
            if (m->pinv == 0.0) {
                out("none\n");
            } else {
                strcpy_n(suffix, "+I", sizeof suffix);
                if (m->pinv == -1.0)
                    out("estimated\n");
                else
                    out("%g\n", m->pinv);
            }
        }
    }
    if (!siteRates) {
        out("%*s = \b", kLabelWidth, "Rates at variable sites");
        // A shape of 0 is the code for no gamma variation, so it adds nothing to the suffix.
        if (m->shape == 0.0) {
            out("equal\n");
        } else {
            // strncat takes the number of characters it may append and writes the terminator
            // beyond that, hence the -1.
            std::strncat(suffix, "+G", sizeof suffix - std::strlen(suffix) - 1);
            out("gamma, shape=");
            if (m->shape == -1.0)
                out("estimated");
            else
                out("%g", m->shape);
            if (continuousGamma)
                out(" (continuous)\n");
            else
                out(" (\b%d categories [%s])\n", m->ncat, m->repRate == 1 ? "median" : "mean");
        }
    }
    // A relative rate has meaning between subsets, so it is left out before a run exists and when
    // exactly one model is active.
    if (mlRunExists() && numActiveModels() != 1) {
        out("%*s = \b", kLabelWidth, "Model-subset rate");
        // Estimation comes first, then the equal-rates setting. A stored rate is shown if it is
        // above 0; otherwise the neutral rate 1 is printed.
        if (ml.estModelRates)
            out("estimated");
        else if (ml.equalModelRates)
            out("1");
        else if (m->modelRate > 0.0)
            out("%g", m->modelRate);
        else
            out("1");
        out("\n");
    }
    if (m->kind == kModelNucleotide || m->kind == kModelRY) {
        out("%*s = ", kLabelWidth, "Model correspondence");
        char name[32];
        if (m->kind == kModelRY) {
            std::snprintf(name, sizeof name, "%s(%d-state)", equal ? "JC" : "F81",
                          static_cast<int>(m->nStates));
        } else if (m->nst == kNst1) {
            strcpy_n(name, equal ? "JC69" : "F81", sizeof name);
        } else if (m->nst == kNst2) {
            // With equal frequencies a ti/tv ratio of 0.5 is JC69 and not K80: each base has one
            // possible transition and two transversions, so 0.5 is the ratio when all changes are
            // equally likely.
            if (!equal)
                strcpy_n(name, m->useF84 ? "F84" : "HKY85", sizeof name);
            else
                strcpy_n(name, m->tratio == 0.5 ? "JC69" : "K80 (=K2P)", sizeof name);
        } else {
            strcpy_n(name, equal ? "SYM" : "GTR", sizeof name);
        }
        out("%s%s", name, suffix);
        // A six-type model may be restricted to a simpler named one. Unequal frequencies, the map
        // 0 1 0 0 1 0 and gamma rates print "GTR+G (HKY85+G submodel)".
        if (m->kind == kModelNucleotide && m->nst == kNst6) {
            const char* sub = gtrSubmodel(m, equal);
            if (sub != nullptr) out(" (%s%s submodel)", sub, suffix);
        }
        out("\n");
    }
    forceBlankLine();
}

// ---- commands --------------------------------------------------------------------

namespace {

// The next likelihood run conditions on character variability: decided from
// the data and settings as they are now, not from the run set up last
// (characters may have been included, or other data read, since).
bool runConditionsOnVariability() {
    return likeConditionedOnVariability(activeDataInfo());
}

} // namespace

int doLsetCmd() {
    // The name and both flags are cleared before parsing, so a FixAllParams or EstAllParams from
    // an earlier command cannot act again.
    ml.model[0] = '\0';
    ml.estAllParams = false;
    ml.fixAllParams = false;
    if (getCmdParams(kListLSet, nullptr, nullptr) <= 0) return 1;
    // The parsed settings go into the model before either flag is acted on, so fixing or freeing
    // all parameters works on models that already hold them.
    if (storeCurrentModel(ml.model, activeDataInfo()) == nullptr) return 1;
    if (ml.estAllParams && ml.fixAllParams) {
        errorMsg(0, "'%s' and '%s' may not be specified simultaneously.\tPlease use one or the other.",
                 optionName(kListLikelihoodSettings, &ml.estAllParams),
                 optionName(kListLikelihoodSettings, &ml.fixAllParams));
        return 1;
    }
    if (ml.fixAllParams) {
        myprintf(
            "\n'FixAllParams' specified; all previously estimated model parameters will be fixed to their "
            "current settings.\n");
        const int result = setAllParamsToFixed(runConditionsOnVariability());
        // The parameters have changed, so the earlier preparation no longer matches them. It is
        // dropped even if the call reported failure, and that result is still returned.
        invalidateMLprep();
        return result;
    }
    if (ml.estAllParams) {
        myprintf("\n'EstAllParams' specified; all model parameters will be estimated");
        bool empirical = false;
        // This pass over the models decides the wording of the message; the models are changed
        // further down by setAllParamsToEstimated.
        for (const Model* m = getModel(0); m != nullptr; m = nextModel(m))
            empirical =
                empirical || (m->freqs != nullptr && m->freqs[0] == kFreqsEmpirical) || m->empiricalFreqs;
        if (empirical) myprintf(" (except for base/AA frequencies set to 'empirical')");
        myprintf(".\n");
        const int result = setAllParamsToEstimated(runConditionsOnVariability());
        invalidateMLprep();
        return result;
    }
    return 0;
}

int doShowModelCmd() {
    DataInfo* data = activeDataInfo();
    // With character data the likelihood data are prepared first, since the default model is
    // initialized from them below. Without such data the models are listed as they stand.
    if (data != nullptr && (data->blockFlags & kDataHasChars)) {
        const int result = prepareData(kCriterionLikelihood, 0, false);
        if (result != 0) return result;
        // The default model follows the current settings and data.
        Model* def = getDefaultModel();
        if (def != nullptr) initModelData(def, true, data, data->dataType);
    }
    if (readSemicolon() != 0) return 1;
    indentOutput(2);
    bool shown = false;
    for (int i = 0; i < countModels(); ++i) {
        const Model* m = getModel(i);
        // A model without states has nothing to show yet, except a nucleotide model, which is
        // listed even when its state count is 0.
        if (m->kind != kModelNucleotide && m->nStates == 0) continue;
        // The heading waits for the first model that passes the filter. It is printed one level
        // further out, and the indentation is put back for the models beneath it.
        if (!shown) {
            indentOutput(-2);
            myprintf("\nCurrently defined models:\n");
            indentOutput(2);
            shown = true;
        }
        // Frequency numbers are switched off here, so empirical and intrinsic frequencies appear
        // by name alone. The null function selects console output.
        showModel(m, getActiveMLGroup(), true, false, false, nullptr);
    }
    if (!shown) myprintf("\nNo models have been defined.\n");
    indentOutput(-2);
    return 0;
}

int doModPartitionCmd() {
    return readNexPartition(kPtnKindModel, kNexModelPartition, "model", cmdOptCommandName());
}

int modelPtnOutputProc(NexObj* partition) {
    // A null partition asks for the whole list. Listing stops at the first nonzero result, which
    // is handed back to the caller.
    if (partition != nullptr)
        return listPartition(getNexPtn(partition), partition->name, kPtnKindModel, false);
    for (NexObj* p = getNexObjs()->modelPartitions; p != nullptr; p = p->next) {
        const int result = listPartition(getNexPtn(p), p->name, kPtnKindModel, false);
        if (result != 0) return result;
    }
    return 0;
}

int doShowModPtnsCmd() {
    // If this stays null after a successful lookup, the output function lists all model
    // partitions.
    NexObj* chosen = nullptr;
    const int result = whichNexObj(0, getNexObjs()->modelPartitions, "Model-partition", &chosen, true);
    if (result != 0) return result;
    // The lambda restores the type that is lost when the partition is passed as a void pointer.
    return runOutputThread([](void* arg) -> int32_t { return modelPtnOutputProc(static_cast<NexObj*>(arg)); },
                           chosen);
}
