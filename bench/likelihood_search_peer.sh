#!/usr/bin/env bash
# Likelihood tree searches side by side with IQ-TREE 2: DNA alignments of
# TAXA taxa x 2,000 sites simulated by the program itself under GTR+G4 on a
# Yule tree (the settings below), then
#   factory  `set criterion=likelihood; hsearch;` (TBR, the factory model)
#   gtr      the model GTR+G4 estimated on a fixed binary starting tree
#            (`lscores`) and fixed at those estimates (`lset ... =previous`)
#            for `hsearch start=current` with TBR
#   spr, nni the same as gtr with `swap=SPR` and `swap=NNI`
# The starting tree of gtr, spr and nni is made once per run of the script
# by the first build: the stepwise-addition tree under GTR+G4
# (`hsearch swap=none`), whose branches of zero length the search collapses,
# resolved below as a ladder of each polytomy's children in their written
# order.  A non-binary starting tree would be dichotomized by the search at
# random from a fresh seed, and one run's route (and time) would then vary
# by a fifth or more; from one binary tree two builds compare by one run
# each.  START=FILE takes that tree (Newick, no lengths) from FILE instead,
# to compare builds across runs of the script.
# against IQ-TREE's whole default search `iqtree2 -s data.phy -m GTR+G4 -T 1
# -seed 1`, the programs alternating, each whole process timed with
# /usr/bin/time (wall, user and system seconds, peak resident memory), the
# load before each run.  Every final tree is then scored by IQ-TREE under
# GTR+G4 with the model's parameters and the branch lengths optimised on it
# (`-te TREE -m GTR+G4`), so that all trees are judged alike.  One thread
# everywhere (`nthreads=1`, `-T 1`).  On a shared machine report CPU time
# with wall time.  VORN may list several builds separated by colons (a build
# before and after a change): each runs in turn before IQ-TREE.
#
# usage: bench/likelihood_search_peer.sh VORN[:VORN...] [TAXA [RUNS [REPS]]]
#   RUNS: a list of factory, gtr, spr, nni (default all four), e.g. "gtr nni"
set -eu
vorns=()
IFS=: read -r -a builds <<< "$1"
for b in "${builds[@]}"; do vorns+=("$(realpath "$b")"); done
vorn=${vorns[0]}
taxa=${2:-80}
runs=${3:-factory gtr spr nni}
reps=${4:-1}
dir=$(mktemp -d /tmp/vorn-search-peer.XXXXXX)
cd "$dir"
labels=$(seq -f "t%g" 0 $((taxa - 1)) | tr '\n' ' ')
cat > sim.nex <<END
#nexus
begin taxa; dimensions ntax=$taxa; taxlabels $labels; end;
begin dnasim;
  simdata nchar=2000;
  lset nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.3 0.2 0.25 0.25) rates=gamma shape=0.5 ncat=4 pinvar=0;
  truetree source=yule height=0.5 seed=$((taxa + 1)) storetruetrees;
  beginsim nreps=1 seed=$((taxa * 101)) monitor=no;
    export format=nexus file=$dir/data.nex replace;
  endsim;
end;
quit;
END
"$vorn" -n sim.nex > sim.log 2>&1
# The exported matrix as sequential PHYLIP.
python3 - <<'END'
text = open("data.nex").read()
body = text[text.lower().index("matrix") + 6:]
body = body[:body.index(";")]
seqs, order, last = {}, [], None
for line in body.splitlines():
    if not line.strip():
        continue
    if line[0] not in " \t":
        name, rest = line.split(None, 1)
        last = name
        order.append(name)
        seqs[name] = rest.replace(" ", "").strip()
    else:
        seqs[last] += line.replace(" ", "").strip()
with open("data.phy", "w") as f:
    f.write(f"{len(order)} {len(seqs[order[0]])}\n")
    for name in order:
        f.write(f"{name} {seqs[name]}\n")
