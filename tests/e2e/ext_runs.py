#!/usr/bin/env python3
"""Runs of outside programs: RAxMLSearch, FastTreeSearch, GarliSearch and Astral.

Stand-in programs (small Python scripts, in a folder whose name holds blanks
and quotes) record the arguments they get and the files they find, and write
a result file: they show the files and argument lines the commands make, the
temporary folder's life (kept or removed, also after a failure), that no file
name, taxon name or option text ever reaches a shell, and the handling of a
missing or unreadable result.  Astral has no Debian package: its stand-in
checks its input file and arguments and writes a fixed tree.

The real programs (Debian raxml, fasttree, garli), when installed, run on a
real alignment: each gives a tree read back into memory, and for RAxML,
FastTree and a partitioned GARLI run the -lnL the program reports agrees
within 0.5 with this program's LScores under the same model.  A RAxML
bootstrap gives the consensus of its replicates.

At a terminal, Ctrl-C during a run stops the program's whole process group
(a grandchild it started too) and leaves the trees in memory as they were;
SIGTERM and SIGHUP during a run end that group too, and the folder, before
this program ends by the signal.

Usage: ext_runs.py VORN
"""
import glob
import json
import os
import pty
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from pty_support import alive, read_until

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
REPLICASE = os.path.join(ROOT, "examples", "replicase.nex")
PRIMATES = os.path.join(HERE, "cases", "lik", "primates12")

FAKE = r'''#!/usr/bin/env python3
import json, os, sys, time
name = os.path.basename(sys.argv[0])
args = sys.argv[1:]
files = {f: open(f, encoding="utf-8", errors="replace").read() for f in sorted(os.listdir(".")) if os.path.isfile(f)}
with open(os.environ["EXT_LOG"], "a") as log:
    log.write(json.dumps({"name": name, "argv": args, "cwd": os.getcwd(), "files": files}) + "\n")
mode = os.environ.get("EXT_MODE", "")
if mode == "fail":
    sys.exit(3)
if mode == "noresult":
    sys.exit(0)
if mode == "sleep":
    # A grandchild in the same process group: a stop must end it too.
    import subprocess
    child = subprocess.Popen(["sleep", "300"])
    with open(os.environ["EXT_PIDS"], "w") as f:
        f.write(f"{os.getpid()} {child.pid}\n")
    time.sleep(300)
def labels(path):
    rows = open(path).read().split("\n")[1:]
    return list(dict.fromkeys(r.split()[0] for r in rows if r.strip()))
def caterpillar(names):
    tree = names[0]
    for n in names[1:]:
        tree = "(" + tree + "," + n + ")"
    return tree + ";\n"
def replicates(names, n):
    # The first two thirds of the trees have one topology, the rest another.
    return "".join(tree or caterpillar(names[1:] + names[:1] if 3 * i >= 2 * n else names) for i in range(n))
tree = "((nosuch,other),(x,y));\n" if mode == "garbage" else None
if name == "fake_raxml":
    names = labels(args[args.index("-s") + 1])
    if "-b" in args:
        open("RAxML_bootstrap.vorn", "w").write(replicates(names, int(args[args.index("-N") + 1])))
    else:
        open("RAxML_bestTree.vorn", "w").write(tree or caterpillar(names))
elif name == "fake_fasttree":
    names = labels(args[args.index("-nt") + 1])
    sys.stdout.write(tree or caterpillar(names))
elif name == "fake_garli":
    conf = open(args[args.index("-b") + 1]).read()
    import re
    rows = open("vorndata.nex").read().split("matrix\n")[1].split("\n  ;")[0].split("\n")
    names = [re.match(r"\s*('(?:[^']|'')*'|\S+)", l).group(1) for l in rows if l.strip()]
    reps = int(re.search(r"bootstrapreps = (\d+)", conf).group(1))
    if reps > 0:
        open("vorn.boot.tre", "w").write(replicates(names, reps))
    else:
        open("vorn.best.tre", "w").write(tree or caterpillar(names))
elif name == "fake_qmc":
    assert args[:2] == ["qrtt=vorndata.txt", "otre=qmctree.txt"], args
    open("qmctree.txt", "w").write(tree or "((1,3),(2,(4,5)));\n")
elif name == "fake_astral":
    i, o = args.index("-i"), args.index("-o")
    assert args[o + 1] == "astral.tre", args
    assert os.path.isfile(args[i + 1]), args
    trees = [l for l in open(args[i + 1]).read().split("\n") if l]
    assert trees and all(t.endswith(";") for t in trees), trees
    open("astral.tre", "w").write(tree or "((a,b),(c,'it''s'));\n")
'''

FAILURES = []


def check(condition, what, detail=""):
    if not condition:
        FAILURES.append(what)
        print(f"FAIL: {what}\n{detail[-3000:]}")


