[ The data of this case are its start-up file, hsearch_rooted.vornrc, and its
  commands come on standard input, so that each refused command leaves the next to run. ]
