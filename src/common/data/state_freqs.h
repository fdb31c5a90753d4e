// State frequencies of nucleotide and amino-acid data, for all taxa together
// and for each taxon, with ambiguous cells spread over their possible states
// by repeated proportional allocation; the `StateFreq` command (synonym
// `BaseFreqs`) tabulates them and tests their homogeneity across taxa with a
// chi-square test.
//
// The estimator reads the included characters of the active taxa, each with
// its character weight; missing and gap cells, and cells that allow every
// state, count nowhere.
#pragma once

#include <cstdint>

struct DataInfo;

// Passes of the proportional allocation at most, and the summed change of the
// frequencies below which it stops.
constexpr int kStateFreqMaxPasses = 20;
constexpr double kStateFreqTolerance = 1e-8;

// Estimates the frequencies of the nsym states into freqs over one active
// taxon, or over all active taxa with taxon -1.  Returns the total weight
// counted, rounded to a whole number.
double calcEmpiricalFreqs(const DataInfo* data, int taxon, double* freqs);
// The same over the included characters c with chars[c] != 0 (all of them
// when chars is null).
double calcEmpiricalFreqsOfChars(const DataInfo* data, int taxon, const uint8_t* chars, double* freqs);

// The frequency record of one StateFreq run.
struct StateFreqRecord {
    float** counts;      // nActive x (k+1): expected count of each observed state; column k: sites
    double** freqs;      // (nActive+1) x nsym: each taxon's frequencies; row nActive: all taxa
    double* stateTotals; // k: summed expected counts of each observed state
    uint8_t* observed;   // k: the observed states, increasing
    double total;        // sum of the taxa's site counts
    double largestCount; // largest expected count
    uint32_t k;          // observed states
    uint32_t nTaxa;      // active taxa
    uint32_t nStates;    // nsym
};

// Builds the record for the active data set; errors are reported under the
// command name.  Null on failure (wrong data type, memory) or when the user
// stopped (the interrupt flag then tells).
StateFreqRecord* storeEmpiricalStateFreqs(DataInfo* data, const char* commandName);
StateFreqRecord* freeStateFreqRecord(StateFreqRecord* record); // null allowed; returns null

// The chi-square statistic of homogeneity of the record's state frequencies
// across taxa, and its degrees of freedom (k - 1)(taxa - 1).
double stateFreqChiSquare(const StateFreqRecord* record, int* df);

// The StateFreq command: 0, 1 on failure, 2 when stopped.
int doStateFreqCmd();
// The compositional filter of NSFilter.
int doNSFilterCmd();