class Env:
    def __init__(self, vorn, base):
        self.vorn = vorn
        self.base = base
        self.bin = os.path.join(base, "my bin 'q'")
        self.tmp = os.path.join(base, "tmp dir \"x\" 'y'")
        self.log = os.path.join(base, "ext.log")
        os.makedirs(self.bin)
        os.makedirs(self.tmp)
        for name in ("fake_raxml", "fake_fasttree", "fake_garli", "fake_astral", "fake_qmc"):
            path = os.path.join(self.bin, name)
            with open(path, "w") as f:
                f.write(FAKE)
            os.chmod(path, 0o755)

    def exe(self, name):
        """The executable option value: the path as a NEXUS-quoted word."""
        return "'" + os.path.join(self.bin, name).replace("'", "''") + "'"

    def run(self, commands, mode="", data=None, typed=False):
        """Runs the commands after data under -n: from the file, or typed
        (standard input: an error does not end the run)."""
        if os.path.exists(self.log):
            os.remove(self.log)
        cmd = os.path.join(self.base, "run.nex")
        with open(cmd, "w") as f:
            f.write("set warnreset=no warntree=no;\n")
            if data is not None:
                f.write(data)
            if not typed:
                f.write(commands)
        env = dict(os.environ, HOME=self.base, TMPDIR=self.tmp, EXT_LOG=self.log, EXT_MODE=mode)
        args = [self.vorn, "-n"] if typed else [self.vorn, "-n", cmd]
        stdin = ("execute run.nex;\n" + commands + "quit;\n").encode() if typed else b""
        proc = subprocess.run(args, cwd=self.base, env=env, input=stdin, capture_output=True, timeout=600)
        out = proc.stdout.decode("utf-8", "replace")
        records = []
        if os.path.exists(self.log):
            with open(self.log) as f:
                records = [json.loads(line) for line in f]
        return out, records

    def folders(self):
        return sorted(glob.glob(os.path.join(glob.escape(self.tmp), "vorn.*")))

    def clear_folders(self):
        for d in self.folders():
            shutil.rmtree(d)


# A DNA matrix whose taxon names need care: blanks, a quote and a semicolon.
# Character 3 is excluded, taxon 'gone' deleted; cells hold a gap, a missing
# cell and an ambiguity.
DATA = """begin data; dimensions ntax=5 nchar=6; format datatype=dna gap=- missing=?; matrix
'its here' ACGTAC
'a;b' ACGT-C
plain ACGT?C
gone  TTTTTT
last  RCGTAA
; end;
exclude 3; delete gone;
"""

TREES = """begin trees;
tree one = [&U] ((('its here','a;b'),plain),last);
tree two = [&U] ((('its here',plain),'a;b'),last);
end;
"""


def saved_trees(env, out_name):
    return f"savetrees file={out_name} format=newick brlens=no replace;\n"


def read(env, name):
    with open(os.path.join(env.base, name)) as f:
        return f.read()


def data_files(env):
    out, rec = env.run(DATA + f"raxmlsearch executable={env.exe('fake_raxml')} keepTempFiles=yes pseed=3;\n"
                       + f"fasttreesearch executable={env.exe('fake_fasttree')} keepTempFiles=yes;\n")
    check(len(rec) == 2, "both stand-ins ran", out)
    if len(rec) != 2:
        return
    phy = rec[0]["files"]["vorndata.txt"]
    # Excluded character 3 and deleted taxon gone are absent; gap '-', missing '?'.
    rows = [r.split() for r in phy.split("\n")[1:] if r.strip()]
    check(phy.split("\n")[0] == "4 5", "relaxed PHYLIP header counts taxa and included characters", phy)
    check(rows == [["its_here", "ACTAC"], ["ab", "ACT-C"], ["plain", "ACT?C"], ["last", "RCTAA"]],
          "RAxML data file rows", phy)
    ft = rec[1]["files"]["vorndata.txt"]
    check(re.search(r"^plain +ACT-C$", ft, re.M) is not None, "FastTree writes missing as '-'", ft)
    # Both runs kept their folders; the programs ran inside them.
    folders = env.folders()
    check(len(folders) == 2, "keepTempFiles=yes keeps each run's folder", "\n".join(folders))
    check(all(r["cwd"] in folders for r in rec), "the program runs in the temporary folder", str(rec))
    # The trees built from the file's labels come back under the data set's names.
    check("Tree from FastTree (also stored in tree buffer):" in out and "its here" in out,
          "the tree read back names the taxa", out)
    env.clear_folders()


