// RAxMLSearch, FastTreeSearch and Astral: the files, arguments and checks of
// each program on the run frame of external_run.h.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/partitions.h"
#include "src/common/exchange/exchange_commands.h"
#include "src/common/exchange/external_program_settings.h"
#include "src/common/exchange/external_run.h"
#include "src/common/quartets/quartet_assembly.h"
#include "src/common/quartets/quartet_data.h"
#include "src/common/quartets/quartet_settings.h"
#include "src/common/trees/tree_reader.h"
#include "zek/io/stream.h"
#include "zek/cmd/tokenizer.h"
#include <sys/stat.h>
#include "src/common/likelihood/likelihood_data.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_diagrams.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/trees/tree_restructure.h"
#include "src/common/trees/tree_writer.h"
#include "zek/base/int_set.h"
#include "zek/base/random.h"
#include "zek/base/strings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/messages.h"
#include "zek/io/aux_output.h"
#include "zek/io/stream.h"
#include "zek/io/output.h"
#include "src/common/consensus/consensus_trees.h"
#include "src/common/trees/tree.h"
#include "src/common/likelihood/model_group.h"
#include "src/common/ml_analyses/model_commands.h"
#include "src/common/data/engine_calls.h"

namespace {

// phylipNames is true here and for FastTree because their data files carry the PHYLIP forms of the
// labels, which come back in the trees. Astral is given NEXUS-quoted labels instead.
const ExternalProgram kRaxml = {"RAxML", "\nBeginning RAxML tree search...\n\n",
                                "RAxML search is in progress...", "\n%s search failed, return code = %d\n",
                                true};
const ExternalProgram kFastTree = {"FastTree", "\nBeginning FastTree tree search...\n\n",
                                   "FastTree search is in progress...",
                                   "\n%s search failed, return code = %d\n", true};
const ExternalProgram kAstral = {"Astral", "\nBeginning Astral analysis...\n\n",
                                 "Astral search is in progress...", "\n%s search failed, return code = %d\n",
                                 false};

bool isDnaData(const DataInfo* data) {
    // Null data count as not DNA, so callers need no test of their own.
    return data != nullptr && isDataTypeNucleotide(data->dataType);
}

bool gammaRates() {
    return ml.rates == kRatesGamma;
}
bool hasPinvar() {
    // True for an estimated proportion and for a fixed one other than 0; a fixed 0 means no
    // invariable sites.
    return ml.estPInvar || ml.userPInvar != 0.0;
}
bool baseFreqsEqual() {
    return stateFreqsAreEqual(ml.baseFreqMode, ml.baseFreq, 4, false);
}

// The first model, as the commands show it before the run.
void showFirstModel(const char* program) {
    myprintf("\n%s search requested.\n\nCurrent model settings =\n", program);
    // The current settings, which the commands also read.
    DataInfo* data = activeDataInfo();
    // Without a model partition the default model is first brought up to date with the current
    // settings. With one, its first model is shown as it stands.
    Model* model = ml.mpartition == nullptr ? getDefaultModel() : getModel0();
    if (model != nullptr && ml.mpartition == nullptr && data != nullptr)
        applyCurrentSettingsToModel(model, data, data->dataType);
    if (model != nullptr) showModel(model, getActiveMLGroup(), false, true, false, myprintf);
}

// ---- RAxML -----------------------------------------------------------------------

constexpr const char* kRaxmlNote = "\n----- Note: \b";

// The model arguments of the first model; 0, or 1 after the error.
int writeRaxmlModel(const DataInfo* data, ExternalRun* run) {
    // The arguments are gathered in a local list and handed to run only at the end, so an error
    // return adds none of them. Settings RAxML cannot follow exactly mostly lead to a note and the
    // run goes on; other data than DNA and the F81 case end it.
    if (!isDnaData(data))
        return errorMsg(
            0, "Non-DNA models are not yet supported in the RAxML interface (but they will be eventually).");
    // The name grows by suffixes, and their order matters: gamma rates with invariable sites and
    // estimated base frequencies give GTRGAMMA, then GTRGAMMAI, then GTRGAMMAIX.
    std::string model = gammaRates() ? "GTRGAMMA" : "GTRCAT";
    if (gammaRates() && !ml.estGammaShape)
        myprintf("%sCurrent model settings for VORN are for a fixed gamma shape parameter, but RAxML only "
                 "supports "
                 "ML estimation of this parameter.  Be sure to specify shape=estimate in VORN to compare "
                 "likelihoods.\n",
                 kRaxmlNote);
    if (hasPinvar()) {
        if (!ml.estPInvar)
            myprintf(
                "%sCurrent model settings for VORN are for a fixed proportion of invariable sites, but RAxML "
                "only supports ML estimation of this parameter.  Be sure to specify pinvar=estimate in VORN "
                "to "
                "compare likelihoods.\n",
                kRaxmlNote);
        if (gammaRates()) model += "I";
    }
    if (ml.baseFreqMode == kFreqEstimate) model += "X";
    std::vector<std::string> args = {"-m", model};
    // Without gamma rates the CAT model is held to a single rate category.
    if (!gammaRates()) {
        args.push_back("-c");
        args.push_back("1");
    }
    if (!gammaRates() && !hasPinvar()) {
        myprintf(
            "%sRAxML (at least up to version 8.2.8) insists on doing a final gamma optimization, even though "
            "gamma-distributed rates are not in effect.  There seems to be no way to avoid this; however, "
            "the "
            "likelihood score given prior to this optimization should correspond the likelihood found by "
            "%s.\n",
            kRaxmlNote, "VORN");
        // Added only when neither gamma rates nor invariable sites are set, as it turns rate
        // variation among sites off.
        args.push_back("-V");
    }
    // Together with NST this picks the submodel: one type with equal frequencies is JC69, two
    // types are K80 when the frequencies are equal and HKY85 when not.
    const bool equal = baseFreqsEqual();
    if (ml.NST == kNst1) {
        if (!equal)
            return errorMsg(
                0, "RAxML does not support the F81 model (1 substitution type and unequal base "
                   "frequencies.\tEither request equal base frequencies (JC69) or 2 substitution types "
                   "(HKY85).");
        args.push_back("--JC69");
    } else if (ml.NST == kNst2) {
        if (equal) {
            args.push_back("--K80");
        } else {
            args.push_back("--HKY85");
            if (!ml.estTratio)
                myprintf(
                    "%sCurrent model settings for VORN are for a fixed transition/transversion rate, but "
                    "RAxML "
                    "only supports ML estimation of the rate.  Be sure to specify tratio=estimate in VORN to "
                    "compare likelihoods.\n",
                    kRaxmlNote);
        }
    } else if (!ml.estRmatrixDna) {
        myprintf(
            "%sCurrent model settings for VORN are for a fixed 6ST rate matrix, but RAxML only supports ML "
            "estimation of the rate matrix parameters.  Be sure to specify rmatrix=estimate in VORN to "
            "compare likelihoods.\n",
            kRaxmlNote);
    } else {
        // The six classes are 0 to 5 in order when each substitution type has its own rate. A
        // shared class, as in 0 1 0 0 1 0, makes the model custom, which only brings a note.
        const int32_t classes[6] = {ml.cAC, ml.cAG, ml.cAT, ml.cCG, ml.cCT, ml.cGT};
        bool custom = false;
        for (int i = 0; i < 6; i++)
            custom |= classes[i] != i;
        if (custom)
            myprintf("%sRAxML does not support \"custom\" GTR models.  Full 6ST GTR model will be used.",
                     kRaxmlNote);
    }
    for (std::string& a : args)
        run->add(a);
    return 0;
}

// "a-b, c, ..." of the 1-based numbers (increasing).
std::string rangeList(const std::vector<uint32_t>& numbers) {
    std::string text;
    char buf[40];
    for (size_t i = 0; i < numbers.size();) {
        // j runs to the end of the stretch of consecutive numbers that starts at i: 3 4 5 9 gives
        // 3-5, 9. The numbers must increase; a repeated one would start an item of its own.
        size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1)
            j++;
        if (!text.empty()) text += ", ";
        if (j > i)
            std::snprintf(buf, sizeof buf, "%u-%u", numbers[i], numbers[j]);
        else
            std::snprintf(buf, sizeof buf, "%u", numbers[i]);
        text += buf;
        i = j + 1;
    }
    return text;
}

