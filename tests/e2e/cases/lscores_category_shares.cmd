[ Site likelihoods with the shares of the rate categories, for two trees: each tree's shares are its
  own (they sum to 1 and none is above 1 for the first tree), and the score file's heading names
  every field of its rows (the categories' shares, the posterior mean rate and the likeliest
  category). ]
begin data; dimensions ntax=7 nchar=12; format datatype=dna missing=? gap=-; matrix
Bovine CCAAACCTGTCC
Mouse CCAAAAAAACAT
Gibbon CTATACCCACCC
Orang CCCCACCCGTCT
Gorilla CCCCATTTATCC
Chimp CCCCATCCACCC
Human CCCCACTCACCC
;
end;
begin trees;
tree t1 = [&U] ((Bovine:0.3,Mouse:0.4):0.1,Gibbon:0.2,(Orang:0.15,(Gorilla:0.1,(Chimp:0.05,Human:0.06):0.03):0.04):0.05);
tree t2 = [&U] ((Bovine:0.3,Gibbon:0.4):0.1,Mouse:0.2,(Orang:0.15,(Chimp:0.1,(Gorilla:0.05,Human:0.06):0.03):0.04):0.05);
end;
set criterion=like;
lset nst=1 basefreq=equal userbrlens=yes rates=gamma shape=0.5 ncat=2 precision=double;
lscores 1-2 / sitelikes=yes categlikes=yes scorefile=~/sites.txt;
!cat ~/sites.txt
quit;
