#!/usr/bin/env bash
# A full fit of GTR+I+G4 on a fixed tree side by side with IQ-TREE 2, on a
# real DNA alignment (by default the 123 Sceloporus lizards x 1,606 sites of
# the end-to-end cases, with their tree): the program's
#   `lset nst=6 rmatrix=estimate basefreq=empirical rates=gamma
#    shape=estimate ncat=4 pinvar=estimate precision=P; lscores;`
# (the exchangeabilities, the shape, the share of invariable sites and every
# branch length estimated) in double and in single precision, against
# `iqtree2 -s FILE -te TREE -m GTR+F+I+G4 -T 1` (the same parameters and
# lengths estimated on the same tree, the frequencies counted).  Each whole
# process is timed with /usr/bin/time (wall, user and system seconds), the
# load before each run, the programs alternating REPS times; both -lnL are
# shown.  One thread everywhere.  On a shared machine report CPU time.
#
# usage: bench/likelihood_model_fit_peer.sh VORN [NEXUS-FILE TREE-FILE [REPS]]
#   TREE-FILE: a NEXUS trees block whose first tree is unrooted ([&U])
set -eu
vorn=$(realpath "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
data=$(realpath "${2:-$here/../tests/e2e/cases/lik/sceloporus123.nex}")
tree=$(realpath "${3:-$here/../tests/e2e/cases/lik/sceloporus123.tre}")
reps=${4:-1}
dir=$(mktemp -d /tmp/vorn-model-fit-peer.XXXXXX)
cd "$dir"
# The matrix as sequential PHYLIP (one line per taxon in the NEXUS file)
# and the tree as Newick.
python3 - "$data" "$tree" <<'END'
import sys
text = open(sys.argv[1]).read()
body = text[text.lower().index("matrix") + 6:]
body = body[:body.index(";")]
rows = [line.split() for line in body.splitlines() if line.strip()]
with open("data.phy", "w") as f:
    f.write(f"{len(rows)} {len(rows[0][1])}\n" + "".join(f"{n} {s}\n" for n, s in rows))
t = open(sys.argv[2]).read()
t = t[t.index("=") + 1:]
t = t[:t.index(";") + 1].replace("[&U]", "").replace("[&u]", "").strip()
with open("tree.nwk", "w") as f:
    f.write(t + "\n")
END
for prec in double single; do
  cat > fit.$prec.nex <<END
#nexus
execute $data;
gettrees file=$tree;
set criterion=likelihood;
lset nthreads=1 precision=$prec nst=6 rmatrix=estimate basefreq=empirical rates=gamma shape=estimate ncat=4
  pinvar=estimate;
lscores;
quit;
END
done
for rep in $(seq 1 "$reps"); do
  for prec in double single; do
    echo "# rep $rep, vorn $prec, $(uptime | sed 's/.*load/load/')"
    /usr/bin/time -o time.txt -f "vorn $prec wall=%e user=%U sys=%S maxrss=%MkB" "$vorn" -n fit.$prec.nex \
      > fit.$prec.log 2>&1
    cat time.txt
    grep -h "^-ln L" fit.$prec.log | tail -1
  done
  echo "# rep $rep, iqtree, $(uptime | sed 's/.*load/load/')"
  /usr/bin/time -o time.txt -f "iqtree wall=%e user=%U sys=%S maxrss=%MkB" iqtree2 -s data.phy -te tree.nwk \
    -m GTR+F+I+G4 -T 1 -pre iq -redo -quiet > /dev/null 2>&1
  cat time.txt
  grep "Log-likelihood of the tree" iq.iqtree
done 2>&1
echo "# files in $dir"
