// Quartet assembly: building one tree from weighted resolved quartets.  One
// driver, runQuartetSearch, runs the method chosen by the QSearch option
// `method` (QFM, WO, Bryant-Steel, QJ or the external QMC program), scores
// the result by its quartet support, and reports, stores and draws it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct DataInfo;
struct ProgData;
struct QuartetData;
struct QwtData;
struct RNGState;
struct Tree;

// A tree under construction as an undirected graph: nodes 0 .. n-1 are the
// taxa, internal nodes are added from n on.  loadAsmTree hangs it from taxon
// 0 (unrooted) into a working tree, with neighbours in the order added;
// internal nodes left with two neighbours are passed over.
struct AsmTree {
    uint32_t n = 0;
    std::vector<std::vector<int32_t>> adj;
    explicit AsmTree(uint32_t taxa = 0) : n(taxa), adj(taxa) {}
    int32_t addNode() {
        adj.emplace_back();
        return int32_t(adj.size() - 1);
    }
    void link(int32_t a, int32_t b) {
        adj[a].push_back(b);
        adj[b].push_back(a);
    }
    void unlink(int32_t a, int32_t b);
};
// 0, or 1 when the working tree has too few node records.
int loadAsmTree(Tree* tree, const AsmTree& t);
// A star of the n taxa.
AsmTree starAsmTree(uint32_t n);

// Methods.  Each builds into tree; 0, 1 (error reported, memory) or 2
// (stopped by the user).
int qsearch_QFM(QuartetData* qd, Tree* tree, ProgData* progress, int nThreads);
// The sizes from which QFM's passes use its worker threads: quartet
// memberships of a subproblem, and quartets of a moved taxon for its gain
// updates (tests lower them to run small problems on threads).
void setQfmParallelThresholds(size_t items, uint32_t update);
int qsearch_WO(QuartetData* qd, Tree* tree, RNGState* rng);
int qsearch_BS(QuartetData* qd, Tree* tree);
int qsearch_QJ(QuartetData* qd, Tree* tree);
// QMC runs as an external program: qsearch_QMC is declared in
// src/common/data/engine_calls.h.

// Method display names by method number: "QFM", "WO", "Bryant-Steel", "QJ",
// "QMC".
const char* quartetMethodName(int method);
// QFM threads for a thread count option (0 = automatic).
int qfmThreadCount(int option);
// The automatic thread count on a machine of that many physical processors:
// 1 below four, else half of them.
int autoQuartetThreadCount(int physicalProcessors);
// The QSearch settings lines; nThreads shown when not 0 and the method is
// QFM.
void showQsearchSettings(int nThreads);

// The driver.  specialKind 0: not kept as a special tree; name null: the
// method's name in the report; computeOnly: neither stored nor reported.
// *incompat receives the weight of incompatible quartets (the largest double
// after a failure).  0, 1 or 2.
int runQuartetSearch(QuartetData* qd, Tree* tree, DataInfo* data, RNGState* rng, ProgData* progress,
                     int specialKind, const char* name, bool draw, int nThreads, bool speciesTree,
                     bool computeOnly, double* incompat);
int storeQsearchResults(QuartetData* qd, Tree* tree, DataInfo* data, ProgData* progress, double compatible,
                        int specialKind, const char* name, bool draw, bool speciesTree);

// The QMC run: the shell command that runs `qmcExec` in folder on
// vorndata.txt, writing qmctree.txt ("cd <folder> && <exec> qrtt=vorndata.txt
// otre=qmctree.txt", then " weights=on" for weights), the folder quoted for
// the shell.  False when it does not fit in size bytes.
bool buildQmcCommand(const char* exec, const char* folder, bool weighted, char* out, uint32_t size);
// The Newick tree QMC writes (taxa numbered from 1, lengths and internal
// labels ignored) as a graph of n taxa; false when it is not one tree
// holding every taxon once.
bool parseQmcTree(const char* text, uint32_t n, AsmTree* out);
