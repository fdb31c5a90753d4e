[ 17 vertebrates with their constant sites excluded: likelihoods are conditioned on the sites
  being variable (condvar=auto).  The search's quick first look at a rearrangement scores it
  without that conditioning, so it cannot be held against the conditioned score of the tree
  being swapped: used so, it turned every rearrangement away and the search kept the stepwise
  tree (28 rearrangements, -lnL 19134.03 in single precision).  Every rearrangement is scored
  in full instead, and the search goes on to better trees. ]
execute lik/example17.nex;
exclude constant;
set criterion=likelihood;
lset nst=2 tratio=2 basefreq=empirical rates=gamma shape=0.5 ncat=4 precision=double;
hsearch swap=nni;
quit;
