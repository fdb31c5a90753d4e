// Column headers of tables with one column per character or per taxon (dot
// plots of partitions and rate sets, matrix listings): how many columns fit
// the output line, the title, and each column's number or character label
// written vertically, bottom-aligned.
#pragma once

#include <cstdint>

// Prints the header of the page that starts at item start and returns the
// item where the next page starts (the item count when all fitted), or -1
// when nothing was printed (no items left, none to show, user interrupt).
// taxa: taxa instead of characters.  indent: output column of the first
// column; colWidth: distance between columns.  includeAll: also excluded
// characters and deleted taxa (eliminated characters are always left out).
// colItems (room for a full line) receives each column's item, *colCount
// their number, *flagUnion (may be null) the OR of their character flags.
int32_t charTaxHeader(bool taxa, int32_t start, bool firstPage, int indent, bool includeAll,
                      const char* title, const char* rowHeading, int32_t* colItems, int32_t* colCount,
                      uint32_t* flagUnion, int colWidth);
