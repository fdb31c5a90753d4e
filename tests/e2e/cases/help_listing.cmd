[ The commands of this case are its standard input, help_listing.stdin. ]
