// GarliSearch: the model block of its NEXUS data file, its configuration
// file and the run.

#include <cstdio>
#include <string>

#include "src/common/data/data_info.h"
#include "src/common/data/genetic_codes.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/state_freqs.h"
#include "src/common/exchange/exchange_commands.h"
#include "src/common/exchange/external_program_settings.h"
#include "src/common/exchange/external_run.h"
#include "src/common/likelihood/lik_utils.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree_diagrams.h"
#include "zek/base/int_set.h"
#include "zek/base/random.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"

namespace {

const ExternalProgram kGarli = {"Garli", "\nBeginning Garli tree search...\n\n",
                                "Garli search is in progress...", "\n%s search failed, return code = %d\n",
                                false};

void appendf(std::string* out, const char* format, double a) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, a);
    *out += buf;
}

// The base frequencies the model block writes: the model's own, or the
// data's empirical ones when they are estimated or empirical.
void modelBaseFreqs(DataInfo* data, double pi[4]) {
    if (ml.baseFreqMode == kFreqEqual) {
        for (int i = 0; i < 4; i++)
            pi[i] = 0.25;
    } else if (ml.baseFreqMode == kFreqUser) {
        for (int i = 0; i < 4; i++)
            pi[i] = ml.baseFreq[i];
    } else {
        double freqs[64] = {};
        calcEmpiricalFreqs(data, -1, freqs);
        for (int i = 0; i < 4; i++)
            pi[i] = freqs[i];
    }
}

// The parameter items of the current settings (rates, frequencies, shape,
// proportion of invariable sites); true when any was written.
bool appendModelItems(std::string* out, DataInfo* data, bool codonModel) {
    const size_t start = out->size();
    double pi[4];
    modelBaseFreqs(data, pi);
    bool ratesWritten = false;
    if (ml.NST == kNst2 && !ml.estTratio) {
        const double k = convertRtoK(ml.userTratio, pi, false);
        appendf(out, " r 1 %g 1 1", k);
        appendf(out, " %g 1", k);
        ratesWritten = true;
    } else if (ml.NST == kNst6 && !ml.estRmatrixDna) {
        const double rates[5] = {ml.rAC, ml.rAG, ml.rAT, ml.rCG, ml.rCT};
        for (int i = 0; i < 5; i++)
            appendf(out, i == 0 ? " r %g" : " %g", rates[i]);
        ratesWritten = true;
    }
    if (codonModel && !ratesWritten) return false;
    if (!codonModel) {
        for (int i = 0; i < 4; i++)
            appendf(out, i == 0 ? " b %g" : " %g", pi[i]);
        if (ml.rates == kRatesGamma && !ml.estGammaShape) appendf(out, " a %g\n", ml.userGammaShape);
        if (ml.userPInvar != 0 && !ml.estPInvar) appendf(out, " p %g\n", ml.userPInvar);
    }
    return out->size() > start;
}

// The model lines of the configuration file for the current settings.
void appendModelLines(std::string* out) {
    if (ml.NST == kNst1) {
        *out += "ratematrix = 1rate\n";
    } else if (ml.NST == kNst2) {
        *out += ml.estTratio ? "ratematrix = 2rate\n" : "ratematrix = fixed\n";
    } else if (!ml.estRmatrixDna) {
        *out += "ratematrix = fixed\n";
    } else {
        const int32_t classes[6] = {ml.cAC, ml.cAG, ml.cAT, ml.cCG, ml.cCT, ml.cGT};
        bool custom = false;
        for (int i = 0; i < 6; i++)
            custom |= classes[i] != i;
        if (custom) {
            std::string text = "(";
            for (int i = 0; i < 6; i++) {
                text += ' ';
                text += classes[i] < 0 ? '0' : char('a' + classes[i]);
            }
            text += " )";
            *out += "ratematrix = " + text + "\n";
        } else {
            *out += "ratematrix = 6rate\n";
        }
    }
    if (ml.baseFreqMode != kFreqEstimate) *out += "statefrequencies = fixed\n";
    if (ml.rates == kRatesGamma) {
        *out += ml.estGammaShape ? "ratehetmodel = gamma\n" : "ratehetmodel = gammafixed\n";
        appendf(out, "numratecats = %g\n", double(ml.ncat));
    } else {
        *out += "ratehetmodel = none\nnumratecats = 1\n";
    }
    if (ml.estPInvar)
        *out += "invariantsites = estimate\n";
    else if (ml.userPInvar != 0)
        *out += "invariantsites = fixed\n";
    else
        *out += "invariantsites = none\n";
}

