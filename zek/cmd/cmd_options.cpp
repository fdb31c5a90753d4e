// Command option records: building lists from the program's declarations,
// saving and restoring values, reading a command's options, and the values as
// text.

#include "zek/cmd/cmd_options.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "zek/base/memory.h"
#include "zek/base/random.h"
#include "zek/base/strings.h"
#include "zek/cmd/option_listing.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/aux_output.h"
#include "zek/io/stream.h"
#include "zek/io/file_names.h"
#include "zek/io/front_end.h"
#include "zek/io/hooks.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"

// Turns the program's option declarations into lists of records and uses them to read, check,
// show, save, restore and reset command options. A traverser installed from outside runs the
// declaration functions, and nextRecord decides whether a given pass counts, fills or only looks
// up. getCmdParams drives a command: it builds a list, saves the current values, stores each value
// as it is read, then runs the apply functions, or puts the saved values back on an error or a
// usage request. The cmdOpt state, the hooks and the record of given options are shared globals,
// so text returned from them lasts only until the next call that reuses the buffer.
CmdOptState cmdOpt = {nullptr, -1, false, {}, nullptr};

namespace {

constexpr int kErrBadSeed = 140;
constexpr int kErrBadValue = 141;
constexpr int kErrAmbiguousValue = 142;
// 143 ends the command, while 144 is the warning used when getCmdParams was given a context: the
// keyword and its value are then skipped and reading goes on.
constexpr int kErrUnknownKeyword = 143;
constexpr int kWarnUnknownKeyword = 144;
constexpr int kErrAmbiguousKeyword = 145;
constexpr int kErrNeedsValue = 146;

constexpr const char* kBadSeedFmt =
    "Invalid seed specification: \"%s\".\tA seed must be either given as a single integer value, or four "
    "integer values delimited by colons (e.g., '1:2:3:4').";
// The keyword fills the first and the last field and the value the middle one, so callers pass
// keyword, text, keyword. The explained variant below takes keyword, text, explanation instead;
// the two are not interchangeable.
constexpr const char* kBadValueFmt =
    "Invalid value specified for '%s': \"%s\".\tUse \"%s=?\" to see a list of valid values for each option.";
constexpr const char* kBadValueExplainedFmt = "Invalid value specified for '%s': \"%s\".\t%s";
constexpr const char* kAmbiguousValueFmt = "Abbreviation \"%s\" for %s value is ambiguous.\tYou should type "
                                           "enough of the value string to distinguish it from other possible "
                                           "values.";
constexpr const char* kUnknownKeywordFmt =
    "Keyword \"%s\" is not recognized.\tIf the keyword is valid for the current command and it is spelled "
    "correctly, look for problems in a previous command, such as a missing semicolon.";
constexpr const char* kUnknownKeywordContextFmt = "Unrecognized keyword \"%s\" %s.";
// The fields are the kind of word, the token typed, then the two candidates. matchKeyword passes
// the later match before the earlier one.
constexpr const char* kAmbiguousKeywordFmt = "Ambiguous %s abbreviation: %s (%s %s)";
constexpr const char* kNeedsValueFmt = "The '%s' option requires a value field.\tMake sure the keyword is "
                                       "followed by an equal sign ('=') and a value.";

// Largest value token: a file name of 1023 characters.
constexpr int kValueTokenSize = kParamLongTextSize;
// Saved and factory buffers of texts.
constexpr uint32_t kTextSlotSize = kParamTextSize + 1; // 257
constexpr uint32_t kLongTextSlotSize = kParamLongTextSize;

// These three pointers may be null. Without a traverser lists come out empty, without a stored
// hook nothing is told of stored values, and without a usage function showUsageWithSettings falls
// back to showCmdParamSettings.
CmdParamTraverser gTraverser = nullptr;
CmdParamStoredHook gStoredHook = nullptr;
CmdUsageFxn gUsageFxn = nullptr;

// The type shares one word with the flags, so it has to be masked out before it is compared;
// testing typeFlags directly would fail as soon as a flag is set.
int paramType(const CmdParam* p) {
    return p->typeFlags & kParamTypeMask;
}

// Bytes of the stored value of a type (0 for texts, function options, separators).
uint32_t storageSize(int type) {
    switch (type) {
    case kParamYesNo:
    // A two-name option keeps one byte, unlike the other enumerations, which keep four. Code that
    // reads or writes its variable must use the same width or it touches the neighbouring bytes.
    case kParamTwoNames:
        return 1;
    case kParamInt:
    case kParamIntOrWord:
    case kParamIntOrNo:
    case kParamChar:
    case kParamEnum:
    case kParamEnumYesNo:
    // A companion has four bytes to save, restore and compare, although set1CmdParamValue never
    // stores one from text.
    case kParamCompanion:
        return 4;
    case kParamReal:
    case kParamRealOrNo:
        return 8;
    case kParamSeed:
        return 16;
    default:
        return 0;
    }
}

// Characters a text option holds.
size_t textCapacity(int type) {
    return type == kParamLongText ? kParamLongTextChars : kParamTextChars;
}

bool equalsIgnoringCase(const char* a, const char* b) {
    return stringCompare(a, b, 0) == 0;
}

// One value-name entry: the value it stands for and the name shown or typed.
struct ValueEntry {
    int value;
    const char* name;
    bool synonym;
};

// Calls visit(entry) for each entry of a value-name list, in order; stops
// early when visit returns false.
template <class Visit> void forEachValueName(const char* names, Visit visit) {
    // A null list is an empty list, so callers need no check of their own; lookupEnum then reports
    // no match and typeString writes nothing.
    if (names == nullptr) return;
    int index = 0;
    // The list is a run of null-terminated names closed by an empty one. The index advances on
    // synonyms as well, so an ordinary name placed after a synonym gets a value one higher than
    // its rank among the ordinary names. New synonyms therefore belong at the end unless the
    // values are meant to shift.
    for (const char* e = names; *e != '\0'; e += std::strlen(e) + 1, ++index) {
        // A synonym is the marker character, one byte holding the value, then the name. With a
        // value byte of 2 and the name "fast", the entry yields value 2 and name "fast". A zero
        // byte after the marker would end the string, so value 0 cannot be given this way and such
        // an entry counts as an ordinary name.
        bool synonym = e[0] == kValueSynonym && e[1] != '\0';
        ValueEntry entry{synonym ? static_cast<unsigned char>(e[1]) : index, synonym ? e + 2 : e, synonym};
        if (!visit(entry)) return;
    }
}

// Enumeration lookup: an exact name (ignoring case) wins wherever it stands;
// otherwise the first name the text abbreviates, unless a later ordinary name
// also matches (ambiguous).  >= 0 the value, -1 no match, -2 ambiguous.
int lookupEnum(const char* names, const char* text) {
    // Empty text is refused here, before the abbreviation test, so a missing value cannot pick the
    // first name.
    if (text == nullptr || text[0] == '\0') return -1;
    int exact = -1, candidate = -1;
    bool ambiguous = false;
    // With the names "start", "status" and "stop", the text "stop" is exact and gives 2, "stat"
    // abbreviates only the second and gives 1, and "sta" fits the first two and gives -2. The
    // exact test comes first for each entry, so an exact name found later still overrides an
    // ambiguity noted earlier.
    forEachValueName(names, [&](const ValueEntry& e) {
        if (equalsIgnoringCase(e.name, text)) {
            exact = e.value;
            return false;
        }
        if (substringMatches(text, e.name, 1)) {
            // A synonym after a match is ignored, since it usually repeats a value that already
            // has a name. An ordinary name after any match, even after a synonym, makes the text
            // ambiguous.
            if (candidate < 0)
                candidate = e.value;
            else if (!e.synonym)
                ambiguous = true;
        }
        return true;
    });
    if (exact >= 0) return exact;
    if (ambiguous) return -2;
    return candidate;
}

// Copies at most size-1 characters, never overflowing.
void copyBounded(char* dst, size_t size, const char* src) {
    // The size is that of the whole buffer with its terminator, so callers with a capacity in
    // characters pass capacity + 1. A null source is copied as an empty text.
    if (size == 0) return;
    strcpy_n(dst, src != nullptr ? src : "", size);
}

// Appends to a buffer of kParamDisplaySize bytes.
void appendText(char* buffer, const char* text) {
    size_t len = std::strlen(buffer);
    // A full buffer drops further text silently, and a partly full one takes what fits, so long
    // value lists are cut rather than overrun.
    if (len + 1 >= static_cast<size_t>(kParamDisplaySize)) return;
    copyBounded(buffer + len, kParamDisplaySize - len, text);
}

// Puts each '|'-separated entry of text in lower case, then the shortest
// prefix that tells it from every other entry in upper case: for each entry
// and each later one that starts with a letter or digit, the characters they
// share at the start and the first one after them ("NOne|NNi|Spr|Tbr").
void markDistinguishingPrefixes(char* text) {
    // Everything starts in lower case, and capitals are added only by comparing pairs. A list with
    // a single entry therefore has no capitals at all.
    stringToLower(text);
    struct Span {
        char* start;
        size_t len;
    };
    Span spans[128];
    int n = 0;
    // Spans point into the text itself, so the capitals are written in place. Entries past the
    // 128th are neither compared nor marked and stay in lower case.
    for (char* p = text; n < 128;) {
        char* bar = std::strchr(p, '|');
        size_t len = bar != nullptr ? static_cast<size_t>(bar - p) : std::strlen(p);
        spans[n++] = {p, len};
        if (bar == nullptr) break;
        p = bar + 1;
    }
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            if (spans[j].len == 0 || !std::isalnum(static_cast<unsigned char>(spans[j].start[0]))) continue;
            size_t shared = 0;
            // Both sides are lowered for the comparison because earlier pairs may already have put
            // part of either entry in capitals.
            while (shared < spans[i].len && shared < spans[j].len &&
                   std::tolower(static_cast<unsigned char>(spans[i].start[shared])) ==
                       std::tolower(static_cast<unsigned char>(spans[j].start[shared])))
                ++shared;
            for (Span* s : {&spans[i], &spans[j]}) {
                // The count is held to the entry's own length. For "no|none" two characters are
                // shared, so three are asked for: "no" has only two and becomes "NO", and "none"
                // becomes "NONe". Later pairs can only lengthen a marked prefix, never shorten it.
                size_t upto = shared + 1 < s->len ? shared + 1 : s->len;
                for (size_t k = 0; k < upto; ++k)
                    s->start[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(s->start[k])));
            }
        }
    }
}

