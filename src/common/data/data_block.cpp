/*
 * Reads a DATA, TAXA, CHARACTERS or DISTANCES block into a record built beside the active data
 * set, and makes its contents active when END is reached. readData hands the record to a loop that
 * looks each command up in blkCmds and calls its handler; doEndBlock then installs the record,
 * merges its characters into the active data set or attaches its distances. The handlers share
 * grdi, which holds the record and the progress of the block, and dataParam, which holds the
 * parsed option values. DIMENSIONS must come before the commands that need counts. A failed block
 * is discarded.
 */
#include "src/common/data/data_block.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "src/common/data/engine_calls.h"
#include "src/common/data/char_lists.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/taxon_status.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_settings.h"
#include "src/common/data/matrix_reader.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/partitions.h"
#include "src/common/data/raw_patterns.h"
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
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"

DataParam dataParam = {-1, -1, '?', 0, 0, ' ', 0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0};
// State of the block being read, reset when a block starts. The option callbacks for SYMBOLS,
// EQUATE and ZAP get no record as an argument and find it through grdi.data, giving up when that
// is null.
ReadDataInfo grdi;

namespace {

// Option lists of the block commands.

constexpr uint32_t kFlagTaxa = 0x01;
constexpr uint32_t kFlagChars = 0x02;
constexpr uint32_t kFlagDistances = 0x04;
constexpr uint32_t kFlagNucleotide = 0x20;
// The DNA and RNA values contain the nucleotide bit 0x20 plus a bit of their own (0x08 and 0x10),
// so a test for kFlagNucleotide also holds for them. To clear the type, those two bits must be
// cleared as well, as setRecordDefaults does.
constexpr uint32_t kFlagDna = 0x28;
constexpr uint32_t kFlagRna = 0x30;
constexpr uint32_t kFlagProtein = 0x40;
constexpr uint32_t kFlagUserSymbolsFirst = 0x80;

constexpr int kEquateSymbolsGrowth = 32;
constexpr int kNameSize = 128;

const char* const kBlockNames[] = {"Data", "Taxa", "Characters", "Distances"};

constexpr const char* kMsg303 = "'NChar' specification missing or invalid.\tCheck the 'Dimensions' command, "
                                "and make sure it is not missing or misplaced.";
constexpr const char* kMsg336 = "If specified in a %s block 'NTax' must be preceded by 'NewTaxa' in "
                                "the Dimensions command.\tThis "
                                "is a requirement of the NEXUS format.  If 'NewTaxa' is not specified, the "
                                "taxa are assumed to correspond "
                                "1:1 with those given in a previous block.";

// ---- predefined tables ------------------------------------------------------------

struct PredefinedEquate {
    char symbol;
    const char* expansion;
};
// Upper case and T are enough here: definePredefinedEquates adds each symbol in lower case too and
// turns T into U for RNA, so that Y stands for CU there. doFormatCmd passes the table lengths 11
// and 3 as plain numbers, so a new row needs its number changed there.
constexpr PredefinedEquate kDnaEquates[] = {
    {'R', "AG"},  {'Y', "CT"},  {'M', "AC"},  {'K', "GT"},  {'S', "CG"},   {'W', "AT"},
    {'H', "ACT"}, {'B', "CGT"}, {'V', "ACG"}, {'D', "AGT"}, {'N', "ACGT"},
};
constexpr PredefinedEquate kProteinEquates[] = {
    {'B', "DN"},
    {'Z', "EQ"},
    {'X', "ARNDCQEGHILKMFPSTWYV"},
};
constexpr const char* kProteinSymbols = "ARNDCQEGHILKMFPSTWYV";

bool isUpper(int c) {
    return c >= 'A' && c <= 'Z';
}
bool isLower(int c) {
    return c >= 'a' && c <= 'z';
}
bool isDigit(int c) {
    return c >= '0' && c <= '9';
}
bool isLetter(int c) {
    return isUpper(c) || isLower(c);
}
int otherCase(int c) {
    return isUpper(c) ? c + 32 : isLower(c) ? c - 32 : c;
}
// Guards the ranges written with '~'. Both ends must be upper case letters, lower case letters or
// digits, in ascending order, so 'a' to 'f' passes while 'Z' to 'a' and '3' to '0' do not. Equal
// ends pass and add nothing, since the callers start one past the first end.
bool sameKindRange(int a, int b) {
    return b >= a && ((isUpper(a) && isUpper(b)) || (isLower(a) && isLower(b)) || (isDigit(a) && isDigit(b)));
}
// Changing the case of a alone is enough, because otherCase is its own inverse on letters.
// Anything that is not a letter must match exactly, whatever respectCase says.
bool sameSymbol(int a, int b, bool respectCase) {
    return a == b || (!respectCase && isLetter(a) && otherCase(a) == b);
}
bool symbolInList(const char* list, int c, bool respectCase) {
    for (const char* p = list; *p != '\0'; ++p)
        if (sameSymbol(static_cast<unsigned char>(*p), c, respectCase)) return true;
    return false;
}

const char* plural(uint32_t n, const char* one, const char* many) {
    return n == 1 ? one : many;
}

// ---- records ------------------------------------------------------------------------

// Frees a record that never became active.
void discardRecord(DataInfo* d) {
    // Null and the active data set are passed over, so failure paths can call this without first
    // finding out whether the record has been installed.
    if (d != nullptr && d != activeDataInfo()) discardDataInfo(d);
}

// Makes built the active data set; the record that was active is released
// and the NEXUS objects start anew for the new data set.  0, or 1 when the
// objects cannot be set up (memory).
int installAsActive(DataInfo* built) {
    // A record that is already active must not go through the steps below, which release the user
    // distances and set up the NEXUS objects again.
    if (built == activeDataInfo()) return 0;
    installDataInfo(built);
    releaseUserDistances();
    return initNexObjs(built);
}

bool holdsData(const DataInfo* d) {
    return dataHoldsData(d);
}

void setRecordDefaults(DataInfo* d, int kind);

// ---- block commands -----------------------------------------------------------------

using BlockHandler = int (*)(DataInfo*);

int skipCmd(DataInfo*) {
    return skipRestOfCmd();
}

int doTitleCmd(DataInfo* d) {
    char title[kNameSize];
    // A semicolon in place of the title clears it. The title matters later: mergeCharMatrix names
    // the block's subset of the "Blocks" partition after it.
    if (readSpecialToken(title, sizeof title, nullptr, ";", nullptr, 0) < 0) return 1;
    if (isTokenSemicolon(title)) {
        d->title[0] = '\0';
        return 0;
    }
    strcpy_n(d->title, title, sizeof d->title);
    return readSemicolon();
}

int doDimensionsCmd(DataInfo* d) {
    const int kind = grdi.kind;
    // The counts are set to -1 before parsing so that an omitted option can be told from a given
    // one afterwards. The NewTaxa variables are cleared too, because dataParam outlives the block
    // and would otherwise carry over the answer of an earlier one.
    dataParam.ntax = -1;
    dataParam.nchar = -1;
    if (kind == kCharactersBlock) dataParam.newTaxa = 0;
    if (kind == kDistancesBlock) dataParam.distNewTaxa = 0;
    const int list = kind == kDataBlock         ? kListDataDimensions
                     : kind == kTaxaBlock       ? kListTaxaDimensions
                     : kind == kCharactersBlock ? kListCharsDimensions
                                                : kListDistDimensions;
    if (getCmdParams(list, nullptr, nullptr) <= 0) return 1;

    d->newTaxa = 0;
    d->mergeTaxa = 1;
    int32_t count;
    if (dataParam.ntax >= 0) {
        if (kind == kDistancesBlock) {
            if (dataParam.distNewTaxa) {
                d->newTaxa = 1;
                d->mergeTaxa = 0;
            } else if (d->ntax != 0 && static_cast<uint32_t>(dataParam.ntax) != d->ntax) {
                errorMsg(337,
                         "Number of taxa specified in Distances block must agree with previous value unless "
                         "'NewTaxa' precedes 'NTax'.");
                return -1;
            } else {
                return errorMsg(336, kMsg336, "Distances");
            }
        } else if (kind == kCharactersBlock) {
            // The option has three values here: 0 when NewTaxa was not given, which makes NTax an
            // error, 2 for new taxa that are merged with the known ones, and anything else for
            // taxa that replace them.
            if (dataParam.newTaxa == 0) return errorMsg(336, kMsg336, "Characters");
            d->newTaxa = 1;
            d->mergeTaxa = dataParam.newTaxa == 2;
        }
        count = dataParam.ntax;
        dataParam.ntaxGiven = 1;
    } else {
        // Without NTax the count comes from the taxa the record already has. Marking it as given
        // lets readBlock accept the commands that need a taxon count.
        count = static_cast<int32_t>(d->ntax);
        // The block keeps the taxa it was given: their number is known.
        if (count > 0) dataParam.ntaxGiven = 1;
    }
    if (checkNTaxValue(count) != 0) return 1;

    if (!holdsData(d) || (d->newTaxa && !d->mergeTaxa)) {
        // The block defines taxa of its own.  A record that shares the active
        // data set's taxa is replaced by a fresh one, so that nothing of the
        // active data set is touched before the block has been read.
        if (d->sharesTaxa || holdsData(d)) {
            DataInfo* fresh = allocDataInfo();
            if (fresh == nullptr) return 1;
            // setRecordDefaults is used here and not setBlockDefaults, because the latter would
            // also reset dataParam and so lose the NTax and NChar just parsed, which are still
            // needed below.
            setRecordDefaults(fresh, grdi.kind);
            discardRecord(d);
            // The local pointer and grdi.data must change together: the old record is gone, and
            // readBlock picks up the replacement from grdi.data.
            grdi.data = d = fresh;
        }
        setStatusText("Allocating memory...");
        d->newTaxa = 1;
        d->mergeNtax = count;
        if (allocTaxaMemory(d, static_cast<uint32_t>(count)) != 0) return 1;
        d->blockFlags |= kFlagTaxa;
        // From here on the taxa are the block's own. mergesIntoActive therefore refuses a merge,
        // and doEndBlock installs the record as a data set of its own.
        grdi.sharesActiveTaxa = false;
    } else if (d->mergeTaxa) {
        d->mergeNtax = count;
    }
    clearStatusText();

    if (kind == kDataBlock || kind == kCharactersBlock) {
        // The list of equated symbols starts afresh with the block's dimensions, so it has to be
        // in place before FORMAT adds user and predefined equates to it.
        d->equateSymbols = static_cast<char*>(deallocBlock(d->equateSymbols));
        d->equateSymbols = static_cast<char*>(allocBlock(kEquateSymbolsGrowth));
        if (d->equateSymbols == nullptr) return 1;
        d->equateSymbolsCap = kEquateSymbolsGrowth;
        d->nEquateSymbols = 0;
        // Also catches an omitted NChar, which is still -1 from the start of this function.
        if (dataParam.nchar < 1) return errorMsg(303, kMsg303);
        dataParam.ncharGiven = 1;
    }
    return 0;
}

// Appends the predefined symbols of a data type, checking the user's symbols
// against them.  0, or 1 after error 329.
int addTypeSymbols(DataInfo* d, const char* typeSymbols, const char* reserved, const char* typeName) {
    // User symbols are already in d->symbols and stay in front: SYMBOLS="01" with DNA gives
    // "01ACGT", and the flag records that order. Without them the default "01" is dropped, leaving
    // "ACGT". The reserved list holds both cases, so a user symbol 'a' conflicts with DNA just as
    // 'A' does.
    if (grdi.userSymbols) {
        for (const char* p = d->userSymbols; *p != '\0'; ++p)
            if (std::strchr(reserved, *p) != nullptr)
                return errorMsg(
                    329,
                    "User-defined symbol '%c' conflicts with predefined %s state symbol.\n\tIf you are "
                    "using a predefined format ('DNA', 'RNA', 'nucleotide', or 'protein'), you may not "
                    "specify predefined states for this format as symbols in the Format command.",
                    *p, typeName);
        d->blockFlags |= kFlagUserSymbolsFirst;
    } else {
        d->symbols[0] = '\0';
    }
    if (std::strlen(d->symbols) + std::strlen(typeSymbols) >= sizeof d->symbols) return 1;
    std::strcat(d->symbols, typeSymbols);
    return 0;
}

// Runs after the whole FORMAT command has been parsed, so user equates exist already.
// makeNewEquate passes over a symbol that is in the list, which lets a user's definition of R win
// over the predefined one. The loop stops at the first failure, and respectCase is put back either
// way.
int definePredefinedEquates(DataInfo* d, const PredefinedEquate* table, int count, bool rna) {
    const uint8_t respect = d->respectCase;
    d->respectCase = 0;
    int result = 0;
    for (int i = 0; i < count && result == 0; ++i) {
        char expansion[kMaxEquateExpansion + 1];
        strcpy_n(expansion, table[i].expansion, sizeof expansion);
        if (rna)
            for (char* p = expansion; *p != '\0'; ++p)
                if (*p == 'T') *p = 'U';
        result = makeNewEquate(table[i].symbol, expansion, d);
        if (result == 0) result = makeNewEquate(otherCase(table[i].symbol), expansion, d);
    }
    d->respectCase = respect;
    return result;
}

int doFormatCmd(DataInfo* d) {
    const int kind = grdi.kind;
    // The option variables are loaded from the record before parsing and copied back afterwards,
    // so an option that is not mentioned keeps the record's value and not what an earlier block
    // left in dataParam.
    dataParam.dataType = d->dataType;
    dataParam.interleave = d->interleave;
    dataParam.transpose = d->transpose;
    dataParam.respectCase = d->respectCase;
    dataParam.missing = d->missingSym;
    dataParam.gap = d->gapSym;
    dataParam.matchChar = d->matchSym;
    dataParam.labels = d->labelPos;
    dataParam.distMissing = ' ';
    setStatusText("Processing 'Format' command...");
    const int list = kind == kDistancesBlock ? kListDistFormat : kListCharFormat;
    if (getCmdParams(list, nullptr, nullptr) <= 0) return 1;
    forceBlankLine();

    if (dataParam.dataType == 6) {
        myprintf(
            "Warning: \bVORN does not support \"continuous\" data format; this block will be skipped.\n");
        skipThruEndOfBlock();
        // This flag, and not the return value, tells readBlock to stop. It then returns -1, and
        // readDataThreadProc drops the record and reports success with the active data set
        // unchanged.
        grdi.skipBlock = true;
        return 0;
    }
    d->nchar = dataParam.nchar < 1 ? 0 : static_cast<uint32_t>(dataParam.nchar);
    d->dataType = dataParam.dataType;
    d->interleave = dataParam.interleave;
    d->transpose = dataParam.transpose;
    d->respectCase = dataParam.respectCase;
    d->missingSym = dataParam.missing;
    d->gapSym = dataParam.gap;
    d->matchSym = dataParam.matchChar;
    d->labelPos = dataParam.labels;

    // Types 1 to 3 are the nucleotide formats, 4 is protein and 5 is handled like a DISTANCES
    // block. Type 0 in a character block matches no branch and goes on with the symbols it has,
    // either the default "01" or the user's list.
    const int type = dataParam.dataType;
    if (type >= 1 && type <= 3) {
        static const char* const names[] = {"", "DNA", "RNA", "nucleotide"};
        d->blockFlags |= type == 1 ? kFlagDna : type == 2 ? kFlagRna : kFlagNucleotide;
        myprintf("Data read in %s format\n", names[type]);
        if (definePredefinedEquates(d, kDnaEquates, 11, type == 2) != 0) return 1;
        const char* reserved = type == 1 ? "ACGTacgt" : type == 2 ? "ACGUacgu" : "ACGTUacgtu";
        if (addTypeSymbols(d, type == 2 ? "ACGU" : "ACGT", reserved, names[type]) != 0) return 1;
    } else if (type == 4) {
        d->blockFlags |= kFlagProtein;
        myprintf("Data read in 'protein' format\n");
        if (definePredefinedEquates(d, kProteinEquates, 3, false) != 0) return 1;
        if (addTypeSymbols(d, kProteinSymbols, "ACDEFGHIKLMNPQRSTVWYacdefghiklmnpqrstvwy", "protein") != 0)
            return 1;
    } else if (type == 5 || kind == kDistancesBlock) {
        if (dataParam.interleave)
            return errorMsg(0, "Sorry, the 'Interleave' option is not supported for distance matrices.");
        if (dataParam.distMissing != ' ' && dataParam.distMissing != 0)
            warningMsg(823,
                       "The 'Missing' option is not supported for VORN. Distance matrices are not allowed to "
                       "contain missing data.");
        return 0;
    }

    // Character data.
    d->missingSym = dataParam.missing;
    d->transpose = dataParam.transpose;
    d->respectCase = dataParam.respectCase;
    const bool respect = d->respectCase != 0;
    constexpr const char* kMsg318 = "The characters for 'Gap', 'Missing' and 'MatchChar' must all be unique.";
    // These checks have to follow the branches above, because only then is the symbol list
    // complete: a gap symbol 'A' conflicts with DNA although the user listed no symbols. Zero
    // means that no gap or match symbol is in use, while a missing symbol is checked in any case.
    if (d->gapSym != 0) {
        if (symbolInList(d->symbols, d->gapSym, respect)) return errorMsg(316, kMsg316, "gap", d->gapSym);
        if (d->gapSym == d->matchSym || d->gapSym == d->missingSym) return errorMsg(318, kMsg318);
    }
    if (d->matchSym != 0) {
        if (symbolInList(d->symbols, d->matchSym, respect))
            return errorMsg(316, kMsg316, "match", d->matchSym);
        if (d->matchSym == d->missingSym) return errorMsg(318, kMsg318);
    }
    if (symbolInList(d->symbols, d->missingSym, respect))
        return errorMsg(316, kMsg316, "missing", d->missingSym);
    // A 64th symbol cannot be stored (the missing code and the 64-bit state
    // masks need the room), with or without a gap symbol.
    if (std::strlen(d->symbols) > static_cast<size_t>(kMaxSymbols))
        return errorMsg(319, kMsg319, kMaxSymbols);

    // Expansions are checked here and not when an equate is made, since the symbols and the gap,
    // missing and match characters are settled only once the whole command has been read. The
    // predefined equates go through the same check. The missing symbol is accepted in either case
    // even when case matters.
    for (const Equate* e = d->equates; e != nullptr; e = e->next) {
        for (const char* p = e->expansion; *p != '\0'; ++p) {
            const int c = static_cast<unsigned char>(*p);
            const bool ok = symbolInList(d->symbols, c, respect) || sameSymbol(d->missingSym, c, respect) ||
                            sameSymbol(otherCase(d->missingSym), c, respect) ||
                            (d->gapSym != 0 && sameSymbol(d->gapSym, c, respect)) ||
                            (d->matchSym != 0 && sameSymbol(d->matchSym, c, respect));
            if (!ok)
                return errorMsg(322, "Symbol '%c' in expansion of EQUATE macro \"%c => %s\" is invalid.", c,
                                e->symbols[0], e->expansion);
        }
    }
    // The other case of a letter used as the missing symbol: 'n' gives 'N' when case is ignored.
    // For '?' or when case matters it is 0, which means none.
    d->missingSymAlt = !respect && isLetter(d->missingSym) ? otherCase(d->missingSym) : 0;
    return 0;
}

int doOptionsCmd(DataInfo* d) {
    setStatusText("Processing 'Options' command...");
    // The record being built stands in as the active data set while the options are parsed. The
    // previous one is put back before the result is looked at, so a failed command cannot leave
    // the unfinished record active.
    DataInfo* before = setActiveDataInfo(d);
    const int r =
        getCmdParams(kListCharOptions, nullptr, zek_io.errorStop ? nullptr : "in OPTIONS of Data block");
    setActiveDataInfo(before);
    return r <= 0 ? 1 : 0;
}

// Marks the characters listed in charWork3 as eliminated; returns the count.
uint32_t eliminateListed(DataInfo* d) {
    uint32_t n = 0;
    SetIter iter;
    for (int32_t c = setIterFirst(d->charWork3, &iter); c >= 0; c = setIterNext(&iter)) {
        // An eliminated character is marked as excluded as well, so code that tests just for
        // exclusion leaves it out too. The flag and the set are written together here and must
        // agree.
        d->charFlags[c] |= kCharEliminated | kCharExcluded;
        addItemToSet(d->eliminatedChars, static_cast<uint32_t>(c));
        ++n;
    }
    clearSet(d->charWork3);
    return n;
}

int ensureEliminatedSet(DataInfo* d) {
    if (d->eliminatedChars == nullptr) d->eliminatedChars = createSet(d->nchar);
    return d->eliminatedChars == nullptr ? 1 : 0;
}

int doEliminateCmd(DataInfo* d) {
    setStatusText("Processing 'Eliminate' command...");
    // A second ELIMINATE starts a new set, but the flags set by the first one stay in charFlags.
    // finishCharMatrix adds flagged characters to the set again when it installs the record.
    d->eliminatedChars = destroySet(d->eliminatedChars);
    if (ensureEliminatedSet(d) != 0) return 1;
    if (readCharList(d, ";", d->charWork3, nullptr, false, nullptr) != 0) return 1;
    const uint32_t n = eliminateListed(d);
    myprintf("\n%u %s excluded via \"Eliminate\" command.\n", n, plural(n, "character", "characters"));
    return 0;
}

// Reads a name where a taxon or character name is expected; names are kept
// whole, however long.
int readName(std::string& name, bool allowPunct) {
    const int r = readLongToken(name, nullptr, allowPunct ? ";" : nullptr, validLabel, 0);
    return r < 0 ? 1 : 0;
}

int doTaxlabelsCmd(DataInfo* d) {
    setStatusText("Reading taxon labels...");
    // Must be set before names are read: validLabel uses it to choose between the messages for
    // taxon names and those for character names.
    grdi.readingTaxonNames = true;
    std::string name;
    uint32_t read = 0;
    for (; read < d->ntax; ++read) {
        // A semicolon before all names are read ends the list; the rest of
        // the taxa keep their numbers.
        const int next = peekNextChar(nullptr);
        if (next == ';') {
            if (read == 0) return errorMsg(118, kMsg118);
            break;
        }
        if (readName(name, nexOpt.allowPunct) != 0) return 1;
        // When the taxa are known from before, the names are a check and not a definition: each
        // must agree, by position, with the stored one. A position without a stored name accepts
        // whatever is read.
        if (d->taxaDefined) {
            const char* known = getStringFromList(d->taxLabels, read);
            if (known != nullptr && stringCompare(known, name.c_str(), 0) != 0)
                return errorMsg(
                    305,
                    "Unless 'NewTaxa' is specified, taxon names must match one-for-one with previously "
                    "defined names: old name = '%s' new name = '%s'.",
                    known, name.c_str());
        }
        // With allDigLab at 0 an all-digit name ends the block with an error. Otherwise it is kept
        // and the flag is set, from which doEndBlock decides whether to warn.
        if (!name.empty() && isAllDigit(name.c_str())) {
            if (nexOpt.allDigLab == 0) return errorMsg(333, kMsg333);
            d->digitTaxNames = 1;
        }
        if (name.empty()) name = std::to_string(read + 1);
        if (storeStringToList(d->taxLabels, name.c_str(), read) != 0) return 1;
    }
    // A full list still has its semicolon to read. A short one stopped at a semicolon that was
    // peeked at but not consumed, so it is read below. With NTax 5 and three names, taxa 4 and 5
    // are then named "4" and "5".
    if (read == d->ntax && readSemicolon() != 0) return 1;
    if (read < d->ntax) {
        readSemicolon();
        for (uint32_t i = read; i < d->ntax; ++i) {
            char number[16];
            std::snprintf(number, sizeof number, "%u", i + 1);
            if (storeStringToList(d->taxLabels, number, i) != 0) return 1;
        }
    }
    d->taxaDefined = 1;
    d->taxaOrdered = 1;
    d->blockFlags |= kFlagTaxa;
    if (read < d->ntax) myprintf("Warning: Number of taxon labels read (= %u) less than 'NTax'.\n", read);
    return 0;
}

int defaultTaxLabels(DataInfo* d) {
    // Names the taxa t1, t2 and so on up to ntax, and marks them as defined just as TAXLABELS
    // does, which is what doEndBlock asks of a TAXA block.
    for (uint32_t i = 0; i < d->ntax; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%s%u", "t", i + 1);
        if (storeStringToList(d->taxLabels, name, i) != 0) return 1;
    }
    d->blockFlags |= kFlagTaxa;
    d->taxaDefined = 1;
    d->taxaOrdered = 1;
    return readSemicolon();
}

// Stores a character name by the all-digit rules; 0 or 1.
int storeCharName(DataInfo* d, uint32_t c, const char* name) {
    if (name[0] == '\0') return 0;
    if (isAllDigit(name)) {
        if (nexOpt.allDigLab == 0) return errorMsg(333, kMsg333);
        d->digitCharNames = 1;
        int32_t number = 0;
        // A name that is just the character's own number is not stored: "5" for the fifth
        // character (c is 4) adds nothing, while "7" for it is kept as a label. A number that
        // stringToInt cannot convert is stored as text. The digit flag is set in all three cases.
        if (stringToInt(name, &number) == 0 && number == static_cast<int32_t>(c + 1)) return 0;
    }
    return storeStringToList(d->charLabels, name, c);
}

int newCharLabels(DataInfo* d) {
    d->charLabels = destroyStringList(d->charLabels);
    d->charLabels = createStringList(d->nchar);
    return d->charLabels == nullptr ? 1 : 0;
}

int doCharlabelsCmd(DataInfo* d) {
    setStatusText("Reading character labels...");
    if (newCharLabels(d) != 0) return 1;
    grdi.readingTaxonNames = false;
    std::string name;
    uint32_t read = 0;
    for (; read < d->nchar; ++read) {
        // The list may stop early. Characters past that point get no label, and a completely empty
        // list is accepted without the warning.
        if (peekNextChar(nullptr) == ';') break;
        if (readName(name, nexOpt.allowPunct) != 0) return 1;
        if (storeCharName(d, read, name.c_str()) != 0) return 1;
    }
    if (readSemicolon() != 0) return 1;
    d->charLabelsRead = 1;
    if (read > 0 && read < d->nchar)
        myprintf("   Warning: Number of character labels read (= %u) less than 'NChar'.\n", read);
    return 0;
}

int doCharstatelabelsCmd(DataInfo* d) {
    setStatusText("Reading character labels...");
    if (newCharLabels(d) != 0) return 1;
    grdi.readingTaxonNames = false;
    char token[kNameSize];
    std::string name;
    // Each round reads one entry, in whatever order the numbers come. For "3 eyes / blue brown,"
    // the name goes to index 2, the slash is consumed, the two state names are read and dropped,
    // and the comma is consumed. A closing semicolon is left in the input, so that the next round
    // reads it as a token and ends the command.
    for (;;) {
        if (readToken(token, sizeof token) < 0) return 1;
        if (isTokenSemicolon(token)) break;
        if (!isAllDigit(token) || token[0] == '\0')
            return errorMsg(345, "Expecting character number found '%s'", token);
        int32_t number = 0;
        // The number becomes an index into the labels below, so it must lie between 1 and nchar.
        if (stringToInt(token, &number) != 0 || number < 1 || static_cast<uint32_t>(number) > d->nchar)
            return errorMsg(408, kMsg408, token);
        int next = peekNextChar(nullptr);
        if (next < 0) return errorMsg(114, kMsg114);
        // An entry may have no name: a slash, comma or semicolon right after the number leaves the
        // character without a label.
        if (next != '/' && next != ',' && next != ';') {
            if (readName(name, false) != 0) return 1;
            if (storeCharName(d, static_cast<uint32_t>(number - 1), name.c_str()) != 0) return 1;
            next = peekNextChar(nullptr);
            if (next < 0) return errorMsg(114, kMsg114);
        }
        if (next == '/') {
            readNextDarkChar(nullptr);
            // State names are read whole and dropped.
            for (;;) {
                next = peekNextChar(nullptr);
                if (next < 0) return errorMsg(114, kMsg114);
                if (next == ',' || next == ';') break;
                if (readLongToken(name, nullptr, nullptr, nullptr, 0) < 0) return 1;
            }
        }
        if (next == ',') readNextDarkChar(nullptr);
    }
    d->charLabelsRead = 1;
    return 0;
}

int doStateLabelsCmd(DataInfo*) {
    return skipRestOfCmd();
}

int doCharMatrixCmd(DataInfo* d) {
    return doMatrixCmd(d);
}

struct BlockCmd {
    const char* name;
    uint32_t minLen;
    uint32_t kinds; // bit k: block kind k accepts the command
    BlockHandler handler;
};
constexpr uint32_t kAll = 0xF;
constexpr uint32_t kDataChars = (1u << kDataBlock) | (1u << kCharactersBlock);
constexpr uint32_t kNotTaxa = kAll & ~(1u << kTaxaBlock);

// The order of the rows matters. isFreeCommand covers rows 0 to 2, kRowDimensions is row 3, and
// from kRowFirstNeedingChars on a DATA or CHARACTERS block sets up its characters first, so a row
// added or moved near the top means changing those numbers. "Matrix" stands twice, told apart by
// the block kinds. The search takes the first row that matches.
const BlockCmd blkCmds[] = {
    {"Title", 5, kAll, doTitleCmd},
    {"Link", 4, kAll, skipCmd},
    {"Comment", 7, kAll, skipCmd},
    {"Dimensions", 6, kAll, doDimensionsCmd},
    {"Format", 6, kNotTaxa, doFormatCmd},
    {"Options", 7, kDataChars, doOptionsCmd},
    {"Eliminate", 9, kDataChars, doEliminateCmd},
    {"Taxlabels", 6, kAll, doTaxlabelsCmd},
    {"Charlabels", 7, kDataChars, doCharlabelsCmd},
    {"Statelabels", 8, kDataChars, doStateLabelsCmd},
    {"Charstatelabels", 12, kDataChars, doCharstatelabelsCmd},
    {"Matrix", 6, kDataChars, doCharMatrixCmd},
    {"Matrix", 6, 1u << kDistancesBlock, readAndStoreDistanceMatrix},
    {"Defaultlabels", 10, 1u << kTaxaBlock, defaultTaxLabels},
    {"DistanceWts", 6, 1u << kDistancesBlock, readAndStoreDistanceWts},
};
constexpr int kRowDimensions = 3;
constexpr int kRowFirstNeedingChars = 5; // Options onward

bool isFreeCommand(int row) {
    return row <= 2;
} // Title, Link, Comment

// The character set-up of a DATA or CHARACTERS block, once, before the first
// command that needs characters.
int setUpCharacters(DataInfo* d) {
    // nchar is still 0 when the block has no FORMAT command, since doFormatCmd is what copies it
    // from the option variable. The count from DIMENSIONS is then used directly.
    if (d->nchar == 0) {
        if (!dataParam.ncharGiven || dataParam.nchar < 1) return errorMsg(303, kMsg303);
        d->nchar = static_cast<uint32_t>(dataParam.nchar);
    }
    myprintf("\nData matrix has %u taxa, %u %s\n", d->ntax, d->nchar,
             plural(d->nchar, "character", "characters"));
    if (initCharInfo(d) != 0) return 1;
    grdi.charsSetUp = true;
    return 0;
}

// Puts the block defaults into the record being built.
void setRecordDefaults(DataInfo* d, int kind) {
    d->interleave = 0;
    d->transpose = 0;
    d->respectCase = 0;
    d->missingSym = '?';
    d->gapSym = 0;
    d->matchSym = 0;
    d->labelPos = 1;
    d->missingSymAlt = 0;
    if (!d->sharesTaxa) d->digitTaxNames = 0; // shared labels keep their flag
    d->digitCharNames = 0;
    d->userSymbols[0] = '\0';
    // The storage mode is copied into each record as it gets its defaults, so a call of
    // setDataStorageMode takes effect from the next record on.
    d->compact = dataParam.dataStorage == 1;
    if (kind != kDistancesBlock) {
        d->dataType = 0;
        // 0x18 stands for the bits that tell DNA and RNA apart from plain nucleotide data.
        // Clearing them with the others leaves no trace of an earlier data type.
        d->blockFlags &= ~(kFlagNucleotide | kFlagProtein | 0x18u | kFlagUserSymbolsFirst);
        std::strcpy(d->symbols, "01");
    } else {
        const DataInfo* active = grdi.active;
        // A DISTANCES block takes type 0 when the active data set has characters and type 5
        // otherwise. This reads grdi.active, which must therefore be set before the defaults are.
        d->dataType = active != nullptr && (active->blockFlags & kFlagChars) ? 0 : 5;
    }
}

// The block defaults of the record and of the option variables.  The
// "given" flags start clear in every block, so that a block without
// DIMENSIONS never reads with the counts of an earlier block.
void setBlockDefaults(DataInfo* d, int kind) {
    setRecordDefaults(d, kind);
    dataParam.ntax = -1;
    dataParam.nchar = -1;
    dataParam.ntaxGiven = 0;
    dataParam.ncharGiven = 0;
    dataParam.triangle = 0;
    dataParam.diagonal = 1;
    dataParam.labels = 1;
}

// Reports the failure of a block and leaves the data set that was active.
int failBlock(DataInfo* fresh) {
    // The result is 2 after a user interrupt and 1 after an error, whatever the failing step
    // returned. Distances read but not yet committed are dropped together with the record.
    const int result = getAbortedStatus() ? 2 : 1;
    discardRecord(fresh);
    dropPendingDistances();
    grdi.data = nullptr;
    return result;
}

// Returns 0 after a completed END, 1 on an error, 2 when a handler reports 2, and -1 when FORMAT
// asked for the block to be skipped. An unknown command is an error or, when errorStop is off, a
// warning after which the command is skipped and reading goes on.
int readBlock(int kind) {
    bool taxaRedefined = false;
    int commandsSeen = 0;
    bool dimensionsSeen = false;
    for (;;) {
        DataInfo* d = grdi.data; // DIMENSIONS may replace the record
        // Room for 12 characters, which is the longest minLen in blkCmds. A command that needs
        // more letters to be recognised needs a larger buffer.
        char token[13];
        if (readToken(token, sizeof token) < 0) return 1;
        if (isTokenSemicolon(token)) continue;
        if (isEndBlock(token)) {
            const int result = doEndBlock(kind, d, taxaRedefined, grdi.matrixFound);
            // After a clean END the block's data are the active data set (a
            // merged CHARACTERS block's own record is gone).
            if (result == 0 && (kind == kDataBlock || kind == kCharactersBlock) &&
                currentTraits().sequenceDataOnly &&
                (activeDataInfo()->blockFlags & (kFlagNucleotide | kFlagProtein)) == 0) {
                setOptimalityCriterion(kCriterionParsimony, false);
                myprintf(
                    "\nNote: Data set contains no nucleotide or amino-acid characters; optimality criterion "
                    "has been reset to parsimony.\n");
            }
            return result;
        }
        int row = -1;
        for (int i = 0; i < static_cast<int>(sizeof blkCmds / sizeof blkCmds[0]); ++i)
            if ((blkCmds[i].kinds & (1u << kind)) &&
                substringMatches(token, blkCmds[i].name, blkCmds[i].minLen)) {
                row = i;
                break;
            }
        if (row < 0) {
            if (zek_io.errorStop) return errorMsg(112, kMsg112, kBlockNames[kind], token);
            warningMsg(112, kMsg112, kBlockNames[kind], token);
            if (skipRestOfCmd() != 0) return 1;
            continue;
        }
        if (row == kRowDimensions) {
            if (dimensionsSeen) return errorMsg(335, "Only one 'Dimensions' command is allowed per block.");
            // Title, Link and Comment are not counted, so they may stand before DIMENSIONS; every
            // other command that has been carried out makes it too late.
            if (commandsSeen > 0)
                return errorMsg(334, "The 'Dimensions' command must be the first command in the '%s' block.",
                                kBlockNames[kind]);
            dimensionsSeen = true;
        } else if (!isFreeCommand(row)) {
            // A CHARACTERS or DISTANCES block without DIMENSIONS right after
            // a TAXA block (taxa defined, no matrix yet) takes those taxa.
            const bool taxaKnown = (kind == kCharactersBlock || kind == kDistancesBlock) && d->ntax > 0 &&
                                   d->taxaDefined && !d->newTaxa && grdi.active != nullptr &&
                                   (grdi.active->blockFlags & (kDataHasChars | kDataHasDistances)) == 0;
            if (!dataParam.ntaxGiven && !taxaKnown) return errorMsg(301, kMsg301);
            if ((kind == kDataBlock || kind == kCharactersBlock) && !dataParam.ncharGiven)
                return errorMsg(303, kMsg303);
        }
        // The order of the tests matters: setUpCharacters runs last in the condition, so it is
        // reached just once per block, right before the first handler that uses character data. In
        // a DATA block this includes TAXLABELS.
        if ((kind == kDataBlock || kind == kCharactersBlock) && row >= kRowFirstNeedingChars &&
            !grdi.charsSetUp && setUpCharacters(d) != 0)
            return 1;
        const int result = blkCmds[row].handler(d);
        // Handler results other than 0 and 2 are turned into 1. Some handlers return -1 for an
        // error, and that value must not reach the caller, where it stands for a skipped block.
        if (result != 0) return result == 2 ? 2 : 1;
        if (grdi.skipBlock) return -1;
        if (!isFreeCommand(row)) ++commandsSeen;
        // Looks at grdi.data and not at d, because DIMENSIONS may just have freed d. The flag is
        // collected over the whole block and makes doEndBlock look for repeated taxon names.
        if (grdi.data->newTaxa) taxaRedefined = true;
    }
}

// Reads one block into fresh (or into the record that replaces it).
int readDataThreadProc(int kind, DataInfo* fresh) {
    DataInfo* active = activeDataInfo();
    grdi = ReadDataInfo{};
    grdi.data = fresh;
    // Has to be set before the defaults below, which look at the active data set to choose the
    // data type of a DISTANCES block.
    grdi.active = active;
    grdi.kind = kind;
    setBlockDefaults(fresh, kind);

    if (kind == kCharactersBlock) {
        if (active == nullptr || (active->blockFlags & kFlagTaxa) == 0) {
            errorMsg(331, kMsg331, "CHARACTERS");
            return failBlock(fresh);
        }
    }
    if ((kind == kCharactersBlock || kind == kDistancesBlock) && active != nullptr &&
        (active->blockFlags & kFlagTaxa) != 0) {
        // These blocks describe the taxa already known, so the record passed in is given up for
        // one that shares the active data set's taxa. The new record needs the block defaults
        // again. Should DIMENSIONS ask for new taxa, it replaces this record in turn and clears
        // sharesActiveTaxa.
        discardRecord(fresh);
        fresh = startNewData(active);
        if (fresh == nullptr) return 1;
        fresh->blockFlags = kFlagTaxa;
        grdi.data = fresh;
        grdi.sharesActiveTaxa = true;
        setBlockDefaults(fresh, kind);
    }
    const int result = readBlock(kind);
    clearStatusText();
    if (result == -1 && grdi.skipBlock) {
        // Continuous data: the block is skipped and the active data set stays.
        discardRecord(grdi.data);
        grdi.data = nullptr;
        return 0;
    }
    // grdi.data is passed and not fresh, since DIMENSIONS may have replaced the record.
    if (result != 0) return failBlock(grdi.data);
    grdi.data = nullptr;
    return 0;
}

} // namespace

