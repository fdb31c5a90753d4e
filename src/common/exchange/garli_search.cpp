// GarliSearch: the model block of its NEXUS data file, its configuration
// file and the run.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/data/genetic_codes.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/partitions.h"
#include "src/common/data/state_freqs.h"
#include "src/common/exchange/exchange_commands.h"
#include "src/common/exchange/external_program_settings.h"
#include "src/common/exchange/external_run.h"
#include "src/common/likelihood/lik_utils.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree_diagrams.h"
#include "zek/base/int_set.h"
#include "zek/base/partition_list.h"
#include "zek/base/random.h"
#include "zek/base/strings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"

namespace {

// Runs a Garli tree search as an external program and brings its trees back. doGarliCmd reads the
// options, has the data file written, settles the seed, writes the configuration file, starts the
// program and reads the bootstrap trees or the best tree. The models are described in two halves:
// appendGarliModelBlock gives parameter values as NEXUS text, and writeGarliConfigFile says which
// parameters are fixed and which estimated. Both halves take their models from collectGarliModels
// and must test the settings alike, or the numbering and the fixed values stop agreeing. The
// settings come from the globals garliOpt and ml.
const ExternalProgram kGarli = {"Garli", "\nBeginning Garli tree search...\n\n",
                                "Garli search is in progress...", "\n%s search failed, return code = %d\n",
                                false};

// The format must hold exactly one floating-point conversion and stay short, since the text is cut
// at 63 characters. With %g a value keeps six significant digits: 0.123456789 is written as
// 0.123457.
void appendf(std::string* out, const char* format, double a) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, a);
    *out += buf;
}

// One model of the run with the characters it serves: the subset of the
// model partition in effect (numbered among the included characters, as the
// data file holds them), or every included character without a partition.
struct GarliModel {
    // Borrowed: nothing here frees it, and copies of the entry share the same model.
    const Model* model = nullptr;
    // Empty when no model partition is in effect, as are chars and numbers.
    std::string subsetName;
    // A 0/1 mask indexed by stored character number, unlike numbers, which counts included
    // characters only.
    std::vector<uint8_t> chars;    // [nchar] the subset's characters
    std::vector<uint32_t> numbers; // 1-based numbers among the included characters
};

// "a-b c ..." of increasing 1-based numbers.
std::string memberList(const std::vector<uint32_t>& numbers) {
    std::string text;
    // Each pass takes one run of consecutive numbers, i to j, and continues after it. 1 2 3 5 8 9
    // gives "1-3 5 8-9". The input must be in increasing order, or runs are split and the text
    // grows.
    for (size_t i = 0; i < numbers.size();) {
        size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1)
            j++;
        if (!text.empty()) text += ' ';
        text += std::to_string(numbers[i]);
        if (j > i) text += '-' + std::to_string(numbers[j]);
        i = j + 1;
    }
    return text;
}

