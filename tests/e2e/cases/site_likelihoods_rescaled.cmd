[ Site likelihoods of 123 taxa, where the conditional likelihoods are rescaled: twelve sites of
  lik/sceloporus123.nex (the six of lowest likelihood and sites 1, 2, 3, 500, 1000 and 1606), on
  the fixed tree of lik/sceloporus123.tre under GTR+I+G4 (exchangeabilities 1.2 3.5 0.8 1.1 4.2 1,
  frequencies A 0.35 C 0.25 G 0.15 T 0.25, pinv 0.25, shape 0.5, four mean categories).
  ln L of the peer, R 4.2.2 phangorn 2.11.1 pml siteLik on the whole data (-lnL 12779.548128):
    -6.979059 -2.037177 -16.521552 -44.799018 -7.011950 -47.747345 -69.024877 -16.043094
    -55.080480 -53.092896 -58.229393 -2.548562 ]
execute lik/sceloporus123_sites12.nex;
gettrees file=lik/sceloporus123.tre storebrlens=yes;
lset userbrlens=yes precision=double nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 ncat=4 pinvar=0.25;
lscores / sitelikes=yes;
quit;
