[ SortTrees and Filter by score under the distance criterion: the distances (the start-up file
  dist_sort_filter.vornrc, shown as "~/.vornrc") are additive on ((A,B),(C,D)), whose fit is exact; the
  two other quartets fit worse, 18 each (their internal branch fits as -1.5 and is set to zero for the
  score, as worked out in trees_randtrees_distance).  Rooted trees
  cannot be scored by distances (850) and leave the trees and the filter as they were. ]