def raxml_arguments(env):
    exe = env.exe("fake_raxml")
    out, rec = env.run(f"raxmlsearch executable={exe} bootstrap nBootReps=10 bseed=7 pseed=3;\n"
                       f"raxmlsearch executable={exe} bootstrap=no optPrecision=0.1;\n"
                       f"raxmlsearch executable={exe};\n"
                       "lset nst=6 rates=gamma shape=estimate pinvar=estimate basefreq=estimate;\n"
                       f"raxmlsearch executable={exe};\n"
                       "lset nst=6 rates=equal pinvar=0 basefreq=estimate;\n"
                       f"raxmlsearch executable={exe} otherOptions=\"x; touch pwned && $(touch pwned2) a\\ b\";\n",
                       data=open(REPLICASE).read())
    check(len(rec) == 5, "five RAxML runs", out)
    if len(rec) != 5:
        return
    a = [r["argv"] for r in rec]
    joined = [" ".join(x[2:]) for x in a]
    check(a[0][0] == "-s" and a[0][1].endswith("/vorndata.txt"), "the data file's full path follows -s", str(a[0]))
    check(joined[0] == "-m GTRCAT -c 1 -V --HKY85 -T 2 -n vorn -f d -b 7 -N 10 -p 3",
          "bootstrap arguments with the seeds given (the factory HKY model)", joined[0])
    check("10 bootstrap replicates read from RAxML" in out and "Bootstrap 50% majority-rule consensus tree" in out,
          "the bootstrap replicates give their consensus", out)
    check(joined[1].endswith("-f d -e 0.1 -N 1 -p " + a[1][-1]) and a[1][-1] != "3",
          "optPrecision gives -e; the parsimony seed is drawn anew", joined[1])
    check("-e" not in a[2] and "-b" not in a[2], "optPrecision and bseed apply to one command only", joined[2])
    check(re.fullmatch(r"-m GTRGAMMAIX -T 2 -n vorn -f d -N 1 -p \d+", joined[3]) is not None,
          "GTR+I+G with estimated frequencies gives GTRGAMMAIX", joined[3])
    check(a[4][-7:] == ["x;", "touch", "pwned", "&&", "$(touch", "pwned2)", "a b"],
          "otherOptions reach the program as words", str(a[4]))
    check(not glob.glob(os.path.join(glob.escape(env.base), "**", "pwned*"), recursive=True)
          and not any("pwned" in f for r in rec for f in r["files"]),
          "no shell ran the option text", "")
    check(not env.folders(), "without keepTempFiles no folder remains", "\n".join(env.folders()))


def raxml_partition_and_refusals(env):
    exe = env.exe("fake_raxml")
    data = ("begin data; dimensions ntax=4 nchar=20; format datatype=dna; matrix\n"
            + "".join(f"t{i} {'ACGT'[i] * 10}{'ACGT'[(i + 1) % 4] * 10}\n" for i in range(4))
            + ";\nend;\nbegin sets; charpartition halves = first: 1-10, second: 11-20; end;\n")
    out, rec = env.run(f"exclude 6-10; raxmlsearch executable={exe} cpartition=halves keepTempFiles=yes;\n",
                       data=data)
    check(len(rec) == 1 and rec[0]["files"].get("partition.txt") == "DNA, first = 1-5\nDNA, second = 6-15\n",
          "the partition file numbers the included characters", json.dumps(rec and rec[0]["files"]))
    if rec:
        argv = rec[0]["argv"]
        check("-q" in argv and argv[argv.index("-q") + 1].endswith("/partition.txt"), "-q names the partition file",
              str(argv))
    env.clear_folders()
    out, rec = env.run(f"lset nst=1 basefreq=empirical; raxmlsearch executable={exe};\n", data=data)
    check("RAxML does not support the F81 model" in out and not rec, "the F81 refusal starts nothing", out)
    check(not env.folders(), "a refused run leaves no folder", "")
    # A name the program would write back unquoted (here with a quote) fails
    # the data file: nothing runs and the folder made for it goes.
    quoted = "begin data; dimensions ntax=4 nchar=2; format datatype=dna; matrix\n'it''s' AC\nb AC\nc GT\nd GG\n;end;\n"
    out, rec = env.run(f"raxmlsearch executable={exe};\n", data=quoted)
    check("Taxon name \"it's\" holds a character" in out and not rec and not env.folders(),
          "a data file that cannot be written starts nothing and leaves no folder", out)


def failures_keep_trees(env):
    before = saved_trees(env, "before.tre")
    after = saved_trees(env, "after.tre")
    for mode, exe, expect in (
            ("", "/nonexistent/raxml dir/raxmlHPC", "RAxML search failed, return code = 127"),
            ("fail", env.exe("fake_raxml"), "RAxML search failed, return code = 3"),
            ("noresult", env.exe("fake_raxml"), "Error(#102)"),
            ("garbage", env.exe("fake_raxml"), "the trees in memory are unchanged")):
        env.clear_folders()
        exe_opt = exe if exe.startswith("'") else "'" + exe + "'"
        out, rec = env.run(before + f"raxmlsearch executable={exe_opt};\n" + after, mode=mode, data=DATA + TREES,
                           typed=True)
        check(expect in out, f"{mode or 'missing executable'}: reported", out)
        check(os.path.exists(os.path.join(env.base, "after.tre"))
              and read(env, "before.tre").split("\n", 1)[1] == read(env, "after.tre").split("\n", 1)[1],
              f"{mode or 'missing executable'}: the trees stay", out)
        check(not env.folders(), f"{mode or 'missing executable'}: no folder remains", "")
        for name in ("before.tre", "after.tre"):
            if os.path.exists(os.path.join(env.base, name)):
                os.remove(os.path.join(env.base, name))