// The value list of a function option: its value names, else what its handler
// writes into cmdOpt.scratch for message 4.
const char* fxnValueList(CmdParam* p) {
    if (p->valueNames != nullptr && p->valueNames[0] != '\0') return p->valueNames;
    // The scratch buffer is emptied first so that a handler that writes nothing yields an empty
    // list instead of the previous option's text. The returned pointer is this shared buffer, so
    // it must be copied before another function option is asked.
    cmdOpt.scratch[0] = '\0';
    if (p->handler != nullptr) p->handler(kParamMsgValueList, p, nullptr);
    cmdOpt.scratch[sizeof cmdOpt.scratch - 1] = '\0';
    return cmdOpt.scratch;
}

// ---- declarations -----------------------------------------------------------

// The record a declaration fills, or null when this pass only counts, looks
// up, filters it out or has already failed.
CmdParam* nextRecord(CmdParamList* list, const char* group, const char* keyword, int32_t type, int32_t flags,
                     void* variable, CmdParamHandler handler, CmdParamApplyFxn apply, const char* valueNames,
                     const char* help) {
    if (list == nullptr) return nullptr;
    // A lookup needs no records: it notes the first declaration whose variable has the wanted
    // address and creates nothing, so nothing has to be freed afterwards. Function options pass
    // null value names, as their names need not follow the list layout enumValue walks.
    if (list->lookupMode) {
        if (list->lookupKeyword == nullptr && variable != nullptr && variable == list->lookupVariable) {
            list->lookupKeyword = keyword;
            list->lookupValueNames = type == kParamFxn ? nullptr : valueNames;
        }
        return nullptr;
    }
    // This filter stands before the counting step so that the counting and the filling pass drop
    // the same declarations. Moved below it, the total would no longer match the records filled.
    if (list->settingsOnly && (!(flags & kParamFactory) || (flags & kParamNotStored))) return nullptr;
    if (list->countingPass) {
        list->total++;
        return nullptr;
    }
    if (list->failed) return nullptr;
    if (list->count >= list->total) {
        // The filling pass declared more than the counting pass: a table that
        // changes between passes cannot be trusted.
        list->failed = 1;
        return nullptr;
    }
    // The count grows before the record is complete. A later failure in the same declaration still
    // leaves the record inside the range that destroyCmdParamList walks, so whatever it already
    // owns is freed.
    CmdParam* p = &list->items[list->count++];
    p->keyword = keyword;
    p->group = group;
    p->typeFlags = type | flags;
    p->variable = variable;
    // Handlers are kept for function options and separators only, so for other types a non-null
    // handler cannot be relied on.
    p->handler = (type == kParamFxn || type == kParamSeparator) ? handler : nullptr;
    p->valueNames = valueNames;
    p->help = help;
    p->applyFxn = apply;
    return p;
}

// With a factory value: records its size and the factory value, and saves the
// variable's current value.
void setFactory(CmdParam* p, const void* factory, uint32_t size) {
    // Without the factory flag valueSize is left unset, which cmdParamValueIsNonzero and the
    // factory reset take as "no factory value". A size larger than the raw storage is ignored as a
    // whole, not cut.
    if (!(p->typeFlags & kParamFactory) || size == 0 || size > sizeof p->factoryValue.raw) return;
    p->valueSize = static_cast<int32_t>(size);
    if (factory != nullptr) std::memcpy(p->factoryValue.raw, factory, size);
    if (p->variable != nullptr) std::memcpy(p->savedValue.raw, p->variable, size);
}

} // namespace

// The previous hook is returned so that a caller can install its own for a while and put the old
// one back. The traverser and usage setters work the same way.
CmdParamStoredHook setCmdParamStoredHook(CmdParamStoredHook hook) {
    CmdParamStoredHook previous = gStoredHook;
    gStoredHook = hook;
    return previous;
}

CmdParamTraverser setCmdParamTraverser(CmdParamTraverser traverser) {
    CmdParamTraverser previous = gTraverser;
    gTraverser = traverser;
    return previous;
}

// This is the one way into the declaration tables, used for counting, filling and lookups alike.
// With no traverser installed it succeeds without declaring anything, so createCmdParamList
// returns an empty list, not null.
int forwardTraverseCmdParamList(int listId, CmdParamList* list) {
    if (gTraverser == nullptr) {
        list->failed = 0;
        return 0;
    }
    return gTraverser(listId, list);
}

CmdUsageFxn setCmdUsageFxn(CmdUsageFxn fxn) {
    CmdUsageFxn previous = gUsageFxn;
    gUsageFxn = fxn;
    return previous;
}

const char* cmdOptCommandName() {
    if (cmdOpt.cmdEntry == nullptr) return "(unknown)";
    // The command entry is untyped here and its first bytes are read as a pointer to the name. The
    // record that cmdEntry points to must therefore begin with the name pointer; putting another
    // member before it would break this read.
    const char* name = *static_cast<const char* const*>(cmdOpt.cmdEntry);
    return name != nullptr ? name : "(unknown)";
}

int zek_initializeCmdOptions() {
    // A second call keeps the existing buffer, so pointers already handed out stay usable. The
    // result is the memory error state, nonzero on failure.
    if (cmdOpt.defaultText == nullptr) cmdOpt.defaultText = createResizText(256, false);
    return memoryErrorHasOccurred();
}

void zek_finalizeCmdOptions() {
    cmdOpt.defaultText = destroyResizText(cmdOpt.defaultText);
}

// The general form takes the factory value by address with its size. A size of zero or less
// becomes 0, and setFactory then records neither a factory value nor a saved one.
void do_Gen_Parm(const char* group, const char* keyword, int32_t type, int32_t flags, void* variable,
                 const void* factory, int32_t valueSize, CmdParamApplyFxn apply, const char* valueNames,
                 const char* help, CmdParamList* list) {
    CmdParam* p = nextRecord(list, group, keyword, type, flags, variable, nullptr, apply, valueNames, help);
    if (p != nullptr) setFactory(p, factory, valueSize > 0 ? static_cast<uint32_t>(valueSize) : 0);
}

// The factory value is a single byte, so this form suits only variables stored in one byte;
// setFactory reads just one byte from the variable.
void do_Bool_Parm_(const char* group, const char* keyword, int32_t type, int32_t flags, void* variable,
                   uint8_t factory, CmdParamApplyFxn apply, const char* valueNames, const char* help,
                   CmdParamList* list) {
    CmdParam* p = nextRecord(list, group, keyword, type, flags, variable, nullptr, apply, valueNames, help);
    if (p != nullptr) setFactory(p, &factory, 1);
}

// Four bytes are copied from both the factory value and the variable, whatever the type says, so
// the variable must be at least a 32-bit integer.
void do_Int_Parm_(const char* group, const char* keyword, int32_t type, int32_t flags, void* variable,
                  int32_t factory, CmdParamApplyFxn apply, const char* valueNames, const char* help,
                  CmdParamList* list) {
    CmdParam* p = nextRecord(list, group, keyword, type, flags, variable, nullptr, apply, valueNames, help);
    if (p != nullptr) setFactory(p, &factory, 4);
}

void do_Flt_Parm(const char* group, const char* keyword, int32_t type, int32_t flags, double* variable,
                 double factory, CmdParamApplyFxn apply, const char* help, CmdParamList* list) {
    CmdParam* p = nextRecord(list, group, keyword, type, flags, variable, nullptr, apply, nullptr, help);
    if (p != nullptr) setFactory(p, &factory, 8);
}

void do_Seed_Parm_(const char* group, const char* keyword, int32_t type, int32_t flags, void* variable,
                   uint32_t factory, CmdParamApplyFxn apply, const char* help, CmdParamList* list) {
    CmdParam* p = nextRecord(list, group, keyword, type, flags, variable, nullptr, apply, nullptr, help);
    if (p == nullptr) return;
    // The single integer is expanded to the four words of a seed before it is recorded, because
    // the variable and the saved value both hold all 16 bytes.
    RNGSeed seed = makeSeed1(factory);
    setFactory(p, seed.w, 16);
}

