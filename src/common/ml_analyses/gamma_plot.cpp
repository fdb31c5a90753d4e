// The GammaPlot command: a text plot of the density of the gamma
// distribution of among-site rates with mean 1 for a chosen shape, followed
// by the table of its discrete categories.  The plotted shape, category
// count and representative rate are the LSet settings; they keep the values
// given here only with `apply`.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "src/common/data/option_list_ids.h"
#include "src/common/models/rate_variation.h"
#include "src/common/models/ml_settings.h"
#include "src/common/ml_analyses/model_commands.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/front_end.h"
#include "zek/io/output.h"
#include "zek/io/sounds.h"
#include "zek/io/user_activity.h"

namespace {

constexpr int kDensityPoints = 100;
constexpr double kStep = 0.05;
// The plot runs to the first even row from this one on whose density is
// below kTailFraction of the largest.
constexpr int kMinRows = 38;
constexpr double kTailFraction = 0.02;

// The scale line: "0.0" over columns 6 to 8 and the largest density ending
// in column L.
void scaleLine(int L, double maxDensity) {
    std::string line(size_t(std::max(L, 9)), ' ');
    line.replace(5, 3, "0.0");
    char m[32];
    std::snprintf(m, sizeof m, "%.2f", maxDensity);
    const size_t len = std::strlen(m);
    if (len <= line.size()) line.replace(line.size() - len, len, m);
    myprintf("%s\n", line.c_str());
}

void axisLine(double label, int L) {
    myprintf("%4.2f %c", label, kDrawCross);
    for (int i = 0; i < L - 7; ++i)
        myprintf("%c", kDrawHorzLine);
    myprintf("%c\n", kDrawTeeUp);
}

} // namespace

// The density at x of the gamma distribution with shape a and mean 1.
double gammaDensityMeanOne(double x, double a) {
    return std::exp((a - 1.0) * std::log(x) - std::lgamma(a) - (x - std::log(a)) * a);
}

// The number of the last plotted row for the densities d[0..99] (largest
// maxDensity).
int gammaPlotLastRow(const double* d, double maxDensity) {
    for (int k = kMinRows; k < kDensityPoints; k += 2)
        if (d[k] / maxDensity < kTailFraction) return k;
    return kDensityPoints - 1;
}

int doGammaPlotCmd() {
    CmdParamList* saved = allocAndSaveParamVals(kListGammaPlot);
    std::vector<double> density(kDensityPoints);
    if (saved == nullptr) return 1;
    ml.apply = false;
    int result = 0;
    MLRateInfo* info = nullptr;
    // Chosen from a menu, the dialog sets the options; typed, they are read.
    const int dialog = inMenuMode() ? frontEnd().commandDialog(kListGammaPlot) : kNoCommandDialog;
    if (dialog != kNoCommandDialog ? dialog != 0 : getCmdParams(kListGammaPlot, nullptr, nullptr) <= 0)
        result = 1;
    if (result == 0) {
        const double alpha = ml.userGammaShape;
        if (ml.estGammaShape) {
            myprintf(
                "\nNote: cannot estimate shape parameter in this context.  Current setting of %g will be "
                "used.\n",
                alpha);
            errorSound();
        }
        const auto ncat = uint32_t(std::max(ml.ncat, 1));
        info = createMLRateInfo(ncat, ncat, ml.repRate == 1 ? kRateGamma | kRateMedian : kRateGamma);
        if (info == nullptr) result = 1;
        if (result == 0) {
            double maxDensity = 0.0, x = kStep;
            std::vector<double> xs(kDensityPoints);
            for (int k = 0; k < kDensityPoints; ++k, x += kStep) {
                xs[size_t(k)] = x;
                density[size_t(k)] = gammaDensityMeanOne(x, alpha);
                maxDensity = std::max(maxDensity, density[size_t(k)]);
            }
            const int n = gammaPlotLastRow(density.data(), maxDensity);
            const int L = getOutputLineLength();
            setOutputActive(true);
            myprintf("\nGamma distribution with shape parameter (alpha) = %g\n\n", alpha);
            scaleLine(L, maxDensity);
            setOutputTranslation(true);
            axisLine(0.0, L);
            bool stopped = false;
            for (int k = 0; k <= n && !stopped; ++k) {
                if (k % 2 == 1)
                    myprintf("%4.2f %c", xs[size_t(k)], kDrawTeeLeft);
                else
                    myprintf("     %c", kDrawVertLine);
                const auto dots = int(std::trunc(density[size_t(k)] * (L - 6) / maxDensity + 0.5));
                for (int i = 0; i < dots; ++i)
                    myprintf("%c", kDrawFilledCircle);
                myprintf("\n");
                stopped = getAbortedStatus() != 0;
            }
            if (stopped) {
                result = 2;
            } else {
                axisLine(kStep * (n + 2), L);
                setOutputTranslation(false);
                scaleLine(L, maxDensity);
                result = initRateDistribution(0.0, alpha, true, info);
            }
            setOutputTranslation(false);
            setOutputActive(false);
        }
    }
    if (!ml.apply) restoreCmdParamVals(saved);
    destroyCmdParamList(saved);
    destroyMLRateInfo(info);
    return result;
}
