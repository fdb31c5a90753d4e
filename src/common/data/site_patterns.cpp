/*
 * Collapses the included characters of a data set into distinct columns of model-state codes, each
 * with its summed weight and number of characters, and derives from them the share of
 * possibly-constant patterns and the empirical state frequencies. initPatternData decides whether
 * the stored patterns can be reused; if not, it goes through initSitePatternData to
 * compressSitePatterns. The result hangs off one file-wide group, whose flags tell which parts are
 * still current. Site categories are part of a pattern's identity, so they have to be set before
 * compression, and the frequencies can be computed once patterns exist.
 */
#include "src/common/data/site_patterns.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/engine_calls.h"
#include "zek/base/memory.h"
#include "zek/io/messages.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"

void invalidateDistances(); // the distance storage (the computed matrix is stale)

namespace {

// The one group that activeModelGroup hands out. Its users share the patterns, so a copied cpats
// pointer goes stale as soon as they are discarded or rebuilt.
SitePatternData gGroup{};

// A letter's position is its model state: A is 0, R is 1, V is 19. Reordering the string would
// renumber the states in patterns and frequencies.
constexpr char kAminoAcids[] = "ARNDCQEGHILKMFPSTWYV";

// Model mask of each data code (0 .. numStateCodes-1): the model states the
// cell allows; the missing code and unmappable cells allow all of them.
// unmapped[code] marks single amino-acid states the model lacks.
struct CodeMap {
    std::vector<uint64_t> masks;
    std::vector<uint8_t> unmapped;
    uint64_t all = 0;
};

// Gives the model state of a symbol, ignoring case: -1 when the model has no such state, -2 when
// the data are neither nucleotide nor protein and the caller uses the symbol's own index. With ry,
// A and G share state 0, and C, T and U share state 1.
int modelStateOfSymbol(const DataInfo* data, int ch, bool ry) {
    ch = (ch >= 'a' && ch <= 'z') ? ch - 'a' + 'A' : ch;
    if (data->blockFlags & kDataIsNucleotide) {
        switch (ch) {
        case 'A':
            return 0;
        case 'C':
            return ry ? 1 : 1;
        case 'G':
            return ry ? 0 : 2;
        case 'T':
        case 'U':
            return ry ? 1 : 3;
        default:
            return -1;
        }
    }
    if (data->blockFlags & kDataIsProtein) {
        const char* p = std::strchr(kAminoAcids, ch);
        // strchr also finds the terminating NUL, so without the test on ch a zero symbol would
        // come back as state 20.
        return (p != nullptr && ch != 0) ? int(p - kAminoAcids) : -1;
    }
    return -2; // standard data: the state is the data state
}

// Symbols without a model state drop out of a code's set; if nothing is left, the code allows
// everything, like missing. A code for A or G gets binary 0101 under four states, but 0001 under
// RY coding, where both symbols fall on state 0 and the cell is no longer ambiguous.
bool buildCodeMap(DataInfo* data, int nStates, CodeMap* map) {
    const bool ry = nStates == 2 && (data->blockFlags & kDataIsNucleotide);
    // Shifting a 64-bit value by 64 is undefined, so 64 or more states take the full mask
    // directly. Four states give 16 - 1 = 15.
    map->all = nStates >= 64 ? ~uint64_t(0) : (uint64_t(1) << nStates) - 1;
    const uint32_t nCodes = numStateCodes(data);
    map->masks.assign(nCodes, map->all);
    map->unmapped.assign(nCodes, 0);
    std::vector<int> stateOf(data->nsym, -1);
    for (uint32_t s = 0; s < data->nsym; ++s) {
        int m = modelStateOfSymbol(data, static_cast<unsigned char>(data->symbols[s]), ry);
        stateOf[s] = m == -2 ? (int(s) < nStates ? int(s) : -1) : m;
    }
    for (uint32_t code = 0; code < nCodes; ++code) {
        if (code == data->nsym) continue;
        const uint64_t dataMask = getCodeMask(data, int(code));
        uint64_t mask = 0;
        bool unknown = false;
        for (uint32_t s = 0; s < data->nsym && s < 64; ++s) {
            if (!((dataMask >> s) & 1)) continue;
            if (stateOf[s] < 0)
                unknown = true;
            else
                mask |= uint64_t(1) << stateOf[s];
        }
        if (mask == 0) {
            mask = map->all;
            if (unknown && code < data->nsym) map->unmapped[code] = 1;
        }
        map->masks[code] = mask;
    }
    return true;
}

} // namespace

