#!/usr/bin/env python3
"""Independent SVD quartet scores of a PHYLIP DNA alignment.

For 200 random quartets (numpy seed 52, taxa numbered from 0 in file order,
a < b < c < d) it builds the three flattening matrices ab|cd, ac|bd, ad|bc
(rows: states of the first pair, s1*4+s2; columns: the second pair), every
site weighing 1, an ambiguous cell spreading its weight evenly over its
states and a site with a gap left out; then scores each split by the norm of
the singular values beyond rank 10 of
  plain:  the non-zero rows and columns divided by the total;
  plus2:  the mean of the column-normalised (columns summing to more than 2
          kept) and the row-normalised (rows likewise) scores;
a split with at most 10 kept rows or columns scoring 0.
Output: a b c d plain0 plain1 plain2 plus0 plus1 plus2 (tab-separated,
%.15e).  Usage: svd_scores_numpy.py ALIGNMENT > TABLE"""
import sys

import numpy as np

SETS = {"A": [0], "C": [1], "G": [2], "T": [3], "R": [0, 2], "Y": [1, 3], "M": [0, 1], "K": [2, 3],
        "S": [1, 2], "W": [0, 3], "B": [1, 2, 3], "D": [0, 2, 3], "H": [0, 1, 3], "V": [0, 1, 2]}
RANK = 10

lines = [l for l in open(sys.argv[1]).read().split("\n")[1:] if l.strip()]
seqs = [l.split()[1] for l in lines]
n, nsites = len(seqs), len(seqs[0])


def flattenings(q):
    f = np.zeros((3, 16, 16))
    for site in range(nsites):
        sets = [SETS.get(seqs[t][site]) for t in q]
        if any(s is None for s in sets):
            continue
        w = 1.0 / (len(sets[0]) * len(sets[1]) * len(sets[2]) * len(sets[3]))
        for s1 in sets[0]:
            for s2 in sets[1]:
                for s3 in sets[2]:
                    for s4 in sets[3]:
                        f[0, s1 * 4 + s2, s3 * 4 + s4] += w
                        f[1, s1 * 4 + s3, s2 * 4 + s4] += w
                        f[2, s1 * 4 + s4, s2 * 4 + s3] += w
    return f


def score(m):
    if m.shape[0] <= RANK or m.shape[1] <= RANK:
        return 0.0
    sv = np.linalg.svd(m, compute_uv=False)
    return float(np.sqrt(np.sum(sv[RANK:] ** 2)))


def plain(f):
    m = f[np.any(f != 0, axis=1)][:, np.any(f != 0, axis=0)]
    return score(m / f.sum())


def plus2(f):
    rows, cols = np.any(f != 0, axis=1), np.any(f != 0, axis=0)
    colsum, rowsum = f.sum(axis=0), f.sum(axis=1)
    c = f[rows][:, cols & (colsum > 2.0)]
    c = c / colsum[cols & (colsum > 2.0)][None, :]
    r = f[rows & (rowsum > 2.0)][:, cols]
    r = r / rowsum[rows & (rowsum > 2.0)][:, None]
    return 0.5 * (score(c) + score(r))


rng = np.random.default_rng(52)
for _ in range(200):
    q = sorted(int(x) for x in rng.choice(n, 4, replace=False))
    f = flattenings(q)
    vals = [plain(f[s]) for s in range(3)] + [plus2(f[s]) for s in range(3)]
    print("\t".join([str(x) for x in q] + ["%.15e" % v for v in vals]))
