[ The commands of this case are in qsearch_methods.stdin: quartet assembly by
  each method on the quartets of a known tree, with and without local search,
  weights printed as counts or with decimals, four taxa with tied weights, a
  list whose weights are all 0 (refused, the quartets before it kept), and
  QSearch and QScores without quartet data. ]
