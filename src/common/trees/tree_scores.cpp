#include "src/common/trees/tree_scores.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "src/common/data/criterion.h"
#include "src/common/data/data_info.h"
#include "src/common/data/engine_calls.h"

double g_cutoff_for_e = 1e10;
double g_cutoff_for_0 = 1e-8;
uint8_t gScoresAreFlt = 0;
char gScoreOutBuffer[64];
int (*gCompareScoresFxn)(double, double) = compareParsimonyScores;
double gLikeCompareTolerance = 1e-8;

// Score texts are cut to the 64-byte buffer by design.
#pragma GCC diagnostic ignored "-Wformat-truncation"

namespace {

constexpr double kNoScoreValue = 1e37;
constexpr int32_t kIntNoScore = 2147483647;

bool criterionIsFlt(int criterion) {
    if (criterionTraits(criterion).parsimonySettingsScore) return parsScoresRealValued();
    return true;
}

double activeScoreEpsilon() {
    return parsScoreEpsilon(activeDataInfo());
}

// The real-number text rule: "0" at or below the zero cutoff, fixed decimals
// when they fit, the exponent form otherwise.
void formatReal(double x, int decimals, int width, char* out) {
    constexpr size_t kOut = 64;
    if (decimals < 0) decimals = 5;
    if (width <= 0) width = 14;
    const double ax = std::fabs(x);
    if (ax <= g_cutoff_for_0) {
        std::snprintf(out, kOut, "0");
        return;
    }
    int d = decimals > width - 2 ? std::max(0, width - 2) : decimals;
    std::snprintf(out, kOut, "%.*f", d, x);
    if ((ax > 1.0 && int(std::strlen(out)) > width) || ax > g_cutoff_for_e) {
        int p = std::max(0, width - 6 - (x < 0 ? 1 : 0));
        while (p > 0 && int(std::snprintf(out, kOut, "%#.*e", p, x)) > width)
            p--;
        std::snprintf(out, kOut, "%#.*e", p, x);
        char* dot = std::strchr(out, '.');
        if (dot != nullptr && (dot[1] == 'e' || dot[1] == '\0')) std::memmove(dot, dot + 1, std::strlen(dot));
    } else if (ax <= 1.0) {
        char g[kOut];
        int p = d > 0 ? std::min(d, 40) : 1;
        std::snprintf(g, kOut, "%#.*g", p, x);
        if (std::strchr(g, 'e') != nullptr) {
            while (p > 1 && int(std::strlen(g)) > width)
                std::snprintf(g, kOut, "%#.*g", --p, x);
            std::strcpy(out, g);
        }
    }
    if (g_cutoff_for_0 == 1.1754943508222875e-38) {
        const double back = std::strtod(out, nullptr);
        if (x != 0 && std::fabs((x - back) / x) > 1e-4) std::snprintf(out, kOut, "%.3e", x);
    }
}

const char* plusIfUnknown() {
    return haveUnknownExtraLength() ? "+" : "";
}

} // namespace

double set_cutoff_for_e(double cutoff) {
    const double previous = g_cutoff_for_e;
    g_cutoff_for_e = cutoff == 0 ? 1e10 : cutoff;
    return previous;
}

double set_cutoff_for_0(double cutoff) {
    const double previous = g_cutoff_for_0;
    g_cutoff_for_0 = cutoff == 0 ? 1e-8 : cutoff;
    return previous;
}

float roundFloatToEpsilon(float value, double step) {
    if (step == 0) return value;
    return float(std::floor(double(value) / step + 0.5) * step);
}

bool areScoresFlt() {
    return gScoresAreFlt != 0;
}

void setFltScore(int criterion) {
    DataInfo* data = activeDataInfo();
    if (data != nullptr) setParsDecimals(data);
    gScoresAreFlt = criterionTraits(criterion).parsimonySettingsScore
                        ? (data != nullptr && parsimonyScoreIsRealValued(data))
                        : 1;
}

bool isScoreValid(double score) {
    if (currentTraits().parsimonySettingsScore && parsScoresAreFits())
        return score > -kNoScoreValue && score <= 0;
    return score >= 0 && score < kNoScoreValue;
}

bool lengthIsValid(double length) {
    if (std::isnan(length)) return false;
    if (parsScoresRealValued()) return length >= 0 && length < kNoScoreValue;
    if (length >= 2147483648.0 || length < 0) return false;
    return length != kNoScoreValue;
}

int compareParsimonyScores(double a, double b) {
    if (parsScoresRealValued()) {
        const double e = activeScoreEpsilon();
        if (a - b > e) return 1;
        if (a - b < -e) return -1;
        return 0;
    }
    if (a == b) return 0;
    return a < b ? -1 : 1;
}

