[ Least-squares starting branch lengths: the lengths fitted (non-negative least squares) to
  Jukes-Cantor distances, or with mldistforls to maximum-likelihood distances under the run's
  model, start the optimisation (pass 0 of the iteration log; three passes are shown).
  Peers, R 4.2.2 phangorn 2.11.1 on the same tree: nnls.tree of dist.dna(model="JC69"), scored
  by pml under the same HKY model (kappa from ti/tv 2 and the empirical frequencies), -lnL
  1430.98689736; nnls.tree of the pairwise ML distances (each pair's two-taxon pml optimised by
  optimize, tolerance 1e-10), 1410.66515033 (here 1410.66515051).  Parsimony-based starting
  lengths give 1442.73765048.  Last, ML distances are refused while a model parameter is
  estimated (error 831). ]
execute lik/hominoids7.nex;
gettrees file=lik/hominoids7.tre;
set criterion=likelihood;
lset nst=2 tratio=2 basefreq=empirical rates=equal logiter=yes maxpass=3;
lscores 1;
lset initbrlen=ls;
lscores 1;
lset mldistforls=yes;
lscores 1;
lset rates=gamma shape=estimate;
lscores 1;
quit;