// ---- public ----------------------------------------------------------------------------

void setDataStorageMode(int compact) {
    dataParam.dataStorage = compact ? 1 : 0;
}

int readData(int kind, DataInfo* target, DataInfo*) {
    if (kind < kDataBlock || kind > kDistancesBlock) return 1;
    // A target that is null or the active data set is not used, and a new record is allocated, so
    // the block is built outside the active data set. The reader takes over a target that it does
    // use, and either installs or discards it. The caller should go on with the active data set
    // and not with the pointer passed in.
    DataInfo* fresh = target != nullptr && target != activeDataInfo() ? target : allocDataInfo();
    if (fresh == nullptr) return 1;
    return readDataThreadProc(kind, fresh);
}

int validLabel(const char* token, int quoted) {
    // Returns 1 to accept a token and 0 after reporting an error. The test for a cut token comes
    // first, so quoting a name does not get it past the length limit.
    if (lastTokenWasCut()) {
        // A cut name could merge two taxa sharing a long prefix: refused.
        const int limit = int(std::strlen(token));
        if (grdi.readingTaxonNames)
            errorMsg(607,
                     "\"%.40s...\" is not a valid taxon name: it is longer than the limit of %d characters.",
                     token, limit);
        else
            errorMsg(
                420,
                "\"%.40s...\" is not a valid character name: it is longer than the limit of %d characters.",
                token, limit);
        return 0;
    }
    // Just one kind of token is left to refuse: an unquoted single character that is in stdPunct.
    // The empty token has to be let through before strchr, which would find a zero character at
    // the end of the list.
    if (quoted || token[0] == '\0' || token[1] != '\0' ||
        std::strchr(gSettings.stdPunct, token[0]) == nullptr)
        return 1;
    if (token[0] == ';') {
        if (grdi.readingTaxonNames)
            errorMsg(
                608,
                "A semicolon (;) was found where a taxon name was expected.\tA common cause of this error "
                "is that 'NTax' or 'NChar' was specified incorrectly.");
        else
            errorMsg(421,
                     "A semicolon (;) was found where a character name was expected.\tA common cause of this "
                     "error is that 'NTax' or 'NChar' was specified incorrectly.");
    } else if (grdi.readingTaxonNames) {
        errorMsg(
            607,
            "\"%s\" is not a valid taxon name.\tIf (unquoted) taxon names contain special characters that "
            "are "
            "not legal in the NEXUS format, either quote them or do \"Set AllowPunct=Yes\" before the DATA, "
            "TAXA, or CHARACTERS block is processed.",
            token);
    } else {
        errorMsg(
            420,
            "\"%s\" is not a valid character name.\tSometimes this error occurs because names containing "
            "special characters are not embedded in single quotes.",
            token);
    }
    return 0;
}

