// What a simulation shows of its trees: the true trees at the first
// replicate, each generated tree and gene tree, the branch-length tables, the
// ultrametric check of a species tree and the migration table.  Everything
// here is printed with screen output forced on.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "src/common/data/data_info.h"
#include "src/common/models/model_list.h"
#include "src/common/simulation/simulation_internal.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_diagrams.h"
#include "src/common/trees/tree_measures.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"

namespace {

// An absolute difference, in the units the tree's branch lengths are stored in; no conversion to
// display units comes before the comparison.
constexpr double kUltrametricTolerance = 1e-6;

// Output forced on for the lifetime of the object.
struct ForcedOutput {
    // What setOutputMonitoring returned, handed back on destruction. Nested objects, as when
    // showTrueTreesAtStart calls showBrlenTable, therefore unwind in reverse order, early returns
    // included.
    bool was;
    ForcedOutput() : was(setOutputMonitoring(true)) {}
    ~ForcedOutput() { setOutputMonitoring(was); }
};

// The decimals %.6f shows of value without trailing zeros (at least 1).
int significantDecimals(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    const char* dot = std::strchr(text, '.');
    // Infinities and NaN print without a point.
    if (dot == nullptr) return 1;
    int d = int(std::strlen(dot + 1));
    // dot[0] is the point, so dot[d] is the d-th decimal: 0.25 prints as 0.250000 and d falls from
    // 6 to 2, while 3 prints as 3.000000 and stops at 1.
    while (d > 1 && dot[d] == '0')
        --d;
    return d;
}

// True when every internal node's children imply the same age (tips 0).
bool isUltrametric(Tree* tree, TreeNode** badNode, TreeNode** other, double* ageA, double* ageB) {
    // Writes the ages into the tree's nodes, a side effect showBrlenTable relies on when it prints
    // them.
    setNodeAgesFromBrlens(tree);
    for (TreeNode* v = tree->root->firstChild; v != nullptr; v = v->next) {
        if (v->firstChild == nullptr) continue;
        const TreeNode* first = v->firstChild;
        // The first child sets the age its siblings must match: a tip on a branch of 0.3 and a
        // node of age 0.1 on a branch of 0.2 both imply 0.3.
        const double implied = first->age + first->brlen;
        for (TreeNode* c = first->nextSib; c != nullptr; c = c->nextSib) {
            const double a = c->age + c->brlen;
            if (std::fabs(a - implied) > kUltrametricTolerance) {
                // The four results are written together or not at all, so a caller that passes
                // badNode must pass the other three too. They stay untouched when the tree is
                // ultrametric.
                if (badNode != nullptr) {
                    *badNode = v;
                    *other = c;
                    *ageA = implied;
                    *ageB = a;
                }
                return false;
            }
        }
    }
    return true;
}

// Used both to measure the column widths and to print the cells, so the two agree.
std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

} // namespace

