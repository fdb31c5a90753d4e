[ LScores on twelve primate mitochondrial sequences (898 sites),
  on one tree with fixed branch lengths, under JC, K80, HKY and GTR, each with equal rates,
  four gamma categories (shape 0.5), invariable sites (pinv 0.25) and both.
  Fixed: ti/tv ratio 2 (kappa 4 under K80, 4.347826087 under HKY), frequencies A 0.35 C 0.25 G 0.15 T 0.25,
  exchangeabilities AC 1.2 AG 3.5 AT 0.8 CG 1.1 CT 4.2 GT 1; mean category rates; no conditioning
  on variability.  -lnL of the peers (IQ-TREE 2.0.7 "-te tree -blfix -m MODEL", R 4.2.2
  phangorn pml) is listed before each command. ]
execute lik/primates12.nex;
gettrees file=lik/primates12.tre storebrlens=yes;
[ JC: IQ-TREE 6847.9280, phangorn 6847.927954 ]
lset userbrlens=yes precision=double nst=1 basefreq=equal rates=equal pinvar=0;
lscores;
[ JC+G4: IQ-TREE 6350.8551, phangorn 6350.855072 ]
lset userbrlens=yes precision=double nst=1 basefreq=equal rates=gamma shape=0.5 ncat=4 pinvar=0;
lscores;
[ JC+I: IQ-TREE 6458.9952, phangorn 6458.995228 ]
lset userbrlens=yes precision=double nst=1 basefreq=equal rates=equal pinvar=0.25;
lscores;
[ JC+I+G4: IQ-TREE 6381.7311, phangorn 6381.731062 ]
lset userbrlens=yes precision=double nst=1 basefreq=equal rates=gamma shape=0.5 ncat=4 pinvar=0.25;
lscores;
[ K80: IQ-TREE 6501.7025, phangorn 6501.702550 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=equal rates=equal pinvar=0;
lscores;
[ K80+G4: IQ-TREE 6013.1361, phangorn 6013.136096 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=equal rates=gamma shape=0.5 ncat=4 pinvar=0;
lscores;
[ K80+I: IQ-TREE 6113.2149, phangorn 6113.214861 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=equal rates=equal pinvar=0.25;
lscores;
[ K80+I+G4: IQ-TREE 6043.5756, phangorn 6043.575605 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=equal rates=gamma shape=0.5 ncat=4 pinvar=0.25;
lscores;
[ HKY: IQ-TREE 6343.2308, phangorn 6343.230776 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=(0.35 0.25 0.15) rates=equal pinvar=0;
lscores;
[ HKY+G4: IQ-TREE 5846.9930, phangorn 5846.993036 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 ncat=4 pinvar=0;
lscores;
[ HKY+I: IQ-TREE 5932.3003, phangorn 5932.300255 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=(0.35 0.25 0.15) rates=equal pinvar=0.25;
lscores;
[ HKY+I+G4: IQ-TREE 5874.1759, phangorn 5874.175921 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 ncat=4 pinvar=0.25;
lscores;
[ GTR: IQ-TREE 6349.0646, phangorn 6349.064584 ]
lset userbrlens=yes precision=double nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=equal pinvar=0;
lscores;
[ GTR+G4: IQ-TREE 5861.1059, phangorn 5861.105862 ]
lset userbrlens=yes precision=double nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 ncat=4 pinvar=0;
lscores;
[ GTR+I: IQ-TREE 5950.2017, phangorn 5950.201705 ]
lset userbrlens=yes precision=double nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=equal pinvar=0.25;
lscores;
[ GTR+I+G4: IQ-TREE 5891.0377, phangorn 5891.037747 ]
lset userbrlens=yes precision=double nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 ncat=4 pinvar=0.25;
lscores;
quit;
