// Character status: Exclude and Include with their report, eliminated
// characters, the summary of the included characters, the sets derived from
// the matrix, and the temporary inclusion changes of partition subsets.
#include "tests/src/common/data/status_fixture.h"

#include <algorithm>

#include "src/common/data/char_status.h"
#include "src/common/data/data_block.h"
#include "src/common/data/partitions.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/search/search_settings.h"
#include "zek/base/int_set.h"
#include "zek/base/partition_list.h"

namespace {

using status_test::gLines;
using status_test::StatusTest;

// Ten characters over 0-2; character 8 has a gap, 9 a polymorphic cell,
// 10 a missing cell.
constexpr const char* kTenChars =
    "dimensions ntax=4 nchar=10; format symbols=\"012\" gap=-;\n"
    "matrix\n a 0120120120\n b 0110120-(01)?\n c 1120120100\n d 2120120121\n;\nend;\n";

// Draws the exclusion flags as one mark per character, "x" for excluded. It reads charFlags and
// not the excludedChars set, so eliminated characters show as "x" too.
std::string excludedList(const DataInfo* d) {
    std::string s;
    for (uint32_t c = 0; c < d->nchar; ++c)
        s += (d->charFlags[c] & kCharExcluded) ? 'x' : '.';
    return s;
}

// Exclude and Include share one command function that takes the direction as an argument. The
// helpers wrap it in a lambda so that it can be run like a command without arguments.
class CharStatusTest : public StatusTest {
  protected:
    int exclude(const std::string& text) {
        return run(text, [] { return doExcludeIncludeCmd(true); });
    }
    int include(const std::string& text) {
        return run(text, [] { return doExcludeIncludeCmd(false); });
    }
};

TEST_F(CharStatusTest, ExcludeAndIncludeReportEachChange) {
    load(kTenChars);
    struct Step {
        bool exclude;
        const char* text;
        const char* report;
        const char* excluded;
    };
    // The steps build on each other: every row starts from the exclusions the row before it left.
    // The counts are of real changes, not of characters named. In "2 5;" character 5 was already
    // included, so one is reported. In "1 10 / only;" both were already excluded, so none is
    // added, while 5-9 come back and give five.
    const Step steps[] = {
        {true, "1-3;",
         "\nCharacter-exclusion status changed:\n  3 characters excluded\n"
         "  Total number of characters now excluded = 3\n  Number of included characters = 7\n",
         "xxx......."},
        {false, "2 5;",
         "\nCharacter-exclusion status changed:\n  1 character re-included\n"
         "  Total number of characters now excluded = 2\n  Number of included characters = 8\n",
         "x.x......."},
        {false, "3;",
         "\nCharacter-exclusion status changed:\n  1 character re-included\n"
         "  Total number of characters now excluded = 1\n  Number of included characters = 9\n",
         "x........."},
        // Include with only excludes the rest; no re-included line when none came back.
        {false, "2-4 / only;",
         "\nCharacter-exclusion status changed:\n  6 characters excluded\n"
         "  Total number of characters now excluded = 7\n  Number of included characters = 3\n",
         "x...xxxxxx"},
        // Exclude with only re-includes the rest; its excluded line is always there.
        {true, "1 10 / only;",
         "\nCharacter-exclusion status changed:\n  0 characters excluded\n  5 characters re-included\n"
         "  Total number of characters now excluded = 2\n  Number of included characters = 8\n",
         "x........x"},
        {false, "all;",
         "\nCharacter-exclusion status changed:\n  2 characters re-included\n"
         "  Total number of characters now excluded = 0\n  Number of included characters = 10\n",
         ".........."},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text);
        EXPECT_EQ(step.exclude ? exclude(step.text) : include(step.text), 0);
        EXPECT_EQ(output(), step.report);
        EXPECT_EQ(excludedList(data()), step.excluded);
        // The flags and the excludedChars set describe the same thing and must change together.
        EXPECT_EQ(getSetSize(data()->excludedChars),
                  uint32_t(std::count(step.excluded, step.excluded + 10, 'x')));
        EXPECT_EQ(data()->charWork3->size, 0u) << "the scratch list set is cleared";
    }
}

