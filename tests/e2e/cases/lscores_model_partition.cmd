[ LScores under a model partition: each subset of the characters has its own model (rate
  categories, frequencies, exchangeabilities, invariable sites), the branch lengths are shared,
  and -lnL is the sum over the subsets.  Peers: IQ-TREE 2.0.7 with a NEXUS partition file,
  "-q" (shared lengths, equal subset rates) or "-spp" (shared lengths times a rate per subset),
  "-te tree" ("-blfix" for fixed lengths, "-blmin 1e-8"), listed before each command.
  First the seventeen vertebrate sequences on their fixed tree: sites 1-1000 under
  HKY{4.347826087}+F{0.35,0.25,0.15,0.25}+G4{0.5} (ti/tv ratio 2), sites 1001-1998 under
  GTR{1.2,3.5,0.8,1.1,4.2}+FQ+I{0.25}. ]
execute lik/example17.nex;
gettrees file=lik/example17.tre storebrlens=yes;
lset userbrlens=yes nst=2 tratio=2 basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 ncat=4 pinvar=0 model=first;
lset userbrlens=yes nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=equal rates=equal pinvar=0.25 model=second;
modpartition halves = first: 1-1000, second: 1001-1998;
[ IQ-TREE -q -blfix: 21899.3899 ]
lset mpartition=halves;
lscores;
[ Without the partition the second model alone serves every site. ]
lset mpartition=none;
lscores;
[ Twelve primate sequences, the topology of lik/primates12.tre, every branch length and the
  parameters estimated: sites 1-450 HKY+F+G4 (kappa and shape estimated, empirical frequencies
  of those sites), sites 451-898 GTR+F (exchangeabilities estimated).
  IQ-TREE -q: 5838.4260 (kappa 6.73565, shape 0.477267; at IQ-TREE's lengths and parameters
  this program gives 5838.42598); IQ-TREE -spp: 5824.6803 (subset rates 1.2613 and 0.7375,
  kappa 8.64084, shape 0.446255).  Both stop short of the optimum found here, where the GT
  exchangeability of the second subset is poorly determined.  With a rate per subset the
  pattern-weighted mean rate is 1. ]
execute lik/primates12.nex;
gettrees file=lik/primates12.tre storebrlens=yes;
lset userbrlens=no nst=2 tratio=estimate basefreq=empirical rates=gamma shape=estimate ncat=4 pinvar=0 model=first;
lset userbrlens=no nst=6 rmatrix=estimate basefreq=empirical rates=equal pinvar=0 model=second;
modpartition halves = first: 1-450, second: 451-898;
lset mpartition=halves modelrates=equal;
lscores;
lset modelrates=estimate;
lscores;
[ The last estimates of the subset rates, the other parameters estimated again: the same
  optimum.  Then equal rates again: the first score, not one under the rates just estimated. ]
lset modelrates=previous;
lscores;
lset modelrates=equal;
lscores;
quit;
