[Tree names of about 300 characters, and clade labels as other programs write them, read
and kept whole, written back whole by SaveTrees and read again.]
begin taxa;
  dimensions ntax=5;
  taxlabels A B C D E;
end;
begin trees;
  translate 1 A, 2 B, 3 C, 4 D, 5 E;
  tree 'most parsimonious tree from the heuristic search of the combined morphological and molecular data set, most parsimonious tree from the heuristic search of the combined morphological and molecular data set, with all characters unordered and equally weighted, replicate 1' = [&U] (1,2,((3,4)'clade of the basal members with support from the bootstrap and the jackknife analyses, clade of the basal members with support from the bootstrap and the jackknife analyses, node A',5));
  tree 'most parsimonious tree from the heuristic search of the combined morphological and molecular data set, most parsimonious tree from the heuristic search of the combined morphological and molecular data set, with all characters unordered and equally weighted, replicate 2' = [&U] (1,3,((2,4)'clade of the basal members with support from the bootstrap and the jackknife analyses, clade of the basal members with support from the bootstrap and the jackknife analyses, node A':0.5,5)99:1);
  tree consensus_of_the_trees_found_by_the_ratchet_with_the_implied_weights_consensus_of_the_trees_found_by_the_ratchet_with_the_implied_weights_consensus_of_the_trees_found_by_the_ratchet_with_the_implied_weights_consensus_of_the_trees_found_by_the_ratchet_with_the_implied_weights_run_7 = [&U] (1,4,((2,3),5));
end;
savetrees file=~/long_tree_names.tre replace;
!grep -c 'most parsimonious tree from the heuristic search of the combined morphological and molecular data set, most parsimonious tree from the heuristic search of the combined morphological and molecular data set, with all characters unordered and equally weighted, replicate' ~/long_tree_names.tre
!grep -c consensus_of_the_trees_found_by_the_ratchet_with_the_implied_weights_consensus_of_the_trees_found_by_the_ratchet_with_the_implied_weights_consensus_of_the_trees_found_by_the_ratchet_with_the_implied_weights_consensus_of_the_trees_found_by_the_ratchet_with_the_implied_weights_run_7 ~/long_tree_names.tre
gettrees file=~/long_tree_names.tre;
savetrees file=~/long_tree_names2.tre replace;
!grep -c 'most parsimonious tree from the heuristic search of the combined morphological and molecular data set, most parsimonious tree from the heuristic search of the combined morphological and molecular data set, with all characters unordered and equally weighted, replicate' ~/long_tree_names2.tre
!grep -c consensus_of_the_trees_found_by_the_ratchet_with_the_implied_weights_consensus_of_the_trees_found_by_the_ratchet_with_the_implied_weights_consensus_of_the_trees_found_by_the_ratchet_with_the_implied_weights_consensus_of_the_trees_found_by_the_ratchet_with_the_implied_weights_run_7 ~/long_tree_names2.tre
[An error names the tree whole.]
begin trees;
  tree 'most parsimonious tree from the heuristic search of the combined morphological and molecular data set, most parsimonious tree from the heuristic search of the combined morphological and molecular data set, with all characters unordered and equally weighted, replicate 3' = [&U] (1,2,(3,4,5);
end;
quit;