// Writes the configuration file; 0, or 1 after the error.
int writeGarliConfigFile(DataInfo* data, const std::string& path, const char* dataName) {
    const GarliSettings& o = garliOpt;
    std::string out;
    char line[512];
    auto add = [&](const char* format, auto value) {
        std::snprintf(line, sizeof line, format, value);
        out += line;
    };
    out += "[general]\n";
    add("datafname = %s\n", dataName);
    out += "constraintfile = none\nstreefname = stepwise\n";
    add("attachmentspertaxon = %u\n", unsigned(o.attachPerTaxon));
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
    std::string outgroup;
    for (uint32_t t = 0; t < data->ntax; t++) {
        if (data->outgroup == nullptr || !isItemInSet(data->outgroup, t)) continue;
        if (data->deletedTaxa != nullptr && isItemInSet(data->deletedTaxa, t)) continue;
        if (!outgroup.empty()) outgroup += ' ';
        outgroup += std::to_string(t + 1);
    }
    out += "outgroup = " + (outgroup.empty() ? std::string("1") : outgroup) + "\n";
    add("resampleproportion = %g\n", o.resampleProp);
    add("inferinternalstateprobs = %u\n", 0u);
    add("outputsitelikelihoods = %u\n", unsigned(o.siteLikes));
    out += "optimizeinputonly = 0\n";
    add("collapsebranches = %u\n", unsigned(o.collapse));
    add("searchreps = %d\n", int(o.nSearchReps));
    add("bootstrapreps = %d\n", o.bootstrap ? int(o.nBootReps) : 0);
    add("linkmodels = %u\n", unsigned(o.linkModels));
    add("subsetspecificrates = %d\n", 0);
    if (o.codonModel) {
        int32_t count = 0;
        if (!canDoCodonModels(data, true, &count)) return 1;
    }
    if (isDataTypeNucleotide(data->dataType) && o.codonModel) {
        static const char* const codes[] = {"standard", "vertmito", "invertmito"};
        static const char* const freqs[] = {"equal", "empirical", "f1x4", "f3x4"};
        out += "datatype = codon\n";
        add("geneticcode = %s\n", codes[o.genCode]);
        add("statefrequencies = %s\n", freqs[o.stateFreq]);
        add("ratehetmodel = %s\n", o.nOmegaCateg > 1 ? "nonsynonymous" : "none");
        add("numratecats = %d\n", o.nOmegaCateg > 1 ? int(o.nOmegaCateg) : 1);
        out += "invariantsites = none\n";
    } else if (isDataTypeNucleotide(data->dataType)) {
        out += "datatype = nucleotide\n";
        appendModelLines(&out);
    } else if (data->dataType == kDataTypeProtein) {
        out += "datatype = aminoacid\n";
        return errorMsg(0, "Non-DNA models are not yet supported in the Garli interface (but they will be "
                           "eventually).");
    } else {
        return errorMsg(0, "Current data type is not supported in the Garli interface.");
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
    if (std::fclose(f) != 0 || !ok)
        return errorMsg(0, "The configuration file \"%s\" could not be written.", path.c_str());
    return 0;
}

} // namespace

void appendGarliModelBlock(std::string* out, DataInfo* data) {
    *out += "\nbegin garli;\n ";
    if (appendModelItems(out, data, garliOpt.codonModel)) *out += ";\n";
    *out += "end;\n";
}

int doGarliCmd() {
    DataInfo* data = activeDataInfo();
    garliOpt.restart = false;
    if (getCmdParams(kListGarliSearch, nullptr, nullptr) <= 0) return 1;
    if (ml.mpartition != nullptr)
        return errorMsg(0, "Model partitions are not yet supported in the Garli interface.\tDo \"lset "
                           "mpartition=none;\" before GarliSearch.");
    ExternalRun run;
    if (!run.begin(&kGarli, garliOpt.keepTempFiles)) return 1;
    if (writeDataForExternalTreeSearch(data, run.path("vorndata.nex").c_str(), kExtGarliNexus, nullptr) != 0)
        return 1;
    const std::string config = run.path("vorn_garli.conf");
    if (garliOpt.seed == 0) {
        uint32_t s = 0;
        makeInitialSeedValue(&s, 2147483646u);
        garliOpt.seed = int32_t(s);
    }
    if (!run.setExecutable(garliOpt.executable)) return 1;
    run.add("-b");
    run.add(config);
    if (writeGarliConfigFile(data, config, "vorndata.nex") != 0) return 1;
    if (const int r = run.run(garliOpt.showOutput, nullptr); r != 0) return r;
    if (garliOpt.bootstrap) return readExternalBootstrapTrees(run, "vorn.boot.tre");
    return readExternalTree(run, "vorn.best.tre", garliOpt.showTree, kDiagramPhylogram);
}