// Here the keyword comes before the group, the reverse of the numeric forms above; function
// options and separators follow this order too. Both are plain strings, so swapping them compiles
// without complaint.
void do_String_Parm(const char* keyword, const char* group, int32_t type, int32_t flags, char* variable,
                    const char* factory, CmdParamApplyFxn apply, const char* valueNames, const char* help,
                    CmdParamList* list) {
    CmdParam* p = nextRecord(list, group, keyword, type, flags, variable, nullptr, apply, valueNames, help);
    if (p == nullptr) return;
    uint32_t slot = type == kParamLongText ? kLongTextSlotSize : kTextSlotSize;
    // Texts do not fit in the record's value, so each record owns separate blocks for the saved
    // and, with a factory value, the factory text. The compiler cannot tell from the union which
    // member is live; isStringParam is the test that decides who frees them.
    p->savedValue.text = static_cast<char*>(allocBlock(slot));
    if (flags & kParamFactory) p->factoryValue.text = static_cast<char*>(allocBlock(slot));
    if (p->savedValue.text == nullptr || ((flags & kParamFactory) && p->factoryValue.text == nullptr)) {
        // The record stays in the list with whichever block was obtained, and the failed mark
        // makes createCmdParamList destroy the whole list and return null.
        list->failed = 1;
        return;
    }
    if (flags & kParamFactory) {
        copyBounded(p->factoryValue.text, kParamTextSize, factory);
        if (variable != nullptr) copyBounded(p->savedValue.text, textCapacity(type) + 1, variable);
    }
}

void do_Fxn_Parm(const char* keyword, const char* group, int32_t type, int32_t flags, void* variable,
                 CmdParamHandler handler, CmdParamApplyFxn apply, const char* valueNames, const char* help,
                 CmdParamList* list) {
    CmdParam* p = nextRecord(list, group, keyword, type, flags, variable, handler, apply, valueNames, help);
    // The created message reaches the handler only in the filling pass, since the other passes
    // return no record. It is sent once per list, and a nonzero answer makes the whole list fail.
    if (p != nullptr && handler != nullptr && handler(kParamMsgCreated, p, nullptr) != 0) list->failed = 1;
}

void do_Separator(const char* heading, const char* group, int32_t type, int32_t flags, void* variable,
                  CmdParamHandler handler, CmdParamApplyFxn apply, const char* valueNames, const char* help,
                  CmdParamList* list) {
    nextRecord(list, group, heading, type, flags, variable, handler, apply, valueNames, help);
}

// ---- lists ------------------------------------------------------------------

CmdParamList* createCmdParamList(int listId, int settingsOnly) {
    // Only two fields are set below, so the zero counters and null pointers that the passes start
    // from have to come from allocBlock handing back cleared memory.
    auto* list = static_cast<CmdParamList*>(allocBlock(sizeof(CmdParamList)));
    if (list == nullptr) return nullptr;
    list->settingsOnly = settingsOnly ? 1 : 0;
    list->countingPass = 1;
    // The first traversal only counts, so the array can be allocated once at its final size.
    // Records are handed to handlers by address while the second pass is still filling, and an
    // array that grew would move them.
    forwardTraverseCmdParamList(listId, list);
    list->countingPass = 0;
    if (list->total > 0) {
        list->items = static_cast<CmdParam*>(allocArray(sizeof(CmdParam), list->total));
        if (list->items == nullptr) return destroyCmdParamList(list);
    }
    // The second traversal fills the records. Either a nonzero result or the failed mark discards
    // the list, so callers receive a complete list or null. When the total is 0 the items stay
    // null, and a declaration that appears only now is refused as one too many.
    if (forwardTraverseCmdParamList(listId, list) != 0 || list->failed) return destroyCmdParamList(list);
    return list;
}

// The caller owns the list and releases it with destroyCmdParamList. The second save matters for
// options without a factory value, which the declarations leave unsaved.
CmdParamList* allocAndSaveParamVals(int listId) {
    CmdParamList* list = createCmdParamList(listId, 0);
    if (list != nullptr) saveOriginalCmdParamVals(list);
    return list;
}

CmdParamList* destroyCmdParamList(CmdParamList* list) {
    if (list == nullptr) return nullptr;
    // The loop covers the filled records, not the planned total, so a list abandoned halfway can
    // be destroyed too.
    for (uint32_t i = 0; i < list->count; ++i) {
        CmdParam* p = &list->items[i];
        if (isStringParam(p)) {
            p->savedValue.text = static_cast<char*>(deallocBlock(p->savedValue.text));
            p->factoryValue.text = static_cast<char*>(deallocBlock(p->factoryValue.text));
        } else if (paramType(p) == kParamFxn && p->handler != nullptr) {
            // A function option may keep something of its own behind the saved word; this message
            // is its chance to release it before the record disappears.
            p->handler(kParamMsgDestroy, p, p->savedValue.word);
        }
    }
    deallocArray(list->items);
    deallocBlock(list);
    // Null is returned so that a caller can clear its pointer in the same statement, as the
    // failure paths of createCmdParamList do.
    return nullptr;
}

CmdParam* getCmdParamListArray(CmdParamList* list) {
    return list != nullptr ? list->items : nullptr;
}

uint32_t getCmdParamListSize(const CmdParamList* list) {
    return list != nullptr ? list->count : 0;
}

bool isStringParam(const CmdParam* param) {
    int type = paramType(param);
    return type == kParamText || type == kParamLongText;
}

// For texts the two pointers differ in kind: src is the text itself, but dst is the address of a
// buffer pointer, and that buffer must hold the full capacity of the type. For other types both
// point straight at the value.
void copy1ParamVal(const CmdParam* param, const void* src, void* dst) {
    if (src == nullptr || dst == nullptr) return;
    int type = paramType(param);
    if (isStringParam(param)) {
        char* buffer = *static_cast<char**>(dst);
        if (buffer != nullptr) copyBounded(buffer, textCapacity(type) + 1, static_cast<const char*>(src));
        return;
    }
    uint32_t size = storageSize(type);
    if (size > 0) std::memmove(dst, src, size);
}

// The saved values are what restoreCmdParamVals puts back, what cmdParamChanged compares with and
// what the usage text shows as defaults. It must run before the first value is read; calling it
// later would make the new values the ones restored.
void saveOriginalCmdParamVals(CmdParamList* list) {
    if (list == nullptr) return;
    for (uint32_t i = 0; i < list->count; ++i) {
        CmdParam* p = &list->items[i];
        int type = paramType(p);
        if (type == kParamFxn) {
            // A function option's variable may have any layout, so its handler does the saving. It
            // gets the same message arguments when restoring, which lets one handler treat the two
            // as mirror images.
            if (p->handler != nullptr) p->handler(kParamMsgSave, p, p->variable);
        } else if (p->variable != nullptr) {
            if (isStringParam(p)) {
                if (p->savedValue.text != nullptr)
                    copyBounded(p->savedValue.text, textCapacity(type) + 1, static_cast<char*>(p->variable));
            } else if (uint32_t size = storageSize(type); size > 0) {
                std::memcpy(p->savedValue.raw, p->variable, size);
            }
        }
    }
}

// The variables are overwritten in list order and no apply function runs, so effects an apply
// function has had outside the variables are not undone here.
void restoreCmdParamVals(CmdParamList* list) {
    if (list == nullptr) return;
    for (uint32_t i = 0; i < list->count; ++i) {
        CmdParam* p = &list->items[i];
        int type = paramType(p);
        if (type == kParamSeparator) continue;
        if (type == kParamFxn) {
            if (p->handler != nullptr) p->handler(kParamMsgRestore, p, p->variable);
        } else if (p->variable != nullptr) {
            if (isStringParam(p)) {
                if (p->savedValue.text != nullptr)
                    copyBounded(static_cast<char*>(p->variable), textCapacity(type) + 1, p->savedValue.text);
            } else if (uint32_t size = storageSize(type); size > 0) {
                std::memcpy(p->variable, p->savedValue.raw, size);
            }
        }
    }
}

// Apply functions run in declaration order and the first nonzero result stops the rest. An option
// may therefore rely on the apply functions declared before it having succeeded.
int runAuxFunctions(CmdParamList* list) {
    if (list == nullptr) return 0;
    for (uint32_t i = 0; i < list->count; ++i) {
        CmdParam* p = &list->items[i];
        if (p->applyFxn != nullptr && p->applyFxn(p) != 0) return 1;
    }
    return 0;
}

bool cmdParamChanged(CmdParam* param) {
    int type = paramType(param);
    if (type == kParamFxn)
        return param->handler != nullptr && param->handler(kParamMsgChanged, param, nullptr) != 0;
    if (param->variable == nullptr) return false;
    if (isStringParam(param)) {
        return param->savedValue.text != nullptr &&
               std::strcmp(static_cast<const char*>(param->variable), param->savedValue.text) != 0;
    }
    // Reals are compared as numbers, not as bytes, so 0.0 and -0.0 count as equal although their
    // bit patterns differ.
    if (type == kParamReal || type == kParamRealOrNo)
        return *static_cast<const double*>(param->variable) != param->savedValue.real;
    uint32_t size = storageSize(type);
    return size > 0 && std::memcmp(param->variable, param->savedValue.raw, size) != 0;
}

