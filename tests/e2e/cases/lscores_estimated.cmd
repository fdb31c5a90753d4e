[ LScores estimating the model on a fixed topology: twelve primate mitochondrial sequences
  (898 sites) on the tree of lik/primates12.tre, every branch length and every model parameter
  optimised, base frequencies estimated by likelihood.
  Peers:
    IQ-TREE 2.0.7 "-te tree -m MODEL -blmin 1e-8" (MODEL HKY+FO, GTR+FO+G4);
    R phangorn 2.11.1 optim.pml(optNni=FALSE, optBf=TRUE, optQ=TRUE, optGamma, optInv,
    optEdge=TRUE, control=pml.control(epsilon=1e-10)).
  -lnL and estimates of the peers are listed before each command (IQ-TREE's kappa and rates are
  ratios of rates; the ti/tv ratio shown here is the expected ratio of transitions to
  transversions, whose kappa is listed beside it). ]
execute lik/primates12.nex;
gettrees file=lik/primates12.tre storebrlens=yes;
[ HKY+F: IQ-TREE 5981.7202 (kappa 4.9845), phangorn 5981.720274 (kappa 4.98637,
  A 0.313961 C 0.292534 G 0.103914 T 0.289590) ]
lset userbrlens=no nst=2 tratio=estimate basefreq=estimate rates=equal pinvar=0;
lscores;
[ GTR+F+G4: IQ-TREE 5708.9342, phangorn 5708.922992 (A 0.354980 C 0.322312 G 0.080055 T 0.242653,
  AC 3.63510 AG 44.38618 AT 3.08800 CG 2.39564 CT 35.24041, shape 0.369429) ]
lset nst=6 rmatrix=estimate basefreq=estimate rates=gamma shape=estimate ncat=4 pinvar=0;
lscores;
quit;
