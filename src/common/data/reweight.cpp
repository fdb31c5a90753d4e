// Reweight: character weights from their fit to the trees in memory.
#include "src/common/data/option_list_ids.h"
#include "src/common/data/reweight.h"

#include "src/common/data/char_status.h"
#include "src/common/data/char_types.h"
#include "src/common/data/data_info.h"
#include "src/common/data/engine_calls.h"
#include "src/common/data/status_settings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/output.h"

namespace {

const char* fitName(int fit) {
    // Values other than the two tested read as "maximum", so a fit added later needs its own
    // branch here.
    return fit == kRewtFitMinimum ? "minimum" : fit == kRewtFitMean ? "mean" : "maximum";
}

const char* indexName(int index) {
    return index == kRewtCI ? "consistency" : index == kRewtRI ? "retention" : "rescaled consistency";
}

} // namespace

int doReweightCmd() {
    DataInfo* data = activeDataInfo();
    if (noTreesAvailable(true, 0, nullptr) != 0) return 1;
    if (data == nullptr) return 1;
    // Saving comes before anything can change the weights, and a failure here returns while there
    // is still nothing to restore or free.
    if (saveWeights(data) != 0) return 1;
    int result = 0;
    // Evaluation stops at the first failure, so setFitWts runs after the options were accepted; a
    // zero or negative option result counts as failure too.
    if (checkCharStatusUpdate(data) != 0 || getCmdParamsOrDialog(kListReweight) <= 0 ||
        setFitWts(data, getPrimaryTree()) != 0) {
        // The weights never stay at the temporary unit values.
        restoreWeights(data);
        result = 1;
    } else {
        myprintf("\nCharacters reweighted by %s value of %s indices.\n", fitName(rewt.fit),
                 indexName(rewt.index));
    }
    // Both outcomes free the saved copy and announce a weight change, since a restore also
    // rewrites the weights.
    deallocSavedWeights(data);
    afterWtsChange(nullptr, data);
    return result;
}