// ---- SYMBOLS, EQUATE and ZAP -----------------------------------------------------------------

namespace {

// The next character of an option value, skipping the given white space; -1
// at the end of input.
int nextValueChar(const char* skip) {
    for (;;) {
        const int c = readNextChar();
        // The end of input is tested first, because strchr must not be asked for a negative value.
        // A zero character counts as white space, since strchr finds it at the end of skip.
        if (c < 0 || std::strchr(skip, c) == nullptr) return c;
    }
}

int appendSymbol(DataInfo* d, int c) {
    const size_t n = std::strlen(d->symbols);
    const size_t u = std::strlen(d->userSymbols);
    // The case setting is taken from dataParam because doFormatCmd copies it into the record only
    // after the whole command has been parsed.
    if (symbolInList(d->symbols, c, dataParam.respectCase != 0))
        return errorMsg(328, "Character-state symbol '%c' appears more than once in the SYMBOLS list.", c);
    if (n + 1 >= sizeof d->symbols || u + 1 >= sizeof d->userSymbols)
        return errorMsg(319, kMsg319, kMaxSymbols);
    // Each symbol goes into both lists. d->symbols may grow by the symbols of the data type later,
    // while userSymbols keeps just the user's own, which addTypeSymbols checks for conflicts.
    d->symbols[n] = static_cast<char>(c);
    d->symbols[n + 1] = '\0';
    d->userSymbols[u] = static_cast<char>(c);
    d->userSymbols[u + 1] = '\0';
    return 0;
}

int readSymbolList(DataInfo* d) {
    int c = readNextDarkChar(nullptr);
    if (c != '"') return errorMsg(202, kMsg202, c < 0 ? ' ' : c);
    d->symbols[0] = '\0';
    d->userSymbols[0] = '\0';
    int prev = -1;
    for (;;) {
        // Line ends are skipped here, so a SYMBOLS list may run over several lines, unlike an
        // EQUATE list.
        c = nextValueChar(" \t\n\r");
        if (c < 0) return errorMsg(114, kMsg114);
        if (c == '"') break;
        if (c == '?') return errorMsg(317, "The character '?' is not allowed in the SYMBOLS list.");
        if (std::strchr("(){},;", c) != nullptr)
            return errorMsg(316, kMsg316, (c == ',' || c == ';') ? "punctuation" : "set", c);
        if (c == '~') {
            const int to = nextValueChar(" \t\n\r");
            if (to < 0) return errorMsg(114, kMsg114);
            if (prev < 0 || !sameKindRange(prev, to)) return errorMsg(315, "Invalid SYMBOLS list.");
            // The first end of a range was appended when it was read, so the loop starts one past
            // it: "0~3" appends 0, then 1, 2 and 3. Resetting prev afterwards makes a chained
            // range such as "0~3~5" an error.
            for (int s = prev + 1; s <= to; ++s)
                if (appendSymbol(d, s) != 0) return 1;
            prev = -1;
            continue;
        }
        if (appendSymbol(d, c) != 0) return 1;
        prev = c;
    }
    // Set once the closing quote has been read. It makes addTypeSymbols keep the list instead of
    // replacing it with the symbols of the data type.
    grdi.userSymbols = true;
    return 0;
}

int readEquateList(DataInfo* d) {
    int c = readNextDarkChar(nullptr);
    if (c != '"') return errorMsg(202, kMsg202, c < 0 ? ' ' : c);
    for (;;) {
        c = nextValueChar(" \t");
        if (c < 0) return errorMsg(114, kMsg114);
        if (c == '"') return 0;
        if (c == '\n') return errorMsg(111, kMsg111);
        // The null expansion makes makeNewEquate read "=expansion" from the same input, so this
        // loop sees just the symbols being defined and the closing quote.
        if (makeNewEquate(c, nullptr, d) != 0) return 1;
    }
}

// Reads "=expansion" of a user equate into buf; polymorphic is set for "(...)".
int readEquateExpansion(char* buf, bool* polymorphic) {
    constexpr const char* kMsg321 = "Invalid EQUATE definition.";
    int c = nextValueChar(" \t");
    if (c < 0) return errorMsg(114, kMsg114);
    if (c != '=') return errorMsg(321, kMsg321);
    c = nextValueChar(" \t");
    if (c < 0) return errorMsg(114, kMsg114);
    *polymorphic = false;
    size_t n = 0;
    auto add = [&](int s) {
        // Characters past the 256th are dropped, so the text and its terminator fit the 260 bytes
        // that makeNewEquate provides.
        if (n < 256) buf[n++] = static_cast<char>(s);
    };
    // Parentheses mark the states as polymorphic and braces do not; the brackets themselves are
    // not stored. Commas and white space between states are skipped, and ranges work as in
    // SYMBOLS, so "{0~2,5}" is stored as "0125". Without brackets the expansion is a single
    // character.
    if (c == '(' || c == '{') {
        *polymorphic = c == '(';
        const int close = c == '(' ? ')' : '}';
        int prev = -1;
        for (;;) {
            c = nextValueChar(" ,\n\t");
            if (c < 0) return errorMsg(114, kMsg114);
            if (c == close) break;
            if (c == '~') {
                const int to = nextValueChar(" ,\n\t");
                if (to < 0) return errorMsg(114, kMsg114);
                if (prev < 0 || !sameKindRange(prev, to)) return errorMsg(321, kMsg321);
                for (int s = prev + 1; s <= to; ++s)
                    add(s);
                prev = -1;
                continue;
            }
            add(c);
            prev = c;
        }
    } else {
        add(c);
    }
    buf[n] = '\0';
    return 0;
}

Equate* findEquateOf(DataInfo* d, int symbol) {
    for (Equate* e = d->equates; e != nullptr; e = e->next)
        if (std::strchr(e->symbols, symbol) != nullptr) return e;
    return nullptr;
}

} // namespace

