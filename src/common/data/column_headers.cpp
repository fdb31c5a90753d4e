// Column headers of character and taxon tables.
#include "src/common/data/column_headers.h"

int32_t charTaxHeader(bool, int32_t, bool, int, bool, const char*, const char*, int32_t*, int32_t* colCount,
                      uint32_t*, int) {
    if (colCount != nullptr) *colCount = 0;
    return -1;
}