bool cmdParamValueIsNonzero(const CmdParam* param) {
    if (param->variable == nullptr) return false;
    const auto* bytes = static_cast<const unsigned char*>(param->variable);
    int type = paramType(param);
    // These types hold one byte, so only that byte is looked at and whatever lies after it cannot
    // make the answer true.
    if (type == kParamYesNo || type == kParamTwoNames) return bytes[0] != 0;
    // Options without a factory value have no valueSize: their type gives the size.
    uint32_t size = param->valueSize > 0 ? static_cast<uint32_t>(param->valueSize) : storageSize(type);
    for (uint32_t i = 0; i < size; ++i)
        if (bytes[i] != 0) return true;
    return false;
}

// ---- values -------------------------------------------------------------------

int paramValueNum(const char* valueNames, const char* text) {
    // The result follows lookupEnum: the value itself, -1 for no match or -2 for an ambiguous
    // abbreviation. Testing only for -1 would let an ambiguous text through as a value.
    return lookupEnum(valueNames, text);
}

const char* enumValue(const char* valueNames, int n) {
    const char* found = nullptr;
    int index = 0;
    forEachValueName(valueNames, [&](const ValueEntry& e) {
        // The number is the position in the list with synonyms counted, not the value. To get the
        // name of a stored value use enumNameForValue, which also follows the value bytes of
        // synonyms.
        if (index++ == n) {
            found = e.name;
            return false;
        }
        return true;
    });
    return found;
}

const char* enumNameForValue(const char* valueNames, int v) {
    const char* ordinary = nullptr;
    const char* synonym = nullptr;
    int index = 0;
    forEachValueName(valueNames, [&](const ValueEntry& e) {
        if (!e.synonym && index == v) ordinary = e.name;
        if (e.synonym && e.value == v && synonym == nullptr) synonym = e.name;
        ++index;
        // The walk goes on past a matching synonym because an ordinary name may still follow, and
        // that one is preferred. In a list "slow", "fast" and a synonym "quick" for 1, value 1
        // gives "fast"; "quick" would be returned only if position 1 held no ordinary name.
        return ordinary == nullptr;
    });
    return ordinary != nullptr ? ordinary : synonym;
}

int set1CmdParamValue(CmdParam* param, const char* text, int report, void* dst) {
    int type = paramType(param);
    const char* keyword = param->keyword != nullptr ? param->keyword : "";
    // The value is built here and copied to dst only once it is known to be good, so refused text
    // leaves the variable as it was. It starts as zero bytes, which is why the branches for "no"
    // and for a word can leave the switch without storing anything. Sixteen bytes hold the largest
    // value, a seed.
    unsigned char value[16] = {};
    uint32_t size = storageSize(type);
    bool valid = true;

    switch (type) {
    case kParamYesNo:
        // "yes" may be abbreviated, but "on" and "off" are compared whole, with "of" as the one
        // shorter form. A lone "o" would fit both and is refused.
        if (substringMatches(text, "yes", 1) || equalsIgnoringCase(text, "on"))
            value[0] = 1;
        else if (equalsIgnoringCase(text, "no") || equalsIgnoringCase(text, "n") ||
                 equalsIgnoringCase(text, "off") || equalsIgnoringCase(text, "of"))
            value[0] = 0;
        else
            valid = false;
        break;
    case kParamTwoNames:
    case kParamEnum:
    case kParamEnumYesNo: {
        int v = lookupEnum(param->valueNames, text);
        // Ambiguity has its own message and returns at once, so the general "invalid value" error
        // is not added to it.
        if (v == -2) {
            if (report) zek_errorMsg(kErrAmbiguousValue, kAmbiguousValueFmt, text, keyword);
            return 1;
        }
        if (v < 0) {
            valid = false;
        } else if (type == kParamTwoNames) {
            // The number is reduced to one byte holding 0 or 1, so a third name in the list would
            // be stored like the second.
            value[0] = v != 0 ? 1 : 0;
        } else {
            int32_t i = v;
            std::memcpy(value, &i, 4);
        }
        break;
    }
    case kParamIntOrWord: {
        bool word = false;
        // The words are tried before the number, and text that abbreviates one of them stores 0.
        // Anything else falls through to the integer reading, so such an option cannot tell a
        // typed 0 from its word.
        forEachValueName(param->valueNames, [&](const ValueEntry& e) {
            word = substringMatches(text, e.name, 1);
            return !word;
        });
        if (word) break; // stores 0
        [[fallthrough]];
    }
    case kParamInt:
    case kParamIntOrNo: {
        // "no" has to be caught before the parsing, which would refuse it. It must be written in
        // full; an "n" goes on to the parser.
        if (type == kParamIntOrNo && equalsIgnoringCase(text, "no")) break;
        int32_t i = 0;
        if (stringToLong(text, &i) != kParseOK) {
            valid = false;
        } else if (i < 0 && (param->typeFlags & kParamCount) != 0) {
            if (report)
                zek_errorMsg(kErrBadValue, kBadValueExplainedFmt, keyword, text,
                             "The value may not be less than 0.");
            return 1;
        } else {
            std::memcpy(value, &i, 4);
        }
        break;
    }
    case kParamReal:
    case kParamRealOrNo: {
        if (type == kParamRealOrNo && equalsIgnoringCase(text, "no")) break;
        double d = 0.0;
        if (stringToDouble(text, &d) != kParseOK)
            valid = false;
        else
            std::memcpy(value, &d, 8);
        break;
    }
    case kParamChar: {
        if (text[0] == '\0' || text[1] != '\0') {
            valid = false;
        } else {
            // The character is widened through unsigned char into a 32-bit value, so codes above
            // 127 do not turn negative.
            int32_t c = static_cast<unsigned char>(text[0]);
            std::memcpy(value, &c, 4);
        }
        break;
    }
    case kParamText:
    case kParamLongText:
        // A text longer than the buffer is refused rather than cut: a cut file
        // name would silently name another file.
        if (std::strlen(text) > textCapacity(type)) {
            valid = false;
            break;
        }
        // A text goes straight to its destination and returns, because it does not fit the 16-byte
        // value used by the other types. Here dst is the buffer itself, not the address of a
        // pointer as in copy1ParamVal.
        if (dst != nullptr) copyBounded(static_cast<char*>(dst), textCapacity(type) + 1, text);
        return 0;
    case kParamSeed: {
        uint32_t seed[4];
        if (stringToSeed(text, seed) != kParseOK) {
            if (report) zek_errorMsg(kErrBadSeed, kBadSeedFmt, text);
            return 1;
        }
        std::memcpy(value, seed, 16);
        break;
    }
    default: // function options read their own values; companions and separators hold none
        return 0;
    }

    if (!valid) {
        if (report) zek_errorMsg(kErrBadValue, kBadValueFmt, keyword, text, keyword);
        return 1;
    }
    // A null dst turns the call into a pure check: the same errors are reported, but nothing is
    // stored.
    if (dst != nullptr && size > 0) std::memcpy(dst, value, size);
    return 0;
}

char* typeString(const CmdParam* param, char* buffer) {
    // The buffer must have kParamDisplaySize bytes, as appendText assumes that size and is not
    // told another.
    buffer[0] = '\0';
    int type = paramType(param);
    switch (type) {
    case kParamYesNo:
        appendText(buffer, "no|yes");
        break;
    case kParamTwoNames:
    case kParamEnum:
    case kParamEnumYesNo: {
        bool first = true;
        forEachValueName(param->valueNames, [&](const ValueEntry& e) {
            // Synonyms are accepted when typed but left out of the list shown, so each value
            // appears under its ordinary name.
            if (e.synonym) return true;
            if (!first) appendText(buffer, "|");
            appendText(buffer, e.name);
            first = false;
            return true;
        });
        break;
    }
    case kParamInt:
        appendText(buffer, "<integer-value>");
        break;
    case kParamIntOrWord:
        // The value names are appended as one string, so only the first word is shown even when
        // the list holds more that are accepted.
        appendText(buffer, "<integer-value>|");
        if (param->valueNames != nullptr) appendText(buffer, param->valueNames);
        break;
    case kParamIntOrNo:
        appendText(buffer, "<integer-value>|No");
        break;
    case kParamReal:
        appendText(buffer, "<real-value>");
        break;
    case kParamRealOrNo:
        appendText(buffer, "<real-value>|No");
        break;
    case kParamChar:
        appendText(buffer, "<single-character-value>");
        break;
    case kParamText:
    case kParamLongText:
        if (param->valueNames != nullptr) appendText(buffer, param->valueNames);
        break;
    case kParamFxn:
        appendText(buffer, fxnValueList(const_cast<CmdParam*>(param)));
        break;
    case kParamSeed:
        appendText(buffer, "<int> or <int:int:int:int>");
        break;
    default:
        break;
    }
    // Capitals are added only to lists of names. Placeholders such as "<integer-value>" keep their
    // spelling, since they are not something to abbreviate.
    if (cmdOpt.showAbbrev &&
        (type == kParamTwoNames || type == kParamFxn || type == kParamEnum || type == kParamEnumYesNo))
        markDistinguishingPrefixes(buffer);
    return buffer;
}

