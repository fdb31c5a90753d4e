/*
 * Keeps the list of constraint definitions, reads new ones from the command input or a tree
 * reader, checks them against search options, and lists, draws and counts them. A definition is a
 * run of bit vectors, one per group, whose bits are stored taxon numbers. defineConstraint parses
 * name, kind and specification into an unlinked record; appendDef links it once it has been read
 * completely. conInfo is shared by nearly all functions here, and code that frees a definition
 * must first drop the other pointers to it. For display, nestedGroups translates stored bits to
 * active taxa and nests the groups, which then feed both the drawing and the tree counts.
 */
#include "src/common/search/constraints.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "src/common/data/char_lists.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_settings.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/partitions.h"
#include "src/common/data/engine_calls.h"
#include "src/common/search/search_command_settings.h"
#include "src/common/search/search_commands.h"
#include "src/common/search/search_settings.h"
#include "src/common/trees/tree_diagrams.h"
#include "src/common/trees/splits.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_reader.h"
#include "src/common/trees/tree_restructure.h"
#include "zek/base/int_set.h"
#include "zek/base/memory.h"
#include "zek/base/partition_list.h"
#include "zek/base/strings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/front_end.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"

// Owns the definitions as a singly linked list: first and last are both null when it is empty, and
// count is its length. active is null or points into the list; setActiveConstraint stores its
// argument unchecked, so callers must keep that rule.
ConInfo conInfo{};

