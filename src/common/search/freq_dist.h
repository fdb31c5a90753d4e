// Frequency distributions of tree scores and other numbers, printed as
// horizontal text histograms (optionally with their moments and a data file),
// and the list of distinct scores with their counts.
//
// Three kinds of FreqDist:
//  - a value histogram (keepValues): every real value is kept and grouped into
//    classes at output;
//  - an integer histogram: one count per integer value lowest..highest,
//    grouped into classes at output;
//  - a bar chart (barChart): one row per integer value.
// Producers add values on the command thread, then call showFreqDist once.
#pragma once

#include <cstdint>

struct FreqDist {
    int32_t* counts;      // value histogram: one per class; integer kinds: one per value lowest..highest
    int32_t* classCounts; // integer histogram: one per class
    char* title;          // printed above the histogram (set by showFreqDist; not owned)
    double* values;       // value histogram: every value added, grown by 1000 entries when full
    double min;           // smallest value added; +1e37 while empty
    double max;           // largest value added; -1e37 while empty
    uint32_t capacity;    // entries of values
    uint32_t n;           // values added
    int32_t lowest;       // the integer value counted in counts[0]
    bool keepValues;      // a value histogram
    bool barChart;        // a bar chart
    bool showStats;       // print the moments line (set by showFreqDist)
    int32_t highest;      // integer kinds: the value counted in the last entry of counts
    int32_t classes;      // histograms: number of classes (entries of counts or classCounts)
};

// The histograms that the data set makes too (createHistogram,
// destroyHistogram, updateFreqDistData, getFreqDistN, sortFreqDistValues,
// showFreqDist) are declared in src/common/data/engine_calls.h.

// A bar chart counting lowest..highest; null on memory failure.
FreqDist* createBarChart(int32_t lowest, int32_t highest);
// Free a bar chart; accept null; return null.
FreqDist* destroyBarChart(FreqDist* fd);

// The output itself (also writes the data file when fdopt.stream is open,
// and closes it).
int fdOutputProc(FreqDist* fd);
// indent + 1 blanks, the corner code, length - 1 horizontal-line codes and a
// newline.
void drawFDTopBotLine(int indent, int length, unsigned char corner);

// Opens the distribution file fdopt.fdFile into fdopt.stream (replace as for
// openOutputStream): 0 opened, else the open failed or was declined.
int openFreqDistFile(int replace);
// Closes the distribution file when it is open; 0, or 1 after an I/O error.
int closeFreqDistFile();
const char* getDefaultFreqDistFilename();
// Puts the default name into fdopt.fdFile when it is empty and copies the
// name into copy (may be null).  0.
int initFreqDistFilename(char* copy);

// Distinct scores with their counts, in order of first appearance until
// sorted.  Sized for the largest number of distinct scores at creation.
struct ScoreDistrib {
    double* scores;
    uint32_t* counts;
    uint32_t n; // distinct scores stored
    uint32_t capacity;
};
ScoreDistrib* createScoreDistrib(uint32_t n);
int destroyScoreDistrib(ScoreDistrib* sd);
// Raises the count of the first stored score equal to score under the
// program's score comparison, else appends it with count 1.  1 when the
// distribution is full (nothing stored), else 0.
int addScoreToDistrib(ScoreDistrib* sd, double score);
// Sorts the scores increasingly, counts moving with them: 0, 1 on memory failure.
int sortScoreDistrib(ScoreDistrib* sd);
