[ The commands of this case are on standard input; its data are the start-up
  file, status_taxa.vornrc, which the program shows as "~/.vornrc", so that the
  expected output does not depend on where the cases are checked out. ]
