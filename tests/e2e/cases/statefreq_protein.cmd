[ The commands of this case are its start-up file, statefreq_protein.vornrc.
  Twenty amino-acid states need two blocks of columns; standard data are
  refused. ]
