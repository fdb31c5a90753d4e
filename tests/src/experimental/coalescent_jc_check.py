# Independent check of the exact quartet class probabilities: gene trees drawn
# from the multispecies coalescent in a rooted four-taxon species tree, the
# JC69 pattern probabilities computed exactly on every gene tree (Felsenstein
# pruning) and averaged.  Taxa 0..3 = a, b, c, d.  Ages in coalescent units;
# a branch of dt units has dt*theta/2 expected substitutions.
import numpy as np, sys, itertools
rng = np.random.default_rng(int(sys.argv[1]) if len(sys.argv) > 1 else 1)

def kingman(lins, t0, t1):
    # lins: list of (subtree, time); merges until t1 or one lineage
    t = t0
    lins = list(lins)
    while len(lins) > 1:
        k = len(lins)
        t += rng.exponential(1.0 / (k * (k - 1) / 2))
        if t >= t1:
            break
        i, j = rng.choice(k, 2, replace=False)
        a, b = lins[i], lins[j]
        lins = [l for n, l in enumerate(lins) if n not in (i, j)] + [((a, b), t)]
    return lins

def gene_tree(shape, t1, t2, t3):
    if shape == "sym":
        ab = kingman([(0, 0.0), (1, 0.0)], t1, t3)
        cd = kingman([(2, 0.0), (3, 0.0)], t2, t3)
        root = kingman(ab + cd, t3, np.inf)
    else:
        ab = kingman([(0, 0.0), (1, 0.0)], t1, t2)
        abc = kingman(ab + [(2, 0.0)], t2, t3)
        root = kingman(abc + [(3, 0.0)], t3, np.inf)
    return root[0]

def P(d):
    e = np.exp(-4.0 * d / 3.0)
    return np.full((4, 4), 0.25 - 0.25 * e) + np.eye(4) * e

def partial(node, theta):
    # returns (tips order, array [parent-independent node state, tip states...])
    sub, t = node
    if isinstance(sub, int):
        return [sub], np.eye(4)
    res_t, res = None, None
    for child in sub:
        tips, arr = partial(child, theta)
        m = np.tensordot(P((t - child[1]) * theta / 2), arr, axes=(1, 0))
        if res is None:
            res_t, res = tips, m
        else:
            na, nb = len(res_t), len(tips)
            res = np.einsum(res, [0] + list(range(1, na + 1)), m,
                            [0] + list(range(na + 1, na + nb + 1)), list(range(0, na + nb + 1)))
            res_t = res_t + tips
    return res_t, res

def pattern_probs(tree, theta):
    tips, arr = partial(tree, theta)
    p = np.tensordot(np.full(4, 0.25), arr, axes=(0, 0))
    return np.transpose(p, np.argsort(tips))  # axes a, b, c, d

def type_of(s):
    a, b, c, d = s
    key = (a == b, a == c, a == d, b == c, b == d, c == d)
    return key

shape, t1, t2, t3, theta, n = sys.argv[2], float(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5]), float(sys.argv[6]), int(sys.argv[7])
acc = np.zeros((4, 4, 4, 4)); acc2 = np.zeros((4, 4, 4, 4))
for _ in range(n):
    p = pattern_probs(gene_tree(shape, t1, t2, t3), theta)
    acc += p; acc2 += p * p
mean = acc / n; se = np.sqrt(np.maximum(acc2 / n - mean**2, 0) / n)
# the probability of each set partition of the four taxa (summed over its patterns)
out = {}
for s in itertools.product(range(4), repeat=4):
    k = type_of(s)
    m, v = out.get(k, (0.0, 0.0))
    out[k] = (m + mean[s], v)
# print pattern probability of one representative per partition with its SE
seen = set()
for s in itertools.product(range(4), repeat=4):
    k = type_of(s)
    if k in seen: continue
    seen.add(k)
    print("abcd=%s total=%.7f one=%.8f se=%.2e" % ("".join("ACGT"[x] for x in s), out[k][0], mean[s], se[s]))
