/*
 * Reads definitions of character, taxon, exclusion and weight sets, dispatches the commands of
 * SETS and CODONS blocks, and links the resulting named objects into per-type lists. A set command
 * parses its head with readTagAndFmt, reads the body into a fresh unlinked object, applies starred
 * exclusion and weight sets, and passes the object to linkUserNexObj, which gives it the place of
 * a user-defined one with the same name. Between beginNexObjTransaction and a commit or rollback,
 * every link is recorded in gTransaction and replaced objects stay alive, so that rollback can put
 * them back.
 */
#include "src/common/data/set_commands.h"

#include <cstring>
#include <string>
#include <iterator>
#include <vector>

#include "src/common/data/engine_calls.h"
#include "src/common/data/char_lists.h"
#include "src/common/data/char_types.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_settings.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/partitions.h"
#include "zek/base/int_set.h"
#include "zek/base/memory.h"
#include "zek/base/string_list.h"
#include "zek/base/strings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/hooks.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/status_line.h"

namespace {

void setStatusOutsideBlock(const char* text) {
    if (!doingNexusBlock()) setStatusText("%s", text);
}

// One format word of a definition head: its bit, or a reported error.
// Returns 0 (bit set), 1 (error), -1 (warning 208, command skipped).
int matchFormatWord(const char* command, const char* formats, const char* word, uint32_t* mask) {
    // A match at index 2 sets bit value 4, so the order of words in formats must agree with the
    // kFmt masks that callers test.
    const int index = paramValueNum(formats, word);
    if (index >= 0) {
        *mask |= 1u << index;
        return 0;
    }
    if (index == -2) return errorMsg(332, kMsg332, command, word);
    if (zek_io.errorStop) return errorMsg(207, kMsg207, command, word);
    warningMsg(208, kMsg208, command, word);
    // The -1 travels up through readTagAndFmt, and the commands turn it into success, so one
    // unknown word costs just that command.
    return skipRestOfCmd() == 0 ? -1 : 1;
}

// Reads the body of a character or taxon set into set: a list up to ";"
// (STANDARD) or one digit 0/1 per item (VECTOR), and the closing ";".
int readSetBody(DataInfo* data, RBSet* set, bool taxa, bool vector, bool disallowBuiltins) {
    if (vector) {
        const uint32_t n = taxa ? data->ntax : data->nchar;
        // The extra element keeps the buffer non-empty even when there are no taxa or characters.
        std::vector<uint8_t> digits(n + 1);
        const int count = readNotokensVector(digits.data(), int(n), "01", 0);
        if (count < 0) return 1;
        clearSet(set);
        // Position in the vector is the zero-based item number: "0110" puts items 1 and 2 in the
        // set, and items beyond count stay out.
        for (int i = 0; i < count; ++i)
            if (digits[size_t(i)] == '1') addItemToSet(set, uint32_t(i));
        // Additions are not checked one by one; a memory failure in any of them is picked up here
        // once.
        return checkMemoryError() ? 1 : 0;
    }
    // The list readers are given ";" as their terminator, and readSemicolon below then deals with
    // it.
    const int failed = taxa ? readTaxaList(data, ";", set, nullptr)
                            : readCharList(data, ";", set, nullptr, disallowBuiltins, nullptr);
    if (failed) return 1;
    return readSemicolon();
}

// The shared body of CharSet, TaxSet and ExSet: reads the head and the set,
// returns the new object (not yet linked) or null (*result 1 after an error,
// 0 when the command was skipped).
NexObj* readSetDefinition(const char* command, int32_t type, bool taxa, bool* star, int* result) {
    DataInfo* data = activeDataInfo();
    std::string name;
    uint32_t fmt = 0;
    const int head = readTagAndFmt(command, kFmtWordsStdVec, name, star, &fmt);
    *result = head > 0 ? 1 : 0;
    // A skipped command (-1) leaves here with *result 0. From the next line on *result is 1, so
    // each later null return reports an error until the body has been read.
    if (head != 0) return nullptr;
    *result = 1;
    const int vector = readVectorFmtSetting(fmt, kFmtStandard, kFmtVector, 0);
    if (vector < 0) return nullptr;
    // The name is tested before the object is created, so a refusal has nothing to free. Exclusion
    // sets pass through without a name test.
    if (type == kNexCharset && findCharNumFromString(name.c_str(), data) >= 0) {
        errorMsg(425,
                 "CharSet name \"%s\" corresponds to an existing character identifier; you must use another "
                 "name for the character set.",
                 name.c_str());
        return nullptr;
    }
    if (type == kNexTaxset && findTaxNumFromString(name.c_str(), nullptr, nullptr, data, 0) >= 0) {
        errorMsg(
            609,
            "Taxon-set name \"%s\" corresponds to an existing taxon identifier.\tUsing the same name for a "
            "taxon-set name and a taxon identifier is not allowed; you must use another name for the taxon "
            "set.",
            name.c_str());
        return nullptr;
    }
    NexObj* obj = createNexObj(name.c_str(), type);
    if (obj == nullptr) return nullptr;
    // The object is not in any list yet, so a bad body can destroy it without touching an existing
    // set of that name.
    if (readSetBody(data, getNexObjSet(obj, false), taxa, vector == 1, type == kNexExset) != 0)
        return destroyNexObj(obj, type);
    *result = 0;
    return obj;
}

// Returns the address of the reference, not its value, so callers can both compare and redirect
// it. Character and taxon sets have no current object and give null; for character partitions it
// is the codon position set.
NexObj** currentRefOfType(int32_t type) {
    NexusObjects* reg = getNexObjs();
    switch (type) {
    case kNexTypeset:
        return &reg->curTypeset;
    case kNexWtset:
        return &reg->curWtset;
    case kNexExset:
        return &reg->curExset;
    case kNexAncStates:
        return &reg->curAncStates;
    case kNexCharPartition:
        return &reg->curCodonPosSet;
    default:
        return nullptr;
    }
}

// The built-in object a current reference returns to when its user-defined
// object goes away (null for types without one).
NexObj* builtinDefaultOfType(int32_t type) {
    // These are members of the registry itself, not created objects, so a reference to one stays
    // valid whatever user-defined objects are destroyed.
    NexusObjects* reg = getNexObjs();
    switch (type) {
    case kNexTypeset:
        return &reg->allUnord;
    case kNexWtset:
        return &reg->equalWts;
    case kNexExset:
        return &reg->allIncl;
    case kNexAncStates:
        return &reg->standard;
    default:
        return nullptr;
    }
}

// Puts replacement (may be null: obj is unlinked) in obj's place in its list.
void replaceInList(NexObj* obj, NexObj* replacement) {
    NexObj** link = nexObjListHead(obj->type);
    // Walking the links rather than the objects lets the head of the list be replaced in the same
    // way as a later element. An object that is not found leaves the list unchanged.
    while (link != nullptr && *link != nullptr && *link != obj)
        link = &(*link)->next;
    if (link == nullptr || *link == nullptr) return;
    if (replacement != nullptr) {
        replacement->next = obj->next;
        *link = replacement;
    } else {
        *link = obj->next;
    }
    obj->next = nullptr;
}

struct TransactionEntry {
    NexObj* added;    // linked since the transaction began
    NexObj* replaced; // the object it replaced (kept until commit), or null
};
// Entries are kept in link order, which rollback depends on; gTransactionOpen decides whether
// linkUserNexObj records a replacement or destroys the old object at once.
std::vector<TransactionEntry> gTransaction;
bool gTransactionOpen = false;

} // namespace

