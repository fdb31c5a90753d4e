#nexus
[ Discrete mode of a TWOSTATESIM block.  Frequencies 0 and 1 (the model reads the
  first two of the values given) make an irreversible 0/1 character (no way back from state 1, every site starts in state 0): its rate
  is tuned to one expected change on the true tree, here
  -ln((1 + sqrt 5)/4) = 0.211935, since ((A:1,B:1):1,(C:1,D:1):1) has
  (1 - x)(2 + 4x) expected changes at x = e^-rate.  Only characters with two tips
  in each state and two changed branches are kept; the rejected attempts are
  counted.  Equal frequencies: a reversible character, not tuned, under the same
  criteria. ]
begin taxa; dimensions ntax=4; taxlabels A B C D; end;
begin trees;
tree t = [&R] ((A:1,B:1):1,(C:1,D:1):1);
end;
begin twostatesim;
  simdata nchar=12;
  truetree source=memory treenum=1;
  lset genfreq=(0 0.5 0.25) rates=equal;
  beginsim nreps=1 seed=5 showmodel=no discretemode;
    showmatrix;
  endsim;
  lset genfreq=equal;
  beginsim nreps=1 seed=5 showmodel=no discretemode;
    showmatrix;
  endsim;
end;
[ Multilocus mode: each replicate's loci form the character partition "simloci",
  one subset of consecutive characters per locus (2 loci of 3 sites, then 3).
  DNASIM ignores discreteMode. ]
begin dnasim;
  simdata multilocus nloci=(2 3) nsitesperlocus=3;
  truetree source=memory treenum=1 mscoalescent Ne=1000 mu=1e-6 seed=3;
  lset nst=1 basefreq=equal rates=equal;
  beginsim nreps=1 seed=2 showmodel=no discretemode;
    showcpartition simloci;
  endsim;
end;
