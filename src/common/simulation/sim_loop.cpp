// The replicate loop of a simulation block: BeginSim prepares the loop and
// the first replicate; every replicate installs a freshly simulated matrix
// as the active data set and rewinds the input to just after BeginSim, so
// that the command loop runs the commands up to EndSim again.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "src/common/consensus/tree_distances.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_block.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/partitions.h"
#include "src/common/data/taxon_status.h"
#include "src/common/models/model_list.h"
#include "src/common/simulation/simulation_block.h"
#include "src/common/simulation/simulation_internal.h"
#include "src/common/simulation/simulation_settings.h"
#include "src/common/trees/splits.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/ml_analyses/model_commands.h"
#include "zek/base/memory.h"
#include "zek/base/partition_list.h"
#include "zek/base/strings.h"
#include "zek/base/time_info.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/aux_output.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/progress.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"

namespace {

// Gives the position of the current combination of sizes in cellResults. Sites per locus vary
// fastest: with three values of nsites, nlociIndex 1 and nsitesIndex 2 give 1 * 3 + 2 = 5.
// finishTally reads the array by the same formula, so the two must change together.
uint32_t cellIndex(const SimData* sim) {
    return simOpt.multilocus ? sim->nlociIndex * sim->nsitesCount + sim->nsitesIndex : sim->ncharIndex;
}

// The order of the tests matters: a generated tree counts as one even in multilocus mode.
// Otherwise there is one tree per locus, or one per entry of treeNums.
uint32_t treesThisCell(const SimData* sim) {
    if (sim->generatedTree) return 1;
    if (simOpt.multilocus) return sim->nlociCurrent;
    return uint32_t(sim->treeNums.size());
}

// The registry of sets is rebuilt for the new characters; the taxon-based
// objects (taxon sets and partitions, MRCA labels) stay.
int rebuildCharacterObjects(DataInfo* data) {
    NexusObjects* r = getNexObjs();
    NexObj* taxSets = r->taxSets;
    NexObj* taxPartitions = r->taxPartitions;
    NexObj* mrcaSets = r->mrcaSets;
    // The three pointers are set aside and cleared before initNexObjs runs, so that it finds no
    // taxon-based objects in the registry. They are put back whether or not it succeeds; without
    // that, a failure would lose them.
    r->taxSets = r->taxPartitions = r->mrcaSets = nullptr;
    const int result = initNexObjs(data);
    r->taxSets = taxSets;
    r->taxPartitions = taxPartitions;
    r->mrcaSets = mrcaSets;
    return result;
}

// Empties the active data set's characters and sets it up for nchar
// simulated characters.
int prepareDataSet(SimData* sim, DataInfo* data, uint32_t nchar) {
    // The old characters are purged before nchar and the type fields are overwritten, and the new
    // arrays are made only after that, since initCharInfo and initRawData are handed the data set
    // with its new description.
    purgeData(data, true, true, false);
    const bool binary = sim->kind == kSimTwoState || simOpt.snpMode == kSnpBinary;
    data->nchar = nchar;
    data->dataType = binary ? kDataTypeStandard : kDataTypeDNA;
    // All four molecule flags are cleared first, so that a protein or RNA type left by the
    // previous matrix cannot stand beside the DNA flags. For binary data none of them is set
    // again.
    data->blockFlags &= ~(kDataIsDNA | kDataIsRNA | kDataIsNucleotide | kDataIsProtein);
    if (!binary) data->blockFlags |= kDataIsDNA | kDataIsNucleotide;
    std::strcpy(data->symbols, binary ? "01" : "ACGT");
    data->missingSym = '?';
    data->gapSym = data->matchSym = 0;
    data->interleave = data->transpose = data->respectCase = 0;
    data->mergeNtax = 0;
    if (initCharInfo(data) != 0 || initRawData(data, nullptr, false) != 0) return 1;
    // This has to follow initCharInfo, which prepares the per-character information for the new
    // nchar.
    if (!binary)
        for (uint32_t c = 0; c < nchar; ++c)
            data->charFlags[c] |= kCharNucleotide;
    // A compact data set also has a raw pattern store, which is replaced by one sized for the new
    // ntax and nchar. The destroyed pointer is overwritten at once, so patData is not left
    // pointing at the old store.
    if (data->compact) {
        data->patData = destroyRawPatData(data->patData);
        data->patData = createRawPatData(int32_t(data->ntax), nchar, nchar);
        if (data->patData == nullptr) return 1;
    }
    return rebuildCharacterObjects(data) != 0 ? 1 : 0;
}

// The partition of nloci consecutive loci of nsites characters each, its
// subsets named "locus1", "locus2", ...; not installed.  Null on memory
// failure.
NexObj* makeLocusPartition(uint32_t nloci, uint32_t nsites) {
    // The caller owns the returned object until it installs or destroys it. On the failure paths
    // after creation the half-built object is destroyed here, so there is nothing for the caller
    // to release.
    NexObj* obj = createNexPartition("simloci", kNexCharPartition, nloci);
    SetPtn* ptn = getNexPtn(obj);
    if (ptn == nullptr) return destroyNexObj(obj, kNexCharPartition);
    for (uint32_t k = 0; k < nloci; ++k) {
        ptn->subsetNames[k] = cloneString(("locus" + std::to_string(k + 1)).c_str());
        if (ptn->subsetNames[k] == nullptr) return destroyNexObj(obj, kNexCharPartition);
        // Locus k covers the characters from k * nsites up to, but not including, (k + 1) *
        // nsites. With 100 sites per locus, k = 2 takes characters 200 to 299 under the name
        // "locus3".
        for (uint32_t c = k * nsites; c < (k + 1) * nsites; ++c)
            addItemToPtnList(ptn->members, k, c);
    }
    // Adding members gives no result to test inside the loop, so the memory status is asked for
    // once at the end.
    return checkMemoryError() != 0 ? destroyNexObj(obj, kNexCharPartition) : obj;
}

// Lays out which sites belong to which tree and which site model, has simulateCharacterData fill
// the matrix, and then completes and installs the result. The data set must already have been
// sized by prepareDataSet, because nchar is taken from it. A nonzero result means that the matrix
// must not be used.
int simulateDataMatrix(SimData* sim, DataInfo* data) {
    const uint32_t start = getCPUTicks();
    setStatusText(sim->kind == kSimTwoState ? "Simulating 0/1 data..." : "Simulating DNA sequence data...");
    const uint32_t nchar = data->nchar;
    sim->tipStates.assign(sim->ntax, 0);
    // There is one entry more than there are trees: tree i owns the sites from locusStart[i] up to
    // locusStart[i + 1], and the extra entry closes the last range at nchar.
    sim->locusStart.assign(sim->nTreesThisCell + 1, 0);
    if (!sim->generatedTree && !sim->msCoalescent && !simOpt.multilocus) {
        uint32_t at = 0;
        for (uint32_t i = 0; i < sim->nTreesThisCell; ++i) {
            // Rounding each share up can run past the end, hence the limit. With nchar 3 and five
            // shares of 0.2, each share rounds to 1, the starts are 0, 1, 2, 3, 3, and the last
            // two trees get no sites.
            sim->locusStart[i] = std::min(at, nchar);
            // Shares are rounded to the nearest whole site. For 1000 sites and three shares of
            // 0.333 the starts are 0, 333 and 666, and the last tree takes the 334 sites up to
            // 1000.
            at += uint32_t(sim->treeNums[i].second * nchar + 0.5);
        }
    } else if (simOpt.multilocus) {
        for (uint32_t i = 0; i < sim->nTreesThisCell; ++i)
            sim->locusStart[i] = i * sim->nsitesCurrent;
    }
    sim->locusStart[sim->nTreesThisCell] = nchar;
    // Several site models: model k takes the next round(w_k nchar) sites; the
    // last model takes whatever rounding leaves.
    sim->siteModelEnd.clear();
    sim->siteModelList.clear();
    // With a single site model both lists stay empty; they are filled only when the sites have to
    // be divided.
    if (sim->siteModels.size() > 1) {
        double total = 0;
        for (const SiteModelEntry& e : sim->siteModels)
            total += e.weight;
        uint32_t at = 0;
        for (size_t k = 0; k < sim->siteModels.size(); ++k) {
            const double w = total > 0 ? sim->siteModels[k].weight / total : 0;
            // The entries are cumulative, exclusive ends. Three equal weights over 100 characters
            // give 33, 66 and 100. If all weights are zero, w is 0 throughout and the last model
            // receives every site.
            at = k + 1 == sim->siteModels.size() ? nchar : std::min(nchar, at + uint32_t(w * nchar + 0.5));
            sim->siteModelEnd.push_back(at);
            sim->siteModelList.push_back(sim->siteModels[k].simModel);
        }
    }
    // Multilocus mode: the character partition "simloci", one subset per
    // locus, installed once the matrix is complete.
    sim->locusPartition = nullptr;
    if (simOpt.multilocus) {
        sim->locusPartition = makeLocusPartition(sim->nlociCurrent, sim->nsitesCurrent);
        if (sim->locusPartition == nullptr) {
            clearStatusText();
            return errorMsg(0, "Not enough memory for the character partition \"simloci\".");
        }
    }
    int result = simulateCharacterData(sim, data);
    if (result == 0) {
        const double seconds = double(getCPUTicks() - start) / double(ticksPerSecond());
        myprintf("\nTime used for sequence simulation = %.2f sec\n", seconds);
        // The matrix counts as simulated only once finishCharMatrix has accepted it; a null result
        // turns the replicate into a failure, and the locus partition is then destroyed instead of
        // installed.
        if (finishCharMatrix(data, false) == nullptr) result = 1;
    }
    if (result == 0) {
        if (sim->locusPartition != nullptr) installCharPartition(sim->locusPartition, false);
        // Entries 0 to 3 hold the counts of this replicate and 4 to 7 the sums over the loop.
        // Adding them here, after success, keeps a failed replicate out of the sums.
        for (int k = 0; k < 4; ++k)
            sim->discordance[4 + k] += sim->discordance[k];
        initTaxStatus(data);
    } else if (sim->locusPartition != nullptr) {
        destroyNexObj(sim->locusPartition, kNexCharPartition);
    }
    // By now the partition has either been handed to installCharPartition or destroyed, so the
    // pointer is dropped in both cases.
    sim->locusPartition = nullptr;
    clearStatusText();
    return result;
}

void printBanner(SimData* sim) {
    char text[256];
    if (simOpt.multilocus)
        std::snprintf(text, sizeof text, "#  Simulation replicate %d for %d loci, %d site%s/locus  #\n",
                      sim->rep + 1, int(sim->nlociCurrent), int(sim->nsitesCurrent),
                      sim->nsitesCurrent == 1 ? "" : "s");
    else
        std::snprintf(text, sizeof text, "#  Simulation replicate %d for sequence length %d  #\n",
                      sim->rep + 1, int(sim->ncharCurrent));
    // The text ends in a newline, which is not counted, so that the rows of '#' are exactly as
    // wide as the line between them.
    const size_t L = std::strlen(text) - 1;
    const std::string rule(L, '#');
    myprintf("\n%s\n%s%s\n", rule.c_str(), text, rule.c_str());
    // This is the state of the generator before the replicate's characters are drawn, as the
    // banner is printed ahead of simulateDataMatrix.
    myprintf("\nCurrent sequence-data seed = %s\n",
             seedString(sim->seqRNG.x, sim->seqRNG.y, sim->seqRNG.z, sim->seqRNG.carry));
}

// The simulation form of the model named (empty: the default model), made
// once per BeginSim however often the model is named.  0, or 1 after an
// error (a model no longer defined, or one unfit for simulation).
int simModelNamed(SimData* sim, const std::string& name, DataInfo* data, SimModel** out) {
    Model* model = name.empty() ? getDefaultModel() : findMatchingModel(name.c_str(), true);
    if (model == nullptr) return 1;
    *out = findSimModel(sim, model);
    if (*out != nullptr) return 0;
    return initSimModel(sim, model, data, &sim->seqRNG, out);
}

} // namespace

