// True trees of a simulation: loading and preparing a tree from memory or a
// generated tree (scaling, units, local changes), gene trees under the
// multispecies coalescent with and without migration, and the conversion of
// either into the flat tree characters are simulated on.
#include <algorithm>
#include <cmath>
#include <limits>

#include "src/common/consensus/tree_distances.h"
#include "src/common/data/data_info.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/simulation/simulation_internal.h"
#include "src/common/trees/splits.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_generation.h"
#include "src/common/trees/tree_measures.h"
#include "src/common/trees/tree_status.h"
#include "zek/base/int_set.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"

namespace {

// Position of a record in the tree's node array. It keys nodeRate, nodePopsize and nodeModel,
// which are sized by capacityNodes; gWork.lineages and the migration matrix are keyed by the
// node's number instead, so the two must not be mixed.
inline size_t recIndex(const Tree* tree, const TreeNode* v) {
    return size_t(v - tree->nodes);
}

// The nodes of the subtree at v in preorder: v and the run of the traversal
// sequence that follows it while the nodes descend from v.
template <typename F> void forSubtree(TreeNode* v, F&& f) {
    if (v->firstChild == nullptr) {
        f(v);
        return;
    }
    // Climbs the anc links from w until it meets v or runs out of ancestors. In a preorder
    // sequence the descendants of v are contiguous, so the walk can stop at the first node that
    // fails this test. The callback must leave next and anc untouched.
    auto below = [v](const TreeNode* w) {
        for (; w != nullptr; w = w->anc)
            if (w == v) return true;
        return false;
    };
    for (TreeNode* w = v; w != nullptr && below(w); w = w->next)
        f(w);
}

// Scales the loaded or generated true tree, sets node ages when needed and
// applies the local changes.
void prepareTrueTree(SimData* sim, double scale) {
    // Works in place on brlen, so a second call on the same loaded tree would scale it and apply
    // its local rates again. The three per-node vectors are reset on each call, which drops the
    // settings of the previous tree.
    Tree* tree = sim->trueTree;
    TreeNode* top = setTraversalSeq(tree);
    const size_t records = tree->capacityNodes;
    sim->nodeRate.assign(records, 1.0);
    sim->nodePopsize.assign(records, 1.0);
    sim->nodeModel.assign(records, nullptr);
    if (scale != 1.0)
        for (TreeNode* v = top; v != nullptr; v = v->next)
            v->brlen *= scale;
    // Ages have to follow the scaling so that they are in the same unit as the branch lengths.
    // They precede the local changes, so a local rate that stretches brlen below does not alter
    // them.
    if (sim->msCoalescent || sim->generatedTree) setNodeAgesFromBrlens(tree);
    if (sim->localModels.empty() && sim->localRates.empty() && sim->localPopsizes.empty()) return;
    makeAllLeafSets(tree);
    // Each change covers the branch above the MRCA as well as everything below it, since
    // forSubtree starts at the node itself. Where clades overlap, a later list entry replaces an
    // earlier model, population size or coalescent rate.
    auto apply = [&](const std::vector<LocalChange>& list, auto&& change) {
        for (const LocalChange& c : list) {
            TreeNode* m = findMRCAforSet(tree, c.taxa);
            if (m == nullptr) continue;
            forSubtree(m, [&](TreeNode* v) { change(c, v); });
        }
    };
    apply(sim->localModels,
          [&](const LocalChange& c, TreeNode* v) { sim->nodeModel[recIndex(tree, v)] = c.simModel; });
    apply(sim->localRates, [&](const LocalChange& c, TreeNode* v) {
        // Under the coalescent, brlen is time and must stay consistent with the ages, so the rate
        // is kept aside for finishGeneTree. Otherwise it is multiplied into the branch, and
        // overlapping changes accumulate: rates 2 and 3 on one branch give 6 times its length.
        if (sim->msCoalescent)
            sim->nodeRate[recIndex(tree, v)] = c.rate;
        else
            v->brlen *= c.rate;
    });
    if (sim->msCoalescent)
        apply(sim->localPopsizes,
              [&](const LocalChange& c, TreeNode* v) { sim->nodePopsize[recIndex(tree, v)] = c.popsize; });
}

// ---- gene trees ----------------------------------------------------------------

// Work space of one gene tree: gene nodes 0 .. n-1 are the tips (taxon
// numbers), n .. 2n-2 the internal nodes in creation order.
struct GeneWork {
    // Except for lineages, the vectors are indexed by gene node. label holds the smallest tip
    // number below a node, species the population in which the node arose, and -1 in parent or a
    // child means there is none. Ages are in the time unit of the species tree.
    std::vector<double> age;
    std::vector<int32_t> label, child1, child2, parent, species;
    std::vector<std::vector<int32_t>> lineages; // per species node number
    uint32_t next;                              // the next internal gene node
    void reset(uint32_t n, uint32_t nnodes) {
        age.assign(2 * n, 0.0);
        label.assign(2 * n, 0);
        child1.assign(2 * n, -1);
        child2.assign(2 * n, -1);
        parent.assign(2 * n, -1);
        species.assign(2 * n, -1);
        // Clearing the lists one by one, rather than rebuilding the outer vector, lets them keep
        // their storage from one gene tree to the next.
        lineages.resize(nnodes);
        for (auto& l : lineages)
            l.clear();
        next = n;
    }
};
// Shared by the simulators, finishGeneTree and geneTreeAsTree. It holds one gene tree at a time,
// so both conversions must be done before the next reset.
GeneWork gWork;

// Joins a random pair of the lineages of population pop at the given age.
void coalescePair(std::vector<int32_t>& list, int32_t pop, double age, RNGState* rng) {
    // Needs at least two lineages. With exactly two the pair is fixed and no random number is
    // drawn, so the use of the generator depends on the list length.
    const uint32_t k = uint32_t(list.size());
    uint32_t a = 0, b = 1;
    if (k > 2) randomPair(rng, k, &a, &b);
    int32_t x = list[a], y = list[b];
    // Puts the child with the smaller label first and passes that label on, which makes the order
    // of children independent of the order in which the pair was drawn.
    if (gWork.label[size_t(x)] > gWork.label[size_t(y)]) std::swap(x, y);
    const int32_t g = int32_t(gWork.next++);
    gWork.age[size_t(g)] = age;
    gWork.child1[size_t(g)] = x;
    gWork.child2[size_t(g)] = y;
    gWork.label[size_t(g)] = gWork.label[size_t(x)];
    gWork.parent[size_t(x)] = gWork.parent[size_t(y)] = g;
    gWork.species[size_t(g)] = pop;
    // The higher position is erased first so that the lower one stays valid. For the list 4, 7, 2
    // with a = 2 and b = 0, tips 2 and 4 are joined, positions 2 and then 0 are erased, and the
    // list becomes g, 7.
    if (a > b) std::swap(a, b);
    list.erase(list.begin() + b);
    list.erase(list.begin() + a);
    list.insert(list.begin(), g);
}

// Runs the coalescent in the population of node v (number pop) for time T
// from age start (T infinite for the root population).
void runPopulation(std::vector<int32_t>& list, int32_t pop, double start, double T, double popsize,
                   RNGState* rng) {
    // Time since start, not an age. The list is changed in place, and what is left in it when T
    // runs out are the lineages that enter the parent population.
    double t = 0;
    while (list.size() >= 2) {
        const double k = double(list.size());
        // Each of the k(k-1)/2 pairs coalesces at rate 1/popsize. Four lineages with popsize 2
        // give a rate of 6 / 2 = 3, a mean wait of one third of a time unit.
        t += randExponential(rng, k * (k - 1) / 2 / popsize);
        // A draw that passes the end of the branch is dropped. Waiting times are memoryless, so
        // the parent population can start with a new draw without bias. The finiteness test ends
        // the loop for the root too, where T is infinite.
        if (t >= T || !std::isfinite(t)) break;
        coalescePair(list, pop, start + t, rng);
    }
}

void simulateGeneTreeNoMigration(SimData* sim, RNGState* rng) {
    Tree* tree = sim->trueTree;
    TreeNode* top = tree->root->firstChild;
    std::vector<TreeNode*> order;
    for (TreeNode* v = top; v != nullptr; v = v->next)
        order.push_back(v);
    // Reversed preorder reaches children before their parent, so the lists of the children are
    // ready when an internal node collects them.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        TreeNode* v = *it;
        auto& here = gWork.lineages[size_t(v->number)];
        here.clear();
        if (v->firstChild == nullptr) {
            here.push_back(v->number);
            gWork.label[size_t(v->number)] = v->number;
            gWork.species[size_t(v->number)] = v->number;
            continue;
        }
        // The population of a child is run along its whole branch before its survivors join the
        // list of v. If one child passes up 2 lineages and the other 1, v starts with 3.
        for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib) {
            auto& below = gWork.lineages[size_t(c->number)];
            runPopulation(below, c->number, c->age, c->brlen, sim->nodePopsize[recIndex(tree, c)], rng);
            here.insert(here.end(), below.begin(), below.end());
        }
    }
    // The root population has no end, so it normally runs until a single lineage is left, the last
    // gene node created.
    runPopulation(gWork.lineages[size_t(top->number)], top->number, top->age,
                  std::numeric_limits<double>::infinity(), sim->nodePopsize[recIndex(tree, top)], rng);
}

