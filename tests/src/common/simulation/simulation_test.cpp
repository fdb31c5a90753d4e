// Simulation blocks run through the command loop on in-memory texts, and the
// statistics of what they simulate against exact values: p-distances under
// JC, site-pattern frequencies of four taxa under GTR with gamma rates
// against the probabilities of the engine's rate matrix, gene-tree
// concordance on three species, the mean site rate, binary SNP coding, site
// models by blocks, and the results file against the printed table.  Every
// check uses a fixed seed; each tolerance is stated where it is used.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "src/common/app/command_loop.h"
#include "src/common/app/command_table.h"
#include "src/common/likelihood/lik_utils.h"
#include "src/common/data/partitions.h"
#include "src/common/simulation/simulation_block.h"
#include "src/common/data/engine_calls.h"
#include "zek/base/partition_list.h"
#include "zek/io/progress.h"
#include "tests/src/common/data/sets_test_fixture.h"
#include "zek/numeric/distributions.h"

namespace {

class SimulationTest : public sets_test::SetsTest {
  protected:
    void SetUp() override {
        SetsTest::SetUp();
        initVornCmdTable();
    }
    void TearDown() override {
        endSimulationBlockIfRunning();
        SetsTest::TearDown();
    }
    int commands(const std::string& text) { return run(doCmds, text); }
    static DataInfo* data() { return activeDataInfo(); }
    // The value printed after `label` the n-th time (from 0).
    static double printed(const std::string& label, int n = 0) {
        const std::string out = output();
        size_t at = 0;
        for (int k = 0; k <= n; ++k) {
            at = out.find(label, k == 0 ? 0 : at + 1);
            if (at == std::string::npos) return NAN;
        }
        return std::atof(out.c_str() + at + label.size());
    }
    static std::string column(uint32_t c) {
        std::string s;
        for (uint32_t t = 0; t < data()->nActive; ++t)
            s += char('0' + getXijRaw(data(), int(t), int(c)));
        return s;
    }
};

std::string taxa(int n) {
    std::string s = "set warnreset=no;\nbegin taxa; dimensions ntax=" + std::to_string(n) + "; taxlabels";
    for (int i = 0; i < n; ++i)
        s += " " + std::string(1, char('A' + i));
    return s + "; end;\n";
}

// P(t) = exp(Q t) for a 4 x 4 rate matrix, by scaling and squaring of the
// Taylor series (terms to 1e-17 relative).
using Mat4 = std::array<std::array<double, 4>, 4>;
Mat4 mul(const Mat4& a, const Mat4& b) {
    Mat4 c{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                c[i][j] += a[i][k] * b[k][j];
    return c;
}
Mat4 expm(const double* q, double t) {
    int squarings = 0;
    double scale = t;
    while (scale > 0.01) {
        scale /= 2;
        ++squarings;
    }
    Mat4 a{}, term{}, sum{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            a[i][j] = q[i * 4 + j] * scale;
            term[i][j] = sum[i][j] = i == j ? 1.0 : 0.0;
        }
    for (int k = 1; k < 20; ++k) {
        term = mul(term, a);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                term[i][j] /= k;
                sum[i][j] += term[i][j];
            }
    }
    for (int s = 0; s < squarings; ++s)
        sum = mul(sum, sum);
    return sum;
}

TEST_F(SimulationTest, JCPDistancesMatchTheirExpectation) {
    // A rooted three-taxon tree: path lengths A-B 0.3, A-C 0.45, B-C 0.55.
    ASSERT_EQ(commands(taxa(3) + "begin trees; tree t = [&R] ((A:0.1,B:0.2):0.05,C:0.3); end;\n"
                                 "begin dnasim;\n"
                                 "  simdata nchar=100000;\n"
                                 "  truetree source=memory treenum=1;\n"
                                 "  lset nst=1 basefreq=equal rates=equal;\n"
                                 "  beginsim nreps=1 seed=101 showmodel=no;\n"
                                 "  endsim;\n"
                                 "end;\n"),
              0)
        << output();
    ASSERT_EQ(data()->nchar, 100000u);
    const struct {
        int a, b;
        double d;
    } pairs[] = {{0, 1, 0.3}, {0, 2, 0.45}, {1, 2, 0.55}};
    for (const auto& p : pairs) {
        uint32_t differ = 0;
        for (uint32_t c = 0; c < data()->nchar; ++c)
            differ += getXijRaw(data(), p.a, int(c)) != getXijRaw(data(), p.b, int(c));
        const double observed = double(differ) / data()->nchar;
        const double expected = 0.75 * (1 - std::exp(-4 * p.d / 3));
        // The standard error is at most 0.0016 here: 4 of them.
        EXPECT_NEAR(observed, expected, 0.0064) << p.a << "-" << p.b;
    }
}

TEST_F(SimulationTest, FourTaxonGtrGammaPatternsFollowTheModel) {
    constexpr uint32_t kSites = 200000;
    const double pi[4] = {0.1, 0.2, 0.3, 0.4};
    const double r[6] = {1, 2, 0.5, 1, 3, 1};
    const double shape = 0.7;
    ASSERT_EQ(commands(taxa(4) + "begin trees; tree t = [&R] ((A:0.1,B:0.25):0.1,(C:0.15,D:0.05):0.2); end;\n"
                                 "begin dnasim;\n"
                                 "  simdata nchar=200000;\n"
                                 "  truetree source=memory treenum=1;\n"
                                 "  lset nst=6 rmatrix=(1 2 0.5 1 3) basefreq=(0.1 0.2 0.3 0.4) rates=gamma "
                                 "shape=0.7;\n"
                                 "  beginsim nreps=1 seed=77 showmodel=no;\n"
                                 "  endsim;\n"
                                 "end;\n"),
              0)
        << output();
    std::map<std::string, uint32_t> counts;
    for (uint32_t c = 0; c < kSites; ++c)
        ++counts[column(c)];
    // Exact probabilities from the engine's rate matrix, with the continuous
    // gamma of the simulator integrated over 2000 equal-probability rates
    // (their quantile midpoints).
    double q[16];
    makeQfromRPi(4, r, false, pi, q);
    constexpr int kRates = 2000;
    std::vector<double> rates(kRates);
    for (int k = 0; k < kRates; ++k)
        rates[k] = ppChi2((k + 0.5) / kRates, 2 * shape, std::lgamma(shape), nullptr) / (2 * shape);
    std::vector<double> prob(256, 0.0);
    for (double rate : rates) {
        const Mat4 pA = expm(q, 0.1 * rate), pB = expm(q, 0.25 * rate), pAB = expm(q, 0.1 * rate);
        const Mat4 pC = expm(q, 0.15 * rate), pD = expm(q, 0.05 * rate), pCD = expm(q, 0.2 * rate);
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b)
                for (int cc = 0; cc < 4; ++cc)
                    for (int d = 0; d < 4; ++d) {
                        double total = 0;
                        for (int root = 0; root < 4; ++root) {
                            double left = 0, right = 0;
                            for (int x = 0; x < 4; ++x)
                                left += pAB[root][x] * pA[x][a] * pB[x][b];
                            for (int y = 0; y < 4; ++y)
                                right += pCD[root][y] * pC[y][cc] * pD[y][d];
                            total += pi[root] * left * right;
                        }
                        prob[size_t(((a * 4 + b) * 4 + cc) * 4 + d)] += total / kRates;
                    }
    }
    double sum = 0;
    for (double p : prob)
        sum += p;
    EXPECT_NEAR(sum, 1.0, 1e-9);
    // Chi-square over the patterns expected at least 5 times, the rest pooled.
    double chi2 = 0, pooledExpected = 0, pooledObserved = 0;
    uint32_t bins = 0;
    for (int p = 0; p < 256; ++p) {
        const std::string key = {char('0' + p / 64), char('0' + p / 16 % 4), char('0' + p / 4 % 4),
                                 char('0' + p % 4)};
        const double expected = prob[size_t(p)] * kSites;
        const double observed = counts.count(key) ? counts[key] : 0;
        if (expected < 5) {
            pooledExpected += expected;
            pooledObserved += observed;
            continue;
        }
        chi2 += (observed - expected) * (observed - expected) / expected;
        ++bins;
    }
    if (pooledExpected > 0) {
        chi2 += (pooledObserved - pooledExpected) * (pooledObserved - pooledExpected) / pooledExpected;
        ++bins;
    }
    // Fails one seed in 1000 when the simulator is right; a wrong frequency,
    // rate matrix or gamma scale gives P values below 1e-10 at this size.
    EXPECT_GT(chiSquaredPvalue(chi2, bins - 1), 0.001) << "chi2 " << chi2 << " on " << bins - 1 << " df";
}