// Writes the partition file of ptn: included characters renumbered among
// the included ones when some are excluded.  0, or 1 after the error.
int writeRaxmlPartition(const DataInfo* data, const SetPtn* ptn, const std::string& path) {
    // Must follow the column order of the data file, so it uses the same flags as isIncludedChar;
    // 0 marks a character left out. With five characters and the second excluded the new numbers
    // are 1 0 2 3 4.
    std::vector<int32_t> newNumber(data->nchar, 0);
    int32_t next = 0;
    for (uint32_t c = 0; c < data->nchar; c++)
        newNumber[c] = (data->charFlags[c] & (kCharExcluded | kCharEliminated)) ? 0 : ++next;
    SetPtnList* list = createSetPtnList(ptn);
    if (list == nullptr) return errorMsg(0, "Not enough memory to write the partition file.");
    std::string out;
    for (uint32_t k = 0; k < list->subsetCount; k++) {
        std::vector<uint32_t> numbers;
        for (uint32_t i = 0; i < list->sizes[k]; i++) {
            const int32_t c = list->starts[k][i];
            // Entries outside the data and characters left out are passed over. In the example
            // above a subset of the zero-based characters 1, 2 and 3 becomes 2-3.
            if (c >= 0 && uint32_t(c) < data->nchar && newNumber[c] > 0)
                numbers.push_back(uint32_t(newNumber[c]));
        }
        // A subset whose characters are all left out gets no line, as it would name no columns.
        if (numbers.empty()) continue;
        // The type is fixed because writeRaxmlModel, called later, refuses other data before the
        // program starts.
        out += "DNA, ";
        out += getPtnSubsetName(ptn, k);
        out += " = ";
        out += rangeList(numbers);
        out += '\n';
    }
    // The list is released before the file is opened, so the error returns below have nothing to
    // free. The subset names come from ptn and not from the list.
    destroySetPtnList(list);
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return errorMsg(0, "The partition file \"%s\" could not be created.", path.c_str());
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // Closing is tried even after a short write, and a failure of either one is reported.
    if (std::fclose(f) != 0 || !ok)
        return errorMsg(0, "The partition file \"%s\" could not be written.", path.c_str());
    return 0;
}

