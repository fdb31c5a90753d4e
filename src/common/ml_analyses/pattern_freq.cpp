/*
 * Tabulates site patterns and compares observed frequencies with those a likelihood model predicts
 * on a tree. doPatternFreqCmd counts the stored patterns, while doPatFitTest sets up a likelihood
 * run and tests the listed trees one by one. With pooling, patterns are grouped by Fitch length
 * and by the set of states seen: kochHolder builds the probabilities from the tips to the root,
 * and addQprobs sums them into classes. Without pooling, all 256 patterns of four taxa are
 * evaluated separately. A tree is scored first and then held at a tip, because both Fitch walks
 * treat the root as one of the taxa.
 */
#include "src/common/ml_analyses/pattern_freq.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "src/common/data/char_status.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_prep.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/raw_patterns.h"
#include "src/common/data/site_patterns.h"
#include "src/common/likelihood/likelihood_data.h"
#include "src/common/likelihood/ml_condlike.h"
#include "src/common/likelihood/ml_eval.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/site_likes.h"
#include "src/common/likelihood/transition_probs.h"
#include "src/common/likelihood/tree_likelihood.h"
#include "src/common/ml_analyses/ml_command_settings.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_list.h"
#include "src/common/parsimony/pscores_command.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/trees/tree_restructure.h"
#include "src/common/data/engine_calls.h"
#include "src/common/likelihood/model_group.h"
#include "src/common/ml_analyses/ml_settings_display.h"
#include "zek/base/int_set.h"
#include "zek/base/time_info.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/user_activity.h"

