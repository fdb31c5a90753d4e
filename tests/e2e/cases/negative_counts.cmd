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
quit;