def fasttree_blocks_and_model(env):
    import random
    rng = random.Random(3)
    rows = "".join(f"taxon_{t} {''.join(rng.choice('ACGT') for _ in range(9000))}\n" for t in range(4))
    data = f"begin data; dimensions ntax=4 nchar=9000; format datatype=dna; matrix\n{rows};\nend;\n"
    exe = env.exe("fake_fasttree")
    out, rec = env.run(f"fasttreesearch executable={exe} showTree=no;\n"
                       "lset nst=6; fasttreesearch executable=" + exe + " showTree=no;\n"
                       "lset nst=1 basefreq=equal rates=gamma; fasttreesearch executable=" + exe + " showTree=no;\n"
                       f"fasttreesearch executable={exe} showTree=no shuffle seed=11 keepTempFiles=yes;\n"
                       f"fasttreesearch executable={exe} showTree=no shuffle seed=11 keepTempFiles=yes;\n",
                       data=data)
    check(len(rec) == 5, "five FastTree runs", out)
    if len(rec) != 5:
        return
    text = rec[0]["files"]["vorndata.txt"]
    blocks = [b for b in text.split("\n\n") if b.strip()]
    lengths = [[len(line.split()[1]) for line in b.split("\n")[(1 if i == 0 else 0):] if line.strip()]
               for i, b in enumerate(blocks)]
    check(lengths == [[4000] * 4, [4000] * 4, [1000] * 4], "9000 characters give blocks of 4000, 4000 and 1000",
          str(lengths))
    check(all(b.split("\n")[(1 if i == 0 else 0)].startswith("taxon_0") for i, b in enumerate(blocks)),
          "every block lists the taxa with their labels", text[:200])
    check(rec[0]["argv"][:1] == ["-gtr"] and "-gamma" not in rec[0]["argv"]
          and out.count("FastTree does not support GTR submodels other than JC") == 1,
          "two types (the factory HKY): -gtr and the note once", out)
    check(rec[1]["argv"][:1] == ["-gtr"], "six types: -gtr, no note", str(rec[1]["argv"]))
    check(rec[2]["argv"][:1] == ["-gamma"], "JC with gamma: -gamma alone", str(rec[2]["argv"]))
    check(rec[3]["files"]["vorndata.txt"] == rec[4]["files"]["vorndata.txt"]
          and "taxPerm -->" in out, "a seed gives the same taxon order every time", out)
    check("> fasttree.tre" in out, "the shown line says where standard output goes", out)
    env.clear_folders()


def garli_config(env):
    exe = env.exe("fake_garli")
    out, rec = env.run("lset nst=2 tratio=estimate basefreq=estimate rates=equal pinvar=0;\n"
                       f"garlisearch executable={exe} seed=9;\n"
                       f"garlisearch executable={exe} bootstrap nBootReps=50;\n"
                       "lset nst=2 tratio=2 basefreq=equal rates=gamma shape=0.5 pinvar=0.2;\n"
                       f"garlisearch executable={exe};\n"
                       f"outgroup last plain; garlisearch executable={exe};\n", data=DATA)
    check(len(rec) == 4, "four Garli runs", out)
    if len(rec) != 4:
        return
    # Taxon 4 ('gone') is deleted: 'last', taxon 5, is the data file's fourth.
    check("outgroup = 3 4\n" in rec[3]["files"]["vorn_garli.conf"],
          "the outgroup is numbered as the data file numbers its taxa", rec[3]["files"]["vorn_garli.conf"])
    conf = rec[0]["files"]["vorn_garli.conf"]
    for line in ("[general]\n", "datafname = vorndata.nex\n", "ofprefix = vorn\n", "randseed = 9\n",
                 "ratematrix = 2rate\n", "ratehetmodel = none\n", "numratecats = 1\n", "invariantsites = none\n",
                 "outgroup = 1\n", "bootstrapreps = 0\n", "searchreps = 2\n", "datatype = nucleotide\n",
                 "\n[master]\n", "nindivs = 4\n", "distanceswapbias = 1\n"):
        check(line in conf, f"Garli configuration holds {line.strip()!r}", conf)
    check("statefrequencies" not in conf, "estimated frequencies: no statefrequencies line", conf)
    nex = rec[0]["files"]["vorndata.nex"]
    check(nex.startswith("#nexus\n\nbegin data;\ndimensions ntax=4 nchar=5;\n") and " r " not in nex
          and "begin garli;\n  b " in nex, "the NEXUS file and its GARLI block without an r item", nex)
    check(rec[0]["argv"][0] == "-b" and rec[0]["argv"][1].endswith("/vorn_garli.conf"), "-b and the config path",
          str(rec[0]["argv"]))
    check("bootstrapreps = 50\n" in rec[1]["files"]["vorn_garli.conf"]
          and "Bootstrap 50% majority-rule consensus tree" in out, "bootstrap reads vorn.boot.tre", out)
    conf3, nex3 = rec[2]["files"]["vorn_garli.conf"], rec[2]["files"]["vorndata.nex"]
    check("ratematrix = fixed\n" in conf3 and "statefrequencies = fixed\n" in conf3
          and "ratehetmodel = gammafixed\n" in conf3 and "invariantsites = fixed\n" in conf3,
          "fixed parameters in the configuration", conf3)
    check(re.search(r"begin garli;\n  r 1 4 1 1 4 1 b 0.25 0.25 0.25 0.25 a 0.5\n p 0.2\n;\nend;", nex3) is not None,
          "fixed parameters in the GARLI block (ratio 2 is kappa 4 under equal frequencies)", nex3)