// The models the files describe.  Without a model partition the default
// model, holding the current settings; with one, the model of each subset
// that keeps an included character (a subset emptied by exclusions has no
// sites for the program to fit, so it and its model are left out).  0, or 1
// after the error (an undefined or repeated model, a bad partition).
int collectGarliModels(DataInfo* data, std::vector<GarliModel>* models) {
    models->clear();
    // Maps a stored character to its number among the included ones, 0 standing for excluded. With
    // five characters and the third excluded it holds 1 2 0 3 4.
    std::vector<int32_t> number(data->nchar, 0);
    int32_t next = 0;
    for (uint32_t c = 0; c < data->nchar; c++)
        number[c] = isIncludedChar(data, c) ? ++next : 0;
    if (ml.mpartition == nullptr) {
        Model* model = getDefaultModel();
        // The default model may hold older values, so the current settings are copied into it
        // before anything reads it.
        if (model == nullptr || applyCurrentSettingsToModel(model, data, data->dataType) != 0) return 1;
        GarliModel one;
        // The mask stays empty on purpose: modelBaseFreqs then passes null instead of a character
        // selection.
        one.model = model;
        models->push_back(one);
    } else {
        if (setActiveModels(ml.mpartition, data) != 0) return 1;
        const SetPtn* ptn = getNexPtn(ml.mpartition);
        // The run's models, checked (each defined, none repeated) as a
        // likelihood run checks them.
        for (uint32_t k = 0; k < numPtnSubsets(ptn); k++) {
            GarliModel entry;
            entry.subsetName = getPtnSubsetName(ptn, k);
            entry.model = findMatchingModel(entry.subsetName.c_str(), true);
            // This comes before the test for an empty subset, so a subset without included
            // characters still needs a defined model.
            if (entry.model == nullptr) return 1;
            entry.chars.assign(data->nchar, 0);
            for (int32_t c = firstItemInPtnList(ptn->members, k); c >= 0;
                 c = nextItemInPtnList(ptn->members, c)) {
                // The bound is tested first because it guards the index into number. Excluded
                // characters have no number in the data file and are passed over.
                if (uint32_t(c) >= data->nchar || number[size_t(c)] == 0) continue;
                entry.chars[size_t(c)] = 1;
                entry.numbers.push_back(uint32_t(number[size_t(c)]));
            }
            // memberList finds its ranges only in increasing numbers, so the order of the
            // partition's list is not relied on.
            std::sort(entry.numbers.begin(), entry.numbers.end());
            // Dropping a subset shifts the later ones down: if the second of three is empty, the
            // third becomes model 2 in both files. Model numbers therefore follow this vector, not
            // the subset index k.
            if (!entry.numbers.empty()) models->push_back(std::move(entry));
        }
    }
    return 0;
}

// The base frequencies the model block writes: the model's own, or the
// empirical ones of its characters when they are estimated or empirical.
void modelBaseFreqs(DataInfo* data, const GarliModel& m, double pi[4]) {
    const double* freqs = m.model->freqs;
    // The first entry doubles as a mode code, so the code for equal frequencies is tested before
    // the sign. No array at all also means equal frequencies.
    if (freqs == nullptr || freqs[0] == kFreqsEqual) {
        for (int i = 0; i < 4; i++)
            pi[i] = 0.25;
    } else if (freqs[0] >= 0.0) {
        for (int i = 0; i < 4; i++)
            pi[i] = freqs[i];
    } else {
        // The callee gets room for 64 states, though only the first four are used here.
        double all[64] = {};
        calcEmpiricalFreqsOfChars(data, -1, m.chars.empty() ? nullptr : m.chars.data(), all);
        for (int i = 0; i < 4; i++)
            pi[i] = all[i];
    }
}

// The sign of the first entry speaks for the whole matrix: negative, or no matrix, means the rates
// are not fixed.
bool rmatrixFixed(const Model* model) {
    return model->rmatrix != nullptr && model->rmatrix[0] >= 0.0;
}

