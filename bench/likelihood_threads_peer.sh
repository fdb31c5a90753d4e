#!/usr/bin/env bash
# Thread scaling of a whole LScores run side by side with IQ-TREE 2: 500
# taxa x 5,000 sites simulated by the program itself under GTR+G4 on a Yule
# tree, then the tree's branch lengths optimised from parsimony-based
# starting lengths on a fixed GTR+G4 model (double precision unless
# PRECISION says otherwise), by the program and by `iqtree2 -te TREE
# -m GTR{...}+F{...}+G4{...} -nt N`, at 1, 2, 4 and 8 threads, the two
# programs alternating, each whole process timed with /usr/bin/time (wall,
# user and system seconds, peak resident memory), the load before each
# pair.  On a shared machine report CPU time with wall time and take
# medians over the repetitions.  VORN may list several builds separated by
# colons (a build before and after a change): each runs in turn before
# IQ-TREE, so that they are measured at the same moment.  The
# program's own time of the likelihood computation (wall and CPU, without
# reading the files) follows each of its runs.
#
# With COPIES set (e.g. COPIES="1 2 4 8"), each repetition ends with k
# copies of the first build's one-thread run started at once, for each k,
# and their own times: what the machine gives k independent runs of this
# work is the most k threads can reach on it.  PRECISION=single runs the
# program's likelihoods in single precision (half the memory and memory
# traffic of double); IQ-TREE computes in double either way.  PEER=no leaves
# IQ-TREE out (builds compared with one another only).
#
# usage: [COPIES="1 2 4 8"] [PRECISION=single|double] [PEER=no] bench/likelihood_threads_peer.sh VORN[:VORN...] [REPS [THREADS...]]
set -eu
vorns=()
IFS=: read -r -a builds <<< "$1"
for b in "${builds[@]}"; do vorns+=("$(realpath "$b")"); done
vorn=${vorns[0]}
reps=${2:-3}
shift $(( $# >= 2 ? 2 : 1 ))
threads=${*:-1 2 4 8}
precision=${PRECISION:-double}
case $precision in single | double) ;; *) echo "PRECISION must be single or double" >&2; exit 2 ;; esac
dir=$(mktemp -d /tmp/vorn-threads-peer.XXXXXX)
cd "$dir"
labels=$(seq -f "t%g" 0 499 | tr '\n' ' ')
model="nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.3 0.2 0.25 0.25) rates=gamma shape=0.5 ncat=4 pinvar=0"
cat > sim.nex <<END
#nexus
begin taxa; dimensions ntax=500; taxlabels $labels; end;
begin dnasim;
  simdata nchar=5000;
  lset $model;
  truetree source=yule height=0.5 seed=43 storetruetrees;
  beginsim nreps=1 seed=4343 monitor=no;
    export format=nexus file=$dir/data.nex replace;
  endsim;
end;
savetrees file=$dir/tree.nwk format=newick brlens=no replace;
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
for n in $(echo 1 $threads | tr ' ' '\n' | sort -nu); do
  cat > run$n.nex <<END
#nexus
execute $dir/data.nex;
gettrees file=$dir/tree.nwk;
deroottrees;
set criterion=likelihood;
lset $model userbrlens=no precision=$precision nthreads=$n;
lscores;
quit;
END
done
iqmodel="GTR{1.2,3.5,0.8,1.1,4.2}+F{0.3,0.2,0.25,0.25}+G4{0.5}"
for rep in $(seq 1 "$reps"); do
  for n in $threads; do
    echo "# rep $rep, $n threads, $precision precision, $(uptime | sed 's/.*load/load/')"
    # time writes to its own file: its stderr is the program's redirected log.
    for k in "${!vorns[@]}"; do
      label=vorn; [ ${#vorns[@]} -gt 1 ] && label="vorn$((k + 1))"
      /usr/bin/time -o time.txt -f "$label n=$n wall=%e user=%U sys=%S maxrss=%MkB" "${vorns[$k]}" -n run$n.nex > vorn$n.log 2>&1
      cat time.txt
      grep -h "ln L" vorn$n.log | tail -1
      grep -h "Time used to compute likelihoods" vorn$n.log | tail -1
    done
    [ "${PEER:-yes}" = no ] && continue
    /usr/bin/time -o time.txt -f "iqtree n=$n wall=%e user=%U sys=%S maxrss=%MkB" iqtree2 -s data.phy -te tree.nwk -m "$iqmodel" -nt "$n" \
      -pre iq$n -redo -quiet > /dev/null 2>&1
    cat time.txt
    grep "Optimal log" iq$n.log
  done
  for k in ${COPIES:-}; do
    echo "# rep $rep, $k copies of the 1-thread run at once, $(uptime | sed 's/.*load/load/')"
    pids=()
    for c in $(seq 1 "$k"); do
      "$vorn" -n run1.nex > copy$c.log 2>&1 &
      pids+=($!)
    done
    for p in "${pids[@]}"; do wait "$p"; done
    for c in $(seq 1 "$k"); do
      echo "copy $c of $k: $(grep -h "Time used to compute likelihoods" copy$c.log | tail -1)"
    done
  done
done 2>&1
rm -rf "$dir"
