// TStatus: which taxa are deleted and which form the outgroup, as a summary
// with lists of names or, with `full`, counts and a table of all taxa.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/status_settings.h"
#include "src/common/reports/descriptive_output.h"
#include "zek/base/int_set.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/user_activity.h"

namespace {

// Starts at one digit, so 0 has width 1; 120 is divided twice and gives 3.
int numDigits(uint32_t n) {
    int d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

// The stored taxa of set, in taxon-number order, that pass keep.
template <typename Keep> std::vector<uint32_t> membersOf(const RBSet* set, uint32_t ntax, Keep keep) {
    std::vector<uint32_t> out;
    // A null set is tested first and yields an empty list. The ascending loop is what puts the
    // result in taxon-number order.
    for (uint32_t t = 0; t < ntax; ++t)
        if (set != nullptr && isItemInSet(set, t) && keep(t)) out.push_back(t);
    return out;
}

// Names in rows of k columns, each row indented 6; a list whose set has more
// members than fit on one row is padded to equal columns.
void listTaxonNames(const DataInfo* data, const std::vector<uint32_t>& taxa, uint32_t setSize) {
    // Returns before the indent is written, so an empty list leaves no blank row.
    if (taxa.empty()) return;
    int width = 0;
    for (uint32_t t : taxa)
        width = std::max(width, int(std::strlen(taxLabelString(data, int(t)))));
    // Room for the comma and one blank after the longest name.
    width += 2;
    // At least one name per row: with k at zero the row counter would never equal it and no row
    // would be broken.
    const int k = std::max(1, maxOutputColumns(width, 6, nullptr));
    // Judged by setSize and not by the names listed: 3 nondeleted taxa from an outgroup of 5 are
    // padded when 4 fit on a row.
    const bool multiRow = setSize > uint32_t(k);
    myprintf("      ");
    int inRow = 0;
    for (size_t i = 0; i < taxa.size(); ++i) {
        const char* label = taxLabelString(data, int(taxa[i]));
        myprintf("%s", label);
        if (i + 1 == taxa.size()) break;
        if (++inRow == k) {
            myprintf(",\n      ");
            inRow = 0;
        } else if (multiRow) {
            // In columns 12 wide, a name of 7 letters is followed by its comma and 4 blanks, so
            // the next name starts 12 places further on.
            myprintf(",%*s", std::max(0, width - int(std::strlen(label)) - 1), "");
        } else {
            myprintf(", ");
        }
    }
    myprintf("\n");
}

void showTaxonStatus(const DataInfo* data) {
    const uint32_t ntax = data->ntax;
    const uint32_t active = data->nActive;
    const uint32_t deleted = ntax - active;
    myprintf("\nTaxon-status summary:\n");
    myprintf("   Original data matrix contains %d taxa\n", int(ntax));
    // This flag and outgroupListed record which names were printed; the outgroup message at the
    // end uses them to decide where to say "nondeleted".
    bool deletedListed = false;
    if (deleted == 0) {
        myprintf("   No taxa have been deleted\n");
    } else {
        if (fullTstatus) {
            myprintf("   %d taxa have been deleted\n", int(deleted));
        } else {
            myprintf("   The following ");
            if (deleted == 1)
                myprintf("taxon has");
            else
                myprintf("%d taxa have", int(deleted));
            myprintf(" been deleted:\n");
            const auto list = membersOf(data->deletedTaxa, ntax, [](uint32_t) { return true; });
            listTaxonNames(data, list, uint32_t(list.size()));
            deletedListed = true;
        }
        myprintf("   Number of nondeleted taxa = %d\n", int(active));
    }
    auto isDeleted = [data](uint32_t t) {
        return data->deletedTaxa != nullptr && isItemInSet(data->deletedTaxa, t);
    };
    // Counts deleted members too, while m below counts only nondeleted ones. With 5 and 3, the
    // report adds that the outgroup also contains 2 deleted taxa.
    const uint32_t outAll = data->outgroup != nullptr ? getSetSize(data->outgroup) : 0;
    const auto outActive = membersOf(data->outgroup, ntax, [&](uint32_t t) { return !isDeleted(t); });
    const uint32_t m = uint32_t(outActive.size());
    bool outgroupListed = false;
    if (outAll > 0) {
        if (fullTstatus) {
            myprintf("   Number of (nondeleted) outgroup taxa = %d\n", int(m));
        } else {
            myprintf("   Designated outgroup taxa:\n");
            listTaxonNames(data, outActive, outAll);
            outgroupListed = true;
            if (outAll > m)
                myprintf("      \bOutgroup %scontains %d deleted %s\n", m > 0 ? "also " : "", int(outAll - m),
                         outAll - m == 1 ? "taxon" : "taxa");
        }
    }
    // Reached both when no outgroup is set and when every member of it is deleted. Index 0 passed
    // to getTaxLabel is the first active taxon, so at least one must exist.
    if (m == 0)
        myprintf(
            "   No \b%staxa have been assigned to the outgroup: outgroup defaults to first %staxon (%s)\n",
            outgroupListed ? "nondeleted " : "", deletedListed ? "nondeleted " : "",
            active > 0 ? getTaxLabel(data, 0) : "");
    if (!fullTstatus) return;
    const int w = numDigits(ntax);
    int L = 10;
    // Measures every taxon, including deleted ones, because the table can list them too.
    for (uint32_t t = 0; t < ntax; ++t)
        L = std::max(L, int(std::strlen(taxLabelString(data, int(t)))));
    myprintf("\nCurrent status of all taxa:\n");
    myprintf("\n%*s %-*s  Status\n", w, " ", L, "Taxon");
    for (uint32_t t = 0; t < ntax; ++t) {
        if (getAbortedStatus() != 0) break;
        const bool del = isDeleted(t);
        // Hidden taxa leave gaps in the numbering, since the number printed is still the position
        // in the full matrix: with taxon 2 hidden, the rows run 1, 3, 4.
        if (del && tstatusHideDel != 0) continue;
        const bool out = data->outgroup != nullptr && isItemInSet(data->outgroup, t);
        // D stands for deleted, O for outgroup, DO for both and a dash for neither; the blank
        // before a lone O lines it up with the O of DO.
        const char* status = del ? (out ? "DO" : "D") : (out ? " O" : "-");
        myprintf("%*u %-*s  %s", w, t + 1, L, taxLabelString(data, int(t)), status);
        myprintf("\n");
    }
}

} // namespace

// Returns 1 without data or when the options are not accepted, and 0 after the report.
int doTStatusCmd() {
    DataInfo* data = activeDataInfo();
    if (data == nullptr) {
        // Chosen from a menu, the request for the dialog says what is missing.
        if (inMenuMode()) getCmdParamsOrDialog(kListTStatus);
        return 1;
    }
    if (getCmdParamsOrDialog(kListTStatus) < 1) return 1;
    showTaxonStatus(data);
    return 0;
}
