[ LScores computed in single precision: float arrays and kernels, -lnL printed with eight
  significant digits, branch lengths optimised to the single-precision tolerance (1e-07).
  Fixed lengths under GTR+I+G4 (exchangeabilities AC 1.2 AG 3.5 AT 0.8 CG 1.1 CT 4.2 GT 1,
  frequencies A 0.35 C 0.25 G 0.15 T 0.25, shape 0.5, pinv 0.25) with the vector nucleotide
  kernels and with the scalar ones; 123 Sceloporus (the arrays are rescaled); a 20-state
  protein model; then branch lengths estimated.  The double-precision scores of the same runs
  (and the peers, IQ-TREE 2.0.7 "-te tree -blfix") are listed before each command. ]
execute lik/hominoids7.nex;
gettrees file=lik/hominoids7.tre storebrlens=yes;
[ double 1588.24351; IQ-TREE 1588.2435, phangorn 1588.243513 ]
lset userbrlens=yes precision=single vectorize=yes nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 ncat=4 pinvar=0.25;
lscores;
lset vectorize=no;
lscores;
[ branch lengths estimated ]
lset userbrlens=no vectorize=yes;
lscores;
lset precision=double;
lscores;
execute lik/sceloporus123.nex;
gettrees file=lik/sceloporus123.tre storebrlens=yes;
[ double 12779.54813; IQ-TREE 12779.5481, phangorn 12779.548128 ]
lset userbrlens=yes precision=single vectorize=yes nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 ncat=4 pinvar=0.25;
lscores;
execute lik/ovomucoids89.nex;
gettrees file=lik/ovomucoids89.tre storebrlens=yes;
[ Poisson+I+G4, double 3515.42105; IQ-TREE 3515.4211, phangorn 3515.421055 ]
lset userbrlens=yes precision=single aaRMatrix=oneST aaFreq=equal rates=gamma shape=0.5 ncat=4 pinvar=0.25;
lscores;
quit;
