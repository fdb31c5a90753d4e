[ The commands of this case are its start-up file, data_merged_blocks.vornrc, which the
  program shows as "~/.vornrc": the expected output then does not depend on
  the length of the path the cases are checked out at, where long lines wrap. ]
