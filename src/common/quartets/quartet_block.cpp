// The QUARTETS block: quartets listed inline (qlist) or read from a quartet
// file (readqmc), in the line format "a,b|c,d[:weight]".
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "src/common/data/char_lists.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/taxon_status.h"
#include "src/common/quartets/quartet_data.h"
#include "src/common/quartets/quartet_settings.h"
#include "src/common/data/engine_calls.h"
#include "zek/base/memory.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/stream.h"

namespace {

// Reads quartets from the command text or a named file and makes them the quartet data of the
// active data set. Both commands end in readIntoNewQuartetData, which has readQuartetsQmc parse
// into a fresh table and attaches that table only on success. The token readers take no stream
// argument and use the active input, so readqmc must make its file active before parsing and put
// the earlier input back afterwards. Taxa are stored by active index, and failures travel up as
// nonzero results.
constexpr char kQuartetPunct[] = "(),|;";
constexpr char kPairPunct[] = "(),|";

// Reads one taxon token with the given punctuation and turns it into an
// active-taxon index; -1 after a reported error, -2 at the end of input.
int readQuartetTaxon(DataInfo* data, const char* punct, bool fromFile, bool* semicolon) {
    char token[256];
    const int r = readSpecialToken(token, sizeof token, nullptr, punct, nullptr, fromFile ? 1 : 0);
    if (r == kTokenEnd) return -2;
    if (r < 0) return -1;
    // A semicolon and the end of input both return -2; the flag lets the caller tell a finished
    // list from a truncated one.
    if (semicolon != nullptr && r == kTokenUnquoted && std::strcmp(token, ";") == 0) {
        *semicolon = true;
        return -2;
    }
    const int stored = findTaxNumFromString(token, nullptr, nullptr, data, 0);
    if (stored < 0) {
        showTaxIdError(token, data);
        return -1;
    }
    if (isDeletedTaxon(uint32_t(stored), data)) {
        errorMsg(0,
                 "Taxon \"%s\" is deleted, so quartets cannot name it.\tQuartet data hold the active taxa "
                 "only; restore the taxon (Restore command) or remove the quartet.",
                 token);
        return -1;
    }
    // Stored numbers also count deleted taxa, whereas the quartet table is sized by nActive, so
    // the number has to be translated.
    return data->storedToActive[stored];
}

int expectComma() {
    const int c = readNextDarkChar(nullptr);
    if (c == ',') return 0;
    return errorMsg(0, "Expecting comma");
}

// Whether the file's first bytes hold control characters other than white
// space: a binary file, not a list of quartets.  The file is left where it
// was.
bool holdsBinaryData(std::FILE* file) {
    // Looks at no more than 4096 bytes from the current position. Bytes of 128 and above pass, so
    // names in accented or UTF-8 text do not make a file binary.
    if (file == nullptr) return false;
    const long at = std::ftell(file);
    unsigned char buf[4096];
    const size_t n = std::fread(buf, 1, sizeof buf, file);
    // A file shorter than the buffer sets the end-of-file flag, which must not be left for the
    // reader that follows.
    std::clearerr(file);
    if (at >= 0) std::fseek(file, at, SEEK_SET);
    for (size_t i = 0; i < n; ++i)
        if ((buf[i] < 32 && buf[i] != '\t' && buf[i] != '\n' && buf[i] != '\r' && buf[i] != '\f') ||
            buf[i] == 127)
            return true;
    return false;
}

// Replaces the data set's quartet data by freshly read quartets.  The new
// data are attached only when the whole read succeeded and found quartets,
// so that a faulty or empty list or file leaves the quartet data of an
// earlier command as they were.  source: the file's name (null: inline).
int readIntoNewQuartetData(DataInfo* data, const char* source) {
    QuartetData* qd = allocQuartetData(data->nActive, true, false, 0, 0, 0);
    if (qd == nullptr) return 1;
    QuartetData* previous = data->quartetData;
    // The parser writes to data->quartetData, so the new table stands in for the old one during
    // the read. The old pointer goes back before the result is examined, and a failure then only
    // has to free qd.
    data->quartetData = qd;
    int result = readQuartetsQmc(data, source != nullptr);
    data->quartetData = previous;
    // A list can parse correctly and still be empty in effect, for example when its one entry is
    // "a,b|c,d:0"; that must not displace earlier data.
    if (result == 0 && qd->qwt->nonZero == 0) {
        if (source != nullptr)
            result = errorMsg(0,
                              "File \"%s\" holds no quartets of nonzero weight.\tA quartet file lists "
                              "quartets \"a,b|c,d\" with an optional \":weight\", one a line.",
                              source);
        else
            result = errorMsg(0, "The quartet list holds no quartets of nonzero weight.");
    }
    if (result != 0) {
        deallocQuartetData(qd);
        return result;
    }
    attachQuartetData(data, qd);
    const char* what = qd->weighted ? "weighted quartets" : "quartets";
    myprintf("\n%lld %s of %u taxa stored.\n", static_cast<long long>(qd->qwt->nonZero), what, qd->n);
    return 0;
}

} // namespace

