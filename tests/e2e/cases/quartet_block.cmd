[ The commands of this case are in quartet_block.stdin: quartets listed in a
  QUARTETS block and read from files, their weights and counts, and every
  refusal of a faulty list or file, each leaving the quartet data of the last
  good read. ]
