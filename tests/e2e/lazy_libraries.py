#!/usr/bin/env python3
"""The large libraries are loaded by the first command that needs them.

An empty command file loads neither LAPACK and BLAS (nor the OpenBLAS thread
pool behind them), the L-BFGS-B solver, the Python interpreter nor libcurl:
together they cost more than the rest of the program's start-up.  A
likelihood score under GTR loads the linear algebra (its eigenvectors) and
gives the score it gave before; a Python block loads the interpreter and
runs.  The dynamic loader's own trace (LD_DEBUG=libs) tells which libraries
a run loaded.
"""
import os
import re
import subprocess
import sys
import tempfile

LAZY = {
    "linear algebra": re.compile(r"\b(liblapack|libblas|libopenblas)[^ /]*\.so"),
    "L-BFGS-B": re.compile(r"\bliblbfgsb[^ /]*\.so"),
    "Python": re.compile(r"\blibpython3[^ /]*\.so"),
    "libcurl": re.compile(r"\blibcurl[^ /]*\.so"),
}
HOMINOIDS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "cases", "lik", "hominoids7.nex")


def run(vorn, folder, name, text):
    """The program's output and the libraries the loader opened for it."""
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(text)
    env = dict(os.environ, LD_DEBUG="libs")
    p = subprocess.run([vorn, "-n", path], cwd=folder, env=env, capture_output=True, text=True, timeout=120)
    opened = "\n".join(line for line in p.stderr.splitlines() if "calling init:" in line)
    loaded = {what for what, pattern in LAZY.items() if pattern.search(opened)}
    return p.stdout, loaded


def main():
    vorn = os.path.abspath(sys.argv[1])
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        cases = [
            ("empty.nex", "quit;\n", set(), None),
            (
                "score.nex",
                f"execute '{HOMINOIDS}';\nset criterion=likelihood;\n"
                "lset nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=equal pinvar=0;\n"
                "hsearch swap=none;\nlscores;\nquit;\n",
                {"linear algebra", "L-BFGS-B"},
                re.compile(r"-ln L +\d+\.\d+"),
            ),
            ("python.nex", "begin python;\nprint('six times seven is', 6 * 7)\nend;\nquit;\n", {"Python"},
             re.compile(r"six times seven is 42")),
        ]
        for name, text, want, output in cases:
            stdout, loaded = run(vorn, folder, name, text)
            if loaded != want:
                failures.append(f"{name}: loaded {sorted(loaded)}, expected {sorted(want)}")
            if output is not None and not output.search(stdout):
                failures.append(f"{name}: the expected output is missing:\n{stdout}")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
