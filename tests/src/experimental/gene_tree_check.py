# The 15 rooted gene trees of four taxa under the coalescent in a rooted
# species quartet: their frequencies and mean node ages among simulated gene
# trees (taxa 0..3 = a, b, c, d).
import sys
import numpy as np
sys.argv = sys.argv[:1] + ["0", "sym", "0", "0", "0", "1", "1"] if len(sys.argv) < 2 else sys.argv
exec(open(__file__.replace('gene_tree_check.py', 'coalescent_jc_check.py')).read().split("\nshape, t1")[0])
CAT = [(0,1,2,3),(0,1,3,2),(0,2,1,3),(1,2,0,3),(0,2,3,1),(1,2,3,0),(0,3,1,2),(0,3,2,1),(1,3,0,2),(1,3,2,0),(2,3,0,1),(2,3,1,0)]
BAL = [((0,1),(2,3)),((0,2),(1,3)),((0,3),(1,2))]
def tips(n):
    s, t = n
    return {s} if isinstance(s, int) else tips(s[0]) | tips(s[1])
def classify(root):
    (l, r), t = root
    if isinstance(l[0], int) or isinstance(r[0], int):
        tip, other = (l, r) if isinstance(l[0], int) else (r, l)
        (x, y), tm = other
        inner, single = (x, y) if not isinstance(x[0], int) else (y, x)
        cherry = tuple(sorted(tips(inner)))
        key = (cherry[0], cherry[1], single[0], tip[0])
        return CAT.index(key), (inner[1], tm, t)
    a, b = tuple(sorted(tips(l))), tuple(sorted(tips(r)))
    first, second = (l, r) if 0 in a else (r, l)
    pair = (tuple(sorted(tips(first))), tuple(sorted(tips(second))))
    return 12 + BAL.index(pair), (first[1], second[1], t)
shape, t1, t2, t3, n = sys.argv[2], float(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5]), int(sys.argv[7])
cnt = np.zeros(15); ages = np.zeros((15, 3)); ages2 = np.zeros((15, 3))
for _ in range(n):
    k, a = classify(gene_tree(shape, t1, t2, t3))
    cnt[k] += 1; ages[k] += a; ages2[k] += np.square(a)
for k in range(15):
    m = ages[k] / max(cnt[k], 1); sd = np.sqrt(np.maximum(ages2[k] / max(cnt[k], 1) - m * m, 0) / max(cnt[k], 1))
    print("{%d, %.5f, %.1e, {%.4f, %.4f, %.4f}, {%.1e, %.1e, %.1e}}," % (k, cnt[k] / n, np.sqrt(cnt[k] / n * (1 - cnt[k] / n) / n), *m, *sd))