// Runs one replicate's preparation. beginSimLoop starts it for the first replicate and endSimLoop
// for each later one; when it returns 0, the command loop goes on from the rewound position with
// the new matrix in place. Any other value makes the caller end the loop.
int simulationThreadProc(void* arg) {
    auto* sim = static_cast<SimData*>(arg);
    // Tally commands claim their columns by order of execution, so the count starts again at zero
    // for each replicate.
    sim->tallyIndex = 0;
    // Sizes change only between cells. endSimLoop advances the indices and sets rep back to 0, and
    // this is where the new sizes are picked up; later replicates of the cell keep them.
    if (sim->rep == 0) {
        if (simOpt.multilocus) {
            sim->nlociCurrent = sim->nlociList[sim->nlociIndex];
            sim->nsitesCurrent = sim->nsitesList[sim->nsitesIndex];
        } else {
            sim->ncharCurrent = sim->ncharList[sim->ncharIndex];
        }
        sim->nTreesThisCell = treesThisCell(sim);
    }
    setInputPos(sim->input, sim->loopPosition);
    DataInfo* data = activeDataInfo();
    const uint32_t nchar = simOpt.multilocus ? sim->nlociCurrent * sim->nsitesCurrent : sim->ncharCurrent;
    if (prepareDataSet(sim, data, nchar) != 0) return 1;
    const bool monitoring = monitoringOutput();
    if (!simOpt.monitor) setOutputMonitoring(false);
    beginResultsRow(sim);
    for (int k = 0; k < 4; ++k)
        sim->discordance[k] = 0;
    // Output is switched on for the true trees and the replicate message even when monitoring is
    // off. The value returned here tells which form of message to print and is put back
    // afterwards.
    const bool wasMonitoring = setOutputMonitoring(true);
    // The trees are shown once per loop. endSimLoop also tests this flag, to tell whether a first
    // replicate got this far.
    if (!sim->trueTreesShown) {
        sim->defaultSimModel = sim->siteModels.front().simModel;
        showTrueTreesAtStart(sim, data);
        sim->trueTreesShown = true;
    }
    if (wasMonitoring) {
        printBanner(sim);
    } else {
        if (sim->rep == 0) {
            if (simOpt.multilocus)
                myprintf("Simulating %u loci (site%s/locus=%u)\n", sim->nlociCurrent,
                         sim->nsitesCurrent == 1 ? "" : "s", sim->nsitesCurrent);
            else
                myprintf("Simulating %u sites\n", sim->ncharCurrent);
        }
        myprintf("    Starting replicate %u\n", uint32_t(sim->rep + 1));
    }
    setOutputMonitoring(wasMonitoring);
    (void)monitoring;
    if (sim->generatedTree) {
        const int made = generateTrueTree(sim);
        if (made != 0) return made;
    }
    initTreeStatus(0);
    const int result = simulateDataMatrix(sim, data);
    // After a failure the data set is marked as holding no characters, so that later commands do
    // not take a partly filled matrix for data.
    if (result != 0) {
        data->blockFlags &= ~kDataHasChars;
        data->nchar = 0;
    }
    return result;
}

