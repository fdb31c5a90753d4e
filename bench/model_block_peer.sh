#!/usr/bin/env bash
# The 56-model block of model-selection tools side by side with IQ-TREE 2's
# ModelFinder on the same tree.  The data: the first 10 sequences and first
# 1,300 sites of the public IQ-TREE example alignment (17 x 1,998); the tree:
# the program's neighbor-joining tree of them (JC distances), given to both.
#   vorn     one `lscores 1/ <model> scorefile=... append;` for each of the
#            14 schemes JC ... GTR times equal rates, +I, +G, +I+G
#            (tests/e2e/model_blocks.py writes the block), every parameter
#            and branch length estimated
#   IQ-TREE  `iqtree2 -s data.phy -te tree.nwk -m MF -mset JC,F81,K2P,HKY,
#            TNe,TN,K3P,K3Pu,TIMe,TIM,TVMe,TVM,SYM,GTR -mrate E,I,G,I+G
#            -cmax 4 -T 1`, the same 56 models on the fixed tree
# Each whole process is timed with /usr/bin/time (wall, user and system
# seconds), one thread each, the programs alternating REPS times.  On a
# shared machine report CPU time with wall time.  Both write the -lnL of
# GTR+I+G, shown for a look (IQ-TREE's +F frequencies are counted, the
# block's estimated: the values differ by that).
#
# usage: bench/model_block_peer.sh VORN [REPS]
set -eu
vorn=$(realpath "$1")
reps=${2:-3}
here=$(cd "$(dirname "$0")" && pwd)
data=${VORN_SHARED_DATA:-/work/shared/data}/iqtree-example.phy
dir=$(mktemp -d /tmp/vorn-block-peer.XXXXXX)
cd "$dir"
python3 - "$data" "$here/../tests/e2e" <<'END'
import sys
rows = open(sys.argv[1]).read().split("\n")[1:]
seqs = [r.split() for r in rows if r.strip()][:10]
with open("data.phy", "w") as f:
    f.write(f"10 1300\n" + "".join(f"{n} {s[:1300]}\n" for n, s in seqs))
with open("data.nex", "w") as f:
    f.write("#NEXUS\nbegin data;\ndimensions ntax=10 nchar=1300;\nformat datatype=dna missing=? gap=-;\nmatrix\n"
            + "".join(f"{n} {s[:1300]}\n" for n, s in seqs) + ";\nend;\n")
sys.path.insert(0, sys.argv[2])
from model_blocks import block
_, commands = block(56, "block.scores")
with open("block.cmd", "w") as f:
    f.write("execute data.nex;\ngettrees file=tree.tre;\nset criterion=likelihood;\n" + "\n".join(commands)
            + "\nquit;\n")
END
printf 'execute data.nex;\ndset distance=JC;\nnj showtree=no;\nsavetrees file=tree.tre format=newick brlens=no replace;\nquit;\n' > nj.cmd
"$vorn" -n nj.cmd > nj.log 2>&1
cp tree.tre tree.nwk
for r in $(seq "$reps"); do
  echo "== run $r, load $(cut -d' ' -f1-3 /proc/loadavg)"
  /usr/bin/time -f "vorn     wall %e s  user %U s  sys %S s" "$vorn" -n block.cmd > vorn.log 2> vorn.time || true
  cat vorn.time
  /usr/bin/time -f "IQ-TREE  wall %e s  user %U s  sys %S s" iqtree2 -s data.phy -te tree.nwk -m MF \
    -mset JC,F81,K2P,HKY,TNe,TN,K3P,K3Pu,TIMe,TIM,TVMe,TVM,SYM,GTR -mrate E,I,G,I+G -cmax 4 -T 1 \
    -redo -quiet -pre iq > /dev/null 2> iq.time || true
  tail -1 iq.time
done
echo "vorn models scored: $(grep -c '^-ln L' vorn.log) of 56; GTR+I+G -lnL $(grep '^-ln L' vorn.log | tail -1)"
echo "IQ-TREE $(iqtree2 --version 2>/dev/null | head -1 | cut -c1-40): GTR+F+I+G4 -lnL $(grep -E '^GTR\+F\+I\+G4 ' iq.iqtree 2>/dev/null | awk '{print $2}')"
echo "folder: $dir"