// The parameter items of one model (rates, frequencies, shape, proportion of
// invariable sites); true when any was written.
bool appendModelItems(std::string* out, DataInfo* data, const GarliModel& m, bool codonModel) {
    const Model* model = m.model;
    const size_t start = out->size();
    double pi[4];
    // Needed before the rates, because converting a transition/transversion ratio to k depends on
    // the base frequencies.
    modelBaseFreqs(data, m, pi);
    bool ratesWritten = false;
    // A negative ratio means it is to be estimated, so no rates are written. appendModelLines
    // makes the same test to choose between "2rate" and "fixed".
    if (model->nst == kNst2 && model->tratio >= 0.0) {
        // k goes in the second and fifth places, the transitions: k = 4 gives " r 1 4 1 1 4 1".
        const double k = convertRtoK(model->tratio, pi, false);
        appendf(out, " r 1 %g 1 1", k);
        appendf(out, " %g 1", k);
        ratesWritten = true;
    } else if (model->nst == kNst6 && rmatrixFixed(model)) {
        for (int i = 0; i < 5; i++)
            appendf(out, i == 0 ? " r %g" : " %g", model->rmatrix[i]);
        ratesWritten = true;
    }
    // Codon models get rates only; without them nothing has been appended, and false tells the
    // caller so.
    if (codonModel && !ratesWritten) return false;
    if (!codonModel) {
        for (int i = 0; i < 4; i++)
            appendf(out, i == 0 ? " b %g" : " %g", pi[i]);
        // Only a positive shape or proportion is a fixed value. Zero means the feature is off and
        // a negative one that it is estimated, as appendModelLines spells out.
        if (model->shape > 0.0) appendf(out, " a %g\n", model->shape);
        if (model->pinv > 0.0) appendf(out, " p %g\n", model->pinv);
    }
    // A nucleotide model has written its frequencies by now, so this is false only for codon
    // models.
    return out->size() > start;
}

// The model lines of the configuration file for one model.
void appendModelLines(std::string* out, const Model* model) {
    if (model->nst == kNst1) {
        *out += "ratematrix = 1rate\n";
    } else if (model->nst == kNst2) {
        *out += model->tratio < 0.0 ? "ratematrix = 2rate\n" : "ratematrix = fixed\n";
    } else if (rmatrixFixed(model)) {
        *out += "ratematrix = fixed\n";
    } else {
        // Six separate classes, 0 to 5 in order, are the plain "6rate" model, and so is a missing
        // class array. Any other grouping has to be spelled out.
        bool custom = false;
        for (int i = 0; i < 6 && model->rclass != nullptr; i++)
            custom |= model->rclass[i] != i;
        // custom can be true only when rclass is not null, so the loop below reads it without a
        // test. Classes 0 1 0 0 1 0 become "( a b a a b a )"; a negative class is written as 0.
        if (custom) {
            std::string text = "(";
            for (int i = 0; i < 6; i++) {
                text += ' ';
                text += model->rclass[i] < 0 ? '0' : char('a' + model->rclass[i]);
            }
            text += " )";
            *out += "ratematrix = " + text + "\n";
        } else {
            *out += "ratematrix = 6rate\n";
        }
    }
    // Equal, empirical and given frequencies all count as fixed, since modelBaseFreqs has worked
    // out their values. The line is left out only when the program is to estimate them.
    if (model->freqs == nullptr || model->freqs[0] != kFreqsEstimate) *out += "statefrequencies = fixed\n";
    // The sign selects the case: 0 is no rate variation, negative an estimated gamma shape,
    // positive a shape fixed at the value in the model block. The category count matters only with
    // gamma.
    if (model->shape != 0.0) {
        *out += model->shape < 0.0 ? "ratehetmodel = gamma\n" : "ratehetmodel = gammafixed\n";
        *out += "numratecats = " + std::to_string(model->ncat) + "\n";
    } else {
        *out += "ratehetmodel = none\nnumratecats = 1\n";
    }
    if (model->pinv < 0.0)
        *out += "invariantsites = estimate\n";
    else if (model->pinv > 0.0)
        *out += "invariantsites = fixed\n";
    else
        *out += "invariantsites = none\n";
}

// Subset rates are in use: estimated, or the last estimates taken.
bool subsetRatesInUse(size_t nModels) {
    // The count is of the models kept, so a partition left with one non-empty subset uses no
    // subset rates. Both files ask here, which keeps the configuration's subsetspecificrates in
    // step with the "S" line.
    return ml.mpartition != nullptr && nModels > 1 && (ml.estModelRates || ml.usePrevModelRates);
}

