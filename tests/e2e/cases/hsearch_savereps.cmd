[ Random-addition replicates that keep the trees of every replicate (saveReps) under parsimony, on the 12 oribatid mites (79 characters) and the nine replicase sequences.  Without swapping, saveReps keeps the one tree of each of eight replicates whatever its length: the trees of replicates 2 (140) and 3 (139) join those before them ("additional") instead of replacing them, replicate 4 builds again the tree of length 140 that replicate 2 left, though the best is 139 by then ("suboptimal tree ... identical to tree #2"), and PScores shows seven trees of lengths 139 to 144.  The same replicates without saveReps store no tree longer than the best so far: the better trees of replicates 2 and 3 replace the one before ("better"), every later tree is longer than 139 and is reported as suboptimal and discarded, and only the tree of length 139 remains.  With swapping (NNI) and saveReps the three trees of length 141 that replicate 1 reaches stay beside the 14 of length 139 of replicate 2 (the island profile keeps both).  Holding three trees at each step of stepwise addition without swapping, saveReps keeps all three trees of replicate 1, also the two longer than its best (1326 and 1341 beside 1315), and the new one of each later replicate; without saveReps only the tree of the replicate's best length is stored, and the later replicates build it again. ]
execute lik/mites12.nex;
set dStatus=none;
hsearch addseq=random nreps=8 rseed=9 swap=none saveReps=yes rstatus;
pscores all;
hsearch addseq=random nreps=8 rseed=9 swap=none saveReps=no rstatus;
pscores all;
hsearch addseq=random nreps=4 rseed=9 swap=nni saveReps=yes rstatus;
execute lik/replicase9.nex;
hsearch addseq=random nreps=4 rseed=4 swap=none hold=3 saveReps=yes rstatus;
pscores all;
hsearch addseq=random nreps=4 rseed=4 swap=none hold=3 saveReps=no rstatus;
pscores all;
quit;