int makeNewEquate(int symbol, const char* expansion, DataInfo* d) {
    const bool user = expansion == nullptr;
    char userExpansion[260];
    bool polymorphic = !user && parsMsTaxa() == kMsTaxaPolymorph;
    // The expansion is read before the symbol is looked up, so the input stands behind the
    // definition whatever the outcome.
    if (user && readEquateExpansion(userExpansion, &polymorphic) != 0) return 1;
    const char* text = user ? userExpansion : expansion;

    // A second user definition of a symbol is an error. A predefined equate for a symbol already
    // in the list is passed over without a message, and this is how user definitions take
    // priority.
    if (d->equateSymbols != nullptr && symbol != 0 && std::strchr(d->equateSymbols, symbol) != nullptr) {
        const Equate* existing = findEquateOf(d, symbol);
        if (user && existing != nullptr && existing->userDefined)
            return errorMsg(339, "Symbol '%c' has already been \"equated\".", symbol);
        return 0;
    }
    // One byte is kept for the terminator: with room for 32 the list holds 31 symbols, and the
    // next one makes it grow to 64.
    if (d->equateSymbols == nullptr || d->nEquateSymbols + 1 >= d->equateSymbolsCap) {
        const int32_t cap = d->equateSymbolsCap + kEquateSymbolsGrowth;
        if (reallocArray(reinterpret_cast<void**>(&d->equateSymbols), static_cast<uint32_t>(cap), 1,
                         static_cast<uint32_t>(d->equateSymbolsCap)) != 0)
            return 1;
        d->equateSymbolsCap = cap;
    }
    d->equateSymbols[d->nEquateSymbols++] = static_cast<char>(symbol);
    d->equateSymbols[d->nEquateSymbols] = '\0';

    Equate* rec = nullptr;
    Equate* last = nullptr;
    for (Equate* e = d->equates; e != nullptr; e = e->next) {
        last = e;
        // Symbols with the same expansion and the same polymorphic setting share a record, so R
        // and r both end up in the one for "AG". A full record is passed over and a further one is
        // made. The loop runs to the end even after a match, so that last is the tail where a new
        // record is attached.
        if (rec == nullptr && std::strcmp(e->expansion, text) == 0 && e->polymorphic == polymorphic &&
            e->nSymbols < kMaxEquateSymbols)
            rec = e;
    }
    if (rec == nullptr) {
        if (std::strlen(text) > static_cast<size_t>(kMaxEquateExpansion))
            return errorMsg(323, "Expansion of EQUATE macro '%c'={%s} exceeds maximum length of %d.", symbol,
                            text, kMaxEquateExpansion);
        // nSymbols and next are not set here although both are used afterwards, so the code relies
        // on allocBlock returning zeroed memory.
        rec = static_cast<Equate*>(allocBlock(sizeof(Equate)));
        if (rec == nullptr) return 1;
        strcpy_n(rec->expansion, text, sizeof rec->expansion);
        rec->polymorphic = polymorphic;
        if (last != nullptr)
            last->next = rec;
        else
            d->equates = rec;
    }
    rec->symbols[rec->nSymbols++] = static_cast<char>(symbol);
    rec->symbols[rec->nSymbols] = '\0';
    rec->userDefined = user;
    return 0;
}

