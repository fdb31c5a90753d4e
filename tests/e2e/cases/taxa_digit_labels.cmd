[ The commands of this case are its start-up file, taxa_digit_labels.vornrc, which the
  program shows as "~/.vornrc": the expected output then does not depend on
  the length of the path the cases are checked out at, where long lines wrap. ]