// Checks that a loop can start here, reads the options, prepares generators, models and the
// results file, and launches the first replicate. loopRunning is set only at the end, so an error
// on the way leaves no loop running.
int beginSimLoop() {
    SimData* sim = gSim;
    if (sim == nullptr) return simulationBlockError("BeginSim");
    if (sim->loopRunning) return errorMsg(0, "Nested %s command s are not permitted.", "BeginSim");
    if (sim->trueTreeDefined && simOpt.source == kSourceMemory && sim->treeNums.empty())
        return errorMsg(
            0,
            "No model trees have been defined.\tYou must issue a %s command prior to entering the "
            "simulation loop.",
            "TrueTree");
    if (!sim->trueTreeDefined)
        return errorMsg(
            0,
            "No model trees have been defined.\tYou must issue a %s command prior to entering the "
            "simulation loop.",
            "TrueTree");
    // The loop works by rewinding its input, which takes a file or a text held in memory.
    InputInfo* input = getActiveInput();
    if (input == nullptr || (input->stream == nullptr && !input->inMemory))
        return errorMsg(0, "The %s command may only be used from within a file or an editor window.",
                        "BeginSim");
    if (checkSimDataSettings(sim) != 0) return 1;
    // The options go back to their defaults before the command is read, so that settings of an
    // earlier BeginSim do not carry over into this one.
    simOpt.nreps = 10;
    simOpt.showModel = true;
    simOpt.times = false;
    simOpt.discreteMode = false;
    simOpt.output = kOutputAllReps;
    simOpt.brLens = false;
    simOpt.monitor = sim->monitorAtOpen;
    simOpt.resultsName[0] = '\0';
    gReplaceFile = gAppendToFile = false;
    simOpt.targetChanges = 1.0;
    simOpt.nRateCategs = 4;
    if (getCmdParams(kListBeginSim, nullptr, nullptr) <= 0) return 1;
    // endSimLoop raises rep before comparing it with nreps, so with a value of 0 the two would not
    // meet and the cell would not end.
    if (simOpt.nreps < 1) return errorMsg(0, "The number of replicates ('%s') must be at least 1.", "nreps");
    // The loop's progress: one step per replicate of every cell.  It is not
    // drawn as a meter (the replicated commands write between its steps; the
    // banner of each replicate shows where the loop is).
    destroyProgressWindow(sim->progress);
    sim->progress = allocProgData();
    if (sim->progress == nullptr) return errorMsg(0, "Not enough memory to start the simulation.");
    sim->progress->title = "Simulation progress";
    // The product with nreps is formed in 64 bits and then limited to the range of an int. Three
    // sequence lengths with 1000 replicates give 3000 steps.
    sim->progress->maximum = int(std::min<uint64_t>(
        uint64_t(simOpt.multilocus ? sim->nlociCount * sim->nsitesCount : sim->ncharCount) *
            uint64_t(simOpt.nreps),
        INT32_MAX));
    sim->progress->stoppable = true;
    sim->discrete = sim->kind == kSimTwoState && simOpt.discreteMode;
    sim->minStateCount = sim->minChanges = sim->discrete ? 2 : 0;
    // The empty name stands for the default model in simModelNamed. With this entry the list is
    // never empty from here on, which simulationThreadProc relies on when it takes the front
    // element.
    if (sim->siteModels.empty()) sim->siteModels.push_back({"", 1.0, nullptr});
    sim->showTrueTrees = simOpt.showTrueTrees != kShowTreesNo;
    sim->showGeneTrees = sim->msCoalescent && simOpt.showGeneTrees != kShowTreesNo;
    sim->generatedTree = simOpt.source == kSourceYule || simOpt.source == kSourceFixedYule;
    // The generator must be seeded before the models are made below, as simModelNamed passes it on
    // to initSimModel.
    sim->seqRNG = initRNG(simOpt.seed);
    if (sim->generatedTree || sim->msCoalescent) {
        sim->treeRNG = initRNG(simOpt.treeSeed);
        // This copy lets endSimLoop return the tree generator to its starting state when each cell
        // is to use the same trees.
        sim->treeRNGAtLoop = sim->treeRNG;
    }
    DataInfo* data = activeDataInfo();
    // The models are looked up by name now, so one redefined after SiteModels
    // or LocalModel named it is taken as it is now, and one no longer defined
    // is an error; the simulation forms of an earlier loop go.
    destroySimModels(sim);
    for (SiteModelEntry& e : sim->siteModels)
        if (simModelNamed(sim, e.name, data, &e.simModel) != 0) return 1;
    for (LocalChange& c : sim->localModels) {
        SimModel* m = nullptr;
        if (simModelNamed(sim, c.modelName, data, &m) != 0) return 1;
        c.simModel = m;
    }
    if (simOpt.resultsName[0] != '\0' && openResultsFile(sim) != 0) return 1;
    if (simOpt.showModel) {
        myprintf("\nModel(s) used for simulation:\n");
        indentOutput(4);
        // Going through the models in memory, and not through the names, shows a model once even
        // if several site or local models use it.
        for (int i = 0; i < countModels(); ++i) {
            Model* m = getModel(i);
            if (findSimModel(sim, m) != nullptr) showModel(m, nullptr, true, true, true, nullptr);
        }
        indentOutput(-4);
    }
    sim->nTreesThisCell = sim->generatedTree  ? 1
                          : simOpt.multilocus ? sim->nlociList[0]
                                              : uint32_t(sim->treeNums.size());
    sim->trueTreesShown = false;
    sim->geneTreesSimulated = 0;
    for (double& d : sim->discordance)
        d = 0;
    // Under the coalescent the first tree in memory is loaded as the species tree. Its splits are
    // stored in a rooted and an unrooted form, after the lists of an earlier loop are released.
    if (sim->msCoalescent) {
        if (makeTrueTreeFromMem(sim, 0) != 0) return 1;
        sim->collectDiscordance = simOpt.showDiscordance;
        if (sim->collectDiscordance) {
            const uint32_t n = sim->ntax;
            sim->speciesSplitsRooted = destroySplitsList(sim->speciesSplitsRooted);
            sim->speciesSplitsUnrooted = destroySplitsList(sim->speciesSplitsUnrooted);
            sim->speciesSplitsRooted = createSplitsList(n, n, true);
            sim->speciesSplitsUnrooted = createSplitsList(n, n, true);
            if (sim->speciesSplitsRooted == nullptr || sim->speciesSplitsUnrooted == nullptr) return 1;
            makeNormalisedSplits(sim->trueTree, sim->speciesSplitsRooted, n, true);
            makeNormalisedSplits(sim->trueTree, sim->speciesSplitsUnrooted, n, false);
        }
    } else if (simOpt.source != kSourceMemory) {
        myprintf("\n");
        if (simOpt.source == kSourceYule) {
            myprintf("Tree generated by Yule process (pure birth model)\n");
            myprintf("  Tree height = %g substitutions/site\n", simOpt.height);
        } else {
            const double lambda = simOpt.birthrate, mu = simOpt.deathrate, rho = simOpt.sampling;
            myprintf("Tree generated by birth-death process with sampling\n");
            myprintf("  Birth rate (lamba)   = %g\n", lambda);
            myprintf("  Death rate (mu)      = %g\n", mu);
            myprintf("  Sampling fraction    = %g%%\n", 100 * rho);
            myprintf("  Expected tree height = %g substitutions/site\n", simOpt.height);
            // One lineage grows by e^((lambda - mu) t) in expectation; a
            // fraction rho of the species is sampled.
            myprintf("  Expected number of species at time 1.0 = %.3f\n", rho * std::exp(lambda - mu));
        }
        myprintf(simOpt.treeRep == kTreeRepDifferent
                     ? "  True trees for each replicate vary for each sequence length\n"
                     : "  True trees for each replicate are the same for all sequence lengths\n");
    }
    sim->input = getActiveInput();
    // The position is taken after the options have been read, so a rewind lands on the first
    // command after BeginSim. It must be set before preflightTallies, which reads ahead and
    // returns to it.
    sim->loopPosition = getInputPos(sim->input);
    if (preflightTallies(sim) != 0) return 1;
    sim->timerTicks = getCPUTicks();
    sim->ncharIndex = sim->nlociIndex = sim->nsitesIndex = 0;
    sim->rep = 0;
    sim->stopped = false;
    // The flag is raised before the replicate starts and lowered again if that fails;
    // tallySimResults ignores Tally commands while it is down.
    sim->loopRunning = true;
    const int result = runSecondaryThread(simulationThreadProc, sim);
    if (result != 0) {
        sim->loopRunning = false;
        setOutputMonitoring(sim->monitorAtOpen);
    }
    return result;
}