// The callback of the SYMBOLS option: message 1 reads the value from the input, message 2 supplies
// "-" as the text for the value, and other messages do nothing. readEquates and readZappedChars
// follow the same scheme.
int readSymbols(int message, CmdParam*, void* value) {
    if (message == 1) return grdi.data != nullptr ? readSymbolList(grdi.data) : 1;
    if (message == 2 && value != nullptr) *static_cast<const char**>(value) = "-";
    return 0;
}

int readEquates(int message, CmdParam*, void* value) {
    if (message == 1) return grdi.data != nullptr ? readEquateList(grdi.data) : 1;
    if (message == 2 && value != nullptr) *static_cast<const char**>(value) = "-";
    return 0;
}

int readZappedChars(int message, CmdParam*, void* value) {
    if (message == 2 && value != nullptr) *static_cast<const char**>(value) = "-";
    if (message != 1) return 0;
    DataInfo* d = grdi.data;
    if (d == nullptr) return 1;
    warningMsg(340, "The \"Zap\" option is obsolete. For compatibility with other NEXUS programs use the "
                    "\"Eliminate\" command instead.");
    forceBlankLine();
    const int c = readNextDarkChar(nullptr);
    if (c != '"') return errorMsg(202, kMsg202, c < 0 ? ' ' : c);
    if (ensureEliminatedSet(d) != 0) return 1;
    if (readCharList(d, "\"", d->charWork3, nullptr, false, nullptr) != 0) return 1;
    if (readNextDarkChar(nullptr) != '"') return errorMsg(111, kMsg111);
    eliminateListed(d);
    return 0;
}