// A command that changes nothing still reports, but invalidates nothing.
TEST_F(CharStatusTest, UnchangedExclusionInvalidatesNothing) {
    load(kTenChars);
    // Gives the test a starting point where 2 is excluded and 4 is not, so that the next two
    // commands name characters already in the wanted state.
    ASSERT_EQ(exclude("1-3;"), 0);
    data()->ryCoding = 1; // reset to "undetermined" by every invalidation
    EXPECT_EQ(exclude("2;"), 0);
    EXPECT_EQ(output(),
              "\nCharacter-exclusion status changed:\n  0 characters excluded\n"
              "  Total number of characters now excluded = 3\n  Number of included characters = 7\n");
    EXPECT_EQ(data()->ryCoding, 1);
    EXPECT_EQ(include("4;"), 0);
    EXPECT_EQ(output(),
              "\nCharacter-exclusion status changed:\n  0 characters re-included\n"
              "  Total number of characters now excluded = 3\n  Number of included characters = 7\n");
    EXPECT_EQ(data()->ryCoding, 1);
    // Character 1 really was excluded, so this is a change, and the reset of ryCoding shows that
    // the invalidation ran.
    EXPECT_EQ(include("1;"), 0);
    EXPECT_EQ(data()->ryCoding, -1);
}

TEST_F(CharStatusTest, EliminatedCharactersStayHidden) {
    // Character 4 of four is eliminated, which leaves three that the commands can affect.
    load("dimensions ntax=2 nchar=4; eliminate 4;\nmatrix\n a 0101\n b 0110\n;\nend;\n");
    // Naming the hidden character is no error but changes nothing. It has its own line in the
    // report and is not part of the excluded total: 3 included, 0 excluded and 1 hidden make up
    // the four.
    EXPECT_EQ(exclude("4;"), 0);
    EXPECT_EQ(output(), "\nCharacter-exclusion status changed:\n  0 characters excluded\n"
                        "  Total number of characters now excluded = 0\n"
                        "  Number of characters hidden by Eliminate (or Zap) command = 1\n"
                        "  Number of included characters = 3\n");
    EXPECT_EQ(include("all;"), 0);
    EXPECT_EQ(output(), "\nCharacter-exclusion status changed:\n  0 characters re-included\n"
                        "  Total number of characters now excluded = 0\n"
                        "  Number of characters hidden by Eliminate (or Zap) command = 1\n"
                        "  Number of included characters = 3\n");
    // An eliminated character carries the exclusion flag as well, so code that tests the flag
    // skips it. Include must not clear that flag, not even for "all".
    EXPECT_TRUE(data()->charFlags[3] & kCharExcluded);
    EXPECT_EQ(include("1 / only;"), 0);
    EXPECT_EQ(excludedList(data()), ".xxx");
}

TEST_F(CharStatusTest, FailedListOrOptionChangesNothing) {
    load(kTenChars);
    // One character is excluded first, so that an unwanted reset would show as clearly as an
    // unwanted exclusion.
    ASSERT_EQ(exclude("1;"), 0);
    const struct {
        bool exclude;
        const char* text;
        int error;
    } cases[] = {
        {true, "2 11;", 408},
        {true, "2 nosuch;", 409},
        {false, "1 / bogus;", 143},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.exclude ? exclude(c.text) : include(c.text), 1);
        EXPECT_EQ(errorNumbers(), std::vector<int>{c.error});
        EXPECT_EQ(output().find("status changed"), std::string::npos);
        EXPECT_EQ(excludedList(data()), "x.........");
        // Leftovers in the scratch set would be added to the list of the next command, so it has
        // to be emptied on failure too.
        EXPECT_EQ(data()->charWork3->size, 0u);
    }
}

