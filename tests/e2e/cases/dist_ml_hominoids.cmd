[ Maximum-likelihood distances of 7 hominoids (232 sites) under the likelihood settings: JC (one
  substitution type, equal frequencies) and F81 (empirical frequencies of the whole matrix).
  Peers: R 4.2.2 phangorn 2.11.1 dist.ml(model="JC69") gives the JC matrix to every printed digit
  (Bovine-Mouse 0.8915725392, Chimp-Human 0.2662756909); for F81 phangorn pml on the two-taxon
  tree with bf = baseFreq of the whole matrix, optimised by optimize(), gives Bovine-Mouse
  1.055625174 (dist.ml(model="F81") estimates its frequencies otherwise: 1.0455445087).  F84
  (ti/tv ratio 2, empirical frequencies): PHYLIP 3.697 dnadist F84 "T 2.0" gives the same matrix
  to its six decimals (Bovine-Mouse 1.686569, Chimp-Human 0.269166); with gamma-distributed rates
  of shape 0.5, dnadist with coefficient of variation 1.414213562 gives Gibbon-Orang 1.605522,
  Gorilla-Chimp 0.477643, Chimp-Human 0.348134 and no value (-1) for the pairs with Bovine or
  Mouse. ]
execute lik/hominoids7.nex;
lset nst=1 basefreq=equal rates=equal pinvar=0;
dset distance=ML;
showdist;
lset basefreq=empirical;
showdist;
lset nst=2 variant=F84 tratio=2;
showdist;
lset rates=gamma shape=0.5 ncat=4;
showdist;
quit;