// ---- END -------------------------------------------------------------------------------

namespace {

// Appends the characters of q (a CHARACTERS block read for the active data
// set's taxa) to the active data set: a new record with both, whose
// character partition "Blocks" has one subset per block.  Everything that
// can fail is done before the new record becomes active, so that a failure
// leaves the active data set as it was (q is then discarded by the caller).
DataInfo* mergeCharMatrix(DataInfo* q) {
    DataInfo* r = activeDataInfo();
    const uint32_t m = r->nchar;
    DataInfo* p = mergeCharacterData(r, q);
    if (p == nullptr) return nullptr;
    char name[sizeof q->title];
    if (q->title[0] != '\0')
        strcpy_n(name, q->title, sizeof name);
    else
        std::snprintf(name, sizeof name, "block%d", p->nBlocks);
    // The partition is made for the merged character count while the old record is still active,
    // so running out of memory here costs no more than the merged record.
    NexObj* blocks = createBlocksPartition(r, p->nchar, name);
    if (blocks == nullptr) {
        discardDataInfo(p);
        return nullptr;
    }
    // The user types of the characters pass to the new record with them.
    p->userTypeList = r->userTypeList;
    // Clearing the old pointer leaves the new record as the sole owner; otherwise the list would
    // be released together with the old record.
    r->userTypeList = nullptr;
    // Every object stays, resized to the new characters, before the old
    // record (whose sets the registry shows) is freed; the new Blocks
    // partition takes the place of an older one.
    const int expanded = expandNexObjs(p, m);
    installDataInfo(p);
    releaseUserDistances();
    // The merged record is active by now and there is no way back, so objects that could not be
    // resized are set up anew instead of failing the block.
    if (expanded != 0) initNexObjs(p);
    initFlagsForNewData(p, 1, 0);
    installCharPartition(blocks, false);
    p->blocksPartition = blocks;
    // q is freed on success, while on failure it is left for failBlock. The caller must go on with
    // the returned record.
    discardDataInfo(q);
    grdi.data = p;
    return p;
}

} // namespace