int compareLikelihoodScores(double a, double b) {
    if (std::fabs(a - b) < gLikeCompareTolerance * b) return 0;
    return a < b ? -1 : 1;
}

int compareDistanceScores(double a, double b) {
    if (std::fabs(a - b) < 1e-10) return 0;
    return a < b ? -1 : 1;
}

void setCompareScoresFxn(int criterion) {
    const CriterionTraits& traits = criterionTraits(criterion);
    gCompareScoresFxn = traits.parsimonySettingsScore ? compareParsimonyScores
                        : traits.likelihoodRun        ? compareLikelihoodScores
                                                      : compareDistanceScores;
}

int getColumnWidth(double value, int decimals, uint32_t count) {
    char text[64];
    int width = gScoresAreFlt ? std::snprintf(text, sizeof text, "%.*f", decimals, value)
                              : std::snprintf(text, sizeof text, "%d", int(value));
    if (count != 0) {
        const int digits = std::snprintf(text, sizeof text, "%u", count);
        if (digits > width) width = digits;
    }
    return width;
}

int nDecimalsForCriterion(int criterion, double value, int fieldWidth) {
    const CriterionTraits& traits = criterionTraits(criterion);
    if (fieldWidth == 0) fieldWidth = 62;
    if (traits.likelihoodRun) {
        // The likelihood engine's choice: as many as fit, at most 5.
    } else if (!criterionIsFlt(criterion)) {
        return 0;
    }
    const double ax = std::fabs(value);
    if (ax <= std::ldexp(1.0, -52)) return 5;
    const int room = fieldWidth - 2 - (ax >= 1 ? int(std::floor(std::log10(ax))) : 0);
    if (traits.parsimonySettingsScore)
        return parsScoreDecimals() < room ? parsScoreDecimals() : std::min(room, 5);
    return std::min(room, 5);
}

char* intScoreToStr(int32_t value) {
    if (value == kIntNoScore)
        std::snprintf(gScoreOutBuffer, sizeof gScoreOutBuffer, "-");
    else
        std::snprintf(gScoreOutBuffer, sizeof gScoreOutBuffer, "%d", value);
    return gScoreOutBuffer;
}

char* fltScoreToStr(double value, int fieldWidth, int decimals) {
    if (value == kNoScoreValue)
        std::snprintf(gScoreOutBuffer, sizeof gScoreOutBuffer, "-");
    else if (value == kInfScore)
        std::snprintf(gScoreOutBuffer, sizeof gScoreOutBuffer, "Inf");
    else
        formatReal(value, decimals, fieldWidth, gScoreOutBuffer);
    return gScoreOutBuffer;
}

char* scoreToString(double value, int criterion, int fieldWidth, int decimals) {
    int d = !criterionIsFlt(criterion) ? 0
            : decimals == -1           ? nDecimalsForCriterion(criterion, value, fieldWidth)
                                       : decimals;
    return fltScoreToStr(value, fieldWidth, d);
}

char* treeScoreToString(double value, int fieldWidth) {
    if (!isScoreValid(value)) {
        std::snprintf(gScoreOutBuffer, sizeof gScoreOutBuffer, "-");
        return gScoreOutBuffer;
    }
    const int w = fieldWidth == 0 ? 62 : fieldWidth;
    const int d = !criterionIsFlt(4) ? 0 : nDecimalsForCriterion(4, value, w);
    fltScoreToStr(value, w, d);
    std::strncat(gScoreOutBuffer, plusIfUnknown(), sizeof gScoreOutBuffer - std::strlen(gScoreOutBuffer) - 1);
    return gScoreOutBuffer;
}

char* longTreeScoreToString(double value) {
    return treeScoreToString(value, 0);
}

char* treeLengthToString(double length) {
    const int d = parsScoresRealValued() ? parsLengthDecimals() : 0;
    fltScoreToStr(length, 14, d);
    if (length != kNoScoreValue)
        std::strncat(gScoreOutBuffer, plusIfUnknown(),
                     sizeof gScoreOutBuffer - std::strlen(gScoreOutBuffer) - 1);
    return gScoreOutBuffer;
}

char* brLenToString(double value, int criterion, int fieldWidth, int decimals) {
    if (criterionIsFlt(criterion)) {
        if (criterionTraits(criterion).parsimonySettingsScore) decimals = parsLengthDecimals();
        const int w = fieldWidth == 0 ? 62 : fieldWidth;
        if (decimals == -1) decimals = nDecimalsForCriterion(criterion, value, w);
        return fltScoreToStr(value, w, decimals);
    }
    const int32_t v = value >= 2147483647.0 ? kIntNoScore : int32_t(value);
    return intScoreToStr(v);
}
