[ SaveDist in every format and triangle, undefined distances as values or asterisks, PHYLIP labels, file names as given, and a saved NEXUS matrix read back as the user matrix.
  The commands are on standard input; the data are the start-up file,
  dist_savedist.vornrc, shown as "~/.vornrc".
  Peer check (by hand, not in CI): the PHYLIP file written with triangle=both
  for the K2P distances of the primate sequences was read by PHYLIP 3.697
  neighbor (Debian 1:3.697+dfsg-2), which joined them without complaint. ]
