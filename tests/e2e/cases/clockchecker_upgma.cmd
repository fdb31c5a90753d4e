[ ClockChecker with a UPGMA tree built from the distances of each subset instead of the trees in
  memory (which may be unrooted and stay as they are).  A taxon enters a subset's tree when its
  fraction of non-missing data in the subset is above minMissing (0.25): Bovine has no data in
  "first" and is left out there; Mouse has exactly a quarter of "second" and is left out too;
  "tail" keeps only Bovine and Mouse, too few for a tree: its row shows the sites and taxa only,
  and with exclude=LRT its characters are excluded.  As some subset dropped a taxon, the
  unlinked total is not printed; the linked total is fitted on the UPGMA tree of every taxon.
  The last lines fit the subset "second" with Mouse deleted on its UPGMA tree: the same -lnL as
  its row, with and without the clock (the fits on a tree of fewer taxa than the data hold). ]
begin data;
dimensions ntax=7 nchar=232;
format datatype=dna missing=? gap=-;
matrix
Bovine  ????????????????????????????????????????????????????????????????????????????????AACTCTTTAATCTTTATACAACATTCCACCAACCTATCCACACAAAAAAACTCATATTTATCTAAATACGAACTTCACACAACCTTAACACATAAACATACCCCAGCCCAACACCCTTCCACAAATCCTTAATATACGCACCATAAATAACA
Mouse   CCAAAAAAACATCCAAACACCAACCCCAGCCCTTACGCAATAGCCATACAAAGAATATTATACAACCATAAATAAGACTA????????????????????????????????????????????????????????????CACAATTAATACACACCACAATTACAATACTAAACTCCCATCCCACCAAATCACCCTCCATCAAATCCACAAATTACACAACCATTAACCCA
Gibbon  CTATACCCACCCAACTCGACCTACACCAATCCCCACATAGCACACAGACCAACAACCTCCCACCTTCCATACCAAGCCCCGACTTTACCGCCAACGCACCTCATCAAAACATACCTACAACACAAACAAATGCCCCCCCACCCTCCTTCTTCAAGCCCACTAGACCATCCTACCTTCCTAGCACGCCAAGCTCTCTACCATCAAACGCACAACTTACACATACA????????
Orang   CCCCACCCGTCTACACCAGCCAACACCAACCCCCACCTACTATACCAACCAATAACCTCTCAACCCCTAAACCAAACACTATCCCCAAAACCAACACACTCTACCAAAATACACCCCCAATTCACATCCGCACACCCCCACCCCCCCTGCCCACGTCCATCCCATCACCCTCTCCTCCCAACACCCTAAGCCACCTTCCTCAAAATCCAAAACCCACACAACCG????????
Gorilla CCCCATTTATCCATAAAAACCAACACCAACCCCCATCTAACACACAAACTAATGACCCCCCACCCTCAAAGCCAAACACCAACCCTATAATCAATACGCCTTATCAAAACACACCCCCAACATAAACCCACGCACCCCCACCCCTTCCGCCCATGCTCACCACATCATCTCTCCCCTTCAACACCTCAATCCACCTCCCCCCAAATACACAATTCACACAAACA????????
Chimp   CCCCATCCACCCATACAAACCAACATTACCCTCCATCCAATATACAAACTAACAACCTCCCACTCTTCAGACCGAACACCAATCTCACAACCAACACGCCCCGTCAAAACACCCCTTCAGCACAAATTCATACACCCCTACCTTTCCTACCCACGTTCACCACATCATCCCCCCCTCTCAACATCTTGACTCGCCTCTCTCCAAACACACAATTCACGCAAACA????????
Human   CCCCACTCACCCATACAAACCAACACCACTCTCCACCTAATATACAAATTAATAACCTCCCACCTTCAGAACTGAACGCCAATCTCATAACCAACACACCCCATCAAAGCACCCCTCCAACACAAACCCGCACACCTCCACCCCCCTCGTCTACGCTTACCACGTCATCCCTCCCTCTCAACACCTTAACTCACCTTCTCCCAAACGCACAATTCGCACACACA????????
;
end;
gettrees file=lik/hominoids7.tre;
lset nst=1 basefreq=equal rates=equal pinvar=0;
[ Without a partition: one UPGMA tree of all seven taxa. ]
clockchecker upgma=yes;
charpartition parts = first:1-80, second:81-160, third:161-224, tail:225-232;
clockchecker upgma=yes partition=parts;
set outwidth=104;
clockchecker upgma=yes partition=parts exclude=lrt;
[ The tree in memory is untouched: still the unrooted tree read. ]
showtrees;
include 81-160 / only;
delete Mouse;
upgma;
lscores;
lset clock=yes;
lscores;
quit;
