[ SaveDist in every format and triangle, undefined distances as values or asterisks, PHYLIP labels, and a saved NEXUS matrix read back as the user matrix.
  The commands are on standard input; the data are the start-up file,
  dist_savedist.vornrc, shown as "~/.vornrc". ]
