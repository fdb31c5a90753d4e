// The settings block every search prints before it starts (the criterion,
// how starting trees are obtained, swapping and its limits, the trees that
// may be kept, collapsing, constraints, rootedness), and the names it uses.
#pragma once

#include <cstdint>

struct DataInfo;

// Search types of the heading.
enum SearchType : int {
    kSearchHeuristic = 0,
    kSearchBandB = 1,
    kSearchExhaustive = 2,
    kSearchNJ = 3,
    kSearchUPGMA = 4,
    kSearchFastHeuristic = 5,
    kSearchStarDecomp = 6
};

// "heuristic", "branch-and-bound", ... ("unknown" otherwise), capitalised on
// request.  One static buffer, overwritten by the next call.
const char* searchTypeString(int type, bool capitalise);
// Names of the HSearch `addSeq` values ("furthest(alt)" after "furthest") and
// of the `swap` values.
const char* addSeqString(int addSeq);
// Names of the BandB `addSeq` values ("furthest", "asIs", ...).
const char* exactAddSeqString(int addSeq);
const char* swapString(int swap);

// What the block says about where the heuristic search's starting trees come
// from and which of its settings are in force for this run.
struct HSearchDisplay {
    int startKind;         // HSearchStartKind (hsearch.h)
    uint32_t first, last;  // trees of a range start
    uint32_t inMemory;     // trees in memory before the search
    uint32_t retained;     // trees kept from before the search (`retain`)
    bool randomAddition;   // stepwise start with addSeq random
    bool chuckLimit;       // `nchuck`/`chuckScore` in force
    bool collapse;         // unsupported branches are collapsed
    const char* ancestor;  // name of the ancestor in rooted searches, or null
    bool fastStepwiseHeld; // the fast likelihood addition was chosen, but more than one tree is held
};

// Prints the block for a search of the type.  showMaxtrees: the 'Maxtrees'
// lines (swapping on); addSeq: the effective addition sequence (the BandB
// codes for branch-and-bound); keep: a keep threshold is in force; ancestor:
// the ancestor takes part; rooted: rooted trees are searched.  heuristic
// describes a heuristic search's start and may be null for the other
// searches; the exact searches give one for its collapse and ancestor
// fields.  Branch-and-bound states its initial bound and addition sequence,
// and with `fdOnly` the frequency distribution it computes instead of the
// lines about trees kept.
void showSearchSettings(int type, bool showMaxtrees, int addSeq, bool keep, bool ancestor, bool rooted,
                        DataInfo* data, const HSearchDisplay* heuristic);

// What the display asks of the replicated analyses (their heading, the
// word for their replicates) is declared in src/common/data/engine_calls.h.