// A seed of 0 becomes a drawn one in 1 .. 2147483646.
void drawSeedIfZero(int32_t* seed) {
    // The result goes back through the pointer, so a caller must draw before it turns the seed
    // into an argument.
    if (*seed != 0) return;
    uint32_t s = 0;
    makeInitialSeedValue(&s, 2147483646u);
    *seed = int32_t(s);
}

} // namespace

int doRaxmlCmd() {
    DataInfo* data = activeDataInfo();
    // These settings hold for one command and must be reset before the options are parsed. A seed
    // left at 0 is drawn later, and a negative precision leaves out -e.
    raxmlOpt.pseed = raxmlOpt.bseed = 0;
    raxmlOpt.optPrecision = -1.0;
    clearOtherOptions();
    raxmlCPartition()[0] = '\0';
    if (getCmdParams(kListRAxMLSearch, nullptr, nullptr) <= 0) return 1;
    // Only the count that the chosen mode uses is checked; the other may hold any value.
    if (raxmlOpt.bootstrap && raxmlOpt.nBootReps < 1)
        return errorMsg(0, "The number of bootstrap replicates (nBootReps) must be at least 1.");
    if (!raxmlOpt.bootstrap && raxmlOpt.nRuns < 1)
        return errorMsg(0, "The number of searches (nRuns) must be at least 1.");

    // The partition: the one named, else the model partition's.
    const SetPtn* ptn = nullptr;
    // A named partition and a model partition exclude each other. With neither, ptn stays null and
    // no partition file or -q is written.
    const char* ptnName = raxmlCPartition();
    if (ptnName[0] != '\0') {
        if (ml.mpartition != nullptr)
            return errorMsg(
                0, "You specify both a character partition (\"cpartition\") when a model partition is "
                   "also in effect.\tEither do \"lset mpartition=none;\" or do not specify 'cpartition' "
                   "on the RAxML command.");
        NexObj* obj = findMatchingCharPartition(ptnName);
        if (obj == nullptr) return errorMsg(0, "Character partition '%s' is not defined.", ptnName);
        ptn = static_cast<const SetPtn*>(obj->payload);
    } else if (ml.mpartition != nullptr) {
        ptn = static_cast<const SetPtn*>(ml.mpartition->payload);
    }

    // Created after the option checks, so a refused option makes no folder. From here on each
    // return passes through the destructor.
    ExternalRun run;
    if (!run.begin(&kRaxml, raxmlOpt.keepTempFiles)) return 1;
    const std::string dataPath = run.path("vorndata.txt");
    if (writeDataForExternalTreeSearch(data, dataPath.c_str(), kExtRelaxedPhylip, nullptr) != 0) return 1;
    const std::string ptnPath = run.path("partition.txt");
    if (ptn != nullptr && writeRaxmlPartition(data, ptn, ptnPath) != 0) return 1;
    // Comes before the first add because it starts the argument list anew.
    if (!run.setExecutable(raxmlOpt.executable)) return 1;
    run.add("-s");
    run.add(dataPath);
    // Shown before the model arguments are worked out, so any notes or refusal follow the settings
    // they refer to.
    showFirstModel("RAxML");
    if (writeRaxmlModel(data, &run) != 0) return 1;
    if (ptn != nullptr) {
        run.add("-q");
        run.add(ptnPath);
    }
    // The run name vorn becomes the ending of RAxML's output files, and the two names read at the
    // end depend on it. -f stands last because its value is added next.
    for (const char* a : {"-T", "2", "-n", "vorn", "-f"})
        run.add(a);
    run.add(raxmlOpt.algorithm == kRaxmlAlgorithmO ? "o" : "d");
    // Fixed notation keeps small values free of an exponent: 0.001 is printed as 0.001000000000
    // before the zeros are cut. The largest double has 309 digits before the point, so with point,
    // 12 decimals and terminator it takes 323 bytes.
    if (raxmlOpt.optPrecision > 0) {
        char buf[400]; // room for any double in %f form
        std::snprintf(buf, sizeof buf, "%.12f", raxmlOpt.optPrecision);
        run.add("-e");
        run.add(stripTrailingZeros(buf));
    }
    if (raxmlOpt.bootstrap) {
        // Drawn only for a bootstrap, where -b takes the seed and -N the number of replicates. In
        // a plain search -N is the number of runs.
        drawSeedIfZero(&raxmlOpt.bseed);
        run.add("-b");
        run.add(std::to_string(raxmlOpt.bseed));
        run.add("-N");
        run.add(std::to_string(uint32_t(raxmlOpt.nBootReps)));
    } else {
        run.add("-N");
        run.add(std::to_string(uint32_t(raxmlOpt.nRuns)));
    }
    // Needed in both modes, since -p seeds the starting trees of a search and of a replicate
    // alike.
    drawSeedIfZero(&raxmlOpt.pseed);
    run.add("-p");
    run.add(std::to_string(raxmlOpt.pseed));
    // The user's words go last, after the arguments made from the settings.
    run.addOther(raxmlOtherOptions());
    // A stop comes back as 2 and is passed on as it is, so the caller can tell it from a failure.
    if (const int r = run.run(raxmlOpt.showOutput, nullptr); r != 0) return r;
    // The bootstrap path prints its consensus whatever showTree says.
    if (raxmlOpt.bootstrap) return readExternalBootstrapTrees(run, "RAxML_bootstrap.vorn");
    return readExternalTree(run, "RAxML_bestTree.vorn", raxmlOpt.showTree, kDiagramPhylogram);
}

