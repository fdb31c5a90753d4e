[ Maximum-likelihood distances on the 195 variable sites of 7 hominoids (constant sites excluded),
  JC.  With no constant site left, condvar=auto and condvar=yes condition nucleotide likelihoods on
  variability, but nucleotide likelihoods are never divided by the probability of a variable site:
  the distances are computed, the same under both settings, and NJ reads them.
  Peer: R 4.2.2 phangorn 2.11.1 dist.ml(model="JC69") on the 195 variable columns: Bovine-Mouse
  1.3173684978, Gibbon-Bovine 1.6955534873, Chimp-Human 0.3295249948. ]
execute lik/hominoids7.nex;
exclude constant;
lset nst=1 basefreq=equal rates=equal pinvar=0;
dset distance=ML;
showdist;
lset condvar=yes;
showdist;
nj brlens=yes;
quit;
