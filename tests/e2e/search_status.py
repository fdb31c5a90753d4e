#!/usr/bin/env python3
"""Status lines of long searches, every dStatus seconds.

A heuristic search that runs for a few seconds with dStatus=1 prints the
heading of the random-addition table once and then a line per second, each
with the elapsed time, the replicate, the rearrangements tried, the trees
saved and to swap and the best scores; the line at the end of the search
follows the same layout.  With dStatus=none the same search prints no status
line.

A long branch-and-bound search keeping one tree (integer scores) prints its
own table: elapsed time, per cent of the search tree done, trees saved, the
best score and the current upper bound.  The bound sits one below the best
score once a tree of that score is kept, and is shown as the best score.
Ctrl-C at a terminal stops the search; it reports the search aborted and
keeps the tree found.

How many lines appear depends on the machine's speed, so the lines are
checked by their layout, not compared as text.
"""
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

from pty_support import Terminal, read_until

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


BANDB_HEADING = ("    Elapsed  % Search-    # Trees      Score of       Current\n"
                 "       time  tree done      saved    best trees   upper bound\n")
BANDB_LINE = re.compile(r"^ {0,10}\d+:\d\d:\d\d +(\d+\.\d{3}) +(\d+) +(\S+) +(\S+)$")


def bandb_data():
    """16 rows of 15 sites far from a common ancestor: a tree of the best
    length is found at once, proving that none is shorter takes long."""
    rng = random.Random(1)
    ancestor = [rng.choice("ACGT") for _ in range(15)]
    rows = ""
    for t in range(16):
        row = [rng.choice("ACGT") if rng.random() < 0.5 else c for c in ancestor]
        rows += f"t{t:02d} {''.join(row)}\n"
    return ("#NEXUS\nbegin data;\ndimensions ntax=16 nchar=15;\nformat datatype=dna;\nmatrix\n"
            + rows + ";\nend;\n")


def read_status_lines(fd, count):
    """What the program writes until count status lines of branch-and-bound
    have come, one of them with a best score."""
    out = read_until(fd, BANDB_HEADING.replace("\n", "\r\n"), 60)
    while True:
        lines = bandb_lines(out.replace("\r\n", "\n"))
        if len(lines) >= count and any(line.group(3) != "-" for line in lines):
            return out.replace("\r\n", "\n")
        out += read_until(fd, "\r\n", 60)


def bandb_lines(text):
    table = text[text.index(BANDB_HEADING) + len(BANDB_HEADING):] if BANDB_HEADING in text else ""
    return [BANDB_LINE.match(line) for line in table.splitlines() if BANDB_LINE.match(line)]


def bandb_at_terminal(vorn, home):
    with open(os.path.join(home, "bandb.nex"), "w") as f:
        f.write(bandb_data())
    with Terminal(vorn, home) as term:
        fd = term.fd
        read_until(fd, "vorn> ")
        os.write(fd, b"execute bandb.nex\r")
        read_until(fd, "vorn> ")
        os.write(fd, b"bandb mulTrees=no dStatus=1\r")
        out = read_status_lines(fd, 2)
        os.write(fd, b"\x03")
        out += read_until(fd, "vorn> ", 60).replace("\r\n", "\n")
        if out.count(BANDB_HEADING) != 1:
            raise AssertionError(f"expected the heading once:\n{out[-3000:]}")
        lines = bandb_lines(out)
        for line in lines:
            percent, saved, best, bound = line.groups()
            if not 0 <= float(percent) <= 100:
                raise AssertionError(f"per cent out of range: {line.group(0)}")
            # One tree of the best score is kept; the bound shown is that score.
            if best != "-" and (bound != best or saved != "1"):
                raise AssertionError(f"the bound shown differs from the best score: {line.group(0)}")
        if not any(line.group(3) != "-" for line in lines):
            raise AssertionError(f"no line shows a best score:\n{out[-3000:]}")
        if "Branch-and-bound search aborted:" not in out or "Number of trees retained = 1" not in out:
            raise AssertionError(f"the stopped search should keep its tree:\n{out[-3000:]}")
        os.write(fd, b"quit\r")
        read_until(fd, "(Y/n)")
        os.write(fd, b"y\r")
        return len(lines)


def main():
    vorn = os.path.abspath(sys.argv[1])
    home = tempfile.mkdtemp(prefix="vorn-status-")
    try:
        print(f"{bandb_at_terminal(vorn, home)} branch-and-bound status lines")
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