def bootstrap_tallies(env):
    """Every replicate the program wrote is tallied, more than the tree
    buffer holds (100 trees under -n): of 150 replicates, 100 show the group
    of 'plain' and 'last' (the others: 'a;b' and 'plain')."""
    for name, command in (("RAxML", f"raxmlsearch executable={env.exe('fake_raxml')} bootstrap nBootReps=150;\n"),
                          ("Garli", f"garlisearch executable={env.exe('fake_garli')} bootstrap nBootReps=150;\n")):
        out, rec = env.run("showtrees;\n" + command + "showtrees;\n", data=DATA + TREES)
        check(len(rec) == 1 and f"150 bootstrap replicates read from {name}" in out,
              f"{name}: all 150 bootstrap replicates are read", out)
        check(re.search(r"^\.\.\*\* +100 +66\.67%$", out, re.M) is not None
              and re.search(r"^\.\*\*\. +50 +33\.33%$", out, re.M) is not None,
              f"{name}: the groups' shares are over the 150 replicates", out)
        check(out.count("Tree 1") == 2 and "There are no trees" not in out,
              f"{name}: the consensus is the tree in memory", out)


def garli_partition(env):
    """A model partition: the SETS block numbers each subset among the included
    characters (character 3 is excluded), each model gets its [model] section
    and its M item, a subset left without characters is left out with its
    model, and subset rates in use set subsetspecificrates."""
    exe = env.exe("fake_garli")
    models = ("lset nst=2 tratio=2 basefreq=equal rates=gamma shape=0.5 ncat=3 pinvar=0 model=k2;\n"
              "lset nst=6 rmatrix=estimate basefreq=estimate rates=equal pinvar=estimate model=gtr;\n"
              "lset nst=1 basefreq=(0.1 0.2 0.3) rates=equal pinvar=0.25 model=jc;\n"
              "lset nst=6 rmatrix=(1 2 1 1 2 1) basefreq=equal rates=equal pinvar=0 model=fix6;\n"
              "modpartition three = k2: 1-2, gtr: 4, 'jc' : 5-6 3;\n"
              "modpartition gone = k2: 1-2 4-6, fix6: 3;\n")
    out, rec = env.run(models + f"lset mpartition=three;\ngarlisearch executable={exe};\n"
                       f"lset modelrates=estimate;\ngarlisearch executable={exe};\n"
                       f"lset mpartition=gone modelrates=equal;\ngarlisearch executable={exe};\n",
                       data=DATA)
    check(len(rec) == 3, "three Garli runs under model partitions", out)
    if len(rec) != 3:
        return
    nex, conf = rec[0]["files"]["vorndata.nex"], rec[0]["files"]["vorn_garli.conf"]
    block = ("\nbegin sets;\n  charpartition three =\n    k2: 1-2,\n    gtr: 3,\n    jc: 4-5;\nend;\n\n"
             "begin garli;\n  M1 r 1 4 1 1 4 1 b 0.25 0.25 0.25 0.25 a 0.5\n;\n  M2 b ")
    check(block in nex, "SETS block renumbered over the included characters, then the GARLI block", nex)
    check("\n  M2 b 0 0 0 1;\n" in nex, "estimated frequencies start from those of the subset's own sites", nex)
    check(re.search(r"\n  M3 b 0\.1 0\.2 0\.3 0\.4 p 0\.25\n;\nend;\n$", nex) is not None,
          "the third model's items", nex)
    sections = re.findall(r"\n\[model(\d)\]\n((?:[a-z]+ = [^\n]+\n)+)", conf)
    check([n for n, _ in sections] == ["1", "2", "3"], "three [model] sections", conf)
    if len(sections) == 3:
        check(sections[0][1] == "ratematrix = fixed\nstatefrequencies = fixed\nratehetmodel = gammafixed\n"
              "numratecats = 3\ninvariantsites = none\n", "the K2P+G model's lines", sections[0][1])
        check(sections[1][1] == "ratematrix = 6rate\nratehetmodel = none\nnumratecats = 1\n"
              "invariantsites = estimate\n", "the GTR+I model's lines (frequencies estimated)", sections[1][1])
        check(sections[2][1] == "ratematrix = 1rate\nstatefrequencies = fixed\nratehetmodel = none\n"
              "numratecats = 1\ninvariantsites = fixed\n", "the F81+I model's lines", sections[2][1])
    check(conf.index("datatype = nucleotide\n") < conf.index("[model1]") < conf.index("[master]"),
          "the model sections follow the data type line", conf)
    check("subsetspecificrates = 0\n" in conf and "subsetspecificrates = 1\n" in rec[1]["files"]["vorn_garli.conf"],
          "subset rates estimated: subsetspecificrates 1", rec[1]["files"]["vorn_garli.conf"])
    nex3, conf3 = rec[2]["files"]["vorndata.nex"], rec[2]["files"]["vorn_garli.conf"]
    check("  charpartition gone =\n    k2: 1-5;\nend;" in nex3 and "M2" not in nex3
          and "[model1]" in conf3 and "[model2]" not in conf3,
          "a subset with only excluded characters is left out with its model", nex3 + conf3)
    # The last estimated subset rates, taken as they are: an S item before the models.
    out, rec = env.run("lset nst=1 basefreq=equal rates=equal pinvar=0 model=m1;\n"
                       "lset nst=1 basefreq=equal rates=equal pinvar=0 model=m2;\n"
                       "modpartition halves = m1: 1-450, m2: 451-898;\n"
                       "lset mpartition=halves modelrates=estimate;\nlscores 1;\n"
                       f"lset modelrates=previous;\ngarlisearch executable={exe};\n",
                       data=f"execute '{PRIMATES}.nex';\ngettrees file='{PRIMATES}.tre';\n")
    nex = rec[0]["files"]["vorndata.nex"] if rec else ""
    rates = re.search(r"\nbegin garli;\n  S ([0-9.e+-]+) ([0-9.e+-]+);\n  M1 ", nex)
    check(rates is not None and len(set(rates.groups())) > 1
          and "subsetspecificrates = 1\n" in rec[0]["files"]["vorn_garli.conf"],
          "previous subset rates: the S item holds them", out + nex)
    # A model for other data than DNA: the error after the data type line, nothing run.
    out, rec = env.run(f"garlisearch executable={exe};\n",
                       data="begin data; dimensions ntax=4 nchar=3; format datatype=protein; matrix\n"
                            "a ARN\nb ARD\nc AKN\nd WRN\n; end;\n")
    check(not rec and not env.folders()
          and "Non-DNA models are not yet supported in the Garli interface (but they will be eventually)." in out,
          "protein data: the non-DNA model error and no run", out)


