[ The commands of this case are its standard input, help_descriptions.stdin. ]