// Works in two stages: it first measures every value to fix the decimals and column widths, then
// prints heads and rows with them. With both flags false the tree is a plain true tree. The sum of
// the shown lengths is left in sim->brlenSum.
void showBrlenTable(SimData* sim, Tree* tree, DataInfo* data, bool speciesTree, bool geneTree) {
    ForcedOutput forced;
    // The table starts below tree->root: this node is the one labelled (root), and its own branch
    // is neither shown nor summed.
    TreeNode* top = tree->root->firstChild;
    const bool haveRates = !sim->localRates.empty();
    const bool havePopsizes = !sim->localPopsizes.empty();
    // Decides whether there is an age column and also fills in the ages it prints. For a gene tree
    // the test is skipped and the node ages are left alone.
    const bool ages = !geneTree && isUltrametric(tree, nullptr, nullptr, nullptr, nullptr);
    const bool rateCol = speciesTree && haveRates;
    const bool modelCol = !sim->localModels.empty() && !geneTree;
    const bool popCols = speciesTree && (haveRates || havePopsizes);
    double x = 1;
    if (geneTree) {
        myprintf("\nBranch lengths for true gene tree (in %s)\n", "substitutions/site");
    } else if (speciesTree) {
        // Takes stored lengths back to the input units: with a unitFactor of 0.5, x is 2 and a
        // stored 0.25 shows as 0.5. A factor of 0 means no conversion.
        x = sim->unitFactor != 0 ? 1.0 / sim->unitFactor : 1.0;
        myprintf("\nBranch lengths for true species tree (units = %s)\n", gSpeciesTreeUnits[simOpt.units]);
    } else {
        myprintf("\nBranch lengths for true tree\n");
    }
    int D = 1;
    for (TreeNode* v = top->next; v != nullptr; v = v->next)
        D = std::max(D, significantDecimals(x * v->brlen));
    // Lengths that are neither scaled nor converted take their decimals from the stored trees,
    // even when that is fewer than measured above. A count outside 1 to 19 keeps the measured
    // value.
    if (!geneTree && sim->brlenScale == 1.0 && x == 1.0 && sim->trueTrees != nullptr) {
        const int stored = getMaxBranchLenDecimals(sim->trueTrees);
        if (stored > 0 && stored < 20) D = stored;
    }
    // Starts at the width of the head "Node". The label format, cut at 16 characters, must stay
    // the same as the one in row, or the tip rows lose their alignment.
    int W = 4;
    for (uint32_t k = 0; k < sim->ntax; ++k) {
        char text[64];
        std::snprintf(text, sizeof text, "%.16s (%d)", taxLabelString(data, data->activeToStored[k]),
                      data->activeToStored[k] + 1);
        W = std::max(W, int(std::strlen(text)));
    }
    // Least widths of the length, age and model columns; the loops below only widen them.
    int L = 11, A = 9, M = 5;
    for (TreeNode* v = top->next; v != nullptr; v = v->next) {
        L = std::max(L, int(fixed(x * v->brlen, D).size()));
        if (ages) A = std::max(A, int(fixed(x * v->age, D).size()));
    }
    if (modelCol)
        for (const SimModel* m : sim->simModels)
            M = std::max(M, int(std::strlen(m->name)));
    std::string head1, head2;
    char buf[256];
    // " Connected" and "   to node" are both 10 characters wide, to match the %10d and %10s of the
    // rows.
    std::snprintf(buf, sizeof buf, "%*s Connected%*s", W, "", L + 2, "Branch");
    head1 = buf;
    std::snprintf(buf, sizeof buf, "%-*s   to node%*s", W, "Node", L + 2, "length");
    head2 = buf;
    // Adds a column of one width to both head lines, which keeps them in step; the rows must use
    // the same widths.
    auto col = [&](int width, const char* a, const char* b) {
        std::snprintf(buf, sizeof buf, "%*s", width, a);
        head1 += buf;
        std::snprintf(buf, sizeof buf, "%*s", width, b);
        head2 += buf;
    };
    if (ages) col(A + 2, "Node", "age");
    if (rateCol) col(7, "Local", "rate");
    if (modelCol) {
        std::snprintf(buf, sizeof buf, "  %-*s", M, "Local");
        head1 += buf;
        std::snprintf(buf, sizeof buf, "  %-*s", M, "model");
        head2 += buf;
    }
    // Population size, mutation rate and theta, each as wide as its values.
    int P = 10, E = 0, T = 5, PD = 0, TD = 0;
    // nodePopsize holds multipliers of simOpt.Ne, indexed by the node's position in tree->nodes
    // and not by its number. Without a value for the node the multiplier is 1.
    auto popsize = [&](size_t r) {
        return simOpt.Ne * (havePopsizes && r < sim->nodePopsize.size() ? sim->nodePopsize[r] : 1.0);
    };
    auto mutation = [&](size_t r) {
        return simOpt.mutRate * (haveRates && r < sim->nodeRate.size() ? sim->nodeRate[r] : 1.0);
    };
    if (popCols) {
        for (TreeNode* v = top; v != nullptr; v = v->next) {
            const size_t r = size_t(v - tree->nodes);
            // significantDecimals gives at least 1, so whole sizes take one off to print without a
            // point: 10000 gives 1 - 1 = 0 decimals, 2500.5 gives 1.
            PD = std::max(PD, significantDecimals(popsize(r)) - (std::fmod(popsize(r), 1.0) == 0 ? 1 : 0));
            TD = std::max(TD, significantDecimals(4 * popsize(r) * mutation(r)));
            char text[64];
            std::snprintf(text, sizeof text, "%.6e", mutation(r));
            int d = 6;
            // text[1] is the point, so text[1 + d] is the d-th decimal of the mantissa:
            // 1.250000e-08 leaves d at 2, and 1.000000e-08 at 0.
            while (d > 0 && text[1 + d] == '0')
                --d;
            E = std::max(E, d);
        }
        // A second walk, because the widths depend on PD and TD, which are final only after the
        // first has seen every node.
        for (TreeNode* v = top; v != nullptr; v = v->next) {
            const size_t r = size_t(v - tree->nodes);
            P = std::max(P, int(fixed(popsize(r), PD).size()));
            T = std::max(T, int(fixed(4 * popsize(r) * mutation(r), TD).size()));
        }
        col(P + 2, "Population", "size");
        // A rate such as 1.25e-08 takes E + 6 characters, here 8, which leaves 4 blanks in front.
        col(E + 10, "Mutation", "rate");
        std::snprintf(buf, sizeof buf, "%*s", T + 4, "");
        head1 += buf;
        std::snprintf(buf, sizeof buf, "%*s", T + 4, "Theta");
        head2 += buf;
    }
    myprintf("\n%s\n%s\n%s\n", head1.c_str(), head2.c_str(), std::string(head2.size(), '-').c_str());
    double sum = 0;
    auto row = [&](TreeNode* v) {
        const int num = nodeNum(tree, v);
        if (v == top) {
            // W + 1 and L + 1 add up to the same total as W and L + 2 in the other rows, so the
            // columns after the length still line up.
            myprintf("%-*d%10s%*c", W + 1, num, "(root)", L + 1, '-');
        } else if (v->firstChild != nullptr) {
            myprintf("%-*d%10d", W, num, nodeNum(tree, v->anc));
        } else {
            char text[64];
            // A tip's number counts active taxa; activeToStored gives the stored taxon, whose
            // label and number (from 1) are shown.
            std::snprintf(text, sizeof text, "%.16s (%d)",
                          taxLabelString(data, data->activeToStored[v->number]),
                          data->activeToStored[v->number] + 1);
            myprintf("%-*s%10d", W, text, nodeNum(tree, v->anc));
        }
        if (v != top) {
            myprintf("%*s", L + 2, fixed(x * v->brlen, D).c_str());
            sum += x * v->brlen;
        }
        const size_t r = size_t(v - tree->nodes);
        if (ages) myprintf("%*s", A + 2, fixed(x * v->age, D).c_str());
        if (rateCol) myprintf("%*.4g", 7, r < sim->nodeRate.size() ? sim->nodeRate[r] : 1.0);
        if (modelCol) {
            const SimModel* m = r < sim->nodeModel.size() ? sim->nodeModel[r] : nullptr;
            // A node without a model of its own is shown with the block's default.
            if (m == nullptr) m = sim->defaultSimModel;
            myprintf("  %-*s", M, m != nullptr ? m->name : "default");
        }
        if (popCols) {
            const double N = popsize(r), u = mutation(r);
            myprintf("%*s%*.*e%*s", P + 2, fixed(N, PD).c_str(), E + 10, E, u, T + 4,
                     fixed(4 * N * u, TD).c_str());
        }
        myprintf("\n");
    };
    // Tips first, then internal nodes, each in postorder.
    std::vector<TreeNode*> order;
    // Postorder with an explicit stack instead of recursion; the flag tells that a node's children
    // have already been pushed.
    std::vector<std::pair<TreeNode*, bool>> stack{{top, false}};
    while (!stack.empty()) {
        auto [v, expanded] = stack.back();
        stack.pop_back();
        if (expanded || v->firstChild == nullptr) {
            order.push_back(v);
            continue;
        }
        // The node goes back below its children, so it comes off the stack after all of them.
        stack.emplace_back(v, true);
        std::vector<TreeNode*> children;
        for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib)
            children.push_back(c);
        // Pushed in reverse so that the first child comes off first. For ((A,B),C) the order is A,
        // B, their parent, C, top.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.emplace_back(*it, false);
    }
    for (int pass = 0; pass < 2; ++pass)
        for (TreeNode* v : order) {
            // A stop leaves the table without its footer and sim->brlenSum unchanged.
            if (getAbortedStatus() != 0) return;
            // The first pass takes the tips and the second the internal nodes; ((A,B),C) prints A,
            // B, C, then the parent of A and B, then the top.
            if ((pass == 0) == (v->firstChild == nullptr)) row(v);
        }
    myprintf("%s\n", std::string(head2.size(), '-').c_str());
    // "Sum" and W + L + 9 together make W + 10 + L + 2, the right edge of the length column.
    myprintf("Sum%*s\n\n", W + L + 9, fixed(sum, D).c_str());
    // In the units shown, and overwritten by each finished table, gene trees included.
    sim->brlenSum = sum;
}