def astral_runs(env):
    exe = env.exe("fake_astral")
    trees = ("begin trees;\n" + "".join(
        f"tree t{i} = [&U] (((a,b),c),'it''s');\n" if i != 5 else "tree t5 = [&U] (((a,c),b),'it''s');\n"
        for i in range(1, 7)) + "end;\n")
    data = ("begin taxa; dimensions ntax=4; taxlabels a b c 'it''s'; end;\n" + trees)
    out, rec = env.run(f"astral 2 5 / executable={exe} otherOptions=\"-t 2\";\n", data=data)
    check(len(rec) == 1, "Astral ran", out)
    if rec:
        argv = rec[0]["argv"]
        check(argv[:2] == ["-t", "2"] and argv[2] == "-i" and argv[3].endswith("/astral_input.tre")
              and argv[4:] == ["-o", "astral.tre"], "Astral's arguments", str(argv))
        check(rec[0]["files"]["astral_input.tre"] == "(a,b,(c,'it''s'));\n(a,(b,'it''s'),c);\n",
              "trees 2 and 5 in that order, as topologies", rec[0]["files"]["astral_input.tre"])
        check(re.search(r"&&'?/", out.replace("\n", "")) is not None, "no blank after && on Astral's line", out)
        check("Tree from Astral (also stored in tree buffer):" in out, "Astral's tree is read back", out)
    # The list given as the trees option instead.
    out, rec = env.run(f"astral trees=4-5 executable={exe};\n", data=data)
    check(len(rec) == 1 and rec[0]["files"]["astral_input.tre"] == "(a,b,(c,'it''s'));\n(a,(b,'it''s'),c);\n",
          "trees=4-5: trees 4 and 5", json.dumps(rec))
    out, rec = env.run(f"astral executable={exe};\n", data="begin taxa; dimensions ntax=4; taxlabels a b c d; end;\n")
    check(not rec and not env.folders(), "without trees nothing is started and no folder is made", out)


def qmc_runs(env):
    exe = env.exe("fake_qmc")
    # Four taxa need no assembly: five, with one quartet of taxon 5.
    taxa = "begin taxa; dimensions ntax=5; taxlabels P Q R 'S s' T; end;\n"
    out, rec = env.run("begin quartets; qlist 1,2|3,4:3 1,3|2,4:0 1,4|2,3:1 2,5|3,4:2; end;\n"
                       f"qsearch method=QMC qmcExec={exe};\n"
                       "begin quartets; qlist 1,2|3,4 1,4|2,3 2,5|3,4; end;\n"
                       f"qsearch method=QMC qmcExec={exe} qmcOutput=no;\n", data=taxa)
    check(len(rec) == 2, "two QMC runs", out)
    if len(rec) != 2:
        return
    check(rec[0]["files"]["vorndata.txt"] == "1,2|3,4:3.0000000000\n1,4|2,3:1.0000000000\n2,5|3,4:2.0000000000\n"
          and rec[0]["argv"] == ["qrtt=vorndata.txt", "otre=qmctree.txt", "weights=on"],
          "weighted quartets: the weighted lines and weights=on", json.dumps(rec[0]))
    check(rec[1]["files"]["vorndata.txt"] == "1,2|3,4\n1,4|2,3\n2,5|3,4\n"
          and rec[1]["argv"] == ["qrtt=vorndata.txt", "otre=qmctree.txt"],
          "unweighted quartets: plain lines", json.dumps(rec[1]))
    check("| QMC output follows:" in out and "Tree from QMC" in out, "QMC's tree is read back", out)
    check(not env.folders(), "QMC leaves no folder", "")
    # A program that ends without writing its tree: the search fails, and
    # nothing is stored in the tree buffer.
    out, rec = env.run("begin quartets; qlist 1,2|3,4 1,4|2,3 2,5|3,4; end;\n"
                       f"qsearch method=QMC qmcExec={exe};\nshowtrees;\n", mode="noresult", data=taxa,
                       typed=True)
    check(len(rec) == 1 and "Error(#102)" in out and "Quartet assembly completed" not in out
          and "There are no trees in memory" in out.split("showtrees")[-1], "QMC without a tree: the search fails", out)
    check(not env.folders(), "a failed QMC run leaves no folder", "")