// Writes the configuration file; 0, or 1 after the error.
int writeGarliConfigFile(DataInfo* data, const std::string& path, const char* dataName) {
    const GarliSettings& o = garliOpt;
    std::vector<GarliModel> models;
    if (collectGarliModels(data, &models) != 0) return 1;
    // The whole text is built in memory and the file created last, so an error on the way leaves
    // no partial configuration.
    std::string out;
    char line[512];
    // snprintf cannot check a value against its format, so callers cast integers to the exact type
    // that %u or %d expects. A new line must do the same. Text beyond 511 characters is cut.
    auto add = [&](const char* format, auto value) {
        std::snprintf(line, sizeof line, format, value);
        out += line;
    };
    out += "[general]\n";
    add("datafname = %s\n", dataName);
    out += "constraintfile = none\nstreefname = stepwise\n";
    add("attachmentspertaxon = %u\n", unsigned(o.attachPerTaxon));
    // The prefix of the program's result files; doGarliCmd reads "vorn.best.tre" and
    // "vorn.boot.tre", so the names must change together.
    add("ofprefix = %s\n", "vorn");
    add("randseed = %u\n", unsigned(o.seed));
    add("availablememory = %u\n", unsigned(o.memory));
    add("logevery = %u\n", unsigned(o.logevery));
    add("saveevery = %u\n", unsigned(o.saveevery));
    add("refinestart = %u\n", unsigned(o.refinestart));
    add("outputeachbettertopology = %u\n", unsigned(o.outputBetter));
    add("outputcurrentbesttopology = %u\n", unsigned(o.outputBest));
    add("enforcetermconditions = %u\n", unsigned(o.enforceTerm));
    add("genthreshfortopoterm = %u\n", unsigned(o.threshTopoTerm));
    add("scorethreshforterm = %g\n", o.scorethresh);
    add("significanttopochange = %g\n", o.sigTopoChange);
    out += "outputphyliptree = 1\n";
    add("outputmostlyuselessfiles = %u\n", unsigned(o.outputUselFiles));
    add("writecheckpoints = %u\n", unsigned(o.checkpoint));
    add("restart = %u\n", unsigned(o.restart));
    // The data file holds the active taxa only, numbered from 1 in order:
    // the outgroup's taxa are given by those numbers.
    std::string outgroup;
    for (uint32_t t = 0; t < data->ntax; t++) {
        if (data->outgroup == nullptr || !isItemInSet(data->outgroup, t)) continue;
        // A deleted taxon is not in the data file and has no number there.
        if (data->deletedTaxa != nullptr && isItemInSet(data->deletedTaxa, t)) continue;
        if (!outgroup.empty()) outgroup += ' ';
        // With five taxa, the second deleted and the fourth in the outgroup, storedToActive gives
        // 2 and the text is "3". If no taxon qualifies, the line below falls back to taxon 1.
        outgroup += std::to_string(data->storedToActive[t] + 1);
    }
    out += "outgroup = " + (outgroup.empty() ? std::string("1") : outgroup) + "\n";
    add("resampleproportion = %g\n", o.resampleProp);
    add("inferinternalstateprobs = %u\n", 0u);
    add("outputsitelikelihoods = %u\n", unsigned(o.siteLikes));
    out += "optimizeinputonly = 0\n";
    add("collapsebranches = %u\n", unsigned(o.collapse));
    add("searchreps = %d\n", int(o.nSearchReps));
    // Zero replicates is how bootstrapping is turned off, whatever count nBootReps still holds.
    add("bootstrapreps = %d\n", o.bootstrap ? int(o.nBootReps) : 0);
    add("linkmodels = %u\n", unsigned(o.linkModels));
    add("subsetspecificrates = %d\n", subsetRatesInUse(models.size()) ? 1 : 0);
    if (o.codonModel) {
        int32_t count = 0;
        // Only the verdict matters here; count is needed for the call and not read afterwards.
        if (!canDoCodonModels(data, true, &count)) return 1;
    }
    if (isDataTypeNucleotide(data->dataType) && o.codonModel) {
        // The options index these tables directly: genCode must lie in 0 to 2 and stateFreq in 0
        // to 3, and the entries must stay in the order of the option values.
        static const char* const codes[] = {"standard", "vertmito", "invertmito"};
        static const char* const freqs[] = {"equal", "empirical", "f1x4", "f3x4"};
        out += "datatype = codon\n";
        add("geneticcode = %s\n", codes[o.genCode]);
        add("statefrequencies = %s\n", freqs[o.stateFreq]);
        // Codon runs skip appendModelLines, so rate variation is settled here: more than one omega
        // category turns on "nonsynonymous" with that many categories, otherwise there is one.
        add("ratehetmodel = %s\n", o.nOmegaCateg > 1 ? "nonsynonymous" : "none");
        add("numratecats = %d\n", o.nOmegaCateg > 1 ? int(o.nOmegaCateg) : 1);
        out += "invariantsites = none\n";
    } else if (isDataTypeNucleotide(data->dataType)) {
        out += "datatype = nucleotide\n";
    } else if (data->dataType == kDataTypeProtein) {
        out += "datatype = aminoacid\n";
    } else {
        return errorMsg(0, "Current data type is not supported in the Garli interface.");
    }
    for (size_t i = 0; i < models.size(); i++) {
        // Applies whichever datatype line was chosen above, so amino acid data also stops here
        // unless its model is of the nucleotide kind.
        if (models[i].model->kind != kModelNucleotide)
            return errorMsg(0,
                            "Non-DNA models are not yet supported in the Garli interface (but they will be "
                            "eventually).");
        // The heading number is the position in models plus 1, the same as the "M" number in the
        // model block.
        if (ml.mpartition != nullptr) add("\n[model%u]\n", unsigned(i + 1));
        if (!o.codonModel) appendModelLines(&out, models[i].model);
    }
    out += "\n[master]\n";
    add("nindivs = %u\n", unsigned(o.nIndivs));
    add("holdover = %u\n", unsigned(o.holdover));
    add("selectionintensity = %g\n", o.intensity);
    add("holdoverpenalty = %u\n", unsigned(o.penHoldover));
    add("stopgen = %u\n", unsigned(o.stopGen));
    add("stoptime = %u\n", unsigned(o.stopTime));
    add("startoptprec = %g\n", o.startOptPrec);
    add("minoptprec = %g\n", o.minOptPrec);
    add("numberofprecreductions = %u\n", unsigned(o.nPrecReduct));
    add("treerejectionthreshold = %g\n", o.treeRejThresh);
    add("topoweight = %g\n", o.topoWeight);
    add("modweight = %g\n", o.modWeight);
    add("brlenweight = %g\n", o.brlenweight);
    add("randnniweight = %g\n", o.randNniWeight);
    add("randsprweight = %g\n", o.randSprWeight);
    add("limsprweight = %g\n", o.limSprWeight);
    add("intervallength = %u\n", unsigned(o.intervalLen));
    add("intervalstostore = %u\n", unsigned(o.storeIntervals));
    add("limsprrange = %u\n", unsigned(o.limSprRange));
    add("meanbrlenmuts = %u\n", unsigned(o.meanBrlenMuts));
    add("gammashapebrlen = %g\n", o.gshapeBrlen);
    add("gammashapemodel = %g\n", o.gshapeModel);
    add("uniqueswapbias = %g\n", o.uniqSwapBias);
    add("distanceswapbias = %g\n", o.distSwapBias);
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return errorMsg(0, "The configuration file \"%s\" could not be created.", path.c_str());
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose comes first so that the file is closed even after a short write. Its result counts
    // too, because buffered text may fail to reach the disk only at this point.
    if (std::fclose(f) != 0 || !ok)
        return errorMsg(0, "The configuration file \"%s\" could not be written.", path.c_str());
    return 0;
}

} // namespace

