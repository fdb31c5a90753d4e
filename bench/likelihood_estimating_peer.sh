#!/usr/bin/env bash
# The likelihood search with its model's parameters estimated during the
# search, side by side with IQ-TREE 2, on a real DNA alignment (by default
# the 12 primates x 898 sites of the end-to-end cases): the program's
#   `lset nst=6 rmatrix=estimate basefreq=empirical rates=gamma
#    shape=estimate ncat=4 pinvar=0; hsearch;`
# (every tree the search examines has its parameters fitted again, as its
# settings display notes) and, for comparison, the same model estimated on
# the stepwise-addition tree and fixed for the search
# (`hsearch swap=none; lscores; lset rmatrix=previous shape=previous;
# hsearch start=current swap=TBR;`), against IQ-TREE's whole default search
# `iqtree2 -s FILE -m GTR+G4 -T 1 -seed 1`.  Each whole process is timed
# with /usr/bin/time (wall, user and system seconds), the load before each
# run; every final tree is scored by IQ-TREE under GTR+G4 (`-te TREE`).  One
# thread everywhere.  On a shared machine report CPU time.
#
# usage: bench/likelihood_estimating_peer.sh VORN [NEXUS-FILE [REPS]]
set -eu
vorn=$(realpath "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
data=$(realpath "${2:-$here/../tests/e2e/cases/lik/primates12.nex}")
reps=${3:-1}
dir=$(mktemp -d /tmp/vorn-estimating-peer.XXXXXX)
cd "$dir"
# The matrix as sequential PHYLIP (one line per taxon in the NEXUS file).
python3 - "$data" <<'END'
import sys
text = open(sys.argv[1]).read()
body = text[text.lower().index("matrix") + 6:]
body = body[:body.index(";")]
seqs, order = {}, []
for line in body.splitlines():
    if not line.strip():
        continue
    name, rest = line.split(None, 1)
    if name not in seqs:
        order.append(name)
        seqs[name] = ""
    seqs[name] += rest.replace(" ", "").strip()
with open("data.phy", "w") as f:
    f.write(f"{len(order)} {len(seqs[order[0]])}\n")
    for name in order:
        f.write(f"{name} {seqs[name]}\n")
END
gtr="nst=6 rmatrix=estimate basefreq=empirical rates=gamma shape=estimate ncat=4 pinvar=0"
cat > estimating.nex <<END
#nexus
execute $data;
set criterion=likelihood;
lset nthreads=1 $gtr;
hsearch;
savetrees file=$dir/estimating.tre format=newick brlens=no replace;
quit;
END
cat > fixed.nex <<END
#nexus
execute $data;
set criterion=likelihood;
lset nthreads=1 $gtr;
hsearch swap=none; lscores; lset rmatrix=previous shape=previous;
hsearch start=current swap=TBR;
savetrees file=$dir/fixed.tre format=newick brlens=no replace;
quit;
END
for rep in $(seq 1 "$reps"); do
  for run in estimating fixed; do
    echo "# rep $rep, vorn $run, $(uptime | sed 's/.*load/load/')"
    /usr/bin/time -o time.txt -f "vorn $run wall=%e user=%U sys=%S" "$vorn" -n $run.nex > $run.log 2>&1
    cat time.txt
    grep -h "Score of best tree\|rearrangements tried" $run.log | tail -2
    iqtree2 -s data.phy -te $run.tre -m GTR+G4 -T 1 -pre rescore.$run -redo -quiet > /dev/null 2>&1
    echo "  IQ-TREE's score of the tree under GTR+G4: $(grep "Optimal log" rescore.$run.log | tail -1)"
  done
  echo "# rep $rep, iqtree, $(uptime | sed 's/.*load/load/')"
  /usr/bin/time -o time.txt -f "iqtree wall=%e user=%U sys=%S" iqtree2 -s data.phy -m GTR+G4 -T 1 \
    -seed 1 -pre iq -redo -quiet > /dev/null 2>&1
  cat time.txt
  grep "BEST SCORE FOUND" iq.log
done 2>&1
echo "# the note the estimating search shows:"
grep -A3 "^NOTE: Model parameters" estimating.log || true
echo "# files in $dir"
