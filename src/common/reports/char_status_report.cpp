// CStatus and the character-status summary that the settings displays and
// the type-set and weight-set operations print: how many characters are
// eliminated, excluded and included, their types and weights, what matters
// to the criterion, and on request one line per character.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "src/common/data/anc_states.h"
#include "src/common/data/char_types.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_prep.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/status_settings.h"
#include "src/common/data/user_types.h"
#include "src/common/data/engine_calls.h"
#include "src/common/search/criteria.h"
#include "src/common/search/criterion_engine.h"
#include "src/common/reports/descriptive_output.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"

namespace {

// Bits that callers combine. The first three and kSummaryParsimony pick the heading and indent in
// showCStatusSummary; the criterion bits pick what follows the counts there.
constexpr int kSummaryFull = 1, kSummaryTypes = 2, kSummaryWeights = 4, kSummaryParsimony = 8,
              kSummaryDistance = 0x10, kSummaryLikelihood = 0x20;

using OutFxn = int (*)(const char*, ...);

// Only 1 takes the singular, so a count of 0 reads "0 characters are".
const char* charsAre(int n) {
    return n == 1 ? "character is" : "characters are";
}
const char* charsHave(int n) {
    return n == 1 ? "character has" : "characters have";
}

// Tally of the included characters' weights, filled by showCStatusSummary and printed by
// showWeights. The three arrays run in parallel, and one index describes one distinct weight.
struct WeightTally {
    int unit = 0;  // included characters of weight 1
    int other = 0; // included characters of another weight
    // Entries in use at the front of the arrays, 0 to 5.
    int listed = 0;
    // Set when a sixth distinct weight turns up. The per-weight counts are incomplete from then
    // on, so only the total in other is printed.
    bool overflow = false;
    double weight[5] = {};
    int decimals[5] = {};
    int count[5] = {};
};

// Tells apart weight 1 and everything else: the short message needs every tallied character to
// have weight 1. Twelve characters all of weight 2 still get the longer form, "12 characters have
// weight 2".
void showWeights(const WeightTally& w, OutFxn out) {
    if (w.other == 0) {
        out("All characters have equal weight\n");
        return;
    }
    out("Character weights in effect:\n");
    indentOutput(2);
    if (w.unit > 0) out("%d %s weight 1\n", w.unit, charsHave(w.unit));
    if (w.overflow) {
        out("%d %s weights other than 1\n", w.other, charsHave(w.other));
    } else {
        char text[64];
        for (int i = 0; i < w.listed; ++i)
            out("%d %s weight %s\n", w.count[i], charsHave(w.count[i]),
                formatCharWt(w.weight[i], w.decimals[i], text, sizeof text));
    }
    indentOutput(-2);
}

// The type name of a character in the list.
std::string typeName(const DataInfo* data, int c) {
    // The constant flag is tested before the type, so a constant character shows a dash whatever
    // type it was given.
    const uint32_t f = data->charFlags[c];
    if (f & kCharConstant) return "-";
    const UserType* ut = data->userTypes != nullptr ? data->userTypes[c] : nullptr;
    switch (f & kCharBasicTypeMask) {
    case kCharOrdered:
        // An ordered character that has a user type attached goes by that type's name; the summary
        // counts it the same way.
        return ut != nullptr ? ut->name : "Ord";
    case kCharUnordered:
        return "Unord";
    case kCharIrreversible:
    case kCharDollo: {
        std::string s = (f & kCharBasicTypeMask) == kCharIrreversible ? "Irrev" : "Dollo";
        const bool down = (f & kCharDown) != 0;
        // The suffix shows both direction and whether an ancestral state applies. No array at all,
        // or a value of nsym or more, counts as missing and gives a dot, as in "Dollo.Up"; a state
        // below nsym gives parentheses, as in "Dollo(Up)".
        const uint8_t* anc = ancStatesInForce(data);
        bool missing = true;
        if (anc != nullptr) missing = anc[c] >= data->nsym;
        s += missing ? (down ? ".Dn" : ".Up") : (down ? "(Dn)" : "(Up)");
        return s;
    }
    default:
        return ut != nullptr ? ut->name : "User";
    }
}

// Works in two passes: the first loops measure the label, type and states columns, then the widths
// are fitted to the output line and the rows are printed.
void showCharacterList(DataInfo* data) {
    const int nchar = int(data->nchar);
    int labelWidth = 16;
    for (int c = 0; c < nchar; ++c) {
        // Excluded characters do not widen the label column, even if they are listed; the
        // precision in the row format cuts a longer label of theirs.
        if (data->charFlags[c] & kCharExcluded) continue;
        labelWidth = std::max(labelWidth, int(std::strlen(makeOutputCharLabel(data, c, 0))));
    }
    // Shared by the measuring and printing loops so that both see the same rows. Eliminated
    // characters are never listed, and excluded ones only while cstOpt.excluded is 0.
    auto listed = [&](int c) {
        const uint32_t f = data->charFlags[c];
        if (f & kCharEliminated) return false;
        return !((f & kCharExcluded) && cstOpt.excluded != 0);
    };
    int typeWidth = 10, statesWidth = 6;
    for (int c = 0; c < nchar; ++c) {
        // Constant characters print "-" as their type, so their user type name must not widen the
        // column.
        if (!listed(c) || (data->charFlags[c] & kCharConstant)) continue;
        const char* states =
            data->obsSymbols != nullptr && data->obsSymbols[c] != nullptr ? data->obsSymbols[c] : "";
        statesWidth = std::max(statesWidth, int(std::strlen(states)));
        const UserType* ut = data->userTypes != nullptr ? data->userTypes[c] : nullptr;
        if (ut != nullptr) typeWidth = std::max(typeWidth, int(std::strlen(ut->name)));
    }
    // The 25 covers the fixed part of a row: 1 after the label, 3 added to the type column below,
    // 2 spaces, 4 for the status, 12 for the weight and 3 before the states. Only the label column
    // gives way: widths 16, 10 and 6 need 57, so a 50-column line cuts the label to 9.
    const int excess = labelWidth + typeWidth + statesWidth + 25 - getOutputLineLength();
    if (excess > 0) labelWidth -= excess;
    // A negative precision counts as none in printf formats, which would print labels uncut, so
    // the width stops at 1.
    if (labelWidth < 1) labelWidth = 1;
    typeWidth += 3;
    myprintf("\nCurrent status of all characters:\n\n");
    myprintf("%-*s %-*sStatus      Weight   States\n", labelWidth, "Character", typeWidth, "Type");
    const int headerLength = labelWidth + 1 + typeWidth + int(std::strlen("Status      Weight   States"));
    // The header length already includes the six letters of "States", hence the 6 taken off before
    // the measured width is added.
    tableLine(headerLength + statesWidth - 6, 0);
    char weight[64], text[80];
    for (int c = 0; c < nchar; ++c) {
        if (getAbortedStatus() != 0) break;
        if (!listed(c)) continue;
        const uint32_t f = data->charFlags[c];
        myprintf("%-*.*s ", labelWidth, labelWidth, makeOutputCharLabel(data, c, 0));
        // Fixed positions: U for constant or uninformative, C for constant, X for excluded, then a
        // space. An excluded constant character gives "UCX ", an excluded informative one "- X ".
        char status[5] = "-   ";
        if (f & kCharConstant) {
            status[0] = 'U';
            status[1] = 'C';
        } else if (f & kCharUninformative) {
            status[0] = 'U';
        }
        if (f & kCharExcluded) status[2] = 'X';
        formatCharWt(data->weights[c].wt, data->weights[c].decimals, weight, sizeof weight);
        // The trailing space takes the place of the closing parenthesis, so weights with and
        // without parentheses line up on the right.
        std::snprintf(text, sizeof text, (f & kCharExcluded) ? "(%s)" : "%s ", weight);
        const char* states =
            data->obsSymbols != nullptr && data->obsSymbols[c] != nullptr ? data->obsSymbols[c] : "";
        myprintf("%-*s  %s%12s   \b%s\n", typeWidth, typeName(data, c).c_str(), status, text, states);
    }
    if (data->nEliminated > 0)
        myprintf("\nStatus of %d eliminated (zapped) characters not shown above\n", int(data->nEliminated));
}

} // namespace