char* curDefltString(CmdParam* param, int useSaved, char* buffer) {
    constexpr size_t size = kParamDisplaySize;
    buffer[0] = '\0';
    int type = paramType(param);
    // This test comes before the variable or a handler is touched, so a flagged option shows
    // "(none)" whatever its type.
    if (param->typeFlags & kParamNoValue) {
        copyBounded(buffer, size, "(none)");
        return buffer;
    }
    if (type == kParamFxn) {
        const char* text = nullptr;
        // The handler returns a pointer through the argument and the text is copied at once. That
        // pointer may be the shared default string, which the next formatted default overwrites.
        if (param->handler != nullptr) param->handler(kParamMsgText, param, &text);
        copyBounded(buffer, size, text != nullptr && text[0] != '\0' ? text : "(none)");
        return buffer;
    }
    if (type == kParamSeparator) return buffer;
    // A nonpersistent option shows its saved value even when the current one is asked for.
    bool fromSaved = useSaved || (param->typeFlags & kParamNonpersistent);
    if (isStringParam(param)) {
        const char* text = fromSaved ? param->savedValue.text : static_cast<const char*>(param->variable);
        copyBounded(buffer, size, text != nullptr && text[0] != '\0' ? text : "(none)");
        return buffer;
    }
    // The value is cleared and then filled with just the bytes of its type, so an option without a
    // variable is shown as zero and no unset bytes are formatted.
    CmdParamValue v{};
    if (fromSaved)
        v = param->savedValue;
    else if (param->variable != nullptr)
        std::memcpy(v.raw, param->variable, storageSize(type));
    switch (type) {
    case kParamYesNo:
        copyBounded(buffer, size, v.byte ? "yes" : "no");
        break;
    case kParamTwoNames:
    case kParamEnum:
    case kParamEnumYesNo: {
        // A two-name value occupies one byte, so it is read through the byte member; an
        // enumeration uses all four. A value without a name is printed as a number.
        int value = type == kParamTwoNames ? v.byte : v.i32;
        const char* name = enumNameForValue(param->valueNames, value);
        if (name != nullptr)
            copyBounded(buffer, size, name);
        else
            std::snprintf(buffer, size, "%d", value);
        break;
    }
    case kParamInt:
    case kParamCompanion:
        std::snprintf(buffer, size, "%d", v.i32);
        break;
    case kParamIntOrWord:
        // Zero is how set1CmdParamValue stores a matched word, so it is shown as the first word of
        // the list. A 0 that was typed as a number looks the same.
        if (v.i32 == 0 && param->valueNames != nullptr)
            copyBounded(buffer, size, param->valueNames);
        else
            std::snprintf(buffer, size, "%d", v.i32);
        break;
    case kParamIntOrNo:
        if (v.i32 == 0)
            copyBounded(buffer, size, "No");
        else
            std::snprintf(buffer, size, "%d", v.i32);
        break;
    case kParamReal:
        std::snprintf(buffer, size, "%.10g", v.real);
        break;
    case kParamRealOrNo:
        // "no" was stored as 0.0, so zero is turned back into "No"; the integer form above does
        // likewise.
        if (v.real == 0.0)
            copyBounded(buffer, size, "No");
        else
            std::snprintf(buffer, size, "%.10g", v.real);
        break;
    case kParamChar:
        if (v.i32 == 0)
            copyBounded(buffer, size, "(undefined)");
        else
            std::snprintf(buffer, size, "%c", static_cast<char>(v.i32));
        break;
    case kParamSeed:
        // A zero second word is taken as the mark of a seed given as one integer, and only the
        // first word is printed. Otherwise the words appear in the colon form that the option
        // reads back.
        if (v.seed[1] == 0)
            std::snprintf(buffer, size, "%u", v.seed[0]);
        else
            std::snprintf(buffer, size, "%u:%u:%u:%u", v.seed[0], v.seed[1], v.seed[2], v.seed[3]);
        break;
    default:
        break;
    }
    return buffer;
}

// The buffer out must hold kParamKeywordChars + 1 characters. Unless abbreviations are shown the
// keyword is copied unchanged.
char* keywordForDisplay(const CmdParamList* list, const CmdParam* param, char* out) {
    copyBounded(out, kParamKeywordChars + 1, param->keyword);
    if (!cmdOpt.showAbbrev || param->keyword == nullptr) return out;
    size_t longestShared = 0;
    for (uint32_t i = 0; list != nullptr && i < list->count; ++i) {
        const CmdParam* other = &list->items[i];
        if (other == param || other->keyword == nullptr) continue;
        size_t k = 0;
        while (param->keyword[k] != '\0' && param->keyword[k] == other->keyword[k])
            ++k;
        if (k > longestShared) longestShared = k;
    }
    for (size_t k = 0; out[k] != '\0'; ++k) {
        auto c = static_cast<unsigned char>(out[k]);
        // The capitals reach one character past the longest start shared with another keyword, the
        // shortest form that sets it apart. If "Nruns" shares only "N" with the others, positions
        // 0 and 1 are raised and it shows as "NRuns". With nothing shared, just the first letter
        // is raised.
        out[k] = static_cast<char>(k <= longestShared ? std::toupper(c) : std::tolower(c));
    }
    return out;
}

// The constant result lets a caller report and fail in one return statement.
int errMsgBadParamValue(const char* keyword, const char* text, const char* explanation) {
    if (explanation == nullptr)
        zek_errorMsg(kErrBadValue, kBadValueFmt, keyword, text, keyword);
    else
        zek_errorMsg(kErrBadValue, kBadValueExplainedFmt, keyword, text, explanation);
    return 1;
}

namespace {

const char* formatDefaultString(bool append, const char* format, va_list args) {
    static char empty[1] = "";
    ResizText* text = cmdOpt.defaultText;
    if (text == nullptr) return empty;
    if (!append)
        clearResizText(text);
    else if (text->length > 0 && text->buffer[text->length - 1] == '\0')
        setResizTextLength(text, text->length - 1);
    veprintf(text, format, args);
    eputc('\0', text);
    return text->buffer != nullptr ? text->buffer : empty;
}

} // namespace

// Starts the shared default string afresh. The result stays valid until this function or
// printfToDefaultString is called again, so two results cannot be used in the same expression;
// copy the first one.
const char* makeCurDefaultString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const char* result = formatDefaultString(false, format, args);
    va_end(args);
    return result;
}

// Adds to the text left by the last call, so a sequence begins with makeCurDefaultString. The
// returned pointer replaces earlier ones, because growing the buffer may move it.
const char* printfToDefaultString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const char* result = formatDefaultString(true, format, args);
    va_end(args);
    return result;
}

// ---- lookups by list id ---------------------------------------------------------

namespace {

// A lookup traversal of listId for variable.
CmdParamList lookUpVariable(int listId, const void* variable) {
    CmdParamList list{};
    list.lookupMode = 1;
    list.lookupVariable = variable;
    forwardTraverseCmdParamList(listId, &list);
    return list;
}

} // namespace

const char* optionName(int listId, const void* variable) {
    CmdParamList list = lookUpVariable(listId, variable);
    return list.lookupKeyword != nullptr ? list.lookupKeyword : "unknown";
}

// The fallback "unknown" covers an address that no option has, a number past the end of the list,
// and function options, whose value names are withheld in lookup mode.
const char* optionEnumString(int listId, const void* variable, int n) {
    CmdParamList list = lookUpVariable(listId, variable);
    const char* name = list.lookupKeyword != nullptr ? enumValue(list.lookupValueNames, n) : nullptr;
    return name != nullptr ? name : "unknown";
}

CmdParam* findMatchingCmdParam(const char* group, const char* keyword, CmdParamList* list) {
    if (list == nullptr || group == nullptr || keyword == nullptr) return nullptr;
    for (uint32_t i = 0; i < list->count; ++i) {
        CmdParam* p = &list->items[i];
        // Group and keyword must both match exactly, with case, unlike the keyword matching for
        // typed input. It is meant for names taken from the declarations.
        if (p->group != nullptr && p->keyword != nullptr && std::strcmp(p->group, group) == 0 &&
            std::strcmp(p->keyword, keyword) == 0)
            return p;
    }
    return nullptr;
}

int setCmdParamValsToFactorySettings(int listId, int skipApply) {
    CmdParamList* list = createCmdParamList(listId, 0);
    if (list == nullptr) return 1;
    // Saving first matters for function options, whose factory message receives the saved word,
    // and for apply functions that compare the new value with the old one.
    saveOriginalCmdParamVals(list);
    for (uint32_t i = 0; i < list->count; ++i) {
        CmdParam* p = &list->items[i];
        if (!(p->typeFlags & kParamFactory)) continue;
        int type = paramType(p);
        if (type == kParamFxn) {
            // The handler sets its own variable; the record's factory value is not used for
            // function options.
            if (p->handler != nullptr) p->handler(kParamMsgFactory, p, p->savedValue.word);
        } else if (p->variable == nullptr) {
            continue;
        } else if (isStringParam(p)) {
            if (p->factoryValue.text != nullptr)
                copyBounded(static_cast<char*>(p->variable), textCapacity(type) + 1, p->factoryValue.text);
        } else if (p->valueSize > 0) {
            std::memcpy(p->variable, p->factoryValue.raw, static_cast<size_t>(p->valueSize));
        }
    }
    // The result of the apply functions is not passed on, so a return of 0 says that the factory
    // values were set, not that each apply function accepted them.
    if (!skipApply) runAuxFunctions(list);
    destroyCmdParamList(list);
    return 0;
}

