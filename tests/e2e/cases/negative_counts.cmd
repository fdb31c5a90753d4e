begin data; dimensions ntax=5 nchar=4; format datatype=dna; matrix
A ACGT
B ACGA
C ACTT
D GCTT
E GCTA
;
end;
generatetrees random ntrees=-3;
generatetrees random ntrees=-1 seed=1;
randtrees nreps=-1;
hsearch addseq=random nreps=-1;
generatetrees random ntrees=0;
generatetrees random ntrees=3 seed=5;
treeinfo;
[Counts of the external programs, SVDQuartets and SurfCheck: negative and zero values are refused.]
raxmlsearch nRuns=-1;
raxmlsearch pseed=-5;
raxmlsearch nRuns=0;
raxmlsearch bootstrap nBootReps=0;
garlisearch nSearchReps=-2;
garlisearch seed=-1;
garlisearch nSearchReps=0;
garlisearch nSearchReps=1 bootstrap nBootReps=0;
svdquartets evalq=random preferAllQ=no nquartets=-1;
svdquartets evalq=random preferAllQ=no nquartets=0;
surfcheck nreps=-1;
surfcheck nreps=0;
quit;
