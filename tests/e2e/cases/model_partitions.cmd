[ The data of this case are its start-up file, model_partitions.vornrc, and its
  commands come on standard input, so that each refused command leaves the next to run. ]