// Counts everything in one pass over the characters, then prints through out the sections that
// flags ask for. Without data or character flags it prints nothing.
void showCStatusSummary(int flags, DataInfo* data, int (*out)(const char*, ...)) {
    if (data == nullptr || data->charFlags == nullptr) return;
    const int savedIndent = getOutputIndentLevel();
    const int nchar = int(data->nchar);
    // Keyed by address, so its order means nothing; the printing walks userTypeList instead to get
    // a stable order.
    std::map<const UserType*, int> typeCounts; // characters of each user-defined type
    int excluded = 0, included = 0, constant = 0, uninformative = 0, informative = 0;
    int ordered = 0, unordered = 0, dolloUp = 0, dolloDn = 0, irrevUp = 0, irrevDn = 0;
    WeightTally w;
    const bool countTypes = (flags & (kSummaryTypes | kSummaryParsimony)) != 0;
    for (int c = 0; c < nchar; ++c) {
        const uint32_t f = data->charFlags[c];
        if (f & kCharEliminated) continue;
        if (f & kCharExcluded) {
            ++excluded;
            continue;
        }
        ++included;
        // Constant is tested first, so each included character lands in exactly one of the three
        // counts and they add up to included.
        if (f & kCharConstant)
            ++constant;
        else if (f & kCharUninformative)
            ++uninformative;
        else
            ++informative;
        if (countTypes) {
            const UserType* ut = data->userTypes != nullptr ? data->userTypes[c] : nullptr;
            switch (f & kCharBasicTypeMask) {
            case kCharOrdered:
                if (ut != nullptr)
                    typeCounts[ut]++;
                else
                    ++ordered;
                break;
            case kCharUnordered:
                ++unordered;
                break;
            case kCharDollo:
                ++((f & kCharDown) ? dolloDn : dolloUp);
                break;
            case kCharIrreversible:
                ++((f & kCharDown) ? irrevDn : irrevUp);
                break;
            default:
                if (ut != nullptr) typeCounts[ut]++;
                break;
            }
        }
        const CharWeight& cw = data->weights[c];
        // The continue skips the rest of the loop body, so anything that must run for each
        // included character belongs above this test.
        if (cw.wt == 1.0f) {
            ++w.unit;
            continue;
        }
        // Keeps counting after an overflow, because showWeights then prints this total alone.
        ++w.other;
        if (w.overflow) continue;
        int i = 0;
        // Value and decimals together form the key, so equal weights with different decimals get
        // separate entries. When nothing matches, i ends at listed, the next free slot: weights 2,
        // 3, 2 leave two entries with counts 2 and 1.
        while (i < w.listed && !(w.weight[i] == double(cw.wt) && w.decimals[i] == cw.decimals))
            ++i;
        if (i < w.listed) {
            ++w.count[i];
        } else if (w.listed < 5) {
            w.weight[i] = cw.wt;
            w.decimals[i] = cw.decimals;
            w.count[i] = 1;
            ++w.listed;
        } else {
            w.overflow = true;
        }
    }
    if (flags & (kSummaryFull | kSummaryTypes | kSummaryWeights)) out("\n");
    // The first match wins: with both the type and weight bits set, the heading speaks of types
    // only.
    if (flags & (kSummaryFull | kSummaryParsimony)) {
        out("Character-status summary:\n");
        if (flags & kSummaryFull) out("  Current optimality criterion = \b%s\n", currentCriterionString());
    } else if (flags & kSummaryTypes) {
        out("Character types changed:\n");
    } else if (flags & kSummaryWeights) {
        out("Character weights changed:\n");
    }
    if (flags & (kSummaryFull | kSummaryTypes | kSummaryWeights | kSummaryParsimony)) indentOutput(2);
    const int eliminated = data->nEliminated;
    if (eliminated > 0) out("%d %s eliminated (zapped)\n", eliminated, charsAre(eliminated));
    if (included == 0) {
        out("All %d are characters are excluded\n", excluded);
    } else {
        if (excluded == 0) {
            if (flags & kSummaryFull)
                out("No %scharacters are excluded\n", eliminated > 0 ? "additional " : "");
        } else {
            out("%d %s excluded\n", excluded, charsAre(excluded));
        }
        if (countTypes) {
            if (eliminated == 0 && excluded == 0)
                out("Of %d total characters:\n", included);
            else
                out("Of the remaining %d included characters:\n", included);
            indentOutput(2);
            // The format must hold exactly one %s, which receives the count and verb. With 8
            // included characters, n of 8 gives "All characters are", n of 1 gives "1 character
            // is", and 0 prints no line.
            auto typeLine = [&](int n, const char* format) {
                if (n == 0) return;
                char count[64];
                if (n == included)
                    std::snprintf(count, sizeof count, "All characters are");
                else
                    std::snprintf(count, sizeof count, "%d %s", n, charsAre(n));
                out(format, count);
            };
            typeLine(ordered, "%s of type 'ord' (Wagner)\n");
            typeLine(unordered, "%s of type 'unord'\n");
            typeLine(dolloUp, "%s of type 'Dollo.up'\n");
            typeLine(dolloDn, "%s of type 'Dollo.dn'\n");
            typeLine(irrevUp, "%s of type 'irrev.up'\n");
            typeLine(irrevDn, "%s of type 'irrev.dn'\n");
            for (const UserType* t = data->userTypeList; t != nullptr; t = t->next) {
                const auto it = typeCounts.find(t);
                const int n = it != typeCounts.end() ? it->second : 0;
                if (n == 0) continue;
                char count[64];
                if (n == included)
                    std::snprintf(count, sizeof count, "All characters are");
                else
                    std::snprintf(count, sizeof count, "%d %s", n, charsAre(n));
                out("%s of user-defined type \"%s\"\n", count, t->name);
            }
        } else {
            out("%d %s included\n", included, charsAre(included));
        }
        showWeights(w, out);
    }
    // At most one of the three criterion sections is printed, with parsimony taking precedence
    // over likelihood.
    if (flags & kSummaryParsimony) {
        // Keeps the proportion below from dividing by zero.
        if (included > 0) {
            const char* word = "";
            if (constant > 0) {
                out("%d %s constant (proportion = %g)\n", constant, charsAre(constant),
                    double(constant) / double(included));
                // Once constant characters have been reported, the next lines speak of the
                // variable ones. With 100 included, 40 constant and 10 uninformative, the output
                // gives proportion 0.4, then 10 variable uninformative characters, then 50
                // informative.
                word = "variable ";
            }
            // With no constant or uninformative characters, the "All characters" line already says
            // everything and the number is left out.
            const bool numberLine = uninformative > 0 || constant > 0;
            if (uninformative > 0)
                out("%d %s%s parsimony-uninformative\n", uninformative, word,
                    uninformative == 1 ? "character is" : "characters are");
            else if (informative > 0)
                out("All %scharacters are parsimony-informative\n", word);
            if (numberLine)
                out("Nu\bmber of %sparsimony-informative characters = %u\n",
                    excluded > 0 ? "(included) " : "", unsigned(informative));
        }
    } else if (flags & kSummaryLikelihood) {
        if (flags & kSummaryFull)
            out("Observed proportion of constant sites = %g\n",
                included > 0 ? double(constant) / double(included) : 0.0);
    } else if (flags & kSummaryFull) {
        out("Total number of included characters = %d\n", included);
        showWeights(w, out);
    }
    // Undoes the indents made above in one step, whichever branches were taken.
    setOutputIndentLevel(savedIndent);
}

