# The multispecies coalescent shared by the generator scripts beside it: a
# species tree in newick with node ages (coalescent units) after each
# closing parenthesis, tips at age 0, and gene lineages coalescing inside it.
import re

import numpy as np


def parse(s):
    """The species tree as nested (children, age) pairs; a tip is (name, 0.0)."""
    pos = 0

    def node():
        nonlocal pos
        if s[pos] == '(':
            pos += 1
            kids = [node()]
            while s[pos] == ',':
                pos += 1
                kids.append(node())
            assert s[pos] == ')'
            pos += 1
            m = re.match(r':([0-9.eE+-]+)', s[pos:])
            pos += m.end()
            return (kids, float(m.group(1)))
        m = re.match(r'[A-Za-z0-9_]+', s[pos:])
        pos += m.end()
        return (m.group(0), 0.0)

    return node()


def tip_names(tree):
    """The tip names in the order they stand in the tree."""
    if isinstance(tree[0], str):
        return [tree[0]]
    return [name for kid in tree[0] for name in tip_names(kid)]


def coalesce(n, parent_age, rng, leaf, join, in_index_order=False):
    """The gene lineages leaving species node n upward, as (subtree, age)
    pairs.  leaf(name) makes a tip's lineage; join(a, b, t) the lineage of
    two (subtree, age) pairs meeting at age t, a and b in the order drawn or,
    with in_index_order, in the order they stood."""
    if isinstance(n[0], str):
        lins, start = [(leaf(n[0]), 0.0)], 0.0
    else:
        lins = []
        for k in n[0]:
            lins += coalesce(k, n[1], rng, leaf, join, in_index_order)
        start = n[1]
    t = start
    while len(lins) > 1:
        k = len(lins)
        t += rng.exponential(2.0 / (k * (k - 1)))
        if t >= parent_age:
            break
        i, j = rng.choice(k, 2, replace=False)
        if in_index_order:
            i, j = sorted((i, j))
        merged = join(lins[i], lins[j], t)
        lins = [l for q, l in enumerate(lins) if q not in (i, j)] + [(merged, t)]
    return lins


def gene_tree_root(tree, rng, leaf, join, in_index_order=False):
    """The one lineage left above the species root: (subtree, age)."""
    return coalesce(tree, np.inf, rng, leaf, join, in_index_order)[0]
