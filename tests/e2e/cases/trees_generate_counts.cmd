set warntree=no;
begin taxa; dimensions ntax=4; taxlabels A B C D; end;
generatetrees all rooted;
generatetrees all rooted nonbinary;
generatetrees random ntrees=3 seed=2 rooted=no model=Markovian;
savetrees file=m.nwk format=newick replace; !cat m.nwk
generatetrees random ntrees=50 seed=4 model=equiprobable;
savetrees file=e.nwk format=newick replace; !sort e.nwk | uniq -c | wc -l
set maxtrees=100;
generatetrees random ntrees=101 seed=2;
quit;
