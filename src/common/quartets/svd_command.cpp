// The SVDQuartets command: checks the options and the data, scores every
// quartet (or a random sample) by the SVD score, keeps the best split of
// each decisive quartet as quartet weights, writes the quartet and MRP
// files, and assembles a tree from the weights (or scores the trees in
// memory), followed by the bootstrap when asked.
#include <algorithm>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "src/common/data/data_info.h"
#include "src/common/data/data_prep.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/partitions.h"
#include "src/common/data/site_patterns.h"
#include "src/common/data/taxon_status.h"
#include "src/common/quartets/quartet_assembly.h"
#include "src/common/quartets/quartet_commands.h"
#include "src/common/quartets/quartet_data.h"
#include "src/common/quartets/quartet_settings.h"
#include "src/common/quartets/quartet_support.h"
#include "src/common/quartets/svd_quartets.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_restructure.h"
#include "src/common/trees/tree_status.h"
#include "zek/base/int_set.h"
#include "zek/base/string_list.h"
#include "zek/base/strings.h"
#include "zek/base/time_info.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/front_end.h"
#include "zek/io/aux_output.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/progress.h"
#include "zek/io/status_line.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"
#include "zek/thread/thread_group.h"

namespace {

// These names fill in for empty file options in doSVDQuartetsCmd; whether a file is written is
// decided separately there.
constexpr const char* kDefaultQfile = "quartets.dat";
constexpr const char* kDefaultMrpFile = "quartets_mrp.nex";
constexpr const char* kDefaultTreeFile = "svdq_boot.tre";
constexpr const char* kDefaultFrobFile = "frobenius_dist.txt";

// C(n, k) in double precision (exact below 2^53).
double choose(double n, int k) {
    // Too few items give 0 quartets, so a data set of three taxa is caught by the check for a zero
    // count and not by a special case.
    if (n < k) return 0.0;
    double c = 1.0;
    // After step i the value is itself a binomial coefficient, which keeps the division even. For
    // n = 5 and k = 3 it goes 5, 10, 10.
    for (int i = 0; i < k; ++i)
        c = c * (n - i) / (i + 1);
    return c;
}

// Writes text to stream through a writer of its own; the stream stays open.
// False on a write error (reported by the writer's close).
struct StreamText {
    // The text only grows in memory here; writeAndClose puts it into a file in one go.
    std::string text;
    void add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char buf[1024];
        va_list ap;
        va_start(ap, format);
        const int n = std::vsnprintf(buf, sizeof buf, format, ap);
        va_end(ap);
        // vsnprintf returns the full length without the terminator, so 1023 characters fit and
        // 1024 were cut. The argument list is used up by the first call and has to be started
        // again for the second.
        if (n >= int(sizeof buf)) {
            std::vector<char> big(size_t(n) + 1);
            va_start(ap, format);
            std::vsnprintf(big.data(), big.size(), format, ap);
            va_end(ap);
            text += big.data();
        } else if (n > 0) {
            text += buf;
        }
    }
};

// Writes all of text to the file of *stream and closes it; 0, or 1 after a
// reported write error.
int writeAndClose(Stream** stream, const std::string& text) {
    // A null stream counts as nothing to write. On the other paths the caller's pointer ends up
    // null, which is how closeRunStreams later knows that the file has been dealt with.
    if (*stream == nullptr) return 0;
    // The active writer is set aside so that the text goes to this file alone, and it is put back
    // before returning, after an error as well.
    AuxOut* previous = setActiveAuxOut(nullptr);
    int result = 0;
    if (auxBeginOutput(*stream) != 0) {
        closeStream(stream);
        result = 1;
    } else {
        // Long text is passed on in pieces: 2500 characters go out as 1000, 1000 and 500.
        const size_t chunk = 1000;
        for (size_t i = 0; i < text.size(); i += chunk)
            auxPuts(text.substr(i, chunk).c_str());
        result = auxEndOutput(stream) != 0 ? 1 : 0;
    }
    *stream = nullptr;
    setActiveAuxOut(previous);
    return result;
}

} // namespace

// ---- settings ---------------------------------------------------------------------