// ---- FastTree ----------------------------------------------------------------------

int doFastTreeCmd() {
    DataInfo* data = activeDataInfo();
    clearOtherOptions();
    if (getCmdParams(kListFastTreeSearch, nullptr, nullptr) <= 0) return 1;
    RNGState rng{};
    // Without shuffle the generator stays unused and a null pointer is passed below, which keeps
    // the taxa in their own order.
    if (fstTrOpt.shuffle) rng = initRNG(fstTrOpt.seed);

    ExternalRun run;
    if (!run.begin(&kFastTree, fstTrOpt.keepTempFiles)) return 1;
    const std::string dataPath = run.path("vorndata.txt");
    if (writeDataForExternalTreeSearch(data, dataPath.c_str(), kExtBlockedPhylip,
                                       fstTrOpt.shuffle ? &rng : nullptr) != 0)
        return 1;
    showFirstModel("FastTree");
    if (!isDnaData(data))
        return errorMsg(
            0,
            "Non-DNA models are not yet supported in the FastTree interface (but they will be eventually).");
    // Only two models are passed on: JC needs one substitution type and equal frequencies, and
    // everything else runs as GTR. The note is left out for six types, where GTR is what was asked
    // for.
    const bool jc = ml.NST == kNst1 && baseFreqsEqual();
    if (!jc && ml.NST != kNst6)
        myprintf(
            "\n    FastTree does not support GTR submodels other than JC; GTR model will be used instead.\n");
    if (!run.setExecutable(fstTrOpt.executable)) return 1;
    // JC needs no argument of its own: it is what FastTree uses for nucleotides without -gtr.
    if (!jc) run.add("-gtr");
    if (gammaRates()) run.add("-gamma");
    // The user's words go before the data file, which FastTree expects as the last argument.
    run.addOther(fastTreeOtherOptions());
    run.add("-nt");
    run.add(dataPath);
    // Only shown in the command line. The real redirection uses the name given to run below, so
    // the two names must be kept alike.
    run.shownRedirect = "> fasttree.tre";
    // FastTree writes its tree to standard output, so echo has to be off for the tree to land in
    // the file.
    if (const int r = run.run(false, "fasttree.tre"); r != 0) return r;
    return readExternalTree(run, "fasttree.tre", fstTrOpt.showTree, kDiagramPhylogram);
}

