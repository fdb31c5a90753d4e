#nexus
[ The replicate loop: a cell per sequence length, a banner line per replicate,
  two true trees sharing the sites 1:3, tallies against each true tree, and a
  results file with one means row per cell. ]
begin taxa; dimensions ntax=4; taxlabels A B C D; end;
begin trees;
tree t1 = [&R] ((A:0.1,B:0.1):0.1,(C:0.1,D:0.1):0.1);
tree t2 = [&R] ((A:0.1,C:0.1):0.1,(B:0.1,D:0.1):0.1);
end;
begin dnasim;
  simdata nchar=(100 200);
  truetree source=memory treenum=(1:1 2:3) showtruetrees=topology;
  lset nst=1 basefreq=equal rates=equal;
  beginsim nreps=3 seed=11 showmodel=no monitor=no resultsfile=(name=~/loop.txt output=meansonly replace);
    usertree ((A,B),(C,D));
    tally;
    usertree (A,B,C,D);
    tally;
  endsim;
end;
