[ The commands of this case are on standard input; its data are the start-up
  file, status_ctype_weights.vornrc, which the program shows as "~/.vornrc", so that the
  expected output does not depend on where the cases are checked out. ]