namespace {

// Table index of (length j, observed set k, Fitch set S, state x).
inline size_t khIndex(uint32_t j, uint32_t k, uint32_t S, uint32_t x) {
    // The state varies fastest, so the values of one (j, k, S) are adjacent and can be reached
    // through a pointer to state 0, as messages and combine do. The index of length maxLen + 1
    // with zeros elsewhere is also the table size for lengths 0 to maxLen.
    return ((size_t(j) * kPatFitSets + k) * kPatFitSets + S) * kPatFitMaxStates + x;
}

// The entries of a node's table that are not 0, with the message to the
// node's parent through the node's edge: m[x] = sum_y P[x][y] T(j, k, S, y).
struct KHEntry {
    // k and S carry one bit for each state, so 5 means states 0 and 2. S is a nonempty subset of
    // k.
    uint32_t j, k, S;
    double m[kPatFitMaxStates];
};

std::vector<KHEntry> messages(const std::vector<double>& table, uint32_t maxLen, const double* P) {
    std::vector<KHEntry> out;
    // The inner loop visits the nonempty subsets of k in falling order: k = 5 gives S = 5, 4, 1.
    // Other values of S cannot occur, since a Fitch set holds nothing that was not observed.
    for (uint32_t j = 0; j <= maxLen; ++j)
        for (uint32_t k = 1; k < kPatFitSets; ++k)
            for (uint32_t S = k; S != 0; S = (S - 1) & k) {
                const double* t = &table[khIndex(j, k, S, 0)];
                // Entries that are zero for all states are left out, which keeps the pairwise loop
                // in combine short.
                if (t[0] == 0.0 && t[1] == 0.0 && t[2] == 0.0 && t[3] == 0.0) continue;
                KHEntry e{j, k, S, {0, 0, 0, 0}};
                // Without a matrix the identity is used and the values pass through unchanged;
                // kochHolder needs that at the root.
                for (uint32_t x = 0; x < kPatFitMaxStates; ++x)
                    for (uint32_t y = 0; y < kPatFitMaxStates; ++y)
                        e.m[x] += (P != nullptr ? P[x * kPatFitMaxStates + y] : double(x == y)) * t[y];
                out.push_back(e);
            }
    return out;
}

// Fitch's rule on two classes into the parent's table.
void combine(const std::vector<KHEntry>& a, const std::vector<KHEntry>& b, uint32_t maxLen,
             std::vector<double>* out) {
    // The output is resized and zeroed, so whatever the vector held before is lost.
    out->assign(khIndex(maxLen + 1, 0, 0, 0), 0.0);
    for (const KHEntry& ea : a)
        for (const KHEntry& eb : b) {
            // Sets that overlap keep their intersection at no cost. Disjoint sets are united and
            // add a step: S = 1 and S = 2 give S = 3 and a length one greater than the sum. The
            // observed set is the union in either case.
            const uint32_t I = ea.S & eb.S;
            const uint32_t S = I != 0 ? I : (ea.S | eb.S);
            const uint32_t j = ea.j + eb.j + (I != 0 ? 0 : 1);
            // Longer classes are dropped, not folded into the last one, so maxLen must be the
            // greatest length the tree can have if the probabilities are to add up to 1.
            if (j > maxLen) continue;
            double* t = &(*out)[khIndex(j, ea.k | eb.k, S, 0)];
            // Given the state x at the parent, the two subtrees are independent, so their messages
            // multiply. Several pairs can lead to the same class, hence the sum.
            for (uint32_t x = 0; x < kPatFitMaxStates; ++x)
                t[x] += ea.m[x] * eb.m[x];
        }
}

void edgeMatrix(const Model* model, double t, double* P) {
    // calcChgMatrix writes through row pointers, while messages reads one flat array. The pointers
    // make both see the same storage, with the parent's state as the row.
    double* rows[kPatFitMaxStates];
    for (uint32_t i = 0; i < kPatFitMaxStates; ++i)
        rows[i] = P + i * kPatFitMaxStates;
    calcChgMatrix(nullptr, model, t, false, kPatFitMaxStates, rows);
}

const char* kAllowedRefusal =
    "Pattern-fit test is not allowed when missing data and/or ambiguities are present.\tYou "
    "can use the predefined 'missAmbig' character-set to exclude these characters.";

// The tree held at a tip, as the engine scores it.
void holdAtTip(Tree* tree) {
    // A root that points into the tip array is already a taxon, and nothing needs to be done.
    if (tree->root >= tree->tips && tree->root < tree->tips + tree->nTips) return;
    if (ModelGroup* group = getActiveMLGroup(); group != nullptr && group->claPool != nullptr)
        resetCLAs(group, tree, true);
    // Moving the root changes which node is above which, so the traversal order is rebuilt
    // afterwards for the walks that follow seqTail and prev.
    derootTree(tree, nullptr, 1);
    setTraversalSeq(tree);
}

// The observed classes and the pooled table.
int compareObsExpFreqsWithPooling(Tree* tree, PatFitClasses* classes, uint32_t maxLen, const Model* model) {
    // classes->expected must already have been filled by expectedClasses for this same tree; the
    // observed half is counted here.
    const ModelGroup* group = getActiveMLGroup();
    const CompressedPatterns* cp = group->patterns->cpats;
    const uint32_t m = classes->m;
    // The same classes object serves all listed trees, so counts from the tree before have to be
    // cleared.
    std::fill(classes->observed.begin(), classes->observed.end(), 0.0);
    std::vector<uint64_t> masks(size_t(std::max<int32_t>(cp->ntax, 1)));
    double N = 0.0;
    for (uint32_t p = 0; p < cp->nPatterns; ++p) {
        // The masks are stored by taxon row, and fitchLengthOfColumn looks them up by tip number,
        // so the two numberings must agree.
        for (int32_t t = 0; t < cp->ntax; ++t)
            masks[size_t(t)] = cp->codeMasks[cp->taxRows[t][p]];
        uint64_t K = 0;
        const uint32_t len = fitchLengthOfColumn(tree, masks.data(), &K);
        // Lengths above m go into class m: with m = 3, a column of 5 steps is counted under 3.
        classes->obs(std::min(len, m), uint32_t(K & 15)) += cp->patWeights[p];
        N += cp->patWeights[p];
    }
    myprintf("\n%10s%10s%14s%14s%14s%14s\n", "parsimony", "included", "pattern", "observed", "expected",
             "cumulative");
    myprintf("%10s%10s%14s%14s%14s%14s\n", "steps", "states", "probability", "frequency", "frequency",
             "probability");
    tableLine(INT_MAX, 0);
    double cumulative = 0.0, sumP = 0.0, sumObs = 0.0, sumExp = 0.0;
    for (uint32_t i = 0; i <= m; ++i) {
        bool first = true;
        for (uint32_t K = 1; K < kPatFitSets; ++K) {
            const double p = classes->exp(i, K);
            // A class with zero expected probability gets no row and adds nothing to the totals.
            if (p == 0.0) continue;
            if (first) {
                // The last row is a pooled one when m lies below the greatest possible length.
                // With m = 3 its label is ">2", that is, three steps or more.
                if (i == m && m < maxLen) {
                    char label[16];
                    std::snprintf(label, sizeof label, ">%d", int(m) - 1);
                    myprintf("%10s", label);
                } else {
                    myprintf("%10d", int(i));
                }
            } else {
                myprintf("\n%10s", "");
            }
            first = false;
            char set[kPatFitMaxStates + 1];
            // Each state keeps its own position, so with the symbols ACGT the set 5 is printed as
            // "A G ".
            for (uint32_t s = 0; s < kPatFitMaxStates; ++s)
                set[s] = (K >> s) & 1 ? model->symbols[s] : ' ';
            set[kPatFitMaxStates] = '\0';
            const double obs = classes->obs(i, K);
            myprintf("%10s%14.8f%14.3f%14.3f", set, p, obs, p * N);
            cumulative += p;
            sumP += p;
            sumObs += obs;
            sumExp += p * N;
        }
        // The running total is printed on the last row of a length, which also ends that line. It
        // therefore covers all classes up to and including this length.
        if (!first) myprintf("%14.8f\n", cumulative);
    }
    tableLine(INT_MAX, 0);
    myprintf("%10s%10s%14.8f%14.3f%14.3f%14.8f\n", "Total", "-", sumP, sumObs, sumExp, 1.0);
    myprintf("\n");
    return 0;
}

// The probability of every possible pattern of the four taxa.
int compareObsExpFreqs(Tree* tree, DataInfo* data) {
    ModelGroup* group = getActiveMLGroup();
    const CompressedPatterns* cp = group->patterns->cpats;
    // The four taxa in order, and each observed column by its states.
    std::vector<int32_t> taxa;
    // The caller lets this function run with exactly four active taxa, so these are taxa 0 to 3.
    for (uint32_t t = 0; t < data->nActive && taxa.size() < 4; ++t)
        taxa.push_back(int32_t(t));
    std::vector<double> observed(256, 0.0);
    double N = 0.0;
    for (uint32_t p = 0; p < cp->nPatterns; ++p) {
        uint32_t b = 0;
        bool single = true;
        for (int32_t t : taxa) {
            const uint8_t code = cp->taxRows[t][p];
            // A code beyond the single states disqualifies the column: it still counts in N but in
            // no pattern. The index b could then be out of range, and it is used just when all
            // codes were single states.
            single = single && code < kPatFitMaxStates;
            // The states form a base-4 number with the first taxon in the highest place: codes 0,
            // 1, 2, 3 give 27.
            b = b * 4 + code;
        }
        if (single) observed[b] += cp->patWeights[p];
        N += cp->patWeights[p];
    }
    myprintf("\nProbabilities of all possible patterns:\n\n");
    myprintf("                    pattern     observed         expected\n");
    myprintf("   num pattern  probability    frequency        frequency\n");
    tableLine(INT_MAX, 0);
    // Rows outside the four taxa keep all bits set, which leaves their state open.
    std::vector<uint64_t> masks(size_t(std::max<int32_t>(cp->ntax, 1)), ~uint64_t(0));
    double sumP = 0.0, sumObs = 0.0, sumExp = 0.0;
    const char* letters = "ACGT";
    for (uint32_t b = 0; b < 256; ++b) {
        // Takes the base-4 number apart again: 27 gives states 0, 1, 2, 3, printed as number 28
        // with pattern ACGT.
        const uint32_t s[4] = {b >> 6, (b >> 4) & 3, (b >> 2) & 3, b & 3};
        for (size_t i = 0; i < taxa.size(); ++i)
            masks[size_t(taxa[i])] = uint64_t(1) << s[i];
        const double negLnL = columnNegLnL(group, tree, masks.data());
        // A score at or above kLScoreZeroLike stands for a likelihood of zero, so it is turned
        // into probability 0 directly.
        const double P = negLnL >= kLScoreZeroLike ? 0.0 : std::exp(-negLnL);
        myprintf("%6d    %c%c%c%c%13.6f%13g%17.3f\n", int(b + 1), letters[s[0]], letters[s[1]], letters[s[2]],
                 letters[s[3]], P, observed[b], N * P);
        sumP += P;
        sumObs += observed[b];
        sumExp += N * P;
        // Checked after every pattern, as each one costs a likelihood evaluation. The value 2
        // tells the caller that the user stopped the work.
        if (getAbortedStatus()) return 2;
    }
    tableLine(INT_MAX, 0);
    myprintf("%27.6f%13.9g%17.3f\n", sumP, sumObs, double(int64_t(sumExp + 0.5)));
    myprintf("\n");
    return 0;
}

} // namespace

