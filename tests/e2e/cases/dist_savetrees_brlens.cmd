[ Branch lengths saved under the distance criterion are the least-squares fit of each tree.  The distances
  (the start-up file dist_savetrees_brlens.vornrc, shown as "~/.vornrc") are additive on
  ((A:1,B:2):3,(C:1,D:4)), so the fit of that tree gives its own lengths back, the root splitting the branch
  it is placed on (outgroup C; the midpoint of the path B-D, 4.5 from either end); the fit of a wrong tree
  is not exact (AC|BD: internal branch -1.5, tips A 2.5, C 2.5, B 3.5, D 5.5 by the four-point formulas).  Computed lengths
  are written with maxDecimals decimals (factory 6; a value given is kept for the next SaveTrees).  Rooted trees cannot be scored by distances (850). ]