TEST_F(SimulationTest, GeneTreesMatchTheSpeciesTreeAtOneMinusTwoThirdsExpMinusT) {
    // A rooted three-taxon gene tree, and an unrooted four-taxon one whatever
    // the rooting, matches the species tree with probability 1 - 2/3 e^-d, d
    // the internal branch in coalescent units.  Three taxa: T = 0.5 written
    // in 2N and in N generations (N generations are half a coalescent unit
    // each), and in substitutions per site (0.01 / (2 Ne mu) = 0.5 with Ne
    // 1e6, mu 1e-8).  Four taxa: 0.3 + 0.2 on the balanced tree, the branch
    // above (A,B) on the caterpillar.
    const std::string threeTrees = "tree a = [&R] ((A:1,B:1):0.5,C:1.5);\n"
                                   "tree b = [&R] ((A:2,B:2):1,C:3);\n"
                                   "tree c = [&R] ((A:0.02,B:0.02):0.01,C:0.03);";
    const char* const rooted = "Number of rooted gene trees matching species tree = ";
    const char* const unrooted = "Percentage of unrooted gene trees matching species tree = ";
    const struct {
        int ntax;
        std::string trees;
        const char* truetree;
        const char* matchLine;
        double matchScale; // the printed figure for all trees matching
    } cases[] = {
        {3, threeTrees, "source=memory mscoalescent showdiscordance units=2Ngen treenum=1", rooted, 20000},
        {3, threeTrees, "source=memory mscoalescent showdiscordance units=Ngen treenum=2", rooted, 20000},
        {3, threeTrees,
         "source=memory mscoalescent showdiscordance units=substPerSite Ne=1e6 mu=1e-8 treenum=3", rooted,
         20000},
        {4, "tree s = [&R] ((A:1,B:1):0.3,(C:1.1,D:1.1):0.2);",
         "source=memory treenum=1 mscoalescent units=2Ngen showdiscordance seed=9", unrooted, 100},
        {4, "tree s = [&R] (((A:1,B:1):0.5,C:1.5):0.7,D:2.2);",
         "source=memory treenum=1 mscoalescent units=2Ngen showdiscordance seed=9", unrooted, 100},
    };
    for (const auto& c : cases) {
        clearOutput();
        ASSERT_EQ(commands(taxa(c.ntax) + "begin trees; " + c.trees +
                           " end;\n"
                           "begin dnasim;\n"
                           "  simdata multilocus nloci=20000 nsitesperlocus=1;\n"
                           "  truetree " +
                           c.truetree +
                           ";\n"
                           "  lset nst=1 basefreq=equal rates=equal;\n"
                           "  beginsim nreps=1 seed=5 showmodel=no;\n"
                           "  endsim;\n"
                           "end;\n"),
                  0)
            << output();
        EXPECT_EQ(printed("Total number of gene trees simulated = "), 20000);
        const double matching = printed(c.matchLine) / c.matchScale;
        // Standard error 0.0035: 4 of them.
        EXPECT_NEAR(matching, 1 - 2.0 / 3 * std::exp(-0.5), 0.014) << c.trees << "\n" << c.truetree;
    }
}

