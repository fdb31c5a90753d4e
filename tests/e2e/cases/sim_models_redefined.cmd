#nexus
[ The models that SiteModels and LocalModel name are looked up when BeginSim starts
  the loop, and the loop keeps the simulation forms it made then.  m1, redefined after
  SiteModels named it, is simulated as redefined (six substitution types); the
  replicate commands redefine m1 and m2, which changes nothing in the running loop;
  the second BeginSim takes the models as they are then (m2 with ti/tv 5). ]
begin taxa; dimensions ntax=4; taxlabels A B C D; end;
begin trees;
tree t1 = [&R] ((A:0.1,B:0.1):0.1,(C:0.1,D:0.1):0.1);
end;
begin dnasim;
  simdata nchar=20;
  truetree source=memory treenum=1;
  lset nst=1 basefreq=equal rates=equal model=m1;
  lset nst=2 tratio=3 basefreq=equal rates=equal model=m2;
  sitemodels m1:1 m2:1;
  localmodel m2: A B;
  lset nst=6 rmatrix=(1 2 1 1 2 1) basefreq=equal rates=equal model=m1;
  beginsim nreps=2 seed=11 monitor=no;
    lset nst=2 tratio=5 basefreq=equal rates=equal model=m2;
    lset nst=1 basefreq=equal rates=equal model=m1;
  endsim;
  beginsim nreps=1 seed=11 monitor=no;
  endsim;
end;
quit;
