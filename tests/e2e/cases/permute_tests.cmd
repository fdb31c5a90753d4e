[ Permute on a small morphological matrix (8 taxa, 16 characters with a nested group structure): the PTP test where every permuted data set is longer than the real one; the T-PTP test on a group the characters contradict, (F,G) where they group G with H (80 searches for 40 replicates), and with converse; the "compare-2" test; a matrix of autapomorphies, whose length no permutation changes, so every replicate ties; ingroup-only shuffling with and without an outgroup. ]
begin data;
  dimensions ntax=8 nchar=16;
  format symbols="01";
  matrix
  A  0000000000000000
  B  1100000000000010
  C  1110000000000001
  D  1111000000000100
  E  1111100000001000
  F  1111110000000000
  G  1111111000000000
  H  1111111100000000
  ;
end;
set warnroot=no;
constraints fg = ((F,G));
constraints ab = ((A,B));
constraints gh = ((G,H));
permute nreps=40 pseed=7 search=bandb;
permute test=tptp constraints=fg nreps=40 pseed=3 search=bandb;
permute test=tptp constraints=fg nreps=20 pseed=3 converse=yes search=heuristic;
permute test=compare2 first=gh second=ab converse=no nreps=20 pseed=5 search=bandb;
permute test=ptp randomize=ingroup nreps=5 pseed=1 search=bandb;
outgroup A B;
permute randomize=ingroup nreps=5 pseed=1 search=bandb;
begin data;
  dimensions ntax=6 nchar=6;
  format symbols="01";
  matrix
  A  100000
  B  010000
  C  001000
  D  000100
  E  000010
  F  000001
  ;
end;
permute randomize=all nreps=10 pseed=9 search=heuristic;
quit;
