[ The models of a model partition set up by Autopartition for nucleotide data do not fit the data once
  DNARecode has recoded them as purines and pyrimidines: LScores says so instead of reading the
  old models' frequency arrays past their end. ]
begin data; dimensions ntax=7 nchar=60; format datatype=dna missing=? gap=-; matrix
Bovine CCAAACCTGTCCCCACCATCTAACACCAACCCACATATACAAGCTAAACCAAAAATACCA
Mouse CCAAAAAAACATCCAAACACCAACCCCAGCCCTTACGCAATAGCCATACAAAGAATATTA
Gibbon CTATACCCACCCAACTCGACCTACACCAATCCCCACATAGCACACAGACCAACAACCTCC
Orang CCCCACCCGTCTACACCAGCCAACACCAACCCCCACCTACTATACCAACCAATAACCTCT
Gorilla CCCCATTTATCCATAAAAACCAACACCAACCCCCATCTAACACACAAACTAATGACCCCC
Chimp CCCCATCCACCCATACAAACCAACATTACCCTCCATCCAATATACAAACTAACAACCTCC
Human CCCCACTCACCCATACAAACCAACACCACTCTCCACCTAATATACAAATTAATAACCTCC
;
end;
begin trees; tree t = [&U] ((Bovine:0.3,Mouse:0.4):0.1,Gibbon:0.2,(Orang:0.15,(Gorilla:0.1,(Chimp:0.05,Human:0.06):0.03):0.04):0.05); end;
charpartition cp = 1:1-30, 2:31-60;
set criterion=like;
autopartition partition=cp modelset=j3;
dnarecode;
lscores 1;
quit;