TEST_F(CharStatusTest, SummaryOfIncludedCharacters) {
    // Character 1 binary, 2 three states, 3 constant.
    load("dimensions ntax=3 nchar=3; format symbols=\"012\";\nmatrix\n a 001\n b 011\n c 121\n;\nend;\n");
    DataInfo* d = data();
    // The summary functions below read stored results, so this update has to run first, and again
    // after each change to the flags.
    ASSERT_EQ(updateCharStatusFlags(d), 0);
    EXPECT_TRUE(allCharsIncluded());
    // A binary unordered character counts as ordered; the three-state one as unordered.
    EXPECT_EQ(packedCharType(d, 0), kCharOrdered);
    EXPECT_EQ(packedCharType(d, 1), kCharUnordered);
    EXPECT_TRUE(wagCharsIncluded());
    EXPECT_TRUE(unordCharsIncluded());
    EXPECT_FALSE(dolloCharsIncluded() || irrevCharsIncluded() || nonRevCharsIncluded() ||
                 stepmatCharsIncluded());
    EXPECT_TRUE(freeRevCharsIncluded() && revCharsIncluded());
    EXPECT_TRUE(d->constIncluded);
    EXPECT_FALSE(d->all01) << "character 2 has three states";

    // The type bits are cleared before the new ones are set, since a type is a code within the
    // mask and two codes combined would give a wrong one. Writing the flags directly bypasses the
    // commands, so nothing recomputes the summary by itself.
    d->charFlags[1] = (d->charFlags[1] & ~kCharTypeMask) | kCharDollo | kCharDown;
    d->charFlags[0] = (d->charFlags[0] & ~kCharTypeMask) | kCharIrreversible;
    ASSERT_EQ(updateCharStatusFlags(d), 0);
    EXPECT_TRUE(dolloCharsIncluded() && irrevCharsIncluded() && nonRevCharsIncluded());
    EXPECT_TRUE(nonFreeRevCharsIncluded() && nonWagUnoCharsIncluded());
    // Character 3 is still included and unordered, but it is constant, and a constant character
    // does not count towards the types in use.
    EXPECT_FALSE(wagCharsIncluded() || unordCharsIncluded() || freeRevCharsIncluded());

    // Excluding the three-state and the constant character leaves a 0/1 matrix.
    d->charFlags[1] |= kCharExcluded;
    d->charFlags[2] |= kCharExcluded;
    ASSERT_EQ(updateCharStatusFlags(d), 0);
    EXPECT_FALSE(allCharsIncluded());
    EXPECT_TRUE(d->all01);
    EXPECT_FALSE(d->constIncluded);
    EXPECT_EQ(d->maxStatesIncluded, 2u);
    EXPECT_EQ(checkCharStatusUpdate(d), 0);
    EXPECT_EQ(d->charStatusValid, 1);
}

TEST_F(CharStatusTest, CharacterDataRequired) {
    // Nothing has been loaded yet, so this is the refusal for having no data at all.
    EXPECT_EQ(requireCharData(data()), 1);
    EXPECT_EQ(errorNumbers().size(), 0u) << "error 0 prints without a number";
    EXPECT_NE(output().find("No character-data are currently available."), std::string::npos) << output();
    load("dimensions ntax=2 nchar=2;\nmatrix\n a 01\n b 10\n;\nend;\n");
    EXPECT_EQ(requireCharData(data()), 0);
    // With data present but all of it excluded the call still fails, this time with a numbered
    // error. A caller can thus rely on at least one included character after success.
    ASSERT_EQ(exclude("all;"), 0);
    gLines.clear();
    EXPECT_EQ(requireCharData(data()), 1);
    EXPECT_EQ(errorNumbers(), std::vector<int>{435});
    EXPECT_STREQ(charsIsAre(1), "character is");
    EXPECT_STREQ(charsIsAre(2), "characters are");
}

