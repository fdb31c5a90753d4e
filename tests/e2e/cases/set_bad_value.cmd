[ The commands of this case are its start-up file, set_bad_value.vornrc: the start-up file is
  shown as "~/.vornrc", so the expected output does not depend on where the
  cases are checked out. ]
