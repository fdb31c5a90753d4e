[ Searches under the likelihood criterion on seven hominoid mitochondrial sequences (232 sites), every
  model parameter fixed (GTR with exchangeabilities AC 1.2 AG 3.5 AT 0.8 CG 1.1 CT 4.2 GT 1, frequencies
  A 0.35 C 0.25 G 0.15 T 0.25, four gamma categories of shape 0.5), only branch lengths estimated: the
  default search (fast stepwise addition, TBR), random addition with replicate reports, the slow
  stepwise addition holding two trees with NNI, steepest descent from the tree in memory, and LScores of
  the tree found giving the search's score; star decomposition under likelihood.  IQ-TREE 2.0.7 searching under the same fixed model
  ("-m GTR{1.2,3.5,0.8,1.1,4.2}+F{0.35,0.25,0.15,0.25}+G4{0.5} -blmin 1e-8") finds the same tree,
  (Bovine,Mouse,(Gibbon,((Orang,(Chimp,Human)),Gorilla))), with -lnL 1525.9860.
  Then, without Bovine, AllTrees and BandB find the same best tree and score as the search; and
  the clock, which the searches cannot use yet, is refused.  Searches with random addition end with their island profile; under steepest descent a replicate that finds nothing new says so. ]
execute lik/hominoids7.nex;
set criterion=likelihood;
[ No status lines: a slow run would print them after a minute. ]
set dStatus=none;
lset nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 ncat=4 pinvar=0;
hsearch;
showtrees;
lscores 1;
stardecomp;
hsearch addseq=random nreps=3 rseed=11 swap=spr rstatus;
lset fastStep=no;
hsearch hold=2 swap=nni;
hsearch start=current swap=tbr steepest;
lset fastStep=yes;
delete Bovine;
alltrees;
bandb;
hsearch;
lset clock=yes;
hsearch;
quit;
