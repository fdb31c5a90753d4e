[ QAge refusals: no tree, theta of 0, negative or not a number, theta
  estimated with moments4 and (on 5 taxa) with ML4, no simulated loci,
  simulation under empirical frequencies or an estimated parameter, an
  unrooted tree.  The
  commands are in qage_errors.stdin. ]