namespace {

// The active definition saved by the option save step.
ConstraintDef* gOrigConstraint = nullptr;

// Used as a format string whose single %s takes the definition's name, so a literal percent sign
// added to the text would have to be doubled.
constexpr const char* kMsg715 =
    "Constraint tree '%s' is uninformative (compatible with all possible trees).\tThis sometimes happens "
    "because you failed to include an outer set of parentheses in the definition of a \"monophyly\" "
    "constraint that does not list all of the (nondeleted) taxa in the data matrix.";

// Frees the separately allocated group array and then the record, without unlinking it. Call it on
// a definition that is off the list; deallocAllConstraints may skip the unlinking because it drops
// the whole list.
ConstraintDef* freeDef(ConstraintDef* def) {
    if (def == nullptr) return nullptr;
    deallocArray(def->groups);
    deallocBlock(def);
    return nullptr;
}

// The zero fill matters to other code: appendDef relies on next being null, addGroup on groups and
// nGroups being zero, and readKindAndEqualSign stores no type for a plain equal sign or for
// monophyly, which therefore keep type 0.
ConstraintDef* newDef(const char* name, uint32_t ntax) {
    auto* def = static_cast<ConstraintDef*>(allocBlock(sizeof(ConstraintDef)));
    if (def == nullptr) return nullptr;
    std::memset(static_cast<void*>(def), 0, sizeof *def);
    strcpy_n(def->name, name, sizeof def->name);
    // Rounds up to whole 64-bit words: 64 taxa need 1 word, 65 need 2. The minimum of one word
    // below keeps group vectors from having zero length.
    def->words = (ntax + 63) / 64;
    if (def->words == 0) def->words = 1;
    return def;
}

// Appends a group (a vector of def->words words) to def; 0, or 1 on memory failure.
int addGroup(ConstraintDef* def, const uint64_t* bits) {
    // The larger array is allocated before the old one is released, so a failure leaves def as it
    // was. Group g starts at word g * words: with 2 words per group and 2 groups present, the new
    // one is copied to word 4.
    uint64_t* grown = allocArrayOf<uint64_t>((def->nGroups + 1) * def->words);
    if (grown == nullptr) return 1;
    // Skipped for the first group, when groups is still null and must not be given to memcpy.
    if (def->nGroups > 0) std::memcpy(grown, def->groups, sizeof(uint64_t) * def->nGroups * def->words);
    std::memcpy(grown + size_t(def->nGroups) * def->words, bits, sizeof(uint64_t) * def->words);
    deallocArray(def->groups);
    def->groups = grown;
    def->nGroups++;
    return 0;
}

// HSearch starts from a neighbor-joining tree (`start=NJ`).
bool hsearchStartsFromNJ() {
    return stringCompare(gStarterOptionText.text, "NJ", 0) == 0;
}

// A bootstrap or jackknife run is under way: none exists yet.
bool resamplingRunActive() {
    return false;
}

// Takes ownership of def. def->next is not set here, so it must already be null or the list would
// not end at the new last element.
void appendDef(ConstraintDef* def, bool makeActive) {
    if (conInfo.last != nullptr)
        conInfo.last->next = def;
    else
        conInfo.first = def;
    conInfo.last = def;
    conInfo.count++;
    if (makeActive) conInfo.active = def;
}

// Unlinks and frees def; returns whether it was the active definition.
bool removeDef(ConstraintDef* def) {
    ConstraintDef* prev = nullptr;
    for (ConstraintDef* d = conInfo.first; d != nullptr; prev = d, d = d->next) {
        if (d != def) continue;
        if (prev != nullptr)
            prev->next = d->next;
        else
            conInfo.first = d->next;
        // prev is null when d was the sole element, so last becomes null together with first and
        // appendDef will see an empty list.
        if (conInfo.last == d) conInfo.last = prev;
        conInfo.count--;
        break;
    }
    // Recorded before active is cleared, because defineConstraint uses the result to make a
    // redefinition active in place of the definition it replaces.
    const bool wasActive = conInfo.active == def;
    if (wasActive) {
        conInfo.active = nullptr;
        conInfo.builtFor = nullptr;
    }
    // The remaining references are dropped while def is still allocated. A pointer kept past
    // freeDef would dangle, and could even compare equal to a later definition allocated at the
    // same address.
    if (conInfo.builtFor == def) conInfo.builtFor = nullptr;
    if (gOrigConstraint == def) gOrigConstraint = nullptr;
    forgetPermutationConstraint(def);
    freeDef(def);
    return wasActive;
}

// The tips on a constraint tree read with stored taxon numbers (tips[t] is
// stored taxon t) below node, as a bit vector; returns the number of tips.
uint32_t collectTips(const Tree* tree, const TreeNode* node, uint64_t* bits) {
    // A tip's offset in tree->tips is its stored taxon number, so node must belong to this tree.
    // Taxon 70 sets bit 6 of word 1. Bits are added to what is there already; the caller clears
    // the vector first.
    if (node->firstChild == nullptr) {
        const int32_t t = int32_t(node - tree->tips);
        bits[t / 64] |= uint64_t(1) << (t % 64);
        return 1;
    }
    uint32_t n = 0;
    for (const TreeNode* c = node->firstChild; c != nullptr; c = c->nextSib)
        n += collectTips(tree, c, bits);
    return n;
}

// The groups of a constraint tree just read into tree: every internal node
// below the root (a backbone appends the taxa on the tree).  1 after error
// 715 or a memory failure.
int groupsFromTree(ConstraintDef* def, const Tree* tree) {
    // A tree says something only if a child of the root is itself internal: ((A,B),C,D) yields the
    // group {A,B}, while (A,B,C) has just tips below the root and ends in error 715. A null root
    // ends there too, so the code after the test may dereference root.
    const TreeNode* root = tree->root;
    bool informative = false;
    if (root != nullptr)
        for (const TreeNode* c = root->firstChild; c != nullptr; c = c->nextSib)
            if (c->firstChild != nullptr) informative = true;
    if (!informative) {
        errorMsg(715, kMsg715, def->name);
        return 1;
    }
    std::vector<uint64_t> bits(def->words);
    std::vector<const TreeNode*> stack;
    for (const TreeNode* c = root->firstChild; c != nullptr; c = c->nextSib)
        stack.push_back(c);
    // A node's group is added before those of its descendants, and siblings come out last to
    // first: ((A,B),(C,D)) gives {C,D}, then {A,B}. Groups added before a failure stay in def, and
    // the caller frees them with it.
    while (!stack.empty()) {
        const TreeNode* v = stack.back();
        stack.pop_back();
        if (v->firstChild == nullptr) continue;
        std::fill(bits.begin(), bits.end(), 0);
        collectTips(tree, v, bits.data());
        if (addGroup(def, bits.data()) != 0) return 1;
        for (const TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib)
            stack.push_back(c);
    }
    // The set of backbone taxa has to be the last group: nestedGroups leaves that one out as a
    // clade, and showOne reads it to decide which taxa to draw.
    if (def->type == kConBackbone) {
        std::fill(bits.begin(), bits.end(), 0);
        collectTips(tree, root, bits.data());
        if (addGroup(def, bits.data()) != 0) return 1;
    }
    return 0;
}

// Reads one constraint tree description with reader into a work tree of
// all stored taxa (deleted taxa count as present for the read) and makes
// def's groups.  0, or 1 after an error.
int readConstraintTreeInto(ConstraintDef* def, TreeReader* reader, bool ancestorFormat) {
    DataInfo* data = reader->dataInfo;
    if (data == nullptr) return 1;
    Tree* work = createTreeN(data->ntax, data->ntax, 0);
    if (work == nullptr) return 1;
    // nActive is raised to the full taxon count just for the read. No return may be placed between
    // here and the line that restores it, or the data set would keep the wrong number of active
    // taxa.
    const uint32_t saved = data->nActive;
    data->nActive = data->ntax;
    reader->ancestorFormat = ancestorFormat;
    // Off for a backbone, because its last group is collected from the tips of this tree, and a
    // tip added by the reader would be counted as a backbone taxon. The reader belongs to the
    // caller, so the setting is cleared again after the read.
    reader->addMissingAtRoot = def->type != kConBackbone;
    work->flags |= TREE_ROOTED;
    int result = readTree(work, reader, true);
    reader->addMissingAtRoot = 0;
    data->nActive = saved;
    if (result == 0) result = groupsFromTree(def, work);
    // The groups were copied into def as bit vectors, so nothing in def points into the work tree.
    destroyTree(work, 1);
    return result;
}

// One group per subset of a taxon partition (an empty subset gives an empty group).
int groupsFromPartition(ConstraintDef* def, NexObj* obj) {
    // Item numbers of the partition serve directly as bit positions, that is, as stored taxon
    // numbers. Since empty subsets are added as well, group k stays subset k.
    const PtnList* list = getNexPtnList(obj);
    const uint32_t n = numNexObjSubsets(obj);
    if (list == nullptr) return 1;
    std::vector<uint64_t> bits(def->words);
    for (uint32_t k = 0; k < n; k++) {
        std::fill(bits.begin(), bits.end(), 0);
        for (int32_t i = firstItemInPtnList(list, k); i >= 0; i = nextItemInPtnList(list, uint32_t(i)))
            bits[size_t(i) / 64] |= uint64_t(1) << (i % 64);
        if (addGroup(def, bits.data()) != 0) return 1;
    }
    return 0;
}

const char* const kUsage = "constraint-name [(BACKBONE) | (MONOPHYLY) | (CONVEXITY)] = tree-specification | "
                           "taxpartition-name";

// Selects the parser in readSpecification and is separate from def->type: TaxSet and TaxPtn change
// just the source of the groups and leave the type at zero, while Convexity changes both.
enum class SpecKind { Tree, TaxSet, TaxPtn, Convexity };

// Reads the kind and the equal sign after the name.  0, or 1 after an error.
int readKindAndEqualSign(ConstraintDef* def, SpecKind* kind) {
    // Accepts three forms after the name: an equal sign alone, the bare word backbone with an
    // equal sign, or a kind in parentheses with an equal sign. Of the kinds, backbone alone may be
    // written without parentheses.
    char token[13];
    if (readToken(token, sizeof token) < 0) return 1;
    *kind = SpecKind::Tree;
    if (std::strcmp(token, ";") == 0) return errorMsg(118, "%s", kMsg118);
    if (std::strcmp(token, "=") == 0) return 0;
    if (stringCompare(token, "backbone", 0) == 0) {
        def->type = kConBackbone;
        return readEqualSign() != 0 ? 1 : 0;
    }
    if (std::strcmp(token, "(") != 0) return errorMsg(712, kMsg712, token, cmdOptCommandName());
    if (readToken(token, sizeof token) < 0) return 1;
    if (stringCompare(token, "convexity", 0) == 0) {
        def->type = kConConvexity;
        *kind = SpecKind::Convexity;
    } else if (stringCompare(token, "backbone", 0) == 0) {
        def->type = kConBackbone;
    } else if (stringCompare(token, "taxset", 0) == 0) {
        *kind = SpecKind::TaxSet;
    } else if (stringCompare(token, "taxptn", 0) == 0) {
        *kind = SpecKind::TaxPtn;
    } else if (stringCompare(token, "monophyly", 0) != 0) {
        // Reached when no keyword matched. The word monophyly passes the chain without storing
        // anything, since a new definition already has that type.
        return errorMsg(712, kMsg712, token, cmdOptCommandName());
    }
    if (readToken(token, sizeof token) < 0) return 1;
    if (std::strcmp(token, ")") != 0)
        return errorMsg(205,
                        "Expecting right parenthesis (')') found \"%s\".\tIt is possible that this is a "
                        "downstream effect of an earlier formatting mistake.",
                        token);
    return readEqualSign() != 0 ? 1 : 0;
}

// Reads the definition after the equal sign (options, then the tree) into def.  0, or 1.
int readSpecification(DataInfo* data, ConstraintDef* def, SpecKind kind) {
    if (kind == SpecKind::Convexity || kind == SpecKind::TaxPtn) {
        NexObj* obj = nullptr;
        if (readPartitionName(getNexObjs()->taxPartitions, kPtnKindTaxon, false, &obj) != 0) return 1;
        if (readSemicolon() != 0) return 1;
        // The limit applies to convexity, whose subsets are states in one 128-bit mask. The same
        // partition given as taxptn makes a binary character per subset and has no such bound.
        if (kind == SpecKind::Convexity && numNexObjSubsets(obj) > kMaxConvexSubsets)
            return errorMsg(716,
                            "Taxon partitions used for \"convexity\" constraints cannot have more than %d "
                            "subsets.\tThis limitation allows increased efficiency when testing for "
                            "constraint satisfaction.",
                            int(kMaxConvexSubsets));
        return groupsFromPartition(def, obj);
    }
    if (kind == SpecKind::TaxSet) {
        // A taxon list makes a single group. Members outside the data set's taxon range are
        // ignored, and the set is destroyed whether or not the list could be read.
        RBSet* set = createSet(data->ntax);
        if (set == nullptr) return 1;
        int result = readTaxaList(data, ";", set, nullptr);
        if (result == 0) {
            std::vector<uint64_t> bits(def->words, 0);
            SetIter it;
            for (int32_t m = setIterFirst(set, &it); m >= 0; m = setIterNext(&it))
                if (uint32_t(m) < data->ntax) bits[size_t(m) / 64] |= uint64_t(1) << (m % 64);
            result = addGroup(def, bits.data());
        }
        destroySet(set);
        return result;
    }
    TreeReader* reader = createTreeReader(data, false, false, false);
    if (reader == nullptr) return 1;
    const int result = readConstraintTreeInto(def, reader, false);
    destroyTreeReader(reader);
    return result;
}

} // namespace

