[ LScores with branch lengths optimised and every model parameter fixed, on twelve primate
  mitochondrial sequences (898 sites) and seventeen vertebrate sequences (1998 sites, gaps), each on
  one tree whose lengths are only the start.  Fixed: ti/tv ratio 2 (kappa 4.347826087 under HKY),
  frequencies A 0.35 C 0.25 G 0.15 T 0.25, exchangeabilities AC 1.2 AG 3.5 AT 0.8 CG 1.1 CT 4.2 GT 1,
  four gamma categories (shape 0.5, mean rates), pinv 0.25 where given.
  Peers, each optimising every branch length with the others fixed:
    IQ-TREE 2.0.7 "-te tree -m MODEL{fixed values} -blmin 1e-8" (every branch at least 1e-8);
    R phangorn 2.11.1 optim.pml(optEdge=TRUE, optBf=FALSE, optQ=FALSE, optGamma=FALSE, optInv=FALSE,
    control=pml.control(epsilon=1e-12)) (every branch at least 1e-8).
  Here terminal branches are at least 1e-8, internal ones at least 0 (below 2e-8 they become 0 when
  that does not worsen the score); no branch of these trees comes near either bound.
  -lnL of the peers is listed before each command. ]
execute lik/primates12.nex;
gettrees file=lik/primates12.tre storebrlens=yes;
[ JC: IQ-TREE 6424.2025, phangorn 6424.202447 ]
lset userbrlens=no initbrlen=0.1 precision=double nst=1 basefreq=equal rates=equal pinvar=0;
lscores;
[ HKY+G4: IQ-TREE 5818.8326, phangorn 5818.832639 ]
lset nst=2 tratio=2 basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 ncat=4 pinvar=0;
lscores;
[ GTR+G4: IQ-TREE 5826.5248, phangorn 5826.524800 ]
lset nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 ncat=4 pinvar=0;
lscores;
[ GTR+I+G4: IQ-TREE 5869.4763, phangorn 5869.476242 ]
lset pinvar=0.25;
lscores;
execute lik/example17.nex;
gettrees file=lik/example17.tre storebrlens=yes;
[ JC: IQ-TREE 23662.3207, phangorn 23662.320656 ]
lset userbrlens=no initbrlen=0.1 precision=double nst=1 basefreq=equal rates=equal pinvar=0;
lscores;
[ HKY+G4: IQ-TREE 21366.3669, phangorn 21366.366689 ]
lset nst=2 tratio=2 basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 ncat=4 pinvar=0;
lscores;
[ GTR+G4: IQ-TREE 21360.5491, phangorn 21360.549070 ]
lset nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 ncat=4 pinvar=0;
lscores;
[ GTR+I+G4: IQ-TREE 21403.8216, phangorn 21403.820478 ]
lset pinvar=0.25;
lscores;
quit;