// Only warns: the simulation goes on with a tree that is not ultrametric. Either way the tree is
// left with its node ages set.
void checkSpeciesTreeUltrametric(SimData* sim) {
    TreeNode *bad = nullptr, *other = nullptr;
    double a = 0, b = 0;
    // Ages in the input units.
    Tree* tree = sim->trueTree;
    if (isUltrametric(tree, &bad, &other, &a, &b)) {
        setNodeAgesFromBrlens(tree);
        return;
    }
    // The comparison ran on stored lengths; only the two ages in the message are converted.
    const double x = sim->unitFactor != 0 ? 1.0 / sim->unitFactor : 1.0;
    warningMsg(0,
               "%s is not ultrametric.  For node %d:\n   age implied by node %d = %.10g\n   age implied by "
               "node %d = "
               "%.10g\n(use '%s=brlens' in the '%s' command to see node numbers and branch lengths)",
               "True species tree", nodeNum(tree, bad), nodeNum(tree, bad->firstChild), a * x,
               nodeNum(tree, other), b * x, "showTrueTrees", "TrueTree");
    setNodeAgesFromBrlens(tree);
}

void showMigrationRates(SimData* sim) {
    // Without a migration matrix nothing is printed, not even a heading.
    if (sim->migrationMatrix.empty()) return;
    // Has to come before the entries are read below.
    fillMigrationMatrix(sim);
    ForcedOutput forced;
    Tree* tree = sim->trueTree;
    const uint32_t nn = sim->nnodes;
    const bool tableShown = simOpt.showTrueTrees == kShowTreesBrlens;
    myprintf("\nNonz\bero backward migration rates (");
    if (tableShown)
        myprintf("see table above for branch numbering)");
    else
        myprintf("use \"%s=%s\" in '%s' for branch numbering)", "showTrueTrees", "brlens", "TrueTree");
    myprintf(":\n\n");
    // Undone by indentOutput(-4) at the end; a return added in between would leave later output
    // indented.
    indentOutput(4);
    myprintf("%*s%s\n", 21, "", "-------- M --------     -------- m --------");
    myprintf("%8s%8s%12s%12s%12s%12s\n", "i", "j", "i-->j", "j-->i", "i-->j", "j-->i");
    myprintf("%s\n", std::string(64, '-').c_str());
    std::vector<TreeNode*> order;
    for (TreeNode* v = tree->root->firstChild; v != nullptr; v = v->next)
        order.push_back(v);
    // Takes each unordered pair once, since one row shows both directions: 5 nodes give 10 pairs.
    for (size_t a = 0; a < order.size(); ++a)
        for (size_t b = a + 1; b < order.size(); ++b) {
            const TreeNode* vi = order[a];
            const TreeNode* vj = order[b];
            // The matrix is row-major and indexed by node number, while nodePopsize below goes by
            // position in tree->nodes. The two indexes must not be swapped.
            const double ij = sim->migrationMatrix[size_t(vi->number) * nn + size_t(vj->number)];
            const double ji = sim->migrationMatrix[size_t(vj->number) * nn + size_t(vi->number)];
            // A pair with migration in one direction only is still listed, with 0 for the other.
            if (ij == 0 && ji == 0) continue;
            // Gene copies, 2N, not individuals: with Ne = 10000 and a multiplier of 1 this is
            // 20000, so m = 0.00001 corresponds to M = 0.2.
            const double Ni = 2 * simOpt.Ne * sim->nodePopsize[size_t(vi - tree->nodes)];
            const double Nj = 2 * simOpt.Ne * sim->nodePopsize[size_t(vj - tree->nodes)];
            double Mij, Mji, mij, mji;
            // The matrix holds either m or M, and the other is derived by M = 2Nm with the size of
            // the first-named node of each direction.
            if (sim->migrationAsProbability) {
                mij = ij, mji = ji, Mij = Ni * ij, Mji = Nj * ji;
            } else {
                Mij = ij, Mji = ji, mij = ij / Ni, mji = ji / Nj;
            }
            myprintf("%8d%8d%12.7g%12.7g%12.7g%12.7g\n", nodeNum(tree, vi), nodeNum(tree, vj), Mij, Mji, mij,
                     mji);
        }
    myprintf(
        "\nm = \bprobability that a gene copy in one species came from the other species in the previous "
        "generation\nM = \bexpected number of migrants from one species to the other per generation "
        "(=2Nm)\n\n");
    if (!tableShown)
        myprintf("\n(Note: \buse the \"%s=%s\" option in the '%s' command to see branch numbering)\n",
                 "showTrueTrees", "brlens", "TrueTree");
    indentOutput(-4);
}

