// The registry of named NEXUS objects: the built-in objects and lists, the
// installation of a definition (in place of a same-named one, with the
// redefinition note), lookups, the objects a Show command means, applying
// exclusion and weight sets, and the registry following the data set: new
// data set, appended characters, purge.
#include <string>
#include <vector>

#include "src/common/data/char_lists.h"
#include "src/common/data/partitions.h"
#include "tests/src/common/data/sets_test_fixture.h"
#include "zek/base/int_set.h"

namespace {

using sets_test::dataBlock;

using sets_test::members;
using sets_test::names;

// Fixture for the registry tests: a data set of three taxa and four characters, and two helpers
// that add user objects by different routes. addCharSet goes through installNexObj, so names are
// matched and replaced, while linkAfter just appends.
class NexObjTest : public sets_test::SetsTest {
  protected:
    // The matrix gives every test the same computed sets. Character 4 reads 0, 0, gap and counts
    // as constant, because the gap is taken as missing; characters 1 to 3 vary, but none has two
    // states that each occur in two taxa, so they are uninformative.
    void SetUp() override {
        SetsTest::SetUp();
        ASSERT_EQ(readBlock(kDataBlock, dataBlock({"0000", "0110", "1?1-"}, "format gap=-;\n")), 0)
            << output();
        // Several tests compare output() as a whole, so whatever reading the block printed must be
        // gone first.
        clearOutput();
        // The redefinition note depends on this switch as well as on the name; the expected notes
        // below assume it is on.
        wrng.warnRedef = true;
    }
    // A user character set of the given 0-based members, installed.
    static NexObj* addCharSet(const char* name, std::vector<uint32_t> items, bool warn = false) {
        // createNexObj already supplies an empty set as the payload of a character set, so the
        // items can be added before the object is in any list. Installing comes last, and a later
        // definition of the same name takes this object out of the list, so a kept pointer must
        // not be followed after that.
        NexObj* obj = createNexObj(name, kNexCharset);
        EXPECT_NE(obj, nullptr);
        for (uint32_t i : items)
            addItemToSet(static_cast<RBSet*>(obj->payload), i);
        installNexObj(obj, kNexCharset, "Character-set", warn);
        return obj;
    }
    // A user object linked after the built-ins of its list, as its command does.
    static NexObj* linkAfter(NexObj* builtin, const char* name, int32_t type) {
        // No name is compared here, so the caller must pick one that is not in the list yet. The
        // builtin must not be null, since the walk to the tail starts by reading its next pointer.
        NexObj* obj = createNexObj(name, type);
        EXPECT_NE(obj, nullptr);
        NexObj* last = builtin;
        while (last->next != nullptr)
            last = last->next;
        last->next = obj;
        return obj;
    }
};

// Checks the state right after the DATA block: five lists begin with objects that are members of
// the registry itself, and the other six are empty. That is why the current sets are compared with
// addresses such as &r->allUnord.
TEST_F(NexObjTest, ANewDataSetStartsWithTheBuiltinObjects) {
    const NexusObjects* r = getNexObjs();
    EXPECT_EQ(names(r->charSets), "Gapped MissAmbig Constant Binary Uninf AllMissing");
    EXPECT_EQ(names(r->typeSets), "AllUnord AllOrd");
    EXPECT_EQ(names(r->wtSets), "EqualWts");
    EXPECT_EQ(names(r->exSets), "AllIncl InfOnly");
    EXPECT_EQ(names(r->ancStates), "standard");
    for (const NexObj* head :
         {r->taxSets, r->charPartitions, r->taxPartitions, r->rateSets, r->modelPartitions, r->mrcaSets})
        EXPECT_EQ(head, nullptr);
    EXPECT_EQ(r->curTypeset, &r->allUnord);
    EXPECT_EQ(r->curWtset, &r->equalWts);
    EXPECT_EQ(r->curExset, &r->allIncl);
    EXPECT_EQ(r->curAncStates, &r->standard);
    EXPECT_EQ(r->curCodonPosSet, nullptr);
    // The views of the data set's own sets.
    EXPECT_EQ(getNexObjSet(&getNexObjs()->gapped, true), activeDataInfo()->gappedChars);
    EXPECT_EQ(getNexObjSet(&getNexObjs()->missAmbig, true), activeDataInfo()->missAmbigChars);
    EXPECT_EQ(getNexObjs()->standard.payload, activeDataInfo()->ancStates);
}

// Three sets are installed so that the replaced one has a neighbour on each side; the order A, new
// name, C then proves that both links around it were kept. The new spelling wins, as "b" takes the
// place of "B".
TEST_F(NexObjTest, ADefinitionUnderAnExistingNameReplacesItInPlace) {
    // The two "untitled" rows differ in one letter: redefining the exact lower-case name prints
    // nothing even with warnings on, while "Untitled" replaces the same object and does print the
    // note.
    struct Case {
        const char* existing; // the name of the second of three sets
        const char* name;     // the name of the new definition
        bool warnRedef;
        const char* note; // expected output, empty for none
    } cases[] = {
        {"B", "b", true, "\nNote: Character-set \"b\" redefined.\n"},
        {"B", "B", false, ""},
        {"untitled", "untitled", true, ""},
        {"untitled", "Untitled", true, "\nNote: Character-set \"Untitled\" redefined.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the sets of the previous case, so that each list again holds just the built-ins
        // before A.
        deallocAllNexObjs();
        addCharSet("A", {0});
        addCharSet(c.existing, {1});
        addCharSet("C", {2});
        clearOutput();
        addCharSet(c.name, {3}, c.warnRedef);
        EXPECT_EQ(output(), c.note);
        EXPECT_EQ(names(firstCharacterSet()),
                  "Gapped MissAmbig Constant Binary Uninf AllMissing A " + std::string(c.name) + " C");
        // Item 3 is 0-based and members() prints from 1, so "4" shows that the payload is the new
        // one and not the old set, which would print "2".
        EXPECT_EQ(members(getNexObjSet(findMatchingNexObj(c.name, firstCharacterSet()), false)), "4");
    }
}

// A user object may share its name with a built-in one. It is then appended as an object of its
// own, and the built-in one stays at its place.
TEST_F(NexObjTest, ABuiltinNameIsNeverReplaced) {
    NexusObjects* r = getNexObjs();
    NexObj* user = addCharSet("GAPPED", {0, 1}, true);
    EXPECT_EQ(output(), ""); // nothing was redefined
    EXPECT_EQ(names(r->charSets), "Gapped MissAmbig Constant Binary Uninf AllMissing GAPPED");
    // The lookup returns the first match, and the built-in objects come before the user objects,
    // so the user's GAPPED is hidden behind the built-in Gapped.
    EXPECT_EQ(findMatchingNexObj("gapped", r->charSets), &r->gapped);
    EXPECT_EQ(getNexObjSet(&r->gapped, false), activeDataInfo()->gappedChars);
    // A second definition replaces the user object, not the built-in one.
    addCharSet("Gapped", {2}, true);
    EXPECT_EQ(output(), "\nNote: Character-set \"Gapped\" redefined.\n");
    EXPECT_EQ(countNexObjs(r->charSets), 7u);
    // The old pointer is compared but not followed. The new object was created while the old one
    // was still installed, so the two addresses cannot be equal.
    EXPECT_NE(r->allMissing.next, user);
    EXPECT_EQ(members(getNexObjSet(r->allMissing.next, false)), "3");
}

// Numbers count from 1 and include the six built-ins, so "first" is 7 and "Second" is 8, and the
// list has 8 objects. An absent object therefore gives 9, and both 0 and 9 map back to null.
TEST_F(NexObjTest, ListsAreWalkedAndSearchedIgnoringCase) {
    addCharSet("first", {0});
    addCharSet("Second", {1});
    NexObj* head = firstCharacterSet();
    EXPECT_EQ(findMatchingNexObj("SECOND", head)->name, std::string("Second"));
    EXPECT_EQ(findMatchingNexObj("third", head), nullptr);
    EXPECT_EQ(nexObjRefToNum(findMatchingNexObj("first", head), head), 7u);
    EXPECT_EQ(nexObjRefToNum(nullptr, head), 9u); // absent: the length plus 1
    EXPECT_EQ(nexObjNumToRef(8, head)->name, std::string("Second"));
    EXPECT_EQ(nexObjNumToRef(0, head), nullptr);
    EXPECT_EQ(nexObjNumToRef(9, head), nullptr);
    NexObj* found = nullptr;
    // findListLoc returns the object before the match and passes the match itself through its last
    // argument. That gives a caller what it needs to unlink or replace an object in a singly
    // linked list.
    EXPECT_EQ(findListLoc(nullptr, head, "second", &found), findMatchingNexObj("first", head));
    EXPECT_EQ(found, findMatchingNexObj("second", head));
    // Without a match the result is the last object, the place to append to, and found is reset to
    // null although it held a match before.
    EXPECT_EQ(findListLoc(nullptr, head, "none", &found)->name, std::string("Second"));
    EXPECT_EQ(found, nullptr);
    // With an empty list the first argument comes back, as there is no object of the list to
    // return.
    EXPECT_EQ(findListLoc(head, nullptr, "x", &found), head);
    EXPECT_STREQ(getNexObjName(nullptr), "(none)");
    EXPECT_FALSE(nexObjExists(nullptr));
}

TEST_F(NexObjTest, ShowCommandsResolveTheirObject) {
    // The pointer value 1 is a marker that is not followed. It lets the test tell an out argument
    // set to null, which means all objects, from one that was left alone.
    NexObj* out = reinterpret_cast<NexObj*>(1);
    setInput("x;");
    EXPECT_EQ(whichNexObj(0, firstTaxPartition(), "Taxon-partition", &out, false), 1);
    EXPECT_EQ(output(), "\nNo taxon-partitions have been defined.\n");

    ASSERT_EQ(run(doCharPartitionCmd, "Genes = a: 1-2, b: 3-4;"), 0) << output();
    ASSERT_EQ(run(doCharPartitionCmd, "other = a: 1-4;"), 0) << output();
    // With requireEnd false the character that ends the name stays in the input, so a caller can
    // still read the slash and its options. With requireEnd true the semicolon is consumed and the
    // next read finds the end of the input, -1. In "other x;" the stray x is consumed and the
    // semicolon is left.
    struct Case {
        const char* text;
        bool requireEnd;
        int result;
        const char* object; // null: all objects
        int next;           // the next character left in the input
    } cases[] = {
        {"genes / dotplot;", false, 0, "Genes", '/'},
        {";", false, 0, nullptr, ';'},
        {"/ dotplot;", false, 0, nullptr, '/'},
        {"OTHER;", true, 0, "other", -1},
        {";", true, 0, nullptr, -1},
        {"other x;", true, 1, nullptr, ';'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        setInput(c.text);
        out = reinterpret_cast<NexObj*>(1);
        EXPECT_EQ(whichNexObj(0, firstCharPartition(), "Character-partition", &out, c.requireEnd), c.result);
        if (c.result == 0) {
            // EXPECT_STREQ treats two null pointers as equal, so the rows that mean all objects
            // need no branch of their own.
            EXPECT_STREQ(out != nullptr ? out->name : nullptr, c.object);
        }
        EXPECT_EQ(readNextDarkChar(nullptr), c.next);
    }
    clearOutput();
    setInput("genez;");
    EXPECT_EQ(whichNexObj(0, firstCharPartition(), "Character-partition", &out, false), 1);
    EXPECT_NE(output().find("Error(#406): Character-partition name \"genez\" is unrecognized."),
              std::string::npos)
        << output();
}

// Applying a set replaces the exclusions in force and does not add to them, so AllIncl after
// InfOnly leaves nothing excluded. The excludedChars set and the flag of each character record the
// same thing and must change together, so both are checked.
TEST_F(NexObjTest, ExclusionSetsDecideTheExcludedCharacters) {
    DataInfo* d = activeDataInfo();
    NexusObjects* r = getNexObjs();
    NexObj* ex = linkAfter(&r->allIncl, "late", kNexExset);
    addItemToSet(static_cast<RBSet*>(ex->payload), 2);
    addItemToSet(static_cast<RBSet*>(ex->payload), 3);
    ASSERT_EQ(applyExset(ex, d), 0);
    EXPECT_EQ(members(d->excludedChars), "3 4");
    EXPECT_TRUE(d->charFlags[2] & kCharExcluded);
    EXPECT_EQ(r->curExset, ex);
    // Characters 1 to 3 have no state in two taxa, character 4 is constant.
    ASSERT_EQ(applyExset(&r->infOnly, d), 0);
    EXPECT_EQ(members(d->excludedChars), "1 2 3 4");
    ASSERT_EQ(applyExset(&r->allIncl, d), 0);
    EXPECT_TRUE(isSetEmpty(d->excludedChars));
    EXPECT_FALSE(d->charFlags[2] & kCharExcluded);
    EXPECT_EQ(r->curExset, &r->allIncl);
}

TEST_F(NexObjTest, WeightSetsGiveTheCharacterWeights) {
    DataInfo* d = activeDataInfo();
    NexusObjects* r = getNexObjs();
    NexObj* wts = linkAfter(&r->equalWts, "heavy", kNexWtset);
    // The four characters get the weights 2, 3, 4 and 5, so the last one, at index 3, must read 5
    // once the set is applied and 1 again under EqualWts.
    for (uint32_t c = 0; c < 4; ++c)
        getWtsetArray(wts)[c] = CharWeight{float(c + 2), 0};
    applyWtset(wts, d, false);
    EXPECT_EQ(d->weights[3].wt, 5.0f);
    EXPECT_EQ(r->curWtset, wts);
    applyWtset(&r->equalWts, d, false);
    EXPECT_EQ(d->weights[3].wt, 1.0f);
    EXPECT_EQ(r->curWtset, &r->equalWts);
}

TEST_F(NexObjTest, ANewDataSetForgetsTheObjectsOfTheOldOne) {
    NexusObjects* r = getNexObjs();
    addCharSet("mine", {1});
    // The current pointers are set by hand, without applying the sets. What is tested is that
    // reading a new data set moves them off objects that are about to go.
    r->curWtset = linkAfter(&r->equalWts, "heavy", kNexWtset);
    r->curExset = linkAfter(&r->allIncl, "late", kNexExset);
    ASSERT_EQ(run(doCodonPosSetCmd, "* pos = 1: 1 4, 2: 2, 3: 3;"), 0) << output();
    ASSERT_EQ(readBlock(kDataBlock, dataBlock({"01", "10"})), 0) << output();
    EXPECT_EQ(names(r->charSets), "Gapped MissAmbig Constant Binary Uninf AllMissing");
    EXPECT_EQ(names(r->wtSets), "EqualWts");
    EXPECT_EQ(r->charPartitions, nullptr);
    EXPECT_EQ(r->curWtset, &r->equalWts);
    EXPECT_EQ(r->curExset, &r->allIncl);
    EXPECT_EQ(r->curCodonPosSet, nullptr);
    // The computed set has to be sized for the new data set of two characters, not for the four of
    // the old one.
    EXPECT_EQ(getSetMaxSize(getNexObjSet(&r->uninf, false)), 2u);
    EXPECT_EQ(getNexObjSet(&r->gapped, false), activeDataInfo()->gappedChars);
}

TEST_F(NexObjTest, PurgingTheDataFreesEveryUserObject) {
    NexusObjects* r = getNexObjs();
    addCharSet("mine", {1});
    NexObj* ts = createNexObj("tx", kNexTaxset);
    installNexObj(ts, kNexTaxset, "Taxon-set", true);
    r->curTypeset = linkAfter(&r->allOrd, "types", kNexTypeset);
    // After the purge no data set is left, so the built-in views must be null as well, and the
    // current type set has to fall back to a registry member.
    purgeData(activeDataInfo(), false, false, false);
    EXPECT_EQ(names(r->charSets), "Gapped MissAmbig Constant Binary Uninf AllMissing");
    EXPECT_EQ(names(r->typeSets), "AllUnord AllOrd");
    EXPECT_EQ(r->taxSets, nullptr);
    EXPECT_EQ(r->curTypeset, &r->allUnord);
    EXPECT_EQ(getNexObjSet(&r->gapped, false), nullptr); // no view of freed sets
    EXPECT_EQ(getNexObjSet(&r->uninf, false), nullptr);
    // A list read now finds no user set and the computed sets are empty.
    RBSet* result = createSet(1);
    setInput("mine;");
    EXPECT_EQ(readCharList(activeDataInfo(), nullptr, result, nullptr, false, nullptr), 1);
    destroySet(result);
}

TEST_F(NexObjTest, FreeingTheUserObjectsKeepsTheData) {
    // As a failed ASSUMPTIONS block does: the data set stays.
    NexusObjects* r = getNexObjs();
    addCharSet("mine", {1});
    deallocAllNexObjs();
    EXPECT_EQ(names(r->charSets), "Gapped MissAmbig Constant Binary Uninf AllMissing");
    EXPECT_EQ(getNexObjSet(&r->gapped, false), activeDataInfo()->gappedChars);
    ASSERT_NE(getNexObjSet(&r->uninf, false), nullptr);
    // The computed sets are there without a request to build them, still sized for the four
    // characters, so a list can name uninf straight away. Character 4 is missing from it because
    // constant characters are kept in a set of their own.
    EXPECT_EQ(getSetMaxSize(getNexObjSet(&r->uninf, false)), 4u);
    RBSet* result = createSet(4);
    setInput("uninf;");
    ASSERT_EQ(readCharList(activeDataInfo(), nullptr, result, nullptr, false, nullptr), 0) << output();
    EXPECT_EQ(members(result), "1 2 3");
    destroySet(result);
}

TEST_F(NexObjTest, ReplacedAndFreedObjectsLeaveNoReferenceBehind) {
    NexusObjects* r = getNexObjs();
    ASSERT_EQ(run(doCodonPosSetCmd, "* pos = 1: 1 4, 2: 2, 3: 3;"), 0) << output();
    // This address is valid until the redefinition below. After that the test looks at the
    // registry and the option variable and no longer at first.
    NexObj* first = r->curCodonPosSet;
    ASSERT_NE(first, nullptr);
    // An option bound to a partition, as MissData's partition option is.
    static NexObj* optionValue; // option variables live for the whole run
    optionValue = nullptr;
    CmdParam param{};
    param.keyword = "partition";
    param.variable = &optionValue;
    setInput("POS;");
    ASSERT_EQ(handleCharPtnName(kParamMsgRead, &param, &optionValue), 0) << output();
    EXPECT_EQ(optionValue, first);
    // The new definition has no star, yet it must become the current codon position set, because
    // it takes the place of the one that was current. The bound option has to move to the new
    // object in the same way.
    ASSERT_EQ(run(doCodonPosSetCmd, "pos = 1: 1-4;"), 0) << output();
    EXPECT_NE(r->curCodonPosSet, nullptr);
    EXPECT_EQ(r->curCodonPosSet, r->charPartitions);
    EXPECT_EQ(optionValue, r->charPartitions);
    // Here there is no replacement to point to, so both references have to become null.
    deallocAllNexObjs();
    EXPECT_EQ(r->curCodonPosSet, nullptr);
    EXPECT_EQ(optionValue, nullptr);
}

TEST_F(NexObjTest, ComputedSetsAreBuiltOnFirstUse) {
    NexusObjects* r = getNexObjs();
    // With false as second argument getNexObjSet reports what is stored, which is null until first
    // use; with true it builds the set from the character flags.
    EXPECT_EQ(getNexObjSet(&r->constant, false), nullptr);
    EXPECT_EQ(members(getNexObjSet(&r->constant, true)), "4"); // a gap counts as missing
    EXPECT_EQ(members(getNexObjSet(&r->binary, true)), "1 2 3");
    // Dropped by a change, built again from the current flags.
    activeDataInfo()->charFlags[1] |= kCharConstant;
    // The result of destroySet is stored in the object at once, so it does not go on holding the
    // freed set. The rebuilt set then has character 2, whose flag was changed by hand, beside
    // character 4.
    setNexObjSet(&r->constant, destroySet(getNexObjSet(&r->constant, false)));
    EXPECT_EQ(members(getNexObjSet(&r->constant, true)), "2 4");
}

} // namespace