void showSVDQSettings(SvdqRun* r) {
    // Does more than report: it also settles the number of scoring threads, stores it in
    // r->nThreads and may rewrite the thread option. doSVDQuartetsCmd must therefore call it after
    // showScores and nq are set and before it copies nThreads to the evaluator.
    myprintf("\nAnalysis using SVDQuartets method\n\n");
    indentOutput(2);
    myprintf("Number of taxa (lineages) in the analysis = %u\n", r->nTaxa);
    if (r->taxPtn != nullptr) {
        myprintf("Tips assigned to species using taxon partition '%s'\n", r->taxPtnName);
        // includedTip is a species index with a partition and an active taxon number without one;
        // negative means that no tip is forced into the quartets.
        if (r->includedTip >= 0)
            myprintf("A member of taxon subset '%s' will be included in every quartet as a rooted-triple "
                     "outgroup\n",
                     r->speciesNames[size_t(r->includedTip)].c_str());
    } else {
        myprintf("No species-membership partition is in effect; assuming one tip per species\n");
        if (r->includedTip >= 0)
            myprintf("Tip \b'%s' (%d) will be included in every quartet as a rooted-triple outgroup\n",
                     taxLabelString(r->data, r->data->activeToStored[r->includedTip]),
                     r->data->activeToStored[r->includedTip] + 1);
    }
    myprintf("Quartet sampling = ");
    if (r->exhaustive) {
        myprintf("exhaustive (%llu quartet%s)\n", static_cast<unsigned long long>(r->nq),
                 r->nq == 1 ? "" : "s");
    } else {
        myprintf("random (seed = %s)\n", seedString(r->seed));
        myprintf("Number of random quartets sampled = %llu\n", static_cast<unsigned long long>(r->nq));
        // The exponent is log(nq) / log(nTaxa): 10000 quartets of 100 taxa give 2, and the
        // percentage below is then about 0.255, as there are 3921225 distinct quartets.
        myprintf("  This number equals the number of taxa raised to the power of %.4g,\n",
                 std::log(double(r->nq)) / std::log(double(r->nTaxa)));
        myprintf("  and represents %.4g%% of the total number of distinct quartets\n",
                 100.0 * double(r->nq) / r->totalQuartets);
    }
    if (svdqOpt.qweights == kQWeightsReciprocal) myprintf("Quartets weighted using 'reciprocal' method\n");
    if (svdqOpt.plus2)
        myprintf("Flattening matrices normalized two ways (by rows and by columns); the score is the mean of "
                 "the two\n");
    if (svdqOpt.bootstrap != kSvdqBootNo) {
        if (svdqOpt.bootstrap == kSvdqBootStandard)
            myprintf("Doing standard bootstrap analysis\n");
        else
            myprintf("Doing multilocus bootstrap analysis using character partition '%s' to designate loci\n",
                     gSvdqLoci.text);
        myprintf("  Initial bootstrap seed ");
        // Sampling and bootstrap draw from the one generator in r->eval, so with random sampling
        // the bootstrap has no separate starting seed to show.
        if (r->exhaustive)
            myprintf("= %s\n", seedString(r->seed));
        else
            myprintf("comes from same sequence as random quartet sampling\n");
        myprintf("  Number of bootstrap replicates = %d\n", svdqOpt.nreps);
    }
    if (svdqOpt.forceRank != 0)
        myprintf("Expected rank of flattening matrix = %d\n", r->rank);
    else
        myprintf("Tree model = \b%s (expected rank of flattening matrix for true tree = %d)\n",
                 svdqOpt.treemodel == kTreeModelShared ? "shared tree for all sites"
                                                       : "multispecies coalescent",
                 r->rank);
    // Empty text and "auto" both become 0, as does text that atoi can't read as a number; 0 asks
    // for the count of physical processors.
    int option = strcasecmp(gSvdqThreads.text, "auto") == 0 || gSvdqThreads.text[0] == '\0'
                     ? 0
                     : std::atoi(gSvdqThreads.text);
    if (option == 0) {
        option = std::max(1, numPhysicalCPUsAvailable());
        // The count found replaces the option text, so "auto" doesn't survive this call.
        std::snprintf(gSvdqThreads.text, sizeof gSvdqThreads.text, "%d", option);
    }
    // A negative option becomes one thread, and there are never more threads than quartets: 8
    // threads for 5 quartets become 5. Showing scores forces one thread whatever the option says.
    int T = std::max(option, 1);
    if (uint64_t(T) > r->nq) T = int(std::max<uint64_t>(r->nq, 1));
    if (r->svd.showScores) T = 1;
    r->nThreads = T;
    showMultithreadingStatus(T);
    if (T < option && r->svd.showScores)
        myprintf(
            "  (note: multithreading is not allowed when outputting SVD scores and/or singular values)\n");
    if (svdqOpt.treeInf != kSvdqTreeInfCurTrees) {
        myprintf("Tree search:\n");
        // The search is given 0 when it will use the same thread count as the scoring, and its own
        // count only when the two differ.
        showQsearchSettings(qopt.nthreads == 0 || qopt.nthreads == T ? 0 : qopt.nthreads);
    }
    if (r->qStream != nullptr || r->writeQ)
        myprintf("Writing quartet information in %s format to file: %s\n",
                 svdqOpt.qformat == kQFormatQFM ? "QFM" : "QMC", svdqOpt.qfile);
    if (r->writeMrp) myprintf("Writing quartet information in MRP format to file: %s\n", svdqOpt.mrpFile);
    if (r->writeTree && svdqOpt.bootstrap != kSvdqBootNo)
        myprintf("Writing trees for bootstrap replicates to file: %s\n", svdqOpt.treeFile);
    if (r->writeFrob) myprintf("Writing Frobenius distances to file: %s\n", svdqOpt.frobDFile);
    indentOutput(-2);
}

// ---- the body ---------------------------------------------------------------------

int evaluateSvdQuartets(SvdqRun* r) {
    // Called once for the full data and again for each bootstrap replicate, so the list, the
    // counts and the line buffers of the tasks are set afresh each time.
    r->eval.list = r->list;
    r->eval.nq = r->nq;
    r->svd.nq = r->nq;
    for (SvdWork& w : r->svd.tasks)
        w.frobLines.clear();
    const int result = r->nThreads > 1 ? evalQuartetsParallel(&r->eval) : evalQuartetsSequential(&r->eval);
    // Frobenius lines in the order of the one-thread run, each line whole.
    if (r->frobStream != nullptr && result == 0)
        for (SvdWork& w : r->svd.tasks) {
            // Only the first pass over the full data gets here with a stream: svdQuartetThreadProc
            // writes and closes the file before the bootstrap, so distances of replicates are not
            // collected.
            r->frobText += w.frobLines;
            w.frobLines.clear();
        }
    return result;
}