int appendGarliModelBlock(std::string* out, DataInfo* data) {
    std::vector<GarliModel> models;
    if (collectGarliModels(data, &models) != 0) return 1;
    const bool codon = garliOpt.codonModel;
    if (ml.mpartition == nullptr) {
        *out += "\nbegin garli;\n ";
        // Without a partition collectGarliModels supplies exactly one model, so models[0] exists.
        // Its items stand directly in the block, without an "M" number.
        if (appendModelItems(out, data, models[0], codon)) *out += ";\n";
        *out += "end;\n";
        return 0;
    }
    // Reused for each name: a result is copied into out before the next call can overwrite it.
    char buf[256];
    *out += "\nbegin sets;\n";
    *out += std::string("  charpartition ") + nexusizeString(ml.mpartition->name, buf, sizeof buf) + " =\n";
    for (size_t i = 0; i < models.size(); i++) {
        *out += std::string("    ") + nexusizeString(models[i].subsetName.c_str(), buf, sizeof buf) + ": ";
        *out += memberList(models[i].numbers);
        *out += i + 1 < models.size() ? ",\n" : ";\n";
    }
    *out += "end;\n\nbegin garli;\n";
    // Rates are given only when earlier estimates are to be used; when they are to be estimated
    // anew, no values are written.
    if (subsetRatesInUse(models.size()) && !ml.estModelRates) {
        *out += "  S";
        for (const GarliModel& m : models) {
            // A model without a positive earlier estimate gets the neutral rate 1, so the line
            // still has one value per model, in model order.
            const double rate = m.model->prevEstModelRate > 0.0 ? m.model->prevEstModelRate : 1.0;
            appendf(out, " %g", rate);
        }
        *out += ";\n";
    }
    for (size_t i = 0; i < models.size(); i++) {
        *out += "  M" + std::to_string(i + 1);
        if (appendModelItems(out, data, models[i], codon)) *out += ";\n";
    }
    *out += "end;\n";
    return 0;
}