DataInfo* finishCharMatrix(DataInfo* q, bool merge) {
    if (merge) return mergeCharMatrix(q);
    // Compact storage gathers the data in patData while the matrix is read. It has to be turned
    // into the stored form before the record becomes active, so that a failure here leaves the
    // active data set alone.
    if (q->compact && q->patData != nullptr && storeDataFromBSTree(q->patData, q) != 0) return nullptr;
    q->nBlocks = 1;
    if (installAsActive(q) != 0) return nullptr;
    initFlagsForNewData(q, 1, 0);
    int32_t n = 0;
    // charFlags decides which characters are eliminated: the eliminated set, the excluded set and
    // the count are all brought into line with it here.
    for (uint32_t c = 0; c < q->nchar; ++c)
        if (q->charFlags[c] & kCharEliminated) {
            ++n;
            if (ensureEliminatedSet(q) == 0) addItemToSet(q->eliminatedChars, c);
            addItemToSet(q->excludedChars, c);
        }
    q->nEliminated = n;
    return q;
}

// A CHARACTERS block read for the taxa of an active data set that has
// characters, without new taxa replacing them, is merged into it.
bool mergesIntoActive(int kind, const DataInfo* d) {
    const DataInfo* active = activeDataInfo();
    // sharesActiveTaxa is false once DIMENSIONS has given the block taxa of its own. When the
    // active data set has taxa but no characters there is nothing to append to, and the record is
    // installed in its place.
    return kind == kCharactersBlock && grdi.sharesActiveTaxa && d != active && d->mergeTaxa &&
           active != nullptr && (active->blockFlags & kFlagChars) != 0;
}

