[ LSet estAllParams leaves the gamma shape and the proportion of invariable sites alone only where
  the next run conditions on character variability.  It decided from the run set up last: after an
  LScores on the variable characters alone (conditioned), "include all" and estAllParams kept the
  shape 0.5 and pinvar 0.2 fixed, where the same command in a fresh program estimates both.  The
  model shown at the end is the one a fresh program shows. ]
execute lik/hominoids7.nex;
gettrees file=lik/hominoids7.tre;
set criterion=likelihood;
exclude constant;
lset nst=2 tratio=3 rates=equal pinvar=0 precision=double;
lscores 1;
include all;
lset rates=gamma shape=0.5 pinvar=0.2 estallparams;
showmodel;
quit;