void simulateGeneTreeWithMigration(SimData* sim, RNGState* rng) {
    Tree* tree = sim->trueTree;
    TreeNode* top = tree->root->firstChild;
    std::vector<TreeNode*> byAge;
    for (TreeNode* v = top; v != nullptr; v = v->next)
        byAge.push_back(v);
    // Tips sort before the internal nodes whatever their ages, and the internal nodes follow from
    // youngest to oldest. That is why the first speciation is found at position ntax.
    std::stable_sort(byAge.begin(), byAge.end(), [](const TreeNode* a, const TreeNode* b) {
        if (a->firstChild == nullptr || b->firstChild == nullptr)
            return a->firstChild == nullptr && b->firstChild != nullptr;
        return a->age < b->age;
    });
    // The populations that exist at the current time t. At the start these are the tips, each with
    // its own single gene lineage and all present from time 0.
    std::vector<TreeNode*> active;
    for (uint32_t k = 0; k < sim->ntax; ++k) {
        TreeNode* tip = tree->tips + k;
        active.push_back(tip);
        gWork.lineages[size_t(k)].assign(1, int32_t(k));
        gWork.label[k] = int32_t(k);
        gWork.species[k] = int32_t(k);
    }
    size_t nextEvent = sim->ntax;
    const uint32_t nn = sim->nnodes;
    // Migration rate per lineage, with the source as row and the target as column. Time runs into
    // the past here, so a lineage moves from the row population to the column population. A
    // probability per generation is converted to coalescent time: Ne 1000, popsize 1 and m 0.001
    // give 2 * 1000 * 0.001 = 2.
    auto M = [&](const TreeNode* from, const TreeNode* to) {
        const double m = sim->migrationMatrix[size_t(from->number) * nn + size_t(to->number)];
        if (m == 0 || !sim->migrationAsProbability) return m;
        return 2 * simOpt.Ne * sim->nodePopsize[recIndex(tree, from)] * m;
    };
    double t = 0;
    // Gene lineages over all populations. Only a coalescence lowers the count; migration and
    // speciation just move lineages between lists.
    uint32_t remaining = sim->ntax;
    while (remaining > 1) {
        // Each possible event gets its own exponential waiting time and the shortest one happens.
        // This gives the same process as drawing the total rate first and then choosing an event
        // in proportion to its rate.
        double best = std::numeric_limits<double>::infinity();
        int kind = -1; // 0 coalescence in w, 1 migration s -> d
        size_t w0 = 0, s0 = 0, d0 = 0;
        for (size_t i = 0; i < active.size(); ++i) {
            const TreeNode* w = active[i];
            const double kw = double(gWork.lineages[size_t(w->number)].size());
            if (kw >= 2) {
                const double x =
                    randExponential(rng, kw * (kw - 1) / 2 / sim->nodePopsize[recIndex(tree, w)]);
                if (x < best) best = x, kind = 0, w0 = i;
            }
            // Visiting each pair of populations once and testing both directions inside covers all
            // ordered pairs and never reads the diagonal of the matrix.
            for (size_t j = i + 1; j < active.size(); ++j) {
                const TreeNode* v = active[j];
                const double kv = double(gWork.lineages[size_t(v->number)].size());
                if (kw > 0 && M(w, v) != 0) {
                    const double x = randExponential(rng, M(w, v) * kw);
                    if (x < best) best = x, kind = 1, s0 = i, d0 = j;
                }
                if (kv > 0 && M(v, w) != 0) {
                    const double x = randExponential(rng, M(v, w) * kv);
                    if (x < best) best = x, kind = 1, s0 = j, d0 = i;
                }
            }
        }
        // The rates hold only until the next speciation. If that comes no later than the drawn
        // event, the draw is discarded, time moves to the speciation and the next pass draws anew
        // with the merged population. With t = 1, best = 0.5 and a node of age 1.2, the speciation
        // is handled first.
        if (nextEvent < byAge.size() && byAge[nextEvent]->age <= t + best) {
            TreeNode* v = byAge[nextEvent++];
            t = v->age;
            auto& here = gWork.lineages[size_t(v->number)];
            here.clear();
            // Relies on each internal species node having exactly two children;
            // makeTrueTreeFromMem rejects other trees for the coalescent.
            TreeNode* c1 = v->firstChild;
            TreeNode* c2 = c1->nextSib;
            for (TreeNode* c : {c1, c2}) {
                auto& below = gWork.lineages[size_t(c->number)];
                here.insert(here.end(), below.begin(), below.end());
                below.clear();
            }
            // The ancestor takes over the slot of its first child and the second child is dropped,
            // so the number of active populations falls by one.
            auto at1 = std::find(active.begin(), active.end(), c1);
            if (at1 != active.end()) *at1 = v;
            active.erase(std::remove(active.begin(), active.end(), c2), active.end());
            continue;
        }
        if (kind < 0) break; // nothing can happen any more
        t += best;
        if (kind == 0) {
            TreeNode* w = active[w0];
            coalescePair(gWork.lineages[size_t(w->number)], w->number, t, rng);
            --remaining;
        } else {
            auto& from = gWork.lineages[size_t(active[s0]->number)];
            auto& to = gWork.lineages[size_t(active[d0]->number)];
            // All lineages of the source are equally likely to move. The lineage is copied to the
            // target before it is erased from the source, because the erase shifts the positions.
            const uint32_t pos = randomInteger(rng, uint32_t(from.size()));
            to.insert(to.begin(), from[pos]);
            from.erase(from.begin() + pos);
        }
    }
}

