// The SVDQuartets bootstrap: each replicate resamples the pattern weights
// (sites, or loci and then sites within them), scores the quartets again,
// assembles a tree from their weights and counts its groups; the
// majority-rule consensus of the replicate trees summarises them.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "src/common/consensus/resampling.h"
#include "src/common/data/data_info.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/partitions.h"
#include "src/common/data/site_patterns.h"
#include "src/common/data/taxon_status.h"
#include "src/common/quartets/quartet_assembly.h"
#include "src/common/quartets/quartet_data.h"
#include "src/common/quartets/quartet_settings.h"
#include "src/common/quartets/svd_quartets.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_restructure.h"
#include "src/common/trees/tree_writer.h"
#include "zek/base/int_set.h"
#include "zek/base/strings.h"
#include "zek/io/aux_output.h"
#include "zek/io/file_names.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/progress.h"
#include "zek/io/status_line.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"

namespace {

// The loci of a multilocus bootstrap as character lists.
struct Loci {
    // The lists own the character numbers; ptrs and sizes run parallel to them and point into
    // their storage, so chars must stay unchanged once the pointers are taken.
    std::vector<std::vector<uint32_t>> chars;
    std::vector<const uint32_t*> ptrs;
    std::vector<uint32_t> sizes;
};

// Turns the locus partition of the run into character lists for multilocusBootstrapSample. A
// result other than 0 means no list, no memory or no usable locus, and svdqBootstrap then stops
// before it has changed anything.
int makeLoci(const SvdqRun* r, Loci* loci) {
    const SetPtn* ptn = getNexPtn(r->loci);
    SetPtnList* pl = ptn != nullptr ? createSetPtnList(ptn) : nullptr;
    if (pl == nullptr) return 1;
    for (uint32_t s = 0; s < pl->subsetCount; ++s) {
        std::vector<uint32_t> c;
        for (uint32_t m = 0; m < pl->sizes[s]; ++m)
            if (pl->starts[s][m] >= 0 && uint32_t(pl->starts[s][m]) < r->data->nchar)
                c.push_back(uint32_t(pl->starts[s][m]));
        // A subset whose members were all filtered out is dropped, so a locus without characters
        // can't be drawn.
        if (!c.empty()) loci->chars.push_back(std::move(c));
    }
    destroySetPtnList(pl);
    // The pointers are taken in a second pass, when the lists have reached their final form.
    for (const auto& c : loci->chars) {
        loci->ptrs.push_back(c.data());
        loci->sizes.push_back(uint32_t(c.size()));
    }
    if (loci->chars.empty())
        return errorMsg(0, "The character partition '%s' defines no loci with characters.", gSvdqLoci.text);
    return 0;
}

// The buffer has room for every character doubled, two more and the terminator: a name of 5
// characters gets 13 bytes.
std::string nexusName(const char* name) {
    std::vector<char> buf(2 * std::string(name).size() + 3);
    return nexusizeString(name, buf.data(), buf.size());
}

// The closing outgroup command of the replicate tree file: species holding
// outgroup taxa when the trees are over species, else the outgroup taxa.
void writeOutgroupCommand(const SvdqRun* r) {
    std::vector<std::string> names;
    if (r->taxPtn != nullptr) {
        // With species the set in the tree buffer is indexed by species, just as the tips are.
        const RBSet* set = getTreebufOutgroupSet(getMainTreeBuffer(r->data));
        for (uint32_t s = 0; s < r->t; ++s)
            if (set != nullptr && isItemInSet(set, s)) names.push_back(r->speciesNames[s]);
    } else if (r->data->outgroup != nullptr) {
        // Tips are active taxon numbers but the outgroup set holds stored ones, hence the
        // translation before the lookup.
        for (uint32_t x = 0; x < r->nTaxa; ++x) {
            const int32_t stored = r->data->activeToStored[x];
            if (isItemInSet(r->data->outgroup, uint32_t(stored)))
                names.push_back(taxLabelString(r->data, stored));
        }
    }
    // Without an outgroup nothing is written, as an empty command would name no taxa.
    if (names.empty()) return;
    auxPuts("\nbegin vorn;\n    outgroup");
    for (const std::string& n : names)
        auxMPuts(" ", nexusName(n.c_str()).c_str(), nullptr);
    auxPuts("/only;\nend;\n");
}

} // namespace

