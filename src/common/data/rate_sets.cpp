/*
 * Builds, stores and prints arrays holding one rate per character. The RateSet command fills a new
 * object's array from rate and character-list pairs or from a plain vector, and links the object
 * into the user's list once the whole definition has been read. Both show functions pick a set by
 * name or menu index, pack the choice into RateSetOutputArgs and hand it to an output thread,
 * which ends up in listRateset. Reading and listing borrow the data set's scratch character sets,
 * so each borrower has to leave them empty.
 */
#include "src/common/data/rate_sets.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "src/common/data/engine_calls.h"
#include "src/common/data/char_lists.h"
#include "src/common/data/char_status.h"
#include "src/common/data/column_headers.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_settings.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/set_commands.h"
#include "src/common/data/set_menus.h"
#include "zek/base/int_set.h"
#include "zek/base/strings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"

namespace {

int invalidRate(const char* token) {
    return errorMsg(424, "Rate \"%s\" is not valid.", token);
}

// STANDARD form: rate ":" character-list pairs up to ";".
int readRatePairs(DataInfo* data, double* rates, RBSet* listed) {
    RBSet* remainder = data->charWork1;
    if (remainder != nullptr && fillSet(remainder, data->nchar) != 0) return 1;
    for (;;) {
        char token[128];
        if (readSpecialToken(token, sizeof token, nullptr, getNumericPunct(), nullptr, 0) < 0) return 1;
        if (isTokenSemicolon(token)) return 0;
        double rate = 0.0;
        if (stringToDouble(token, &rate) != 0 || rate < 0.0) return invalidRate(token);
        // A negative result means no character was left to read, so the message shows a blank in
        // its place.
        const int colon = readNextDarkChar(nullptr);
        if (colon != ':') return errorMsg(203, kMsg203, colon < 0 ? ' ' : colon);
        if (readCharList(data, nullptr, listed, remainder, false, nullptr) != 0) return 1;
        SetIter it;
        for (int32_t c = setIterFirst(listed, &it); c >= 0; c = setIterNext(&it))
            rates[c] = rate;
        // Emptied after each pair so that the next rate is not also written to the characters of
        // this one.
        clearSet(listed);
        const int next = readNextDarkChar(nullptr);
        // The comma between pairs is optional. Any other character goes back to the input, so a
        // ";" is read again as the next token and ends the loop.
        if (next >= 0 && next != ',') putCharBack(next);
    }
}

// VECTOR form: up to nchar numbers (tokens) or digits, then ";".  The count
// read, or -1 after an error.
int readRateVector(const DataInfo* data, double* rates, bool tokens) {
    const int n = int(data->nchar);
    if (tokens) return readDoubleVector(rates, n, 0, 0);
    std::vector<uint8_t> digits(size_t(n) + 1);
    const int count = readNotokensVector(digits.data(), n, "0123456789", 0);
    // A count of -1 skips this loop and goes back unchanged as the error. Otherwise each digit
    // character becomes its own value: '7' gives 7.0.
    for (int i = 0; i < count; ++i)
        rates[i] = double(digits[size_t(i)] - '0');
    return count;
}

// Without a flag array every character counts as included.
bool isIncluded(const DataInfo* data, uint32_t c) {
    return data->charFlags == nullptr || (data->charFlags[c] & kCharExcluded) == 0;
}

int rateSetOutputThread(void* arg) {
    return rateSetOutputProc(static_cast<const RateSetOutputArgs*>(arg));
}

} // namespace

int doRatesetCmd() {
    if (!doingNexusBlock()) setStatusText("Defining rate set...");
    DataInfo* data = activeDataInfo();
    std::string name;
    uint32_t fmt = 0;
    const int head = readTagAndFmt("RateSet", kFmtWordsAll, name, nullptr, &fmt);
    // A positive result is an error, while a negative one ends the command here without counting
    // as a failure.
    if (head != 0) return head > 0 ? 1 : 0;
    // Rates belong to characters: a data set of taxa alone has nothing to rate.
    if (data->nchar == 0) return requireCharData(data);
    const int vector = readVectorFmtSetting(fmt, kFmtStandard, kFmtVector, 0);
    const int tokens = readTokensFmtSetting(fmt, kFmtTokens, kFmtNotokens, 1);
    if (vector < 0 || tokens < 0) return 1;
    NexObj* obj = createNexObj(name.c_str(), kNexRateset);
    if (obj == nullptr) return 1;
    double* rates = getRatesetArray(obj);
    // Filled before reading, because neither form has to name every character. With nchar 10 and a
    // vector of 7 rates, characters 7 to 9 (counted from 0) keep 1.0 and only a warning follows.
    std::fill(rates, rates + data->nchar, 1.0);
    RBSet* listed = getScratchCharSet(data);
    int failed = 0;
    if (vector == 1) {
        const int count = readRateVector(data, rates, tokens == 1);
        failed = count < 0;
        if (!failed && uint32_t(count) < data->nchar)
            warningMsg(
                423, "Number of rates read for rate-set \"%s\" (= %d) less than 'NChar'; remainder set to 1.",
                name.c_str(), count);
    } else {
        failed = readRatePairs(data, rates, listed);
    }
    // Cleared on success and failure alike, since readRatePairs can return early with both sets
    // still filled.
    clearSet(listed);
    clearSet(data->charWork1);
    if (failed) {
        // The object is not linked yet, so a failed definition leaves no half-read set behind.
        destroyNexObj(obj, kNexRateset);
        return 1;
    }
    linkUserNexObj(obj, "Rate-set", warnOnRedefinition());
    requestSetMenuUpdate(kSetMenuRateSets);
    return 0;
}

