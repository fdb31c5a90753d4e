// Bryant-Steel quartet assembly: among the trees whose clusters (sets of taxa
// without taxon 0, the tree being rooted at taxon 0) all belong to a set of
// candidate clusters, the one with the largest quartet support, found by
// dynamic programming over the clusters in increasing order.  Candidates are
// grown by taxon addition under the quartets and taken from rankings of
// taxa by their attraction to a pair of taxa.
#include <algorithm>
#include <cfloat>
#include <new>
#include <unordered_map>
#include <vector>

#include "src/common/quartets/quartet_assembly.h"
#include "src/common/quartets/quartet_data.h"
#include "src/common/quartets/quartet_settings.h"
#include "zek/base/memory.h"
#include "zek/io/user_activity.h"

namespace {

using Cluster = std::vector<uint64_t>; // W words, taxon 0 never set

struct ClusterHash {
    size_t operator()(const Cluster& c) const {
        uint64_t h = 0x9E3779B97F4A7C15ull;
        for (uint64_t w : c)
            h = (h ^ w) * 0xbf58476d1ce4e5b9ull;
        return size_t(h ^ (h >> 31));
    }
};

struct ClusterTable {
    uint32_t n, W;
    std::vector<Cluster> list;
    std::unordered_map<Cluster, uint32_t, ClusterHash> index;
    ClusterTable(uint32_t taxa) : n(taxa), W((taxa + 63) / 64) {}
    // Adds c (complemented when it holds taxon 0); equal clusters once.
    void add(Cluster c) {
        if (c[0] & 1) {
            for (uint32_t w = 0; w < W; ++w)
                c[w] = ~c[w];
            if (n % 64) c[W - 1] &= (uint64_t(1) << (n % 64)) - 1;
        }
        bool empty = true;
        for (uint64_t w : c)
            empty = empty && w == 0;
        if (empty) return;
        if (index.emplace(c, uint32_t(list.size())).second) list.push_back(std::move(c));
    }
};

inline bool inSet(const Cluster& c, uint32_t t) {
    return (c[t / 64] >> (t % 64)) & 1;
}
Cluster singleton(uint32_t W, uint32_t t) {
    Cluster c(W, 0);
    c[t / 64] |= uint64_t(1) << (t % 64);
    return c;
}
std::vector<uint32_t> members(const Cluster& c) {
    std::vector<uint32_t> out;
    for (uint32_t w = 0; w < c.size(); ++w)
        for (uint64_t b = c[w]; b != 0; b &= b - 1)
            out.push_back(w * 64 + uint32_t(__builtin_ctzll(b)));
    return out;
}

// Clusters by taxon addition: a resolution holds when its weight is not 0.
void quartetSplits(const QwtData* q, uint32_t n, ClusterTable* out) {
    const uint32_t W = (n + 63) / 64;
    std::vector<Cluster> current;
    Cluster c12 = singleton(W, 1);
    c12[0] |= 4;
    current.push_back(c12);
    current.push_back(singleton(W, 1));
    current.push_back(singleton(W, 2));
    for (uint32_t c = 3; c < n; ++c) {
        std::vector<Cluster> next;
        std::unordered_map<Cluster, bool, ClusterHash> seen;
        auto add = [&](const Cluster& x) {
            if (seen.emplace(x, true).second) next.push_back(x);
        };
        add(singleton(W, c));
        for (const Cluster& A : current) {
            std::vector<uint32_t> inA = members(A), inB;
            for (uint32_t t = 0; t < c; ++t)
                if (!inSet(A, t)) inB.push_back(t);
            bool keep = false, extend = false;
            for (uint32_t a : inA)
                for (uint32_t b : inB) {
                    if (!keep) {
                        bool all = true;
                        for (uint32_t a2 : inA)
                            if (a2 != a && getQuartetWt(q, a, a2, c, b) == 0.0f) {
                                all = false;
                                break;
                            }
                        keep = all;
                    }
                    if (!extend) {
                        bool all = true;
                        for (uint32_t b2 : inB)
                            if (b2 != b && getQuartetWt(q, c, a, b, b2) == 0.0f) {
                                all = false;
                                break;
                            }
                        extend = all;
                    }
                }
            if (keep) add(A);
            if (extend) {
                Cluster x = A;
                x[c / 64] |= uint64_t(1) << (c % 64);
                add(x);
            }
        }
        current.swap(next);
    }
    for (Cluster& x : current)
        out->add(x);
}

// Clusters by attraction to each ordered pair of taxa.
void attractionClusters(const QwtData* q, uint32_t n, ClusterTable* out) {
    const uint32_t W = (n + 63) / 64;
    std::vector<double> attraction(n);
    std::vector<uint32_t> order(n);
    for (uint32_t x = 0; x < n; ++x)
        for (uint32_t y = 0; y < n; ++y) {
            if (x == y) continue;
            for (uint32_t j = 0; j < n; ++j) {
                if (j == x || j == y) {
                    attraction[j] = -DBL_MAX;
                    continue;
                }
                double a = 0.0;
                for (uint32_t k = 0; k < n; ++k)
                    if (k != x && k != y && k != j)
                        a += double(getQuartetWt(q, x, j, k, y)) - double(getQuartetWt(q, x, k, j, y));
                attraction[j] = a;
            }
            for (uint32_t k = 0; k < n; ++k)
                order[k] = k;
            std::stable_sort(order.begin(), order.end(),
                             [&](uint32_t u, uint32_t v) { return attraction[u] > attraction[v]; });
            Cluster c = singleton(W, x);
            for (uint32_t k = 1; k <= n - 2; ++k) {
                const uint32_t t = order[k - 1];
                c[t / 64] |= uint64_t(1) << (t % 64);
                out->add(c);
            }
        }
}

// Ascending as unsigned integers, the highest word first.
bool clusterLess(const Cluster& a, const Cluster& b) {
    for (size_t w = a.size(); w-- > 0;)
        if (a[w] != b[w]) return a[w] < b[w];
    return false;
}

struct Decomp {
    uint32_t b, c; // sorted positions
};

// The sorted clusters by their bits: an open-addressing table of positions,
// each slot with the high half of its cluster's hash, so that most failed
// lookups (most subsets of a cluster leave no candidate beside them) compare
// no bits.
class ClusterIndex {
  public:
    explicit ClusterIndex(const std::vector<Cluster>& cl) : cl_(cl) {
        size_t size = 16;
        while (size < 4 * cl.size())
            size *= 2;
        slots_.assign(size, Slot{0, 0});
        mask_ = size - 1;
        for (uint32_t i = 0; i < cl.size(); ++i) {
            const uint64_t h = ClusterHash()(cl[i]);
            size_t at = h & mask_;
            while (slots_[at].position != 0)
                at = (at + 1) & mask_;
            slots_[at] = Slot{uint32_t(h >> 32), i + 1};
        }
    }
    // The position of the cluster with the bits of x, or -1.
    int64_t find(const Cluster& x) const {
        const uint64_t h = ClusterHash()(x);
        const uint32_t high = uint32_t(h >> 32);
        for (size_t at = h & mask_; slots_[at].position != 0; at = (at + 1) & mask_) {
            const Slot& s = slots_[at];
            if (s.high != high) continue;
            const Cluster& c = cl_[s.position - 1];
            bool same = true;
            for (size_t w = 0; w < x.size() && same; ++w)
                same = c[w] == x[w];
            if (same) return int64_t(s.position) - 1;
        }
        return -1;
    }

