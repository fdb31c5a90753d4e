[ A fully estimated amino-acid exchangeability matrix (190 free rates) on 6 taxa and 76 sites of the
  avian ovomucoids, branch lengths fixed to the tree's: IQ-TREE 2.0.7 "-te tree -blfix" gives
  Poisson+F 565.2076 and GTR20+F 461.7278 (absent states at frequency 0); given this program's
  frequencies (the absent ones raised to 1e-5, all scaled to sum 1) as "Poisson+F{f}", 565.2105,
  as the one-rate matrix scores here.  The estimated matrix comes within 6 log-units of
  IQ-TREE's (its optimiser stops at another point of a flat surface of 190 dimensions), where it
  returned the one-rate score with every rate at 1. ]
begin data; dimensions ntax=6 nchar=76; format datatype=protein; matrix
Struthio_c VKYPNTNEEGKEVVLPKILSPIGSDGVYSNELANIEYTNVKVDDYKPVPLDYMLDSKTSNKNNVVESSGTLRHFGK
Rhea_ameri VKYPNTNEEGKEVLLPEILNPVGTDGVYSNELANIEYTNVKVDDHKPVSLEYMLDSKTSNKDNVVESNGTLSHFGK
Casuarius_ VKYPNTNEDGKEVLLPKILNPIGSDGVYSDDLANIEYANVKVDEYKPVSPEYMLDSKTNNKDSVVESNGTLGHFGK
Nothoproct VKYPNANDEGKEVPLPKTPSPIASNAVFGSELANVEYTNIKVDGYKPATLEYFLDNQTANKANVVEKNVTLRHLGK
Pygoscelis VTFPNTNEEGKEVLVTKILSPIGTDGVYSNELANIEYTNVKVDDYKPVSLEYMLDSKTSNKNNVVDSNGTLSHFGK
Nycticorax VTYSNANEEGREVLVTKILSPIGADGVYSNELANMEYTNIKVDDYKPVSPENMVDSKTSNKDNVADSNGTLSHFGK
;
end;
begin trees; tree t = [&U] (Struthio_c:0.08,(Rhea_ameri:0.04,Casuarius_:0.14):0.03,(Nothoproct:0.35,(Pygoscelis:0.05,Nycticorax:0.02):0.06):0.03); end;
set criterion=like;
lset aarmatrix=oneST aafreq=empirical precision=double userbrlens=yes;
lscores 1;
lset aarmatrix=estimate;
lscores 1;
quit;
