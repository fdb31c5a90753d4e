// Fixture of the tests of the main tree buffer: the five-taxon data set of
// the status tests loaded, its main buffer, and a tree of the five taxa.
#pragma once

#include "tests/src/common/data/status_fixture.h"

#include <cstring>
#include <string>

#include "src/common/app/general_commands.h"
#include "src/common/trees/maxtrees.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/trees/tree_settings.h"
#include "src/common/trees/tree_status.h"
#include "tests/src/common/trees/tree_test_support.h"
#include "zek/base/int_set.h"

namespace main_buffer_test {

using status_test::CapturedStdout;
using status_test::StatusTest;
using status_test::TypedAnswers;

constexpr const char* kFiveTaxa = "dimensions ntax=5 nchar=3;\nmatrix\n alpha 010\n beta 011\n gamma 110\n"
                                  " delta 111\n epsilon 000\n;\nend;\n";

class MainBufferTest : public StatusTest {
  protected:
    void SetUp() override {
        StatusTest::SetUp();
        setMaxtreesFixed(false);
        load(kFiveTaxa);
        tree_ = tree_test::newTree(5);
        tree_test::buildInto(tree_.get(), "((A,B),(C,(D,E)))", false);
    }
    void TearDown() override {
        tree_.reset();
        clearMemoryErrorStatus();
        setDefaultMode(0);
        StatusTest::TearDown();
    }
    static TreeBuf* main() { return data()->mainTreeBuf; }
    static uint32_t trees() { return numTreesInMainBuffer(nullptr); }
    // Stores copies of one tree without the duplicate test.
    void fill(uint32_t n) {
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_GT(putTree(tree_.get(), nullptr, 0), 0);
    }
    // Stores n different unrooted trees (at most 15), each named "tree<k>".
    void storeDistinct(uint32_t n) {
        RNGState rng = initRNG(4242, 0, 0, 0);
        tree_test::TreePtr t = tree_test::newTree(5);
        while (trees() < n) {
            tree_test::randomTree(t.get(), 5, false, &rng);
            putTree(t.get(), nullptr, 1);
        }
    }
    int set(const std::string& text) { return run(text, doSetCmd); }
    tree_test::TreePtr tree_;
};

} // namespace main_buffer_test
