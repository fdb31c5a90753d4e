[ The commands of this case are in sim_block_errors.stdin: the refusals of the
  simulation-block commands typed one by one (a second block inside an open
  one, counts that are not positive, multilocus options, true-tree sources,
  heights too large to simulate (the characters would evolve change by
  change for ever) and tree numbers, local changes and migration entries),
  each leaving the block open and the settings read before it in force. ]
