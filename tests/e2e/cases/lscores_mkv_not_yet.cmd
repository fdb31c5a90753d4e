[ Standard data without constant characters: likelihoods are conditioned on variability (the
  Mk family, not built yet).  The models are shown as before; LScores says that the scores
  cannot be computed yet and scores nothing. ]
begin data; dimensions ntax=4 nchar=6; format symbols="01"; matrix
a 010101
b 011100
c 110110
d 100011
;
end;
begin trees; tree t = [&U] (a:0.1,b:0.2,(c:0.1,d:0.3):0.1); end;
showmodels;
lset userbrlens=yes;
lscores;
quit;
