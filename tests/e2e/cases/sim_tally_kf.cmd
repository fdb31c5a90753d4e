[ Kuhner-Felsenstein distances of the simulation tallies: the trees in
  memory are read with their lengths.  The true tree itself scores 0; the
  same tree with taxon A's branch 0.1 longer scores 0.01 (A is the first
  taxon: the tip the trees hang from when unrooted); unrooted, the two
  branches at the true tree's root count as one.  TreeDist gives the same
  values for the same pairs, and so does phangorn 2.11.1 (KF.dist squared:
  0.01 for longA, 0.0036 for shortC rooted, 0.5 for the swapped tree, 0 for
  the rooted true tree against its unrooted form). ]
begin taxa; dimensions ntax=5; taxlabels A B C D E; end;
begin trees;
tree true = [&R] ((A:0.05,B:0.1):0.2,(C:0.1,(D:0.1,E:0.1):0.05):0.3);
tree longA = [&R] ((A:0.15,B:0.1):0.2,(C:0.1,(D:0.1,E:0.1):0.05):0.3);
tree shortC = [&R] ((A:0.05,B:0.1):0.2,(C:0.04,(D:0.1,E:0.1):0.05):0.3);
end;
savetrees file=~/rooted.tre brlens=user replace;
begin trees;
tree true = [&U] (A:0.05,B:0.1,(C:0.1,(D:0.1,E:0.1):0.05):0.5);
tree longA = [&U] (A:0.15,B:0.1,(C:0.1,(D:0.1,E:0.1):0.05):0.5);
tree swapped = [&U] (A:0.05,C:0.1,(B:0.1,(D:0.1,E:0.1):0.05):0.5);
end;
savetrees file=~/unrooted.tre brlens=user replace;
gettrees file=~/rooted.tre;
begin dnasim;
  simdata nchar=20;
  truetree source=memory treenum=1;
  lset nst=1 basefreq=equal rates=equal;
  beginsim nreps=1 seed=1 monitor=no showmodel=no resultsfile=(name=~/kf.txt replace KFdistance);
    gettrees file=~/rooted.tre from=1 to=1; tally same;
    gettrees file=~/rooted.tre from=2 to=2; tally longA;
    gettrees file=~/rooted.tre from=3 to=3; tally shortC;
    gettrees file=~/unrooted.tre from=1 to=1; tally unrooted;
    gettrees file=~/unrooted.tre from=2 to=2; tally unrootedLongA;
    gettrees file=~/unrooted.tre from=3 to=3; tally unrootedSwapped;
  endsim;
end;
gettrees file=~/rooted.tre; treedist / measure=KF refTree=1 fd=no;
gettrees file=~/unrooted.tre; treedist / measure=KF refTree=1 fd=no;