TEST_F(SimulationTest, SiteRatesHaveMeanOneAndInvariableSitesKeepTheRootState) {
    // Gamma with invariable sites, and invariable sites alone (rates 0 and 2).
    for (const char* rates : {"rates=gamma shape=0.5 pinvar=0.3", "rates=equal pinvar=0.5"}) {
        clearOutput();
        ASSERT_EQ(commands(taxa(4) +
                           "begin trees; tree t = [&R] ((A:0.5,B:0.5):0.5,(C:0.5,D:0.5):0.5); end;\n"
                           "begin dnasim;\n"
                           "  simdata nchar=50000;\n"
                           "  truetree source=memory treenum=1;\n"
                           "  lset nst=1 basefreq=equal " +
                           std::string(rates) +
                           ";\n"
                           "  beginsim nreps=1 seed=31 showmodel=no;\n"
                           "  endsim;\n"
                           "end;\n"),
                  0)
            << output();
        // Standard errors 0.008 and 0.0045: 4 of them.
        EXPECT_NEAR(printed("Mean rate for simulated sites = "), 1.0, 0.032) << rates;
        uint32_t constant = 0;
        for (uint32_t c = 0; c < data()->nchar; ++c) {
            const std::string s = column(c);
            constant += s.find_first_not_of(s[0]) == std::string::npos;
        }
        // Invariable sites (30% or 50%) are constant, and some variable ones.
        const double minimum = std::string(rates).find("0.3") != std::string::npos ? 0.3 : 0.5;
        EXPECT_GT(double(constant) / data()->nchar, minimum - 0.01) << rates;
    }
}