// ---- reading a command's options ------------------------------------------------

namespace {

// The option a keyword token names.
struct KeywordMatch {
    CmdParam* param;
    bool negated;   // named through the "no" prefix
    bool ambiguous; // error 145 was reported
};

// Keyword matching.  An exact keyword wins at once.  Otherwise a visible
// option that the token abbreviates is chosen, and two such options are
// ambiguous (error 145, naming the later one first).  Hidden options are
// weaker: one is chosen only when no visible option matches, so a hidden
// option never takes an abbreviation away from a visible one and never makes
// one ambiguous.  The "no" prefix names yes/no-like options (types 0, 4, 6,
// 13) negated under the same rules.
KeywordMatch matchKeyword(CmdParamList* list, const char* token) {
    KeywordMatch result{nullptr, false, false};
    CmdParam* candidate = nullptr;
    bool candidateNegated = false;
    CmdParam* firstVisible = nullptr;
    // The prefix is tested once here, but an option's full keyword is always tried before its
    // negated form. An option whose name itself starts with "no" is thus matched as it stands.
    bool startsWithNo = (token[0] == 'n' || token[0] == 'N') && (token[1] == 'o' || token[1] == 'O');

    auto offer = [&](CmdParam* p, bool negated) -> bool { // false: stop (ambiguous)
        bool hidden = (p->typeFlags & kParamHidden) != 0;
        if (hidden) {
            // Only a hidden candidate may be replaced (by a later hidden one).
            if (candidate == nullptr || (firstVisible == nullptr && !negated)) {
                candidate = p;
                candidateNegated = negated;
            }
            return true;
        }
        // With the visible options "start" and "status", the token "sta" offers both: the first
        // becomes the candidate and the second ends the search with the error. "star" offers only
        // the first. Negated and plain matches count alike here.
        if (firstVisible != nullptr) {
            zek_errorMsg(kErrAmbiguousKeyword, kAmbiguousKeywordFmt, "keyword", token, p->keyword,
                         firstVisible->keyword);
            result.ambiguous = true;
            return false;
        }
        candidate = p;
        candidateNegated = negated;
        firstVisible = p;
        return true;
    };

    for (uint32_t i = 0; i < list->count; ++i) {
        CmdParam* p = &list->items[i];
        int type = paramType(p);
        // Separators have no value, and store-only options cannot be typed, so neither may match
        // or make a token ambiguous.
        if (p->keyword == nullptr || type == kParamSeparator || (p->typeFlags & kParamStoreOnly)) continue;
        if (substringMatches(token, p->keyword, 1)) {
            if (equalsIgnoringCase(token, p->keyword)) {
                result.param = p;
                return result;
            }
            if (!offer(p, false)) return result;
        } else if (startsWithNo &&
                   (type == kParamYesNo || type == kParamIntOrNo || type == kParamRealOrNo ||
                    type == kParamEnumYesNo) &&
                   substringMatches(token + 2, p->keyword, 1)) {
            if (equalsIgnoringCase(token + 2, p->keyword)) {
                result.param = p;
                result.negated = true;
                return result;
            }
            if (!offer(p, true)) return result;
        }
    }
    // When nothing matched, the candidate is still null; the caller sees that as an unknown
    // keyword and decides whether it is an error or a warning.
    result.param = candidate;
    result.negated = candidateNegated;
    return result;
}

// Stores the "no" or the bare-keyword value of a yes/no-like option.
void storeSwitchValue(CmdParam* p, int on) {
    if (p->variable == nullptr) return;
    switch (paramType(p)) {
    case kParamYesNo:
        *static_cast<uint8_t*>(p->variable) = static_cast<uint8_t>(on);
        break;
    case kParamIntOrNo:
    case kParamEnumYesNo:
        *static_cast<int32_t*>(p->variable) = on;
        break;
    case kParamRealOrNo:
        *static_cast<double*>(p->variable) = on;
        break;
    default:
        break;
    }
}

// "\nUsage: ..." for one option, after "keyword=?".
void showOptionUsage(CmdParamList* list, CmdParam* p) {
    char current[kParamDisplaySize];
    // The saved value is shown, so an option changed earlier in the same command still lists the
    // value it had before the command began.
    curDefltString(p, 1, current);
    if (paramType(p) == kParamFxn) {
        char values[kParamDisplaySize];
        copyBounded(values, sizeof values, fxnValueList(p));
        if (cmdOpt.showAbbrev) markDistinguishingPrefixes(values);
        // A handler answers "-" when it has no default to show, and the default part is then left
        // out.
        if (std::strcmp(current, "-") == 0)
            myprintf("\nUsage: \b%s = %s\n", p->keyword, values);
        else
            myprintf("\nUsage: \b%s = %s (current default = %s)\n", p->keyword, values, current);
        return;
    }
    char keyword[kParamKeywordChars + 1];
    char type[kParamDisplaySize];
    myprintf("\nUsage: \b%s = %s (current default = %s)\n", keywordForDisplay(list, p, keyword),
             typeString(p, type), current);
}

// Reads the option after its keyword.  0 stored, 1 failed (reported), -1 a
// usage request was answered.  *endedBy becomes the terminator that a
// file-name value ended with ("name/" before options after a slash), else 0.
int readOption(CmdParamList* list, CmdParam* p, bool negated, const char* terminators, const char* punct,
               const TokenLoc* keywordLoc, int* endedBy) {
    *endedBy = 0;
    int type = paramType(p);
    bool handled = type == kParamFxn && p->handler != nullptr;
    if (handled) {
        // The matched message comes before any of the value is read, so a handler can take over.
        // An answer of -1 means it has dealt with the rest itself, as notifyOptionGone does, and
        // counts as success; any other nonzero answer is a failure.
        int r = p->handler(kParamMsgMatched, p, p->variable);
        if (r == -1) return 0;
        if (r != 0) return 1;
    }
    // A negated option takes no value, so this returns before the equal sign is looked for.
    // matchKeyword negates only the types storeSwitchValue knows.
    if (negated) {
        storeSwitchValue(p, 0);
        return 0;
    }
    int c = readNextDarkCharAsToken(nullptr);
    if (c != '=') {
        // A bare keyword means 1 for these types. The character read was not "=", so it belongs to
        // what follows, perhaps a terminator, and goes back to the input. An option holding a real
        // or "no" is not in this group and needs a value, though "no" before its keyword works.
        if (type == kParamYesNo || type == kParamIntOrNo || type == kParamEnumYesNo) {
            storeSwitchValue(p, 1);
            putCharBack(c);
            return 0;
        }
        // The position is moved back to the keyword so that the error points at it and not at the
        // character that stood where "=" was expected.
        resetTokenLoc(keywordLoc);
        zek_errorMsg(kErrNeedsValue, kNeedsValueFmt, p->keyword);
        return 1;
    }
    if (handled) {
        if (peekNextChar(nullptr) == '?') {
            readNextDarkChar(nullptr);
            showOptionUsage(list, p);
            return -1;
        }
        // Whatever nonzero code a handler returns becomes 1, so a handler cannot cause the usage
        // result -1 from here.
        return p->handler(kParamMsgRead, p, p->variable) == 0 ? 0 : 1;
    }
    char value[kValueTokenSize];
    int previousUnderscores = setKeepUnderscores(type == kParamLongText ? 1 : 0);
    // The ordinary set splits tokens at ":" and "=". A seed such as "1:2:3:4" and a path may
    // contain these, so for them only the terminators end the token.
    const char* valuePunct = (type == kParamLongText || type == kParamSeed) ? terminators : punct;
    // A file name (or a program's path, or an address) takes its slashes
    // whole, absolute and relative alike, even in commands whose options end
    // at a slash: only a slash at the very end of the name is that end.
    char pathPunct[64];
    const bool slashEnds = type == kParamLongText && std::strchr(terminators, '/') != nullptr;
    if (slashEnds) {
        size_t n = 0;
        // The terminators are copied without the slash: ";/" becomes ";". A name like "dir/out"
        // then arrives as one token.
        for (const char* t = terminators; *t != '\0' && n + 1 < sizeof pathPunct; ++t)
            if (*t != '/') pathPunct[n++] = *t;
        pathPunct[n] = '\0';
        valuePunct = pathPunct;
    }
    int r = readSpecialToken(value, sizeof value, nullptr, valuePunct, nullptr, 0);
    // The setting is global to the tokenizer, so it is put back before any of the returns below
    // can be taken.
    setKeepUnderscores(previousUnderscores);
    if (r < 0) return 1;
    // For "dir/out/" the last slash is removed, the value becomes "dir/out" and the slash is
    // handed to the caller as the terminator, since the tokenizer has already consumed it. In a
    // quoted name a final slash belongs to the name and stays.
    if (slashEnds && r == kTokenUnquoted) {
        const size_t n = std::strlen(value);
        if (n > 0 && value[n - 1] == '/') {
            value[n - 1] = '\0';
            *endedBy = '/';
        }
    }
    if (lastTokenWasCut()) {
        // Never acted on in part: a cut file name could name another file.
        char limit[96];
        std::snprintf(limit, sizeof limit, "The value is longer than the limit of %d characters.",
                      int(sizeof value) - 1);
        // The message needs only the start of the value. A cut value fills the buffer, so position
        // 40 lies within it and there is room for the dots.
        value[40] = '\0';
        std::strcat(value, "...");
        zek_errorMsg(kErrBadValue, kBadValueExplainedFmt, p->keyword, value, limit);
        return 1;
    }
    // A quoted "?" is a text, not a request.
    if (type != kParamChar && r == kTokenUnquoted && value[0] == '?') {
        showOptionUsage(list, p);
        return -1;
    }
    return set1CmdParamValue(p, value, 1, p->variable) != 0 ? 1 : 0;
}

// Skips the value of an unrecognised keyword: "=" and one token (a value in
// double quotes is skipped whole).  0, or 1 at the end of input.
int skipUnknownValue() {
    int c = readNextDarkChar(nullptr);
    if (c != '=') {
        if (c < 0) return 1;
        putCharBack(c);
        return 0;
    }
    char value[kValueTokenSize];
    // The double quote is in the punctuation set, so an opening quote comes back as a token of its
    // own. The closing quote is then searched for, which passes over spaces and semicolons inside
    // the text that would otherwise look like the end of the command.
    int r = readSpecialToken(value, sizeof value, nullptr, "\";/", nullptr, 0);
    if (r < 0) return 1;
    if (r == kTokenUnquoted && std::strcmp(value, "\"") == 0 && skipThru('"') < 0) return 1;
    return 0;
}

void showUsageWithSettings(CmdParamList* list) {
    if (gUsageFxn != nullptr)
        gUsageFxn(list);
    else
        showCmdParamSettings(list, 1);
}

} // namespace

