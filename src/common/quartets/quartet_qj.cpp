// QJ quartet joining: from a star, the two clusters with the largest average
// quartet support for being joined are joined, until three clusters remain.
// Weights between clusters are sums over their members, kept in a private
// copy of the quartet weights under the clusters' indices; the data set's
// own weights are never changed.
#include <new>
#include <vector>

#include "src/common/quartets/quartet_assembly.h"
#include "src/common/quartets/quartet_data.h"
#include "zek/base/memory.h"

int qsearch_QJ(QuartetData* qd, Tree* tree) {
    const uint32_t n = qd->qwt->n;
    if (n <= 3) return loadAsmTree(tree, starAsmTree(n));
    QwtData* own = qd->qwt;
    QwtData* w = copyQwt(own, false);
    if (w == nullptr) return 1;
    int result = 0;
    try {
        std::vector<float> S(size_t(n) * n, 0.0f), N(size_t(n) * n, 0.0f);
        auto at = [n](std::vector<float>& M, uint32_t a, uint32_t b) -> float& {
            return a > b ? M[size_t(a) * n + b] : M[size_t(b) * n + a];
        };
        // Clusters in child order of the star: index, size, graph node.
        std::vector<uint32_t> idx(n), size(n, 1);
        std::vector<int32_t> node(n);
        AsmTree g(n);
        const int32_t centre = g.addNode();
        for (uint32_t k = 0; k < n; ++k) {
            idx[k] = k;
            node[k] = int32_t(k);
        }
        // First round.
        for (uint32_t b = 1; b < n; ++b)
            for (uint32_t a = 0; a < b; ++a) {
                float s = 0.0f, count = 0.0f;
                for (uint32_t d = 1; d < n; ++d) {
                    if (d == a || d == b) continue;
                    for (uint32_t c = 0; c < d; ++c) {
                        if (c == a || c == b) continue;
                        s += getQuartetWt(w, a, b, c, d);
                        count += 1.0f;
                    }
                }
                at(S, b, a) = s;
                at(N, b, a) = count;
            }
        uint32_t k = n;
        while (k > 3) {
            // The pair with the largest ratio; b from the second cluster on, a
            // before it; the first of equal ratios.
            uint32_t ba = 0, bb = 1;
            float best = 0.0f;
            bool have = false;
            for (uint32_t jb = 1; jb < k; ++jb)
                for (uint32_t ja = 0; ja < jb; ++ja) {
                    const uint32_t a = idx[ja], b = idx[jb];
                    const float nn = at(N, a, b);
                    const float r = nn != 0.0f ? at(S, a, b) / nn : 0.0f;
                    if (!have || r > best) {
                        best = r;
                        ba = ja;
                        bb = jb;
                        have = true;
                    }
                }
            const uint32_t a = idx[ba], b = idx[bb];
            const uint32_t sa = size[ba], sb = size[bb];
            // Join: b leaves the star, a new node takes a's place.
            const int32_t v = g.addNode();
            g.link(v, node[ba]);
            g.link(v, node[bb]);
            node[ba] = v;
            size[ba] = sa + sb;
            idx.erase(idx.begin() + bb);
            size.erase(size.begin() + bb);
            node.erase(node.begin() + bb);
            --k;
            const uint32_t m = a;
            // Vanished pairs: every pair {f, h} other than m loses the
            // quartets with a and b on the other side.
            for (uint32_t j2 = 1; j2 < k; ++j2)
                for (uint32_t j1 = 0; j1 < j2; ++j1) {
                    const uint32_t f = idx[j1], h = idx[j2];
                    if (f == m || h == m) continue;
                    at(N, f, h) -= float(uint64_t(sa) * sb * size[j1] * size[j2]);
                    at(S, f, h) -= getQuartetWt(w, f, h, a, b);
                }
            // New rows of m.
            for (uint32_t jg = 0; jg < k; ++jg) {
                const uint32_t gg = idx[jg];
                if (gg == m) continue;
                float s = 0.0f;
                uint64_t cnt = 0;
                for (uint32_t jo = 1; jo < k; ++jo)
                    for (uint32_t jf = 0; jf < jo; ++jf) {
                        const uint32_t f = idx[jf], o = idx[jo];
                        if (f == m || f == gg || o == m || o == gg) continue;
                        const float nw = getQuartetWt(w, a, gg, f, o) + getQuartetWt(w, b, gg, f, o);
                        if (setQuartetWt(w, m, gg, f, o, nw) != 0) throw std::bad_alloc();
                        s += nw;
                        cnt += uint64_t(size[jf]) * size[jo];
                    }
                at(S, m, gg) = s;
                at(N, m, gg) = float(uint64_t(size[ba]) * size[jg]) * float(cnt);
            }
        }
        for (uint32_t j = 0; j < k; ++j)
            g.link(centre, node[j]);
        result = loadAsmTree(tree, g);
    } catch (const std::bad_alloc&) {
        noteMemoryFailure();
        result = 1;
    }
    destroyQwtData(w);
    return result;
}