namespace {

// Body of the command, run by runOutputThread. It fetches the active data itself, which
// doCStatusCmd has already found to be present.
int32_t cstatusOutputProc(void*) {
    DataInfo* data = activeDataInfo();
    forceBlankLine();
    int flags = kSummaryFull;
    // What the criterion scores from: character types and informative
    // characters, the proportion of constant sites, or the characters the
    // distances are computed from.
    const CriterionEngine& engine = currentEngine();
    // The first trait that holds decides, so an engine to which character types apply gets the
    // parsimony section whatever its other traits are.
    if (engine.traits.characterTypesApply)
        flags |= kSummaryParsimony;
    else if (engine.traits.likelihoodRun)
        flags |= kSummaryLikelihood;
    else if (engine.scoresFromDistances)
        flags |= kSummaryDistance;
    showCStatusSummary(flags, data, myprintf);
    if (cstOpt.full) showCharacterList(data);
    return 0;
}

} // namespace

// Checks for data, prepares it for the current criterion, reads the options, and only then starts
// the output. Returns 1 if a step before the output stops it, otherwise the result of the output
// run.
int doCStatusCmd() {
    DataInfo* data = activeDataInfo();
    if (data == nullptr) {
        // Chosen from a menu, the request for the dialog says what is missing.
        if (inMenuMode()) getCmdParamsOrDialog(kListCStatus);
        return 1;
    }
    setStatusText("Outputting character status information...");
    // From here on each way out has to clear the status text set above.
    if (prepareData(getOptimalityCriterion(), 0, true) != 0) {
        clearStatusText();
        return 1;
    }
    // Zero or a negative result ends the command with nothing printed; cstOpt is read only after
    // this call, in the output procedure.
    if (getCmdParamsOrDialog(kListCStatus) <= 0) {
        clearStatusText();
        return 1;
    }
    const int result = runOutputThread(cstatusOutputProc, nullptr);
    clearStatusText();
    return result;
}