// Moves the entries of the quartet list into the weight table that the tree search reads. Returns
// 0, or 1 when the table can't be made or an entry can't be stored.
int storeSvdQuartetWeights(SvdqRun* r) {
    QuartetData* qd = r->qd;
    // The table is made on the first call and then kept, so bootstrap replicates reuse it.
    if (qd->qwt == nullptr) {
        qd->qwt = createQwtData(r->t, r->list->count, !qd->weighted, true, nullptr, 0);
        if (qd->qwt == nullptr) return 1;
    }
    // Clearing is needed on reuse, or the weights of the previous replicate would be added to the
    // new ones.
    zeroQwt(qd->qwt);
    double total = 0.0;
    int64_t nonZero = 0;
    for (uint32_t i = 0; i < r->list->count; ++i) {
        const Quartet& q = *r->list->records[i];
        if (updateQuartetWt(qd->qwt, q.a, q.b, q.c, q.d, q.weight) != 0) return 1;
        total += q.weight;
        // Counts entries, not distinct quartets: weights 1, 0 and 0.5 give a total of 1.5 and a
        // nonZero of 2. A nonZero of 0 later means that there is nothing to assemble.
        nonZero += q.weight != 0.0f;
    }
    qd->qwt->totalWeight = total;
    qd->qwt->nonZero = nonZero;
    return 0;
}

