[ The commands of this case are in bootstrap_errors.stdin: every refusal of
  the Bootstrap and Jackknife commands, each leaving the tree in memory as it
  was. ]
