[ LSet fixAllParams and estAllParams: together they are refused and change nothing; estAllParams
  marks every parameter estimated except empirical frequencies, and says so; fixAllParams before
  any estimate leaves the parameters estimated (there is no value to fix them at). ]
execute lik/hominoids7.nex;
lset nst=6 rmatrix=(1 2 1 1 2) basefreq=empirical rates=gamma shape=0.5 pinvar=0.2;
lset estAllParams;
showmodels;
lset fixAllParams;
showmodels;
lset basefreq=equal nst=2 tratio=3 shape=0.5 pinvar=0.2;
lset estAllParams;
showmodels;
lset fixAllParams estAllParams;
quit;
