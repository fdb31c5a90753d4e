[ The commands of this case are typed at the prompt (lists_partition_lists.stdin),
  after the start-up file lists_partition_lists.vornrc has read the data: an error
  at the prompt does not end the run. ]
