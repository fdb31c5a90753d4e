[ Gene trees under the multispecies coalescent: a species tree in 2N
  generations with local rates and population sizes, the branch-length table
  with its population columns, the ultrametric warning, labels cut to 16
  characters, a migration table (a zero entry dropped), cells of loci and
  sites per locus in order, the discordance summary; then a species tree
  with zero-length sister branches in N generations with its gene tree shown;
  last a species tree with a polytomy, which is refused. ]
begin taxa; dimensions ntax=5; taxlabels A B C Dwithalabellongerthan16 E; end;
begin trees;
tree sp = [&R] (((A:0.5,B:0.5):0.5,C:1.0):1.0,(Dwithalabellongerthan16:1.5,E:1.2):0.5);
tree zero = [&R] ((A:0,B:0):1,(C:0.5,(Dwithalabellongerthan16:0.25,E:0.25):0.25):0.5);
tree poly = [&R] ((A:1,B:1,C:1):1,(Dwithalabellongerthan16:1,E:1):1);
end;
mrcalabels ab: A B, de: Dwithalabellongerthan16 E;
begin dnasim;
  simdata multilocus nloci=(2 4) nsitesperlocus=(10 50);
  truetree source=memory treenum=1 mscoalescent units=2Ngen showtruetrees=brlens showdiscordance seed=21
    Ne=1000 mu=1e-5;
  localrate 2: A B;
  localpopsize 0.5: C;
  migrate 0.2: ab * de, 0: A > C;
  lset nst=1 basefreq=equal rates=equal;
  beginsim nreps=2 seed=3 showmodel=no monitor=no;
    tally species;
  endsim;
  truetree source=memory treenum=2 mscoalescent units=Ngen showtruetrees=topology showgenetrees seed=22
    showdiscordance=no;
  simdata multilocus nloci=1 nsitesperlocus=20;
  beginsim nreps=1 seed=4 showmodel=no;
  endsim;
  truetree source=memory treenum=3 mscoalescent;
  beginsim nreps=1;
  endsim;
end;