int defineConstraint() {
    DataInfo* data = activeDataInfo();
    if (data == nullptr) return 1;
    // An asterisk makes the new definition the active one.
    bool makeActive = conInfo.first == nullptr;
    // Looks one character ahead for the asterisk; anything else is put back so that readTreeName
    // sees the whole name.
    const int c = readNextDarkChar(nullptr);
    if (c < 0) return 1;
    if (c == '*')
        makeActive = true;
    else
        putCharBack(c);
    char name[128];
    if (readTreeName(name, sizeof name) != 0) return 1;
    setStatusText("Reading constraint \"%s\"...", name);
    ConstraintDef* def = newDef(name, data->ntax);
    if (def == nullptr) {
        clearStatusText();
        return 1;
    }
    SpecKind kind = SpecKind::Tree;
    // A failure in the first call keeps the second from reading on. def is not linked yet, so
    // freeing it is enough and the existing definitions are untouched.
    if (readKindAndEqualSign(def, &kind) != 0 || readSpecification(data, def, kind) != 0) {
        freeDef(def);
        clearStatusText();
        return 1;
    }
    // A redefinition is asked about once the new definition has been read,
    // so that the answer never meets the rest of the command.
    if (ConstraintDef* old = findConstraint(name); old != nullptr) {
        // Declining keeps the old definition, discards the new one and returns 1. With the warning
        // switched off the old one is replaced without a question.
        if (warnOnRedefinition() &&
            !userQuery(true, "Constraint \"%s\" already exists.  Do you want to redefine it?", name)) {
            freeDef(def);
            clearStatusText();
            return 1;
        }
        // Removing the active definition would leave none active, so its replacement takes over
        // that role even without an asterisk. The replacement goes to the end of the list and does
        // not keep the old position.
        if (removeDef(old)) makeActive = true;
    }
    appendDef(def, makeActive);
    clearStatusText();
    return 0;
}

