#!/usr/bin/env python3
"""Every command that stores trees: what it stores saves, reads back and
equals what it showed.

One row per command (a table over the commands that put trees into the tree
buffer).  Each run starts with a tree in memory that no command here finds
(a caterpillar in reverse label order), so that a command that left the old
tree in place fails the comparison.  For each row the run
- draws the trees in memory (ShowTrees) right after the command;
- saves them as Newick without lengths and as NEXUS with lengths, reads the
  NEXUS file back (GetTrees) and saves the trees read as Newick again.
Then every tree must hold every taxon; the tree the command drew (the last
diagram after the heading given in the row; none for commands that draw no
tree) and every tree ShowTrees drew must have the groups of the saved tree of
the same number (the splits of an unrooted tree, the clusters of a rooted
one); the trees read back must equal those saved, and reading must report no
error.

The external programs (raxml, fasttree, garli from Debian) run for real when
they are installed.

Usage: stored_trees.py VORN
"""
import os
import shutil
import subprocess
import sys
import tempfile

from tree_text import clusters, diagrams, newick, splits, tips

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
REPLICASE = os.path.join(ROOT, "examples", "replicase.nex")
TAXA = ["FR", "MS2", "GA", "SP", "NL95", "M11", "MX1", "QB", "PP7"]

FAILURES = []


def check(condition, what, detail=""):
    if not condition:
        FAILURES.append(what)
        print(f"FAIL: {what}\n{detail[-4000:]}")


# A tree no command below finds: it must be replaced by the command's own.
WRONG = "begin trees; tree wrong = [&U] (FR,MS2,(GA,(SP,(NL95,(M11,(MX1,(QB,PP7)))))));\nend;\n"

# Quartets of the tree (FR,MS2,(GA,(((SP,NL95),((M11,MX1),QB)),PP7))) with a
# few of another tree, for the quartet assembly methods.
QUARTETS = ("begin quartets; qlist 4,5|1,2 6,7|1,2 6,7|4,5 4,5|8,9 6,8|4,5 3,9|1,2 1,2|4,8 6,7|8,9 "
            "4,5|3,9 2,3|4,5 6,7|3,4 1,3|6,7 4,6|3,9:0.5; end;\n")

# Gene trees for pASTRAL (rooted, on the same taxa).
GENES = ("begin trees;\n"
         + "".join(f"tree g{i} = [&R] ((FR,MS2),(GA,(((SP,NL95),((M11,MX1),QB)),PP7)));\n" for i in range(3))
         + "tree g3 = [&R] ((FR,GA),(MS2,(((SP,M11),((NL95,MX1),QB)),PP7)));\nend;\n")

# Irreversible characters: Puzzle evaluates rooted triples.
TRIPLES = ("begin data; dimensions ntax=6 nchar=9; format datatype=standard symbols=\"01\"; matrix\n"
           "A 110000100\nB 110000010\nC 001000001\nD 001100000\nE 001110010\nF 001111000\n;\nend;\n"
           "begin trees; tree wrong = [&U] (A,(C,(B,(E,(D,F)))));\nend;\n", ["A", "B", "C", "D", "E", "F"])

LIKELIHOOD = "set criterion=likelihood; lset nst=1 rates=equal basefreq=equal;\n"