// Branch lengths of the gene tree in substitutions per site, with local
// rates and models taken piece by piece along the species branches the
// gene branch runs through; fills sim->flat.
void finishGeneTree(SimData* sim, double theta) {
    Tree* species = sim->trueTree;
    const uint32_t n = sim->ntax;
    // Each join creates one node and the last join leaves one lineage, so the newest gene node is
    // the root.
    const int32_t root = int32_t(gWork.next) - 1;
    // Converts time in units of 2N generations into expected substitutions per site. With Ne 10000
    // and a mutation rate of 1e-8, theta is 4e-4 and x is 2e-4, so a branch of 1.5 units becomes
    // 3e-4.
    const double x = theta / 2;
    // Local population sizes do not count here because they have already acted on the ages. Pieces
    // are recorded only for local models; local rates alone need just the summed length.
    const bool local = !sim->localRates.empty() || !sim->localModels.empty();
    const bool pieces = !sim->localModels.empty();
    const TreeNode* sroot = species->root->firstChild;
    FlatTree& f = sim->flat;
    f.parent.clear();
    f.brlen.clear();
    f.tip.clear();
    f.model.clear();
    f.pieceStart.clear();
    f.pieceLen.clear();
    f.pieceModel.clear();
    // Preorder of the gene tree.
    std::vector<int32_t> stack{root}, flatIndex(2 * n, -1);
    std::vector<std::pair<double, const SimModel*>> run;
    while (!stack.empty()) {
        const int32_t g = stack.back();
        stack.pop_back();
        const int32_t p = gWork.parent[size_t(g)];
        flatIndex[size_t(g)] = int32_t(f.parent.size());
        f.parent.push_back(p < 0 ? -1 : flatIndex[size_t(p)]);
        f.tip.push_back(g < int32_t(n) ? g : -1);
        f.model.push_back(nullptr);
        // The pieces of flat node i lie from pieceStart[i] up to but not including pieceStart[i +
        // 1]. The root gets an empty range, and the extra entry added after the loop closes the
        // range of the last node.
        if (pieces) f.pieceStart.push_back(uint32_t(f.pieceLen.size()));
        double len = 0;
        if (p >= 0) {
            const double top = gWork.age[size_t(p)];
            if (!local) {
                len = (top - gWork.age[size_t(g)]) * x;
            } else {
                const TreeNode* s = nodeByNumber(species, gWork.species[size_t(g)]);
                double t0 = gWork.age[size_t(g)];
                run.clear();
                // Cuts the gene branch at each species node it passes. From age 0.4 to 2.5, with
                // the species parent at 1.0 and rates 2 below and 1 above, the pieces are 2 * 0.6
                // * x and 1 * 1.5 * x, together 2.7 * x. The root population has no upper end, so
                // it takes whatever is left.
                while (s != sroot && s->anc != nullptr && top > s->anc->age) {
                    const double piece = sim->nodeRate[recIndex(species, s)] * x * (s->anc->age - t0);
                    run.emplace_back(piece, sim->nodeModel[recIndex(species, s)]);
                    len += piece;
                    t0 = s->anc->age;
                    s = s->anc;
                }
                const double piece = sim->nodeRate[recIndex(species, s)] * x * (top - t0);
                run.emplace_back(piece, sim->nodeModel[recIndex(species, s)]);
                len += piece;
                if (pieces)
                    for (auto it = run.rbegin(); it != run.rend(); ++it) {
                        f.pieceLen.push_back(it->first);
                        f.pieceModel.push_back(it->second);
                    }
            }
        }
        f.brlen.push_back(len);
        // Pushing child2 first makes child1 come off the stack first. geneTreeAsTree repeats this
        // order to match its nodes to the flat entries, so the two loops must be changed together.
        if (gWork.child2[size_t(g)] >= 0) stack.push_back(gWork.child2[size_t(g)]);
        if (gWork.child1[size_t(g)] >= 0) stack.push_back(gWork.child1[size_t(g)]);
    }
    if (pieces) f.pieceStart.push_back(uint32_t(f.pieceLen.size()));
}

