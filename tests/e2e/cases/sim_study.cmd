#nexus
[ A whole simulation study, with every matrix held in full storage: 20
  replicates of 60 sites on a six-taxon tree with a short internal branch,
  a heuristic search under parsimony and a neighbor-joining tree for each,
  tallied against the true tree with Kuhner-Felsenstein distances; the
  results file is listed afterwards (its means rows are the printed table). ]
set datastorage=full;
begin taxa; dimensions ntax=6; taxlabels A B C D E F; end;
begin trees;
tree true = [&R] (((A:0.1,B:0.1):0.02,C:0.12):0.05,((D:0.05,E:0.05):0.01,F:0.06):0.11);
end;
begin dnasim;
  simtitle 'Six taxa, short internal branches';
  simdata nchar=60;
  truetree source=memory treenum=1;
  lset nst=6 rmatrix=(1 3 1 1 3 1) basefreq=equal rates=gamma shape=1;
  beginsim nreps=20 seed=2024 monitor=no showmodel=no
      resultsfile=(name=~/study.txt replace KFdistance brLens);
    set criterion=parsimony;
    hsearch;
    tally parsimony;
    set criterion=distance;
    nj;
    tally NJ;
  endsim;
end;
