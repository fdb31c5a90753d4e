[ Quartet puzzling of seven hominoid sequences under each criterion: the
  header, the consensus with its puzzling support values, and the file of the
  step trees, each distinct tree once with the number of steps that found it
  as its weight.  The same seed gives the same trees. ]
execute lik/hominoids7.nex;
set warnreset=no warntree=no;
puzzle / nPuzzles=200 seed=1 treefile=~/steps.tre replace;
!cat ~/steps.tre
puzzle / nPuzzles=200 seed=1 treefile=~/steps2.tre replace showTree=no grpFreq=no;
!sed 3d ~/steps.tre > ~/a.tre; sed 3d ~/steps2.tre | cmp ~/a.tre - && echo same trees
puzzle / nPuzzles=200 seed=1 penalties=full cutoffPct=20 treefile=~/steps.tre replace showTree=no grpFreq=yes;
!grep tree ~/steps.tre
set criterion=distance;
puzzle / nPuzzles=100 seed=2 showTree=no;
set criterion=likelihood;
lset nst=1 basefreq=equal rates=equal;
puzzle / nPuzzles=1000 seed=3 penalties=Strimmer showTree=yes;
puzzle / nPuzzles=1000 seed=3 useApproxLim=no treefile=~/steps.tre replace;
!grep -c puzzle_ ~/steps.tre
[ The likelihood settings the run changed are as they were. ]
lset ?;
[ Rooted triples: irreversible characters, gained once each on the tree
  ((A,B),(C,(D,(E,F)))) from the ancestor's state 0, autapomorphies and one
  homoplastic character, which ties two topologies of a few triples: most
  steps find that tree. ]
set criterion=parsimony;
begin data; dimensions ntax=6 nchar=9; format datatype=standard symbols="01";
matrix
A 110000100
B 110000010
C 001000001
D 001100000
E 001110010
F 001111000
;
end;
ctype irrev: all;
puzzle / nPuzzles=100 seed=4 treefile=~/steps.tre replace grpFreq=no;
!grep tree ~/steps.tre
quit;
