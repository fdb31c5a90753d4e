[ Fast stepwise addition under likelihood on 20 avian ovomucoid protein sequences (LG, four gamma
  categories of shape 1.521, every parameter fixed): the deep trees the first taxa make need a whole
  path of conditional-likelihood arrays for an edge far from the one scored before it, more than the
  few the join itself takes, and the addition now makes room for them first instead of running the
  pool of arrays dry (an internal error, and a join scored as if it had failed).  The search then ends
  at -lnL 877.57674 (IQ-TREE 2.0.7 "-m LG+G4{1.521}" finds 872.073; this program reaches its tree,
  872.07257, only with "lset approxLim=none", the approximate-likelihood rejection of rearrangements
  otherwise turning it down). ]
execute lik/ovomucoids89.nex;
delete 21-89;
set criterion=likelihood dStatus=none;
lset aaRMatrix=LG aaFreq=intrinsic rates=gamma shape=1.521 ncat=4 pinvar=0;
hsearch swap=nni;
lscores 1;
quit;
