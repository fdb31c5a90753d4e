[ LScores on nine RNA replicase sequences (720 sites, U for T, gap runs),
  on one tree with fixed branch lengths, under JC, K80, HKY and GTR, each with equal rates,
  four gamma categories (shape 0.5), invariable sites (pinv 0.25) and both.
  Fixed: ti/tv ratio 2 (kappa 4 under K80, 4.347826087 under HKY), frequencies A 0.35 C 0.25 G 0.15 T 0.25,
  exchangeabilities AC 1.2 AG 3.5 AT 0.8 CG 1.1 CT 4.2 GT 1; mean category rates; no conditioning
  on variability.  -lnL of the peers (IQ-TREE 2.0.7 "-te tree -blfix -m MODEL", R 4.2.2
  phangorn pml) is listed before each command. ]
execute lik/replicase9.nex;
gettrees file=lik/replicase9.tre storebrlens=yes;
[ JC: IQ-TREE 6085.3428, phangorn 6085.342792 ]
lset userbrlens=yes precision=double nst=1 basefreq=equal rates=equal pinvar=0;
lscores;
[ JC+G4: IQ-TREE 5758.7930, phangorn 5758.793038 ]
lset userbrlens=yes precision=double nst=1 basefreq=equal rates=gamma shape=0.5 ncat=4 pinvar=0;
lscores;
[ JC+I: IQ-TREE 5837.3017, phangorn 5837.301656 ]
lset userbrlens=yes precision=double nst=1 basefreq=equal rates=equal pinvar=0.25;
lscores;
[ JC+I+G4: IQ-TREE 5830.6159, phangorn 5830.615922 ]
lset userbrlens=yes precision=double nst=1 basefreq=equal rates=gamma shape=0.5 ncat=4 pinvar=0.25;
lscores;
[ K80: IQ-TREE 6033.6200, phangorn 6033.620019 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=equal rates=equal pinvar=0;
lscores;
[ K80+G4: IQ-TREE 5731.0701, phangorn 5731.070106 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=equal rates=gamma shape=0.5 ncat=4 pinvar=0;
lscores;
[ K80+I: IQ-TREE 5791.5482, phangorn 5791.548217 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=equal rates=equal pinvar=0.25;
lscores;
[ K80+I+G4: IQ-TREE 5794.3567, phangorn 5794.356662 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=equal rates=gamma shape=0.5 ncat=4 pinvar=0.25;
lscores;
[ HKY: IQ-TREE 6188.0285, phangorn 6188.028470 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=(0.35 0.25 0.15) rates=equal pinvar=0;
lscores;
[ HKY+G4: IQ-TREE 5836.0915, phangorn 5836.091469 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 ncat=4 pinvar=0;
lscores;
[ HKY+I: IQ-TREE 5930.0978, phangorn 5930.097816 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=(0.35 0.25 0.15) rates=equal pinvar=0.25;
lscores;
[ HKY+I+G4: IQ-TREE 5900.0631, phangorn 5900.063150 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 ncat=4 pinvar=0.25;
lscores;
[ GTR: IQ-TREE 6165.5018, phangorn 6165.501805 ]
lset userbrlens=yes precision=double nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=equal pinvar=0;
lscores;
[ GTR+G4: IQ-TREE 5822.6060, phangorn 5822.606007 ]
lset userbrlens=yes precision=double nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 ncat=4 pinvar=0;
lscores;
[ GTR+I: IQ-TREE 5916.2292, phangorn 5916.229243 ]
lset userbrlens=yes precision=double nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=equal pinvar=0.25;
lscores;
[ GTR+I+G4: IQ-TREE 5888.8539, phangorn 5888.853882 ]
lset userbrlens=yes precision=double nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 ncat=4 pinvar=0.25;
lscores;
quit;
