[ Nucleotide data without constant sites (the 60 first variable sites of PHYLIP's DNA example):
  with condvar=auto every site's likelihood is conditioned on the site being variable.  IQ-TREE
  2.0.7 on the same tree with fixed branch lengths ("-te tree -blfix"): JC+ASC -lnL 456.8439,
  JC 473.5019, GTR{1,2,1,1,2}+F{0.3,0.3,0.2,0.2}+G4{0.5}+ASC 427.9772; with the branch lengths
  optimised JC+ASC 448.2641.  Invariable sites cannot be conditioned: an error ends the file. ]
begin data; dimensions ntax=7 nchar=60; format datatype=dna missing=? gap=-; matrix
Bovine CAACCTGTCCCCACCATTAACCACCACTATCAGCTAACCAATACCATCTACTAAAAACTC
Mouse CAAAAAACATCCAAACACACCCGCCTTCGCATGCCATCAGATATTATCAACCATAAATAA
Gibbon TATCCCACCCAACTCGACTACCATCCCCATGCCACAGCCCACCTCCCCCTTCCATACCAA
Orang CCCCCCGTCTACACCAGCAACCACCCCCCTCTTACCACCTACCTCTCACCCCTAAACCAA
Gorilla CCCTTTATCCATAAAAACAACCACCCCTCTACCACAACTTGCCCCCCCCCTCAAAGCCAA
Chimp CCCTCCACCCATACAAACAATTCCTCCTCCATTACAACTCACCTCCCCTCTTCAGACCGA
Human CCCCTCACCCATACAAACAACCCTTCCCCTATTACAATTTACCTCCCCCTTCAGAACTGA
;
end;
begin trees; tree t = [&U] ((Bovine:0.3,Mouse:0.4):0.1,Gibbon:0.2,(Orang:0.15,(Gorilla:0.1,(Chimp:0.05,Human:0.06):0.03):0.04):0.05); end;
set criterion=like;
lset nst=1 basefreq=equal userbrlens=yes precision=double;
lscores 1;
lset condvar=no;
lscores 1;
lset condvar=auto nst=6 rmatrix=(1 2 1 1 2 1) basefreq=(0.3 0.3 0.2) rates=gamma shape=0.5;
lscores 1;
lset precision=single;
lscores 1;
lset userbrlens=no nst=1 basefreq=equal rates=equal precision=double;
lscores 1;
lset pinvar=0.2;
lscores 1;
quit;
