# Sequences of single-site loci under the multispecies coalescent and JC69:
# every site has its own gene tree drawn in the species tree; a branch of dt
# coalescent units carries dt*theta/2 expected substitutions.
# usage: msc_sites.py SEED NSITES THETA TREE   (TREE in newick with node ages
# given as ':age' on internal nodes after the closing parenthesis, tips age 0)
import re
import sys

import numpy as np

from msc_common import gene_tree_root, parse, tip_names

seed, nsites, theta, text = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
rng = np.random.default_rng(seed)
tree = parse(text)
taxa = tip_names(tree)
index = {t: i for i, t in enumerate(taxa)}


def evolve(g, state, t_parent, seq):
    # JC69 along a branch: the state is kept with probability e^{-4d/3},
    # otherwise drawn uniformly from the four.
    sub, t = g
    d = (t_parent - t) * theta / 2
    if rng.random() >= np.exp(-4 * d / 3):
        state = int(rng.integers(4))
    if isinstance(sub, int):
        seq[sub] = state
    else:
        for c in sub:
            evolve(c, state, t, seq)


cols = []
for _ in range(nsites):
    sub, t = gene_tree_root(tree, rng, lambda name: index[name], lambda a, b, t: (a, b))
    seq = [0] * len(taxa)
    r = int(rng.integers(4))
    for c in sub:
        evolve(c, r, t, seq)
    cols.append(seq)
print("#nexus\nbegin data;\ndimensions ntax=%d nchar=%d;\nformat datatype=dna;\nmatrix" % (len(taxa), nsites))
for i, name in enumerate(taxa):
    print(name, "".join("ACGT"[c[i]] for c in cols))
print(";\nend;")
newick = re.sub(r'\):[0-9.eE+-]+', ')', text)
print("begin trees;\ntree species = [&R] %s;\nend;" % newick)
