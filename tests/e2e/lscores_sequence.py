#!/usr/bin/env python3
"""A likelihood score does not depend on what ran before it.

Every LScores of a command file is compared, text for text (the settings
listing, every -lnL and every parameter estimate), with the same LScores run
first in a fresh program that reaches the same settings and data by the same
commands with no LScores before it.  The runs in one program:

- all ordered pairs A -> B of a representative set of DNA models (one walk
  through every pair), and random walks of 20 models drawn from a larger set
  covering the options that change the model or the run: nst and rclass,
  fixed and estimated exchangeabilities, equal, empirical, user and
  estimated frequencies, equal and gamma rates with ncat and repRate, fixed
  and estimated invariable sites, site-specific rates (estimated for a
  partition, or a rate set), the clock, precision, vectorize, nthreads,
  userBrLens, initBrLen and condVar;
- all ordered pairs of models on the variable sites alone, which condVar=auto
  conditions on variability, and with condVar=no;
- amino-acid and Mk models, in walks of their own;
- a model fitted before and after each change of the data: characters
  excluded and included again, a taxon deleted and restored, weights, a new
  tree, clearTrees, a new data file;
- a model given by LSet or by the options of LScores itself (both persist).

Every model is given in full (every option the walks vary), so the settings
in force are those of the last model whichever model came before.  The data
are small (7 DNA sequences of 232 sites, 12 of the ovomucoid proteins, the
12-character morphology example) so that the whole test stays within a few
minutes under the sanitizers.
"""
import concurrent.futures
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
LIK = os.path.join(HERE, "cases", "lik")
EXAMPLES = os.path.join(HERE, "..", "..", "examples")
TIMEOUT = int(os.environ.get("VORN_E2E_TIMEOUT", "600"))

# The options every DNA model sets, with the values a model takes unless it
# says otherwise.
DNA_BASE = {
    "nst": "2", "tratio": "2", "rmatrix": "(1 1 1 1 1)", "rclass": "(a b c d e f)",
    "baseFreq": "empirical", "rates": "equal", "shape": "0.5", "ncat": "4", "repRate": "mean",
    "pinvar": "0", "clock": "no", "precision": "single", "vectorize": "yes", "nthreads": "1",
    "userBrLens": "no", "initBrLen": "parsfit", "condVar": "auto", "siteRates": "partition:thirds",
}


def options_text(base, over):
    """The LSet options of a model: the base settings with `over` applied."""
    return " ".join(f"{k}={v}" for k, v in {**base, **over}.items())


def dna(**over):
    return options_text(DNA_BASE, over)


# The representative set: every pair of it is scored in sequence.
PAIR_MODELS = [
    dna(nst="1", baseFreq="equal"),
    dna(nst="2", tratio="estimate", baseFreq="equal"),
    dna(nst="2", tratio="estimate", rates="gamma", shape="estimate"),
    dna(nst="6", rmatrix="(1 4 1 1 4)", baseFreq="equal"),
    dna(nst="6", rmatrix="(1 4 1 1 4)", baseFreq="(0.324 0.304 0.106)"),
    dna(nst="6", rmatrix="estimate", baseFreq="estimate"),
    dna(nst="6", rmatrix="estimate", baseFreq="equal", pinvar="estimate"),
    dna(nst="6", rmatrix="estimate", rclass="(a b a a c a)", rates="gamma", shape="estimate", pinvar="estimate"),
    dna(precision="double", nst="6", rmatrix="estimate", rates="gamma", shape="estimate"),
    dna(userBrLens="yes", precision="double", nst="6", rmatrix="(1 4 1 1 4)", baseFreq="equal"),
    dna(userBrLens="yes", nst="2", tratio="estimate", baseFreq="(0.324 0.304 0.106)", rates="gamma"),
    dna(clock="yes", nst="2", tratio="estimate"),
]

# More models for the random walks.
WALK_MODELS = PAIR_MODELS + [
    dna(rates="gamma", shape="0.3", ncat="6", repRate="median", pinvar="0.2"),
    dna(rates="gamma", shape="estimate", ncat="2"),
    dna(vectorize="no", nthreads="2", nst="2", tratio="estimate", rates="gamma"),
    dna(nthreads="3", nst="6", rmatrix="estimate", baseFreq="equal"),
    dna(initBrLen="0.1", nst="6", rmatrix="estimate"),
    dna(initBrLen="LS", nst="2", tratio="5", baseFreq="(0.25 0.35 0.15)"),
    dna(precision="double", vectorize="no", nst="6", rmatrix="(2 3 1 1 3)", baseFreq="estimate",
        pinvar="0.1"),
    dna(precision="double", userBrLens="yes", nst="6", rmatrix="estimate", baseFreq="equal",
        rates="gamma", shape="estimate"),
    dna(clock="yes", precision="double", nst="1", baseFreq="equal", rates="gamma", shape="0.8"),
    dna(nst="1", baseFreq="estimate", pinvar="estimate"),
    dna(rates="siteSpec", nst="2", tratio="estimate"),
    dna(rates="siteSpec", siteRates="rateset:rs", precision="double", nst="6", rmatrix="(1 4 1 1 4)"),
    dna(condVar="no", nst="2", tratio="estimate", rates="gamma", shape="estimate"),
]

