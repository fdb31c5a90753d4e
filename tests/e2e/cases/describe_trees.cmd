[ DescribeTrees on trees with user-provided branch lengths and no character data: the branch-length and link table (the edge through the root listed once, the outgroup "*", a label cut to 16 characters), sumOnly, plot=Both drawing the phylogram before the cladogram, node numbers on or off; error 758 without data or branch lengths; the outgroup taxa marked in the table. ]
#NEXUS
begin taxa;
  dimensions ntax=5;
  taxlabels Alpha Beta Gamma_with_a_long_label Delta Epsilon;
end;
begin trees;
  tree one = [&U] ((Alpha:1.25,Beta:2):0.5,Gamma_with_a_long_label:1.5,(Delta:0.25,Epsilon:3):1);
  tree two = [&U] (Alpha:1,(Beta:1,(Gamma_with_a_long_label:1,(Delta:1,Epsilon:1):1):1):1);
end;
describetrees 1 / brLens=yes plot=Both;
outgroup Delta Epsilon;
describetrees 1 / brLens=yes plot=none;
describetrees all / brLens=sumOnly plot=cladogram labelNode=no;
describetrees 2 / brLens=no plot=phylogram labelNode=yes;
cleartrees;
begin trees;
  tree nolengths = [&U] ((Alpha,Beta),Gamma_with_a_long_label,(Delta,Epsilon));
end;
describetrees;
quit;