// Closes the replicate that has just run and decides what follows: the next replicate, the next
// cell or the end of the loop. It returns 2 when the user has stopped the loop.
int endSimLoop() {
    SimData* sim = gSim;
    if (sim == nullptr) return simulationBlockError("EndSim");
    if (skipRestOfCmd() != 0) return 1;
    if (!sim->trueTreesShown || !sim->loopRunning)
        return errorMsg(0, "EndSim command encountered without a preceding BeginSim command.");
    endResultsRow(sim);
    incrementProgressValue(sim->progress);
    // A stop asked for between the replicated commands ends the loop here.
    const int aborted = getAbortedStatus();
    // A negative status stops at once; a positive one is a request that still has to be confirmed.
    const bool stop = aborted < 0 || (aborted > 0 && confirmAbortRequest());
    sim->rep += 1;
    if (sim->rep == simOpt.nreps) {
        // The order is fixed: writeMeansRow needs the totals that storeCellResults clears, and
        // cellIndex must be computed before the indices below move on.
        writeMeansRow(sim);
        storeCellResults(sim, cellIndex(sim));
        if (simOpt.multilocus) {
            // The two indices run like an odometer. With two locus counts and three site counts
            // the cells come as (0,0), (0,1), (0,2), (1,0), (1,1), (1,2), after which nlociIndex
            // equals nlociCount and the loop is finished.
            if (++sim->nsitesIndex == sim->nsitesCount) {
                sim->nsitesIndex = 0;
                sim->nlociIndex += 1;
            }
        } else {
            sim->ncharIndex += 1;
        }
        sim->rep = 0;
        // Rewinding the generator makes replicate r of the next cell start from the same tree
        // stream as replicate r of this one, so that sequence lengths are compared on the same
        // trees.
        if (sim->generatedTree && simOpt.treeRep == kTreeRepSame) sim->treeRNG = sim->treeRNGAtLoop;
    }
    flushResultsIfDue(sim, false);
    if (stop) {
        // Stopped between replicates: the loop ends without its table, as a
        // stop inside a replicate ends it.
        setOutputMonitoring(sim->monitorAtOpen);
        sim->loopRunning = false;
        sim->stopped = true;
        return 2;
    }
    const bool more =
        simOpt.multilocus ? sim->nlociIndex < sim->nlociCount : sim->ncharIndex < sim->ncharCount;
    if (more) {
        // The indices and rep already describe the next replicate at this point; the thread
        // procedure reads them and rewinds the input.
        const int result = runSecondaryThread(simulationThreadProc, sim);
        if (result != 0) {
            setOutputMonitoring(sim->monitorAtOpen);
            sim->loopRunning = false;
        }
        return result;
    }
    // All cells are done: the monitoring state found at opening returns, and the stored loop
    // position is cleared before the summaries are printed.
    setOutputMonitoring(sim->monitorAtOpen);
    sim->loopRunning = false;
    sim->loopPosition = inputPosZero;
    if (sim->collectDiscordance) printDiscordanceSummary(sim);
    return finishTally(sim, true);
}
