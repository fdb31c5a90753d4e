[ Morphology under a model partition, conditioned on variability: the 58 variable characters of
  12 mites on the fixed tree of lik/mites12.tre, the 35 variable ones of characters 1-40 under Mkv
  with equal rates, the 23 of 41-79 under Mkv+G4 (shape 0.5); each subset is conditioned under its
  own model.  First the fixed state space of 8 states, then each character in the space of its own
  observed states.
  Peer: R 4.2.2 phangorn 2.11.1 pml(ASC=TRUE) of each subset alone, summed: fixed (levels 0..7)
  492.919843324 + 266.467205615 = 759.387048940; variable (characters recoded to states 0..k-1
  and grouped by k) 344.893286354 + 162.939324707 = 507.832611061. ]
execute lik/mites12.nex;
gettrees file=lik/mites12.tre storebrlens=yes;
exclude constant;
lset userbrlens=yes condvar=yes mkStateSpace=fixed rates=equal model=first;
lset userbrlens=yes condvar=yes mkStateSpace=fixed rates=gamma shape=0.5 ncat=4 model=second;
modpartition halves = first: 1-40, second: 41-79;
lset mpartition=halves;
lscores;
lset mkStateSpace=variable;
lscores;
quit;