// ---- Koch-Holder ------------------------------------------------------------------------

int kochHolder(Tree* tree, const Model* model, uint32_t maxLen, std::vector<double>* rootTable, double rate) {
    // A node's table gives, for every state at the node, the probability that the tips below it
    // show a certain length, observed set and Fitch set. The root must be a tip and inner nodes
    // must have two children, since just the first two are read. The result is 0, or 1 when the
    // user aborts.
    checkTraversalSeq(tree);
    std::vector<std::vector<double>> tables(tree->capacityNodes);
    std::vector<double> tipTable(khIndex(maxLen + 1, 0, 0, 0), 0.0);
    // A tip in state s has length 0 and s as both its sets, with probability 1 if the node is in
    // that state. One table covers all four possibilities, so it can be shared by all tips.
    for (uint32_t s = 0; s < kPatFitMaxStates; ++s)
        tipTable[khIndex(0, 1u << s, 1u << s, s)] = 1.0;
    double P[kPatFitMaxStates * kPatFitMaxStates];
    auto tableOf = [&](const TreeNode* v) -> const std::vector<double>& {
        return v->firstChild == nullptr ? tipTable : tables[size_t(v - tree->nodes)];
    };
    TreeNode* R = tree->root->firstChild;
    // The walk has to reach both children before their parent, because the parent's table is made
    // from theirs.
    for (TreeNode* v = tree->seqTail; v != nullptr && v != tree->root; v = v->prev) {
        if (v->firstChild == nullptr) continue;
        TreeNode* A = v->firstChild;
        TreeNode* B = A->nextSib != nullptr ? A->nextSib : A;
        // The subset's relative rate stretches the branch, so a rate of 2 on a length of 0.1 uses
        // the matrix for 0.2.
        edgeMatrix(model, rate * getBranchLen(A), P);
        const std::vector<KHEntry> ma = messages(tableOf(A), maxLen, P);
        edgeMatrix(model, rate * getBranchLen(B), P);
        const std::vector<KHEntry> mb = messages(tableOf(B), maxLen, P);
        combine(ma, mb, maxLen, &tables[size_t(v - tree->nodes)]);
        // Swapping with an empty vector releases the memory, which clear would keep. The
        // children's tables are not needed once the parent's is built.
        for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib)
            std::vector<double>().swap(tables[size_t(c - tree->nodes)]);
        if (getAbortedStatus()) return 1;
    }
    // The root tip joins R through R's edge; R's own table enters as it is.
    edgeMatrix(model, rate * getBranchLen(R), P);
    // Passing P here as well would count the edge twice. The states of the root table are thus
    // those at R, and addQprobs weights them with the model's frequencies.
    const std::vector<KHEntry> mr = messages(tableOf(R), maxLen, nullptr);
    const std::vector<KHEntry> mt = messages(tipTable, maxLen, P);
    combine(mr, mt, maxLen, rootTable);
    return 0;
}

