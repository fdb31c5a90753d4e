[ The commands of this case are its standard input, set_option_errors.stdin. ]
