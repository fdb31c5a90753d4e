/*
 * Turns the text of likelihood options into fields of ml and back. The option functions answer
 * messages: reading a value, giving text or syntax for display, testing for a change, echoing a
 * changed value as command text, saving and restoring. Saved copies live at file level, so a save
 * has to come before a test, an echo or a restore means anything. Scalars, state frequencies and
 * rate matrices each have one shared handler, and thin public functions choose the kind. The word
 * "previous" copies estimates held by the default model or by ml. A non-zero result from a read
 * stands for an error.
 */
#include "src/common/models/ml_options.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/partitions.h"
#include "src/common/data/site_patterns.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_list.h"
#include "src/common/models/aa_models.h"
#include "zek/base/memory.h"
#include "zek/base/strings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"

// Consulted when values are echoed: a set flag makes the echo print "previous" and take the value
// from the default model again, in place of the numbers.
MLPreviousChosen mlPreviousChosen;

// ---- apply functions ----------------------------------------------------------

int checkNGammaCat(CmdParam* param) {
    // A refused count is replaced with the saved one, so ml.ncat does not keep a value of 1 or
    // less.
    if (ml.ncat <= 1) {
        ml.ncat = param->savedValue.i32;
        return errorMsg(826, "Number of rate categories for discrete gamma distribution ('NCat') must be "
                             "greater than 1.");
    }
    // Prepared likelihood data depend on the number of categories, so a real change makes them
    // stale; typing the same number again does not.
    if (cmdParamChanged(param)) invalidateMLprep();
    return 0;
}

// Serves any option whose variable is an int32_t. The cast is not checked, so the option table
// must not attach it to another type.
int checkNotNegativeInt(CmdParam* param) {
    if (!cmdParamChanged(param)) return 0; // only what was typed is checked
    const int32_t v = *static_cast<const int32_t*>(param->variable);
    if (v >= 0) return 0;
    return errorMsg(0, "The value of '%s' must not be negative (%d was given).", param->keyword, int(v));
}

// Needs a variable of type double. Zero is refused, and so is NaN, because the test asks for v > 0
// and not for the opposite.
int checkPositiveReal(CmdParam* param) {
    if (!cmdParamChanged(param)) return 0; // only what was typed is checked
    const double v = *static_cast<const double*>(param->variable);
    if (v > 0.0) return 0;
    return errorMsg(0, "The value of '%s' must be greater than 0 (%g was given).", param->keyword, v);
}

// Like checkPositiveReal but with 0 allowed.
int checkNotNegativeReal(CmdParam* param) {
    if (!cmdParamChanged(param)) return 0; // only what was typed is checked
    const double v = *static_cast<const double*>(param->variable);
    if (v >= 0.0) return 0;
    return errorMsg(0, "The value of '%s' must not be negative (%g was given).", param->keyword, v);
}

// Accepts values above 0 up to and including 500. Both direct callers and checkScalar rely on this
// one range.
int checkGammaShape(double shape) {
    if (shape <= 0.0) return errorMsg(805, "Gamma shape parameter must be greater than 0.");
    if (shape > 500.0) return errorMsg(806, "Gamma shape parameter exceeds maximum allowed (=%.0f)", 500.0);
    return 0;
}

// Applies the limit of checkNGammaCat to a number handed in by the caller; nothing is stored or
// put back.
int checkNRateCategs(unsigned n) {
    if (n <= 1)
        return errorMsg(826, "Number of rate categories for discrete gamma distribution ('NCat') must be "
                             "greater than 1.");
    return 0;
}

