// Tree scores of every criterion: what a value means, when it is valid, how
// two scores compare and how a score, a tree length or a branch length
// becomes text.
//
// Values: 1e37 no score ("-"); 9e36 infinite ("Inf"); 0 <= x < 1e37 a valid
// length-like score; -1e37 < x <= 0 a valid score under Goloboff weighting
// without a threshold (fits are stored negated, smaller is better).
//
// Criterion codes: 0 parsimony, 1 likelihood, 2 distance, 4 the current one.
// Every text function writes into one shared 64-byte buffer and returns it;
// the next call overwrites it.
#pragma once

#include <cstdint>

struct DataInfo;

constexpr double kInfScore = 9e36;

extern double g_cutoff_for_e; // magnitudes above print in exponent form (1e10)
extern double g_cutoff_for_0; // magnitudes at or below print "0" (1e-8)
extern uint8_t gScoresAreFlt; // scores of the current criterion are real-valued
extern char gScoreOutBuffer[64];
extern int (*gCompareScoresFxn)(double a, double b);

double set_cutoff_for_e(double cutoff); // returns the previous; 0 restores 1e10
double set_cutoff_for_0(double cutoff); // returns the previous; 0 restores 1e-8
float roundFloatToEpsilon(float value, double step);
bool areScoresFlt();
void setFltScore(int criterion);
bool isScoreValid(double score);
bool lengthIsValid(double length);
int compareParsimonyScores(double a, double b);
int compareLikelihoodScores(double a, double b);
int compareDistanceScores(double a, double b);
void setCompareScoresFxn(int criterion);
int getColumnWidth(double value, int decimals, uint32_t count);
int nDecimalsForCriterion(int criterion, double value, int fieldWidth);
char* intScoreToStr(int32_t value);
char* fltScoreToStr(double value, int fieldWidth, int decimals);
char* scoreToString(double value, int criterion, int fieldWidth, int decimals);
char* treeScoreToString(double value, int fieldWidth);
char* longTreeScoreToString(double value);
char* treeLengthToString(double length);
// A branch length as text in the score format of criterion: an integer, or
// a real number with decimals (-1: chosen from the value and fieldWidth, 0
// meaning the widest field; real-valued parsimony lengths take
// `lengthDecimals`).
char* brLenToString(double value, int criterion, int fieldWidth, int decimals);

// The relative tolerance likelihood comparisons use (set by the likelihood
// engine when it runs).
extern double gLikeCompareTolerance;
