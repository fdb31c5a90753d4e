#!/usr/bin/env python3
"""Status lines of a long heuristic search, every dStatus seconds.

A search that runs for a few seconds with dStatus=1 prints the heading of
the random-addition table once and then a line per second, each with the
elapsed time, the replicate, the rearrangements tried, the trees saved and
to swap and the best scores; the line at the end of the search follows the
same layout.  With dStatus=none the same search prints no status line.  How
many lines appear depends on the machine's speed, so the lines are checked by
their layout, not compared as text.
"""
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

HEADING = ("    Elapsed AddSeq   Taxa      Rearr.  -- Number of trees --    ------ Best trees -----\n"
           "       time    rep  added      tried      saved   to swap       this rep        overall\n")
LINE = re.compile(r"^ {0,10}\d+:\d\d:\d\d {1,6}\d+ {6}- +\d+ +\d+ +(\d+|-) +\d+ +\d+$")


def search_data():
    """60 random DNA rows: no structure, so every replicate swaps for a while."""
    rng = random.Random(11)
    rows = "".join(f"t{t:02d} {''.join(rng.choice('ACGT') for _ in range(300))}\n" for t in range(60))
    return ("#NEXUS\nbegin data;\ndimensions ntax=60 nchar=300;\nformat datatype=dna;\nmatrix\n"
            + rows + ";\nend;\n")


def run(vorn, home, status):
    commands = os.path.join(home, "search.nex")
    with open(commands, "w") as f:
        f.write(search_data())
        f.write(f"begin vorn;\nhsearch addseq=random nreps=100000 rseed=7 timeLimit=3 dStatus={status};\n"
                "quit;\nend;\n")
    proc = subprocess.run([vorn, "-n", commands], cwd=home, env=dict(os.environ, HOME=home),
                          capture_output=True, timeout=120)
    if proc.returncode != 0:
        raise AssertionError(f"exit status {proc.returncode}:\n{proc.stdout.decode()[-2000:]}")
    return proc.stdout.decode("utf-8", "replace")


def main():
    vorn = sys.argv[1]
    home = tempfile.mkdtemp(prefix="vorn-status-")
    try:
        out = run(vorn, home, "1")
        if out.count(HEADING) != 1:
            raise AssertionError(f"expected the heading once:\n{out[-3000:]}")
        table = out[out.index(HEADING) + len(HEADING):]
        lines = [line for line in table.splitlines() if LINE.match(line)]
        # Three seconds of CPU time: lines at 1 s, 2 s and the last one.
        if len(lines) < 2:
            raise AssertionError(f"expected status lines every second:\n{table[:3000]}")
        if "Heuristic search terminated by time limit" not in out:
            raise AssertionError(f"the search should end at its time limit:\n{out[-2000:]}")
        quiet = run(vorn, home, "none")
        if "Elapsed" in quiet:
            raise AssertionError(f"dStatus=none printed status lines:\n{quiet[-2000:]}")
        print(f"{len(lines)} status lines")
        return 0
    finally:
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