TEST_F(SimulationTest, BinarySnpsAreZeroOneWithBothStates) {
    ASSERT_EQ(commands(taxa(5) + "begin trees; tree t = [&R] (((A:1,B:1):1,C:2):1,(D:1,E:1):2); end;\n"
                                 "begin dnasim;\n"
                                 "  simdata multilocus nloci=300 nsitesperlocus=1 snpmode=binary;\n"
                                 "  truetree source=memory treenum=1 mscoalescent Ne=1000 mu=1e-6;\n"
                                 "  lset nst=1 basefreq=equal rates=equal;\n"
                                 "  beginsim nreps=1 seed=8 showmodel=no;\n"
                                 "  endsim;\n"
                                 "end;\n"),
              0)
        << output();
    ASSERT_EQ(data()->nchar, 300u);
    EXPECT_STREQ(data()->symbols, "01");
    for (uint32_t c = 0; c < data()->nchar; ++c) {
        const std::string s = column(c);
        EXPECT_EQ(s.find_first_not_of("01"), std::string::npos) << c << " " << s;
        EXPECT_NE(s.find('0'), std::string::npos) << c;
        EXPECT_NE(s.find('1'), std::string::npos) << c;
    }
}

TEST_F(SimulationTest, SiteModelsTakeConsecutiveBlocksByWeight) {
    // Two models whose root states are almost always A and almost always T,
    // on a tree so short that columns stay constant: sites 1-25 and 26-100.
    ASSERT_EQ(commands(taxa(4) +
                       "begin trees; tree t = [&R] ((A:0.001,B:0.001):0.001,(C:0.001,D:0.001):0.001); "
                       "end;\n"
                       "begin dnasim;\n"
                       "  simdata nchar=100;\n"
                       "  truetree source=memory treenum=1;\n"
                       "  lset nst=1 basefreq=(0.997 0.001 0.001 0.001) rates=equal model=mostlyA;\n"
                       "  lset nst=1 basefreq=(0.001 0.001 0.001 0.997) rates=equal model=mostlyT;\n"
                       "  sitemodels mostlyA:1 mostlyT:3;\n"
                       "  beginsim nreps=1 seed=3 showmodel=no;\n"
                       "  endsim;\n"
                       "end;\n"),
              0)
        << output();
    uint32_t wrong = 0;
    for (uint32_t c = 0; c < 100; ++c)
        wrong += column(c) != (c < 25 ? "0000" : "3333");
    // About 0.3% of the columns start from another state.
    EXPECT_LE(wrong, 3u);
}