  private:
    struct Slot {
        uint32_t high;     // high half of the cluster's hash
        uint32_t position; // position + 1, 0 empty
    };
    const std::vector<Cluster>& cl_;
    std::vector<Slot> slots_;
    size_t mask_ = 0;
};

// The decompositions of every cluster: the pairs (k, j), k < j in sorted
// order, of disjoint candidates whose union is the cluster, each list in the
// order of the pairwise search it replaces (j descending).  Every part of a
// cluster's decomposition is a subset of it, and sorts before it: the
// subsets of cluster a are the clusters before a that hold no taxon outside
// a, found from one bit set per taxon (the clusters that hold it) instead of
// testing every pair of clusters; the later part j holds a's highest taxon
// (of two disjoint sets the one holding it is the larger number).  False
// when the user asked to stop.
bool findDecompositions(const std::vector<Cluster>& cl, const ClusterIndex& index, uint32_t n, bool useHash,
                        std::vector<std::vector<Decomp>>* decomps) {
    const uint32_t C = uint32_t(cl.size());
    const uint32_t W = (n + 63) / 64;
    const size_t words = (size_t(C) + 63) / 64;
    std::vector<std::vector<uint64_t>> holding(n, std::vector<uint64_t>(words, 0));
    for (uint32_t i = 0; i < C; ++i)
        for (uint32_t w = 0; w < W; ++w)
            for (uint64_t bits = cl[i][w]; bits != 0; bits &= bits - 1)
                holding[w * 64 + uint32_t(__builtin_ctzll(bits))][i / 64] |= uint64_t(1) << (i % 64);
    decomps->assign(C, {});
    std::vector<uint64_t> subsets(words);
    Cluster rest(W);
    for (uint32_t a = 1; a < C; ++a) {
        if (a % 1024 == 0 && getAbortedStatus()) return false;
        const size_t used = (size_t(a) + 63) / 64;
        std::fill(subsets.begin(), subsets.begin() + ptrdiff_t(used), ~uint64_t(0));
        if (a % 64 != 0) subsets[used - 1] = (uint64_t(1) << (a % 64)) - 1;
        uint32_t top = 0;
        for (uint32_t t = 0; t < n; ++t) {
            if ((cl[a][t / 64] >> (t % 64)) & 1) {
                top = t;
                continue;
            }
            const uint64_t* h = holding[t].data();
            for (size_t w = 0; w < used; ++w)
                subsets[w] &= ~h[w];
        }
        // The subsets holding a's highest taxon are the later parts, the
        // others the earlier: the fewer of the two are taken, each with the
        // part that completes it looked up.
        size_t later = 0, earlier = 0;
        for (size_t w = 0; w < used; ++w) {
            later += size_t(__builtin_popcountll(subsets[w] & holding[top][w]));
            earlier += size_t(__builtin_popcountll(subsets[w] & ~holding[top][w]));
        }
        const bool byLater = later <= earlier;
        std::vector<Decomp>& list = (*decomps)[a];
        for (size_t w = 0; w < used; ++w) {
            const uint64_t side = byLater ? subsets[w] & holding[top][w] : subsets[w] & ~holding[top][w];
            for (uint64_t bits = side; bits != 0; bits &= bits - 1) {
                const uint32_t i = uint32_t(w * 64) + uint32_t(__builtin_ctzll(bits));
                for (uint32_t x = 0; x < W; ++x)
                    rest[x] = cl[a][x] & ~cl[i][x];
                int64_t other = -1;
                if (useHash) {
                    other = index.find(rest);
                } else if (byLater) {
                    auto it = std::lower_bound(cl.begin(), cl.begin() + i, rest, clusterLess);
                    if (it != cl.begin() + i && *it == rest) other = it - cl.begin();
                } else {
                    auto it = std::lower_bound(cl.begin() + i + 1, cl.begin() + a, rest, clusterLess);
                    if (it != cl.begin() + a && *it == rest) other = it - cl.begin();
                }
                if (other < 0) continue;
                if (byLater)
                    list.push_back(Decomp{uint32_t(other), i});
                else
                    list.push_back(Decomp{i, uint32_t(other)});
            }
        }
        // In the order of the pairwise search: the later part descending.
        std::sort(list.begin(), list.end(), [](const Decomp& x, const Decomp& y) { return x.c > y.c; });
    }
    return true;
}

// The position of every taxon outside cluster x among the taxa outside it.
void outsideRanks(const Cluster& x, uint32_t n, std::vector<uint32_t>* rank) {
    uint32_t inside = 0;
    for (uint32_t t = 0; t < n; ++t) {
        if ((x[t / 64] >> (t % 64)) & 1)
            ++inside;
        else
            (*rank)[t] = t - inside;
    }
}

// T(u, v) of a table read at positions p != q, in single precision.
inline double tableAt(const double* table, uint32_t p, uint32_t q) {
    if (p < q) std::swap(p, q);
    return double(float(table[size_t(p) * (p - 1) / 2 + q]));
}

// The sums of the weight tables that each decomposition (B, C) of a cluster
// A adds to its value: with T_X(u, v) the sum over the pairs {x1, x2} of X
// of w(uv|x1x2) (for u, v outside X, used in single precision),
//   first = the sum over x in C and y outside A of T_B(x, y), then over the
//           pairs of C of T_B (when B has more than one taxon),
//   second = the sum over x in B and y outside A of T_C(x, y) (when C has
//           more than one taxon),
// indexed like the decompositions laid end to end in cluster order.
//
// Each table is made once, from the quartets or, when a candidate one taxon
// smaller has a table, from that one (T_{P+t}(u, v) = T_P(u, v) + the sum
// over p in P of w(uv|pt): |P| weights per pair instead of |P|(|P|-1)/2).
// The tables are made depth first along these links and each adds its sums
// to every decomposition it is part of, then is dropped once the tables made
// from it are made: only the tables on the current path are held, however
// many clusters there are.  They are summed in double precision, so that a
// table made from a smaller one has the sums of one made from the quartets.
struct DecompTerms {
    std::vector<uint32_t> start; // decompositions of cluster a: start[a] .. start[a + 1] - 1
    std::vector<double> first, second;
};

// False when the user asked to stop.
bool sumWeightTables(const QwtData* q, const std::vector<Cluster>& cl, const ClusterIndex& index,
                     const std::vector<std::vector<uint32_t>>& mem,
                     const std::vector<std::vector<Decomp>>& decomps, uint32_t n, DecompTerms* terms) {
    const uint32_t C = uint32_t(cl.size());
    auto hasTable = [&](uint32_t x) { return mem[x].size() >= 2 && mem[x].size() + 1 < n; };
    terms->start.assign(size_t(C) + 1, 0);
    for (uint32_t a = 0; a < C; ++a)
        terms->start[a + 1] = terms->start[a] + uint32_t(decomps[a].size());
    const uint32_t D = terms->start[C];
    terms->first.assign(D, 0.0);
    terms->second.assign(D, 0.0);
    // The decompositions each cluster is a part of: (decomposition, cluster
    // decomposed), as first part or second.
    struct Use {
        uint32_t d, a;
        bool asFirst;
    };
    std::vector<uint32_t> useStart(size_t(C) + 1, 0);
    for (uint32_t a = 0; a < C; ++a)
        for (const Decomp& d : decomps[a]) {
            if (hasTable(d.b)) ++useStart[d.b + 1];
            if (hasTable(d.c)) ++useStart[d.c + 1];
        }
    for (uint32_t x = 0; x < C; ++x)
        useStart[x + 1] += useStart[x];
    std::vector<Use> uses(useStart[C]);
    {
        std::vector<uint32_t> fill(useStart.begin(), useStart.end() - 1);
        for (uint32_t a = 0; a < C; ++a)
            for (uint32_t i = 0; i < decomps[a].size(); ++i) {
                const Decomp& d = decomps[a][i];
                const uint32_t k = terms->start[a] + i;
                if (hasTable(d.b)) uses[fill[d.b]++] = Use{k, a, true};
                if (hasTable(d.c)) uses[fill[d.c]++] = Use{k, a, false};
            }
    }
    // The links: each table needed (read, or made into another) is made from
    // a one-smaller candidate with a table when there is one.  Larger
    // clusters come later in sorted order, so the needs are known by then.
    std::vector<uint8_t> needed(C, 0);
    std::vector<int64_t> base(C, -1);
    Cluster smaller;
    for (uint32_t x = C; x-- > 0;) {
        if (useStart[x + 1] > useStart[x]) needed[x] = 1;
        if (!needed[x] || mem[x].size() < 3) continue;
        for (uint32_t t : mem[x]) {
            smaller = cl[x];
            smaller[t / 64] &= ~(uint64_t(1) << (t % 64));
            const int64_t p = index.find(smaller);
            if (p < 0 || !hasTable(uint32_t(p))) continue;
            base[x] = p;
            needed[size_t(p)] = 1;
            break;
        }
    }
    std::vector<uint32_t> childStart(size_t(C) + 1, 0), children;
    for (uint32_t x = 0; x < C; ++x)
        if (needed[x] && base[x] >= 0) ++childStart[size_t(base[x]) + 1];
    for (uint32_t x = 0; x < C; ++x)
        childStart[x + 1] += childStart[x];
    children.resize(childStart[C]);
    {
        std::vector<uint32_t> fill(childStart.begin(), childStart.end() - 1);
        for (uint32_t x = 0; x < C; ++x)
            if (needed[x] && base[x] >= 0) children[fill[size_t(base[x])]++] = x;
    }

    std::vector<uint32_t> outside, rank(n), outsideA;
    // Makes the table of x (from its base's table, when it has one).
    auto make = [&](uint32_t x, const std::vector<double>* from, std::vector<double>* table) {
        outside.clear();
        for (uint32_t t = 0; t < n; ++t)
            if (!((cl[x][t / 64] >> (t % 64)) & 1)) outside.push_back(t);
        const size_t m = outside.size();
        table->resize(m * (m - 1) / 2);
        const std::vector<uint32_t>& X = mem[x];
        if (from != nullptr) {
            const uint32_t p = uint32_t(base[x]);
            uint32_t added = 0;
            for (uint32_t t : X)
                if (!((cl[p][t / 64] >> (t % 64)) & 1)) added = t;
            const std::vector<uint32_t>& P = mem[p];
            for (size_t xi = 1; xi < m; ++xi) {
                const uint32_t u = outside[xi];
                const size_t pu = xi + (u > added ? 1 : 0);
                for (size_t yi = 0; yi < xi; ++yi) {
                    const uint32_t v = outside[yi];
                    const size_t pv = yi + (v > added ? 1 : 0);
                    double sum = (*from)[pu * (pu - 1) / 2 + pv];
                    for (uint32_t b : P)
                        sum += getQuartetWt(q, u, v, added, b);
                    (*table)[xi * (xi - 1) / 2 + yi] = sum;
                }
            }
            return;
        }
        for (size_t xi = 1; xi < m; ++xi)
            for (size_t yi = 0; yi < xi; ++yi) {
                double sum = 0.0;
                for (size_t i = 1; i < X.size(); ++i)
                    for (size_t j = 0; j < i; ++j)
                        sum += getQuartetWt(q, outside[xi], outside[yi], X[i], X[j]);
                (*table)[xi * (xi - 1) / 2 + yi] = sum;
            }
    };
    // Adds the sums of x's table to the decompositions it is part of.
    auto addSums = [&](uint32_t x, const std::vector<double>& table) {
        if (useStart[x + 1] == useStart[x]) return;
        outsideRanks(cl[x], n, &rank);
        const double* tx = table.data();
        for (uint32_t u = useStart[x]; u < useStart[x + 1]; ++u) {
            const Use& use = uses[u];
            const Decomp& d = decomps[use.a][use.d - terms->start[use.a]];
            outsideA.clear();
            for (uint32_t t = 0; t < n; ++t)
                if (!((cl[use.a][t / 64] >> (t % 64)) & 1)) outsideA.push_back(t);
            double sum = 0.0;
            if (use.asFirst) {
                const std::vector<uint32_t>& other = mem[d.c];
                for (uint32_t v : other)
                    for (uint32_t y : outsideA)
                        sum += tableAt(tx, rank[v], rank[y]);
                for (size_t i = 1; i < other.size(); ++i)
                    for (size_t j = 0; j < i; ++j)
                        sum += tableAt(tx, rank[other[i]], rank[other[j]]);
                terms->first[use.d] = sum;
            } else {
                for (uint32_t v : mem[d.b])
                    for (uint32_t y : outsideA)
                        sum += tableAt(tx, rank[v], rank[y]);
                terms->second[use.d] = sum;
            }
        }
    };
    // Depth first from every table made from the quartets.
    struct Frame {
        uint32_t x, next; // cluster, next child to visit
    };
    std::vector<Frame> path;
    std::vector<std::vector<double>> tables; // tables of the path, by depth
    uint32_t done = 0;
    for (uint32_t r = 0; r < C; ++r) {
        if (!needed[r] || base[r] >= 0) continue;
        path.push_back(Frame{r, childStart[r]});
        if (tables.size() < 1) tables.resize(1);
        make(r, nullptr, &tables[0]);
        addSums(r, tables[0]);
        while (!path.empty()) {
            Frame& f = path.back();
            if (f.next == childStart[f.x + 1]) {
                path.pop_back();
                continue;
            }
            const uint32_t child = children[f.next++];
            const size_t depth = path.size();
            if (tables.size() <= depth) tables.resize(depth + 1);
            make(child, &tables[depth - 1], &tables[depth]);
            addSums(child, tables[depth]);
            path.push_back(Frame{child, childStart[child]});
            if (++done % 256 == 0 && getAbortedStatus()) return false;
        }
    }
    return true;
}

} // namespace