// Stores a constraint tree from a reader the caller owns; the tree argument is not used, because
// the description is read into a work tree. The result becomes active on request or when none is
// active, whereas defineConstraint tests for an empty list. A null name is stored as an empty one.
int readAndStoreConstraintTree(TreeReader* reader, Tree* tree, bool backbone, bool ancestorFormat,
                               bool makeActive, const char* name) {
    (void)tree;
    DataInfo* data = reader->dataInfo;
    if (data == nullptr) return 1;
    ConstraintDef* def = newDef(name != nullptr ? name : "", data->ntax);
    if (def == nullptr) return 1;
    def->type = backbone ? kConBackbone : kConMonophyly;
    if (readConstraintTreeInto(def, reader, ancestorFormat) != 0) {
        freeDef(def);
        return 1;
    }
    appendDef(def, makeActive || conInfo.active == nullptr);
    return 0;
}

// Returns the earliest match in list order. The pointer stays owned by the list and is valid until
// that definition is removed.
ConstraintDef* findConstraint(const char* name) {
    for (ConstraintDef* d = conInfo.first; d != nullptr; d = d->next)
        if (stringCompare(d->name, name, 0) == 0) return d;
    return nullptr;
}

// Error 711 is raised here for a name that was read but matches nothing; when the read itself
// fails, null is returned without a further message.
ConstraintDef* getConstraintRefFromInput() {
    char name[128];
    if (readSpecialToken(name, sizeof name, nullptr, nullptr, isValidTag, 0) < 0) return nullptr;
    ConstraintDef* def = findConstraint(name);
    if (def == nullptr) errorMsg(711, kMsg711, name);
    return def;
}

// Option handler whose value is conInfo.active itself. Save and restore copy the pointer, not the
// definition, which works because removeDef and deallocAllConstraints clear gOrigConstraint when
// its target goes. The text message hands out a pointer into the definition's own name, so it must
// not outlive the definition.
int getConstrName(int message, CmdParam* param, void* arg) {
    switch (message) {
    case kParamMsgRead: {
        ConstraintDef* def = getConstraintRefFromInput();
        if (def == nullptr) return 1;
        conInfo.active = def;
        return 0;
    }
    case kParamMsgText:
        *static_cast<const char**>(arg) = conInfo.active != nullptr ? conInfo.active->name : "(none)";
        return 0;
    case kParamMsgChanged:
        return conInfo.active != gOrigConstraint;
    case kParamMsgSave:
        gOrigConstraint = conInfo.active;
        return 0;
    case kParamMsgRestore:
        conInfo.active = gOrigConstraint;
        return 0;
    case kParamMsgEcho:
        if (conInfo.active != gOrigConstraint) {
            char buf[256];
            myprintf(" %s=%s", param->keyword,
                     conInfo.active != nullptr ? nexusizeString(conInfo.active->name, buf, sizeof buf)
                                               : "(none)");
        }
        return 0;
    default:
        return 0;
    }
}

