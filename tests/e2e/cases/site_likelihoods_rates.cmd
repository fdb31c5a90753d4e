[ Site likelihoods and site rates on seven hominoid sequences (the first 30 sites of
  lik/hominoids7.nex and a site missing in every taxon), on the fixed tree of lik/hominoids7.tre.
  Site 2 is excluded: it is not listed.  Site 31 belongs to no pattern: its rate prints "-" and
  its ln L 1.000000.
  Peer values, sites 1 and 3 to 30 (site 2 is excluded here):
  - ln L under GTR+I+G4 (exchangeabilities 1.2 3.5 0.8 1.1 4.2 1, frequencies A 0.35 C 0.25
    G 0.15 T 0.25, pinv 0.25, shape 0.5, four mean categories), R 4.2.2 phangorn 2.11.1 pml
    siteLik, and IQ-TREE 2.0.7 -wsl to its printed digits:
      -2.573974 (-6.565861) -7.085246 -6.913477 -2.112370 -9.618110 -9.462453 -8.924488 -7.593213
      -9.170367 -5.829118 -7.499532 -5.775036 -8.411448 -6.335958 -9.885999 -8.210511 -7.000516
      -7.294185 -2.573974 -5.187826 -6.515228 -2.112370 -2.573974 -5.205249 -8.495543 -8.495543
      -2.112370 -9.277799 -9.673987
  - rate by maximum likelihood under HKY (ti/tv 2, same frequencies, equal rates), IQ-TREE 2.0.7
    --mlrate (its tolerance about 1e-3 relative):
      0 (0.04705) 0.40919 0.31142 0 1.37798 1.13735 0.71352 0.15198 0.64895 0.07465 0.13023
      0.18262 0.76959 0.41986 6.05034 1.40735 0.31757 0.35693 0 0.04395 0.41986 0 0 0.11957
      0.04303 0.04303 0 5.74942 0.79279
    Constant sites get rate 0 and ln L = ln(frequency of their state): ln 0.25 = -1.386294 (C),
    ln 0.35 = -1.049822 (A).  IQ-TREE caps rates at 10 (sites 68 and 221 of the full data reach
    it; their likelihood is flat there) and stops at a local optimum for sites 46, 58, 95, 123,
    125, 177 and 216, where the rate printed here has the larger likelihood (checked with
    phangorn on the rescaled tree: site 177 -7.750963 at rate 0.0435 against -8.368254 at 0.658).
  Last, frequencies A 0.9994 C 0.0002 G 0.0002 T 0.0002: the constant A sites have ln L
  ln 0.9994 = -6.002e-04, printed in exponent form below 0.001 in magnitude. ]
execute lik/hominoids7_sites31.nex;
gettrees file=lik/hominoids7.tre storebrlens=yes;
exclude 2;
lset userbrlens=yes precision=double nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 ncat=4 pinvar=0.25;
lscores / sitelikes=yes categlikes=yes;
lset nst=2 tratio=2 rates=equal pinvar=0;
lscores / sitelikes=no categlikes=no estsiterates=yes;
lset basefreq=(0.9994 0.0002 0.0002);
lscores;
quit;
