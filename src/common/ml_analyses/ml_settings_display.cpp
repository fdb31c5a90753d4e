/*
 * Prints a text report of the likelihood settings through a printf-style function that the caller
 * may supply. It first shows the model or models by way of showModel and then, unless a brief
 * report is asked for, the run-wide choices: conditioning, branch lengths, optimizer, precision,
 * vector use, rescaling and threads. The values come from the global ml settings, the active data
 * and the active model group. Data and group may both be null, so the code that reads their fields
 * tests for that first. The indentation raised at the start is lowered at the end, and there is no
 * early return in between that could leave it raised.
 */
#include "src/common/ml_analyses/ml_settings_display.h"

#include <string_view>

#include "src/common/data/data_info.h"
#include "src/common/data/engine_calls.h"
#include "src/common/data/site_patterns.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/likelihood/likelihood_data.h"
#include "src/common/likelihood/model_group.h"
#include "src/common/ml_analyses/model_commands.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_list.h"
#include "src/common/parsimony/pars_checks.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"
#include "zek/thread/thread_group.h"

namespace {

// Without data or character flags the answer is true, so the caller's line about absent constant
// characters is printed after a real scan and not for want of information. A constant character
// that is excluded does not count.
bool dataHaveConstantChars(const DataInfo* data) {
    if (data == nullptr || data->charFlags == nullptr) return true;
    for (uint32_t c = 0; c < data->nchar; ++c) {
        const uint32_t f = data->charFlags[c];
        if (!(f & kCharExcluded) && (f & kCharConstant)) return true;
    }
    return false;
}

void showStartingLengths(int (*out)(const char*, ...)) {
    out("St\barting branch lengths ");
    // Without a clock the method setting picks the text and the function returns here. With a
    // clock the averaging text is printed whatever the method, which then matters just for the
    // least-squares note.
    if (!clockModelInEffect()) {
        switch (ml.initBrLenMethod) {
        case kInitBrLenParsfit:
            out("obtained using Parsfit approximation method");
            out(ml.useAcctran ? " (with AccTran reconstruction)\n" : "\n");
            break;
        case kInitBrLenLS: {
            const ModelGroup* group = getActiveMLGroup();
            // ML distances take precedence and use entry 15. Otherwise a group conditioned on
            // variability uses entry 4, and any other group, or none, uses entry 5.
            const int type = ml.mlDistforLS ? 15 : group != nullptr && group->condOnVar ? 4 : 5;
            out("obtained using least-squares method with %s distances\n", distOutputStr[type]);
            break;
        }
        default:
            out("arbitrarily set to %.6g\n", ml.initArbBrLen);
            break;
        }
        return;
    }
    out("obtained using UPGMA-style averaging");
    if (ml.mlDistforLS) out(" (with ML distances)");
    if (ml.initBrLenMethod == kInitBrLenLS)
        out(" (option for least-squares branch-length initialized unsupported for clock models)");
    out("\n");
}

void showOptimizer(int (*out)(const char*, ...)) {
    out("Multidimensional optimizer = \b");
    // Zero selects Praxis; any other value is reported as L-BFGS.
    if (ml.optimizer == 0) {
        out("Praxis (tol=%g)\n", ml.praxisTol);
        return;
    }
    out("L-BFGS");
    // A negative setting is left out, and the parentheses appear if at least one is zero or more.
    // The separator is empty until something has been printed: m=5 and pgtol=1e-05 with a negative
    // factor give " (m=5 pgtol=1e-05)".
    if (ml.bfgsM >= 0 || ml.bfgsFactor >= 0 || ml.bfgsTol >= 0) {
        out(" (");
        const char* sep = "";
        if (ml.bfgsM >= 0) out("%sm=%d", sep, ml.bfgsM), sep = " ";
        if (ml.bfgsFactor >= 0) out("%sfactr=%g", sep, ml.bfgsFactor), sep = " ";
        if (ml.bfgsTol >= 0) out("%spgtol=%g", sep, ml.bfgsTol);
        out(")");
    }
    out("\n");
}

} // namespace