void marginalizeQprobs(const std::vector<double>& rootTable, uint32_t maxLen, const Model* model,
                       PatFitClasses* classes) {
    // Clears the expected classes and adds one model at full share. With several models
    // expectedClasses does the clearing once itself and calls addQprobs for each, so that the
    // contributions build up.
    myprintf("\nMarginalized site-pattern probabilities\n\n");
    classes->expected.assign(size_t(classes->m + 1) * kPatFitSets, 0.0);
    addQprobs(rootTable, maxLen, model, 1.0, classes);
}

void addQprobs(const std::vector<double>& rootTable, uint32_t maxLen, const Model* model, double share,
               PatFitClasses* classes) {
    const uint32_t m = classes->m;
    for (uint32_t j = 0; j <= maxLen; ++j)
        for (uint32_t k = 1; k < kPatFitSets; ++k) {
            // A class is defined by length and observed set alone, so the Fitch set and the state
            // at the root are summed out, the state weighted by its frequency.
            double sum = 0.0;
            for (uint32_t S = k; S != 0; S = (S - 1) & k)
                for (uint32_t x = 0; x < kPatFitMaxStates; ++x)
                    sum += model->pi[x] * rootTable[khIndex(j, k, S, x)];
            // Lengths above m fall into class m: with m = 2 and maxLen = 3, lengths 2 and 3 share
            // a row. This matches the folding of the observed counts.
            classes->exp(std::min(j, m), k) += share * sum;
        }
}

