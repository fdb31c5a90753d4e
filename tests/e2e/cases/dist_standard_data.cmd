[ Character differences with missing data and weights, restriction-site distances of presence/absence data, and the types standard data cannot take.
  The commands are on standard input; the data are the start-up file,
  dist_standard_data.vornrc, shown as "~/.vornrc". ]