void showMLSettings(bool brief, int (*out)(const char* format, ...)) {
    if (out == nullptr) out = myprintf;
    DataInfo* data = activeDataInfo();
    if (!brief) showCStatusSummary(32, data, out);
    ModelGroup* group = getActiveMLGroup();
    out("Likelihood settings:\n");
    indentOutput(2);
    const Model* first = getModel0();
    // The name is tested before the number of active models, so a first model called "default" is
    // shown alone whatever that number is. With no first model and at most one active model, no
    // model is printed.
    if (first != nullptr && std::string_view(first->name) == "default") {
        out("Current model:\n");
        showModel(first, group, false, true, false, out);
    } else if (numActiveModels() > 1) {
        out("Partitioned model in effect:\n");
        indentOutput(2);
        for (const Model* m = firstActiveModel(); m != nullptr; m = nextActiveModel(m))
            showModel(m, group, true, true, false, out);
        indentOutput(-2);
    } else if (first != nullptr) {
        out("Model in effect (%s):\n", first->name);
        showModel(first, group, false, true, false, out);
    }
    if (!brief) {
        // The added patterns are taken off the total: with 120 site patterns of which 4 were
        // added, the report says 116. Without a group both figures are 0.
        const uint32_t patterns =
            group != nullptr && group->patterns != nullptr ? group->patterns->nSitePatterns : 0;
        const uint32_t added = group != nullptr ? group->nAddedConst : 0;
        out("Number of distinct data patterns under this model = %d\n", static_cast<int>(patterns - added));
        out("Molecular clock %senforced\n", clockModelInEffect() ? "" : "not ");
        if (data != nullptr && (data->blockFlags & kDataHasChars) && !dataHaveConstantChars(data)) {
            out("No constant characters/sites are present");
            out(likeConditionedOnVariability(data) ? ": likelihoods" : ", but likelihoods NOT");
            out(" conditioned on character variability\n");
        }
        if (usingFixedMLBranchLengths()) {
            if (ml.UCM) {
                out("Using UCM (ultra-common-mechanism) model\n");
            } else {
                out("Branch lengths constrained to user-input values");
                // An estimated scaler hides the user's value, and a user scaler of exactly 1.0
                // changes nothing, so it is not mentioned.
                if (estimatingGRateScaler())
                    out(", scaled by a factor estimated by ML");
                else if (ml.userRateScaler != 1.0)
                    out(", scaled by a factor of %g", ml.userRateScaler);
                out("\n");
            }
        } else {
            showStartingLengths(out);
        }
        if (ml.useApproxLim) {
            if (usingApproxLikelihoods()) {
                // The rejection limit is worded for a running long operation. Outside one, a limit
                // of 0 still gets its line, while a nonzero limit prints nothing.
                if (getLongOperationStatus() > 0) {
                    if (ml.approxLim != 0.0)
                        out("Tr\bees with approximate log likelihoods %g%% or further from the target score "
                            "are "
                            "rejected without additional iteration\n",
                            ml.approxLim);
                    else
                        out("Trees evaluated using approximate likelihoods only\n");
                } else if (ml.approxLim == 0.0) {
                    out("Trees evaluated using approximate likelihoods only\n");
                }
            } else {
                out("Approximate likelihoods not available with current data and settings\n");
            }
        }
        if (!clockModelInEffect()) {
            out("Branch-length optimization = \b");
            if (optimizingBrlensMultiDim()) {
                // Multidimensional optimization hides the pass settings. Without it, a pass limit
                // of 0 means that the approximate lengths are kept, so no method or tolerance is
                // named.
                out("multidimensional\n");
            } else if (ml.maxPass != 0) {
                out(ml.blopt == 0 ? "one-dimensional Newton-Raphson" : "Brent's one-dimensional method");
                out(" with pass limit=%d, tolerance=%g\n", ml.maxPass,
                    mlIsSinglePrecision() ? ml.spToler : ml.dpToler);
            } else {
                out("none (approximate branch lengths only)\n");
            }
        } else {
            // An index outside 0 to 2 falls back to the first name, which keeps the lookup inside
            // the array.
            static const char* const sClockParam[3] = {"Thorne", "RelAge", "Rambaut"};
            out("Parameterization for clock optimization = \"%s\"\n",
                sClockParam[ml.paramClock >= 0 && ml.paramClock < 3 ? ml.paramClock : 0]);
        }
        // Before a likelihood run exists the loop stops after the first model; with a run it adds
        // up the estimated parameters of the models that follow as well.
        int estimated = 0;
        for (const Model* m = getModel0(); m != nullptr; m = nextActiveModel(m)) {
            estimated += countEstimatedModelParams(m);
            if (!mlRunExists()) break;
        }
        // A single estimated parameter needs no multidimensional optimizer, so the optimizer is
        // described from two parameters up, or when branch lengths or clock times are optimized
        // together.
        if (estimated > 1 || optimizingBrlensMultiDim() || clockModelInEffect()) {
            showOptimizer(out);
            if (clockModelInEffect())
                out("%s used to enforce bounds on clock-time parameters\n",
                    ml.optimizer == 1 && !ml.timesTransform ? "Constrained optimization" : "Transformations");
        }
        if (reconstructingByLikelihood())
            out("Ancestral states estimated using %s method\n", ml.recon == 1 ? "joint" : "marginal");
        out("Likelihood calculations performed in %s precision\n",
            mlIsSinglePrecision() ? "single" : "double");
        out("Vector processing %s", mlIsVectorized() ? "enabled" : "disabled");
        // The Mkv model in a fixed state space is scalar for want of vector
        // kernels, not because of its state count.
        if (!mlIsVectorized() && ml.vectorize && !(forcingMkv(data) && ml.mkStateSpace == 1))
            out(" (number of states does not map appropriately to vector architecture)");
        out("\n");
        if (clockModelInEffect() && transformingBrlens())
            out("Transformations used to enforce branch-length nonnegativity\n");
        if (!rescalingCLs())
            out("Rescaling of conditional likelihoods not performed\n");
        else
            out("Conditional-likelihood rescaling threshold = %g\n", ml.clRescale);
        // For an Mkv group no thread count is given, just a note when more than one thread was
        // asked for.
        if (group != nullptr && group->kind == kModelMkv) {
            if (ml.nthreads > 1) out("Note: multithreading is not used for Mkv model\n");
        } else {
            // The run's thread count (capped at the processors) once it is set up.
            const int threads = group != nullptr && mlRunExists() && group->nThreads > 0
                                    ? int(group->nThreads)
                                : ml.nthreads > 0 ? ml.nthreads
                                                  : 1;
            // With ml.nthreads at 8 and a running group that holds 4 threads, 4 is passed here.
            // Before the run is set up it is 8, or 1 if ml.nthreads is 0 or less.
            showMultithreadingStatus(threads);
        }
        out("\n");
        if (data != nullptr && haveOrderedMultistateChars(data))
            out("Note: \bcharacter-state ordering is ignored for Mkv model (which assumes unordered "
                "states)\n");
    }
    indentOutput(-2);
    out("\n");
}
