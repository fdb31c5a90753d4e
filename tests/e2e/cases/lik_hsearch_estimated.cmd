[ A likelihood search with model parameters set to be estimated fits them again for the trees it
  moves to and the rearrangements that come near its best score; its settings say so, with the
  faster way: estimate them once and fix them.  Five of the
  hominoid mitochondrial sequences (232 sites), HKY with the transition/transversion ratio estimated;
  the same search with the ratio fixed gives no note and the same tree.
  With the ratio still to be fitted the starting lengths have no approximate score, so the first
  search neither judges candidates by one nor readjusts the approximation limit. ]
execute lik/hominoids7.nex;
set criterion=likelihood;
set dStatus=none;
delete Bovine Mouse;
lset nst=2 tratio=estimate basefreq=empirical rates=equal pinvar=0;
hsearch swap=nni;
lset tratio=18;
hsearch swap=nni;
quit;