// ---------------------------------------------------------------------------
// Definition heads

int readTagAndFmt(const char* command, const char* formats, std::string& name, bool* star,
                  uint32_t* fmtMask) {
    // Star and mask are collected in locals and handed out at the end, so a failed or skipped head
    // leaves the caller's values alone; name is filled directly.
    bool starRead = false;
    uint32_t mask = 0;
    const int c = readNextDarkChar(nullptr);
    if (c == '*')
        starRead = true;
    else if (c >= 0)
        putCharBack(c);
    if (readLongToken(name, nullptr, nullptr, isValidTag, 0) < 0) return 1;

    char token[32];
    if (readToken(token, sizeof token) < 0) return 1;
    if (std::strcmp(token, "=") != 0) {
        // Format words may stand bare or in parentheses: "name VECTOR =" and "name (VECTOR) ="
        // give the same mask. With parentheses, ")" ends the words and "=" must follow.
        const bool parenthesized = std::strcmp(token, "(") == 0;
        if (parenthesized && readToken(token, sizeof token) < 0) return 1;
        for (;;) {
            if (parenthesized && std::strcmp(token, ")") == 0) {
                if (readEqualSign() != 0) return 1;
                break;
            }
            if (!parenthesized && std::strcmp(token, "=") == 0) break;
            if (isTokenSemicolon(token)) return errorMsg(118, "%s", kMsg118);
            // Reached with "=" just inside parentheses, because the bare form has already left the
            // loop on that token.
            if (std::strcmp(token, "=") == 0) return errorMsg(211, kMsg211);
            const int word = matchFormatWord(command, formats, token, &mask);
            if (word != 0) return word;
            if (readToken(token, sizeof token) < 0) return 1;
        }
    }
    if (star != nullptr) *star = starRead;
    if (fmtMask != nullptr) *fmtMask = mask;
    return 0;
}

