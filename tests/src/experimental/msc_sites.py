# Sequences of single-site loci under the multispecies coalescent and JC69:
# every site has its own gene tree drawn in the species tree; a branch of dt
# coalescent units carries dt*theta/2 expected substitutions.
# usage: gen_msc.py SEED NSITES THETA TREE   (TREE in newick with node ages
# given as ':age' on internal nodes after the closing parenthesis, tips age 0)
import sys, re
import numpy as np
seed, nsites, theta, text = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
rng = np.random.default_rng(seed)

def parse(s):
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

tree = parse(text)
taxa = []
def collect(n):
    if isinstance(n[0], str): taxa.append(n[0])
    else:
        for k in n[0]: collect(k)
collect(tree)
index = {t: i for i, t in enumerate(taxa)}

def coalesce(n, parent_age):
    # lineages leaving species node n upward: list of (gene subtree, time)
    if isinstance(n[0], str):
        lins = [(index[n[0]], 0.0)]
        start = 0.0
    else:
        lins = []
        for k in n[0]:
            lins += coalesce(k, n[1])
        start = n[1]
    t = start
    while len(lins) > 1:
        k = len(lins)
        t += rng.exponential(2.0 / (k * (k - 1)))
        if t >= parent_age: break
        i, j = rng.choice(k, 2, replace=False)
        a, b = lins[i], lins[j]
        lins = [l for q, l in enumerate(lins) if q not in (i, j)] + [((a, b), t)]
    return lins

def evolve(g, state, t_parent, seq):
    sub, t = g
    d = (t_parent - t) * theta / 2
    if rng.random() < 0.75 * (1 - np.exp(-4 * d / 3)):  # JC: a draw from the stationary distribution
        state = rng.integers(4)
    # (the above is the JC transition: keep with e^{-4d/3}, else uniform; merged)
    if isinstance(sub, int):
        seq[sub] = state
    else:
        for c in sub: evolve(c, state, t, seq)

# JC transition done exactly: with prob e^{-4d/3} keep, else uniform over 4 states.
def evolve_exact(g, state, t_parent, seq):
    sub, t = g
    d = (t_parent - t) * theta / 2
    if rng.random() >= np.exp(-4 * d / 3):
        state = int(rng.integers(4))
    if isinstance(sub, int):
        seq[sub] = state
    else:
        for c in sub: evolve_exact(c, state, t, seq)

cols = []
for _ in range(nsites):
    root = coalesce(tree, np.inf)[0]
    seq = [0] * len(taxa)
    r = int(rng.integers(4))
    sub, t = root
    for c in sub: evolve_exact(c, r, t, seq)
    cols.append(seq)
print("#nexus\nbegin data;\ndimensions ntax=%d nchar=%d;\nformat datatype=dna;\nmatrix" % (len(taxa), nsites))
for i, name in enumerate(taxa):
    print(name, "".join("ACGT"[c[i]] for c in cols))
print(";\nend;")
newick = re.sub(r'\):[0-9.eE+-]+', ')', text)
print("begin trees;\ntree species = [&R] %s;\nend;" % newick)