int doGarliCmd() {
    DataInfo* data = activeDataInfo();
    // Cleared before the options are read, so a restart requested by an earlier command does not
    // carry over.
    garliOpt.restart = false;
    if (getCmdParams(kListGarliSearch, nullptr, nullptr) <= 0) return 1;
    if (garliOpt.bootstrap && garliOpt.nBootReps < 1)
        return errorMsg(0, "The number of bootstrap replicates (nBootReps) must be at least 1.");
    if (garliOpt.nSearchReps < 1)
        return errorMsg(0, "The number of search replicates (nSearchReps) must be at least 1.");
    ExternalRun run;
    // The paths requested below come from the run, so it has to begin before any file is written.
    if (!run.begin(&kGarli, garliOpt.keepTempFiles)) return 1;
    if (writeDataForExternalTreeSearch(data, run.path("vorndata.nex").c_str(), kExtGarliNexus, nullptr) != 0)
        return 1;
    const std::string config = run.path("vorn_garli.conf");
    // A seed of 0 asks for a fresh one. It is stored in garliOpt, where writeGarliConfigFile reads
    // it, so this must come before the configuration is written. The limit keeps it within
    // int32_t.
    if (garliOpt.seed == 0) {
        uint32_t s = 0;
        makeInitialSeedValue(&s, 2147483646u);
        garliOpt.seed = int32_t(s);
    }
    if (!run.setExecutable(garliOpt.executable)) return 1;
    run.add("-b");
    run.add(config);
    // The data file is given by its bare name, which must match the one written above.
    if (writeGarliConfigFile(data, config, "vorndata.nex") != 0) return 1;
    // A non-zero result is passed on unchanged and no tree file is read.
    if (const int r = run.run(garliOpt.showOutput, nullptr); r != 0) return r;
    if (garliOpt.bootstrap) return readExternalBootstrapTrees(run, "vorn.boot.tre");
    return readExternalTree(run, "vorn.best.tre", garliOpt.showTree, kDiagramPhylogram);
}
