[ The commands of this case are typed at the prompt (sets_registry_blocks.stdin),
  after the start-up file sets_registry_blocks.vornrc has read the blocks; a
  CHARACTERS block that fails is typed at the prompt too. ]