# (name, commands, heading of the diagram the command draws or None[, (data
# and a tree to replace, taxa) when not the replicase data])
CASES = [
    ("HSearch", "hsearch;\n", None),
    ("HSearch under distance", "set criterion=distance; hsearch;\n", None),
    ("HSearch under likelihood", LIKELIHOOD + "hsearch;\n", None),
    ("BandB", "bandb;\n", None),
    ("AllTrees", "alltrees;\n", None),
    ("NJ", "nj;\n", "Neighbor-joining tree:"),
    ("UPGMA", "upgma;\n", "UPGMA tree:"),
    ("StarDecomp", "stardecomp;\n", None),
    ("Bootstrap", "bootstrap nreps=20 seed=5;\n", "Bootstrap 50% majority-rule consensus tree"),
    ("Jackknife", "jackknife nreps=20 seed=5;\n", "Jackknife 50% majority-rule consensus tree"),
    ("Bootstrap under distance", "set criterion=distance; bootstrap nreps=10 seed=5;\n",
     "Bootstrap 50% majority-rule consensus tree"),
    ("Puzzle under likelihood", LIKELIHOOD + "puzzle npuzzles=100 seed=9;\n", "Quartet puzzling tree:"),
    ("Puzzle under distance", "set criterion=distance; puzzle npuzzles=100 seed=9;\n", "Quartet puzzling tree:"),
    ("Puzzle under parsimony", "puzzle npuzzles=100 seed=9;\n", "Quartet puzzling tree:"),
    ("Puzzle of rooted triples", "ctype irrev: all; puzzle npuzzles=50 seed=4;\n", "Quartet puzzling tree:",
     TRIPLES),
    ("Condense", "hsearch; condense;\n", None),
    ("RootTrees", "outgroup GA QB; roottrees;\n", None),
    ("DerootTrees", "outgroup GA QB; roottrees; deroottrees;\n", None),
    ("GenerateTrees", "generatetrees random ntrees=4 seed=5;\n", None),
    ("GenerateTrees all", "generatetrees all;\n", None, TRIPLES),
    ("GetTrees", "savetrees file=g.tre replace; cleartrees nowarn; gettrees file=g.tre;\n", None),
    ("Yule", "yule ntrees=3 seed=11;\n", None),
    ("YangRannala", "yangrannala ntrees=3 seed=11;\n", None),
    ("SVDQuartets", "svdquartets seed=3;\n", "Tree from SVDQuartets analysis"),
    ("SVDQuartets bootstrap", "svdquartets bootstrap nreps=5 seed=3;\n",
     "Bootstrap 50% majority-rule consensus tree"),
    ("QSearch QFM", QUARTETS + "qsearch method=QFM;\n", "Tree from QFM quartet assembly"),
    ("QSearch WO", QUARTETS + "qsearch method=WO;\n", "Tree from WO quartet assembly"),
    ("QSearch BS", QUARTETS + "qsearch method=BS;\n", "Tree from Bryant-Steel quartet assembly"),
    ("QSearch QJ", QUARTETS + "qsearch method=QJ;\n", "Tree from QJ quartet assembly"),
    ("QSearch local search", QUARTETS + "qsearch method=WO localSearch=TBR;\n", "Tree from WO quartet assembly"),
    ("pASTRAL", GENES + "pastral;\n", "Tree from pASTRAL analysis"),
    ("Simulation true trees", "begin dnasim; simdata nchar=20; lset nst=1 basefreq=equal rates=equal;\n"
     "truetree source=yule height=0.5 seed=17 storetruetrees; beginsim nreps=2 seed=9 monitor=no; endsim; end;\n",
     None),
]
EXTERNAL = [
    ("raxmlHPC", "RAxMLSearch", "raxmlsearch pseed=3 showOutput=no;\n", "Tree from RAxML"),
    ("raxmlHPC", "RAxMLSearch bootstrap", "raxmlsearch bootstrap nBootReps=10 bseed=5 pseed=5 showOutput=no;\n",
     "Bootstrap 50% majority-rule consensus tree"),
    ("fasttree", "FastTreeSearch", "fasttreesearch;\n", "Tree from FastTree"),
    ("garli", "GarliSearch", "garlisearch seed=5 nSearchReps=1 threshTopoTerm=200 showOutput=no;\n",
     "Tree from Garli"),
    ("garli", "GarliSearch bootstrap",
     "garlisearch bootstrap nBootReps=2 seed=5 nSearchReps=1 threshTopoTerm=100 showOutput=no;\n",
     "Bootstrap 50% majority-rule consensus tree"),
]


def run(vorn, base, text):
    path = os.path.join(base, "run.nex")
    with open(path, "w") as f:
        f.write(text)
    proc = subprocess.run([vorn, "-n", path], cwd=base, env=dict(os.environ, HOME=base),
                          capture_output=True, timeout=600)
    return proc.stdout.decode("utf-8", "replace")


def groups(tree, rooted, taxa):
    return clusters(tree) if rooted else splits(tree, taxa)


def show(tree):
    return str(tree)