def score_of(pattern, out):
    m = re.search(pattern, out)
    return float(m.group(1)) if m else None


def real_runs(env):
    data = open(REPLICASE).read()
    if shutil.which("raxmlHPC"):
        out, _ = env.run("set criterion=likelihood;\n"
                         "lset nst=6 rmatrix=estimate basefreq=estimate rates=gamma shape=estimate pinvar=0;\n"
                         "raxmlsearch pseed=3;\nlscores 1;\n"
                         "raxmlsearch bootstrap nBootReps=20 bseed=5 pseed=5 showOutput=no;\n", data=data)
        theirs = score_of(r"Final GAMMA-based Score of best tree (-[0-9.]+)", out)
        ours = score_of(r"-ln L +([0-9.]+)", out)
        print(f"RAxML 8.2.12 GTRGAMMAX: -lnL {theirs}; LScores on its tree: {ours}")
        check(theirs is not None and ours is not None and abs(-theirs - ours) < 0.5,
              "RAxML's score agrees with LScores within 0.5", out)
        check("20 bootstrap replicates read from RAxML" in out and "Bootstrap 50% majority-rule consensus tree" in out,
              "a real RAxML bootstrap", out)
    if shutil.which("fasttree"):
        out, _ = env.run("set criterion=likelihood;\n"
                         "lset nst=6 rmatrix=estimate basefreq=empirical rates=equal pinvar=0;\n"
                         "fasttreesearch otherOptions=\"-nocat\";\nlscores 1;\n", data=data)
        theirs = score_of(r"Optimize all lengths: LogLk = (-[0-9.]+)", out)
        ours = score_of(r"-ln L +([0-9.]+)", out)
        print(f"FastTree 2.1.11 GTR (-nocat): -lnL {theirs}; LScores on its tree: {ours}")
        check(theirs is not None and ours is not None and abs(-theirs - ours) < 0.5,
              "FastTree's score agrees with LScores within 0.5", out)
    if shutil.which("garli"):
        out, _ = env.run("set criterion=likelihood;\n"
                         "lset nst=6 rmatrix=estimate basefreq=estimate rates=gamma shape=estimate pinvar=0;\n"
                         "garlisearch seed=5 nSearchReps=1 threshTopoTerm=500 showOutput=yes;\nlscores 1;\n",
                         data=data)
        theirs = score_of(r"Final score = (-[0-9.]+)", out)
        ours = score_of(r"-ln L +([0-9.]+)", out)
        print(f"GARLI 2.1 GTR+G: -lnL {theirs}; LScores on its tree: {ours}")
        check("Tree from Garli (also stored in tree buffer):" in out and ours is not None,
              "GARLI's tree is read back and scored", out)
        # Under a model partition: HKY+G on sites 1-450, GTR+I on 451-898, every
        # parameter and the subset rates estimated by both programs.
        out, _ = env.run("set criterion=likelihood;\n"
                         "lset nst=2 tratio=estimate basefreq=estimate rates=gamma shape=estimate ncat=4 pinvar=0 "
                         "model=first;\n"
                         "lset nst=6 rmatrix=estimate basefreq=estimate rates=equal pinvar=estimate model=second;\n"
                         "modpartition halves = first: 1-450, second: 451-898;\n"
                         "lset mpartition=halves modelrates=estimate;\n"
                         "garlisearch seed=5 nSearchReps=1 threshTopoTerm=500 showOutput=yes;\nlscores 1;\n",
                         data=f"execute '{PRIMATES}.nex';\n")
        theirs = score_of(r"Final score = (-[0-9.]+)", out)
        ours = score_of(r"-ln L +([0-9.]+)", out)
        print(f"GARLI 2.1 partitioned HKY+G | GTR+I with subset rates: -lnL {theirs}; LScores on its tree: {ours}")
        check(theirs is not None and ours is not None and abs(-theirs - ours) < 0.5
              and "Subset rate multipliers:" in out,
              "GARLI's partitioned score agrees with LScores within 0.5", out)
        # After a deletion GARLI accepts the outgroup, numbered as its data
        # file numbers the taxa left (8 here: QB and PP7 are its 7 and 8).
        out, _ = env.run("set criterion=likelihood;\ndelete MS2; outgroup PP7 QB;\n"
                         "garlisearch seed=5 nSearchReps=1 threshTopoTerm=100 showOutput=no;\n", data=data)
        check("Tree from Garli (also stored in tree buffer):" in out and "search failed" not in out,
              "GARLI runs with the outgroup after a deletion", out)
    check(not env.folders(), "real runs leave no folder", "\n".join(env.folders()))


