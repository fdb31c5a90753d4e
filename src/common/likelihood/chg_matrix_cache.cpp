#include "src/common/likelihood/chg_matrix_cache.h"

#include <cstdint>
#include <cstring>

#include "src/common/likelihood/ml_kernels.h"
#include "src/common/likelihood/transition_probs.h"
#include "src/common/models/model_list.h"
#include "zek/numeric/rate_diag.h"

namespace {

template <typename V> void appendBytes(std::vector<unsigned char>* out, const V* v, size_t count) {
    const size_t at = out->size(), len = count * sizeof(V);
    if (len == 0) return;
    out->resize(at + len);
    std::memcpy(out->data() + at, v, len);
}

template <typename V> void appendValue(std::vector<unsigned char>* out, V v) {
    appendBytes(out, &v, 1);
}

// Everything a change matrix of the model is computed from, as bytes: the
// installed functions, the instruction set the general form runs on, the
// normaliser and closed-form constants, the frequencies and the eigen-
// decomposition.
void modelStateBytes(const Model* m, uint32_t n, std::vector<unsigned char>* out) {
    out->clear();
    appendValue(out, m->chgProbFxn);
    appendValue(out, m->expFxn);
    appendValue(out, getMLKernelIsa());
    appendValue(out, n);
    appendValue(out, m->nStates);
    appendValue(out, m->kind);
    appendValue(out, m->beta);
    appendValue(out, m->kappa);
    appendBytes(out, m->nucConst, 16);
    if (m->pi != nullptr) appendBytes(out, m->pi, n);
    const MatrixDiag* md = m->eigen;
    if (md != nullptr) {
        appendValue(out, md->n);
        appendBytes(out, md->eigenvalues, md->n);
        for (uint32_t i = 0; i < md->n; ++i)
            appendBytes(out, md->U[i], md->n);
        for (uint32_t i = 0; i < md->n; ++i)
            appendBytes(out, md->W[i], md->n);
    }
}

uint64_t mix(uint64_t z) {
    z += 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

uint64_t bitsOf(double v) {
    uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

} // namespace

void ChgMatrixCache::reset(uint32_t capacity, size_t maxDoubles, bool single, uint32_t pinLookups) {
    clear();
    if (capacity == 0 || maxDoubles == 0) return;
    uint32_t cap = kProbe;
    while (cap * 2 <= capacity)
        cap *= 2;
    // Rows of 64 bytes, so that every entry's matrices start on a cache line.
    maxDoubles_ = (maxDoubles + 7) / 8 * 8;
    slots_.assign(cap, Slot{});
    tags_.assign(cap, 0);
    uses_.assign(cap, 0);
    mats_.assign(size_t(cap) * maxDoubles_ + 8, 0.0);
    if (single) fmats_.assign(size_t(cap) * maxDoubles_ + 16, 0.0f);
    double* base = mats_.data();
    while (reinterpret_cast<uintptr_t>(base) % 64 != 0)
        ++base;
    float* fbase = single ? fmats_.data() : nullptr;
    while (fbase != nullptr && reinterpret_cast<uintptr_t>(fbase) % 64 != 0)
        ++fbase;
    for (uint32_t i = 0; i < cap; ++i) {
        slots_[i].entry.mat = base + size_t(i) * maxDoubles_;
        slots_[i].entry.fmat = fbase != nullptr ? fbase + size_t(i) * maxDoubles_ : nullptr;
    }
    pinLookups_ = pinLookups < 1 ? 1 : pinLookups;
}

void ChgMatrixCache::clear() {
    std::vector<Slot>().swap(slots_);
    std::vector<uint64_t>().swap(tags_);
    std::vector<uint64_t>().swap(uses_);
    std::vector<double>().swap(mats_);
    std::vector<float>().swap(fmats_);
    states_.clear();
    maxDoubles_ = 0;
    hits_ = misses_ = 0;
}

size_t ChgMatrixCache::bytes() const {
    return slots_.capacity() * sizeof(Slot) + (tags_.capacity() + uses_.capacity()) * sizeof(uint64_t) +
           mats_.capacity() * sizeof(double) + fmats_.capacity() * sizeof(float);
}

uint64_t ChgMatrixCache::epochOf(const Model* model, uint32_t n) {
    // Epochs are global, so that a model met again after the table was
    // reset never matches a slot of before.
    static uint64_t lastEpoch = 0;
    const uint64_t scope = scopeDepth_ > 0 ? scopeId_ : 0;
    for (ModelState& s : states_) {
        if (s.model != model) continue;
        if (scope != 0 && s.checkedIn == scope) return s.epoch;
        modelStateBytes(model, n, &scratch_);
        if (s.bytes != scratch_) {
            s.bytes.swap(scratch_);
            s.epoch = ++lastEpoch;
        }
        s.checkedIn = scope;
        return s.epoch;
    }
    // A handful of models per run; more are the sign of models come and
    // gone: start again.
    if (states_.size() >= 64) states_.clear();
    modelStateBytes(model, n, &scratch_);
    states_.push_back(ModelState{model, ++lastEpoch, scope, scratch_});
    return states_.back().epoch;
}

ChgMatrixCache::Entry* ChgMatrixCache::lookup(const Model* model, uint32_t n, bool tip, uint32_t K,
                                              const double* x, size_t elems, bool* hit) {
    *hit = false;
    // Only a model whose change-matrix function is installed: the function
    // chosen otherwise depends on settings not in the compared state.
    if (slots_.empty() || K == 0 || K > kMaxCats || elems > maxDoubles_ || model->chgProbFxn == nullptr)
        return nullptr;
    const uint64_t epoch = epochOf(model, n);
    ++tick_;
    uint64_t h = mix(epoch ^ (uint64_t(K) << 1) ^ uint64_t(tip));
    for (uint32_t q = 0; q < K; ++q)
        h = mix(h ^ bitsOf(x[q]));
    const size_t mask = slots_.size() - 1;
    const uint64_t tag = h | 1;
    size_t victim = SIZE_MAX;
    for (uint32_t i = 0; i < kProbe; ++i) {
        const size_t at = (h + i) & mask;
        const uint64_t t = tags_[at];
        if (t == tag) {
            Slot& s = slots_[at];
            if (s.epoch == epoch && s.K == K && s.tip == uint8_t(tip) && s.elems == elems &&
                std::memcmp(s.x, x, K * sizeof(double)) == 0) {
                uses_[at] = tick_;
                *hit = true;
                ++hits_;
                return &s.entry;
            }
        }
        // Entries that a step being prepared may still read stay.
        if (t != 0 && uses_[at] + pinLookups_ >= tick_) continue;
        if (victim == SIZE_MAX || t == 0 || (tags_[victim] != 0 && uses_[at] < uses_[victim])) victim = at;
    }
    ++misses_;
    if (victim == SIZE_MAX) return nullptr;
    tags_[victim] = tag;
    uses_[victim] = tick_;
    Slot& v = slots_[victim];
    v.epoch = epoch;
    v.K = K;
    v.tip = uint8_t(tip);
    v.elems = elems;
    std::memcpy(v.x, x, K * sizeof(double));
    v.entry.version = 0;
    return &v.entry;
}
