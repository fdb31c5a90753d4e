[ Pairs without shared sites, saturated pairs, ti/tv ratios without transversions, and matrices without any defined distance.
  The commands are on standard input; the data are the start-up file,
  dist_undefined.vornrc, shown as "~/.vornrc". ]