namespace {

constexpr const char* kNumericHint = "Make sure that the set of numeric values is enclosed in parentheses.";
constexpr int kShortToken = 16; // tokens of at most 15 characters
constexpr int kLongToken = 128; // tokens of at most 127 characters
constexpr int kMaxKStates = 64;
// One entry for each unordered pair of states: 64 * 63 / 2 = 2016. The saved copies of rates and
// classes have this size, so matrices made here must not go beyond 64 states.
constexpr int kMaxPairs = kMaxKStates * (kMaxKStates - 1) / 2;

// One value token: a number or a word.  '+' and '-' belong to the token (so
// that "1e-5" stays whole).  0, or 1 at the end of the input.
int readValueToken(char* token, int size) {
    return readSpecialToken(token, size, nullptr, getNumericPunct(), nullptr, 0) < 0 ? 1 : 0;
}

// One element of a parenthesised list: ends at white space, a double quote,
// a semicolon, a slash or a parenthesis.
int readListToken(char* token, int size) {
    return readSpecialToken(token, size, nullptr, "\";/()", nullptr, 0) < 0 ? 1 : 0;
}

// A leading sign does not count as numeric. That matters little, since the answer just decides
// whether the hint about parentheses is shown.
bool startsNumeric(const char* token) {
    return (token[0] >= '0' && token[0] <= '9') || token[0] == '.';
}

// A wrong value that begins like a number often comes from a list typed without its parentheses,
// so the hint is added in that case.
int badValue(const char* keyword, const char* token) {
    return errMsgBadParamValue(keyword, token, startsNumeric(token) ? kNumericHint : nullptr);
}

// Null when no data are active or the active data hold no characters, so callers need one test for
// both.
const DataInfo* dataWithChars() {
    DataInfo* data = activeDataInfo();
    return data != nullptr && (data->blockFlags & kDataHasChars) ? data : nullptr;
}

// Stores the pointer and not a copy, so the text must outlive the call: a literal or the shared
// default string will do, a local buffer will not.
void setText(void* arg, const char* text) {
    if (arg != nullptr) *static_cast<const char**>(arg) = text;
}

// One option of a command equivalent: " keyword=value".
void echoValue(const CmdParam* param, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats the value first, into at most 4095 characters, and then prints it behind the keyword
// with a leading blank, so that several options can follow one another on a line.
void echoValue(const CmdParam* param, const char* format, ...) {
    char value[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(value, sizeof value, format, args);
    va_end(args);
    myprintf(" %s=%s", param->keyword, value);
}

// Values as a parenthesised list, each at full precision.
const char* valueList(const double* values, int n, char* buffer, size_t size) {
    size_t used = 0;
    buffer[used++] = '(';
    // A number takes at most 17 characters in this format, so the 32 kept free by the loop test
    // cover it, a blank and the closing parenthesis. Values 1 and 2.5 give "(1 2.5)"; none give
    // "()".
    for (int i = 0; i < n && used + 32 < size; ++i)
        used += size_t(std::snprintf(buffer + used, size - used, i + 1 < n ? "%.10g " : "%.10g", values[i]));
    std::snprintf(buffer + used, size - used, ")");
    return buffer;
}

// The order AC, AG, AT, CG, CT, GT is the upper triangle row by row for states A, C, G, T. The
// setter and the two class functions use the same order, and so do the lists users type.
void getDnaRates(double r[6]) {
    r[0] = ml.rAC, r[1] = ml.rAG, r[2] = ml.rAT, r[3] = ml.rCG, r[4] = ml.rCT, r[5] = ml.rGT;
}
void setDnaRates(const double r[6]) {
    ml.rAC = r[0], ml.rAG = r[1], ml.rAT = r[2], ml.rCG = r[3], ml.rCT = r[4], ml.rGT = r[5];
}
void getDnaClasses(int32_t c[6]) {
    c[0] = ml.cAC, c[1] = ml.cAG, c[2] = ml.cAT, c[3] = ml.cCG, c[4] = ml.cCT, c[5] = ml.cGT;
}
void setDnaClasses(const int32_t c[6]) {
    ml.cAC = c[0], ml.cAG = c[1], ml.cAT = c[2], ml.cCG = c[3], ml.cCT = c[4], ml.cGT = c[5];
}

// ---- number-or-word scalars: tratio, shape, pinvar ----------------------------

struct ScalarOption {
    // The pointers lead into ml, and the saved pair beside them is what a value is compared with
    // and restored from. This lets one handler serve three options.
    double* user;
    bool* estimate;
    double savedUser;
    bool savedEstimate;
};

enum ScalarKind { kScalarTratio, kScalarShape, kScalarPinvar };

// The saved values stay at 0 and false until the first save message.
ScalarOption gTratio{&ml.userTratio, &ml.estTratio, 0, false};
ScalarOption gShape{&ml.userGammaShape, &ml.estGammaShape, 0, false};
ScalarOption gPinvar{&ml.userPInvar, &ml.estPInvar, 0, false};

// Checks a typed number before it is stored: tratio above 0, shape above 0 and at most 500, pinvar
// from 0 to just below 1. A pinvar of 1 would leave no sites free to vary.
int checkScalar(ScalarKind kind, double x) {
    switch (kind) {
    case kScalarTratio:
        // A ratio of 0 would leave no transitions; it is refused although
        // the message speaks of "nonnegative".
        if (x <= 0.0) return errorMsg(832, "The ti/tv ratio ('TRatio') must be nonnegative.");
        return 0;
    case kScalarShape:
        return checkGammaShape(x);
    case kScalarPinvar:
        if (x < 0.0 || x >= 1.0)
            return errorMsg(818,
                            "Proportion of invariable sites ('PInvar') must be greater than or equal to 0 "
                            "and less than 1.");
        return 0;
    }
    return 0;
}

// Returns the last estimate held by the default model. A negative result means there is none,
// either because no model exists or because the model's field is itself negative.
double previousScalar(ScalarKind kind) {
    const Model* m = getDefaultModel();
    if (m == nullptr) return -1.0;
    return kind == kScalarTratio ? m->prevEstTratio : kind == kScalarShape ? m->prevEstShape : m->prevEstPinv;
}

bool previousChosen(ScalarKind kind) {
    return kind == kScalarTratio  ? mlPreviousChosen.tratio
           : kind == kScalarShape ? mlPreviousChosen.shape
                                  : mlPreviousChosen.pinvar;
}

// Reports the missing estimate in the words of the option concerned and passes back the error
// result.
int noPrevious(ScalarKind kind) {
    switch (kind) {
    case kScalarTratio:
        return errorMsg(836, "No \"previous\" value is available for the ti/tv ratio.");
    case kScalarShape:
        return errorMsg(837, "No \"previous\" value is available for the gamma shape.");
    case kScalarPinvar:
        return errorMsg(838, "No \"previous\" value is available for the invariant-sites proportion.");
    }
    return 1;
}

// Does the work of getTratio, getShape and getLikePinv. A value has two parts, a number and an
// estimate flag; a number or "previous" clears the flag, while "estimate" sets it and leaves the
// number alone.
int scalarHandler(int message, CmdParam* param, void* arg, ScalarOption& opt, ScalarKind kind) {
    switch (message) {
    case kParamMsgRead: {
        char token[kShortToken];
        if (readValueToken(token, sizeof token) != 0) return 1;
        double x = 0;
        // A token is tried as a number first and as a word if that fails. The check comes before
        // the assignment, so a number out of range changes neither part.
        if (stringToDouble(token, &x) == 0) {
            if (checkScalar(kind, x) != 0) return 1;
            *opt.user = x;
            *opt.estimate = false;
            return 0;
        }
        // The result is the position in the list of words: 0 for estimate, 1 for previous,
        // negative for no match.
        const int which = paramValueNum("estimate\0previous\0", token);
        if (which == 0) {
            *opt.estimate = true;
            return 0;
        }
        if (which == 1) {
            // The estimate is copied now, so later optimisation does not alter the user value by
            // itself.
            const double prev = previousScalar(kind);
            if (prev < 0.0) return noPrevious(kind);
            *opt.user = prev;
            *opt.estimate = false;
            return 0;
        }
        return badValue(param->keyword, token);
    }
    case kParamMsgText:
        if (*opt.estimate)
            setText(arg, "estimate");
        else if (kind == kScalarTratio)
            setText(arg, makeCurDefaultString("%.6g", opt.savedUser));
        else
            setText(arg, makeCurDefaultString("%.10g", *opt.user));
        return 0;
    case kParamMsgValueList:
        strcpy_n(cmdOpt.scratch, "<real-value>|estimate|previous", sizeof cmdOpt.scratch);
        return 0;
    case kParamMsgChanged:
        // Exact comparison of doubles works here because the saved number is a plain copy and not
        // a recomputed one.
        return *opt.user != opt.savedUser || *opt.estimate != opt.savedEstimate;
    case kParamMsgEcho:
        if (*opt.user == opt.savedUser && *opt.estimate == opt.savedEstimate) return 0;
        // The flag comes first, then "previous", for which the number is taken from the model
        // again, and a plain number last. Ten significant digits are printed for it.
        if (*opt.estimate) {
            echoValue(param, "estimate");
        } else if (previousChosen(kind) && previousScalar(kind) >= 0.0) {
            *opt.user = previousScalar(kind);
            echoValue(param, "previous");
        } else {
            echoValue(param, "%.10g", *opt.user);
        }
        return 0;
    case kParamMsgSave:
        opt.savedUser = *opt.user;
        opt.savedEstimate = *opt.estimate;
        return 0;
    case kParamMsgRestore:
        *opt.user = opt.savedUser;
        *opt.estimate = opt.savedEstimate;
        return 0;
    default:
        return 0;
    }
}

// ---- state frequencies ----------------------------------------------------------

enum FreqKind { kFreqNuc = 0, kFreqAA = 1, kFreqGen = 2 };

// One copy for each kind of data, indexed by FreqKind. The arrays have room for the largest number
// of states, and the nucleotide and amino-acid kinds use the front part.
struct FreqSaved {
    int32_t mode;
    double values[kMaxKStates];
};
FreqSaved gFreqSaved[3];

// Number of states a frequency list refers to: 20 for amino acids, 4 or 2 for nucleotides, and the
// number of symbols, at most 64, for general data. 0 means that no general data are present, and
// callers then choose a fallback.
int freqStateCount(FreqKind kind) {
    if (kind == kFreqAA) return 20;
    DataInfo* data = activeDataInfo();
    if (kind == kFreqNuc) {
        if (data == nullptr || !(data->blockFlags & kDataHasChars) || !(data->blockFlags & kDataIsNucleotide))
            return 4;
        // Patterns that are already prepared decide the count; before that it follows from whether
        // the data are coded as purines and pyrimidines, which leaves two states.
        const SitePatternData* group = activeModelGroup();
        if (group != nullptr && group->sitePatValid && group->nStates > 0) return group->nStates;
        return isRYCoding(data) ? 2 : 4;
    }
    if (data != nullptr && (data->blockFlags & kDataHasChars) && data->nsym > 0)
        return static_cast<int>(data->nsym < kMaxKStates ? data->nsym : kMaxKStates);
    return 0;
}

// Reads "( v1 v2 ... )" after its "(": up to n values into values.  0, or 1
// after an error.
int readFreqList(int n, double* values) {
    // Values are collected here and copied out at the very end, so a list that fails half way
    // leaves the caller's frequencies as they were.
    double read[kMaxKStates];
    int count = 0;
    char token[kLongToken];
    bool closed = false;
    // Two forms are accepted: n - 1 values with the last one implied, or all n. The loop ends at
    // ")" in the first form and after n values in the second, with the parenthesis still to be
    // read.
    while (count < n) {
        if (readListToken(token, sizeof token) != 0) return 1;
        if (std::strcmp(token, ")") == 0) {
            if (count < n - 1)
                return errorMsg(206,
                                "Unexpected right parenthesis.\tIt is possible that this is a downstream "
                                "effect of an earlier formatting mistake.");
            closed = true;
            break;
        }
        double v = 0;
        // A frequency of 1 is refused because it would leave nothing for the other states; 0 is
        // allowed.
        if (stringToDouble(token, &v) != 0 || v < 0.0 || v >= 1.0)
            return errorMsg(848, "Base frequency \"%s\" is not valid.", token);
        read[count++] = v;
    }
    double sum = 0;
    for (int i = 0; i < count; ++i)
        sum += read[i];
    constexpr const char* k834 =
        "User-input state frequencies are invalid.\tIf the number of frequencies supplied "
        "is one less than the number of possible states, the frequencies must sum must "
        "be less than 1.";
    // With four states, "(0.1 0.2 0.3)" gives the last one 1 - 0.6 = 0.4. A sum of 1 or more
    // leaves no positive share for it.
    if (closed) {
        if (sum >= 1.0) return errorMsg(834, "%s", k834);
        read[n - 1] = 1.0 - sum;
    } else {
        if (readListToken(token, sizeof token) != 0) return 1;
        if (std::strcmp(token, ")") != 0)
            return errorMsg(205,
                            "Expecting right parenthesis (')') found \"%s\".\tIt is possible that this is "
                            "a downstream effect of an earlier formatting mistake.",
                            token);
        // A full list may miss 1 by up to 0.001 to allow for rounded input. A sum of 0.9995 passes
        // and the values are divided by it, so they add up to 1; a sum of 0.998 is refused.
        if (std::fabs(sum - 1.0) > 0.001) {
            // Message 834 is also used for the short form above, so the extra explanation is set
            // for this one call and cleared again straight after it.
            setErrorExplanation(834, "State frequencies must sum to 1.");
            errorMsg(834, "%s", k834);
            clearErrorExplanation(834);
            return 1;
        }
        for (int i = 0; i < n; ++i)
            read[i] /= sum;
    }
    std::memcpy(values, read, sizeof(double) * static_cast<size_t>(n));
    return 0;
}

// Gives a word for the named modes and the numbers for any other. For two and four states the last
// frequency is left out, since it follows from the others.
const char* freqText(int mode, const double* values, int n) {
    switch (mode) {
    case kFreqEmpirical:
        return "empirical";
    case kFreqEqual:
        return "equal";
    case kFreqEstimate:
        return "estimate";
    case kFreqIntrinsic:
        return "intrinsic";
    default:
        break;
    }
    if (n == 2) return makeCurDefaultString("(%.6g)", values[0]);
    if (n == 4) return makeCurDefaultString("(%.6g %.6g %.6g)", values[0], values[1], values[2]);
    const char* fmt = n == 20 ? "%.2g" : "%.6g";
    // The list grows piece by piece in the shared default string, and the last call returns the
    // whole of it. With n = 0 the loop adds nothing, so the return line has to supply the closing
    // parenthesis.
    makeCurDefaultString("(");
    for (int i = 0; i < n; ++i) {
        printfToDefaultString(fmt, values[i]);
        printfToDefaultString(i + 1 < n ? " " : ")");
    }
    return printfToDefaultString("%s", n == 0 ? ")" : "");
}

// Does the work of the three frequency options. A positive n is a fixed number of states; 0 stands
// for general data, whose count is looked up. The mode and the values are stored apart, so a
// change to a named mode leaves the numbers in place.
int readStateFreqOption(int message, CmdParam* param, void* arg, int n, int32_t* mode, const char* name,
                        double* freqs, FreqKind kind) {
    FreqSaved& saved = gFreqSaved[kind];
    // stored is how much of the array is reset, saved and restored, while used is how many values
    // are read, shown and compared. They differ for general data, where the array has 64 entries
    // and the data may have fewer states.
    const int stored = n == 0 ? kMaxKStates : n;
    const int used = n == 0 ? freqStateCount(kFreqGen) : n;
    switch (message) {
    case kParamMsgRead: {
        char token[kShortToken];
        if (readValueToken(token, sizeof token) != 0) return 1;
        if (token[0] == '(') {
            // Without data to tell the number of states, four are assumed.
            const int count = used > 0 ? used : 4;
            if (readFreqList(count, freqs) != 0) return 1;
            // Frequencies of 0 may leave states out, but not all but one:
            // the data of every other state would be impossible.
            for (int i = 0; i < count; ++i)
                if (freqs[i] >= 1.0)
                    return errorMsg(834,
                                    "User-input state frequencies are invalid.\tAt least two states must "
                                    "have frequencies above 0.");
            *mode = kFreqUser;
            return 0;
        }
        // The positions of the first three words are stored directly as the mode, so their order
        // is tied to the constants. Position 3, previous, and position 4, intrinsic, are handled
        // separately, and just amino acids offer the latter.
        const char* names = kind == kFreqAA ? "empirical\0equal\0estimate\0previous\0intrinsic\0"
                                            : "empirical\0equal\0estimate\0previous\0";
        const int which = paramValueNum(names, token);
        // -2 marks an abbreviation that fits more than one word, which gets a message of its own;
        // other negative results mean that no word fits.
        if (which == -2)
            return errorMsg(142,
                            "Abbreviation \"%s\" for %s value is ambiguous.\tYou should type enough of the "
                            "value string to distinguish it from other possible values.",
                            token, name);
        if (which < 0) return badValue(name, token);
        if (which == 3) {
            const Model* m = getDefaultModel();
            const int count = used > 0 ? used : 4;
            // A negative first entry marks estimates that were not made. The state count must
            // match as well, because exactly count values are copied.
            if (m == nullptr || m->prevEstFreqs == nullptr || m->prevEstFreqs[0] < 0.0 ||
                static_cast<int>(m->nStates) != count)
                return errorMsg(841, "No \"previous\" base frequencies are available.");
            std::memcpy(freqs, m->prevEstFreqs, sizeof(double) * static_cast<size_t>(count));
            *mode = kFreqUser;
            return 0;
        }
        *mode = which == 4 ? kFreqIntrinsic : which;
        return 0;
    }
    case kParamMsgText:
        setText(arg, freqText(saved.mode, saved.values, used > 0 ? used : 4));
        return 0;
    case kParamMsgFactory: {
        // The numbers start out equal, 1 / count each, with zeros behind them; general data get
        // 0.25 four times and then 60 zeros. The mode is empirical, so these numbers wait until a
        // user mode needs them.
        const int count = n == 0 ? 4 : n;
        for (int i = 0; i < stored; ++i)
            freqs[i] = i < count ? 1.0 / count : 0.0;
        *mode = kFreqEmpirical;
        return 0;
    }
    case kParamMsgValueList: {
        const char* syntax = "empirical|equal|estimate|previous|(<list>)";
        if (kind == kFreqAA) {
            syntax = "empirical|equal|estimate|previous|(<list>)|Intrinsic";
        } else if (kind == kFreqNuc) {
            const DataInfo* data = dataWithChars();
            // Data coded as purines and pyrimidines have two states, so the syntax asks for a
            // single frequency there.
            syntax = data != nullptr && (data->blockFlags & kDataIsNucleotide) &&
                             isRYCoding(const_cast<DataInfo*>(data))
                         ? "empirical|equal|estimate|previous|(<frqA+frqG>)"
                         : "empirical|equal|estimate|previous|(<frqA><frqC><frqG>)";
        }
        strcpy_n(cmdOpt.scratch, syntax, sizeof cmdOpt.scratch);
        return 0;
    }
    case kParamMsgChanged:
    // Both messages need the same comparison. A test for change returns its outcome, and an echo
    // goes on to print when there is a difference.
    case kParamMsgEcho: {
        bool changed = *mode != saved.mode;
        // Just the values in use are compared, so entries behind the last state cannot make an
        // option look changed.
        for (int i = 0; i < (used > 0 ? used : 4); ++i)
            changed = changed || freqs[i] != saved.values[i];
        if (message == kParamMsgChanged || !changed) return changed ? 1 : 0;
        // Indexed by mode. Index 3 has no word because reading turns "previous" into user values.
        static const char* const kModes[] = {"empirical", "equal", "estimate", nullptr, "intrinsic"};
        const int count = used > 0 ? used : 4;
        const Model* m = getDefaultModel();
        if (*mode == kFreqUser && kind == kFreqNuc && mlPreviousChosen.baseFreq && m != nullptr &&
            m->prevEstFreqs != nullptr && m->prevEstFreqs[0] >= 0.0 && int(m->nStates) == count) {
            // The values are fetched again, so that ml holds the model's estimates which the word
            // stands for.
            std::memcpy(freqs, m->prevEstFreqs, sizeof(double) * size_t(count));
            echoValue(param, "previous");
        } else if (*mode == kFreqUser || *mode < 0 || *mode > kFreqIntrinsic) {
            char list[4096];
            // One value fewer than there are states is printed. This is the short form that
            // readFreqList completes, so the echoed text can be read back.
            echoValue(param, "%s", valueList(freqs, count - 1, list, sizeof list));
        } else {
            echoValue(param, "%s", kModes[*mode]);
        }
        return 0;
    }
    case kParamMsgSave:
        saved.mode = *mode;
        // Saves the whole stored range and not just the part in use, because the number of states
        // may be different by the time of the restore.
        std::memcpy(saved.values, freqs, sizeof(double) * static_cast<size_t>(stored));
        return 0;
    case kParamMsgRestore:
        *mode = saved.mode;
        std::memcpy(freqs, saved.values, sizeof(double) * static_cast<size_t>(stored));
        return 0;
    default:
        return 0;
    }
}

// ---- rate matrices ---------------------------------------------------------------

enum RmatKind { kRmatDna = 0, kRmatAA = 1, kRmatGen = 2 };

// One copy for each kind of matrix. hasValues records whether rates existed and fitted when they
// were saved; without it, a restore could write numbers that were not saved.
struct RmatSaved {
    bool estimate;
    int32_t type;
    bool hasValues;
    double values[kMaxPairs];
};
RmatSaved gRmatSaved[3];

// Reads "( r1 r2 ... )" after its "(": m rates, normalised so that the last
// is 1.  0, or 1 after an error.
int readRateList(int m, double* rates) {
    // The buffer comes from the heap, so errors below set result and leave the loop instead of
    // returning; every path after this then passes the release at the end.
    double* read = allocArrayOf<double>(static_cast<uint32_t>(m));
    if (read == nullptr) return 1;
    int count = 0;
    char token[kLongToken];
    bool closed = false;
    int result = 0;
    while (count < m) {
        if (readListToken(token, sizeof token) != 0) {
            result = 1;
            break;
        }
        if (std::strcmp(token, ")") == 0) {
            // As with frequencies, the last rate may be left out, but no more than that.
            if (count < m - 1) {
                result =
                    errorMsg(206, "Unexpected right parenthesis.\tIt is possible that this is a downstream "
                                  "effect of an earlier formatting mistake.");
                break;
            }
            closed = true;
            break;
        }
        double v = 0;
        // Zero is a valid rate, as a kind of change may be ruled out; negative numbers are not.
        if (stringToDouble(token, &v) != 0 || v < 0.0) {
            result = errorMsg(847, "Rate-matrix parameter \"%s\" is not valid.", token);
            break;
        }
        read[count++] = v;
    }
    if (result == 0) {
        if (closed) {
            // In the short form the missing rate is the reference: "(1 2 1 1 2)" becomes 1 2 1 1 2
            // 1.
            read[m - 1] = 1.0;
        } else if (readListToken(token, sizeof token) != 0) {
            result = 1;
        } else if (std::strcmp(token, ")") != 0) {
            result = errorMsg(205,
                              "Expecting right parenthesis (')') found \"%s\".\tIt is possible that this "
                              "is a downstream effect of an earlier formatting mistake.",
                              token);
        } else if (read[m - 1] == 0.0) {
            // The rates are scaled so that the last is 1: a last rate of 0
            // cannot be the reference.
            result = errorMsg(847, "Rate-matrix parameter \"%s\" is not valid.", "0");
        } else if (read[m - 1] != 1.0) {
            // The divisor is copied first because the loop also divides the last entry. A full
            // list "(2 4 2 2 4 2)" becomes 1 2 1 1 2 1, the same matrix as in the short form.
            const double last = read[m - 1];
            for (int i = 0; i < m; ++i)
                read[i] /= last;
        }
    }
    // The caller's rates change at this point or not at all.
    if (result == 0) std::memcpy(rates, read, sizeof(double) * static_cast<size_t>(m));
    deallocArray(read);
    return result;
}

// Number of symbols in the active data, limited to 64 so that pairs fit the saved arrays, or 0
// without character data.
int genStateCount() {
    const DataInfo* data = dataWithChars();
    if (data == nullptr) return 0;
    return static_cast<int>(data->nsym < kMaxKStates ? data->nsym : kMaxKStates);
}

// The k-state arrays of `ml` for n states (allocated on first use, rebuilt
// for another state count).  0, or 1 on memory failure.
int ensureGenArrays(int n) {
    // Fewer than two states have no pair, so this counts as failure and leaves the arrays
    // untouched.
    if (n < 2) return 1;
    // For the same number of states the arrays are kept, and with them the rates and classes the
    // user has set.
    if (ml.genRmatrixStates == n && ml.genRmatrix != nullptr && ml.genRclass != nullptr) return 0;
    const size_t m = static_cast<size_t>(n) * static_cast<size_t>(n - 1) / 2;
    auto* rates = allocArrayOf<double>(static_cast<uint32_t>(m));
    auto* classes = allocArrayOf<int32_t>(static_cast<uint32_t>(m));
    // Both new arrays must exist before an old one is released, so running out of memory leaves ml
    // consistent.
    if (rates == nullptr || classes == nullptr) {
        deallocArray(rates);
        deallocArray(classes);
        return 1;
    }
    // Rates start equal and each pair has a class of its own: four states give rates of 1 and
    // classes 0 to 5.
    for (size_t i = 0; i < m; ++i) {
        rates[i] = 1.0;
        classes[i] = static_cast<int32_t>(i);
    }
    deallocArray(ml.genRmatrix);
    deallocArray(ml.genRclass);
    ml.genRmatrix = rates;
    ml.genRclass = classes;
    // The count must change together with the arrays, since other functions work out the array
    // length from it.
    ml.genRmatrixStates = n;
    return 0;
}

// Creates the 20 * 19 / 2 = 190 amino-acid rates on first use, all equal. Later calls leave
// existing values alone.
int ensureAAArray() {
    if (ml.aaRMatrix != nullptr) return 0;
    ml.aaRMatrix = allocArrayOf<double>(190);
    if (ml.aaRMatrix == nullptr) return 1;
    for (int i = 0; i < 190; ++i)
        ml.aaRMatrix[i] = 1.0;
    return 0;
}

// Rate count, current rates (null when none are held) and the estimate flag
// and type of a matrix option.
struct RmatTarget {
    int m;
    double* rates;
    bool* estimate;
    // Null for DNA, which has no named matrices, so code that touches the type has to test it
    // first.
    int32_t* type;
};

// DNA rates are six separate fields of ml, so they are copied into the caller's dna buffer. That
// buffer must live as long as the result, and changes made in it count once setDnaRates writes
// them back. The other kinds point straight into ml.
RmatTarget rmatTarget(RmatKind kind, double* dna) {
    switch (kind) {
    case kRmatDna:
        getDnaRates(dna);
        return {6, dna, &ml.estRmatrixDna, nullptr};
    case kRmatAA:
        return {190, ml.aaRMatrix, &ml.estRmatrixAA, &ml.aaRMatrixType};
    case kRmatGen: {
        // With no k-state arrays yet the count is 0, and so is the number of pairs; the rates
        // pointer is then null.
        const int n = ml.genRmatrixStates;
        return {n * (n - 1) / 2, ml.genRmatrix, &ml.estRmatrixKst, &ml.genRMatrixType};
    }
    }
    return {0, nullptr, nullptr, nullptr};
}

// Does the work of the three matrix options. rmatTarget hides where the rates live, so most steps
// are the same for all kinds; what remains special is the write-back for DNA and the matrix types
// of the other two.
int readRmatrix(int message, CmdParam* param, void* arg, RmatKind kind) {
    RmatSaved& saved = gRmatSaved[kind];
    double dna[6];
    switch (message) {
    case kParamMsgRead: {
        char token[kShortToken];
        if (readValueToken(token, sizeof token) != 0) return 1;
        // The arrays of the amino-acid and k-state matrices exist once data
        // of their kind are present.
        if (kind == kRmatAA && dataWithChars() != nullptr && ensureAAArray() != 0) return 1;
        if (kind == kRmatGen && genStateCount() >= 2 && ensureGenArrays(genStateCount()) != 0) return 1;
        // The target is taken after the arrays are made, because ensureGenArrays may replace them
        // and an earlier pointer would then refer to released memory.
        RmatTarget t = rmatTarget(kind, dna);
        if (token[0] == '(') {
            // Without data of the right kind there are no arrays to fill, and a list cannot be
            // accepted.
            if (t.rates == nullptr || t.m < 1)
                return errorMsg(847, "Rate-matrix parameter \"%s\" is not valid.", token);
            if (readRateList(t.m, t.rates) != 0) return 1;
            if (kind == kRmatDna) setDnaRates(dna);
            *t.estimate = false;
            if (t.type != nullptr) *t.type = kRMatrixUser;
            return 0;
        }
        // The words are tried one at a time, so "estimate" and "previous" take precedence over the
        // names of amino-acid matrices that follow.
        if (paramValueNum("estimate\0", token) == 0) {
            *t.estimate = true;
            if (t.type != nullptr) *t.type = kRMatrixEstimate;
            return 0;
        }
        if (paramValueNum("previous\0", token) == 0) {
            const Model* m = getDefaultModel();
            // The first rate must be above 0 to count as an estimate, a test that NaN fails too.
            // The model's number of pairs must equal that of the target, since that many rates are
            // copied.
            if (m == nullptr || m->prevEstRmatrix == nullptr || !(m->prevEstRmatrix[0] > 0.0) ||
                t.rates == nullptr || m->rmatrix == nullptr ||
                static_cast<int>(m->nStates * (m->nStates - 1) / 2) != t.m)
                return errorMsg(840, "No \"previous\" R-matrix is available.");
            std::memcpy(t.rates, m->prevEstRmatrix, sizeof(double) * static_cast<size_t>(t.m));
            if (kind == kRmatDna) setDnaRates(dna);
            *t.estimate = false;
            if (t.type != nullptr) *t.type = kRMatrixUser;
            return 0;
        }
        if (kind == kRmatAA) {
            // The position in the list of names is itself the matrix type. The rates array is left
            // alone, so earlier user rates remain in it.
            const int k = paramValueNum(aaPredefRmatrixString, token);
            if (k >= 0) {
                *t.type = k;
                *t.estimate = false;
                return 0;
            }
        }
        if (kind == kRmatGen && paramValueNum("OneST\0", token) == 0) {
            *t.type = 0;
            *t.estimate = false;
            return 0;
        }
        return badValue(param->keyword, token);
    }
    case kParamMsgText:
        // The text describes the saved state, not a value read since the last save.
        if (saved.estimate) {
            setText(arg, "estimate");
        } else if (kind == kRmatDna) {
            if (saved.hasValues)
                setText(arg, makeCurDefaultString("(%.10g %.10g %.10g %.10g %.10g)", saved.values[0],
                                                  saved.values[1], saved.values[2], saved.values[3],
                                                  saved.values[4]));
            else
                setText(arg, "(1 1 1 1 1)");
        } else if (kind == kRmatAA) {
            // A type outside the table of names stands for rates given by the user.
            setText(arg, saved.type >= 0 && saved.type < kNumAAMatrixChoices
                             ? enumValue(aaPredefRmatrixString, saved.type)
                             : "user-specified");
        } else {
            setText(arg, saved.type == 0 ? "OneST" : "user-specified");
        }
        return 0;
    case kParamMsgValueList:
        strcpy_n(cmdOpt.scratch,
                 kind == kRmatDna  ? "(<rAC><rAG><rAT><rCG><rCT>)|estimate|previous"
                 : kind == kRmatAA ? aaRMatrixSyntax()
                                   : "(<r01><r02>...)|estimate|previous|oneST",
                 sizeof cmdOpt.scratch);
        return 0;
    case kParamMsgChanged: {
        RmatTarget t = rmatTarget(kind, dna);
        if (*t.estimate != saved.estimate) return 1;
        if (t.type != nullptr && *t.type != saved.type) return 1;
        // Arrays that came into being after the save count as a change, even if nobody has typed a
        // rate.
        if ((t.rates != nullptr) != saved.hasValues) return 1;
        // The copy was made byte for byte, so a bytewise comparison is enough. The size test keeps
        // it within the saved array.
        if (t.rates != nullptr && t.m <= kMaxPairs &&
            std::memcmp(t.rates, saved.values, sizeof(double) * static_cast<size_t>(t.m)) != 0)
            return 1;
        return 0;
    }
    case kParamMsgEcho: {
        // Calls itself with the test for change, so that echo and test cannot come to different
        // answers.
        if (readRmatrix(kParamMsgChanged, param, arg, kind) == 0) return 0;
        RmatTarget t = rmatTarget(kind, dna);
        const Model* m = getDefaultModel();
        // Order of preference: estimate, previous for DNA, a named matrix, and the numbers last.
        if (*t.estimate) {
            echoValue(param, "estimate");
        } else if (kind == kRmatDna && mlPreviousChosen.rmatrix && m != nullptr &&
                   m->prevEstRmatrix != nullptr && m->prevEstRmatrix[0] > 0.0 && m->nStates == 4) {
            // The six estimates go through the local copy and then into the fields of ml, as for a
            // typed list.
            std::memcpy(t.rates, m->prevEstRmatrix, sizeof(double) * 6);
            setDnaRates(dna);
            echoValue(param, "previous");
        } else if (t.type != nullptr && *t.type >= 0 &&
                   *t.type < (kind == kRmatAA ? kNumAAMatrixChoices : 1)) {
            echoValue(param, "%s", kind == kRmatAA ? enumValue(aaPredefRmatrixString, *t.type) : "OneST");
        } else if (t.rates != nullptr) {
            char list[8192];
            // The last rate is not printed; readRateList puts 1 in its place when the text is read
            // back.
            echoValue(param, "%s", valueList(t.rates, t.m - 1, list, sizeof list));
        }
        return 0;
    }
    case kParamMsgSave: {
        RmatTarget t = rmatTarget(kind, dna);
        saved.estimate = *t.estimate;
        saved.type = t.type != nullptr ? *t.type : 0;
        // For kinds without arrays, or with more pairs than the copy holds, just the flag and the
        // type are saved.
        saved.hasValues = t.rates != nullptr && t.m <= kMaxPairs;
        if (saved.hasValues) std::memcpy(saved.values, t.rates, sizeof(double) * static_cast<size_t>(t.m));
        return 0;
    }
    case kParamMsgRestore: {
        RmatTarget t = rmatTarget(kind, dna);
        *t.estimate = saved.estimate;
        if (t.type != nullptr) *t.type = saved.type;
        // Rates go back if they were saved and there is still an array to take them. The flag and
        // the type are restored in either case.
        if (saved.hasValues && t.rates != nullptr) {
            std::memcpy(t.rates, saved.values, sizeof(double) * static_cast<size_t>(t.m));
            if (kind == kRmatDna) setDnaRates(dna);
        }
        return 0;
    }
    default:
        return 0;
    }
}

// ---- substitution classes ------------------------------------------------------

int32_t gDnaClassSaved[6];
// Classes of the k-state matrix at the last save, of which the first gGenClassSavedCount are
// valid.
int32_t gGenClassSaved[kMaxPairs];
// 0 means nothing is saved. Any other value must match the present number of pairs before a
// restore uses the array.
int gGenClassSavedCount = 0;

// Turns a letter of either case into a class counted from 0, so 'a' is 0 and 'f' is 5. Six
// nucleotide pairs need no more than six classes, hence the limit of 'f'. The digit 0 becomes -1,
// which the text functions write as 0 again.
int readClassLetter(int c, bool nucleotide, int32_t* cls) {
    const int lower = (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
    const int limit = nucleotide ? 'f' : 'z';
    if (lower >= 'a' && lower <= limit) {
        *cls = lower - 'a';
        return 0;
    }
    if (c == '0') {
        *cls = -1;
        return 0;
    }
    // A negative character means the end of the input and has no printable form, so the message
    // shows a blank.
    const int shown = c < 0 ? ' ' : c;
    if (nucleotide)
        return errorMsg(842,
                        "Invalid substitution-class specification: expecting an alphabetic character between "
                        "'a' and 'f', found '%c'.\tThe correct format is (c_AC c_AG c_AT c_CG c_CT c_GT), "
                        "where each c_XY isis a letter indicating the category to which each pair of states "
                        "is assigned; e.g., \"(a b a a c a)\" for the Tamura-Nei model.",
                        shown);
    return errorMsg(
        843,
        "Invalid substitution-class specification: expecting an alphabetic character, found "
        "'%c'.\tThe correct format is (c_01 c_02 ... ), where each c_XY is a letter indicating the "
        "category to which each pair of states is assigned.",
        shown);
}

// Reads the class vector after "=": m classes into classes.  0, or 1.
int readCustomClass(bool nucleotide, int32_t* classes, int m) {
    // Reads character by character, so "(a b a a c a)" and "(abaaca)" both give classes 0 1 0 0 2
    // 0.
    int c = readNextDarkChar(nullptr);
    if (c < 0) return 1;
    if (c != '(') {
        // A value that is no list is ignored (its token is skipped).
        putCharBack(c);
        char token[kShortToken];
        return readValueToken(token, sizeof token);
    }
    // Classes are collected here first, so a wrong letter or a missing parenthesis leaves the
    // caller's array unchanged. m must not exceed kMaxPairs.
    int32_t read[kMaxPairs];
    for (int i = 0; i < m; ++i) {
        c = readNextDarkChar(nullptr);
        if (readClassLetter(c, nucleotide, &read[i]) != 0) return 1;
    }
    c = readNextDarkChar(nullptr);
    if (c != ')')
        return errorMsg(205,
                        "Expecting right parenthesis (')') found \"%c\".\tIt is possible that this is a "
                        "downstream effect of an earlier formatting mistake.",
                        c < 0 ? ' ' : c);
    std::memcpy(classes, read, sizeof(int32_t) * static_cast<size_t>(m));
    return 0;
}

// The reverse of readCustomClass: classes 0 1 0 0 2 0 become "(abaaca)" within single quotes,
// built in the shared default string.
const char* classText(const int32_t* classes, int m) {
    makeCurDefaultString("'(");
    for (int i = 0; i < m; ++i)
        printfToDefaultString("%c", classes[i] < 0 ? '0' : char('a' + classes[i]));
    return printfToDefaultString(")'");
}

// ---- initBrLen, approxLim ------------------------------------------------------

int32_t gSavedBrLenMethod = 0;
double gSavedArbBrLen = 0;
bool gSavedAcctran = false;
double gSavedApproxLim = 0;
bool gSavedUseApproxLim = false;
double gSavedRateScaler = 0;
bool gSavedEstRateScaler = false;

// ---- siteRates -----------------------------------------------------------------

struct SiteRatesSaved {
    bool estSiteRates;
    bool usePrev;
    // These pointers record which objects were chosen. The objects themselves are not copied, so a
    // restore does not bring back their contents.
    NexObj* partition;
    NexObj* rateSet;
};
SiteRatesSaved gSiteRatesSaved;

} // namespace

// ---- the option functions --------------------------------------------------------

int getTratio(int message, CmdParam* param, void* arg) {
    return scalarHandler(message, param, arg, gTratio, kScalarTratio);
}

int getShape(int message, CmdParam* param, void* arg) {
    return scalarHandler(message, param, arg, gShape, kScalarShape);
}

int getLikePinv(int message, CmdParam* param, void* arg) {
    return scalarHandler(message, param, arg, gPinvar, kScalarPinvar);
}

// Handles a number together with an estimate flag, like the scalar options, but keeps its previous
// value in ml and not in the model. It has no echo of its own.
int getBranchLenScaler(int message, CmdParam* param, void* arg) {
    switch (message) {
    case kParamMsgRead: {
        char token[kShortToken];
        if (readValueToken(token, sizeof token) != 0) return 1;
        double x = 0;
        if (stringToDouble(token, &x) == 0) {
            // Written as a negated test so that NaN is refused as well as 0 and negative numbers.
            if (!(x > 0.0))
                return errorMsg(0, "The branch-length scaler ('gRateScale') must be greater than 0.");
            ml.userRateScaler = x;
            ml.estRateScaler = false;
            return 0;
        }
        const int which = paramValueNum("no\0estimate\0previous\0", token);
        // "no" ends the estimation and leaves the number as it was.
        if (which == 0) {
            ml.estRateScaler = false;
        } else if (which == 1) {
            ml.estRateScaler = true;
        } else if (which == 2) {
            // A negative value marks that no estimate has been made yet.
            if (ml.prevRateScaler < 0.0)
                return errorMsg(854, "No \"previous\" value is available for the ScaleBrlen parameter.");
            ml.userRateScaler = ml.prevRateScaler;
            ml.estRateScaler = false;
        } else {
            return badValue(param->keyword, token);
        }
        return 0;
    }
    case kParamMsgText:
        setText(arg, ml.estRateScaler ? "estimate" : makeCurDefaultString("%.6g", ml.userRateScaler));
        return 0;
    case kParamMsgValueList:
        strcpy_n(cmdOpt.scratch, "<real-value>|estimate|previous", sizeof cmdOpt.scratch);
        return 0;
    case kParamMsgChanged:
        return ml.userRateScaler != gSavedRateScaler || ml.estRateScaler != gSavedEstRateScaler;
    case kParamMsgSave:
        gSavedRateScaler = ml.userRateScaler;
        gSavedEstRateScaler = ml.estRateScaler;
        return 0;
    case kParamMsgRestore:
        ml.userRateScaler = gSavedRateScaler;
        ml.estRateScaler = gSavedEstRateScaler;
        return 0;
    default:
        return 0;
    }
}

// Chooses the source of site-specific rates: a partition whose rates are estimated, a rate set
// with given rates, or the estimates of the last optimisation. A name may follow after a colon;
// without one, the partition or rate set chosen earlier is used.
int getSiteRates(int message, CmdParam* param, void* arg) {
    switch (message) {
    case kParamMsgRead: {
        char token[kLongToken];
        if (readSpecialToken(token, sizeof token, nullptr, getNumericPunct(), nullptr, 0) < 0) return 1;
        const int which = paramValueNum("partition\0rateset\0previous\0", token);
        if (which < 0) return badValue(param->keyword, token);
        // Remembered so that a refused "previous" can put the flag back as it was.
        const bool wasEstimating = ml.estSiteRates;
        ml.estSiteRates = false;
        if (which == 2) {
            const Model* m = getDefaultModel();
            // Estimates need the rates, the partition they belong to and the flag that they are
            // current; any one missing makes them unusable.
            if (m == nullptr || m->prevEstSiteRates == nullptr || m->prevEstSiteRatePtn == nullptr ||
                !m->prevEstSiteRatesAvailable) {
                ml.estSiteRates = wasEstimating;
                return errorMsg(839,
                                "There are no \"previous\" site-specific rates available for model '%s'.\tTo "
                                "use this option, site-specific rates need to have been estimated in the "
                                "most recent likelihood optimization.",
                                m != nullptr ? m->name : "default");
            }
            ml.usePrevSiteRates = true;
            return 0;
        }
        ml.usePrevSiteRates = false;
        // The colon is looked at before it is taken, because without a name the next character
        // belongs to whatever follows the option.
        const int c = peekNextChar(nullptr);
        if (c == ':') {
            readNextDarkChar(nullptr);
            char name[kLongToken];
            if (readToken(name, sizeof name) < 0) return 1;
            if (which == 0) {
                NexObj* p = findMatchingCharPartition(name);
                if (p == nullptr)
                    return errorMsg(844, "Character partition \"%s\" has not been defined.", name);
                // Naming a partition drops the rate set, and naming a rate set drops the
                // partition, so that one source at a time is selected.
                ml.siteRatePartition = p;
                ml.siteRateSet = nullptr;
                ml.estSiteRates = true;
            } else {
                NexObj* r = findMatchingNexObj(name, getNexObjs()->rateSets);
                if (r == nullptr) return errorMsg(846, "Rate set \"%s\" is undefined.", name);
                ml.siteRateSet = r;
                ml.siteRatePartition = nullptr;
            }
            return 0;
        }
        if (which == 0) {
            // The bare word refers to an earlier choice, which has to exist.
            if (ml.siteRatePartition == nullptr)
                return errorMsg(829,
                                "No character-partition has been specified for site-specific rates.\tEither "
                                "change the setting for among-site rate variation, or define and specify a "
                                "character partition.");
            ml.estSiteRates = true;
        } else if (ml.siteRateSet == nullptr) {
            return errorMsg(830, "No rate-set has been specified for site-specific rates.\tEither change the "
                                 "setting for among-site rate variation, or define and specify a rate set.");
        }
        return 0;
    }
    case kParamMsgText:
        // The partition is shown while its rates are being estimated; a rate set comes next, and
        // previous estimates or nothing last.
        if (ml.estSiteRates && ml.siteRatePartition != nullptr)
            setText(arg, makeCurDefaultString("Partition:%s", ml.siteRatePartition->name));
        else if (ml.siteRateSet != nullptr)
            setText(arg, makeCurDefaultString("Rateset:%s", ml.siteRateSet->name));
        else
            setText(arg, ml.usePrevSiteRates ? "<previously-estimated>" : "(none)");
        return 0;
    case kParamMsgValueList:
        strcpy_n(cmdOpt.scratch, "partition[:<charpartition-name>]|rateset[:<rateset-name>]|previous",
                 sizeof cmdOpt.scratch);
        return 0;
    case kParamMsgChanged:
        return ml.estSiteRates != gSiteRatesSaved.estSiteRates ||
               ml.usePrevSiteRates != gSiteRatesSaved.usePrev ||
               ml.siteRatePartition != gSiteRatesSaved.partition || ml.siteRateSet != gSiteRatesSaved.rateSet;
    case kParamMsgEcho: {
        if (getSiteRates(kParamMsgChanged, param, arg) == 0) return 0;
        // Twice the length of a name token, because quoting can add characters to a name.
        char quoted[2 * kLongToken];
        if (ml.usePrevSiteRates)
            echoValue(param, "previous");
        else if (ml.estSiteRates && ml.siteRatePartition != nullptr)
            echoValue(param, "partition:%s",
                      nexusizeString(ml.siteRatePartition->name, quoted, sizeof quoted));
        else if (ml.siteRateSet != nullptr)
            echoValue(param, "rateset:%s", nexusizeString(ml.siteRateSet->name, quoted, sizeof quoted));
        return 0;
    }
    case kParamMsgSave:
        gSiteRatesSaved = {ml.estSiteRates, ml.usePrevSiteRates, ml.siteRatePartition, ml.siteRateSet};
        return 0;
    case kParamMsgRestore:
        ml.estSiteRates = gSiteRatesSaved.estSiteRates;
        ml.usePrevSiteRates = gSiteRatesSaved.usePrev;
        ml.siteRatePartition = gSiteRatesSaved.partition;
        ml.siteRateSet = gSiteRatesSaved.rateSet;
        return 0;
    default:
        return 0;
    }
}

// Sets the three flags for relative rates among model subsets. Reading and display are handled
// here; other messages fall through to the default and report no change.
int getModelRates(int message, CmdParam* param, void* arg) {
    switch (message) {
    case kParamMsgRead: {
        char token[kLongToken];
        if (readSpecialToken(token, sizeof token, nullptr, getNumericPunct(), nullptr, 0) < 0) return 1;
        const int which = paramValueNum("estimate\0previous\0equal\0", token);
        if (which < 0) return badValue(param->keyword, token);
        // The old flags tell whether the choice is new. Prepared data are thrown away on a real
        // switch to estimate or equal, and in each case for previous, whose rates may differ from
        // those used before.
        const bool wasEstimating = ml.estModelRates;
        const bool wasEqual = ml.equalModelRates;
        ml.estModelRates = false;
        ml.usePrevModelRates = false;
        if (which == 0) {
            ml.equalModelRates = false;
            ml.estModelRates = true;
            if (!wasEstimating) invalidateMLprep();
        } else if (which == 1) {
            ml.equalModelRates = false;
            if (!ml.prevModelRatesAvailable)
                return errorMsg(
                    0, "There are no \"previous\" model-subset rates available.\tTo use this option, "
                       "these rates need to have been estimated in the most recent likelihood "
                       "optimization.");
            ml.usePrevModelRates = true;
            invalidateMLprep();
        } else {
            ml.equalModelRates = true;
            if (!wasEqual) invalidateMLprep();
        }
        return 0;
    }
    case kParamMsgText:
        setText(arg, ml.estModelRates       ? "estimate"
                     : ml.usePrevModelRates ? "<previously-estimated>"
                                            : "(none)");
        return 0;
    case kParamMsgValueList:
        strcpy_n(cmdOpt.scratch, "estimate|previous|equal", sizeof cmdOpt.scratch);
        return 0;
    default:
        return 0;
    }
}

int readBaseFreqs(int message, CmdParam* param, void* arg) {
    if (message == kParamMsgRead) {
        // The kind of data is checked when a value is read. With no character data in memory the
        // option is accepted, so it can be set before data are loaded.
        const DataInfo* data = dataWithChars();
        if (data != nullptr && !(data->blockFlags & kDataIsNucleotide)) {
            errorMsg(0, "The 'baseFreq' option can only be used with nucleotide data.\t%s",
                     (data->blockFlags & kDataIsProtein)
                         ? "You should use the 'aaFreq' option for amino-acid data."
                         : "You should use the 'genFreq' option for \"standard\" (non-sequence) data.");
            return 1;
        }
    }
    // Reset, save and restore cover all four entries even when the data have two states; otherwise
    // the last two would be lost if the coding changed in between.
    const int n = message == kParamMsgFactory || message == kParamMsgSave || message == kParamMsgRestore
                      ? 4
                      : freqStateCount(kFreqNuc);
    return readStateFreqOption(message, param, arg, n, &ml.baseFreqMode, "BaseFreq", ml.baseFreq, kFreqNuc);
}

int readAAFreqs(int message, CmdParam* param, void* arg) {
    return readStateFreqOption(message, param, arg, 20, &ml.aaFreqMode, "AAFreq", ml.aaFreq, kFreqAA);
}

// Passes 0 as the number of states, which makes the handler look it up in the data.
int readKstateFreqs(int message, CmdParam* param, void* arg) {
    return readStateFreqOption(message, param, arg, 0, &ml.genFreqMode, "KStateFreq", ml.genFreq, kFreqGen);
}

int readRmatrixDna(int message, CmdParam* param, void* arg) {
    return readRmatrix(message, param, arg, kRmatDna);
}

int readRmatrixAA(int message, CmdParam* param, void* arg) {
    return readRmatrix(message, param, arg, kRmatAA);
}

int readRmatrixKst(int message, CmdParam* param, void* arg) {
    return readRmatrix(message, param, arg, kRmatGen);
}

int readSubstClassDna(int message, CmdParam* param, void* arg) {
    int32_t classes[6];
    switch (message) {
    case kParamMsgRead:
        // The present classes are loaded first because readCustomClass accepts a value that is no
        // list and leaves the array untouched; writing back an unfilled array would destroy the
        // setting.
        getDnaClasses(classes);
        if (readCustomClass(true, classes, 6) != 0) return 1;
        setDnaClasses(classes);
        return 0;
    case kParamMsgText:
        getDnaClasses(classes);
        setText(arg, classText(classes, 6));
        return 0;
    case kParamMsgValueList:
        strcpy_n(cmdOpt.scratch, "(<cAC><cAG><cAT><cCG><cCT><cGT>)", sizeof cmdOpt.scratch);
        return 0;
    case kParamMsgChanged:
        getDnaClasses(classes);
        return std::memcmp(classes, gDnaClassSaved, sizeof classes) != 0;
    case kParamMsgEcho: {
        getDnaClasses(classes);
        if (std::memcmp(classes, gDnaClassSaved, sizeof classes) == 0) return 0;
        // Six letters and the terminator. They are printed without blanks, as in "(abaaca)", a
        // form that readCustomClass takes.
        char letters[7];
        for (int i = 0; i < 6; ++i)
            letters[i] = classes[i] < 0 ? '0' : char('a' + classes[i]);
        letters[6] = '\0';
        echoValue(param, "(%s)", letters);
        return 0;
    }
    case kParamMsgSave:
        getDnaClasses(gDnaClassSaved);
        return 0;
    case kParamMsgRestore:
        setDnaClasses(gDnaClassSaved);
        return 0;
    default:
        return 0;
    }
}

int readSubstClassKst(int message, CmdParam*, void* arg) {
    // Pairs for the arrays as they stand on entry. Reading may rebuild them for another number of
    // states, so that case works out its own count from the data.
    const int m = ml.genRmatrixStates * (ml.genRmatrixStates - 1) / 2;
    switch (message) {
    case kParamMsgRead: {
        const int n = genStateCount();
        if (n < 2 || ensureGenArrays(n) != 0) {
            // Without data of two or more states there is no pair to class.
            char token[kLongToken];
            return readValueToken(token, sizeof token) != 0 ? 1 : 0;
        }
        return readCustomClass(false, ml.genRclass, n * (n - 1) / 2);
    }
    case kParamMsgText:
        setText(arg, ml.genRclass != nullptr ? classText(ml.genRclass, m) : "(none)");
        return 0;
    case kParamMsgValueList:
        strcpy_n(cmdOpt.scratch, "(<c01><c02>...)", sizeof cmdOpt.scratch);
        return 0;
    case kParamMsgChanged:
        // Another number of pairs is a change in itself, and testing it first keeps the comparison
        // within what was saved.
        return ml.genRclass != nullptr &&
               (m != gGenClassSavedCount ||
                std::memcmp(ml.genRclass, gGenClassSaved, sizeof(int32_t) * static_cast<size_t>(m)) != 0);
    case kParamMsgSave:
        // Without classes, or with too many of them, the count becomes 0, and a later restore then
        // does nothing.
        gGenClassSavedCount = ml.genRclass != nullptr && m <= kMaxPairs ? m : 0;
        if (gGenClassSavedCount > 0)
            std::memcpy(gGenClassSaved, ml.genRclass, sizeof(int32_t) * static_cast<size_t>(m));
        return 0;
    case kParamMsgRestore:
        // Classes saved for another number of states would belong to different pairs, so they are
        // not put back.
        if (ml.genRclass != nullptr && m == gGenClassSavedCount && m > 0)
            std::memcpy(ml.genRclass, gGenClassSaved, sizeof(int32_t) * static_cast<size_t>(m));
        return 0;
    default:
        return 0;
    }
}

// Chooses how branch lengths are started: a typed number gives all of them that length, and a word
// names a fitting method. A word leaves the stored number alone.
int getMLBranchLenMethod(int message, CmdParam* param, void* arg) {
    switch (message) {
    case kParamMsgRead: {
        char token[kShortToken];
        if (readValueToken(token, sizeof token) != 0) return 1;
        double x = 0;
        if (stringToDouble(token, &x) == 0) {
            if (x <= 0.0)
                return errorMsg(849, "Initial branch lengths must be greater than 0 for maximum-likelihood "
                                     "analysis.");
            ml.initArbBrLen = x;
            ml.initBrLenMethod = kInitBrLenArbitrary;
            return 0;
        }
        const int which = paramValueNum("parsfit\0acctranParsfit\0ls\0", token);
        if (which < 0) return badValue(param->keyword, token);
        // Words 0 and 1 share the parsimony method and differ in useAcctran, so the flag is set
        // along with the method; for LS it is cleared.
        ml.initBrLenMethod = which == 2 ? kInitBrLenLS : kInitBrLenParsfit;
        ml.useAcctran = which == 1;
        return 0;
    }
    case kParamMsgText:
        if (ml.initBrLenMethod == kInitBrLenArbitrary)
            setText(arg, makeCurDefaultString("%.6g", ml.initArbBrLen));
        else if (ml.initBrLenMethod == kInitBrLenLS)
            setText(arg, "LS");
        else
            setText(arg, ml.useAcctran ? "AccTran" : "Parsfit");
        return 0;
    case kParamMsgValueList:
        strcpy_n(cmdOpt.scratch, "parsfit|acctranParsfit|LS|<real-value>", sizeof cmdOpt.scratch);
        return 0;
    case kParamMsgChanged:
        return ml.initBrLenMethod != gSavedBrLenMethod || ml.initArbBrLen != gSavedArbBrLen ||
               ml.useAcctran != gSavedAcctran;
    case kParamMsgEcho:
        if (getMLBranchLenMethod(kParamMsgChanged, param, arg) == 0) return 0;
        if (ml.initBrLenMethod == kInitBrLenArbitrary)
            echoValue(param, "%.10g", ml.initArbBrLen);
        else
            echoValue(param, "%s",
                      ml.initBrLenMethod == kInitBrLenLS ? "LS"
                      : ml.useAcctran                    ? "acctranParsfit"
                                                         : "parsfit");
        return 0;
    case kParamMsgSave:
        gSavedBrLenMethod = ml.initBrLenMethod;
        gSavedArbBrLen = ml.initArbBrLen;
        gSavedAcctran = ml.useAcctran;
        return 0;
    case kParamMsgRestore:
        ml.initBrLenMethod = gSavedBrLenMethod;
        ml.initArbBrLen = gSavedArbBrLen;
        ml.useAcctran = gSavedAcctran;
        return 0;
    default:
        return 0;
    }
}

// Holds a limit and a switch. "none" turns the switch off and keeps the number; a positive number
// sets both.
int getApproxLim(int message, CmdParam* param, void* arg) {
    switch (message) {
    case kParamMsgRead: {
        char token[kShortToken];
        if (readValueToken(token, sizeof token) != 0) return 1;
        double x = 0;
        if (stringToDouble(token, &x) == 0) {
            if (x <= 0.0)
                return errorMsg(
                    147,
                    "The value specified for '%s' must be greater than zero.\tYou need to specify "
                    "a positive number instead of \"%s\".",
                    param->keyword, token);
            ml.approxLim = x;
            ml.useApproxLim = true;
            return 0;
        }
        if (paramValueNum("none\0", token) == 0) {
            ml.useApproxLim = false;
            return 0;
        }
        // Neither a number nor "none"; the message names the option by its keyword, since the
        // function serves any keyword bound to it.
        return errorMsg(859,
                        "Expecting a positive number or 'none' for '%s'.\tPlease supply a valid option "
                        "instead of \"%s\".",
                        param->keyword, token);
    }
    case kParamMsgText:
        setText(arg, ml.useApproxLim ? makeCurDefaultString("%.6g", ml.approxLim) : "none");
        return 0;
    case kParamMsgFactory:
        // The factory setting is a limit of 5 with the switch on.
        ml.approxLim = 5.0;
        ml.useApproxLim = true;
        return 0;
    case kParamMsgValueList:
        strcpy_n(cmdOpt.scratch, "<real-value>|none", sizeof cmdOpt.scratch);
        return 0;
    case kParamMsgChanged:
        // Both parts count, so going from a limit to "none" is a change although the number stays
        // the same.
        return ml.approxLim != gSavedApproxLim || ml.useApproxLim != gSavedUseApproxLim;
    case kParamMsgEcho:
        if (getApproxLim(kParamMsgChanged, param, arg) == 0) return 0;
        if (ml.useApproxLim)
            echoValue(param, "%.10g", ml.approxLim);
        else
            echoValue(param, "none");
        return 0;
    case kParamMsgSave:
        gSavedApproxLim = ml.approxLim;
        gSavedUseApproxLim = ml.useApproxLim;
        return 0;
    case kParamMsgRestore:
        ml.approxLim = gSavedApproxLim;
        ml.useApproxLim = gSavedUseApproxLim;
        return 0;
    default:
        return 0;
    }
}

// Fetches the list of model partitions at the time of the call and leaves the message to the
// shared handler for partition names.
int getModPtnName(int message, CmdParam* param, void* arg) {
    return handlePtnName(message, param, arg, getNexObjs()->modelPartitions, kPtnKindModel, true);
}

int readUseBeagleOpt(int message, CmdParam* param, void* arg) {
    // Static, because a save and its restore arrive as separate calls.
    static int32_t saved = kBeagleNo;
    switch (message) {
    case kParamMsgRead: {
        char token[kShortToken];
        if (readValueToken(token, sizeof token) != 0) return 1;
        int32_t n = 0;
        // A number in the range of resources gets its own message. One outside that range falls
        // through to the words, matches none and is reported as a bad value.
        if (stringToLong(token, &n) == 0 && n >= 0 && n < kBeagleNo)
            return errorMsg(
                0,
                "No accelerated likelihood library is available in this version: resource %d "
                "cannot be used.\tLikelihoods are computed by the program itself ('useBeagle=no').",
                int(n));
        const int which = paramValueNum("no\0GPU\0CPU\0", token);
        if (which < 0) return badValue(param->keyword, token);
        if (which > 0) {
            // The setting is put to "no" before the error is reported, so the program's own
            // computation stays selected.
            ml.useBeagle = kBeagleNo;
            return errorMsg(0,
                            "No accelerated likelihood library (GPU or CPU) is available in this version.\t"
                            "Likelihoods are computed by the program itself ('useBeagle=no').");
        }
        ml.useBeagle = kBeagleNo;
        return 0;
    }
    case kParamMsgText:
        setText(arg, ml.useBeagle == kBeagleNo    ? "no"
                     : ml.useBeagle == kBeagleGPU ? "GPU"
                     : ml.useBeagle == kBeagleCPU ? "CPU"
                                                  : makeCurDefaultString("%d", ml.useBeagle));
        return 0;
    case kParamMsgFactory:
        ml.useBeagle = kBeagleNo;
        return 0;
    case kParamMsgValueList:
        strcpy_n(cmdOpt.scratch, "no|GPU|CPU|<resource-number>", sizeof cmdOpt.scratch);
        return 0;
    case kParamMsgChanged:
        return ml.useBeagle != saved;
    case kParamMsgSave:
        saved = ml.useBeagle;
        return 0;
    case kParamMsgRestore:
        ml.useBeagle = saved;
        return 0;
    default:
        return 0;
    }
}

const char* aaRMatrixSyntax() {
    return aaRmatrixCmdString;
}

// Writes the classes as letters into the caller's buffer, which is also returned. With spacing,
// classes 0 1 0 0 2 0 give "( a b a a c a )", otherwise "(abaaca)" in single quotes. classes must
// hold one entry for each pair of states.
char* makeSubstClassStr(const int32_t* classes, bool nucleotide, bool spacing, char* buffer, size_t size) {
    // A buffer of size 0 has no room even for the terminator, so it is returned untouched.
    if (size == 0) return buffer;
    buffer[0] = '\0';
    int n = 4;
    if (!nucleotide) {
        const DataInfo* data = dataWithChars();
        // General data take the number of symbols as the number of states. Without character data
        // there are no pairs, and the result is an empty pair of parentheses.
        n = data != nullptr ? static_cast<int>(data->nsym) : 0;
    }
    const int m = n * (n - 1) / 2;
    auto append = [&](const char* piece) {
        const size_t used = std::strlen(buffer);
        // A piece goes in whole or not at all, and the strict comparison leaves room for the
        // terminator, so the buffer always holds a valid string.
        if (used + std::strlen(piece) < size) std::strcat(buffer, piece);
    };
    append(spacing ? "(" : "'(");
    for (int k = 0; k < m; ++k) {
        // Room for a blank, a letter and the terminator, with one byte to spare.
        char piece[4];
        const char letter = classes[k] < 0 ? '0' : char('a' + classes[k]);
        if (spacing)
            std::snprintf(piece, sizeof piece, " %c", letter);
        else
            std::snprintf(piece, sizeof piece, "%c", letter);
        append(piece);
    }
    append(spacing ? " )" : ")'");
    return buffer;
}
