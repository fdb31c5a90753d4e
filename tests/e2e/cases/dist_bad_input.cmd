[ Types the data cannot take: the numbered errors, and the matrix computed before stays.
  The commands are on standard input; the data are the start-up file,
  dist_bad_input.vornrc, shown as "~/.vornrc". ]
