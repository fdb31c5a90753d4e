[ Random-addition replicates that keep the trees of every replicate (saveReps) under the distance criterion (least squares on the uncorrected distances of the 12 oribatid mites).  Without swapping, saveReps keeps the tree of each of six replicates whatever its score: the better trees of replicates 2 (0.03667) and 3 (0.03577) join the one before them ("additional") instead of replacing it, and replicate 6 builds again the tree of replicate 2, worse than the best by then ("suboptimal tree ... identical to tree #2"); DScores shows the three trees.  The same replicates without saveReps: the better trees replace the one before ("better"), and replicate 6's tree, worse than the best, is not stored and is reported as suboptimal and discarded.  Holding three trees at each step of stepwise addition without swapping, saveReps keeps all three trees of replicate 1, also the two worse than its best (0.03609 and 0.03610 beside 0.03577, shown by DScores), and the new tree of each later replicate; without saveReps only the tree of the replicate's best score is stored, and the later replicates build it again.  With swapping (NNI from random starting trees, every replicate stopped after 30 rearrangements, with nonnegative branch lengths), saveReps keeps the tree of replicate 4 (0.64734), worse than replicate 3's (0.50789), beside the earlier ones; without saveReps it is discarded and the better trees replace the earlier ones. ]
execute lik/mites12.nex;
set criterion=distance dStatus=none;
hsearch start=stepwise addseq=random nreps=6 rseed=3 swap=none saveReps=yes rstatus;
dscores all;
hsearch start=stepwise addseq=random nreps=6 rseed=3 swap=none saveReps=no rstatus;
hsearch start=stepwise addseq=random nreps=3 rseed=3 swap=none hold=3 saveReps=yes rstatus;
dscores all;
hsearch start=stepwise addseq=random nreps=3 rseed=3 swap=none hold=3 saveReps=no rstatus;
dset negBrLen=prohibit;
hsearch start=stepwise addseq=random randomize=trees nreps=4 rseed=3 swap=nni hold=1 rearrLimit=30 limitPerRep=yes saveReps=yes rstatus;
hsearch start=stepwise addseq=random randomize=trees nreps=4 rseed=3 swap=nni rearrLimit=30 limitPerRep=yes saveReps=no rstatus;
quit;