// ---- Astral ------------------------------------------------------------------------

namespace {

// The trees numbered in trees (from 1) as topologies, one a line, taxa as
// NEXUS-quoted labels.  0, or 1 after a reported error.
int writeTopologies(DataInfo* data, const std::vector<uint32_t>& trees, const char* path) {
    TreeBuf* tb = getMainTreeBuffer(data);
    // One tree is reused for all the numbers, each getTree filling it again. The last argument
    // matches the one given to destroyTree below.
    Tree* tree = createTreeN(getTreeBufMaxTips(tb), data->ntax, 0);
    if (tree == nullptr) return errorMsg(0, "Not enough memory to write the trees.");
    // auxPuts takes no stream and writes to the active one, so the stream active before is kept
    // and put back on the way out, also after an error.
    AuxOut* previous = getActiveAuxOut();
    AuxOut* writer = openAuxOutStream(path, kReplaceYes, false);
    int result = writer == nullptr ? 1 : 0;
    // The first failure ends the loop, and control still reaches the closing steps below.
    for (size_t i = 0; result == 0 && i < trees.size(); i++) {
        if (getTree(tb, trees[i], tree) != 0) {
            result = 1;
            break;
        }
        // An unrooted tree is held at a tip: written from a fork, as every
        // tree description starts.
        if (!(tree->flags & TREE_ROOTED)) {
            // A root with one child is the tip case and moves to the first fork; one with exactly
            // two children moves to an internal node. Three or more children already make a fork.
            // The traversal order is rebuilt afterwards because the links may have changed.
            TreeNode* r = tree->root;
            if (r->firstChild != nullptr && r->firstChild->nextSib == nullptr)
                rerootAtFirstFork(tree);
            else if (r->firstChild != nullptr && r->firstChild->nextSib != nullptr &&
                     r->firstChild->nextSib->nextSib == nullptr)
                rerootAtInternalNode(tree);
            setTraversalSeq(tree);
        }
        result = outputTreeDescription(tree, false, 0, false, INT32_MAX, false, ',', -1, nullptr);
        auxPuts(";\n");
    }
    // Runs after a failed loop too, so the file does not stay open. An error on closing counts as
    // a failure, because text may still be unwritten until then.
    if (writer != nullptr && closeAuxOutStream(writer) != 0) result = 1;
    setActiveAuxOut(previous);
    destroyTree(tree, 0);
    return result;
}

} // namespace