namespace {

// A tip is a species index when taxa are grouped and otherwise an active taxon number, which must
// be turned into the stored number to find its label.
std::string tipName(const SvdqRun* r, uint32_t tip) {
    if (r->taxPtn != nullptr) return r->speciesNames[tip];
    return taxLabelString(r->data, r->data->activeToStored[tip]);
}

// Leaves room for a name in which every character has to be doubled, plus two more and the
// terminator.
std::string nexusName(const std::string& name) {
    std::vector<char> buf(2 * name.size() + 3);
    return nexusizeString(name.c_str(), buf.data(), buf.size());
}

// Writes one row per tip and one column per list entry. The entry 0,1 against 2,3 among five tips
// gives the column 1, 1, 0, 0 and a missing mark for the fifth tip.
int writeMrpFile(SvdqRun* r) {
    StreamText out;
    const QuartetList* list = r->list;
    out.add("#NEXUS\n\nbegin data;\n  dimensions ntax=%u nchar=%u;\n", r->t, list->count);
    out.add("  format datatype=standard symbols=\"01\" missing=.;\n  matrix\n");
    size_t width = 0;
    std::vector<std::string> names(r->t);
    for (uint32_t i = 0; i < r->t; ++i) {
        names[i] = nexusName(tipName(r, i));
        // The width is taken from the names as they will be written, quoting included, so that the
        // matrix columns line up.
        width = std::max(width, names[i].size());
    }
    std::string row;
    for (uint32_t i = 0; i < r->t; ++i) {
        out.add("    %-*s  ", int(width), names[i].c_str());
        // Each row starts as all missing, so only the entries that contain this tip need to be
        // marked.
        row.assign(list->count, '.');
        for (uint32_t e = 0; e < list->count; ++e) {
            const Quartet& q = *list->records[e];
            if (q.a == i || q.b == i)
                row[e] = '1';
            else if (q.c == i || q.d == i)
                row[e] = '0';
        }
        // The finished row is appended directly, because its length grows with the number of
        // quartets and it needs no formatting.
        out.text += row;
        out.text += '\n';
    }
    out.add("  ;\nend;\n");
    if (r->qd->weighted) {
        out.add("begin vorn;\n  wts vector\n    ");
        for (uint32_t e = 0; e < list->count; ++e) {
            out.add("%14.8g", double(list->records[e]->weight));
            // Three weights go on a line, with a break after entries 2, 5 and so on unless it is
            // the last one; six weights make two lines and no empty third.
            if (e % 3 == 2 && e + 1 < list->count) out.add("\n    ");
        }
        out.add(";\nend;\n");
    }
    // The path has to be read first, since writeAndClose leaves the stream pointer null.
    const std::string path = streamPathnameForDisplay(r->mrpStream, 256);
    if (writeAndClose(&r->mrpStream, out.text) != 0) return 1;
    myprintf("Quartet information written to file (MRP format): %s\n", path.c_str());
    return 0;
}

int writeQuartetFile(SvdqRun* r) {
    StreamText out;
    const bool qfm = svdqOpt.qformat == kQFormatQFM;
    for (uint32_t e = 0; e < r->list->count; ++e) {
        const Quartet& q = *r->list->records[e];
        if (qfm)
            out.add("((%d,%d),(%d,%d));\n", q.a + 1, q.b + 1, q.c + 1, q.d + 1);
        else if (r->qd->weighted)
            out.add("%d,%d|%d,%d:%.10f\n", q.a + 1, q.b + 1, q.c + 1, q.d + 1, double(q.weight));
        else
            out.add("%d,%d|%d,%d\n", q.a + 1, q.b + 1, q.c + 1, q.d + 1);
    }
    const std::string path = streamPathnameForDisplay(r->qStream, 256);
    if (writeAndClose(&r->qStream, out.text) != 0) return 1;
    myprintf("Quartet information written to file (%s format): %s\n", qfm ? "QFM" : "QMC", path.c_str());
    return 0;
}

// The body of the command, run through runSecondaryThread. It sets up the quartet data, scores,
// stores the weights, writes the files, builds or scores trees and then bootstraps, and each stage
// runs only if result is still 0. Returns 0, 2 for a stop by the user, or another value on an
// error.
int svdQuartetThreadProc(void* arg) {
    SvdqRun* r = static_cast<SvdqRun*>(arg);
    DataInfo* data = r->data;
    const CompressedPatterns* cp = r->group->cpats;
    const uint32_t nPat = cp->nPatterns;
    int result = 0;

    QuartetData* qd = allocQuartetData(r->t, false, false, nPat, r->nTaxa, uint32_t(r->nThreads));
    attachQuartetData(data, qd);
    r->qd = qd;
    if (qd == nullptr) return 1;
    // Random sampling and species runs count as weighted even when no weighting was asked for.
    // With species, several lineage quartets can fall on the same four species, so entries need
    // not stand for one quartet each.
    qd->weighted = svdqOpt.qweights != kQWeightsNone || !r->exhaustive || r->taxPtn != nullptr;
    // The list has room for every quartet being decisive: 1000 quartets with three entries each
    // reserve 3000. The product fits in 32 bits because doSVDQuartetsCmd has refused larger ones.
    r->list = allocQuartetList(uint32_t(r->nq * r->entriesPerQuartet), r->t, 0);
    if (r->list == nullptr) {
        clearTrees(0, 0, 0);
        return 1;
    }

    // Usable patterns of each taxon.
    const uint32_t words = (nPat + 63) / 64;
    // Each taxon gets one bit per pattern, in words of 64 rounded up: 130 patterns take 3 words.
    // The whole row is cleared first because bits are only ever set below.
    for (uint32_t x = 0; x < r->nTaxa; ++x) {
        uint64_t* row = qd->validSiteRows[x];
        std::fill(row, row + words, 0);
        for (uint32_t p = 0; p < nPat; ++p) {
            // Without distribute only codes below k count as usable. With it only code k itself is
            // left out, so for k = 4 a code of 5 sets its bit only in that mode. Pattern 70 is bit
            // 6 of word 1.
            const int c = cp->taxRows[x][p];
            if (r->svd.distribute ? c != r->k : c < r->k) row[p / 64] |= uint64_t(1) << (p % 64);
        }
    }

    // Trees over species are labelled by the subset names and rooted by the
    // species holding outgroup taxa.
    TreeBuf* tb = getMainTreeBuffer(data);
    if (r->taxPtn != nullptr) {
        StringList* names = createStringList(r->t);
        RBSet* outgroup = createSet(r->t);
        if (names == nullptr || outgroup == nullptr) {
            destroyStringList(names);
            destroySet(outgroup);
            r->list = deallocQuartetList(r->list);
            return 1;
        }
        // One lineage in the outgroup is enough to make its whole species outgroup. The set of the
        // data holds stored taxon numbers, hence the translation from the active number.
        for (uint32_t s = 0; s < r->t; ++s) {
            storeStringToList(names, r->speciesNames[s].c_str(), s);
            for (uint32_t l = 0; l < r->lineageCount[s]; ++l)
                if (isItemInSet(data->outgroup, uint32_t(data->activeToStored[r->lineages[s][l]])))
                    addItemToSet(outgroup, s);
        }
        // The quartet data keep their species, for QSearch and QScores.
        qd->speciesNames = createStringList(r->t);
        // The quartet data get a copy of the set, while the one built above goes to the tree
        // buffer.
        qd->outgroupSpecies = cloneSet(outgroup);
        bool kept = qd->speciesNames != nullptr && qd->outgroupSpecies != nullptr;
        for (uint32_t s = 0; s < r->t && kept; ++s)
            kept = storeStringToList(qd->speciesNames, r->speciesNames[s].c_str(), s) == 0;
        // Names and outgroup are handed over before kept is tested, so the failure path below has
        // only the quartet list to release.
        setTreebufNameList(tb, names, true);
        setTreebufOutgroupSet(tb, outgroup, true);
        if (!kept) {
            r->list = deallocQuartetList(r->list);
            return 1;
        }
    } else {
        // Clears the species labels and outgroup that an earlier species run may have left in the
        // buffer; the tips are plain taxa this time.
        setTreebufNameList(tb, nullptr, true);
        setTreebufOutgroupSet(tb, nullptr, true);
    }

    // The scorer works on the rows filled above, so they must be complete before evaluation
    // starts, and the work space is prepared for the thread count already settled.
    r->svd.validRows = qd->validSiteRows;
    r->svd.nPatWords = words;
    prepareSvdWork(&r->svd, r->nThreads);
    setStatusText("Evaluating SVD scores for quartets...");
    if (r->svd.showScores) outputScoresLine(&r->svd, -1, 0, nullptr, 0.0, 0.0, nullptr, false);

    result = evaluateSvdQuartets(r);
    if (result == 0) result = storeSvdQuartetWeights(r);
    if (result == 0) {
        // Indecisive quartets add no entries, so the list length gives the number kept: 2700
        // entries at three per quartet are 900, and of 1000 evaluated 100 were discarded.
        const uint64_t decisive = r->list->count / r->entriesPerQuartet;
        if (qd->qwt->nonZero != 0) {
            if (decisive < r->nq)
                myprintf("%llu uninformative/indecisive quartets were discarded\n",
                         static_cast<unsigned long long>(r->nq - decisive));
            // The quartet files are written only when some weight is not zero. Otherwise their
            // streams stay open and closeRunStreams abandons them.
            if (r->mrpStream != nullptr) result = writeMrpFile(r);
            if (result == 0 && r->qStream != nullptr) result = writeQuartetFile(r);
        } else {
            myprintf("\nNo informative quartets were found in SVDQuartets analysis.\n");
        }
    }
    if (result == 0 && r->frobStream != nullptr) {
        result = writeAndClose(&r->frobStream, r->frobText);
        // The text is dropped once it has been passed to the file, whether or not the writing
        // succeeded.
        r->frobText.clear();
    }
    if (result == 0) {
        // Either the trees in memory are scored or a new one is assembled, and the weight table
        // filled above serves both.
        if (svdqOpt.treeInf == kSvdqTreeInfCurTrees) {
            result = quartetScoresForCurrentTrees(qd);
        } else if (svdqOpt.treeInf == kSvdqTreeInfQFM) {
            Tree* tree = getPrimaryTree();
            startGlobalTimer();
            if (r->progress != nullptr) resetProgressWindow(r->progress, 1, "Assembling quartets");
            setStatusText("Assembling quartets...");
            if (qd->qwt->nonZero != 0) {
                double incompat = 0.0;
                const int threads = qopt.nthreads != 0 ? qopt.nthreads : r->nThreads;
                result = runQuartetSearch(qd, tree, data, &r->eval.rng, r->progress, 12, "SVDQuartets", true,
                                          threads, r->taxPtn != nullptr, false, &incompat);
                if (result == 2) myprintf("\nQuartet assembly aborted by user.\n");
            } else {
                // Without any weight above or below zero there is nothing to resolve, so the
                // result is a star tree of all tips instead of a search.
                makeStarTree(tree, r->t, 0, int32_t(r->t), nullptr);
            }
        }
    }
    // The bootstrap comes last because it overwrites the quartet list and the weight table;
    // whatever needs the full-data values has to be done before this line.
    if (result == 0 && svdqOpt.bootstrap != kSvdqBootNo) result = svdqBootstrap(r);
    r->list = deallocQuartetList(r->list);
    // The stop flag is cleared for the next command; result already carries the 2 that reports it.
    setAbortedStatus(0);
    clearStatusText();
    return result;
}

} // namespace