namespace {

// The variables of the options the last getCmdParams read a value for.
constexpr int kMaxGivenOptions = 64;
const void* gGivenVariables[kMaxGivenOptions];
int gGivenCount = 0;

} // namespace

// Compares addresses, so the caller passes the option's variable itself. The record is cleared
// when the next getCmdParams starts, hence a command must ask before it reads another set of
// options.
bool cmdParamGiven(const void* variable) {
    for (int i = 0; i < gGivenCount; ++i)
        if (gGivenVariables[i] == variable) return true;
    return false;
}

// A true option replaces the output. A false one means "no" only if the user typed it or existing
// outputs are being kept; otherwise it is just the default and the user is asked.
int replaceChoice(const bool* replace) {
    if (*replace) return kReplaceYes;
    return cmdParamGiven(replace) || keepExistingOutputs() ? kReplaceNo : kReplaceAsk;
}

int applyReplaceOption(CmdParam* param) {
    // An option the user did not give leaves the setting alone, so a default of "no" does not
    // change it. When given, 0 turns keeping on and 1 turns it off.
    if (param != nullptr && param->variable != nullptr && cmdParamGiven(param->variable))
        setKeepExistingOutputs(*static_cast<const uint8_t*>(param->variable) == 0);
    return 0;
}

int getCmdParamsOrDialog(int listId) {
    const int dialog = inMenuMode() ? frontEnd().commandDialog(listId) : kNoCommandDialog;
    if (dialog == kNoCommandDialog) return getCmdParams(listId, nullptr, nullptr);
    // A finished dialog looks like a command line that ended with a semicolon, and any other
    // outcome like a failed one, so callers can treat both sources the same way.
    return dialog == 0 ? ';' : 0;
}

// Returns the terminator character on success, 0 after an error and -1 when usage was shown.
// Values are stored in the variables as soon as each is read, and only success leaves them there.
int getCmdParams(int listId, const char* terminators, const char* context) {
    gGivenCount = 0;
    CmdParamList* list = createCmdParamList(listId, 0);
    if (list == nullptr) return 0;
    saveOriginalCmdParamVals(list);

    const char* terms = terminators != nullptr && terminators[0] != '\0' ? terminators : ";";
    char punct[64];
    // The terminators join the tokenizer's punctuation so that each one arrives as a separate
    // token: ";/" gives "=:;/".
    std::snprintf(punct, sizeof punct, "=:%s", terms);

    // One slash before the first option is skipped; otherwise it would be taken at once as the
    // terminator in commands whose options end at a slash.
    if (peekNextChar(nullptr) == '/') readNextDarkChar(nullptr);

    int result = 0;
    for (;;) {
        char token[kParamKeywordChars + 1];
        int r = readSpecialToken(token, sizeof token, nullptr, punct, nullptr, 0);
        if (r < 0) break;
        TokenLoc keywordLoc;
        // The position is stored before the value is read, because readOption may need it to point
        // an error at the keyword.
        storeTokenLoc(&keywordLoc);
        if (token[0] == '?') {
            showUsageWithSettings(list);
            result = -1;
            break;
        }
        // A terminator counts only as an unquoted single character. The same character in quotes
        // is passed on as a keyword.
        if (r == kTokenUnquoted && token[0] != '\0' && token[1] == '\0' &&
            std::strchr(terms, token[0]) != nullptr) {
            // The apply functions see all options of the command together, with each value already
            // stored. If one fails, leaving the loop restores the values and returns 0.
            if (runAuxFunctions(list) != 0) break;
            result = static_cast<unsigned char>(token[0]);
            destroyCmdParamList(list);
            return result;
        }
        KeywordMatch match = matchKeyword(list, token);
        if (match.ambiguous) break;
        if (match.param == nullptr) {
            if (context == nullptr) {
                zek_errorMsg(kErrUnknownKeyword, kUnknownKeywordFmt, token);
                break;
            }
            zek_warningMsg(kWarnUnknownKeyword, kUnknownKeywordContextFmt, token, context);
            // The value must be skipped with its keyword, or it would be read as the next keyword
            // and give a second warning.
            if (skipUnknownValue() != 0) break;
            continue;
        }
        int endedBy = 0;
        int read = readOption(list, match.param, match.negated, terms, punct, &keywordLoc, &endedBy);
        if (read > 0) break;
        if (read < 0) {
            result = -1;
            break;
        }
        // The option is recorded before the apply functions run, since some of them ask
        // cmdParamGiven. A repeated option takes another slot, and entries past the 64th are not
        // recorded, though their values are stored as usual.
        if (gGivenCount < kMaxGivenOptions) gGivenVariables[gGivenCount++] = match.param->variable;
        if (gStoredHook != nullptr) gStoredHook(match.param);
        // The slash at the end of the file name was the command's terminator, so no separate token
        // for it will come. The same closing steps as for a terminator token are done here.
        if (endedBy != 0) {
            if (runAuxFunctions(list) != 0) break;
            destroyCmdParamList(list);
            return endedBy;
        }
    }
    // Reached after errors, refused apply functions, the end of input and usage requests alike.
    // Options already stored by this command go back to their earlier values, so a command is
    // taken whole or not at all.
    restoreCmdParamVals(list);
    destroyCmdParamList(list);
    return result;
}

// ---- ready-made apply functions and handlers -------------------------------------

int outputUnsupportedMsg(CmdParam* param) {
    // Written as an apply function: it warns only when the value is not zero, clears it so that
    // the rest of the program sees the option as unused, and returns 0 so that the command goes
    // on.
    if (!cmdParamValueIsNonzero(param)) return 0;
    myprintf("\nNOTE: \bThe %s option in the %s command is no longer supported and has been ignored.\n",
             param->keyword, cmdOptCommandName());
    uint32_t size = storageSize(paramType(param));
    if (size > 0) std::memset(param->variable, 0, size); // 0, 0.0 and the seed made from 0 are all zero bytes
    return 0;
}

// Meant to be called from an apply function. With a minimum of 1 and a typed 0 it reports "The
// value may not be less than 1." and returns 1, which makes getCmdParams restore the values.
int checkIntAtLeast(CmdParam* param, int32_t minimum) {
    // Only a value the user just gave is judged.
    if (param == nullptr || param->variable == nullptr || !cmdParamGiven(param->variable)) return 0;
    const int32_t value = *static_cast<const int32_t*>(param->variable);
    if (value >= minimum) return 0;
    char text[16];
    std::snprintf(text, sizeof text, "%d", int(value));
    char why[64];
    std::snprintf(why, sizeof why, "The value may not be less than %d.", int(minimum));
    zek_errorMsg(kErrBadValue, kBadValueExplainedFmt, param->keyword, text, why);
    return 1;
}

