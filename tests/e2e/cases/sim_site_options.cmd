#nexus
[ Site options of character simulation.  Two site models of weights 1 and 3 over 40 sites:
  sites 1-10 take the first model, whose frequency of A is 0.99997 on a tree of length 0.06
  (every site A), and sites 11-40 the second (JC).  pinvar 0.5 without gamma: half of the
  sites have rate 0 and the others rate 2, so the mean rate of 2000 sites is close to 1.
  Binary SNP mode on DNA: 0/1 characters, each with both states. ]
begin taxa; dimensions ntax=4; taxlabels A B C D; end;
begin trees;
tree t = [&R] ((A:0.01,B:0.01):0.01,(C:0.01,D:0.01):0.01);
tree u = [&R] ((A:0.5,B:0.5):0.5,(C:0.5,D:0.5):0.5);
end;
begin dnasim;
  simdata nchar=40;
  truetree source=memory treenum=1;
  lset nst=1 basefreq=(0.99997 0.00001 0.00001) rates=equal model=mostlyA;
  lset nst=1 basefreq=equal rates=equal model=jc;
  sitemodels mostlyA:1 jc:3;
  beginsim nreps=1 seed=7 showmodel=no;
    showmatrix;
  endsim;
  truetree source=memory treenum=2;
  lset nst=1 basefreq=equal rates=equal pinvar=0.5 model=default;
  sitemodels default;
  simdata nchar=2000;
  beginsim nreps=1 seed=7 showmodel=no;
  endsim;
  truetree source=memory treenum=2 mscoalescent Ne=1000 mu=1e-6 seed=5;
  simdata multilocus nloci=8 nsitesperlocus=1 snpmode=binary;
  lset pinvar=0;
  beginsim nreps=1 seed=7 showmodel=no;
    showmatrix;
  endsim;
end;
quit;