TEST_F(CharStatusTest, SetsDerivedFromTheMatrix) {
    load(kTenChars);
    DataInfo* d = data();
    // Lists the items counted from 1, each followed by a space. The iterator signals its end with
    // a negative value.
    const auto members = [](const RBSet* s) {
        std::string out;
        SetIter it;
        for (int32_t m = setIterFirst(s, &it); m >= 0; m = setIterNext(&it))
            out += std::to_string(m + 1) + " ";
        return out;
    };
    // Both settings are global and decide whether a gap counts as missing, so they are put back
    // before the rest of the test and for the tests after it.
    const int savedCriterion = gCriterion, savedGapMode = pars.gapMode;
    gCriterion = 1;
    updateStdCharsets(d);
    EXPECT_EQ(members(d->gappedChars), "8 ");
    EXPECT_EQ(members(d->missAmbigChars), "8 9 10 ") << "gaps count as missing";
    EXPECT_TRUE(d->charFlags[8] & kCharHasMultistateTaxon);
    EXPECT_FALSE(d->charFlags[9] & kCharHasMultistateTaxon) << "a missing cell is not multistate";
    // Under parsimony with gaps as a new state a gap is not missing.
    gCriterion = 0;
    pars.gapMode = kGapModeNewState;
    updateStdCharsets(d);
    EXPECT_EQ(members(d->missAmbigChars), "9 10 ");
    gCriterion = savedCriterion;
    pars.gapMode = savedGapMode;

    // Deleted taxa are not scanned.
    addItemToSet(d->deletedTaxa, 1);
    // The scan runs over active taxa and finds their rows through this map, so marking the taxon
    // as deleted is not enough by hand. The three active taxa now stand for the stored rows 0, 2
    // and 3.
    d->nActive = 3;
    d->activeToStored[1] = 2;
    d->activeToStored[2] = 3;
    updateStdCharsets(d);
    EXPECT_EQ(members(d->gappedChars), "");
    EXPECT_EQ(members(d->missAmbigChars), "");

    // The returned set is a separate record of the exclusions. The caller owns it and destroys it
    // after restoring.
    RBSet* saved = saveExclusionStatus(d);
    ASSERT_NE(saved, nullptr);
    // The start is a 0-based index and -1 means up to the last character, so 7 covers characters 8
    // to 10.
    excludeCharactersInRange(d, 7, -1);
    EXPECT_EQ(excludedList(d), ".......xxx");
    restoreExclusionStatus(saved, d);
    EXPECT_EQ(excludedList(d), "..........");
    // Restoring changes the exclusions, so the stored summary no longer holds and has to be
    // computed again before use.
    EXPECT_EQ(d->charStatusValid, 0);
    destroySet(saved);
}

// Columns of 40 taxa, so that whole blocks of cells and a tail are read:
// each column holds one or two codes other than a state, at rows inside a
// block and in the tail, in both storage modes.
TEST_F(CharStatusTest, DerivedSetsOfLongColumns) {
    // Lists the cells to overwrite in an otherwise ordinary column, followed by the three results
    // expected for it.
    struct Column {
        std::vector<std::pair<int, char>> cells; // row, symbol
        bool gapped, missAmbig, multistate;
    };
    const Column columns[] = {
        {{}, false, false, false},
        {{{3, '-'}}, true, true, false},
        {{{20, '?'}}, false, true, false},
        {{{35, 'R'}}, false, true, true}, // a set of states in the tail
        {{{5, 'Y'}}, false, true, true},  // and inside a block
        {{{0, '?'}, {37, '-'}}, true, true, false},
        {{{17, 'N'}}, false, true, false}, // every state: missing, not multistate
        {{{39, '-'}, {12, 'N'}}, true, true, false},
    };
    constexpr int ntax = 40, nchar = int(std::size(columns));
    std::vector<std::string> rows(ntax);
    // The shifted pattern puts all four bases into each column without any gap or ambiguity, so
    // whatever the scan finds comes from the cells planted afterwards.
    for (int t = 0; t < ntax; t++)
        for (int c = 0; c < nchar; c++)
            rows[t] += "ACGT"[(t + c) % 4];
    for (int c = 0; c < nchar; c++)
        for (const auto& [t, symbol] : columns[c].cells)
            rows[t][c] = symbol;
    std::string body = "dimensions ntax=40 nchar=" + std::to_string(nchar) +
                       "; format datatype=dna gap=- missing=?;\nmatrix\n";
    for (int t = 0; t < ntax; t++)
        body += " t" + std::to_string(t) + " " + rows[t] + "\n";
    body += ";\nend;\n";
    const int savedCriterion = gCriterion;
    gCriterion = 1; // gaps count as missing
    for (int compact = 0; compact <= 1; compact++) {
        SCOPED_TRACE(compact ? "compact" : "full");
        // The mode is set before loading so that the matrix is stored that way. The expected
        // results are the same for both modes.
        setDataStorageMode(compact);
        load(body);
        DataInfo* d = data();
        updateStdCharsets(d);
        for (int c = 0; c < nchar; c++) {
            EXPECT_EQ(isItemInSet(d->gappedChars, uint32_t(c)), columns[c].gapped) << c;
            EXPECT_EQ(isItemInSet(d->missAmbigChars, uint32_t(c)), columns[c].missAmbig) << c;
            // Separates a partial ambiguity from a full one: R and Y stand for two bases each and
            // set the flag, while N allows all four and counts as missing.
            EXPECT_EQ((d->charFlags[c] & kCharHasMultistateTaxon) != 0, columns[c].multistate) << c;
        }
    }
    gCriterion = savedCriterion;
}