TEST_F(SimulationTest, TheResultsFileMeansAreThePrintedTable) {
    char path[] = "/tmp/vorn-sim-results-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_EQ(commands(taxa(6) +
                       "begin trees; tree t = [&R] (((A:0.1,B:0.1):0.02,C:0.12):0.05,((D:0.05,E:0.05):"
                       "0.01,F:0.06):0.11); end;\n"
                       "begin dnasim;\n"
                       "  simdata nchar=(40 80);\n"
                       "  truetree source=memory treenum=1;\n"
                       "  lset nst=1 basefreq=equal rates=equal;\n"
                       "  beginsim nreps=20 seed=12 monitor=no showmodel=no resultsfile=(name=" +
                       std::string(path) +
                       " replace);\n"
                       "    hsearch;\n"
                       "    tally hs;\n"
                       "    set criterion=distance;\n"
                       "    nj;\n"
                       "    tally nj;\n"
                       "    set criterion=parsimony;\n"
                       "  endsim;\n"
                       "end;\n"),
              0)
        << output();
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "Length\tRep\ths_Ntrees\ths_correct\ths_P\tnj_Ntrees\tnj_correct\tnj_P");
    // Per cell: the sums of the rows and the means row.
    std::map<std::string, std::array<double, 6>> sums, means;
    int rows = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string length, rep;
        fields >> length >> rep;
        std::array<double, 6> v{};
        for (double& x : v)
            fields >> x;
        if (rep == "means") {
            means[length] = v;
        } else {
            ++rows;
            for (int k = 0; k < 6; ++k)
                sums[length][size_t(k)] += v[size_t(k)];
        }
    }
    EXPECT_EQ(rows, 40);
    ASSERT_EQ(means.size(), 2u);
    const std::string out = output();
    for (const auto& [length, m] : means) {
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(m[size_t(k)], sums[length][size_t(k)] / 20, 1e-5) << length << " " << k;
        // The table prints the correct-tree and proportion means at 4 decimals.
        char row[128];
        std::snprintf(row, sizeof row, "%12s%12s%16.4f%16.4f\n", length.c_str(), "hs", m[1], m[2]);
        EXPECT_NE(out.find(row), std::string::npos) << row << out;
        std::snprintf(row, sizeof row, "%12s%12s%16.4f%16.4f\n", "", "nj", m[4], m[5]);
        EXPECT_NE(out.find(row), std::string::npos) << row << out;
    }
    std::remove(path);
}

TEST_F(SimulationTest, DiscreteModeTunesIrreversibleCharactersAndKeepsOnlyAcceptableOnes) {
    // On ((A:1,B:1):1,(C:1,D:1):1) an irreversible 0->1 character at rate r
    // makes (1 - x)(2 + 4x) changes in expectation, x = e^-r: one change at
    // x = (1 + sqrt 5) / 4, r = 0.2119.  Accepted characters have two tips in
    // each state and two changed branches.
    const double tuned = -std::log((1 + std::sqrt(5.0)) / 4);
    struct Case {
        const char* freqs;
        bool irreversible;
    };
    // The two-state model reads the first two of the values given: 0 and
    // 0.5 are frequencies 0 and 1.
    for (const Case& c : {Case{"(0 0.5 0.25)", true}, Case{"equal", false}}) {
        SCOPED_TRACE(c.freqs);
        ASSERT_EQ(commands(taxa(4) +
                           "begin trees; tree t = [&R] ((A:1,B:1):1,(C:1,D:1):1); end;\n"
                           "begin twostatesim;\n"
                           "  simdata nchar=200;\n"
                           "  truetree source=memory treenum=1;\n"
                           "  lset genfreq=" +
                           c.freqs +
                           " rates=equal;\n"
                           "  beginsim nreps=1 seed=5 showmodel=no discretemode;\n"
                           "  endsim;\n"
                           "end;\n"),
                  0)
            << output();
        ASSERT_EQ(data()->nchar, 200u);
        EXPECT_EQ(std::isnan(printed("Tuned rate for 1 expected changes = ")), !c.irreversible) << output();
        if (c.irreversible) {
            EXPECT_NEAR(printed("Tuned rate for 1 expected changes = "), tuned, 1e-5);
            const std::string out = output();
            const size_t at = out.find("Number of expected changes for rate ");
            ASSERT_NE(at, std::string::npos) << out;
            EXPECT_NEAR(std::atof(out.c_str() + out.find(" = ", at) + 3), 1.0, 1e-6) << out;
        }
        for (uint32_t k = 0; k < data()->nchar; ++k) {
            const std::string col = column(k);
            EXPECT_GE(std::count(col.begin(), col.end(), '0'), 2) << k << " " << col;
            EXPECT_GE(std::count(col.begin(), col.end(), '1'), 2) << k << " " << col;
        }
        EXPECT_GE(printed("Mean number of changes over characters = "), 2.0) << output();
        EXPECT_GT(printed("    too few changes  = "), 0) << output();
        EXPECT_FALSE(std::isnan(printed("    too few 1 states = "))) << output();
        clearOutput();
    }
}