SitePatternData* activeModelGroup() {
    return &gGroup;
}

// The number of states patterns are coded in, 0 for null data. initPatternData compares it with
// the stored patterns, so switching RY coding on or off makes them stale.
int modelNumStates(DataInfo* data) {
    if (data == nullptr) return 0;
    if (data->blockFlags & kDataIsNucleotide) return isRYCoding(data) ? 2 : 4;
    if (data->blockFlags & kDataIsProtein) return 20;
    return int(data->nsym);
}

// The cells of all taxa are one block reached through taxRows[0], so it has to be freed before the
// pointer array. The result is null on both paths, which lets a caller clear its pointer in the
// same statement.
CompressedPatterns* destroyCompressedPatterns(CompressedPatterns* cp) {
    if (cp == nullptr) return nullptr;
    if (cp->taxRows != nullptr) deallocBlock(cp->taxRows[0]);
    deallocArray(cp->taxRows);
    deallocArray(cp->patCounts);
    deallocArray(cp->patWeights);
    deallocArray(cp->charToPattern);
    deallocArray(cp->patFirstChar);
    deallocArray(cp->patHasAmbig);
    deallocArray(cp->codeMasks);
    deallocArray(cp->constFreqs);
    deallocArray(cp->siteCatStart);
    deallocBlock(cp);
    return nullptr;
}

