#nexus
[ Local quartet search after assembly: every set of four of nine taxa, a
  third of them resolved against the tree the others come from.  WO with
  one random addition order leaves a tree that NNI, SPR and TBR improve;
  SPR with a reconnection limit of 1 stops where NNI stops, and TBR
  rescoring every candidate from scratch (slowTBR) ends where TBR scored
  from the support records ends.  QFM's starting bipartition B with a
  split limit of 1 says so. ]
begin taxa; dimensions ntax=9; taxlabels T1 T2 T3 T4 T5 T6 T7 T8 T9; end;
begin quartets;
qlist
      1,4|2,3 1,5|2,3 1,2|3,6 1,7|2,3 1,2|3,8 1,3|2,9 1,5|2,4 1,2|4,6 1,7|2,4
      1,4|2,8 1,9|2,4 1,6|2,5 1,7|2,5 1,2|5,8 1,2|5,9 1,7|2,6 1,6|2,8 1,6|2,9
      1,7|2,8 1,9|2,7 1,9|2,8 1,3|4,5 1,3|4,6 1,3|4,7 1,3|4,8 1,3|4,9 1,3|5,6
      1,7|3,5 1,3|5,8 1,3|5,9 1,7|3,6 1,3|6,8 1,3|6,9 1,8|3,7 1,7|3,9 1,3|8,9
      1,6|4,5 1,4|5,7 1,5|4,8 1,5|4,9 1,6|4,7 1,6|4,8 1,6|4,9 1,8|4,7 1,7|4,9
      1,4|8,9 1,7|5,6 1,6|5,8 1,6|5,9 1,7|5,8 1,5|7,9 1,5|8,9 1,7|6,8 1,7|6,9
      1,9|6,8 1,9|7,8 2,5|3,4 2,4|3,6 2,4|3,7 2,8|3,4 2,4|3,9 2,5|3,6 2,5|3,7
      2,8|3,5 2,5|3,9 2,3|6,7 2,8|3,6 2,9|3,6 2,8|3,7 2,7|3,9 2,8|3,9 2,5|4,6
      2,5|4,7 2,8|4,5 2,5|4,9 2,4|6,7 2,8|4,6 2,9|4,6 2,4|7,8 2,4|7,9 2,8|4,9
      2,7|5,6 2,6|5,8 2,6|5,9 2,8|5,7 2,9|5,7 2,5|8,9 2,8|6,7 2,9|6,7 2,8|6,9
      2,8|7,9 3,6|4,5 3,7|4,5 3,4|5,8 3,4|5,9 3,7|4,6 3,6|4,8 3,4|6,9 3,7|4,8
      3,9|4,7 3,4|8,9 3,7|5,6 3,6|5,8 3,6|5,9 3,7|5,8 3,5|7,9 3,5|8,9 3,7|6,8
      3,7|6,9 3,6|8,9 3,7|8,9 4,6|5,7 4,6|5,8 4,6|5,9 4,7|5,8 4,5|7,9 4,5|8,9
      4,8|6,7 4,9|6,7 4,6|8,9 4,7|8,9 5,8|6,7 5,9|6,7 5,6|8,9 5,7|8,9 6,7|8,9;
end;
qsearch method=WO woAddSeq=random nreps=1 seed=3 localSearch=none;
qsearch method=WO woAddSeq=random nreps=1 seed=3 localSearch=NNI;
qsearch method=WO woAddSeq=random nreps=1 seed=3 localSearch=SPR reconLimit=1;
qsearch method=WO woAddSeq=random nreps=1 seed=3 localSearch=SPR reconLimit=6;
qsearch method=WO woAddSeq=random nreps=1 seed=3 localSearch=TBR;
qsearch method=WO woAddSeq=random nreps=1 seed=3 localSearch=TBR slowTBR=yes;
qscores;
qsearch method=QFM qfmPtn=B maxSplitsB=1 localSearch=none slowTBR=no;
quit;
