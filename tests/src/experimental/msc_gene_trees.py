# Gene trees drawn from the multispecies coalescent in a species tree (node
# ages in coalescent units after each closing parenthesis); topologies only,
# or with --lengths the branch lengths in coalescent units.
# usage: msc_gene_trees.py SEED NTREES TREE [--lengths]
import re
import sys

import numpy as np

from msc_common import gene_tree_root, parse

seed, ntrees, text = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
rng = np.random.default_rng(seed)
tree = parse(text)


def join(a, b, t):
    return "(%s:%.12f,%s:%.12f)" % (a[0], t - a[1], b[0], t - b[1])


taxa = re.findall(r'[A-Za-z][A-Za-z0-9_]*', re.sub(r':[0-9.eE+-]+', '', text))
print("#nexus\nbegin taxa;\ndimensions ntax=%d;\ntaxlabels %s;\nend;\nbegin trees;" % (len(taxa), " ".join(taxa)))
for g in range(ntrees):
    out = gene_tree_root(tree, rng, lambda name: name, join, in_index_order=True)[0]
    if "--lengths" not in sys.argv:
        out = re.sub(r":[0-9.]+", "", out)
    print("tree g%d = [&R] %s;" % (g + 1, out))
print("end;")
