// ClockChecker: the molecular clock tested against the same model without a
// clock, per tree or per subset of a character partition, by the
// likelihood-ratio test and the information criteria; subsets that fail a
// chosen criterion can be excluded.
#pragma once

struct Tree;
struct KeptOptionText;

// The `tree` list ("all" until a list is given) and the `partition` ("" or
// "none": none) of ClockChecker, as given.
extern KeptOptionText gClockTrees;
extern KeptOptionText gClockPartition;

// The free parameters of the two fits on a rooted tree with taxa tips:
// nTimes node times with the clock, nBrlens branch lengths without it (the
// two branches at a two-way root count as one); df = nBrlens - nTimes.
struct ClockParamCounts {
    int nTimes;
    int nBrlens;
    int df;
};
ClockParamCounts clockParamCounts(Tree* tree, int taxa);

// Whether a subset fails the test named by `exclude` (1 LRT, 2 AIC, 3 AICc,
// 4 BIC): P below the LRT threshold, or the clock's criterion value above
// the non-clock one by more than the criterion threshold.  Equal values do
// not fail.
bool clockSubsetFails(int exclude, double pValue, const double xicDiff[3], double lrtThreshold,
                      double xicThreshold);