// The gene tree as a Tree (for displays, storing and discordance).
Tree* geneTreeAsTree(SimData* sim) {
    // Call only after finishGeneTree, since the branch lengths are read from sim->flat. The Tree
    // belongs to sim, is created once and is overwritten by the next gene tree, so callers that
    // keep it have to copy it.
    DataInfo* data = activeDataInfo();
    const uint32_t n = sim->ntax;
    if (sim->geneTree == nullptr) sim->geneTree = createTreeN(n, data->ntax, 1);
    Tree* tree = sim->geneTree;
    if (tree == nullptr) return nullptr;
    initNodes(tree, n);
    // The first record acts as a root above the tree; the actual top gene node hangs below it as
    // its only child.
    tree->root = tree->nodes;
    const int32_t root = int32_t(gWork.next) - 1;
    const FlatTree& f = sim->flat;
    // Records: gene node g is tree number g.
    for (uint32_t g = n; g < gWork.next; ++g) {
        TreeNode* v = nodeByNumber(tree, int32_t(g));
        TreeNode* a = nodeByNumber(tree, gWork.child1[g]);
        TreeNode* b = nodeByNumber(tree, gWork.child2[g]);
        v->firstChild = a;
        a->nextSib = b;
        b->nextSib = nullptr;
        a->anc = b->anc = v;
    }
    TreeNode* r = nodeByNumber(tree, root);
    tree->root->firstChild = r;
    r->anc = tree->root;
    r->nextSib = nullptr;
    // Branch lengths from the flat tree (same preorder as made above).
    std::vector<int32_t> stack{root};
    size_t i = 0;
    while (!stack.empty()) {
        const int32_t g = stack.back();
        stack.pop_back();
        nodeByNumber(tree, g)->brlen = f.brlen[i++];
        nodeByNumber(tree, g)->age = gWork.age[size_t(g)];
        if (gWork.child2[size_t(g)] >= 0) stack.push_back(gWork.child2[size_t(g)]);
        if (gWork.child1[size_t(g)] >= 0) stack.push_back(gWork.child1[size_t(g)]);
    }
    tree->tipsOnTree = n;
    tree->flags |= TREE_ROOTED | TREE_BINARY;
    // Comes last because the traversal sequence depends on the child and sibling links set above.
    setTraversalSeq(tree);
    return tree;
}

