[ Double-edge contract-and-refine (2-ECR) branch swapping under the distance criterion on Jukes-Cantor
  distances of seventeen vertebrate sequences (1998 sites).  From the same as-is stepwise starting tree
  TBR and ECR reach the same tree (the tree descriptions printed after each pair agree) with the same
  score, 0.01448 under least squares and 2.39628 under minimum evolution, ECR also with steepest
  descent and from the neighbor-joining tree.  The settings block names ECR in place of TBR. ]
execute lik/example17.nex;
set criterion=distance;
dset distance=jc;
hsearch start=stepwise swap=tbr;
savetrees file=~/tbr.tre replace;
hsearch start=stepwise ecr;
savetrees file=~/ecr.tre replace;
!grep -h "tree " ~/tbr.tre ~/ecr.tre
dset objective=me;
hsearch start=stepwise ecr=no swap=tbr;
savetrees file=~/tbr.tre replace;
hsearch start=stepwise ecr steepest;
savetrees file=~/ecr.tre replace;
!grep -h "tree " ~/tbr.tre ~/ecr.tre
hsearch start=nj ecr steepest=no;
savetrees file=~/ecr.tre replace;
!grep -h "tree " ~/tbr.tre ~/ecr.tre
quit;