int doEndBlock(int kind, DataInfo* d, bool taxaRedefined, bool matrixFound) {
    if (taxaRedefined && d->taxWork2 != nullptr) {
        // Names given to more than one taxon (ignoring case).  Sorted by
        // name, equal names are neighbours: n log n comparisons, where
        // comparing every pair made a block of many taxa take seconds.
        clearSet(d->taxWork2);
        std::vector<uint32_t> named;
        named.reserve(d->ntax);
        for (uint32_t i = 0; i < d->ntax; ++i)
            if (getStringFromList(d->taxLabels, i) != nullptr) named.push_back(i);
        auto label = [d](uint32_t t) { return getStringFromList(d->taxLabels, t); };
        std::sort(named.begin(), named.end(),
                  [&](uint32_t a, uint32_t b) { return stringCompare(label(a), label(b), 0) < 0; });
        uint32_t repeats = 0;
        // A name is counted once however many taxa carry it. With three taxa of one name, the
        // first pair finds no entry in the set and counts 1; the second pair finds its first taxon
        // there and adds nothing. The set ends up with all three for the listing.
        for (size_t k = 1; k < named.size(); ++k) {
            if (stringCompare(label(named[k - 1]), label(named[k]), 0) != 0) continue;
            if (!isItemInSet(d->taxWork2, named[k - 1])) ++repeats; // a name's first repeat
            addItemToSet(d->taxWork2, named[k - 1]);
            addItemToSet(d->taxWork2, named[k]);
        }
        if (repeats > 0) {
            myprintf("\nWarning! The following %s been assigned to more than one taxon:\n",
                     repeats == 1 ? "name has" : "names have");
            SetIter iter;
            for (int32_t t = setIterFirst(d->taxWork2, &iter); t >= 0; t = setIterNext(&iter))
                myprintf("    %d. %s\n", t + 1, getStringFromList(d->taxLabels, static_cast<uint32_t>(t)));
        }
        initTaxStatus(d);
    }
    if (kind == kTaxaBlock) {
        if (!d->taxaDefined) return errorMsg(338, "Expecting 'TaxLabels' or 'DefaultLabels' command.");
        d->taxaOrdered = 1;
        d->taxaStale = 1;
        if (installAsActive(d) != 0) return 1;
    } else {
        // matrixFound tells a block that ended without a MATRIX command from one that was read.
        // Nothing has been installed at this point, so the error leaves the active data set in
        // place.
        if (!matrixFound) return errorMsg(347, "No matrix was found in %s block.", kBlockNames[kind]);
        if (kind == kDistancesBlock) {
            if (!grdi.sharesActiveTaxa) {
                if (installAsActive(d) != 0) return 1;
                initFlagsForNewData(d, false, true);
            } else {
                // The matrix belongs to the active data set's taxa; the record
                // built for the block is not needed.
                DataInfo* active = activeDataInfo();
                active->blockFlags |= kFlagTaxa | kFlagDistances;
                active->taxaDefined = 1;
                active->taxaStale = 1;
                active->taxaOrdered = 1;
                discardRecord(d);
                d = active;
            }
            // Comes after the record has been installed, because installAsActive releases the user
            // distances; in the other order that release would follow the commit of the new
            // matrix.
            commitPendingDistances();
            setOptimalityCriterion(kCriterionDistance, false);
        } else {
            // The question of merging is settled before anything is installed, since it compares
            // the record with the active data set. A merge frees d, so the returned record takes
            // its place for the steps below.
            DataInfo* finished = finishCharMatrix(d, mergesIntoActive(kind, d));
            if (finished == nullptr) return 1;
            d = finished;
        }
    }
    // Taxon labels shared with an earlier block were warned about there.
    const bool ownDigitTaxNames = d->digitTaxNames && !grdi.sharesActiveTaxa;
    // Warns just for the setting 1. At 0 all-digit names were refused when they were read, and
    // other values accept them silently.
    if (nexOpt.allDigLab == 1 && (ownDigitTaxNames || d->digitCharNames))
        warningMsg(
            310,
            "Use of all-digit taxon and/or character names does not conform to the NEXUS standard and is "
            "strongly discouraged. Remember that names have priority over numbers.");
    // In every branch d is the active data set by now, so this leaves the work sets empty for
    // whatever uses them next.
    clearSet(d->taxWork1);
    clearSet(d->taxWork2);
    return 0;
}
