[ SortTrees and Filter by score under the distance criterion: the distances (the start-up file
  dist_sort_filter.vornrc, shown as "~/.vornrc") are additive on ((A,B),(C,D)), whose fit is exact; the
  two other quartets fit worse, 9 each (the sum over each pair once; DScores' SS counts each pair twice).  Rooted trees
  cannot be scored by distances (850) and leave the trees and the filter as they were. ]
