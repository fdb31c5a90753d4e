[ The user matrix of a DISTANCES block follows the deleted and restored taxa; negative distances were reset when read.
  The commands are on standard input; the data are the start-up file,
  dist_user_matrix.vornrc, shown as "~/.vornrc". ]