// Returns 0, 1 after an error or lack of memory, or 2 when an abort was confirmed. The old
// patterns are freed before the work starts, so a nonzero result leaves the group without patterns
// and with compressedValid 0; new ones are attached once complete.
int compressSitePatterns(DataInfo* data, SitePatternData* group) {
    pushStatusText(false, "Compressing patterns...");
    group->cpats = destroyCompressedPatterns(group->cpats);
    group->compressedValid = 0;
    group->nAllMissingIncluded = 0;
    group->nNonModelCharsIncluded = 0;
    const int nStates = modelNumStates(data);
    const int ntax = int(data->nActive);
    CodeMap map;
    buildCodeMap(data, nStates, &map);

    // Collection: one record per distinct row.  The rows lie back to back in
    // one buffer, and the hash set holds their numbers: on 500 taxa x 5,000
    // distinct sites, a string per row for a map and another for the list
    // took three times the memory, each page of it faulted in on first use.
    struct Rec {
        double weight = 0.0;
        double count = 0.0;
        int32_t first = -1;
        uint8_t ambig = 0;
        uint32_t index = 0; // final index
    };
    // Each row starts with its site category (two bytes, high first), so
    // that rows of different categories differ and sort by category.
    const bool byCategory = group->charSiteCat != nullptr && group->nSiteCats > 1;
    const uint32_t nCats = byCategory ? group->nSiteCats : 1;
    constexpr size_t kCatBytes = 2;
    const size_t rowBytes = size_t(ntax) + kCatBytes;
    std::vector<Rec> recs;
    std::vector<uint8_t> rowStore;
    // Room for a row per character up to 256 MB (a buffer that grows copies
    // what it holds); the pages of what is not used are never touched.
    rowStore.reserve(std::min<size_t>(size_t(data->nchar) * rowBytes, size_t(256) << 20));
    auto rowOf = [&](uint32_t r) {
        return std::string_view(reinterpret_cast<const char*>(rowStore.data()) + size_t(r) * rowBytes,
                                rowBytes);
    };
    const auto rowHash = [&](uint32_t r) { return std::hash<std::string_view>{}(rowOf(r)); };
    const auto sameRow = [&](uint32_t a, uint32_t b) { return rowOf(a) == rowOf(b); };
    // Hash and equality read rowStore through the row number, so a row's bytes must be in place
    // before its number is inserted and must not change while it is in the set. Views are made
    // afresh at each call, which lets rowStore reallocate meanwhile.
    std::unordered_set<uint32_t, decltype(rowHash), decltype(sameRow)> lookup(data->nchar, rowHash, sameRow);
    std::vector<int32_t> rawOf(data->nchar, -1);
    std::vector<uint64_t> ambigMasks; // model masks of the ambiguity codes, in order met
    std::vector<uint8_t> column(size_t(ntax) + 1);
    // The pattern code of each cell byte, found when the byte is first met
    // (an ambiguity code's number follows the order its set is first met);
    // -1 until then.
    int16_t codeOfCell[256];
    std::fill(std::begin(codeOfCell), std::end(codeOfCell), int16_t(-1));
    // Codes 0 to nStates - 1 are single states, nStates is missing, and larger ones are ambiguity
    // sets. The test against map.all comes before the single-state test, so a one-state model
    // codes its cells as missing.
    auto codeOf = [&](int x) {
        uint64_t mask = map.all;
        if (x != kCellGap && x != int(data->nsym) && uint32_t(x) < map.masks.size())
            mask = map.masks[size_t(x)];
        if (mask == map.all) return nStates;
        if ((mask & (mask - 1)) == 0) return __builtin_ctzll(mask);
        auto it = std::find(ambigMasks.begin(), ambigMasks.end(), mask);
        if (it != ambigMasks.end()) return nStates + 1 + int(it - ambigMasks.begin());
        // Codes must fit the one-byte cells of a row. With 20 states the sets get codes 21 to 254,
        // room for 234; cells with a further set are treated as missing.
        if (nStates + 1 + int(ambigMasks.size()) >= 255) return nStates; // no room for more sets: missing
        ambigMasks.push_back(mask);
        return nStates + int(ambigMasks.size());
    };
    // Cell bytes of amino acids the model lacks (counted in 20-state data).
    bool countUnmapped[256] = {};
    if (nStates == 20)
        for (size_t x = 0; x < map.unmapped.size() && x < 256; ++x)
            countUnmapped[x] = map.unmapped[x] != 0 && int(x) != kCellGap && int(x) != int(data->nsym);
    int32_t unmappedAA = 0;
    uint8_t nonInteger = 0;
    uint32_t used = 0;
    int result = 0;
    for (uint32_t c = 0; c < data->nchar; ++c) {
        if ((c & 255) == 0 && getAbortedStatus() && confirmAbortRequest()) {
            result = 2;
            break;
        }
        const uint32_t f = data->charFlags[c];
        if (f & (kCharExcluded | kCharEliminated)) continue;
        // Characters without an observed state form no pattern: they are counted apart and end up
        // with -1 in charToPattern, as excluded ones do.
        if (data->nObsStates != nullptr && data->nObsStates[c] == 0) {
            ++group->nAllMissingIncluded;
            continue;
        }
        loadCharColumn(data, int(c), false, column.data());
        // The row is built in place after the rows kept so far and kept only
        // when it is new.
        const uint32_t nRows = uint32_t(recs.size());
        // Growing the buffer may move it, so the row pointer is taken afterwards.
        rowStore.resize(size_t(nRows + 1) * rowBytes);
        uint8_t* row = rowStore.data() + size_t(nRows) * rowBytes;
        bool ambig = false;
        for (int t = 0; t < ntax; ++t) {
            const uint8_t x = column[size_t(t)];
            int code = codeOfCell[x];
            if (code < 0) code = codeOfCell[x] = int16_t(codeOf(x));
            // Counts cells, not patterns: a column that occurs ten times adds its unmapped cells
            // ten times.
            unmappedAA += countUnmapped[x];
            // A missing cell sets the flag too, since its code is nStates.
            ambig = ambig || code >= nStates;
            row[size_t(t) + kCatBytes] = uint8_t(code);
        }
        uint32_t cat = 0;
        // Characters past the end of the assignment or with a value of 0 or less fall in category
        // 0, and values too large in the last one, which keeps cat below nCats.
        if (byCategory && c < group->nCharSiteCat && group->charSiteCat[c] > 0)
            cat = std::min(uint32_t(group->charSiteCat[c]), nCats - 1);
        // High byte first makes byte order agree with numeric order: category 256 is stored as 1,
        // 0 and sorts after 255, stored as 0, 255.
        row[0] = uint8_t(cat >> 8);
        row[1] = uint8_t(cat & 0xff);
        const double w = data->weights != nullptr ? double(data->weights[c].wt) : 1.0;
        if (w != double(int64_t(w))) nonInteger = 1;
        ++used;
        // nRows is both the candidate row's number and the index its record would get, which keeps
        // recs and rowStore in step. For a duplicate the set yields the earlier row's number, and
        // the candidate's bytes are cut off again.
        auto [it, inserted] = lookup.insert(nRows);
        if (inserted) {
            recs.push_back(Rec{});
            recs.back().first = int32_t(c);
            recs.back().ambig = ambig;
        } else {
            rowStore.resize(size_t(nRows) * rowBytes);
        }
        Rec& r = recs[*it];
        r.weight += w;
        r.count += 1.0;
        rawOf[c] = int32_t(*it);
    }
    if (result == 0 && recs.empty()) {
        errorMsg(0, "No included sites are compatible with the current likelihood or distance settings.");
        result = 1;
    }
    if (result != 0) {
        popStatusText();
        return result;
    }

    // Ordering: by the codes, bytewise.
    std::vector<uint32_t> order(recs.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // The rows are distinct, so no two compare equal and the order is fully determined. The
    // leading category bytes make each category a contiguous run of patterns.
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return rowOf(a) < rowOf(b); });

    const uint32_t np = uint32_t(recs.size());
    auto* cp = static_cast<CompressedPatterns*>(allocBlock(sizeof(CompressedPatterns)));
    if (cp != nullptr) {
        cp->nPatterns = np;
        cp->ntax = ntax;
        cp->nchar = data->nchar;
        cp->nStates = nStates;
        cp->nCodes = nStates + 1 + int(ambigMasks.size());
        cp->taxRows = static_cast<uint8_t**>(allocArray(sizeof(uint8_t*), uint32_t(std::max(ntax, 1))));
        auto* block = static_cast<uint8_t*>(allocBlock(uint32_t(std::max<uint64_t>(1, uint64_t(np) * ntax))));
        cp->patCounts = static_cast<double*>(allocArray(sizeof(double), np));
        cp->patWeights = static_cast<double*>(allocArray(sizeof(double), np));
        cp->charToPattern = static_cast<int32_t*>(allocArray(sizeof(int32_t), std::max(data->nchar, 1u)));
        cp->patFirstChar = static_cast<int32_t*>(allocArray(sizeof(int32_t), np));
        cp->patHasAmbig = static_cast<uint8_t*>(allocArray(1, np));
        cp->codeMasks = static_cast<uint64_t*>(allocArray(sizeof(uint64_t), uint32_t(cp->nCodes)));
        cp->constFreqs = static_cast<double*>(allocArray(sizeof(double), uint32_t(std::max(nStates, 1))));
        cp->nSiteCats = nCats;
        cp->siteCatStart = static_cast<uint32_t*>(allocArray(sizeof(uint32_t), nCats + 1));
        // destroyCompressedPatterns reaches the cell block through taxRows[0]; without the pointer
        // array the block has to be freed here.
        if (cp->taxRows != nullptr)
            cp->taxRows[0] = block;
        else
            deallocBlock(block);
    }
    if (cp == nullptr || memoryErrorHasOccurred()) {
        destroyCompressedPatterns(cp);
        popStatusText();
        return 1;
    }
    // Cells are stored taxon by taxon, np bytes apart, so a scan over the patterns of one taxon
    // runs through adjacent memory.
    for (int t = 0; t < ntax; ++t)
        cp->taxRows[t] = cp->taxRows[0] + size_t(t) * np;
    for (uint32_t p = 0; p < np; ++p) {
        Rec& r = recs[order[p]];
        r.index = p;
        const uint8_t* codes = rowStore.data() + size_t(order[p]) * rowBytes;
        for (int t = 0; t < ntax; ++t)
            cp->taxRows[t][p] = codes[size_t(t) + kCatBytes];
        // Patterns of category g and above start at or after p.
        const uint32_t cat = (uint32_t(codes[0]) << 8) | codes[1];
        // Later patterns overwrite earlier values, leaving in entry g the number of patterns below
        // category g. Sorted categories 0, 0, 2 with three categories end with entries 1 and 2 at
        // 2 and entry 3 at 3: category 1 is the empty range 2 to 2, category 2 holds pattern 2.
        for (uint32_t g = cat + 1; g <= nCats; ++g)
            cp->siteCatStart[g] = p + 1;
        cp->patCounts[p] = r.count;
        cp->patWeights[p] = r.weight;
        cp->patFirstChar[p] = r.first;
        cp->patHasAmbig[p] = r.ambig;
    }
    // rawOf numbers patterns in order of first appearance; the record's index turns that into the
    // sorted position.
    for (uint32_t c = 0; c < data->nchar; ++c)
        cp->charToPattern[c] = rawOf[c] < 0 ? -1 : int32_t(recs[size_t(rawOf[c])].index);
    for (int s = 0; s < nStates && s < 64; ++s)
        cp->codeMasks[s] = uint64_t(1) << s;
    cp->codeMasks[nStates] = map.all;
    for (size_t k = 0; k < ambigMasks.size(); ++k)
        cp->codeMasks[size_t(nStates) + 1 + k] = ambigMasks[k];
    cp->nCharsUsed = used;
    cp->nUnmappedAA = unmappedAA;
    cp->nonIntegerWts = nonInteger;

    // Possibly-constant patterns: the states every non-missing cell allows.
    double constWeight = 0.0, total = 0.0;
    std::vector<double> stateWeight(size_t(std::max(nStates, 1)), 0.0);
    for (uint32_t p = 0; p < np; ++p) {
        total += cp->patWeights[p];
        // Starts with every state and narrows to those all non-missing cells share. G (0100)
        // beside a cell allowing A or G (0101) leaves 0100, so the weight goes to state 2.
        uint64_t inter = map.all;
        int firstSingle = -1;
        bool any = false;
        for (int t = 0; t < ntax; ++t) {
            const int x = cp->taxRows[t][p];
            if (x == nStates) continue;
            any = true;
            inter &= cp->codeMasks[x];
            if (firstSingle < 0 && x < nStates) firstSingle = x;
        }
        // All-missing patterns and those without a common state are not counted as constant, but
        // their weight is already in total and so lowers constFraction.
        if (!any || inter == 0) continue;
        // When the cells are all ambiguity sets, several states may remain; the weight then goes
        // to the lowest, so 0101 gives state 0.
        const int s = firstSingle >= 0 ? firstSingle : __builtin_ctzll(inter);
        stateWeight[size_t(s)] += cp->patWeights[p];
        constWeight += cp->patWeights[p];
    }
    cp->constFraction = total > 0.0 ? constWeight / total : 0.0;
    // These are shares of the constant weight, not of the total; the test keeps a zero sum out of
    // the division.
    if (constWeight != 0.0)
        for (int s = 0; s < nStates; ++s)
            cp->constFreqs[s] = stateWeight[size_t(s)] / constWeight;
    group->cpats = cp;
    group->compressedValid = 1;
    group->hasConstant = constWeight != 0.0;
    group->totalWeight = total;
    double count = 0.0;
    for (uint32_t p = 0; p < np; ++p)
        count += cp->patCounts[p];
    group->totalCount = count;
    popStatusText();
    return 0;
}