int listRateset(const NexObj* obj, DataInfo* data, bool dotPlot) {
    const double* rates = getRatesetArray(obj);
    const uint32_t n = data->nchar;
    std::vector<double> values;
    for (uint32_t c = 0; c < n; ++c)
        if (isIncluded(data, c) && std::find(values.begin(), values.end(), rates[c]) == values.end())
            values.push_back(rates[c]);
    int width = 0;
    for (double v : values)
        width = std::max(width, numDigitsFlt(v, 6));

    if (dotPlot) {
        // At least 4 wide, which leaves room for the heading "Rate" above small values.
        const int valueWidth = std::max(width, 4);
        const std::string title = std::string("Rate-set \"") + obj->name + "\"";
        std::vector<int32_t> columns(size_t(std::max(getOutputLineLength(), 1)) + 1);
        int32_t start = 0;
        for (bool firstPage = true; start < int32_t(n); firstPage = false) {
            int32_t count = 0;
            const int32_t next = charTaxHeader(false, start, firstPage, valueWidth + 1, false, title.c_str(),
                                               "Rate", columns.data(), &count, nullptr, 1);
            if (next < 0) break;
            for (double v : values) {
                myprintf("%*.6f ", valueWidth, v);
                for (int32_t k = 0; k < count; ++k)
                    myputc(rates[columns[size_t(k)]] == v ? '*' : '.');
                putNewline();
                if (getAbortedStatus()) return 2;
            }
            // A page that does not move forward ends the plot, which otherwise would loop forever.
            if (next <= start) break;
            start = next;
        }
        return 0;
    }

    RBSet* members = getScratchCharSet(data);
    if (members == nullptr) return 1;
    myprintf("\nRate-set \"%s\":\n\n", obj->name);
    int result = 0;
    for (double v : values) {
        clearSet(members);
        // Membership tests kCharEliminated, whereas the values came from characters without
        // kCharExcluded. An excluded character that is not eliminated is therefore still shown
        // beside a rate it shares with an included one.
        for (uint32_t c = 0; c < n; ++c)
            if (rates[c] == v && (data->charFlags == nullptr || (data->charFlags[c] & kCharEliminated) == 0))
                addItemToSet(members, c);
        myprintf("    %*.6f    ", width, v);
        outputSetMembers(members, myprintf, -1, "", " ", nullptr, 0, 1);
        putNewline();
        // Leaves by break rather than return, so that the scratch set is still cleared below.
        if (getAbortedStatus()) {
            result = 2;
            break;
        }
    }
    clearSet(members);
    return result;
}

int rateSetOutputProc(const RateSetOutputArgs* args) {
    DataInfo* data = activeDataInfo();
    if (args->rateSet != nullptr) return listRateset(args->rateSet, data, args->dotPlot);
    // The first non-zero result ends the walk, so a user's stop during one set also skips the sets
    // after it.
    for (const NexObj* obj = getNexObjs()->rateSets; obj != nullptr; obj = obj->next)
        if (const int result = listRateset(obj, data, args->dotPlot)) return result;
    return 0;
}

int showRatesets(int menuIndex, bool dotPlot) {
    NexObj* obj = nullptr;
    if (whichNexObj(menuIndex, getNexObjs()->rateSets, "Rate-set", &obj, false) != 0) return 1;
    RateSetOutputArgs args{obj, dotPlot};
    return runOutputThread(rateSetOutputThread, &args);
}

int doShowRatesetsCmd() {
    NexObj* obj = nullptr;
    // A failure has dealt with the rest of the command already (an error
    // drops the rest of a typed line): skipping here would eat the next one.
    if (whichNexObj(0, getNexObjs()->rateSets, "Rate-set", &obj, false) != 0) return 1;
    if (getCmdParams(kListShowPartitions, nullptr, nullptr) <= 0) return 1;
    // Built after the options have been parsed, so that dotPlot reflects this command.
    RateSetOutputArgs args{obj, nexOpt.dotPlot};
    return runOutputThread(rateSetOutputThread, &args);
}