TEST_F(SimulationTest, MultilocusReplicatesLeaveTheLociPartitionAndAdvanceTheProgress) {
    // Cells of 2 and then 3 loci of 4 sites, two replicates each.
    ASSERT_EQ(commands(taxa(4) + "begin trees; tree t = [&R] ((A:0.1,B:0.1):0.1,(C:0.1,D:0.1):0.1); end;\n"
                                 "begin dnasim;\n"
                                 "  simdata multilocus nloci=(2 3) nsitesperlocus=4;\n"
                                 "  truetree source=memory treenum=1 mscoalescent Ne=1000 mu=1e-6 seed=3;\n"
                                 "  lset nst=1 basefreq=equal rates=equal;\n"
                                 "  beginsim nreps=2 seed=2 showmodel=no;\n"
                                 "  endsim;\n"),
              0)
        << output();
    const ProgData* progress = getSimulationProgress();
    ASSERT_NE(progress, nullptr);
    EXPECT_STREQ(getProgressTitle(progress), "Simulation progress");
    EXPECT_EQ(getMaxProgress(progress), 4);
    EXPECT_EQ(getProgressValue(progress), 4);
    NexObj* loci = findMatchingCharPartition("simloci");
    ASSERT_NE(loci, nullptr);
    const SetPtn* ptn = getNexPtn(loci);
    ASSERT_EQ(numPtnSubsets(ptn), 3u);
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(std::string(getPtnSubsetName(ptn, k)), "locus" + std::to_string(k + 1));
        std::vector<int32_t> members;
        for (int32_t c = firstItemInPtnList(ptn->members, k); c >= 0; c = nextItemInPtnList(ptn->members, c))
            members.push_back(c);
        EXPECT_EQ(members, (std::vector<int32_t>{int32_t(4 * k), int32_t(4 * k + 1), int32_t(4 * k + 2),
                                                 int32_t(4 * k + 3)}));
    }
}

TEST_F(SimulationTest, TheBlockEndsWithItsInputAndAStopLeavesNoCharacters) {
    // A file that ends inside the block closes it, without the table.
    ASSERT_EQ(commands(taxa(4) + "begin trees; tree t = [&R] ((A:0.1,B:0.1):0.1,(C:0.1,D:0.1):0.1); end;\n"
                                 "begin dnasim;\n"
                                 "  simdata nchar=10;\n"
                                 "  truetree source=memory treenum=1;\n"
                                 "  lset nst=1 basefreq=equal;\n"
                                 "  beginsim nreps=2 seed=1 showmodel=no;\n"
                                 "    tally;\n"),
              1)
        << output();
    EXPECT_FALSE(inSimulationBlock());
    EXPECT_NE(output().find("No 'EndSim' command was found."), std::string::npos) << output();
    EXPECT_EQ(output().find("Simulation accuracy results"), std::string::npos) << output();
}

} // namespace
