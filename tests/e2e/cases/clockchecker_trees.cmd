[ ClockChecker without a partition on a rooted tree of twelve primate sequences (898 sites) under
  HKY with empirical frequencies: the clock fit (11 node times) against the fit of the 21 branch
  lengths (the two root branches count as one), 10 degrees of freedom, with AIC, AICc and BIC.
  The clock fit is the one LScores gives under the clock (lscores_clock: PAML 4.9j baseml clock=1
  -lnL 6013.711860); the non-clock fit is LScores' unrooted score of the same tree. ]
execute lik/primates12.nex;
gettrees file=lik/primates12_rooted.tre;
lset userbrlens=no nst=2 tratio=estimate basefreq=empirical rates=equal pinvar=0;
clockchecker aic=yes aicc=yes bic=yes;
quit;