// sitePatValid is cleared first, so that a failed or aborted compression, whose result 1 or 2 is
// passed on, cannot leave the group marked valid. Patterns that are still valid are kept.
int initSitePatternData(DataInfo* data, SitePatternData* group) {
    group->sitePatValid = 0;
    if (!group->compressedValid) {
        const int result = compressSitePatterns(data, group);
        if (result != 0) return result;
        // Stored frequencies were computed from the previous patterns.
        group->empirFreqsValid = 0;
    }
    group->nStates = group->cpats->nStates;
    group->nSitePatterns = group->cpats->nPatterns;
    group->sitePatValid = 1;
    return 0;
}

// The shape check cannot notice changed weights, exclusions or cells, which are fixed into the
// patterns at compression. After such a change invalidateSitePatternData(true) is needed, or the
// old patterns are reused.
int initPatternData(DataInfo* data) {
    SitePatternData* group = activeModelGroup();
    if (checkInitDataInfo(data) != 0) return 1;
    // Patterns of another shape than the data set's are stale whatever the flags say.
    if (group->cpats != nullptr &&
        (group->cpats->ntax != int32_t(data->nActive) || group->cpats->nchar != data->nchar ||
         group->cpats->nStates != modelNumStates(data)))
        invalidateSitePatternData(true);
    if (isSitePatternDataValid(group)) return 0;
    return initSitePatternData(data, group);
}

