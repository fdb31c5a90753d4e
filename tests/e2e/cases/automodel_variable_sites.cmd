[ AutoModel and Autopartition on nucleotide data without constant sites (the 60 first variable sites
  of PHYLIP's DNA example), whose likelihoods condvar=auto conditions on variability: conditioning
  admits no invariable sites, so the +I candidates are skipped with a note (left out of the tables,
  the DT ranking and the estimates) and the GTR+I+G model that sets Autopartition's branch lengths
  is fitted without them; the others are fitted and ranked as usual.  With only +I candidates
  requested there is nothing to fit: an error says so. ]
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
charpartition cp = 1:1-30, 2:31-60;
set criterion=like;
automodel modelset=j3 gammarates=no iplusg=no aic=yes dt=yes lset=bic;
lscores 1;
autopartition partition=cp modelset=j3 gammarates=yes iplusg=yes lset=no;
automodel modelset=j3 equalrates=no gammarates=no invarsites=yes iplusg=yes lset=no;
quit;
