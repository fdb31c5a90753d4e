#!/usr/bin/env python3
"""Ctrl-C stops what runs, and the program goes on.

At a terminal (a pseudo-terminal): running Python code gets KeyboardInterrupt,
whether the script catches it or not, an input made of an endless run
of bytes that are skipped (/dev/zero) stops, a long heuristic search
(under parsimony, under the distance criterion and under likelihood, also
with its patterns shared among worker threads) stops with the trees found so
far kept, HomPart and Permute stop with the table of the
partitions or replicates done and the matrix unchanged, QAge's pseudo-likelihood
over simulated site patterns stops with its meter and prints no ages, a bootstrap stops
with the consensus of the replicates done, a star decomposition stops without storing a tree, and RandTrees
stops with the distribution of the trees scored so far, SortTrees stops with
the order unchanged and Filter with no filter in effect; after each, a typed
command runs.  Under -n (no terminal): SIGINT raises KeyboardInterrupt in the
running script and the commands after it run.  An interrupt during start-up,
even while the shared libraries start, ends a -n run with status 16 before
its first command.  Under -n a bootstrap stopped before its first replicate
leaves no tree file, and one stopped later a whole file; a simulation on a
tree with very long branches stops.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from pty_support import Terminal, read_until

CAUGHT = "open('running', 'w').close()\ntry:\n    while True:\n        pass\nexcept KeyboardInterrupt:\n    print('script caught the interrupt')\n"
UNCAUGHT = "open('running', 'w').close()\nwhile True:\n    pass\n"


def boot_data():
    """A DNA matrix of 12 random rows of 60 sites: each bootstrap replicate is
    quick."""
    import random
    rng = random.Random(7)
    rows = "".join(f"b{t:02d} {''.join(rng.choice('ACGT') for _ in range(60))}\n" for t in range(12))
    return ("#NEXUS\nbegin data;\ndimensions ntax=12 nchar=60;\nformat datatype=dna;\nmatrix\n"
            + rows + ";\nend;\nbegin sets;\ncharpartition halves = a: 1-30, b: 31-60;\nend;\n")


def search_data():
    """A DNA matrix of 60 random rows: no structure, so every random-addition
    replicate swaps for a while."""
    import random
    rng = random.Random(5)
    rows = "".join(f"t{t:02d} {''.join(rng.choice('ACGT') for _ in range(300))}\n" for t in range(60))
    return ("#NEXUS\nbegin data;\ndimensions ntax=60 nchar=300;\nformat datatype=dna;\nmatrix\n"
            + rows + ";\nend;\n")


STOP_QUESTION = "Do you really want to stop the search? (Y/n) "


def interrupt_after_start(fd, command, expected, marker=None, wait=1.5, answers=()):
    """Types command, presses Ctrl-C once it is running (once the file
    marker exists, when one is given, else after wait seconds), answers the
    stop question with each of answers in turn (after a "n" the work goes
    on, and Ctrl-C is pressed again a second later), waits for expected and
    the prompt, then checks that a typed command still runs."""
    if marker is not None and os.path.exists(marker):
        os.remove(marker)
    os.write(fd, command.encode() + b"\r")
    deadline = time.time() + 60
    while marker is not None and not os.path.exists(marker) and time.time() < deadline:
        time.sleep(0.1)
    time.sleep(wait if marker is None else 0.2)
    os.write(fd, b"\x03")
    out = ""
    for answer in answers:
        out += read_until(fd, STOP_QUESTION)
        os.write(fd, answer.encode() + b"\r")
        if answer == "n":
            time.sleep(1.0)
            os.write(fd, b"\x03")
    out += read_until(fd, expected) if expected else ""
    out += read_until(fd, "vorn> ")
    os.write(fd, b"pwd\r")
    read_until(fd, "Current directory is")
    read_until(fd, "vorn> ")
    return out


def stopped_search(fd, command, wait=1.5, answers=()):
    """A heuristic search stopped by Ctrl-C reports that it was aborted and
    still ends with the count of the trees it keeps.  Searches that confirm
    a stop get answers to their question."""
    out = interrupt_after_start(fd, command, "Number of trees retained = ", wait=wait, answers=answers)
    assert "Heuristic search aborted" in out, out[-3000:]
    return out


def stopped_random_trees(fd, what):
    """RandTrees stopped part-way: the count of trees scored in the abort line
    and in the title of the distribution agree."""
    out = interrupt_after_start(fd, "randtrees nreps=10000000 seed=1", "random trees:")
    done = re.search(r"Evaluation aborted after (\d+) trees?", out)
    assert done, out[-3000:]
    title = f"Frequency distribution of {what} of {done.group(1)} random trees:"
    assert title in out, out[-3000:]


def stopped_bootstrap(fd):
    """A bootstrap stopped part-way summarises the replicates completed: the
    count in the abort line is the total of the group-frequency table, and
    the consensus tree is the tree in memory."""
    out = interrupt_after_start(fd, "bootstrap nreps=1000000 seed=1 cutoffPct=0",
                                "majority-rule consensus tree")
    done = re.search(r"Bootstrap aborted after (\d+) replicates?", out)
    assert done, out[-3000:]
    assert "Bootstrap 50% majority-rule consensus tree" in out, out[-3000:]
    # No group is found in more replicates than were done.
    freqs = [float(f) for f in re.findall(r"^[.*]+ +([0-9.]+) +[0-9.]+%\r?$", out, re.M)]
    assert freqs and max(freqs) <= int(done.group(1)) + 1e-9, out[-3000:]
    os.write(fd, b"pscores 1\r")
    read_until(fd, "Length ")
    read_until(fd, "vorn> ")


def table_counts(out, heading, legend):
    """The counts of the last column of the table between heading and legend."""
    body = out[out.rfind(heading):]
    body = body[body.find("---"):body.find(legend)]
    return [int(m) for m in re.findall(r"(\d+)\r?$", body, re.M)]


def showmatrix(fd):
    os.write(fd, b"showmatrix\r")
    out = read_until(fd, "vorn> ")
    return out[out.find("Data matrix"):]


def stopped_tests(fd):
    """HomPart and Permute stopped part-way print the table of the partitions
    or replicates completed, as many as the stop line says, and leave the
    matrix and the exclusions as they were."""
    before = showmatrix(fd)
    out = interrupt_after_start(fd, "hompart partition=halves nreps=1000000 seed=1", "P value = ")
    done = re.search(r"Partition-homogeneity test stopped after (\d+) of 1000000 partitions", out)
    assert done, out[-3000:]
    counts = table_counts(out, "Results of partition-homogeneity test", "* = sum of lengths")
    assert counts and sum(counts) == int(done.group(1)), out[-3000:]
    out = interrupt_after_start(fd, "permute nreps=1000000 pseed=1", "P = ")
    done = re.search(r"Permutation test stopped after (\d+) of 1000000 replicates", out)
    assert done, out[-3000:]
    counts = table_counts(out, "Results of PTP test", "* = length for original")
    assert counts and sum(counts) == int(done.group(1)), out[-3000:]
    assert showmatrix(fd) == before, "a stopped test left the matrix changed"
    os.write(fd, b"cstatus\r")
    out = read_until(fd, "vorn> ")
    assert "No characters are excluded" in out, out


def stopped_sort_and_filter(fd, home):
    """Ctrl-C while SortTrees scores leaves the trees in their order and prints
    no final line; while Filter scores, the cancel note and no filter."""
    os.write(fd, b"set maxtrees=100000; generatetrees random ntrees=100000 seed=3\r")
    read_until(fd, "Do you want to proceed anyway? (Y/n) ")
    os.write(fd, b"y\r")
    read_until(fd, "100000 trees stored in tree buffer", timeout=120)
    read_until(fd, "vorn> ")
    os.write(fd, b"savetrees file=before.tre\r")
    read_until(fd, "vorn> ")
    out = interrupt_after_start(fd, "sorttrees", None)
    assert "Sorting trees:" in out and "are now sorted" not in out, out[-3000:]
    os.write(fd, b"savetrees file=after.tre\r")
    read_until(fd, "vorn> ")
    saved = []
    for name in ("before.tre", "after.tre"):
        path = os.path.join(home, name)
        with open(path) as f:
            saved.append([line for line in f if "[Treefile saved " not in line])
        os.remove(path)
    assert saved[0] == saved[1], "a stopped SortTrees changed the order of the trees"
    interrupt_after_start(fd, "filter maxScore=100000", "Filtering canceled.  All trees are now available.")
    os.write(fd, b"filter off\r")
    read_until(fd, "No filter is in effect.")
    read_until(fd, "vorn> ")


def wide_data():
    """A DNA matrix of 8 random rows of 2,100 sites: nearly every site is its
    own pattern, enough for a likelihood run to share them among four worker
    threads, and each random-addition replicate ends in about a second."""
    import random
    rng = random.Random(11)
    rows = "".join(f"w{t} {''.join(rng.choice('ACGT') for _ in range(2100))}\n" for t in range(8))
    return ("#NEXUS\nbegin data;\ndimensions ntax=8 nchar=2100;\nformat datatype=dna;\nmatrix\n"
            + rows + ";\nend;\n")


def stopped_threaded_likelihood_search(fd):
    """A likelihood search on four worker threads stopped by Ctrl-C ends
    cleanly: the best trees found so far are kept, and scored afterwards
    (on the threads the settings give) they have the score the search
    reported for them."""
    os.write(fd, b"execute wide.nex\r")
    read_until(fd, "(Y/n) ")
    os.write(fd, b"y\r")
    read_until(fd, "vorn> ")
    os.write(fd, b"set criterion=likelihood; lset nthreads=4\r")
    read_until(fd, "vorn> ")
    out = stopped_search(fd, "hsearch addseq=random nreps=100000 swap=spr", wait=6.0, answers=("y",))
    best = re.search(r"Score of best tree\(s\) found = ([0-9.]+)", out)
    assert best, out[-3000:]
    os.write(fd, b"lscores 1\r")
    out = read_until(fd, "Time used to compute likelihoods")
    out += read_until(fd, "vorn> ")
    threads = re.search(r"Using (\d+) (?:parallel )?threads? on", out)
    assert threads, out[-3000:]
    if (os.cpu_count() or 1) >= 4:
        assert int(threads.group(1)) > 1, out[-3000:]
    score = re.search(r"-ln L +([0-9.]+)", out)
    assert score, out[-3000:]
    # Printed here with fewer decimals than in the search's summary.
    assert abs(float(score.group(1)) - float(best.group(1))) < 0.01, out[-3000:]


def at_terminal(vorn, home):
    with Terminal(vorn, home) as term:
        fd = term.fd
        read_until(fd, "vorn> ")
        marker = os.path.join(home, "running")
        interrupt_after_start(fd, "python caught.py", "script caught the interrupt", marker)
        interrupt_after_start(fd, "python uncaught.py", "KeyboardInterrupt", marker)
        interrupt_after_start(fd, "execute /dev/zero", None)
        os.write(fd, b"execute boot.nex\r")
        read_until(fd, "vorn> ")
        stopped_tests(fd)
        stopped_bootstrap(fd)
        # The consensus tree in memory is unsaved: the new data file asks.
        os.write(fd, b"execute search.nex\r")
        read_until(fd, "(Y/n) ")
        os.write(fd, b"y\r")
        read_until(fd, "vorn> ")
        stopped_search(fd, "hsearch addseq=random nreps=100000")
        os.write(fd, b"pscores 1\r")
        read_until(fd, "Length ")
        read_until(fd, "vorn> ")
        stopped_random_trees(fd, "lengths")
        stopped_sort_and_filter(fd, home)
        # Under the distance criterion every trial tree is a full fit: star
        # decomposition stores nothing when stopped, the search keeps its trees.
        os.write(fd, b"set criterion=distance\r")
        read_until(fd, "vorn> ")
        out = interrupt_after_start(fd, "stardecomp", "Star-decomposition search aborted")
        assert "Tree found by star-decomposition" not in out, out[-3000:]
        # A distance or likelihood search asks before it stops; declined,
        # it goes on until the next Ctrl-C is confirmed.
        out = stopped_search(fd, "hsearch start=nj", answers=("n", "y"))
        assert out.count(STOP_QUESTION) == 2, out[-3000:]
        stopped_random_trees(fd, "scores")
        os.write(fd, b"dscores 1\r")
        read_until(fd, "Distance scores for trees in memory")
        read_until(fd, "vorn> ")
        # Under likelihood every tree's branch lengths are optimised; on
        # twelve of the taxa the first replicates end within the wait, and
        # the trees they found stay and can be scored.
        os.write(fd, b"set criterion=likelihood\r")
        read_until(fd, "vorn> ")
        os.write(fd, b"delete 13-60\r")
        read_until(fd, "Prune deleted taxa from trees")
        os.write(fd, b"1\r")
        read_until(fd, "vorn> ")
        stopped_search(fd, "hsearch addseq=random nreps=100000 swap=spr", wait=6.0, answers=("y",))
        os.write(fd, b"lscores 1\r")
        read_until(fd, "-ln L")
        read_until(fd, "vorn> ")
        stopped_threaded_likelihood_search(fd)
        os.write(fd, b"quit\r")
        read_until(fd, "Do you want to quit anyway? (Y/n) ")
        os.write(fd, b"y\r")
        status = term.wait_exit()
        assert status == 0, f"exit status {status}"


def noninteractive(vorn, home):
    marker = os.path.join(home, "running")
    if os.path.exists(marker):
        os.remove(marker)
    p = subprocess.Popen([vorn, "-n"], cwd=home, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, env=dict(os.environ, HOME=home))
    p.stdin.write(b"python caught.py;\npwd;\nquit;\n")
    p.stdin.flush()
    # The signal goes once the script runs (it leaves a file saying so), so
    # that a slow start on a busy machine is not mistaken for a failure.
    deadline = time.time() + 60
    while not os.path.exists(marker) and time.time() < deadline:
        time.sleep(0.1)
    time.sleep(0.2)
    p.send_signal(signal.SIGINT)
    try:
        out, _ = p.communicate(timeout=30)
    except subprocess.TimeoutExpired:
        p.kill()
        raise AssertionError("SIGINT did not stop the running script")
    out = out.decode("utf-8", "replace")
    assert "script caught the interrupt" in out, out[-3000:]
    assert "Current directory is" in out, "the next command did not run:\n" + out[-3000:]
    assert p.returncode == 0, f"exit status {p.returncode}\n{out[-3000:]}"


def qage_data(home):
    """The four-taxon data and rooted species tree of the e2e case
    qage_four_taxa, as a file to execute."""
    case = os.path.join(os.path.dirname(os.path.abspath(__file__)), "cases", "qage_four_taxa.cmd")
    with open(case) as f:
        text = f.read()
    with open(os.path.join(home, "qage.nex"), "w") as f:
        f.write("#NEXUS\n" + text[:text.index("\nqage ")] + "\n")


def stopped_qage(vorn, home):
    """QAge with the factory 100,000 loci per Monte Carlo batch shows its
    meter; Ctrl-C ends the run with the cancel line and no table of ages, and
    a typed command runs."""
    qage_data(home)
    with Terminal(vorn, home) as term:
        fd = term.fd
        read_until(fd, "vorn> ")
        os.write(fd, b"execute qage.nex\r")
        read_until(fd, "vorn> ")
        os.write(fd, b"lset nst=1 basefreq=equal rates=equal pinvar=0\r")
        read_until(fd, "vorn> ")
        os.write(fd, b"qage method=pseudolike sitePatProb=MonteCarlo theta=0.1\r")
        read_until(fd, "Maximizing the pseudo-likelihood over simulated site patterns...", timeout=120)
        os.write(fd, b"\x03")
        out = read_until(fd, "Estimation of node ages canceled by user; the species tree is unchanged.")
        out += read_until(fd, "vorn> ")
        assert "Node ages under" not in out, out[-3000:]
        os.write(fd, b"pwd\r")
        read_until(fd, "Current directory is")
        read_until(fd, "vorn> ")


def interrupt_during_start_up(vorn, home):
    """A SIGINT that arrives before the program has taken Ctrl-C over (here
    held back by a signal mask the program inherits, as if it came in the
    first moments of the run) neither kills the program nor is lost: the
    batch ends with status 16 before its first command, and what was printed
    reaches the output."""
    with open(os.path.join(home, "early.nex"), "w") as f:
        f.write("#NEXUS\nbegin vorn;\nlog file=early.log replace;\nquit;\nend;\n")
    held = signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGINT])
    try:
        p = subprocess.Popen([vorn, "-n", "early.nex"], cwd=home, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, env=dict(os.environ, HOME=home))
        p.send_signal(signal.SIGINT)
    finally:
        signal.pthread_sigmask(signal.SIG_SETMASK, held)
    try:
        out, _ = p.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        p.kill()
        raise AssertionError("the run did not end")
    out = out.decode("utf-8", "replace")
    assert p.returncode == 16, f"exit status {p.returncode}\n{out[-3000:]}"
    assert "V O R N" in out and "Execution terminated." in out, out[-3000:]
    assert not os.path.exists(os.path.join(home, "early.log")), "the first command ran"


# A library whose start-up raises SIGINT: preloaded, it stands for a Ctrl-C
# that comes while the program's libraries are being started, before any of
# the program's own code or data is ready.
EARLY_INTERRUPT_LIBRARY = """#include <signal.h>
__attribute__((constructor)) static void interrupt_at_start(void) { raise(SIGINT); }
"""


def interrupt_while_libraries_start(vorn, home):
    """A Ctrl-C while the shared libraries start (the program's first moments,
    well before its main code runs) neither kills the program nor loses its
    output: the batch ends with status 16 before its first command."""
    source = os.path.join(home, "early_interrupt.c")
    library = os.path.join(home, "early_interrupt.so")
    with open(source, "w") as f:
        f.write(EARLY_INTERRUPT_LIBRARY)
    compiler = shutil.which("cc") or shutil.which("gcc")
    assert compiler, "no C compiler to build the preloaded library"
    subprocess.run([compiler, "-shared", "-fPIC", "-o", library, source], check=True)
    with open(os.path.join(home, "early.nex"), "w") as f:
        f.write("#NEXUS\nbegin vorn;\nlog file=early.log replace;\nquit;\nend;\n")
    env = dict(os.environ, HOME=home, LD_PRELOAD=library)
    # A sanitizer build wants its own runtime first among the libraries.
    env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0").lstrip(":")
    p = subprocess.run([vorn, "-n", "early.nex"], cwd=home, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       env=env, timeout=120)
    out = p.stdout.decode("utf-8", "replace")
    assert p.returncode == 16, f"exit status {p.returncode}\n{out[-3000:]}"
    assert "V O R N" in out and "Execution terminated." in out, out[-3000:]
    assert not os.path.exists(os.path.join(home, "early.log")), "the first command ran"


def run_until(vorn, home, name, text, started):
    """Runs the commands of text under -n as file name and sends SIGINT once
    the output shows started; the exit status and the whole output."""
    with open(os.path.join(home, name), "w") as f:
        f.write("#NEXUS\nbegin vorn;\n" + text + "\nquit;\nend;\n")
    # Unbuffered (-u), so that what the program has printed can be seen at once.
    p = subprocess.Popen([vorn, "-n", "-u", name], cwd=home, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         env=dict(os.environ, HOME=home))
    seen = b""
    deadline = time.time() + 120
    os.set_blocking(p.stdout.fileno(), False)
    while started.encode() not in seen and time.time() < deadline and p.poll() is None:
        chunk = p.stdout.read()
        if chunk:
            seen += chunk
        else:
            time.sleep(0.05)
    assert started.encode() in seen, f"never started:\n{seen.decode('utf-8', 'replace')[-3000:]}"
    time.sleep(0.3)
    p.send_signal(signal.SIGINT)
    os.set_blocking(p.stdout.fileno(), True)
    try:
        rest, _ = p.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        p.kill()
        p.communicate()
        raise AssertionError(f"SIGINT did not stop {name}:\n{seen.decode('utf-8', 'replace')[-3000:]}")
    return p.returncode, (seen + rest).decode("utf-8", "replace")


def stopped_bootstrap_tree_files(vorn, home):
    """A bootstrap stopped before its first replicate ends leaves no tree file
    (an existing one as it was); one stopped later leaves a whole file with
    the trees of the replicates done."""
    kept = os.path.join(home, "kept.tre")
    with open(kept, "w") as f:
        f.write("#NEXUS\n[the user's own trees]\n")
    for name in ("fresh.tre", "kept.tre"):
        status, out = run_until(vorn, home, "boot_early.nex",
                                f"execute search.nex;\nbootstrap nreps=10 treefile={name} replace "
                                "/ addseq=random nreps=100000;", "Bootstrap method with heuristic search")
        assert status == 16, f"exit status {status}\n{out[-3000:]}"
        assert "Bootstrap aborted" in out, out[-3000:]
    assert not os.path.exists(os.path.join(home, "fresh.tre")), "a stopped bootstrap left a tree file"
    with open(kept) as f:
        assert f.read() == "#NEXUS\n[the user's own trees]\n", "a stopped bootstrap changed the file"
    assert not [n for n in os.listdir(home) if n.startswith(("fresh.tre", "kept.tre.", ".kept.tre"))], \
        os.listdir(home)
    status, out = run_until(vorn, home, "boot_late.nex",
                            "execute boot.nex;\nbootstrap nreps=1000000 seed=1 treefile=late.tre replace;",
                            "Bootstrap method with heuristic search")
    assert status == 16, f"exit status {status}\n{out[-3000:]}"
    done = re.search(r"Bootstrap aborted after (\d+) replicates?", out)
    assert done, out[-3000:]
    with open(os.path.join(home, "late.tre")) as f:
        text = f.read()
    assert text.rstrip().endswith("end;"), text[-500:]
    assert len(re.findall(r"^\[Trees found in bootstrap replicate #", text, re.M)) == int(done.group(1)), \
        text[-2000:]


def stopped_tall_simulation(vorn, home):
    """A simulation on a true tree whose branches are very long (a billion
    substitutions per site) stops on Ctrl-C: the characters evolve one
    change at a time, and the loop that draws them polls the interrupt."""
    text = ("begin taxa; dimensions ntax=4; taxlabels A B C D; end;\n"
            "begin trees; tree tall = [&R] ((A:1e9,B:1e9):1e9,(C:1e9,D:1e9):1e9); end;\n"
            "begin dnasim;\n simdata nchar=100;\n lset nst=1 basefreq=equal rates=equal;\n"
            " truetree source=memory treenum=1;\n beginsim nreps=1 seed=3 monitor=no;\n endsim;\nend;\n")
    status, out = run_until(vorn, home, "tall.nex", text, "Simulating 100 sites")
    assert status == 16, f"exit status {status}\n{out[-3000:]}"


def main():
    vorn = sys.argv[1]
    home = tempfile.mkdtemp(prefix="vorn-interrupts-")
    with open(os.path.join(home, "caught.py"), "w") as f:
        f.write(CAUGHT)
    with open(os.path.join(home, "uncaught.py"), "w") as f:
        f.write(UNCAUGHT)
    with open(os.path.join(home, "search.nex"), "w") as f:
        f.write(search_data())
    with open(os.path.join(home, "boot.nex"), "w") as f:
        f.write(boot_data())
    with open(os.path.join(home, "wide.nex"), "w") as f:
        f.write(wide_data())
    try:
        interrupt_during_start_up(vorn, home)
        interrupt_while_libraries_start(vorn, home)
        stopped_bootstrap_tree_files(vorn, home)
        stopped_tall_simulation(vorn, home)
        stopped_qage(vorn, home)
        at_terminal(vorn, home)
        noninteractive(vorn, home)
    finally:
        shutil.rmtree(home, ignore_errors=True)
    print("interrupt tests passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