// ---- the command ------------------------------------------------------------------

namespace {

// Puts back the four file names as they stood on entry, defaults filled in, and passes result
// through so that callers can return in one statement. The order of kept must match that of names
// in doSVDQuartetsCmd.
int refuse(int result, char (*kept)[kParamLongTextSize]) {
    std::strcpy(svdqOpt.qfile, kept[0]);
    std::strcpy(svdqOpt.mrpFile, kept[1]);
    std::strcpy(svdqOpt.treeFile, kept[2]);
    std::strcpy(svdqOpt.frobDFile, kept[3]);
    return result;
}

// Sum over every set of four species of the product of their lineage
// counts (elementary symmetric polynomial of degree 4), or with an
// always-included species i, n_i times the same of degree 3 over the others.
double countSpeciesQuartets(const std::vector<uint32_t>& counts, int32_t included) {
    // e[j] is the sum over all sets of j species seen so far. Counts 2, 1, 1, 1, 1 give 9: one set
    // without the first species and four with it, worth 2 each. With the first species always
    // included the answer is 2 times e[3] of the other four, which is 8.
    double e[5] = {1, 0, 0, 0, 0};
    for (size_t s = 0; s < counts.size(); ++s) {
        if (int32_t(s) == included) continue;
        // j runs downwards so that e[j - 1] still excludes species s; going up would use the same
        // species twice in one set.
        for (int j = 4; j >= 1; --j)
            e[j] += e[j - 1] * counts[s];
    }
    return included >= 0 ? double(counts[size_t(included)]) * e[3] : e[4];
}

// Files still open were not written (nothing informative, an error or a
// stop): a new file is not left behind and an old one keeps its contents.
void closeRunStreams(SvdqRun* r) {
    // Streams that were written, or handed to the bootstrap writer, are null by now, so this
    // concerns only the ones left over.
    abandonStream(&r->qStream, 0);
    abandonStream(&r->mrpStream, 0);
    abandonStream(&r->treeStream, 0);
    abandonStream(&r->frobStream, 0);
}

} // namespace