void countDiscordance(SimData* sim, Tree* gene) {
    const uint32_t n = sim->ntax;
    // With two taxa the divisor 2n - 4 would be zero; for the same reason the unrooted part needs
    // four taxa.
    if (n < 3) return;
    const uint32_t rooted = robinsonFouldsDist(sim->speciesSplitsRooted, gene, n, true, nullptr, nullptr);
    // Divides by the largest possible distance between two binary trees, so the sum is of values
    // from 0 to 1. For 5 taxa the divisors are 6 rooted and 4 unrooted.
    sim->discordance[0] += double(rooted) / double(2 * n - 4);
    if (rooted != 0) sim->discordance[1] += 1;
    if (n >= 4) {
        const uint32_t unrooted =
            robinsonFouldsDist(sim->speciesSplitsUnrooted, gene, n, false, nullptr, nullptr);
        sim->discordance[2] += double(unrooted) / double(2 * n - 6);
        if (unrooted != 0) sim->discordance[3] += 1;
    }
    sim->geneTreesSimulated += 1;
}

} // namespace

// Needs a current traversal sequence. As that is a preorder, the parent of a node already has its
// flat index when the node is reached. The piece vectors stay empty because here one model covers
// a whole branch.
void flattenTrueTree(SimData* sim) {
    Tree* tree = sim->trueTree;
    FlatTree& f = sim->flat;
    f.parent.clear();
    f.brlen.clear();
    f.tip.clear();
    f.model.clear();
    f.pieceStart.clear();
    f.pieceLen.clear();
    f.pieceModel.clear();
    std::vector<int32_t> flatIndex(tree->capacityNodes, -1);
    for (TreeNode* v = tree->root->firstChild; v != nullptr; v = v->next) {
        const size_t r = recIndex(tree, v);
        flatIndex[r] = int32_t(f.parent.size());
        // The top node becomes the flat root: it has no parent and its own branch length is
        // ignored.
        const bool isTop = v == tree->root->firstChild;
        f.parent.push_back(isTop ? -1 : flatIndex[recIndex(tree, v->anc)]);
        f.brlen.push_back(isTop ? 0.0 : v->brlen);
        f.tip.push_back(v->firstChild == nullptr ? v->number : -1);
        f.model.push_back(sim->nodeModel.empty() ? nullptr : sim->nodeModel[r]);
    }
}