def interrupt_at_terminal(env):
    with open(os.path.join(env.base, "data.nex"), "w") as f:
        f.write("set warnreset=no warntree=no;\n" + DATA + TREES)
    pids_file = os.path.join(env.base, "pids")
    environ = dict(os.environ, HOME=env.base, TMPDIR=env.tmp, EXT_LOG=env.log, EXT_MODE="sleep",
                   EXT_PIDS=pids_file, TERM="xterm")
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(env.base)
        os.execve(env.vorn, [env.vorn], environ)
    try:
        read_until(fd, "vorn> ")
        os.write(fd, b"execute data.nex\r")
        read_until(fd, "vorn> ")
        os.write(fd, b"savetrees file=before.tre format=newick brlens=no replace\r")
        read_until(fd, "vorn> ")
        os.write(fd, f"raxmlsearch executable={env.exe('fake_raxml')}\r".encode())
        deadline = time.time() + 60
        while not os.path.exists(pids_file) and time.time() < deadline:
            time.sleep(0.1)
        with open(pids_file) as f:
            prog, grandchild = (int(x) for x in f.read().split())
        os.write(fd, b"\x03")
        # A stop is confirmed first; the program runs on while the question waits.
        out = read_until(fd, "Do you really want to stop the search?", timeout=30)
        check(alive(prog), "the program runs while the stop waits for confirmation", out)
        os.write(fd, b"y\r")
        out += read_until(fd, "vorn> ", timeout=30)
        check("aborted by user" in out, "Ctrl-C stops the run", out)
        time.sleep(0.5)
        check(not alive(prog) and not alive(grandchild), "the program and its grandchild are gone", out)
        os.write(fd, b"savetrees file=after.tre format=newick brlens=no replace\r")
        read_until(fd, "vorn> ")
        check(read(env, "before.tre").split("\n", 1)[1] == read(env, "after.tre").split("\n", 1)[1],
              "the trees in memory are unchanged after the stop", "")
        check(not env.folders(), "the stopped run's folder is removed", "")
        os.write(fd, b"quit\r")
    finally:
        # Never wait for a program that did not quit.
        for _ in range(50):
            if os.waitpid(pid, os.WNOHANG) != (0, 0):
                break
            time.sleep(0.1)
        else:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
        os.close(fd)


def ended_by_a_signal(env):
    """SIGTERM or SIGHUP while a program runs: the program and what it
    started in its group end, the temporary folder goes, and this program
    then ends by the signal itself."""
    pids_file = os.path.join(env.base, "pids")
    for sig in (signal.SIGTERM, signal.SIGHUP):
        if os.path.exists(pids_file):
            os.remove(pids_file)
        cmd = os.path.join(env.base, "run.nex")
        with open(cmd, "w") as f:
            f.write("set warnreset=no warntree=no;\n" + DATA + TREES
                    + f"raxmlsearch executable={env.exe('fake_raxml')};\nquit;\n")
        environ = dict(os.environ, HOME=env.base, TMPDIR=env.tmp, EXT_LOG=env.log, EXT_MODE="sleep",
                       EXT_PIDS=pids_file)
        p = subprocess.Popen([env.vorn, "-n", cmd], cwd=env.base, env=environ, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT)
        prog = grandchild = None
        try:
            deadline = time.time() + 60
            while not os.path.exists(pids_file) and time.time() < deadline:
                time.sleep(0.1)
            time.sleep(0.2)
            with open(pids_file) as f:
                prog, grandchild = (int(x) for x in f.read().split())
            check(env.folders() != [], f"{sig.name}: the run's folder exists while it runs", "")
            p.send_signal(sig)
            try:
                out, _ = p.communicate(timeout=60)
            except subprocess.TimeoutExpired:
                p.kill()
                out, _ = p.communicate()
                check(False, f"{sig.name}: the program ends", out.decode("utf-8", "replace"))
            out = out.decode("utf-8", "replace")
            check(p.returncode == -sig, f"{sig.name}: the program ends by the signal (status {p.returncode})",
                  out)
            time.sleep(0.5)
            check(not alive(prog) and not alive(grandchild),
                  f"{sig.name}: the outside program and its grandchild are gone", out)
            check(not env.folders(), f"{sig.name}: the run's folder is removed", "\n".join(env.folders()))
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
            # Never leave a stand-in running (before the mend it outlived us).
            for pid in (prog, grandchild):
                if pid is not None and alive(pid):
                    os.kill(pid, signal.SIGKILL)
            if os.path.exists(pids_file):
                os.remove(pids_file)


def main():
    vorn = os.path.abspath(sys.argv[1])
    base = tempfile.mkdtemp(prefix="vorn-ext-")
    try:
        env = Env(vorn, base)
        for test in (data_files, raxml_arguments, raxml_partition_and_refusals, failures_keep_trees,
                     fasttree_blocks_and_model, garli_config, bootstrap_tallies, garli_partition, astral_runs,
                     qmc_runs, interrupt_at_terminal, ended_by_a_signal, real_runs):
            print(f"--- {test.__name__}")
            try:
                test(env)
            except AssertionError as e:
                check(False, test.__name__, str(e))
            env.clear_folders()
    finally:
        shutil.rmtree(base, ignore_errors=True)
    print(f"{len(FAILURES)} failure(s)")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