// Under the coalescent there is one species tree, followed by its population values, the
// ultrametric check and the migration table. That table comes last because its heading may point
// to the branch table above it.
void showTrueTreesAtStart(SimData* sim, DataInfo* data) {
    ForcedOutput forced;
    const bool brlens = simOpt.showTrueTrees == kShowTreesBrlens;
    if (sim->msCoalescent) {
        if (sim->showTrueTrees) {
            myprintf("\nTrue species tree:\n");
            drawTree(sim->trueTree, brlens ? kDiagramPhylogram : kDiagramCladogram, 0, false, data);
            if (brlens) showBrlenTable(sim, sim->trueTree, data, true, false);
        } else {
            myprintf("\nSimulation is on species tree; input branch lengths are in units of %s.\n",
                     gSpeciesTreeUnits[simOpt.units]);
        }
        // One N, u and theta describe the whole tree only without local values. N = 10000 and u =
        // 0.00000001 give theta = 0.0004.
        if (sim->localPopsizes.empty() && sim->localRates.empty()) {
            myprintf("\nPopulation size (N) = %.7g\n", simOpt.Ne);
            myprintf("Mutation rate (u) = %.7g\n", simOpt.mutRate);
            myprintf("theta = 4Nu = %.7g\n", 4 * simOpt.Ne * simOpt.mutRate);
        }
        myprintf("\n");
        checkSpeciesTreeUltrametric(sim);
        showMigrationRates(sim);
        return;
    }
    // Generated trees are shown by showTreeOfLocus instead, once they exist.
    if (!sim->showTrueTrees || sim->generatedTree) return;
    const uint32_t T = uint32_t(sim->treeNums.size());
    for (uint32_t i = 0; i < T; ++i) {
        // Puts tree i into sim->trueTree, which the drawing below reads; a failure ends the
        // display without a return value.
        if (makeTrueTreeFromMem(sim, i) != 0) return;
        myprintf("\nTrue tree");
        // The second member is a proportion, so 0.25 shows as 25%.
        if (T > 1) myprintf(" %d (%g%%)", int(i + 1), 100 * sim->treeNums[i].second);
        myprintf(":\n");
        drawTree(sim->trueTree, brlens ? kDiagramPhylogram : kDiagramCladogram, 0, false, data);
        if (brlens) showBrlenTable(sim, sim->trueTree, data, false, false);
    }
}

