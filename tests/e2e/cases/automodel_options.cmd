[ AutoModel options on the j3 set (6 schemes) of twelve primate sequences (the first 100 sites):
  - lset=no: every criterion's command is printed with "would be" and the settings stay (the
    LScores before and after give the same score);
  - equalRates=no: the first candidate is JC+I with one substitution-model parameter, JC+I+G has two;
  - only IplusG: no +I+G guard;
  - lset=DT with DT=no: DT still gets its slot, its table and the applied command;
  - showParamEst: the table of estimates;
  - two trees: the summary over trees marks the best values with '*'. ]
execute lik/primates12.nex;
exclude 101-898;
gettrees file=lik/primates12.tre;
lset nst=1 basefreq=equal rates=equal pinvar=0;
lscores;
automodel modelset=j3 invarsites=no iplusg=no lset=no aic=yes showmodelscores=no;
lscores;
automodel modelset=j3 equalrates=no invarsites=yes gammarates=yes iplusg=yes lset=no aicc=no bic=yes;
automodel modelset=j3 equalrates=no invarsites=no gammarates=no iplusg=yes lset=no showmodelscores=yes;
automodel modelset=j3 equalrates=yes invarsites=no gammarates=no iplusg=no aicc=no bic=no dt=no lset=dt
  showparamest=yes;
gettrees file=lik/primates12_two.tre;
automodel modelset=j3 trees=1-2 lset=bic showmodelscores=no bic=yes aicc=no;
lscores 2;
quit;
