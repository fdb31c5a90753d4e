// Column headers of character and taxon tables: how many columns fit, the
// vertical numbers with the leading digits written only where they change,
// labels, continued pages and the items left out.
#include <string>
#include <vector>

#include "src/common/data/column_headers.h"
#include "tests/src/common/data/sets_test_fixture.h"
#include "zek/base/int_set.h"

namespace {

using sets_test::dataBlock;

class ColumnHeaderTest : public sets_test::SetsTest {
  protected:
    // A data set of two taxa and n characters.
    void readChars(uint32_t n, const std::string& extra = "") {
        ASSERT_EQ(readBlock(kDataBlock, dataBlock({std::string(n, '0'), std::string(n, '1')}, extra)), 0)
            << output();
        clearOutput();
    }
    int32_t header(int32_t start, bool first, int indent = 7, int width = 1, bool taxa = false) {
        ncols_ = -1;
        return charTaxHeader(taxa, start, first, indent, false, "Title", "Row", cols_, &ncols_, nullptr,
                             width);
    }
    int32_t cols_[256] = {};
    int32_t ncols_ = -1;
};

TEST_F(ColumnHeaderTest, LeadingDigitsAreWrittenWhereTheyChange) {
    readChars(103);
    for (uint32_t c = 0; c < 97; ++c)
        activeDataInfo()->charFlags[c] |= kCharExcluded;
    EXPECT_EQ(header(0, true), 103);
    EXPECT_EQ(ncols_, 6);
    EXPECT_EQ(cols_[0], 97);
    const std::string rule(size_t(getOutputLineLength()), '-');
    EXPECT_EQ(output(), "\nTitle:\n\n"
                        "         1  1\n"
                        "       9 0  0\n"
                        "Row    890123\n" +
                            rule + "\n");
    clearOutput();
    EXPECT_EQ(header(103, false), -1); // nothing left
    EXPECT_EQ(output(), "");
}

TEST_F(ColumnHeaderTest, PagesContinueWhereTheLineIsFull) {
    readChars(30);
    // Indent 70 and columns 3 apart: ten columns fit a line of 100.
    EXPECT_EQ(header(0, true, 70, 3), 10);
    EXPECT_EQ(ncols_, 10);
    clearOutput();
    EXPECT_EQ(header(10, false, 70, 3), 20);
    EXPECT_EQ(output().substr(0, 23), "\nTitle (continued):\n\n  ");
    EXPECT_EQ(cols_[0], 10);
    EXPECT_EQ(header(20, false, 70, 3), 30);
    EXPECT_EQ(header(30, false, 70, 3), -1);
}

TEST_F(ColumnHeaderTest, LabelsAreNeverSuppressed) {
    readChars(3, "charlabels aa ab ba;\n");
    cmFmt.cmLabels = true;
    EXPECT_EQ(header(0, true), 3);
    EXPECT_EQ(output().substr(0, 33), "\nTitle:\n\n       aab\nRow    aba\n--");
    cmFmt.cmLabels = false;
    clearOutput();
    EXPECT_EQ(header(0, true), 3);
    EXPECT_EQ(output().substr(0, 20), "\nTitle:\n\nRow    123\n");
}

TEST_F(ColumnHeaderTest, ItemsLeftOutGiveNoColumn) {
    readChars(4);
    DataInfo* d = activeDataInfo();
    d->charFlags[1] |= kCharExcluded;
    d->charFlags[2] |= kCharEliminated;
    EXPECT_EQ(header(0, true), 4);
    ASSERT_EQ(ncols_, 2);
    EXPECT_EQ(cols_[1], 3);
    EXPECT_EQ(charTaxHeader(false, 0, true, 7, true, "T", "R", cols_, &ncols_, nullptr, 1), 4);
    EXPECT_EQ(ncols_, 3); // excluded shown, eliminated never
    for (uint32_t c : {0u, 3u})
        d->charFlags[c] |= kCharExcluded;
    clearOutput();
    EXPECT_EQ(header(0, true), -1);
    EXPECT_EQ(output(), "");
    // Taxa: deleted ones are left out.
    addItemToSet(d->deletedTaxa, 0);
    EXPECT_EQ(header(0, true, 7, 1, true), 2);
    ASSERT_EQ(ncols_, 1);
    EXPECT_EQ(cols_[0], 1);
    removeItemFromSet(d->deletedTaxa, 0);
}

} // namespace
