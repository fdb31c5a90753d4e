[ AutoModel with the factory settings on one fixed tree: the j7 set of 14 substitution schemes, each
  with equal rates, +I, +G and +I+G (56 candidates), ranked by AICc and BIC; the AICc choice is
  applied, and LScores then scores the tree under it with the candidate's -lnL.  Twelve primate
  sequences, the first 100 sites.
  Peer: IQ-TREE 2.0.7 ModelFinder on the same tree and sites ("-te TREE -m TESTONLY -mset
  JC,F81,K2P,HKY,TNe,TN,K3P,K3Pu,TIMe,TIM,TVMe,TVM,SYM,GTR -mfreq FQ,FO -mrate E,I,G,I+G"; +FO:
  frequencies by likelihood as here).  Both count K alike (the 21 branch lengths, 3 for free
  frequencies, the free rate classes, 1 each for +I and +G) and both choose HKY+G by AIC, AICc and
  BIC.  Our -lnL is equal or lower for every candidate: to 0.01 without +I+G in most, up to 0.9
  lower for TVM, SYM and GTR and for +I+G, which ModelFinder fits loosely (here the +I+G guard gives
  K81uf+I+G and TVM+I+G their +G fit).  Some rows, ours then IQ-TREE's:
  model          -lnL        IQ   K       AICc         IQ        BIC         IQ
  JC          672.229   672.236  21   1398.305   1398.318   1441.167   1441.180
  JC+I+G      644.893   645.578  23   1350.313   1351.683   1395.706   1397.076
  F81+G       627.691   627.695  25   1322.949   1322.958   1370.511   1370.520
  K80+I       601.539   601.543  23   1263.604   1263.613   1308.997   1309.005
  HKY         621.076   621.076  25   1309.719   1309.719   1357.281   1357.281
  HKY+G       576.186   576.276  26   1223.605   1223.784   1272.107   1272.286
  HKY+I+G     576.172   577.197  27   1227.344   1229.394   1276.684   1278.733
  TrN+G       575.842   575.861  27   1226.683   1226.723   1276.023   1276.062
  K81uf+I     579.121   579.327  27   1233.241   1233.653   1282.581   1282.993
  TIM         616.511   616.511  27   1308.021   1308.022   1357.361   1357.361
  TVMef+G     590.448   591.220  26   1252.128   1253.674   1300.629   1302.175
  SYM         609.700   610.009  26   1290.633   1291.250   1339.134   1339.752
  GTR+G       574.539   575.211  30   1236.034   1237.379   1287.233   1288.577
  GTR+I+G     574.205   576.017  31   1239.587   1243.210   1291.170   1294.794 ]
execute lik/primates12.nex;
exclude 101-898;
gettrees file=lik/primates12.tre;
automodel;
lscores;
quit;
