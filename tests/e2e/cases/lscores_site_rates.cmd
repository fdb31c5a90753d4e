[ Site-specific rates: every site is evaluated at its own class's rate.  The rate set 1 and 3
  (normalised to 0.5 and 1.5 over the two halves of 30 sites each) on the tree with fixed branch
  lengths gives the sum of the halves scored apart, each on the tree with its lengths times its
  rate: IQ-TREE 2.0.7 JC "-te tree -blfix" 253.7072 (sites 1-30, lengths x 0.5) + 233.4044
  (sites 31-60, lengths x 1.5) = 487.1116.  The rates estimated for the halves are the ones the
  rate set of the same values scores alike; equal rates give 473.50186.  Likelihoods conditioned
  on variability take no site-specific rates: an error ends the file. ]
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
begin assumptions;
rateset rs = 1:1-30, 3:31-60;
rateset est = 0.97973:1-30, 1.02027:31-60;
end;
set criterion=like;
lset nst=1 basefreq=equal userbrlens=yes precision=double condvar=no;
lset rates=sitespec siterates=rateset:rs;
lscores 1;
charpartition halves = 1:1-30, 2:31-60;
lset rates=sitespec siterates=partition:halves;
lscores 1;
lset siterates=rateset:est;
lscores 1;
lset rates=equal;
lscores 1;
lset rates=sitespec siterates=rateset:rs condvar=auto;
lscores 1;
quit;