# The sites fall into three classes of site-specific rates: a partition
# (rates estimated) and a rate set (rates given).
DNA_PRELUDE = ["execute hominoids7.nex;", "gettrees file=hominoids7.tre storebrlens=yes;", "roottrees;",
               "charpartition thirds = 1:1-80, 2:81-160, 3:161-232;",
               "begin assumptions; rateset rs = 1:1-80, 2:81-160, 4:161-232; end;"]

# Models on the variable sites alone, whose likelihoods condVar=auto
# conditions on variability (invariable sites and site-specific rates only
# with condVar=no).
VARIABLE_PRELUDE = DNA_PRELUDE + ["exclude constant;"]
VARIABLE_MODELS = [
    dna(nst="1", baseFreq="equal"),
    dna(nst="6", rmatrix="estimate", rates="gamma", shape="estimate"),
    dna(precision="double", nst="2", tratio="estimate", baseFreq="estimate"),
    dna(userBrLens="yes", nst="6", rmatrix="(1 4 1 1 4)", baseFreq="(0.324 0.304 0.106)"),
    dna(condVar="no", pinvar="0.2", nst="2", tratio="estimate"),
    dna(condVar="no", rates="siteSpec", nst="1", baseFreq="equal"),
]

AA_BASE = {"aaRMatrix": "JTT", "aaFreq": "empirical", "rates": "equal", "shape": "0.5", "ncat": "4",
           "pinvar": "0", "precision": "single", "userBrLens": "no"}


def aa(**over):
    return options_text(AA_BASE, over)


AA_MODELS = [
    aa(),
    aa(aaRMatrix="WAG", aaFreq="equal"),
    aa(aaRMatrix="LG", rates="gamma", shape="estimate"),
    aa(aaRMatrix="oneST", aaFreq="equal", pinvar="estimate"),
    aa(aaRMatrix="PAM", aaFreq="estimate", precision="double"),
    aa(aaRMatrix="MTrev24", rates="gamma", ncat="3", pinvar="0.1"),
]
AA_PRELUDE = ["execute ovomucoids89.nex;", "delete 13-89;", "nj;"]

MK_BASE = {"genFreq": "equal", "rates": "equal", "shape": "0.5", "ncat": "4", "precision": "single",
           "mkStateSpace": "variable", "condVar": "auto"}


def mk(**over):
    return options_text(MK_BASE, over)


MK_MODELS = [
    mk(),
    mk(rates="gamma", shape="estimate"),
    mk(condVar="no"),
    mk(condVar="no", mkStateSpace="fixed", rates="gamma", shape="0.7"),
    mk(precision="double", rates="gamma", ncat="3"),
]
MK_PRELUDE = ["execute morphology.nex;", "nj;"]

BLOCK_START = "Likelihood scores of tree(s) in memory"
BLOCK_END = re.compile(r"^Time used to compute likelihoods.*$", re.M)


def lscores(model, inline):
    """One model's LScores: its options given by LSet, or inline."""
    return [f"lscores 1/ {model};"] if inline else [f"lset {model};", "lscores 1;"]


def blocks(text):
    """Each LScores of a run's output, from its heading to its time line (the time left out)."""
    out = []
    for part in text.split(BLOCK_START)[1:]:
        m = BLOCK_END.search(part)
        out.append(part[:m.start()] if m else part + "\n<no end: the command failed>")
    return out


class Runner:
    def __init__(self, vorn, folder):
        self.vorn = vorn
        self.folder = folder
        self.count = 0
        self.cache = {}

    def fresh(self, pool, commands):
        """The run of the commands in a fresh program, shared by every step that needs it."""
        key = tuple(commands)
        if key not in self.cache:
            self.cache[key] = pool.submit(self.run, commands)
        return self.cache[key]

    def run(self, commands):
        """The LScores blocks of one program running the commands."""
        self.count += 1
        path = os.path.join(self.folder, f"run{self.count}_{os.getpid()}_{random.random():.9f}.cmd")
        with open(path, "w") as f:
            f.write("\n".join(commands + ["quit;"]) + "\n")
        proc = subprocess.run([self.vorn, "-n", path], cwd=self.folder, capture_output=True,
                              env=dict(os.environ, HOME=self.folder), timeout=TIMEOUT)
        text = proc.stdout.decode("utf-8", "replace")
        os.unlink(path)
        return blocks(text), text


def fresh_commands(steps, k):
    """The commands a fresh program runs to reach the k-th step's LScores
    with no LScores before it: the data commands before it in their order,
    the settings of the last model before it as an LSet in its place (a step
    that gives a model needs none: every model is given in full), and the
    step itself."""
    # A model step gives every option itself.
    last = None if steps[k][0] == "model" else max((i for i in range(k) if steps[i][0] == "model"), default=None)
    commands = []
    for i in range(k):
        kind, cmds = steps[i]
        if kind == "data":
            commands.extend(cmds)
        elif i == last:
            commands.extend(c.replace("lscores 1/", "lset") for c in cmds if not c.startswith("lscores 1;"))
    return commands + steps[k][1]