// Runs after svdQuartetThreadProc has scored the full data, and reuses its quartet list, weight
// table and random number generator. Returns 0 when all replicates ran, 2 when the user stopped it
// and another value on an error; a stop still gives a consensus if at least one replicate was
// completed.
int svdqBootstrap(SvdqRun* r) {
    DataInfo* data = r->data;
    CompressedPatterns* cp = r->group->cpats;
    const uint32_t np = cp->nPatterns;
    Loci loci;
    if (svdqOpt.bootstrap == kSvdqBootMultilocus && makeLoci(r, &loci) != 0) return 1;
    // Each replicate overwrites patWeights in place, so the original weights are kept here and
    // copied back after every pass.
    const std::vector<double> saved(cp->patWeights, cp->patWeights + np);
    double sites = 0.0;
    for (uint32_t p = 0; p < np; ++p)
        sites += cp->patCounts[p];
    // A standard replicate draws as many sites as the patterns stand for: counts of 3, 2 and 5
    // give 10 draws.
    const uint32_t nDraws = uint32_t(std::llround(sites));

    setStatusText("Doing SVDQuartets bootstrap...");
    r->svd.bootPhase = true;
    if (r->progress != nullptr)
        resetProgressWindow(r->progress, svdqOpt.nreps, "Bootstrapping (SVDQuartets)");
    // The bookkeeping counts tips: species when taxa are grouped.
    const uint32_t keptActive = data->nActive;
    // The taxon count of the data is changed only for the time of the bootstrap. From here on
    // failures are kept in result instead of returned, so that the end of the function can undo
    // this.
    if (r->t != keptActive) setNtax(data, r->t);
    int result = initBootjackBookkeeping(r->t) != 0 ? errorMsg(0, "Not enough memory for the bootstrap.") : 0;
    // Trees over species keep their species names through the summary.
    btjkData.keepTreeLabels = r->taxPtn != nullptr;

    AuxOut* writer = nullptr;
    if (result == 0 && r->treeStream != nullptr) {
        AuxOut* previous = setActiveAuxOut(nullptr);
        writer = createAuxOut(r->treeStream);
        // The writer works on the stream from now on; clearing the field keeps closeRunStreams
        // from abandoning a file that is in use.
        r->treeStream = nullptr;
        if (writer == nullptr) {
            result = 1;
        } else {
            auxPutTreesBlkCmd(true, false, data);
            auxPrintf("[!>Trees found during each SVDQuartets bootstrap replicate using data file '%s'...]\n",
                      getDataFileName());
            writeTransTable(data);
        }
        setActiveAuxOut(previous);
    }

    Tree* tree = getPrimaryTree();
    uint32_t completed = 0;
    // A thread count set for the quartet search goes before the one used for scoring.
    const int threads = qopt.nthreads != 0 ? qopt.nthreads : r->nThreads;
    for (int32_t i = 0; i < svdqOpt.nreps && result == 0; ++i) {
        if (svdqOpt.bootstrap == kSvdqBootMultilocus) {
            multilocusBootstrapSample(cp->patWeights, np, cp->charToPattern, loci.ptrs.data(),
                                      loci.sizes.data(), uint32_t(loci.ptrs.size()), &r->eval.rng);
        } else if (bootPatternSample(saved.data(), np, nDraws, &r->eval.rng, cp->patWeights) != 0) {
            result = errorMsg(0, "Not enough memory for the bootstrap.");
        }
        // storeSvdQuartetWeights adds up every record below count, so entries of the previous
        // replicate must not remain.
        r->list->count = 0;
        if (result == 0) result = evaluateSvdQuartets(r);
        if (result == 0) result = storeSvdQuartetWeights(r);
        if (result == 0) {
            double incompat = 0.0;
            result = runQuartetSearch(r->qd, tree, data, &r->eval.rng, nullptr, 0, nullptr, false, threads,
                                      r->taxPtn != nullptr, true, &incompat);
        }
        // The groups are counted before the tree may be rerooted for the tree file below.
        if (result == 0)
            result = updateBootGroups(tree, data, 6, false, uint32_t(i), uint32_t(svdqOpt.nreps), false);
        if (result == 0 && writer != nullptr) {
            AuxOut* previous = setActiveAuxOut(writer);
            // Unrooted trees are written from their first fork, not from
            // the tip they hang from.
            TreeNode* top = tree->root;
            // A root with one child moves to the first fork and a root with two children to an
            // internal node; with three or more it stays. Moving it changes the node order, so the
            // traversal sequence is built again.
            if (!(tree->flags & TREE_ROOTED) && top != nullptr && top->firstChild != nullptr) {
                if (top->firstChild->nextSib == nullptr)
                    rerootAtFirstFork(tree);
                else if (top->firstChild->nextSib->nextSib == nullptr)
                    rerootAtInternalNode(tree);
                setTraversalSeq(tree);
            }
            auxPrintf("tree B_%d = [&U] ", i + 1);
            outputTreeDescription(tree, false, 0, false, INT32_MAX, true, ',', -1, nullptr);
            auxPuts(";\n");
            auxFlushBuffer(writer, 0, false);
            setActiveAuxOut(previous);
        }
        if (r->progress != nullptr && result == 0 && incrementProgressValue(r->progress) == kProgressStop)
            result = 2;
        // This runs after a failed or stopped replicate too, so the patterns leave the loop with
        // their original weights.
        std::copy(saved.begin(), saved.end(), cp->patWeights);
        if (result == 0 && getAbortedStatus()) result = 2;
        if (result == 0) ++completed;
    }

    const bool stopped = result == 2;
    if ((result == 0 || stopped) && completed > 0) {
        // The pending stop is cleared so that it doesn't also cut short the summary of the
        // replicates already done.
        setAbortedStatus(0);
        if (stopped) myprintf("\nBootstrap aborted after %u replicates\n", completed);
        const int summary =
            computeAndOutputBootJackTree(tree, data, r->t, -1, true, 50, 5, false, 7, "Bootstrap");
        // A failed summary replaces the result; otherwise a stop stays 2, and the caller still
        // reports the analysis as aborted.
        result = summary != 0 ? summary : result;
        if (summary == 0)
            myprintf("\nBootstrap consensus tree stored to tree buffer (replacing previously stored tree)\n");
        if (writer != nullptr) {
            AuxOut* previous = setActiveAuxOut(writer);
            auxPuts("end;\n");
            writeOutgroupCommand(r);
            // The path is read while the writer is still open, for the message after closing.
            const std::string path = auxPathnameForDisplay(writer, 256);
            setActiveAuxOut(previous == writer ? nullptr : previous);
            if (closeAuxOutStream(writer) != 0 && result == 0) result = 1;
            writer = nullptr;
            myprintf("\nTrees from bootstrap replicates written to treefile: %s\n", path.c_str());
        }
    }
    // The writer is still open here only if an error ended the loop or no replicate was completed.
    if (writer != nullptr) {
        AuxOut* previous = setActiveAuxOut(writer);
        closeAuxOutStream(writer);
        setActiveAuxOut(previous == writer ? nullptr : previous);
    }
    deallocBootjackBookkeeping();
    // Undoes the change to the species count made before the loop.
    if (data->nActive != keptActive) setNtax(data, keptActive);
    r->svd.bootPhase = false;
    clearStatusText();
    return result;
}
