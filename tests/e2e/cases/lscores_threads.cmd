[ LScores of one tree with fixed branch lengths on 1, 4 and 8 likelihood threads: the same -lnL
  each time (GTR+I+G4 of seven hominoid sequences, 138 patterns; IQ-TREE 1588.2435, phangorn
  1588.243513), and the thread count shown in the settings: 138 patterns are too few to share
  among threads, so each run uses one. ]
execute lik/hominoids7.nex;
gettrees file=lik/hominoids7.tre storebrlens=yes;
lset userbrlens=yes precision=double nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 ncat=4 pinvar=0.25 nthreads=1;
lscores;
lset nthreads=4;
lscores;
lset nthreads=8;
lscores;
quit;
