[ The commands of this case are in clockchecker_errors.stdin (seven hominoid sequences, the tree
  from NJ): ClockChecker's refusals without a tree, with an unrooted tree, with exclusion but no
  partition and with a partition not defined; then a run by subsets with BIC only. ]
