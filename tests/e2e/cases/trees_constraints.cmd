[ Constraints in GenerateTrees and Filter on five taxa.  Of the 15 unrooted trees, 3 keep A and B together
  (the trees of the four units AB, C, D, E) and 12 do not; random trees under the constraint are drawn
  branch by branch and all keep the pair; converse random trees (762), Markovian trees and permuted tips
  are refused under a constraint.  The constraint chosen on GenerateTrees is active for that command only,
  the one chosen on Filter stays active.  The commands come on standard input. ]