int makeTrueTreeFromMem(SimData* sim, uint32_t index) {
    // A negative tree number marks a locus or block without a tree. This test must precede
    // getTree, which receives the number as unsigned.
    if (index >= sim->treeNums.size() || sim->treeNums[index].first < 0 || sim->trueTrees == nullptr)
        return errorMsg(
            0,
            "No true tree has been assigned to %s %d.\tThis typically happens because multilocus "
            "mode was requested without using the multispecies-coalescent option, in which case the "
            "%s command needs to assign a tree to each locus.",
            simOpt.multilocus ? "locus" : "block", int(index + 1), "TrueTree");
    if (getTree(sim->trueTrees, uint32_t(sim->treeNums[index].first), sim->trueTree) != 0) return 1;
    setTraversalSeq(sim->trueTree);
    if (sim->msCoalescent && !isTreeBinary(sim->trueTree))
        return errorMsg(
            0, "True tree for multispecies coalescent simulation must be binary; polytomies are not "
               "allowed.\tIf using a nonbinary tree is necessary, it can be supplied as a binary tree "
               "with zero-length branches.");
    double scale = sim->brlenScale;
    if (sim->msCoalescent) {
        // The unit of coalescent time is 2N generations.
        sim->unitFactor = simOpt.units == kUnitsSubstPerSite ? 1.0 / (2 * simOpt.Ne * simOpt.mutRate)
                          : simOpt.units == kUnitsNgen       ? 0.5
                                                             : 1.0;
        scale *= sim->unitFactor;
    }
    prepareTrueTree(sim, scale);
    // Under the coalescent the flat tree is filled from the gene tree of each locus, in
    // finishGeneTree.
    if (!sim->msCoalescent) flattenTrueTree(sim);
    return 0;
}