TEST_F(CharStatusTest, NucleotideCharactersInReadingOrder) {
    load("dimensions ntax=2 nchar=5; format datatype=dna gap=-;\nmatrix\n a AC-GT\n b AC-GT\n;\nend;\n");
    DataInfo* d = data();
    // Written directly into the flags, so the update that follows is needed before the walk can
    // skip this character.
    d->charFlags[1] |= kCharExcluded;
    ASSERT_EQ(updateCharStatusFlags(d), 0);
    std::string walk;
    // The walk ends when the returned index reaches nchar, so the loop needs no separate end
    // marker.
    for (uint32_t c = firstAllNucChar(d); c < d->nchar; c = nextAllNucChar(c, d))
        walk += std::to_string(c + 1) + " ";
    // The all-gap character counts as nucleotide; the excluded one is skipped.
    EXPECT_EQ(walk, "1 3 4 5 ");
    EXPECT_TRUE(d->inclSummary & kInclNucleotide);
    // A column of nothing but gaps must not make the data look mixed, so it leaves this bit clear.
    EXPECT_FALSE(d->inclSummary & kInclNonNucleotide);
}

TEST_F(CharStatusTest, PartitionSubsetsIncludeTheirMembers) {
    load(kTenChars);
    DataInfo* d = data();
    // Subset 0: characters 1-4, subset 1: 5-10.
    SetPtn* ptn = allocSetPtn(d->nchar);
    ASSERT_NE(ptn, nullptr);
    // Items go in by subset, and the list is frozen once all of them are in. The subset count is a
    // separate field and is set by hand because no command builds this partition.
    for (uint32_t c = 0; c < d->nchar; ++c)
        addItemToPtnList(ptn->members, c < 4 ? 0 : 1, c);
    freezePtnList(ptn->members, 2);
    ptn->subsetCount = 2;

    RBSet* skip = createSet(d->nchar);
    // Character 2 lies in subset 0 but is to stay out. Including that subset therefore gives 1, 3
    // and 4, and all other characters become excluded.
    addItemToSet(skip, 1);
    EXPECT_EQ(includeCharSubsetOnly(ptn, d, 0, skip), 3u);
    EXPECT_EQ(excludedList(d), ".x..xxxxxx");
    EXPECT_EQ(countIncludedCharsInPtnSubset(ptn, d, 0), 3u);
    EXPECT_EQ(countIncludedCharsInPtnSubset(ptn, d, 1), 0u);
    // Starts at a value that cannot be right for two subsets, so the check shows that the call
    // wrote it. Subset 1 has no included member at this point and is not counted.
    uint32_t nonEmpty = 9;
    EXPECT_EQ(countIncludedCharsInPtn(ptn, d, &nonEmpty), 3u);
    EXPECT_EQ(nonEmpty, 1u);
    // Taxon b (active 1) has a gap in 8 and a missing cell in 10.
    EXPECT_EQ(includeCharsInPtnSubset(ptn, d, nullptr, 1), 6u);
    // The first 1 is the active taxon and the last is the subset. The polymorphic cell in
    // character 9 is not counted, which leaves characters 8 and 10.
    EXPECT_EQ(countMissingStatesPtnSubset(d, 1, ptn, 1), 2u) << "a gap counts as missing by default";
    // Subset -1: everything outside the set.
    EXPECT_EQ(includeCharSubsetOnly(ptn, d, -1, skip), 9u);
    EXPECT_EQ(excludedList(d), ".x........");
    // These functions change exclusions without recomputing the summary, so a caller has to have
    // it updated before relying on it.
    EXPECT_EQ(d->charStatusValid, 0);
    destroySet(skip);
    deallocSetPtn(ptn);
}

} // namespace
