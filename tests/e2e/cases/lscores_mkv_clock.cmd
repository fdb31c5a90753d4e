[ Morphology under a strict molecular clock: the 58 variable characters of 12 mites, the tree
  of lik/mites12.tre rooted with the first taxon as outgroup, node ages estimated.  Mkv with the
  fixed state space of 8 states, Mk (not conditioned), and Mkv with each character in the space
  of its own observed states.
  Peer: R 4.2.2 phangorn 2.11.1, pml on the clock trees found here (saved with eight decimals)
  gives 793.415197582 (ASC=TRUE, levels 0..7), 797.577894372 (no ASC) and 531.370811161 (the
  characters recoded to states 0..k-1 and grouped by k, ASC=TRUE, summed).  Its own
  optim.pml(optRooted=TRUE), from least-squares ultrametric lengths, stops at 793.477146441 and
  797.659908959. ]
execute lik/mites12.nex;
gettrees file=lik/mites12.tre;
exclude constant;
lset userbrlens=no condvar=yes mkStateSpace=fixed rates=equal clock=yes;
roottrees;
lscores;
lset condvar=no genfreq=equal;
lscores;
lset condvar=yes mkStateSpace=variable;
lscores;
quit;
