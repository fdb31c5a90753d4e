[ The commands of this case are in quartet_options.stdin: the thread count of
  the quartet commands is "auto" or a number, anything else is refused. ]
