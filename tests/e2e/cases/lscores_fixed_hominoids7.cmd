[ LScores on seven hominoid mitochondrial sequences (232 sites, no gaps),
  on one tree with fixed branch lengths, under JC, K80, HKY and GTR, each with equal rates,
  four gamma categories (shape 0.5), invariable sites (pinv 0.25) and both.
  Fixed: ti/tv ratio 2 (kappa 4 under K80, 4.347826087 under HKY), frequencies A 0.35 C 0.25 G 0.15 T 0.25,
  exchangeabilities AC 1.2 AG 3.5 AT 0.8 CG 1.1 CT 4.2 GT 1; mean category rates; no conditioning
  on variability.  -lnL of the peers (IQ-TREE 2.0.7 "-te tree -blfix -m MODEL", R 4.2.2
  phangorn pml) is listed before each command. ]
execute lik/hominoids7.nex;
gettrees file=lik/hominoids7.tre storebrlens=yes;
[ JC: IQ-TREE 1927.2319, phangorn 1927.231909 ]
lset userbrlens=yes precision=double nst=1 basefreq=equal rates=equal pinvar=0;
lscores;
[ JC+G4: IQ-TREE 1722.9806, phangorn 1722.980633 ]
lset userbrlens=yes precision=double nst=1 basefreq=equal rates=gamma shape=0.5 ncat=4 pinvar=0;
lscores;
[ JC+I: IQ-TREE 1850.7693, phangorn 1850.769273 ]
lset userbrlens=yes precision=double nst=1 basefreq=equal rates=equal pinvar=0.25;
lscores;
[ JC+I+G4: IQ-TREE 1741.9672, phangorn 1741.967153 ]
lset userbrlens=yes precision=double nst=1 basefreq=equal rates=gamma shape=0.5 ncat=4 pinvar=0.25;
lscores;
[ K80: IQ-TREE 1826.4520, phangorn 1826.451988 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=equal rates=equal pinvar=0;
lscores;
[ K80+G4: IQ-TREE 1645.0587, phangorn 1645.058661 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=equal rates=gamma shape=0.5 ncat=4 pinvar=0;
lscores;
[ K80+I: IQ-TREE 1763.1997, phangorn 1763.199701 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=equal rates=equal pinvar=0.25;
lscores;
[ K80+I+G4: IQ-TREE 1667.9531, phangorn 1667.953148 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=equal rates=gamma shape=0.5 ncat=4 pinvar=0.25;
lscores;
[ HKY: IQ-TREE 1692.9844, phangorn 1692.984441 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=(0.35 0.25 0.15) rates=equal pinvar=0;
lscores;
[ HKY+G4: IQ-TREE 1555.2777, phangorn 1555.277671 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 ncat=4 pinvar=0;
lscores;
[ HKY+I: IQ-TREE 1661.5117, phangorn 1661.511702 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=(0.35 0.25 0.15) rates=equal pinvar=0.25;
lscores;
[ HKY+I+G4: IQ-TREE 1582.4898, phangorn 1582.489760 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 ncat=4 pinvar=0.25;
lscores;
[ GTR: IQ-TREE 1710.6422, phangorn 1710.642241 ]
lset userbrlens=yes precision=double nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=equal pinvar=0;
lscores;
[ GTR+G4: IQ-TREE 1561.3971, phangorn 1561.397112 ]
lset userbrlens=yes precision=double nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 ncat=4 pinvar=0;
lscores;
[ GTR+I: IQ-TREE 1677.3420, phangorn 1677.341953 ]
lset userbrlens=yes precision=double nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=equal pinvar=0.25;
lscores;
[ GTR+I+G4: IQ-TREE 1588.2435, phangorn 1588.243513 ]
lset userbrlens=yes precision=double nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 ncat=4 pinvar=0.25;
lscores;
[ Information criteria of the GTR+I+G4 score: k = 5 exchangeabilities + shape + pinv + 11 edges
  = 18, n = 232 characters: AIC = 2(lnL + k) = 3212.4870, AICc = AIC + 2k(k+1)/(n-k-1) = 3215.6983,
  BIC = 2 lnL + k ln n = 3274.5283 (from phangorn's -lnL). ]
lscores / AIC AICc BIC;
quit;
