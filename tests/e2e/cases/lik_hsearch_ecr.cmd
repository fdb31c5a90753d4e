[ Double-edge contract-and-refine (2-ECR) branch swapping under the likelihood criterion on nine RNA
  replicase sequences (720 sites) with the factory model (HKY85 variant, ti/tv ratio 2, empirical
  frequencies; only branch lengths estimated).  From the same as-is stepwise starting tree TBR and ECR
  reach the same tree (the descriptions printed agree) with -ln L 5920.49250; the settings block
  names ECR in place of TBR. ]
execute lik/replicase9.nex;
set criterion=likelihood dStatus=none;
hsearch start=stepwise swap=tbr;
savetrees file=~/tbr.tre replace;
hsearch start=stepwise ecr;
savetrees file=~/ecr.tre replace;
!grep -h "tree " ~/tbr.tre ~/ecr.tre
quit;
