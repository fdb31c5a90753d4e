// Quartet enumeration and sampling for the quartet scorers: every quartet of
// tips in one fixed order, or nq quartets drawn at random, handed to a scorer
// that appends zero or more entries to a QuartetList; either on the calling
// thread or split over a worker thread group whose tasks take consecutive
// stretches of the same sequence, so that the list comes out in the order
// the one-thread run gives.
//
// Tips are species when taxa are grouped into species, else taxa.  With
// species, an exhaustive run hands the scorer every choice of one lineage
// from each of the four species (the first species' lineage varying
// slowest); a random run hands the species and the scorer draws lineages.
#pragma once

#include <cstdint>

#include "zek/base/random.h"

struct QuartetList;
struct QuartetEvalRun;

// The scorer: quartet holds four tips (exhaustive species runs: four
// lineages), counter its number in the sequence; it appends its entries to
// list from *count on and advances *count.  task is the task index (the row
// of per-thread storage to use), rng the generator of the run or task.  0,
// or 1 (error) or 2 (stopped) to end the evaluation.
using QuartetScorer = int (*)(QuartetEvalRun* run, int task, const uint32_t quartet[4], uint64_t counter,
                              QuartetList* list, uint32_t* count, RNGState* rng);

struct QuartetEvalRun {
    uint32_t t = 0;                            // tips
    bool exhaustive = true;                    // all quartets, else nq random ones
    bool species = false;                      // tips are species
    int32_t includedTip = -1;                  // tip in every quartet, or -1
    const uint32_t* lineageCount = nullptr;    // species: lineages of each species
    const uint32_t* const* lineages = nullptr; // species: the lineages of each species
    uint64_t nq = 0;                           // quartets to evaluate (random runs; set for exhaustive)
    uint32_t entriesPerQuartet = 1;            // the most entries one quartet adds
    RNGState rng{};                            // the run's generator
    QuartetList* list = nullptr;               // the run's list
    int nThreads = 1;                          // tasks of the parallel run
    QuartetScorer score = nullptr;
    void* scorerData = nullptr;
};

// Number of quartets of an exhaustive run (with species: of lineage
// combinations).
uint64_t countExhaustiveQuartets(const QuartetEvalRun* run);
// Random draws per sampled quartet: 4 tips, 3 with an included tip, 8 with
// species, 7 with species and an included species.
uint32_t drawsPerQuartet(const QuartetEvalRun* run);
// Stretch length of the first T-1 tasks for nq quartets (the last task
// takes the rest, at least 1).
uint64_t quartetStretchLength(uint64_t nq, uint32_t T);

// Evaluates the run's nq quartets on the calling thread into the run's
// list (count set).  0, or the scorer's first non-zero result.
int evalQuartetsSequential(QuartetEvalRun* run);
// The same with nThreads tasks: each evaluates its stretch into its own
// list (random runs with its own copy of the generator, jumped ahead to
// where the one-thread run would be), then the lists are joined in task
// order.  2 after a user stop (no entries), 1 after an error.
int evalQuartetsParallel(QuartetEvalRun* run);
