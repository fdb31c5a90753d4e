[ LScores on 123 Sceloporus lizards (1606 sites, gaps, missing runs, an ambiguity code),
  on one tree with fixed branch lengths, under JC, K80, HKY and GTR, each with equal rates,
  four gamma categories (shape 0.5), invariable sites (pinv 0.25) and both.
  Fixed: ti/tv ratio 2 (kappa 4 under K80, 4.347826087 under HKY), frequencies A 0.35 C 0.25 G 0.15 T 0.25,
  exchangeabilities AC 1.2 AG 3.5 AT 0.8 CG 1.1 CT 4.2 GT 1; mean category rates; no conditioning
  on variability.  -lnL of the peers (IQ-TREE 2.0.7 "-te tree -blfix -m MODEL", R 4.2.2
  phangorn pml) is listed before each command. ]
execute lik/sceloporus123.nex;
gettrees file=lik/sceloporus123.tre storebrlens=yes;
[ JC: IQ-TREE 15165.7964, phangorn 15165.796433 ]
lset userbrlens=yes precision=double nst=1 basefreq=equal rates=equal pinvar=0;
lscores;
[ JC+G4: IQ-TREE 13769.1151, phangorn 13769.115089 ]
lset userbrlens=yes precision=double nst=1 basefreq=equal rates=gamma shape=0.5 ncat=4 pinvar=0;
lscores;
[ JC+I: IQ-TREE 14262.2337, phangorn 14262.233679 ]
lset userbrlens=yes precision=double nst=1 basefreq=equal rates=equal pinvar=0.25;
lscores;
[ JC+I+G4: IQ-TREE 13659.5573, phangorn 13659.557295 ]
lset userbrlens=yes precision=double nst=1 basefreq=equal rates=gamma shape=0.5 ncat=4 pinvar=0.25;
lscores;
[ K80: IQ-TREE 14541.3792, phangorn 14541.379220 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=equal rates=equal pinvar=0;
lscores;
[ K80+G4: IQ-TREE 13128.3754, phangorn 13128.375364 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=equal rates=gamma shape=0.5 ncat=4 pinvar=0;
lscores;
[ K80+I: IQ-TREE 13640.7924, phangorn 13640.792399 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=equal rates=equal pinvar=0.25;
lscores;
[ K80+I+G4: IQ-TREE 13008.6583, phangorn 13008.658289 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=equal rates=gamma shape=0.5 ncat=4 pinvar=0.25;
lscores;
[ HKY: IQ-TREE 14375.4455, phangorn 14375.445506 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=(0.35 0.25 0.15) rates=equal pinvar=0;
lscores;
[ HKY+G4: IQ-TREE 12880.0087, phangorn 12880.008746 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 ncat=4 pinvar=0;
lscores;
[ HKY+I: IQ-TREE 13402.2310, phangorn 13402.230959 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=(0.35 0.25 0.15) rates=equal pinvar=0.25;
lscores;
[ HKY+I+G4: IQ-TREE 12745.8215, phangorn 12745.821451 ]
lset userbrlens=yes precision=double nst=2 tratio=2 basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 ncat=4 pinvar=0.25;
lscores;
[ GTR: IQ-TREE 14376.9068, phangorn 14376.906818 ]
lset userbrlens=yes precision=double nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=equal pinvar=0;
lscores;
[ GTR+G4: IQ-TREE 12908.3166, phangorn 12908.316589 ]
lset userbrlens=yes precision=double nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 ncat=4 pinvar=0;
lscores;
[ GTR+I: IQ-TREE 13416.7374, phangorn 13416.737376 ]
lset userbrlens=yes precision=double nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=equal pinvar=0.25;
lscores;
[ GTR+I+G4: IQ-TREE 12779.5481, phangorn 12779.548128 ]
lset userbrlens=yes precision=double nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 ncat=4 pinvar=0.25;
lscores;
quit;
