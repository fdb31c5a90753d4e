#!/usr/bin/env python3
"""Likelihood runs that have nothing to fit end, with a score or an error.

On data where every site holds one state the likelihood surface is flat in
every model parameter: the parameter optimiser must stop at its evaluation
limit (or converge) instead of walking the surface for ever.  Each run has a
limit of its own, far below the ctest limit, so that a run that would not
end fails here with its name.  What is asserted is a property, not a text:
every LScores prints a finite -lnL between 0 and 40 ln 4 (the sites are as
likely as the frequencies allow: -lnL close to 0 under empirical
frequencies, 40 ln 4 under equal ones), in either precision; an error is a
failure (the absent states' frequencies, raised from 0, once made a site
more likely than certain, and the score was refused as out of range).
AutoModel on the same data ends with a chosen model.

A starting branch length far above the longest length the optimisation
allows (initBrLen=100, 1000) gives the score of the factory starting
lengths.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
LIK = os.path.join(HERE, "cases", "lik")
LIMIT = 240  # seconds for one run, under the sanitizers on a busy machine

FLAT = ("#NEXUS\nbegin data;\ndimensions ntax=6 nchar=40;\nformat datatype=dna;\nmatrix\n"
        + "".join(f"t{i} {'A' * 40}\n" for i in range(6)) + ";\nend;\n")

FLAT_RUNS = [
    "lset nst=6 rmatrix=estimate; lscores 1;",
    "lset nst=6 rmatrix=estimate optimizer=LBFGS; lscores 1;",
    "lset pinvar=estimate; lscores 1;",
    "lset pinvar=estimate precision=double; lscores 1;",
    "lset nst=2 tratio=estimate basefreq=estimate rates=gamma shape=estimate pinvar=estimate; lscores 1;",
    "lset nst=6 rmatrix=estimate basefreq=equal pinvar=estimate userbrlens=no initBrLen=0.1; lscores 1;",
    "automodel;",
]

# No site can be less likely than under equal frequencies with every branch
# of length 0: -lnL = 40 ln 4.
BOUND = 55.4525  # 55.45177, with the rounding of the printed digits

SCORE = re.compile(r"^-ln L +(\S+)$", re.M)


def run(vorn, folder, commands):
    path = os.path.join(folder, "run.cmd")
    with open(path, "w") as f:
        f.write(commands + "\nquit;\n")
    try:
        proc = subprocess.run([vorn, "-n", path], cwd=folder, capture_output=True, timeout=LIMIT,
                              env=dict(os.environ, HOME=folder))
    except subprocess.TimeoutExpired:
        return None, f"did not end within {LIMIT} s"
    return proc.returncode, proc.stdout.decode("utf-8", "replace")


def main():
    vorn = os.path.abspath(sys.argv[1])
    folder = tempfile.mkdtemp(prefix="vorn_degenerate_")
    failures = []
    try:
        with open(os.path.join(folder, "flat.nex"), "w") as f:
            f.write(FLAT)
        for name in ("hominoids7.nex", "hominoids7.tre"):
            shutil.copy(os.path.join(LIK, name), folder)
        for commands in FLAT_RUNS:
            status, out = run(vorn, folder, "execute flat.nex;\ndset distance=p;\nnj;\n" + commands)
            if status is None:
                failures.append(f"{commands} {out}")
                continue
            scores = SCORE.findall(out)
            errors = "\nError" in out
            if commands.startswith("automodel"):
                if status != 0 or "Applying command to set" not in out:
                    failures.append(f"{commands} ended without a chosen model (status {status}):\n{out[-2000:]}")
                continue
            if status != 0 or errors:
                failures.append(f"{commands} ended (status {status}) without a score:\n{out[-2000:]}")
            elif not scores or not all(s != "Infinite" and 0.0 <= float(s) <= BOUND for s in scores):
                failures.append(f"{commands} gave {scores} (0 to {BOUND} expected):\n{out[-2000:]}")

        base = "execute hominoids7.nex;\ngettrees file=hominoids7.tre;\n"
        want = SCORE.findall(run(vorn, folder, base + "lscores 1;")[1])
        for start in ("100", "1000", "1e-12"):
            got = SCORE.findall(run(vorn, folder, base + f"lset initBrLen={start}; lscores 1;")[1])
            if got != want:
                failures.append(f"initBrLen={start} gave -lnL {got}, the factory start {want}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    for f in failures:
        print(f, "\n", file=sys.stderr)
    if failures:
        return 1
    print(f"{len(FLAT_RUNS)} runs on one-state data and 3 starting lengths as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
