[ The commands of this case are in bootstrap_jackknife.stdin: the Bootstrap and
  Jackknife commands under parsimony and distance, with every search of the
  replicates, the replicate tree file in NEXUS and Newick form, the settings
  lines of the jackknife deletions and of weighted characters, the time
  and rearrangement limits that hold for each replicate, and the
  majority-rule consensus with its group-frequency table. ]
