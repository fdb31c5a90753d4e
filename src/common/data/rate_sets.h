// Rate sets: named objects that give every character a relative rate (at
// least 0; 1.0 where a definition names none), defined by the RateSet
// command (also a command of the ASSUMPTIONS block), chosen by name for
// site-specific rates by the likelihood settings, and listed by ShowRateSets.
#pragma once

#include <cstdint>

struct DataInfo;
struct NexObj;

// RateSet: 0, or 1 after an error (nothing defined).
int doRatesetCmd();
// ShowRateSets [name] [/ dotPlot]; and its menu form.
int doShowRatesetsCmd();
int showRatesets(int menuIndex, bool dotPlot);
// Lists one rate set: the distinct rates of the included characters with the
// characters that have them, as ranges or as a dot plot.  0, 1 on memory
// failure, 2 when the user stopped it.
int listRateset(const NexObj* obj, DataInfo* data, bool dotPlot);

struct RateSetOutputArgs {
    const NexObj* rateSet; // null: every rate set
    bool dotPlot;
};
// Lists the given rate set or every one in list order until one returns
// non-zero.
int rateSetOutputProc(const RateSetOutputArgs* args);
