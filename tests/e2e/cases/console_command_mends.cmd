[ The commands of this case are typed on standard input (console_command_mends.stdin)
  after the start-up file (console_command_mends.vornrc) has read the data. ]