int generateTrueTree(SimData* sim) {
    Tree* tree = sim->trueTree;
    initNodes(tree, sim->ntax);
    tree->root = nullptr;
    // Keeps the generator state from before the tree is drawn, the state from which the same tree
    // can be drawn again.
    sim->treeRNGAtReplicate = sim->treeRNG;
    const bool birthDeath = simOpt.source == kSourceFixedYule;
    simulateYuleTree(tree, sim->ntax, birthDeath, &sim->treeRNG, simOpt.birthrate, simOpt.deathrate,
                     simOpt.sampling, simOpt.height, sim->birthDeathWork.data());
    tree->flags |= TREE_ROOTED | TREE_BINARY;
    tree->tipsOnTree = sim->ntax;
    // The factor 1 means brlenScale is not applied to generated trees; local changes still are, so
    // a tree stored below includes them.
    prepareTrueTree(sim, 1.0);
    flattenTrueTree(sim);
    if (simOpt.storeTrueTrees) {
        Tree* copy = createTreeN(sim->ntax, activeDataInfo()->ntax, 0);
        if (copy == nullptr) return 1;
        copyTree(tree, copy);
        setHaveUserBranchLengths(true);
        TreeBuf* main = getMainTreeBuffer(nullptr);
        const int slot = putTree(copy, main, 0);
        // putTree counts slots from 1 and storeBranchLengths from 0, so slot 1 is passed as 0. A
        // value below 1 counts as failure, and the temporary copy is destroyed in either case
        // before the result is tested.
        const int stored = slot < 1 ? -1
                                    : storeBranchLengths(main, copy, uint32_t(slot - 1), true,
                                                         std::numeric_limits<int>::max());
        destroyTree(copy, 0);
        if (stored != 0) return -1;
    }
    return 0;
}