int notifyOptionGone(int message, CmdParam* param, void*) {
    if (message != kParamMsgMatched) return 0;
    myprintf(
        "\nNOTE: \bThe '%s' option in the %s command is now ignored. Please update your input file and/or "
        "commands accordingly.\n",
        param->keyword, cmdOptCommandName());
    // The option may come with or without a value. A value is read and dropped; any other
    // character goes back, as it belongs to the next option or ends the command.
    int c = readNextDarkChar(nullptr);
    if (c == '=') {
        char value[kValueTokenSize];
        readToken(value, sizeof value);
    } else {
        putCharBack(c);
    }
    // Tells readOption that everything belonging to the option has been consumed, so it does not
    // look for an equal sign or send the read message.
    return -1;
}

int readIntFxnParamHelper(int message, CmdParam* param, void* out, int32_t* variable, const char* word,
                          int wordList, int32_t factory) {
    const char* zeroWord = word != nullptr ? word : "";
    switch (message) {
    case kParamMsgRead: {
        char token[kParamKeywordChars + 1];
        if (readSpecialToken(token, sizeof token, nullptr, nullptr, nullptr, 0) < 0) return 1;
        // Only a token made wholly of digits is taken as a number, so "-5" goes on to the word
        // test.
        if (token[0] != '\0' && isAllDigit(token)) {
            int32_t v = 0;
            if (stringToInt(token, &v) != kParseOK) return 999;
            *variable = v;
            return 0;
        }
        // With wordList set, word is a value-name list and an ambiguous abbreviation (-2) fails
        // like an unknown one. Without it, word is one name that the token may abbreviate. Either
        // way an accepted word stores 0, whichever entry of the list it was.
        bool isWord = wordList ? lookupEnum(word, token) >= 0 : substringMatches(token, zeroWord, 1);
        if (!isWord) return 999;
        *variable = 0;
        return 0;
    }
    case kParamMsgText:
        if (out != nullptr) {
            // The text describes the saved value, so it shows the default and not a number read a
            // moment ago. A nonzero number is formatted in the shared default string, so the
            // caller has to copy it before the next one is made.
            int32_t v = param->savedValue.i32;
            *static_cast<const char**>(out) = v == 0 ? zeroWord : makeCurDefaultString("%d", v);
        }
        return 0;
    case kParamMsgFactory:
        *variable = factory;
        return 0;
    case kParamMsgChanged:
        return *variable != param->savedValue.i32;
    case kParamMsgSave:
        param->savedValue.i32 = *variable;
        return 0;
    case kParamMsgRestore:
        *variable = param->savedValue.i32;
        return 0;
    default:
        return 0;
    }
}

// The choice is the data file's name, then that of the executed file, then the program's name in
// lower case. The last is built in a static buffer, so a later call that also gets this far writes
// it again.
const char* makeBaseFilenameForCmdParam() {
    const char* data = getDataFileName();
    if (data != nullptr && data[0] != '\0') return data;
    const char* exec = getExecFileName();
    if (exec != nullptr && exec[0] != '\0') return exec;
    static char programId[64];
    copyBounded(programId, sizeof programId, zek_getAppName());
    return stringToLower(programId);
}

int handleFilenameCmdParam(int message, CmdParam* param, void* arg) {
    auto* option = static_cast<FilenameCmdParam*>(param->variable);
    if (option == nullptr) return 0;
    switch (message) {
    case kParamMsgRead:
        if (checkPathnameBuffer(&option->path, nullptr) != 0) return 1;
        if (readPathName(option->path, kParamLongTextSize) != 0) return 1;
        // Marks the path as the user's own, which keeps the text message from replacing it with a
        // generated name.
        option->isDefault = false;
        return 0;
    case kParamMsgText: {
        const char* text = nullptr;
        // A generated name is built again each time it is asked for, because the data file it is
        // derived from may have changed since. It goes into the same buffer as a typed path, and
        // isDefault is what tells the two apart.
        if (option->path != nullptr && option->path[0] != '\0' && !option->isDefault) {
            text = option->path;
        } else if (checkPathnameBuffer(&option->path, nullptr) == 0) {
            makeDefaultFilename(makeBaseFilenameForCmdParam(),
                                option->defaultExt != nullptr ? option->defaultExt : "", option->path);
            option->isDefault = true;
            text = option->path;
        }
        // The text remains null when no buffer could be had; curDefltString shows that as
        // "(none)".
        if (arg != nullptr) *static_cast<const char**>(arg) = text;
        return 0;
    }
    default: // the console build echoes no command equivalents
        return 0;
    }
}

void deallocFilenameCmdParamBuffer(FilenameCmdParam* option) {
    if (option != nullptr) option->path = deallocPathnameBuffer(option->path);
}

// Only the pointer is kept, so the extension string must outlive the option record.
void setFilenameDefaultExt(FilenameCmdParam* option, const char* extension) {
    if (option != nullptr) option->defaultExt = extension;
}

// ---- options and commands whose owners are not built yet --------------------

namespace {

// Reads an option's whole value as text: a parenthesised list with its
// parentheses ("(1 2 3)", "(0.1 0.2 0.3)"), or a token with the ranges and
// steps that continue it ("1-3", "2-8\3").  0, or 1 after an error.
int readWholeOptionValue(char* value, size_t size) {
    if (peekNextChar(nullptr) == '(') {
        char inside[sizeof(KeptOptionText::text)];
        if (readDelimitedToken(inside, int(sizeof inside), "()") != 0) return 1;
        // A value longer than the kept text is cut, like every kept text.
        return std::snprintf(value, size, "(%s)", inside) < 0 ? 1 : 0;
    }
    char token[sizeof(KeptOptionText::text)];
    if (readToken(token, int(sizeof token)) < 0) return 1;
    strcpy_n(value, token, size);
    // Each turn adds one separator and the token after it: "2" becomes "2-8" and then "2-8\3". Any
    // other character ends the value and is left unread for the caller.
    for (int c; (c = peekNextChar(nullptr)) == '-' || c == '\\';) {
        readNextDarkChar(nullptr);
        if (readToken(token, int(sizeof token)) < 0) return 1;
        const size_t used = std::strlen(value);
        // Writing starts at the old terminator and is limited to the space that remains, so a long
        // chain is cut at the buffer's end.
        if (std::snprintf(value + used, size - used, "%c%s", c, token) < 0) return 1;
    }
    return 0;
}

} // namespace

int keepOptionTextHandler(int message, CmdParam* param, void* arg) {
    auto* kept = static_cast<KeptOptionText*>(param->variable);
    if (kept == nullptr) return 0;
    switch (message) {
    case kParamMsgRead: {
        // The value is read into a local buffer first, so a failed read leaves the kept text
        // unchanged.
        char value[sizeof kept->text];
        if (readWholeOptionValue(value, sizeof value) != 0) return 1;
        strcpy_n(kept->text, value, sizeof kept->text);
        return 0;
    }
    case kParamMsgText:
        *static_cast<const char**>(arg) = kept->saved;
        return 0;
    case kParamMsgChanged:
        return std::strcmp(kept->text, kept->saved) != 0;
    case kParamMsgSave:
        strcpy_n(kept->saved, kept->text, sizeof kept->saved);
        return 0;
    case kParamMsgRestore:
        strcpy_n(kept->text, kept->saved, sizeof kept->text);
        return 0;
    case kParamMsgEcho:
        // The text as it is read back: a value, a range or a parenthesised list.
        if (std::strcmp(kept->text, kept->saved) != 0) myprintf(" %s=%s", param->keyword, kept->text);
        return 0;
    default:
        return 0;
    }
}

// Adds the factory message to keepOptionTextHandler, which ignores it; the other messages pass
// through unchanged.
int keepOptionTextWithFactory(int message, CmdParam* param, void* arg, const char* factory) {
    if (message == kParamMsgFactory) {
        if (auto* kept = static_cast<KeptOptionText*>(param->variable))
            strcpy_n(kept->text, factory, sizeof kept->text);
        return 0;
    }
    return keepOptionTextHandler(message, param, arg);
}

int keepOptionTextFactoryHandler(int message, CmdParam* param, void* arg) {
    return keepOptionTextWithFactory(message, param, arg, "");
}

int reportCommandNotAvailable() {
    const int32_t list = cmdOpt.runningOptionList;
    // A negative id means there is no option list to read, and the rest of the command is then
    // skipped unread. With a list, the options are still read and checked as usual before the
    // notice appears, so a mistake in them is reported first.
    if (list >= 0) {
        const int read = getCmdParams(list, ";/", nullptr);
        if (read == 0) return 1; // the error is reported and the options are as they were
        if (read < 0) return 0;  // "?": the usage was listed, which is no error
        if (read == '/' && skipRestOfCmd() != 0) return 1; // options of another command follow
    } else if (cmdOpt.cmdEntry != nullptr && skipRestOfCmd() != 0) {
        return 1;
    }
    myprintf("\nThe %s command is not available in this version yet.\n", cmdOptCommandName());
    // The command counts as failed even though its options were accepted, so a caller does not
    // carry on as if it had run.
    return 1;
}

int skipBlockNotYetRead(const char* name) {
    myprintf("\nNote: %s blocks cannot be read by this version yet; the block is skipped.\n", name);
    // The block's contents are passed over without being stored. Only the result 1 of the skipping
    // is treated as a failure; other results count as success.
    return skipThruEndOfBlock() == 1 ? 1 : 0;
}