// ---------------------------------------------------------------------------
// The commands

int doCharsetCmd() {
    setStatusOutsideBlock("Defining character set...");
    int result = 0;
    NexObj* obj = readSetDefinition("CharSet", kNexCharset, false, nullptr, &result);
    if (obj == nullptr) return result;
    // Linking waits until the whole command has been read, so a faulty redefinition leaves the
    // earlier set in place.
    linkUserNexObj(obj, "Character-set", warnOnRedefinition());
    return 0;
}

int doTaxsetCmd() {
    setStatusOutsideBlock("Defining taxon set...");
    int result = 0;
    NexObj* obj = readSetDefinition("TaxSet", kNexTaxset, true, nullptr, &result);
    if (obj == nullptr) return result;
    linkUserNexObj(obj, "Taxon-set", warnOnRedefinition());
    return 0;
}

int doExsetCmd() {
    setStatusOutsideBlock("Defining exclusion set...");
    bool star = false;
    int result = 0;
    NexObj* obj = readSetDefinition("ExSet", kNexExset, false, &star, &result);
    if (obj == nullptr) return result;
    // A failed application (the old exclusion status could not be copied)
    // leaves the exclusions as they were; the set is defined all the same.
    if (star) applyExset(obj, activeDataInfo());
    // If an older set of this name is still the current one at this point, linking moves the
    // current reference to the new object before the old one goes.
    linkUserNexObj(obj, "Exclusion-set", warnOnRedefinition());
    return 0;
}

int doWtsetCmd() {
    setStatusOutsideBlock("Defining weight set...");
    DataInfo* data = activeDataInfo();
    std::string name;
    bool star = false;
    uint32_t fmt = 0;
    const int head = readTagAndFmt("WtSet", kFmtWordsAll, name, &star, &fmt);
    if (head != 0) return head > 0 ? 1 : 0;
    const int vector = readVectorFmtSetting(fmt, kFmtStandard, kFmtVector, 0);
    // The default of 1 means tokens, so setCharWts gets true as its last argument just when
    // NOTOKENS was chosen.
    const int tokens = readTokensFmtSetting(fmt, kFmtTokens, kFmtNotokens, 1);
    if (vector < 0 || tokens < 0) return 1;
    NexObj* obj = createNexObj(name.c_str(), kNexWtset);
    if (obj == nullptr) return 1;
    // Until it is linked the object belongs to this function, which must destroy it when the
    // weights cannot be read.
    if (setCharWts(obj, data, vector, tokens == 0) != 0) {
        destroyNexObj(obj, kNexWtset);
        return 1;
    }
    if (star) applyWtset(obj, data, true);
    linkUserNexObj(obj, "Weight-set", warnOnRedefinition());
    return 0;
}

int skipBlockCmd() {
    return skipRestOfCmd();
}

// ---------------------------------------------------------------------------
// SETS and CODONS blocks

namespace {

constexpr BlockCmdEntry kSetsCmds[] = {
    {"charset", doCharsetCmd},
    {"taxset", doTaxsetCmd},
    {"charpartition", doCharPartitionCmd},
    {"taxpartition", doTaxPartitionCmd},
    {"exset", doExsetCmd},
    {"title", skipBlockCmd},
    {"link", skipBlockCmd},
    {"comment", skipBlockCmd},
};

// Two spellings can share a handler, as with codonposset and codposset. Commands sent to
// skipBlockCmd are passed over without a message.
constexpr BlockCmdEntry kCodonCmds[] = {
    {"codonposset", doCodonPosSetCmd},
    {"codposset", doCodonPosSetCmd},
    {"geneticcode", doGeneticCodeCmd},
    {"gencode", doGeneticCodeCmd},
    {"codeset", doCodesetCmd},
    {"title", skipBlockCmd},
    {"link", skipBlockCmd},
    {"comment", skipBlockCmd},
};

// Without an active data set the flags are 0, so both block commands below stop with their error
// instead of reading definitions that have no taxa or characters to refer to.
uint32_t activeBlockFlags() {
    const DataInfo* data = activeDataInfo();
    return data != nullptr ? data->blockFlags : 0;
}

} // namespace

int processSetsBlock() {
    if ((activeBlockFlags() & kDataHasTaxa) == 0) return errorMsg(331, kMsg331, "SETS");
    return doNexusBlock("SETS", kSetsCmds, int(std::size(kSetsCmds)));
}

int processCodonsBlock() {
    if ((activeBlockFlags() & kDataHasChars) == 0) return errorMsg(330, kMsg330, "CODONS");
    return doNexusBlock("CODONS", kCodonCmds, int(std::size(kCodonCmds)));
}

