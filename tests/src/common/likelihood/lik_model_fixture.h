// Model records for the likelihood engine's unit tests: a zero-filled Model
// filled for one substitution model, its frequencies, exchangeabilities and
// rate categories owned by the record and freed with it.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "src/common/likelihood/lik_utils.h"
#include "src/common/models/rate_variation.h"
#include "src/common/likelihood/transition_probs.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_list.h"
#include "zek/base/memory.h"
#include "zek/numeric/rate_diag.h"

namespace lik_test {

class TestModel {
  public:
    TestModel() : m_{} { m_.relRate = 1.0; }
    ~TestModel() {
        m_.rateInfo = destroyMLRateInfo(m_.rateInfo);
        m_.eigen = deallocMatrixDiag(m_.eigen);
        deallocArray(m_.rateMatrix);
        deallocArray(m_.invarLikes);
    }
    TestModel(const TestModel&) = delete;
    TestModel& operator=(const TestModel&) = delete;

    // A nucleotide model with one or two substitution types (ti/tv ratio r).
    TestModel& nucleotide(const std::vector<double>& pi, double tratio, bool f84 = false) {
        setPi(pi);
        m_.kind = kModelNucleotide;
        m_.nStates = 4;
        m_.nst = kNst2;
        m_.workTratio = tratio;
        m_.tratio = tratio;
        m_.useF84 = f84;
        updateBetaForDnaModel(&m_);
        return *this;
    }
    // A general rate matrix over pi with exchangeabilities in upper-triangle
    // row order (nucleotide six-type when 4 states, else k states).
    TestModel& general(const std::vector<double>& pi, const std::vector<double>& rates) {
        setPi(pi);
        m_.nStates = static_cast<uint32_t>(pi.size());
        m_.kind = pi.size() == 4 ? kModelNucleotide : kModelKState;
        m_.nst = kNst6;
        m_.genRMatrixType = 1;
        rates_ = rates;
        m_.workRates = rates_.data();
        updateGTRmatrix(&m_);
        return *this;
    }
    // Equal input over n states, or the two-state form when n is 2.
    TestModel& equalInput(const std::vector<double>& pi) {
        setPi(pi);
        m_.nStates = static_cast<uint32_t>(pi.size());
        m_.kind = pi.size() == 2 ? kModelTwoState : kModelKState;
        updateBetaForGeneralModel(&m_);
        return *this;
    }
    // Gamma categories (shape 0: none) and invariable sites, as the run set-up
    // builds them from the settings.
    TestModel& rates(double shape, uint32_t ncat, double pinv) {
        m_.shape = shape;
        m_.ncat = static_cast<int32_t>(ncat);
        m_.pinv = pinv;
        initRatesForModel(&m_, false);
        return *this;
    }

    Model* get() { return &m_; }
    Model* operator->() { return &m_; }

  private:
    void setPi(const std::vector<double>& pi) {
        pi_ = pi;
        freqs_ = pi;
        bool equal = true;
        for (double p : pi)
            equal = equal && p == pi[0];
        if (equal) freqs_[0] = kFreqsEqual;
        m_.pi = pi_.data();
        m_.freqs = freqs_.data();
    }
    Model m_;
    std::vector<double> pi_, freqs_, rates_;
};

// An n-column matrix of rows in one block.
class Mat {
  public:
    Mat(uint32_t rows, uint32_t n) : block_(size_t(rows) * n), rows_(rows) {
        for (uint32_t i = 0; i < rows; ++i)
            rows_[i] = block_.data() + size_t(i) * n;
    }
    double** get() { return rows_.data(); }
    double* operator[](uint32_t i) { return rows_[i]; }

  private:
    std::vector<double> block_;
    std::vector<double*> rows_;
};

} // namespace lik_test