uint32_t fitchLengthOfColumn(Tree* tree, const uint64_t* tipMasks, uint64_t* states) {
    // Applies the same rule as combine, but to one actual column. With root mask 1 and the subtree
    // ((2,2),4), the inner sets are 2 and then 6 with one step; the root tip does not overlap 6
    // and adds another, so the length is 2 and the states are 7.
    checkTraversalSeq(tree);
    std::vector<uint64_t> sets(tree->capacityNodes, 0);
    uint32_t length = 0;
    uint64_t all = 0;
    auto setOf = [&](const TreeNode* v) { return sets[size_t(v - tree->nodes)]; };
    for (TreeNode* v = tree->seqTail; v != nullptr && v != tree->root; v = v->prev) {
        uint64_t& s = sets[size_t(v - tree->nodes)];
        if (v->firstChild == nullptr) {
            s = tipMasks[v->number];
            all |= s;
            continue;
        }
        const TreeNode* A = v->firstChild;
        const TreeNode* B = A->nextSib != nullptr ? A->nextSib : A;
        const uint64_t I = setOf(A) & setOf(B);
        if (I != 0) {
            s = I;
        } else {
            s = setOf(A) | setOf(B);
            ++length;
        }
    }
    // The root is a tip too, but the walk stops before it, so its states and its possible step are
    // added here.
    const uint64_t rootSet = tipMasks[tree->root->number];
    all |= rootSet;
    if ((rootSet & setOf(tree->root->firstChild)) == 0) ++length;
    *states = all;
    return length;
}

namespace {

// The expected class probabilities of the tree: under a model partition
// the mean of the subsets' probabilities (each model with its relative
// rate) weighted by their shares of the included pattern weight.  0, or 1
// when a Koch-Holder table failed.
int expectedClasses(Tree* tree, const ModelGroup* group, uint32_t maxLen, PatFitClasses* classes) {
    std::vector<double> rootTable;
    const uint32_t G = group->nSiteCats;
    // With one site category a single model covers all the data, and kochHolder runs at its
    // default rate.
    if (G <= 1) {
        const Model* model = group->clCatModel[0];
        if (kochHolder(tree, model, maxLen, &rootTable) != 0) return 1;
        marginalizeQprobs(rootTable, maxLen, model, classes);
        return 0;
    }
    const double* weights = group->patterns->cpats->patWeights;
    std::vector<double> share(G, 0.0);
    double total = 0.0;
    for (uint32_t g = 0; g < G; ++g) {
        // The patterns of a category lie next to each other, from its start up to but not
        // including the next category's start.
        for (uint32_t p = group->siteCatStart[g]; p < group->siteCatStart[g + 1]; ++p)
            share[g] += weights[p];
        total += share[g];
    }
    myprintf("\nMarginalized site-pattern probabilities\n\n");
    classes->expected.assign(size_t(classes->m + 1) * kPatFitSets, 0.0);
    for (uint32_t g = 0; g < G; ++g) {
        // A category without included weight is skipped, which saves its table. If none has
        // weight, the division by total is not reached.
        if (!(share[g] > 0.0)) continue;
        const Model* model = group->siteCatModel[g];
        if (kochHolder(tree, model, maxLen, &rootTable, model->relRate) != 0) return 1;
        // Weights of 300 and 100 give shares of 0.75 and 0.25, so the classes again sum to the
        // probability of one whole distribution.
        addQprobs(rootTable, maxLen, model, share[g] / total, classes);
    }
    return 0;
}

} // namespace

// ---- commands ------------------------------------------------------------------------------

