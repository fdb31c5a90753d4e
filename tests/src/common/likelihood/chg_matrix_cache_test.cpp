// The table of kept transition matrices: an entry is served only for the
// exact key it was filled for (every product, the shape, the category count,
// the model state), a model changed in place starts afresh, and entries a
// step may still read are never handed out for another key.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "src/common/likelihood/chg_matrix_cache.h"
#include "tests/src/common/likelihood/lik_model_fixture.h"

namespace {

using lik_test::TestModel;

const std::vector<double> kPi = {0.1, 0.2, 0.3, 0.4};

TEST(ChgMatrixCache, ServesOnlyTheExactKey) {
    TestModel model;
    model.general(kPi, {1.0, 2.0, 1.0, 1.0, 3.0, 1.0});
    setChgMatrixFxns(model.get(), false);
    ChgMatrixCache cache;
    cache.reset(64, 4 * 16, false, 2);
    const double x[4] = {0.01, 0.1, 0.5, 2.0};
    bool hit = true;
    ChgMatrixCache::Entry* e = cache.lookup(model.get(), 4, false, 4, x, 64, &hit);
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(hit);
    e->mat[0] = 42.0; // the caller fills it
    EXPECT_EQ(cache.lookup(model.get(), 4, false, 4, x, 64, &hit), e);
    EXPECT_TRUE(hit);
    EXPECT_EQ(e->mat[0], 42.0);

    struct Case {
        const char* what;
        double x3;
        bool tip;
        uint32_t K;
        size_t elems;
    };
    const Case others[] = {
        {"last product one bit apart", std::nextafter(2.0, 3.0), false, 4, 64},
        {"tip form", 2.0, true, 4, 64},
        {"fewer categories", 2.0, false, 3, 48},
        {"other row count", 2.0, false, 4, 60},
    };
    for (const Case& c : others) {
        const double y[4] = {x[0], x[1], x[2], c.x3};
        ChgMatrixCache::Entry* o = cache.lookup(model.get(), 4, c.tip, c.K, y, c.elems, &hit);
        EXPECT_FALSE(hit) << c.what;
        EXPECT_NE(o, e) << c.what;
    }
    // The original key is still there.
    EXPECT_EQ(cache.lookup(model.get(), 4, false, 4, x, 64, &hit), e);
    EXPECT_TRUE(hit);
    // A key larger than an entry gets no slot.
    EXPECT_EQ(cache.lookup(model.get(), 4, true, 4, x, 4 * 16 + 1, &hit), nullptr);
}

TEST(ChgMatrixCache, ModelChangedInPlaceServesNothingKept) {
    const double x[2] = {0.1, 0.4};
    struct Case {
        const char* what;
        void (*change)(Model* m);
    };
    const Case cases[] = {
        {"exchangeability",
         [](Model* m) {
             m->workRates[2] *= 1.5;
             updateGTRmatrix(m);
         }},
        {"frequencies",
         [](Model* m) {
             std::swap(m->pi[0], m->pi[2]);
             updateGTRmatrix(m);
         }},
        // Each change differs from the state before it every time it is made.
        {"change-matrix function",
         [](Model* m) {
             m->chgProbFxn = m->chgProbFxn == reinterpret_cast<void*>(hky_ChgMatrix)
                                 ? reinterpret_cast<void*>(gtr_ChgMatrix)
                                 : reinterpret_cast<void*>(hky_ChgMatrix);
         }},
        {"exponential function",
         [](Model* m) {
             m->expFxn = m->expFxn != nullptr
                             ? nullptr
                             : reinterpret_cast<void*>(+[](double a) { return std::exp(a); });
         }},
    };
    for (const Case& c : cases) {
        TestModel model;
        model.general(kPi, {1.0, 2.0, 1.0, 1.0, 3.0, 1.0});
        setChgMatrixFxns(model.get(), false);
        ChgMatrixCache cache;
        cache.reset(64, 2 * 16, false, 2);
        // Without a scope every look-up compares the model; a traversal's
        // scope compares it at its first look-up.
        for (bool scoped : {false, true}) {
            bool hit = true;
            {
                std::optional<ChgMatrixCache::Scope> scope;
                if (scoped) scope.emplace(cache);
                cache.lookup(model.get(), 4, false, 2, x, 32, &hit);
                cache.lookup(model.get(), 4, false, 2, x, 32, &hit);
                ASSERT_TRUE(hit);
            }
            c.change(model.get());
            std::optional<ChgMatrixCache::Scope> scope;
            if (scoped) scope.emplace(cache);
            cache.lookup(model.get(), 4, false, 2, x, 32, &hit);
            EXPECT_FALSE(hit) << c.what << (scoped ? " in a new scope" : "");
            cache.lookup(model.get(), 4, false, 2, x, 32, &hit);
            EXPECT_TRUE(hit) << c.what;
        }
    }
}

TEST(ChgMatrixCache, EntriesAStepMayReadAreNotTakenForAnotherKey) {
    TestModel model;
    model.equalInput({0.25, 0.25, 0.25, 0.25});
    setChgMatrixFxns(model.get(), false);
    // Eight slots, one window of them for every key.
    for (uint32_t pin : {2u, 8u}) {
        ChgMatrixCache cache;
        cache.reset(8, 16, false, pin);
        std::vector<ChgMatrixCache::Entry*> entries;
        bool hit = true;
        for (int i = 0; i < 8; ++i) {
            const double x = 0.1 * (i + 1);
            entries.push_back(cache.lookup(model.get(), 4, false, 1, &x, 16, &hit));
            ASSERT_NE(entries.back(), nullptr);
            EXPECT_FALSE(hit);
        }
        const double ninth = 5.0;
        ChgMatrixCache::Entry* e = cache.lookup(model.get(), 4, false, 1, &ninth, 16, &hit);
        if (pin == 8) {
            // Every slot was read by the last eight look-ups.
            EXPECT_EQ(e, nullptr);
            continue;
        }
        // The least recently used slot goes: the first key's.
        EXPECT_EQ(e, entries[0]);
        const double first = 0.1, last = 0.8;
        cache.lookup(model.get(), 4, false, 1, &last, 16, &hit);
        EXPECT_TRUE(hit);
        cache.lookup(model.get(), 4, false, 1, &first, 16, &hit);
        EXPECT_FALSE(hit);
    }
}

} // namespace
