# Gene trees drawn from the multispecies coalescent in a species tree (node
# ages in coalescent units after each closing parenthesis); topologies only.
# usage: gen_genetrees.py SEED NTREES TREE
import sys, re
import numpy as np
seed, ntrees, text = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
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
            pos += 1
            m = re.match(r':([0-9.eE+-]+)', s[pos:])
            pos += m.end()
            return (kids, float(m.group(1)))
        m = re.match(r'[A-Za-z0-9_]+', s[pos:])
        pos += m.end()
        return (m.group(0), 0.0)
    return node()
tree = parse(text)
def coalesce(n, parent_age):
    if isinstance(n[0], str):
        lins, start = [(n[0], 0.0)], 0.0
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
        i, j = sorted(rng.choice(k, 2, replace=False))
        merged = "(%s:%.12f,%s:%.12f)" % (lins[i][0], t - lins[i][1], lins[j][0], t - lins[j][1])
        lins = [l for q, l in enumerate(lins) if q not in (i, j)] + [(merged, t)]
    return lins
taxa = re.findall(r'[A-Za-z][A-Za-z0-9_]*', re.sub(r':[0-9.eE+-]+', '', text))
print("#nexus\nbegin taxa;\ndimensions ntax=%d;\ntaxlabels %s;\nend;\nbegin trees;" % (len(taxa), " ".join(taxa)))
for g in range(ntrees):
    out = coalesce(tree, np.inf)[0][0]
    if "--lengths" not in sys.argv:
        out = re.sub(r":[0-9.]+", "", out)
    print("tree g%d = [&R] %s;" % (g + 1, out))
print("end;")