int qsearch_BS(QuartetData* qd, Tree* tree) {
    const QwtData* q = qd->qwt;
    const uint32_t n = q->n;
    if (n < 4) return loadAsmTree(tree, starAsmTree(n));
    try {
        const uint32_t W = (n + 63) / 64;
        ClusterTable table(n);
        quartetSplits(q, n, &table);
        if (getAbortedStatus()) return 2;
        attractionClusters(q, n, &table);
        if (getAbortedStatus()) return 2;
        std::vector<Cluster> cl = std::move(table.list);
        decltype(table.index)().swap(table.index); // the candidates are listed
        std::sort(cl.begin(), cl.end(), clusterLess);
        const uint32_t C = uint32_t(cl.size());
        std::vector<uint32_t> size(C);
        std::vector<std::vector<uint32_t>> mem(C);
        for (uint32_t i = 0; i < C; ++i) {
            mem[i] = members(cl[i]);
            size[i] = uint32_t(mem[i].size());
        }
        const ClusterIndex index(cl);
        std::vector<std::vector<Decomp>> decomps;
        if (!findDecompositions(cl, index, n, qopt.bsHash, &decomps)) return 2;
        DecompTerms terms;
        if (!sumWeightTables(q, cl, index, mem, decomps, n, &terms)) return 2;
        std::vector<double> score(C, -DBL_MAX);
        std::vector<uint8_t> usable(C, 0);
        std::vector<std::vector<Decomp>> optimal(C);
        for (uint32_t a = 0; a < C; ++a) {
            if (getAbortedStatus()) return 2;
            if (size[a] == 1) {
                score[a] = 0.0;
                usable[a] = 1;
                continue;
            }
            if (size[a] == 2) {
                score[a] = 0.0;
                usable[a] = 1;
                // Every single taxon is a candidate (as grown by taxon addition).
                const int64_t f0 = index.find(singleton(W, mem[a][0])),
                              f1 = index.find(singleton(W, mem[a][1]));
                const uint32_t p0 = f0 >= 0 ? uint32_t(f0) : 0, p1 = f1 >= 0 ? uint32_t(f1) : 0;
                optimal[a].push_back({std::min(p0, p1), std::max(p0, p1)});
                continue;
            }
            for (uint32_t i = 0; i < decomps[a].size(); ++i) {
                const Decomp& d = decomps[a][i];
                const uint32_t B = d.b, Cc = d.c, k = terms.start[a] + i;
                const double value = score[B] + score[Cc] + terms.first[k] + terms.second[k];
                if (value > score[a]) {
                    optimal[a].clear();
                    score[a] = value;
                }
                if (value >= score[a]) {
                    optimal[a].insert(optimal[a].begin(), d);
                    if (usable[B] && usable[Cc]) usable[a] = 1;
                }
            }
        }
        // Extraction from the last usable cluster with a decomposition.
        int64_t top = -1;
        for (int64_t a = int64_t(C) - 1; a >= 0 && top < 0; --a)
            if (usable[size_t(a)] && (size[size_t(a)] == 1 || !optimal[size_t(a)].empty())) top = a;
        if (top < 0 || size[size_t(top)] == 1) return loadAsmTree(tree, starAsmTree(n));
        AsmTree g(n);
        // Builds cluster a below graph node parent.
        std::vector<std::pair<uint32_t, int32_t>> stack{{uint32_t(top), 0}};
        while (!stack.empty()) {
            auto [a, parentNode] = stack.back();
            stack.pop_back();
            if (size[a] == 1) {
                g.link(parentNode, int32_t(mem[a][0]));
                continue;
            }
            const int32_t v = g.addNode();
            g.link(parentNode, v);
            const Decomp* use = nullptr;
            for (const Decomp& d : optimal[a])
                if (usable[d.b] && usable[d.c]) {
                    use = &d;
                    break;
                }
            if (use == nullptr) continue;
            stack.push_back({use->c, v});
            stack.push_back({use->b, v});
        }
        if (size[size_t(top)] < n - 1) {
            // The missing taxa form a polytomy at the top.
            const int32_t hub = g.addNode();
            const int32_t topNode = g.adj[0][0];
            g.unlink(0, topNode);
            g.link(0, hub);
            for (uint32_t t = 1; t < n; ++t)
                if (!inSet(cl[size_t(top)], t)) g.link(hub, int32_t(t));
            g.link(hub, topNode);
        }
        return loadAsmTree(tree, g);
    } catch (const std::bad_alloc&) {
        noteMemoryFailure();
        return 1;
    }
}
