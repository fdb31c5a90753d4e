[ KH, SH and AU tests of LScores on seven hominoid sequences (lik/hominoids7.nex, 232 sites) under
  HKY (ti/tv 2, frequencies A 0.35 C 0.25 G 0.15 T 0.25, equal rates), branch lengths optimised.
  The trees (lik/hominoids7_tests.tre): 1 to 5 as in lik/hominoids7_five.tre, 6 the topology of 1
  again (its score ties tree 1's), 7 with Bovine beside Chimp.

  Peer: IQ-TREE 2.0.7, "-m HKY{4.347826087}+F{0.35,0.25,0.15,0.25} -z five.nwk -n 0 -zb 10000
  -zw -au", RELL, on trees 1 to 5.  -lnL 1497.280306 1501.668336 1501.86398 1498.196011
  1501.554088 (ours agree to 6e-5, the branch-length optimiser's tolerance).  P values with seeds
  12345, 1, 2 and 3 (range over the four runs):
    tree  p-KH (one-sided)  p-SH         p-WKH        p-WSH        p-AU
      2   0.128-0.137       0.269-0.273  0.128-0.137  0.296-0.298  0.169-0.201
      3   0.107-0.114       0.246-0.249  0.107-0.114  0.282-0.290  0.088-0.110
      4   0.331-0.338       0.662-0.668  0.331-0.338  0.592-0.595  0.442-0.461
      5   0.100-0.104       0.288-0.295  0.100-0.104  0.194-0.199  0.132-0.144
  With 10000 replicates the Monte Carlo standard error of a P value is at most 0.005: the KH and
  SH values printed below lie within 0.01 of the peer's range, the AU values within 0.03 (the AU test
  also differs in its fit: here a weighted least-squares fit of z = a sqrt(rho) + c / sqrt(rho) by
  praxis, one pass; the peer iterates its weights).
  Then: the normal-approximation KH test; a tie (KH P 1, s.d. and T 0); two decimals with 100
  replicates and three with 200; the AU P of a tree never best on any replicate ("~0", starred);
  a single tree (no tests); no replicates (refused). ]
execute lik/hominoids7.nex;
gettrees file=lik/hominoids7_tests.tre;
lset userbrlens=no nst=2 tratio=2 basefreq=(0.35 0.25 0.15) rates=equal pinvar=0;
lscores 1-5 / khtest=bootstrap tailkh=1 shtest=yes autest=yes bootreps=10000 seed=12345;
lscores 1-5 / khtest=normal shtest=no autest=no;
lscores 1 6 / tailkh=2;
lscores 1 2 6 7 / khtest=none shtest=yes bootreps=100 seed=5;
lscores 1 2 6 7 / bootreps=200 autest=yes;
lscores 3 / khtest=normal;
lscores 1 2 / khtest=bootstrap bootreps=0;
quit;