// The true tree must already be prepared, since the simulators read its ages, traversal sequence
// and population sizes. Random numbers come from treeRNG, so the result depends on the order in
// which loci are made.
int makeGeneTree(SimData* sim, uint32_t locus) {
    (void)locus;
    gWork.reset(sim->ntax, sim->nnodes);
    if (sim->haveMigration)
        simulateGeneTreeWithMigration(sim, &sim->treeRNG);
    else
        simulateGeneTreeNoMigration(sim, &sim->treeRNG);
    finishGeneTree(sim, 4 * simOpt.Ne * simOpt.mutRate);
    // The characters need only the flat tree, so the linked Tree is built just when something will
    // use it.
    const bool needTree = sim->collectDiscordance || simOpt.storeTrueTrees || sim->showGeneTrees;
    if (!needTree) return 0;
    Tree* gene = geneTreeAsTree(sim);
    if (gene == nullptr) return 1;
    if (sim->collectDiscordance) countDiscordance(sim, gene);
    if (simOpt.storeTrueTrees) {
        Tree* copy = createTreeN(sim->ntax, activeDataInfo()->ntax, 0);
        if (copy == nullptr) return 1;
        copyTree(gene, copy);
        setHaveUserBranchLengths(true);
        TreeBuf* main = getMainTreeBuffer(nullptr);
        const int slot = putTree(copy, main, 0);
        // A full buffer does not stop the simulation: the warning is printed, storing is turned
        // off for later gene trees and the function still returns 0. Output monitoring is switched
        // on for the message and then restored.
        if (slot < 1 ||
            storeBranchLengths(main, copy, uint32_t(slot - 1), true, std::numeric_limits<int>::max()) != 0) {
            const bool was = setOutputMonitoring(true);
            myprintf("\nRequest to increase size of tree buffer was denied; no additional trees will be "
                     "stored.\n");
            setOutputMonitoring(was);
            simOpt.storeTrueTrees = false;
        }
        destroyTree(copy, 0);
    }
    return 0;
}

// Fills the migration matrix from the entries, earliest given last so that it
// prevails.
void fillMigrationMatrix(SimData* sim) {
    // An empty matrix means there is nothing to fill. The node numbers used below belong to the
    // true tree of the first call, and later calls return at once while migrationFilled stays set.
    if (sim->migrationMatrix.empty() || sim->migrationFilled) return;
    Tree* tree = sim->trueTree;
    makeAllLeafSets(tree);
    const uint32_t nn = sim->nnodes;
    std::fill(sim->migrationMatrix.begin(), sim->migrationMatrix.end(), 0.0);
    // A label stands for the ancestral population at the MRCA of its taxon set, which is why leaf
    // sets are made first. Without a label the taxon number is itself the number of the tip
    // population.
    auto population = [&](const NexObj* label, int32_t taxon) -> int32_t {
        if (label == nullptr) return taxon;
        TreeNode* m = findMRCAforSet(tree, getNexObjSet(const_cast<NexObj*>(label), false));
        return m != nullptr ? m->number : -1;
    };
    for (const MigrationEntry& m : sim->migrations) {
        const int32_t i = population(m.labelA, m.taxonA);
        const int32_t j = population(m.labelB, m.taxonB);
        // An entry whose population cannot be resolved, or lies outside the matrix, is skipped
        // without a message.
        if (i < 0 || j < 0 || uint32_t(i) >= nn || uint32_t(j) >= nn) continue;
        // A positive direction sets only A to B, a negative one only B to A, and zero sets both.
        // With nn = 7, i = 1 and j = 4 these are cells 1 * 7 + 4 = 11 and 4 * 7 + 1 = 29. Values
        // are assigned, not added, so a later list entry replaces an earlier one.
        if (m.direction >= 0) sim->migrationMatrix[size_t(i) * nn + size_t(j)] = m.value;
        if (m.direction <= 0) sim->migrationMatrix[size_t(j) * nn + size_t(i)] = m.value;
    }
    sim->migrationFilled = true;
}

void printDiscordanceSummary(SimData* sim) {
    const double T = sim->geneTreesSimulated;
    // With no gene trees counted nothing is printed, which also keeps the divisions by T below
    // defined.
    if (T <= 0) return;
    const double rootedMatch = T - sim->discordance[5];
    const double unrootedMatch = T - sim->discordance[7];
    myprintf("\nDifferences between simulated gene trees and species tree:\n\n");
    myprintf("    Total number of gene trees simulated = %.12g\n", T);
    myprintf("    Number of rooted gene trees matching species tree = %g (%.3f%%)\n", rootedMatch,
             100 * rootedMatch / T);
    myprintf("    Percentage of unrooted gene trees matching species tree = %.3f%%\n",
             100 * unrootedMatch / T);
    myprintf("    Mean RF distance from rooted gene trees to rooted species tree = %.5f\n",
             sim->discordance[4] / T);
    myprintf("    Mean RF distance from unrooted gene trees to unrooted species tree = %.5f\n",
             sim->discordance[6] / T);
}
