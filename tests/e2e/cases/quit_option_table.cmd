[ The commands of this case are its standard input, quit_option_table.stdin. ]
