[ LScores under a strict molecular clock: the node ages of a rooted tree are estimated with the
  ti/tv ratio (HKY, empirical frequencies), on twelve primate mitochondrial sequences (898 sites).
  Peer: PAML 4.9j baseml (model=4 clock=1 cleandata=0, same rooted tree): lnL -6013.711860,
  kappa 5.122941, root age 0.250910 (the root and Lemur's node share their age).
  Unrooted trees cannot be scored under the clock (the last command). ]
execute lik/primates12.nex;
gettrees file=lik/primates12_rooted.tre;
lset userbrlens=no nst=2 tratio=estimate basefreq=empirical rates=equal pinvar=0 clock=yes;
lscores;
lset paramclock=rambaut;
lscores;
gettrees file=lik/primates12.tre;
lscores;
quit;