bool isSitePatternDataValid(const SitePatternData* group) {
    return group != nullptr && group->sitePatValid && group->compressedValid && group->cpats != nullptr;
}

// Goes further than invalidateSitePatternData: the site categories and the frequency array are
// freed too, and the group returns to one category. The group itself stays and can be filled
// again.
void deallocSitePatternData(SitePatternData* group) {
    if (group == nullptr) return;
    group->charSiteCat = static_cast<int32_t*>(deallocArray(group->charSiteCat));
    group->nCharSiteCat = 0;
    group->nSiteCats = 1;
    group->cpats = destroyCompressedPatterns(group->cpats);
    group->empirFreqs = static_cast<double*>(deallocArray(group->empirFreqs));
    group->compressedValid = group->sitePatValid = group->empirFreqsValid = 0;
}

// With discard the next initPatternData compresses again; without it the compressed patterns stay
// and are reused. The frequency array keeps its memory either way and is replaced at the next
// calculation.
void invalidateSitePatternData(bool discard) {
    SitePatternData* group = activeModelGroup();
    if (discard) {
        group->cpats = destroyCompressedPatterns(group->cpats);
        group->compressedValid = 0;
    }
    group->sitePatValid = 0;
    group->empirFreqsValid = 0;
    invalidateDistances();
}

