#nexus
[ SurfCheck inside a simulation: one file for every replicate, its heading
  naming the true tree's nodes, each line starting with the replicate and the
  true branch lengths (the -lnL column is masked when the file is shown:
  its last digits depend on the optimiser's last step). ]
begin taxa; dimensions ntax=5; taxlabels A B C D E; end;
begin trees;
tree t1 = [&R] ((A:0.05,B:0.2):0.1,(C:0.3,(D:0.15,E:0.02):0.25):0.05);
end;
begin dnasim;
  simdata nchar=200;
  truetree source=memory treenum=1 showtruetrees=no;
  lset nst=1 basefreq=equal rates=equal;
  beginsim nreps=3 seed=11 showmodel=no monitor=no;
    usertree ((A,B),C,(D,E));
    lset nst=1 basefreq=equal rates=equal;
    surfcheck nreps=3 seed=5 toler=1 file=~/surf.txt replace;
  endsim;
end;