// Reads one quartet per turn of the loop into the table at data->quartetData, which the caller
// must have allocated. On an error, quartets already read stay in that table, so the caller has to
// discard it.
int readQuartetsQmc(DataInfo* data, bool fromFile) {
    QuartetData* qd = data->quartetData;
    QwtData* qwt = qd->qwt;
    bool weighted = false;
    for (;;) {
        bool semicolon = false;
        const int a = readQuartetTaxon(data, kQuartetPunct, fromFile, fromFile ? nullptr : &semicolon);
        // Input may end cleanly only before a quartet. A file ends at its end of input and an
        // inline list at its semicolon; an end inside a quartet fails at the later taxon checks.
        if (a == -2) {
            if (semicolon || fromFile) break;
            return 1; // inline reading met the end of input
        }
        if (a < 0 || expectComma() != 0) return 1;
        const int b = readQuartetTaxon(data, kPairPunct, fromFile, nullptr);
        if (b < 0) return 1;
        char token[256];
        const int r = readSpecialToken(token, sizeof token, nullptr, kPairPunct, nullptr, 0);
        if (r < 0) return 1;
        if (std::strcmp(token, "|") != 0)
            return errorMsg(0, "Expecting vertical bar (|), found \"%s\".", token);
        const int c = readQuartetTaxon(data, nullptr, fromFile, nullptr);
        if (c < 0 || expectComma() != 0) return 1;
        const int d = readQuartetTaxon(data, nullptr, fromFile, nullptr);
        if (d < 0) return 1;
        // A quartet without ":weight" counts as weight 1.
        double w = 1.0;
        if (peekNextChar(nullptr) == ':') {
            readNextDarkChar(nullptr);
            if (readDoubleValue(token, sizeof token, &w) != 0)
                return errorMsg(0, "Expecting a quartet weight after \":\", found \"%s\".", token);
            // Weights are held in single precision and summed: a negative,
            // infinite or larger weight would make every sum meaningless.
            if (!(w >= 0.0 && w <= double(FLT_MAX)))
                return errorMsg(
                    0,
                    "The quartet %d,%d|%d,%d has weight %s.\tQuartet weights must be numbers from 0 "
                    "to %g.",
                    a + 1, b + 1, c + 1, d + 1, token, double(FLT_MAX));
        }
        // Compares active indices, not text, so a taxon given once by name and once by number is
        // still caught.
        if (a == b || a == c || a == d || b == c || b == d || c == d)
            return errorMsg(
                0, "The quartet %d,%d|%d,%d names a taxon twice.\tA quartet needs four different taxa.",
                a + 1, b + 1, c + 1, d + 1);
        if (updateQuartetWt(qwt, uint32_t(a), uint32_t(b), uint32_t(c), uint32_t(d), float(w)) != 0) return 1;
        // Repeated quartets add up, and two valid weights can overflow together: 3e38 twice
        // exceeds the float maximum of about 3.4e38 and becomes infinite.
        if (!std::isfinite(getQuartetWt(qwt, uint32_t(a), uint32_t(b), uint32_t(c), uint32_t(d))))
            return errorMsg(0, "The weights listed for the quartet %d,%d|%d,%d sum to more than %g.", a + 1,
                            b + 1, c + 1, d + 1, double(FLT_MAX));
        // Weights of 0 and 1 alone leave the data unweighted; a single 0.5 marks the whole set as
        // weighted.
        if (w != 0.0 && w != 1.0) weighted = true;
    }
    qd->weighted = weighted;
    qwt->totalWeight = 0.0;
    return 0;
}

int doQlistCmd() {
    DataInfo* data = activeDataInfo();
    if (data == nullptr || data->nActive == 0)
        return errorMsg(0, "Quartets need taxa.\tA TAXA or DATA block must come before the QUARTETS block.");
    return readIntoNewQuartetData(data, nullptr);
}

int doReadQmcCmd() {
    // Cleared first so that a name left from an earlier command cannot pass for one given now.
    qopt.qmcFile[0] = '\0';
    if (getCmdParams(kListReadQmc, nullptr, nullptr) <= 0) return 1;
    if (qopt.qmcFile[0] == '\0') return errorMsg(129, kMsg129);
    DataInfo* data = activeDataInfo();
    if (data == nullptr || data->nActive == 0)
        return errorMsg(0, "Quartets need taxa.\tA TAXA or DATA block must come before the QUARTETS block.");
    InputInfo* previous = getActiveInput();
    InputInfo input;
    std::memset(&input, 0, sizeof input);
    FileSpec dirBuffer;
    const FileSpec* dir = getActiveInputDirSpec(&dirBuffer);
    if (openInputFile(qopt.qmcFile, 0, dir, &input) != kStreamOpened) {
        setActiveInput(previous);
        qopt.qmcFile[0] = '\0';
        return 1;
    }
    // The file counts as one level deeper than the input that named it, or as level 1 when there
    // is none.
    input.nestLevel = uint8_t(previous != nullptr ? previous->nestLevel + 1 : 1);
    const char* name = streamFilename(input.stream);
    const int result =
        holdsBinaryData(input.stream != nullptr ? input.stream->file : nullptr)
            ? errorMsg(0,
                       "File \"%s\" is not a quartet file: it holds binary data.\tA quartet file lists "
                       "quartets \"a,b|c,d\" with an optional \":weight\", one a line.",
                       name)
            : readIntoNewQuartetData(data, name);
    // The file is closed only now because name, taken from its stream, is used in the messages
    // above. The active input must be reset before returning, since input is a local variable.
    closeInputFile(&input);
    setActiveInput(previous);
    qopt.qmcFile[0] = '\0';
    return result;
}

int processQuartetsBlock() {
    static const BlockCmdEntry kCommands[] = {{"qlist", doQlistCmd}, {"readqmc", doReadQmcCmd}};
    // The 2 is the number of entries in kCommands and has to change with it.
    return doNexusBlock("QUARTETS", kCommands, 2);
}
