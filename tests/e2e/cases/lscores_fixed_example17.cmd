[ LScores on seventeen vertebrate sequences (1998 sites, gaps),
  on one tree with fixed branch lengths, under JC, K80, HKY and GTR, each with equal rates,
  four gamma categories (shape 0.5), invariable sites (pinv 0.25) and both.
  Fixed: ti/tv ratio 2 (kappa 4 under K80, 4.347826087 under HKY), frequencies A 0.35 C 0.25 G 0.15 T 0.25,
  exchangeabilities AC 1.2 AG 3.5 AT 0.8 CG 1.1 CT 4.2 GT 1; mean category rates; no conditioning
  on variability.  -lnL of the peers (IQ-TREE 2.0.7 "-te tree -blfix -m MODEL", R 4.2.2
  phangorn pml) is listed before each command. ]
execute lik/example17.nex;
gettrees file=lik/example17.tre storebrlens=yes;
[ JC: IQ-TREE 24171.7440, phangorn 24171.744041 ]
lset userbrlens=yes precision=double nst=1 basefreq=equal rates=equal pinvar=0;
lscores;
[ JC+G4: IQ-TREE 22311.9003, phangorn 22311.900252 ]
lset userbrlens=yes precision=double nst=1 basefreq=equal rates=gamma shape=0.5 ncat=4 pinvar=0;
lscores;
[ JC+I: IQ-TREE 22760.9036, phangorn 22760.903627 ]
lset userbrlens=yes precision=double nst=1 basefreq=equal rates=equal pinvar=0.25;
lscores;
[ JC+I+G4: IQ-TREE 22414.6031, phangorn 22414.603094 ]
lset userbrlens=yes precision=double nst=1 basefreq=equal rates=gamma shape=0.5 ncat=4 pinvar=0.25;
lscores;
[ K80: IQ-TREE 23876.3928, phangorn 23876.392791 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=equal rates=equal pinvar=0;
lscores;
[ K80+G4: IQ-TREE 21895.5341, phangorn 21895.534076 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=equal rates=gamma shape=0.5 ncat=4 pinvar=0;
lscores;
[ K80+I: IQ-TREE 22435.7892, phangorn 22435.789218 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=equal rates=equal pinvar=0.25;
lscores;
[ K80+I+G4: IQ-TREE 21958.2471, phangorn 21958.247080 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=equal rates=gamma shape=0.5 ncat=4 pinvar=0.25;
lscores;
[ HKY: IQ-TREE 23593.1122, phangorn 23593.112172 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=(0.35 0.25 0.15) rates=equal pinvar=0;
lscores;
[ HKY+G4: IQ-TREE 21369.4388, phangorn 21369.438769 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 ncat=4 pinvar=0;
lscores;
[ HKY+I: IQ-TREE 22029.3920, phangorn 22029.392020 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=(0.35 0.25 0.15) rates=equal pinvar=0.25;
lscores;
[ HKY+I+G4: IQ-TREE 21402.0979, phangorn 21402.097930 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 ncat=4 pinvar=0.25;
lscores;
[ GTR: IQ-TREE 23527.9352, phangorn 23527.935195 ]
lset userbrlens=yes precision=double nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=equal pinvar=0;
lscores;
[ GTR+G4: IQ-TREE 21361.3421, phangorn 21361.342088 ]
lset userbrlens=yes precision=double nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 ncat=4 pinvar=0;
lscores;
[ GTR+I: IQ-TREE 21992.5746, phangorn 21992.574553 ]
lset userbrlens=yes precision=double nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=equal pinvar=0.25;
lscores;
[ GTR+I+G4: IQ-TREE 21406.8627, phangorn 21406.862732 ]
lset userbrlens=yes precision=double nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 ncat=4 pinvar=0.25;
lscores;
quit;
