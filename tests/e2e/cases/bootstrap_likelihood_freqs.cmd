[ The settings of a likelihood bootstrap with empirical base frequencies say that each replicate takes
  the frequencies of its own resampled data: they listed the first replicate's frequencies as if
  they were the data's (LScores lists the data's). ]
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
set criterion=likelihood;
lset nst=2 basefreq=empirical rates=equal pinvar=0;
bootstrap nreps=2 seed=3;
quit;