def check(runner, title, steps, pool, failures):
    """Runs the steps in one program and each scoring step in a fresh one."""
    commands = [c for _, cmds in steps for c in cmds]
    got, text = runner.run(commands)
    scored = [i for i, (kind, _) in enumerate(steps) if kind in ("model", "score")]
    if len(got) != len(scored):
        failures.append(f"{title}: {len(got)} LScores blocks for {len(scored)} LScores:\n{text[-3000:]}")
        return
    jobs = [runner.fresh(pool, fresh_commands(steps, k)) for k in scored]
    for n, (k, job) in enumerate(zip(scored, jobs)):
        want = job.result()[0]
        if len(want) != 1 or want[0] != got[n]:
            before = " / ".join(" ".join(c) for _, c in steps[max(0, k - 2):k])
            failures.append(f"{title}, LScores {n + 1} ({' '.join(steps[k][1])}) after [{before}]:\n"
                            f"--- in sequence:\n{got[n]}\n--- fresh:\n{want[0] if want else '(none)'}")


def pair_walk(n):
    """A walk through every ordered pair (i, j), i != j, of n models, and back to the start."""
    edges = {i: [j for j in range(n) if j != i] for i in range(n)}
    # Hierholzer's algorithm on the complete directed graph.
    stack, walk = [0], []
    while stack:
        v = stack[-1]
        if edges[v]:
            stack.append(edges[v].pop())
        else:
            walk.append(stack.pop())
    return walk[::-1]


def model_steps(prelude, models, order, rng):
    steps = [("data", list(prelude))]
    for i in order:
        steps.append(("model", lscores(models[i], rng.random() < 0.3)))
    return steps


def data_change_steps(model):
    """One model scored before and after every change of the data."""
    m = ("model", lscores(model, False))
    s = ("score", ["lscores 1;"])
    return [
        ("data", list(DNA_PRELUDE)), m,
        ("data", ["exclude 1-40;"]), s,
        ("data", ["include all;"]), s,
        ("data", ["delete Mouse/prune;"]), s,
        ("data", ["undelete Mouse;", "gettrees file=hominoids7.tre storebrlens=yes;", "roottrees;"]), s,
        ("data", ["wts 3: 1-60;"]), s,
        ("data", ["wts 1: all;"]), s,
        ("data", ["gettrees file=hominoids7_five.tre storebrlens=yes;", "roottrees;"]), s,
        ("data", ["clearTrees;", "gettrees file=hominoids7.tre storebrlens=yes;", "roottrees;"]), s,
        ("data", ["execute hominoids7_sites31.nex;", "gettrees file=hominoids7.tre storebrlens=yes;",
                  "roottrees;"]), s,
        ("data", ["execute hominoids7.nex;", "gettrees file=hominoids7.tre storebrlens=yes;", "roottrees;"]), s,
    ]


def main():
    vorn = os.path.abspath(sys.argv[1])
    only = sys.argv[2] if len(sys.argv) > 2 else None
    folder = tempfile.mkdtemp(prefix="vorn_lsequence_")
    try:
        for name in ("hominoids7.nex", "hominoids7.tre", "hominoids7_five.tre", "hominoids7_sites31.nex",
                     "ovomucoids89.nex"):
            shutil.copy(os.path.join(LIK, name), folder)
        shutil.copy(os.path.join(EXAMPLES, "morphology.nex"), folder)
        runner = Runner(vorn, folder)
        rng = random.Random(76)
        cases = [("all pairs of DNA models", model_steps(DNA_PRELUDE, PAIR_MODELS,
                                                         pair_walk(len(PAIR_MODELS)), rng))]
        for w in range(3):
            order = [rng.randrange(len(WALK_MODELS)) for _ in range(20)]
            cases.append((f"random walk {w + 1} of DNA models {order}",
                          model_steps(DNA_PRELUDE, WALK_MODELS, order, rng)))
        cases.append(("all pairs of DNA models on variable sites",
                      model_steps(VARIABLE_PRELUDE, VARIABLE_MODELS, pair_walk(len(VARIABLE_MODELS)), rng)))
        cases.append(("all pairs of amino-acid models",
                      model_steps(AA_PRELUDE, AA_MODELS, pair_walk(len(AA_MODELS)), rng)))
        cases.append(("all pairs of Mk models", model_steps(MK_PRELUDE, MK_MODELS, pair_walk(len(MK_MODELS)), rng)))
        for model in (PAIR_MODELS[5], PAIR_MODELS[9], WALK_MODELS[13]):
            cases.append((f"data changes under {model}", data_change_steps(model)))
        failures = []
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            for title, steps in cases:
                if only and only not in title:
                    continue
                check(runner, title, steps, pool, failures)
        for f in failures[:12]:
            print(f, "\n", file=sys.stderr)
        if failures:
            print(f"{len(failures)} LScores differ from the same LScores in a fresh program", file=sys.stderr)
            return 1
        print(f"{runner.count} programs run; every LScores equals its fresh run")
        return 0
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