// Variant that can set the active definition but takes no part in saving, restoring or echoing:
// those messages return 0, and the text is "(none)" whatever is active.
int getConstrNameNonp(int message, CmdParam* param, void* arg) {
    (void)param;
    if (message == kParamMsgRead) {
        ConstraintDef* def = getConstraintRefFromInput();
        if (def == nullptr) return 1;
        conInfo.active = def;
        return 0;
    }
    if (message == kParamMsgText) *static_cast<const char**>(arg) = "(none)";
    return 0;
}

// Returns 0 when the combination is allowed. enforce takes precedence, so
// checkPermutationConstraints runs only with permTest set and enforce off; with neither flag and
// nothing active there is nothing to check.
int checkConstraintOptions(bool permTest, bool converse, bool enforce) {
    const ConstraintDef* active = conInfo.active;
    if (enforce) {
        if (conInfo.first == nullptr) return errorMsg(512, kMsg512);
        if (active != nullptr && active->type == kConConvexity && hsearchStartsFromNJ())
            return errorMsg(550, "Neighbor-joining is not permitted for starting tree when enforcing convex "
                                 "constraints.");
        if (converse) {
            if (hs.swap == kSwapNone) return errorMsg(548, "Converse constraints require branch-swapping.");
            if (resamplingRunActive())
                return errorMsg(549,
                                "Converse constraints are not allowed in bootstrap or jackknife analyses.");
        }
    } else if (permTest) {
        if (checkPermutationConstraints(active) != 0) return 1;
    } else if (active == nullptr) {
        return 0;
    }
    // Also reached with enforce and permTest both off, where converse alone is enough to reject a
    // loose convexity constraint. If permTest and converse are both set, the message names the
    // T-PTP analysis.
    if (active != nullptr && active->type == kConConvexity && (permTest || converse) && srch.looseConvex != 0)
        return errorMsg(568,
                        "Convexity constraint with nonzero \"looseness\" parameter is not allowed with %s.",
                        permTest ? "T-PTP analysis" : "converse constraints");
    return 0;
}

char* makeConstrString(const ConstraintDef* def, char* buf, size_t size) {
    if (def == nullptr) {
        std::snprintf(buf, size, "(none)");
        return buf;
    }
    const bool convex = def->type == kConConvexity;
    const int n =
        std::snprintf(buf, size, "%s \"%s\"", convex ? "convexity constraint" : "constraint-tree", def->name);
    // snprintf returns the length the full text would have had, so n can exceed the buffer. With
    // size 20 and n 25 the text is already cut to 19 characters, and buf + n would point past the
    // end; the suffix is then left out.
    if (convex && srch.looseConvex != 0 && n > 0 && size_t(n) < size)
        std::snprintf(buf + n, size - size_t(n), " (looseness parameter = %d)", srch.looseConvex);
    return buf;
}

ConstraintDef* getActiveConstraint() {
    return conInfo.active;
}
// Null is accepted and means no active definition. The saved option value and builtFor are not
// changed here.
void setActiveConstraint(ConstraintDef* def) {
    conInfo.active = def;
}
// The -1 lets callers tell "none active" from the type values, which are stored unsigned.
int32_t activeConstraintType() {
    return conInfo.active != nullptr ? int32_t(conInfo.active->type) : -1;
}
ConstraintDef* firstConstraint() {
    return conInfo.first;
}
uint32_t numConstraints() {
    return conInfo.count;
}
// Counts from 0, unlike constraintName, which counts from 1: the second definition has position 1
// here and number 2 there. A definition not on the list gives -1.
int32_t constraintPos(const ConstraintDef* def) {
    int32_t k = 0;
    for (const ConstraintDef* d = conInfo.first; d != nullptr; d = d->next, k++)
        if (d == def) return k;
    return -1;
}
// nConWords is a different field from words, which sizes the group vectors; newDef starts it at
// zero.
uint32_t numConstrWords() {
    return conInfo.active != nullptr ? conInfo.active->nConWords : 0;
}

uint32_t numConstraintsDefined() {
    return conInfo.count;
}
// k runs from 1 to the number of definitions; 0 or a larger value gives null.
const char* constraintName(uint32_t k) {
    uint32_t i = 1;
    for (const ConstraintDef* d = conInfo.first; d != nullptr; d = d->next, i++)
        if (i == k) return d->name;
    return nullptr;
}

void deallocAllConstraints() {
    ConstraintDef* d = conInfo.first;
    while (d != nullptr) {
        // The link is read first because freeDef releases the record that holds it.
        ConstraintDef* next = d->next;
        freeDef(d);
        d = next;
    }
    conInfo = ConInfo{};
    gOrigConstraint = nullptr;
    forgetPermutationConstraint(nullptr);
    // Enforcement goes off with the list, since checkConstraintOptions refuses an enforced search
    // when no definition exists.
    srch.enforce = false;
}

