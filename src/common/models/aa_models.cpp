#include "src/common/models/aa_models.h"

#include <array>
#include <cstddef>

#include "src/common/models/ml_settings.h"
#include "src/common/models/model_list.h"
#include "zek/io/messages.h"

namespace {

// The published matrices, copied as printed from the model files that the
// PAML distribution ships as data (see the generator's header in the
// included file for the file of each row): jones-dcmut.dat (JTT in the
// DCMut formulation), jones.dat (JTT in PAML's integer form),
// dayhoff-dcmut.dat (Dayhoff PAM, DCMut), mtREV24.dat (mtREV24, stored
// scaled by a constant that the normalisation of the rate matrix removes),
// wag.dat (WAG) and lg.dat (LG).  No packaged model file holds WAG*: its
// row is empty and choosing it is an error.
constexpr AAPredefined kAAPredefined[7] = {
#include "src/common/models/aa_matrices.inc"
};

// The frequencies as a model uses them: the printed values sum to 1 only to
// within about 1e-6, which would scale every site likelihood by that much.
constexpr auto kAANormalizedFreqs = [] {
    std::array<std::array<double, 20>, 7> norm{};
    for (size_t r = 0; r < norm.size(); ++r) {
        double sum = 0.0;
        for (double f : kAAPredefined[r].freqs)
            sum += f;
        for (size_t i = 0; i < 20; ++i)
            norm[r][i] = sum > 0.0 ? kAAPredefined[r].freqs[i] / sum : 0.0;
    }
    return norm;
}();

} // namespace

int numPrefinedAAModels() {
    return 7;
}

const AAPredefined* aaPredefinedMatrix(int index) {
    return index >= 1 && index <= 7 ? &kAAPredefined[index - 1] : nullptr;
}

// The name tables do not depend on anything known only at start-up: they
// are constant, and their agreement with the table is checked by a test.
int initAAmodelNames() {
    return 0;
}

const char aaPredefRmatrixString[] = "oneST\0JTT\0JTTPAML\0PAM\0MTrev24\0WAG\0WAGstar\0LG\0";
const char* const aaRmatrixString[kNumAAMatrixChoices] = {
    "oneST", "JTT (DCMut)", "JTT (PAML)", "PAM (DCMut)", "MTRev24", "WAG", "WAG*", "LG"};
const char aaRmatrixCmdString[] =
    "(<rAC>...<rYV>)|estimate|previous|oneST|JTT|JTTPAML|PAM|MTrev24|WAG|WAGstar|LG";

int setAARateMatrix(Model* model) {
    model->nRateClasses = kNumAAExchangeabilities;
    if (model->rmatrix == nullptr) return 0;
    if (ml.estRmatrixAA) {
        // Every pair of amino acids is a free rate of its own.
        for (int k = 0; k < kNumAAExchangeabilities; ++k) {
            model->rmatrix[k] = 1.0;
            if (model->rclass != nullptr) model->rclass[k] = k;
            if (model->classMap != nullptr) model->classMap[k] = k;
        }
        model->restrictedRates = 0;
        model->zeroRateClass = 0;
        model->rmatrix[0] = -1.0;
        return 0;
    }
    if (ml.aaRMatrix != nullptr)
        for (int i = 0; i < kNumAAExchangeabilities; ++i)
            model->rmatrix[i] = ml.aaRMatrix[i];
    if (model->aaRMatrixType == kRMatrixUser || model->aaRMatrixType == kRMatrixEstimate) return 0;
    const AAPredefined* row = aaPredefinedMatrix(model->aaRMatrixType);
    if (row == nullptr) return 0; // oneST: no matrix
    if (row->source == nullptr) {
        model->intrinsicFreqs = nullptr;
        return errorMsg(0, "The values of the %s amino-acid matrix are not available in this version.",
                        row->displayName);
    }
    // Table (j, i), j > i, lies at j(j-1)/2 + i; the model's (i, j) in
    // upper-triangle row order at i(2n-i-1)/2 + (j-i-1).
    constexpr int n = 20;
    int k = 0;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            model->rmatrix[k++] = row->rates[j * (j - 1) / 2 + i];
    model->intrinsicFreqs = kAANormalizedFreqs[size_t(model->aaRMatrixType - 1)].data();
    return 0;
}
