[ A standard matrix with a constant character, scored by the first command after it was read:
  the likelihoods are not conditioned on variability (the constant-character flags are computed
  first), the same score as after CStatus.  IQ-TREE 2.0.7 "-st MORPH -m MK -te tree -blfix" 12.9119. ]
begin data; dimensions ntax=4 nchar=5; format symbols="01"; matrix
a 01010
b 01110
c 11010
d 10000
;
end;
begin trees; tree t = [&U] (a:0.1,b:0.2,(c:0.1,d:0.3):0.1); end;
set criterion=like;
lset userbrlens=yes genfreq=equal;
lscores;
cstatus;
lscores;
quit;
