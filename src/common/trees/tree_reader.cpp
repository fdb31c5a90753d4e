#include "src/common/trees/tree_reader.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/char_lists.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/taxon_status.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_restructure.h"
#include "zek/base/hash_table.h"
#include "zek/base/int_set.h"
#include "zek/base/memory.h"
#include "zek/base/string_list.h"
#include "zek/base/strings.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"

namespace {

// Delimiters of the tokens of a description.
constexpr const char* kTipPunct = "=;:(),";
constexpr const char* kTipPunctRanges = "=;:(),-";
constexpr const char* kLengthPunct = "=;(),";

bool gForceRooted = false;
bool gForceUnrooted = false;

// Upper-cased copy of text for hashing (labels are matched without regard to case).
uint32_t foldedHash(const char* text, const HashTable* table) {
    char folded[256];
    size_t i = 0;
    for (; text[i] != 0 && i + 1 < sizeof folded; i++)
        folded[i] = char(std::toupper(static_cast<unsigned char>(text[i])));
    folded[i] = 0;
    return getCStringHashValue(folded, table);
}

uint32_t nextPowerOfTwo(uint32_t n) {
    uint32_t p = 1;
    while (p < n && p < 0x80000000u)
        p <<= 1;
    return p;
}

// The PHYLIP form of a label: commas, semicolons and parentheses removed,
// underscores written as blanks.
void phylipForm(const char* label, char* out, size_t size) {
    size_t k = 0;
    for (const char* p = label; *p != 0 && k + 1 < size; ++p) {
        if (std::strchr(",;()", *p) != nullptr) continue;
        out[k++] = *p == '_' ? ' ' : *p;
    }
    out[k] = 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Translation tables

TransTable* allocTransTable(uint32_t capacity) {
    if (capacity == 0) capacity = 1;
    auto* table = static_cast<TransTable*>(allocBlock(sizeof(TransTable)));
    if (table == nullptr) return nullptr;
    table->entries = static_cast<TransEntry*>(allocArray(sizeof(TransEntry), capacity));
    if (table->entries == nullptr) {
        deallocBlock(table);
        return nullptr;
    }
    table->capacity = int32_t(capacity);
    return table;
}

int addEntryToTransTable(TransTable* table, const char* token, const char* label, int taxon) {
    if (table->count >= uint32_t(table->capacity)) {
        void* entries = table->entries;
        const uint32_t grown = uint32_t(table->capacity) * 2;
        if (reallocArray(&entries, grown, sizeof(TransEntry), uint32_t(table->capacity)) != 0) return 1;
        table->entries = static_cast<TransEntry*>(entries);
        table->capacity = int32_t(grown);
    }
    char* key = cloneString(token);
    char* text = cloneString(label);
    if (key == nullptr || text == nullptr) {
        deallocBlock(key);
        deallocBlock(text);
        return 1;
    }
    TransEntry& e = table->entries[table->count++];
    e.token = key;
    e.label = text;
    e.taxon = taxon;
    char number[16];
    std::snprintf(number, sizeof number, "%u", table->count);
    e.ownNumber = std::strcmp(number, token) == 0 ? 1 : 0;
    return 0;
}

int hashTranslationTable(TransTable* table) {
    table->hash = destroyHashTable(table->hash);
    const uint32_t size = nextPowerOfTwo(table->count > 0 ? table->count : 1);
    table->hash = createHashTable(size, size, kHashOneAtATime, nullptr);
    if (table->hash == nullptr) return 1;
    for (uint32_t i = 0; i < table->count; ++i)
        if (insertIntoHashTable(i + 1, foldedHash(table->entries[i].token, table->hash), table->hash) != 0)
            return 1;
    return 0;
}

TransTable* deallocTransTable(TransTable* table) {
    if (table == nullptr) return nullptr;
    destroyHashTable(table->hash);
    for (uint32_t i = 0; i < table->count; ++i) {
        deallocBlock(table->entries[i].token);
        deallocBlock(table->entries[i].label);
    }
    deallocArray(table->entries);
    deallocBlock(table);
    return nullptr;
}

namespace {

// The entry whose key is text (the direct index first for a number k naming
// entry k), or null.
const TransEntry* findTransEntry(const TransTable* table, const char* text) {
    if (table == nullptr) return nullptr;
    // The usual table numbers its entries 1, 2, 3 ...: a number of up to
    // nine digits is looked at in its own place first (digits have no case).
    // Written plainly (no leading zero) it is the key of an entry marked as
    // its own number, without comparing the texts.
    uint32_t k = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9' && p - text < 9; ++p)
        k = 10 * k + uint32_t(*p - '0');
    if (*p == '\0' && p != text && k >= 1 && k <= table->count) {
        const TransEntry& e = table->entries[k - 1];
        if (text[0] != '0' ? e.ownNumber != 0 : std::strcmp(e.token, text) == 0) return &e;
    }
    if (table->hash != nullptr) {
        for (uint32_t e = getHashChainEntryHead(table->hash, foldedHash(text, table->hash)); e != 0;
             e = getHashChainEntrySuccessor(table->hash, e))
            if (strcasecmp(table->entries[e - 1].token, text) == 0) return &table->entries[e - 1];
        return nullptr;
    }
    for (uint32_t i = 0; i < table->count; ++i)
        if (strcasecmp(table->entries[i].token, text) == 0) return &table->entries[i];
    return nullptr;
}

} // namespace

const char* mapStringUsingTransTable(const TransTable* table, const char* text) {
    const TransEntry* e = findTransEntry(table, text);
    return e != nullptr ? e->label : text;
}

TransTable* readTransTable(const HashTable* labelHash, DataInfo* data, bool harvesting) {
    TransTable* table = allocTransTable(harvesting || data == nullptr ? 512 : data->ntax);
    if (table == nullptr) return nullptr;
    // Keys and labels are taxon names of any length.
    std::string key, label;
    char token[32];
    // Keys seen so far, upper-cased: a key given twice would make one of the
    // taxa it names vanish from every tree, so it is refused.
    std::unordered_set<std::string> keys;
    for (;;) {
        if (readLongToken(key, nullptr, ";", nullptr, 0) < 0) return deallocTransTable(table);
        if (key == ";") break;
        std::string folded(key);
        for (char& c : folded)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        if (!keys.insert(std::move(folded)).second) {
            errorMsg(722, "Syntax error in translation table.\tThe key \"%s\" is given more than once.",
                     key.c_str());
            return deallocTransTable(table);
        }
        if (readLongToken(label, nullptr, ",;", nullptr, 0) < 0) return deallocTransTable(table);
        if (label == "," || label == ";") {
            errorMsg(722, "Syntax error in translation table.");
            return deallocTransTable(table);
        }
        const int taxon = harvesting ? -1 : findTaxNumFromString(label.c_str(), labelHash, nullptr, data, 0);
        if (addEntryToTransTable(table, key.c_str(), label.c_str(), taxon) != 0)
            return deallocTransTable(table);
        if (readSpecialToken(token, sizeof token, nullptr, ",;", nullptr, 0) < 0)
            return deallocTransTable(table);
        if (std::strcmp(token, ";") == 0) break;
        if (std::strcmp(token, ",") != 0) {
            errorMsg(201,
                     "Expecting comma (,) or semicolon (;) found \"%s\".\tIt is possible that this is a "
                     "downstream effect of an earlier formatting mistake.",
                     token);
            return deallocTransTable(table);
        }
    }
    if (hashTranslationTable(table) != 0) return deallocTransTable(table);
    return table;
}

// ---------------------------------------------------------------------------
// Readers

TreeReader* createTreeReader(DataInfo* data, bool storeLengths, bool phylipNames, bool allowRanges) {
    auto* r = static_cast<TreeReader*>(allocBlock(sizeof(TreeReader)));
    if (r == nullptr) return nullptr;
    r->dataInfo = data;
    r->firstLenDecides = 1;
    r->storeLengths = storeLengths;
    r->allowRanges = allowRanges;
    r->pruneDeleted = -1;
    const uint32_t ntax = data != nullptr ? data->ntax : 0;
    r->poolSize = data != nullptr ? data->nActive : 0;
    r->nodePool = static_cast<TreeNode**>(allocArray(sizeof(TreeNode*), r->poolSize + 1));
    r->seenTaxa = static_cast<uint8_t*>(allocBlock(ntax + 1));
    const uint32_t size = ntax == 0 ? 1024 : nextPowerOfTwo(ntax);
    r->labelHash = createHashTable(size, size, kHashOneAtATime, nullptr);
    bool failed = r->nodePool == nullptr || r->seenTaxa == nullptr || r->labelHash == nullptr;
    if (!failed && phylipNames) {
        r->phylipLabels = createStringList(ntax > 0 ? ntax : 1);
        failed = r->phylipLabels == nullptr;
        char form[256];
        for (uint32_t t = 0; !failed && t < ntax; ++t) {
            phylipForm(taxLabelString(data, int(t)), form, sizeof form);
            failed = storeStringToList(r->phylipLabels, form, t) != 0;
        }
    }
    for (uint32_t t = 0; !failed && t < ntax; ++t) {
        const char* label =
            r->phylipLabels != nullptr ? getStringFromList(r->phylipLabels, t) : taxLabelString(data, int(t));
        if (label == nullptr) label = "";
        failed = insertIntoHashTable(t + 1, foldedHash(label, r->labelHash), r->labelHash) != 0;
    }
    if (!failed) {
        r->frames = new (std::nothrow) std::vector<TreeReaderFrame>();
        failed = r->frames == nullptr;
    }
    if (failed || memoryErrorHasOccurred()) {
        destroyTreeReader(r);
        return nullptr;
    }
    return r;
}

int destroyTreeReader(TreeReader* r) {
    if (r == nullptr) return 0;
    destroyHashTable(r->labelHash);
    destroySet(r->matchedTrees);
    destroyTreeBuffer(r->savedTrees);
    deallocTransTable(r->transTable);
    destroyStringList(r->phylipLabels);
    deallocArray(r->nodePool);
    deallocBlock(r->seenTaxa);
    delete r->frames;
    deallocBlock(r);
    return 0;
}

void setForcedTreeRooting(bool rooted, bool unrooted) {
    gForceRooted = rooted;
    gForceUnrooted = unrooted;
}

int readTreeName(char* buffer, int size) {
    return readSpecialToken(buffer, size, nullptr, "=;", isValidTag, 0) >= 0 ? 0 : -1;
}

int readTreeName(std::string& name) {
    return readLongToken(name, nullptr, "=;", isValidTag, 0) >= 0 ? 0 : -1;
}

namespace {

// Where the characters of a description come from.
//
// StreamChars reads through the tokenizer and reports every error.
//
// BufferChars reads the bytes already in the input's buffer, which hold a
// whole description but at a buffer's end, and takes only the plain forms:
// labels and group labels as unquoted words, lengths as plain decimals, no
// comments or ranges.  At anything else (and at any error) it stops
// (`failed`) without a message, and since it consumes nothing until
// `commit`, the description is then read again through the tokenizer, which
// reports what there is to report.  Going through the tokenizer character
// by character was most of the time of reading a large tree file.
struct StreamChars {
    static constexpr bool kReports = true;
    int next() { return readNextDarkChar(nullptr); }
    int peek() { return peekNextChar(nullptr); }
    void back(int c) { putCharBack(c); }
    int tipLabel(TreeReader* r, RBSet** set) { return readTipLabel(r, set); }
    // A length after its ':': 0, or 1 after an error.
    int length(double* value, int* decimals) {
        if (readBufferedDecimal(kLengthPunct, value, decimals) != 0) return 0;
        char token[64];
        if (readSpecialToken(token, sizeof token, nullptr, kLengthPunct, nullptr, 0) < 0) return 1;
        if (stringToDouble(token, value) != 0) {
            errorMsg(787,
                     "Invalid branch length found in tree description: '%s'\tBranch lengths must be "
                     "integers or real numbers.",
                     token);
            return 1;
        }
        // Exponent forms count by their plain value, whatever the case of
        // the 'e' ("1e-3" and "1E-3" both give 3 decimals).
        *decimals = countDecimalPlaces(token);
        return 0;
    }
    // Reads and drops a group's label: 0, or 1 after an error.
    int groupLabel(const TreeReader* r) {
        char label[128];
        return readSpecialToken(label, sizeof label, nullptr, r->allowRanges ? kTipPunctRanges : kTipPunct,
                                nullptr, 0) < 0
                   ? 1
                   : 0;
    }
};

// What a byte is to BufferChars.
enum : uint8_t {
    kByteWord = 0,  // part of a label
    kByteWhite = 1, // blank, tab, line feed
    kBytePunct = 2, // ends a label: = ; : ( ) ,
    kByteStop = 3,  // read only through the tokenizer: quote, '[', '#', CR, DEL, other controls
};

struct ByteKinds {
    uint8_t kind[256];
    ByteKinds() {
        for (int c = 0; c < 256; ++c) {
            uint8_t k = kByteWord;
            if (c == ' ' || c == '\t' || c == '\n')
                k = kByteWhite;
            else if (c < 32 || c == 127 || c == '\'' || c == '[' || c == '#')
                k = kByteStop;
            else if (std::strchr(kTipPunct, c) != nullptr)
                k = kBytePunct;
            kind[c] = k;
        }
    }
};

struct BufferChars {
    static constexpr bool kReports = false;
    const uint8_t* start = nullptr;
    const uint8_t* p = nullptr;
    const uint8_t* end = nullptr;
    bool lineFeeds = false;
    bool failed = false;
    int32_t lines = 0;
    const uint8_t* kind = nullptr;

    // False when the input has no bytes in memory to read from.
    bool open() {
        static const ByteKinds kinds;
        InputBytes b;
        if (!peekInputBytes(&b)) return false;
        start = p = b.next;
        end = b.end;
        lineFeeds = b.lineFeeds;
        kind = kinds.kind;
        return true;
    }
    [[gnu::always_inline]] int stop() {
        failed = true;
        return -1;
    }
    // Skips white space; false (stopped) at the buffer's end or at a line
    // feed that may not be taken as a line end yet.
    [[gnu::always_inline]] bool skipWhite() {
        for (; p < end && kind[*p] == kByteWhite; ++p) {
            if (*p == '\n') {
                if (!lineFeeds) return false;
                ++lines;
            }
        }
        return p < end;
    }
    [[gnu::always_inline]] int peek() {
        if (!skipWhite() || kind[*p] == kByteStop) return stop();
        return *p;
    }
    [[gnu::always_inline]] int next() {
        const int c = peek();
        if (c >= 0) ++p;
        return c;
    }
    void back(int) { --p; }
    // The word at p (underscores as blanks unless kept, trailing blanks
    // dropped from a word of more than one character, as the tokenizer
    // gives it) into word; false when the word does not end in the buffer
    // at white space or punctuation.
    [[gnu::always_inline]] bool scanWord(bool ranges, std::string* word) {
        const uint8_t* from = p;
        while (p < end && kind[*p] == kByteWord && !(ranges && *p == '-'))
            ++p;
        if (p == from || p == end || kind[*p] == kByteStop) return false;
        if (word == nullptr) return true;
        word->assign(reinterpret_cast<const char*>(from), size_t(p - from));
        if (!gSettings.keepUnderscores)
            for (char& ch : *word)
                if (ch == '_') ch = ' ';
        if (word->size() != 1)
            while (!word->empty() && word->back() == ' ')
                word->pop_back();
        return true;
    }
    int tipLabel(TreeReader* r, RBSet** set);
    [[gnu::always_inline]] int length(double* value, int* decimals) {
        if (!skipWhite()) return stop();
        const auto* after = reinterpret_cast<const uint8_t*>(scanPlainDecimal(
            reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(end), value, decimals));
        // The number is the whole word, as readBufferedDecimal takes it:
        // white space or punctuation (not ':', which joins a word there)
        // follows it in the buffer.
        if (after == nullptr || after == end || *after == ':' ||
            (kind[*after] != kByteWhite && kind[*after] != kBytePunct))
            return stop();
        p = after;
        return 0;
    }
    [[gnu::always_inline]] int groupLabel(const TreeReader* r) {
        if (!scanWord(r->allowRanges != 0, nullptr)) return stop();
        return 0;
    }
    // Takes the description read as read by the tokenizer: the positions
    // stand at its semicolon.
    void commit() {
        consumeInputBytes(int32_t(p - start), lines, false);
        if (InputInfo* in = getActiveInput(); in != nullptr) in->atLineStart = false;
    }
};

// The taxon a tip's label names: its stored number, -2 for a taxon set
// (its members in *set), -3 after an error (reported by a reporting source;
// a taxon set, a deleted taxon or any error stops BufferChars).
template <class Src>
[[gnu::always_inline]] inline int resolveTipLabel(TreeReader* r, const char* token, RBSet** set, Src& src) {
    DataInfo* data = r->dataInfo;
    const char* text = token;
    int taxon = -1;
    bool resolved = false;
    if (const TransEntry* e = findTransEntry(r->transTable, token); e != nullptr) {
        text = e->label;
        if (e->taxon >= 0) {
            taxon = e->taxon;
            resolved = true;
        }
    }
    if (!resolved) {
        if (NexObj* obj = findMatchingTaxonSet(text); obj != nullptr) {
            if constexpr (!Src::kReports) return src.stop(), -3;
            const int c = src.next();
            if (c == ':') {
                errorMsg(774, "Assignment of branch lengths to a taxon-set is not allowed.");
                return -3;
            }
            if (c == '-' && r->allowRanges) {
                errorMsg(775, kMsg775);
                return -3;
            }
            if (c >= 0) src.back(c);
            *set = static_cast<RBSet*>(obj->payload);
            return -2;
        }
        taxon = findTaxNumFromString(text, r->labelHash, r->phylipLabels, data,
                                     r->phylipLabels != nullptr ? int(data->ntax) : 0);
        if (taxon < 0 || data == nullptr || uint32_t(taxon) >= data->ntax) {
            if constexpr (!Src::kReports) return src.stop(), -3;
            showTaxIdError(text, data);
            return -3;
        }
    }
    if (data != nullptr && isDeletedTaxon(uint32_t(taxon), data)) {
        if constexpr (!Src::kReports) return src.stop(), -3;
        if (r->pruneDeleted < 0)
            r->pruneDeleted =
                userQuery(true, "An input tree description contains one or more deleted taxa.  OK "
                                "to prune these taxa from input trees?")
                    ? 1
                    : 0;
        if (r->pruneDeleted == 0) {
            errorMsg(776,
                     "Taxon \"%s\" (#%d) has been deleted; its inclusion in tree description here is not "
                     "allowed.\tCurrent settings do not allow pruning of deleted taxa.  Tree input will be "
                     "aborted.",
                     taxLabelString(data, taxon), taxon + 1);
            return -3;
        }
    }
    return taxon;
}

[[gnu::always_inline]] inline int BufferChars::tipLabel(TreeReader* r, RBSet** set) {
    thread_local std::string label;
    if (!skipWhite()) return stop(), -3;
    // The usual key, the plain number of its entry in the TRANSLATE table,
    // names the entry's taxon as resolveTipLabel finds it, without a copy.
    if (const TransTable* table = r->transTable; table != nullptr && *p >= '1' && *p <= '9') {
        const uint8_t* q = p;
        uint32_t k = 0;
        for (; q < end && q - p < 9 && *q >= '0' && *q <= '9'; ++q)
            k = 10 * k + uint32_t(*q - '0');
        if (q < end && (kind[*q] == kByteWhite || kind[*q] == kBytePunct || (*q == '-' && r->allowRanges)) &&
            k <= table->count && table->entries[k - 1].ownNumber != 0 && table->entries[k - 1].taxon >= 0) {
            p = q;
            return table->entries[k - 1].taxon; // no deleted taxa here (mayReadFromBuffer)
        }
    }
    if (!scanWord(r->allowRanges != 0, &label)) return stop(), -3;
    return resolveTipLabel(r, label.c_str(), set, *this);
}

} // namespace

int readTipLabel(TreeReader* r, RBSet** set) {
    // A tip label is a taxon name of any length; the string keeps its
    // capacity from tip to tip, so reading allocates only for a longer name.
    thread_local std::string label;
    const int kind = readLongToken(label, nullptr, r->allowRanges ? kTipPunctRanges : kTipPunct, nullptr, 0);
    if (kind < 0) return -3;
    StreamChars src;
    return resolveTipLabel(r, label.c_str(), set, src);
}

namespace {

// Optional length after a label: ":" and a real number.  *given tells whether
// one was read; a hyphen (with ranges) sets rangePending.  0, or 1 after an
// error.
template <class Src>
[[gnu::always_inline]] inline int readLengthAndRange(TreeReader* r, double* length, bool* given, Src& src) {
    *given = false;
    *length = kMissingBrlen;
    int c = src.next();
    if (c == ':') {
        double value = 0;
        int decimals = 0;
        if (src.length(&value, &decimals) != 0) return 1;
        r->lengthsSeen = 1;
        if (decimals > r->maxDecimals) r->maxDecimals = decimals;
        *length = value;
        *given = true;
        c = src.next();
    }
    if (c == '-' && r->allowRanges) {
        if constexpr (!Src::kReports) return src.stop(), 1; // ranges are read through the tokenizer
        r->rangePending = 1;
    } else if (c >= 0) {
        src.back(c);
    }
    return 0;
}

// The length rules for a length slot: what the node's brlen becomes.
[[gnu::always_inline]] inline double applyLengthRules(TreeReader* r, bool given, double length) {
    if (!r->storeLengths) return given ? length : 0.0;
    if (r->firstLenDecides) {
        setHaveUserBranchLengths(given);
        r->firstLenDecides = 0;
    } else if (!given && haveUserBranchLengths()) {
        if (r->depth == 1) return 0.0;
        if (r->firstMissingLenTree == 0) r->firstMissingLenTree = r->treesRead + 1;
    }
    return given ? length : kMissingBrlen;
}

// Appends child as the last child of the frame's node, taking the node from
// the pool first.  0, or 1 after error 723.
template <class Src>
[[gnu::always_inline]] inline int attachToFrame(TreeReader* r, TreeReaderFrame& f, TreeNode* child) {
    if (f.node == nullptr) {
        if (uint32_t(r->nodesUsed) >= r->poolSize) {
            if constexpr (Src::kReports) errorMsg(723, "Tree description invalid (too many nodes).");
            return 1;
        }
        f.node = r->nodePool[r->nodesUsed++];
        f.node->firstChild = f.node->nextSib = f.node->anc = nullptr;
        f.last = nullptr;
    }
    child->anc = f.node;
    child->nextSib = nullptr;
    if (f.last != nullptr)
        f.last->nextSib = child;
    else
        f.node->firstChild = child;
    f.last = child;
    f.members++;
    return 0;
}

void returnToPool(TreeReader* r, TreeNode* node) {
    int32_t i = r->nodesUsed - 1;
    while (i >= 0 && r->nodePool[i] != node)
        --i;
    if (i < 0) return;
    r->nodePool[i] = r->nodePool[r->nodesUsed - 1];
    r->nodePool[--r->nodesUsed] = node;
    node->firstChild = node->nextSib = node->anc = nullptr;
}

// Places taxon t (stored index) as a tip of the frame.  0, or 1 after an error.
template <class Src>
[[gnu::always_inline]] inline int placeTip(Tree* tree, TreeReader* r, TreeReaderFrame& f, int t, bool given,
                                           double length) {
    DataInfo* data = r->dataInfo;
    TreeNode* tip;
    // The buffer's reader runs only without deleted taxa (mayReadFromBuffer).
    if (Src::kReports && haveDeletedTaxa(data) && !r->asConstraint) {
        if (isDeletedTaxon(uint32_t(t), data)) {
            r->prunedDeleted = 1;
            f.pruned++;
            return 0;
        }
        tip = tree->tips + data->storedToActive[t];
    } else {
        if (uint32_t(t) >= tree->nTips) {
            if constexpr (Src::kReports) showTaxIdError(taxLabelString(data, t), data);
            return 1;
        }
        tip = tree->tips + t;
    }
    if (r->seenTaxa[t]) {
        if constexpr (Src::kReports)
            errorMsg(748, "Taxon \"%s\" (#%d) appears more than once in tree description",
                     taxLabelString(data, t), t + 1);
        return 1;
    }
    r->seenTaxa[t] = 1;
    if (attachToFrame<Src>(r, f, tip) != 0) return 1;
    tip->firstChild = nullptr;
    tip->brlen = applyLengthRules(r, given, length);
    return 0;
}

// Reads a tip member (token, length, range) and places it in the frame.
template <class Src>
[[gnu::always_inline]] inline int readTipMember(Tree* tree, TreeReader* r, TreeReaderFrame& f, Src& src) {
    RBSet* set = nullptr;
    const int t = src.tipLabel(r, &set);
    if (t == -3) return 1;
    if (t == -2) {
        SetIter it;
        for (int32_t m = setIterFirst(set, &it); m >= 0; m = setIterNext(&it))
            if (uint32_t(m) < r->dataInfo->ntax && placeTip<Src>(tree, r, f, m, false, kMissingBrlen) != 0)
                return 1;
        return 0;
    }
    double length;
    bool given;
    if (readLengthAndRange(r, &length, &given, src) != 0) return 1;
    if (!r->rangePending) return placeTip<Src>(tree, r, f, t, given, length);
    r->rangePending = 0;
    RBSet* unused = nullptr;
    const int last = src.tipLabel(r, &unused);
    if (last == -3) return 1;
    if (last == -2) {
        errorMsg(775, kMsg775);
        return 1;
    }
    double length2;
    bool given2;
    if (readLengthAndRange(r, &length2, &given2, src) != 0) return 1;
    r->rangePending = 0;
    for (int k = t; k <= last; ++k)
        if (placeTip<Src>(tree, r, f, k, false, kMissingBrlen) != 0) return 1;
    return 0;
}

// After a group's ")": its label (dropped) and length.
template <class Src>
[[gnu::always_inline]] inline int readGroupLabelAndLength(TreeReader* r, double* length, bool* given,
                                                          Src& src) {
    *given = false;
    *length = kMissingBrlen;
    int c = src.peek();
    if (c <= 0 || c == '(' || c == ')' || c == ',' || c == ';') return 0;
    if (c != ':' && src.groupLabel(r) != 0) return 1;
    if (readLengthAndRange(r, length, given, src) != 0) return 1;
    if (r->rangePending) {
        r->rangePending = 0;
        if (src.groupLabel(r) != 0) return 1;
        double ignored;
        bool ignoredGiven;
        if (readLengthAndRange(r, &ignored, &ignoredGiven, src) != 0) return 1;
        r->rangePending = 0;
    }
    return 0;
}

// The ancestor-function format: a list of integers through ";".
int readAncestorFunction(Tree* tree) {
    const uint32_t m = tree->nTips;
    std::vector<int32_t> anc;
    anc.reserve(2 * m);
    char token[64];
    int32_t largest = 0;
    for (;;) {
        if (readSpecialToken(token, sizeof token, nullptr, ";", nullptr, 0) < 0) return 1;
        if (std::strcmp(token, ";") == 0) break;
        long value = std::isdigit(static_cast<unsigned char>(token[0])) ? std::atol(token) : 0;
        if (value > long(2 * m)) {
            errorMsg(726, kMsg726, token);
            return 1;
        }
        if (anc.size() >= 2 * size_t(m)) {
            errorMsg(726, kMsg726, token);
            return 1;
        }
        anc.push_back(int32_t(value));
        if (value > largest) largest = int32_t(value);
    }
    // Node k (1-based): tips 1..m, then the internal records.
    auto node = [tree](int32_t k) { return tree->tips + (k - 1); };
    const int32_t count = std::min<int32_t>(largest, int32_t(2 * m));
    TreeNode* root = nullptr;
    int roots = 0;
    for (int32_t k = 1; k <= count; ++k) {
        const int32_t a = size_t(k - 1) < anc.size() ? anc[k - 1] : 0;
        if (a == 0) {
            ++roots;
            root = node(k);
            continue;
        }
        TreeNode* parent = node(a);
        TreeNode* child = node(k);
        if (a <= int32_t(m)) std::swap(parent, child); // a tip ancestor: the link is reversed
        if (child->anc != nullptr || child == parent) {
            errorMsg(724, kMsg724);
            return 1;
        }
        child->anc = parent;
        child->nextSib = nullptr;
        TreeNode** slot = &parent->firstChild;
        while (*slot != nullptr)
            slot = &(*slot)->nextSib;
        *slot = child;
    }
    if (roots != 1 || root == nullptr || root->anc != nullptr) {
        errorMsg(724, kMsg724);
        return 1;
    }
    // A cycle leaves some linked node unreachable from the root.
    int32_t reached = 0;
    std::vector<TreeNode*> stack{root};
    while (!stack.empty()) {
        TreeNode* v = stack.back();
        stack.pop_back();
        if (++reached > count) break;
        for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib)
            stack.push_back(c);
    }
    if (reached != count) {
        errorMsg(724, kMsg724);
        return 1;
    }
    for (int32_t k = 1; k <= count; ++k)
        node(k)->brlen = 0;
    return 0;
}

// Makes the reader ready for a parenthesised description of m tips.
void prepareBracketed(Tree* tree, TreeReader* r, uint32_t m) {
    const DataInfo* data = r->dataInfo;
    r->depth = 0;
    r->nodesUsed = 0;
    std::memset(r->seenTaxa, 0, data != nullptr ? data->ntax : 0);
    for (uint32_t i = 0; i < m; ++i)
        r->nodePool[i] = tree->tips + m + i;
    r->frames->clear();
}

// A parenthesised description through its semicolon: the root group in
// *rootOut, its length set.  0, or 1 after an error (reported by a source
// that reports).
template <class Src>
int readBracketed(Tree* tree, TreeReader* r, bool asConstraint, Src& src, TreeNode** rootOut) {
    std::vector<TreeReaderFrame>& frames = *r->frames;
    TreeNode* rootGroup = nullptr;
    bool rootGroupSeen = false;
    double rootLength = kMissingBrlen;
    bool rootLengthGiven = false;
    while (!rootGroupSeen) {
        const int c = src.next();
        if (c < 0) {
            if constexpr (Src::kReports)
                errorMsg(r->depth > 0 ? 725 : 720, "%s", r->depth > 0 ? kMsg725 : kMsg720);
            return 1;
        }
        if (c == ';') {
            if constexpr (Src::kReports) {
                if (r->depth > 0)
                    errorMsg(725, "%s", kMsg725);
                else
                    errorMsg(118, "%s", kMsg118);
            }
            return 1;
        }
        if (c == ',') continue;
        if (c == '(') {
            r->depth++;
            frames.push_back(TreeReaderFrame{nullptr, nullptr, 0, 0});
            continue;
        }
        if (c == ')') {
            if (frames.empty()) {
                if constexpr (Src::kReports) errorMsg(725, "%s", kMsg725);
                return 1;
            }
            TreeReaderFrame f = frames.back();
            frames.pop_back();
            r->depth--;
            if (!r->addMissingAtRoot) {
                // A group emptied by pruning deleted taxa is dropped; one
                // that never had a member is an error.
                if (f.members == 0 && (r->pruneDeleted < 1 || f.pruned == 0)) {
                    if constexpr (Src::kReports) errorMsg(720, "%s", kMsg720);
                    return 1;
                }
                if (asConstraint && f.members == 1) {
                    if constexpr (Src::kReports)
                        errorMsg(713,
                                 "Internal nodes must have at least two immediate descendants in backbone "
                                 "constraint trees.");
                    return 1;
                }
            }
            double length;
            bool given;
            if (readGroupLabelAndLength(r, &length, &given, src) != 0) return 1;
            TreeNode* member = nullptr; // what the group stands for
            // The outer parentheses of a constraint tree around a single
            // group ("((a,b))") keep a root above the group, to which the
            // taxa not listed are added.
            const bool keepOuter = f.members == 1 && frames.empty() && r->addMissingAtRoot &&
                                   f.node->firstChild->firstChild != nullptr;
            if (f.members >= 2 || keepOuter) {
                member = f.node;
            } else if (f.members == 1) {
                member = f.node->firstChild;
                returnToPool(r, f.node);
                member->anc = nullptr;
            }
            if (frames.empty()) {
                rootGroup = member;
                if (rootGroup != nullptr) rootGroup->anc = nullptr;
                if (f.members >= 2) {
                    rootLength = length;
                    rootLengthGiven = given;
                } else if (member != nullptr) {
                    rootLength = member->brlen;
                    rootLengthGiven = member->brlen != kMissingBrlen;
                }
                rootGroupSeen = true;
                break;
            }
            if (member == nullptr) {
                frames.back().pruned++;
                continue;
            }
            TreeReaderFrame& parent = frames.back();
            if (f.members >= 2) {
                if (attachToFrame<Src>(r, parent, member) != 0) return 1;
                member->brlen = applyLengthRules(r, given, length);
            } else {
                const double kept = member->brlen;
                if (attachToFrame<Src>(r, parent, member) != 0) return 1;
                member->brlen = kept;
            }
            continue;
        }
        // A tip member.
        src.back(c);
        if (frames.empty()) {
            if constexpr (Src::kReports) errorMsg(725, "%s", kMsg725);
            return 1;
        }
        if (readTipMember(tree, r, frames.back(), src) != 0) return 1;
    }
    const int c = src.next();
    if (c != ';') {
        if constexpr (Src::kReports)
            errorMsg(728, "Expecting semicolon.\tA common cause of this error is insufficient or unbalanced "
                          "parentheses in the tree description.");
        return 1;
    }
    if (r->depth != 0) {
        if constexpr (Src::kReports) errorMsg(725, "%s", kMsg725);
        return 1;
    }
    if (rootGroup == nullptr) {
        if constexpr (Src::kReports) errorMsg(720, "%s", kMsg720);
        return 1;
    }
    rootGroup->brlen = rootLengthGiven ? rootLength : kMissingBrlen;
    *rootOut = rootGroup;
    return 0;
}

// What a description read from the buffer may change in the reader besides
// the tree, kept to be put back when the buffer's read stops.
struct LengthState {
    uint8_t lengthsSeen;
    uint8_t firstLenDecides;
    int32_t firstMissingLenTree;
    bool userLengths;
};

LengthState saveLengthState(const TreeReader* r) {
    return {r->lengthsSeen, r->firstLenDecides, r->firstMissingLenTree, haveUserBranchLengths()};
}

void restoreLengthState(TreeReader* r, const LengthState& s) {
    r->lengthsSeen = s.lengthsSeen;
    r->firstLenDecides = s.firstLenDecides;
    r->firstMissingLenTree = s.firstMissingLenTree;
    r->maxDecimals = 0;
    setHaveUserBranchLengths(s.userLengths);
}

// Whether a description may be read from the input's buffer: the plain
// case of a tree (not a constraint) over a data set without deleted taxa,
// with the standard white space.
bool mayReadFromBuffer(const TreeReader* r, bool asConstraint) {
    return !asConstraint && r->dataInfo != nullptr && !haveDeletedTaxa(r->dataInfo) &&
           gSettings.stdWhitespace != nullptr && std::strcmp(gSettings.stdWhitespace, " \n\t\r") == 0;
}

} // namespace

int readTree(Tree* tree, TreeReader* r, bool asConstraint) {
    DataInfo* data = r->dataInfo;
    const uint32_t m = data != nullptr ? data->nActive : 0;
    const uint32_t rootedFlag = tree->flags & TREE_ROOTED;
    initNodes(tree, m);
    tree->flags |= rootedFlag;
    r->asConstraint = asConstraint;
    r->maxDecimals = 0;
    TreeNode* rootGroup = nullptr;
    if (r->ancestorFormat) {
        if (readAncestorFunction(tree) != 0) return 1;
        for (uint32_t k = 0; k < 2 * m && rootGroup == nullptr; ++k) {
            TreeNode* v = tree->tips + k;
            if (v->anc == nullptr && v->firstChild != nullptr) rootGroup = v;
        }
        if (rootGroup == nullptr) {
            errorMsg(724, kMsg724);
            return 1;
        }
    } else {
        bool done = false;
        BufferChars buffered;
        if (mayReadFromBuffer(r, asConstraint) && buffered.open()) {
            const LengthState saved = saveLengthState(r);
            prepareBracketed(tree, r, m);
            if (readBracketed(tree, r, asConstraint, buffered, &rootGroup) == 0 && !buffered.failed) {
                buffered.commit();
                r->readFromBuffer++;
                done = true;
            } else {
                restoreLengthState(r, saved);
                initNodes(tree, m);
                tree->flags |= rootedFlag;
                rootGroup = nullptr;
            }
        }
        if (!done) {
            prepareBracketed(tree, r, m);
            StreamChars stream;
            if (readBracketed(tree, r, asConstraint, stream, &rootGroup) != 0) return 1;
        }
    }
    // Tips on the tree; absent tips join the root of constraint trees that
    // are not backbones.
    uint32_t onTree = 0;
    for (uint32_t k = 0; k < m; ++k) {
        TreeNode* tip = tree->tips + k;
        if (tip->anc != nullptr || tip == rootGroup) ++onTree;
    }
    if (r->addMissingAtRoot && rootGroup->firstChild != nullptr) {
        TreeNode* last = rootGroup->firstChild;
        while (last->nextSib != nullptr)
            last = last->nextSib;
        for (uint32_t k = 0; k < m; ++k) {
            TreeNode* tip = tree->tips + k;
            if (tip->anc != nullptr || tip == rootGroup) continue;
            tip->anc = rootGroup;
            tip->nextSib = nullptr;
            last->nextSib = tip;
            last = tip;
        }
    }
    tree->tipsOnTree = onTree;
    if (!asConstraint) {
        if (haveUserBranchLengths() && rootGroup->brlen == kMissingBrlen) rootGroup->brlen = 0;
        const bool rooted = (tree->flags & TREE_ROOTED) != 0;
        const uint32_t minimum = rooted ? 2 : 3;
        if (onTree < minimum) {
            errorMsg(
                721,
                "User-supplied %s trees must contain at least %d terminal taxa.\tThis message may reflect a "
                "more serious problem with the tree description syntax.",
                rooted ? "rooted" : "unrooted", int(minimum));
            return 1;
        }
        TreeNode* special = tree->nodes;
        special->firstChild = rootGroup;
        special->nextSib = special->anc = nullptr;
        rootGroup->anc = special;
        rootGroup->nextSib = nullptr;
        tree->root = special;
    } else {
        tree->root = rootGroup;
    }
    // Nodes of one child or none are taken out.  A parenthesised description
    // leaves them only in the cases looked for here (a single group kept
    // under the outer parentheses of a constraint); without one, the walk
    // over the whole tree is spared.
    bool unary = r->ancestorFormat != 0;
    for (int32_t i = 0; !unary && i < r->nodesUsed; ++i) {
        const TreeNode* v = r->nodePool[i];
        unary = v->anc != nullptr && (v->firstChild == nullptr || v->firstChild->nextSib == nullptr);
    }
    if (unary)
        deleteExtraNodes(tree);
    else
        tree->flags &= ~(TREE_SEQ_VALID | TREE_LEAFSETS_VALID | TREE_DECOMP_VALID);
    return 0;
}

int readNewickTree(TreeReader* r, Tree* tree, bool keepRooted) {
    r->bareNewick = 1;
    tree->flags |= TREE_ROOTED;
    if (!keepRooted) tree->flags &= ~TREE_ROOTED;
    const int result = readTree(tree, r, false);
    if (result != 0) return result;
    if (keepRooted) {
        tree->flags |= TREE_ROOTED;
    } else {
        derootTree(tree, nullptr, r->lengthsSeen);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Special comments and the rooting of one tree

namespace {

struct CommentState {
    int rooted; // -1 not given, 0 [&U], 1 [&R]
    double weight;
};

// The check that [&U] / [&R] agrees with the trees in the active buffer.
int checkRootingAgainstBuffer(bool rooted) {
    TreeBuf* tb = getActiveTreeBuffer();
    if (tb == nullptr) return 0;
    if (numTreesInBuffer(tb) == 0) {
        setRootededness(tb, rooted);
        return 0;
    }
    if (areTreesRooted(tb) != rooted) {
        errorMsg(729, kMsg729);
        return 1;
    }
    return 0;
}

int setUnrooted(void* data) {
    static_cast<CommentState*>(data)->rooted = 0;
    if (!gForceRooted) return checkRootingAgainstBuffer(false);
    return 0;
}

int setRootedFlag(void* data) {
    static_cast<CommentState*>(data)->rooted = 1;
    if (!gForceUnrooted) return checkRootingAgainstBuffer(true);
    return 0;
}

int readTreeWt(void* data) {
    auto* state = static_cast<CommentState*>(data);
    char numerator[32];
    if (readSpecialToken(numerator, sizeof numerator, nullptr, "/]", nullptr, 0) < 0) return 1;
    if (std::strcmp(numerator, "]") == 0) {
        errorMsg(773, "Expecting tree weight found \"%s\"", numerator);
        return 1;
    }
    TokenLoc numeratorLoc;
    storeTokenLoc(&numeratorLoc);
    double weight = 0;
    if (stringToDouble(numerator, &weight) != 0) {
        errorMsg(771, kMsg771, numerator);
        return 1;
    }
    int c = readNextDarkChar(nullptr);
    if (c != ']') {
        if (c != '/') {
            errorMsg(122, kMsg122, ']', c < 0 ? ' ' : c);
            return 1;
        }
        char denominator[32];
        if (readSpecialToken(denominator, sizeof denominator, nullptr, "];/", nullptr, 0) < 0) return 1;
        if (std::strcmp(denominator, "]") == 0) {
            errorMsg(772, kMsg772, numerator);
            return 1;
        }
        double d = 0;
        if (stringToDouble(denominator, &d) != 0 || d == 0) {
            errorMsg(771, kMsg771, denominator);
            return 1;
        }
        weight /= d;
        c = readNextDarkChar(nullptr);
        if (c != ']') {
            errorMsg(122, kMsg122, ']', c < 0 ? ' ' : c);
            return 1;
        }
    }
    putCharBack(c); // the comment reader reads the closing bracket
    if (weight < 0) {
        resetTokenLoc(&numeratorLoc);
        errorMsg(770, kMsg770, numerator);
        return 1;
    }
    state->weight = weight;
    return 0;
}

} // namespace

int readNextTreeFromStream(TreeReader* r, Tree* tree, bool rootedDefault, const TokenLoc* statementLoc,
                           double* weight) {
    CommentState state{-1, 1.0};
    const SpecialCommentEntry table[] = {
        {"&U", setUnrooted, &state}, {"&R", setRootedFlag, &state}, {"&W", readTreeWt, &state}};
    if (checkSpecialComments(table, 3) != 0) return 1;
    bool rooted = state.rooted < 0 ? rootedDefault : state.rooted == 1;
    if (gForceRooted)
        rooted = true;
    else if (gForceUnrooted)
        rooted = false;
    if (TreeBuf* tb = getActiveTreeBuffer(); tb != nullptr) {
        if (numTreesInBuffer(tb) == 0) {
            setRootededness(tb, rooted);
        } else if (areTreesRooted(tb) != rooted) {
            if (statementLoc != nullptr) resetTokenLoc(statementLoc);
            errorMsg(729, kMsg729);
            return 1;
        }
    }
    if (rooted)
        tree->flags |= TREE_ROOTED;
    else
        tree->flags &= ~TREE_ROOTED;
    if (readTree(tree, r, false) != 0) return 1;
    if (!rooted) derootTree(tree, nullptr, haveUserBranchLengths());
    if (weight != nullptr) *weight = state.weight;
    return 0;
}