int doPatternFreqCmd() {
    DataInfo* data = activeDataInfo();
    if (data == nullptr) return 1;
    if (data->patData == nullptr)
        return errorMsg(
            0, "The %s command currently requires compact data storage, but this has been suppressed.",
            "PatternFreq");
    const RawPatData* store = data->patData;
    const int32_t nPat = getNumPatterns(store);
    // At least one entry is allocated, so the vectors are not empty even when there are no
    // patterns.
    std::vector<double> count(size_t(std::max(nPat, 1)), 0.0), wcount(count);
    double nc = 0.0, W = 0.0;
    bool weighted = false;
    for (uint32_t c = 0; c < data->nchar; ++c) {
        if (data->charFlags[c] & kCharExcluded) continue;
        // Characters that the compact store does not cover, or that have no pattern, are left out
        // of the totals as well, so the frequencies are relative to the characters counted.
        const int32_t p = c < store->nchar ? store->charToPattern[c] : -1;
        if (p < 0) continue;
        const double w = double(data->weights[c].wt);
        count[size_t(p)] += 1.0;
        wcount[size_t(p)] += w;
        nc += 1.0;
        W += w;
        // The two weight columns are filled if at least one weight has a fractional part;
        // whole-number weights such as 2 do not switch them on.
        weighted = weighted || w != std::floor(w);
    }
    const int n = int(data->ntax);
    myprintf("\nCharacter (site) pattern frequencies:\n\n");
    myprintf("%10s    %*s%10s%14s%14s%14s\n", "index", n, "pattern", "count", "frequency", "wt",
             "wtd_frequency");
    // The rule takes its width from the line printed last, so it must be measured directly after
    // the heading.
    const int ruleWidth = getLastLineLength() - getOutputIndentLevel();
    tableLine(ruleWidth, 0);
    double sumFreq = 0.0, sumWFreq = 0.0, total = 0.0;
    std::string row;
    for (int32_t i = 0; i < nPat; ++i) {
        const uint8_t* cells = store->patRows[i];
        row.clear();
        // Codes outside the symbol table are shown as a dash, which keeps one character for each
        // taxon.
        for (int t = 0; t < n; ++t)
            row += cells[t] < data->nsym ? data->symbols[cells[t]] : '-';
        myprintf("%10d    %s", int(i), row.c_str());
        // The heading "pattern" is seven characters wide, so shorter rows are filled up: four taxa
        // get three extra blanks.
        if (n < 7) myprintf("%*s", 7 - n, "");
        const double f = nc > 0.0 ? count[size_t(i)] / nc : 0.0;
        myprintf("%10d%14.8f", int(count[size_t(i)]), f);
        sumFreq += f;
        total += count[size_t(i)];
        if (weighted) {
            const double wf = W > 0.0 ? wcount[size_t(i)] / W : 0.0;
            myprintf("%14.8f%14.8f", wcount[size_t(i)], wf);
            sumWFreq += wf;
        }
        myprintf("\n");
        if (getAbortedStatus()) return 2;
    }
    tableLine(ruleWidth, 0);
    myprintf("%10s    %*s%10d%14.8f%14s%14.8f\n", "totals", std::max(n, 7), "", int(total), sumFreq, "-",
             weighted ? sumWFreq : sumFreq);
    return 0;
}

