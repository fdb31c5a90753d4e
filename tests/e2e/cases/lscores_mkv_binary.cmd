[ Standard data without constant characters: likelihoods are conditioned on variability (Mkv).
  -lnL of the peers on the same tree with fixed branch lengths: IQ-TREE 2.0.7 "-st MORPH -m
  MK+ASC -te tree -blfix" 15.1034, R 4.2.2 phangorn 2.11.1 pml(ASC=TRUE) 15.1033666289; without
  conditioning (condvar=no) IQ-TREE MK 19.1316, phangorn 19.131610044.  With more than one thread
  the settings note that the Mkv model uses one. ]
begin data; dimensions ntax=4 nchar=6; format symbols="01"; matrix
a 010101
b 011100
c 110110
d 100011
;
end;
begin trees; tree t = [&U] (a:0.1,b:0.2,(c:0.1,d:0.3):0.1); end;
showmodels;
lset userbrlens=yes nthreads=2;
lscores;
lset condvar=no genfreq=equal nthreads=1;
lscores;
quit;