// Works on patterns first up to but not including last; freqs needs room for nStates values.
// Missing cells add nothing, and when no cell adds weight the result is uniform, 1/n for each
// state.
void calcEmpirFreqsForPatRange(const CompressedPatterns* cp, uint32_t first, uint32_t last, double* freqs) {
    const int n = cp->nStates;
    std::vector<double> sum(size_t(std::max(n, 1)), 0.0);
    for (int t = 0; t < cp->ntax; ++t) {
        const uint8_t* row = cp->taxRows[t];
        for (uint32_t p = first; p < last; ++p) {
            const int x = row[p];
            const double w = cp->patWeights[p];
            if (x < n) {
                sum[size_t(x)] += w;
            } else if (x > n) {
                const uint64_t m = cp->codeMasks[x];
                // An ambiguous cell is split evenly over its states: weight 3 on A or G adds 1.5
                // to each. Sets coded above n hold at least two states, so the divisor is not
                // zero.
                const double share = w / double(__builtin_popcountll(m));
                for (uint64_t b = m; b != 0; b &= b - 1)
                    sum[size_t(__builtin_ctzll(b))] += share;
            }
        }
    }
    double total = 0.0;
    for (double v : sum)
        total += v;
    for (int s = 0; s < n; ++s)
        freqs[s] = total > 0.0 ? sum[size_t(s)] / total : 1.0 / n;
}

// Computes on demand and keeps the result until empirFreqsValid is cleared. Needs compressed
// patterns and returns 1 without them.
int calcEmpirFreqsForPatData(SitePatternData* group, DataInfo*) {
    if (group->empirFreqsValid && group->empirFreqs != nullptr) return 0;
    const CompressedPatterns* cp = group->cpats;
    if (cp == nullptr) return 1;
    group->empirFreqs = static_cast<double*>(deallocArray(group->empirFreqs));
    group->empirFreqs = static_cast<double*>(allocArray(sizeof(double), uint32_t(std::max(cp->nStates, 1))));
    if (group->empirFreqs == nullptr) return 1;
    calcEmpirFreqsForPatRange(cp, 0, cp->nPatterns, group->empirFreqs);
    group->empirFreqsValid = 1;
    return 0;
}

// Sets the category of each character for the next compression. Null charCat or fewer than two
// categories means no division. Since the category is part of each row, a real change discards the
// patterns; an identical assignment keeps them and avoids the recompression.
int setSitePatternCategories(SitePatternData* group, const int32_t* charCat, uint32_t nchar, uint32_t nCats) {
    if (charCat == nullptr || nCats < 2) {
        charCat = nullptr;
        nchar = 0;
        nCats = 1;
    }
    // A stored count of 0 is taken as one category, so asking for no division on such a group
    // changes nothing.
    const uint32_t current = group->nSiteCats > 0 ? group->nSiteCats : 1;
    if (current == nCats && group->nCharSiteCat == nchar &&
        (nchar == 0 || std::equal(charCat, charCat + nchar, group->charSiteCat))) {
        group->nSiteCats = nCats;
        return 0;
    }
    // The group is put into the undivided state before allocating, so a failed allocation leaves
    // it consistent, with one category and no patterns.
    group->charSiteCat = static_cast<int32_t*>(deallocArray(group->charSiteCat));
    group->nCharSiteCat = 0;
    group->nSiteCats = 1;
    group->cpats = destroyCompressedPatterns(group->cpats);
    group->compressedValid = group->sitePatValid = group->empirFreqsValid = 0;
    invalidateDistances();
    if (charCat == nullptr) return 0;
    group->charSiteCat = static_cast<int32_t*>(allocArray(sizeof(int32_t), nchar));
    if (group->charSiteCat == nullptr) return 1;
    // The group keeps its own copy, so the caller's array need not outlive the call.
    std::copy(charCat, charCat + nchar, group->charSiteCat);
    group->nCharSiteCat = nchar;
    group->nSiteCats = nCats;
    return 0;
}