// Called by simulateCharacterData right after it has readied a locus's tree, with gene set under
// the coalescent. Trees from memory are passed over here, as showTrueTreesAtStart handles them.
void showTreeOfLocus(SimData* sim, DataInfo* data, uint32_t locus, bool gene) {
    if (!sim->showTrueTrees) return;
    if (gene && !sim->showGeneTrees) return;
    if (!gene && !sim->generatedTree) return;
    ForcedOutput forced;
    const bool brlens = simOpt.showTrueTrees == kShowTreesBrlens;
    Tree* tree = gene ? sim->geneTree : sim->trueTree;
    if (tree == nullptr) return;
    if (gene) {
        // locusStart counts sites from 0, so the next locus's start equals this one's last site
        // counted from 1: starts 0 and 500 give sites 1-500. The list needs an entry past the last
        // locus.
        const uint32_t first = sim->locusStart[locus] + 1, last = sim->locusStart[locus + 1];
        myprintf("\nTrue gene tree for locus %d ", int(locus + 1));
        if (first == last)
            myprintf("(site %u):\n", first);
        else
            myprintf("(sites %u-%u)\n", first, last);
    } else {
        const RNGState& r = sim->treeRNGAtReplicate;
        myprintf("\nTrue tree (current seed = %s):\n", seedString(r.x, r.y, r.z, r.carry));
    }
    // Drawn to scale whatever the option says; brlens only adds the table.
    drawTree(tree, kDiagramPhylogram, 0, false, data);
    if (brlens) showBrlenTable(sim, tree, data, false, gene);
}
