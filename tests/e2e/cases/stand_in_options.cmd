[ The commands of this case are in stand_in_options.stdin: a command that is
  not built yet reads its options as the real command will (errors, "?",
  whole values such as ranges and parenthesised lists) before it says so,
  and nothing of its statement is run as another command.  Permute, built
  since, reads the same statement whole and refuses the range it names. ]