// Reads the options, checks them against the data, fills the run record, opens the files and
// starts the body on a secondary thread. Checks that refuse the command come before any file is
// opened and can return directly; once files are open, the ways out pass through closeRunStreams.
// Returns 0, 2 for a stop, or another value on an error.
int doSVDQuartetsCmd() {
    char* names[4] = {svdqOpt.qfile, svdqOpt.mrpFile, svdqOpt.treeFile, svdqOpt.frobDFile};
    const char* defaults[4] = {kDefaultQfile, kDefaultMrpFile, kDefaultTreeFile, kDefaultFrobFile};
    char kept[4][kParamLongTextSize];
    for (int i = 0; i < 4; ++i) {
        // Empty names take their defaults before the copy is made, so kept holds a usable name for
        // each file.
        if (names[i][0] == '\0') std::snprintf(names[i], kParamLongTextSize, "%s", defaults[i]);
        std::memcpy(kept[i], names[i], kParamLongTextSize);
    }
    DataInfo* data = activeDataInfo();
    if (data == nullptr) return 1;
    const int k = modelNumStates(data);
    if (k > 4) return errorMsg(0, "SVDQuartets is only supported for 4 or fewer character states.");
    // These two are reset before the options are read, so that a value from an earlier command
    // doesn't carry over to this one.
    svdqOpt.includeInAll[0] = '\0';
    gReplaceFile = false;
    bool given[4];
    // Chosen from a menu, the dialog sets the options and its boxes say
    // which files are written; typed, the files named are written.
    if (const int dialog = inMenuMode() ? frontEnd().commandDialog(kListSVDQuartets) : kNoCommandDialog;
        dialog != kNoCommandDialog) {
        if (dialog != 0) return refuse(1, kept);
        const bool boxes[4] = {svdqOpt.saveQrtFile, svdqOpt.saveMrpFile, svdqOpt.saveBtrFile,
                               svdqOpt.writeFrobD};
        for (int i = 0; i < 4; ++i) {
            // A ticked box with an empty name writes no file, and the empty name is then replaced
            // by the kept one.
            given[i] = boxes[i] && names[i][0] != '\0';
            if (names[i][0] == '\0') std::memcpy(names[i], kept[i], kParamLongTextSize);
        }
    } else {
        // The names are blanked before parsing so that whatever is found afterwards comes from
        // this command.
        for (int i = 0; i < 4; ++i)
            names[i][0] = '\0';
        if (getCmdParams(kListSVDQuartets, nullptr, nullptr) <= 0) return refuse(1, kept);
        for (int i = 0; i < 4; ++i) {
            // A name counts only if it was given and isn't empty. Names not given go back to their
            // kept values, so typing the command without them loses nothing.
            given[i] = cmdParamGiven(names[i]) && names[i][0] != '\0';
            if (!given[i]) std::memcpy(names[i], kept[i], kParamLongTextSize);
        }
        // The files named are the ones the dialog shows chosen next time.
        svdqOpt.saveQrtFile = given[0];
        svdqOpt.saveMrpFile = given[1];
        svdqOpt.saveBtrFile = given[2];
        svdqOpt.writeFrobD = given[3];
    }

    // The record lives in this frame and is passed by pointer to the thread body, the scorer and
    // the bootstrap, so it has to outlast them all.
    SvdqRun run;
    SvdqRun* r = &run;
    r->data = data;
    r->k = k;
    r->writeQ = given[0];
    r->writeMrp = given[1];
    r->writeTree = given[2];
    r->writeFrob = given[3];

    // An empty name and "none" both mean that each taxon is its own tip; "none" is then stored as
    // empty, so later uses have one case to test.
    if (svdqOpt.taxpartition[0] != '\0' && strcasecmp(svdqOpt.taxpartition, "none") != 0) {
        NexObj* obj = findMatchingTaxPartition(svdqOpt.taxpartition);
        if (obj == nullptr)
            return errorMsg(
                0,
                "No taxon partition matching the name '%s' has been defined.\tThe name specified for "
                "'%s' must match a previously defined TaxPartition (specify \"taxpartition=none\" to "
                "turn this option off).",
                svdqOpt.taxpartition, "taxpartition");
        r->taxPtn = getNexPtn(obj);
        std::snprintf(r->taxPtnName, sizeof r->taxPtnName, "%s", svdqOpt.taxpartition);
    } else {
        svdqOpt.taxpartition[0] = '\0';
    }
    if (svdqOpt.treeInf == kSvdqTreeInfCurTrees && numTreesInMainBuffer(data) == 0)
        return errorMsg(0,
                        "Evaluation of trees currently in memory was requested, but there are no trees in "
                        "memory.\tSpecify a different option for tree inference, or load trees into memory "
                        "first.");
    // At most one of these two is set: the subset when a partition is in use, otherwise the taxon.
    // The value -1 means that no tip is forced into the quartets.
    int32_t includedSubset = -1, includedTaxon = -1;
    if (svdqOpt.includeInAll[0] != '\0' && strcasecmp(svdqOpt.includeInAll, "no") != 0) {
        if (r->taxPtn != nullptr) {
            includedSubset = findMatchingPtnSubset(r->taxPtn, svdqOpt.includeInAll);
            if (includedSubset < 0)
                return errorMsg(
                    0,
                    "A subset named \"%s\" is not present in the taxon partition '%s'.\tCheck the "
                    "spelling, and verify that you are are using the intended taxon partition to "
                    "assign tips to species.",
                    svdqOpt.includeInAll, r->taxPtnName);
        } else {
            const int stored =
                findTaxNumFromString(svdqOpt.includeInAll, nullptr, nullptr, data, int(data->ntax));
            if (stored < 0 || isDeletedTaxon(uint32_t(stored), data))
                return errorMsg(
                    0,
                    "Taxon identifier \"%s\" is unrecognized.\tIt must be an integer between 1 and %d "
                    "or a previously defined taxon label, and cannot represent a deleted taxon.",
                    svdqOpt.includeInAll, int(data->ntax));
            // Tips are numbered by active taxa, so the stored number is translated; deleted taxa,
            // which can't be tips, were refused just above.
            includedTaxon = data->storedToActive[stored];
        }
    }
    r->group = activeModelGroup();
    {
        const int prep = prepareDataForPatternBasedAnalysis(data, r->group);
        if (prep != 0) return prep;
    }
    // The pattern codes are compared with k throughout, so patterns built for another number of
    // states would be misread.
    if (r->group->cpats == nullptr || r->group->cpats->nStates != k)
        return errorMsg(0, "The site patterns of the data could not be prepared.");
    r->nTaxa = data->nActive;

    if (r->taxPtn != nullptr) {
        const uint32_t s = numPtnSubsets(r->taxPtn);
        if (s < 4)
            return errorMsg(0,
                            "\"Species-tree\" estimation with SVDQuartets is permitted only with taxon "
                            "partitions containing four or more subsets.\tFor fewer than four species, there "
                            "is only one possible unrooted tree, so the analysis would not be meaningful.");
        SetPtnList* pl = createSetPtnList(r->taxPtn);
        if (pl == nullptr) return 1;
        r->speciesOf.assign(r->nTaxa, 0);
        r->lineageCount.assign(s, 0);
        r->lineageStore.reserve(r->nTaxa);
        // Offsets are recorded while the store is still growing and become pointers only after the
        // loop. Species holding taxa 0 and 2, then taxon 1, give the store 0, 2, 1 with offsets 0
        // and 2.
        std::vector<uint32_t> start(s);
        for (uint32_t sub = 0; sub < s; ++sub) {
            start[sub] = uint32_t(r->lineageStore.size());
            for (uint32_t m = 0; m < pl->sizes[sub]; ++m) {
                const int32_t stored = pl->starts[sub][m];
                if (stored < 0 || uint32_t(stored) >= data->ntax || isDeletedTaxon(uint32_t(stored), data))
                    continue;
                // Members arrive as stored numbers, and those outside the data or deleted have
                // been skipped; from here on the lineages are active numbers.
                const uint32_t active = uint32_t(data->storedToActive[stored]);
                r->lineageStore.push_back(active);
                r->speciesOf[active] = sub;
                ++r->lineageCount[sub];
            }
            r->speciesNames.emplace_back(getPtnSubsetName(r->taxPtn, sub));
            // Each species must keep a lineage, since a count of 0 would leave a tip that no
            // quartet can contain.
            if (r->lineageCount[sub] == 0) {
                const std::string name = r->speciesNames.back();
                destroySetPtnList(pl);
                return errorMsg(
                    0,
                    "Subset '%s' of partition '%s' has no (non-deleted) members.\tFor species-tree "
                    "estimation with multiple lineages per species, the taxon partition defining "
                    "species membership must assign at least one lineage to each species.",
                    name.c_str(), r->taxPtnName);
            }
        }
        destroySetPtnList(pl);
        // The pointers lead into lineageStore, which must not grow after this.
        for (uint32_t sub = 0; sub < s; ++sub)
            r->lineages.push_back(r->lineageStore.data() + start[sub]);
        r->t = s;
        r->includedTip = includedSubset;
        r->totalQuartets = countSpeciesQuartets(r->lineageCount, includedSubset);
    } else {
        r->t = r->nTaxa;
        r->includedTip = includedTaxon;
        // With a tip always included only the other three are free: 10 taxa give 84 quartets
        // instead of 210.
        r->totalQuartets = includedTaxon >= 0 ? choose(r->nTaxa - 1.0, 3) : choose(r->nTaxa, 4);
    }

    // All quartets are evaluated when asked for, or when preferAllQ is on and there are no more of
    // them than the sample size: 10 taxa have 210, so a sample of 1000 becomes an exhaustive run.
    r->exhaustive =
        svdqOpt.evalQuartets == kSvdqEvalAll || (svdqOpt.preferAllQ && r->totalQuartets <= svdqOpt.nquartets);
    const double number = r->exhaustive ? r->totalQuartets : svdqOpt.nquartets;
    // The count is compared in double precision before any conversion, because the totals can be
    // far beyond the integer range.
    if (number > 4294967295.0)
        return errorMsg(0, "Number of quartets to be sampled (%g) exceeds the limit of %u.\t%s", number,
                        4294967295u,
                        r->exhaustive ? "You must instead use random sampling of quartets."
                                      : "Please specify a smaller number of quartets.");
    // A negative count is refused like 0 (a count that rounds to 0 is 0).
    if (number < 0.0)
        return errorMsg(0,
                        "The number of quartets to be sampled (%g) cannot be negative.\tPlease specify a "
                        "different value for '%s'.",
                        number, "nquartets");
    // Written as a negated comparison so that a value that is not a number is refused too. The
    // bound matches the rounding below, where 0.4 would become 0 and 0.5 becomes 1.
    if (!(number >= 0.5))
        return errorMsg(
            0,
            "The number of quartets evaluated cannot be zero.\tPlease specify a different value for "
            "'%s'.\n",
            "nquartets");
    r->nq = uint64_t(std::llround(number));
    if (!r->exhaustive && r->t < (r->includedTip >= 0 ? 4u : 4u))
        return errorMsg(0,
                        "Random sampling of quartets needs at least four %s.\tThere are only %u in the "
                        "analysis.",
                        r->taxPtn != nullptr ? "species" : "taxa", r->t);
    // Weighting keeps three entries per quartet, as many as four tips have splits; otherwise only
    // one is kept.
    r->entriesPerQuartet = svdqOpt.qweights != kQWeightsNone ? 3 : 1;
    // A separate check is needed as the entries can overflow when the quartets don't: 2000000000
    // quartets fit in 32 bits, but three entries for each do not.
    if (double(r->nq) * r->entriesPerQuartet > 4294967295.0)
        return errorMsg(0,
                        "Too many quartet entries (%llu) would have to be kept.\tPlease specify a smaller "
                        "number of quartets.",
                        static_cast<unsigned long long>(r->nq * r->entriesPerQuartet));
    // A forced rank goes first. Otherwise, for k = 4, the shared tree model expects 4 and the
    // coalescent model 4 * 5 / 2 = 10.
    r->rank = svdqOpt.forceRank != 0                  ? svdqOpt.forceRank
              : svdqOpt.treemodel == kTreeModelShared ? k
                                                      : k * (k + 1) / 2;
    if (svdqOpt.lakeInvar && k != 4)
        return errorMsg(0,
                        "Lake's invariants are defined for nucleotide data only.\tUse \"lakeInvar=no\" with "
                        "data of %d states.",
                        k);
    NexObj* loci = nullptr;
    if (svdqOpt.bootstrap == kSvdqBootMultilocus) {
        if (gSvdqLoci.text[0] == '\0')
            return errorMsg(
                0,
                "For multilocus bootstrapping, you must specify a character partition that defines "
                "the loci.\tUse a 'charpartition' command to define the character partition, and then "
                "use the '%s=<charpartition-name>' option in the '%s' command.",
                "loci", "SVDQuartets");
        // The partition is looked up here so that a wrong name ends the command at once; makeLoci
        // reads its characters only when the bootstrap starts.
        loci = findMatchingCharPartition(gSvdqLoci.text);
        if (loci == nullptr)
            return errorMsg(0, "No character partition matching the name '%s' has been defined.",
                            gSvdqLoci.text);
    }
    if (svdqOpt.bootstrap != kSvdqBootNo && svdqOpt.nreps < 1)
        return errorMsg(0,
                        "The number of bootstrap replicates must be at least 1.\tSpecify \"nreps=<n>\" with "
                        "a positive number.");
    r->loci = loci;

    // The run.
    SvdRun& s = r->svd;
    // This is the same pattern object whose weights svdqBootstrap resamples, so the scorer sees
    // the replicate weights without being set up again.
    s.cp = r->group->cpats;
    s.k = k;
    s.rank = r->rank;
    s.distribute = qopt.ambigs == kAmbigsDistribute;
    s.plus2 = svdqOpt.plus2;
    s.lakeInvar = svdqOpt.lakeInvar;
    // Asking for singular values turns on score output as well, and that limits the run to one
    // thread in showSVDQSettings.
    s.showScores = svdqOpt.showScores || svdqOpt.showSV;
    s.showSV = svdqOpt.showSV;
    s.species = r->taxPtn != nullptr;
    s.exhaustive = r->exhaustive;
    s.qweights = svdqOpt.qweights;
    s.wtlambda = svdqOpt.wtlambda;
    // Without a partition these are null. With one they point into vectors of the run record,
    // which must keep their size from here on.
    s.speciesOf = r->speciesOf.empty() ? nullptr : r->speciesOf.data();
    s.lineageCount = r->lineageCount.empty() ? nullptr : r->lineageCount.data();
    s.lineages = r->lineages.empty() ? nullptr : r->lineages.data();
    s.nTaxa = r->nTaxa;
    s.nq = r->nq;
    r->userNumber.resize(r->nTaxa);
    for (uint32_t x = 0; x < r->nTaxa; ++x)
        r->userNumber[x] = data->activeToStored[x] + 1;
    s.userNumber = r->userNumber.data();
    s.nchar = data->nchar;
    s.frob = r->writeFrob;

    r->seed = svdqOpt.seed;
    // A first seed word of 0 stands for no seed given. The one made here goes into the run only
    // and leaves the option as it was.
    if (r->seed.w[0] == 0) makeInitialSeedValue(&r->seed.w[0], 2147483646u);
    showSVDQSettings(r);
    // The seed must be final before this, and it has just been shown to the user, so a run can be
    // repeated from its output.
    r->eval.rng = initRNG(r->seed);

    QuartetEvalRun& e = r->eval;
    e.t = r->t;
    e.exhaustive = r->exhaustive;
    e.species = s.species;
    e.includedTip = r->includedTip;
    e.lineageCount = s.lineageCount;
    e.lineages = s.lineages;
    e.entriesPerQuartet = r->entriesPerQuartet;
    // Valid only now, since showSVDQSettings chose the thread count a few lines above.
    e.nThreads = r->nThreads;
    e.score = scoreOneQuartet;
    e.scorerData = &r->svd;

    const int replace = gReplaceFile ? kReplaceYes : kReplaceAsk;
    Stream** streams[4] = {&r->qStream, &r->mrpStream, &r->treeStream, &r->frobStream};
    // The tree file holds replicate trees, so without a bootstrap it isn't opened even if it was
    // named.
    const bool wanted[4] = {r->writeQ, r->writeMrp, r->writeTree && svdqOpt.bootstrap != kSvdqBootNo,
                            r->writeFrob};
    for (int i = 0; i < 4; ++i) {
        if (!wanted[i]) continue;
        // If one file can't be opened, those opened before it are abandoned and nothing is run.
        if (openSafeOutputStream(names[i], replace, false, streams[i]) != 0) {
            closeRunStreams(r);
            return 1;
        }
    }
    if (r->frobStream != nullptr) {
        // The heading goes in first and evaluateSvdQuartets appends its lines to it. After the two
        // named columns come k * k numbered ones, 16 of them for k = 4.
        r->frobText = "tree\tnsites";
        for (int i = 1; i <= k * k; ++i)
            r->frobText.append(1, '\t').append(std::to_string(i));
        r->frobText += "\n";
    }

    int result = 0;
    if (svdqOpt.treeInf == kSvdqTreeInfQFM) {
        // With a bootstrap a second tree is requested besides the primary one.
        if (allocSpecialTreeData(svdqOpt.bootstrap != kSvdqBootNo ? 2 : 1) != 0) result = 1;
        clearTrees(0, 0, 0);
    }
    // The quartet files hold only numbers, so this table is what links them to species and
    // lineages.
    if (result == 0 && r->taxPtn != nullptr && r->qStream != nullptr) {
        size_t w = 0;
        for (const std::string& n : r->speciesNames)
            w = std::max(w, n.size());
        w += 4;
        myprintf("\nSpecies membership defined by taxon partition \"%s\" (used in quartet output files):\n\n",
                 r->taxPtnName);
        myprintf("    %-*s%8s  %s\n", int(w), "", "Species", "Lineage");
        myprintf("    %-*s%8s  %s\n", int(w), "Name", "index", "indices");
        // The rule spans the name column, the index and 20 more: a longest name of 10 makes w 14
        // and the rule 44 dashes long.
        myprintf("    %s\n", std::string(w + 8 + 2 + 20, '-').c_str());
        for (uint32_t sp = 0; sp < r->t && result == 0; ++sp) {
            myprintf("    %-*s%8u  \b", int(w), r->speciesNames[sp].c_str(), sp + 1);
            putPtnSubsetMembers(r->taxPtn, sp, myprintf, data->ntax, -1, "", " ", nullptr, 0, 1);
            myprintf("\n");
            // A long table can be interrupted; the 2 then skips the analysis altogether.
            if (getAbortedStatus()) result = 2;
        }
    }
    if (result == 0) {
        // Short runs show no meter (its start would make their output vary).
        if (r->nq >= 5000)
            r->progress = createProgressWindow(int(std::min<uint64_t>(r->nq, 2147483647u)), 0,
                                               r->exhaustive ? "Getting SVD scores for all quartets"
                                                             : "Getting SVD scores for random quartets");
        if (r->progress != nullptr && r->nThreads > 1) setProtectedProgressValue(r->progress);
        s.progress = r->progress;
        TimeMark mark;
        setTimeMark(&mark);
        result = runSecondaryThread(svdQuartetThreadProc, r);
        if (result == 2) {
            myprintf("\nSVDQuartets analysis aborted.\n");
        } else if (result == 0) {
            TimeMark stop;
            setTimeMark(&stop);
            showTimeUsed(&mark, &stop, 0, " for SVDQuartet analysis", nullptr);
        }
    }
    // The meter and any files left open are released after success, error and stop alike.
    r->progress = destroyProgressWindow(r->progress);
    closeRunStreams(r);
    return result;
}