int doGeneticCodeCmd() {
    myprintf("\nNOTE: \bVORN does not support the \"GeneticCode\" (or \"GenCode\") command.  It has been "
             "skipped.\n");
    return skipRestOfCmd();
}

int doCodesetCmd() {
    myprintf("\nNOTE: \bVORN does not support the \"CodeSet\" command.  It has been skipped.\n");
    return skipRestOfCmd();
}

// ---------------------------------------------------------------------------
// Writers

void putNexObjSetMembers(const RBSet* set, ZekPrintfFxn printer) {
    outputSetMembers(set, printer, 0, "", " ", nullptr, 0, 1);
}

void putTaxList(const RBSet* taxa, const char* prefix, ZekPrintfFxn printer) {
    const DataInfo* data = activeDataInfo();
    // With taxa A and B and prefix "p" the output is "    p A B/only;". A null prefix leaves out
    // the indent as well, for a caller that has already begun the line.
    if (prefix != nullptr) printer("    %s", prefix);
    char label[256];
    SetIter it;
    for (int32_t t = setIterFirst(taxa, &it); t >= 0; t = setIterNext(&it)) {
        const char* text = data != nullptr ? taxLabelString(data, t) : nullptr;
        printer(" %s", nexusizeString(text != nullptr ? text : "", label, sizeof label));
    }
    printer("/only;\n");
}

// ---------------------------------------------------------------------------
// Linking user-defined objects

bool isBuiltinNexObj(const NexObj* obj) {
    const NexusObjects* reg = getNexObjs();
    // An address range test: it holds as long as the built-in objects lie together in the
    // registry, with allUnord first and allMissing last. One declared outside that range would
    // count as user-defined and could be replaced.
    return obj >= &reg->allUnord && obj <= &reg->allMissing;
}

bool linkUserNexObj(NexObj* obj, const char* label, bool warnRedef) {
    NexObj** link = nexObjListHead(obj->type);
    if (link == nullptr) return false;
    NexObj* old = nullptr;
    // Afterwards link is either the slot holding the old object or the null slot at the end of the
    // list, and the same assignment serves both. A built-in of the same name is passed over, so it
    // is not replaced.
    for (; *link != nullptr; link = &(*link)->next) {
        if (!isBuiltinNexObj(*link) && stringCompare((*link)->name, obj->name, 0) == 0) {
            old = *link;
            break;
        }
    }
    obj->next = old != nullptr ? old->next : nullptr;
    *link = obj;
    if (old != nullptr) {
        old->next = nullptr;
        // References to the old object must move before it can be destroyed below, or they would
        // dangle.
        if (NexObj** current = currentRefOfType(obj->type); current != nullptr && *current == old)
            *current = obj;
        if (obj->type == kNexCharPartition) replacePtnOptionRefs(old, obj);
    }
    // In a transaction the old object is kept, now owned by its entry, because rollback may need
    // to relink it.
    if (gTransactionOpen)
        gTransaction.push_back({obj, old});
    else if (old != nullptr)
        destroyNexObj(old, old->type);
    // The message takes its name from the new object, since the old one may be gone by now.
    // Redefining "untitled" is silent.
    if (old != nullptr && warnRedef && std::strcmp(obj->name, "untitled") != 0)
        showRedefined(label, obj->name);
    return old != nullptr;
}

void beginNexObjTransaction() {
    gTransaction.clear();
    gTransactionOpen = true;
}

bool nexObjTransactionOpen() {
    return gTransactionOpen;
}

void commitNexObjTransaction() {
    // If B replaced A and C then replaced B, the entries free A and B, while C stays linked.
    for (const TransactionEntry& entry : gTransaction)
        if (entry.replaced != nullptr) destroyNexObj(entry.replaced, entry.replaced->type);
    gTransaction.clear();
    gTransactionOpen = false;
}

void rollbackNexObjTransaction() {
    // Newest first: if B replaced A and C replaced B, undoing C puts B back in the list, where the
    // next step finds it and restores A. In forward order B would be destroyed while C's entry
    // still named it.
    for (auto it = gTransaction.rbegin(); it != gTransaction.rend(); ++it) {
        NexObj* added = it->added;
        const int32_t type = added->type;
        replaceInList(added, it->replaced);
        // A reference to the added object falls back to the one it replaced, else to the type's
        // built-in, which is null for character partitions.
        if (NexObj** current = currentRefOfType(type); current != nullptr && *current == added)
            *current = it->replaced != nullptr ? it->replaced : builtinDefaultOfType(type);
        if (type == kNexCharPartition) replacePtnOptionRefs(added, it->replaced);
        // Destroyed last, once the list, the current reference and the partition options have
        // stopped pointing at it.
        destroyNexObj(added, type);
    }
    gTransaction.clear();
    gTransactionOpen = false;
}
