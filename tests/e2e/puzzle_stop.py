#!/usr/bin/env python3
"""Ctrl-C stops quartet puzzling, with status lines every dStatus seconds.

At a terminal: a Puzzle stopped while the quartets are scored (likelihood,
40 random taxa) says so, builds no tree, leaves the file named for the step
trees as it was, and restores the likelihood settings it changed; a Puzzle
stopped in its puzzling steps (parsimony, 20 taxa) reports the steps
completed, shows the consensus of those steps and writes their trees, whose
weights add up to that count.  Both print status lines (elapsed time, count,
share) before the stop, each on a line of its own (not after the progress
meter).  After each, a typed command runs.
"""
import os
import random
import re
import shutil
import sys
import tempfile

from pty_support import Terminal, read_until

TIME = r"^ *\d+:\d\d:\d\d"  # a status line starts a line


def matrix(n, sites, seed):
    rng = random.Random(seed)
    rows = "".join(f"t{t:02d} {''.join(rng.choice('ACGT') for _ in range(sites))}\n" for t in range(n))
    return (f"#NEXUS\nbegin data;\ndimensions ntax={n} nchar={sites};\nformat datatype=dna;\nmatrix\n"
            + rows + ";\nend;\n")


def typed(fd, command, expected="vorn> "):
    os.write(fd, command.encode() + b"\r")
    return read_until(fd, expected, timeout=120)


def stop_after(fd, command, status_text, expected):
    """Types command, waits for its first status line, presses Ctrl-C and
    reads to the prompt."""
    os.write(fd, command.encode() + b"\r")
    out = read_until(fd, status_text, timeout=120)
    out += read_until(fd, "\n")
    os.write(fd, b"\x03")
    out += read_until(fd, expected, timeout=120)
    out += read_until(fd, "vorn> ", timeout=120)
    return out


def lset_table(fd):
    """The settings table of `lset ?`, without the echo of the typed command:
    the terminal may echo it once or twice, as the line editor takes over."""
    out = typed(fd, "lset ?")
    assert "Usage: LSet" in out, out[-3000:]
    return out[out.find("Usage: LSet"):]


def check(vorn, home):
    with Terminal(vorn, home) as term:
        fd = term.fd
        read_until(fd, "vorn> ")
        tree_file = os.path.join(home, "steps.tre")
        kept = "#NEXUS\n[trees of an earlier run]\n"
        with open(tree_file, "w") as f:
            f.write(kept)

        # Stopped while the quartets are scored.
        typed(fd, "execute wide.nex")
        typed(fd, "set criterion=likelihood")
        typed(fd, "lset nst=1 basefreq=equal rates=equal pinvar=0")
        before = lset_table(fd)
        out = stop_after(fd, "puzzle nPuzzles=100 dStatus=1 seed=1 treeFile=steps.tre replace",
                         "  Number of quartets evaluated = ",
                         "Quartet puzzling analysis aborted during quartet evaluation.")
        assert re.search(TIME + r"  Number of quartets evaluated = \d+ \(\d+\.\d%\)\r?$", out, re.M), out[-3000:]
        assert "Tree found by quartet-puzzling" not in out, out[-3000:]
        assert "written to treefile" not in out, out[-3000:]
        assert lset_table(fd) == before, "the likelihood settings were not restored"
        with open(tree_file) as f:
            assert f.read() == kept, "a stop in the evaluation changed the tree file"

        # Stopped in the puzzling steps.
        # A new data file asks before it replaces the data in memory.
        typed(fd, "execute narrow.nex", "(Y/n) ")
        typed(fd, "y")
        typed(fd, "set criterion=parsimony")
        out = stop_after(fd, "puzzle nPuzzles=100000000 dStatus=1 seed=1 treeFile=steps.tre replace",
                         "  Number of puzzling steps completed = ", "written to treefile")
        lines = re.findall(TIME + r"  Number of puzzling steps completed = (\d+) \((\d+\.\d)%\)\r?$", out, re.M)
        assert lines, out[-3000:]
        done = re.search(r"Puzzling step terminated after (\d+) replicates", out)
        assert done, out[-3000:]
        steps = int(done.group(1))
        assert steps >= int(lines[0][0]), out[-3000:]
        assert "Tree found by quartet-puzzling stored in tree buffer" in out, out[-3000:]
        assert "(puzzling support values)" in out, out[-3000:]
        with open(tree_file) as f:
            weights = [float(w) for w in re.findall(r"^tree puzzle_\d+ = \[&U\] \[&W ([0-9.]+)\]", f.read(), re.M)]
        assert weights and sum(weights) == steps, (sum(weights), steps)

        out = typed(fd, "pwd")
        assert "Current directory is" in out, out[-3000:]
        os.write(fd, b"quit\r")
        term.wait_exit(confirm="(Y/n) ")


def main():
    vorn = sys.argv[1]
    home = tempfile.mkdtemp(prefix="vorn-puzzle-stop-")
    with open(os.path.join(home, "wide.nex"), "w") as f:
        f.write(matrix(40, 300, 3))
    with open(os.path.join(home, "narrow.nex"), "w") as f:
        f.write(matrix(20, 100, 4))
    try:
        check(vorn, home)
    finally:
        shutil.rmtree(home, ignore_errors=True)
    print("puzzle stop tests passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