def one_case(vorn, base, name, commands, heading, data=None):
    data, taxa = data or (f"execute '{REPLICASE}';\n" + WRONG, TAXA)
    for f in ("n.tre", "x.tre", "r.tre"):
        if os.path.exists(os.path.join(base, f)):
            os.remove(os.path.join(base, f))
    out = run(vorn, base, "set warnreset=no warntree=no;\n"
              + data
              + "[!==COMMAND==]\n" + commands
              + "[!==SHOW==]\nshowtrees all;\n[!==SAVE==]\n"
              "savetrees file=n.tre format=newick brlens=no replace;\n"
              "savetrees file=x.tre brlens=yes replace;\n"
              "[!==READ==]\ngettrees file=x.tre;\n"
              "savetrees file=r.tre format=newick brlens=no replace;\n")
    try:
        command_out = out.split("==COMMAND==")[1].split("==SHOW==")[0]
        show_out = out.split("==SHOW==")[1].split("==SAVE==")[0]
        read_out = out.split("==READ==")[1]
    except IndexError:
        check(False, f"{name}: the run ended early", out)
        return
    check("Error" not in command_out, f"{name}: the command ran", command_out)
    texts = {}
    for f in ("n.tre", "x.tre", "r.tre"):
        p = os.path.join(base, f)
        texts[f] = open(p).read() if os.path.exists(p) else ""
    check(texts["n.tre"] != "" and texts["x.tre"] != "", f"{name}: the trees were saved", out)
    if not texts["n.tre"]:
        return
    try:
        saved = [t for _, _, t in newick(texts["n.tre"])]
        nexus = newick(texts["x.tre"])
        back = [t for _, _, t in newick(texts["r.tre"])]
    except (ValueError, IndexError) as e:
        check(False, f"{name}: the saved trees can be parsed ({e})", texts["n.tre"] + texts["x.tre"])
        return
    check(len(saved) == len(nexus) and saved, f"{name}: both files hold the same number of trees",
          texts["n.tre"] + texts["x.tre"])
    for k, t in enumerate(saved):
        check(sorted(tips(t)) == sorted(taxa), f"{name}: saved tree {k + 1} holds every taxon once", show(t))
    rooted = [r is True for _, r, _ in nexus]
    # What ShowTrees drew: the trees in memory.
    drawn = [t for _, t in diagrams(show_out)]
    check(len(drawn) == len(saved), f"{name}: ShowTrees drew as many trees as were saved", show_out)
    for k, (d, s) in enumerate(zip(drawn, saved)):
        check(groups(d, rooted[k], taxa) == groups(s, rooted[k], taxa),
              f"{name}: saved tree {k + 1} has the groups ShowTrees drew", f"drawn {show(d)}\nsaved {show(s)}")
    # What the command drew.
    if heading is not None:
        own = [t for h, t in diagrams(command_out) if h.startswith(heading)]
        check(own, f"{name}: the command drew its tree under \"{heading}\"", command_out)
        if own:
            check(groups(own[-1], rooted[0], taxa) == groups(saved[0], rooted[0], taxa),
                  f"{name}: the saved tree has the groups the command drew",
                  f"drawn {show(own[-1])}\nsaved {show(saved[0])}")
    # Read back.
    check("Error" not in read_out and "rror(" not in read_out, f"{name}: the NEXUS file reads back", read_out)
    check(len(back) == len(saved) and all(groups(a, r, taxa) == groups(b, r, taxa) for a, b, r in zip(back, saved, rooted)),
          f"{name}: the trees read back equal those saved", texts["n.tre"] + "\n" + texts["r.tre"])


def main():
    vorn = os.path.abspath(sys.argv[1])
    base = tempfile.mkdtemp(prefix="vorn-stored-")
    try:
        cases = list(CASES)
        for program, name, commands, heading in EXTERNAL:
            if shutil.which(program):
                cases.append((name, commands, heading))
            else:
                print(f"--- {name}: {program} is not installed, skipped")
        for case in cases:
            print(f"--- {case[0]}")
            one_case(vorn, base, *case)
    finally:
        shutil.rmtree(base, ignore_errors=True)
    print(f"{len(FAILURES)} failure(s)")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