END
gtr="nst=6 rmatrix=estimate basefreq=empirical rates=gamma shape=estimate ncat=4 pinvar=0"
if [ -n "${START:-}" ]; then
  cp "$START" start.tre
elif [ "$runs" != factory ]; then
  cat > start.nex <<END
#nexus
execute $dir/data.nex;
set criterion=likelihood;
lset nthreads=1 $gtr;
hsearch swap=none;
savetrees file=$dir/start.collapsed.tre format=newick brlens=no replace;
quit;
END
  "$vorn" -n start.nex > start.log 2>&1
  python3 - <<'END'
def parse(s, i):
    if s[i] == "(":
        kids, i = [], i + 1
        while True:
            kid, i = parse(s, i)
            kids.append(kid)
            if s[i] == ")":
                return kids, i + 1
            i += 1
    j = i
    while s[j] not in ",);":
        j += 1
    return s[i:j], j
def resolve(t, keep=2):
    if isinstance(t, str):
        return t
    kids = [resolve(k) for k in t]
    while len(kids) > keep:
        kids = [[kids[0], kids[1]]] + kids[2:]
    return kids
def show(t):
    return t if isinstance(t, str) else "(" + ",".join(show(k) for k in t) + ")"
tree, _ = parse(open("start.collapsed.tre").read().strip(), 0)
open("start.tre", "w").write(show(resolve(tree, keep=3)) + ";\n")
END
fi
for run in $runs; do
  case $run in
    factory) search="hsearch;" ;;
    gtr) search="hsearch start=current swap=TBR;" ;;
    spr) search="hsearch start=current swap=SPR;" ;;
    nni) search="hsearch start=current swap=NNI;" ;;
    *) echo "unknown run $run" >&2; exit 2 ;;
  esac
  if [ "$run" = factory ]; then
    prelude=""
  else
    prelude="gettrees file=$dir/start.tre unrooted=yes; lset $gtr; lscores; lset rmatrix=previous shape=previous;"
  fi
  cat > $run.nex <<END
#nexus
execute $dir/data.nex;
set criterion=likelihood;
lset nthreads=1;
$prelude
$search
savetrees file=$dir/$run.tre format=newick brlens=no replace;
quit;
END
done
for rep in $(seq 1 "$reps"); do
  for run in $runs; do
    for k in "${!vorns[@]}"; do
      label=vorn; [ ${#vorns[@]} -gt 1 ] && label="vorn$((k + 1))"
      echo "# rep $rep, $label $run, $(uptime | sed 's/.*load/load/')"
      /usr/bin/time -o time.txt -f "$label $run wall=%e user=%U sys=%S maxrss=%MkB" "${vorns[$k]}" -n $run.nex \
        > $run.$k.log 2>&1
      cat time.txt
      grep -h "arbitrarily dichotomized\|Score of best tree\|rearrangements tried" $run.$k.log | tail -3
      cp $run.tre $run.$k.tre
      iqtree2 -s data.phy -te $run.$k.tre -m GTR+G4 -T 1 -pre rescore.$run.$k -redo -quiet > /dev/null 2>&1
      echo "  IQ-TREE's score of the tree under GTR+G4: $(grep "Optimal log" rescore.$run.$k.log | tail -1)"
    done
  done
  echo "# rep $rep, iqtree, $(uptime | sed 's/.*load/load/')"
  /usr/bin/time -o time.txt -f "iqtree wall=%e user=%U sys=%S maxrss=%MkB" iqtree2 -s data.phy -m GTR+G4 -T 1 \
    -seed 1 -pre iq -redo -quiet > /dev/null 2>&1
  cat time.txt
  grep "BEST SCORE FOUND" iq.log
  iqtree2 -s data.phy -te iq.treefile -m GTR+G4 -T 1 -pre rescore.iq -redo -quiet > /dev/null 2>&1
  echo "  IQ-TREE's score of its tree under GTR+G4: $(grep "Optimal log" rescore.iq.log | tail -1)"
done 2>&1
echo "# files in $dir"