int doPatFitTest() {
    DataInfo* data = activeDataInfo();
    if (data == nullptr || requireCharData(data) != 0) return 1;
    RBSet** listVar = &gTreeSets[kTreeSetScores];
    if (initTreeListSet(listVar, nullptr, true) != 0) return 1;
    // In menu mode no command text is read, so the tree list and options are used as already set.
    if (!inMenuMode()) {
        if (getTreeList(*listVar, true, false) != 0) return 1;
        if (getCmdParams(kListPatFitTest, nullptr, nullptr) <= 0) return 1;
    }
    const uint32_t nTaxa = data->nActive;
    // A resolved tree of n taxa held at a tip has n - 2 inner joins and one more at the root, and
    // each join adds at most one step. Ten taxa thus give at most 9.
    const uint32_t maxLen = nTaxa > 0 ? nTaxa - 1 : 0;
    // A limit of 0 or less means no pooling of lengths. A larger limit than the tree allows is cut
    // back: 20 becomes 9 for ten taxa.
    const uint32_t m =
        patfitOpt.maxsteps <= 0 ? maxLen : std::min<uint32_t>(uint32_t(patfitOpt.maxsteps), maxLen);
    // The number of patterns is 4 to the power of the number of taxa: 256 for four, but over a
    // million for ten.
    if (!patfitOpt.pool && nTaxa != 4)
        return errorMsg(
            0, "Pooling is required unless exactly there are exactly four (non-deleted) taxa.\tOtherwise, "
               "the number of possible site patterns becomes too large.");
    if (*listVar == nullptr || getSetSize(*listVar) == 0)
        return errorMsg(0, "At least one tree must be available for pattern-fit test.");

    // From here on a failure is recorded in result and does not return, so that the tree is
    // destroyed and the old criterion restored at the end.
    const int previousCriterion = setOptimalityCriterion(kCriterionLikelihood, false);
    Tree* tree = nullptr;
    int result = 0;
    if (Model* def = getDefaultModel(); def != nullptr)
        applyCurrentSettingsToModel(def, data, data->dataType == INT32_MAX ? 1 : data->dataType);
    tree = createTreeN(data->nActive, data->ntax, 0);
    if (tree == nullptr || prepareData(kCriterionLikelihood, 0, false) != 0)
        result = 1;
    else
        result = initializeML(false, false, false, false, tree);
    // The group is fetched just after a successful setup and stays null otherwise. The tests below
    // look at result first, so they do not reach through a null group.
    ModelGroup* group = result == 0 ? getActiveMLGroup() : nullptr;
    const Model* model = group != nullptr && group->clCatModel != nullptr ? group->clCatModel[0] : nullptr;
    if (result == 0 && (group == nullptr || group->kernelTable == nullptr || model == nullptr))
        result =
            errorMsg(0, "Likelihoods of models conditioned on character variability cannot be computed yet.");
    if (result == 0 &&
        (group->nStates > uint32_t(kPatFitMaxStates) || numDataStates(model) > kPatFitMaxStates))
        result = errorMsg(0, "Pattern-fit test requires data with at most four states (nucleotide data).");
    if (result == 0) {
        const CompressedPatterns* cp = group->patterns->cpats;
        // An ambiguous pattern matters if it carries weight; one whose weight is zero does not
        // stop the test.
        for (uint32_t p = 0; p < cp->nPatterns && result == 0; ++p)
            if (cp->patHasAmbig[p] && cp->patWeights[p] > 0.0) result = errorMsg(0, "%s", kAllowedRefusal);
    }
    if (result == 0) {
        myprintf("\nComparison of observed to expected pattern frequencies:\n\n");
        indentOutput(2);
        showMLSettings(false, nullptr);
        indentOutput(-2);
        startGlobalTimer();
        PatFitClasses classes;
        classes.m = m;
        classes.observed.assign(size_t(m + 1) * kPatFitSets, 0.0);
        uint32_t listed = 0;
        int32_t* numbers = createItemListFromSet(*listVar, 1, &listed);
        for (uint32_t k = 0; k < listed && result == 0 && numbers != nullptr; ++k) {
            // All listed trees are loaded in turn into the same tree object, so nothing of the
            // previous one may be relied on.
            getTree(nullptr, uint32_t(numbers[k]), tree);
            const double L = calcTreeLikelihood(tree, kLScoreNotScored);
            // An unusable score ends the whole list: 2 if the user stopped it, 1 otherwise.
            if (!isScoreValid(L) || L >= kLScoreNotScored) {
                result = getAbortedStatus() ? 2 : 1;
                break;
            }
            // The root is moved after scoring, and the pooled and unpooled comparisons below then
            // work on the tree in this form.
            holdAtTip(tree);
            myprintf("\nTree number %d:\n", int(numbers[k]));
            myprintf("  -Ln likelihood = %s\n", treeScoreToString(L, 0));
            if (patfitOpt.pool) {
                if (expectedClasses(tree, group, maxLen, &classes) == 0) {
                    result = compareObsExpFreqsWithPooling(tree, &classes, maxLen, model);
                } else if (getAbortedStatus()) {
                    result = 2;
                }
            } else {
                result = compareObsExpFreqs(tree, data);
            }
        }
        // The number list belongs to this function and is released on all ways out of the loop. It
        // may be null, which free accepts.
        std::free(numbers);
        if (result == 0) showTimeUsed(nullptr, nullptr, 0, " to calculate pattern probabilities", nullptr);
    }
    if (result != 0) forgetLastTreeOptimized();
    if (tree != nullptr) {
        // The group is fetched again because the local pointer is null after a failed setup.
        // resetCLAs is given the tree, so it has to run before the tree is destroyed.
        if (ModelGroup* g = getActiveMLGroup(); g != nullptr && g->claPool != nullptr)
            resetCLAs(g, tree, true);
        destroyTree(tree, 0);
    }
    setOptimalityCriterion(previousCriterion, false);
    // If the earlier criterion does not use a likelihood run, the preparation made for this test
    // is dropped.
    if (!criterionTraits(previousCriterion).likelihoodRun) invalidateMLprep();
    return result;
}