int doAstralCmd() {
    DataInfo* data = activeDataInfo();
    RBSet* list = nullptr;
    // Any non-zero result ends the command: above 0 is an error, below 0 ends it without one. The
    // set is released in both cases.
    if (const int r = initTreeListSetWithCheck(&list, nullptr, true, true); r != 0) {
        destroySet(list);
        return r > 0 ? 1 : 0;
    }
    clearOtherOptions();
    // Both texts are emptied before parsing, so a list or an option from an earlier command is not
    // taken up again.
    gTreeListOptionText.text[0] = '\0';
    // The steps run in this order and stop at the first failure: the list in the command, the
    // options, then a list given as an option, which is read into the same set.
    if (getTreeList(list, true, false) != 0 || getCmdParams(kListAstral, nullptr, nullptr) <= 0 ||
        (gTreeListOptionText.text[0] != '\0' && readTreeListFromText(gTreeListOptionText.text, list) != 0)) {
        destroySet(list);
        return 1;
    }
    // The numbers are copied out so that the set can be released here, ahead of the many returns
    // below.
    const std::vector<uint32_t> trees = listedTreeNumbers(list);
    destroySet(list);

    ExternalRun run;
    if (!run.begin(&kAstral, astralOpt.keepTempFiles)) return 1;
    // writeTopologies needs the full path, since this process does not change into the run's
    // folder.
    const std::string input = run.path("astral_input.tre");
    if (writeTopologies(data, trees, input.c_str()) != 0) return 1;
    if (!run.setExecutable(astralOpt.executable)) return 1;
    run.addOther(astralOtherOptions());
    run.add("-i");
    run.add(input);
    run.add("-o");
    run.add("astral.tre");
    if (const int r = run.run(false, "astral.tre", true, false); r != 0) return r;
    return readExternalTree(run, "astral.tre", astralOpt.showTree, kDiagramCladogram);
}

// ---- QMC (the QMC method of QSearch) -------------------------------------------------