// ---------------------------------------------------------------------------
// ShowConstr

namespace {

// The groups of def over the nondeleted taxa (bit k: active taxon k) as a
// nested family: each group's members, duplicates and trivial groups (fewer
// than two taxa, or all of them) dropped, sorted by decreasing size.
struct GroupNode {
    std::vector<uint32_t> members; // active taxa, increasing
    int32_t parent;                // index of the smallest group holding it; -1: the root
};

// keep is null, or flags the backbone taxa among the n active ones. The groups are expected to be
// nested or disjoint; the parent links and childCounts build on that.
std::vector<GroupNode> nestedGroups(const DataInfo* data, const ConstraintDef* def, uint32_t n,
                                    const std::vector<uint8_t>* keep) {
    std::vector<GroupNode> out;
    uint32_t groups = def->nGroups;
    // The last group of a backbone lists its taxa and is no clade, so it is not returned.
    if (def->type == kConBackbone && groups > 0) groups--;
    for (uint32_t g = 0; g < groups; g++) {
        const uint64_t* bits = def->groups + size_t(g) * def->words;
        GroupNode node{{}, -1};
        for (uint32_t a = 0; a < n; a++) {
            const uint32_t s = uint32_t(data->activeToStored[a]);
            if ((bits[s / 64] >> (s % 64)) & 1) node.members.push_back(a);
        }
        uint32_t universe = n;
        if (keep != nullptr) {
            universe = 0;
            for (uint32_t a = 0; a < n; a++)
                universe += (*keep)[a];
        }
        // Size is judged against the taxa shown: in a backbone of 5 out of 10 active taxa, a group
        // of 5 says nothing and is dropped. Deleted taxa can also shrink a group to one member or
        // none.
        if (node.members.size() < 2 || node.members.size() >= universe) continue;
        // Groups that differ as stored may coincide once taxa are deleted: {A,B,C} and {A,B} both
        // become {A,B} without C. Keeping both would add a level to the nesting that does not
        // exist.
        bool dup = false;
        for (const GroupNode& o : out)
            if (o.members == node.members) dup = true;
        if (!dup) out.push_back(std::move(node));
    }
    // Puts a containing group ahead of the groups inside it. Equal sizes need no further rule,
    // because duplicates are gone and two different groups of one size cannot contain each other.
    std::stable_sort(out.begin(), out.end(), [](const GroupNode& a, const GroupNode& b) {
        return a.members.size() > b.members.size();
    });
    for (size_t i = 0; i < out.size(); i++) {
        // Runs from i - 1 down to 0. Sizes do not grow with the index, so the first superset met
        // is the smallest and hence the parent. std::includes needs sorted ranges, which holds
        // because members were added in increasing order.
        for (size_t j = i; j-- > 0;) {
            if (std::includes(out[j].members.begin(), out[j].members.end(), out[i].members.begin(),
                              out[i].members.end())) {
                out[i].parent = int32_t(j);
                break;
            }
        }
    }
    return out;
}

// Children of each node (groups, then the root as the last entry): the
// number of child groups plus the taxa in no child group.
std::vector<uint32_t> childCounts(const std::vector<GroupNode>& g, uint32_t n) {
    // With 6 taxa and groups {0,1,2,3} and {0,1}, the root has one child group plus 2 loose taxa,
    // the larger group one plus 2, and the smaller just 2 taxa, giving {3,2,3}. Sibling groups
    // must be disjoint, or shared taxa would be subtracted twice.
    std::vector<uint32_t> kids(g.size() + 1, 0);
    std::vector<uint32_t> covered(g.size() + 1, 0);
    for (const GroupNode& x : g) {
        const size_t p = x.parent < 0 ? g.size() : size_t(x.parent);
        kids[p]++;
        covered[p] += uint32_t(x.members.size());
    }
    for (size_t i = 0; i < g.size(); i++)
        kids[i] += uint32_t(g[i].members.size()) - covered[i];
    kids[g.size()] += n - covered[g.size()];
    return kids;
}

// ln R(k): R(k) = (2k-3)!! rooted binary trees of k tips, R(1) = R(2) = 1.
double logRooted(uint32_t k) {
    // For k = 4 the factors are 3 and 5, so the result is ln 15. The loop does not run for k below
    // 3, which gives ln 1 = 0. Sums of logarithms stay finite where the product would overflow.
    double v = 0;
    for (uint32_t i = 3; i <= k; i++)
        v += std::log(double(2 * i - 3));
    return v;
}

std::string formatCount(double logCount) {
    char buf[128];
    // Compared as logarithms, so that exp is not taken of a value too large for a double.
    if (logCount > std::log(1e37)) {
        std::snprintf(buf, sizeof buf, "exp(%f)", logCount);
        return buf;
    }
    const double value = std::exp(logCount);
    if (value < 1e12) {
        // Rounding to a whole number removes the small error of going through log and exp.
        std::snprintf(buf, sizeof buf, "%.0f", value);
        std::string digits = buf, out;
        const size_t len = digits.size();
        for (size_t i = 0; i < len; i++) {
            // A comma goes in where a multiple of three digits remains: for 1234567 that is before
            // positions 1 and 4, giving 1,234,567. The test on i prevents a leading comma.
            if (i > 0 && (len - i) % 3 == 0) out += ',';
            out += digits[i];
        }
        return out;
    }
    std::snprintf(buf, sizeof buf, "%e", value);
    return buf;
}

// Draws the groups as a tree of the kept taxa (data labels), unrooted at
// the root's child as the constraint tree is read.  0, or 1 on memory failure.
int drawGroups(DataInfo* data, const std::vector<GroupNode>& g, const std::vector<uint8_t>& keep) {
    const uint32_t n = data->nActive;
    Tree* tree = createTreeN(n, data->ntax, 0);
    SplitsList* list = createSplitsList(uint32_t(g.size()) + 1, n, false);
    if (tree == nullptr || list == nullptr) {
        destroyTree(tree, 1);
        destroySplitsList(list);
        return 1;
    }
    // These vectors are indexed by active taxon, so their length comes from n and not from
    // def->words, which covers the stored taxa.
    const uint32_t words = (n + 63) / 64;
    std::vector<uint64_t> bits(words);
    bool failed = false;
    for (const GroupNode& x : g) {
        std::fill(bits.begin(), bits.end(), 0);
        for (uint32_t a : x.members)
            setBit(bits.data(), a);
        if (appendSplitToList(list, bits.data()) == nullptr) failed = true;
    }
    tree->flags |= TREE_ROOTED;
    if (!failed) failed = makeTreeFromSplitsList(tree, n, list, nullptr, tree->nodes) != 0;
    // The list is needed only to build the tree, so it is released here for success and failure
    // alike.
    destroySplitsList(list);
    if (failed) {
        destroyTree(tree, 1);
        return 1;
    }
    // Taxa outside a backbone hang from the basal fork: they are not shown.
    std::fill(bits.begin(), bits.end(), 0);
    uint32_t kept = 0;
    for (uint32_t a = 0; a < n; a++)
        if (keep[a]) {
            setBit(bits.data(), a);
            kept++;
        }
    // bits now holds the kept taxa instead of a group. The step is skipped when no taxon has to
    // go, as for monophyly and convexity, where showOne sets every flag.
    if (kept < n) induceSubtree(tree, nullptr, bits.data(), 0);
    derootTree(tree, nullptr, 0);
    drawTree(tree, kDiagramDataLabels, 0, false, data);
    destroyTree(tree, 1);
    return 0;
}

int showOne(DataInfo* data, const ConstraintDef* def) {
    const uint32_t n = data->nActive;
    if (def->type == kConConvexity)
        myprintf(
            "\nCon\bvexity constraints \"%s\" (groups shown on tree below are required only to be convex):\n",
            def->name);
    else
        myprintf("\nConstraint-tree \"%s\"%s:\n", def->name, def->type == kConBackbone ? " (backbone)" : "");
    setStatusText("Showing constraint tree %s...", def->name);
    // The taxa shown: a backbone shows only its own taxa.
    std::vector<uint8_t> keep(n, 1);
    if (def->type == kConBackbone && def->nGroups > 0) {
        // The last group of a backbone holds its taxa; its stored taxon bits are translated here
        // to flags per active taxon.
        const uint64_t* bb = def->groups + size_t(def->nGroups - 1) * def->words;
        for (uint32_t a = 0; a < n; a++) {
            const uint32_t s = uint32_t(data->activeToStored[a]);
            keep[a] = (bb[s / 64] >> (s % 64)) & 1;
        }
    }
    std::vector<GroupNode> g = nestedGroups(data, def, n, def->type == kConBackbone ? &keep : nullptr);
    const int drawn = drawGroups(data, g, keep);
    clearStatusText();
    if (drawn != 0) return 1;
    // Tree counts follow just for monophyly, the one type countCompatibleTrees accepts.
    if (def->type != kConMonophyly) return 0;
    ConstraintTreeCounts c{};
    countCompatibleTrees(data, def, &c);
    const double logs[2][2] = {{c.logCompatRooted, c.logTotalRooted},
                               {c.logCompatUnrooted, c.logTotalUnrooted}};
    for (int k = 0; k < 2; k++) {
        // Subtracting logarithms before exp gives the share even when the counts themselves are
        // too large to represent: 3 of 15 trees is exp(ln 3 - ln 15), or 20%.
        const double ratio = std::exp(logs[k][0] - logs[k][1]);
        // A count of one has logarithm 0 and takes "is"; the 1e-9 margin absorbs rounding. The
        // strings from formatCount are temporaries that live until the call ends, so their c_str
        // pointers may be passed directly.
        myprintf("\n   Of \bthe %s distinct %s binary trees for %d taxa, %s (%g%%) %s compatible with this "
                 "constraint tree\n",
                 formatCount(logs[k][1]).c_str(), k == 0 ? "rooted" : "unrooted", int(n),
                 formatCount(logs[k][0]).c_str(), 100.0 * ratio, logs[k][0] > 1e-9 ? "are" : "is");
    }
    return 0;
}

} // namespace

