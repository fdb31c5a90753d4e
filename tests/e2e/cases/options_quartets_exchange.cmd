[ The commands of this case are its standard input, options_quartets_exchange.stdin. ]
