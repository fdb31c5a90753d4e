#!/usr/bin/env python3
"""The model-testing blocks that model-selection tools write.

A block scores one tree under each of 24 models (JC, F81, K80, HKY, SYM,
GTR, each with equal rates, +I, +G and +I+G) or 56 models (the 14
substitution schemes JC, F81, K80, HKY, TrNef, TrN, K81, K81uf, TIMef, TIM,
TVMef, TVM, SYM and GTR, each with the same four rate settings): one
`lscores 1/ <model options> scorefile=... append;` per model, every option
inline, the first replacing the score file.  The block must run to its end,
and every model must give what it gives alone: its LScores text (settings,
-lnL, estimates) equals the same command run first in a fresh program, and
the score file holds one row per model with the -lnL printed.

Usage: model_blocks.py VORN [DATA.nex TREE-COMMAND] — without data the two
blocks run on the 7 hominoid sequences (232 sites) and the 9 replicase RNA
sequences (720 sites), each on its neighbor-joining tree.
"""
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from lscores_sequence import Runner  # noqa: E402

SCHEMES = [
    ("JC", "nst=1 base=equal"),
    ("F81", "nst=1 base=est"),
    ("K80", "nst=2 base=equal tratio=est"),
    ("HKY", "nst=2 base=est tratio=est"),
    ("TrNef", "nst=6 base=equal rclass=(a b a a c a) rmatrix=est"),
    ("TrN", "nst=6 base=est rclass=(a b a a c a) rmatrix=est"),
    ("K81", "nst=6 base=equal rclass=(a b c c b a) rmatrix=est"),
    ("K81uf", "nst=6 base=est rclass=(a b c c b a) rmatrix=est"),
    ("TIMef", "nst=6 base=equal rclass=(a b c c d a) rmatrix=est"),
    ("TIM", "nst=6 base=est rclass=(a b c c d a) rmatrix=est"),
    ("TVMef", "nst=6 base=equal rclass=(a b c d b e) rmatrix=est"),
    ("TVM", "nst=6 base=est rclass=(a b c d b e) rmatrix=est"),
    ("SYM", "nst=6 base=equal rclass=(a b c d e f) rmatrix=est"),
    ("GTR", "nst=6 base=est rclass=(a b c d e f) rmatrix=est"),
]
RATES = [
    ("", "rates=equal pinvar=0"),
    ("+I", "rates=equal pinvar=est"),
    ("+G", "rates=gamma shape=est pinvar=0"),
    ("+I+G", "rates=gamma shape=est pinvar=est"),
]
BLOCK24 = {"JC", "F81", "K80", "HKY", "SYM", "GTR"}


def block(size, scorefile):
    """The names and LScores commands of the block of 24 or 56 models."""
    models = []
    for name, scheme in SCHEMES:
        if size == 24 and name not in BLOCK24:
            continue
        for suffix, rates in RATES:
            models.append((name + suffix, f"{scheme} {rates}"))
    commands = []
    for i, (_, options) in enumerate(models):
        mode = "replace" if i == 0 else "append"
        commands.append(f"lscores 1/ {options} scorefile={scorefile} {mode};")
    return [m for m, _ in models], commands


SCORE = re.compile(r"^-ln L +(\S+)$", re.M)


def check_block(runner, pool, prelude, size, label):
    names, commands = block(size, "block.scores")
    got, text = runner.run(prelude + commands)
    failures = []
    if len(got) != size or "<no end" in "".join(got):
        return [f"{label}: the {size}-model block ended after {len(got)} models:\n{text[-3000:]}"]
    with open(os.path.join(runner.folder, "block.scores")) as f:
        rows = [line.split("\t") for line in f.read().splitlines() if line and line[0].isdigit()]
    printed = [SCORE.findall(b)[0] for b in got]
    if len(rows) != size or any(abs(float(r[1]) - float(p)) > 0.0015 for r, p in zip(rows, printed)):
        failures.append(f"{label}: the score file's rows {[r[1] for r in rows]} are not the printed -lnL {printed}")
    # Each run alone writes a score file of its own (they run side by side).
    alone = [runner.fresh(pool, prelude + [c.replace("scorefile=block.scores", f"scorefile=alone{i}.scores")])
             for i, c in enumerate(commands)]
    for name, seq, job in zip(names, got, alone):
        want = job.result()[0]
        if len(want) != 1 or want[0] != seq:
            failures.append(f"{label}, {name} in the {size}-model block:\n--- in the block:\n{seq}\n"
                            f"--- alone:\n{want[0] if want else '(none)'}")
    return failures


def main():
    vorn = os.path.abspath(sys.argv[1])
    folder = tempfile.mkdtemp(prefix="vorn_blocks_")
    try:
        runner = Runner(vorn, folder)
        if len(sys.argv) > 2:
            shutil.copy(sys.argv[2], folder)
            sets = [([f"execute {os.path.basename(sys.argv[2])};", sys.argv[3]], os.path.basename(sys.argv[2]),
                     (24, 56))]
        else:
            lik = os.path.join(HERE, "cases", "lik")
            shutil.copy(os.path.join(lik, "hominoids7.nex"), folder)
            shutil.copy(os.path.join(HERE, "..", "..", "examples", "replicase.nex"), folder)
            sets = [(["execute hominoids7.nex;", "nj;"], "hominoids7", (24, 56)),
                    (["execute replicase.nex;", "nj;"], "replicase", (24,))]
        failures = []
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            for prelude, label, sizes in sets:
                for size in sizes:
                    failures += check_block(runner, pool, prelude, size, label)
        for f in failures[:10]:
            print(f, "\n", file=sys.stderr)
        if failures:
            print(f"{len(failures)} failures", file=sys.stderr)
            return 1
        print(f"{runner.count} programs run; every block ran to its end and every model equals its run alone")
        return 0
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