// A node with k children can be resolved in R(k) ways independently of the others, so the
// logarithms add up. For 4 taxa and the group {0,1}, the group has 2 children and the root 3: 1 *
// 3 = 3 of 15 rooted trees fit. On a null or non-monophyly definition it returns 1 with out
// zeroed.
int countCompatibleTrees(const DataInfo* data, const ConstraintDef* def, ConstraintTreeCounts* out) {
    *out = ConstraintTreeCounts{};
    if (def == nullptr || def->type != kConMonophyly) return 1;
    const uint32_t n = data->nActive;
    std::vector<GroupNode> g = nestedGroups(data, def, n, nullptr);
    const std::vector<uint32_t> kids = childCounts(g, n);
    double rooted = 0, unrooted = 0;
    for (size_t i = 0; i < g.size(); i++) {
        rooted += logRooted(kids[i]);
        unrooted += logRooted(kids[i]);
    }
    const uint32_t rootKids = kids[g.size()];
    rooted += logRooted(rootKids);
    // k tips have as many unrooted binary trees as k - 1 tips have rooted ones, so the root counts
    // one child less: in the example above R(2) = 1 of R(3) = 3 trees. The guard keeps the
    // unsigned subtraction from wrapping at 0.
    unrooted += logRooted(rootKids > 1 ? rootKids - 1 : 1);
    out->nTaxa = n;
    out->logCompatRooted = rooted;
    out->logTotalRooted = logRooted(n);
    out->logCompatUnrooted = unrooted;
    out->logTotalUnrooted = logRooted(n > 1 ? n - 1 : 1);
    return 0;
}