namespace {

// The start texts are empty because qsearch_QMC runs it without start messages. Its tree is read
// by readQmcTree, which does not look at phylipNames.
const ExternalProgram kQmc = {"QMC", "", "", "\n%s search failed, return code = %d\n", false};

// The quartet list: for t1 < t2 < t3 < t4 (t4 slowest, t1 fastest), each of
// the three splits of non-zero weight, in the order t1t2|t3t4, t1t3|t2t4,
// t1t4|t2t3.  Taxa are written as their taxon numbers.
int writeQuartetList(const QuartetData* qd, const DataInfo* data, const std::string& path) {
    // n below 4 leaves the loops without a pass and gives an empty file. Otherwise each set of
    // four appears once: n = 5 has 5 sets and so at most 15 lines.
    const uint32_t n = qd->n;
    std::string out;
    char line[128];
    for (uint32_t d = 3; d < n; d++)
        for (uint32_t c = 2; c < d; c++)
            for (uint32_t b = 1; b < c; b++)
                for (uint32_t a = 0; a < b; a++) {
                    // The indices are positions among the active taxa, as the weights expect;
                    // getTaxNum turns them into taxon numbers only for the text.
                    const uint32_t splits[3][4] = {{a, b, c, d}, {a, c, b, d}, {a, d, b, c}};
                    for (const auto& s : splits) {
                        const float w = getQuartetWt(qd->qwt, s[0], s[1], s[2], s[3]);
                        if (w == 0) continue;
                        // k is the length of the split, and the weight is printed over its
                        // terminator, as in 1,2|3,4:0.5000000000. Four numbers of at most 11
                        // characters and three separators take 47 of the 128 bytes, and the
                        // longest float needs 52 more.
                        int k = std::snprintf(line, sizeof line, "%d,%d|%d,%d", getTaxNum(data, int(s[0])),
                                              getTaxNum(data, int(s[1])), getTaxNum(data, int(s[2])),
                                              getTaxNum(data, int(s[3])));
                        if (qd->weighted)
                            std::snprintf(line + k, sizeof line - size_t(k), ":%.10f", double(w));
                        out += line;
                        out += '\n';
                    }
                }
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return errorMsg(0, "The quartet file \"%s\" could not be created.", path.c_str());
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    if (std::fclose(f) != 0 || !ok)
        return errorMsg(0, "The quartet file \"%s\" could not be written.", path.c_str());
    return 0;
}

// Reads the one Newick tree of path (taxa as taxon numbers) into tree: 0,
// or 1 when the file is missing or holds no tree (reported).
int readQmcTree(DataInfo* data, const std::string& path, Tree* tree) {
    // Stays in place until the tree is read, because the reader takes its text from the active
    // input. Here a missing file is an error, unlike in readExternalTree.
    ResultFileInput input(path);
    if (!input.opened()) return 1;
    // Starts as a failure, so a reader that could not be created needs no branch of its own.
    int result = 1;
    if (TreeReader* reader = createTreeReader(data, false, false, false); reader != nullptr) {
        result = readNewickTree(reader, tree, false);
        destroyTreeReader(reader);
    }
    return result;
}

} // namespace

// The QMC run of QSearch: quartet list, program, tree read back into tree.
int qsearch_QMC(QuartetData* qd, DataInfo* data, Tree* tree) {
    // The counts must agree because writeQuartetList uses quartet indices directly as active taxon
    // indices.
    if (qd == nullptr || qd->qwt == nullptr || data == nullptr || qd->n != data->nActive)
        return errorMsg(0, "The QMC method needs quartets of the data set's taxa.");
    ExternalRun run;
    if (!run.begin(&kQmc, false)) return 1;
    if (writeQuartetList(qd, data, run.path("vorndata.txt")) != 0) return 1;
    if (!run.setExecutable(qopt.qmcExec)) return 1;
    // Bare file names are enough, as the program runs inside the folder. They must match the names
    // passed to run.path here and at the end.
    run.add("qrtt=vorndata.txt");
    run.add("otre=qmctree.txt");
    // Depends on the same flag that makes writeQuartetList add the weights, so file and argument
    // agree.
    if (qd->weighted) run.add("weights=on");
    myprintf("\n| QMC output follows:\n");
    // Start messages are off, hence the heading printed above. Without qmcOutput the standard
    // output is discarded, as no file is named for it.
    if (const int r = run.run(qopt.qmcOutput, nullptr, false); r != 0) return r;
    // The result goes into the caller's tree and not into the main tree buffer, so the trees held
    // are not touched.
    return readQmcTree(data, run.path("qmctree.txt"), tree);
}
