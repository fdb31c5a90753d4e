// Fixture of the parsimony tests: a data block read into the active data
// set (the status fixture of the data tests), its parsimony preparation,
// and lengths of trees given as parent arrays over the packed nodes (node 0
// the ancestor, 1..n the taxa, n+1.. internal nodes).
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "src/common/data/char_types.h"
#include "src/common/data/user_types.h"
#include "src/common/parsimony/pars_data.h"
#include "src/common/parsimony/pars_length.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "tests/src/common/data/status_fixture.h"

namespace pars_test {

using status_test::gLines;

// The body of a DATA block of random DNA: rows drift from a common random
// ancestor (so the data hold structure), each cell replaced with probability
// 1/3 by a symbol drawn from `symbols`.  The same seed gives the same block.
inline std::string randomDna(uint32_t nTax, uint32_t nChar, uint32_t seed,
                             const char* symbols = "ACGTACGTRY?") {
    std::mt19937 rng(seed);
    const uint32_t nSymbols = uint32_t(std::char_traits<char>::length(symbols));
    std::string body = "dimensions ntax=" + std::to_string(nTax) + " nchar=" + std::to_string(nChar) +
                       "; format datatype=dna;\nmatrix\n";
    std::string ancestor(nChar, 'A');
    for (char& c : ancestor)
        c = "ACGT"[rng() % 4];
    for (uint32_t t = 0; t < nTax; t++) {
        std::string row = ancestor;
        for (char& c : row)
            if (rng() % 3 == 0) c = symbols[rng() % nSymbols];
        body += " t" + std::to_string(t) + " " + row + "\n";
    }
    return body + ";\nend;\n";
}

class ParsTest : public status_test::StatusTest {
  protected:
    void SetUp() override {
        StatusTest::SetUp();
        gParsPrepLevel = 3;
    }
    void TearDown() override {
        if (data() != nullptr) freeParsData(data());
        StatusTest::TearDown();
    }
    int ctype(const std::string& text) {
        return run(text, [] { return setCharTypes(nullptr, data(), false); });
    }
    int weights(const std::string& text) {
        return run(text, [] { return setCharWts(nullptr, data(), -1, false); });
    }
    // Loads the block and prepares it; false with the output when either fails.
    ::testing::AssertionResult prepare() {
        gParsPrepLevel = 3;
        gLines.clear();
        if (prepareParsimony(data()) != 0) return ::testing::AssertionFailure() << output();
        return ::testing::AssertionSuccess();
    }
    static ParsData* pd() { return data()->parsData; }

    // The length of a tree given by its parent array (-2 for nodes left out).
    static double length(const std::vector<int32_t>& parent, bool perChar = false) {
        ParsOpList ops{};
        EXPECT_EQ(opsFromParents(parent.data(), uint32_t(parent.size()), &ops), 0);
        const double len =
            calcLengthOfOps(data(), ops.ops, ops.nOps, ops.children, ops.connA, ops.connB, perChar);
        freeParsOpList(&ops);
        return len;
    }
    // The star tree of the n taxa: one internal node n+1 joining them all.
    static std::vector<int32_t> star(uint32_t n) {
        std::vector<int32_t> parent(2 * n + 1, -2);
        for (uint32_t t = 1; t <= n; t++)
            parent[t] = int32_t(n + 1);
        parent[n + 1] = -1;
        return parent;
    }
};

// Tests of step-matrix characters: user types defined by the UserType
// command, and the step-matrix and polymorphism settings put back after.
class StepMatrixFixture : public ParsTest {
  protected:
    int usertype(const std::string& text) {
        return run(text, [] { return doUsertypeCmd(); });
    }
    void TearDown() override {
        pars.stepMatrix = 2;
        pars.msTaxa = kMsTaxaUncertain;
        ParsTest::TearDown();
    }
};

// The data block of a NEXUS file (the text after its BEGIN DATA line), for load().
inline std::string dataBlockOfFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    std::string text;
    if (f == nullptr) return text;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    std::fclose(f);
    std::string lower = text;
    for (char& ch : lower)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    const size_t begin = lower.find("begin data;");
    return begin == std::string::npos ? std::string() : text.substr(begin + 11);
}

// The parent array of a tree written in parentheses, its tips named by the
// active data set's taxon labels; internal nodes are numbered from n+1 in
// the order their groups close, the outermost group is the root.
inline std::vector<int32_t> parentsFromNewick(const std::string& text) {
    const DataInfo* data = activeDataInfo();
    const uint32_t n = data->nActive;
    std::vector<int32_t> parent(2 * n + 1, -2);
    std::vector<std::vector<int32_t>> open;
    int32_t next = int32_t(n + 1);
    for (size_t i = 0; i < text.size();) {
        const char ch = text[i];
        if (ch == '(') {
            open.emplace_back();
            i++;
        } else if (ch == ')') {
            const int32_t node = next++;
            for (int32_t k : open.back())
                parent[size_t(k)] = node;
            open.pop_back();
            if (open.empty())
                parent[size_t(node)] = -1;
            else
                open.back().push_back(node);
            i++;
        } else if (ch == ',' || ch == ';' || std::isspace(static_cast<unsigned char>(ch))) {
            i++;
        } else {
            size_t j = i;
            while (j < text.size() && std::string("(),; ").find(text[j]) == std::string::npos)
                j++;
            std::string name = text.substr(i, j - i);
            for (char& c : name)
                if (c == '_') c = ' '; // labels keep blanks where the file has underscores
            int32_t tip = -1;
            for (uint32_t t = 0; t < n; t++)
                if (name == getTaxLabel(data, int(t))) tip = int32_t(t + 1);
            EXPECT_GE(tip, 0) << "no taxon " << name;
            if (tip >= 0 && !open.empty()) open.back().push_back(tip);
            i = j;
        }
    }
    return parent;
}

// A random binary tree on taxa 1..n, unrooted and drawn rooted at taxon r:
// r is the root with one child.  Built by joining random pairs of subtrees,
// with the last join hanging from r.
inline std::vector<int32_t> randomTree(uint32_t n, uint32_t r, uint64_t seed) {
    std::vector<int32_t> parent(2 * n + 1, -2);
    std::vector<int32_t> pool;
    for (uint32_t t = 1; t <= n; t++)
        if (t != r) pool.push_back(int32_t(t));
    uint64_t s = seed * 6364136223846793005ull + 1442695040888963407ull;
    auto next = [&s](size_t m) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return size_t((s >> 33) % m);
    };
    int32_t nextNode = int32_t(n + 1);
    while (pool.size() > 1) {
        size_t i = next(pool.size());
        int32_t a = pool[i];
        pool.erase(pool.begin() + long(i));
        size_t j = next(pool.size());
        int32_t b = pool[j];
        pool.erase(pool.begin() + long(j));
        parent[size_t(a)] = parent[size_t(b)] = nextNode;
        pool.push_back(nextNode++);
    }
    parent[size_t(pool[0])] = int32_t(r);
    parent[r] = -1;
    return parent;
}

// The same unrooted tree drawn rooted at taxon r2: the path from r2 up to
// the old root is reversed.
inline std::vector<int32_t> rerootAt(std::vector<int32_t> parent, uint32_t r2) {
    int32_t prev = -1, v = int32_t(r2);
    while (v != -1) {
        const int32_t up = parent[size_t(v)];
        parent[size_t(v)] = prev;
        prev = v;
        v = up;
    }
    // The old root (a tip) now hangs below its former child; a node left
    // with one child that is not the root would be a tip with a child,
    // which a tip never is here, so nothing else changes.
    return parent;
}

} // namespace pars_test