namespace {

// Marks the definitions to show: from the dialog when chosen from a menu
// (Shift held: the active one), else from the command's names.  0, or 1
// after an error or a cancelled dialog.
int markConstraintsToShow() {
    if (inMenuMode()) {
        const int dialog = frontEnd().commandDialog(kDialogShowConstr);
        // A dialog that was shown returns before the flags are cleared below, which leaves the
        // marking to it. kNoCommandDialog falls through to marking the active definition.
        if (dialog != kNoCommandDialog) return dialog == 0 ? 0 : 1;
    }
    for (ConstraintDef* d = conInfo.first; d != nullptr; d = d->next)
        d->shown = 0;
    if (inMenuMode()) {
        if (conInfo.active != nullptr) conInfo.active->shown = 1;
        return 0;
    }
    char token[128];
    if (readSpecialToken(token, sizeof token, nullptr, nullptr, nullptr, 0) < 0) return 1;
    // A bare semicolon means the active definition, and marks nothing if there is none. "all" has
    // its special meaning just as the first word; later in the list it is looked up as a name.
    if (std::strcmp(token, ";") == 0) {
        if (conInfo.active != nullptr) conInfo.active->shown = 1;
    } else if (stringCompare(token, "all", 0) == 0) {
        for (ConstraintDef* d = conInfo.first; d != nullptr; d = d->next)
            d->shown = 1;
        if (readSemicolon() != 0) return 1;
    } else {
        // The first name is already in token, so the lookup comes before the next read. Naming a
        // definition twice has no effect, since it only sets a flag. An unknown name ends the
        // command before anything is drawn.
        for (;;) {
            ConstraintDef* d = findConstraint(token);
            if (d == nullptr) {
                errorMsg(711, kMsg711, token);
                return 1;
            }
            d->shown = 1;
            if (readSpecialToken(token, sizeof token, nullptr, nullptr, nullptr, 0) < 0) return 1;
            if (std::strcmp(token, ";") == 0) break;
        }
    }
    return 0;
}

} // namespace

// Returns 0 when done, 1 after an error or a cancelled dialog, and 2 when the user aborted between
// two constraints.
int doShowConstraintsCmd() {
    // Chosen from a menu without taxa, asking for the dialog says what is
    // missing (a typed command does not get this far).
    if (inMenuMode() && (activeDataBlockFlags() & kDataHasTaxa) == 0) {
        frontEnd().commandDialog(kDialogShowConstr);
        return 1;
    }
    DataInfo* data = activeDataInfo();
    if (data == nullptr) return 1;
    if (conInfo.first == nullptr) {
        // A typed command still has its names waiting in the input; this early return bypasses the
        // function that would read them, so they are skipped here.
        if (!inMenuMode()) skipRestOfCmd();
        myprintf("\nNo constraints have been defined.\n");
        return 0;
    }
    if (markConstraintsToShow() != 0) return 1;
    // Output follows the order of the list, not the order in which the names were typed.
    for (const ConstraintDef* d = conInfo.first; d != nullptr; d = d->next) {
        if (!d->shown) continue;
        if (getAbortedStatus() != 0) return 2;
        if (showOne(data, d) != 0) return 1;
    }
    return 0;
}
