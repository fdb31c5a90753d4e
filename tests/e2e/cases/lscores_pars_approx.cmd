[ LScores with parsApprox: the parsimony-based approximations alone, tree by tree, without
  likelihoods: the gamma-shape estimates from the distribution of parsimony change counts and,
  for nucleotides, the rate matrix from the state-pair counts over all edges.  With display=no and
  no score file the command still runs (the approximations are its output).  The option lasts one
  command: the LScores after it scores the tree. ]
execute lik/hominoids7.nex;
gettrees file=lik/hominoids7_five.tre;
lset nst=2 tratio=2 rates=gamma ncat=4;
lscores 1 3 / parsapprox=yes;
lscores 2 / parsapprox=yes display=no;
lscores 1;
quit;
